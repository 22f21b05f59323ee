// Input-code detection: one small status machine per candidate code, EUC-JP
// (JIS X 0208 and the three-byte JIS X 0212 form), Shift_JIS (cp932, with the
// user area when JIS X 0212 is enabled), UTF-8 (exactly the well-formed
// sequences the decoder takes) and UTF-16 (behind a byte-order mark, or
// judged in both byte orders from the first byte without one). Every
// input value goes to all four while the code is not forced; a candidate
// that meets a byte its code cannot hold drops out, and when one candidate
// is left the code is settled. Each complete character is scored with flags
// for what makes it unlikely in that code (half-width katakana, level-2 or
// vendor rows, no Unicode mapping); the lowest score decides when
// elimination has not. UTF-8 is scored by evidence instead: well-formed
// multi-byte sequences, which other codes' bytes rarely form, clear its
// unconfirmed flag once there are enough of them. The end of the input
// inside a character fails nobody: the cut sequence counts as rare.
//
// Every machine takes exactly the well-formed characters its decoder takes:
// a byte that cannot continue a character fails the candidate, after a
// cp932 IBM extension lead byte 0xFA-0xFC as after any other lead.
//
// The machines' steps over runs of bytes, the score tables' layout and
// the rest that the bulk lane's span detection (lane/span_detection.cpp)
// shares are inline in detect_machines.h; this file keeps the score
// tables, the UTF-16 judging, the decisive step and the records.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "codes/codes.h"
#include "engine/detect_machines.h"
#include "engine/engine.h"
#include "io/io.h"

