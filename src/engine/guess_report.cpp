// The name of the input code, the -g result and the --debug messages.
#include <cstring>

#include "engine/engine.h"
#include "platform/platform.h"

namespace ucv {

void setInputCodeName(Converter &cv, const char *name) {
    DetectState &d = cv.engine->detect;
    if (d.codeNameSet && name[0] != '\0' && std::strcmp(name, d.inputCodeName) != 0)
        d.codeNameChanged = 1;
    d.inputCodeName = name;
    d.codeNameSet = 1;
}

void debugMessage(Converter &cv, const char *text) {
    if (cv.options.debugReport) appendMessage(stderr, "%s\n", text);
}

const char *guessResult(const Converter &cv) {
    const DetectState &d = cv.engine->detect;
    return d.codeNameChanged ? "BINARY" : d.inputCodeName[0] == '\0' ? "ASCII" : d.inputCodeName;
}

} // namespace ucv
