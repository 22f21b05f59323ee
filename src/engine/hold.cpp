// The hold of input-code detection: when 8-bit text starts while the code is
// undecided (bytes valid in EUC-JP and Shift_JIS alike, say), the text is
// held, up to HOLD_LIMIT values, until elimination leaves one code, and then
// replayed through that code's decoder. An ESC ends the hold, so that the
// decoding loop still sees every ISO-2022-JP escape sequence, and so does
// "=?" while MIME decoding is on, so that the loop decodes every encoded
// word (a Shift_JIS word ending in a half-width katakana leaves the code
// open, and the words after it would otherwise be held and replayed raw).
//
// Deliberate deviation from a byte hold: the hold keeps whole input values,
// so a code point from a numeric reference (a UCS_FLAG value) survives it
// and is replayed as one character, as the loop itself hands it on.
//
// A value the decoder hands back (DECODE_AGAIN: it cannot continue the
// character before it) is replayed afresh as the first value of the next
// character, whether it was held or read past the hold; an ESC read past
// the hold that way goes back to the loop for its escape sequence.
//
// An input that begins without a byte-order mark may be UTF-16, whose
// bytes are ASCII as often as not: it is held from its first byte, and an
// ESC that begins no escape sequence is held as a byte like any other.
// UTF-16 replays unit by unit.
#include "codes/codes.h"
#include "engine/engine.h"

