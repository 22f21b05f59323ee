// The command front end: the per-file driver, the option parser, output to a
// named file and in-place overwrite, the usage and version text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "front/file_layer.h"

namespace ucv {

// The driver: converts standard input or each named file in turn. Returns 0
// when every input was handled, -1 when an input could not be opened, its
// output could not be prepared, or the output could not be written.
int main(int argc, char **argv);
int passThrough(std::FILE *stream);

struct OptionState {
    int optionsEnded = 0;                // set once by "--"
    bool unknownSeen = false;            // a long name matched nothing
    const char *unknownOption = nullptr; // the first argument that held one
    const char *outputName = nullptr;    // --output=FILE
};
extern OptionState optionState;

void parseOption(const char *argument);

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
    int failed = 0;                  // a file's output could not be written or put in place
    FileRecord input;                // the input as opened, before it was read
    bool cleanupHandlersSet = false; // POSIX: the signal handlers that remove the fresh file
    bool inputIdsTaken = false;
    std::vector<FileRecord> inputIds;    // the inputs of an -O run
    const char *runOutputName = nullptr; // --output=FILE, while its fresh file is open
    bool runOutputExisted = false;       // FILE was there before the run
    FileRecord runOutput;                // FILE as it was then
};
extern OutputFileState outputFileState;
// Before an input is opened under --overwrite: true, after saying why, when
// it is not a regular file (opening a FIFO would wait for a writer).
bool refuseOverwrite(const char *inputName);
// True, after saying why, when the input is the regular file standard output
// writes to and has something left to read: it would read its own output.
bool readsOwnOutput(std::FILE *input, const char *name);
// May consume argv[*index + 1] as the output name. Returns 0, or -1 after
// reporting why the output could not be prepared.
int redirectOutput(std::FILE *input, const char *inputName, int argc, char **argv, int *index);
// inputComplete is false when the input could not be read to its end; the
// input is then kept.
void finishOverwrite(const char *inputName, bool inputComplete);
// Under -O, an input skipped before its redirection still takes its output
// name with it, so that the name is not read as the next input.
void passOverOutputName(int argc, int *index);

// --output=FILE: the run's whole output goes to a fresh file beside FILE,
// which replaces FILE only when every input was converted and every byte
// written. openRunOutput refuses FILE when it is one of the inputs
// (argv[first] on, or standard input when there are none). Both return 0,
// or -1 after saying why; finishRunOutput gets the errno of a failed write
// (0 when none) and whether every input was converted.
int openRunOutput(const char *outputName, int first, int argc, char **argv);
int finishRunOutput(int writeError, bool inputsConverted);

// Gives each closed descriptor 0-2 /dev/null before anything else is opened.
// Returns false when that cannot be done.
bool fillClosedStandardDescriptors();

void resetFrontState();

// Every subsystem's process-wide state back to its starting values; used by
// tests and the fuzz target (the program itself starts from the initializers).
void resetProgramState();

} // namespace ucv
