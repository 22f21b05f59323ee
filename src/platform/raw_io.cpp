// The raw descriptor calls under the standard source and sink, kept in this
// one file so that the platforms differ only in the two calls at the top.
#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/platform.h"

#include <cstdint>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ucv {

namespace {

#ifdef _WIN32
// The Windows C library counts in unsigned int, so a larger request goes in
// pieces (the buffers are far smaller anyway).
unsigned int countOf(std::size_t size) {
    return size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
}
long readSome(int fd, unsigned char *buffer, std::size_t size) {
    return _read(fd, buffer, countOf(size));
}
long writeSome(int fd, const unsigned char *data, std::size_t size) {
    return _write(fd, data, countOf(size));
}
int descriptorOf(std::FILE *stream) {
    return _fileno(stream);
}
bool isDirectoryDescriptor(int fd) {
    struct _stat64 st;
    return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR;
}
bool isRegularFileDescriptor(int fd) {
    struct _stat64 st;
    return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}
std::int64_t currentOffset(int fd) {
    return _lseeki64(fd, 0, SEEK_CUR);
}
// No positioned read in this C library: move there and back. Nothing else
// reads the descriptor meanwhile.
long readSomeAt(int fd, unsigned char *buffer, std::size_t size, std::int64_t offset) {
    const std::int64_t back = _lseeki64(fd, 0, SEEK_CUR);
    if (back < 0 || _lseeki64(fd, offset, SEEK_SET) < 0) return -1;
    const long n = _read(fd, buffer, countOf(size));
    const int error = errno;
    if (_lseeki64(fd, back, SEEK_SET) < 0) return -1;
    errno = error;
    return n;
}
#else
long readSome(int fd, unsigned char *buffer, std::size_t size) {
    return read(fd, buffer, size);
}
long writeSome(int fd, const unsigned char *data, std::size_t size) {
    return write(fd, data, size);
}
int descriptorOf(std::FILE *stream) {
    return fileno(stream);
}
bool isDirectoryDescriptor(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}
bool isRegularFileDescriptor(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
std::int64_t currentOffset(int fd) {
    return lseek(fd, 0, SEEK_CUR);
}
long readSomeAt(int fd, unsigned char *buffer, std::size_t size, std::int64_t offset) {
    return pread(fd, buffer, size, static_cast<off_t>(offset));
}
#endif

} // namespace

long rawRead(int fd, unsigned char *buffer, std::size_t size) {
    for (;;) {
        const long n = readSome(fd, buffer, size);
        if (n >= 0) return n;
        if (errno != EINTR) return -1; // an interrupted read is no error
    }
}

long rawReadAt(int fd, unsigned char *buffer, std::size_t size, std::int64_t offset) {
    for (;;) {
        const long n = readSomeAt(fd, buffer, size, offset);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

std::int64_t regularFileOffset(int fd) {
    return isRegularFileDescriptor(fd) ? currentOffset(fd) : -1;
}

int rawWrite(int fd, const unsigned char *data, std::size_t size) {
    while (size > 0) {
        const long n = writeSome(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int streamDescriptor(std::FILE *stream) {
    return stream ? descriptorOf(stream) : -1;
}

bool isDirectoryStream(std::FILE *stream) {
    const int fd = streamDescriptor(stream);
    return fd >= 0 && isDirectoryDescriptor(fd);
}

void adviseLargePages(void *memory, std::size_t size) {
#if defined(MADV_HUGEPAGE)
    // Only whole large pages inside the memory: the advice applies to pages.
    constexpr std::uintptr_t LARGE_PAGE = std::uintptr_t{2} << 20;
    const auto begin =
        (reinterpret_cast<std::uintptr_t>(memory) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(memory) + size) & ~(LARGE_PAGE - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)size;
#endif
}

} // namespace ucv
