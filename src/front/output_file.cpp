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
#include "io/io.h"
#include "platform/platform.h"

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
bool overwriteWouldEmpty(const Options &options) {
    return !options.noConversion && (options.guessOnly || options.noOutput);
}

// Bytes already written to the current output must have reached it before
// the output changes.
bool flushFailed(StdIo &io) {
    const int error = takeStdOutputError(io);
    if (error == 0) return false;
    errno = error;
    return true;
}

bool refuseIrregular(const FileRecord &record, const char *inputName) {
    if (record.regular) return false;
    fileMessage(inputName, "not a regular file; it is left unchanged");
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
int openTempFile(Converter &cv, std::FILE *input, const char *inputName) {
    OutputFileState &o = outputFileState;
    // Taken before the input is read: reading may move its access time.
    if (!streamRecord(input, o.input)) {
        fileError(inputName, errno);
        return -1;
    }
    if (refuseIrregular(o.input, inputName)) return -1;
    if (!replacedFile(inputName, &o.targetName) ||
        !(o.tempName = tempNameBeside(replacedName(inputName)))) {
        fileError(inputName, errno);
        releaseNames();
        return -1;
    }
    o.tempFd = createTempFile(o.tempName);
    if (o.tempFd < 0) {
        fileError(inputName, errno);
        releaseNames();
        return -1;
    }
    flushStdOutput(cv.engine->io);
    o.savedStdout = duplicateDescriptor(STDOUT_DESCRIPTOR);
    if (o.savedStdout < 0 || !moveDescriptor(o.tempFd, STDOUT_DESCRIPTOR)) {
        fileError(inputName, errno);
        if (o.savedStdout >= 0) closeDescriptor(o.savedStdout);
        o.savedStdout = -1;
        discardTempFile();
        releaseNames();
        return -1;
    }
    outputRedirected(cv.options.binaryOutput != 0);
    return 0;
}

// The times go on last, after every byte has been written.
bool copyAttributes(const char *inputName) {
    OutputFileState &o = outputFileState;
    if (const char *why = keepMetadata(o.tempFd, replacedName(inputName), o.input)) {
        fileMessage(inputName, "%s; it is left unchanged", why);
        ++o.kept;
        return false;
    }
    bool copied = true;
    if (!copyPermissions(o.tempFd, o.tempName, o.input)) {
        appendMessage(stderr, "ucv: %s: cannot set the permissions of %s; it is left unchanged\n",
                      displayName(inputName).c_str(), displayName(o.tempName).c_str());
        copied = false;
    }
    if (!copyTimes(o.tempFd, o.input)) {
        appendMessage(stderr, "ucv: %s: cannot set the times of %s; it is left unchanged\n",
                      displayName(inputName).c_str(), displayName(o.tempName).c_str());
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
        const char *reason = std::strerror(errno);
        appendMessage(stderr, "ucv: %s: %s; it is not replaced\n", displayName(inputName).c_str(),
                      reason);
        return false;
    }
    if (unchangedSince(outputFileState.input, now)) return true;
    fileMessage(inputName, "changed during conversion; it is left unchanged");
    return false;
}

// Puts the fresh file over target; says why under reportName when it could not.
bool replaceSaying(const char *name, const char *target, const char *reportName) {
    std::string why;
    if (replaceWithTempFile(name, target, why)) return true;
    fileMessage(reportName, "%s", why.c_str());
    return false;
}

bool renameTempFile(const char *inputName) {
    OutputFileState &o = outputFileState;
    if (replaceSaying(o.tempName, replacedName(inputName), inputName)) return true;
    appendMessage(stderr, "ucv: %s: cannot replace it with %s; it is left unchanged\n",
                  displayName(inputName).c_str(), displayName(o.tempName).c_str());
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
            bool known = std::strcmp(argv[i], "-") == 0 ? streamRecord(stdin, record)
                                                        : namedRecord(argv[i], record);
            if (known) o.inputIds.push_back(record);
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
bool strictOutputBeside(const Options &options, const char *outputName, std::FILE *input, int argc,
                        char **argv, int index, int &result) {
    OutputFileState &o = outputFileState;
    FileRecord existing;
    const bool exists = namedRecord(outputName, existing);
    if (exists && !existing.regular) return false;
    result = -1;
    if (exists && isRunInput(existing, input, argc, argv, index)) {
        fileMessage(outputName, "input file is output file");
        return true;
    }
    if (!(o.tempName = tempNameBeside(outputName)) || (o.tempFd = createTempFile(o.tempName)) < 0) {
        fileError(outputName, errno);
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
        fileError(outputName, errno);
        discardTempFile();
        releaseNames();
        return true;
    }
    o.strictTarget = static_cast<char *>(std::malloc(std::strlen(outputName) + 1));
    if (o.strictTarget) std::strcpy(o.strictTarget, outputName);
    outputRedirected(options.binaryOutput != 0);
    result = 0;
    return true;
}

// Opened without truncating, so that an output that is also an input is
// found before anything of it is lost.
int openOutputFile(const Options &options, const char *outputName, std::FILE *input, int argc,
                   char **argv, int index) {
    bool shared = false;
    int fd = openOutputDescriptor(outputName, &shared);
    if (fd < 0) {
        fileError(outputName, errno);
        return -1;
    }
    FileRecord output;
    bool regular = descriptorRecord(fd, output) && output.regular;
    if (regular && isRunInput(output, input, argc, argv, index)) {
        fileMessage(outputName, "input file is output file");
        closeDescriptor(fd);
        return -1;
    }
    if (regular && !shared && truncateDescriptor(fd) != 0) {
        fileError(outputName, errno);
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
        fileError(outputName, errno);
        closeDescriptor(fd);
        return -1;
    }
    closeDescriptor(fd);
    outputRedirected(options.binaryOutput != 0);
    return 0;
}

} // namespace

bool refuseOverwrite(const Options &options, const char *inputName) {
    FileRecord record;
    // A missing input is reported when it is opened.
    if (overwriteWouldEmpty(options) || !namedRecord(inputName, record)) return false;
    return refuseIrregular(record, inputName);
}

bool readsOwnOutput(const Options &options, std::FILE *input, const char *name) {
    if (overwriteWouldEmpty(options)) return false;
    FileRecord in, out;
    if (!streamRecord(input, in) || !descriptorRecord(STDOUT_DESCRIPTOR, out)) return false;
    if (!out.regular || !sameFile(in, out)) return false;
    // With nothing left to read, nothing written can be read back.
    if (readOffset(input) >= in.size) return false;
    fileMessage(name, "input file is output file");
    return true;
}

int redirectOutput(Converter &cv, std::FILE *input, const char *inputName, int argc, char **argv,
                   int *index) {
    const Options &options = cv.options;
    // Descriptor 1 becomes the fresh file; standard output writes to it as it
    // is, so no reopening by name is needed.
    if (options.overwriteInPlace)
        return overwriteWouldEmpty(options) ? 0 : openTempFile(cv, input, inputName);

    if (flushFailed(cv.engine->io)) {
        std::fprintf(stderr, "ucv: cannot write output: %s\n", std::strerror(errno ? errno : EIO));
        outputFileState.failed = 1;
    }
    const int inputIndex = *index;
    const char *outputName = DEFAULT_OUTPUT_NAME;
    if (argc - *index - 1 == 1) outputName = argv[++*index];
    // Nothing is written under -g and --no-output: no output file is made
    // or emptied.
    if (overwriteWouldEmpty(options)) return 0;
    int result = 0;
    if (options.strict && !namesOwnDescriptor(outputName) &&
        strictOutputBeside(options, outputName, input, argc, argv, inputIndex, result))
        return result;
    return openOutputFile(options, outputName, input, argc, argv, inputIndex);
}

void finishStrictOutput(Converter &cv, const char *inputName, bool lost) {
    OutputFileState &o = outputFileState;
    if (!o.strictTarget) return;
    bool written = !flushFailed(cv.engine->io);
    if (!written) {
        fileMessage(o.strictTarget, "cannot write: %s; it is left as it was",
                    std::strerror(errno ? errno : EIO));
        o.failed = 1;
    } else if (lost) {
        fileMessage(o.strictTarget, "left as it was, since %s lost text",
                    displayName(inputName).c_str());
    }
    if (!written || lost || syncDescriptor(STDOUT_DESCRIPTOR) != 0 ||
        !replaceSaying(o.tempName, o.strictTarget, o.strictTarget)) {
        if (written && !lost) o.failed = 1;
        removeTempFile(-1, o.tempName);
    }
    std::free(o.strictTarget);
    o.strictTarget = nullptr;
    releaseNames();
}

void finishOverwrite(Converter &cv, const char *inputName, bool inputComplete,
                     const char *refusal) {
    OutputFileState &o = outputFileState;
    if (overwriteWouldEmpty(cv.options)) return;
    const int keptBefore = o.kept;
    if (refusal && inputComplete) {
        fileMessage(inputName, "%s; it is left unchanged", refusal);
        ++o.kept;
        inputComplete = false;
    }
    bool written = !flushFailed(cv.engine->io);
    int writeError = errno ? errno : EIO;
    bool restored = moveDescriptor(o.savedStdout, STDOUT_DESCRIPTOR);
    if (!restored)
        std::fprintf(stderr, "ucv: cannot restore standard output: %s\n", std::strerror(errno));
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
        fileMessage(inputName, "cannot write %s: %s; it is left unchanged",
                    displayName(o.tempName).c_str(), std::strerror(writeError));
    if (!complete || !inputUnchanged(inputName) || !renameTempFile(inputName)) {
        discardTempFile();
        // An input kept on purpose is no failure (its status is 2).
        if (o.kept == keptBefore) o.failed = 1;
    }
    releaseNames();
}

} // namespace ucv

