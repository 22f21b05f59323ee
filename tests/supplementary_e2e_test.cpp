// Text beyond the Basic Multilingual Plane and ill-formed UTF through the
// binary: emoji and plane-2 kanji survive every UTF conversion and are
// dropped by the JIS-based codes, UTF-8 input takes exactly the
// well-formed sequences and loses nothing else, and UTF-16 input joins
// surrogate pairs. The expected bytes of the random texts come from
// Python's codecs; the short cases are written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cases.h"
#include "support/run_ucv.h"

namespace {

using ucvtest::runUcv;

const std::string GRIN = "\xf0\x9f\x98\x80";   // U+1F600
const std::string THUMBS = "\xf0\x9f\x91\x8d"; // U+1F44D
const std::string PLANE2 = "\xf0\xa0\xae\x9f"; // U+20B9F
const std::string HIRA_A = "\xe3\x81\x82";     // U+3042
const std::string E_ACUTE = "\xc3\xa9";        // U+00E9
const std::string GRIN16BE = std::string("\xd8\x3d\xde\x00", 4);
const std::string GRIN16LE = std::string("\x3d\xd8\x00\xde", 4);

std::string bytes(std::initializer_list<int> values) {
    return ucvtest::bytes(values);
}

TEST(Supplementary, Utf8InputTakesOnlyWellFormedSequences) {
    ucvtest::runCases({
        {"overlong slash", {"-W", "-w"}, "..\xc0\xaf", ".."},
        {"overlong NUL",
         {"-W", "-w"},
         "a\xc0\x80"
         "b",
         "ab"},
        {"overlong three bytes", {"-W", "-w"}, "a\xe0\x80\xaf", "a"},
        {"overlong four bytes", {"-W", "-w"}, "a\xf0\x80\x80\xaf", "a"},
        {"encoded surrogate", {"-W", "-w"}, "a\xed\xa0\xbd\xed\xb8\x80", "a"},
        {"above U+10FFFF", {"-W", "-w"}, "a\xf4\x90\x80\x80", "a"},
        {"the byte after a bad byte is kept",
         {"-W", "-w"},
         "a\xff"
         "b",
         "ab"},
        {"a lead swallows nothing", {"-W", "-w"}, "\xc3<x>", "<x>"},
        {"a cut sequence keeps the byte that cut it", {"-W", "-w"}, "\xe3\x81" + E_ACUTE, E_ACUTE},
        {"nor a NUL", {"-W", "-w"}, bytes({0xE3, 0x81, 0x00, 'a'}), bytes({0x00, 'a'})},
        {"a cut four-byte sequence", {"-W", "-w"}, "\xf0\x9f\x98" + HIRA_A, HIRA_A},
        {"cut by the end", {"-W", "-w"}, "a\xf0\x9f\x98", "a"},
        {"0x8E is no SS2 in UTF-8", {"-W", "-w"}, "\x8e" + E_ACUTE, E_ACUTE},
        {"an 8-bit byte after ESC starts a sequence",
         {"-W", "-w"},
         "\x1b" + E_ACUTE,
         "\x1b" + E_ACUTE},
        {"lowest and highest four-byte code points",
         {"-W", "-w"},
         "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
         "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
    });
}

TEST(Supplementary, Utf16InputJoinsSurrogatePairs) {
    ucvtest::runCases({
        {"a pair", {"-W16", "-w"}, GRIN16BE, GRIN},
        {"a pair, little-endian", {"-W16L", "-w"}, GRIN16LE, GRIN},
        {"a pair after a mark", {"-W16", "-w"}, "\xff\xfe" + GRIN16LE, GRIN},
        {"lone high surrogate", {"-W16", "-w"}, bytes({0xD8, 0x3D, 0x00, 'A'}), "A"},
        {"lone low surrogate", {"-W16", "-w"}, bytes({0xDE, 0x00, 0x00, 'B'}), "B"},
        {"the unit after a lone high one is read afresh",
         {"-W16", "-w"},
         bytes({0xD8, 0x3D}) + GRIN16BE,
         GRIN},
        {"high surrogate at the end", {"-W16", "-w"}, bytes({0x00, 'a', 0xD8, 0x3D}), "a"},
        {"high surrogate and an odd byte", {"-W16", "-w"}, bytes({0xD8, 0x3D, 0xDE}), ""},
    });
}

TEST(Supplementary, OutputCodes) {
    const std::string text = "a" + GRIN + PLANE2 + "b";
    ucvtest::runCases({
        {"UTF-16 big-endian",
         {"-W", "-w16"},
         text,
         bytes({0x00, 'a'}) + GRIN16BE + bytes({0xD8, 0x42, 0xDF, 0x9F, 0x00, 'b'})},
        {"UTF-16 little-endian with mark", {"-W", "-w16L"}, GRIN, "\xff\xfe" + GRIN16LE},
        {"UTF-16 to UTF-8", {"-W16", "-w8"}, GRIN16BE, "\xef\xbb\xbf" + GRIN},
        {"EUC-JP drops it", {"-W", "-e"}, text, "ab"},
        {"Shift_JIS drops it", {"-W", "-s"}, text, "ab"},
        {"ISO-2022-JP drops it, designation and all", {"-W", "-j"}, text, "ab"},
        {"ISO-2022-JP between kana", {"-W", "-j"}, HIRA_A + GRIN + HIRA_A, "\x1b$B$\"$\"\x1b(B"},
    });
}

TEST(Supplementary, TextWithEmojiIsDetectedAsUtf8) {
    const std::string hello = "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf" +
                              GRIN + "\xe4\xb8\x96\xe7\x95\x8c\n";
    const std::string thanks =
        "\xe3\x81\x82\xe3\x82\x8a\xe3\x81\x8c\xe3\x81\xa8\xe3\x81\x86" + THUMBS + "\n";
    EXPECT_EQ(runUcv({"-g"}, hello).out, "UTF-8\n");
    EXPECT_EQ(runUcv({"-g"}, GRIN + "\n").out, "UTF-8\n");
    ucvtest::runCases({
        {"kept in UTF-8", {"-w"}, hello, hello},
        {"dropped in Shift_JIS", {"-s"}, thanks, "\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4\n"},
    });
}

// Random texts built by Python, with the bytes its codecs give for them:
//   text.*        kana, level-1 kanji, ASCII, emoji U+1F600-U+1F64F and
//                 U+20B9F, in UTF-8 and UTF-16 of both orders; nosupp.* the
//                 same text without the code points beyond the BMP, in
//                 Shift_JIS, EUC-JP and ISO-2022-JP
//   ill.utf8      that text cut up with ill-formed pieces (overlong forms,
//                 surrogates, stray and cut sequences, bytes that never
//                 occur); ill.out8 and ill.out16 what Python's UTF-8
//                 decoder makes of it when it drops the ill-formed parts
//   ill.utf16     UTF-16 units with lone surrogates of both kinds among
//                 pairs; ill16.out8 what Python's UTF-16 decoder keeps
// No ESC, SO, SI or "=" appear, which the loop reads for itself, and every
// character comes back from JIS as itself.
const char *TEXT_SCRIPT = R"PY(
import os, random, sys
out = sys.argv[1]
rng = random.Random(20240611)
hira = [chr(c) for c in range(0x3041, 0x3094)]
kata = [chr(c) for c in range(0x30A1, 0x30F7)]
kanji = [bytes([r, k]).decode('euc_jp') for r in range(0xB0, 0xD0) for k in range(0xA1, 0xFF)
         if not (r == 0xCF and k > 0xD3)]
ascii_ = list('abcdefghijklmnopqrstuvwxyz0123456789 .,<>!?')
emoji = [chr(c) for c in range(0x1F600, 0x1F650)] + ['\U00020B9F']
def char():
    k = rng.random()
    if k < 0.25: return rng.choice(hira)
    if k < 0.35: return rng.choice(kata)
    if k < 0.55: return rng.choice(kanji)
    if k < 0.85: return rng.choice(ascii_)
    if k < 0.88: return '\n'
    return rng.choice(emoji)
text = ''.join(char() for _ in range(20000))
def put(name, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
put('text.utf8', text.encode('utf-8'))
put('text.utf16le', text.encode('utf-16-le'))
put('text.utf16be', text.encode('utf-16-be'))
bmp = ''.join(c for c in text if ord(c) <= 0xFFFF)
put('nosupp.sjis', bmp.encode('cp932'))
put('nosupp.euc', bmp.encode('euc_jp'))
put('nosupp.jis', bmp.encode('iso2022_jp'))

ill = [b'\xc0\xaf', b'\xc0\x80', b'\xc1\xbf', b'\xe0\x80\x80', b'\xe0\x9f\xbf', b'\xed\xa0\x80',
       b'\xed\xbf\xbf', b'\xf0\x8f\xbf\xbf', b'\xf4\x90\x80\x80', b'\xf5\x80', b'\xff', b'\xfe',
       b'\x80', b'\xbf', b'\x8e']
def nojis(c):
    for code in ('cp932', 'euc_jp'):
        try:
            c.encode(code)
            return False
        except UnicodeEncodeError:
            pass
    return True
drawn = set(hira + kata + kanji + ascii_ + emoji + ['\n'])
def safe(c):
    return c in drawn or nojis(c)
while True: # until no character that JIS would change shows up
    pieces = []
    for _ in range(6000):
        k = rng.random()
        if k < 0.15:
            pieces.append(rng.choice(ill))
        elif k < 0.3:
            b = char().encode('utf-8')
            pieces.append(b[:rng.randrange(1, len(b))] if len(b) > 1 else b)
        else:
            pieces.append(char().encode('utf-8'))
    data = b''.join(pieces)
    kept = data.decode('utf-8', 'ignore')
    if all(safe(c) for c in kept):
        break
put('ill.utf8', data)
put('ill.out8', kept.encode('utf-8'))
put('ill.out16', kept.encode('utf-16-be'))

units = []
for _ in range(6000):
    k = rng.random()
    if k < 0.1:
        units.append(rng.randrange(0xD800, 0xDC00))
    elif k < 0.2:
        units.append(rng.randrange(0xDC00, 0xE000))
    else:
        b = char().encode('utf-16-be')
        units.extend(int.from_bytes(b[i:i + 2], 'big') for i in range(0, len(b), 2))
data = b''.join(u.to_bytes(2, 'little') for u in units)
put('ill.utf16', data)
put('ill16.out8', data.decode('utf-16-le', 'ignore').encode('utf-8'))
)PY";

class RandomText : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { python = new ucvtest::PythonData(TEXT_SCRIPT); }
    static void TearDownTestSuite() {
        delete python;
        python = nullptr;
    }
    void SetUp() override {
        if (!python->ready())
            GTEST_SKIP() << "python3 with the cp932, euc_jp and iso2022_jp codecs is needed";
    }
    static std::string data(const char *name) { return python->read(name); }

    static ucvtest::PythonData *python;
};

ucvtest::PythonData *RandomText::python = nullptr;

TEST_F(RandomText, ConvertsAsPythonsCodecs) {
    const std::string markLe = "\xff\xfe";
    struct Conversion {
        std::vector<std::string> args;
        const char *input;
        std::string prefix;
        const char *expected;
    };
    const Conversion cases[] = {
        {{"-W", "-w"}, "text.utf8", "", "text.utf8"},
        {{"-W", "-w16L"}, "text.utf8", markLe, "text.utf16le"},
        {{"-W", "-w16B0"}, "text.utf8", "", "text.utf16be"},
        {{"-W16L", "-w"}, "text.utf16le", "", "text.utf8"},
        {{"-W16", "-w16L0"}, "text.utf16be", "", "text.utf16le"},
        {{"-w"}, "text.utf8", "", "text.utf8"}, // detected
        {{"-W", "-s"}, "text.utf8", "", "nosupp.sjis"},
        {{"-W", "-e"}, "text.utf8", "", "nosupp.euc"},
        {{"-W", "-j"}, "text.utf8", "", "nosupp.jis"},
        {{"-W16L", "-s"}, "text.utf16le", "", "nosupp.sjis"},
        {{"-W", "-w"}, "ill.utf8", "", "ill.out8"},
        {{"-W", "-w16"}, "ill.utf8", "", "ill.out16"},
        {{"-W16L", "-w"}, "ill.utf16", "", "ill16.out8"},
    };
    for (const Conversion &c : cases) {
        const std::string input = data(c.input);
        const std::string expected = c.prefix + data(c.expected);
        std::string what = c.input;
        for (const auto &a : c.args)
            what += " " + a;
        ucvtest::runCase({what, c.args, input, expected});
    }
}

} // namespace
