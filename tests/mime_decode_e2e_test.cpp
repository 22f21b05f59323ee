// Decoding MIME encoded words and whole bodies through the binary: strict
// and loose recognition, the B and Q units, joining adjacent words, damaged
// words passed through as they came, and random damage that must never
// crash. -w writes UTF-8, so the expected texts read as themselves.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/run_ucv.h"

namespace {

using ucvtest::runUcv;

// One run of the binary: its arguments, the bytes it reads and the exact bytes it must write. The
// cases are brace lists filled by position, so reordering the fields would shift every list below.
struct DecodeCase {
    const char *what;
    std::vector<std::string> args;
    std::string input;
    std::string expected;
};

// EXPECT rather than ASSERT lets the remaining cases run after a failure, and the case's own text
// names the one that failed. Standard error must be empty, so input that makes the binary report
// anything cannot go through here.
void runCases(const std::vector<DecodeCase> &cases) {
    for (const auto &c : cases) {
        auto r = runUcv(c.args, c.input);
        EXPECT_EQ(r.out, c.expected) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
    }
}

const std::string ESC = "\x1b";
// 漢字 as ISO-2022-JP (ESC $ B 4A ;z ESC ( B), UTF-8, Shift_JIS and EUC-JP.
const std::string JIS_B64 = "GyRCNEE7ehsoQg==";
// Seven bytes make two full groups and one spare byte, hence the two padding signs.
const std::string JIS_OPEN_B64 = "GyRCNEE7eg=="; // without the closing ESC ( B
// Six bytes, three for each character, so the text splits evenly into 5ryi for 漢 and 5a2X for 字.
// The joining test below uses the halves as separate words.
const std::string UTF8_B64 = "5ryi5a2X";
const std::string SJIS_B64 = "ir+Omg==";
const std::string EUC_B64 = "tMG7+g==";

TEST(MimeDecode, StrictWords) {
    const std::string word = "=?ISO-2022-JP?B?" + JIS_B64 + "?=";
    // The space falls between the whole groups GyRC and NEE7. By default the word comes back as it
    // was, while the -u case decodes the same base64 text.
    const std::string damagedBySpace = "=?ISO-2022-JP?B?GyRC NEE7ehsoQg==?= x\n";
    std::string fitting, tooLong; // header, text and "?=" take 1024 and 1028 bytes
    // The header =?UTF-8?B? takes 10 bytes and the closing mark 2, which leaves 1012 of the 1024
    // for text: 253 groups of four.
    for (int i = 0; i < 253; ++i)
        fitting += "QUJD";
    tooLong = fitting + "QUJD";
    runCases({
        {"an ISO-2022-JP B word", {"-w"}, "Subject: " + word + "\n", "Subject: 漢字\n"},
        {"letters of the header in lower case",
         {"-w"},
         "=?iso-2022-jp?b?" + JIS_B64 + "?=\n",
         "漢字\n"},
        {"the word ends in ASCII even without its closing escape",
         {"-w"},
         "=?ISO-2022-JP?B?" + JIS_OPEN_B64 + "?=abc\n",
         "漢字abc\n"},
        {"each word chooses its charset's decoder",
         {"-w"},
         "=?SHIFT_JIS?B?" + SJIS_B64 + "?= / =?EUC-JP?B?" + EUC_B64 + "?= / =?UTF-8?B?" + UTF8_B64 +
             "?=\n",
         "漢字 / 漢字 / 漢字\n"},
        {"a Q word", {"-w"}, "=?UTF-8?Q?=E6=BC=A2_=E5=AD=97?=\n", "漢 字\n"},
        {"a Latin-1 Q word with escapes and underscores",
         {"-l", "-w"},
         "=?ISO-8859-1?Q?caf=E9_au=20lait?=\n",
         "caf\xc3\xa9 au lait\n"},
        {"a soft line break in a Q word vanishes with the next line's blanks",
         {},
         "=?US-ASCII?Q?ab=\r\n \tcd?=\n",
         "abcd\n"},
        {"a method no row has: the header comes out, X is read again",
         {},
         "=?ISO-2022-JP?X?abc?=\n",
         "=?ISO-2022-JP?X?abc?=\n"},
        {"a charset no row has", {}, "=?KOI8-R?B?QUJD?=\n", "=?KOI8-R?B?QUJD?=\n"},
        {"the input ends inside a header", {}, "=?EUC-J", "=?EUC-J"},
        {"the input ends inside a base64 word",
         {},
         "=?ISO-2022-JP?B?GyRCNEE7",
         "=?ISO-2022-JP?B?GyRCNEE7"},
        {"a Q word without its end runs to the end of the input", {}, "=?US-ASCII?Q?a_b", "a b"},
        {"a base64 word damaged by a space comes out unchanged",
         {},
         damagedBySpace,
         damagedBySpace},
        {"a base64 word damaged by another byte comes out unchanged",
         {},
         "=?UTF-8?B?5ryi!5a2X?=\n",
         "=?UTF-8?B?5ryi!5a2X?=\n"},
        {"the header's own ? before = ends no word",
         {},
         "=?UTF-8?B?=abc def\n",
         "=?UTF-8?B?=abc def\n"},
        {"-u decodes without reading ahead: a space between groups is passed over",
         {"-u", "-w"},
         "=?ISO-2022-JP?B?GyRC NEE7ehsoQg==?=\n",
         "漢字\n"},
        {"-u: a space inside a group ends the word there",
         {"-u", "-w"},
         "=?ISO-2022-JP?B?GyRCNE E7?=\n",
         " E7?=\n"},
        {"a word that just fits the ring is decoded",
         {},
         "=?UTF-8?B?" + fitting + "?=",
         [] {
             // Each QUJD group decodes to ABC, so the 253 groups must give 759 bytes.
             std::string abc;
             for (int i = 0; i < 253; ++i)
                 abc += "ABC";
             return abc;
         }()},
        {"a word longer than the ring comes out unchanged",
         {},
         "=?UTF-8?B?" + tooLong + "?= x",
         "=?UTF-8?B?" + tooLong + "?= x"},
        {"text not a multiple of four: the group goes on with the input after it",
         {},
         "=?UTF-8?B?QUJDR?= x\n",
         "ABC x\n"},
        {"-m0 decodes nothing", {"-m0"}, word + "\n", word + "\n"},
    });
}

// A line end joins two words only when a blank or tab follows it, as in a folded header; directly
// before the second word it is kept. White space in front of ordinary text must come back whole,
// so it cannot be dropped until what follows is known.
TEST(MimeDecode, WordsJoinAcrossWhiteSpaceOnly) {
    const std::string a = "=?UTF-8?B?5ryi?=", b = "=?UTF-8?B?5a2X?="; // 漢, 字
    // The 300 blanks stand before plain text, the 1100 between two words. In the second case the
    // words no longer join, and the blanks must then appear in full.
    const std::string spaces300(300, ' '), spaces1100(1100, ' ');
    runCases({
        {"a space", {"-w"}, a + " " + b + "\n", "漢字\n"},
        {"a folded line", {"-w"}, a + "\n " + b + "\n", "漢字\n"},
        {"CR LF and a tab", {"-w"}, a + "\r\n\t" + b + "\n", "漢字\n"},
        {"CR and a space, in a base64 word only", {"-w"}, a + "\r " + b, "漢字"},
        {"a space before text stays", {"-w"}, a + " x\n", "漢 x\n"},
        {"a line end before text stays", {"-w"}, a + "\r\nx", "漢\r\nx"},
        {"a line end before a word on the next line stays", {"-w"}, a + "\n" + b, "漢\n字"},
        {"white space at the end of the input stays", {"-w"}, a + " \t", "漢 \t"},
        {"more white space than push-back holds comes out whole",
         {"-w"},
         a + spaces300 + "x",
         "漢" + spaces300 + "x"},
        {"and with the input repair in front", {"-w", "-B0"}, a + "   x", "漢   x"},
        {"white space too long to join: nothing is lost",
         {"-w"},
         a + spaces1100 + b,
         "漢" + spaces1100 + "字"},
    });
}

// The names of 16 and 17 characters sit on either side of the limit. In =?ab=?US-ASCII?Q?x?= the
// second = breaks off the first name: =?ab comes out as text, and the word that starts at that =
// still decodes to x.
TEST(MimeDecode, LooseWords) {
    runCases({
        {"any charset name", {"-mN"}, "=?X-ANY?B?QUJD?= =?x?q?d?=\n", "ABCd\n"},
        {"a base64 word with a space inside is decoded", {"-mN"}, "=?X?B?QU JD?=", "ABC"},
        {"no ? after the name: given back", {"-mN"}, "=?abc\ndef\n", "=?abc\ndef\n"},
        {"= ends the name and may start the next word", {"-mN"}, "=?ab=?US-ASCII?Q?x?=", "=?abx"},
        {"a name of 16 characters", {"-mN"}, "=?ABCDEFGHIJKLMNOP?B?QUJD?=", "ABC"},
        {"a name of 16 characters still needs its ?",
         {"-mN"},
         "=?ABCDEFGHIJKLMNOP?B!QUJD?=",
         "=?ABCDEFGHIJKLMNOP?B!QUJD?="},
        {"a name of 17 characters is never a word",
         {"-mN"},
         "=?ABCDEFGHIJKLMNOPQ?B?QUJD?=",
         "=?ABCDEFGHIJKLMNOPQ?B?QUJD?="},
        {"the input ends after the method letter", {"-mN"}, "=?X?B", "=?X?B"},
    });
}

// In QUJD, QU, JD on three lines the first break falls between groups and is passed over. The
// second cuts the group QU, which is dropped while the line end comes out, and JD never fills a
// group. With -mN the break is skipped, so QU and JD form QUJD and give a second ABC.
TEST(MimeDecode, WholeBodies) {
    runCases({
        {"-mB decodes a base64 body over its line breaks",
         {"-mB", "-W", "-w"},
         "5ryi\n5a2X\n",
         "漢字"},
        {"-mB: ?= ends nothing", {"-mB"}, "QUJD?=QU", "ABC?"},
        {"-mB: a line end inside a group drops the group", {"-mB"}, "QUJD\nQU\nJD", "ABC\n"},
        {"-mB with -mN passes over it", {"-mB", "-mN"}, "QUJD\nQU\nJD", "ABCABC"},
        {"-mQ decodes a Q body; ?= ends nothing", {"-mQ"}, "a=3Db_c=\nd?=3De\n", "a=b cd?=e\n"},
        {"-mB with -m0 decodes nothing", {"-mB", "-m0"}, "QUJD\n", "QUJD\n"},
    });
}

TEST(MimeDecode, EndOfInputPushedBackStaysTheEnd) {
    // ESC N at the end of a Q word: the loop pushes the end of input back
    // into the decoder, which must give it back as such, not as a byte.
    runCases({{"ESC N at the end of a Q word", {"-l"}, "=?ISO-8859-1?Q?=1BN", ESC + "N"}});
}

// Both files go through one process, so a header left open by the first could swallow the start of
// the second. The open =?EUC-J must be written out at the end of its own file, and the word in the
// next file must decode from a fresh state.
TEST(MimeDecode, NextInputStartsIdle) {
    ucvtest::TempDir dir;
    dir.write("a", "=?EUC-J");
    dir.write("b", "=?ISO-2022-JP?B?" + JIS_B64 + "?=");
    auto r = runUcv({"-w", dir.file("a"), dir.file("b")});
    EXPECT_EQ(r.out, "=?EUC-J漢字");
    EXPECT_EQ(r.status, 0);
}

// Random bytes between the markers of encoded words, in every mode: the run
// must end cleanly (under the sanitizers, without a finding).
TEST(MimeDecode, RandomDamageEndsCleanly) {
    const std::vector<std::string> pieces = {
        "=?",  "?=",   "?B?", "?Q?",    "=?ISO-2022-JP?B?", "=?UTF-8?Q?", "=?EUC-JP?B?", "=",  "_",
        "\n ", "\r\n", " ",   "\x1b$B", "\x1b(B",           "QUJD",       "=E9",         "=\n"};
    // The fixed seed and the plain remainders, instead of a library distribution, give the same
    // inputs on every platform, so a round number in a failure message is enough to rebuild its
    // input.
    std::mt19937 random(2047);
    for (int round = 0; round < 40; ++round) {
        std::string input;
        while (input.size() < 3000) {
            if (random() % 3 == 0)
                input += pieces[random() % pieces.size()];
            else
                input += static_cast<char>(random() % 256);
        }
        // The run of base64 letters is longer than the 1024 bytes that StrictWords finds to be the
        // limit for one word. Rounds divisible by four are even, so it is tried with -b.
        if (round % 4 == 0) input += std::string(1100, 'A'); // a long word
        for (const char *mode : {"-mS", "-mN", "-mB", "-mQ"}) {
            auto r = runUcv({mode, round % 2 ? "-u" : "-b"}, input);
            EXPECT_EQ(r.status, 0) << mode << " round " << round;
            EXPECT_EQ(r.err, "") << mode << " round " << round;
        }
    }
}

} // namespace