namespace ucv {

namespace {

inline void holdValue(int value) {
    DetectState &d = detectState;
    if (d.holdCount < HOLD_LIMIT) d.holdBuffer[d.holdCount++] = value;
}

// The replay's place: the next held value, and a value read past the hold
// that the last character could not take, still to be replayed.
struct Replay {
    std::FILE *stream;
    int index = 0;
    bool fromInput = false; // where the last value taken came from
    bool pending = false;
    int pendingValue = 0;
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

// An ESC just read while the text may still be UTF-16 without a mark,
// where it is a byte like any other (the low byte of U+611B, say), unless
// an escape sequence follows. A held ESC is replayed as the loop would
// pass it on, as a character.
bool utf16Byte(std::FILE *stream) {
    if (!utf16Undecided()) return false;
    const int next = pipeline.getByte(stream);
    pipeline.ungetByte(next, stream);
    return next != '$' && next != '(' && next != 'N' && next != 'n' && next != END_OF_INPUT;
}

// The first value of the next character, or false when none is left.
bool nextFirst(Replay &r, int &value) {
    DetectState &d = detectState;
    if (r.pending) {
        r.pending = false;
        r.fromInput = true;
        value = r.pendingValue;
        return true;
    }
    if (r.index >= d.holdCount) return false;
    r.fromInput = false;
    value = d.holdBuffer[r.index++];
    return true;
}

// The next value of a character being replayed: from the hold while it
// lasts, then from the input, where detection has to see it too.
inline int nextReplayValue(Replay &r) {
    DetectState &d = detectState;
    if (r.index < d.holdCount) {
        r.fromInput = false;
        return d.holdBuffer[r.index++];
    }
    r.fromInput = true;
    int value = pipeline.getByte(r.stream);
    if (value != END_OF_INPUT) feedDetect(value);
    return value;
}

// The value last taken starts the next character instead.
inline void replayAgain(Replay &r, int value) {
    if (!r.fromInput) {
        --r.index;
        return;
    }
    r.pending = true;
    r.pendingValue = value;
}

// Controls that text does not hold (NUL, DEL, and C0 controls other than
// BS, tab, line ends, form feed, the shifts and ESC): kanji and kana in
// UTF-16 put them among its ASCII bytes (U+590F: 0x0F 0x59).
inline bool isOddControl(int value) {
    return inRange(value, 0x00, 0x07) || value == 0x0B || inRange(value, 0x10, 0x1A) ||
           inRange(value, 0x1C, 0x1F) || value == DEL;
}

// Held text with no 8-bit byte that may still be UTF-16: as long as it
// fits the push-back, so that it can go back to the loop as it came.
constexpr int PROBE_LIMIT = 128;

// Holds what follows the values held so far, decides and replays. eightBit:
// an 8-bit byte is among them. Without one, the hold only waits for UTF-16
// without a mark to be out; unless it surely reads as UTF-16 (ASCII text
// reads perfectly in every byte code; strong UTF-16 with odd controls
// among its bytes will do), that text then goes back to the
// loop with UTF-16 ruled out (every other machine is between characters
// after ASCII, and takes it again unchanged).
int holdAndReplay(std::FILE *stream, bool eightBit, bool &chose) {
    DetectState &d = detectState;
    int last = 0;
    bool controls = false;
    for (int k = 0; k < d.holdCount; ++k)
        controls = controls || isOddControl(d.holdBuffer[k]);
    for (;;) {
        if (!eightBit && (!utf16Undecided() || d.holdCount >= PROBE_LIMIT)) break;
        last = pipeline.getByte(stream);
        if (last == END_OF_INPUT) break;
        if ((last == ESC && !utf16Byte(stream)) || opensEncodedWord(stream, last)) {
            pipeline.ungetByte(last, stream);
            break;
        }
        feedDetect(last);
        holdValue(last);
        eightBit = eightBit || inRange(last, 0x80, 0xFF);
        controls = controls || isOddControl(last);
        if (d.holdCount == HOLD_LIMIT || d.inputSettled != 0) break;
    }

    chose = d.inputSettled != 0;
    if (d.inputSettled == 0) {
        // The end of the input may leave one code, which then stands
        // settled.
        if (last == END_OF_INPUT) feedDetect(END_OF_INPUT);
        // Still open: the likeliest code decodes this stretch, and the next
        // 8-bit byte starts another hold.
        if (d.inputSettled != 0) {
            chose = true;
        } else if (const CodeStatus *best = lowestScoreStatus();
                   eightBit || (best->decoder == decodeUtf16 &&
                                (utf16Certain() || (controls && best->score == 0)))) {
            chose = true;
            setInputCode(0, best->decoder);
        }
    }
    if (!chose) {
        ruleOutUtf16();
        for (int k = d.holdCount; k-- > 0;)
            pipeline.ungetByte(d.holdBuffer[k], stream);
        return last == END_OF_INPUT ? 0 : last;
    }

    Replay replay{stream};
    for (int c1; nextFirst(replay, c1);) {
        // Read past the hold: the loop reads escape sequences and encoded words.
        if (replay.fromInput && (c1 == ESC || opensEncodedWord(stream, c1))) {
            pipeline.ungetByte(c1, stream);
            break;
        }
        const bool utf16 = pipeline.decoder == decodeUtf16;
        if (!utf16 && (c1 <= 0x7F || hasUcsFlag(c1))) {
            pipeline.decoder(LEAD_ASCII, c1, 0);
            continue;
        }
        if (!utf16 && pipeline.decoder == decodeSjis && isKanaByte(c1)) {
            pipeline.decoder(LEAD_KANA, c1, 0);
            continue;
        }
        int c2 = nextReplayValue(replay);
        if (c2 == END_OF_INPUT) return END_OF_INPUT;
        const Decoder decoder = pipeline.decoder;
        int answer = decoder(c1, c2, 0);
        if (answer < 0) {
            const int c3 = nextReplayValue(replay);
            if (c3 == END_OF_INPUT) return END_OF_INPUT;
            pipeline.decoder(c1, c2, c3);
            continue;
        }
        while (answer >= DECODE_CARRY) { // only the decoder that began it knows a carry
            c2 = nextReplayValue(replay);
            if (c2 == END_OF_INPUT) return END_OF_INPUT;
            answer = decoder(answer, c2, 0);
        }
        if (answer == DECODE_AGAIN) replayAgain(replay, c2);
    }
    return last;
}

} // namespace

int holdAndDetect(std::FILE *stream, int first, int second) {
    DetectState &d = detectState;
    d.holdCount = 0;
    holdValue(first);
    holdValue(second);
    bool chose;
    return holdAndReplay(stream, true, chose);
}

int holdFromStart(std::FILE *stream, int first, bool &chose) {
    DetectState &d = detectState;
    d.holdCount = 0;
    holdValue(first);
    return holdAndReplay(stream, false, chose);
}

} // namespace ucv
