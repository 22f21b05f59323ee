// End-to-end tests of input-code detection through the ucv binary: the -g
// report, --debug announcements, short inputs that exercise the hold, and
// long generated texts that must convert without an input option exactly
// as with the option that forces their code.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/cases.h"
#include "support/run_ucv.h"

namespace {

using ucvtest::runUcv;

std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// --- short inputs: the -g result and the converted bytes -------------------

struct ShortCase {
    const char *what;
    std::string input;
    const char *guess;
    std::vector<std::string> args; // for the conversion
    std::string out;
};
void PrintTo(const ShortCase &c, std::ostream *os) {
    *os << c.what;
}

class ShortText : public testing::TestWithParam<ShortCase> {};

TEST_P(ShortText, GuessAndConversion) {
    const ShortCase &c = GetParam();
    ucvtest::runCase({c.what, {"-g"}, c.input, std::string(c.guess) + "\n"});
    ucvtest::runCase({c.what, c.args, c.input, c.out});
}

const std::string EUC_PAIRS = repeat("\xb0\xa1", 1100); // EUC kanji, or Shift_JIS katakana
const std::string JIS_PAIRS = repeat("0!", 1100);

INSTANTIATE_TEST_SUITE_P(
    Detect, ShortText,
    testing::Values(
        ShortCase{"ascii", "abc\n", "ASCII", {}, "abc\n"},
        ShortCase{"iso-2022-jp", "\x1b$B0!\x1b(B\n", "ISO-2022-JP", {}, "\x1b$B0!\x1b(B\n"},
        ShortCase{"euc-jp", "\xa4\xb3\xa4\xf3\n", "EUC-JP", {}, "\x1b$B$3$s\x1b(B\n"},
        ShortCase{"shift_jis", "\x82\xb1\x82\xf1\n", "Shift_JIS", {}, "\x1b$B$3$s\x1b(B\n"},
        ShortCase{"utf-8", "\xe3\x81\x93\xe3\x82\x93\n", "UTF-8", {}, "\x1b$B$3$s\x1b(B\n"},
        ShortCase{
            "utf-8 byte-order mark", "\xef\xbb\xbf\xe3\x81\x93\n", "UTF-8", {}, "\x1b$B$3\x1b(B\n"},
        ShortCase{"utf-16 byte-order mark",
                  std::string("\xff\xfe\x53\x30\x93\x30\x0a\x00", 8),
                  "UTF-16",
                  {},
                  "\x1b$B$3$s\x1b(B\n"},
        ShortCase{"big-endian utf-16",
                  std::string("\xfe\xff\x30\x53\x00\x0a", 6),
                  "UTF-16",
                  {},
                  "\x1b$B$3\x1b(B\n"},
        // A lone 0xB1 settles Shift_JIS at the byte after it; the katakana
        // and that byte both come out.
        ShortCase{"lone katakana between ascii",
                  "a\xb1"
                  "b",
                  "Shift_JIS",
                  {"-x", "-s"},
                  "a\xb1"
                  "b"},
        ShortCase{"lone katakana to iso-2022-jp",
                  "a\xb1"
                  "b",
                  "Shift_JIS",
                  {"-x"},
                  "a\x1b(I1\x1b(Bb"},
        ShortCase{"lone katakana before newline", "a\xb1\n", "Shift_JIS", {"-x", "-s"}, "a\xb1\n"},
        ShortCase{"katakana after a kanji",
                  "\x88\x9f"
                  "a\xb1"
                  "b",
                  "Shift_JIS",
                  {"-x", "-s"},
                  "\x88\x9f"
                  "a\xb1"
                  "b"},
        ShortCase{"katakana after a kanji, newline",
                  "\x88\x9f"
                  "a\xb1\n",
                  "Shift_JIS",
                  {"-x", "-s"},
                  "\x88\x9f"
                  "a\xb1\n"},
        // 0xE0 0xA1 is a level-2 kanji in both codes: equal scores.
        ShortCase{"tie in score", "\xe0\xa1\n", "EUC-JP", {}, "\x1b$B`!\x1b(B\n"},
        ShortCase{
            "esc ends a hold", "\xb0\xa1\x1b$B0!\x1b(B\n", "ISO-2022-JP", {}, "\x1b$B0!0!\x1b(B\n"},
        ShortCase{"hold fills, chosen by score",
                  "\xb0\xa1"
                  "a" +
                      EUC_PAIRS + "\n",
                  "EUC-JP",
                  {},
                  "\x1b$B0!\x1b(Ba\x1b$B" + JIS_PAIRS + "\x1b(B\n"},
        ShortCase{"hold fills, later elimination",
                  EUC_PAIRS + "\xa4\xf3\n",
                  "EUC-JP",
                  {},
                  "\x1b$B" + JIS_PAIRS + "$s\x1b(B\n"},
        // The end cuts the last EUC-JP character short: dropped, and no
        // reason for another code.
        ShortCase{"input ends during a hold", "\xb0\xa1\xb0", "EUC-JP", {"-x"}, "\x1b$B0!\x1b(B"},
        ShortCase{
            "input ends during a hold, undecided", "\xb0\xa1", "EUC-JP", {}, "\x1b$B0!\x1b(B"},
        ShortCase{"iso-2022-jp then euc-jp",
                  "\x1b$B0!\x1b(B\xa4\xb3\xa4\xf3\n",
                  "BINARY",
                  {},
                  "\x1b$B0!$3$s\x1b(B\n"}));

// --- text people write today ------------------------------------------------

// UTF-8 lines with a character or two outside JIS X 0208, UTF-16 without a
// byte-order mark, EUC-JP with SS2 and SS3 characters next to ASCII, text
// cut inside its last character: each detected and converted as with its
// code given.
struct ModernCase {
    const char *what;
    std::string input;
    const char *guess;
    std::string utf8; // what -w writes
};
void PrintTo(const ModernCase &c, std::ostream *os) {
    *os << c.what;
}

class ModernText : public testing::TestWithParam<ModernCase> {};

TEST_P(ModernText, GuessAndConversion) {
    const ModernCase &c = GetParam();
    ucvtest::runCase({c.what, {"-g"}, c.input, std::string(c.guess) + "\n"});
    ucvtest::runCase({c.what, {"-w"}, c.input, c.utf8});
}

const std::string CUT_TEXT = "こんにちは世界、今日はいい天気ですね。";
const std::string KANA_LE = std::string("B0 \0D0\n\0", 8); // あ い and a line end
const std::string KANJI_LE = std::string("\xe5\x65\x2c\x67\x9e\x8a\x6e\x30\n\0", 10);
const std::string ASCII_WITH_CONTROLS = std::string("ji \0\0\0\0\x01h\0\0\0\0\x01heyond\n", 21);
const std::string KANJI_BE = std::string("\x65\xe5\x67\x2c\x8a\x9e\x30\x6e\0\n", 10);

INSTANTIATE_TEST_SUITE_P(
    Detect, ModernText,
    testing::Values(
        ModernCase{"emoji", "字😎😯漢文本\n", "UTF-8", "字😎😯漢文本\n"},
        ModernCase{"a symbol", "♥ パフェ\n", "UTF-8", "♥ パフェ\n"},
        ModernCase{"a symbol and ascii", "❤ version 2\n", "UTF-8", "❤ version 2\n"},
        ModernCase{"hangul", "합 コラーン\n", "UTF-8", "합 コラーン\n"},
        ModernCase{"a latin letter", "Re: ū グンバイヒルガオ\n", "UTF-8",
                   "Re: ū グンバイヒルガオ\n"},
        ModernCase{"company marks", "2026 ㈱㈲ ウサギ\n", "UTF-8", "2026 ㈱㈲ ウサギ\n"},
        ModernCase{"ibm kanji", "Subject: 髙橋さん①\n", "UTF-8", "Subject: 髙橋さん①\n"},
        ModernCase{"accented latin letters alone", "café, naïve Zoë\n", "UTF-8",
                   "café, naïve Zoë\n"},
        ModernCase{"utf-8 cut inside its last character", CUT_TEXT.substr(0, CUT_TEXT.size() - 1),
                   "UTF-8", CUT_TEXT.substr(0, CUT_TEXT.size() - 3)},
        ModernCase{"utf-8 cut two bytes short", CUT_TEXT.substr(0, CUT_TEXT.size() - 2), "UTF-8",
                   CUT_TEXT.substr(0, CUT_TEXT.size() - 3)},
        ModernCase{"utf-16le kana without a mark, all bytes ascii", KANA_LE, "UTF-16", "あ い\n"},
        ModernCase{"utf-16le kanji without a mark", KANJI_LE, "UTF-16", "日本語の\n"},
        ModernCase{"utf-16be kanji without a mark", KANJI_BE, "UTF-16", "日本語の\n"},
        ModernCase{"utf-16le with U+611B, whose low byte is ESC",
                   std::string("\xef\x53\x1b\x61\x44\x30\n\0", 8), "UTF-16", "可愛い\n"},
        ModernCase{"utf-16le beginning with U+660E, whose low byte is SO",
                   std::string("\x0e\x66\xe5\x65\x20\x00\x4f\x00\x4b\x00\n\0", 12), "UTF-16",
                   "明日 OK\n"},
        ModernCase{"a mark keeps its order", std::string("\xff\xfe\x42\x30\n\0", 6), "UTF-16",
                   "あ\n"},
        ModernCase{"ascii that reads as kana in utf-16 stays ascii", "0A0B0C\n", "ASCII",
                   "0A0B0C\n"},
        ModernCase{"ascii beginning with =", "=A0B0C0\n", "ASCII", "=A0B0C0\n"},
        // NUL and control bytes between ASCII letters are no UTF-16 ASCII.
        ModernCase{"ascii with nul and control bytes stays ascii", ASCII_WITH_CONTROLS, "ASCII",
                   ASCII_WITH_CONTROLS},
        ModernCase{"euc-jp jis x 0212 next to ascii", "caf\x8f\xab\xb1 au lait\n", "EUC-JP",
                   "café au lait\n"},
        ModernCase{"euc-jp whose bytes make a utf-16 surrogate pair",
                   "pi\x8f\xab\xd0"
                   "ata \xb2\xc6\xb5\xd9\xa4\xdf\n",
                   "EUC-JP", "piñata 夏休み\n"},
        ModernCase{"utf-16le with odd controls among its ascii bytes",
                   std::string("\x0f\x59\x11\x4f\x7f\x30\x65\x26\x7d\x69\x57\x30\x44\x30\n\0", 16),
                   "UTF-16", "夏休み♥楽しい\n"},
        ModernCase{"euc-jp half-width katakana next to ascii", "abc \x8e\xb1\x8e\xb2\x8e\xb3 def\n",
                   "EUC-JP", "abc アイウ def\n"},
        ModernCase{"euc-jp two half-width katakana, a voiced one", "OK \x8e\xb6\x8e\xde\n",
                   "EUC-JP", "OK ガ\n"},
        // The same two bytes as an EUC-JP half-width katakana, alone.
        ModernCase{"shift_jis kanji of lead 0x8e between ascii", "self/\x8e\xa9\n", "Shift_JIS",
                   "self/自\n"},
        ModernCase{"shift_jis kanji of lead 0x8e apart", "ment/\x8e\xc0 and \x8e\xd0\n",
                   "Shift_JIS", "ment/実 and 社\n"},
        ModernCase{"euc-jp cut inside its last character", "\xb0\xa1\xa4\xa2\xb0", "EUC-JP",
                   "亜あ"},
        ModernCase{"shift_jis cut inside its last character", "\x88\x9f\x82\xa0\x88", "Shift_JIS",
                   "亜あ"}));

// --- several files, and --debug ---------------------------------------------

TEST(DetectFiles, EachFileReportsItsOwnCode) {
    ucvtest::TempDir dir;
    dir.write("a", "\xa4\xb3\xa4\xf3\n");
    dir.write("b", "\x82\xb1\x82\xf1\n");
    dir.write("c", "plain\n");
    auto r = runUcv({"-g", "a", "b", "c"}, "", dir.path());
    EXPECT_EQ(r.out, "a:EUC-JP\nb:Shift_JIS\nc:ASCII\n");
    EXPECT_EQ(r.status, 0);
    auto one = runUcv({"-g", "b"}, "", dir.path());
    EXPECT_EQ(one.out, "Shift_JIS\n"); // no name for a single file
}

TEST(DetectFiles, IdenticalFilesAnnounceTheirCodeEachTime) {
    ucvtest::TempDir dir;
    // (0xE0 0xA0 is no UTF-16 either way round.)
    dir.write("f1", "\xe0\xa0\n");
    dir.write("f2", "\xe0\xa0\n");
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{}, std::vector<std::string>{"-S"}}) {
        std::vector<std::string> guess = options, debug = options;
        guess.insert(guess.end(), {"-g", "f1", "f2"});
        debug.insert(debug.end(), {"--debug", "f1", "f2"});
        EXPECT_EQ(runUcv(guess, "", dir.path()).out, "f1:Shift_JIS\nf2:Shift_JIS\n")
            << options.size();
        // (Not together with -g: each report box takes the message area
        // from its start, over the gathered text.)
        auto r = runUcv(debug, "", dir.path());
        EXPECT_EQ(r.err, "Shift_JIS\nShift_JIS\n") << options.size();
        EXPECT_EQ(r.out, "\x1b$B`\"\x1b(B\n\x1b$B`\"\x1b(B\n") << options.size();
    }
}

