// MIME through the binary. Decoding: strict and loose recognition, the B
// and Q units, joining adjacent words, damaged words passed through as they
// came, and random damage that must never crash. Encoding: encoded words
// with -M, the lines folded exactly at the encoder's columns (45 for opening
// a word, 60 held plain bytes, 66 word room, 76 plain lines), and whole
// bodies with -MB and -MQ (lines of 72). Expected words are built from the
// ISO-2022-JP bytes with a base64 encoder of the test's own; -w writes
// UTF-8, so decoded texts read as themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/run_ucv.h"

namespace {

using ucvtest::runUcv;

// Standard error may only count what ill-formed or unwritable input lost.
void runCases(const std::vector<ucvtest::Case> &cases) {
    // The test bodies pass just a brace list, so the rule for standard error is set here once for
    // all tables in this file.
    ucvtest::runCases(cases, ucvtest::errOnlyLosses());
}

// Counts copies, not bytes: repeat("QUJD", 253) is 1012 bytes long. A count of zero gives an empty
// string.
std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// ---------------------------------------------------------------------------
// Decoding
// ---------------------------------------------------------------------------

const std::string ESC = "\x1b";
// 漢字 as ISO-2022-JP (ESC $ B 4A ;z ESC ( B), UTF-8, Shift_JIS and EUC-JP.
const std::string JIS_B64 = "GyRCNEE7ehsoQg==";
const std::string JIS_OPEN_B64 = "GyRCNEE7eg=="; // without the closing ESC ( B
const std::string UTF8_B64 = "5ryi5a2X";
// The bytes 8A BF 8E 9A, two for each character.
const std::string SJIS_B64 = "ir+Omg==";
// The bytes B4 C1 BB FA, which are the JIS bytes 34 41 3B 7A with the high bit set.
const std::string EUC_B64 = "tMG7+g==";

// Where input and expected text are equal, the word must be given back byte for byte, header
// included. A decoder that writes the first groups before it has seen the damage would fail these
// cases.
TEST(MimeDecode, StrictWords) {
    const std::string word = "=?ISO-2022-JP?B?" + JIS_B64 + "?=";
    const std::string damagedBySpace = "=?ISO-2022-JP?B?GyRC NEE7ehsoQg==?= x\n";
    // Header, text and "?=" take 1024 and 1028 bytes.
    const std::string fitting = repeat("QUJD", 253), tooLong = fitting + "QUJD";
    // In the case of three lines, YWK2sQ== holds a, b and the one-byte katakana B6 and B1. The
    // next word, 3oKgsgog, starts with DE, the voiced sound mark, then has 82 A0 for あ, B2, a line
    // feed and a space. The mark must stay on its own line rather than merge with the B1 before
    // it, and the line feed from inside the word is followed by the one between the words.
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
        {"a half-width katakana ends a Shift_JIS word and the input",
         {"-x", "-w"},
         "=?SHIFT_JIS?B?tg==?=",
         "\xef\xbd\xb6"},
        {"words after a Shift_JIS word ending in katakana, on the next lines",
         {"-x", "-w"},
         "=?SHIFT_JIS?B?YWK2sQ==?=\n=?SHIFT_JIS?B?3oKgsgog?=\n=?ISO-2022-JP?B?" + JIS_B64 +
             "?= x=y =?z\n",
         "ab\xef\xbd\xb6\xef\xbd\xb1\n\xef\xbe\x9e\xe3\x81\x82\xef\xbd\xb2\n \n漢字 x=y =?z\n"},
        {"the other labels mailers write for Shift_JIS and EUC-JP",
         {"-w"},
         "=?Windows-31J?B?" + SJIS_B64 + "?= / =?cp932?B?" + SJIS_B64 + "?= / =?x-sjis?B?" +
             SJIS_B64 + "?=\n=?Shift-JIS?B?" + SJIS_B64 + "?= / =?x-euc-jp?B?" + EUC_B64 +
             "?= / =?eucJP?B?" + EUC_B64 + "?=\n",
         "漢字 / 漢字 / 漢字\n漢字 / 漢字 / 漢字\n"},
        {"a label cut short is none", {"-w"}, "=?x-sjis-?B?QUJD?=\n", "=?x-sjis-?B?QUJD?=\n"},
        {"loose recognition takes the other labels' decoders too",
         {"-mN", "-w"},
         "=?x-euc-jp?B?" + EUC_B64 + "?= / =?Windows-31J?B?" + SJIS_B64 + "?=\n",
         "漢字 / 漢字\n"},
        {"an ISO-2022-JP-2 word carries JIS X 0212",
         {"-w"},
         "=?ISO-2022-JP-2?B?Q2FmGyQoRCsxGyhC?= =?iso-2022-jp-2?b?GyQoRCtXGyhC?=\n",
         "Café\xc5\x8d\n"},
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
         repeat("ABC", 253)},
        {"a word longer than the ring comes out unchanged",
         {},
         "=?UTF-8?B?" + tooLong + "?= x",
         "=?UTF-8?B?" + tooLong + "?= x"},
        {"text not a multiple of four: the cut group gives its whole bytes, the word ends",
         {},
         "=?UTF-8?B?QUJDR?= x\n",
         "ABC x\n"},
        {"-m0 decodes nothing", {"-m0"}, word + "\n", word + "\n"},
    });
}

