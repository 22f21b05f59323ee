// ucv with the bulk lane switched off: every byte takes the per-character
// path. The end-to-end comparison runs it and ucv on the same bytes.
#include "front/front.h"
#include "platform/platform.h"

int main(int argc, char **argv) {
    if (!ucv::fillClosedStandardDescriptors()) return 0xFF;
    ucv::captureOriginalStdout();
    ucv::setCommandLine(argc, argv);
    return ucv::main(argc, argv, /*bulkLane=*/false) & 0xFF;
}
