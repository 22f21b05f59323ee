// Output to a named file (-O) and in-place overwrite (--overwrite). Both
// redirect standard output per input file; the conversion stages always
// write to standard output. The file calls are the platform's
// (file_layer.h); the flow, and what it guarantees, is the same everywhere.
//
// An overwrite writes the converted text to a fresh file beside the input
// and only then moves it over the input in one step, keeping the input's
// permissions (POSIX: owner, group and permission bits; Windows: the
// read-only, hidden, system and archive attributes) and time stamps. The
// input is never removed before the move, so a failure leaves the original
// in place; when the input could not be read to its end, the converted text
// could not be written completely, or nothing is written at all (-g,
// --no-output), the input is kept.
//
// Whatever goes wrong, the input is either left as it was or completely
// converted, and the fresh file does not stay behind: an input that is not
// a regular file is refused; any failure to finish the fresh file (its
// attributes, its move) keeps the input; an input that changed while it was
// converted (text appended to a log, another file renamed into its place)
// is kept. On POSIX a hang-up, interrupt, termination or file-size signal
// removes the fresh file before the process dies (a windowed Windows
// program gets no such signals), and a symbolic link stays a link: the file
// it points to is replaced. On Windows the link itself is replaced.
// -O never truncates a file that is also one of the run's inputs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "front/front.h"
#include "win/win.h"

