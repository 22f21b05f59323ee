// The line-end and fold filters through the binary: every form of line end
// to each target, and folding by cases and by properties on a generated
// mixed Japanese and English text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/run_ucv.h"

namespace {

using ucvtest::hex;
using ucvtest::runUcv;

struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string input;
    std::string expected;
};

void runCases(const std::vector<Case> &cases) {
    for (const auto &c : cases) {
        auto r = runUcv(c.args, c.input);
        EXPECT_EQ(hex(r.out), hex(c.expected)) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
    }
}

// EUC-JP bytes of JIS X 0208 codes (lead << 8 | trail); codes below 0x80
// are ASCII bytes.
std::string euc(std::initializer_list<int> codes) {
    std::string s;
    for (int code : codes) {
        if (code < 0x80) {
            s += static_cast<char>(code);
        } else {
            s += static_cast<char>((code >> 8) | 0x80);
            s += static_cast<char>((code & 0xFF) | 0x80);
        }
    }
    return s;
}

const std::string ESC = "\x1b";
const std::string KANJI_IN = ESC + "$B";
const std::string ASCII_IN = ESC + "(B";

// --- line ends ---------------------------------------------------------------

TEST(LineEnds, EveryFormOfLineEndToEachTarget) {
    // Each input holds the lines a, b and c (and an empty one where said),
    // each ended once.
    const struct {
        const char *what;
        std::string input;
        std::vector<std::string> lines;
    } inputs[] = {
        {"LF", "a\nb\nc\n", {"a", "b", "c"}},
        {"CR LF", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
        {"CR", "a\rb\rc\r", {"a", "b", "c"}},
        {"mixed", "a\r\nb\rc\n", {"a", "b", "c"}},
        {"CR as the very last byte", "a\nb\r\nc\r", {"a", "b", "c"}},
        {"CR then CR LF is two line ends", "a\r\r\nb\n", {"a", "", "b"}},
        {"LF CR is two line ends", "a\n\rb\r", {"a", "", "b"}},
    };
    const struct {
        const char *option;
        std::string lineEnd;
    } forms[] = {{"-Lu", "\n"}, {"-d", "\n"}, {"-Lw", "\r\n"}, {"-c", "\r\n"}, {"-Lm", "\r"}};
    for (const auto &in : inputs) {
        for (const auto &form : forms) {
            std::string expected;
            for (const auto &line : in.lines)
                expected += line + form.lineEnd;
            auto r = runUcv({form.option}, in.input);
            EXPECT_EQ(hex(r.out), hex(expected)) << in.what << " " << form.option;
        }
        EXPECT_EQ(runUcv({"-Lw", "-L0"}, in.input).out, in.input) << in.what << ": -L0";
        EXPECT_EQ(runUcv({}, in.input).out, in.input) << in.what << ": no conversion";
    }
}

TEST(LineEnds, CtrlZAndTwoByteCharacters) {
    const std::string kanji = "\xb0\xa1"; // EUC-JP 0x3021
    runCases({
        {"-Lu drops Ctrl-Z", {"-Lu"}, "a\x1a\n", "a\n"},
        {"-d drops Ctrl-Z",
         {"-d"},
         "\x1a"
         "a\x1a",
         "a"},
        {"-c keeps Ctrl-Z", {"-c"}, "a\x1a\n", "a\x1a\r\n"},
        {"-Lm keeps Ctrl-Z", {"-Lm"}, "a\x1a\n", "a\x1a\r"},
        {"without -L Ctrl-Z stays", {}, "a\x1a", "a\x1a"},
        {"a held CR before a kanji",
         {"-E", "-e", "-Lw"},
         "\r" + kanji + "\r",
         "\r\n" + kanji + "\r\n"},
        {"--unix: EUC-JP with LF", {"-E", "--unix"}, kanji + "\r\na\r", kanji + "\na\n"},
        {"--mac: Shift_JIS with CR", {"-E", "--mac"}, kanji + "\r\na\n", "\x88\x9f\ra\r"},
        {"--windows: Shift_JIS with CR LF",
         {"-E", "--windows"},
         kanji + "\na\r",
         "\x88\x9f\r\na\r\n"},
        {"--msdos: Shift_JIS with CR LF", {"-E", "--msdos"}, kanji + "\n", "\x88\x9f\r\n"},
        {"--fj: ISO-2022-JP, line ends kept",
         {"-E", "--fj"},
         kanji + "\r\na\r",
         KANJI_IN + "0!" + ASCII_IN + "\r\na\r"},
    });
}

// --- folding: cases ----------------------------------------------------------

TEST(Folding, Cases) {
    const std::string A = euc({0x3021}); // 亜
    runCases({
        {"-f10 refills a paragraph",
         {"-f10"},
         "aaa bbb\nccc ddd\neee\n",
         "aaa bbb ccc\nddd eee \n"},
        {"an empty line stays a paragraph end", {"-f10"}, "aaa\n\nbbb\n", "aaa \n\nbbb \n"},
        {"and so it does after a trailing blank", {"-f10"}, "aaa \n\nbbb", "aaa \n\nbbb\n"},
        {"further empty lines stay", {"-f10"}, "a\n\n\nb", "a \n\n\nb\n"},
        {"a line end after a two-column character vanishes",
         {"-E", "-e", "-f10"},
         A + "\n" + A + "\n",
         A + A + "\n"},
        {"-F keeps CR, LF and CR LF as one newline each", {"-F10"}, "a\r\nb\rc\nd", "a\nb\nc\nd\n"},
        {"-F with an empty line", {"-F10"}, "a\r\n\r\nb\n", "a\n\nb\n"},
        {"-f drops a CR", {"-f10"}, "a\rb\r\n", "ab \n"},
        {"blanks shrink to one space", {"-f10"}, "a  b\t c", "a b c\n"},
        {"an ideographic space becomes a space",
         {"-E", "-e", "-f10"},
         A + euc({0x2121, 0x2121}) + A,
         A + " " + A + "\n"},
        {"margin 0: no overhang", {"-f10-0"}, "aaaaaaaaaaaa", "aaaaaaaaaa\naa\n"},
        {"a word in the margin stays whole", {"-f10"}, "aaaa bbbbbbbbb", "aaaa bbbbbbbbb\n"},
        {"a word that starts beyond the width moves",
         {"-f10"},
         "aaaaaaaaaa bbb",
         "aaaaaaaaaa\nbbb\n"},
        {"a blank beyond the width becomes the break", {"-f3"}, "abc def", "abc\ndef\n"},
        {"a word longer than the margin is cut at width + margin",
         {"-f10-3"},
         "aaaaaaaaaaaaaaa",
         "aaaaaaaaaaaa\naaa\n"},
        {"closing punctuation overhangs", {"-f3"}, "abc), x", "abc),\nx\n"},
        {"an ideographic full stop overhangs",
         {"-E", "-e", "-f10"},
         A + A + A + A + A + euc({0x2123}),
         A + A + A + A + A + euc({0x2123}) + "\n"},
        {"a kanji there moves to the next line",
         {"-E", "-e", "-f10"},
         A + A + A + A + A + A,
         A + A + A + A + A + "\n" + A + "\n"},
        {"a form feed starts a line", {"-f10"}, "ab\fcd", "ab\n\fcd\n"},
        {"the last line gets its line end", {"-f"}, "abc", "abc\n"},
        {"an empty input stays empty", {"-f"}, "", ""},
        {"no extra line end at the end, even at width 1", {"-F1"}, "a\n", "a\n"},
        {"the newlines it makes become CR LF", {"-f3", "-Lw"}, "abc def", "abc\r\ndef\r\n"},
    });
}

// --- folding: properties on a generated text ---------------------------------

struct Lcg {
    std::uint32_t state;
    unsigned next(unsigned bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    }
};

// A mixed Japanese and English text in UTF-8: paragraphs of a few lines
// separated by empty lines, words with punctuation, runs of Japanese
// without blanks, double blanks, tabs, ideographic spaces, trailing blanks,
// and now and then a word longer than the margin.
std::string mixedText(int lines) {
    const char *const english[] = {"the",   "quick",     "conversion", "filter", "Shift_JIS",
                                   "UTF-8", "line",      "width",      "of",     "characters",
                                   "is",    "folding",   "test",       "and",    "example",
                                   "a",     "paragraph", "2005",       "v2.0.5", "text"};
    const char *const englishPunct[] = {",", ".", ";", "!", "?", ")", ":"};
    const char *const japanese[] = {
        "日本語",   "の",   "文字",   "コード", "を",   "変換", "する", "東京", "漢字", "ひらがな",
        "カタカナ", "です", "ました", "例えば", "確認", "行",   "改行", "文章", "全角", "半角"};
    const char *const japanesePunct[] = {"、", "。", "「", "」", "（", "）", "：", "！", "？"};
    Lcg rng{2024};
    std::string text;
    for (int line = 0; line < lines; ++line) {
        const unsigned target = 20 + rng.next(70);
        unsigned columns = 0;
        bool lastJapanese = false;
        while (columns < target) {
            const unsigned kind = rng.next(100);
            std::string token;
            bool japaneseToken = false;
            if (kind < 50) {
                token = english[rng.next(20)];
                if (rng.next(5) == 0) token += englishPunct[rng.next(7)];
                if (rng.next(12) == 0) token = "(" + token + ")";
            } else if (kind < 92) {
                japaneseToken = true;
                for (unsigned n = 1 + rng.next(6); n > 0; --n)
                    token += japanese[rng.next(20)];
                if (rng.next(3) == 0) token += japanesePunct[rng.next(9)];
            } else if (kind < 96) {
                token = "internationalization-of-text-filters";
            } else {
                token = std::to_string(rng.next(100000));
            }
            if (columns > 0) {
                const unsigned gap = rng.next(20);
                if (lastJapanese && japaneseToken && gap < 14) {
                } else if (gap == 0) {
                    text += "  ";
                } else if (gap == 1) {
                    text += "\t";
                } else if (gap == 2) {
                    text += "\xe3\x80\x80"; // ideographic space
                } else {
                    text += " ";
                }
            }
            text += token;
            for (char c : token) { // the lead byte of a Japanese character counts two
                const int b = static_cast<unsigned char>(c);
                columns += b < 0x80 ? 1 : b >= 0xC0 ? 2 : 0;
            }
            lastJapanese = japaneseToken;
        }
        if (rng.next(6) == 0) text += " ";
        text += "\n";
        if (rng.next(5) == 0) text += "\n";
    }
    return text;
}

// A code point and the blanks and line ends that stood before it.
struct Glyph {
    int cp;
    std::string gap;
};

bool isBlankOrBreak(int cp) {
    return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == 0x3000;
}

std::vector<Glyph> glyphs(const std::string &utf8) {
    std::vector<Glyph> out;
    std::string gap;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
        int cp = b(0);
        std::size_t n = 1;
        if (cp >= 0xE0) {
            cp = (cp & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
            n = 3;
        } else if (cp >= 0xC0) {
            cp = (cp & 0x1F) << 6 | (b(1) & 0x3F);
            n = 2;
        }
        if (isBlankOrBreak(cp)) {
            gap += cp == 0x3000 ? '\x01' : static_cast<char>(cp);
        } else {
            out.push_back({cp, gap});
            gap.clear();
        }
        i += n;
    }
    out.push_back({-1, gap}); // what follows the last character
    return out;
}

int columnsOf(int cp) {
    return cp < 0x80 ? 1 : 2;
}
bool isAsciiAlnum(int cp) {
    return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
}
// Closing punctuation that may overhang: ASCII, and 、。，．：；？！゛゜）」.
bool isClosing(int cp) {
    for (int c : {int{')'}, int{']'}, int{'}'}, int{'.'}, int{','}, int{'!'}, int{'?'}, int{'/'},
                  int{':'}, int{';'}, 0x3001,   0x3002,   0xFF0C,   0xFF0E,   0xFF1A,   0xFF1B,
                  0xFF1F,   0xFF01,   0x309B,   0x309C,   0xFF09,   0x300D})
        if (cp == c) return true;
    return false;
}

constexpr int WIDTH = 60, MARGIN = 10;

// Every output line fits the width, or reaches into the overhang zone only
// with closing punctuation or the rest of an ASCII word; none reaches
// width + margin. Returns the column count of each line.
std::vector<int> checkLines(const std::string &out) {
    std::vector<int> lengths;
    int column = 0, prev = '\n';
    for (const Glyph &g : glyphs(out)) {
        for (char c : g.gap) {
            if (c == '\n') {
                lengths.push_back(column);
                column = 0;
                prev = '\n';
            } else {
                ++column;
                prev = ' ';
            }
        }
        if (g.cp < 0) break;
        column += columnsOf(g.cp);
        EXPECT_LT(column, WIDTH + MARGIN) << "line " << lengths.size() + 1;
        if (column > WIDTH) {
            EXPECT_TRUE(isClosing(g.cp) || (g.cp < 0x80 && isAsciiAlnum(prev)))
                << "U+" << std::hex << g.cp << " overhangs on line " << std::dec
                << lengths.size() + 1;
        }
        prev = g.cp;
    }
    EXPECT_EQ(column, 0) << "the output ends with a line end";
    return lengths;
}

int count(const std::string &s, char c) {
    int n = 0;
    for (char x : s)
        n += x == c;
    return n;
}

TEST(Folding, RefillsAMixedTextWithinItsColumns) {
    const std::string input = mixedText(300);
    auto r = runUcv({"-W", "-w", "-f60"}, input);
    ASSERT_EQ(r.status, 0);
    const std::vector<Glyph> in = glyphs(input), out = glyphs(r.out);
    ASSERT_EQ(in.size(), out.size()) << "no character is lost or added";
    const std::vector<int> lengths = checkLines(r.out);
    int paragraphs = 0, wordsKept = 0, overhanging = 0;

    // Output line of every glyph, to find the length of the line a word was
    // split at.
    std::vector<int> lineOf;
    int line = 0;
    for (const Glyph &g : out) {
        line += count(g.gap, '\n');
        lineOf.push_back(line);
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(out[i].cp, in[i].cp) << "character " << i;
        if (i == 0 || in[i].cp < 0) continue;
        const std::string &gin = in[i].gap, &gout = out[i].gap;
        const int x = in[i - 1].cp, y = in[i].cp;
        EXPECT_EQ(gout.find_first_not_of(" \n"), std::string::npos) << "character " << i;
        if (gin.find("\n\n") != std::string::npos ||
            gin.find("\n \n") != std::string::npos) { // an empty line
            EXPECT_NE(gout.find("\n\n"), std::string::npos) << "paragraph end before " << i;
            ++paragraphs;
            continue;
        }
        EXPECT_EQ(gout.find("\n\n"), std::string::npos) << "no empty line before " << i;
        if (gin.empty() || (gin == "\n" && columnsOf(x) == 2)) {
            EXPECT_TRUE(gout.empty() || gout == "\n") << "character " << i;
            if (gout == "\n" && isAsciiAlnum(x) && isAsciiAlnum(y)) {
                EXPECT_EQ(lengths[static_cast<std::size_t>(lineOf[i - 1])], WIDTH + MARGIN - 1)
                    << "a word is split only at width + margin, before character " << i;
            }
        } else {
            EXPECT_FALSE(gout.empty()) << "words stay apart before character " << i;
        }
        wordsKept += !gout.empty();
    }
    for (int length : lengths)
        overhanging += length > WIDTH;
    EXPECT_GT(paragraphs, 40);
    EXPECT_GT(wordsKept, 1000);
    EXPECT_GT(overhanging, 5) << "the text exercises the overhang zone";
}

TEST(Folding, KeepsEveryLineEndWithCapitalF) {
    const std::string input = mixedText(300);
    auto r = runUcv({"-W", "-w", "-F60"}, input);
    ASSERT_EQ(r.status, 0);
    const std::vector<Glyph> in = glyphs(input), out = glyphs(r.out);
    ASSERT_EQ(in.size(), out.size());
    const std::vector<int> lengths = checkLines(r.out);
    int folded = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(out[i].cp, in[i].cp) << "character " << i;
        EXPECT_GE(count(out[i].gap, '\n'), count(in[i].gap, '\n')) << "character " << i;
        folded += count(out[i].gap, '\n') > count(in[i].gap, '\n');
    }
    EXPECT_GT(folded, 20) << "some input lines were longer than the width";
    EXPECT_GE(lengths.size(), static_cast<std::size_t>(count(input, '\n')));
}

} // namespace
