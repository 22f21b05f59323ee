// The name of the input code, the -g report and the --debug messages.
#include <cstring>

#include "engine/engine.h"
#include "io/io.h"
#include "platform/platform.h"

namespace ucv {

void setInputCodeName(const char *name) {
    if (detectState.codeNameSet && name[0] != '\0' &&
        std::strcmp(name, detectState.inputCodeName) != 0)
        detectState.codeNameChanged = 1;
    detectState.inputCodeName = name;
    detectState.codeNameSet = 1;
}

void debugMessage(const char *text) {
    if (settings.debugReport) appendMessage(stderr, "%s\n", text);
}

void guessReport(const char *fileName) {
    const char *result = detectState.codeNameChanged            ? "BINARY"
                         : detectState.inputCodeName[0] == '\0' ? "ASCII"
                                                                : detectState.inputCodeName;
    // Converted output may share the descriptor; keep the order of bytes.
    flushStdOutput();
    if (fileName) alertMessage("%s:", fileName);
    alertMessage("%s\n", result);
}

} // namespace ucv
