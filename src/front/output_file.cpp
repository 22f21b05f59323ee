// Output to a named file (-O) and in-place overwrite (--overwrite). Both
// redirect standard output per input file; the conversion stages always
// write to standard output.
//
// An overwrite writes the converted text to a fresh file beside the input
// and only then renames it over the input, keeping the input's permission
// bits and time stamps. Two deliberate safety choices: the input is never
// removed before the rename (rename replaces it in one step, so a failure
// leaves the original in place); when the input could not be read to its
// end, the converted text could not be written completely, or nothing is
// written at all (-g, --no-output), the input is kept.
//
// Whatever goes wrong, the input is either left as it was or completely
// converted, and the fresh file does not stay behind: an input that is not
// a regular file is refused; any failure to finish the fresh file (its
// attributes, its rename) keeps the input; an input that changed while it
// was converted (text appended to a log, another file renamed into its
// place) is kept; a hang-up, interrupt, termination or file-size signal
// removes the fresh file before the process dies. A symbolic link stays a
// link: the file it points to is replaced.
// -O never truncates a file that is also one of the run's inputs.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/engine.h"
#include "front/front.h"
#include "win/win.h"

namespace ucv {

OutputFileState outputFileState;

namespace {

constexpr const char *DEFAULT_OUTPUT_NAME = "ucv.out";
// The fresh file's name: the template takes the place of the input's last
// path component, so the name never needs more than the input's name plus
// the template and its NUL.
constexpr char TEMP_TEMPLATE[] = "ntXXXXXX";
constexpr std::size_t TEMP_NAME_SLACK = sizeof TEMP_TEMPLATE;

// The signals that end a run while a fresh file exists. Those ignored at
// start stay ignored: under a file-size limit with SIGXFSZ ignored, the
// write fails instead and is reported.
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

// Under -g and --no-output nothing is written, so there is nothing to put in
// place of an input: it must stay as it is (-t still copies, and writes).
bool overwriteWouldEmpty() {
    return !settings.noConversion && (settings.guessOnly || settings.noOutput);
}

// Bytes already written to the current output must have reached it before
// the output changes.
bool flushFailed() {
    const int error = takeStdOutputError();
    if (error == 0) return false;
    errno = error;
    return true;
}

bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool refuseIrregular(const struct stat &st, const char *inputName) {
    if (S_ISREG(st.st_mode)) return false;
    std::fprintf(stderr, "ucv: %s is not a regular file; it is left unchanged\n", inputName);
    return true;
}

// The file the overwrite replaces: the input, or the file a symbolic link
// points to.
const char *replacedName(const char *inputName) {
    return outputFileState.targetName ? outputFileState.targetName : inputName;
}

void releaseNames() {
    OutputFileState &o = outputFileState;
    std::free(o.tempName);
    o.tempName = nullptr;
    std::free(o.targetName);
    o.targetName = nullptr;
}

void discardTempFile() {
    OutputFileState &o = outputFileState;
    if (o.tempFd >= 0) close(o.tempFd);
    o.tempFd = -1;
    sigset_t previous = blockCleanupSignals();
    unlink(o.tempName);
    pendingTempName[0] = '\0';
    restoreSignals(previous);
}

// Creates the temporary file beside the file to be replaced and points
// descriptor 1 at it.
int openTempFile(std::FILE *input, const char *inputName) {
    OutputFileState &o = outputFileState;
    // Taken before the input is read: reading may move its access time.
    if (fstat(fileno(input), &o.inputStat) != 0) {
        std::perror(inputName);
        return -1;
    }
    if (refuseIrregular(o.inputStat, inputName)) return -1;
    struct stat link;
    if (lstat(inputName, &link) == 0 && S_ISLNK(link.st_mode)) {
        o.targetName = realpath(inputName, nullptr);
        if (!o.targetName) {
            std::perror(inputName);
            return -1;
        }
    }
    const char *target = replacedName(inputName);
    std::size_t length = std::strlen(target);
    o.tempName = static_cast<char *>(std::malloc(length + TEMP_NAME_SLACK));
    if (!o.tempName) {
        std::perror(inputName);
        releaseNames();
        return -1;
    }
    std::memcpy(o.tempName, target, length + 1);
    char *cut = o.tempName;
    for (char *p = o.tempName; *p; ++p)
        if (*p == '/' || *p == '\\') cut = p + 1;
    std::strcpy(cut, TEMP_TEMPLATE);

    installCleanupHandlers();
    sigset_t previous = blockCleanupSignals();
    o.tempFd = mkstemp(o.tempName); // exclusive, owner read and write only
    int createError = errno;
    // A created name is shorter than PATH_MAX, or creating it had failed.
    if (o.tempFd >= 0) std::memcpy(pendingTempName, o.tempName, std::strlen(o.tempName) + 1);
    restoreSignals(previous);
    if (o.tempFd < 0) {
        errno = createError;
        std::perror(inputName);
        releaseNames();
        return -1;
    }
    flushStdOutput();
    o.savedStdout = dup(STDOUT_FILENO);
    if (o.savedStdout < 0 || dup2(o.tempFd, STDOUT_FILENO) < 0) {
        std::perror(inputName);
        if (o.savedStdout >= 0) close(o.savedStdout);
        o.savedStdout = -1;
        discardTempFile();
        releaseNames();
        return -1;
    }
    return 0;
}

// The new file takes the input's owner and group where that is allowed (as
// root, or the group for a member of it). A set-user-ID or set-group-ID bit
// is kept only with the owner or group it was set for: a user's set-user-ID
// program must not become one of whoever ran the overwrite.
bool copyAttributes() {
    OutputFileState &o = outputFileState;
    const struct stat &in = o.inputStat;
    // Where the owner cannot be kept the group still may be; what could not
    // be kept shows in the checks below.
    if (fchown(o.tempFd, in.st_uid, in.st_gid) != 0 &&
        fchown(o.tempFd, static_cast<uid_t>(-1), in.st_gid) != 0) {
    }
    mode_t mode = in.st_mode & 07777;
    struct stat now;
    bool known = fstat(o.tempFd, &now) == 0;
    if (!known || now.st_uid != in.st_uid) mode &= static_cast<mode_t>(~S_ISUID);
    if (!known || now.st_gid != in.st_gid) mode &= static_cast<mode_t>(~S_ISGID);
    bool copied = true;
    if (fchmod(o.tempFd, mode) != 0) {
        appendMessage(stderr, "Can't set permission %s\n", o.tempName);
        copied = false;
    }
    const struct timespec times[2] = {in.st_atim, in.st_mtim};
    if (futimens(o.tempFd, times) != 0) {
        appendMessage(stderr, "Can't set timestamp %s\n", o.tempName);
        copied = false;
    }
    return copied;
}

// Text added to the input while it was converted (a growing log) would be
// lost by the rename, and so would a file put in its place.
bool inputUnchanged(const char *inputName) {
    const struct stat &then = outputFileState.inputStat;
    struct stat now;
    if (stat(replacedName(inputName), &now) != 0) {
        appendMessage(stderr, "Can't stat %s\n", inputName);
        return false;
    }
    if (sameFile(now, then) && now.st_size == then.st_size &&
        now.st_mtim.tv_sec == then.st_mtim.tv_sec && now.st_mtim.tv_nsec == then.st_mtim.tv_nsec)
        return true;
    std::fprintf(stderr, "ucv: %s changed during conversion; it is left unchanged\n", inputName);
    return false;
}

bool renameTempFile(const char *inputName) {
    OutputFileState &o = outputFileState;
    sigset_t previous = blockCleanupSignals();
    bool renamed = std::rename(o.tempName, replacedName(inputName)) == 0;
    int renameError = errno;
    if (renamed) pendingTempName[0] = '\0';
    restoreSignals(previous);
    if (!renamed) {
        errno = renameError;
        std::perror(inputName);
        appendMessage(stderr, "Can't rename %s to %s\n", o.tempName, inputName);
    }
    return renamed;
}

// Every file argument is an input except the last of two or more, which
// names the output. Their identities are taken at the first redirection,
// which comes with the first file argument.
bool isRunInput(const struct stat &output, std::FILE *input, int argc, char **argv, int index) {
    OutputFileState &o = outputFileState;
    if (!o.inputIdsTaken) {
        o.inputIdsTaken = true;
        int end = argc - index >= 2 ? argc - 1 : argc;
        for (int i = index; i < end; ++i) {
            struct stat st;
            if (stat(argv[i], &st) == 0) o.inputIds.push_back({st.st_dev, st.st_ino});
        }
    }
    struct stat current;
    if (fstat(fileno(input), &current) == 0 && sameFile(current, output)) return true;
    for (const FileId &id : o.inputIds)
        if (id.dev == output.st_dev && id.ino == output.st_ino) return true;
    return false;
}

// Opened without truncating, so that an output that is also an input is
// found before anything of it is lost.
int openOutputFile(const char *outputName, std::FILE *input, int argc, char **argv, int index) {
    int fd = open(outputName, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
    if (fd < 0) {
        std::perror(outputName);
        return -1;
    }
    struct stat st;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && isRunInput(st, input, argc, argv, index)) {
        std::fprintf(stderr, "ucv: %s: input file is output file\n", outputName);
        close(fd);
        return -1;
    }
    if ((regular && ftruncate(fd, 0) != 0) || dup2(fd, STDOUT_FILENO) < 0) {
        std::perror(outputName);
        close(fd);
        return -1;
    }
    close(fd);
    return 0;
}

} // namespace

bool refuseOverwrite(const char *inputName) {
    struct stat st;
    // A missing input is reported when it is opened.
    if (overwriteWouldEmpty() || stat(inputName, &st) != 0) return false;
    return refuseIrregular(st, inputName);
}

bool readsOwnOutput(std::FILE *input, const char *name) {
    if (overwriteWouldEmpty()) return false;
    struct stat in, out;
    if (fstat(fileno(input), &in) != 0 || fstat(STDOUT_FILENO, &out) != 0) return false;
    if (!S_ISREG(out.st_mode) || !sameFile(in, out)) return false;
    // With nothing left to read, nothing written can be read back.
    if (lseek(fileno(input), 0, SEEK_CUR) >= in.st_size) return false;
    std::fprintf(stderr, "ucv: %s: input file is output file\n", name);
    return true;
}

int redirectOutput(std::FILE *input, const char *inputName, int argc, char **argv, int *index) {
    // Descriptor 1 becomes the fresh file; standard output writes to it as it
    // is, so no reopening by name is needed.
    if (settings.overwriteInPlace)
        return overwriteWouldEmpty() ? 0 : openTempFile(input, inputName);

    if (flushFailed()) {
        std::fprintf(stderr, "ucv: cannot write output: %s\n", std::strerror(errno ? errno : EIO));
        outputFileState.failed = 1;
    }
    const int inputIndex = *index;
    const char *outputName = DEFAULT_OUTPUT_NAME;
    if (argc - *index - 1 == 1) outputName = argv[++*index];
    return openOutputFile(outputName, input, argc, argv, inputIndex);
}

void finishOverwrite(const char *inputName, bool inputComplete) {
    OutputFileState &o = outputFileState;
    if (overwriteWouldEmpty()) return;
    bool written = !flushFailed();
    int writeError = errno ? errno : EIO;
    bool restored = dup2(o.savedStdout, STDOUT_FILENO) >= 0;
    if (!restored) std::perror("dup2");
    close(o.savedStdout);
    o.savedStdout = -1;

    bool complete = written && restored && inputComplete && copyAttributes();
    // The new text must be on the disk before its name replaces the input's,
    // or a crash soon after the rename could leave an empty file behind.
    if (complete && fsync(o.tempFd) != 0) {
        written = complete = false;
        writeError = errno;
    }
    if (close(o.tempFd) != 0 && written) { // a delayed write error shows here
        written = complete = false;
        writeError = errno;
    }
    o.tempFd = -1;
    if (!written)
        std::fprintf(stderr, "ucv: cannot write %s: %s; %s is left unchanged\n", o.tempName,
                     std::strerror(writeError), inputName);
    if (!complete || !inputUnchanged(inputName) || !renameTempFile(inputName)) {
        discardTempFile();
        o.failed = 1;
    }
    releaseNames();
}

} // namespace ucv
