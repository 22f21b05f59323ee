// Messages on standard error, in one form: "ucv: NAME: reason", or
// "ucv: reason" when no file is concerned. NAME is the argument as it was
// given; one that holds a newline or another control byte would break the
// line apart or hide itself, so it is shown in double quotes with C escapes.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "front/front.h"

namespace ucv {

std::string displayName(const char *name) {
    bool plain = true;
    for (const char *p = name; *p && plain; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        plain = c >= 0x20 && c != 0x7F;
    }
    if (plain) return name;
    std::string shown = "\"";
    for (const char *p = name; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '"' || c == '\\') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            shown += escape;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown + "\"";
}

void fileMessage(const char *name, const char *format, ...) {
    char reason[1024];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    std::fprintf(stderr, "ucv: %s: %s\n", displayName(name).c_str(), reason);
}

void fileError(const char *name, int error) {
    fileMessage(name, "%s", std::strerror(error));
}

} // namespace ucv
