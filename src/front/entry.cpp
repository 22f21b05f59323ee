// The process entry: the system already splits the command line and the
// shell expands wildcards, so the driver gets the argument vector as it is.
// A windowed Windows build gets one command line instead, which the
// launcher splits and expands first.
#include "front/front.h"
#include "io/io.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return ucv::launch(GetCommandLineA(), {ucv::main, ucv::printUsage, ucv::printVersion});
}
#else
int main(int argc, char **argv) {
    if (!ucv::fillClosedStandardDescriptors()) return 0xFF;
    ucv::captureOriginalStdout();
    ucv::setCommandLine(argc, argv);
    return ucv::main(argc, argv) & 0xFF; // the driver's -1 becomes 255
}
#endif
