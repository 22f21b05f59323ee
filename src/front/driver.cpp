// The per-file driver: options first, then standard input or each named
// file in turn, converted (or copied under -t) to standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "front/front.h"
#include "io/io.h"
#include "platform/platform.h"

namespace ucv {

namespace {

// The name under which messages speak of standard input.
constexpr const char *STANDARD_INPUT = "standard input";

// Returns false, after saying why, when the input could not be read to its
// end: a read error must not pass for the end of the text. Its guess would
// rest on part of the input, so none is reported.
bool convertOrCopy(std::FILE *stream, const char *name, const char *reportName) {
    if (settings.noConversion) {
        if (stream) passThrough(stream);
    } else {
        static const unsigned char nothing[1] = {};
        if (stream)
            convertStream(stream);
        else
            convertMemory(nothing, 0); // a second "-": standard input has ended
        if (settings.guessOnly && !stdIo.inError) guessReport(reportName);
    }
    if (!stdIo.inError) return true;
    fileError(name, stdIo.inError);
    return false;
}

// A failed write must not end as success: the last buffered bytes are
// written here, and any error seen on the way (also on the guess report of
// -g) is reported. --output's file replaces FILE only when nothing failed.
int finishOutput(bool inputsConverted) {
    int error = flushStdOutput();
    if (settings.outputToFile && std::fclose(stdout) != 0 && !error) error = errno ? errno : EIO;
    if (!error) error = alertWriteError();
    const bool runOutput = outputFileState.runOutputName != nullptr;
    if (error && !runOutput)
        std::fprintf(stderr, "ucv: cannot write output: %s\n", std::strerror(error));
    if (finishRunOutput(error, inputsConverted) != 0 || error) return -1;
    return outputFileState.failed || !inputsConverted ? -1 : 0;
}

int unknownOption(const char *argument) {
    std::fprintf(stderr, "ucv: unknown option '%s'\n", displayName(argument).c_str());
    std::fprintf(stderr, "ucv: try 'ucv --help' for the options\n");
    return 1;
}

// Why --overwrite must keep an input as it is, or null: the input is no
// text, or its conversion lost something and --lossy does not allow that.
const char *overwriteRefusal() {
    if (settings.noConversion) return nullptr;
    if (inputIsBinary()) return "it is not text";
    if (inputLost() && !settings.lossy) return "its conversion would lose text (--lossy allows it)";
    return nullptr;
}

// Under --overwrite, for each file argument: whether an earlier argument
// names the same file (also through another path, a link or a bind
// mount). Taken before any file is replaced, since a replaced file is a
// new one.
std::vector<bool> namedBefore(int first, int argc, char **argv) {
    std::vector<bool> repeated(static_cast<std::size_t>(argc - first), false);
    std::vector<FileRecord> records(repeated.size());
    std::vector<bool> known(repeated.size(), false);
    for (std::size_t i = 0; i < repeated.size(); ++i) {
        known[i] = namedRecord(argv[first + static_cast<int>(i)], records[i]);
        for (std::size_t j = 0; known[i] && j < i && !repeated[i]; ++j)
            repeated[i] = known[j] && sameFile(records[j], records[i]);
    }
    return repeated;
}

// -g writes nothing, so it loses nothing either; -t converts nothing.
bool reportsLoss() {
    return !settings.noConversion && !settings.guessOnly;
}

// 255 (-1) for a failed input or output wins over 2 for a loss under
// --strict or an input --overwrite kept.
int exitStatus(int result) {
    if (result != 0) return result;
    if (settings.strict && reportsLoss() && lossState.anyLoss) return 2;
    return outputFileState.kept ? 2 : 0;
}

// One named input, "-" for standard input. Returns false when it was
// skipped (it cannot be opened, is a directory, or is refused) or could not
// be read to its end; the run goes on with the next one.
bool convertNamed(const char *name, const char *reportName, bool &stdinTaken, int argc, char **argv,
                  int *index) {
    beginInputFile();
    const bool isStdin = std::strcmp(name, "-") == 0;
    const char *messageName = isStdin ? STANDARD_INPUT : name;
    if (isStdin && settings.overwriteInPlace) {
        fileMessage(messageName, "cannot be overwritten (a file named \"-\" is ./-)");
        return false;
    }
    if (settings.overwriteInPlace && refuseOverwrite(name)) return false;
    std::FILE *stream = isStdin ? stdin : std::fopen(name, "r");
    if (!stream) {
        fileError(name, errno);
        passOverOutputName(argc, index);
        return false;
    }
    if (isDirectoryStream(stream)) {
        fileError(messageName, EISDIR);
        if (!isStdin) std::fclose(stream);
        passOverOutputName(argc, index);
        return false;
    }
    if (settings.outputToFile ? redirectOutput(stream, messageName, argc, argv, index) != 0
                              : readsOwnOutput(stream, messageName)) {
        if (!isStdin) std::fclose(stream);
        return false;
    }
    if (settings.binaryOutput) setBinaryMode(stream);
    // Standard input is read once: a second "-" finds it at its end.
    bool complete =
        convertOrCopy(isStdin && stdinTaken ? nullptr : stream, messageName, reportName);
    if (isStdin)
        stdinTaken = true;
    else
        std::fclose(stream);
    if (reportsLoss()) reportLoss(messageName);
    if (settings.overwriteInPlace)
        finishOverwrite(name, complete, overwriteRefusal());
    else if (settings.outputToFile)
        finishStrictOutput(messageName, inputLost() || !complete);
    return complete;
}

} // namespace

int passThrough(std::FILE *stream) {
    attachInputStream(stream);
    for (int c; (c = pipeline.getByte(stream)) != END_OF_INPUT;)
        pipeline.putByte(c);
    return 1;
}

int main(int argc, char **argv) {
    int next = 1;
    // A lone "-" is standard input: the first file argument. After "--"
    // every argument is a file name, also one that begins with "-".
    while (next < argc && argv[next][0] == '-' && argv[next][1] != '\0' &&
           !optionState.optionsEnded) {
        parseOption(argv[next++]);
        if (optionState.unknownOption) return unknownOption(optionState.unknownOption);
    }
    if (const char *output = optionState.outputName) {
        if (!*output) {
            std::fprintf(stderr, "ucv: --output= needs a file name\n");
            return 1;
        }
        if (settings.outputToFile) {
            std::fprintf(stderr, "ucv: --output cannot be used with -O or --overwrite\n");
            return 1;
        }
    }

    if (settings.binaryOutput) setBinaryMode(stdout);
    setStdOutputUnbuffered(settings.unbuffered != 0);
    if (optionState.outputName && openRunOutput(optionState.outputName, next, argc, argv) != 0)
        return -1;

    if (next == argc) {
        if (readsOwnOutput(stdin, STANDARD_INPUT)) return finishOutput(false);
        if (settings.binaryOutput) setBinaryMode(stdin);
        bool complete = convertOrCopy(stdin, STANDARD_INPUT, nullptr);
        if (reportsLoss()) reportLoss(STANDARD_INPUT);
        return exitStatus(finishOutput(complete));
    }

    const int fileCount = argc - next;
    const int firstFile = next;
    const std::vector<bool> repeated =
        settings.overwriteInPlace ? namedBefore(next, argc, argv) : std::vector<bool>{};
    bool converted = true;
    bool stdinTaken = false;
    for (; next < argc; ++next) {
        const char *name = argv[next];
        if (settings.overwriteInPlace && repeated[static_cast<std::size_t>(next - firstFile)])
            continue;
        if (!convertNamed(name, fileCount > 1 ? name : nullptr, stdinTaken, argc, argv, &next))
            converted = false;
    }
    return exitStatus(finishOutput(converted));
}

} // namespace ucv
