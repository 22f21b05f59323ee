// The hold of input-code detection: when 8-bit text starts while the code is
// undecided (bytes valid in EUC-JP and Shift_JIS alike, say), the text is
// held, up to HOLD_LIMIT values, until elimination leaves one code, and then
// replayed through that code's decoder. An ESC ends the hold, so that the
// decoding loop still sees every ISO-2022-JP escape sequence, and so do SO
// and SI, which the loop reads as shifts, and "=?" while MIME decoding is
// on, so that the loop decodes every encoded word (a Shift_JIS word ending
// in a half-width katakana leaves the code open, and the words after it
// would otherwise be held and replayed raw).
//
// Deliberate deviation from a byte hold: the hold keeps whole input values,
// so a code point from a numeric reference (a UCS_FLAG value) survives it
// and is replayed as one character, as the loop itself hands it on.
//
// The bytes of an encoded word whose label names no decoder are held like
// any text, but apart: the hold ends with the word, and a character the
// word's end cuts gives nothing.
//
// Nothing held is lost: the hold never takes an ESC, SO, SI or the "=" of
// "=?" (the loop reads those itself), and a value the decoder hands back
// (DECODE_AGAIN: it cannot continue the character before it) is replayed
// afresh as the first value of the next character when it was held; when
// it was read past the hold, the replay is over and it goes back to the
// loop, fed to detection once.
#include "codes/codes.h"
#include "engine/engine.h"

namespace ucv {

namespace {

inline void holdValue(int value) {
    DetectState &d = detectState;
    if (d.holdCount < HOLD_LIMIT) d.holdBuffer[d.holdCount++] = value;
}

// The replay's place: the next held value, and where the value last taken
// came from.
struct Replay {
    std::FILE *stream;
    int index = 0;
    bool fromInput = false;
};

// value is the "=" of a "=?" that the loop would take for the start of an
// encoded word. The byte after it is read ahead and given back.
bool opensEncodedWord(std::FILE *stream, int value) {
    const Settings &s = settings;
    if (value != '=' || s.mimeDecode == 0 || s.mimeDecodeMethod != 0) return false;
    const int next = pipeline.getByte(stream);
    pipeline.ungetByte(next, stream);
    return next == '?';
}

// A value read past the end of an encoded word stands for itself here.
constexpr int WORD_BOUND = -3;

// A character begun inside a word and cut by its end gives nothing.
int wordCut(int bytes) {
    noteIllFormedInput(bytes);
    return HOLD_DONE;
}

// value was read past the end of an encoded word: it goes back, and the
// loop, which sees the word's end mark still on, reads it afresh.
bool afterWord(std::FILE *stream, int value) {
    if (!(loopState.wordMarks & WORD_ENDED)) return false;
    pipeline.ungetByte(value, stream);
    return true;
}

// A value the loop has to read itself: an escape sequence, a shift
// function or an encoded word begins with it.
bool endsHold(std::FILE *stream, int value) {
    return value == ESC || value == SO || value == SI || opensEncodedWord(stream, value);
}

// The values read and not yet replayed, for the place of a drop.
inline void noteAhead(const Replay &r) {
    lossState.heldValues = detectState.holdCount - r.index;
}

// The next value of a character being replayed: from the hold while it
// lasts, then from the input, where detection has to see it too.
inline int nextReplayValue(Replay &r) {
    DetectState &d = detectState;
    if (r.index < d.holdCount) {
        r.fromInput = false;
        const int value = d.holdBuffer[r.index++];
        noteAhead(r);
        return value;
    }
    r.fromInput = true;
    lossState.heldEnd = false; // the end, if it was read, is handed on from here
    int value = pipeline.getByte(r.stream);
    if (value != END_OF_INPUT && afterWord(r.stream, value)) return WORD_BOUND;
    if (value != END_OF_INPUT) feedDetect(value);
    return value;
}

int holdAndReplay(std::FILE *stream, int first, int second, int &again) {
    if (endsHold(stream, second)) return HOLD_DECLINED;
    DetectState &d = detectState;
    d.holdCount = 0;
    holdValue(first);
    holdValue(second);

    int last;
    for (;;) {
        last = pipeline.getByte(stream);
        if (last == END_OF_INPUT) break;
        if (afterWord(stream, last)) break; // a word's bytes are held apart
        if (endsHold(stream, last)) {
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

    lossState.heldEnd = last == END_OF_INPUT;
    Replay replay{stream};
    noteAhead(replay);
    // A value the last character could not take: replayed again when held,
    // else the replay is over and the loop takes it.
    auto handBack = [&](int value) {
        if (replay.fromInput) {
            again = value;
            return true;
        }
        --replay.index;
        noteAhead(replay);
        return false;
    };
    while (replay.index < d.holdCount) {
        const int c1 = d.holdBuffer[replay.index++];
        noteAhead(replay);
        if (c1 <= 0x7F || hasUcsFlag(c1)) {
            pipeline.decoder(LEAD_ASCII, c1, 0);
            continue;
        }
        if (pipeline.decoder == decodeSjis && isKanaByte(c1)) {
            pipeline.decoder(LEAD_KANA, c1, 0);
            continue;
        }
        // The end of the input drops the character it cuts short.
        int c2 = nextReplayValue(replay);
        if (c2 == END_OF_INPUT) {
            noteIllFormedInput(1);
            return END_OF_INPUT;
        }
        if (c2 == WORD_BOUND) return wordCut(1);
        const Decoder decoder = pipeline.decoder;
        int answer = decoder(c1, c2, 0);
        if (answer < 0) {
            const int c3 = nextReplayValue(replay);
            if (c3 == END_OF_INPUT) {
                noteIllFormedInput(2);
                return END_OF_INPUT;
            }
            if (c3 == WORD_BOUND) return wordCut(2);
            if (pipeline.decoder(c1, c2, c3) == DECODE_AGAIN && handBack(c3)) return HOLD_AGAIN;
            continue;
        }
        while (answer >= DECODE_CARRY) { // only the decoder that began it knows a carry
            c2 = nextReplayValue(replay);
            if (c2 == END_OF_INPUT) {
                noteIllFormedInput(answer <= 0xFFFF ? 2 : 3);
                return END_OF_INPUT;
            }
            if (c2 == WORD_BOUND) return wordCut(answer > 0xFFFF ? 3 : 2);
            answer = decoder(answer, c2, 0);
        }
        if (answer == DECODE_AGAIN && handBack(c2)) return HOLD_AGAIN;
    }
    return last == END_OF_INPUT ? END_OF_INPUT : HOLD_DONE;
}

} // namespace

int holdAndDetect(std::FILE *stream, int first, int second, int &again) {
    const int result = holdAndReplay(stream, first, second, again);
    lossState.heldValues = 0;
    lossState.heldEnd = false;
    return result;
}

} // namespace ucv
