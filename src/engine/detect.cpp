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
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codes/codes.h"
#include "engine/engine.h"

namespace ucv {

namespace {

// Score of a character by the row of its first byte (JIS or EUC form; only
// the low 7 bits count): rows 0x29-0x2E, 0x75 and 0x78-0x7C hold characters
// that vary between vendors (cp932 row 13, the cp932 rows 89-92), rows 0x2F,
// 0x76, 0x77, 0x7D and 0x7E are rarely filled, row 0x7F is outside the code
// space, and rows 0x50-0x74 are level-2 kanji.
constexpr unsigned char rowScore20[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 16};
constexpr unsigned char rowScore70[16] = {1, 1, 1, 1, 1, 4, 16, 16, 4, 4, 4, 4, 4, 16, 16, 64};

// The machines never store more than three values per character; the guard
// only protects the record from a value sequence no machine produces.
inline void store(CodeStatus &record, int value) {
    if (record.count < 3) record.buf[record.count++] = value;
}

} // namespace

// Exactly one rule applies: failed, half-width katakana (0x8E in front),
// no Unicode mapping, else by row.
int characterFlags(bool msUcsMap, int first, int second) {
    if (first < 0) return SCORE_FAILED;
    if (first == 0x8E) return SCORE_HALF_KANA;
    if (jisToUcs(msUcsMap, first, second) == 0) return SCORE_UNMAPPED;
    switch (first & 0x70) {
    case 0x20: return rowScore20[first & 0x0F];
    case 0x70: return rowScore70[first & 0x0F];
    case 0x50:
    case 0x60: return SCORE_LEVEL2;
    default: return 0;
    }
}

namespace {

// characterFlags of every pair of two bytes 0x21-0x7E (flags), built once
// for each setting of --ms-ucs-map, the only setting it depends on
// (through jisToUcs). The EUC-JP form (bit 7 set in either byte) scores the
// same. A table of a fixed function, so shared by every converter.
//
// The same by the raw bytes, for the machines' runs of 8-bit bytes:
// eucSteps and sjisSteps at pairByBytes(first, second), for the next two
// bytes where the machine is between characters, hold the score of the
// character they begin (STEP_FLAGS: all their flags fit, no row 0x7F) and
// how many of the two it takes (from STEP_SHIFT up), 0 where the machine
// must look at them itself: EUC-JP pairs of 0xA1-0xFE and SS2 with a
// katakana; Shift_JIS katakana, and pairs with a lead up to 0xEF.
//
// A Shift_JIS pair 0x8E 0xA1-0xDF is also marked (STEP_SS2): it is a
// kanji (自, 実, 社, 者 ...), and the same two bytes are an EUC-JP
// half-width katakana. EUC-JP's katakana come in runs, so such a pair
// right after another one scores as a half-width katakana to Shift_JIS
// too (the tie then goes to EUC-JP); one alone among other characters or
// ASCII is the kanji, which EUC-JP alone scores as rare.
constexpr int SCORE_FIRST = 0x21;
constexpr int SCORE_CELLS = 94;
constexpr int STEP_FLAGS = 0x1F;
constexpr int STEP_SS2 = 0x20;
constexpr int STEP_SHIFT = 6;

} // namespace

struct ScoreTable {
    bool msUcsMap; // the --ms-ucs-map setting it is built for
    std::uint16_t flags[SCORE_CELLS * SCORE_CELLS] = {};
    std::uint8_t eucSteps[0x80 * 0x100] = {};
    std::uint8_t sjisSteps[0x80 * 0x100] = {};
    explicit ScoreTable(bool msUcsMap);
};

namespace {

constexpr int pairByBytes(int first, int second) {
    return (first - 0x80) << 8 | second;
}

inline std::uint8_t stepOf(int taken, int flags) {
    return static_cast<std::uint8_t>(taken << STEP_SHIFT | flags);
}

} // namespace

ScoreTable::ScoreTable(bool ms) : msUcsMap(ms) {
    ScoreTable &t = *this;
    for (int row = 0; row < SCORE_CELLS; ++row)
        for (int cell = 0; cell < SCORE_CELLS; ++cell)
            t.flags[row * SCORE_CELLS + cell] = static_cast<std::uint16_t>(
                characterFlags(msUcsMap, SCORE_FIRST + row, SCORE_FIRST + cell));
    // Shift_JIS trails below 0x80 too, for a pair whose trail is ASCII;
    // a run of 8-bit bytes never reaches them.
    for (int first = 0x80; first <= 0xFF; ++first)
        for (int second = 0x40; second <= 0xFF; ++second) {
            const bool eucPair = first == SS2
                                     ? isKanaByte(second)
                                     : inRange(first, 0xA1, 0xFE) && inRange(second, 0xA1, 0xFE);
            if (eucPair)
                t.eucSteps[pairByBytes(first, second)] = stepOf(
                    2, first == SS2 ? SCORE_HALF_KANA
                                    : t.flags[(first - 0xA1) * SCORE_CELLS + (second - 0xA1)]);
            const bool sjisPair = (inRange(first, 0x81, 0x9F) || inRange(first, 0xE0, 0xEF)) &&
                                  second <= 0xFC && second != 0x7F;
            int j1, j2;
            sjisPairArithmetic(first, second, j1, j2);
            if (isKanaByte(first))
                t.sjisSteps[pairByBytes(first, second)] = stepOf(1, SCORE_HALF_KANA);
            else if (sjisPair)
                t.sjisSteps[pairByBytes(first, second)] = static_cast<std::uint8_t>(
                    stepOf(2, t.flags[(j1 - SCORE_FIRST) * SCORE_CELLS + (j2 - SCORE_FIRST)]) |
                    (first == SS2 && isKanaByte(second) ? STEP_SS2 : 0));
        }
}

namespace {

// The tables of one --ms-ucs-map setting, each built on first use; a
// converter takes its address once (initStatus), not per byte.
const ScoreTable &scoreTables(bool msUcsMap) {
    if (msUcsMap) {
        static const ScoreTable ms(true);
        return ms;
    }
    static const ScoreTable plain(false);
    return plain;
}

// Whether the Shift_JIS character at q (a katakana, or a pair) is a pair
// 0x8E 0xA1-0xDF.
inline bool isSs2Pair(const unsigned char *q) {
    return q[0] == SS2 && isKanaByte(q[1]);
}

// The flag of a pair marked STEP_SS2 after a character that is (marked)
// or is not one too.
inline int ss2RunFlag(bool marked) {
    return marked ? SCORE_HALF_KANA : 0;
}

// The same in a run of whole Shift_JIS characters from start (after the
// record's mark), for the pair at p: the two bytes before it are such a
// pair, or a katakana (whose flag is in already) after a byte 0x8E.
inline int ss2RunFlagAt(const unsigned char *p, const unsigned char *start,
                        const CodeStatus &record) {
    return ss2RunFlag(p - start >= 2 ? isSs2Pair(p - 2) : p == start && record.ss2Pair != 0);
}

// The first bytes of a Shift_JIS character that the span loops cannot take
// as an ordinary pair: katakana, and (with lead) the lead 0x8E, whose pair
// may need the flag above. One test for both keeps the ordinary pair,
// nearly every character of the text, on the path it had.
struct SjisLeadStops {
    bool kana[0x100] = {}, kanaOrSs2[0x100] = {};
    constexpr SjisLeadStops() {
        for (int b = 0; b < 0x100; ++b)
            kana[b] = kanaOrSs2[b] = isKanaByte(b);
        kanaOrSs2[SS2] = true;
    }
};
constexpr SjisLeadStops sjisLeadStops;

// characterScore from the tables, inlined into the machines.
inline int scoreOf(int first, int second, const ScoreTable &scores) {
    const unsigned row = static_cast<unsigned>((first & 0x7F) - SCORE_FIRST);
    const unsigned cell = static_cast<unsigned>((second & 0x7F) - SCORE_FIRST);
    if (static_cast<unsigned>(first | second) > 0xFF || row >= SCORE_CELLS || cell >= SCORE_CELLS)
        return characterFlags(scores.msUcsMap, first, second);
    return scores.flags[row * SCORE_CELLS + cell];
}

// A JIS X 0212 character of EUC-JP (0x8F, row, cell): rarer than a
// level-2 kanji where it has a Unicode mapping (accented Latin letters
// mostly, next to ASCII), else an empty cell.
inline int x0212Flags(int row, int cell, const ScoreTable &scores) {
    return jisToUcs(scores.msUcsMap, X0212_MARK | (row & 0x7F), cell & 0x7F) != 0 ? SCORE_LEVEL2
                                                                                  : SCORE_UNMAPPED;
}

void failCandidate(CodeStatus &record) {
    record.stat = -1;
    record.buf[0] = -1;
    record.score |= SCORE_FAILED; // what characterFlags gives a failed machine
    // A settled code stays: an ill-formed sequence of it gives nothing and
    // the decoder reads on, and the machine comes back at the next ASCII
    // value. Only what the text announces (an escape sequence, an encoded
    // word's charset, a byte-order mark) changes the code.
}

// The end of the input inside a character: the cut sequence gives
// nothing, and counts as a rare character, not as a failure; the code is
// judged by what came before.
inline void cutShort(CodeStatus &record) {
    record.score |= SCORE_LEVEL2;
    clearStatus(record);
}

// A failed candidate comes back at the next ASCII value, but only once the
// code is settled; while undecided it stays out so that elimination works.
inline void resetIfAscii(const Converter &cv, CodeStatus &record, int value) {
    if (value <= 0x7F && cv.engine->detect.inputSettled != Settle::UNDECIDED) resetStatus(record);
}

// Values at most 0x7F (END_OF_INPUT too) and code points from numeric
// references fall between characters in every byte code.
inline bool isBetweenCharacters(int value) {
    return value <= 0x7F || hasUcsFlag(value);
}

constexpr bool isEucLead(int value) {
    return value == SS2 || value == 0x8F || inRange(value, 0xA1, 0xFE);
}

// What a run loop of a machine leaves in its record; one that met a byte
// it cannot take fails there.
struct RunEnd {
    int stat, score, count;
    int buf[3];
};

inline void leaveRun(CodeStatus &record, const RunEnd &run, bool failed) {
    record.stat = run.stat;
    record.score = run.score;
    record.count = run.count;
    for (int k = 0; k < 3; ++k)
        record.buf[k] = run.buf[k];
    if (failed) failCandidate(record);
}

// The byte-code machines run for every 8-bit byte, from feedDetect and
// from the lane's spans: both get them inline, without a call each. Each
// has a loop over a run of bytes 0x80-0xFF, which keeps the record's fields
// in locals and which feedDetect runs on its one byte, and a part for the
// other values. A failed machine ignores 8-bit bytes.
[[gnu::always_inline]] inline void eucRun(CodeStatus &record, const unsigned char *p,
                                          const unsigned char *end, const ScoreTable &scores) {
    int stat = record.stat;
    if (stat < 0) return; // until the next ASCII value
    // Shift_JIS text fails the machine at once, mostly.
    if (stat == 0 && p != end && !isEucLead(*p)) return failCandidate(record);
    int count = record.count, score = record.score;
    int b0 = record.buf[0], b1 = record.buf[1], b2 = record.buf[2];
    bool failed = false;
    while (p != end) {
        if (stat == 0 && end - p >= 2) {
            const unsigned char *last = nullptr;
            for (int step; end - p >= 2 && (step = scores.eucSteps[pairByBytes(p[0], p[1])]);) {
                score |= step & STEP_FLAGS;
                last = p;
                p += 2;
            }
            if (last) {
                b0 = last[0];
                b1 = last[1];
            }
            if (p == end) break;
        }
        const int value = *p++;
        if (stat == 0) {
            if (value == SS2 || inRange(value, 0xA1, 0xFE))
                stat = 1;
            else if (value == 0x8F)
                stat = 2;
            else {
                failed = true;
                break;
            }
            b0 = value;
            count = 1;
            continue;
        }
        if (!inRange(value, 0xA1, 0xFE) || (count == 1 && b0 == SS2 && !isKanaByte(value))) {
            failed = true;
            break;
        }
        if (stat == 2) { // after 0x8F, the JIS X 0212 row byte
            b1 = value;
            count = 2;
            stat = 1;
            continue;
        }
        // Scored in EUC form: 0x8E or 0x8F stays first.
        if (count == 2)
            b2 = value;
        else
            b1 = value;
        score |= count == 1 ? scores.eucSteps[pairByBytes(b0, b1)] & STEP_FLAGS
                            : x0212Flags(b1, b2, scores);
        stat = 0;
        count = 0;
    }
    leaveRun(record, {stat, score, count, {b0, b1, b2}}, failed);
}

inline bool isEightBit(int value) {
    return inRange(value, 0x80, 0xFF);
}

[[gnu::always_inline]] inline void eucStatus(Converter &cv, CodeStatus &record, int value) {
    if (isEightBit(value)) {
        const unsigned char byte = static_cast<unsigned char>(value);
        return eucRun(record, &byte, &byte + 1, *cv.engine->detect.scores);
    }
    if (record.stat == -1) return resetIfAscii(cv, record, value);
    if (record.stat > 0 && value == END_OF_INPUT) return cutShort(record);
    if (record.stat > 0 || !isBetweenCharacters(value)) failCandidate(record);
}

inline bool isSjisTrail(int value) {
    return inRange(value, 0x40, 0x7E) || inRange(value, 0x80, 0xFC);
}

// A trail completes the pair b0 b1 (stat 1, or 2 after an IBM extension
// lead): converted in place to its JIS pair; returns its score, which
// after an extension lead is that alone. marked: whether the character
// before was a pair 0x8E 0xA1-0xDF, and then this one. No cp932 table and no
// user area applies to the leads up to 0xEF, whose pairs are the
// arithmetic alone and always inside the score table: inline, as this
// runs through EUC-JP text.
inline int sjisPair(const Options &o, int stat, int &b0, int &b1, bool &marked,
                    const ScoreTable &scores) {
    if (b0 > 0xEF) {
        marked = false;
        sjisToJis(o, b0, b1, &b0, &b1);
        return stat == 2 ? SCORE_EXT_LEAD : scoreOf(b0, b1, scores);
    }
    const int step = scores.sjisSteps[pairByBytes(b0, b1)];
    const bool ss2 = (step & STEP_SS2) != 0;
    const int flags = (step & STEP_FLAGS) | ss2RunFlag(ss2 && marked);
    marked = ss2;
    sjisPairArithmetic(b0, b1, b0, b1);
    return flags;
}

// The Shift_JIS machine over bytes 0x80-0xFF from p to end, as the bytes
// one by one would move it, in one loop over local copies of the fields.
// Marks: MARKS_ALL, or MARKS_LAST where the score has the half-width
// katakana flag already (two pairs 0x8E 0xA1-0xDF in a row add nothing),
// or MARKS_NONE for a run without a byte 0x8E after a character that is no
// such pair either (none to look for, and the mark stays clear).
constexpr int MARKS_NONE = 0, MARKS_LAST = 1, MARKS_ALL = 2;
template <int Marks = MARKS_ALL>
[[gnu::always_inline]] inline void sjisRun(const Options &o, CodeStatus &record,
                                           const unsigned char *p, const unsigned char *end,
                                           const ScoreTable &scores) {
    int stat = record.stat;
    if (stat < 0) return; // until the next ASCII value
    int b0 = record.buf[0], b1 = record.buf[1], score = record.score;
    bool marked = Marks != MARKS_NONE && record.ss2Pair != 0;
    const bool cp932 = o.cp932Input != 0, x0212 = o.x0212Enabled != 0;
    bool failed = false;
    while (p != end) {
        if (stat == 0) {
            // Whole characters, only the last one's form kept: runs of
            // katakana (most of EUC-JP text is, to this machine), and
            // pairs two bytes at a time.
            const unsigned char *last = nullptr;
            for (;;) {
                const unsigned char *kana = p;
                while (p != end && isKanaByte(*p))
                    ++p;
                if (p != kana) {
                    score |= SCORE_HALF_KANA;
                    last = p - 1;
                }
                const int step = end - p >= 2 ? scores.sjisSteps[pairByBytes(p[0], p[1])] : 0;
                if (step == 0) break;
                score |= step & STEP_FLAGS;
                if constexpr (Marks == MARKS_ALL)
                    if (step & STEP_SS2) [[unlikely]]
                        score |= ss2RunFlag(last ? isSs2Pair(last) : marked);
                last = p;
                p += step >> STEP_SHIFT;
            }
            if (Marks != MARKS_NONE && last) marked = isSs2Pair(last);
            if (last && isKanaByte(last[0])) {
                b0 = SS2;
                b1 = last[0];
            } else if (last) {
                sjisPairArithmetic(last[0], last[1], b0, b1);
            }
            if (p == end) break;
        }
        const int value = *p++;
        if (stat == 0) {
            if (isKanaByte(value)) {
                // Half-width katakana, one byte: kept and scored in its EUC
                // form, and done.
                b0 = SS2;
                b1 = value;
                score |= SCORE_HALF_KANA;
                marked = false;
                continue;
            }
            if (inRange(value, 0x81, 0x9F) || inRange(value, 0xE0, 0xEF))
                stat = 1;
            else if (cp932 && inRange(value, 0xFA, 0xFC))
                stat = 2;
            else if (x0212 && inRange(value, 0xF0, 0xFC))
                stat = 1;
            else {
                failed = true;
                break;
            }
            b0 = value;
            continue;
        }
        // After a lead byte (stat 2: an IBM extension lead).
        if (value > 0xFC) {
            failed = true;
            break;
        }
        b1 = value;
        score |= sjisPair(o, stat, b0, b1, marked, scores);
        if constexpr (Marks == MARKS_NONE) marked = false; // and the flag it gives is dead
        stat = 0;
    }
    if constexpr (Marks != MARKS_NONE) record.ss2Pair = marked;
    leaveRun(record, {stat, score, stat != 0, {b0, b1, record.buf[2]}}, failed);
}

[[gnu::always_inline]] inline void sjisStatus(Converter &cv, CodeStatus &record, int value) {
    if (isEightBit(value)) {
        const unsigned char byte = static_cast<unsigned char>(value);
        return sjisRun(cv.options, record, &byte, &byte + 1, *cv.engine->detect.scores);
    }
    // No byte 0xA1-0xDF: whatever comes next follows no pair of lead 0x8E.
    record.ss2Pair = 0;
    bool marked = false;
    switch (record.stat) {
    case -1: resetIfAscii(cv, record, value); return;
    case 0:
        if (!isBetweenCharacters(value)) failCandidate(record);
        return;
    default:
        if (isSjisTrail(value)) {
            int *b = record.buf;
            b[1] = value;
            record.score |=
                sjisPair(cv.options, record.stat, b[0], b[1], marked, *cv.engine->detect.scores);
            return clearStatus(record);
        }
        if (value == END_OF_INPUT) return cutShort(record);
        failCandidate(record);
        return;
    }
}

// By the lead byte 0xC0-0xDF: 0 for Latin-1, Latin Extended-A, Greek and
// Cyrillic (0xC2-0xC5, 0xCE-0xD1), else SCORE_LEVEL2.
constexpr unsigned char twoByteFlags[32] = {1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0,
                                            0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// stat: the continuation bytes the lead byte takes (Table 3-7 of the
// Unicode standard, as the decoder reads it), 1-3; buf keeps the lead and
// up to two continuation bytes, the last byte completes the character.
[[gnu::always_inline]] inline void utf8Run(CodeStatus &record, const unsigned char *p,
                                           const unsigned char *end, const ScoreTable &) {
    int stat = record.stat;
    if (stat < 0) return; // until the next ASCII value
    // The byte codes fail the machine at once, mostly.
    if (stat == 0 && p != end && utf8LeadTable.rule[*p].trails == 0) return failCandidate(record);
    int count = record.count, score = record.score, evidence = record.evidence;
    int b0 = record.buf[0], b1 = record.buf[1], b2 = record.buf[2];
    bool failed = false;
    while (p != end) {
        const int value = *p++;
        if (stat == 0) {
            stat = utf8LeadTable.rule[value].trails;
            if (stat == 0) {
                failed = true;
                break;
            }
            b0 = value;
            count = 1;
            continue;
        }
        const bool fits = count == 1 ? utf8SecondFits(b0, value) : isUtf8Continuation(value);
        if (!fits) {
            failed = true;
            break;
        }
        if (count < stat) {
            if (count == 1)
                b1 = value;
            else
                b2 = value;
            ++count;
            continue;
        }
        // A well-formed sequence is evidence for UTF-8, more so the longer
        // it is: bytes of another code rarely form one, and the chance falls
        // with every further one. Whether its character has a JIS code does
        // not matter here: UTF-8 holds every character. Two bytes are weak
        // evidence, as every EUC-JP kanji of rows 0x42-0x5F with a cell up
        // to 0x3F forms one: only accented Latin letters and Latin-1 symbols
        // count, Greek and Cyrillic are neutral, and the rest of the
        // two-byte range (other scripts, phonetic and combining marks) is
        // rare, as are the C1 controls, which no text holds.
        if (stat == 3) {
            // Beyond the Basic Multilingual Plane: no JIS code, whichever
            // code point it is.
            b0 = LEAD_ASCII;
            b1 = UCS_FLAG;
            evidence += 2;
        } else {
            const int second = stat == 1 ? value : b1;
            const int third = stat == 2 ? value : 0;
            const bool byteOrderMark = b0 == 0xEF && second == 0xBB && third == 0xBF;
            if (stat == 2 && !byteOrderMark) evidence += 2;
            if (stat == 1) {
                // A rare one takes back what two accented letters gave.
                const int rare = twoByteFlags[b0 & 0x1F];
                score |= rare;
                if (b0 == 0xC2 && second < 0xA0) score |= SCORE_UNMAPPED;
                evidence = rare ? std::max(evidence - 2, 0) : evidence + (b0 <= 0xC5);
            }
            utf8ToJis(b0, second, third, &b0, &b1);
        }
        if (evidence >= STRONG_EVIDENCE) {
            evidence = STRONG_EVIDENCE;
            score &= ~SCORE_UNCONFIRMED;
        }
        stat = 0;
        count = 0;
    }
    record.evidence = evidence;
    leaveRun(record, {stat, score, count, {b0, b1, b2}}, failed);
}

[[gnu::always_inline]] inline void utf8Status(Converter &cv, CodeStatus &record, int value) {
    if (isEightBit(value)) {
        const unsigned char byte = static_cast<unsigned char>(value);
        return utf8Run(record, &byte, &byte + 1, *cv.engine->detect.scores);
    }
    if (record.stat == -1) return resetIfAscii(cv, record, value);
    if (record.stat > 0 && value == END_OF_INPUT) return cutShort(record);
    if (record.stat > 0 || !isBetweenCharacters(value)) failCandidate(record);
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

inline bool hasEightBitByte(const unsigned char *p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return (w & 0x8080808080808080u) != 0;
}

// The end of the run of bytes from 0x80 up at p.
inline const unsigned char *skipEightBit(const unsigned char *p, const unsigned char *end) {
    while (p != end && *p >= 0x80)
        ++p;
    return p;
}

// Every input value to every machine, then the decisive step. The usual
// state inside ASCII text: three byte codes between characters, no mark of
// a Shift_JIS pair 0x8E 0xA1-0xDF for the value to clear, and UTF-16 out.
// An ASCII value then changes nothing in any machine and cannot be
// decisive, so the machines are skipped.
inline bool detectionIdle(const CodeStatus *table) {
    return table[RECORD_EUC].stat == 0 &&
           (table[RECORD_SJIS].stat | table[RECORD_SJIS].ss2Pair) == 0 &&
           table[RECORD_UTF8].stat == 0 && table[RECORD_UTF16].stat < 0;
}

[[gnu::always_inline]] inline void feedMachines(Converter &cv, int value) {
    CodeStatus *table = cv.engine->detect.codeStatusTable;
    if (value <= 0x7F && detectionIdle(table)) return;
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
    feedMachines(cv, value);
}

// The machine of the code in use over a run of bytes from 0x80 up that are
// whole characters of its code, up to the first ASCII byte: it accepts
// each, so only its score and the form of the last character move. For
// EUC-JP these are pairs of 0xA1-0xFE and SS2 katakana, all two bytes.
// kana: whether the run held an SS2 katakana.
inline const unsigned char *eucInUseRun(CodeStatus &record, const unsigned char *p,
                                        const unsigned char *end, const ScoreTable &scores,
                                        bool &kana) {
    int steps = 0; // the flags masked out once, at the end
    do {
        steps |= scores.eucSteps[pairByBytes(p[0], p[1])];
        p += 2;
    } while (p != end && *p >= 0x80);
    record.score |= steps & STEP_FLAGS;
    kana = (steps & SCORE_HALF_KANA) != 0; // only SS2 pairs have the flag
    record.buf[0] = p[-2];
    record.buf[1] = p[-1];
    return p;
}

// The same for Shift_JIS: one-byte katakana and pairs with a lead the
// arithmetic alone converts. A pair whose trail is ASCII ends the run
// after its lead, which the machine then holds; the trail goes to every
// machine with the ASCII values.
inline const unsigned char *sjisInUseRun(CodeStatus &record, const unsigned char *p,
                                         const unsigned char *end, const ScoreTable &scores) {
    int score = record.score;
    const unsigned char *last = nullptr; // the last character completed
    int lead = 0;                        // a lead whose trail is ASCII
    while (p != end && *p >= 0x80) {
        const int s1 = *p;
        if (sjisLeadStops.kanaOrSs2[s1]) {
            if (isKanaByte(s1)) {
                last = p++;
                score |= SCORE_HALF_KANA;
                continue;
            }
            if (isSs2Pair(p)) score |= ss2RunFlag(last ? isSs2Pair(last) : record.ss2Pair != 0);
        }
        const int s2 = p[1];
        if (s2 < 0x80) {
            lead = s1;
            ++p;
            break;
        }
        last = p;
        score |= scores.sjisSteps[pairByBytes(s1, s2)] & STEP_FLAGS;
        p += 2;
    }
    if (last) record.ss2Pair = isSs2Pair(last);
    // Only the last character's form stays in the record.
    int *b = record.buf;
    if (last && isKanaByte(last[0])) {
        b[0] = SS2;
        b[1] = last[0];
    } else if (last) {
        sjisPairArithmetic(last[0], last[1], b[0], b[1]);
    }
    if (lead != 0) {
        b[0] = lead;
        record.count = 1;
        record.stat = 1;
    }
    record.score = score;
    return p;
}

template <int InUse>
const unsigned char *inUseRun(CodeStatus &record, const unsigned char *p, const unsigned char *end,
                              const ScoreTable &scores) {
    bool kana;
    if (InUse == RECORD_EUC) return eucInUseRun(record, p, end, scores, kana);
    if (InUse == RECORD_SJIS) return sjisInUseRun(record, p, end, scores);
    const unsigned char *runEnd = skipEightBit(p, end);
    utf8Run(record, p, runEnd, scores);
    return runEnd;
}

// The trail below 0x80 of a pair of the code in use, Shift_JIS, whose
// lead its machine holds.
inline void completeSjisPair(CodeStatus &inUse, int trail, const ScoreTable &scores) {
    const int lead = inUse.buf[0];
    inUse.score |= scores.sjisSteps[pairByBytes(lead, trail)] & STEP_FLAGS;
    inUse.ss2Pair = 0;
    sjisPairArithmetic(lead, trail, inUse.buf[0], inUse.buf[1]);
    clearStatus(inUse);
}

// Whether a machine is out after the first byte of a run: out already, or
// between characters and failing on it.
inline bool outAtOnce(const CodeStatus &record, bool firstFails) {
    return record.stat < 0 || (record.stat == 0 && firstFails);
}

// An ASCII value inside a span, as feedMachines takes it: the machine of
// the code in use is between characters after it (a Shift_JIS trail
// completes its pair), so the decisive step starts everything over exactly
// when every other machine is out after the value.
template <int InUse>
[[gnu::always_inline]] inline void spanAscii(Converter &cv, CodeStatus *table, int value) {
    eucStatus(cv, table[RECORD_EUC], value);
    sjisStatus(cv, table[RECORD_SJIS], value);
    utf8Status(cv, table[RECORD_UTF8], value);
    if (table[RECORD_UTF16].stat >= 0) utf16Status(cv, table[RECORD_UTF16], value);
    bool othersOut = table[RECORD_UTF16].stat < 0;
    for (int k = RECORD_EUC; k < RECORD_UTF16; ++k)
        othersOut = othersOut && (k == InUse || table[k].stat < 0);
    if (othersOut)
        for (int k = 0; k < CODE_STATUS_COUNT; ++k)
            resetStatus(table[k]);
}

// The end of the run of values below 0x80 at p.
inline const unsigned char *skipAscii(const unsigned char *p, const unsigned char *end) {
    // Most runs of them in Japanese text are a byte or two.
    if (p == end || *p >= 0x80) return p;
    if (++p == end || *p >= 0x80) return p;
    while (end - p >= 8 && !hasEightBitByte(p))
        p += 8;
    while (p != end && *p < 0x80)
        ++p;
    return p;
}

// A failed machine that has seen an ASCII value since, and (failsAgain)
// then the first byte of a run it cannot begin with.
inline void comeBackAndFail(CodeStatus &record, bool failsAgain) {
    resetStatus(record);
    if (failsAgain) failCandidate(record);
}

// Whether the byte beginning a run of 8-bit bytes fails the EUC-JP and the
// UTF-8 machine between characters: most Shift_JIS leads, no katakana.
struct FailsEucAndUtf8 {
    bool fails[0x100] = {};
    constexpr FailsEucAndUtf8() {
        for (int b = 0; b < 0x100; ++b)
            fails[b] = !isEucLead(b) && utf8LeadTable.rule[b].trails == 0;
    }
};
constexpr FailsEucAndUtf8 failsEucAndUtf8Table;

inline bool failsEucAndUtf8(int value) {
    return failsEucAndUtf8Table.fails[value];
}

// The usual runs of Shift_JIS text, from p (an 8-bit byte that fails the
// EUC-JP and UTF-8 machines, or finds them out) with the UTF-16 machine
// out: the two fail on the first byte of each run and come back at the
// next ASCII value (a trail below 0x80 too), which leaves them as a reset
// after a failure does; in between they ignore every byte, and no ASCII
// value moves anything else. So only the machine in use walks the runs,
// character by character, and its score, the form of the last character
// and the other two are set once at the end. Stops at the span's end or
// before a run that begins otherwise, after an ASCII value.
template <bool Look>
inline const unsigned char *sjisUsualRuns(CodeStatus *table, const unsigned char *p,
                                          const unsigned char *end, const ScoreTable &scores) {
    CodeStatus &euc = table[RECORD_EUC], &sjis = table[RECORD_SJIS], &utf8 = table[RECORD_UTF8];
    if (euc.stat == 0) failCandidate(euc);
    if (utf8.stat == 0) failCandidate(utf8);
    bool cameBack = false; // an ASCII value taken
    int steps = 0;         // the flags masked out once, at the end
    const unsigned char *const start = p;
    const bool *const stops = Look ? sjisLeadStops.kanaOrSs2 : sjisLeadStops.kana;
    const unsigned char *last; // the last character: a katakana, or a pair
    for (;;) {
        last = p;
        bool runEnds = false;
        if (stops[*p] && isKanaByte(*p)) {
            steps |= SCORE_HALF_KANA;
            ++p;
        } else {
            if (Look && stops[*p] && isKanaByte(p[1])) steps |= ss2RunFlagAt(p, start, sjis);
            steps |= scores.sjisSteps[pairByBytes(p[0], p[1])];
            runEnds = p[1] < 0x80;
            cameBack = cameBack || runEnds;
            p += 2;
        }
        if (p == end) break;
        if (*p < 0x80) {
            cameBack = true;
            p = skipAscii(p + 1, end);
            if (p == end) break;
        } else if (!runEnds) {
            continue;
        }
        // A new run for the other two, after ASCII values.
        if (!failsEucAndUtf8(*p)) break;
    }
    sjis.score |= steps & STEP_FLAGS;
    sjis.ss2Pair = (steps & STEP_SS2) && p - last == 2 && isSs2Pair(last);
    if (isKanaByte(last[0])) {
        sjis.buf[0] = SS2;
        sjis.buf[1] = last[0];
    } else {
        sjisPairArithmetic(last[0], last[1], sjis.buf[0], sjis.buf[1]);
    }
    if (cameBack) {
        comeBackAndFail(euc, p[-1] >= 0x80);
        comeBackAndFail(utf8, p[-1] >= 0x80);
    }
    return p;
}

// The Shift_JIS machine over a run that may need the mark: EUC-JP text
// that holds SS2 katakana or follows a mark, and any run while UTF-16 is
// still in. Out of line, as most text needs neither. With the half-width
// katakana flag in the score already, only the mark itself moves.
[[gnu::noinline]] void markedSjisRun(const Options &o, CodeStatus &sjis, const unsigned char *p,
                                     const unsigned char *end, const ScoreTable &scores) {
    if (sjis.score & SCORE_HALF_KANA)
        sjisRun<MARKS_LAST>(o, sjis, p, end, scores);
    else
        sjisRun(o, sjis, p, end, scores);
}

// EUC-JP text with the UTF-16 machine out: each machine walks each run
// of 8-bit bytes in its loop, and the ASCII values after it go to the
// Shift_JIS machine until it is between characters or back, and to the
// UTF-8 machine, which comes back or stays between characters. The
// machine in use ends each run between characters, so after such a value
// no machine but Shift_JIS can be out, and the decisive step never
// starts over. Stops at the span's end, or at an ASCII value that finds
// the UTF-8 machine inside a character.
//
// The byte 0x8E of EUC-JP text is SS2: only a run with katakana, or after
// a mark, has pairs 0x8E 0xA1-0xDF to the Shift_JIS machine. Without
// Marks, the span holds no byte 0x8E and the mark is clear at its start, so
// the mark stays clear and no run needs looking at for it.
template <bool Marks>
[[gnu::always_inline]] inline const unsigned char *
eucTextRuns(Converter &cv, CodeStatus *table, const unsigned char *p, const unsigned char *end,
            const ScoreTable &scores) {
    CodeStatus &sjis = table[RECORD_SJIS], &utf8 = table[RECORD_UTF8];
    bool marked = Marks && sjis.ss2Pair != 0; // by the span before
    for (;;) {
        const unsigned char *run = p;
        bool kana;
        p = eucInUseRun(table[RECORD_EUC], run, end, scores, kana);
        if (Marks && (kana || marked)) {
            markedSjisRun(cv.options, sjis, run, p, scores);
            marked = false;
        } else {
            sjisRun<MARKS_NONE>(cv.options, sjis, run, p, scores);
        }
        utf8Run(utf8, run, p, scores);
        if (p == end || utf8.stat > 0) return p;
        if (utf8.stat < 0) resetStatus(utf8);
        if (Marks) sjis.ss2Pair = 0; // by the ASCII value at p
        // A pair's trail, a failure or a return, then nothing.
        while (p != end && *p < 0x80 && sjis.stat != 0)
            sjisStatus(cv, sjis, *p++);
        p = skipAscii(p, end);
        if (p == end) return p;
    }
}

// EUC-JP text with half-width katakana: out of line, as most has none.
[[gnu::noinline]] const unsigned char *eucMarkedTextRuns(Converter &cv, CodeStatus *table,
                                                         const unsigned char *p,
                                                         const unsigned char *end,
                                                         const ScoreTable &scores) {
    return eucTextRuns<true>(cv, table, p, end, scores);
}

// Shift_JIS text with the UTF-16 machine out: the usual runs as above,
// and each run of another kind walked by the three machines, then the
// ASCII value after it (a trail, perhaps) to each. Where the EUC-JP and
// UTF-8 machines both fail on that value, everything starts over, and the
// UTF-16 machine, back with no mark, fails on the next byte; one out with
// a mark seen never occurs, and is left to the caller. Runs to the span's
// end.
[[gnu::noinline]] const unsigned char *sjisTextRuns(Converter &cv, CodeStatus *table,
                                                    const unsigned char *p,
                                                    const unsigned char *end,
                                                    const ScoreTable &scores) {
    CodeStatus &euc = table[RECORD_EUC], &sjis = table[RECORD_SJIS], &utf8 = table[RECORD_UTF8];
    CodeStatus &utf16 = table[RECORD_UTF16];
    for (;;) {
        if (outAtOnce(euc, !isEucLead(*p)) && outAtOnce(utf8, !utf8LeadTable.rule[*p].trails)) {
            // Two pairs 0x8E 0xA1-0xDF in a row add nothing to a score
            // with the half-width katakana flag.
            p = sjis.score & SCORE_HALF_KANA ? sjisUsualRuns<false>(table, p, end, scores)
                                             : sjisUsualRuns<true>(table, p, end, scores);
            if (p == end) return p;
        }
        if (end - p >= 2 && p[1] < 0x80 && euc.stat == 0 && utf8.stat == 0 && isEucLead(*p) &&
            utf8LeadTable.rule[*p].trails != 0 && utf16.bomState < 0) {
            // A lead 0xE0-0xEF with a trail below 0x80, or a katakana
            // before an ASCII value: the EUC-JP and UTF-8 machines take the
            // byte as a lead and fail on the value, everything starts over,
            // and the UTF-16 machine, with no mark, fails on the next byte.
            p = sjisInUseRun(sjis, p, end, scores);
            if (sjis.stat != 0) sjisStatus(cv, sjis, *p);
            ++p;
            euc.buf[0] = -1; // as their failure leaves them
            utf8.buf[0] = -1;
            for (int k = 0; k < CODE_STATUS_COUNT; ++k)
                resetStatus(table[k]);
            if (p == end) return p;
            utf16Status(cv, utf16, *p);
            p = skipAscii(p, end);
            if (p == end) return p;
            continue;
        }
        const unsigned char *run = p;
        p = sjisInUseRun(sjis, run, end, scores);
        eucRun(euc, run, p, scores);
        utf8Run(utf8, run, p, scores);
        if (p == end) return p;
        if (euc.stat > 0 && utf8.stat > 0) {
            // Both fail on the ASCII value, after a longer run ending
            // inside a character of each: the same as above.
            if (utf16.bomState >= 0) return p;
            spanAscii<RECORD_SJIS>(cv, table, *p++);
            if (p == end) return p;
            utf16Status(cv, utf16, *p);
        } else {
            // One that fails on the value comes back at the next.
            for (int k = 0; k < 2 && p != end && *p < 0x80; ++k) {
                const int value = *p++;
                eucStatus(cv, euc, value);
                sjisStatus(cv, sjis, value);
                utf8Status(cv, utf8, value);
            }
        }
        p = skipAscii(p, end);
        if (p == end) return p;
    }
}

// The span is made of whole characters of the code in use, whose machine
// is between characters at the start; so that machine never fails in it,
// the code stays settled, and the decisive step acts only on ASCII values.
// The machines then meet each run of 8-bit bytes independently of one
// another: each takes the run in one loop, and a failed one, which ignores
// such bytes, skips it. ASCII values go to all the machines and the
// decisive step, as in feedDetect, until every machine is between
// characters again; the rest of an ASCII run then changes nothing.
template <int InUse>
void detectSpan(Converter &cv, const unsigned char *p, const unsigned char *end) {
    DetectState &d = cv.engine->detect;
    CodeStatus *table = d.codeStatusTable;
    const ScoreTable &scores = *d.scores;
    const Options &o = cv.options;
    // EUC-JP: no SS2 katakana in the span (looked for once, not per run).
    const bool noSs2 =
        InUse == RECORD_EUC && !std::memchr(p, SS2, static_cast<std::size_t>(end - p));
    while (p != end) {
        if (*p < 0x80) {
            if (InUse == RECORD_SJIS && table[RECORD_SJIS].stat == 1 &&
                table[RECORD_EUC].stat < 0 && table[RECORD_UTF8].stat < 0 &&
                table[RECORD_UTF16].stat < 0) {
                // The usual Shift_JIS trail below 0x80, with the other
                // machines out since the lead: they come back, and the
                // pair is complete.
                resetStatus(table[RECORD_EUC]);
                resetStatus(table[RECORD_UTF8]);
                completeSjisPair(table[RECORD_SJIS], *p++, scores);
                continue;
            }
            if (!detectionIdle(table)) {
                spanAscii<InUse>(cv, table, *p++);
                continue;
            }
            p = skipAscii(p, end);
            continue;
        }
        if (InUse < RECORD_UTF8 && table[RECORD_UTF16].stat < 0) {
            const bool plainEuc = InUse == RECORD_EUC && noSs2 && table[RECORD_SJIS].ss2Pair == 0;
            p = plainEuc              ? eucTextRuns<false>(cv, table, p, end, scores)
                : InUse == RECORD_EUC ? eucMarkedTextRuns(cv, table, p, end, scores)
                                      : sjisTextRuns(cv, table, p, end, scores);
            continue;
        }
        const unsigned char *run = p;
        p = inUseRun<InUse>(table[InUse], run, end, scores);
        if (InUse != RECORD_EUC) eucRun(table[RECORD_EUC], run, p, scores);
        if (InUse != RECORD_SJIS) markedSjisRun(o, table[RECORD_SJIS], run, p, scores);
        if (InUse != RECORD_UTF8) utf8Run(table[RECORD_UTF8], run, p, scores);
        if (table[RECORD_UTF16].stat >= 0)
            for (const unsigned char *q = run; q != p; ++q)
                utf16Status(cv, table[RECORD_UTF16], *q);
    }
}

void detectLaneSpan(Converter &cv, int inUse, const unsigned char *bytes,
                    const unsigned char *end) {
    switch (inUse) {
    case RECORD_EUC: return detectSpan<RECORD_EUC>(cv, bytes, end);
    case RECORD_SJIS: return detectSpan<RECORD_SJIS>(cv, bytes, end);
    default: return detectSpan<RECORD_UTF8>(cv, bytes, end);
    }
}

int detectionLaneRecord(Converter &cv) {
    const DetectState &d = cv.engine->detect;
    const CodeStatus *inUse = findCodeStatus(cv, cv.pipeline.decoder);
    if (d.inputSettled != Settle::DETECTED || !inUse || inUse->stat != 0 ||
        cv.pipeline.decoderKind == DecoderKind::UTF16)
        return NO_RECORD;
    return static_cast<int>(inUse - d.codeStatusTable);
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

bool utf16Undecided(Converter &cv) {
    const CodeStatus &record = cv.engine->detect.codeStatusTable[RECORD_UTF16];
    return record.bomState == UTF16_JUDGED && record.stat >= 0;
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

void resetStatus(CodeStatus &record) {
    clearStatus(record);
    record.score = SCORE_UNCONFIRMED;
    record.evidence = 0;
    record.ss2Pair = 0;
}

void clearStatus(CodeStatus &record) {
    record.stat = 0;
    record.count = 0;
}

int characterScore(bool msUcsMap, int first, int second) {
    return scoreOf(first, second, scoreTables(msUcsMap));
}

} // namespace ucv
