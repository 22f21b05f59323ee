#include <cstdlib>

#include "engine/engine.h"
#include "filters/filters.h"
#include "front/front.h"
#include "io/io.h"
#include "mime/mime.h"
#include "platform/platform.h"

namespace ucv {

void resetFrontState() {
    optionState = OptionState{};
    outputFileState = OutputFileState{};
    std::free(launcherState.commandLineCopy);
    launcherState = LauncherState{};
}

void resetProgramState() {
    resetFrontState();
    resetEngineState();
    resetFilterState();
    resetMimeState();
    resetStdIo();
    resetPlatformState();
}

} // namespace ucv