namespace ucv {

void passOverOutputName(const Options &options, int argc, int *index) {
    if (options.outputToFile && !options.overwriteInPlace && argc - *index - 1 == 1) ++*index;
}

namespace {

// FILE must not be one of the run's inputs: its new text would be made from
// itself.
bool isInputOfTheRun(const FileRecord &output, int first, int argc, char **argv) {
    FileRecord record;
    if (first == argc) return streamRecord(stdin, record) && sameFile(record, output);
    for (int i = first; i < argc; ++i) {
        bool known = std::strcmp(argv[i], "-") == 0 ? streamRecord(stdin, record)
                                                    : namedRecord(argv[i], record);
        if (known && sameFile(record, output)) return true;
    }
    return false;
}

// Something that is not a regular file (a terminal, a pipe, /dev/null) is
// written as it is; it cannot be replaced.
int openRunOutputAsItIs(const Options &options, const char *outputName) {
    bool shared = false;
    int fd = openOutputDescriptor(outputName, &shared);
    if (fd < 0 || !moveDescriptor(fd, STDOUT_DESCRIPTOR)) {
        fileError(outputName, errno);
        if (fd >= 0) closeDescriptor(fd);
        return -1;
    }
    closeDescriptor(fd);
    outputRedirected(options.binaryOutput != 0);
    return 0;
}

} // namespace

int openRunOutput(const Options &options, const char *outputName, int first, int argc,
                  char **argv) {
    OutputFileState &o = outputFileState;
    if (overwriteWouldEmpty(options)) return 0; // -g, --no-output: FILE is not touched
    // /dev/stdout and its kind: the descriptor as the shell opened it.
    if (namesOwnDescriptor(outputName)) return openRunOutputAsItIs(options, outputName);
    o.runOutputExisted = namedRecord(outputName, o.runOutput);
    if (o.runOutputExisted && isInputOfTheRun(o.runOutput, first, argc, argv)) {
        fileMessage(outputName, "input file is output file");
        return -1;
    }
    if (o.runOutputExisted && !o.runOutput.regular) return openRunOutputAsItIs(options, outputName);
    if (!replacedFile(outputName, &o.targetName) ||
        !(o.tempName = tempNameBeside(replacedName(outputName)))) {
        fileError(outputName, errno);
        releaseNames();
        return -1;
    }
    o.tempFd = createTempFile(o.tempName);
    if (o.tempFd < 0 || !moveDescriptor(o.tempFd, STDOUT_DESCRIPTOR)) {
        fileError(outputName, errno);
        discardTempFile();
        releaseNames();
        return -1;
    }
    outputRedirected(options.binaryOutput != 0);
    o.runOutputName = outputName;
    return 0;
}

int finishRunOutput(int writeError, bool inputsConverted) {
    OutputFileState &o = outputFileState;
    const char *name = o.runOutputName;
    if (!name) return 0;
    o.runOutputName = nullptr;
    bool complete = writeError == 0 && inputsConverted;
    // A file that was there keeps its owner and permissions; a new one gets
    // what the umask gives, as a redirection would make it.
    if (complete && !(o.runOutputExisted ? copyPermissions(o.tempFd, o.tempName, o.runOutput)
                                         : setFreshFilePermissions(o.tempFd))) {
        fileMessage(name, "cannot set the permissions of %s; it is left as it was",
                    displayName(o.tempName).c_str());
        complete = false;
    }
    // On the disk before its name replaces FILE's; a delayed write error
    // shows when the last descriptor of the file is closed.
    if (complete && syncDescriptor(o.tempFd) != 0) writeError = errno;
    if (closeDescriptor(STDOUT_DESCRIPTOR) != 0 && !writeError) writeError = errno;
    if (closeDescriptor(o.tempFd) != 0 && !writeError) writeError = errno;
    o.tempFd = -1;
    if (writeError) {
        fileMessage(name, "%s; it is left as it was", std::strerror(writeError));
        complete = false;
    } else if (!inputsConverted) {
        fileMessage(name, "not every input was converted; it is left as it was");
    }
    if (!complete || !replaceSaying(o.tempName, replacedName(name), name)) {
        discardTempFile();
        releaseNames();
        return -1;
    }
    releaseNames();
    return 0;
}

} // namespace ucv
