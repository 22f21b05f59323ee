/*
 * Puts the front end's shared state back to defaults, freeing the command line copy before its
 * pointer is overwritten.
 */
#include <cstdlib>

#include "front/front.h"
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
    resetPlatformState();
}

} // namespace ucv
