// The process entry: the system already splits the command line and the
// shell expands wildcards, so the driver gets the argument vector as it is.
#include "front/front.h"
#include "win/win.h"

int main(int argc, char **argv) {
    if (!ucv::fillClosedStandardDescriptors()) return 0xFF;
    ucv::captureOriginalStdout();
    ucv::setCommandLine(argc, argv);
    return ucv::main(argc, argv) & 0xFF; // the driver's -1 becomes 255
}
