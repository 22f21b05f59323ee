// Encoding the output as MIME through the binary: encoded words with -M,
// with the lines folded exactly at the encoder's columns (45 for opening a
// word, 60 held plain bytes, 66 word room, 76 plain lines), and whole
// bodies with -MB and -MQ (lines of 72). Expected words are built here from
// the ISO-2022-JP bytes with a base64 encoder of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_ucv.h"

namespace {

using ucvtest::runUcv;

// Packs three bytes at a time into a 24-bit group and cuts it into four 6-bit digits. A single "a"
// (0x61) gives the group 0x610000, so digits 24 and 16 and two pads: "YQ==", the tail expected in
// the 55-byte case of WholeBodies. Empty input gives an empty string.
std::string base64(const std::string &bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // From 1 to 3, since the loop condition leaves at least one byte; below 3 only in the last
        // group.
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        unsigned group = 0;
        // Shifts three times even in a short group, with zeros for the absent bytes, so that the
        // first byte ends up in bits 16 to 23, where the digit loop expects it. The cast keeps a
        // byte above 0x7F from being sign-extended over the bytes before it.
        for (size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // n bytes reach into n + 1 digits, so the digits after those become "=": two for one byte,
        // one for two, none for three.
        for (size_t k = 0; k < 4; ++k)
            out += k <= n ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// A count of zero or less gives an empty string.
std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The escape sequences that switch ISO-2022-JP to two-byte kanji and back to ASCII, three bytes
// each.
const std::string KANJI = "\x1b$B", ASCII = "\x1b(B";
// 漢 is the JIS pair "4A", 字 is ";z".
std::string kan(int n) {
    // UTF-8, for the input side of the cases run with -W; jisKan() gives the same text as expected
    // on the output side.
    return repeat("漢", n);
}
// Takes 6 + 2n bytes, as one pair of escapes encloses the whole run. Text that returns to ASCII in
// between has to be spelled out with KANJI and ASCII.
std::string jisKan(int n) {
    return KANJI + repeat("4A", n) + ASCII;
}
// Adds no escapes of its own: the caller passes the complete bytes, including the final return to
// ASCII.
std::string word(const std::string &jisBytes) {
    return "=?ISO-2022-JP?B?" + base64(jisBytes) + "?=";
}

// The tables fill this by position, so the order of the fields matters.
struct EncodeCase {
    const char *what;
    std::vector<std::string> args;
    std::string input;
    std::string expected;
};

// Uses EXPECT, not ASSERT, so one failing case doesn't hide the ones after it; the label tells
// them apart. Output is compared byte for byte, so trailing spaces count.
void runCases(const std::vector<EncodeCase> &cases) {
    for (const auto &c : cases) {
        auto r = runUcv(c.args, c.input);
        EXPECT_EQ(r.out, c.expected) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

// The limit cases sit one byte apart: 60 bytes stay plain, while 61, or a space plus 60, become a
// word. The escape case also has 61 input bytes (7 + 54), just enough to force a Q word. The yen
// literal is split before "100" because the hex escape would otherwise swallow those digits.
TEST(MimeEncode, HeaderWords) {
    const std::string a = "a";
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
        {"Latin-1 gives a Q word; the space after it gets another",
         {"-l", "-M"},
         "caf\xe9 au lait\n",
         "=?ISO-8859-1?Q?caf=E9?=  au lait\n"},
        {"katakana gives an ISO-2022-JP Q word",
         {"-W", "-x", "-M"},
         "\xef\xbd\xb1\xef\xbd\xb2\n", // half-width ｱｲ
         "=?ISO-2022-JP?Q?=1B(I12=1B(B?= \n"},
        {"a plain word of 60 bytes stays plain",
         {"-M"},
         repeat(a, 60) + "\n",
         repeat(a, 60) + "\n"},
        {"one of 61 becomes a US-ASCII word",
         {"-M"},
         repeat(a, 61) + "\n",
         "=?US-ASCII?Q?" + repeat(a, 61) + "?= \n"},
        {"the held space counts: 60 after a space are too many",
         {"-M"},
         "b " + repeat(a, 60) + "\n",
         "b =?US-ASCII?Q?" + repeat(a, 60) + "?= \n"},
        {"= ? and _ are escaped in a Q word",
         {"-M"},
         "a_b=c?d" + repeat("e", 54) + "\n",
         "=?US-ASCII?Q?a=5Fb=3Dc=3Fd" + repeat("e", 54) + "?= \n"},
    });
}

// Most cases come in pairs on either side of a limit. 18 kanji are 42 bytes, so 56 base64 digits
// and a word of 74 columns; the 19th would make it 60 digits. Two kinds of fold differ: before an
// encoded word the held space stays on the old line and the new line gets one of its own, while in
// plain text the break goes in front of the space, which then begins the new line.
TEST(MimeEncode, FoldingColumns) {
    const std::string x = "x";
    runCases({
        {"a word opened at column 45 stays on the line",
         {"-W", "-M"},
         repeat(x, 45) + " 漢\n",
         repeat(x, 45) + " " + word(jisKan(1)) + "\n"},
        {"a word opened past column 45 starts a new line",
         {"-W", "-M"},
         repeat(x, 46) + " 漢\n",
         repeat(x, 46) + " \n " + word(jisKan(1)) + "\n"},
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
         "=?US-ASCII?Q?" + repeat("a", 61) + "?= \n" + repeat("b", 40) + "\n " + repeat("c", 37) +
             "\n"},
        {"a word on a new line opens at its start",
         {"-W", "-M"},
         repeat(x, 50) + "\nab漢\n",
         repeat(x, 50) + "\n" + word("ab" + jisKan(1)) + "\n"},
    });
}

// Input is given without a final line end unless the case is about one, so that the breaks seen
// are the encoder's own. 53 bytes also fill 72 columns, but with a pad and no break after it; only
// a full 54 bytes bring the break. In the escape case "=3D" starts at 71 columns and ends at 74,
// and the soft break follows.
TEST(MimeEncode, WholeBodies) {
    const std::string a = "a";
    // 54 bytes are 18 whole groups, so 72 digits without padding, which lets the longer case
    // append its next line directly.
    const std::string line72 = base64(repeat(a, 54));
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

} // namespace
