// The process entry: the system already splits the command line and the
// shell expands wildcards, so the driver gets the argument vector as it is.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "front/front.h"
#include "win/win.h"

namespace {

// A closed standard descriptor would be handed to the next file opened: an
// input opened on descriptor 1 would be swapped away by --overwrite, and
// messages would go into a file opened on descriptor 2. Each closed one gets
// /dev/null open the other way round, so that using it still fails (a write
// to a closed standard output is still reported). Returns false when that
// cannot be done.
bool fillClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened != fd) return false; // the lowest free descriptor is this one
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (!fillClosedStandardDescriptors()) return 0xFF;
    ucv::captureOriginalStdout();
    ucv::setCommandLine(argc, argv);
    return ucv::main(argc, argv) & 0xFF; // the driver's -1 becomes 255
}
