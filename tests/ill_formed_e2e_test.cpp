// Ill-formed input through the binary: an ill-formed sequence gives
// nothing, the byte that broke it is read afresh, and everything after it
// converts as if the bad bytes were not there; with the code forced, with
// it detected and settled, and across the detection hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cases.h"
#include "support/run_ucv.h"

namespace {

using ucvtest::firstDifference;
using ucvtest::hex;
using ucvtest::runCases;
using ucvtest::runUcv;

const std::string ESC = "\x1b";
const std::string A_UTF8 = "\xe3\x81\x82"; // あ
const std::string A_EUC = "\xa4\xa2";
const std::string A_SJIS = "\x82\xa0";

// Standard error without the lines that count what an input lost: the
// --debug announcements alone.
std::string debugLines(const std::string &err) {
    std::string kept;
    for (std::size_t at = 0; at < err.size();) {
        std::size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(at, 5, "ucv: ") != 0) kept += err.substr(at, end - at);
        at = end;
    }
    return kept;
}

std::string repeated(const std::string &unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

TEST(IllFormed, Reproducers) {
    runCases({
        {"a stray lead before ESC ( B: the hold keeps the line",
         {"-w"},
         "\xe3" + ESC + "(Bhello \xe3\x81\x82\n",
         "hello " + A_UTF8 + "\n"},
        // 81 B8 settles Shift_JIS (∈), which then stays: "T" is a JIS first
        // byte without a second, F0 no lead, 9F 98 a kanji (沽), then three
        // katakana, widened; nothing is lost.
        {"a failed UTF-8 sequence after a kanji designation",
         {"-w"},
         ESC + "$B\x81\xb8T\xf0\x9f\x98\xb0\xa5\xaf",
         "\xe2\x88\x88\xe6\xb2\xbd\xe3\x83\xbc\xe3\x83\xbb\xe3\x83\x83"},
        {"the same with Shift_JIS forced",
         {"-S", "-w"},
         ESC + "$B\x81\xb8T\xf0\x9f\x98\xb0\xa5\xaf",
         "\xe2\x88\x88\xe6\xb2\xbd\xe3\x83\xbc\xe3\x83\xbb\xe3\x83\x83"},
        {"forced EUC-JP: a lead before LF keeps the line end",
         {"-E", "-w"},
         "ab\xa4\ncd\n",
         "ab\ncd\n"},
        {"forced EUC-JP: a lead before an ASCII letter",
         {"-E", "-w"},
         "\xa1"
         "A",
         "A"},
        {"forced EUC-JP: SS2 before a lead byte, which begins the next character",
         {"-E", "-w"},
         "\x8e\xe0\xa1",
         "\xe7\x87\xb9"},
        {"forced EUC-JP: 0xA0 after SS2 is no katakana", {"-E", "-w"}, "\x8e\xa0z", "z"},
        {"forced EUC-JP: JIS X 0212 cut by an ASCII byte",
         {"-E", "-w"},
         "\x8f\xb0"
         "a",
         "a"},
        {"forced Shift_JIS: a lead before LF", {"-S", "-w"}, "\x81\x0a", "\n"},
        {"forced Shift_JIS: a lead before DEL", {"-S", "-w"}, "\x81\x7f", "\x7f"},
        {"forced Shift_JIS: 0x80 loses nothing after it", {"-S", "-w"}, "X\x80Y", "XY"},
        {"forced Shift_JIS: 0xA0 and 0xFD give nothing", {"-S", "-w"}, "\xa0x\xfdy", "xy"},
        {"a numeric reference after a stray byte in kanji mode",
         {"--numchar-input"},
         ESC + "$Ba&#12354;" + ESC + "(B",
         ESC + "$B$\"" + ESC + "(B"},
        {"--numchar-input: &#; has no digit", {"--numchar-input", "-w"}, "&#;", "&#;"},
        {"--numchar-input: zero-padded hex", {"--numchar-input", "-w"}, "&#x003042;", A_UTF8},
        {"--numchar-input: a zero-padded latin letter is no control byte",
         {"--numchar-input", "-w"},
         "&#x0000e9;",
         "\xc3\xa9"},
        {"--numchar-input: U+10FFFF whole",
         {"--numchar-input", "-w"},
         "&#x10FFFF;",
         "\xf4\x8f\xbf\xbf"},
    });
}

// An encoded word with no charset is detected like any text (UTF-8 ぢ,
// JIS $B), and the kanji after it is kept.
TEST(IllFormed, KanjiAfterAnEncodedWordIsKept) {
    const auto r = runUcv({"-mN"}, "=??B?44Gi?=" + ESC + "$B0!");
    EXPECT_EQ(hex(r.out), hex(ESC + "$B$B0!" + ESC + "(B"));
}

// The settled code stays through an ill-formed sequence of it; the second
// input is UTF-8 that settles early (U+4E00 rules Shift_JIS out).
TEST(IllFormed, DetectedUtf8ReproducersStayUtf8) {
    const std::string text = repeated("\xe4\xb8\x80" + A_UTF8, 150);
    runCases({
        {"an overlong sequence",
         {"-w"},
         text + "..\xc0\xaf\xe6\x97\xa5\xe6\x9c\xac\nnext",
         text + "..\xe6\x97\xa5\xe6\x9c\xac\nnext"},
        {"an encoded surrogate", {"-w"}, text + "A\xed\xa0\x80" + "B", text + "AB"},
    });
}

// Text that settles its code, then bytes that are no character of it: the
// output is that of the forced code, and nothing after the bad bytes is lost.
TEST(IllFormed, SettledCodeIsNotReopened) {
    struct Code {
        const char *name;
        const char *force;
        std::string text; // 300 characters
        std::string tail; // a kanji, a line end, text
        std::vector<std::string> bad;
    };
    // 日本語のテキスト in each code, repeated, and 漢字 after the bad bytes.
    const std::vector<Code> codes = {
        {"UTF-8",
         "-W",
         repeated("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad\xe3"
                  "\x82\xb9\xe3\x83\x88",
                  38) +
             "....",
         "\xe6\xbc\xa2\xe5\xad\x97\nnext",
         {"\xc0\xaf", "\xed\xa0\x80", "\xe3\x81", "\x80", "\xff", "\xf4\x90\x80\x80", "\xe3\x0a"}},
        {"EUC-JP",
         "-E",
         // ヴ first: 0xF4 is no Shift_JIS lead, which settles EUC-JP at once.
         "\xa5\xf4" +
             repeated("\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5\xc6\xa5\xad\xa5\xb9\xa5\xc8", 37) +
             "..",
         "\xb4\xc1\xbb\xfa\nnext",
         {"\xa4\x0a",
          "\xa4"
          "A",
          "\x8e\xff",
          "\x8f\xa1"
          "A",
          "\x80", "\xff", "\xa0"}},
        {"Shift_JIS",
         "-S",
         repeated("\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67", 38) + "....",
         "\x8a\xbf\x8e\x9a\nnext",
         {"\x81\x0a", "\x81\x7f", "\x80", "\xa0", "\xfd", "\xf0\x40", "\x81\x20"}},
    };
    for (const Code &c : codes) {
        const auto clean = runUcv({"--debug", "-w", "-x"}, c.text + c.tail);
        ASSERT_EQ(clean.err, std::string(c.name) + "\n") << "the text must settle " << c.name;
        for (const std::string &bad : c.bad) {
            const std::string input = c.text + bad + c.tail;
            const auto detected = runUcv({"--debug", "-w", "-x"}, input);
            const auto forced = runUcv({c.force, "-w", "-x"}, input);
            EXPECT_EQ(debugLines(detected.err), std::string(c.name) + "\n")
                << c.name << " " << hex(bad);
            // What was dropped is counted from where the bad bytes begin.
            EXPECT_NE(detected.err.find("(first at byte " + std::to_string(c.text.size()) + ")"),
                      std::string::npos)
                << c.name << " " << hex(bad) << ": " << detected.err;
            EXPECT_TRUE(detected.out == forced.out)
                << c.name << " " << hex(bad) << " " << firstDifference(detected.out, forced.out);
            // The bad bytes give nothing, or the ASCII byte among them.
            std::string expected = runUcv({c.force, "-w", "-x"}, c.text).out;
            for (char b : bad)
                if (static_cast<unsigned char>(b) < 0x80) expected += b;
            expected += runUcv({c.force, "-w", "-x"}, c.tail).out;
            EXPECT_TRUE(detected.out == expected)
                << c.name << " " << hex(bad) << " " << firstDifference(detected.out, expected);
        }
    }
}

// A stray lead byte at the start, 0-3 ASCII bytes, something the loop reads
// itself (or a four-byte UTF-8 character), then text and a character of the
// code: nothing after the stray byte is lost, and detection gives what the
// forced code gives.
TEST(IllFormed, HoldLosesNothingAfterAStrayByte) {
    struct Code {
        const char *name;
        const char *force;
        std::vector<std::string> strays;
        std::string character;
    };
    // Strays that are a character in no code (0xA1-0xDF would be a
    // Shift_JIS katakana).
    const std::vector<Code> codes = {
        {"EUC-JP", "-E", {"\xe0", "\x8f", "\x8e", "\xfe"}, A_EUC},
        {"Shift_JIS", "-S", {"\x82", "\xe0", "\xfa"}, A_SJIS},
        {"UTF-8", "-W", {"\xe3", "\xf0", "\xf4"}, A_UTF8},
    };
    struct Between {
        std::string bytes;
        std::string out; // what it gives in UTF-8
        bool utf8Only;
    };
    const std::vector<Between> betweens = {
        {ESC + "(B", "", false},
        {ESC + "(J", "", false},
        {"\x0f", "", false},
        {"=?", "=?", false},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", true},
    };
    const std::vector<std::string> asciis = {"", " ", " 1", " 1-"};
    for (const Code &c : codes)
        for (const std::string &stray : c.strays)
            for (const std::string &ascii : asciis)
                for (const Between &between : betweens) {
                    if (between.utf8Only && std::string(c.name) != "UTF-8") continue;
                    const std::string input =
                        stray + ascii + between.bytes + "text " + c.character + "\n";
                    const std::string expected = ascii + between.out + "text " + A_UTF8 + "\n";
                    const std::string what = std::string(c.name) + " " + hex(input);
                    EXPECT_EQ(hex(runUcv({c.force, "-w"}, input).out), hex(expected)) << what;
                    // Detected: the code's text; unless the stray byte and
                    // the bytes after it are a character of another code,
                    // which detection then settles on (E3 F0 9F 98 is
                    // Shift_JIS): what that code gives when forced.
                    const auto detected = runUcv({"-w", "--debug"}, input);
                    const std::string debug = debugLines(detected.err);
                    const std::string settled = debug.substr(0, debug.find('\n'));
                    if (settled.empty() || settled == c.name) {
                        EXPECT_EQ(hex(detected.out), hex(expected)) << what;
                        continue;
                    }
                    const char *other = settled == "EUC-JP"      ? "-E"
                                        : settled == "Shift_JIS" ? "-S"
                                                                 : "-W";
                    EXPECT_EQ(hex(detected.out), hex(runUcv({other, "-w"}, input).out))
                        << what << " as " << settled;
                    EXPECT_TRUE(detected.out.find("text ") != std::string::npos) << what;
                }
}

// A value read past the hold that the character being replayed cannot take
// goes back to the loop: an ESC still begins its escape sequence, "=?" its
// encoded word, and text after them is not lost.
TEST(IllFormed, ValueReadPastTheHoldGoesBackToTheLoop) {
    // 0xB0 0xA1 pairs are EUC-JP (亜, chosen by score) and Shift_JIS
    // alike: the hold fills up and ends on a first byte, whose second is
    // not there.
    const std::string held = "\xb0\xa1"
                             "a" +
                             repeated("\xb0\xa1", 1022) + "\xb0";
    const std::string kanji = "\xe4\xba\x9c"; // 亜
    const std::string text = kanji + "a" + repeated(kanji, 1022);
    runCases({
        {"an escape sequence", {"-w"}, held + ESC + "(Bz ok\n", text + "z ok\n"},
        {"an encoded word",
         {"-w"},
         held + "=?ISO-2022-JP?B?GyRCMCEbKEI=?= ok\n",
         text + kanji + " ok\n"},
    });
}

// Every EUC-JP and Shift_JIS lead byte against every second byte, forced:
// the pair gives the character Python's codec gives for it, or (ill-formed)
// nothing for the lead with the second byte read afresh; never another
// character. A well-formed pair the codec leaves empty gives nothing in
// UTF-8, except in the symbol rows this program fills on purpose (rows
// 9-12, 14, 15 and 85, and cell 0x2D7E); EUC-JP rows 13 and 89-92 read as
// cp932 has them. A Shift_JIS katakana is a
// character alone, and the second byte is read after it.
const char *const LEAD_TABLE_SCRIPT = R"PY(
import os, sys
out = sys.argv[1]
def dec(b, codec):
    try:
        s = b.decode(codec)
    except UnicodeDecodeError:
        return None
    return s if len(s) == 1 else None
def jis_row(code, l, s):
    if code == 'euc':
        return (l & 0x7F) - 0x20, (l & 0x7F) << 8 | (s & 0x7F)
    j1 = 2 * l - (0xE1 if l <= 0x9F else 0x161)
    if s >= 0x9F:
        j1 += 1
        j2 = s - 0x7E
    else:
        j2 = s - (0x1F if s <= 0x7F else 0x20)
    return j1 - 0x20, j1 << 8 | j2
EXTRA_ROWS = (9, 10, 11, 12, 14, 15, 85)
def twin(l, s):
    j1, j2 = l & 0x7F, s & 0x7F
    s1 = ((j1 - 1) >> 1) + (0x71 if j1 <= 0x5E else 0xB1)
    s2 = (j2 + 0x1F if j2 < 0x60 else j2 + 0x20) if j1 & 1 else j2 + 0x7E
    return dec(bytes([s1, s2]), 'cp932')
for code, codec in (('euc', 'euc_jp'), ('sjis', 'cp932')):
    pairs, alone, expect = [], [], []
    for l in range(0x80, 0x100):
        for s in range(0x100):
            if s == 0x0E:
                continue  # SO would shift the rest of the table
            if code == 'euc':
                formed = (0xA1 <= l <= 0xFE and 0xA1 <= s <= 0xFE) or (l == 0x8E and 0xA1 <= s <= 0xDF)
                kana = False
            else:
                kana = 0xA1 <= l <= 0xDF
                formed = (0x81 <= l <= 0x9F or 0xE0 <= l <= 0xEF or 0xFA <= l <= 0xFC) and \
                         (0x40 <= s <= 0x7E or 0x80 <= s <= 0xFC)
            c = dec(bytes([l, s]), codec)
            if kana:
                kind, text = 'K', dec(bytes([l]), codec)
            elif formed and c is not None:
                kind, text = 'P', c
            elif formed and code == 'euc' and l != 0x8E and twin(l, s) is not None:
                kind, text = 'P', twin(l, s)  # rows 13 and 89-92, as cp932 has them
            elif formed:
                row, jis = jis_row(code, l, s)
                extra = l != 0x8E and (row in EXTRA_ROWS or jis == 0x2D7E)
                kind, text = ('X' if extra else 'W'), ''
            else:
                kind, text = 'I', ''
            pairs.append(bytes([l, s]) + b'#\n')
            alone.append(bytes([s]) + b'#\n')
            expect.append('%s %02X%02X %s\n' % (kind, l, s, text.encode('utf-8').hex()))
    for name, data in (('pairs', b''.join(pairs)), ('alone', b''.join(alone))):
        with open(os.path.join(out, code + '.' + name), 'wb') as f:
            f.write(data)
    with open(os.path.join(out, code + '.expect'), 'w') as f:
        f.write(''.join(expect))
)PY";