namespace ucv {

OutputFileState outputFileState;

namespace {

constexpr const char *DEFAULT_OUTPUT_NAME = "ucv.out";
// The fresh file's name: the template takes the place of the last path
// component of the file it replaces, so the name never needs more than that
// file's name plus the template and its NUL.
constexpr char TEMP_TEMPLATE[] = "ntXXXXXX";
constexpr std::size_t TEMP_NAME_SLACK = sizeof TEMP_TEMPLATE;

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

bool refuseIrregular(const FileRecord &record, const char *inputName) {
    if (record.regular) return false;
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
    removeTempFile(o.tempFd, o.tempName);
    o.tempFd = -1;
}

// The template beside the file to be replaced, in a new string.
char *tempNameBeside(const char *target) {
    std::size_t length = std::strlen(target);
    char *name = static_cast<char *>(std::malloc(length + TEMP_NAME_SLACK));
    if (!name) return nullptr;
    std::memcpy(name, target, length + 1);
    char *cut = name;
    for (char *p = name; *p; ++p)
        if (*p == '/' || *p == '\\') cut = p + 1;
    std::strcpy(cut, TEMP_TEMPLATE);
    return name;
}

// Creates the temporary file beside the file to be replaced and points
// descriptor 1 at it.
int openTempFile(std::FILE *input, const char *inputName) {
    OutputFileState &o = outputFileState;
    // Taken before the input is read: reading may move its access time.
    if (!streamRecord(input, o.input)) {
        std::perror(inputName);
        return -1;
    }
    if (refuseIrregular(o.input, inputName)) return -1;
    if (!replacedFile(inputName, &o.targetName) ||
        !(o.tempName = tempNameBeside(replacedName(inputName)))) {
        std::perror(inputName);
        releaseNames();
        return -1;
    }
    o.tempFd = createTempFile(o.tempName);
    if (o.tempFd < 0) {
        std::perror(inputName);
        releaseNames();
        return -1;
    }
    flushStdOutput();
    o.savedStdout = duplicateDescriptor(STDOUT_DESCRIPTOR);
    if (o.savedStdout < 0 || !moveDescriptor(o.tempFd, STDOUT_DESCRIPTOR)) {
        std::perror(inputName);
        if (o.savedStdout >= 0) closeDescriptor(o.savedStdout);
        o.savedStdout = -1;
        discardTempFile();
        releaseNames();
        return -1;
    }
    outputRedirected();
    return 0;
}

// The times go on last, after every byte has been written.
bool copyAttributes(const char *inputName) {
    OutputFileState &o = outputFileState;
    if (const char *why = keepMetadata(o.tempFd, replacedName(inputName), o.input)) {
        std::fprintf(stderr, "ucv: %s: %s; it is left unchanged\n", inputName, why);
        o.kept = 1;
        return false;
    }
    bool copied = true;
    if (!copyPermissions(o.tempFd, o.tempName, o.input)) {
        appendMessage(stderr, "Can't set permission %s\n", o.tempName);
        copied = false;
    }
    if (!copyTimes(o.tempFd, o.input)) {
        appendMessage(stderr, "Can't set timestamp %s\n", o.tempName);
        copied = false;
    }
    return copied;
}

// Same file, size, modification and status-change times: nothing was
// written to it.
bool unchangedSince(const FileRecord &then, const FileRecord &now) {
    return sameFile(now, then) && now.size == then.size && now.writeSeconds == then.writeSeconds &&
           now.writeNanoseconds == then.writeNanoseconds &&
           now.changeSeconds == then.changeSeconds &&
           now.changeNanoseconds == then.changeNanoseconds;
}

// Text added to the input while it was converted (a growing log) would be
// lost by the move, and so would a file put in its place.
bool inputUnchanged(const char *inputName) {
    FileRecord now;
    if (!namedRecord(replacedName(inputName), now)) {
        appendMessage(stderr, "Can't stat %s\n", inputName);
        return false;
    }
    if (unchangedSince(outputFileState.input, now)) return true;
    std::fprintf(stderr, "ucv: %s changed during conversion; it is left unchanged\n", inputName);
    return false;
}

bool renameTempFile(const char *inputName) {
    OutputFileState &o = outputFileState;
    if (replaceWithTempFile(o.tempName, replacedName(inputName), inputName)) return true;
    appendMessage(stderr, "Can't rename %s to %s\n", o.tempName, inputName);
    return false;
}

// Every file argument is an input except the last of two or more, which
// names the output. Their identities are taken at the first redirection,
// which comes with the first file argument.
bool isRunInput(const FileRecord &output, std::FILE *input, int argc, char **argv, int index) {
    OutputFileState &o = outputFileState;
    if (!o.inputIdsTaken) {
        o.inputIdsTaken = true;
        int end = argc - index >= 2 ? argc - 1 : argc;
        for (int i = index; i < end; ++i) {
            FileRecord record;
            if (namedRecord(argv[i], record)) o.inputIds.push_back(record);
        }
    }
    FileRecord current;
    if (streamRecord(input, current) && sameFile(current, output)) return true;
    for (const FileRecord &record : o.inputIds)
        if (sameFile(record, output)) return true;
    return false;
}

// -O under --strict: a fresh file beside the output takes the text, so
// that an input that loses anything leaves the output as it was. False
// when the output is no regular file (it is written as it is).
bool strictOutputBeside(const char *outputName, std::FILE *input, int argc, char **argv, int index,
                        int &result) {
    OutputFileState &o = outputFileState;
    FileRecord existing;
    const bool exists = namedRecord(outputName, existing);
    if (exists && !existing.regular) return false;
    result = -1;
    if (exists && isRunInput(existing, input, argc, argv, index)) {
        std::fprintf(stderr, "ucv: %s: input file is output file\n", outputName);
        return true;
    }
    if (!(o.tempName = tempNameBeside(outputName)) || (o.tempFd = createTempFile(o.tempName)) < 0) {
        std::perror(outputName);
        releaseNames();
        return true;
    }
    FileRecord record;
    if (exists) {
        record = existing;
    } else {
        descriptorRecord(o.tempFd, record);
        record.mode = newFileMode();
    }
    if (!copyPermissions(o.tempFd, o.tempName, record) ||
        (closeDescriptor(STDOUT_DESCRIPTOR) != 0 && errno != EBADF) ||
        !moveDescriptor(o.tempFd, STDOUT_DESCRIPTOR)) {
        std::perror(outputName);
        discardTempFile();
        releaseNames();
        return true;
    }
    o.strictTarget = static_cast<char *>(std::malloc(std::strlen(outputName) + 1));
    if (o.strictTarget) std::strcpy(o.strictTarget, outputName);
    outputRedirected();
    result = 0;
    return true;
}

// Opened without truncating, so that an output that is also an input is
// found before anything of it is lost.
int openOutputFile(const char *outputName, std::FILE *input, int argc, char **argv, int index) {
    bool shared = false;
    int fd = openOutputDescriptor(outputName, &shared);
    if (fd < 0) {
        std::perror(outputName);
        return -1;
    }
    FileRecord output;
    bool regular = descriptorRecord(fd, output) && output.regular;
    if (regular && isRunInput(output, input, argc, argv, index)) {
        std::fprintf(stderr, "ucv: %s: input file is output file\n", outputName);
        closeDescriptor(fd);
        return -1;
    }
    if (regular && !shared && truncateDescriptor(fd) != 0) {
        std::perror(outputName);
        closeDescriptor(fd);
        return -1;
    }
    // Closed here rather than by dup2, which would drop a write error that
    // shows only when the previous output file is closed (a network file
    // system, a quota).
    if (closeDescriptor(STDOUT_DESCRIPTOR) != 0 && errno != EBADF) {
        std::fprintf(stderr, "ucv: cannot write output: %s\n", std::strerror(errno));
        outputFileState.failed = 1;
    }
    if (!moveDescriptor(fd, STDOUT_DESCRIPTOR)) {
        std::perror(outputName);
        closeDescriptor(fd);
        return -1;
    }
    closeDescriptor(fd);
    outputRedirected();
    return 0;
}

} // namespace

bool refuseOverwrite(const char *inputName) {
    FileRecord record;
    // A missing input is reported when it is opened.
    if (overwriteWouldEmpty() || !namedRecord(inputName, record)) return false;
    return refuseIrregular(record, inputName);
}

bool readsOwnOutput(std::FILE *input, const char *name) {
    if (overwriteWouldEmpty()) return false;
    FileRecord in, out;
    if (!streamRecord(input, in) || !descriptorRecord(STDOUT_DESCRIPTOR, out)) return false;
    if (!out.regular || !sameFile(in, out)) return false;
    // With nothing left to read, nothing written can be read back.
    if (readOffset(input) >= in.size) return false;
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
    // Nothing is written under -g and --no-output: no output file is made
    // or emptied.
    if (overwriteWouldEmpty()) return 0;
    int result = 0;
    if (settings.strict && !namesOwnDescriptor(outputName) &&
        strictOutputBeside(outputName, input, argc, argv, inputIndex, result))
        return result;
    return openOutputFile(outputName, input, argc, argv, inputIndex);
}

void finishStrictOutput(const char *inputName, bool lost) {
    OutputFileState &o = outputFileState;
    if (!o.strictTarget) return;
    bool written = !flushFailed();
    if (!written) {
        std::fprintf(stderr, "ucv: cannot write %s: %s; it is left as it was\n", o.strictTarget,
                     std::strerror(errno ? errno : EIO));
        o.failed = 1;
    } else if (lost) {
        std::fprintf(stderr, "ucv: %s: left as it was, since %s lost text\n", o.strictTarget,
                     inputName);
    }
    if (!written || lost || syncDescriptor(STDOUT_DESCRIPTOR) != 0 ||
        !replaceWithTempFile(o.tempName, o.strictTarget, o.strictTarget)) {
        if (written && !lost) o.failed = 1;
        removeTempFile(-1, o.tempName);
    }
    std::free(o.strictTarget);
    o.strictTarget = nullptr;
    releaseNames();
}

void finishOverwrite(const char *inputName, bool inputComplete, const char *refusal) {
    OutputFileState &o = outputFileState;
    if (overwriteWouldEmpty()) return;
    const int keptBefore = o.kept;
    if (refusal && inputComplete) {
        std::fprintf(stderr, "ucv: %s: %s; it is left unchanged\n", inputName, refusal);
        o.kept = 1;
        inputComplete = false;
    }
    bool written = !flushFailed();
    int writeError = errno ? errno : EIO;
    bool restored = moveDescriptor(o.savedStdout, STDOUT_DESCRIPTOR);
    if (!restored) std::perror("dup2");
    closeDescriptor(o.savedStdout);
    o.savedStdout = -1;

    bool complete = written && restored && inputComplete && copyAttributes(inputName);
    // The new text must be on the disk before its name replaces the input's,
    // or a crash soon after the move could leave an empty file behind.
    if (complete && syncDescriptor(o.tempFd) != 0) {
        written = complete = false;
        writeError = errno;
    }
    if (closeDescriptor(o.tempFd) != 0 && written) { // a delayed write error shows here
        written = complete = false;
        writeError = errno;
    }
    o.tempFd = -1;
    if (!written)
        std::fprintf(stderr, "ucv: cannot write %s: %s; %s is left unchanged\n", o.tempName,
                     std::strerror(writeError), inputName);
    if (!complete || !inputUnchanged(inputName) || !renameTempFile(inputName)) {
        discardTempFile();
        // An input kept on purpose is no failure (its status is 2).
        if (o.kept == keptBefore) o.failed = 1;
    }
    releaseNames();
}

} // namespace ucv
