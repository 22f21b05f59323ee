// The file calls of -O and --overwrite on POSIX. The fresh file is removed
// by a hang-up, interrupt, termination or file-size signal before the
// process dies; signals ignored at start stay ignored (under a file-size
// limit with SIGXFSZ ignored, the write fails instead and is reported).
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "front/front.h"

namespace ucv {

namespace {

constexpr int CLEANUP_SIGNALS[] = {SIGHUP, SIGINT, SIGTERM, SIGXFSZ};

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

void installCleanupHandlers() {
    OutputFileState &o = outputFileState;
    if (o.cleanupHandlersSet) return;
    o.cleanupHandlersSet = true;
    for (int signalNumber : CLEANUP_SIGNALS) {
        struct sigaction current = {};
        if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = removeTempAndDie;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
}

sigset_t blockCleanupSignals() {
    sigset_t block, previous;
    sigemptyset(&block);
    for (int signalNumber : CLEANUP_SIGNALS)
        sigaddset(&block, signalNumber);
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

bool replaceWithTempFile(const char *name, const char *target, const char *reportName) {
    sigset_t previous = blockCleanupSignals();
    bool renamed = std::rename(name, target) == 0;
    int renameError = errno;
    if (renamed) pendingTempName[0] = '\0';
    restoreSignals(previous);
    if (!renamed) {
        fileError(reportName, renameError);
    }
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
    // be kept shows in the checks below.
    if (fchown(fd, owner, group) != 0 && fchown(fd, static_cast<uid_t>(-1), group) != 0) {
    }
    auto mode = static_cast<mode_t>(input.mode);
    struct stat now;
    bool known = fstat(fd, &now) == 0;
    if (!known || now.st_uid != owner) mode &= static_cast<mode_t>(~S_ISUID);
    if (!known || now.st_gid != group) mode &= static_cast<mode_t>(~S_ISGID);
    return fchmod(fd, mode) == 0;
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

int openOutputDescriptor(const char *name) {
    return open(name, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
}

int truncateDescriptor(int fd) {
    return ftruncate(fd, 0);
}

void outputRedirected() {}

} // namespace ucv