TEST(MimeDecode, WordsJoinAcrossWhiteSpaceOnly) {
    // The two halves of UTF8_B64 as words of their own. Each holds one whole character, so a
    // failure here points to the white space between the words and not to a character split over
    // them.
    const std::string a = "=?UTF-8?B?5ryi?=", b = "=?UTF-8?B?5a2X?="; // 漢, 字
    // Only the longer run stands between two words. It shows that the reader may give up on
    // joining, but must then write all 1100 blanks and still decode the second word.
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

// Loose recognition accepts names that no table lists, so the form alone decides: a name of at
// most 16 characters, a ?, a method letter and another ?. As soon as the form breaks, all that was
// read has to come out again, and a = that broke it may itself open a word.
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

// A group cut by the end of the input gives the bytes it holds in full. JD is 12 bits, 001001
// 000011, whose first eight are 24 hex, the dollar sign. RA gives D in the same way, and REU=
// gives D and E. YeOB is the letter a followed by E3 81, two bytes of a three-byte character,
// which is why only the letter appears.
TEST(MimeDecode, WholeBodies) {
    runCases({
        {"-mB decodes a base64 body over its line breaks",
         {"-mB", "-W", "-w"},
         "5ryi\n5a2X\n",
         "漢字"},
        {"-mB: ?= ends nothing", {"-mB"}, "QUJD?=QU", "ABC?"},
        {"-mB: a line end inside a group drops the group; the cut one at the end gives its byte",
         {"-mB"},
         "QUJD\nQU\nJD",
         "ABC\n$"},
        {"-mB with -mN passes over it", {"-mB", "-mN"}, "QUJD\nQU\nJD", "ABCABC"},
        {"-mQ decodes a Q body; ?= ends nothing", {"-mQ"}, "a=3Db_c=\nd?=3De\n", "a=b cd?=e\n"},
        {"-mB with -m0 decodes nothing", {"-mB", "-m0"}, "QUJD\n", "QUJD\n"},
        {"-mB: a body without its padding gives its last bytes", {"-mB"}, "QUJDRA", "ABCD"},
        {"-mB: and with part of it", {"-mB"}, "QUJDREU=", "ABCDE"},
        {"-mB: a character cut at the end gives nothing", {"-mB", "-W", "-w"}, "YeOB", "a"},
    });
}

// The word has no closing mark, so it runs to the end of the input: =1B gives the ESC byte and the
// N after it is plain text. Both must be written although no escape sequence was completed.
TEST(MimeDecode, EndOfInputPushedBackStaysTheEnd) {
    // ESC N at the end of a Q word: the loop pushes the end of input back
    // into the decoder, which must give it back as such, not as a byte.
    runCases({{"ESC N at the end of a Q word", {"-l"}, "=?ISO-8859-1?Q?=1BN", ESC + "N"}});
}

// The two files are read in one run with nothing between their outputs. If the open header of the
// first were kept, the =? of the second would be taken as its continuation and 漢字 would not be
// decoded.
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
    // The generator's sequence is fixed by the standard, and the remainders below avoid
    // distributions, whose results differ between libraries. The same seed therefore gives the
    // same 40 inputs everywhere.
    std::mt19937 random(2047);
    for (int round = 0; round < 40; ++round) {
        std::string input;
        while (input.size() < 3000) {
            // About one step in three adds a marker whole, because random bytes alone would hardly
            // ever form a header. The other steps add one byte of any value, zero included.
            if (random() % 3 == 0)
                input += pieces[random() % pieces.size()];
            else
                input += static_cast<char>(random() % 256);
        }
        if (round % 4 == 0) input += std::string(1100, 'A'); // a long word
        for (const char *mode : {"-mS", "-mN", "-mB", "-mQ"}) {
            // Each input goes through all four modes, with -u in the odd rounds and -b in the even
            // ones. The decoded text is not compared, since random input has no expected result.
            auto r = runUcv({mode, round % 2 ? "-u" : "-b"}, input);
            EXPECT_EQ(r.status, 0) << mode << " round " << round;
            // Nothing but the count of what the damage lost.
            std::istringstream lines(r.err);
            // An empty standard error gives no lines and passes. Searching backwards from position
            // 0 can match only at the start, so this is a prefix test on each line.
            for (std::string line; std::getline(lines, line);)
                EXPECT_EQ(line.rfind("ucv: standard input: ", 0), 0u) << line;
        }
    }
}

