// Process-wide engine state: the reset of everything and the reset between
// named files.
#include "engine/engine.h"

namespace ucv {

void beginInputFile() {
    DetectState &d = detectState;
    d.codeNameChanged = 0;
    d.codeNameSet = 0;
    d.inputCodeName = "";
    pipeline.reportedDecoder = nullptr;
}

void resetEngineState() {
    settings = Settings{};
    pipeline = Pipeline{};
    loopState = LoopState{};
    detectState = DetectState{};
    bulkLane = BulkLaneState{};
    lossState = LossState{};
    textPosition = TextPosition{};
}

} // namespace ucv
