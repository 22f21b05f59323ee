// The launcher of the windowed program: the system passes one command line,
// which is copied, split into arguments by the quoting rules below, checked
// for a lone request for help or version, and handed on with its wildcards
// expanded. A space is 0x20 only; a tab is an ordinary character.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "front/front.h"
#include "platform/platform.h"

namespace ucv {

LauncherState launcherState;

namespace {

// Removes the character at p; the rest of the line moves one place left.
void removeAt(char *p) {
    std::memmove(p, p + 1, std::strlen(p + 1) + 1);
}

char *skipSpaces(char *p) {
    while (*p == ' ')
        ++p;
    return p;
}

bool escapedQuote(const char *p) {
    return p[0] == '\\' && p[1] == '"';
}

// Scans an argument that began without a quote; returns where the next
// one may start. A quote opens a section, up to the next quote anywhere
// on the line, in which everything is literal, spaces and backslashes too.
char *scanPlain(char *p) {
    while (*p) {
        if (*p == ' ') {
            *p = '\0';
            return p + 1;
        }
        if (*p == '"') {
            removeAt(p);
            char *close = std::strchr(p, '"');
            if (!close) return p + std::strlen(p);
            removeAt(close);
            p = close;
        } else if (escapedQuote(p)) {
            removeAt(p);
            ++p; // the quote is an ordinary character
        } else {
            ++p;
        }
    }
    return p;
}

// Scans an argument that began with a quote: the next quote ends it, and
// the next argument may follow it directly.
char *scanQuoted(char *p) {
    while (*p) {
        if (*p == '"') {
            *p = '\0';
            return p + 1;
        }
        if (escapedQuote(p)) removeAt(p);
        ++p;
    }
    return p;
}

bool isOneOf(const char *text, std::initializer_list<const char *> words) {
    for (const char *word : words)
        if (std::strcmp(text, word) == 0) return true;
    return false;
}

} // namespace

int splitCommandLine(char *line, char **argv) {
    int count = 0;
    char *p = line;
    // The program name takes no escapes. An empty line gives an empty
    // name, so that the driver still sees a vector that starts with one.
    if (*p == '"') {
        argv[count++] = ++p;
        while (*p && *p != '"')
            ++p;
    } else {
        argv[count++] = p;
        while (*p && *p != ' ')
            ++p;
    }
    if (*p) *p++ = '\0';
    p = skipSpaces(p);

    while (*p) {
        if (count >= ARGUMENT_LIMIT) {
            alertMessage("too many arguments\n");
            std::exit(1);
        }
        if (*p == '"') {
            argv[count++] = ++p;
            p = scanQuoted(p);
        } else {
            if (escapedQuote(p)) ++p; // the argument begins at the quote
            argv[count++] = p;
            p = scanPlain(p + 1); // the first character is taken as it is
        }
        p = skipSpaces(p);
    }
    argv[count] = nullptr;
    return count;
}

int launch(const char *commandLine, const LauncherCalls &calls) {
    std::size_t size = std::strlen(commandLine) + 1;
    char *line = static_cast<char *>(std::malloc(size));
    if (!line) {
        alertMessage("out of memory\n");
        std::exit(1);
    }
    std::memcpy(line, commandLine, size);
    launcherState.commandLineCopy = line;
    char **argv = launcherState.arguments;
    int argc = splitCommandLine(line, argv);

    messageArea.messageCursor = 0;
    messageArea.messageRoom = MESSAGE_TEXT_SIZE;
    messageArea.messageToBuffer = 1;

    // Only the first argument is looked at; later on the line the option
    // parser handles these words itself.
    if (argc > 1 && isOneOf(argv[1], {"/?", "-v", "--help"})) {
        calls.printUsage(); // ends with the version text
        std::exit(showInformationText() ? 255 : 0);
    }
    if (argc > 1 && isOneOf(argv[1], {"-V", "--version"})) {
        calls.printVersion();
        std::exit(showInformationText() ? 255 : 0);
    }
    return expandWildcards(argc, argv, calls.driver);
}

} // namespace ucv