// ---------------------------------------------------------------------------
// Encoding
// ---------------------------------------------------------------------------

std::string base64(const std::string &bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The last step may find only one or two bytes; n tells the loops below how many are real.
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        unsigned group = 0;
        // Missing bytes are filled with zero bits, so the real ones keep their place at the top of
        // the 24-bit group. The cast stops a byte of 80 hex or more from being sign-extended,
        // which would set bits above its own eight.
        for (size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // Because n bytes need n + 1 characters, the rest becomes padding. For the single byte a,
        // 61 hex, the group is 610000; its first two sextets are 24 and 16, which gives YQ==.
        for (size_t k = 0; k < 4; ++k)
            out += k <= n ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// The escape sequences that switch ISO-2022-JP to two-byte kanji and back to ASCII. The expected
// words below carry both, since an encoded word has to end in ASCII.
const std::string KANJI = "\x1b$B", ASCII = "\x1b(B";
// 漢 is the JIS pair "4A", 字 is ";z".
std::string kan(int n) {
    // Input text for the encoder: n characters of three UTF-8 bytes each.
    return repeat("漢", n);
}
// The same n characters as the encoder should write them, 2n + 6 bytes with both escapes. For 18
// that is 42 bytes, or 56 base64 characters.
std::string jisKan(int n) {
    return KANJI + repeat("4A", n) + ASCII;
}
// The header takes 16 columns and the closing mark 2, so word(jisKan(18)) is 74 columns wide. The
// tests compare exact bytes, so the upper case of the charset and the B is part of what is
// checked.
std::string word(const std::string &jisBytes) {
    return "=?ISO-2022-JP?B?" + base64(jisBytes) + "?=";
}

// An encoded word has to be set apart from other text by white space. This is why ASCII attached
// to a character that needs encoding, such as the 3 in 漢3字, goes into the word, while ASCII behind
// a space stays plain.
TEST(MimeEncode, HeaderWords) {
    const std::string a = "a";
    // The literal with the yen sign is split before 100 because a hex escape takes every hex digit
    // that follows it. The last case has 7 bytes, a_b=c?d, and 54 more, which makes 61: just
    // enough to turn a plain word into a Q word, and so to show the escapes.
    runCases({
        {"ASCII only passes through",
         {"-W", "-M"},
         "Subject: hello world\n",
         "Subject: hello world\n"},
        {"ASCII words stay plain around the words",
         {"-W", "-M"},
         "Re: 漢字 about 字 plan\n",
         "Re: " + word(KANJI + "4A;z" + ASCII) + " about " + word(KANJI + ";z" + ASCII) +
             " plan\n"},
        {"an ASCII word attached to kanji goes into the word",
         {"-W", "-M"},
         "漢3字 x\n",
         word(KANJI + "4A" + ASCII + "3" + KANJI + ";z" + ASCII) + " x\n"},
        {"the line end after the last kanji follows the word",
         {"-W", "-M"},
         "漢字\n",
         word(KANJI + "4A;z" + ASCII) + "\n"},
        {"the end of input closes the word", {"-W", "-M"}, "漢", word(jisKan(1))},
        {"UTF-8 output names UTF-8, also for a code point without JIS code",
         {"-W", "-w", "-M"},
         "price \xc2\xa5"
         "100 ok\n",
         "price =?UTF-8?B?wqUxMDA=?= ok\n"},
        {"Latin-1 gives a Q word, closed before the white space after it",
         {"-l", "-M"},
         "caf\xe9 au lait\n",
         "=?ISO-8859-1?Q?caf=E9?= au lait\n"},
        {"Latin-1 written as UTF-8 is labelled UTF-8",
         {"-l", "-w", "-M"},
         "caf\xe9 au lait\n",
         "=?UTF-8?B?Y2Fmw6k=?= au lait\n"},
        {"katakana gives an ISO-2022-JP Q word",
         {"-W", "-x", "-M"},
         "\xef\xbd\xb1\xef\xbd\xb2\n", // half-width ｱｲ
         "=?ISO-2022-JP?Q?=1B(I12=1B(B?=\n"},
        {"a control byte attached to katakana goes into its Q word",
         {"-W", "-x", "-M"},
         "\x01\xef\xbd\xb8", // half-width ｸ
         "=?ISO-2022-JP?Q?=01=1B(I8=1B(B?="},
        {"a plain word of 60 bytes stays plain",
         {"-M"},
         repeat(a, 60) + "\n",
         repeat(a, 60) + "\n"},
        {"one of 61 becomes a US-ASCII word",
         {"-M"},
         repeat(a, 61) + "\n",
         "=?US-ASCII?Q?" + repeat(a, 61) + "?=\n"},
        {"the held space counts: 60 after a space are too many",
         {"-M"},
         "b " + repeat(a, 60) + "\n",
         "b =?US-ASCII?Q?" + repeat(a, 60) + "?=\n"},
        {"= ? and _ are escaped in a Q word",
         {"-M"},
         "a_b=c?d" + repeat("e", 54) + "\n",
         "=?US-ASCII?Q?a=5Fb=3Dc=3Fd" + repeat("e", 54) + "?=\n"},
    });
}

// Most limits are tested in pairs, one input on the limit and one just past it, so a shift of a
// single column fails one of the two. Where a line is folded, its white space moves to the start
// of the next line and is not doubled.
TEST(MimeEncode, FoldingColumns) {
    const std::string x = "x";
    // The plain lines count as 40 + 1 + 36 = 77 columns, which stay whole, and 40 + 1 + 37 = 78,
    // which are folded. The cases with two lines repeat these lengths after a line end; they would
    // fold at another place if the column were not set back to zero there.
    runCases({
        {"a word opened at column 45 stays on the line",
         {"-W", "-M"},
         repeat(x, 45) + " 漢\n",
         repeat(x, 45) + " " + word(jisKan(1)) + "\n"},
        {"a word opened past column 45 starts a new line; the space is the fold's",
         {"-W", "-M"},
         repeat(x, 46) + " 漢\n",
         repeat(x, 46) + "\n " + word(jisKan(1)) + "\n"},
        {"two spaces before it: the fold takes the last, the first stays",
         {"-W", "-M"},
         repeat(x, 46) + "  漢\n",
         repeat(x, 46) + " \n " + word(jisKan(1)) + "\n"},
        {"a tab before it becomes the fold's white space",
         {"-W", "-M"},
         repeat(x, 46) + "\t漢\n",
         repeat(x, 46) + "\n\t" + word(jisKan(1)) + "\n"},
        {"18 kanji fit the word room", {"-W", "-M"}, kan(18) + "\n", word(jisKan(18)) + "\n"},
        {"the 19th would pass column 66: the word is folded before it",
         {"-W", "-M"},
         kan(19) + "\n",
         word(jisKan(18)) + "\n " + word(jisKan(1)) + "\n"},
        {"held plain bytes count in the word room",
         {"-W", "-M"},
         kan(14) + " abcdef字\n",
         word(jisKan(14) + " abcdef") + "\n " + word(KANJI + ";z" + ASCII) + "\n"},
        {"fewer held bytes fit",
         {"-W", "-M"},
         kan(14) + " abc字\n",
         word(jisKan(14) + " abc" + KANJI + ";z" + ASCII) + "\n"},
        {"the end of input past the word room folds nothing",
         {"-W", "-M"},
         kan(18),
         word(jisKan(18))},
        {"a plain line of 77 columns is not folded",
         {"-M"},
         repeat("a", 40) + " " + repeat("b", 36) + "\n",
         repeat("a", 40) + " " + repeat("b", 36) + "\n"},
        {"one byte more folds before the word",
         {"-M"},
         repeat("a", 40) + " " + repeat("b", 37) + "\n",
         repeat("a", 40) + "\n " + repeat("b", 37) + "\n"},
        {"a line end starts the count afresh",
         {"-M"},
         repeat("a", 40) + "\n" + repeat("b", 40) + " " + repeat("c", 36) + "\n",
         repeat("a", 40) + "\n" + repeat("b", 40) + " " + repeat("c", 36) + "\n"},
        {"also after a Q word",
         {"-M"},
         repeat("a", 61) + "\n" + repeat("b", 40) + " " + repeat("c", 37) + "\n",
         "=?US-ASCII?Q?" + repeat("a", 61) + "?=\n" + repeat("b", 40) + "\n " + repeat("c", 37) +
             "\n"},
        {"a line end after a word that reaches the limit is written once",
         {"-W", "-M"},
         kan(18) + " ~\nab\n",
         word(jisKan(18)) + " ~\nab\n"},
        {"an ASCII word at the start of the next line joins the character after it",
         {"-W", "-M"},
         "漢\nabc字\n",
         word(jisKan(1)) + "\n" + word("abc" + KANJI + ";z" + ASCII) + "\n"},
        {"a word on a new line opens at its start",
         {"-W", "-M"},
         repeat(x, 50) + "\nab漢\n",
         repeat(x, 50) + "\n" + word("ab" + jisKan(1)) + "\n"},
    });
}

// What -M writes, read back by ucv itself, is the text exactly: white
// space between words goes into a word (readers drop it between two
// words), a fold takes the white space that was there, and a line end is
// written once.
TEST(MimeEncode, HeadersReadBackExactly) {
    // Each text puts white space, control bytes or line ends beside characters that need encoding,
    // where a fold or a word boundary could lose or double a byte. The long ones also force folds,
    // so reading back depends on unfolding as well.
    const std::string texts[] = {
        "Subject: 日本語 abc 語\n",
        "Subject: two  spaces 日本  語  x\n",
        "Subject: a plain subject with some words and then 会議の件 and more\n",
        "漢" + std::string(79, ' ') + "字\n",
        "漢\t\t字 \t x\n",
        kan(18) + " T\n\x01漢\n",
        kan(18) + " ~\nab\n",
        "漢\n\x7f" + repeat("D", 50) + "\x01J字\n",
        "x 漢\r\n 字\n",
        kan(40) + " " + kan(3) + " end\n",
        repeat("a", 61) + " 漢字\n",
    };
    for (const auto &text : texts) {
        const auto encoded = runUcv({"-W", "-M"}, text);
        // In a mail header an empty line ends the header. None of the texts contains one, so any
        // that appears was added by the encoder.
        EXPECT_EQ(encoded.out.find("\n\n"), std::string::npos) << encoded.out;
        std::string unfolded; // as a mail reader unfolds: a line break before white space goes
        // Only the line feed goes; the blank or tab after it stays, because the fold reused white
        // space of the text. The length test comes before the look at the next byte, so a line
        // feed at the very end is kept.
        for (size_t i = 0; i < encoded.out.size(); ++i)
            if (!(encoded.out[i] == '\n' && i + 1 < encoded.out.size() &&
                  (encoded.out[i + 1] == ' ' || encoded.out[i + 1] == '\t')))
                unfolded += encoded.out[i];
        // Decoding is on by default, so -w alone reads the words back. The encoded form is shown
        // on failure, as the fault may lie in either direction.
        EXPECT_EQ(runUcv({"-w"}, unfolded).out, text) << encoded.out;
    }
}

TEST(MimeEncode, WholeBodies) {
    const std::string a = "a";
    // 54 bytes are 18 groups of three and give 72 characters, exactly one full line.
    const std::string line72 = base64(repeat(a, 54));
    // 53 bytes also fill 72 columns, with one padding sign, but get no line break, since the break
    // follows a completed group at the limit. In Q form an escape is never split: after 71 plain
    // bytes, =3D runs to column 74 and the soft break comes behind it.
    runCases({
        {"-MB: 53 bytes fill one line", {"-MB"}, repeat(a, 53), base64(repeat(a, 53))},
        {"54 bytes: a full line ends with a line break", {"-MB"}, repeat(a, 54), line72 + "\n"},
        {"55 bytes start the next line; padding only at the end",
         {"-MB"},
         repeat(a, 55),
         line72 + "\nYQ=="},
        {"-MQ: 71 columns need no break", {"-MQ"}, repeat(a, 71), repeat(a, 71)},
        {"at 72 the end of input gets a soft break", {"-MQ"}, repeat(a, 72), repeat(a, 72) + "=\n"},
        {"as does the next byte", {"-MQ"}, repeat(a, 73), repeat(a, 72) + "=\na"},
        {"a line end needs none", {"-MQ"}, repeat(a, 72) + "\n", repeat(a, 72) + "\n"},
        {"an escape may reach column 74", {"-MQ"}, repeat(a, 71) + "=", repeat(a, 71) + "=3D=\n"},
        {"-MQ escapes like a Q word and keeps line ends",
         {"-MQ"},
         "a b=c?d_e\tf\r\n",
         "a_b=3Dc=3Fd=5Fe=09f\r\n"},
    });
}

// ---------------------------------------------------------------------------
// The decoded bytes of words and bodies under the decoders' rules
// ---------------------------------------------------------------------------

// Ill-formed bytes in a word give nothing, a word's bytes never combine with
// what follows the word, and a word cut short gives what it holds.
TEST(MimeDecode, IllFormedBytesInWords) {
    // ESC $ B and the byte 4. The text after this word starts with A, and 4A is the JIS code of 漢,
    // so a first byte left over from the word would show up as that character instead of the plain
    // A.
    const std::string jisOpenPair = base64(ESC + "$B4"); // a JIS first byte, no second
    // 7aCA holds ED A0 80, the UTF-8 pattern of the surrogate D800, and E0 80 AF is a slash in
    // three bytes instead of one. 44G carries E3 81, the first two bytes of あ, and 44 only E3. The
    // Shift_JIS lead 82 would form a valid pair with the letter b behind the word, so that case
    // shows whether the decoder is reset at the word's end.
    runCases({
        {"an encoded surrogate gives nothing", {"-w"}, "=?UTF-8?B?7aCA?=\n", "\n"},
        {"an overlong form gives nothing", {"-w"}, "=?UTF-8?Q?=E0=80=AF?=\n", "\n"},
        {"a lone UTF-8 lead gives nothing", {"-w"}, "=?UTF-8?Q?=C3?=\n", "\n"},
        {"a truncated group gives its whole bytes only", {"-w"}, "=?UTF-8?B?44G?=\n", "\n"},
        {"a truncated word keeps the text after it", {"-w"}, "=?UTF-8?B?44?= b\n", " b\n"},
        {"a character before the cut comes out", {"-w"}, "=?UTF-8?B?44GC44G?= b\n", "あ b\n"},
        {"a lone Shift_JIS lead gives nothing and keeps the line end",
         {"-w"},
         "=?SHIFT_JIS?B?gg==?=\n",
         "\n"},
        {"a lone Shift_JIS lead does not take the letter after the word",
         {"-w"},
         "=?SHIFT_JIS?B?gg==?=b\n",
         "b\n"},
        {"a UTF-8 sequence cut by the word's end: the text after it decodes",
         {"-w"},
         "=?UTF-8?B?44E=?=あ\n",
         "あ\n"},
        {"a JIS first byte at the word's end does not pair with the byte after",
         {"-w"},
         "=?ISO-2022-JP?B?" + jisOpenPair + "?=A\n",
         "A\n"},
        {"-mN: a labelled word follows its label", {"-mN", "-w"}, "=?UTF-8?B?7aCA?=\n", "\n"},
        {"-mN: a truncated word keeps the text after it",
         {"-mN", "-w"},
         "=?UTF-8?B?44?= b\n",
         " b\n"},
    });
}

// A word whose label names no decoder is detected like any text, held
// apart from what follows it.
TEST(MimeDecode, WordsWithoutAKnownCharsetAreDetected) {
    // The first two words both hold 日本語, once in UTF-8 and once as the Shift_JIS bytes 93 FA 96 7B
    // 8C EA, so the same label must lead to different decoders. In the cut word 6K gives only E8,
    // the first byte of 語, and it must not reach the text after the word. An empty charset name
    // counts as a word too.
    runCases({
        {"UTF-8", {"-mN", "-w"}, "Subject: =?X-ANY?B?5pel5pys6Kqe?= ok\n", "Subject: 日本語 ok\n"},
        {"Shift_JIS", {"-mN", "-w"}, "Subject: =?X-ANY?B?k/qWe4zq?= ok\n", "Subject: 日本語 ok\n"},
        {"a character cut by the word's end gives nothing",
         {"-mN", "-w"},
         "Subject: =?X-ANY?B?5pel5pys6K?= ok\n",
         "Subject: 日本 ok\n"},
        {"no charset at all", {"-mN", "-w"}, "=??B?44Gi?=\n", "ぢ\n"},
    });
}

// Under -mN each word is read with the charset its label names.
TEST(MimeDecode, LooseWordsFollowTheirOwnLabels) {
    const std::string sjis = "=?SHIFT_JIS?B?k/qWe4zq?="; // 日本語
    const std::string utf8 = "=?UTF-8?B?44OG44K544OI?="; // テスト
    // Both orders are tried, because a charset kept from the first word would spoil the second in
    // one order or the other. In the last case the space between the words also disappears,
    // although their charsets differ.
    runCases({
        {"Shift_JIS, then UTF-8",
         {"-mN", "-w"},
         "Subject: " + sjis + " and " + utf8 + "\n",
         "Subject: 日本語 and テスト\n"},
        {"UTF-8, then Shift_JIS",
         {"-mN", "-w"},
         "Subject: " + utf8 + " and " + sjis + "\n",
         "Subject: テスト and 日本語\n"},
        {"labels in lower case",
         {"-mN", "-w"},
         "=?utf-8?b?44OG44K544OI?= =?shift_jis?b?k/qWe4zq?=\n",
         "テスト日本語\n"},
    });
}

// Every piece gets a line end, the last one too. The width must be above zero, as the loop
// advances by it, and for base64 it should be a multiple of four: -mB without -mN drops a group
// that a line end cuts. The tests use 76, which is 19 groups.
std::string withLineBreaks(const std::string &text, size_t width) {
    std::string out;
    for (size_t i = 0; i < text.size(); i += width)
        out += text.substr(i, width) + "\n";
    return out;
}

// The Q form of bytes: the line breaks kept, everything else that is not a
// plain letter escaped.
std::string qBody(const std::string &bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char byte : bytes) {
        // Without the cast a byte of 80 hex or more could be negative, and the shift used for the
        // hex digits would then index outside the table.
        const int c = static_cast<unsigned char>(byte);
        // The signs =, ? and _ have a meaning of their own in Q text, so they must be escaped to
        // come back as themselves. No soft breaks are added; lines get as long as the escapes make
        // them.
        if (c == '\n' || (c > ' ' && c < 0x7F && c != '=' && c != '?' && c != '_')) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '_';
        } else {
            // Two upper-case digits, high half first: E3 becomes =E3.
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A whole body goes through detection like plain text: in each input code
// -mB and -mQ give what the text itself gives.
TEST(MimeDecode, WholeBodiesAreDetectedLikePlainText) {
    const std::string text = "ユースケースです。日本語の本文、ひらがなとカタカナ。\n"
                             "二行目 with ASCII words.\n";
    for (const char *code : {"-w", "-e", "-s"}) {
        // The text is read as UTF-8 and written in one of three codes, which gives the raw bytes
        // that both body forms wrap.
        const std::string bytes = runUcv({"-W", code}, text).out;
        for (const char *output : {"-w", "-j"}) {
            // No input code is named, so this run has to detect it. Its result is the reference
            // for both body forms.
            const auto plain = runUcv({output}, bytes);
            // A failed reference run would make the comparisons below meaningless, so the test
            // stops here.
            ASSERT_EQ(plain.status, 0);
            const auto b = runUcv({"-mB", output}, withLineBreaks(base64(bytes), 76));
            EXPECT_EQ(b.out, plain.out) << code << " " << output;
            const auto q = runUcv({"-mQ", output}, qBody(bytes));
            EXPECT_EQ(q.out, plain.out) << code << " " << output;
        }
        // Comparing with the plain run alone would also pass if both had detected the same wrong
        // code. This check ties the result to the original text.
        EXPECT_EQ(runUcv({"-mB", "-w"}, withLineBreaks(base64(bytes), 76)).out, text) << code;
        // Ill-formed bytes in a body give what they give in plain text.
        const std::string damaged = bytes + "\xc0\xaf\x81\n" + bytes;
        // The expected result is whatever the plain run gives and is not spelled out, because it
        // depends on the code that is detected for the damaged bytes.
        const auto plain = runUcv({"-w"}, damaged);
        EXPECT_EQ(runUcv({"-mB", "-w"}, withLineBreaks(base64(damaged), 76)).out, plain.out)
            << code;
        EXPECT_EQ(runUcv({"-mQ", "-w"}, qBody(damaged)).out, plain.out) << code;
    }
}

} // namespace
