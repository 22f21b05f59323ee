// Every code set through the binary: each forced input code to each output
// code on a short text, the cp932 and JIS X 0212 options, byte-order marks
// over several input files, and whole repertoires built with Python's codecs
// (every cp932 code, every JIS X 0212 character) converted one way and back.
// -x keeps half-width katakana half-width, so the width filter plays no part.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/run_ucv.h"

namespace {

using ucvtest::hex;
using ucvtest::runUcv;

// The sample text "亜①ｱa\n" in each code: a kanji, a character of cp932
// row 13, a half-width katakana, ASCII and a line end.
const std::string SJIS = "\x88\x9f\x87\x40\xb1"
                         "a\n";
// The JIS codes 0x3021 and 0x2D21 with bit 7 set, then the katakana after 0x8E. The literal is
// split because a hex escape takes every hex digit that follows, and "a" is one.
const std::string EUC = "\xb0\xa1\xad\xa1\x8e\xb1"
                        "a\n";
const std::string JIS = "\x1b$B0!-!\x1b(I1\x1b(Ba\n";
const std::string UTF8 = "\xe4\xba\x9c\xe2\x91\xa0\xef\xbd\xb1"
                         "a\n";
// Five characters of two bytes each. The length is given because the zero bytes would otherwise
// end the string early.
const std::string UTF16BE = std::string("\x4e\x9c\x24\x60\xff\x71\x00"
                                        "a\x00\n",
                                        10);
const std::string UTF16LE = std::string("\x9c\x4e\x60\x24\x71\xff"
                                        "a\x00\n\x00",
                                        10);
// U+FEFF in each form; the tests add these to the text by hand, so the plain constants above stay
// free of marks.
const std::string MARK_BE = "\xfe\xff";
const std::string MARK_LE = "\xff\xfe";
const std::string MARK_UTF8 = "\xef\xbb\xbf";

// Ten inputs times eleven outputs make 110 cases. All inputs hold the same text, so the expected
// bytes depend on the output option alone, and a mark on the input never shows up in the output.
TEST(CodeSets, EveryInputCodeToEveryOutputCode) {
    // bytes is text in the code that option names: standard input for the first list, expected
    // output for the second.
    struct Form {
        std::string option, bytes;
    };
    const std::vector<Form> inputs = {
        {"-S", SJIS},
        {"-E", EUC},
        {"-J", JIS},
        {"-W", UTF8},
        {"-W8", UTF8},
        {"-W16", UTF16BE},
        {"-W16B", UTF16BE},
        {"-W16L", UTF16LE},
        {"-W16", MARK_LE + UTF16LE}, // a mark overrides the option
        {"-W16L", MARK_BE + UTF16BE},
    };
    // -w8, -w16B and -w16L write a mark, and a trailing 0 leaves it out. Plain -w16 is big-endian
    // without one.
    const std::vector<Form> outputs = {
        {"-j", JIS},
        {"-s", SJIS},
        {"-e", EUC},
        {"-w", UTF8},
        {"-w8", MARK_UTF8 + UTF8},
        {"-w80", UTF8},
        {"-w16", UTF16BE},
        {"-w16B", MARK_BE + UTF16BE},
        {"-w16B0", UTF16BE},
        {"-w16L", MARK_LE + UTF16LE},
        {"-w16L0", UTF16LE},
    };
    std::vector<ucvtest::Case> cases;
    // The case name includes the input bytes because -W16 and -W16L each occur twice, with and
    // without a mark.
    for (const auto &in : inputs)
        for (const auto &out : outputs)
            cases.push_back({in.option + " " + out.option + " on " + hex(in.bytes),
                             {"-x", in.option, out.option},
                             in.bytes,
                             out.bytes});
    ucvtest::runCases(cases);
}

// The IBM code 0xFA40 and its row 92 twin 0xEEEF are one character, JIS 0x7C71, hence 0xFC 0xF1 in
// EUC-JP; read as JIS X 0212 it is 0x7373 instead, hence 0x8F 0xF3 0xF3. When a lead is refused
// only that byte is lost: of 0xFA 0x40 "a" the 0x40 is read again as "@".
TEST(CodeSets, Cp932AndJisX0212Options) {
    // With --x0212 the user area from 0xF040 fills JIS X 0208 rows 85 to 94, two rows per lead, so
    // 0xF540 starts row 85 of JIS X 0212. The way back is not symmetric: 0xF5A1 becomes 0xEB40,
    // not 0xF040. In --prefix= the first character is the escape and the rest are the trail bytes
    // it guards; a plain ASCII backslash gets no escape, so the "\\" case ends in three
    // backslashes and not four.
    ucvtest::runCases({
        {"an IBM code stays an IBM code", {"-S", "-s"}, "\xfa\x40", "\xfa\x40"},
        {"its row 92 twin is written as the IBM code", {"-S", "-s"}, "\xee\xef", "\xfa\x40"},
        {"--no-cp932 keeps row 92", {"-S", "-s", "--no-cp932"}, "\xee\xef", "\xee\xef"},
        {"--no-cp932 takes no IBM lead: its trail is read afresh",
         {"-S", "-s", "--no-cp932"},
         "\xfa\x40"
         "a",
         "@a"},
        {"--cp932inv brings the IBM code back",
         {"-S", "-s", "--no-cp932", "--cp932inv"},
         "\xee\xef",
         "\xfa\x40"},
        {"--x0212 reads an IBM code as JIS X 0212",
         {"-S", "-s", "--no-cp932", "--x0212"},
         "\xfa\x40",
         "\xfa\x40"},
        {"IBM code to EUC-JP through row 92", {"-S", "-e"}, "\xfa\x40", "\xfc\xf1"},
        {"IBM code to EUC-JP as JIS X 0212",
         {"-S", "-e", "--no-cp932", "--x0212"},
         "\xfa\x40",
         "\x8f\xf3\xf3"},
        {"IBM code to ISO-2022-JP as JIS X 0212",
         {"-S", "--no-cp932", "--x0212"},
         "\xfa\x40",
         "\x1b$(Dss\x1b(B"},
        {"user area to JIS X 0208 row 85", {"-S", "-e", "--x0212"}, "\xf0\x40", "\xf5\xa1"},
        {"user area to JIS X 0212 row 85", {"-S", "-e", "--x0212"}, "\xf5\x40", "\x8f\xf5\xa1"},
        {"user area back to Shift_JIS",
         {"-E", "-s", "--x0212"},
         "\x8f\xf5\xa1\xf5\xa1",
         "\xf5\x40\xeb\x40"},
        {"no user area without --x0212: its trail is read afresh",
         {"-S", "-e"},
         "\xf0\x40"
         "a",
         "@a"},
        {"JIS X 0212 needs --x0212 in EUC-JP",
         {"-E", "-e"},
         "\x8f\xb0\xa1"
         "a",
         "a"},
        {"JIS X 0212 in EUC-JP", {"-E", "-e", "--x0212"}, "\x8f\xb0\xa1", "\x8f\xb0\xa1"},
        {"JIS X 0212 to UTF-8", {"-E", "-w"}, "\x8f\xb0\xa1", "\xe4\xb8\x82"},
        {"JIS X 0212 without Shift_JIS code",
         {"-E", "-s"},
         "\x8f\xb0\xa1"
         "a",
         "a"},
        {"broken bar is cp932's", {"-W", "-e", "--x0212"}, "\xc2\xa6", "\xfc\xfc"},
        {"broken bar without cp932",
         {"-W", "-e", "--x0212", "--no-cp932"},
         "\xc2\xa6",
         "\x8f\xa2\xc3"},
        {"wave dash, JIS flavour", {"-S", "-w"}, "\x81\x60", "\xe3\x80\x9c"},
        {"wave dash, --ms-ucs-map", {"-S", "-w", "--ms-ucs-map"}, "\x81\x60", "\xef\xbd\x9e"},
        {"wave dash, --cp932", {"-S", "-w", "--cp932"}, "\x81\x60", "\xef\xbd\x9e"},
        {"wave dash, --no-cp932 after --cp932",
         {"-S", "-w", "--cp932", "--no-cp932"},
         "\x81\x60",
         "\xe3\x80\x9c"},
        {"small roman one to an IBM code", {"-W", "-s"}, "\xe2\x85\xb0", "\xfa\x40"},
        {"small roman one without cp932", {"-W", "-s", "--no-cp932"}, "\xe2\x85\xb0", "\xee\xef"},
        {"--prefix= escapes a trail byte",
         {"-E", "-s", "--prefix=\\\\"},
         "\xc9\xbd"
         "\\",
         "\x95\\\\\\"},
        {"--prefix= with another escape", {"-E", "-s", "--prefix=@\\"}, "\xc9\xbd", "\x95@\\"},
    });
}

// Inputs and results with zero bytes are built with an explicit length, since a bare literal would
// be cut at the first zero.
TEST(CodeSets, UtfEdges) {
    ucvtest::runCases({
        {"UTF-8 mark dropped in EUC-JP", {"-W", "-e"}, MARK_UTF8 + "a", "a"},
        {"UTF-8 mark kept in UTF-8", {"-W", "-w"}, MARK_UTF8 + "a", MARK_UTF8 + "a"},
        {"four-byte UTF-8 is dropped",
         {"-W", "-e"},
         "\xf0\x9f\x98\x80"
         "a",
         "a"},
        {"code point without JIS code kept in UTF-8",
         {"-W", "-w"},
         "\xc2\xa5\xe2\x82\xac",
         "\xc2\xa5\xe2\x82\xac"},
        {"code point without JIS code dropped",
         {"-W", "-s"},
         "\xc2\xa5"
         "a",
         "a"},
        {"odd last UTF-16 byte dropped", {"-W16", "-w"}, "\x30\x42\x30", "\xe3\x81\x82"},
        {"odd last UTF-16 byte dropped, little-endian",
         {"-W16L", "-w"},
         "\x42\x30\x30",
         "\xe3\x81\x82"},
        {"mark in the middle switches order",
         {"-W16", "-w"},
         std::string("\x00"
                     "A\xff\xfe"
                     "B\x00",
                     6),
         "AB"},
        {"a surrogate pair passes whole",
         {"-W16", "-w16"},
         std::string("\xd8\x3d\xde\x00", 4),
         std::string("\xd8\x3d\xde\x00", 4)},
        {"a surrogate pair is one character in UTF-8",
         {"-W16", "-w"},
         std::string("\xd8\x3d\xde\x00", 4),
         "\xf0\x9f\x98\x80"},
        {"copyright sign travels as katakana 0x7D",
         {"-W", "-w16"},
         "\xc2\xa9",
         std::string("\x00\xa9", 2)},
        {"which EUC-JP writes after SS2", {"-W", "-e"}, "\xc2\xa9\xe2\x84\xa2", "\x8e\xfd\x8e\xfe"},
        {"UTF-16 control bytes are not escapes",
         {"-W16", "-w16L0"},
         std::string("\x00\x1b\x00$", 4),
         std::string("\x1b\x00$\x00", 4)},
        {"no mark for an empty input", {"-w8"}, "", ""},
        {"no mark for an empty UTF-16 output", {"-w16L"}, "", ""},
    });
}

// Mark state belongs to the run and not to the file: an output mark is written once, before the
// first character, and the byte order learned from one file still holds for the next.
TEST(CodeSets, ByteOrderMarksAcrossInputFiles) {
    // files are passed in this order after the options, and expected is the joined output of them
    // all.
    struct FileCase {
        const char *what;
        std::vector<std::string> options;
        std::vector<std::string> files; // contents of f0, f1, ...
        std::string expected;
    };
    // U+3042 and a line end in little-endian order, without a mark. Read big-endian, the same
    // bytes are U+4230 and U+0A00, which is what the last case expects from its first file before
    // the mark in the second one corrects the order.
    const std::string A16LE = std::string("\x42\x30\n\x00", 4);
    const std::vector<FileCase> cases = {
        {"one UTF-8 mark for the run", {"-W", "-w8"}, {"a\n", "b\n"}, MARK_UTF8 + "a\nb\n"},
        {"the mark waits for the first character", {"-W", "-w8"}, {"", "b\n"}, MARK_UTF8 + "b\n"},
        {"one UTF-16 mark for the run",
         {"-W", "-w16L"},
         {"a", "b"},
         MARK_LE + std::string("a\x00"
                               "b\x00",
                               4)},
        {"the second file is read in the first one's order",
         {"-W16", "-w"},
         {MARK_LE + A16LE, A16LE},
         "\xe3\x81\x82\n\xe3\x81\x82\n"},
        {"without a mark first, big-endian until one comes",
         {"-W16", "-w"},
         {A16LE, MARK_LE + A16LE},
         "\xe4\x88\xb0\xe0\xa8\x80\xe3\x81\x82\n"},
    };
    for (const auto &c : cases) {
        // A new folder for each case, since every case reuses the names f0, f1 and so on. It must
        // outlive the runCase call below, which reads the files.
        ucvtest::TempDir dir;
        std::vector<std::string> args = c.options;
        for (size_t i = 0; i < c.files.size(); ++i) {
            std::string name = std::to_string(i);
            name.insert(0, 1, 'f');
            dir.write(name, c.files[i]);
            args.push_back(dir.file(name));
        }
        // Standard input is empty; the text comes from the files named in args.
        ucvtest::runCase({c.what, args, "", c.expected});
    }
}

// Whole repertoires, built by Python's codecs into a temporary folder:
//   cp932.sjis / cp932.utf8       every cp932 code outside the user area
//                                 (half-width katakana included) and what
//                                 cp932 reads it as; cp932.utf8jis the same
//                                 where the code stands for one of the six
//                                 JIS X 0208 cells whose JIS character
//                                 differs from cp932's
//   chars.utf8 / chars.sjis       each cp932 character once, and the code
//                                 written for it: cp932's own, but the IBM
//                                 extension code where cp932 writes rows
//                                 89-92 (chars.sjis0 keeps cp932's choice)
//   all.utf8                      those characters and every JIS X 0212
//                                 character besides
// Lines hold 32 characters. Not in all.utf8: U+007E (JIS X 0212 0x2237,
// which we leave out), U+00A6 (JIS X 0212 0x2243, written as cp932's
// U+FFE4 while cp932 input is on), and U+00A9 and U+2122, which travel as
// the katakana codes 0x7D and 0x7E that EUC-JP and ISO-2022-JP input do
// not read back.
const char *REPERTOIRE_SCRIPT = R"PY(
import sys, os
out = sys.argv[1]
def dec(b, enc):
    try:
        s = b.decode(enc)
    except UnicodeDecodeError:
        return None
    return s if len(s) == 1 else None
codes = [bytes([b]) for b in range(0xA1, 0xE0)]
for s1 in list(range(0x81, 0xA0)) + list(range(0xE0, 0xF0)) + list(range(0xFA, 0xFD)):
    for s2 in range(0x40, 0xFD):
        if s2 != 0x7F and dec(bytes([s1, s2]), 'cp932'):
            codes.append(bytes([s1, s2]))
chars = []
ibm = {}
for b in codes:
    c = dec(b, 'cp932')
    if c not in chars:
        chars.append(c)
    if b[0] >= 0xFA:
        ibm.setdefault(c, b)
def written(c):
    b = c.encode('cp932')
    return ibm.get(c, b) if b[0] in (0xED, 0xEE) else b
allchars = list(chars)
seen = set(chars)
for r in range(0xA1, 0xFF):
    for k in range(0xA1, 0xFF):
        c = dec(bytes([0x8F, r, k]), 'euc_jp')
        if c and c not in seen and c not in '\u007e\u00a6\u00a9\u2122':
            allchars.append(c)
            seen.add(c)
jis = str.maketrans('\uff5e\u2225\uff0d\uffe0\uffe1\uffe2', '\u301c\u2016\u2212\u00a2\u00a3\u00ac')
def lines(items):
    return [items[i:i + 32] for i in range(0, len(items), 32)]
def put(name, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
put('cp932.sjis', b''.join(b''.join(l) + b'\n' for l in lines(codes)))
jiscells = {b'\x81\x60', b'\x81\x61', b'\x81\x7c', b'\x81\x91', b'\x81\x92', b'\x81\xca', b'\xfa\x54'}
def read(b, flavour):
    c = dec(b, 'cp932')
    return c.translate(jis) if flavour and b in jiscells else c
for name, flavour in (('cp932.utf8', False), ('cp932.utf8jis', True)):
    text = ''.join(''.join(read(b, flavour) for b in l) + '\n' for l in lines(codes))
    put(name, text.encode('utf-8'))
put('chars.utf8', ''.join(''.join(l) + '\n' for l in lines(chars)).encode('utf-8'))
put('chars.sjis', b''.join(b''.join(written(c) for c in l) + b'\n' for l in lines(chars)))
put('chars.sjis0', b''.join(''.join(l).encode('cp932') + b'\n' for l in lines(chars)))
put('all.utf8', ''.join(''.join(l) + '\n' for l in lines(allchars)).encode('utf-8'))
)PY";

// The three tests below share one PythonData object and only read from it, so their order does not
// matter. Google Test calls SetUpTestSuite before the first SetUp, which is why SetUp may use the
// pointer without a check.
class Repertoire : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { python = new ucvtest::PythonData(REPERTOIRE_SCRIPT); }
    // Runs after the last test of the suite; nothing may call data() from then on.
    static void TearDownTestSuite() {
        delete python;
        python = nullptr;
    }
    // A skip in SetUp keeps the test body from running, so a machine without Python or these
    // codecs reports skipped tests, not failures from missing files.
    void SetUp() override {
        if (!python->ready())
            GTEST_SKIP() << "python3 with the cp932 and euc_jp codecs is not available";
    }
    static std::string data(const char *name) { return python->read(name); }

