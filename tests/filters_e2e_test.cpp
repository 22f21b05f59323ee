// The text filters through the binary: line ends, folding (by cases and by
// properties on a generated mixed Japanese and English text), half-width
// katakana and the -Z, -h, -I and -r rewritings, the escaped-input sources,
// the repair of stripped ESC bytes, and widening after detection.
// Expected outputs are built here from the published code charts, not from
// the program's tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/run_ucv.h"

namespace {

using ucvtest::hex;
using ucvtest::runUcv;

// Every case here leaves standard error empty unless it says otherwise.
void runCases(const std::vector<ucvtest::Case> &cases) {
    ucvtest::runCases(cases, ucvtest::errEmpty());
}

// EUC-JP bytes of JIS X 0208 codes (lead << 8 | trail); codes below 0x80
// are ASCII bytes.
std::string euc(std::initializer_list<int> codes) {
    std::string s;
    for (int code : codes) {
        // A code below 0x80 goes out as one byte, which lets a caller mix ASCII into the list. The
        // 0x0A entries in the folding cases are plain line feeds.
        if (code < 0x80) {
            s += static_cast<char>(code);
        } else {
            // EUC-JP sets the high bit on both halves of the code: 0x3021 splits into 0x30 and
            // 0x21 and comes out as 0xB0 0xA1.
            s += static_cast<char>((code >> 8) | 0x80);
            s += static_cast<char>((code & 0xFF) | 0x80);
        }
    }
    return s;
}

// Initialisation runs in order of definition within one source file, so ESC must stay above the
// two strings built from it.
const std::string ESC = "\x1b";
// After KANJI_IN two seven-bit bytes make one JIS X 0208 character, until ASCII_IN switches back.
// Expected outputs therefore spell the code 0x3021 as the two characters "0!".
const std::string KANJI_IN = ESC + "$B";
const std::string ASCII_IN = ESC + "(B";

// --- line ends ---------------------------------------------------------------

TEST(LineEnds, EveryFormOfLineEndToEachTarget) {
    // Each input holds the lines a, b and c (and an empty one where said),
    // each ended once.
    const struct {
        const char *what;
        std::string input;
        // The text of each line without its end. An empty string stands for an empty line, such as
        // the one between CR and CR LF.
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
            // The expected text is put together from the lines, not converted from the input: for
            // "a\r\r\nb\n" under -Lw the lines a, (empty) and b give "a\r\n\r\nb\r\n".
            std::string expected;
            for (const auto &line : in.lines)
                expected += line + form.lineEnd;
            // Compared as hex so that a failure message shows which of CR and LF came out.
            auto r = runUcv({form.option}, in.input);
            EXPECT_EQ(hex(r.out), hex(expected)) << in.what << " " << form.option;
        }
        // -L0 after -Lw has to cancel it. The bytes must then come back as they went in, mixed
        // line ends included, just as without any option.
        EXPECT_EQ(runUcv({"-Lw", "-L0"}, in.input).out, in.input) << in.what << ": -L0";
        EXPECT_EQ(runUcv({}, in.input).out, in.input) << in.what << ": no conversion";
    }
}

TEST(LineEnds, CtrlZAndTwoByteCharacters) {
    const std::string kanji = "\xb0\xa1"; // EUC-JP 0x3021
    // Each case is a label, the options, the input and the expected output. The literal "\x1a"
    // "a\x1a" is written in two pieces because a hex escape takes in every hex digit after it, and
    // the letter a is one. In the held CR case the program cannot settle the CR until it has seen
    // that no LF follows, and the kanji must still come out whole behind the line end.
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
    // One kanji takes two columns, so five of them fill the width of 10 exactly and a sixth has to
    // move down.
    const std::string A = euc({0x3021}); // 亜
    // In the first case the line feed after bbb turns into a blank, "aaa bbb " takes 8 columns,
    // and ccc starts inside the width and ends at column 11, in the margin. ddd starts a new line,
    // and the last line feed leaves the blank after eee. With -f10-3 a line holds at most 10 + 3 -
    // 1 = 12 columns, so 15 letters split into 12 and 3, while margin 0 still fills all 10. In the
    // katakana case three pairs widen to three two-column characters, of which two fit into 4
    // columns.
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
        {"folding sees widened katakana",
         {"-S", "-e", "-f4"},
         "\xb6\xde\xb6\xde\xb6\xde",
         euc({0x252C, 0x252C, 0x0A, 0x252C, 0x0A})},
        {"the newlines it makes become CR LF", {"-f3", "-Lw"}, "abc def", "abc\r\ndef\r\n"},
    });
}

// --- folding: properties on a generated text ---------------------------------

struct Lcg {
    // The seed, then the running state. Unsigned 32-bit arithmetic wraps, so one seed gives the
    // same sequence on each run and a failure can be repeated.
    std::uint32_t state;
    // Returns a number from 0 to bound - 1; bound must not be 0.
    unsigned next(unsigned bound) {
        state = state * 1103515245u + 12345u;
        // The low bits of a generator with a power-of-two modulus repeat after short periods, so
        // the lowest eight are thrown away before the remainder is taken.
        return (state >> 8) % bound;
    }
};

