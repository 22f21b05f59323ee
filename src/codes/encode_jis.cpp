// ISO-2022-JP encoder (RFC 1468), with ESC $ ( D for JIS X 0212, ESC ( I for
// JIS X 0201 katakana and bare 8-bit bytes for ISO-8859-1. The MIME encoder
// reads outputMode for every byte, so a designation is written after the
// mode changes, and the return to ASCII before.
#include <initializer_list>

#include "codes/codes.h"
#include "engine/engine.h"

namespace ucv {

namespace {

void putBytes(std::initializer_list<int> values) {
    for (int b : values)
        pipeline.putByte(b);
}

void returnToAscii() {
    int &mode = loopState.outputMode;
    if (mode != MODE_ASCII && mode != MODE_LATIN1) {
        putBytes({0x1B, '(', settings.asciiIntro});
        mode = MODE_ASCII;
    }
}

} // namespace

void encodeJis(int lead, int trail) {
    int &mode = loopState.outputMode;
    advancePosition(lead, trail);
    const int givenLead = lead, givenTrail = trail;
    if (!flaggedToJis(lead, trail)) { // not even a designation is written
        noteUnwritableFlagged(givenLead, givenTrail);
        return;
    }
    if (lead == END_OF_INPUT) {
        returnToAscii();
        pipeline.putByte(END_OF_INPUT);
    } else if (isX0212Lead(lead)) {
        if (mode != MODE_X0212) {
            mode = MODE_X0212;
            putBytes({0x1B, '$', '(', 'D'});
        }
        putBytes({lead & 0x7F, trail});
    } else if (lead == LEAD_KANA) {
        if (mode != MODE_KANA) {
            mode = MODE_KANA;
            putBytes({0x1B, '(', 'I'});
        }
        pipeline.putByte(trail);
    } else if (lead == LEAD_LATIN1) {
        mode = MODE_LATIN1;
        pipeline.putByte(trail | 0x80);
    } else if (lead == LEAD_ASCII) {
        returnToAscii();
        pipeline.putByte(trail);
    } else {
        if (mode != MODE_X0208) {
            mode = MODE_X0208;
            putBytes({0x1B, '$', settings.kanjiIntro});
        }
        if (inRange(lead, 0x20, 0x7E) && inRange(trail, 0x20, 0x7E))
            putBytes({lead, trail});
        else
            noteUnwritable(givenLead, givenTrail);
    }
}

} // namespace ucv