std::vector<std::string> splitOn(const std::string &s, const std::string &separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = s.find(separator, start)) != std::string::npos;
         start = at + separator.size())
        parts.push_back(s.substr(start, at - start));
    return parts;
}

std::string fromHex(const std::string &h) {
    std::string s;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        s += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return s;
}

// One UTF-8 character.
bool isOneCharacter(const std::string &s) {
    if (s.empty()) return false;
    const auto lead = static_cast<unsigned char>(s[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return s.size() == length;
}

TEST(IllFormed, EveryLeadAgainstEverySecondByte) {
    const ucvtest::PythonData python(LEAD_TABLE_SCRIPT);
    if (!python.ready())
        GTEST_SKIP() << "python3 with the cp932 and euc_jp codecs is not available";
    for (const auto &[code, args] :
         {std::pair<std::string, std::vector<std::string>>{"euc", {"-E", "-x", "-w"}},
          {"sjis", {"-S", "-x", "-w", "--ms-ucs-map"}}}) {
        const auto pairs = splitOn(runUcv(args, python.read((code + ".pairs").c_str())).out, "#\n");
        const auto alone = splitOn(runUcv(args, python.read((code + ".alone").c_str())).out, "#\n");
        const auto expect = splitOn(python.read((code + ".expect").c_str()), "\n");
        ASSERT_EQ(pairs.size(), expect.size()) << code;
        ASSERT_EQ(alone.size(), expect.size()) << code;
        int failures = 0, characters = 0;
        for (std::size_t i = 0; i < expect.size(); ++i) {
            const char kind = expect[i][0];
            const std::string bytes = expect[i].substr(2, 4);
            const std::string text = fromHex(expect[i].size() > 7 ? expect[i].substr(7) : "");
            const std::string &got = pairs[i];
            bool ok = false;
            switch (kind) {
            case 'P': ok = got == text; break;
            case 'K': ok = got == text + alone[i]; break;
            case 'W': ok = got.empty(); break;
            case 'X': ok = got.empty() || isOneCharacter(got); break;
            default: ok = got == alone[i]; break;
            }
            characters += kind == 'P';
            if (!ok && ++failures <= 20)
                ADD_FAILURE() << code << " " << bytes << " (" << kind << "): got " << hex(got)
                              << ", codec " << hex(text) << ", second afresh " << hex(alone[i]);
        }
        EXPECT_EQ(failures, 0) << code;
        EXPECT_GT(characters, 6000) << code; // the table is not vacuous
    }
}

// JIS X 0212 in EUC-JP, every row byte against every cell byte, and a third
// byte that is no cell: the character the codec gives, or nothing.
TEST(IllFormed, EveryJisX0212Sequence) {
    const ucvtest::PythonData python(R"PY(
import os, sys
out = sys.argv[1]
data, expect = [], []
for r in range(0xA1, 0xFF):
    for k in list(range(0xA1, 0xFF)) + [0x41, 0x0A]:
        b = bytes([0x8F, r, k])
        try:
            c = b.decode('euc_jp')
        except UnicodeDecodeError:
            c = ''
        if len(c) != 1 or c in '\u007e\u00a6\u00a9\u2122':  # two of the codec's and the
            c = None                                       # program's deliberate differences
        data.append(b + b'#\n')
        expect.append(('-' if c is None else c.encode('utf-8').hex()) + '\n')
open(os.path.join(out, 'x0212.euc'), 'wb').write(b''.join(data))
open(os.path.join(out, 'x0212.expect'), 'w').write(''.join(expect))
)PY");
    if (!python.ready()) GTEST_SKIP() << "python3 with the euc_jp codec is not available";
    const auto got = splitOn(runUcv({"-E", "-x", "-w"}, python.read("x0212.euc")).out, "#\n");
    const auto expect = splitOn(python.read("x0212.expect"), "\n");
    ASSERT_EQ(got.size(), expect.size());
    int failures = 0;
    for (std::size_t i = 0; i < expect.size(); ++i) {
        const bool cutByAscii = i % 96 >= 94; // the third byte is "A" or LF
        bool ok;
        if (cutByAscii)
            ok = got[i] == (i % 96 == 94 ? "A" : "\n");
        else if (expect[i] == "-")
            ok = got[i].empty() || isOneCharacter(got[i]);
        else
            ok = got[i] == fromHex(expect[i]);
        if (!ok && ++failures <= 20)
            ADD_FAILURE() << "case " << i << ": got " << hex(got[i]) << ", codec " << expect[i];
    }
    EXPECT_EQ(failures, 0);
}

} // namespace