struct DebugCase {
    const char *what;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;
};
void PrintTo(const DebugCase &c, std::ostream *os) {
    *os << c.what;
}

class Debug : public testing::TestWithParam<DebugCase> {};

TEST_P(Debug, AnnouncesNewNames) {
    const DebugCase &c = GetParam();
    std::vector<std::string> args{"--debug"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ucvtest::runCase({c.what, args, c.input, c.out, 0, ucvtest::errIs(c.err)});
}

INSTANTIATE_TEST_SUITE_P(
    Detect, Debug,
    testing::Values(
        DebugCase{"ascii announces nothing", {}, "abc\n", "abc\n", ""},
        DebugCase{"settled code once",
                  {},
                  "\xa4\xb3\xa4\xf3\n\xa4\xb3\n",
                  "\x1b$B$3$s\x1b(B\n\x1b$B$3\x1b(B\n",
                  "EUC-JP\n"},
        DebugCase{"every kanji designation",
                  {},
                  "\x1b$B0!\x1b(B\x1b$@0!\x1b(B",
                  "\x1b$B0!0!\x1b(B",
                  "ISO-2022-JP\nISO-2022-JP\n"},
        DebugCase{"a choice by score is not announced", {}, "\xb0\xa1\n", "\x1b$B0!\x1b(B\n", ""},
        DebugCase{"forced code announced at the start", {"-W"}, "abc\n", "abc\n", "UTF-8\n"},
        // 0xF3 is dropped; the half-width comma before it is widened.
        DebugCase{"an ill-formed byte does not reopen a settled code",
                  {},
                  "\xe0\xa0\x82\xa0\n\xa4\xf3\n",
                  "\x1b$B`\"$\"\x1b(B\n\x1b$B!\"\x1b(B\n",
                  "ucv: standard input: 1 ill-formed byte was dropped (first at "
                  "byte 6)\nShift_JIS\n"}));

// --- long texts: no input option converts as the forced option ------------

// A small fixed generator, so that every run sees the same text.
struct Lcg {
    std::uint32_t state = 12345;
    unsigned next(unsigned bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    }
};

// A character of the generated text: ASCII, JIS X 0201 katakana, or a
// JIS X 0208 pair.
struct Char {
    int lead;
    int trail;
};

// Drawn from rows where every cell is a character whose Unicode mapping
// comes back to the same JIS code (row 0x4F is only partly filled).
void addTextChar(Lcg &rng, std::vector<Char> &text) {
    unsigned kind = rng.next(100);
    if (kind < 12) {
        unsigned n = 1 + rng.next(8);
        for (unsigned i = 0; i < n; ++i)
            text.push_back({ucv::LEAD_ASCII, int('a' + rng.next(26))});
        text.push_back({ucv::LEAD_ASCII, ' '});
    } else if (kind < 14) {
        text.push_back({ucv::LEAD_ASCII, '\n'});
    } else if (kind < 16) {
        text.push_back({0x21, int(0x22 + rng.next(2))}); // ideographic comma and full stop
    } else if (kind < 46) {
        text.push_back({0x24, int(0x21 + rng.next(0x53))}); // hiragana
    } else if (kind < 60) {
        text.push_back({0x25, int(0x21 + rng.next(0x56))}); // katakana
    } else if (kind < 65) {
        text.push_back({ucv::LEAD_KANA, int(0x21 + rng.next(0x3F))}); // half-width katakana
    } else if (kind < 88) {
        text.push_back({int(0x30 + rng.next(0x1F)), int(0x21 + rng.next(94))}); // level 1
    } else {
        text.push_back({int(0x50 + rng.next(0x24)), int(0x21 + rng.next(94))}); // level 2
    }
}

std::string toEuc(const std::vector<Char> &text) {
    std::string out;
    for (const Char &c : text) {
        if (c.lead == ucv::LEAD_ASCII)
            out += char(c.trail);
        else if (c.lead == ucv::LEAD_KANA)
            out += {'\x8e', char(c.trail | 0x80)};
        else
            out += {char(c.lead | 0x80), char(c.trail | 0x80)};
    }
    return out;
}

// JIS X 0208 to Shift_JIS: two rows share a lead byte; odd rows take the
// trail bytes 0x40-0x9E (skipping 0x7F), even rows 0x9F-0xFC. Worked
// example: 0x3021 (row 16, odd JIS byte) gives 0x88 0x9F.
std::string toSjis(const std::vector<Char> &text) {
    std::string out;
    for (const Char &c : text) {
        if (c.lead == ucv::LEAD_ASCII) {
            out += char(c.trail);
        } else if (c.lead == ucv::LEAD_KANA) {
            out += char(c.trail | 0x80);
        } else {
            int s1 = ((c.lead + 1) >> 1) + (c.lead <= 0x5E ? 0x70 : 0xB0);
            int s2 = (c.lead & 1) ? c.trail + (c.trail >= 0x60 ? 0x20 : 0x1F) : c.trail + 0x7E;
            out += {char(s1), char(s2)};
        }
    }
    return out;
}

// The UTF-8 form comes from the system iconv, reading the EUC-JP form, so
// that the expected bytes do not depend on our own tables. Every character
// the generator draws maps the same way in both (no vendor rows, no
// backslash or tilde). Empty when iconv is missing.
std::string toUtf8(const std::vector<Char> &text) {
    ucvtest::TempDir dir;
    dir.write("in", toEuc(text));
    const std::string command =
        "iconv -f EUC-JP -t UTF-8 '" + dir.file("in") + "' > '" + dir.file("out") + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return "";
    return dir.read("out");
}

// Opens each text with a stretch that is valid in two codes for a while:
// EUC-JP kanji whose bytes are all Shift_JIS katakana (longer than one
// hold), Shift_JIS katakana and level-2 kanji that pair up as EUC-JP, and
// UTF-8 hiragana that read as Shift_JIS kanji (longer than one hold).
std::vector<Char> generateText(int code, std::size_t size) {
    Lcg rng;
    std::vector<Char> text;
    if (code == 0) {
        for (int i = 0; i < 1200; ++i) {
            int row = rng.next(2) ? 0x30 + int(rng.next(0x1F)) : 0x50 + int(rng.next(0x10));
            text.push_back({row, int(0x21 + rng.next(0x3F))});
        }
    } else if (code == 1) {
        for (int i = 0; i < 5; ++i)
            text.push_back({ucv::LEAD_KANA, int(0x21 + rng.next(0x3F))});
        for (int i = 0; i < 20; ++i)
            text.push_back({int(0x60 + 2 * rng.next(8)), int(0x23 + rng.next(0x5C))});
    } else {
        for (int i = 0; i < 800; ++i)
            text.push_back({0x24, int(0x21 + rng.next(0x1F))});
    }
    std::size_t bytes = 0;
    while (bytes < size) {
        std::size_t before = text.size();
        addTextChar(rng, text);
        bytes += 2 * (text.size() - before);
    }
    return text;
}

// Code 3 is the UTF-8 text with an emoji U+1F600-U+1F64F inside the first
// hold (byte 900 ends a character of the opening stretch) and before every
// third line end, put in as bytes: F0 9F, then 98 or 99 and one more.
std::string withEmoji(const std::string &utf8) {
    Lcg rng;
    auto emoji = [&rng] {
        const unsigned k = rng.next(0x50);
        return std::string{char(0xF0), char(0x9F), char(0x98 + (k >> 6)), char(0x80 + (k & 0x3F))};
    };
    std::string out;
    int lines = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (i == 900) out += emoji();
        if (utf8[i] == '\n' && ++lines % 3 == 0) out += emoji();
        out += utf8[i];
    }
    return out;
}

