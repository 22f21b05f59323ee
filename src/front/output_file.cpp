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
#include <cerrno>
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
constexpr const char *TEMP_TEMPLATE = "ntXXXXXX";
constexpr std::size_t TEMP_NAME_SLACK = 14; // ".ucvtmpXXXXXX" and the NUL

// Creates the temporary file in the input's directory and points
// descriptor 1 at it.
int openTempFile(const char *inputName) {
    OutputFileState &o = outputFileState;
    // Taken before the input is read: reading may move its access time.
    o.inputStatOk = stat(inputName, &o.inputStat) == 0;
    std::size_t length = std::strlen(inputName);
    o.tempName = static_cast<char *>(std::malloc(length + TEMP_NAME_SLACK));
    if (!o.tempName) {
        std::perror(inputName);
        return -1;
    }
    std::memcpy(o.tempName, inputName, length + 1);
    char *cut = o.tempName;
    for (char *p = o.tempName; *p; ++p)
        if (*p == '/' || *p == '\\') cut = p + 1;
    std::strcpy(cut, TEMP_TEMPLATE);
    o.tempFd = mkstemp(o.tempName); // exclusive, owner read and write only
    if (o.tempFd < 0) {
        std::perror(inputName);
        return -1;
    }
    std::fflush(stdout);
    o.savedStdout = dup(STDOUT_FILENO);
    if (o.savedStdout < 0 || dup2(o.tempFd, STDOUT_FILENO) < 0) {
        std::perror(inputName);
        return -1;
    }
    return 0;
}

// Under -g and --no-output nothing is written, so there is nothing to put in
// place of an input: it must stay as it is (-t still copies, and writes).
bool overwriteWouldEmpty() {
    return !settings.noConversion && (settings.guessOnly || settings.noOutput);
}

// Bytes already written to the current output must have reached it before
// the output changes.
bool flushFailed() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return false;
    std::clearerr(stdout);
    return true;
}

} // namespace

int redirectOutput(const char *inputName, int argc, char **argv, int *index) {
    // Descriptor 1 becomes the fresh file; standard output writes to it as it
    // is, so no reopening by name is needed.
    if (settings.overwriteInPlace) return overwriteWouldEmpty() ? 0 : openTempFile(inputName);

    if (flushFailed()) {
        std::fprintf(stderr, "ucv: cannot write output: %s\n", std::strerror(errno ? errno : EIO));
        outputFileState.writeFailed = 1;
    }
    const char *outputName = DEFAULT_OUTPUT_NAME;
    if (argc - *index - 1 == 1) outputName = argv[++*index];
    if (!std::freopen(outputName, "w", stdout)) {
        std::perror(outputName);
        return -1;
    }
    return 0;
}

void finishOverwrite(const char *inputName, bool inputComplete) {
    OutputFileState &o = outputFileState;
    if (overwriteWouldEmpty()) return;
    bool incomplete = flushFailed();
    int writeError = errno ? errno : EIO;
    close(o.tempFd);
    o.tempFd = -1;
    if (dup2(o.savedStdout, STDOUT_FILENO) < 0) std::perror("dup2");
    close(o.savedStdout);
    o.savedStdout = -1;

    if (incomplete || !inputComplete) {
        if (incomplete)
            std::fprintf(stderr, "ucv: cannot write %s: %s; %s is left unchanged\n", o.tempName,
                         std::strerror(writeError), inputName);
        unlink(o.tempName);
        o.writeFailed = 1;
    } else {
        if (!o.inputStatOk) {
            appendMessage(stderr, "Can't stat %s\n", inputName);
        } else {
            if (chmod(o.tempName, o.inputStat.st_mode & 07777) != 0)
                appendMessage(stderr, "Can't set permission %s\n", o.tempName);
            const struct timespec times[2] = {o.inputStat.st_atim, o.inputStat.st_mtim};
            if (utimensat(AT_FDCWD, o.tempName, times, 0) != 0)
                appendMessage(stderr, "Can't set timestamp %s\n", o.tempName);
        }
        if (std::rename(o.tempName, inputName) != 0) {
            std::perror(inputName);
            appendMessage(stderr, "Can't rename %s to %s\n", o.tempName, inputName);
        }
    }
    std::free(o.tempName);
    o.tempName = nullptr;
}

} // namespace ucv
