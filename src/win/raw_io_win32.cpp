// The raw descriptor calls under the standard source and sink, for the
// Windows C library: its calls take an unsigned int count, so larger
// requests go in pieces (the buffers are far smaller anyway).
#include <cerrno>
#include <climits>
#include <cstdio>
#include <io.h>

#include "win/win.h"

namespace ucv {

namespace {

unsigned int chunkOf(std::size_t size) {
    return size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
}

} // namespace

long rawRead(int fd, unsigned char *buffer, std::size_t size) {
    for (;;) {
        const int n = _read(fd, buffer, chunkOf(size));
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

int rawWrite(int fd, const unsigned char *data, std::size_t size) {
    while (size > 0) {
        const int n = _write(fd, data, chunkOf(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int streamDescriptor(std::FILE *stream) {
    return stream ? _fileno(stream) : -1;
}

} // namespace ucv
