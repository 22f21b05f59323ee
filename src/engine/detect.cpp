// Input-code detection: one small status machine per candidate code, EUC-JP
// (JIS X 0208 and the three-byte JIS X 0212 form), Shift_JIS (cp932, with the
// user area when JIS X 0212 is enabled), UTF-8 (exactly the well-formed
// sequences the decoder takes) and UTF-16 (only behind a byte-order mark). Every
// input value goes to all four while the code is not forced; a candidate
// that meets a byte its code cannot hold drops out, and when one candidate
// is left the code is settled. Each complete character is scored with flags
// for what makes it unlikely in that code (half-width katakana, level-2 or
// vendor rows, no Unicode mapping); the lowest score decides when
// elimination has not.
//
// Deliberately kept: the Shift_JIS machine waits, ignoring anything that is
// not a trail byte, after a cp932 IBM extension lead byte 0xFA-0xFC.
#include <cstdint>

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
int characterFlags(int first, int second) {
    if (first < 0) return SCORE_FAILED;
    if (first == 0x8E) return SCORE_HALF_KANA;
    if (jisToUcs(first, second) == 0) return SCORE_UNMAPPED;
    switch (first & 0x70) {
    case 0x20: return rowScore20[first & 0x0F];
    case 0x70: return rowScore70[first & 0x0F];
    case 0x50:
    case 0x60: return SCORE_LEVEL2;
    default: return 0;
    }
}

