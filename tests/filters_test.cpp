// The text filters called directly: fold arithmetic at the bounds of its
// option values and at the edges of a line.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "filters/filters.h"
#include "front/front.h"

namespace {

using namespace ucv;
using Pairs = std::vector<std::pair<int, int>>;

Pairs captured;
void capturePair(int lead, int trail) {
    captured.emplace_back(lead, trail);
}

// Fresh state, the options applied, the output chain ending in the capture.
void withOptions(std::initializer_list<const char *> args) {
    resetProgramState();
    for (const char *a : args)
        parseOption(a);
    pipeline.encoder = capturePair;
    connectStages();
    captured.clear();
}

void send(const Pairs &pairs) {
    for (const auto &[lead, trail] : pairs)
        pipeline.charOut(lead, trail);
}

Pairs ascii(const std::string &text) {
    Pairs pairs;
    for (char c : text)
        pairs.emplace_back(LEAD_ASCII, static_cast<unsigned char>(c));
    return pairs;
}

int lineBreaks(const Pairs &pairs) {
    int n = 0;
    for (const auto &p : pairs)
        n += p == std::pair{LEAD_ASCII, 10};
    return n;
}

TEST(FoldFilter, HugeOptionValuesStayDefined) {
    withOptions({"-f99999999999"});
    EXPECT_EQ(settings.foldWidth, 60);
    EXPECT_EQ(settings.foldMargin, 10);

    withOptions({"-f60-99999999999"});
    EXPECT_EQ(settings.foldWidth, 60);
    EXPECT_GT(settings.foldMargin, 100000000) << "a huge margin stays huge";
    const std::string word(5000, 'w');
    send(ascii(std::string(59, 'a') + " " + word));
    EXPECT_EQ(lineBreaks(captured), 1) << "the word moves to a new line and stays whole there";

    // Margins no option can give: the overhang test never adds them up.
    for (int margin : {INT_MAX, INT_MAX - 1}) {
        withOptions({"-f511"});
        settings.foldMargin = margin;
        send(ascii(std::string(510, 'x') + " " + word));
        send({{END_OF_INPUT, 0}});
        EXPECT_EQ(lineBreaks(captured), 2) << margin;
    }
}

TEST(FoldFilter, ColumnsAtTheEdges) {
    // Backspaces never take the column below 0: with width 3 and margin 0,
    // "abc" fills the line whatever came before.
    withOptions({"-f3-0"});
    send(ascii("\b\b\babc"));
    EXPECT_EQ(lineBreaks(captured), 0);
    send(ascii("d"));
    EXPECT_EQ(lineBreaks(captured), 1);

    // A line that ends at column 0 gets no extra line end from the end of
    // the input, even when a two-column character would not fit the width.
    withOptions({"-F1"});
    send({{LEAD_ASCII, 'a'}, {LEAD_ASCII, 10}, {END_OF_INPUT, 0}});
    EXPECT_EQ(captured, (Pairs{{LEAD_ASCII, 'a'}, {LEAD_ASCII, 10}, {END_OF_INPUT, 0}}));

    // Half-width katakana count two columns, also the one that opens a line
    // after a fold in the overhang zone: no line holds more than 5 columns.
    withOptions({"-x", "-f5-3"});
    send({{LEAD_KANA, 0x31},
          {LEAD_KANA, 0x32},
          {LEAD_KANA, 0x33},
          {LEAD_KANA, 0x34},
          {LEAD_KANA, 0x35},
          {LEAD_KANA, 0x36}});
    EXPECT_EQ(captured, (Pairs{{LEAD_KANA, 0x31},
                               {LEAD_KANA, 0x32},
                               {LEAD_ASCII, 10},
                               {LEAD_KANA, 0x33},
                               {LEAD_KANA, 0x34},
                               {LEAD_ASCII, 10},
                               {LEAD_KANA, 0x35},
                               {LEAD_KANA, 0x36}}));
}

} // namespace
