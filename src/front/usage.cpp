// The usage and version text and the list of codes. They only gather text
// in the message area; endWithInformation shows it and ends the process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "front/front.h"
#include "io/io.h"
#include "platform/platform.h"

namespace ucv {

// Printed as the last line of the version text. It is passed as an argument and not as a format,
// so a percent sign in it would come out as it stands.
const char *noticeText =
    "ucv converts Japanese text between ISO-2022-JP, Shift_JIS, EUC-JP, UTF-8 and UTF-16.";

namespace {

#if defined(_WIN32)
// The compiler's predefined macros choose one name at build time, and the last branch catches
// every other target, so the version line has a name to print on each of them.
constexpr const char *PLATFORM_NAME = "Windows";
#elif defined(__linux__)
constexpr const char *PLATFORM_NAME = "Linux";
#elif defined(__APPLE__)
constexpr const char *PLATFORM_NAME = "macOS";
#else
constexpr const char *PLATFORM_NAME = "Unix";
#endif

// The lines keep their historic wording, misspellings included.
constexpr const char *usageLines[] = {
    "USAGE:  ucv(ucv32,wucv,ucv2) -[flags] [in file] .. [out file for -O flag]\n",
    "Flags:\n",
    "b,u      Output is buffered (DEFAULT),Output is unbuffered\n",
    "j,s,e,w  Outout code is JIS 7 bit (DEFAULT), Shift JIS, AT&T JIS (EUC), UTF-8\n",
    "         After 'w' you can add more options. (80?|16((B|L)0?)?) \n",
    "J,S,E,W  Input assumption is JIS 7 bit , Shift JIS, AT&T JIS (EUC), UTF-8\n",
    "         After 'W' you can add more options. (8|16(B|L)?) \n",
    "t        no conversion\n",
    "i_/o_    Output sequence to designate JIS-kanji/ASCII (DEFAULT B)\n",
    "r        {de/en}crypt ROT13/47\n",
    "h        1 hirakana->katakana, 2 katakana->hirakana,3 both\n",
    "v        Show this usage. V: show version\n",
    "m[BQN0]  MIME decode [B:base64,Q:quoted,N:non-strict,0:no decode]\n",
    "M[BQ]    MIME encode [B:base64 Q:quoted]\n",
    "l        ISO8859-1 (Latin-1) support\n",
    "f/F      Folding: -f60 or -f or -f60-10 (fold margin 10) F preserve nl\n",
    "Z[0-3]   Convert X0208 alphabet to ASCII  1: Kankaku to space,2: 2 spaces,\n",
    "                                          3: Convert HTML Entity\n",
    "X,x      Assume X0201 kana in MS-Kanji, -x preserves X0201\n",
    "B[0-2]   Broken input  0: missing ESC,1: any X on ESC-[($]-X,2: ASCII on NL\n",
    "T        Text mode output\n",
    "O        Output to File (DEFAULT 'ucv.out')\n",
    "d,c      Delete \\r in line feed and \\032, Add \\r in line feed\n",
    "I        Convert non ISO-2022-JP charactor to GETA\n",
    "-L[uwm]  line mode u:LF w:CRLF m:CR (DEFAULT noconversion)\n",
    "long name options\n",
    " --fj,--unix,--mac,--windows                        convert for the system\n",
    " --jis,--euc,--sjis,--utf8,--utf16,--mime,--base64  convert for the code\n",
    " --hiragana, --katakana    Hiragana/Katakana Conversion\n",
    " --x0212                   Convert JISX0212\n",
    " --cp932, --no-cp932       CP932 compatibility\n",
    " --cap-input, --url-input  Convert hex after ':' or '%'\n",
    " --numchar-input   Convert Unicode Character Reference\n",
    " --ms-ucs-map      cp932 UCS Mapping Compatible\n",
    " --overwrite       Overwrite original listed files by filtered result\n",
    " -g, --guess       Guess the input code\n",
    " --help,--version\n",
};
// Guards against a lost comma: two neighbouring literals would silently join into one entry, the
// count would drop to 36 and the build would stop. Adding or removing a line means changing the
// number here too.
static_assert(std::size(usageLines) == 37);

// One code a line, with the options that choose it.
constexpr const char *codeListLines[] = {
    "Input codes (detected when no option names one):\n",
    "  ISO-2022-JP  -J, --jis-input (-J and -E both read ISO-2022-JP and EUC-JP)\n",
    "  EUC-JP       -E, --euc-input\n",
    "  Shift_JIS    -S, --sjis-input (with the cp932 extensions unless --no-cp932)\n",
    "  UTF-8        -W, -W8, --utf8-input\n",
    "  UTF-16       -W16, -W16B, --utf16-input (big-endian), -W16L (little-endian); "
    "a byte-order mark decides\n",
    "  ISO-8859-1   -l\n",
    "Output codes:\n",
    "  ISO-2022-JP  -j, -n, --jis (the default)\n",
    "  EUC-JP       -e, --euc (JIS X 0212 with --x0212)\n",
    "  Shift_JIS    -s, --sjis (with the cp932 extensions unless --no-cp932)\n",
    "  UTF-8        -w, --utf8; -w8 with a byte-order mark, -w80 without\n",
    "  UTF-16       -w16, --utf16 (big-endian); -w16B, -w16L (little-endian) with a "
    "byte-order mark, -w16B0, -w16L0 without\n",
};

} // namespace

// Gathers the whole help text and ends it with the version block, so a caller that wants both
// needs only this call.
void printUsage() {
    // The entries carry their own line ends and go through "%s" because the text itself holds a
    // percent sign, in the line on --cap-input, which a format string would read as a conversion.
    for (const char *line : usageLines)
        appendMessage(stderr, "%s", line);
    printVersion();
}

// Builds the text from two pieces: the first leaves its line open, and the second begins with the
// line end that closes it. On Linux the first line reads "ucv 2.0.5 (2005-04-10) for Linux".
void printVersion() {
    appendMessage(stderr, "ucv %s (%s) for %s", "2.0.5", "2005-04-10", PLATFORM_NAME);
    appendMessage(stderr, "\n%s\n", noticeText);
}

// Unlike the usage text, the list ends without the version block.
void printCodeList() {
    for (const char *line : codeListLines)
        appendMessage(stderr, "%s", line);
}

// Call it after the text has been gathered. Neither path returns, and std::exit does not run the
// destructors of the callers' local objects.
void endWithInformation() {
    // Zero means success; any other result is taken as an errno value, which strerror turns into
    // words.
    if (int error = showInformationText()) {
        // Written straight to stderr, since a gathered message would need the very step that has
        // just failed.
        std::fprintf(stderr, "ucv: cannot write output: %s\n", std::strerror(error));
        std::exit(255);
    }
    std::exit(0);
}

} // namespace ucv
