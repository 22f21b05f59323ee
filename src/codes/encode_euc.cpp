// EUC-JP encoder: ASCII, JIS X 0208 (two bytes 0xA1-0xFE), JIS X 0201
// katakana after SS2 (0x8E) and JIS X 0212 after SS3 (0x8F), the latter only
// with JIS X 0212 enabled. With cp932 input a JIS X 0212 character that
// cp932 holds as an IBM extension code is written as the JIS X 0208 code
// cp932 prefers for it, so that the text stays readable by cp932 tools.
// Characters that cannot be written are dropped; a JIS X 0208 pair out of
// range also reopens input detection, since it means the input code was
// guessed wrong.
#include "codes/codes.h"

namespace ucv {

void encodeEuc(Converter &cv, int lead, int trail) {
    const ByteSink put = cv.pipeline.putByte;
    int &mode = cv.loop.outputMode;
    advancePosition(cv, lead, trail);
    const int givenLead = lead, givenTrail = trail;
    if (!flaggedToJis(lead, trail)) {
        noteUnwritableFlagged(cv, givenLead, givenTrail);
        return;
    }
    if (lead == END_OF_INPUT) {
        put(cv, END_OF_INPUT);
    } else if (lead == LEAD_ASCII) {
        mode = MODE_ASCII;
        put(cv, trail);
    } else if (lead == LEAD_KANA) {
        mode = MODE_EUC;
        put(cv, 0x8E);
        put(cv, trail | 0x80);
    } else if (lead == LEAD_LATIN1) {
        mode = MODE_LATIN1;
        put(cv, trail | 0x80);
    } else if (isX0212Lead(lead)) {
        mode = MODE_EUC;
        int s1, s2;
        if (cv.options.cp932Input && jisToSjis(lead, trail, &s1, &s2) == 0) {
            sjisToJis(cv.options, s1, s2, &lead, &trail);
        }
        if (isX0212Lead(lead)) {
            if (!cv.options.x0212Enabled) {
                noteUnwritable(cv, givenLead, givenTrail);
                return;
            }
            put(cv, 0x8F);
            put(cv, (lead & 0x7F) | 0x80);
            put(cv, trail | 0x80);
        } else if (isJisByte(lead)) {
            put(cv, lead | 0x80);
            put(cv, trail | 0x80);
        } else {
            noteUnwritable(cv, givenLead, givenTrail);
        }
        // Otherwise a user-area character of rows 85-94 without JIS X 0212
        // enabled came back as a bare user-area row, which EUC-JP lacks.
    } else if (isJisByte(lead) && isJisByte(trail)) {
        mode = MODE_EUC;
        put(cv, lead | 0x80);
        put(cv, trail | 0x80);
    } else {
        noteUnwritable(cv, givenLead, givenTrail);
        setInputCode(cv, Settle::UNDECIDED, nullptr);
    }
}

} // namespace ucv
