// Preloaded into ucv by a few tests: makes one call of the C library fail
// with EIO, for failure paths that no real setup reaches (restoring standard
// output, setting the mode of a file just created, syncing it, closing an
// output). UCV_FAIL_CALL=name:n fails the n-th call of name; every other call
// goes to the library. "close1" is close on descriptor 1 alone, after it is
// closed: a write error that shows only then.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool failThisCall(const char *name, int &calls) {
    const char *wanted = std::getenv("UCV_FAIL_CALL");
    std::size_t length = std::strlen(name);
    if (!wanted || std::strncmp(wanted, name, length) != 0 || wanted[length] != ':') return false;
    if (++calls != std::atoi(wanted + length + 1)) return false;
    errno = EIO;
    return true;
}

template <typename Function> Function library(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int dup(int fd) {
    static int calls = 0;
    if (failThisCall("dup", calls)) return -1;
    return library<int (*)(int)>("dup")(fd);
}

extern "C" int dup2(int fd, int target) {
    static int calls = 0;
    if (failThisCall("dup2", calls)) return -1;
    return library<int (*)(int, int)>("dup2")(fd, target);
}

extern "C" int fchmod(int fd, mode_t mode) {
    static int calls = 0;
    if (failThisCall("fchmod", calls)) return -1;
    return library<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

extern "C" int futimens(int fd, const struct timespec times[2]) {
    static int calls = 0;
    if (failThisCall("futimens", calls)) return -1;
    return library<int (*)(int, const struct timespec *)>("futimens")(fd, times);
}

extern "C" int fsync(int fd) {
    static int calls = 0;
    if (failThisCall("fsync", calls)) return -1;
    return library<int (*)(int)>("fsync")(fd);
}

extern "C" int close(int fd) {
    static int calls = 0;
    const int result = library<int (*)(int)>("close")(fd);
    if (fd == 1 && result == 0 && failThisCall("close1", calls)) return -1;
    return result;
}