// A mixed Japanese and English text in UTF-8: paragraphs of a few lines
// separated by empty lines, words with punctuation, runs of Japanese
// without blanks, double blanks, tabs, ideographic spaces, trailing blanks,
// and now and then a word longer than the margin.
std::string mixedText(int lines) {
    // The bounds given to rng.next() below (20, 7, 20 and 9) are the sizes of these four tables
    // written as numbers. A table that changes length needs its bound changed too, or the index
    // runs past the end.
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
    // Each draw shifts those after it. Changing the order, a bound or the number of draws gives a
    // different text, and the minimum counts the two folding tests ask for must then still be met.
    for (int line = 0; line < lines; ++line) {
        // From 20 to 89 columns, so that some lines end well inside the 60 columns the tests fold
        // to and others go beyond them.
        const unsigned target = 20 + rng.next(70);
        unsigned columns = 0;
        bool lastJapanese = false;
        while (columns < target) {
            // Out of 100 tokens about 50 are English words, 42 runs of Japanese, 4 the long word
            // and 4 numbers.
            const unsigned kind = rng.next(100);
            std::string token;
            bool japaneseToken = false;
            if (kind < 50) {
                token = english[rng.next(20)];
                if (rng.next(5) == 0) token += englishPunct[rng.next(7)];
                if (rng.next(12) == 0) token = "(" + token + ")";
            } else if (kind < 92) {
                japaneseToken = true;
                // One to six words joined without a blank, which gives stretches where a line may
                // break between two characters though the input has no gap there.
                for (unsigned n = 1 + rng.next(6); n > 0; --n)
                    token += japanese[rng.next(20)];
                if (rng.next(3) == 0) token += japanesePunct[rng.next(9)];
            } else if (kind < 96) {
                // Its first part is 20 letters, twice the default margin. When it starts 50 or
                // more columns into a line it cannot end below column 70 and has to be split,
                // which the check at width + margin needs.
                token = "internationalization-of-text-filters";
            } else {
                token = std::to_string(rng.next(100000));
            }
            if (columns > 0) {
                const unsigned gap = rng.next(20);
                // Nothing is added here on purpose: 14 draws of 20 join two Japanese tokens
                // directly. Since this test comes first and takes the draws 0 to 2 as well, two
                // Japanese tokens are parted by nothing or by a single space. The wider gaps occur
                // where at least one neighbour is not Japanese.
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
                // Continuation bytes 0x80-0xBF add nothing, so 日 (E6 97 A5) counts 2 + 0 + 0. The
                // gaps are not counted either, which makes the real line longer than target
                // suggests.
                columns += b < 0x80 ? 1 : b >= 0xC0 ? 2 : 0;
            }
            lastJapanese = japaneseToken;
        }
        if (rng.next(6) == 0) text += " ";
        text += "\n";
        // About one line in five is followed by an empty one, some 60 paragraph ends in 300 lines,
        // where the refill test wants more than 40.
        if (rng.next(5) == 0) text += "\n";
    }
    return text;
}

// A code point and the blanks and line ends that stood before it.
struct Glyph {
    // -1 marks the closing entry, which stands for no character and carries the gap at the end of
    // the text.
    int cp;
    // One byte for each blank or line end. U+3000 is stored as 0x01, so it cannot be taken for a
    // space and the checks on output gaps reject it.
    std::string gap;
};

bool isBlankOrBreak(int cp) {
    return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == 0x3000;
}

