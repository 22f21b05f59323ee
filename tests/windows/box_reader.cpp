// Runs under wine beside ucv.exe: waits for a message box whose caption
// holds the given text and writes the box's caption, a NUL byte and its
// text to standard output, as the box holds them (ANSI code page).
// Usage: box_reader CAPTION-PART SECONDS. Exit status 0 when a box was
// read, 1 when none showed up in time.
// With --hold instead, measures a text on the screen and then waits until
// it is ended: a fresh prefix sets up its display and fonts before the first
// box needs them, and wine keeps its desktop while a program uses it,
// instead of starting it anew for a box that comes after a pause.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

namespace {

// A message box is a dialog; its text is the static control 0xFFFF.
constexpr int BOX_TEXT_ID = 0xFFFF;

struct Search {
    const char *captionPart;
    HWND found;
};

// GetWindowTextA reads another process's window text without sending it a
// message, so a busy box cannot hold the reader up. A caption is at most a
// command line; a box's text is at most the 4096-byte message area.
std::string windowText(HWND window) {
    std::string text(65536, '\0');
    int copied = GetWindowTextA(window, text.data(), int(text.size()));
    text.resize(std::size_t(copied > 0 ? copied : 0));
    return text;
}

BOOL CALLBACK visit(HWND window, LPARAM data) {
    auto *search = reinterpret_cast<Search *>(data);
    char className[32];
    if (!IsWindowVisible(window) || !GetClassNameA(window, className, sizeof className) ||
        std::strcmp(className, "#32770") != 0)
        return TRUE;
    if (windowText(window).find(search->captionPart) == std::string::npos) return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--hold") == 0) {
        HDC screen = GetDC(nullptr);
        SIZE size;
        GetTextExtentPoint32A(screen, "ucv", 3, &size);
        std::puts("ready");
        std::fflush(stdout);
        Sleep(INFINITE);
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: box_reader CAPTION-PART SECONDS\n");
        return 2;
    }
    Search search = {argv[1], nullptr};
    const DWORD deadline = GetTickCount() + DWORD(std::atoi(argv[2])) * 1000;
    while (!search.found && GetTickCount() < deadline) {
        EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(50);
    }
    if (!search.found) return 1;
    std::string caption = windowText(search.found);
    std::string text = windowText(GetDlgItem(search.found, BOX_TEXT_ID));
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(caption.data(), 1, caption.size(), stdout);
    std::fputc('\0', stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
