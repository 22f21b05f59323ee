// The command front end: the per-file driver, the option parser, output to a
// named file and in-place overwrite, the usage and version text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_layer.h"
#include "stage.h"

namespace ucv {

// The driver: parses the options, makes the run's one converter and
// converts standard input or each named file in turn with it. Returns 0
// when every input was handled, -1 when an input could not be opened, its
// output could not be prepared, or the output could not be written.
int main(int argc, char **argv);
// The same with the bulk lane on or off (off: every byte takes the
// per-character path, for the end-to-end comparison).
int main(int argc, char **argv, bool bulkLane);
// -t: copies stream through the converter's standard source and sink.
int passThrough(Converter &cv, std::FILE *stream);

struct OptionState {
    int optionsEnded = 0;                // set once by "--"
    bool unknownSeen = false;            // a long name matched nothing
    const char *unknownOption = nullptr; // the first argument that held one
    const char *outputName = nullptr;    // --output=FILE
    // Options taken for a converter of the library rather than for a run of
    // the command: -v, -V and --list set informationAsked instead of showing
    // their text and ending the process.
    bool forConverter = false;
    bool informationAsked = false;
    bool unknownLetterSeen = false; // a letter without a meaning (the command skips it)
};
extern OptionState optionState;

// Applies one argument to options; the parser's own state is optionState.
void parseOption(Options &options, const char *argument);
// The same with a state of the caller's own, so that any number of threads
// may parse options at once.
void parseOption(Options &options, OptionState &state, const char *argument);

extern const char *noticeText;
void printUsage();
void printVersion();
// The codes ucv reads and writes, with the options that choose them.
void printCodeList();
// Shows the gathered usage, version or code list (console: on standard
// output) and ends the process: status 0, or 255 when it could not be
// written.
[[noreturn]] void endWithInformation();

// Messages on standard error: "ucv: NAME: reason". displayName is NAME as
// shown: the name as given, quoted when it holds a control byte.
std::string displayName(const char *name);
void fileMessage(const char *name, const char *format, ...) __attribute__((format(printf, 2, 3)));
void fileError(const char *name, int error); // the system's text for error

// Redirection of standard output for one input file (-O, --overwrite).
struct OutputFileState {
    char *tempName = nullptr;
    char *targetName = nullptr; // the file a symbolic link points to
    int tempFd = -1;
    int savedStdout = -1;
    int failed = 0;   // a file's output could not be written or put in place
    int kept = 0;     // inputs --overwrite kept because their conversion would spoil them
    FileRecord input; // the input as opened, before it was read
    bool inputIdsTaken = false;
    std::vector<FileRecord> inputIds;    // the inputs of an -O run
    char *strictTarget = nullptr;        // -O --strict: the output the fresh file will replace
    const char *runOutputName = nullptr; // --output=FILE, while its fresh file is open
    bool runOutputExisted = false;       // FILE was there before the run
    FileRecord runOutput;                // FILE as it was then
};
extern OutputFileState outputFileState;
// Before an input is opened under --overwrite: true, after saying why, when
// it is not a regular file (opening a FIFO would wait for a writer).
bool refuseOverwrite(const Options &options, const char *inputName);
// True, after saying why, when the input is the regular file standard output
// writes to and has something left to read: it would read its own output.
bool readsOwnOutput(const Options &options, std::FILE *input, const char *name);
// May consume argv[*index + 1] as the output name. Returns 0, or -1 after
// reporting why the output could not be prepared. What cv has converted
// so far goes out to the previous output first.
int redirectOutput(Converter &cv, std::FILE *input, const char *inputName, int argc, char **argv,
                   int *index);
// inputComplete is false when the input could not be read to its end; the
// input is then kept. So it is when refusal says why it must be (it is then
// counted in kept).
void finishOverwrite(Converter &cv, const char *inputName, bool inputComplete, const char *refusal);
// Under -O, an input skipped before its redirection still takes its output
// name with it, so that the name is not read as the next input.
void passOverOutputName(const Options &options, int argc, int *index);

// After an input is converted: one line on standard error for each kind of
// loss (characters without a code, ill-formed bytes); true when there was
// any. inputLost asks the same without a word; inputIsBinary whether the
// input held a NUL outside UTF-16 or changed its code (what -g calls
// BINARY).
bool reportLoss(const Converter &cv, const char *name);
bool inputLost(const Converter &cv);
bool inputIsBinary(const Converter &cv);

// -O under --strict writes each output to a fresh file beside it; after
// the input is converted, this puts it in place, or (lost true) keeps the
// output as it was.
void finishStrictOutput(Converter &cv, const char *inputName, bool lost);

// --output=FILE: the run's whole output goes to a fresh file beside FILE,
// which replaces FILE only when every input was converted and every byte
// written. openRunOutput refuses FILE when it is one of the inputs
// (argv[first] on, or standard input when there are none). Both return 0,
// or -1 after saying why; finishRunOutput gets the errno of a failed write
// (0 when none) and whether every input was converted.
int openRunOutput(const Options &options, const char *outputName, int first, int argc, char **argv);
int finishRunOutput(int writeError, bool inputsConverted);

// The launcher. The system hands a windowed program one command line; the
// launcher splits it, answers a lone request for help or version, expands
// wildcards and calls the driver. Only the Windows entry uses it; it is
// built everywhere so that it can be tested.
constexpr int ARGUMENT_LIMIT = 16384; // entries, the program name included

using DriverFunction = int (*)(int argc, char **argv);
// What the launcher calls above this layer.
struct LauncherCalls {
    DriverFunction driver;
    void (*printUsage)();
    void (*printVersion)();
};

struct LauncherState {
    const char *programName = "ucv"; // named in the memory message
    char *commandLineCopy = nullptr; // the arguments point into it
    char *arguments[ARGUMENT_LIMIT + 1] = {};
};
extern LauncherState launcherState;

// The windowed entry's work on the system's command line; returns the
// driver's result, or ends the process with status 1.
int launch(const char *commandLine, const LauncherCalls &calls);
// Rewrites line in place and fills argv (room for ARGUMENT_LIMIT + 1
// entries, a null entry after the last); returns the number of entries.
int splitCommandLine(char *line, char **argv);
// Calls the driver with every wildcard argument replaced by its matches.
int expandWildcards(int argc, char **argv, DriverFunction driver);
// True when text holds "*" or "?" outside double-byte characters.
bool hasWildcard(const char *text);
// New strings (release with std::free): the pattern cut back to its
// directory part, and a directory part joined with a file name.
char *directoryPart(const char *pattern);
char *joinPath(const char *directory, const char *name);

void resetFrontState();

// The front's and the platform's process-wide state back to its starting
// values; used by tests and the fuzz target (the program itself starts from
// the initializers). Everything below them lives in a converter, and a new
// converter starts afresh.
void resetProgramState();

} // namespace ucv
