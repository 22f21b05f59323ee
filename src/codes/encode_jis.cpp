// ISO-2022-JP encoder (RFC 1468), with ESC $ ( D for JIS X 0212, ESC ( I for
// JIS X 0201 katakana and bare 8-bit bytes for ISO-8859-1. The MIME encoder
// reads outputMode for every byte, so a designation is written after the
// mode changes, and the return to ASCII before.
#include <initializer_list>

#include "codes/codes.h"

namespace ucv {

namespace {

void putBytes(Converter &cv, std::initializer_list<int> values) {
    const ByteSink put = cv.pipeline.putByte;
    for (int b : values)
        put(cv, b);
}

void returnToAscii(Converter &cv) {
    int &mode = cv.loop.outputMode;
    if (mode != MODE_ASCII && mode != MODE_LATIN1) {
        putBytes(cv, {0x1B, '(', cv.options.asciiIntro});
        mode = MODE_ASCII;
    }
}

} // namespace

void encodeJis(Converter &cv, int lead, int trail) {
    int &mode = cv.loop.outputMode;
    advancePosition(cv, lead, trail);
    const int givenLead = lead, givenTrail = trail;
    if (!flaggedToJis(lead, trail)) { // not even a designation is written
        noteUnwritableFlagged(cv, givenLead, givenTrail);
        return;
    }
    if (lead == END_OF_INPUT) {
        returnToAscii(cv);
        cv.pipeline.putByte(cv, END_OF_INPUT);
    } else if (isX0212Lead(lead)) {
        if (mode != MODE_X0212) {
            mode = MODE_X0212;
            putBytes(cv, {0x1B, '$', '(', 'D'});
        }
        putBytes(cv, {lead & 0x7F, trail});
    } else if (lead == LEAD_KANA) {
        if (mode != MODE_KANA) {
            mode = MODE_KANA;
            putBytes(cv, {0x1B, '(', 'I'});
        }
        cv.pipeline.putByte(cv, trail);
    } else if (lead == LEAD_LATIN1) {
        mode = MODE_LATIN1;
        cv.pipeline.putByte(cv, trail | 0x80);
    } else if (lead == LEAD_ASCII) {
        returnToAscii(cv);
        cv.pipeline.putByte(cv, trail);
    } else {
        if (mode != MODE_X0208) {
            mode = MODE_X0208;
            putBytes(cv, {0x1B, '$', cv.options.kanjiIntro});
        }
        if (inRange(lead, 0x20, 0x7E) && inRange(trail, 0x20, 0x7E))
            putBytes(cv, {lead, trail});
        else
            noteUnwritable(cv, givenLead, givenTrail);
    }
}

} // namespace ucv