    // Besides the output, the exit status must be 0 and standard error empty, so a conversion that
    // gives the right bytes but also a message fails.
    static void expectConversion(const std::vector<std::string> &args, const std::string &input,
                                 const std::string &expected, const char *what) {
        // Nothing is lost, so nothing is reported.
        ucvtest::runCase({what, args, input, expected, 0, ucvtest::errEmpty()});
    }
    // The bytes in the middle are not compared with a reference: the first run must only end with
    // status 0 and no message, and its output is then the input of the second, which has to
    // restore text exactly.
    static void expectRoundTrip(const std::vector<std::string> &there,
                                const std::vector<std::string> &back, const std::string &text,
                                const char *what) {
        // Called directly and not through runCase, because the output is needed as the next input
        // and there is no expected value for it.
        auto r = runUcv(there, text);
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(r.err, "") << what;
        expectConversion(back, r.out, text, what);
    }

    static ucvtest::PythonData *python;
};

// A static data member needs this definition outside the class; it stays null until SetUpTestSuite
// runs.
ucvtest::PythonData *Repertoire::python = nullptr;

// Both runs read the same bytes, and the expected texts differ only in a few symbols: 0x8160 is
// U+FF5E with --ms-ucs-map and U+301C without. The script lists seven codes for six JIS cells
// because 0xFA54 is a second code for the character at 0x81CA.
TEST_F(Repertoire, EveryCp932CodeReadsAsCp932Does) {
    expectConversion({"-x", "-S", "--ms-ucs-map", "-w"}, data("cp932.sjis"), data("cp932.utf8"),
                     "--ms-ucs-map");
    expectConversion({"-x", "-S", "-w"}, data("cp932.sjis"), data("cp932.utf8jis"), "JIS flavour");
}