// Splits a text into its characters and the white space between them, so that input and output can
// be compared by index even where folding has moved the line ends. "a b\n" gives {a, ""}, {b, " "}
// and {-1, "\n"}. It expects whole UTF-8 sequences of one to three bytes, which covers what
// mixedText() draws from.
std::vector<Glyph> glyphs(const std::string &utf8) {
    std::vector<Glyph> out;
    std::string gap;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
        int cp = b(0);
        std::size_t n = 1;
        // The test for three bytes has to come first, because a lead byte from 0xE0 up would pass
        // the test for 0xC0 as well.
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

// Right for the generated text, where what is not ASCII is full-width. Half-width katakana would
// need a case of their own.
int columnsOf(int cp) {
    return cp < 0x80 ? 1 : 2;
}
bool isAsciiAlnum(int cp) {
    return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
}
// Closing punctuation that may overhang: ASCII, and 、。，．：；？！゛゜）」.
bool isClosing(int cp) {
    // The int{} around the character constants gives the list a single element type. With char and
    // int mixed, the type of the braced list could not be deduced.
    for (int c : {int{')'}, int{']'}, int{'}'}, int{'.'}, int{','}, int{'!'}, int{'?'}, int{'/'},
                  int{':'}, int{';'}, 0x3001,   0x3002,   0xFF0C,   0xFF0E,   0xFF1A,   0xFF1B,
                  0xFF1F,   0xFF01,   0x309B,   0x309C,   0xFF09,   0x300D})
        if (cp == c) return true;
    return false;
}

// The tests pass -f60 and -F60 without a margin, so MARGIN is the default the program has to apply
// by itself. A new WIDTH must be put into those options too.
constexpr int WIDTH = 60, MARGIN = 10;

// Every output line fits the width, or reaches into the overhang zone only
// with closing punctuation or the rest of an ASCII word; none reaches
// width + margin. Returns the column count of each line.
std::vector<int> checkLines(const std::string &out) {
    std::vector<int> lengths;
    // prev starts as a line end, which is not alphanumeric, so a character is taken as the rest of
    // a word only after a letter or digit on the same line.
    int column = 0, prev = '\n';
    for (const Glyph &g : glyphs(out)) {
        // The gap stands before its character, so it is worked off first: a line end closes the
        // current line, and a blank takes one column. Setting prev to a blank makes a word that
        // starts beyond the width fail the check below.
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
        // Left only after the gap of the closing entry has been counted, otherwise the last line
        // would be missing from lengths.
        if (g.cp < 0) break;
        column += columnsOf(g.cp);
        EXPECT_LT(column, WIDTH + MARGIN) << "line " << lengths.size() + 1;
        // A word whose first letter is at column 59 may run on through 61, because each further
        // letter has a letter before it. A kanji that ends at column 62 fails, while an
        // ideographic full stop there passes as closing punctuation.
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

// Pairs input and output character by character and judges each gap by what stood there in the
// input: an empty line, no gap, a line end after a two-column character, or a blank.
TEST(Folding, RefillsAMixedTextWithinItsColumns) {
    const std::string input = mixedText(300);
    auto r = runUcv({"-W", "-w", "-f60"}, input);
    ASSERT_EQ(r.status, 0);
    const std::vector<Glyph> in = glyphs(input), out = glyphs(r.out);
    // Has to stop the test, since the loops below use an index of the input on the output as well.
    ASSERT_EQ(in.size(), out.size()) << "no character is lost or added";
    const std::vector<int> lengths = checkLines(r.out);
    int paragraphs = 0, wordsKept = 0, overhanging = 0;

    // Output line of every glyph, to find the length of the line a word was
    // split at.
    std::vector<int> lineOf;
    // Lines count from 0, as the entries of lengths do, so lineOf[i] leads straight to the length
    // of the line that holds character i.
    int line = 0;
    for (const Glyph &g : out) {
        line += count(g.gap, '\n');
        lineOf.push_back(line);
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(out[i].cp, in[i].cp) << "character " << i;
        // The checks need a character on both sides of the gap, so the first character and the
        // closing entry are left out.
        if (i == 0 || in[i].cp < 0) continue;
        const std::string &gin = in[i].gap, &gout = out[i].gap;
        const int x = in[i - 1].cp, y = in[i].cp;
        // Tabs, ideographic spaces (0x01 here) and carriage returns must have become plain spaces
        // or line ends.
        EXPECT_EQ(gout.find_first_not_of(" \n"), std::string::npos) << "character " << i;
        if (gin.find("\n\n") != std::string::npos ||
            gin.find("\n \n") != std::string::npos) { // an empty line
            EXPECT_NE(gout.find("\n\n"), std::string::npos) << "paragraph end before " << i;
            ++paragraphs;
            continue;
        }
        EXPECT_EQ(gout.find("\n\n"), std::string::npos) << "no empty line before " << i;
        // No blank stood here, or a line end that vanishes after a two-column character, so the
        // output may hold a fold and nothing else. A line end after a blank (" \n") goes to the
        // other branch, because there the words must stay apart.
        if (gin.empty() || (gin == "\n" && columnsOf(x) == 2)) {
            EXPECT_TRUE(gout.empty() || gout == "\n") << "character " << i;
            if (gout == "\n" && isAsciiAlnum(x) && isAsciiAlnum(y)) {
                // The split lies behind character i - 1, so the length of its line counts. Columns
                // must stay below 60 + 10, which makes 69 the longest line and the one place where
                // a word may be cut.
                EXPECT_EQ(lengths[static_cast<std::size_t>(lineOf[i - 1])], WIDTH + MARGIN - 1)
                    << "a word is split only at width + margin, before character " << i;
            }
        } else {
            EXPECT_FALSE(gout.empty()) << "words stay apart before character " << i;
        }
        // Counts the output gaps that are not empty, folds between Japanese characters included,
        // but not paragraph ends, which have left the loop already.
        wordsKept += !gout.empty();
    }
    for (int length : lengths)
        overhanging += length > WIDTH;
    // The three minimum counts keep the test from passing on a text that hardly has paragraphs,
    // gaps or overhanging lines.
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
        // With -F a line end of the input may not vanish, so a gap holds at least as many as
        // before. Any more than that are folds, which the next line counts.
        EXPECT_GE(count(out[i].gap, '\n'), count(in[i].gap, '\n')) << "character " << i;
        folded += count(out[i].gap, '\n') > count(in[i].gap, '\n');
    }
    EXPECT_GT(folded, 20) << "some input lines were longer than the width";
    EXPECT_GE(lengths.size(), static_cast<std::size_t>(count(input, '\n')));
}

// --- half-width katakana -----------------------------------------------------

// The JIS X 0201 katakana 0x20-0x5F (Shift_JIS bytes 0xA0-0xDF) and their
// full-width forms from the JIS X 0208 chart, with the forms a following
// voiced or semi-voiced sound mark makes.
const char *const FULL_WIDTH[64] = {
    "　", "。", "「", "」", "、", "・", "ヲ", "ァ", "ィ", "ゥ", "ェ", "ォ", "ャ", "ュ", "ョ", "ッ",
    "ー", "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ",
    "タ", "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ",
    "ミ", "ム", "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ン", "゛", "゜"};
// Pairs of the plain katakana and its joined form. A katakana that is not listed as the first of a
// pair, such as ア or ン, keeps the mark as a separate character.
const char *const VOICED[][2] = {
    {"ウ", "ヴ"}, {"カ", "ガ"}, {"キ", "ギ"}, {"ク", "グ"}, {"ケ", "ゲ"}, {"コ", "ゴ"},
    {"サ", "ザ"}, {"シ", "ジ"}, {"ス", "ズ"}, {"セ", "ゼ"}, {"ソ", "ゾ"}, {"タ", "ダ"},
    {"チ", "ヂ"}, {"ツ", "ヅ"}, {"テ", "デ"}, {"ト", "ド"}, {"ハ", "バ"}, {"ヒ", "ビ"},
    {"フ", "ブ"}, {"ヘ", "ベ"}, {"ホ", "ボ"}};
const char *const SEMI_VOICED[][2] = {
    {"ハ", "パ"}, {"ヒ", "ピ"}, {"フ", "プ"}, {"ヘ", "ペ"}, {"ホ", "ポ"}};

// The joined form, or the full-width katakana followed by the mark's own
// full-width form.
template <std::size_t N>
std::string joined(const std::string &kana, const char *const (&forms)[N][2], const char *mark) {
    // kana is a std::string, so this compares the text and not the pointers. カ with the voiced
    // mark gives ガ; ア is not in the table and gives ア゛.
    for (const auto &form : forms)
        if (kana == form[0]) return form[1];
    return kana + mark;
}

TEST(Width, EveryHalfWidthKatakanaAloneAndWithEachSoundMark) {
    std::string input, expected;
    // From 0xA1: 0xA0 is no katakana (and gives nothing).
    for (int code = 1; code < 64; ++code) {
        const char byte = static_cast<char>(0xA0 + code);
        const std::string full = FULL_WIDTH[code];
        // Three lines for each katakana: alone, with the voiced mark 0xDE and with the semi-voiced
        // mark 0xDF. For 0xB6 they become カ, ガ and カ゜. The line ends keep a mark, which has its
        // own turn as byte, from joining the katakana before it.
        input += std::string{byte, '\n', byte, '\xde', '\n', byte, '\xdf', '\n'};
        expected += full + "\n" + joined(full, VOICED, "゛") + "\n" +
                    joined(full, SEMI_VOICED, "゜") + "\n";
    }
    for (const char *code : {"-S", "-E"}) {
        std::string in = input;
        // EUC-JP puts the byte 0x8E before each half-width katakana and uses the same value after
        // it, so the Shift_JIS input can be turned over byte by byte while the line feeds pass
        // unchanged.
        if (std::string(code) == "-E") { // the same katakana after SS2
            in.clear();
            for (char c : input)
                in +=
                    static_cast<unsigned char>(c) >= 0xA0 ? std::string{'\x8e', c} : std::string{c};
        }
        auto r = runUcv({code, "-w"}, in);
        EXPECT_EQ(r.out, expected) << code;
    }
    // With -x they stay half-width; the sound marks are characters of their own.
    auto x = runUcv({"-S", "-x", "-s"}, input);
    EXPECT_EQ(hex(x.out), hex(input));
}

TEST(Width, Cases) {
    runCases({
        {"ｶﾞ ﾊﾟ ｶﾟ",
         {"-S", "-e"},
         "\xb6\xde\xca\xdf\xb6\xdf",
         euc({0x252C, 0x2551, 0x252B, 0x212C})},
        {"ｶ before ASCII ^ and before a hiragana",
         {"-S", "-e"},
         "\xb6^\xb6\x82\xdc",
         euc({0x252B, '^', 0x252B, 0x245E})},
        {"a katakana last in the input", {"-S", "-e"}, "a\xb6", euc({'a', 0x252B})},
        {"ESC ( I katakana are widened", {}, ESC + "(I6^" + ASCII_IN, KANJI_IN + "%," + ASCII_IN},
        {"-x -Z leaves katakana alone", {"-S", "-s", "-x", "-Z"}, "\xb6\xde", "\xb6\xde"},
        {"widened, then -h1 makes hiragana", {"-S", "-e", "-h1"}, "\xb6\xde", euc({0x242C})},
    });
}

TEST(Width, FullWidthAlphanumericsAndSymbolsToAscii) {
    // Row 3: every cell becomes the ASCII byte of its trail.
    std::string row3, ascii3;
    // The first and last digit and letters, and 0x21 from a range the geta test lists as empty.
    // That cell too becomes its trail byte, here "!".
    for (int t : {0x21, 0x30, 0x39, 0x41, 0x5A, 0x61, 0x7A}) {
        row3 += euc({0x2300 | t});
        ascii3 += static_cast<char>(t);
    }
    // Row 1, from the JIS X 0208 chart: the symbols with an ASCII twin.
    const struct {
        int trail;
        char ascii;
    } symbols[] = {{0x24, ','},  {0x25, '.'}, {0x27, ':'}, {0x28, ';'},  {0x29, '?'}, {0x2A, '!'},
                   {0x2D, '\''}, {0x2E, '`'}, {0x30, '^'}, {0x32, '_'},  {0x3D, '-'}, {0x3F, '/'},
                   {0x40, '\\'}, {0x43, '|'}, {0x46, '`'}, {0x47, '\''}, {0x48, '"'}, {0x49, '"'},
                   {0x4A, '('},  {0x4B, ')'}, {0x4E, '['}, {0x4F, ']'},  {0x50, '{'}, {0x51, '}'},
                   {0x52, '<'},  {0x53, '>'}, {0x5C, '+'}, {0x5D, '-'},  {0x61, '='}, {0x63, '<'},
                   {0x64, '>'},  {0x70, '$'}, {0x73, '%'}, {0x74, '#'},  {0x75, '&'}, {0x76, '*'},
                   {0x77, '@'}};
    std::string row1, ascii1;
    // Starts at 0x22 because the ideographic space 0x2121 depends on -Z1 and -Z2 and has cases of
    // its own. A cell without an entry in symbols is expected back unchanged.
    for (int t = 0x22; t <= 0x7E; ++t) {
        row1 += euc({0x2100 | t});
        std::string out = euc({0x2100 | t});
        for (const auto &s : symbols)
            if (s.trail == t) out = std::string(1, s.ascii);
        ascii1 += out;
    }
    const std::string SPACE = euc({0x2121}), KANJI = euc({0x3021});
    // In the -Z3 case = and A have no entity and come out as plain ASCII. The ideographic space
    // stays as it is until -Z1 is added.
    runCases({
        {"-Z: row 3", {"-E", "-e", "-Z"}, row3, ascii3},
        {"-Z: row 1", {"-E", "-e", "-Z"}, row1, ascii1},
        {"-Z0 is -Z", {"-E", "-e", "-Z0"}, row1 + SPACE, ascii1 + SPACE},
        {"-Z leaves kanji and the ideographic space",
         {"-E", "-e", "-Z"},
         KANJI + SPACE,
         KANJI + SPACE},
        {"-Z1: one space", {"-E", "-e", "-Z1"}, SPACE + "a", " a"},
        {"-Z2: two spaces", {"-E", "-e", "-Z2"}, SPACE + "a", "  a"},
        {"-Z1 wins over -Z2", {"-E", "-e", "-Z2", "-Z1"}, SPACE, " "},
        {"-Z3: entities",
         {"-E", "-e", "-Z3"},
         euc({0x2175, 0x2163, 0x2164, 0x2148, 0x2149, 0x2152, 0x2153, 0x2161, 0x2341, 0x2121}),
         "&amp;&lt;&gt;&quot;&quot;&lt;&gt;=A" + SPACE},
        {"-Z3 -Z1", {"-E", "-e", "-Z3", "-Z1"}, euc({0x2175, 0x2121}), "&amp; "},
    });
}

// --- detection and widening --------------------------------------------------

TEST(Width, AfterDetectionAsWithAForcedCode) {
    // ｶﾞﾊﾟ is EUC-JP 0xB6DE 0xCADF as well; the Shift_JIS あ decides.
    const std::string input = "\xb6\xde\xca\xdf\x82\xa0\n";
    // No output option is given, so ISO-2022-JP is expected. "%," is 0x252C ガ, "%Q" is 0x2551 パ
    // and "$\"" is 0x2422 あ.
    const std::string expected = KANJI_IN + "%,%Q$\"" + ASCII_IN + "\n";
    EXPECT_EQ(hex(runUcv({"-S"}, input).out), hex(expected));
    EXPECT_EQ(hex(runUcv({}, input).out), hex(expected));
    EXPECT_EQ(runUcv({"-g"}, input).out, "Shift_JIS\n");
}

// --- hiragana and katakana ---------------------------------------------------

TEST(Kana, HiraganaAndKatakanaBothWays) {
    std::string hiragana, katakana, extra;
    // The 83 cells hiragana and katakana share. Both rows use the same trail for the same sound,
    // so a conversion only changes the lead between 0x24 and 0x25.
    for (int t = 0x21; t <= 0x73; ++t) {
        hiragana += euc({0x2400 | t});
        katakana += euc({0x2500 | t});
    }
    // Characters that must stay as they are under each option. The cells 0x2474 to 0x2476 in the
    // hiragana row are empty, so ヴ, ヵ and ヶ have no counterpart there.
    extra = euc({0x2574, 0x2575, 0x2576, 0x3021, 0x2621, 'a'}); // ヴヵヶ, a kanji, Greek, ASCII
    const std::string text = hiragana + katakana + extra;
    runCases({
        {"-h1: katakana to hiragana", {"-E", "-e", "-h1"}, text, hiragana + hiragana + extra},
        {"--hiragana", {"-E", "-e", "--hiragana"}, text, hiragana + hiragana + extra},
        {"-h2: hiragana to katakana", {"-E", "-e", "-h2"}, text, katakana + katakana + extra},
        {"--katakana", {"-E", "-e", "--katakana"}, text, katakana + katakana + extra},
        {"-h3 swaps them", {"-E", "-e", "-h3"}, text, katakana + hiragana + extra},
        {"--katakana-hiragana",
         {"-E", "-e", "--katakana-hiragana"},
         text,
         katakana + hiragana + extra},
        {"-h1 -h2 is -h3", {"-E", "-e", "-h1", "-h2"}, text, katakana + hiragana + extra},
        {"-h0 changes nothing", {"-E", "-e", "-h0"}, text, text},
    });
}

// --- geta --------------------------------------------------------------------

TEST(Geta, EmptyCellsAndRowsBecomeGeta) {
    // The cells JIS X 0208:1983 leaves empty in rows 2-8, 47 and 84.
    const int ranges[18][2] = {
        {0x222F, 0x2239}, {0x2242, 0x2249}, {0x2251, 0x225B}, {0x226B, 0x2271}, {0x227A, 0x227D},
        {0x2321, 0x232F}, {0x233A, 0x2340}, {0x235B, 0x2360}, {0x237B, 0x237E}, {0x2474, 0x247E},
        {0x2577, 0x257E}, {0x2639, 0x2640}, {0x2659, 0x267E}, {0x2742, 0x2750}, {0x2772, 0x277E},
        {0x2841, 0x287E}, {0x4F54, 0x4F7E}, {0x7425, 0x747E}};
    // The rows 0x29-0x2F and 0x75-0x7E are empty as a whole; elsewhere the ranges above decide.
    const auto empty = [&](int code) {
        const int row = code >> 8;
        if ((row >= 0x29 && row <= 0x2F) || (row >= 0x75 && row <= 0x7E)) return true;
        for (const auto &r : ranges)
            if (code >= r[0] && code <= r[1]) return true;
        return false;
    };
    // The cell before and after a code, across row ends.
    const auto before = [](int code) {
        // A row runs from 0x21 to 0x7E, so the cell before 0x2321 is 0x2321 - 0x100 + 0x5D =
        // 0x227E. The other helper goes the opposite way, from 0x237E to 0x2421.
        return (code & 0xFF) == 0x21 ? code - 0x100 + 0x5D : code - 1;
    };
    const auto after = [](int code) {
        return (code & 0xFF) == 0x7E ? code + 0x100 - 0x5D : code + 1;
    };
    // The edges of the rows that are empty as a whole, which the ranges do not cover. The loop
    // below adds both ends of each range and the cells next to them.
    std::vector<int> codes = {0x2821, 0x2921, 0x2F7E, 0x3021, 0x7421, 0x7521, 0x7E7E};
    for (const auto &r : ranges)
        for (int code : {before(r[0]), r[0], r[1], after(r[1])})
            codes.push_back(code);
    std::string input, expected;
    for (int code : codes) {
        input += euc({code});
        // Asks empty() for each code and does not take a neighbour of a range as filled: the cell
        // after 0x287E is 0x2921, which is empty too.
        expected += euc({empty(code) ? 0x222E : code});
    }
    auto r = runUcv({"-E", "-e", "-I"}, input);
    // Each code is two bytes on both sides, so pair i starts at 2 * i. The sizes must agree first,
    // as substr() throws when it starts beyond the end.
    ASSERT_EQ(r.out.size(), expected.size());
    for (std::size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(hex(r.out.substr(2 * i, 2)), hex(expected.substr(2 * i, 2)))
            << std::hex << codes[i];

    runCases({
        {"DEL becomes geta", {"-E", "-e", "-I"}, "a\x7f", "a" + euc({0x222E})},
        {"katakana and JIS X 0212 are left alone",
         {"-E", "-e", "-I", "-x", "--x0212", "--no-cp932"},
         "\x8e\xb1\x8f\xb0\xa1",
         "\x8e\xb1\x8f\xb0\xa1"},
    });
}

// --- rot ---------------------------------------------------------------------

TEST(Rot, Cases) {
    // ROT47 is applied to each byte of a kanji: 0x30 + 47 = 0x5F and 0x21 + 47 = 0x50. In ASCII
    // text the letters move by 13 and the digits stay.
    runCases({
        {"ROT13 on ASCII", {"-r"}, "Hello, World 123", "Uryyb, Jbeyq 123"},
        {"ROT47 on a kanji", {"-E", "-e", "-r"}, euc({0x3021}), euc({0x5F50})},
    });
}

// Rotation undoes itself, since 13 + 13 = 26 and 47 + 47 = 94 are full turns. A second run must
// therefore give back the very bytes, escape sequences included.
TEST(Rot, TwiceGivesRandomTextBack) {
    Lcg rng{77};
    std::string text;
    for (int run = 0; run < 400; ++run) {
        text += KANJI_IN;
        // At least one character in each run, so that each escape sequence has text to introduce
        // and the output can match the input byte for byte.
        for (unsigned n = 1 + rng.next(12); n > 0; --n) {
            text += static_cast<char>(0x21 + rng.next(94));
            text += static_cast<char>(0x21 + rng.next(94));
        }
        text += ASCII_IN;
        for (unsigned n = 1 + rng.next(12); n > 0; --n)
            text += rng.next(10) == 0 ? '\n' : static_cast<char>(0x20 + rng.next(95));
    }
    auto once = runUcv({"-J", "-m0", "-r"}, text);
    EXPECT_NE(once.out, text);
    auto twice = runUcv({"-J", "-m0", "-r"}, once.out);
    ASSERT_EQ(twice.out.size(), text.size());
    // Compared inside EXPECT_TRUE so that a failure does not print both long texts.
    EXPECT_TRUE(twice.out == text);
}

// --- escaped input -----------------------------------------------------------

TEST(EscapedInput, UrlColonAndNumericReferences) {
    const std::string A = "\xe3\x81\x82"; // あ in UTF-8
    const std::vector<std::string> url = {"-W", "-w", "--url-input"};
    const std::vector<std::string> cap = {"-W", "-w", "--cap-input"};
    const std::vector<std::string> num = {"-W", "-w", "--numchar-input"};
    // With all three options the stages feed each other in this order: colon, percent, reference.
    // ":2541" gives "%41" and then "A"; ":26#65;" gives "&#65;" and then "A".
    const std::vector<std::string> all = {"-W", "-w", "--url-input", "--cap-input",
                                          "--numchar-input"};
    // In ":3:41" the first colon has one digit, so ":3" stays text and the second colon is read
    // afresh as the start of ":41". Leading zeros do not count as digits of a reference. Six hex
    // or seven decimal digits end it without a semicolon: "&#01000000" is 1000000, or U+F4240.
    // "&#x0030421z" has five digits that count and no semicolon, so it stays text.
    runCases({
        {"%41", url, "%41", "A"},
        {"%4G", url, "%4G", "%4G"},
        {"%%41", url, "%%41", "%A"},
        {"%e3%81%82", url, "%e3%81%82", A},
        {"%E3%81%82", url, "%E3%81%82", A},
        {"% at the end", url, "a%", "a%"},
        {"%4 at the end", url, "a%4", "a%4"},
        {"url escapes alone leave colons", url, ":41", ":41"},
        {":e3:81:82", cap, ":e3:81:82", A},
        {":3:41 reads the pushed-back bytes again", cap, ":3:41", ":3A"},
        {": then no hex digit", cap, ":zz:", ":zz:"},
        {":4 at the end", cap, "x:4", "x:4"},
        {"decimal reference", num, "&#12354;", A},
        {"hex reference", num, "&#x3042;", A},
        {"hex reference, capital X", num, "&#X3042;b", A + "b"},
        {"hex reference without ; before a space", num, "&#x3042 b", "&#x3042 b"},
        {"&#; has no digit", num, "&#;", "&#;"},
        {"&#0; is no character", num, "&#0;", "&#0;"},
        {"a surrogate is no character", num, "&#xD800;", "&#xD800;"},
        {"a control character is never written", num, "&#14;&#x7F;", "&#14;&#x7F;"},
        {"& before a letter", num, "&amp;", "&amp;"},
        {"&& then a reference", num, "&&#65;", "&A"},
        {"& at the end", num, "a&", "a&"},
        {"&# at the end", num, "a&#", "a&#"},
        {"&#x at the end", num, "a&#x", "a&#x"},
        {"digits cut by the end", num, "a&#1235", "a&#1235"},
        {"leading zeros count toward no limit", num, "&#x003042;b", A + "b"},
        {"a zero-padded latin letter", num, "&#x0000e9;", "\xc3\xa9"},
        {"a leading decimal zero", num, "&#012354;b", A + "b"},
        {"fewer digits need their ;", num, "&#x0030421z", "&#x0030421z"},
        {"the largest code point", num, "&#x10FFFF;&#1114111;", "\xf4\x8f\xbf\xbf\xf4\x8f\xbf\xbf"},
        {"above it the reference is text", num, "&#x110000;", "&#x110000;"},
        {"six hex digits end the reference", num, "&#x100000z", "\xf4\x80\x80\x80z"},
        {"seven decimal digits end the reference", num, "&#01000000", "\xf3\xb4\x89\x80"},
        {"another digit makes the number too large", num, "&#x1000000;", "&#x1000000;"},
        {"all three: a colon escape makes a percent escape", all, ":2541", "A"},
        {"all three: a percent escape makes a reference", all, "%26#x3042;", A},
        {"all three: a colon escape opens a reference", all, ":26#65;:41", "AA"},
        {"all three: cut escapes at the end", all, "x%4", "x%4"},
        {"all three: a cut reference at the end", all, "x&#x4", "x&#x4"},
    });
}

TEST(EscapedInput, ReferencesToEachOutputCode) {
    // 亜, 가 (no JIS code), A, and LF, a control character: no reference.
    const std::string input = "a&#x4E9C;b&#44032;c&#65;&#10;";
    // The column in the message counts decoded characters: a, 亜, b and then 가 at 4, although its
    // reference starts further on in the input. &#10; stands for a control character and stays
    // text with each output code.
    runCases({
        {"ISO-2022-JP",
         {"--numchar-input", "-j"},
         input,
         "a" + KANJI_IN + "0!" + ASCII_IN + "bcA&#10;",
         0,
         ucvtest::errIs(
             "ucv: standard input: 1 character has no ISO-2022-JP code and was dropped (first "
             "U+AC00 at line 1, column 4)\n")},
        {"Shift_JIS",
         {"--numchar-input", "-s"},
         input,
         "a\x88\x9f"
         "bcA&#10;",
         0,
         ucvtest::errIs(
             "ucv: standard input: 1 character has no Shift_JIS code and was dropped (first "
             "U+AC00 at line 1, column 4)\n")},
        {"UTF-8",
         {"--numchar-input", "-w"},
         input,
         "a\xe4\xba\x9c"
         "b\xea\xb0\x80"
         "cA&#10;"},
    });
}

// --- repair of stripped ESC bytes --------------------------------------------

// ISO-2022-JP text: ASCII words and runs of kanji and hiragana, with both
// spellings of each designation. No "$" or "(" in the ASCII text, and no
// "(" byte in the kanji text, so that the repair has nothing to mistake.
std::string jisText(unsigned seed) {
    Lcg rng{seed};
    std::string text;
    for (int run = 0; run < 200; ++run) {
        text += ESC + (rng.next(2) ? "$B" : "$@");
        for (unsigned n = 1 + rng.next(10); n > 0; --n) {
            // One character in three is hiragana (lead 0x24), the others have a lead from 0x30 to
            // 0x4F. The trail stays within 0x21-0x73, where the hiragana row is filled.
            int lead = rng.next(3) == 0 ? 0x24 : 0x30 + int(rng.next(0x20));
            int trail = 0x21 + int(rng.next(0x53));
            // With "(" as a trail, a following B or J could look like a return to ASCII that has
            // lost its ESC.
            if (trail == '(') trail = 'B'; // び and its neighbours: "$B" inside kanji text
            text += {static_cast<char>(lead), static_cast<char>(trail)};
        }
        text += ESC + (rng.next(2) ? "(B" : "(J");
        for (unsigned n = 1 + rng.next(8); n > 0; --n)
            text += rng.next(6) == 0 ? '\n' : static_cast<char>('a' + rng.next(26));
    }
    return text;
}

TEST(Repair, StrippedEscBytesArePutBack) {
    const std::string intact = jisText(5);
    std::string stripped;
    for (char c : intact)
        if (c != '\x1b') stripped += c;
    for (const char *output : {"-j", "-e", "-w"}) {
        // The intact text converted without -B is the measure, so the test needs no expected
        // output of its own and covers three output codes.
        const std::string reference = runUcv({output}, intact).out;
        // Without a minimum length, runs that all came back empty would compare as equal.
        ASSERT_GT(reference.size(), intact.size() / 2);
        EXPECT_TRUE(runUcv({"-B", output}, stripped).out == reference) << output;
        EXPECT_TRUE(runUcv({"-B0", output}, intact).out == reference)
            << output << ": intact text converts as without -B";
    }
}

TEST(Repair, Cases) {
    // A sequence is put back only where it would change the state: "$B" inside kanji text and "(B"
    // inside ASCII text remain characters. With -B2 the line end returns to ASCII, so the second
    // "0!" in the last case is plain text.
    runCases({
        {"$B and (B without ESC", {"-B"}, "a$B0!(Bb", "a" + KANJI_IN + "0!" + ASCII_IN + "b"},
        {"$@ and (J without ESC", {"-B"}, "$@0!(J", KANJI_IN + "0!" + ASCII_IN},
        {"$B inside kanji text stays",
         {"-B"},
         KANJI_IN + "$B" + ASCII_IN,
         KANJI_IN + "$B" + ASCII_IN},
        {"(B in ASCII text stays", {"-B"}, "(B$a", "(B$a"},
        {"$ at the end", {"-B"}, "a$", "a$"},
        {"without -B nothing is put back", {"-B1", "-B2"}, "$B0!(B", "$B0!(B"},
        {"-B0 with -B2", {"-B0", "-B2"}, "$B0!\n0!", KANJI_IN + "0!" + ASCII_IN + "\n0!"},
    });
}

// -B2: every line end returns the loop to ASCII and, unless the input code
// is forced, detection starts again.
TEST(Repair, DetectionStartsAgainAfterEachLineEndWithB2) {
    const std::string input = "\x82\xa0\n\xb0\xa1\n"; // あ in Shift_JIS, then 亜 in EUC-JP
    // 0xB0 0xA1 read as Shift_JIS is two half-width katakana, which widen to ー and 。. That is what
    // the second line gives while the code found on the first line holds, or while -S forces it.
    runCases({
        {"the first code holds", {"-w"}, input, "あ\nー。\n"},
        {"-B2 detects each line", {"-w", "-B2"}, input, "あ\n亜\n"},
        {"-B2 with a forced code", {"-w", "-B2", "-S"}, input, "あ\nー。\n"},
    });
}

} // namespace
