// The hold of input-code detection: when 8-bit text starts while the code is
// undecided (bytes valid in EUC-JP and Shift_JIS alike, say), the text is
// held, up to HOLD_LIMIT values, until elimination leaves one code, and then
// replayed through that code's decoder. An ESC ends the hold, so that the
// decoding loop still sees every ISO-2022-JP escape sequence.
//
// Deliberate deviation from a byte hold: the hold keeps whole input values,
// so a code point from a numeric reference (a UCS_FLAG value) survives it
// and is replayed as one character, as the loop itself hands it on.
#include "codes/codes.h"
#include "engine/engine.h"

namespace ucv {

namespace {

constexpr int ESC = 0x1B;

inline void holdValue(int value) {
    DetectState &d = detectState;
    if (d.holdCount < HOLD_LIMIT) d.holdBuffer[d.holdCount++] = value;
}

// The next byte of a character being replayed: from the hold while it
// lasts, then from the input, where detection has to see it too.
inline int nextReplayValue(std::FILE *stream, int &index) {
    DetectState &d = detectState;
    if (index < d.holdCount) return d.holdBuffer[index++];
    int value = pipeline.getByte(stream);
    if (value != END_OF_INPUT) feedDetect(value);
    return value;
}

} // namespace

int holdAndDetect(std::FILE *stream, int first, int second) {
    DetectState &d = detectState;
    d.holdCount = 0;
    holdValue(first);
    holdValue(second);

    int last;
    for (;;) {
        last = pipeline.getByte(stream);
        if (last == END_OF_INPUT) break;
        if (last == ESC) {
            pipeline.ungetByte(last, stream);
            break;
        }
        feedDetect(last);
        holdValue(last);
        if (d.holdCount == HOLD_LIMIT || d.inputSettled != 0) break;
    }

    if (d.inputSettled == 0) {
        // The end of the input fails every candidate still inside a
        // character; that may leave one code, which then stands settled.
        if (last == END_OF_INPUT) feedDetect(END_OF_INPUT);
        // Still open: the likeliest code decodes this stretch, and the next
        // 8-bit byte starts another hold.
        if (d.inputSettled == 0) setInputCode(0, lowestScoreStatus()->decoder);
    }

    for (int index = 0; index < d.holdCount;) {
        const int c1 = d.holdBuffer[index++];
        if (c1 <= 0x7F || hasUcsFlag(c1)) {
            pipeline.decoder(LEAD_ASCII, c1, 0);
            continue;
        }
        if (pipeline.decoder == decodeSjis && isKanaByte(c1)) {
            pipeline.decoder(LEAD_KANA, c1, 0);
            continue;
        }
        const int c2 = nextReplayValue(stream, index);
        if (c2 == END_OF_INPUT) return END_OF_INPUT;
        if (pipeline.decoder(c1, c2, 0) < 0) {
            const int c3 = nextReplayValue(stream, index);
            if (c3 == END_OF_INPUT) return END_OF_INPUT;
            pipeline.decoder(c1, c2, c3);
        }
    }
    return last;
}

} // namespace ucv