struct LongCase {
    const char *name;   // the expected -g result
    const char *forced; // the option that forces the code
    const char *same;   // the output option that gives the input back
};

class LongText : public testing::TestWithParam<int> {};

TEST_P(LongText, ConvertsAsWithTheForcedOption) {
    const int code = GetParam();
    const LongCase cases[] = {{"EUC-JP", "-E", "-e"},
                              {"Shift_JIS", "-S", "-s"},
                              {"UTF-8", "-W", "-w"},
                              {"UTF-8", "-W", "-w"}};
    const LongCase &c = cases[code];
    std::vector<Char> text = generateText(code, 3u << 20);
    std::string input = code == 0 ? toEuc(text) : code == 1 ? toSjis(text) : toUtf8(text);
    if (input.empty()) GTEST_SKIP() << "the system iconv is needed to build the UTF-8 text";
    if (code == 3) input = withEmoji(input);
    ASSERT_GT(input.size(), 2u << 20);

    EXPECT_EQ(runUcv({"-g"}, input).out, std::string(c.name) + "\n");
    for (const char *output : {"-j", "-s", "-e", "-w"}) {
        auto automatic = runUcv({"-x", output}, input);
        auto forced = runUcv({"-x", c.forced, output}, input);
        ASSERT_EQ(automatic.status, 0) << output;
        ASSERT_EQ(forced.status, 0) << output;
        ASSERT_GT(forced.out.size(), input.size() / 2) << output;
        // Compare sizes first so that a mismatch does not print megabytes.
        ASSERT_EQ(automatic.out.size(), forced.out.size()) << c.name << " to " << output;
        EXPECT_TRUE(automatic.out == forced.out) << c.name << " to " << output;
        if (std::string(output) == c.same) {
            ASSERT_EQ(forced.out.size(), input.size()) << output;
            EXPECT_TRUE(forced.out == input) << c.name << " does not come back unchanged";
        }
    }
}

