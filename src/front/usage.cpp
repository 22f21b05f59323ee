// The usage and version text. Both only gather text in the message area;
// their callers show it or end the process.
#include <cstdio>
#include <iterator>

#include "front/front.h"
#include "win/win.h"

namespace ucv {

const char *noticeText =
    "ucv converts Japanese text between ISO-2022-JP, Shift_JIS, EUC-JP, UTF-8 and UTF-16.";

namespace {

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
static_assert(std::size(usageLines) == 37);

} // namespace

void printUsage() {
    for (const char *line : usageLines)
        appendMessage(stderr, "%s", line);
    printVersion();
}

void printVersion() {
    appendMessage(stderr, "Ostrivel Version %s (%s) for Win32", "2.0.5", "2005-04-10");
    appendMessage(stderr, "\n%s\n", noticeText);
}

} // namespace ucv
