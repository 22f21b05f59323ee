// The file calls of -O and --overwrite on POSIX. The fresh file is removed
// by every signal whose default action ends the process before it dies
// (the signal is then raised again); signals ignored at start stay ignored
// (under a file-size limit with SIGXFSZ ignored, the write fails instead
// and is reported).
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "platform/file_layer.h"
#include "platform/platform.h"

namespace ucv {

namespace {

// The signals whose default action ends the process, SIGKILL (which cannot
// be caught) aside; the real-time signals are added where they are known.
constexpr int FIXED_CLEANUP_SIGNALS[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS, SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGSYS, SIGPROF, SIGIO,   SIGVTALRM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

template <class Each> void forEachCleanupSignal(Each each) {
    for (int signalNumber : FIXED_CLEANUP_SIGNALS)
        each(signalNumber);
#ifdef SIGRTMIN
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        each(signalNumber);
#endif
}

// The fresh file's name as the signal handler sees it, empty when there is
// none. It changes only while the cleanup signals are blocked, together with
// the creation and the rename of the file, so the handler never removes a
// name that is not ours.
char pendingTempName[PATH_MAX];

void removeTempAndDie(int signalNumber) {
    if (pendingTempName[0]) unlink(pendingTempName);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber); // delivered as soon as the handler returns
}

// Installed once per process, before the first fresh file is made.
bool cleanupHandlersSet = false;

void installCleanupHandlers() {
    if (cleanupHandlersSet) return;
    cleanupHandlersSet = true;
    sigset_t all;
    sigemptyset(&all);
    forEachCleanupSignal([&](int signalNumber) { sigaddset(&all, signalNumber); });
    forEachCleanupSignal([&](int signalNumber) {
        struct sigaction current = {};
        if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            return;
        struct sigaction action = {};
        action.sa_handler = removeTempAndDie;
        action.sa_mask = all; // one handler at a time
        sigaction(signalNumber, &action, nullptr);
    });
}

sigset_t blockCleanupSignals() {
    sigset_t block, previous;
    sigemptyset(&block);
    forEachCleanupSignal([&](int signalNumber) { sigaddset(&block, signalNumber); });
    sigprocmask(SIG_BLOCK, &block, &previous);
    return previous;
}

void restoreSignals(const sigset_t &previous) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void fillRecord(const struct stat &st, FileRecord &record) {
    record = FileRecord{};
    record.regular = S_ISREG(st.st_mode);
    record.volume = static_cast<std::uint64_t>(st.st_dev);
    const std::uint64_t inode = st.st_ino;
    std::memcpy(record.id, &inode, sizeof inode);
    record.size = st.st_size;
    record.accessSeconds = st.st_atim.tv_sec;
    record.accessNanoseconds = st.st_atim.tv_nsec;
    record.writeSeconds = st.st_mtim.tv_sec;
    record.writeNanoseconds = st.st_mtim.tv_nsec;
    record.changeSeconds = st.st_ctim.tv_sec;
    record.changeNanoseconds = st.st_ctim.tv_nsec;
    record.owner = st.st_uid;
    record.group = st.st_gid;
    record.mode = st.st_mode & 07777;
}

} // namespace

bool descriptorRecord(int fd, FileRecord &record) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    fillRecord(st, record);
    return true;
}

bool streamRecord(std::FILE *stream, FileRecord &record) {
    return descriptorRecord(fileno(stream), record);
}

bool namedRecord(const char *name, FileRecord &record) {
    struct stat st;
    if (stat(name, &st) != 0) return false;
    fillRecord(st, record);
    return true;
}

bool sameFile(const FileRecord &a, const FileRecord &b) {
    return a.volume == b.volume && std::memcmp(a.id, b.id, sizeof a.id) == 0;
}

std::int64_t readOffset(std::FILE *stream) {
    return lseek(fileno(stream), 0, SEEK_CUR);
}

