// The raw descriptor calls under the standard source and sink, kept in this
// one file so that another platform replaces only these three functions.
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "win/win.h"

namespace ucv {

long rawRead(int fd, unsigned char *buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return -1; // an interrupted read is no error
    }
}

int rawWrite(int fd, const unsigned char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int streamDescriptor(std::FILE *stream) {
    return stream ? fileno(stream) : -1;
}

} // namespace ucv
