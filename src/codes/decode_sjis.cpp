// Shift_JIS decoder (cp932): turns the byte groups the decoding loop
// collects into JIS pairs. The loop has already recognised half-width
// katakana (0xA1-0xDF) and single bytes; everything else is a two-byte
// character and goes through sjisToJis, invalid pairs included.
#include "codes/codes.h"

namespace ucv {

int decodeSjis(int c1, int c2, int) {
    int lead = c1;
    int trail = c2;
    if (c1 == LEAD_KANA) {
        trail = c2 & 0x7F;
    } else if (c1 >=
               0x20) { // below: END_OF_INPUT, LEAD_ASCII and other lead values pass as they are
        sjisToJis(c1, c2, &lead, &trail);
    }
    pipeline.charOut(lead, trail);
    return 0;
}

} // namespace ucv