std::string longTextName(const testing::TestParamInfo<int> &info) {
    const char *names[] = {"EucJp", "ShiftJis", "Utf8", "Utf8WithEmoji"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Detect, LongText, testing::Values(0, 1, 2, 3), longTextName);

} // namespace

// --- an encoded word late in a file ---------------------------------------

// After an encoded word the code is open again, and what follows is judged
// by everything the machines saw before, also where they stopped once the
// code was settled and read the file again at the word. Here the pair
// right after settling scores worse as EUC-JP (a vendor row) than the two
// bytes after the word do as Shift_JIS (half-width katakana), so those are
// Shift_JIS; judged without that pair, or from one byte off, they would be
// EUC-JP (亜). Enough lines lie around it for the file to be read again
// from before what is still buffered.
TEST(DetectFiles, AWordLateInAFileIsJudgedByAllTheTextBeforeIt) {
    const std::string lines = repeat("a line of plain text\n", 1000);
    const std::string input =
        "ab x\xe0\xfdy " + lines + "\xad\xa1 " + lines + "=?UTF-8?B?5pel?= \xb0\xa1\n";
    const std::string want = "ab x瓔y " + lines + "① " + lines + "日 ー。\n";
    ucvtest::TempDir dir;
    dir.write("in", input);
    // A pipe, where the machines never stop; the file; standard input on
    // the file, two bytes in.
    const std::string piped = runUcv({"-w"}, input).out;
    EXPECT_TRUE(piped == want) << ucvtest::firstDifference(piped, want);
    const std::string named = runUcv({"-w", "in"}, "", dir.path()).out;
    EXPECT_TRUE(named == want) << ucvtest::firstDifference(named, want);
    auto r = ucvtest::runUcvInShell(
        "exec <in; dd bs=1 count=2 of=/dev/null 2>/dev/null; exec \"$0\" \"$@\"", {"-w"}, "",
        dir.path());
    EXPECT_TRUE(r.out == want.substr(2)) << ucvtest::firstDifference(r.out, want.substr(2));
    EXPECT_EQ(r.status, 0);
}