namespace {

// characterFlags of every pair of two bytes 0x21-0x7E, built once for each
// setting of --ms-ucs-map, the only setting it depends on (through
// jisToUcs). The EUC-JP form (bit 7 set in either byte) scores the same.
// A cache of a fixed function, so kept apart from DetectState: a reset
// does not rebuild it.
constexpr int SCORE_FIRST = 0x21;
constexpr int SCORE_CELLS = 94;
struct ScoreTable {
    int builtFor = -1; // the --ms-ucs-map setting it was built for
    std::uint16_t flags[SCORE_CELLS * SCORE_CELLS] = {};
};
ScoreTable scoreTable;

[[gnu::noinline]] void buildScoreTable(int msUcsMap) {
    ScoreTable &t = scoreTable;
    for (int row = 0; row < SCORE_CELLS; ++row)
        for (int cell = 0; cell < SCORE_CELLS; ++cell)
            t.flags[row * SCORE_CELLS + cell] =
                static_cast<std::uint16_t>(characterFlags(SCORE_FIRST + row, SCORE_FIRST + cell));
    t.builtFor = msUcsMap;
}

// characterScore, inlined into the machines.
inline int scoreOf(int first, int second) {
    const int row = (first & 0x7F) - SCORE_FIRST;
    const int cell = (second & 0x7F) - SCORE_FIRST;
    if (static_cast<unsigned>(first) > 0xFF || static_cast<unsigned>(second) > 0xFF ||
        !inRange(row, 0, SCORE_CELLS - 1) || !inRange(cell, 0, SCORE_CELLS - 1))
        return characterFlags(first, second);
    const int msUcsMap = settings.msUcsMap != 0;
    if (scoreTable.builtFor != msUcsMap) buildScoreTable(msUcsMap);
    return scoreTable.flags[row * SCORE_CELLS + cell];
}

void scoreCharacter(CodeStatus &record) {
    record.score |= scoreOf(record.buf[0], record.buf[1]);
}

void failCandidate(CodeStatus &record) {
    record.stat = -1;
    record.buf[0] = -1;
    record.score |= SCORE_FAILED; // what characterFlags gives a failed machine
    // The code in use has just been disproved: detection starts again.
    if (pipeline.decoder == record.decoder) setInputCode(0, nullptr);
}

// A failed candidate comes back at the next ASCII value, but only once the
// code is settled; while undecided it stays out so that elimination works.
inline void resetIfAscii(CodeStatus &record, int value) {
    if (value <= 0x7F && detectState.inputSettled != 0) resetStatus(record);
}

// Values at most 0x7F (END_OF_INPUT too) and code points from numeric
// references fall between characters in every byte code.
inline bool isBetweenCharacters(int value) {
    return value <= 0x7F || hasUcsFlag(value);
}

// The byte-code machines run for every 8-bit byte, from feedDetect and
// from detectLaneCharacter: both get them inline, without a call each.
[[gnu::always_inline]] inline void eucStatus(CodeStatus &record, int value) {
    switch (record.stat) {
    case -1: resetIfAscii(record, value); return;
    case 0:
        if (isBetweenCharacters(value)) return;
        if (value == 0x8E || inRange(value, 0xA1, 0xFE)) {
            store(record, value);
            record.stat = 1;
        } else if (value == 0x8F) {
            store(record, value);
            record.stat = 2;
        } else {
            failCandidate(record);
        }
        return;
    case 1:
        if (!inRange(value, 0xA1, 0xFE)) return failCandidate(record);
        store(record, value);
        scoreCharacter(record); // in EUC form: 0x8E or 0x8F stays first
        clearStatus(record);
        return;
    default: // 2: after 0x8F, the JIS X 0212 row byte
        if (!inRange(value, 0xA1, 0xFE)) return failCandidate(record);
        store(record, value);
        record.stat = 1;
        return;
    }
}

inline bool isSjisTrail(int value) {
    return inRange(value, 0x40, 0x7E) || inRange(value, 0x80, 0xFC);
}

// Converts the stored Shift_JIS pair in place to its JIS pair. No cp932
// table and no user area applies to the leads up to 0xEF, whose pairs are
// the arithmetic alone: inline, as this runs through EUC-JP text too.
inline void sjisPairToJis(CodeStatus &record) {
    int *b = record.buf;
    if (b[0] <= 0xEF)
        sjisPairArithmetic(b[0], b[1], b[0], b[1]);
    else
        sjisToJis(b[0], b[1], &b[0], &b[1]);
}

[[gnu::always_inline]] inline void sjisStatus(CodeStatus &record, int value) {
    switch (record.stat) {
    case -1: resetIfAscii(record, value); return;
    case 0:
        if (isBetweenCharacters(value)) return;
        if (isKanaByte(value)) {
            // Half-width katakana, one byte: kept and scored in its EUC
            // form, and done (the count is 0 between characters).
            record.buf[0] = 0x8E;
            record.buf[1] = value;
            record.score |= SCORE_HALF_KANA;
        } else if (inRange(value, 0x81, 0x9F) || inRange(value, 0xE0, 0xEF)) {
            store(record, value);
            record.stat = 1;
        } else if (settings.cp932Input && inRange(value, 0xFA, 0xFC)) {
            store(record, value);
            record.stat = 2;
        } else if (settings.x0212Enabled && inRange(value, 0xF0, 0xFC)) {
            store(record, value);
            record.stat = 1;
        } else {
            failCandidate(record);
        }
        return;
    case 1:
        if (!isSjisTrail(value)) return failCandidate(record);
        store(record, value);
        sjisPairToJis(record);
        scoreCharacter(record);
        clearStatus(record);
        return;
    default: // 2: after an IBM extension lead byte; other values are ignored
        if (!isSjisTrail(value)) return;
        store(record, value);
        sjisPairToJis(record);
        addScore(&record, SCORE_EXT_LEAD);
        clearStatus(record);
        return;
    }
}

// stat: the continuation bytes the lead byte takes (Table 3-7 of the
// Unicode standard, as the decoder reads it), 1-3; buf keeps the lead and
// up to two continuation bytes, the last byte completes the character.
[[gnu::always_inline]] inline void utf8Status(CodeStatus &record, int value) {
    switch (record.stat) {
    case -1: resetIfAscii(record, value); return;
    case 0: {
        if (isBetweenCharacters(value)) return;
        const int trails = value <= 0xFF ? utf8LeadTable.rule[value].trails : 0;
        if (trails == 0) return failCandidate(record);
        store(record, value);
        record.stat = trails;
        return;
    }
    default: {
        int *b = record.buf;
        const bool fits =
            record.count == 1 ? utf8SecondFits(b[0], value) : isUtf8Continuation(value);
        if (!fits) return failCandidate(record);
        if (record.count < record.stat) {
            store(record, value);
            return;
        }
        if (record.stat == 3) {
            // Beyond the Basic Multilingual Plane: no JIS code, whichever
            // code point it is.
            b[0] = LEAD_ASCII;
            b[1] = UCS_FLAG;
            scoreCharacter(record);
        } else {
            const int second = record.stat == 1 ? value : b[1];
            const int third = record.stat == 2 ? value : 0;
            const bool byteOrderMark = b[0] == 0xEF && second == 0xBB && third == 0xBF;
            utf8ToJis(b[0], second, third, &b[0], &b[1]);
            if (!byteOrderMark) scoreCharacter(record);
        }
        clearStatus(record);
        return;
    }
    }
}

// stat: 0 between 16-bit units, 1 one byte of a unit still expected, 0xFE
// or 0xFF the first byte of a byte-order mark. Without a mark at the very
// start UTF-16 is never a candidate, and a failed UTF-16 stays failed.
void utf16Status(CodeStatus &record, int value) {
    auto failNoMark = [&record] {
        failCandidate(record);
        record.bomState = -1;
    };
    switch (record.stat) {
    case -1: return;
    case 0:
        if (record.bomState == 0) {
            if (value == 0xFE || value == 0xFF) {
                store(record, value);
                record.stat = value;
                record.bomState = 1;
            } else {
                failNoMark();
            }
        } else if (record.bomState == 1) {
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
    default: // 0xFE or 0xFF: the mark needs the other one
        if (value == (record.stat ^ 0x01)) {
            store(record, value);
            clearStatus(record);
        } else {
            failNoMark();
        }
        return;
    }
}

// Decisive, after every machine has seen value: nobody is inside a
// character and at most one is still in.
inline void decide(int value) {
    DetectState &d = detectState;
    CodeStatus *survivor = nullptr;
    int idle = 0;
    for (CodeStatus &record : d.codeStatusTable) {
        if (record.stat > 0) return;
        if (record.stat == 0) {
            ++idle;
            survivor = &record;
        }
    }
    if (idle > 1) return;
    if (idle == 1 && d.inputSettled == 0) {
        setInputCode(1, survivor->decoder);
        return;
    }
    // Nobody left (or the settled code alone): an ASCII value starts over.
    if (value <= 0x7F)
        for (CodeStatus &record : d.codeStatusTable)
            resetStatus(record);
}

// The bytes of a character of the code in use (all from 0x80 up) as the
// other live machines see them; one copy per code in use, so that the
// machines it skips cost nothing.
template <int InUse>
void otherMachinesSee(CodeStatus *table, const unsigned char *bytes, int count) {
    for (int k = 0; k < count; ++k) {
        const int value = bytes[k];
        if (InUse != 0 && table[0].stat >= 0) eucStatus(table[0], value);
        if (InUse != 1 && table[1].stat >= 0) sjisStatus(table[1], value);
        if (InUse != 2 && table[2].stat >= 0) utf8Status(table[2], value);
        if (table[3].stat >= 0) utf16Status(table[3], value);
    }
}

} // namespace

DetectState detectState;

// Table order breaks ties in score.
DetectState::DetectState()
    : codeStatusTable{
          {"EUC-JP", 0, SCORE_UNCONFIRMED, 0, {}, eucStatus, decodeEuc, 0},
          {"Shift_JIS", 0, SCORE_UNCONFIRMED, 0, {}, sjisStatus, decodeSjis, 0},
          {"UTF-8", 0, SCORE_UNCONFIRMED, 0, {}, utf8Status, decodeUtf8, 0},
          {"UTF-16", 0, SCORE_UNCONFIRMED, 0, {}, utf16Status, decodeUtf16, 0},
      } {}

void feedDetect(int value) {
    CodeStatus *table = detectState.codeStatusTable;

    // The usual state inside ASCII text: three byte codes between characters
    // and UTF-16 out. An ASCII value then changes nothing in any machine and
    // cannot be decisive, so the four calls are skipped.
    if (value <= 0x7F && detectionIdle()) return;

    // Each record's statusFunc, called directly in table order so that the
    // machines are inlined here: this runs for every 8-bit input byte. A
    // failed UTF-16 machine never changes again.
    eucStatus(table[0], value);
    sjisStatus(table[1], value);
    utf8Status(table[2], value);
    if (table[3].stat >= 0) utf16Status(table[3], value);

    decide(value);
}

bool detectionIdle() {
    const CodeStatus *table = detectState.codeStatusTable;
    return table[0].stat == 0 && table[1].stat == 0 && table[2].stat == 0 && table[3].stat < 0;
}

// One whole character of the code in use, all of its bytes from 0x80 up,
// as feedDetect would take it byte by byte: the machine of the code in use
// accepts it and ends between characters holding first and second (its
// own form of the character) with the character's score; the other live
// machines see every byte; and the decisive step, which acts only on
// values up to 0x7F once the code is settled, has nothing to do. A failed
// machine ignores such bytes until the next ASCII value.
void detectLaneCharacter(int inUse, const unsigned char *bytes, int count, int first, int second) {
    CodeStatus *table = detectState.codeStatusTable;
    switch (inUse) {
    case 0: otherMachinesSee<0>(table, bytes, count); break;
    case 1: otherMachinesSee<1>(table, bytes, count); break;
    default: otherMachinesSee<2>(table, bytes, count); break;
    }
    CodeStatus &record = table[inUse];
    record.buf[0] = first;
    record.buf[1] = second;
    record.score |= scoreOf(first, second);
    clearStatus(record);
}

// One whole character of the code in use whose lead is from 0x80 up and
// whose trail is ASCII (a Shift_JIS pair), as feedDetect would take its two
// bytes: after the lead the machine of the code in use is inside the
// character, so the decisive step returns at once; the trail goes to every
// machine, a failed one coming back at it, and then to the decisive step.
void detectLaneSplitPair(int inUse, int lead, int trail, int first, int second) {
    CodeStatus *table = detectState.codeStatusTable;
    if (inUse != 0 && table[0].stat >= 0) eucStatus(table[0], lead);
    if (inUse != 1 && table[1].stat >= 0) sjisStatus(table[1], lead);
    if (inUse != 2 && table[2].stat >= 0) utf8Status(table[2], lead);
    if (table[3].stat >= 0) utf16Status(table[3], lead);
    if (inUse != 0) eucStatus(table[0], trail);
    if (inUse != 1) sjisStatus(table[1], trail);
    if (inUse != 2) utf8Status(table[2], trail);
    if (table[3].stat >= 0) utf16Status(table[3], trail);
    CodeStatus &record = table[inUse];
    record.buf[0] = first;
    record.buf[1] = second;
    record.score |= scoreOf(first, second);
    clearStatus(record);
    decide(trail);
}

int detectionLaneRecord() {
    const CodeStatus *inUse = findCodeStatus(pipeline.decoder);
    if (detectState.inputSettled != 1 || !inUse || inUse->stat != 0 ||
        pipeline.decoder == decodeUtf16)
        return -1;
    return static_cast<int>(inUse - detectState.codeStatusTable);
}

CodeStatus *findCodeStatus(Decoder decoder) {
    if (!decoder) return nullptr;
    for (CodeStatus &record : detectState.codeStatusTable)
        if (record.decoder == decoder) return &record;
    return nullptr;
}

CodeStatus *lowestScoreStatus() {
    CodeStatus *best = &detectState.codeStatusTable[0];
    for (CodeStatus &record : detectState.codeStatusTable)
        if (record.score < best->score) best = &record;
    return best;
}

void confirmInputCode(Decoder decoder) {
    clearScore(findCodeStatus(decoder), SCORE_UNCONFIRMED);
}

void addScore(CodeStatus *record, int flags) {
    if (record) record->score |= flags;
}

void clearScore(CodeStatus *record, int flags) {
    if (record) record->score &= ~flags;
}

void initStatus(CodeStatus &record) {
    resetStatus(record);
    record.bomState = 0;
}

void resetStatus(CodeStatus &record) {
    clearStatus(record);
    record.score = SCORE_UNCONFIRMED;
}

void clearStatus(CodeStatus &record) {
    record.stat = 0;
    record.count = 0;
}

int characterScore(int first, int second) {
    return scoreOf(first, second);
}

} // namespace ucv
