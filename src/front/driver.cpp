// The per-file driver: options first, then standard input or each named
// file in turn, converted (or copied under -t) to standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "front/front.h"
#include "win/win.h"

namespace ucv {

namespace {

// Returns false, after saying why, when the input could not be read to its
// end: a read error must not pass for the end of the text.
bool convertOrCopy(std::FILE *stream, const char *name, const char *reportName) {
    if (settings.noConversion) {
        passThrough(stream);
    } else {
        convertStream(stream);
        if (settings.guessOnly) guessReport(reportName);
    }
    if (!stdIo.inError) return true;
    std::fprintf(stderr, "ucv: cannot read %s: %s\n", name, std::strerror(stdIo.inError));
    return false;
}

// A failed write must not end as success: the last buffered bytes are
// written here, and any error seen on the way (also on the guess report of
// -g) is reported.
int finishOutput() {
    int error = flushStdOutput();
    if (settings.outputToFile && std::fclose(stdout) != 0 && !error) error = errno ? errno : EIO;
    if (!error) error = alertWriteError();
    if (error) {
        std::fprintf(stderr, "ucv: cannot write output: %s\n", std::strerror(error));
        return -1;
    }
    return outputFileState.failed ? -1 : 0;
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

} // namespace

int passThrough(std::FILE *stream) {
    attachInputStream(stream);
    for (int c; (c = pipeline.getByte(stream)) != END_OF_INPUT;)
        pipeline.putByte(c);
    return 1;
}

int main(int argc, char **argv) {
    int next = 1;
    // After "--" every argument is a file name, also one that begins with "-".
    while (next < argc && argv[next][0] == '-' && !optionState.optionsEnded)
        parseOption(argv[next++]);

    if (settings.binaryOutput) setBinaryMode(stdout);
    setStdOutputUnbuffered(settings.unbuffered != 0);

    if (next == argc) {
        if (readsOwnOutput(stdin, "standard input")) return -1;
        if (settings.binaryOutput) setBinaryMode(stdin);
        bool complete = convertOrCopy(stdin, "standard input", nullptr);
        if (reportsLoss()) reportLoss("standard input");
        int result = finishOutput();
        return complete ? exitStatus(result) : -1;
    }

    const int fileCount = argc - next;
    const int firstFile = next;
    const std::vector<bool> repeated =
        settings.overwriteInPlace ? namedBefore(next, argc, argv) : std::vector<bool>{};
    for (; next < argc; ++next) {
        const char *name = argv[next];
        if (settings.overwriteInPlace && repeated[static_cast<std::size_t>(next - firstFile)])
            continue;
        beginInputFile();

        // Refusals stop the run as a file that cannot be opened does.
        if (settings.overwriteInPlace && refuseOverwrite(name)) return -1;
        std::FILE *stream = std::fopen(name, "r");
        if (!stream) {
            std::perror(name);
            return -1;
        }
        if (settings.outputToFile ? redirectOutput(stream, name, argc, argv, &next) != 0
                                  : readsOwnOutput(stream, name)) {
            std::fclose(stream);
            return -1;
        }
        if (settings.binaryOutput) setBinaryMode(stream);
        bool complete = convertOrCopy(stream, name, fileCount > 1 ? name : nullptr);
        std::fclose(stream);
        if (reportsLoss()) reportLoss(name);
        if (settings.overwriteInPlace)
            finishOverwrite(name, complete, overwriteRefusal());
        else if (settings.outputToFile)
            finishStrictOutput(name, inputLost() || !complete);
        if (!complete) {
            finishOutput();
            return -1; // like a file that cannot be opened: later files are not read
        }
    }
    return exitStatus(finishOutput());
}

} // namespace ucv
