// What the engine forgets between the named files of a run.
#include "engine/engine.h"

namespace ucv {

void beginInputFile(Converter &cv) {
    DetectState &d = cv.engine->detect;
    d.codeNameChanged = 0;
    d.codeNameSet = 0;
    d.inputCodeName = "";
    cv.pipeline.reportedDecoder = nullptr;
}

} // namespace ucv
