// The message area and the small platform layer that stands in for the
// windowed system: message boxes become writes to the console streams.
#pragma once

#include <cstdio>

namespace ucv {

constexpr int MESSAGE_TEXT_SIZE = 4096;

struct MessageArea {
    char messageText[MESSAGE_TEXT_SIZE] = {};
    int messageCursor = 0; // offset of the next appended text
    int messageRoom = MESSAGE_TEXT_SIZE;
    int messageToBuffer = 1; // 0 once a message did not fit
};
extern MessageArea messageArea;

// Formats and gathers text; the stream argument (always standard error) is
// kept for the callers' sake and not used.
void appendMessage(std::FILE *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Shows one message at once, as a box with OK and Cancel would; on the
// console it goes to the original standard output and counts as OK.
void alertMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Shows the gathered text (on the console: standard error).
void showMessageText();

// Platform layer.
// The two kinds of box: OK only (standard error) and OK/Cancel (original
// standard output, answered OK).
void showTextBox(const char *text);
void showAlertBox(const char *text);
// The errno of the first alert text that could not be written, or 0: the
// guess report is the output of -g, and its loss must not pass for success.
int alertWriteError();
// Remembers the process's standard output as it is at start, so that alerts
// still reach it while -O or --overwrite redirect descriptor 1.
void captureOriginalStdout();
// Shows gathered text once when the process ends, by whatever path.
void showGatheredTextAtExit();
// The program's arguments joined as a shell would quote them.
void setCommandLine(int argc, char **argv);
const char *commandLineText();
// Shift_JIS lead bytes 0x81-0x9F and 0xE0-0xFC.
bool isDoubleByteLead(int byte);

void resetWinState();

} // namespace ucv
