// A closed standard descriptor would be handed to the next file opened: an
// input opened on descriptor 1 would be swapped away by --overwrite, and
// messages would go into a file opened on descriptor 2. Each closed one gets
// /dev/null open the other way round (read-only for output, write-only for
// input), so that using it still fails as it would have: a write to a closed
// standard output is still reported.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/file_layer.h"

namespace ucv {

bool fillClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened != fd) return false; // the lowest free descriptor is this one
    }
    return true;
}

} // namespace ucv
