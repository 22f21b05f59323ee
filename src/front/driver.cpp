// The per-file driver: options first, then standard input or each named
// file in turn, converted (or copied under -t) to standard output.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "front/front.h"
#include "io/io.h"
#include "platform/platform.h"

namespace ucv {

namespace {

// The name under which messages speak of standard input.
constexpr const char *STANDARD_INPUT = "standard input";

// -g: the code the input was read in, after the file's name when the run
// has more than one.
void guessReport(Converter &cv, const char *fileName) {
    const char *result = guessResult(cv);
    // Converted output may share the descriptor; keep the order of bytes.
    flushStdOutput(cv.engine->io);
    if (fileName) alertMessage("%s:", fileName);
    alertMessage("%s\n", result);
}

// A stage the engine left unconnected stopped the conversion: the run ends
// with status 1. The message is shown first and then what was converted up
// to the failure goes out, in the order the process's exit used to give them.
void endOnConnectionFailure(Converter &cv) {
    if (!cv.engine->connectionFailed) return;
    appendMessage(stderr, "ucv internal module connection failure.\n");
    if (messageArea.gatheredUnshown) showMessageText();
    flushStdOutput(cv.engine->io);
    std::exit(1);
}

// Returns false, after saying why, when the input could not be read to its
// end: a read error must not pass for the end of the text. Its guess would
// rest on part of the input, so none is reported.
bool convertOrCopy(Converter &cv, std::FILE *stream, const char *name, const char *reportName) {
    const StdIo &io = cv.engine->io;
    if (cv.options.noConversion) {
        if (stream) passThrough(cv, stream);
    } else {
        static const unsigned char nothing[1] = {};
        if (stream)
            convertStream(cv, stream);
        else
            convertMemory(cv, nothing, 0); // a second "-": standard input has ended
        endOnConnectionFailure(cv);
        if (cv.options.guessOnly && !io.inError) guessReport(cv, reportName);
    }
    if (!io.inError) return true;
    fileError(name, io.inError);
    return false;
}

// A failed write must not end as success: the last buffered bytes are
// written here, and any error seen on the way (also on the guess report of
// -g) is reported. --output's file replaces FILE only when nothing failed.
int finishOutput(Converter &cv, bool inputsConverted) {
    int error = flushStdOutput(cv.engine->io);
    if (cv.options.outputToFile && std::fclose(stdout) != 0 && !error) error = errno ? errno : EIO;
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
const char *overwriteRefusal(const Converter &cv) {
    if (cv.options.noConversion) return nullptr;
    if (inputIsBinary(cv)) return "it is not text";
    if (inputLost(cv) && !cv.options.lossy)
        return "its conversion would lose text (--lossy allows it)";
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
bool reportsLoss(const Options &options) {
    return !options.noConversion && !options.guessOnly;
}

// 255 (-1) for a failed input or output wins over 2 for a loss under
// --strict or an input --overwrite kept.
int exitStatus(const Converter &cv, int result) {
    if (result != 0) return result;
    if (cv.options.strict && reportsLoss(cv.options) && cv.engine->loss.anyLoss) return 2;
    return outputFileState.kept ? 2 : 0;
}

// One named input, "-" for standard input. Returns false when it was
// skipped (it cannot be opened, is a directory, or is refused) or could not
// be read to its end; the run goes on with the next one.
bool convertNamed(Converter &cv, const char *name, const char *reportName, bool &stdinTaken,
                  int argc, char **argv, int *index) {
    const Options &options = cv.options;
    beginInputFile(cv);
    const bool isStdin = std::strcmp(name, "-") == 0;
    const char *messageName = isStdin ? STANDARD_INPUT : name;
    if (isStdin && options.overwriteInPlace) {
        fileMessage(messageName, "cannot be overwritten (a file named \"-\" is ./-)");
        return false;
    }
    if (options.overwriteInPlace && refuseOverwrite(options, name)) return false;
    std::FILE *stream = isStdin ? stdin : std::fopen(name, "r");
    if (!stream) {
        fileError(name, errno);
        passOverOutputName(options, argc, index);
        return false;
    }
    if (isDirectoryStream(stream)) {
        fileError(messageName, EISDIR);
        if (!isStdin) std::fclose(stream);
        passOverOutputName(options, argc, index);
        return false;
    }
    if (options.outputToFile ? redirectOutput(cv, stream, messageName, argc, argv, index) != 0
                             : readsOwnOutput(options, stream, messageName)) {
        if (!isStdin) std::fclose(stream);
        return false;
    }
    // Each file -O or --overwrite writes is an output of its own, with its
    // own byte-order mark.
    if (options.outputToFile) cv.run.utfBom = options.utfBom;
    if (options.binaryOutput) setBinaryMode(stream);
    // Standard input is read once: a second "-" finds it at its end.
    bool complete =
        convertOrCopy(cv, isStdin && stdinTaken ? nullptr : stream, messageName, reportName);
    if (isStdin)
        stdinTaken = true;
    else
        std::fclose(stream);
    if (reportsLoss(options)) reportLoss(cv, messageName);
    if (options.overwriteInPlace)
        finishOverwrite(cv, name, complete, overwriteRefusal(cv));
    else if (options.outputToFile)
        finishStrictOutput(cv, messageName, inputLost(cv) || !complete);
    return complete;
}

} // namespace

int passThrough(Converter &cv, std::FILE *stream) {
    attachInputStream(cv.engine->io, stream);
    Pipeline &p = cv.pipeline;
    for (int c; (c = p.getByte(cv, stream)) != END_OF_INPUT;)
        p.putByte(cv, c);
    return 1;
}

int main(int argc, char **argv) {
    return main(argc, argv, true);
}

int main(int argc, char **argv, bool bulkLane) {
    Options options;
    int next = 1;
    // A lone "-" is standard input: the first file argument. After "--"
    // every argument is a file name, also one that begins with "-".
    while (next < argc && argv[next][0] == '-' && argv[next][1] != '\0' &&
           !optionState.optionsEnded) {
        parseOption(options, argv[next++]);
        if (optionState.unknownOption) return unknownOption(optionState.unknownOption);
    }
    if (const char *output = optionState.outputName) {
        if (!*output) {
            std::fprintf(stderr, "ucv: --output= needs a file name\n");
            return 1;
        }
        if (options.outputToFile) {
            std::fprintf(stderr, "ucv: --output cannot be used with -O or --overwrite\n");
            return 1;
        }
    }

    // One converter for the whole run: what one input leaves behind (a
    // byte-order mark written, the code last announced, any loss) is where
    // the next one starts.
    const std::unique_ptr<Converter> converter = std::make_unique<Converter>(options);
    Converter &cv = *converter;
    cv.engine->lane.enabled = bulkLane;
    if (options.binaryOutput) setBinaryMode(stdout);
    if (optionState.outputName &&
        openRunOutput(options, optionState.outputName, next, argc, argv) != 0)
        return -1;

    if (next == argc) {
        if (readsOwnOutput(options, stdin, STANDARD_INPUT)) return finishOutput(cv, false);
        if (options.binaryOutput) setBinaryMode(stdin);
        bool complete = convertOrCopy(cv, stdin, STANDARD_INPUT, nullptr);
        if (reportsLoss(options)) reportLoss(cv, STANDARD_INPUT);
        return exitStatus(cv, finishOutput(cv, complete));
    }

    const int fileCount = argc - next;
    const int firstFile = next;
    const std::vector<bool> repeated =
        options.overwriteInPlace ? namedBefore(next, argc, argv) : std::vector<bool>{};
    bool converted = true;
    bool stdinTaken = false;
    for (; next < argc; ++next) {
        const char *name = argv[next];
        if (options.overwriteInPlace && repeated[static_cast<std::size_t>(next - firstFile)])
            continue;
        if (!convertNamed(cv, name, fileCount > 1 ? name : nullptr, stdinTaken, argc, argv, &next))
            converted = false;
    }
    return exitStatus(cv, finishOutput(cv, converted));
}

} // namespace ucv