bool replacedFile(const char *name, char **target) {
    struct stat link;
    *target = nullptr;
    if (lstat(name, &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    *target = realpath(name, nullptr);
    return *target != nullptr;
}

int createTempFile(char *name) {
    installCleanupHandlers();
    sigset_t previous = blockCleanupSignals();
    int fd = mkstemp(name); // exclusive, owner read and write only
    int createError = errno;
    // A created name is shorter than PATH_MAX, or creating it had failed.
    if (fd >= 0) std::memcpy(pendingTempName, name, std::strlen(name) + 1);
    restoreSignals(previous);
    errno = createError;
    return fd;
}

void removeTempFile(int fd, const char *name) {
    if (fd >= 0) close(fd);
    sigset_t previous = blockCleanupSignals();
    unlink(name);
    pendingTempName[0] = '\0';
    restoreSignals(previous);
}

bool replaceWithTempFile(const char *name, const char *target, std::string &why) {
    sigset_t previous = blockCleanupSignals();
    bool renamed = std::rename(name, target) == 0;
    int renameError = errno;
    if (renamed) pendingTempName[0] = '\0';
    restoreSignals(previous);
    if (!renamed) why = std::strerror(renameError);
    return renamed;
}

// The new file takes the input's owner and group where that is allowed (as
// root, or the group for a member of it). A set-user-ID or set-group-ID bit
// is kept only with the owner or group it was set for: a user's set-user-ID
// program must not become one of whoever ran the overwrite.
bool copyPermissions(int fd, const char *, const FileRecord &input) {
    const auto owner = static_cast<uid_t>(input.owner);
    const auto group = static_cast<gid_t>(input.group);
    // Where the owner cannot be kept the group still may be; what could not
    // be kept shows in the checks below. A file that has them already is
    // not changed again, since a change of owner would clear its
    // security.capability.
    struct stat had;
    const bool kept = fstat(fd, &had) == 0 && had.st_uid == owner && had.st_gid == group;
    if (!kept && fchown(fd, owner, group) != 0 && fchown(fd, static_cast<uid_t>(-1), group) != 0) {
    }
    auto mode = static_cast<mode_t>(input.mode);
    struct stat now;
    bool known = fstat(fd, &now) == 0;
    if (!known || now.st_uid != owner) mode &= static_cast<mode_t>(~S_ISUID);
    if (!known || now.st_gid != group) mode &= static_cast<mode_t>(~S_ISGID);
    return fchmod(fd, mode) == 0;
}

namespace {

bool startsWith(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Every extended attribute of the file at path onto fd; the ACL is one of
// them (system.posix_acl_access), so the group bits follow the ACL's mask
// and group entry as they did in the original. trusted.* and security.*
// are copied where the process may; everything else must be.
bool copyExtendedAttributes(int fd, const char *path) {
    ssize_t size = listxattr(path, nullptr, 0);
    // A file that is gone is reported as such when it is looked at again.
    if (size < 0) return errno == ENOTSUP || errno == ENOSYS || errno == ENOENT;
    std::vector<char> names(static_cast<std::size_t>(size) + 1);
    size = listxattr(path, names.data(), names.size());
    if (size < 0) return false;
    std::vector<char> value;
    for (const char *name = names.data(); name < names.data() + size;
         name += std::strlen(name) + 1) {
        const bool optional = startsWith(name, "trusted.") || startsWith(name, "security.");
        ssize_t length = getxattr(path, name, nullptr, 0);
        if (length >= 0) {
            value.resize(static_cast<std::size_t>(length) + 1);
            length = getxattr(path, name, value.data(), value.size());
        }
        if (length < 0) {
            if (optional) continue;
            return false;
        }
        if (fsetxattr(fd, name, value.data(), static_cast<std::size_t>(length), 0) != 0) {
            if (optional && (errno == EPERM || errno == EACCES || errno == ENOTSUP)) continue;
            return false;
        }
    }
    return true;
}

// The flags of chattr that any owner may set and that make sense on a new
// file (not immutable or append-only, which the rename could not pass).
constexpr int COPIED_FLAGS = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                             FS_NOATIME_FL | FS_DIRSYNC_FL | FS_NOTAIL_FL | FS_JOURNAL_DATA_FL |
                             FS_NOCOW_FL | FS_NOCOMP_FL | FS_PROJINHERIT_FL;

bool copyFileFlags(int fd, const char *path) {
    int source = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (source < 0) return errno == ENOENT;
    int flags = 0;
    const bool known = ioctl(source, FS_IOC_GETFLAGS, &flags) == 0;
    close(source);
    // A file system without flags gives none to copy.
    if (!known || (flags & COPIED_FLAGS) == 0) return true;
    int fresh = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &fresh) != 0) return false;
    fresh = (fresh & ~COPIED_FLAGS) | (flags & COPIED_FLAGS);
    return ioctl(fd, FS_IOC_SETFLAGS, &fresh) == 0;
}

} // namespace

unsigned long newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~static_cast<unsigned long>(mask);
}

