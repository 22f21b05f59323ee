// Console stand-ins for the windowed system: a box with OK only writes its
// text to standard error, except the usage, version and code list, which go
// to standard output; a box with OK and Cancel writes it to the original
// standard output and counts as answered OK.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/platform.h"

namespace ucv {

namespace {

struct PlatformState {
    int originalStdout = -1;
    int alertWriteError = 0; // errno of the first alert that could not be written
    std::string commandLine;
};
PlatformState platform;

// Returns 0, or the errno of a failed write.
int writeAll(int fd, const char *text, std::size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n <= 0) return n < 0 ? errno : EIO;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

void captureOriginalStdout() {
    if (platform.originalStdout < 0) platform.originalStdout = dup(STDOUT_FILENO);
}

int originalStdoutDescriptor() {
    return platform.originalStdout >= 0 ? platform.originalStdout : STDOUT_FILENO;
}

void showTextBox(const char *text) {
    std::fflush(stderr);
    writeAll(STDERR_FILENO, text, std::strlen(text));
}

int showInformationBox(const char *text) {
    return writeAll(STDOUT_FILENO, text, std::strlen(text));
}

bool showAlertBox(const char *text) {
    int fd = platform.originalStdout >= 0 ? platform.originalStdout : STDOUT_FILENO;
    int error = writeAll(fd, text, std::strlen(text));
    if (error && !platform.alertWriteError) platform.alertWriteError = error;
    return true;
}

int alertWriteError() {
    return platform.alertWriteError;
}

void setCommandLine(int argc, char **argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i) line += ' ';
        std::string arg = argv[i];
        bool plain =
            !arg.empty() && arg.find_first_of(" \t\"\\'$`*?[]{}();&|<>~#!") == std::string::npos;
        if (plain) {
            line += arg;
        } else {
            line += '\'';
            for (char c : arg)
                line += c == '\'' ? std::string("'\\''") : std::string(1, c);
            line += '\'';
        }
    }
    platform.commandLine = line;
}

const char *commandLineText() {
    return platform.commandLine.c_str();
}

bool isDoubleByteLead(int byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

void setBinaryMode(std::FILE *) {}

void resetPlatformState() {
    platform.alertWriteError = 0;
    messageArea = MessageArea{};
}

} // namespace ucv
