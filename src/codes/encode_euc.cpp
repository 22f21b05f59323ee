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

void encodeEuc(int lead, int trail) {
    ByteSink put = pipeline.putByte;
    advancePosition(lead, trail);
    const int givenLead = lead, givenTrail = trail;
    if (!flaggedToJis(lead, trail)) {
        noteUnwritableFlagged(givenLead, givenTrail);
        return;
    }
    if (lead == END_OF_INPUT) {
        put(END_OF_INPUT);
    } else if (lead == LEAD_ASCII) {
        loopState.outputMode = MODE_ASCII;
        put(trail);
    } else if (lead == LEAD_KANA) {
        loopState.outputMode = MODE_EUC;
        put(0x8E);
        put(trail | 0x80);
    } else if (lead == LEAD_LATIN1) {
        loopState.outputMode = MODE_LATIN1;
        put(trail | 0x80);
    } else if (isX0212Lead(lead)) {
        loopState.outputMode = MODE_EUC;
        int s1, s2;
        if (settings.cp932Input && jisToSjis(lead, trail, &s1, &s2) == 0) {
            sjisToJis(s1, s2, &lead, &trail);
        }
        if (isX0212Lead(lead)) {
            if (!settings.x0212Enabled) {
                noteUnwritable(givenLead, givenTrail);
                return;
            }
            put(0x8F);
            put((lead & 0x7F) | 0x80);
            put(trail | 0x80);
        } else if (isJisByte(lead)) {
            put(lead | 0x80);
            put(trail | 0x80);
        } else {
            noteUnwritable(givenLead, givenTrail);
        }
        // Otherwise a user-area character of rows 85-94 without JIS X 0212
        // enabled came back as a bare user-area row, which EUC-JP lacks.
    } else if (isJisByte(lead) && isJisByte(trail)) {
        loopState.outputMode = MODE_EUC;
        put(lead | 0x80);
        put(trail | 0x80);
    } else {
        noteUnwritable(givenLead, givenTrail);
        setInputCode(0, nullptr);
    }
}

} // namespace ucv
