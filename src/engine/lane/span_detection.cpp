// The bulk lane's detection work: the bytes of a span of whole characters
// of the code in use, taken run by run and moving every machine's record
// exactly as feeding the bytes one by one to the machines would
// (detect_machines.h), and which record the lane may do that for.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codes/codes.h"
#include "engine/byte_runs.h"
#include "engine/detect_machines.h"
#include "engine/engine.h"

namespace ucv {

// The machine of the code in use over a run of bytes from 0x80 up that are
// whole characters of its code, up to the first ASCII byte: it accepts
// each, so only its score and the form of the last character move. For
// EUC-JP these are pairs of 0xA1-0xFE and SS2 katakana, all two bytes.
// kana: whether the run held an SS2 katakana.
//
// Most runs are a few pairs long: the run's end is found by byteRunEnd,
// and the last four pairs are looked up without a branch, overlapping
// where the run is shorter (a pair's flags twice change nothing).
inline const unsigned char *eucInUseRun(CodeStatus &record, const unsigned char *p,
                                        const unsigned char *end, const ScoreTable &scores,
                                        bool &kana) {
    const unsigned char *const runEnd = byteRunEnd<ByteClass::EIGHT_BIT>(p, end, end);
    const unsigned char *const lastPair = runEnd - 2;
    int steps = 0; // the flags masked out once, at the end
    for (; runEnd - p > 8; p += 8)
        steps |=
            scores.eucSteps[pairByBytes(p[0], p[1])] | scores.eucSteps[pairByBytes(p[2], p[3])] |
            scores.eucSteps[pairByBytes(p[4], p[5])] | scores.eucSteps[pairByBytes(p[6], p[7])];
    const unsigned char *const second = std::min(p + 2, lastPair);
    const unsigned char *const third = std::min(p + 4, lastPair);
    steps |= scores.eucSteps[pairByBytes(p[0], p[1])] |
             scores.eucSteps[pairByBytes(second[0], second[1])] |
             scores.eucSteps[pairByBytes(third[0], third[1])] |
             scores.eucSteps[pairByBytes(lastPair[0], lastPair[1])];
    record.score |= steps & STEP_FLAGS;
    kana = (steps & SCORE_HALF_KANA) != 0; // only SS2 pairs have the flag
    record.buf[0] = lastPair[0];
    record.buf[1] = lastPair[1];
    return runEnd;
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

// The same for UTF-8: whole well-formed characters, whose lead bytes tell
// their lengths, so only the evidence, the scores of two-byte characters
// and the last character's form move, as utf8Run moves them. That form
// is looked up once, when the span is done (utf8FormOf): nothing in the
// span reads it, and each run's last character replaces the one before.
inline const unsigned char *utf8InUseRun(CodeStatus &record, const unsigned char *p,
                                         const unsigned char *end, const unsigned char *&last) {
    int score = record.score, evidence = record.evidence;
    do {
        last = p;
        const int lead = p[0];
        const int trails = utf8LeadTable.rule[lead].trails;
        if (trails == 2) {
            if (!(lead == 0xEF && p[1] == 0xBB && p[2] == 0xBF)) evidence += 2; // no mark
        } else if (trails == 1) {
            const int rare = twoByteFlags[lead & 0x1F];
            score |= rare;
            if (lead == 0xC2 && p[1] < 0xA0) score |= SCORE_UNMAPPED;
            evidence = rare ? std::max(evidence - 2, 0) : evidence + (lead <= 0xC5);
        } else {
            evidence += 2;
            record.buf[2] = p[2];
        }
        if (evidence >= STRONG_EVIDENCE) {
            evidence = STRONG_EVIDENCE;
            score &= ~SCORE_UNCONFIRMED;
        }
        p += trails + 1;
    } while (p != end && *p >= 0x80);
    record.stat = 0;
    record.count = 0;
    record.score = score;
    record.evidence = evidence;
    return p;
}

// The form utf8Run leaves for the character at last: its JIS pair, or no
// JIS code beyond the Basic Multilingual Plane.
inline void utf8FormOf(CodeStatus &record, const unsigned char *last) {
    int *b = record.buf;
    b[0] = LEAD_ASCII;
    b[1] = UCS_FLAG;
    const int trails = utf8LeadTable.rule[last[0]].trails;
    if (trails < 3) utf8ToJis(last[0], last[1], trails == 2 ? last[2] : 0, &b[0], &b[1]);
}

// lastUtf8: for UTF-8, the last character taken.
template <int InUse>
const unsigned char *inUseRun(CodeStatus &record, const unsigned char *p, const unsigned char *end,
                              const ScoreTable &scores, const unsigned char *&lastUtf8) {
    bool kana;
    if (InUse == RECORD_EUC) return eucInUseRun(record, p, end, scores, kana);
    if (InUse == RECORD_SJIS) return sjisInUseRun(record, p, end, scores);
    return utf8InUseRun(record, p, end, lastUtf8);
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
    return byteRunEnd<ByteClass::ASCII>(p, end, end);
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
                                     const unsigned char *end, const unsigned char *readable,
                                     const ScoreTable &scores) {
    if (sjis.score & SCORE_HALF_KANA)
        sjisRun<MARKS_LAST>(o, sjis, p, end, readable, scores);
    else
        sjisRun(o, sjis, p, end, readable, scores);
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
            markedSjisRun(cv.options, sjis, run, p, end, scores);
            marked = false;
        } else {
            sjisRun<MARKS_NONE>(cv.options, sjis, run, p, end, scores);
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
    const unsigned char *lastUtf8 = nullptr;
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
        p = inUseRun<InUse>(table[InUse], run, end, scores, lastUtf8);
        if (InUse != RECORD_EUC) eucRun(table[RECORD_EUC], run, p, scores);
        if (InUse != RECORD_SJIS) markedSjisRun(o, table[RECORD_SJIS], run, p, end, scores);
        if (InUse != RECORD_UTF8) utf8Run(table[RECORD_UTF8], run, p, scores);
        if (table[RECORD_UTF16].stat >= 0)
            for (const unsigned char *q = run; q != p; ++q)
                utf16Status(cv, table[RECORD_UTF16], *q);
    }
    if (lastUtf8) utf8FormOf(table[RECORD_UTF8], lastUtf8);
}

void detectLaneSpan(Converter &cv, int inUse, const unsigned char *bytes,
                    const unsigned char *end) {
    switch (inUse) {
    case RECORD_EUC: return detectSpan<RECORD_EUC>(cv, bytes, end);
    case RECORD_SJIS: return detectSpan<RECORD_SJIS>(cv, bytes, end);
    default: return detectSpan<RECORD_UTF8>(cv, bytes, end);
    }
}

// The end of the run from p of whole characters that detectLaneSpan
// takes for the code in use: ASCII, EUC-JP pairs of 0xA1-0xFE and SS2
// katakana (those the step table scores), Shift_JIS katakana and pairs
// with a lead up to 0xEF, UTF-8 characters of up to three bytes but the
// byte-order mark. Most ASCII runs are short: a few bytes are looked at
// before the run is searched for.
template <int InUse>
const unsigned char *wholeCharactersEnd(const unsigned char *p, const unsigned char *end,
                                        const ScoreTable &scores) {
    for (;;) {
        for (int k = 0; k < 4 && p != end && *p < 0x80; ++k)
            ++p;
        if (p != end && *p < 0x80) p = skipAscii(p, end);
        if (p == end) return p;
        const int b = p[0];
        if (InUse == RECORD_SJIS && isKanaByte(b)) {
            ++p;
            continue;
        }
        if (end - p < 2) return p;
        const int second = p[1];
        if (InUse == RECORD_EUC) {
            if (scores.eucSteps[pairByBytes(b, second)] == 0) return p;
            p += 2;
        } else if (InUse == RECORD_SJIS) {
            if (!(inRange(b, 0x81, 0x9F) || inRange(b, 0xE0, 0xEF)) ||
                !(inRange(second, 0x40, 0x7E) || inRange(second, 0x80, 0xFC)))
                return p;
            p += 2;
        } else {
            const int trails = utf8LeadTable.rule[b].trails;
            if (trails == 0 || trails == 3 || !utf8SecondFits(b, second)) return p;
            if (trails == 2) {
                if (end - p < 3 || !isUtf8Continuation(p[2]) ||
                    (b == 0xEF && second == 0xBB && p[2] == 0xBF))
                    return p;
            }
            p += trails + 1;
        }
    }
}

const unsigned char *laneSpanEnd(Converter &cv, int inUse, const unsigned char *p,
                                 const unsigned char *end) {
    const ScoreTable &scores = *cv.engine->detect.scores;
    switch (inUse) {
    case RECORD_EUC: return wholeCharactersEnd<RECORD_EUC>(p, end, scores);
    case RECORD_SJIS: return wholeCharactersEnd<RECORD_SJIS>(p, end, scores);
    default: return wholeCharactersEnd<RECORD_UTF8>(p, end, scores);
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

} // namespace ucv
