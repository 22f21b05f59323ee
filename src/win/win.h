// The message area, the launcher (command-line splitting and wildcard
// expansion) and the small platform layer that stands in for the windowed
// system: message boxes become writes to the console streams.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace ucv {

constexpr int MESSAGE_TEXT_SIZE = 4096;

struct MessageArea {
    char messageText[MESSAGE_TEXT_SIZE] = {};
    int messageCursor = 0; // offset of the next appended text
    int messageRoom = MESSAGE_TEXT_SIZE;
    int messageToBuffer = 1;      // 0 once a message did not fit
    bool gatheredUnshown = false; // appended to since it was last shown
};
extern MessageArea messageArea;

// Formats and gathers text; the stream argument (always standard error) is
// kept for the callers' sake and not used.
void appendMessage(std::FILE *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Shows one message at once in a box with OK and Cancel; Cancel ends the
// process with status 1. On the console it goes to the original standard
// output and counts as OK.
void alertMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Shows the gathered text (on the console: standard error). Text gathered
// and not shown is shown once when the process ends, by whatever path.
void showMessageText();
// Shows the gathered text as the usage, version or code list: in a box with
// OK (console: on standard output, as every Unix tool writes its help).
// Returns 0, or the errno of a write that failed.
int showInformationText();

// Platform layer: the console one (platform.cpp, platform_posix.cpp) or the
// Win32 one (platform_win32.cpp).
// The two kinds of box, titled with the command line: OK only (console:
// standard error) and OK/Cancel (console: original standard output, answered
// OK). showAlertBox returns false when the answer was Cancel.
void showTextBox(const char *text);
bool showAlertBox(const char *text);
// The box of showInformationText (console: standard output); 0 or an errno.
int showInformationBox(const char *text);
// The errno of the first alert text that could not be written, or 0: the
// guess report is the output of -g, and its loss must not pass for success.
int alertWriteError();
// Console only: remembers the process's standard output as it is at start,
// so that alerts still reach it while -O or --overwrite redirect descriptor 1.
void captureOriginalStdout();
// Console only: the program's arguments joined as a shell would quote them.
void setCommandLine(int argc, char **argv);
// The command line that titles the boxes.
const char *commandLineText();
// Console: the Shift_JIS lead bytes 0x81-0x9F and 0xE0-0xFC; Windows: the
// lead bytes of the system's ANSI code page.
bool isDoubleByteLead(int byte);
// No newline translation on the stream (nothing to do on POSIX).
void setBinaryMode(std::FILE *stream);
// Bytes taken by the character at text: 2 for a lead byte with a byte after
// it, else 1. Scans step by this so that a second byte is never taken for a
// separator or a wildcard.
int characterLength(const char *text);

// Directory search: the entries of the folder named by the pattern's
// directory part whose names match its last component ("*" any run of
// bytes, "?" one byte), "." and ".." included; on POSIX in byte order of
// their names, on Windows in the order the system gives.
struct FoundFile {
    std::string fileName; // without the directory
};
struct DirectorySearch;
// Null when nothing matches or the folder cannot be read.
DirectorySearch *findFirstFile(const char *pattern, FoundFile *found);
// False when there is no further entry.
bool findNextFile(DirectorySearch *search, FoundFile *found);
void findClose(DirectorySearch *search);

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
// Length of the pattern's directory part: up to its last separator (a
// backslash or a slash) after a drive or network prefix, else the prefix.
std::size_t directoryLength(const char *pattern);
// New strings (release with std::free): the pattern cut back to its
// directory part, and a directory part joined with a file name.
char *directoryPart(const char *pattern);
char *joinPath(const char *directory, const char *name);

// ---------------------------------------------------------------------------
// The buffered standard source and sink. The input is a descriptor, a stream
// without one (read through the stream), or bytes in memory; the output is
// standard output, or writeOutput where a test or fuzz target catches it.
// ---------------------------------------------------------------------------
constexpr int IO_BUFFER_SIZE = 16384;
constexpr int STDOUT_DESCRIPTOR = 1;
constexpr int END_OF_STD_INPUT = -1;

// Returns 0, or the errno of a write that failed.
using OutputWriter = int (*)(const unsigned char *data, std::size_t size);

struct StdIo {
    // Input: bytes inNext up to inEnd are read and not yet taken.
    const unsigned char *inNext = nullptr;
    const unsigned char *inEnd = nullptr;
    std::FILE *inStream = nullptr;
    int inFd = -1;
    const unsigned char *memoryEnd = nullptr;
    std::size_t memoryChunk = 0; // a memory input is handed out in reads of this size
    bool inEnded = false;
    int inError = 0; // errno of a read that failed; the input ended there
    // Output: outFill bytes wait; a byte that finds outFill at outLimit goes
    // the slow way (a full buffer, or every byte under -u).
    int outFill = 0;
    int outLimit = IO_BUFFER_SIZE;
    int outError = 0;                   // errno of the first write that failed since it was taken
    OutputWriter writeOutput = nullptr; // null: standard output
    bool exitFlushSet = false;
    unsigned char inBuffer[IO_BUFFER_SIZE] = {};
    unsigned char outBuffer[IO_BUFFER_SIZE] = {};
};
extern StdIo stdIo;

// The next input byte once the buffer is used up, or END_OF_STD_INPUT.
int refillInput();
inline int takeInputByte() {
    StdIo &io = stdIo;
    return io.inNext < io.inEnd ? *io.inNext++ : refillInput();
}
// The standard source reads stream (by its descriptor where it has one) or
// size bytes at data, at most chunk bytes per read (0: all at once).
void attachInputStream(std::FILE *stream);
void attachInputMemory(const unsigned char *data, std::size_t size, std::size_t chunk);

void putByteSlow(int byte);
inline void putOutputByte(int byte) {
    StdIo &io = stdIo;
    if (io.outFill < io.outLimit)
        io.outBuffer[io.outFill++] = static_cast<unsigned char>(byte);
    else
        putByteSlow(byte);
}
// Also makes sure that the output still waiting goes out when the process
// ends by exit().
void setStdOutputUnbuffered(bool unbuffered);
// Writes what waits; returns the errno of the first failed write since the
// error was last taken, or 0.
int flushStdOutput();
// The same, and forgets the error: the output is about to change.
int takeStdOutputError();
void resetStdIo();

// The raw calls (raw_io.cpp). rawRead returns the bytes read, 0 at the end,
// -1 on an error (errno says which); rawWrite writes everything and returns
// 0 or the errno; streamDescriptor is -1 for a stream without a descriptor.
long rawRead(int fd, unsigned char *buffer, std::size_t size);
int rawWrite(int fd, const unsigned char *data, std::size_t size);
int streamDescriptor(std::FILE *stream);
// True when the stream reads a directory (which opens, but cannot be read).
bool isDirectoryStream(std::FILE *stream);

void resetWinState();

} // namespace ucv
