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
// -O never truncates a file that is also one of the run's inputs.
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

bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
    if (settings.overwriteInPlace) return overwriteWouldEmpty() ? 0 : openTempFile(inputName);

    if (flushFailed()) {
        std::fprintf(stderr, "ucv: cannot write output: %s\n", std::strerror(errno ? errno : EIO));
        outputFileState.writeFailed = 1;
    }
    const int inputIndex = *index;
    const char *outputName = DEFAULT_OUTPUT_NAME;
    if (argc - *index - 1 == 1) outputName = argv[++*index];
    return openOutputFile(outputName, input, argc, argv, inputIndex);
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
