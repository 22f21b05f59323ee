// The platform layer of the windowed Windows program: message boxes titled
// with the process's command line, the ANSI code page's double-byte test,
// the system's directory search and binary-mode streams.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/platform.h"

namespace ucv {

struct DirectorySearch {
    HANDLE handle;
};

namespace {

struct PlatformState {
    UINT messageBoxStyle = MB_OK; // the box of showMessageText; nothing changes it
};
PlatformState platform;

} // namespace

void showTextBox(const char *text) {
    MessageBoxA(nullptr, text, commandLineText(), platform.messageBoxStyle);
}

int showInformationBox(const char *text) {
    MessageBoxA(nullptr, text, commandLineText(), platform.messageBoxStyle);
    return 0;
}

// A box that could not be shown answers 0, which is taken as OK.
bool showAlertBox(const char *text) {
    return MessageBoxA(nullptr, text, commandLineText(), MB_OKCANCEL) != IDCANCEL;
}

// Nothing is written for an alert: it is a box.
int alertWriteError() {
    return 0;
}

const char *commandLineText() {
    return GetCommandLineA();
}

bool isDoubleByteLead(int byte) {
    return IsDBCSLeadByte(static_cast<BYTE>(byte));
}

void setBinaryMode(std::FILE *stream) {
    _setmode(_fileno(stream), _O_BINARY);
}

DirectorySearch *findFirstFile(const char *pattern, FoundFile *found) {
    WIN32_FIND_DATAA data;
    HANDLE handle = FindFirstFileA(pattern, &data);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    found->fileName = data.cFileName;
    return new DirectorySearch{handle};
}

bool findNextFile(DirectorySearch *search, FoundFile *found) {
    WIN32_FIND_DATAA data;
    if (!FindNextFileA(search->handle, &data)) return false;
    found->fileName = data.cFileName;
    return true;
}

void findClose(DirectorySearch *search) {
    FindClose(search->handle);
    delete search;
}

void resetPlatformState() {
    messageArea = MessageArea{};
}

} // namespace ucv
