#include "engine/engine.h"
#include "filters/filters.h"
#include "front/front.h"
#include "mime/mime.h"
#include "win/win.h"

namespace ucv {

void resetFrontState() {
    optionState = OptionState{};
    outputFileState = OutputFileState{};
}

void resetProgramState() {
    resetFrontState();
    resetEngineState();
    resetFilterState();
    resetMimeState();
    resetWinState();
}

} // namespace ucv
