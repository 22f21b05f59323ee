// Shift_JIS encoder (cp932): ASCII, one-byte JIS X 0201 katakana, two-byte
// JIS X 0208 and, where cp932 has a code for them, JIS X 0212 characters
// (the IBM extension codes and the user area 0xF5-0xF9). With cp932Inverse
// the characters of rows 89-92 are written as their IBM extension codes
// (0xFA-0xFC), as cp932 itself prefers. prefixTable puts an escape byte in
// front of chosen trail bytes (for tools that treat 0x5C as a backslash).
// A JIS X 0208 pair out of range is dropped and reopens input detection.
#include "codes/codes.h"

namespace ucv {

namespace {

constexpr int INVERSE_LEAD_FIRST = 0xED;
constexpr int INVERSE_LEAD_LAST = 0xEE;

} // namespace

void encodeSjis(Converter &cv, int lead, int trail) {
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
        mode = MODE_SJIS;
        put(cv, trail | 0x80);
    } else if (lead == LEAD_LATIN1) {
        mode = MODE_LATIN1;
        put(cv, trail | 0x80);
    } else if (isX0212Lead(lead)) {
        mode = MODE_SJIS;
        int s1, s2;
        if (jisToSjis(lead, trail, &s1, &s2) != 0) {
            noteUnwritable(cv, givenLead, givenTrail);
            return;
        }
        put(cv, s1);
        put(cv, s2);
    } else if (inRange(lead, 0x20, 0x7E) && inRange(trail, 0x20, 0x7E)) {
        mode = MODE_SJIS;
        int s1, s2;
        jisToSjis(lead, trail, &s1, &s2);
        if (cv.options.cp932Inverse && s1 >= INVERSE_LEAD_FIRST && s1 <= INVERSE_LEAD_LAST) {
            int k = s2 - CP932_TRAIL_FIRST;
            int code = (k >= 0 && k < CP932_TRAIL_CELLS)
                           ? cp932InverseTable[s1 - INVERSE_LEAD_FIRST][k]
                           : 0;
            if (code != 0) {
                s1 = code >> 8;
                s2 = code & 0xFF;
            }
        }
        put(cv, s1);
        if (cv.options.prefixTable[s2] != 0) put(cv, cv.options.prefixTable[s2]);
        put(cv, s2);
    } else {
        noteUnwritable(cv, givenLead, givenTrail);
        setInputCode(cv, Settle::UNDECIDED, nullptr);
    }
}

} // namespace ucv
