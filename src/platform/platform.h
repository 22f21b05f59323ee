// The small platform layer that stands in for the windowed system: the
// message area, message boxes (writes to the console streams), the
// double-byte test, the directory search and the raw descriptor calls.
#pragma once

#include <cstddef>
#include <cstdint>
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
// Standard output as the process found it (POSIX).
int originalStdoutDescriptor();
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
constexpr bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool isPathSeparator(char c) {
    return c == '\\' || c == '/';
}
// Length of the pattern's directory part: up to its last separator (a
// backslash or a slash) after a drive or network prefix, else the prefix.
std::size_t directoryLength(const char *pattern);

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

constexpr int STDOUT_DESCRIPTOR = 1;

// The raw calls (raw_io.cpp). rawRead returns the bytes read, 0 at the end,
// -1 on an error (errno says which); rawWrite writes everything and returns
// 0 or the errno; streamDescriptor is -1 for a stream without a descriptor.
long rawRead(int fd, unsigned char *buffer, std::size_t size);
// Reads at offset without moving the descriptor's own offset, as rawRead
// answers. regularFileOffset is the descriptor's offset where it reads a
// regular file (which can be read again there), else -1.
long rawReadAt(int fd, unsigned char *buffer, std::size_t size, std::int64_t offset);
std::int64_t regularFileOffset(int fd);
int rawWrite(int fd, const unsigned char *data, std::size_t size);
int streamDescriptor(std::FILE *stream);
// True when the stream reads a directory (which opens, but cannot be read).
bool isDirectoryStream(std::FILE *stream);
// Asks for large pages under memory not yet touched (a large output about
// to be written), whose first touch would otherwise fault once per small
// page; nothing where the system has no such request.
void adviseLargePages(void *memory, std::size_t size);

void resetPlatformState();

} // namespace ucv
