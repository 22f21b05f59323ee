// The path syntax the directory search and the launcher share: separators
// (a backslash or a slash), the prefix of a network path, root or drive,
// and double-byte characters, whose second byte is never a separator.
#include "platform/platform.h"

namespace ucv {

namespace {

// A network path (two separators), a root, a drive with its root, a drive.
std::size_t prefixLength(const char *p) {
    if (isPathSeparator(p[0])) return isPathSeparator(p[1]) ? 2 : 1;
    if (isDriveLetter(p[0]) && p[1] == ':') return isPathSeparator(p[2]) ? 3 : 2;
    return 0;
}

} // namespace

int characterLength(const char *text) {
    return isDoubleByteLead(static_cast<unsigned char>(text[0])) && text[1] ? 2 : 1;
}

std::size_t directoryLength(const char *pattern) {
    const std::size_t prefix = prefixLength(pattern);
    std::size_t cut = prefix;
    for (const char *p = pattern + prefix; *p; p += characterLength(p))
        if (isPathSeparator(*p)) cut = std::size_t(p - pattern);
    return cut;
}

} // namespace ucv