// Several cp932 codes can stand for one character, so this direction starts from a list in which
// each character occurs once, and checks which code is picked. U+2170, for example, becomes 0xFA40
// by default and 0xEEEF with --no-cp932.
TEST_F(Repertoire, EveryCp932CharacterIsWrittenAsItsPreferredCode) {
    expectConversion({"-x", "-W", "-s"}, data("chars.utf8"), data("chars.sjis"), "IBM codes");
    expectConversion({"-x", "-W", "-s", "--no-cp932"}, data("chars.utf8"), data("chars.sjis0"),
                     "rows 89-92");
}

// The text holds cp932's own characters, such as U+FF5E for 0x8160, so each leg that writes
// Unicode needs --ms-ucs-map; without it U+301C would come back.
TEST_F(Repertoire, TextComesBackUnchanged) {
    const std::string cp932 = data("chars.utf8");
    const std::string all = data("all.utf8");
    // Limited to the cp932 characters, because a JIS X 0212 character without a Shift_JIS code is
    // dropped.
    expectRoundTrip({"-x", "-W", "-s"}, {"-x", "-S", "--ms-ucs-map", "-w"}, cp932, "Shift_JIS");
    // --x0212 is needed only where EUC-JP is written; -E reads the three-byte codes without it.
    expectRoundTrip({"-x", "-W", "--x0212", "-e"}, {"-x", "-E", "--ms-ucs-map", "-w"}, all,
                    "EUC-JP");
    // No output option is given on the way there, which selects ISO-2022-JP.
    expectRoundTrip({"-x", "-W", "--x0212"}, {"-x", "-J", "--ms-ucs-map", "-w"}, all,
                    "ISO-2022-JP");
    // Both legs write Unicode here, so both carry --ms-ucs-map. -w16L puts a mark first, and plain
    // -W16, big-endian by default, must take the little-endian order from it.
    expectRoundTrip({"-x", "-W", "--ms-ucs-map", "-w16L"}, {"-x", "-W16", "--ms-ucs-map", "-w"},
                    all, "UTF-16");
    // -w16B0 writes no mark, so -W16B names the byte order on the way back.
    expectRoundTrip({"-x", "-W", "--ms-ucs-map", "-w16B0"}, {"-x", "-W16B", "--ms-ucs-map", "-w"},
                    all, "UTF-16 big-endian");
}

} // namespace
