// EUC-JP decoder: single bytes, two-byte JIS X 0208 (0xA1-0xFE twice),
// SS2 katakana (0x8E, 0xA1-0xDF) and SS3 JIS X 0212 (0x8F and 0xA1-0xFE
// twice). Anything else is ill-formed and gives nothing: the byte that
// cannot continue the sequence goes back to the loop (DECODE_AGAIN), so
// A4 0A gives the LF and A1 41 the "A". With cp932 input, a JIS X 0212
// character that cp932 holds as an IBM extension is read as its
// cp932-preferred JIS X 0208 equivalent, so that text written by cp932
// tools round-trips.
#include "codes/codes.h"

namespace ucv {

namespace {

// lead cannot take c2; sofar bytes before c2 are dropped.
int illFormed(Converter &cv, int sofar) {
    noteIllFormedInput(cv, sofar);
    return DECODE_AGAIN;
}

} // namespace

int decodeEuc(Converter &cv, int c1, int c2, int c3) {
    int lead, trail;
    if (c1 == LEAD_KANA) {
        lead = LEAD_KANA;
        trail = c2 & 0x7F;
    } else if (c1 == SS2) {
        if (!isKanaByte(c2)) return illFormed(cv, 1);
        lead = LEAD_KANA;
        trail = c2 & 0x7F;
    } else if (c1 == 0x8F) {
        if (!isEucByte(c2)) return illFormed(cv, 1);
        if (c3 == 0) return -1;
        if (!isEucByte(c3)) return illFormed(cv, 2);
        lead = X0212_MARK | (c2 & 0x7F);
        trail = c3 & 0x7F;
        int s1, s2;
        if (cv.options.cp932Input && jisToSjis(lead, trail, &s1, &s2) == 0) {
            sjisToJis(cv.options, s1, s2, &lead, &trail);
            if ((lead & 0xFF00) == 0) {
                lead &= 0x7F;
                trail &= 0x7F;
            }
        }
    } else if (c1 == LEAD_ASCII && inRange(c2, 0x80, 0xFF)) {
        // A byte from 0x80 up handed on alone (after an ESC, say) may begin
        // a character: the loop reads it afresh as a first byte.
        return DECODE_AGAIN;
    } else if (c1 < 0x20) { // END_OF_INPUT, LEAD_ASCII, other small leads
        lead = c1;
        trail = c2;
    } else if (c1 <= 0x7F) { // a JIS pair the loop built
        lead = c1;
        trail = c2 & 0x7F;
    } else {
        if (!isEucByte(c1) || !isEucByte(c2)) return illFormed(cv, 1);
        lead = c1 & 0x7F;
        trail = c2 & 0x7F;
    }
    cv.pipeline.charOut(cv, lead, trail);
    return 0;
}

} // namespace ucv
