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
//
// An input that begins without a byte-order mark may be UTF-16, whose
// bytes are ASCII as often as not: it is held from its first byte. While
// it may be UTF-16, an ESC that begins no escape sequence, SO and SI are
// bytes like any other (U+611B is 0x1B 0x61 in UTF-16LE): they are held,
// and detection keeps what it was before the first of them. Should the
// text not be UTF-16 after all, detection goes back to that, the hold ends
// there and the rest goes back to the loop, as if the hold had stopped at
// that value. UTF-16 replays unit by unit.
#include "codes/codes.h"
#include "engine/engine.h"

namespace ucv {

namespace {

inline void holdValue(Converter &cv, int value) {
    DetectState &d = cv.engine->detect;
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
bool opensEncodedWord(Converter &cv, std::FILE *stream, int value) {
    if (value != '=' || cv.options.mimeDecode == MIME_DECODE_OFF || cv.run.mimeDecodeMethod != 0)
        return false;
    const int next = cv.pipeline.getByte(cv, stream);
    cv.pipeline.ungetByte(cv, next, stream);
    return next == '?';
}

// A value read past the end of an encoded word stands for itself here.
constexpr int WORD_BOUND = -3;

// A character begun inside a word and cut by its end gives nothing.
int wordCut(Converter &cv, int bytes) {
    noteIllFormedInput(cv, bytes);
    return HOLD_DONE;
}

// value was read past the end of an encoded word: it goes back, and the
// loop, which sees the word's end mark still on, reads it afresh.
bool afterWord(Converter &cv, std::FILE *stream, int value) {
    if (!(cv.loop.wordMarks & WORD_ENDED)) return false;
    cv.pipeline.ungetByte(cv, value, stream);
    return true;
}

// A value the loop has to read itself: an escape sequence, a shift
// function or an encoded word begins with it.
bool endsHold(Converter &cv, std::FILE *stream, int value) {
    return value == ESC || value == SO || value == SI || opensEncodedWord(cv, stream, value);
}

// The values read and not yet replayed, for the place of a drop.
inline void noteAhead(Converter &cv, const Replay &r) {
    cv.engine->loss.heldValues = cv.engine->detect.holdCount - r.index;
}

// An ESC, SO or SI that may be a byte of UTF-16 without a mark: no
// escape sequence follows.
bool mayBeUtf16Byte(Converter &cv, std::FILE *stream, int value) {
    if (!utf16Undecided(cv) || (value != ESC && value != SO && value != SI)) return false;
    if (value != ESC) return true;
    const int next = cv.pipeline.getByte(cv, stream);
    cv.pipeline.ungetByte(cv, next, stream);
    return next != '$' && next != '(' && next != 'N' && next != 'n' && next != END_OF_INPUT;
}

// Controls that text does not hold (NUL, DEL, and C0 controls other than
// BS, tab, line ends, form feed, the shifts and ESC): kanji and kana in
// UTF-16 put them among its ASCII bytes (U+590F: 0x0F 0x59).
inline bool isOddControl(int value) {
    return inRange(value, 0x00, 0x07) || value == 0x0B || inRange(value, 0x10, 0x1A) ||
           inRange(value, 0x1C, 0x1F) || value == DEL;
}

// Held text that may yet go back to the loop stays within the push-back.
constexpr int GIVE_BACK_LIMIT = 200;

// What detection was before the first ESC, SO or SI held as a UTF-16 byte.
struct Before {
    int index = -1; // where that value is held; -1: none held
    CodeStatus records[CODE_STATUS_COUNT];
    Settle inputSettled;
    bool machinesRetired;
    std::int64_t replayFrom, replayOrigin;
    int codeNameSet, codeNameChanged;
    const char *inputCodeName;
    // The decoder goes back with its kind: the two stay equal.
    Decoder decoder, reportedDecoder;
    DecoderKind decoderKind;
    int utf16InOrder;
};

// Each kept field beside the live one it was taken from.
template <class Visit> void eachKept(Converter &cv, Before &b, Visit visit) {
    DetectState &d = cv.engine->detect;
    for (int k = 0; k < CODE_STATUS_COUNT; ++k)
        visit(b.records[k], d.codeStatusTable[k]);
    visit(b.inputSettled, d.inputSettled);
    visit(b.machinesRetired, d.machinesRetired);
    visit(b.replayFrom, d.replayFrom);
    visit(b.replayOrigin, d.replayOrigin);
    visit(b.codeNameSet, d.codeNameSet);
    visit(b.codeNameChanged, d.codeNameChanged);
    visit(b.inputCodeName, d.inputCodeName);
    visit(b.decoder, cv.pipeline.decoder);
    visit(b.decoderKind, cv.pipeline.decoderKind);
    visit(b.reportedDecoder, cv.pipeline.reportedDecoder);
    visit(b.utf16InOrder, cv.run.utf16InOrder);
}

void keep(Converter &cv, Before &b) {
    b.index = cv.engine->detect.holdCount;
    eachKept(cv, b, [](auto &kept, const auto &live) { kept = live; });
}

// Detection as it was, and the held values from there on back to the
// input, in order, ahead of what is there already.
void goBack(Converter &cv, Before &b, std::FILE *stream) {
    DetectState &d = cv.engine->detect;
    eachKept(cv, b, [](const auto &kept, auto &live) { live = kept; });
    for (int k = d.holdCount; k-- > b.index;)
        cv.pipeline.ungetByte(cv, d.holdBuffer[k], stream);
    d.holdCount = b.index;
}

// The next value of a character being replayed: from the hold while it
// lasts, then from the input, where detection has to see it too.
inline int nextReplayValue(Converter &cv, Replay &r) {
    DetectState &d = cv.engine->detect;
    if (r.index < d.holdCount) {
        r.fromInput = false;
        const int value = d.holdBuffer[r.index++];
        noteAhead(cv, r);
        return value;
    }
    r.fromInput = true;
    cv.engine->loss.heldEnd = false; // the end, if it was read, is handed on from here
    int value = cv.pipeline.getByte(cv, r.stream);
    if (value != END_OF_INPUT && afterWord(cv, r.stream, value)) return WORD_BOUND;
    if (value != END_OF_INPUT) feedDetect(cv, value);
    return value;
}

} // namespace

namespace {

// Holds what follows the values held so far, decides and replays. eightBit:
// an 8-bit byte is among them; shiftFirst: the first is an ESC, SO or SI,
// which may be a UTF-16 byte. Without one, the hold only waits for UTF-16
// without a mark to be out; unless it surely reads as UTF-16 (ASCII text
// reads perfectly in every byte code; strong UTF-16 with odd controls
// among its bytes will do), that text then goes back to the loop with
// UTF-16 ruled out (every other machine is between characters after
// ASCII, and takes it again unchanged).
int holdAndReplay(Converter &cv, std::FILE *stream, bool eightBit, bool shiftFirst, bool &chose,
                  int &again) {
    DetectState &d = cv.engine->detect;
    Pipeline &pipeline = cv.pipeline;
    bool controls = false;
    for (int k = 0; k < d.holdCount; ++k)
        controls = controls || isOddControl(d.holdBuffer[k]);
    Before before;
    if (shiftFirst) {
        // Fed already, which moved no machine but UTF-16's.
        keep(cv, before);
        before.index = 0;
    }
    int last = 0;
    for (;;) {
        const bool mayGoBack = !eightBit || before.index >= 0;
        if (mayGoBack && (!utf16Undecided(cv) || d.holdCount >= GIVE_BACK_LIMIT)) break;
        last = pipeline.getByte(cv, stream);
        if (last == END_OF_INPUT) break;
        if (afterWord(cv, stream, last)) break; // a word's bytes are held apart
        if (mayBeUtf16Byte(cv, stream, last)) {
            if (before.index < 0) keep(cv, before);
        } else if (endsHold(cv, stream, last)) {
            pipeline.ungetByte(cv, last, stream);
            break;
        }
        feedDetect(cv, last);
        holdValue(cv, last);
        eightBit = eightBit || inRange(last, 0x80, 0xFF);
        controls = controls || isOddControl(last);
        if (d.holdCount == HOLD_LIMIT || d.inputSettled != Settle::UNDECIDED) break;
    }

    if (d.inputSettled == Settle::UNDECIDED && last == END_OF_INPUT) {
        // The end of the input may leave one code, which then stands
        // settled.
        feedDetect(cv, END_OF_INPUT);
    }
    const CodeStatus *best = d.inputSettled == Settle::UNDECIDED ? lowestScoreStatus(cv) : nullptr;
    const bool utf16 = d.inputSettled != Settle::UNDECIDED
                           ? pipeline.decoderKind == DecoderKind::UTF16
                           : best->decoder == decodeUtf16;
    if (before.index >= 0 && !utf16) {
        // Not UTF-16 after all: as if the hold had stopped at the first
        // ESC, SO or SI held.
        goBack(cv, before, stream);
        ruleOutUtf16(cv);
        last = 0;
        best = d.inputSettled == Settle::UNDECIDED ? lowestScoreStatus(cv) : nullptr;
    }
    chose = d.inputSettled != Settle::UNDECIDED;
    if (!chose && (eightBit || (utf16 && (utf16Certain(cv) || (controls && best->score == 0))))) {
        // Still open: the likeliest code decodes this stretch, and the next
        // 8-bit byte starts another hold.
        chose = true;
        setInputCode(cv, Settle::UNDECIDED, best->decoder);
    }
    if (!chose || d.holdCount == 0) {
        ruleOutUtf16(cv);
        for (int k = d.holdCount; k-- > 0;)
            pipeline.ungetByte(cv, d.holdBuffer[k], stream);
        return HOLD_DONE;
    }

    cv.engine->loss.heldEnd = last == END_OF_INPUT;
    Replay replay{stream};
    noteAhead(cv, replay);
    // A value the last character could not take: replayed again when held,
    // else the replay is over and the loop takes it.
    auto handBack = [&](int value) {
        if (replay.fromInput) {
            again = value;
            return true;
        }
        --replay.index;
        noteAhead(cv, replay);
        return false;
    };
    const bool units = pipeline.decoderKind == DecoderKind::UTF16;
    while (replay.index < d.holdCount) {
        const int c1 = d.holdBuffer[replay.index++];
        noteAhead(cv, replay);
        if (!units && (c1 <= 0x7F || hasUcsFlag(c1))) {
            pipeline.decoder(cv, LEAD_ASCII, c1, 0);
            continue;
        }
        if (!units && pipeline.decoderKind == DecoderKind::SJIS && isKanaByte(c1)) {
            pipeline.decoder(cv, LEAD_KANA, c1, 0);
            continue;
        }
        // The end of the input drops the character it cuts short.
        int c2 = nextReplayValue(cv, replay);
        if (c2 == END_OF_INPUT) {
            noteIllFormedInput(cv, 1);
            return END_OF_INPUT;
        }
        if (c2 == WORD_BOUND) return wordCut(cv, 1);
        const Decoder decoder = pipeline.decoder;
        int answer = decoder(cv, c1, c2, 0);
        if (answer < 0) {
            const int c3 = nextReplayValue(cv, replay);
            if (c3 == END_OF_INPUT) {
                noteIllFormedInput(cv, 2);
                return END_OF_INPUT;
            }
            if (c3 == WORD_BOUND) return wordCut(cv, 2);
            if (pipeline.decoder(cv, c1, c2, c3) == DECODE_AGAIN && handBack(c3)) return HOLD_AGAIN;
            continue;
        }
        while (answer >= DECODE_CARRY) { // only the decoder that began it knows a carry
            c2 = nextReplayValue(cv, replay);
            if (c2 == END_OF_INPUT) {
                noteIllFormedInput(cv, answer <= 0xFFFF ? 2 : 3);
                return END_OF_INPUT;
            }
            if (c2 == WORD_BOUND) return wordCut(cv, answer > 0xFFFF ? 3 : 2);
            answer = decoder(cv, answer, c2, 0);
        }
        if (answer == DECODE_AGAIN && handBack(c2)) return HOLD_AGAIN;
    }
    return last == END_OF_INPUT ? END_OF_INPUT : HOLD_DONE;
}

// Once the hold is over, nothing is read ahead of the decoder any more.
int endHold(Converter &cv, int result) {
    LossState &loss = cv.engine->loss;
    loss.heldValues = 0;
    loss.heldEnd = false;
    return result;
}

} // namespace

int holdAndDetect(Converter &cv, std::FILE *stream, int first, int second, int &again) {
    if (endsHold(cv, stream, second)) return HOLD_DECLINED;
    DetectState &d = cv.engine->detect;
    d.holdCount = 0;
    holdValue(cv, first);
    holdValue(cv, second);
    bool chose;
    return endHold(cv, holdAndReplay(cv, stream, true, false, chose, again));
}

int holdFromStart(Converter &cv, std::FILE *stream, int first, bool &chose, int &again) {
    DetectState &d = cv.engine->detect;
    d.holdCount = 0;
    holdValue(cv, first);
    return endHold(cv, holdAndReplay(cv, stream, false, first == ESC || first == SO || first == SI,
                                     chose, again));
}

} // namespace ucv
