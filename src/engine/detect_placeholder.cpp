// Placeholder until the detection machines exist: nothing is detected, the
// decoder stays as connectStages chose it (decodeEuc unless forced), and a
// "hold" replays its two bytes at once.
#include "codes/codes.h"
#include "engine/engine.h"

namespace ucv {

// Keeps one shared table of candidate codes, each pairing a decoder with a score, and the helpers
// that find, rank, mark and reset its records. Bytes passed in change no record here; scores move
// only through the helpers.
DetectState detectState;

// Table order breaks ties: all four start with equal scores, so lowestScoreStatus picks EUC-JP.
DetectState::DetectState()
    : codeStatusTable{
          {"EUC-JP", 0, SCORE_UNCONFIRMED, 0, {}, nullptr, decodeEuc, 0},
          {"Shift_JIS", 0, SCORE_UNCONFIRMED, 0, {}, nullptr, decodeSjis, 0},
          {"UTF-8", 0, SCORE_UNCONFIRMED, 0, {}, nullptr, decodeUtf8, 0},
          {"UTF-16", 0, SCORE_UNCONFIRMED, 0, {}, nullptr, decodeUtf16, 0},
      } {}

void feedDetect(int) {}

int holdAndDetect(std::FILE *stream, int first, int second) {
    // A negative answer means the character needs a third byte; if the input ends there, the first
    // two give no output.
    if (pipeline.decoder(first, second, 0) < 0) {
        int third = pipeline.getByte(stream);
        if (third == END_OF_INPUT) return END_OF_INPUT;
        pipeline.decoder(first, second, third);
        return third;
    }
    return second;
}

CodeStatus *findCodeStatus(Decoder decoder) {
    if (!decoder) return nullptr;
    for (CodeStatus &record : detectState.codeStatusTable)
        if (record.decoder == decoder) return &record;
    return nullptr;
}

CodeStatus *lowestScoreStatus() {
    CodeStatus *best = &detectState.codeStatusTable[0];
    // The strict comparison keeps the earliest record on a tie.
    for (CodeStatus &record : detectState.codeStatusTable)
        if (record.score < best->score) best = &record;
    return best;
}

void addScore(CodeStatus *record, int flags) {
    // Flags are OR-ed in, so repeating one changes nothing: 32 with 2 gives 34, and clearing 32
    // leaves 2.
    if (record) record->score |= flags;
}
void clearScore(CodeStatus *record, int flags) {
    if (record) record->score &= ~flags;
}
void initStatus(CodeStatus &record) {
    record.stat = 0;
    record.count = 0;
    record.score = SCORE_UNCONFIRMED;
    record.bomState = 0;
}
// Unlike initStatus, leaves bomState as it was.
void resetStatus(CodeStatus &record) {
    record.stat = 0;
    record.count = 0;
    record.score = SCORE_UNCONFIRMED;
}
void clearStatus(CodeStatus &record) {
    record.stat = 0;
    record.count = 0;
}

} // namespace ucv
