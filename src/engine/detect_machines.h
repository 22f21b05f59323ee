// The detection machines' inline steps, shared by the per-value machines
// (detect.cpp) and the bulk lane's span detection (lane/span_detection.cpp),
// which must move every record exactly as the machines do: the score
// tables and their step encoding, and each byte code's machine over a run
// of 8-bit bytes and over one value. Private to the engine; only those
// two files include it, and the generator of the score tables.
#pragma once

#include <algorithm>
#include <cstdint>

#include "codes/codes.h"
#include "engine/byte_runs.h"
#include "engine/engine.h"

namespace ucv {

namespace {

// characterFlags of every pair of two bytes 0x21-0x7E (flags), one table
// for each setting of --ms-ucs-map, the only setting it depends on
// (through jisToUcs). The EUC-JP form (bit 7 set in either byte) scores the
// same. Tables of a fixed function, so shared by every converter, and
// compiled in (score_tables.inc, written by tools/gen_score_tables.cpp
// from these rules, which fills every member), so that no process builds
// them.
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
};

namespace {

// Score of a character by the row of its first byte (JIS or EUC form; only
// the low 7 bits count): rows 0x29-0x2E, 0x75 and 0x78-0x7C hold characters
// that vary between vendors (cp932 row 13, the cp932 rows 89-92), rows 0x2F,
// 0x76, 0x77, 0x7D and 0x7E are rarely filled, row 0x7F is outside the code
// space, and rows 0x50-0x74 are level-2 kanji.
constexpr unsigned char rowScore20[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 16};
constexpr unsigned char rowScore70[16] = {1, 1, 1, 1, 1, 4, 16, 16, 4, 4, 4, 4, 4, 16, 16, 64};

// characterFlags, inline here for the machines. Exactly one rule applies:
// failed, half-width katakana (0x8E in front), no Unicode mapping, else by
// row.
inline int flagsOf(bool msUcsMap, int first, int second) {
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

constexpr int pairByBytes(int first, int second) {
    return (first - 0x80) << 8 | second;
}

inline std::uint8_t stepOf(int taken, int flags) {
    return static_cast<std::uint8_t>(taken << STEP_SHIFT | flags);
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
        return flagsOf(scores.msUcsMap, first, second);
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

// A value that is no 8-bit byte (ASCII, END_OF_INPUT, a code point from
// a reference) to the EUC-JP or the UTF-8 machine: a failed one comes
// back at ASCII, one inside a character fails, or is cut short at the end.
[[gnu::always_inline]] inline void otherValueStatus(const Converter &cv, CodeStatus &record,
                                                    int value) {
    if (record.stat == -1) return resetIfAscii(cv, record, value);
    if (record.stat > 0 && value == END_OF_INPUT) return cutShort(record);
    if (record.stat > 0 || !isBetweenCharacters(value)) failCandidate(record);
}

[[gnu::always_inline]] inline void eucStatus(Converter &cv, CodeStatus &record, int value) {
    if (isEightBit(value)) {
        const unsigned char byte = static_cast<unsigned char>(value);
        return eucRun(record, &byte, &byte + 1, *cv.engine->detect.scores);
    }
    otherValueStatus(cv, record, value);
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
// Bytes from p up to readable (end, or further in the same text) may be
// read.
[[gnu::always_inline]] inline void
sjisRun(const Options &o, CodeStatus &record, const unsigned char *p, const unsigned char *end,
        const unsigned char *readable, const ScoreTable &scores) {
    int stat = record.stat;
    if (stat < 0) return; // until the next ASCII value
    int b0 = record.buf[0], b1 = record.buf[1], score = record.score;
    bool marked = Marks != MARKS_NONE && record.ss2Pair != 0;
    bool failed = false;
    while (p != end) {
        if (stat == 0) {
            // Whole characters, only the last one's form kept: runs of
            // katakana (most of EUC-JP text is, to this machine), and
            // pairs two bytes at a time.
            const unsigned char *last = nullptr;
            for (;;) {
                // The vector test only for a run that has begun: most
                // characters of other text are no katakana.
                if (p != end && isKanaByte(*p)) {
                    p = byteRunEnd<ByteClass::KANA>(p + 1, end, readable);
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
            else if (o.cp932Input && inRange(value, 0xFA, 0xFC))
                stat = 2;
            else if (o.x0212Enabled && inRange(value, 0xF0, 0xFC))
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
        return sjisRun(cv.options, record, &byte, &byte + 1, &byte + 1, *cv.engine->detect.scores);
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
    // The JIS form of a character below U+10000 replaces its lead and
    // second byte in buf[0] and buf[1]; only the last one's can stay, so it
    // is looked up once, at the end, from these bytes, in the places the
    // character after it has not written yet (JIS_LEAD, JIS_TRAIL).
    constexpr int JIS_LEAD = 1, JIS_TRAIL = 2;
    int jisDue = 0, jisFirst = 0, jisSecond = 0, jisThird = 0;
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
            jisDue &= ~JIS_LEAD;
            count = 1;
            continue;
        }
        const bool fits = count == 1 ? utf8SecondFits(b0, value) : isUtf8Continuation(value);
        if (!fits) {
            failed = true;
            break;
        }
        if (count < stat) {
            if (count == 1) {
                b1 = value;
                jisDue &= ~JIS_TRAIL;
            } else {
                b2 = value;
            }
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
            jisDue = 0;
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
            jisDue = JIS_LEAD | JIS_TRAIL;
            jisFirst = b0;
            jisSecond = second;
            jisThird = third;
        }
        if (evidence >= STRONG_EVIDENCE) {
            evidence = STRONG_EVIDENCE;
            score &= ~SCORE_UNCONFIRMED;
        }
        stat = 0;
        count = 0;
    }
    if (jisDue != 0) {
        int lead, trail;
        utf8ToJis(jisFirst, jisSecond, jisThird, &lead, &trail);
        if (jisDue & JIS_LEAD) b0 = lead;
        if (jisDue & JIS_TRAIL) b1 = trail;
    }
    record.evidence = evidence;
    leaveRun(record, {stat, score, count, {b0, b1, b2}}, failed);
}

[[gnu::always_inline]] inline void utf8Status(Converter &cv, CodeStatus &record, int value) {
    if (isEightBit(value)) {
        const unsigned char byte = static_cast<unsigned char>(value);
        return utf8Run(record, &byte, &byte + 1, *cv.engine->detect.scores);
    }
    otherValueStatus(cv, record, value);
}

} // namespace

// The UTF-16 machine (detect.cpp): every value while it is in.
void utf16Status(Converter &cv, CodeStatus &record, int value);

namespace {

// The three byte codes between characters, with no mark of a Shift_JIS
// pair 0x8E 0xA1-0xDF for a value to clear: an ASCII value then changes
// none of them, and the decisive step has nothing to do.
inline bool byteCodesIdle(const CodeStatus *table) {
    return table[RECORD_EUC].stat == 0 &&
           (table[RECORD_SJIS].stat | table[RECORD_SJIS].ss2Pair) == 0 &&
           table[RECORD_UTF8].stat == 0;
}

// The usual state inside ASCII text: the byte codes idle and UTF-16 out.
// An ASCII value then changes nothing in any machine and cannot be
// decisive, so the span loops skip the machines.
inline bool detectionIdle(const CodeStatus *table) {
    return byteCodesIdle(table) && table[RECORD_UTF16].stat < 0;
}

} // namespace

} // namespace ucv
