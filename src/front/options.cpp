// The option parser: one argument beginning with "-" at a time, letters in
// groups, some taking the character after them as their argument, and long
// names after "--". Unknown letters are skipped, since old scripts pass
// letters that mean something to other converters; an unknown long name is
// recorded for the driver, which stops the run with a message.
#include <cstring>
#include <iterator>

#include "codes/codes.h"
#include "front/front.h"

namespace ucv {

// State of the two-argument parseOption. It carries over from one argument to the next: after "--"
// the later arguments are ignored, and the first argument with an unknown long name stays
// recorded. Callers that parse on several threads pass a state of their own to the other overload.
OptionState optionState;

namespace {

constexpr int FOLD_WIDTH_DEFAULT = 60;
constexpr int FOLD_WIDTH_MAX = 511;
// Compared before a further digit is taken in, so it is not the largest margin possible: 99999999
// may still grow to 999999999, which fits a 32-bit int.
constexpr int FOLD_MARGIN_SATURATED = 100000000;

// A row either stands for a group of letters, run as if they had been typed ("mac" is -sLm), or
// has no letters and needs a branch of its own in applyDirect, which silently does nothing for a
// name it lacks.
struct LongOption {
    const char *name;         // only "prefix=" ends in "="
    const char *shortOptions; // empty: a direct setting, applied below
};

// Searched in this order; the first exact match wins.
constexpr LongOption longOptionTable[] = {
    {"base64", "jMB"},
    {"euc", "e"},
    {"euc-input", "E"},
    {"fj", "jm"},
    {"help", "v"},
    {"jis", "j"},
    {"jis-input", "J"},
    {"mac", "sLm"},
    {"mime", "jM"},
    {"mime-input", "m"},
    {"msdos", "sLw"},
    {"sjis", "s"},
    {"sjis-input", "S"},
    {"unix", "eLu"},
    {"version", "V"},
    {"windows", "sLw"},
    {"hiragana", "h1"},
    {"katakana", "h2"},
    {"katakana-hiragana", "h3"},
    {"guess", "g"},
    {"cp932", ""},
    {"no-cp932", ""},
    {"x0212", ""},
    {"utf8", "w"},
    {"utf16", "w16"},
    {"ms-ucs-map", ""},
    {"utf8-input", "W"},
    {"utf16-input", "W16"},
    {"overwrite", ""},
    {"cap-input", ""},
    {"url-input", ""},
    {"numchar-input", ""},
    {"no-output", ""},
    {"debug", ""},
    {"cp932inv", ""},
    {"prefix=", ""},
    {"strict", ""},
    {"lossy", ""},
    {"list", ""},
    {"output=", ""},
};
static_assert(std::size(longOptionTable) == 40);

// -v, -V, --list: the command shows the text and ends; a converter's
// options only note that they were asked for.
void showInformation(OptionState &state, void (*print)()) {
    // For a converter this returns, and the letters after it are still applied; for the command,
    // endWithInformation ends the process and the rest of the argument is not read.
    if (state.forConverter) {
        state.informationAsked = true;
        return;
    }
    print();
    endWithInformation();
}

bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool isPrefixChar(unsigned char c) {
    return inRange(c, 0x21, 0x7F);
}

// Declared ahead because letters and long names call each other: the letter "-" starts a long
// name, and a long name may expand to letters. No expansion in the table holds a "-", so this goes
// no deeper.
void applyLetters(Options &s, OptionState &state, const unsigned char *p);

// "prefix=" X c c c ...: each c in 0x21-0x7F gets X written before it as a
// Shift_JIS trail byte.
void applyPrefix(Options &s, const unsigned char *p) {
    // For "--prefix=$@A" the escape is "$", and the entries for "@" and "A" are set to it. The
    // first character outside the range ends the list, as does the terminating NUL; entries from
    // an earlier prefix option stay unless named again.
    unsigned char escape = *p;
    if (!isPrefixChar(escape)) return;
    for (++p; isPrefixChar(*p); ++p)
        s.prefixTable[*p] = escape;
}

// name is the table's spelling, while rest is the argument's text after the dashes, so the value
// of a "=" option begins at rest plus the length of name.
void applyDirect(Options &s, OptionState &state, const char *name, const unsigned char *rest) {
    if (!std::strcmp(name, "cp932")) {
        // These three are also reachable singly through ms-ucs-map and cp932inv. Options apply in
        // the order given, so a later no-cp932 clears what any of them set.
        s.cp932Input = s.cp932Inverse = s.msUcsMap = 1;
    } else if (!std::strcmp(name, "no-cp932")) {
        s.cp932Input = s.cp932Inverse = s.msUcsMap = 0;
    } else if (!std::strcmp(name, "x0212")) {
        s.x0212Enabled = 1;
    } else if (!std::strcmp(name, "ms-ucs-map")) {
        s.msUcsMap = 1;
    } else if (!std::strcmp(name, "overwrite")) {
        s.outputToFile = s.overwriteInPlace = 1;
    } else if (!std::strcmp(name, "cap-input")) {
        s.capInput = 1;
    } else if (!std::strcmp(name, "url-input")) {
        s.urlInput = 1;
    } else if (!std::strcmp(name, "numchar-input")) {
        s.numcharInput = 1;
    } else if (!std::strcmp(name, "no-output")) {
        s.noOutput = 1;
    } else if (!std::strcmp(name, "debug")) {
        s.debugReport = 1;
    } else if (!std::strcmp(name, "cp932inv")) {
        s.cp932Inverse = 1;
    } else if (!std::strcmp(name, "strict")) {
        s.strict = 1;
    } else if (!std::strcmp(name, "lossy")) {
        s.lossy = 1;
    } else if (!std::strcmp(name, "prefix=")) {
        applyPrefix(s, rest + std::strlen(name));
    } else if (!std::strcmp(name, "list")) {
        showInformation(state, printCodeList);
    } else if (!std::strcmp(name, "output=")) {
        // Points into the argument itself; nothing is copied, so the argument must live as long as
        // outputName is used. A later output option replaces an earlier one.
        state.outputName = reinterpret_cast<const char *>(rest) + std::strlen(name);
    }
}

void applyLongOption(Options &s, OptionState &state, const unsigned char *rest) {
    const char *text = reinterpret_cast<const char *>(rest);
    for (const LongOption &row : longOptionTable) {
        std::size_t length = std::strlen(row.name);
        // A "=" row matches on its prefix alone, so "output=a.txt" is found by its first seven
        // characters; every other row needs the whole text, and "utf8x" matches nothing. No name
        // may be empty, as its last character is read here.
        bool matches = row.name[length - 1] == '=' ? std::strncmp(text, row.name, length) == 0
                                                   : std::strcmp(text, row.name) == 0;
        if (!matches) continue;
        if (row.shortOptions[0])
            applyLetters(s, state, reinterpret_cast<const unsigned char *>(row.shortOptions));
        else
            applyDirect(s, state, row.name, rest);
        return;
    }
    state.unknownSeen = true;
}

// -w: UTF-8 or UTF-16 output, with or without a byte-order mark.
const unsigned char *parseOutputUtf(Options &s, const unsigned char *p) {
    // The parser for a letter's argument returns the first character it did not use, which
    // applyLetters reads as the next letter: in "w16L0u" it takes "16L0" and leaves "u". Without L
    // or B, the byte order and mark settings stay as they were.
    if (p[0] == '1' && p[1] == '6') {
        s.encoder = encodeUtf16;
        p += 2;
        if (*p == 'L' || *p == 'B') {
            if (*p == 'L') s.utf16OutLittle = 1;
            ++p;
            s.utfBom = BOM_PENDING;
            if (*p == '0') {
                ++p;
                // Marking the mark as already written is how the trailing 0 suppresses it.
                s.utfBom = BOM_WRITTEN;
            }
        }
    } else if (*p == '8') {
        s.encoder = encodeUtf8;
        ++p;
        s.utfBom = BOM_PENDING;
        if (*p == '0') {
            ++p;
            s.utfBom = BOM_WRITTEN;
        }
    } else {
        // A bare -w leaves the mark setting alone, unlike -w8. Nothing is consumed, so in "-w1"
        // the 1 is then met as an unknown letter.
        s.encoder = encodeUtf8;
    }
    return p;
}

// -W: UTF-8 or UTF-16 input.
const unsigned char *parseInputUtf(Options &s, const unsigned char *p) {
    if (p[0] == '1' && p[1] == '6') {
        p += 2;
        // Big-endian unless L follows; a B is only consumed. The order is stored in both fields,
        // so they must change together.
        s.inputMode = s.utf16InOrder = INPUT_UTF16BE;
        if (*p == 'L') {
            ++p;
            s.inputMode = s.utf16InOrder = INPUT_UTF16LE;
        } else if (*p == 'B') {
            ++p;
        }
    } else {
        if (*p == '8') ++p;
        s.inputMode = INPUT_UTF8;
    }
    return p;
}

// -f / -F: width (60 when missing or outside 1-511), then "-" and a margin.
const unsigned char *parseFold(Options &s, const unsigned char *p) {
    s.foldEnabled = 1;
    long width = 0;
    // Excess digits are still consumed, or they would be read as letters. Growth stops once the
    // value passes 511: "5120" stays at 512 and therefore gives the default of 60.
    for (; isDigit(*p); ++p)
        if (width <= FOLD_WIDTH_MAX) width = width * 10 + (*p - '0'); // beyond 511 it only grows
    s.foldWidth =
        width < 1 || width > FOLD_WIDTH_MAX ? FOLD_WIDTH_DEFAULT : static_cast<int>(width);
    // "-f72-5" gives width 72 and margin 5, and "-f-5" width 60 and margin 5. Without the "-" the
    // margin keeps its earlier value. A "-" here is taken by the fold and does not start a long
    // name.
    if (*p == '-') {
        ++p;
        s.foldMargin = 0;
        for (; isDigit(*p); ++p) // saturates instead of overflowing; no line is that long
            if (s.foldMargin < FOLD_MARGIN_SATURATED) s.foldMargin = s.foldMargin * 10 + (*p - '0');
    }
    return p;
}

// A bit-mask option: a digit d sets bit d (h ORs the value itself), none sets bit 0.
const unsigned char *parseDigitFlag(const unsigned char *p, int &field, bool shiftByDigit) {
    // With shifting, digit 3 adds 8 (bit 3); without it, 3 adds bits 0 and 1. Repeated options
    // accumulate, since bits are only added. At most one digit is taken.
    if (isDigit(*p)) {
        int d = *p++ - '0';
        field |= shiftByDigit ? 1 << d : d;
    } else {
        field |= 1;
    }
    return p;
}

// Settings are overwritten in reading order, so in "-es" the s decides the encoder. Each case must
// leave p on the next unread letter and never beyond the terminating NUL.
void applyLetters(Options &s, OptionState &state, const unsigned char *p) {
    while (*p) {
        unsigned char letter = *p++;
        switch (letter) {
        case 'b': s.unbuffered = 0; break;
        case 'u': s.unbuffered = 1; break;
        case 't': s.noConversion = 1; break;
        case 'j':
        case 'n': s.encoder = encodeJis; break;
        case 'e': s.encoder = encodeEuc; break;
        case 's': s.encoder = encodeSjis; break;
        case 'w': p = parseOutputUtf(s, p); break;
        case 'l':
            s.latin1 = 1;
            s.inputMode = INPUT_LATIN1;
            break;
        case 'J':
        case 'E': s.inputMode = INPUT_JIS; break;
        case 'S': s.inputMode = INPUT_SJIS; break;
        case 'W': p = parseInputUtf(s, p); break;
        case 'i':
            // An argument character is taken only when it is one of those listed. Otherwise it
            // stays to be read as a letter: "-iu" leaves the introducer alone and turns on
            // unbuffered output.
            if (*p == '@' || *p == 'B') s.kanjiIntro = static_cast<char>(*p++);
            break;
        case 'o':
            if (*p == 'J' || *p == 'B' || *p == 'H') s.asciiIntro = static_cast<char>(*p++);
            break;
        case 'h': p = parseDigitFlag(p, s.kanaCase, false); break;
        case 'r': s.rotate = 1; break;
        case 'T': s.binaryOutput = 0; break;
        case 'v': showInformation(state, printUsage); break;
        case 'V': showInformation(state, printVersion); break;
        case 'Z': p = parseDigitFlag(p, s.alphaMode, true); break;
        case 'x': s.x0201Mode = 0; break;
        case 'X': s.x0201Mode = 1; break;
        case 'F':
            s.foldKeepNewlines = 1;
            p = parseFold(s, p);
            break;
        case 'f': p = parseFold(s, p); break;
        case 'm':
            // B and Q choose a method and fix the body, while N, S and 0 change only the decoding
            // mode. A bare m changes nothing.
            if (*p == 'B' || *p == 'Q') {
                s.mimeDecodeMethod = *p++;
                s.mimeFixed = MIME_FIXED_BODY;
            } else if (*p == 'N') {
                ++p;
                s.mimeDecode = MIME_DECODE_LOOSE;
            } else if (*p == 'S') {
                ++p;
                s.mimeDecode = MIME_DECODE_STRICT;
            } else if (*p == '0') {
                ++p;
                s.mimeDecode = MIME_DECODE_OFF;
            }
            break;
        case 'M':
            if (*p == 'B' || *p == 'Q') {
                s.mimeEncodeMethod = *p++;
                s.mimeEncode = MIME_ENCODE_BODY;
            } else {
                s.mimeEncode = MIME_ENCODE_WORDS;
            }
            break;
        case 'B': p = parseDigitFlag(p, s.brokenInput, true); break;
        case 'O': s.outputToFile = 1; break;
        case 'c': s.lineEnd = LINE_END_CRLF; break;
        case 'd': s.lineEnd = LINE_END_LF; break;
        case 'I': s.iso2022Only = 1; break;
        case 'L':
            if (*p == 'u')
                s.lineEnd = LINE_END_LF;
            else if (*p == 'w')
                s.lineEnd = LINE_END_CRLF;
            else if (*p == 'm')
                s.lineEnd = LINE_END_CR;
            else if (*p == '0')
                s.lineEnd = LINE_END_KEEP;
            else
                break;
            // Reached only after a known character. The break in the last else leaves the switch
            // first, so in "-Lx" the x is still applied as a letter.
            ++p;
            break;
        case 'g': s.guessOnly = 1; break;
        // This works anywhere in a group: "-u-strict" applies u and then the long name strict. The
        // long name takes all the remaining text, so no letters can follow it.
        case '-':
            if (*p == '\0') {
                state.optionsEnded = 1;
                return;
            }
            applyLongOption(s, state, p);
            return;
        case ' ':
            // A quoted argument may hold spaces: skip up to and past the next "-".
            while (*p && *p != '-')
                ++p;
            // Stepping on from here would pass the terminating NUL.
            if (!*p) return;
            ++p;
            break;
        default: state.unknownLetterSeen = true; break; // skipped by the command
        }
    }
}

} // namespace

void parseOption(Options &options, const char *argument) {
    parseOption(options, optionState, argument);
}

void parseOption(Options &options, OptionState &state, const char *argument) {
    // Arguments that do not begin with "-" are left untouched without any sign to the caller. A
    // lone "-" passes this test but holds no letters, so it changes nothing either.
    if (state.optionsEnded || argument[0] != '-') return;
    applyLetters(options, state, reinterpret_cast<const unsigned char *>(argument) + 1);
    // unknownSeen is never cleared here, so the null test is what keeps the first offending
    // argument from being replaced by a later one. The pointer is kept, not a copy.
    if (state.unknownSeen && !state.unknownOption) state.unknownOption = argument;
}

} // namespace ucv
