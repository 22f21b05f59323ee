// The 4096-byte message area. Text is gathered until a message does not
// fit; from then on nothing more is gathered. The last byte is never
// written, so the area always holds a NUL-terminated text.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace ucv {

MessageArea messageArea;

namespace {

void showAtExit() {
    if (messageArea.gatheredUnshown) showMessageText();
}

void showGatheredTextAtExit() {
    messageArea.gatheredUnshown = true;
    static const bool registered = std::atexit(showAtExit) == 0; // once per process
    (void)registered;
}

} // namespace

void appendMessage(std::FILE *, const char *format, ...) {
    MessageArea &m = messageArea;
    if (!m.messageToBuffer || m.messageRoom < 1 || !format || !*format) return;
    std::va_list args;
    va_start(args, format);
    int length = std::vsnprintf(m.messageText + m.messageCursor,
                                static_cast<std::size_t>(m.messageRoom), format, args);
    va_end(args);
    if (length < 0) return;
    if (length <= m.messageRoom - 1) {
        m.messageCursor += length;
        m.messageRoom -= length;
    } else {
        m.messageToBuffer = 0; // cut where it stands; gathering stops
    }
    showGatheredTextAtExit();
}

void alertMessage(const char *format, ...) {
    MessageArea &m = messageArea;
    if (format && *format) {
        std::va_list args;
        va_start(args, format);
        std::vsnprintf(m.messageText, MESSAGE_TEXT_SIZE, format, args);
        va_end(args);
    }
    if (!showAlertBox(m.messageText)) std::exit(1); // Cancel
}

void showMessageText() {
    showTextBox(messageArea.messageText);
    messageArea.gatheredUnshown = false;
}

int showInformationText() {
    int error = showInformationBox(messageArea.messageText);
    messageArea.gatheredUnshown = false;
    return error;
}

} // namespace ucv
