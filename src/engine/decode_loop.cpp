// The decoding loop: reads one input value at a time, interprets the
// ISO-2022-JP escape sequences (RFC 1468, plus ESC $ ( D for JIS X 0212 and
// ESC ( I for JIS X 0201 katakana), shift-out and shift-in, collects 8-bit
// byte groups for the current decoder, and starts MIME decoding at "=?".
// Malformed text is passed on, never rejected.
#include <initializer_list>

#include "codes/codes.h"
#include "engine/engine.h"
#include "io/io.h"
#include "mime/mime.h"
#include "platform/platform.h"

namespace ucv {

namespace {

// Detection only matters while no option forces the input code; with a
// forced code nothing it computes can reach the output or the report. The
// bytes of a word whose label names its code are that code: detection
// neither sees them nor changes the decoder over them.
inline void feed(Converter &cv, int value) {
    if (cv.engine->detect.inputSettled != Settle::FORCED && !(cv.loop.wordMarks & WORD_LABELLED))
        feedDetect(cv, value);
}

// Whether the value just read is the first after an encoded word; the mark
// is taken off.
inline bool crossedWordEnd(LoopState &loop) {
    if (!(loop.wordMarks & WORD_ENDED)) return false;
    loop.wordMarks &= ~WORD_ENDED;
    return true;
}

inline void sendAscii(Converter &cv, int byte) {
    cv.pipeline.charOut(cv, LEAD_ASCII, byte);
}

// What a step of the loop leaves to do: read the next value, end the
// input, or handle run.again afresh (a value already read and fed that the
// character before it could not take; nothing is held any more).
enum class Next { Read, Finish, Afresh };

// One input as the loop walks it: the first byte of a character waiting
// for its second (0 when none), the value to handle afresh, and whether
// undecided 8-bit text was seen.
struct Run {
    std::FILE *stream;
    int held = 0;
    int again = 0;
    bool sawEightBit = false;
};

inline Next afresh(Run &run, int value) {
    run.again = value;
    return Next::Afresh;
}

// Hands a group to the decoder and reads what more it asks for: the third
// byte, or value after value while it carries a character in progress.
// A character begun inside an encoded word and not finished there is
// ill-formed: it gives nothing, and the value after the word is read afresh.
[[gnu::cold, gnu::noinline]] Next dropAtWordEnd(Converter &cv, Run &run, int value, int bytes) {
    illFormedInput(cv, bytes, -1);
    feed(cv, value);
    return afresh(run, value);
}

[[gnu::always_inline]] inline Next decode(Converter &cv, Run &run, int c1, int c2) {
    Pipeline &p = cv.pipeline;
    const Decoder decoder = p.decoder;
    int answer = decoder(cv, c1, c2, 0);
    if (answer < 0) {
        const int c3 = p.getByte(cv, run.stream);
        if (c3 == END_OF_INPUT) {
            illFormedInput(cv, 2, -1);
            return Next::Finish;
        }
        if (crossedWordEnd(cv.loop)) [[unlikely]]
            return dropAtWordEnd(cv, run, c3, 2);
        feed(cv, c3);
        return p.decoder(cv, c1, c2, c3) == DECODE_AGAIN ? afresh(run, c3) : Next::Read;
    }
    // A carried character means something only to the decoder that began
    // it, even when detection changes the slot meanwhile.
    while (answer >= DECODE_CARRY) {
        c2 = p.getByte(cv, run.stream);
        if (c2 == END_OF_INPUT) { // the partial character is dropped
            illFormedInput(cv, answer <= 0xFFFF ? 2 : 3, -1);
            return Next::Finish;
        }
        if (crossedWordEnd(cv.loop)) [[unlikely]]
            return dropAtWordEnd(cv, run, c2, answer > 0xFFFF ? 3 : 2);
        feed(cv, c2);
        answer = decoder(cv, answer, c2, 0);
    }
    return answer == DECODE_AGAIN ? afresh(run, c2) : Next::Read;
}

// Hands one character on, by the set the last escape sequence designated.
// c1 is 0 (nothing held), a lead value the loop chose (LEAD_KANA,
// LEAD_LATIN1), or a held first byte. An 8-bit first byte is the decoder's
// whatever the designation, which covers 7-bit bytes only.
Next emit(Converter &cv, Run &run, int c1, int c2) {
    if (c1 >= 0x80) return decode(cv, run, c1, c2);
    Pipeline &p = cv.pipeline;
    switch (cv.loop.inputShift) {
    case MODE_ASCII: return decode(cv, run, c1, c2);
    case MODE_X0212:
        // Only a real first byte forms a JIS X 0212 pair; a lead value the
        // loop chose goes on as it is.
        if (c1 == LEAD_KANA || c1 == LEAD_LATIN1)
            p.charOut(cv, c1, c2);
        else if (c1 == 0)
            p.charOut(cv, LEAD_ASCII, c2);
        else
            p.charOut(cv, c1 | X0212_MARK, c2);
        return Next::Read;
    default: // MODE_X0208, MODE_KANA: the pair as the loop built it
        p.charOut(cv, c1, c2);
        return Next::Read;
    }
}

// After ESC. Values read here are not fed to detection; the end of the
// input anywhere drops the partial sequence.
Next escapeStep(Converter &cv, Run &run) {
    std::FILE *stream = run.stream;
    Pipeline &p = cv.pipeline;
    LoopState &loop = cv.loop;
    const Options &s = cv.options;
    catchUpDetection(cv, 0);
    // Read as an escape, an ESC is no UTF-16 byte: the text is no UTF-16.
    if (utf16Undecided(cv)) ruleOutUtf16(cv);
    int x = p.getByte(cv, stream);
    if (x == END_OF_INPUT) return Next::Finish;
    if (x == '$') {
        int y = p.getByte(cv, stream);
        if (y == END_OF_INPUT) return Next::Finish;
        if (y == '@' || y == 'B') {
            loop.inputShift = MODE_X0208;
            loop.kanaShift = 0;
            setInputCodeName(cv, "ISO-2022-JP");
            debugMessage(cv, cv.engine->detect.inputCodeName);
        } else if (y == '(') {
            int z = p.getByte(cv, stream);
            if (z == END_OF_INPUT) return Next::Finish;
            if (z == '@' || z == 'B' || z == 'D') {
                loop.inputShift = z == 'D' ? MODE_X0212 : MODE_X0208;
                loop.kanaShift = 0;
            } else {
                for (int b : {ESC, int{'$'}, int{'('}, z})
                    sendAscii(cv, b);
            }
        } else if (s.brokenInput & BROKEN_UNKNOWN_FINAL) {
            loop.inputShift = MODE_X0208;
            loop.kanaShift = 0;
        } else {
            for (int b : {ESC, int{'$'}, y})
                sendAscii(cv, b);
        }
        return Next::Read;
    }
    if (x == '(') {
        int y = p.getByte(cv, stream);
        if (y == END_OF_INPUT) return Next::Finish;
        if (y == 'I') {
            loop.inputShift = MODE_KANA;
            loop.kanaShift = 2;
        } else if (y == 'B' || y == 'J' || y == 'H' || (s.brokenInput & BROKEN_UNKNOWN_FINAL)) {
            loop.inputShift = MODE_ASCII;
            loop.kanaShift = 0;
        } else {
            sendAscii(cv, ESC);
            sendAscii(cv, '(');
            return emit(cv, run, 0, y);
        }
        return Next::Read;
    }
    if (x == 'N' || x == 'n') {
        // Single shift to katakana: one byte, 7-bit or 8-bit form.
        int y = p.getByte(cv, stream);
        if (inRange(y, 0x20, 0x5F) || inRange(y, 0xA0, 0xDF))
            return emit(cv, run, LEAD_KANA, y & 0x7F);
        p.ungetByte(cv, y, stream);
        sendAscii(cv, ESC);
        return emit(cv, run, 0, x);
    }
    sendAscii(cv, ESC);
    return emit(cv, run, 0, x);
}

// "=" seen in ASCII text: "=?" may open an encoded word.
Next equalsStep(Converter &cv, std::FILE *stream) {
    Pipeline &p = cv.pipeline;
    int next = p.getByte(cv, stream);
    if (next == END_OF_INPUT) {
        sendAscii(cv, '=');
        return Next::Finish;
    }
    if (next == '?') {
        // The charset of a word reads the records; "?" is not fed.
        catchUpDetection(cv, 1);
        // An encoded word is no UTF-16 either.
        if (utf16Undecided(cv)) ruleOutUtf16(cv);
        int r = cv.options.mimeDecode == MIME_DECODE_STRICT ? mimeBeginStrict(cv, stream)
                                                            : mimeBeginLoose(cv, stream);
        return r == END_OF_INPUT ? Next::Finish : Next::Read;
    }
    sendAscii(cv, '=');
    p.ungetByte(cv, next, stream);
    return Next::Read;
}

// A first byte is held and c2 has arrived: detection may hold the text,
// a lone katakana may turn out to stand alone, or the pair goes out.
Next heldStep(Converter &cv, Run &run, int c2) {
    const int c1 = run.held;
    run.held = 0;
    if (c1 <= 0x7F) {
        // A JIS first byte before anything but a second byte gives
        // nothing, and what followed it is read afresh: a line end, an
        // escape sequence, a code point from a reference.
        if (isJisByte(c2)) return emit(cv, run, c1, c2);
        illFormedInput(cv, 1, -1);
        return afresh(run, c2);
    }
    // Detection holds plain text, whole bodies and words whose label names
    // no decoder, not the bytes of a word labelled with its code.
    if (cv.engine->detect.inputSettled == Settle::UNDECIDED &&
        !(cv.loop.wordMarks & WORD_LABELLED)) {
        int again = 0;
        switch (holdAndDetect(cv, run.stream, c1, c2, again)) {
        case END_OF_INPUT: return Next::Finish;
        case HOLD_AGAIN: return afresh(run, again);
        case HOLD_DONE: return Next::Read;
        default: break; // not held: c2 ends c1 as below
        }
    }
    if (cv.pipeline.decoderKind == DecoderKind::SJIS && isKanaByte(c1)) {
        // The byte after a held half-width katakana settled the code as
        // Shift_JIS: the katakana stands alone, and c2 (already fed) is
        // handled afresh.
        return emit(cv, run, LEAD_KANA, c1 & 0x7F) == Next::Finish ? Next::Finish : afresh(run, c2);
    }
    // The decoder judges the second byte itself, and one that cannot follow
    // the first is read afresh.
    return emit(cv, run, c1, c2);
}

// A byte above 0x7F with nothing held.
[[gnu::always_inline]] inline Next eightBitStep(Converter &cv, Run &run, int c2) {
    const Options &s = cv.options;
    if (cv.engine->detect.inputSettled == Settle::UNDECIDED && !s.latin1) {
        run.sawEightBit = true;
        run.held = c2;
        return Next::Read;
    }
    if (s.latin1) return emit(cv, run, LEAD_LATIN1, c2 & 0x7F);
    const DecoderKind kind = cv.pipeline.decoderKind;
    if (isKanaByte(c2) && kind == DecoderKind::SJIS) return emit(cv, run, LEAD_KANA, c2 & 0x7F);
    // SS2 katakana of EUC-JP; in UTF-8, 0x8E is a continuation byte like
    // any other. A byte after SS2 that is no katakana is read afresh.
    if (c2 == SS2 && kind != DecoderKind::SJIS && kind != DecoderKind::UTF8) {
        const int kana = cv.pipeline.getByte(cv, run.stream);
        if (kana != END_OF_INPUT && crossedWordEnd(cv.loop)) [[unlikely]]
            return dropAtWordEnd(cv, run, kana, 1);
        feed(cv, kana);
        if (kana == END_OF_INPUT) {
            illFormedInput(cv, 1, -1);
            return Next::Finish;
        }
        if (isKanaByte(kana)) return emit(cv, run, LEAD_KANA, kana & 0x7F);
        illFormedInput(cv, 1, -1);
        return afresh(run, kana);
    }
    run.held = c2;
    return Next::Read;
}

// A graphic byte 0x21-0x7E: katakana after shift-out, the first byte of a
// JIS pair, "=" that may open an encoded word, or a plain character.
[[gnu::always_inline]] inline Next graphicStep(Converter &cv, Run &run, int c2) {
    const Options &s = cv.options;
    const LoopState &loop = cv.loop;
    if (loop.kanaShift != 0) {
        if (s.latin1) return emit(cv, run, LEAD_LATIN1, c2);
        if (c2 <= 0x5F) return emit(cv, run, LEAD_KANA, c2);
        illFormedInput(cv, 1, 0);
        return Next::Read;
    }
    if (loop.inputShift == MODE_X0208 || loop.inputShift == MODE_X0212) {
        run.held = c2;
        return Next::Read;
    }
    if (c2 == '=' && s.mimeDecode != MIME_DECODE_OFF && cv.run.mimeDecodeMethod == 0)
        return equalsStep(cv, run.stream);
    return emit(cv, run, 0, c2);
}

// Controls, space and DEL.
[[gnu::always_inline]] inline Next controlStep(Converter &cv, Run &run, int c2) {
    LoopState &loop = cv.loop;
    switch (c2) {
    case SI:
    case SO:
        // Read as a shift, the byte is no UTF-16 byte either.
        if (utf16Undecided(cv)) ruleOutUtf16(cv);
        loop.kanaShift = c2 == SO;
        return Next::Read;
    case ESC: return escapeStep(cv, run);
    default:
        if ((c2 == LF || c2 == CR) && (cv.options.brokenInput & BROKEN_LINE_BY_LINE)) {
            loop.inputShift = MODE_ASCII;
            changeInputCode(cv, Settle::UNDECIDED, nullptr);
        }
        return emit(cv, run, 0, c2);
    }
}

// c2 with nothing held, by what kind of value it is.
[[gnu::always_inline]] inline Next valueStep(Converter &cv, Run &run, int c2) {
    if (cv.pipeline.decoderKind == DecoderKind::UTF16) {
        // No escape or control byte means anything inside UTF-16.
        const int low = cv.pipeline.getByte(cv, run.stream);
        // Text without a mark is still being judged, unit by unit.
        if (utf16Undecided(cv)) feed(cv, low);
        const Next next = emit(cv, run, c2, low);
        return low == END_OF_INPUT ? Next::Finish : next;
    }
    if (hasUcsFlag(c2)) return emit(cv, run, 0, c2);
    if (c2 > 0x7F) return eightBitStep(cv, run, c2);
    if (isJisByte(c2)) return graphicStep(cv, run, c2);
    return controlStep(cv, run, c2);
}

// The first value of an input that may be UTF-16 without a mark, where
// the loop would pass ASCII on at once: the text is held from here, until
// UTF-16 is out or a code is chosen. Values the loop itself must see go to
// it first.
inline bool startsUtf16Hold(Converter &cv, std::FILE *stream, int value) {
    const Options &s = cv.options;
    if (cv.engine->detect.inputSettled != Settle::UNDECIDED || cv.run.mimeDecodeMethod != 0 ||
        s.latin1)
        return false;
    // Text from the escape decoders, the repair or a whole-body decoder is
    // made for the loop to read.
    if (s.capInput || s.urlInput || s.numcharInput || (s.brokenInput & BROKEN_REPAIR_ESC) ||
        (s.mimeDecode != MIME_DECODE_OFF && s.mimeFixed == MIME_FIXED_BODY))
        return false;
    const LoopState &loop = cv.loop;
    if (value > 0x7F || loop.inputShift != MODE_ASCII || loop.kanaShift != 0 || !utf16Undecided(cv))
        return false;
    if (value != ESC && !(value == '=' && s.mimeDecode != MIME_DECODE_OFF)) return true;
    // An escape sequence or "=?" begins here; anything else may be UTF-16
    // (U+611B is 0x1B 0x61 in UTF-16LE).
    Pipeline &p = cv.pipeline;
    const int next = p.getByte(cv, stream);
    p.ungetByte(cv, next, stream);
    if (value == '=') return next != '?';
    return next != '$' && next != '(' && next != 'N' && next != 'n' && next != END_OF_INPUT;
}

// A first byte with no second, at the end of the input or of an encoded
// word, is dropped; but a half-width katakana held only because the code
// was undecided, while Shift_JIS decodes (as in a SHIFT_JIS encoded word),
// is a whole character.
[[gnu::cold, gnu::noinline]] void finishHeld(Converter &cv, Run &run) {
    const int c1 = run.held;
    run.held = 0;
    if (cv.pipeline.decoderKind == DecoderKind::SJIS && isKanaByte(c1))
        emit(cv, run, LEAD_KANA, c1 & 0x7F);
    else
        illFormedInput(cv, 1, -1);
}

} // namespace

int convertStream(Converter &cv, std::FILE *stream) {
    attachInputStream(cv.engine->io, stream);
    return convertAttached(cv, stream);
}

int convertMemory(Converter &cv, const unsigned char *data, std::size_t size, std::size_t chunk) {
    attachInputMemory(cv.engine->io, data, size, chunk);
    return convertAttached(cv, nullptr);
}

int convertAttached(Converter &cv, std::FILE *stream) {
    beginInputLoss(cv);
    connectStages(cv);
    cv.loop = LoopState{};
    armBulkLane(cv);
    Pipeline &p = cv.pipeline;
    LoopState &loop = cv.loop;
    EngineState &engine = *cv.engine;
    const DetectState &d = engine.detect;
    const BulkLaneState &lane = engine.lane;
    Run run{stream};

    // A failed connection ends the input through the source (see pipeline.cpp).
    for (;;) {
        if (d.restAgain) [[unlikely]]
            restMachinesAgain(cv);
        if (lane.armed && run.held == 0) runBulkLane(cv);
        const int c2 = p.getByte(cv, stream);
        if (c2 == END_OF_INPUT) break;
        if (loop.wordMarks == 0) [[likely]] {
            if (d.inputSettled != Settle::FORCED) feedDetect(cv, c2);
        } else {
            if (crossedWordEnd(loop) && run.held != 0) finishHeld(cv, run);
            feed(cv, c2);
        }
        Next next;
        if (run.held == 0 && startsUtf16Hold(cv, stream, c2)) {
            bool chose = false;
            int again = 0;
            const int answer = holdFromStart(cv, stream, c2, chose, again);
            run.sawEightBit = run.sawEightBit || chose;
            if (answer == END_OF_INPUT) break;
            next = answer == HOLD_AGAIN ? afresh(run, again) : Next::Read;
        } else {
            next = run.held != 0 ? heldStep(cv, run, c2) : valueStep(cv, run, c2);
        }
        while (next == Next::Afresh)
            next = valueStep(cv, run, run.again);
        if (next == Next::Finish) break;
    }
    if (engine.connectionFailed) [[unlikely]]
        return CONVERT_FAILED;
    if (run.held != 0) finishHeld(cv, run);

    p.decoder(cv, END_OF_INPUT, 0, 0);
    if (engine.connectionFailed) [[unlikely]]
        return CONVERT_FAILED;
    if (!d.codeNameSet && run.sawEightBit) setInputCodeName(cv, lowestScoreStatus(cv)->name);
    return CONVERT_DONE;
}

} // namespace ucv