namespace ucv {

namespace {

// The machines never store more than three values per character; the guard
// only protects the record from a value sequence no machine produces.
inline void store(CodeStatus &record, int value) {
    if (record.count < 3) record.buf[record.count++] = value;
}

} // namespace

int characterFlags(bool msUcsMap, int first, int second) {
    return flagsOf(msUcsMap, first, second);
}

namespace {

// The tables of each --ms-ucs-map setting (off, on), read-only data; a
// converter takes its table's address once (initStatus), not per byte.
constexpr ScoreTable SCORE_TABLES[2] = {
#include "engine/score_tables.inc"
};

const ScoreTable &scoreTables(bool msUcsMap) {
    return SCORE_TABLES[msUcsMap ? 1 : 0];
}

// UTF-16 without a byte-order mark, one unit in one order. Japanese text
// puts its high bytes in few places; a run of kanji alone is common, but
// not for long, and units of other kinds (symbols, Hangul, other scripts)
// are common only next to typical ones. Text of another code, read as
// UTF-16, soon breaks one of these.
constexpr int UTF16_KANJI_RUN = 12;
inline bool isTypicalUnit(int unit) {
    const int high = unit >> 8, low = unit & 0xFF;
    switch (high) {
    // ASCII and Latin-1 text, with the line ends and tabs of text; not NUL
    // nor the other controls, which binary data and padding are full of.
    case 0x00:
        return inRange(low, 0x20, 0x7E) || low >= 0xA0 || low == TAB || low == LF || low == CR ||
               low == FF;
    // Punctuation and brackets, the kana and their marks; not U+3030-U+3040,
    // which digits and letters of ASCII text make.
    case 0x30: return low < 0x20 || inRange(low, 0x41, 0xFF);
    case 0xFF:
        return inRange(low, 0x01, 0x5E) || inRange(low, 0x61, 0x9F) || inRange(low, 0xE0, 0xE6);
    default: return false;
    }
}

void judgeUnit(Utf16Order &order, int unit) {
    if (order.failed) return;
    const bool high = inRange(unit, 0xD800, 0xDBFF), low = inRange(unit, 0xDC00, 0xDFFF);
    // No text holds U+0000: NUL bytes in pairs are padding or binary data.
    if (order.highSurrogate != low || unit >= 0xFFFE || unit == 0) {
        order.failed = true;
        return;
    }
    order.highSurrogate = high;
    if (high) return;
    // U+A000-U+ABFF (Yi and other scripts) and the private use area: not
    // in Japanese text, and where the bytes of EUC-JP and UTF-8 text mostly
    // fall.
    if (inRange(unit >> 8, 0xA0, 0xAB) || inRange(unit >> 8, 0xE0, 0xF8)) {
        order.failed = true;
        return;
    }
    if (isTypicalUnit(unit)) {
        ++order.typical;
        order.ascii += unit >> 8 == 0;
        order.kanjiRun = 0;
    } else if (low || inRange(unit >> 8, 0x4E, 0x9F) || inRange(unit >> 8, 0xAC, 0xD7)) {
        // Kanji, or Hangul syllables, which come in words as kanji do, or a
        // surrogate pair (an emoji, mostly), which the bytes of EUC-JP
        // text form as well.
        ++order.kanji;
        order.failed = ++order.kanjiRun > UTF16_KANJI_RUN;
    } else {
        order.failed = ++order.other > 2 * order.typical + 3;
    }
}

// Strong: mostly typical units; plausible: hardly more other units than
// typical ones, or kanji with a typical unit; else not Japanese text, and
// any other reading is better.
int orderScore(const Utf16Order &order) {
    if (order.failed) return SCORE_FAILED;
    if (order.typical >= 3 && 2 * order.other <= order.typical) return 0;
    if ((order.typical >= 2 && order.other <= order.typical + 1) ||
        (order.typical >= 1 && order.other <= 1 && order.kanji >= 4))
        return SCORE_UNCONFIRMED;
    return SCORE_FAILED - 1;
}

// A failed candidate reads better than UTF-16 that does not read as
// Japanese text.
constexpr int SCORE_NOT_JAPANESE = 0x7F;

// Plausible, with NUL bytes where ASCII stands: no text of a byte code has
// those, whatever else its bytes happen to form. Or strong, with more kana
// and punctuation than ASCII text has pairs like "A0" in the right places.
bool orderCertain(const Utf16Order &order) {
    const int score = orderScore(order);
    // The ASCII of UTF-16 text is most of its units or a good share of them;
    // a few NUL bytes among ASCII text (padding, binary data) make only a
    // few such units among many that the text's letter pairs form.
    return (score <= SCORE_UNCONFIRMED && order.ascii >= 2 &&
            order.ascii >= order.kanji + order.other) ||
           (score == 0 && order.typical - order.ascii >= 6);
}

// The two bytes of a unit, as judged without a mark.
void judgeUtf16(CodeStatus &record, int first, int second) {
    judgeUnit(record.orders[0], first << 8 | second);
    judgeUnit(record.orders[1], second << 8 | first);
    clearStatus(record);
    if (record.orders[0].failed && record.orders[1].failed) {
        record.score = SCORE_UNCONFIRMED; // a failure adds its own flag
        failCandidate(record);
        record.bomState = -1;
        return;
    }
    const int score = std::min(orderScore(record.orders[0]), orderScore(record.orders[1]));
    record.score = score > SCORE_UNCONFIRMED ? SCORE_NOT_JAPANESE : score;
}

} // namespace

// stat: 0 between 16-bit units, 1 one byte of a unit still expected, 0xFE
// or 0xFF the first byte of a byte-order mark. Text that begins without a
// mark is judged in both byte orders; one that fails both stays failed, as
// does one that fails after a mark.
void utf16Status(Converter &, CodeStatus &record, int value) {
    auto failNoMark = [&record] {
        failCandidate(record);
        record.bomState = -1;
    };
    if (record.stat == -1) return;
    if (record.bomState < 0) return failCandidate(record); // back after a reset, no mark
    if (record.bomState == UTF16_JUDGED || (record.bomState == 0 && record.stat == 0)) {
        if (!inRange(value, 0, 0xFF)) {
            // The end of the input may cut the last unit short; a code point
            // from a numeric reference is no UTF-16 byte.
            if (value == END_OF_INPUT) return record.stat == 1 ? cutShort(record) : void();
            return failNoMark();
        }
        if (record.stat == 1) return judgeUtf16(record, record.buf[0], value);
        record.count = 0;
        store(record, value);
        if (record.bomState == 0 && (value == 0xFE || value == 0xFF)) {
            record.stat = value;
            record.bomState = 1;
            return;
        }
        record.bomState = UTF16_JUDGED;
        record.stat = 1;
        return;
    }
    switch (record.stat) {
    case 0:
        if (record.bomState == 1) {
            store(record, value);
            record.stat = 1;
        } else {
            failCandidate(record);
        }
        return;
    case 1:
        if (value == END_OF_INPUT) return failNoMark();
        store(record, value);
        clearStatus(record);
        return;
    default: // 0xFE or 0xFF: a mark needs the other one, else no mark
        if (value == (record.stat ^ 0x01)) {
            store(record, value);
            clearStatus(record);
            return;
        }
        if (!inRange(value, 0, 0xFF)) return failNoMark();
        record.bomState = UTF16_JUDGED;
        return judgeUtf16(record, record.buf[0], value);
    }
}

namespace {

// UTF-16 without a mark has won: its decoder reads the order the text
// was judged likelier in, big-endian on a tie; false on a tie (the caller
// may wait for more text).
bool takeUtf16Order(Converter &cv, const CodeStatus &record) {
    if (record.bomState != UTF16_JUDGED) return true;
    const Utf16Order &be = record.orders[0], &le = record.orders[1];
    const int byScore = orderScore(be) - orderScore(le);
    const int byUnits = (le.typical - le.other) - (be.typical - be.other);
    const bool little = byScore > 0 || (byScore == 0 && byUnits > 0);
    cv.run.utf16InOrder = little ? INPUT_UTF16LE : INPUT_UTF16BE;
    return byScore != 0;
}

// Decisive, after every machine has seen value: nobody is inside a
// character and at most one is still in.
inline void decide(Converter &cv, int value) {
    DetectState &d = cv.engine->detect;
    CodeStatus *table = d.codeStatusTable;
    const int s0 = table[RECORD_EUC].stat, s1 = table[RECORD_SJIS].stat,
              s2 = table[RECORD_UTF8].stat, s3 = table[RECORD_UTF16].stat;
    if (s0 > 0 || s1 > 0 || s2 > 0 || s3 > 0) return;
    const int idle = (s0 == 0) + (s1 == 0) + (s2 == 0) + (s3 == 0);
    if (idle > 1) return;
    const int survivor = s0 == 0   ? RECORD_EUC
                         : s1 == 0 ? RECORD_SJIS
                         : s2 == 0 ? RECORD_UTF8
                                   : RECORD_UTF16;
    // UTF-16 without a mark that does not read as Japanese text stands for
    // nobody; one that does waits, if need be, until the text tells its
    // byte order.
    CodeStatus &utf16 = table[RECORD_UTF16];
    const bool judged = survivor == RECORD_UTF16 && utf16.bomState == UTF16_JUDGED;
    if (idle == 1 && d.inputSettled == Settle::UNDECIDED &&
        !(judged && utf16.score > SCORE_UNCONFIRMED)) {
        if (judged && !takeUtf16Order(cv, utf16)) return;
        setInputCode(cv, Settle::DETECTED, table[survivor].decoder);
        return;
    }
    // Nobody left (or the settled code alone): an ASCII value starts over.
    if (value > 0x7F) return;
    if (judged && d.inputSettled == Settle::UNDECIDED) {
        // Beside UTF-16 still being judged: the byte codes come back,
        // marked for having failed once.
        for (int k = RECORD_EUC; k < RECORD_UTF16; ++k) {
            resetStatus(table[k]);
            table[k].score |= SCORE_UNMAPPED;
        }
        return;
    }
    for (CodeStatus &record : d.codeStatusTable)
        resetStatus(record);
}

// Every input value to every machine (skipped while detection is idle),
// then the decisive step.
[[gnu::always_inline]] inline void feedMachines(Converter &cv, int value) {
    CodeStatus *table = cv.engine->detect.codeStatusTable;
    // An ASCII value leaves the byte codes between characters as they are,
    // and with the three of them idle, the decisive step has nothing to do:
    // only UTF-16, if it is still in, takes the value.
    if (value <= 0x7F && byteCodesIdle(table)) {
        if (table[RECORD_UTF16].stat >= 0) utf16Status(cv, table[RECORD_UTF16], value);
        return;
    }
    // Called directly in table order, so that the machines are inlined
    // here. A failed UTF-16 machine never changes again.
    eucStatus(cv, table[RECORD_EUC], value);
    sjisStatus(cv, table[RECORD_SJIS], value);
    utf8Status(cv, table[RECORD_UTF8], value);
    if (table[RECORD_UTF16].stat >= 0) utf16Status(cv, table[RECORD_UTF16], value);
    decide(cv, value);
}

} // namespace

// Table order breaks ties in score. The score tables are those without
// --ms-ucs-map until initStatus takes the converter's.
DetectState::DetectState()
    : scores(&scoreTables(false)),
      codeStatusTable{
          {"EUC-JP", 0, SCORE_UNCONFIRMED, 0, {}, eucStatus, decodeEuc, 0, 0, 0, {}},
          {"Shift_JIS", 0, SCORE_UNCONFIRMED, 0, {}, sjisStatus, decodeSjis, 0, 0, 0, {}},
          {"UTF-8", 0, SCORE_UNCONFIRMED, 0, {}, utf8Status, decodeUtf8, 0, 0, 0, {}},
          {"UTF-16", 0, SCORE_UNCONFIRMED, 0, {}, utf16Status, decodeUtf16, 0, 0, 0, {}},
      } {}

void feedDetect(Converter &cv, int value) {
    if (cv.engine->detect.machinesRetired) return;
    feedMachines(cv, value);
}

// Once detection has settled the code, only what reopens it reads the
// records again: an encoded word's charset (MIME decoding), a line end
// under line-by-line repair, and a JIS X 0208 pair the Shift_JIS or EUC-JP
// encoder cannot write. (The hold, which reads them too, and the
// judging of UTF-16 without a mark act only while the code is undecided.)
// UTF-16 text reaches the loop unit by unit, where no byte opens a word or
// ends a line. Where nothing can reopen detection for the rest of the
// input, what the machines do changes no output, and they may stop.
//
// Under MIME decoding, or with an encoder that can reopen detection, they
// may stop too where they can catch up before the records are read: where
// the input can be read again (the caller's to see), and every value from
// here on will be a byte of the input fed as it came (no escape decoder or
// whole-body decoding in front, nothing pushed back, no word open, no
// UTF-16, whose units are not all fed). They catch up at the first "=?"
// or ESC (an escape sequence takes bytes the machines never see), and
// where the encoder reopens detection, all that was read being fed then.
// Line by line, every line end reopens detection: they run on.
Retirement machineRetirement(const Converter &cv) {
    const Options &o = cv.options;
    const Pipeline &p = cv.pipeline;
    if (!cv.engine->detect.retireWhenSettled || (o.brokenInput & BROKEN_LINE_BY_LINE) != 0)
        return Retirement::NONE;
    const bool encoderReopens = p.encoder == encodeSjis || p.encoder == encodeEuc;
    if (!encoderReopens && (p.decoderKind == DecoderKind::UTF16 || o.mimeDecode == MIME_DECODE_OFF))
        return Retirement::FOR_GOOD;
    if (p.decoderKind == DecoderKind::UTF16 || p.getByte != stdGetByte || p.pushBackDepth != 0 ||
        cv.loop.wordMarks != 0 || cv.run.mimeDecodeMethod != 0)
        return Retirement::NONE;
    return Retirement::UNTIL_REOPENED;
}

namespace {

// The input could not be read again as it was read: its error, unless it
// has one already.
void failReread(StdIo &io) {
    if (!io.inError) io.inError = errno ? errno : EIO;
}

// The value that settled the code (or the last before the loop's step) is
// fed; the machines miss the next, which the input can give again.
void restFromHere(DetectState &d, const StdIo &io) {
    d.replayFrom = inputBytesTaken(io);
    d.laneTaken.clear();
    d.machinesRetired = true;
}

} // namespace

void restMachines(Converter &cv) {
    DetectState &d = cv.engine->detect;
    d.replayFrom = -1;
    d.restAgain = false;
    const Retirement retirement =
        d.inputSettled == Settle::DETECTED ? machineRetirement(cv) : Retirement::NONE;
    d.machinesRetired = retirement == Retirement::FOR_GOOD;
    if (retirement != Retirement::UNTIL_REOPENED) return;
    d.replayOrigin = rereadOrigin(cv.engine->io);
    if (d.replayOrigin >= 0) restFromHere(d, cv.engine->io);
}

void restMachinesAgain(Converter &cv) {
    DetectState &d = cv.engine->detect;
    if (d.inputSettled != Settle::DETECTED) {
        d.restAgain = false;
        return;
    }
    // Not while a word is read or bytes wait in the push-back: later.
    if (machineRetirement(cv) != Retirement::UNTIL_REOPENED) return;
    d.restAgain = false;
    restFromHere(d, cv.engine->io);
}

void catchUpDetection(Converter &cv, int unfedAhead) {
    DetectState &d = cv.engine->detect;
    if (d.replayFrom < 0) return;
    StdIo &io = cv.engine->io;
    const std::int64_t end = inputBytesTaken(io) - cv.pipeline.pushBackDepth - unfedAhead;
    std::int64_t offset = d.replayFrom;
    d.replayFrom = -1;
    d.machinesRetired = false;
    d.restAgain = true; // where the code stays settled (see restMachinesAgain)
    ++d.catchUps;
    // What is read again must be what was read, checked where the buffer
    // has it.
    if (offset < io.inBase && !rereadMatches(io, d.replayOrigin)) return failReread(io);
    unsigned char buffer[IO_BUFFER_SIZE];
    const std::vector<LaneTaken> &taken = d.laneTaken;
    std::size_t next = 0; // the first of them not yet behind
    while (offset < end) {
        std::size_t size = static_cast<std::size_t>(end - offset);
        const unsigned char *bytes = rereadInput(io, d.replayOrigin, offset, buffer, size);
        if (!bytes) return failReread(io);
        const std::int64_t chunkStart = offset, stop = offset + static_cast<std::int64_t>(size);
        while (offset < stop) {
            const unsigned char *const p = bytes + (offset - chunkStart);
            while (next < taken.size() && taken[next].from < offset)
                ++next;
            // What the lane took, whole where the machine of the code in
            // use is between characters; else, and between those, runs of
            // whole characters through span detection, the rest value by
            // value.
            const int inUse = detectionLaneRecord(cv);
            const bool whole =
                next < taken.size() && taken[next].from == offset && inUse != NO_RECORD;
            if (whole && taken[next].to <= stop) {
                detectLaneSpan(cv, inUse, p, p + (taken[next].to - offset));
                offset = taken[next++].to;
                continue;
            }
            if (whole && offset != chunkStart) break; // read again from here, to have it whole
            const std::int64_t gapEnd = next < taken.size() && taken[next].from > offset
                                            ? std::min(stop, taken[next].from)
                                            : stop;
            const unsigned char *const spanEnd =
                inUse == NO_RECORD ? p : laneSpanEnd(cv, inUse, p, p + (gapEnd - offset));
            if (spanEnd != p) {
                detectLaneSpan(cv, inUse, p, spanEnd);
                offset += spanEnd - p;
            } else {
                feedMachines(cv, *p);
                ++offset;
            }
        }
    }
}

bool asciiLeavesDetectionAsItIs(const DetectState &d) {
    if (d.inputSettled != Settle::UNDECIDED) return false;
    const CodeStatus *table = d.codeStatusTable;
    // UTF-16 out, and no mark of a Shift_JIS pair 0x8E 0xA1-0xDF for the
    // value to clear.
    if (table[RECORD_UTF16].stat >= 0 || table[RECORD_SJIS].ss2Pair != 0) return false;
    // Each byte code between characters, or failed: a failed one stays out
    // until the code is settled. With two or more still in, the decisive
    // step neither settles the code nor starts the records over.
    int idle = 0;
    for (int k = RECORD_EUC; k < RECORD_UTF16; ++k) {
        if (table[k].stat != 0 && table[k].stat != -1) return false;
        idle += table[k].stat == 0;
    }
    return idle >= 2;
}

CodeStatus *findCodeStatus(Converter &cv, Decoder decoder) {
    if (!decoder) return nullptr;
    for (CodeStatus &record : cv.engine->detect.codeStatusTable)
        if (record.decoder == decoder) return &record;
    return nullptr;
}

CodeStatus *lowestScoreStatus(Converter &cv) {
    DetectState &d = cv.engine->detect;
    CodeStatus *best = &d.codeStatusTable[RECORD_EUC];
    for (CodeStatus &record : d.codeStatusTable)
        if (record.score < best->score) best = &record;
    if (utf16Certain(cv)) best = &d.codeStatusTable[RECORD_UTF16];
    if (best->decoder == decodeUtf16) takeUtf16Order(cv, *best);
    return best;
}

bool utf16Certain(Converter &cv) {
    const CodeStatus &record = cv.engine->detect.codeStatusTable[RECORD_UTF16];
    return record.bomState == UTF16_JUDGED && record.stat >= 0 &&
           (orderCertain(record.orders[0]) || orderCertain(record.orders[1]));
}

void ruleOutUtf16(Converter &cv) {
    CodeStatus &record = cv.engine->detect.codeStatusTable[RECORD_UTF16];
    if (record.stat >= 0) failCandidate(record);
    record.bomState = -1;
}

void confirmCode(Converter &cv, Decoder decoder) {
    clearScore(findCodeStatus(cv, decoder), SCORE_UNCONFIRMED);
}

void addScore(CodeStatus *record, int flags) {
    if (record) record->score |= flags;
}

void clearScore(CodeStatus *record, int flags) {
    if (record) record->score &= ~flags;
}

// Each input's detection begins here, for every record: the converter's
// score tables are taken with it.
void initStatus(Converter &cv, CodeStatus &record) {
    cv.engine->detect.scores = &scoreTables(cv.options.msUcsMap != 0);
    resetStatus(record);
    record.bomState = 0;
    record.orders[0] = record.orders[1] = Utf16Order{};
}

int characterScore(bool msUcsMap, int first, int second) {
    return scoreOf(first, second, scoreTables(msUcsMap));
}

} // namespace ucv