const char *keepMetadata(int fd, const char *inputPath, const FileRecord &input) {
    const auto owner = static_cast<uid_t>(input.owner);
    const auto group = static_cast<gid_t>(input.group);
    if (fchown(fd, owner, group) != 0) {
        // Whoever may not give a file away may still keep its group.
        if (fchown(fd, static_cast<uid_t>(-1), group) != 0) {
        }
    }
    struct stat now;
    if (fstat(fd, &now) != 0 || now.st_uid != owner || now.st_gid != group)
        return "its owner or group cannot be kept";
    // After the owner: a change of owner clears security.capability.
    if (!copyExtendedAttributes(fd, inputPath))
        return "its ACL or extended attributes cannot be copied";
    if (!copyFileFlags(fd, inputPath)) return "its file flags cannot be copied";
    return nullptr;
}

bool copyTimes(int fd, const FileRecord &input) {
    struct timespec times[2] = {};
    times[0].tv_sec = static_cast<time_t>(input.accessSeconds);
    times[0].tv_nsec = input.accessNanoseconds;
    times[1].tv_sec = static_cast<time_t>(input.writeSeconds);
    times[1].tv_nsec = input.writeNanoseconds;
    return futimens(fd, times) == 0;
}

bool setFreshFilePermissions(int fd) {
    const mode_t mask = umask(0);
    umask(mask);
    return fchmod(fd, 0666 & ~mask) == 0;
}

int duplicateDescriptor(int fd) {
    return dup(fd);
}

bool moveDescriptor(int from, int to) {
    return dup2(from, to) >= 0;
}

int closeDescriptor(int fd) {
    return close(fd);
}

int syncDescriptor(int fd) {
    return fsync(fd);
}

namespace {

// The descriptor a name stands for: /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N; -1 for any other name.
int namedDescriptor(const char *name) {
    if (!std::strcmp(name, "/dev/stdout")) return STDOUT_FILENO;
    if (!std::strcmp(name, "/dev/stderr")) return STDERR_FILENO;
    const char *digits = nullptr;
    for (const char *prefix : {"/dev/fd/", "/proc/self/fd/"})
        if (!std::strncmp(name, prefix, std::strlen(prefix))) digits = name + std::strlen(prefix);
    if (!digits || !*digits) return -1;
    long n = 0;
    for (const char *p = digits; *p; ++p) {
        if (*p < '0' || *p > '9' || n > 1000000) return -1;
        n = n * 10 + (*p - '0');
    }
    return static_cast<int>(n);
}

} // namespace

bool namesOwnDescriptor(const char *name) {
    return namedDescriptor(name) >= 0;
}

int openOutputDescriptor(const char *name, bool *shared) {
    *shared = false;
    int own = namedDescriptor(name);
    if (own == STDOUT_FILENO) own = originalStdoutDescriptor();
    if (own >= 0) {
        const int fd = dup(own);
        if (fd >= 0) *shared = true;
        return fd;
    }
    return open(name, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
}

int truncateDescriptor(int fd) {
    return ftruncate(fd, 0);
}

void outputRedirected(bool) {}

} // namespace ucv
