// Shift_JIS decoder (cp932): turns the byte groups the decoding loop
// collects into JIS pairs. The loop has already recognised half-width
// katakana (0xA1-0xDF) and single bytes; a pair is a lead the options admit
// and a trail 0x40-0x7E or 0x80-0xFC, and goes through sjisToJis. Anything
// else is ill-formed and gives nothing: the byte after the lead goes back to
// the loop (DECODE_AGAIN) to be read afresh, so 81 0A gives the LF, 80 59
// the "Y".
#include "codes/codes.h"

namespace ucv {

int decodeSjis(Converter &cv, int c1, int c2, int) {
    int lead = c1;
    int trail = c2;
    if (c1 == LEAD_KANA) {
        trail = c2 & 0x7F;
    } else if (c1 == LEAD_ASCII && inRange(c2, 0x80, 0xFF)) {
        // A byte from 0x80 up handed on alone (after an ESC, say) may begin
        // a character: the loop reads it afresh as a first byte.
        return DECODE_AGAIN;
    } else if (c1 >= 0x80) {
        if (!isSjisLead(cv.options, c1) || !isSjisTrailByte(c2)) {
            noteIllFormedInput(cv, 1);
            return DECODE_AGAIN;
        }
        sjisToJis(cv.options, c1, c2, &lead, &trail);
    } else if (c1 >= 0x20) {
        // below: END_OF_INPUT, LEAD_ASCII and other lead values pass as they are
        sjisToJis(cv.options, c1, c2, &lead, &trail);
    }
    cv.pipeline.charOut(cv, lead, trail);
    return 0;
}

} // namespace ucv
