// Wildcard arguments: an argument holding "*" or "?" is replaced by the
// names the directory search finds for it, each joined to the pattern's
// directory part; a pattern that matches nothing is passed on as it is.
// In Shift_JIS a second byte may be 0x5C, the backslash, or 0x3F, "?":
// every scan steps over whole double-byte characters.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "front/front.h"
#include "platform/platform.h"

namespace ucv {

namespace {

[[noreturn]] void inadequateMemory() {
    alertMessage("%s: inadequate memory.\n", launcherState.programName);
    std::exit(1);
}

char *newString(const char *format, ...) __attribute__((format(printf, 1, 2)));
char *newString(const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    char *text = length < 0 ? nullptr : static_cast<char *>(std::malloc(std::size_t(length) + 1));
    if (text) std::vsnprintf(text, std::size_t(length) + 1, format, again);
    va_end(again);
    if (!text) inadequateMemory();
    return text;
}

bool isDotEntry(const std::string &name) {
    return name == "." || name == "..";
}

} // namespace

bool hasWildcard(const char *text) {
    for (const char *p = text; *p; p += characterLength(p))
        if (*p == '*' || *p == '?') return true;
    return false;
}

char *directoryPart(const char *pattern) {
    std::size_t size = std::strlen(pattern) + 1;
    char *copy = static_cast<char *>(std::malloc(size));
    if (!copy) inadequateMemory();
    std::memcpy(copy, pattern, size);
    copy[directoryLength(pattern)] = '\0';
    return copy;
}

char *joinPath(const char *directory, const char *name) {
    const char *d = directory;
    if (std::strcmp(d, "\\") == 0 || std::strcmp(d, "/") == 0) return newString("\\%s", name);
    bool drive = isDriveLetter(d[0]) && d[1] == ':' && (!d[2] || (isPathSeparator(d[2]) && !d[3]));
    if (drive) return newString("%s%s", directory, name);
    if (!*d) return newString("%s", name);
    return newString("%s\\%s", directory, name);
}

int expandWildcards(int argc, char **argv, DriverFunction driver) {
    if (argc > 0) launcherState.programName = argv[0];
    if (std::none_of(argv + std::min(argc, 1), argv + argc, hasWildcard)) return driver(argc, argv);

    std::vector<char *> expanded;
    std::vector<char *> matches; // made here; the driver is done with them when it returns
    try {
        expanded.push_back(argv[0]);
        for (int i = 1; i < argc; ++i) {
            char *argument = argv[i];
            FoundFile found;
            DirectorySearch *search =
                hasWildcard(argument) ? findFirstFile(argument, &found) : nullptr;
            if (!search) {
                expanded.push_back(argument);
                continue;
            }
            char *directory = directoryPart(argument);
            const std::size_t before = expanded.size();
            do {
                if (isDotEntry(found.fileName)) continue;
                matches.push_back(joinPath(directory, found.fileName.c_str()));
                expanded.push_back(matches.back());
            } while (findNextFile(search, &found));
            findClose(search);
            std::free(directory);
            if (expanded.size() == before) expanded.push_back(argument); // only "." and ".."
        }
        expanded.push_back(nullptr);
    } catch (const std::bad_alloc &) {
        inadequateMemory();
    }

    int result = driver(int(expanded.size() - 1), expanded.data());
    for (char *match : matches)
        std::free(match);
    return result;
}

} // namespace ucv
