#include "engine/engine.h"

namespace ucv {

void resetEngineState() {
    settings = Settings{};
    pipeline = Pipeline{};
    loopState = LoopState{};
    detectState = DetectState{};
}

} // namespace ucv
