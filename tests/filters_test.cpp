// The text filters called directly: fold arithmetic at the bounds of its
// option values, the width filter's held katakana and codes without a
// full-width form, ROT13/47 as its own inverse, the repair's two-value
// push-back, and the code points numeric references yield.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "filters/filters.h"
#include "support/parsed_options.h"

namespace {

using namespace ucv;
using Pairs = std::vector<std::pair<int, int>>;

Pairs captured;
void capturePair(Converter &, int lead, int trail) {
    captured.emplace_back(lead, trail);
}

// A fresh converter for the options, the output chain ending in the capture.
std::unique_ptr<Converter> withOptions(Options options) {
    options.encoder = capturePair;
    std::unique_ptr<Converter> cv = ucvtest::converterFor(options);
    connectStages(*cv);
    captured.clear();
    return cv;
}
std::unique_ptr<Converter> withOptions(std::initializer_list<const char *> args) {
    return withOptions(ucvtest::parsedOptions(args));
}

void send(Converter &cv, const Pairs &pairs) {
    for (const auto &[lead, trail] : pairs)
        cv.pipeline.charOut(cv, lead, trail);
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
    const Options huge = withOptions({"-f99999999999"})->options;
    EXPECT_EQ(huge.foldWidth, 60);
    EXPECT_EQ(huge.foldMargin, 10);

    const auto cv = withOptions({"-f60-99999999999"});
    EXPECT_EQ(cv->options.foldWidth, 60);
    EXPECT_GT(cv->options.foldMargin, 100000000) << "a huge margin stays huge";
    const std::string word(5000, 'w');
    send(*cv, ascii(std::string(59, 'a') + " " + word));
    EXPECT_EQ(lineBreaks(captured), 1) << "the word moves to a new line and stays whole there";

    // Margins no option can give: the overhang test never adds them up.
    for (int margin : {INT_MAX, INT_MAX - 1}) {
        Options options = ucvtest::parsedOptions({"-f511"});
        options.foldMargin = margin;
        const auto wide = withOptions(options);
        send(*wide, ascii(std::string(510, 'x') + " " + word));
        send(*wide, {{END_OF_INPUT, 0}});
        EXPECT_EQ(lineBreaks(captured), 2) << margin;
    }
}

TEST(FoldFilter, ColumnsAtTheEdges) {
    // Backspaces never take the column below 0: with width 3 and margin 0,
    // "abc" fills the line whatever came before.
    const auto narrow = withOptions({"-f3-0"});
    send(*narrow, ascii("\b\b\babc"));
    EXPECT_EQ(lineBreaks(captured), 0);
    send(*narrow, ascii("d"));
    EXPECT_EQ(lineBreaks(captured), 1);

    // A line that ends at column 0 gets no extra line end from the end of
    // the input, even when a two-column character would not fit the width.
    send(*withOptions({"-F1"}), {{LEAD_ASCII, 'a'}, {LEAD_ASCII, 10}, {END_OF_INPUT, 0}});
    EXPECT_EQ(captured, (Pairs{{LEAD_ASCII, 'a'}, {LEAD_ASCII, 10}, {END_OF_INPUT, 0}}));

    // Half-width katakana count two columns, also the one that opens a line
    // after a fold in the overhang zone: no line holds more than 5 columns.
    send(*withOptions({"-x", "-f5-3"}), {{LEAD_KANA, 0x31},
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

TEST(WidthFilter, HeldKatakanaAndCodesWithoutAFullWidthForm) {
    const Pairs cases[][2] = {
        // A katakana waiting for a sound mark comes out before END_OF_INPUT.
        {{{LEAD_KANA, 0x36}, {END_OF_INPUT, 0}}, {{0x25, 0x2B}, {END_OF_INPUT, 0}}},
        // Codes outside 0x20-0x5F (U+00A9, U+2122, a replayed SS2 group).
        {{{LEAD_KANA, 0x7D}, {LEAD_KANA, 0x7E}, {LEAD_KANA, 0x0A}},
         {{LEAD_KANA, 0x7D}, {LEAD_KANA, 0x7E}, {LEAD_KANA, 0x0A}}},
        // After a held katakana such a code is not a sound mark.
        {{{LEAD_KANA, 0x4A}, {LEAD_KANA, 0x7E}}, {{0x25, 0x4F}, {LEAD_KANA, 0x7E}}},
    };
    for (const auto &c : cases) {
        const auto cv = withOptions({});
        send(*cv, c[0]);
        EXPECT_EQ(captured, c[1]);
        EXPECT_EQ(cv->filters->kanaHeld, 0);
    }
}

TEST(RotFilter, TwiceGivesEveryPairBack) {
    const auto cv = withOptions({"-r"});
    cv->pipeline.rotNext = capturePair;
    std::vector<int> leads = {END_OF_INPUT, LEAD_ASCII, LEAD_KANA, LEAD_LATIN1};
    for (int lead = 0x10; lead <= 0x90; ++lead)
        leads.push_back(lead);
    for (int row = 0x21; row <= 0x7E; row += 0x15)
        leads.push_back(X0212_MARK | row);
    int changed = 0;
    for (int lead : leads) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            captured.clear();
            rotFilter(*cv, lead, trail);
            ASSERT_EQ(captured.size(), 1u);
            changed += captured[0] != std::pair{lead, trail};
            rotFilter(*cv, captured[0].first, captured[0].second);
            ASSERT_EQ(captured.at(1), (std::pair{lead, trail})) << std::hex << lead << " " << trail;
        }
    }
    EXPECT_GT(changed, 0);
}

TEST(RepairFilter, PushBackKeepsTwoValuesAndLosesAThird) {
    Converter cv(Options{});
    FilterState &f = *cv.filters;
    f.repairPrev = 'q';
    EXPECT_EQ(repairUngetByte(cv, 'a', nullptr), 'a');
    EXPECT_EQ(repairUngetByte(cv, END_OF_INPUT, nullptr), END_OF_INPUT);
    EXPECT_EQ(repairUngetByte(cv, 'c', nullptr), PUSH_BACK_REFUSED);
    EXPECT_EQ(f.repairDepth, REPAIR_STACK_SIZE);
    EXPECT_EQ(f.repairPrev, 'q') << "the lost value is written nowhere";
    EXPECT_EQ(repairGetByte(cv, nullptr), END_OF_INPUT);
    EXPECT_EQ(repairGetByte(cv, nullptr), 'a');
    EXPECT_EQ(f.repairDepth, 0);
}

// Reads every value numcharGetByte yields for the bytes, which it takes
// from the standard push-back stack.
std::vector<int> numcharValues(const std::string &bytes) {
    Converter cv(Options{});
    stdUngetByte(cv, END_OF_INPUT, nullptr);
    for (auto c = bytes.rbegin(); c != bytes.rend(); ++c)
        stdUngetByte(cv, static_cast<unsigned char>(*c), nullptr);
    std::vector<int> values;
    for (int v = numcharGetByte(cv, nullptr); v != END_OF_INPUT; v = numcharGetByte(cv, nullptr))
        values.push_back(v);
    return values;
}

TEST(NumcharSource, TakesOnlyWellFormedReferences) {
    const int U = UCS_FLAG;
    auto text = [](const std::string &bytes) {
        std::vector<int> values;
        for (char c : bytes)
            values.push_back(static_cast<unsigned char>(c));
        return values;
    };
    const struct {
        const char *bytes;
        std::vector<int> values;
    } cases[] = {
        {"&#x1F600;a", {U | 0x1F600, 'a'}},
        {"&#128512;a", {U | 0x1F600, 'a'}},
        {"&#x1F600a", text("&#x1F600a")},     // six digits, above U+10FFFF
        {"&#x10FFFF;", {U | 0x10FFFF}},       // the largest hex value
        {"&#1114111;", {U | 0x10FFFF}},       // the largest decimal value
        {"&#x10FFFFa", text("&#x10FFFFa")},   // a seventh digit
        {"&#1114112;", text("&#1114112;")},   // above U+10FFFF
        {"&#x0000000000000041;", {U | 0x41}}, // zeros count toward no limit
        {"&#x00000000000000000041;", text("&#x00000000000000000041;")}, // up to sixteen
        {"&#32;", {U | 0x20}},
        {"&#31;", text("&#31;")},
        {"&#x9F;", text("&#x9F;")},
        {"&#xA0;", {U | 0xA0}},
        {"&#xDFFF;", text("&#xDFFF;")},
        {"&#x;", text("&#x;")},
        {"&#x1F60", text("&#x1F60")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(numcharValues(c.bytes), c.values) << c.bytes;
}

} // namespace
