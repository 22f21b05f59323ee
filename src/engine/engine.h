// The conversion engine: the stage slots' wiring, the ISO-2022 decoding loop
// with the EUC-JP decoder and the ISO-2022-JP encoder (RFC 1468), and
// input-code detection with its hold and report. It sits above the coders,
// filters and MIME stages and is the only part that knows them all.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "io/io.h"
#include "stage.h"

namespace ucv {

// Rebuilds both chains from the converter's options for a new input.
void connectStages(Converter &cv);

// ---------------------------------------------------------------------------
// Decoding loop (its two coders, decodeEuc and encodeJis, are declared
// with the slots).
// ---------------------------------------------------------------------------
// Each converts one whole input and returns CONVERT_DONE, or CONVERT_FAILED
// when a stage found a slot unconnected (EngineState::connectionFailed).
// convertStream reads stream through the converter's standard source
// (by its descriptor when it has one); convertMemory reads size bytes at
// data, handed to the source at most chunk bytes at a time (0: all at
// once) as a pipe would deliver them; convertAttached reads whatever the
// standard source was attached to. Output goes to the standard sink:
// standard output, or the converter's io.sink.
constexpr int CONVERT_DONE = 1;
constexpr int CONVERT_FAILED = 0;
int convertStream(Converter &cv, std::FILE *stream);
int convertMemory(Converter &cv, const unsigned char *data, std::size_t size,
                  std::size_t chunk = 0);
int convertAttached(Converter &cv, std::FILE *stream);

// ---------------------------------------------------------------------------
// The bulk lane (lane/bulk_lane.cpp): converts runs of plain characters from the
// standard source's buffer straight into the standard sink's buffer where
// the result is exactly the per-character path's. Armed once per input after
// connectStages; runBulkLane checks the rest on every call and returns at
// once where it cannot run.
// ---------------------------------------------------------------------------
// The converter's composed tables (lane/composed_tables.h): made as the lane first
// needs them, each table zeroed until its rows are built, and freed with
// the converter.
struct ComposedTables;
struct ComposedTablesOwner {
    ComposedTables *tables = nullptr;
    ComposedTablesOwner() = default;
    ComposedTablesOwner(const ComposedTablesOwner &) = delete;
    ComposedTablesOwner &operator=(const ComposedTablesOwner &) = delete;
    ~ComposedTablesOwner();
};
// How the lane takes UTF-16 where the encoder composes: unit by unit, in
// blocks of cells, also with ASCII narrowed by SSE2 (where there is SSE2)
// always, or only where a call's input starts with ASCII.
enum class UnitPath : unsigned char { UNITS, CELLS, ASCII_ALWAYS, ASCII_CHOSEN };
struct BulkLaneState {
    bool enabled = true; // false: every byte takes the per-character path
    bool armed = false;
    PairConsumer head = nullptr; // the chain's head as armed
    unsigned passes = 0;         // PASS_* kinds every wired stage passes
    bool asciiStops[0x80] = {};  // single bytes left to the per-character path
    bool widenKana = false;      // the lane widens half-width katakana as widthFilter does
    std::size_t bytesTaken = 0;  // over the run, for tests
    int detectRecord = -1;       // detectionLaneRecord(cv) for the current call (or NO_RECORD)
    const unsigned char *callStart = nullptr; // where the current call began taking
    // The line ends the current call wrote, and where the line after the
    // last of them begins in the output buffer; counted by the byte codes'
    // loops as they write them (countedLines), else afterwards.
    long long linesWritten = 0;
    unsigned char *lineStart = nullptr;
    bool countedLines = false;
    bool wideVectors = true; // false: SSE2 where AVX2 would count them (for tests)
    // What the vector copy of ASCII runs compares with, set as the lane is
    // armed: "=" where it is a stop, else a byte it stops at anyway; and
    // 0xFF where the lane passes LF, which the copy then takes too, else 0.
    unsigned char runEquals = 0xFF;
    unsigned char runLineEnds = 0;
    // How the loops copy ASCII runs: with vectors unless the byte codes'
    // loop took text mostly of bytes from 0x80 up last time (denseText),
    // where short runs between characters cost the vector copy more than
    // the word copy; or always one way (for tests).
    enum class RunCopy : unsigned char { CHOSEN, VECTOR, PORTABLE };
    RunCopy runCopy = RunCopy::CHOSEN;
    bool denseText = false;
    unsigned callsUnsampled = 0;
    UnitPath unitPath = UnitPath::ASCII_CHOSEN; // how UTF-16 goes (others for tests)
    ComposedTablesOwner composed;
};
void armBulkLane(Converter &cv);
// Called by the decoding loop with nothing held.
void runBulkLane(Converter &cv);

// Forgets what the previous named file announced, so that each file of a
// run reports its own code name, even when it is the previous one's.
void beginInputFile(Converter &cv);

// ---------------------------------------------------------------------------
// Input-code detection.
// ---------------------------------------------------------------------------
struct CodeStatus;
// How text without a byte-order mark reads as UTF-16 in one byte order:
// units whose high byte Japanese text puts there (0x00 ASCII and
// controls, 0x30 kana and punctuation, 0xFF full-width forms), kanji units
// (high byte 0x4E-0x9F) and Hangul, in all and since the last typical
// unit, and units of any other kind; ascii counts the typical units with
// high byte 0x00. An order fails on an ill-formed surrogate, or when the text reads
// too unlike Japanese in it.
struct Utf16Order {
    int typical = 0, ascii = 0, kanji = 0, kanjiRun = 0, other = 0;
    bool failed = false, highSurrogate = false;
};
constexpr int UTF16_JUDGED = 2;
constexpr int STRONG_EVIDENCE = 3;

using StatusFunc = void (*)(Converter &cv, CodeStatus &record, int value);

struct CodeStatus {
    const char *name;
    int stat;  // -1 failed, 0 idle, >0 bytes still expected (per machine)
    int score; // bit set of SCORE_* flags; lower is better
    int count;
    int buf[3];
    StatusFunc statusFunc;
    Decoder decoder;
    int bomState;         // UTF-16 only: 0 nothing seen, 1 mark seen, -1 no mark,
                          // UTF16_JUDGED: no mark, the text judged in both orders
    int evidence;         // UTF-8 only: weight of the well-formed multi-byte
                          // sequences since the last reset, up to STRONG_EVIDENCE
    int ss2Pair;          // Shift_JIS only: 1 right after a pair 0x8E 0xA1-0xDF
                          // (the bytes of an EUC-JP half-width katakana)
    Utf16Order orders[2]; // UTF-16 without a mark: big-, little-endian
};

constexpr int SCORE_LEVEL2 = 1;
constexpr int SCORE_HALF_KANA = 2;
constexpr int SCORE_RARE_ROW = 4;
constexpr int SCORE_EXT_LEAD = 8;
constexpr int SCORE_UNMAPPED = 16;
constexpr int SCORE_UNCONFIRMED = 32;
constexpr int SCORE_FAILED = 64;

constexpr int HOLD_LIMIT = 2048;
constexpr int CODE_STATUS_COUNT = 4;
// The records of DetectState::codeStatusTable, in the order of a tie.
constexpr int RECORD_EUC = 0;
constexpr int RECORD_SJIS = 1;
constexpr int RECORD_UTF8 = 2;
constexpr int RECORD_UTF16 = 3;
constexpr int NO_RECORD = -1;

// The scores of characters, a constant table for each --ms-ucs-map setting.
struct ScoreTable;

struct LaneTaken {
    std::int64_t from;
    std::int64_t to;
};
constexpr std::size_t LANE_TAKEN_CAP = 32768;

struct DetectState {
    Settle inputSettled = Settle::UNDECIDED;
    // The score tables of the converter's --ms-ucs-map setting, taken as
    // each input's detection begins (initStatus; those without it until
    // then), so that no machine looks them up per byte.
    const ScoreTable *scores;
    const char *inputCodeName = "";
    int codeNameSet = 0;
    int codeNameChanged = 0;
    // Whole input values, so that a UCS_FLAG value survives a hold.
    int holdBuffer[HOLD_LIMIT] = {};
    int holdCount = 0;
    CodeStatus codeStatusTable[CODE_STATUS_COUNT];
    // Set where detection has settled the code and nothing can reopen it
    // for the rest of the input, or nothing before the machines catch up
    // (machineRetirement): until then no record is read, so the machines
    // are not fed. retireWhenSettled false keeps them running (for the
    // tests that show nothing depends on them).
    bool machinesRetired = false;
    bool retireWhenSettled = true;
    // Under MIME decoding an encoded word reopens detection, and what it
    // decides then depends on the records' whole history. Where the input
    // can be read again, the machines retire all the same until a word (or
    // an escape sequence) may begin, and then catch up from replayFrom, the
    // offset of the first value they missed (catchUpDetection); the file
    // offset of the input's first byte is replayOrigin. replayFrom is -1
    // when nothing waits to be caught up.
    std::int64_t replayFrom = -1;
    std::int64_t replayOrigin = 0;
    // Meanwhile, the offsets of what each call of the bulk lane took:
    // whole characters of the code in use, which the catch-up hands to
    // span detection at once. Up to a cap (512 KB of them); the bytes of
    // calls past it are looked at afresh.
    std::vector<LaneTaken> laneTaken;
    // Caught up with the code still settled (the "=?" opened no word, the
    // escape sequence left it): they may rest again from the loop's next
    // step on.
    bool restAgain = false;
    int catchUps = 0; // over the converter's life, for tests
    DetectState();
};

void feedDetect(Converter &cv, int value);
// How the machines may stop once detection has settled the code: not at
// all, for the rest of the input, or until what may reopen detection
// comes and they catch up.
enum class Retirement { NONE, FOR_GOOD, UNTIL_REOPENED };
Retirement machineRetirement(const Converter &cv);
// Where detection settles the code (or leaves it undecided): the machines
// rest as they may, or run. restMachinesAgain: between the loop's steps,
// after a catch-up (restAgain), where the code is still settled.
void restMachines(Converter &cv);
void restMachinesAgain(Converter &cv);
// Feeds the machines the values they missed while retired until reopened,
// read again from the input, up to the last value read but unfedAhead (and
// what waits in the push-back, which will be read again and fed); they
// then run again. Nothing where they are not waiting. Where the input
// cannot be read again after all (the file shrank), its error is the
// input's.
void catchUpDetection(Converter &cv, int unfedAhead);
// Whether, the code being undecided, every ASCII value 0x01-0x7F would leave
// every record exactly as it is (so feedDetect does nothing for it), for the
// bulk lane to take a run of them.
bool asciiLeavesDetectionAsItIs(const DetectState &d);
// For the bulk lane. The index of the record of the code in use when the
// code is settled (not UTF-16) and its machine is between characters, else
// NO_RECORD; and the detection work of the bytes from bytes to end, exactly as
// feedDetect takes them one by one, where they are whole characters of
// that code as the lane takes them: ASCII, EUC-JP pairs of 0xA1-0xFE and
// SS2 katakana, Shift_JIS katakana and pairs with a lead up to 0xEF, any
// UTF-8 character. A lane that takes more must teach it those first.
int detectionLaneRecord(Converter &cv);
void detectLaneSpan(Converter &cv, int inUse, const unsigned char *bytes, const unsigned char *end);
// Where the run from bytes of such characters of the code in use ends.
const unsigned char *laneSpanEnd(Converter &cv, int inUse, const unsigned char *bytes,
                                 const unsigned char *end);
// Holds the text from first and second (both read and fed) until the code
// is known, and replays it. Answers END_OF_INPUT; HOLD_DONE; HOLD_AGAIN
// with again set to a value read past the hold (and fed) that the last
// character could not take, for the loop to handle afresh; or HOLD_DECLINED,
// holding nothing, when second is an ESC, SO or SI or opens an encoded
// word, which the loop has to read itself.
constexpr int HOLD_DONE = 0;
constexpr int HOLD_AGAIN = 1;
constexpr int HOLD_DECLINED = 2;
int holdAndDetect(Converter &cv, std::FILE *stream, int first, int second, int &again);
// The hold of an input that begins, with an ASCII value (read and fed),
// while it may be UTF-16 without a mark; answers as holdAndDetect, never
// HOLD_DECLINED, and chose tells whether a code was chosen for the text
// held (else it went back to the loop as it came).
int holdFromStart(Converter &cv, std::FILE *stream, int first, bool &chose, int &again);
// The SCORE_* flag of a character as a machine keeps it (first -1: the
// machine failed); characterScore gives the same from the score tables.
int characterFlags(bool msUcsMap, int first, int second);
int characterScore(bool msUcsMap, int first, int second);
CodeStatus *findCodeStatus(Converter &cv, Decoder decoder);
// The record with the lowest score, the earliest on a tie; when that is
// UTF-16 without a mark, the decoder is set to the byte order judged.
CodeStatus *lowestScoreStatus(Converter &cv);
// Whether the input began without a byte-order mark and may still be
// UTF-16: the loop then holds it from the first byte, 8-bit or not.
// Inline (below): the hold asks it of every value.
inline bool utf16Undecided(const Converter &cv);
bool utf16Certain(Converter &cv); // judged so, with NUL bytes where its ASCII stands
void ruleOutUtf16(Converter &cv); // for good, in this input
void addScore(CodeStatus *record, int flags);
void clearScore(CodeStatus *record, int flags);
void initStatus(Converter &cv, CodeStatus &record);
// Inline, as the machines and the lane's span detection call them for
// every run.
inline void clearStatus(CodeStatus &record) {
    record.stat = 0;
    record.count = 0;
}
inline void resetStatus(CodeStatus &record) {
    clearStatus(record);
    record.score = SCORE_UNCONFIRMED;
    record.evidence = 0;
    record.ss2Pair = 0;
}
void setInputCodeName(Converter &cv, const char *name);
void debugMessage(Converter &cv, const char *text);
// What -g reports for the current input: the code name, "ASCII" when no
// code was needed, "BINARY" when the code name changed within the input.
const char *guessResult(const Converter &cv);

// ---------------------------------------------------------------------------
// Losses of the current input (loss.cpp), and whether any input of the run
// lost anything.
// ---------------------------------------------------------------------------
struct LossState {
    long long unwritable = 0; // characters the encoder dropped
    int firstLead = 0;
    int firstTrail = 0;
    long long firstLine = 0;
    long long firstColumn = 0;
    long long illFormed = 0; // ill-formed input bytes a decoder dropped
    long long firstIllFormedOffset = 0;
    int heldValues = 0;   // values the hold has read and not yet replayed
    bool heldEnd = false; // the hold read the end of the input and has not yet handed it on
    bool anyLoss = false; // over the run
};
// Called as each input starts converting.
void beginInputLoss(Converter &cv);
// The Unicode code point of a dropped character, -1 when it has none.
int lostCodePoint(bool msUcsMap, int lead, int trail);

// The engine's answers to the stages' calls (EngineCalls).
void changeInputCode(Converter &cv, Settle settle, Decoder decoder);
void confirmCode(Converter &cv, Decoder decoder);
void illFormedInput(Converter &cv, int bytes, int after);
void unwritable(Converter &cv, int lead, int trail);

// ---------------------------------------------------------------------------
// The engine's part of a converter.
// ---------------------------------------------------------------------------
struct EngineState {
    DetectState detect;
    BulkLaneState lane;
    LossState loss;
    StdIo io;
    // A stage found a slot unconnected: the input stops there, nothing more
    // goes out, and the convert functions answer CONVERT_FAILED.
    bool connectionFailed = false;
};

inline bool utf16Undecided(const Converter &cv) {
    const CodeStatus &record = cv.engine->detect.codeStatusTable[RECORD_UTF16];
    return record.bomState == UTF16_JUDGED && record.stat >= 0;
}

} // namespace ucv
