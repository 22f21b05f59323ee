// Unit tests of input-code detection: the four status machines with their
// scores, feedDetect's elimination and resets, and the hold and replay.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "codes/codes.h"
#include "engine/engine.h"

namespace {

using ucv::Converter;
using ucv::END_OF_INPUT;
using ucv::Settle;
using ucv::UCS_FLAG;

constexpr int EUC = 0, SJIS = 1, UTF8 = 2, UTF16 = 3;
constexpr int BASE = ucv::SCORE_UNCONFIRMED;
constexpr int FAILED = -1;

// --- capture of what the replay and the loop hand on ----------------------

std::vector<std::pair<int, int>> pairs;
void capturePair(Converter &, int lead, int trail) {
    pairs.emplace_back(lead, trail);
}

// --- a byte source over a vector of input values ---------------------------

std::vector<int> source;
std::size_t sourcePos = 0;
int vectorGetByte(Converter &cv, std::FILE *) {
    ucv::Pipeline &p = cv.pipeline;
    if (p.pushBackDepth > 0) return p.pushBackStack[--p.pushBackDepth];
    return sourcePos < source.size() ? source[sourcePos++] : END_OF_INPUT;
}

// A fresh converter with undecided code and the output captured at
// charOut; UTF-16 without a mark ruled out, as a first unit of the byte
// codes' text mostly does, unless asked for.
std::unique_ptr<Converter> startAuto(bool utf16 = false) {
    ucv::Options options;
    options.x0201Mode = 0;
    options.encoder = capturePair;
    auto cv = std::make_unique<Converter>(options);
    ucv::connectStages(*cv);
    if (!utf16) ucv::ruleOutUtf16(*cv);
    cv->pipeline.getByte = vectorGetByte;
    pairs.clear();
    source.clear();
    sourcePos = 0;
    return cv;
}

void feedAll(Converter &cv, const std::vector<int> &values) {
    for (int v : values)
        ucv::feedDetect(cv, v);
}

// --- the machines, one record at a time ------------------------------------

struct MachineCase {
    const char *what;
    int record;
    std::vector<int> values;
    int settled; // inputSettled while feeding
    int stat;
    int score;
    int bomState = 0;
};
void PrintTo(const MachineCase &c, std::ostream *os) {
    *os << c.what;
}

class Machine : public testing::TestWithParam<MachineCase> {};

TEST_P(Machine, EndsInStateWithScore) {
    const MachineCase &c = GetParam();
    Converter cv(ucv::Options{});
    cv.engine->detect.inputSettled = static_cast<Settle>(c.settled);
    ucv::CodeStatus &r = cv.engine->detect.codeStatusTable[c.record];
    for (int v : c.values)
        r.statusFunc(cv, r, v);
    EXPECT_EQ(r.stat, c.stat) << c.what;
    EXPECT_EQ(r.score, c.score) << c.what;
    if (c.record == UTF16) {
        EXPECT_EQ(r.bomState, c.bomState) << c.what;
    }
}

constexpr int L2 = ucv::SCORE_LEVEL2, KANA = ucv::SCORE_HALF_KANA, RARE = ucv::SCORE_RARE_ROW,
              EXT = ucv::SCORE_EXT_LEAD, UNMAPPED = ucv::SCORE_UNMAPPED, FAIL = ucv::SCORE_FAILED;

INSTANTIATE_TEST_SUITE_P(
    Detect, Machine,
    testing::Values(
        // EUC-JP, scored in EUC form.
        MachineCase{"euc ascii and code points pass",
                    EUC,
                    {'a', UCS_FLAG | 0x3042, END_OF_INPUT},
                    0,
                    0,
                    BASE},
        MachineCase{"euc first byte waits", EUC, {0xB0}, 0, 1, BASE},
        MachineCase{"euc level-1 kanji", EUC, {0xB0, 0xA1}, 0, 0, BASE},
        MachineCase{"euc level-2 kanji", EUC, {0xD0, 0xA1}, 0, 0, BASE | L2},
        MachineCase{"euc row 0x74 kanji", EUC, {0xF4, 0xA1}, 0, 0, BASE | L2},
        MachineCase{"euc row 13", EUC, {0xAD, 0xA1}, 0, 0, BASE | RARE},
        MachineCase{"euc empty cell", EUC, {0xA2, 0xAF}, 0, 0, BASE | UNMAPPED},
        MachineCase{"euc katakana", EUC, {0x8E, 0xB1}, 0, 0, BASE | KANA},
        MachineCase{"euc SS2 before no katakana", EUC, {0x8E, 0xE0}, 0, FAILED, BASE | FAIL},
        MachineCase{"euc 0212 waits twice", EUC, {0x8F, 0xB0}, 0, 1, BASE},
        MachineCase{"euc 0212 kanji", EUC, {0x8F, 0xB0, 0xA1}, 0, 0, BASE | L2},
        MachineCase{"euc 0212 letter", EUC, {0x8F, 0xAB, 0xB1}, 0, 0, BASE | L2},
        MachineCase{"euc 0212 empty cell", EUC, {0x8F, 0xA1, 0xA1}, 0, 0, BASE | UNMAPPED},
        MachineCase{"euc 0x80", EUC, {0x80}, 0, FAILED, BASE | FAIL},
        MachineCase{"euc 0xFF", EUC, {0xFF}, 0, FAILED, BASE | FAIL},
        MachineCase{"euc bad second", EUC, {0xB0, 0x41}, 0, FAILED, BASE | FAIL},
        MachineCase{"euc 0212 bad row", EUC, {0x8F, 0x41}, 0, FAILED, BASE | FAIL},
        MachineCase{"euc cut at the end", EUC, {0xB0, END_OF_INPUT}, 0, 0, BASE | L2},
        MachineCase{"euc failed stays out", EUC, {0x80, 'a'}, 0, FAILED, BASE | FAIL},
        MachineCase{"euc back once settled", EUC, {0x80, 'a'}, 1, 0, BASE},
        MachineCase{"euc not back at 8-bit", EUC, {0x80, 0xB0}, 1, FAILED, BASE | FAIL},
        // Shift_JIS, scored as JIS pairs.
        MachineCase{"sjis katakana", SJIS, {0xB1}, 0, 0, BASE | KANA},
        MachineCase{"sjis lead waits", SJIS, {0x88}, 0, 1, BASE},
        MachineCase{"sjis level-1 kanji", SJIS, {0x88, 0x9F}, 0, 0, BASE},
        MachineCase{"sjis ascii trail", SJIS, {0x81, 0x40}, 0, 0, BASE},
        MachineCase{"sjis level-2 kanji", SJIS, {0x98, 0x9F}, 0, 0, BASE | L2},
        MachineCase{"sjis row 13", SJIS, {0x87, 0x40}, 0, 0, BASE | RARE},
        MachineCase{"sjis ibm lead", SJIS, {0xFA, 0x40}, 0, 0, BASE | EXT},
        MachineCase{
            "sjis ibm lead fails on a non-trail", SJIS, {0xFA, 0x0A}, 0, FAILED, BASE | FAIL},
        MachineCase{"sjis ibm lead fails above 0xFC", SJIS, {0xFA, 0xFD}, 0, FAILED, BASE | FAIL},
        MachineCase{"sjis 0xF0 without 0212", SJIS, {0xF0}, 0, FAILED, BASE | FAIL},
        MachineCase{"sjis 0x80", SJIS, {0x80}, 0, FAILED, BASE | FAIL},
        MachineCase{"sjis 0xA0", SJIS, {0xA0}, 0, FAILED, BASE | FAIL},
        MachineCase{"sjis 0xFD", SJIS, {0xFD}, 0, FAILED, BASE | FAIL},
        MachineCase{"sjis trail space", SJIS, {0x88, 0x20}, 0, FAILED, BASE | FAIL},
        MachineCase{"sjis trail DEL", SJIS, {0x88, 0x7F}, 0, FAILED, BASE | FAIL},
        MachineCase{"sjis trail 0xFD", SJIS, {0x88, 0xFD}, 0, FAILED, BASE | FAIL},
        MachineCase{"sjis cut at the end", SJIS, {0x88, END_OF_INPUT}, 0, 0, BASE | L2},
        // A pair 0x8E 0xA1-0xDF is EUC-JP's half-width katakana too, which
        // come in runs: the second of two in a row scores as one.
        MachineCase{"sjis pair of lead 0x8E alone is a kanji", SJIS, {0x8E, 0xB1}, 0, 0, BASE},
        MachineCase{"sjis two pairs read as euc katakana",
                    SJIS,
                    {0x8E, 0xB1, 0x8E, 0xB2},
                    0,
                    0,
                    BASE | KANA},
        MachineCase{
            "sjis such pairs apart by ascii", SJIS, {0x8E, 0xB1, 'a', 0x8E, 0xB2}, 0, 0, BASE},
        MachineCase{"sjis such pairs apart by a kanji",
                    SJIS,
                    {0x8E, 0xB1, 0x88, 0x9F, 0x8E, 0xB2},
                    0,
                    0,
                    BASE},
        MachineCase{"sjis such pairs apart by a pair with an ascii trail",
                    SJIS,
                    {0x8E, 0xB1, 0x8E, 0x41, 0x8E, 0xB2},
                    0,
                    0,
                    BASE},
        MachineCase{"sjis such pairs apart by an ibm kanji",
                    SJIS,
                    {0x8E, 0xB1, 0xFA, 0x40, 0x8E, 0xB2},
                    0,
                    0,
                    BASE | EXT},
        MachineCase{"sjis pair of lead 0x8E", SJIS, {0x8E, 0x9F}, 0, 0, BASE},
        MachineCase{"sjis back once settled", SJIS, {0xFD, 'a'}, 1, 0, BASE},
        // UTF-8, scored by the evidence of its sequences.
        MachineCase{"utf8 three-byte waits", UTF8, {0xE3, 0x81}, 0, 2, BASE},
        MachineCase{"utf8 hiragana", UTF8, {0xE3, 0x81, 0x82}, 0, 0, BASE},
        MachineCase{"utf8 two-byte greek", UTF8, {0xCE, 0xB1}, 0, 0, BASE},
        MachineCase{"utf8 kanji", UTF8, {0xE4, 0xB8, 0x80}, 0, 0, BASE},
        MachineCase{"utf8 byte-order mark unscored", UTF8, {0xEF, 0xBB, 0xBF}, 0, 0, BASE},
        MachineCase{"utf8 no JIS code", UTF8, {0xE2, 0x82, 0xAC}, 0, 0, BASE},
        MachineCase{
            "utf8 two characters are strong", UTF8, {0xE2, 0x82, 0xAC, 0xC3, 0xA9}, 0, 0, 0},
        MachineCase{"utf8 three accented letters are strong",
                    UTF8,
                    {0xC3, 0xA9, 'a', 0xC3, 0xA4, 0xC5, 0x8D},
                    0,
                    0,
                    0},
        MachineCase{
            "utf8 greek is no evidence", UTF8, {0xCE, 0xB1, 0xCE, 0xB2, 0xCE, 0xB3}, 0, 0, BASE},
        MachineCase{"utf8 rare two-byte", UTF8, {0xD7, 0x90}, 0, 0, BASE | L2},
        MachineCase{"utf8 C1 control", UTF8, {0xC2, 0x85}, 0, 0, BASE | UNMAPPED},
        MachineCase{"utf8 strong until reset",
                    UTF8,
                    {0xE3, 0x81, 0x82, 0xE3, 0x81, 0x82, 0x80, 'a', 0xC3, 0xA9},
                    1,
                    0,
                    BASE},
        MachineCase{"utf8 four-byte lead waits", UTF8, {0xF0, 0x9F, 0x98}, 0, 3, BASE},
        MachineCase{"utf8 emoji", UTF8, {0xF0, 0x9F, 0x98, 0x80}, 0, 0, BASE},
        MachineCase{"utf8 highest code point", UTF8, {0xF4, 0x8F, 0xBF, 0xBF}, 0, 0, BASE},
        MachineCase{"utf8 bad fourth byte", UTF8, {0xF0, 0x9F, 0x98, 0x41}, 0, FAILED, BASE | FAIL},
        MachineCase{"utf8 above U+10FFFF", UTF8, {0xF4, 0x90}, 0, FAILED, BASE | FAIL},
        MachineCase{"utf8 lead F5", UTF8, {0xF5}, 0, FAILED, BASE | FAIL},
        MachineCase{"utf8 overlong two bytes", UTF8, {0xC0}, 0, FAILED, BASE | FAIL},
        MachineCase{"utf8 overlong three bytes", UTF8, {0xE0, 0x9F}, 0, FAILED, BASE | FAIL},
        MachineCase{"utf8 overlong four bytes", UTF8, {0xF0, 0x8F}, 0, FAILED, BASE | FAIL},
        MachineCase{"utf8 surrogate", UTF8, {0xED, 0xA0}, 0, FAILED, BASE | FAIL},
        MachineCase{"utf8 last before surrogates", UTF8, {0xED, 0x9F, 0xBF}, 0, 0, BASE},
        MachineCase{"utf8 stray continuation", UTF8, {0x80}, 0, FAILED, BASE | FAIL},
        MachineCase{"utf8 bad continuation", UTF8, {0xE3, 0x41}, 0, FAILED, BASE | FAIL},
        MachineCase{"utf8 cut at the end", UTF8, {0xE3, 0x81, END_OF_INPUT}, 0, 0, BASE | L2},
        MachineCase{"utf8 back once settled", UTF8, {0x80, 'a'}, 1, 0, BASE},
        // UTF-16: behind a byte-order mark, or judged in both byte orders
        // without one; never back by itself.
        MachineCase{"utf16 no mark", UTF16, {'a'}, 0, 1, BASE, 2},
        MachineCase{"utf16 kanji alone", UTF16, {'a', 'b'}, 0, 0, 0x7F, 2},
        MachineCase{
            "utf16 little-endian kana", UTF16, {0x42, 0x30, 0x93, 0x30, 0x0A, 0x00}, 0, 0, 0, 2},
        MachineCase{"utf16 kana and kanji", UTF16, {0x30, 0x42, 0x6F, 0x22}, 0, 0, 0x7F, 2},
        MachineCase{"utf16 plausible", UTF16, {0x30, 0x42, 0x6F, 0x22, 0x30, 0x6E}, 0, 0, BASE, 2},
        MachineCase{"utf16 emoji pair",
                    UTF16,
                    {0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x20, 0x00, 0x61, 0x00, 0x62},
                    0,
                    0,
                    0,
                    2},
        MachineCase{"utf16 lone low surrogate",
                    UTF16,
                    {0x00, 0xDC, 0xDC, 0x00},
                    0,
                    FAILED,
                    BASE | FAIL,
                    -1},
        MachineCase{"utf16 euc-jp kana", UTF16, {0xA4, 0xA2}, 0, FAILED, BASE | FAIL, -1},
        MachineCase{"utf16 cut at the end", UTF16, {0x30, 0x42, 0x30, END_OF_INPUT}, 0, 0, 0x7F, 2},
        MachineCase{"utf16 too many other units",
                    UTF16,
                    {' ', ' ', '-', '-', '1', '2', '+', '+'},
                    0,
                    FAILED,
                    BASE | FAIL,
                    -1},
        MachineCase{"utf16 mark half", UTF16, {0xFF}, 0, 0xFF, BASE, 1},
        MachineCase{"utf16 little-endian mark", UTF16, {0xFF, 0xFE}, 0, 0, BASE, 1},
        MachineCase{"utf16 big-endian mark", UTF16, {0xFE, 0xFF}, 0, 0, BASE, 1},
        MachineCase{"utf16 mark byte twice", UTF16, {0xFF, 0xFF}, 0, FAILED, BASE | FAIL, -1},
        MachineCase{"utf16 mark byte then no mark", UTF16, {0xFE, 0x41}, 0, 0, 0x7F, 2},
        MachineCase{"utf16 half unit", UTF16, {0xFF, 0xFE, 0x42}, 0, 1, BASE, 1},
        MachineCase{"utf16 whole unit", UTF16, {0xFF, 0xFE, 0x42, 0x30}, 0, 0, BASE, 1},
        MachineCase{"utf16 ends inside unit",
                    UTF16,
                    {0xFF, 0xFE, 0x42, END_OF_INPUT},
                    0,
                    FAILED,
                    BASE | FAIL,
                    -1},
        MachineCase{
            "utf16 failed stays out", UTF16, {0xA4, 0xA2, 'a', 'b'}, 1, FAILED, BASE | FAIL, -1}));

TEST(Detect, JisX0212AndCp932SwitchTheShiftJisLeads) {
    struct Case {
        int cp932, x0212, lead, stat;
    };
    for (const Case &c : {Case{1, 0, 0xFA, 2}, Case{0, 0, 0xFA, FAILED}, Case{0, 1, 0xFA, 1},
                          Case{0, 1, 0xF0, 1}, Case{1, 1, 0xF9, 1}, Case{0, 1, 0xFD, FAILED}}) {
        ucv::Options options;
        options.cp932Input = c.cp932;
        options.x0212Enabled = c.x0212;
        Converter cv(options);
        ucv::CodeStatus &r = cv.engine->detect.codeStatusTable[SJIS];
        r.statusFunc(cv, r, c.lead);
        EXPECT_EQ(r.stat, c.stat) << std::hex << c.lead << " cp932 " << c.cp932 << " x0212 "
                                  << c.x0212;
    }
}

// --- feedDetect: elimination, settling, resets -----------------------------

struct FeedCase {
    const char *what;
    std::vector<int> values;
    int settled;
    ucv::Decoder decoder;
    const char *name;
};
void PrintTo(const FeedCase &c, std::ostream *os) {
    *os << c.what;
}

class Feed : public testing::TestWithParam<FeedCase> {};

TEST_P(Feed, SettlesByElimination) {
    const FeedCase &c = GetParam();
    const auto cv = startAuto(c.values[0] == 0xFF);
    feedAll(*cv, c.values);
    const ucv::DetectState &d = cv->engine->detect;
    EXPECT_EQ(d.inputSettled, static_cast<Settle>(c.settled)) << c.what;
    EXPECT_EQ(cv->pipeline.decoder, c.decoder) << c.what;
    EXPECT_EQ(cv->pipeline.decoderKind, ucv::decoderKind(c.decoder)) << c.what;
    EXPECT_STREQ(d.inputCodeName, c.name) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Detect, Feed,
    testing::Values(
        FeedCase{"ascii settles nothing", {'a', 'b', '\n'}, 0, ucv::decodeEuc, ""},
        FeedCase{"lone katakana between ascii", {'a', 0xB1, 'b'}, 1, ucv::decodeSjis, "Shift_JIS"},
        FeedCase{"sjis kanji", {0x88, 0x9F}, 1, ucv::decodeSjis, "Shift_JIS"},
        FeedCase{"euc byte sjis lacks", {0xA4, 0xF3}, 1, ucv::decodeEuc, "EUC-JP"},
        FeedCase{"ambiguous pair stays open", {0xB0, 0xA1}, 0, ucv::decodeEuc, ""},
        FeedCase{"utf8 ideographic space", {0xE3, 0x80, 0x80}, 1, ucv::decodeUtf8, "UTF-8"},
        FeedCase{"utf16 mark", {0xFF, 0xFE}, 1, ucv::decodeUtf16, "UTF-16"},
        FeedCase{"utf16 mark needs both bytes", {0xFF}, 0, ucv::decodeEuc, ""}));

TEST(Detect, AllFailedComeBackAtAscii) {
    const auto cv = startAuto();
    const ucv::DetectState &d = cv->engine->detect;
    feedAll(*cv, {0x80});
    for (const ucv::CodeStatus &r : d.codeStatusTable)
        EXPECT_EQ(r.stat, FAILED) << r.name;
    ucv::feedDetect(*cv, 0xA1); // not ASCII: still all out
    EXPECT_EQ(d.codeStatusTable[EUC].stat, FAILED);
    ucv::feedDetect(*cv, 'a');
    for (const ucv::CodeStatus &r : d.codeStatusTable) {
        EXPECT_EQ(r.stat, 0) << r.name;
        EXPECT_EQ(r.score, BASE) << r.name;
    }
    EXPECT_EQ(d.codeStatusTable[UTF16].bomState, -1);
    EXPECT_EQ(d.inputSettled, Settle::UNDECIDED);
}

TEST(Detect, FailureOfTheCodeInUseKeepsItSettled) {
    const auto cv = startAuto();
    const ucv::DetectState &d = cv->engine->detect;
    feedAll(*cv, {0x88, 0x9F});
    ASSERT_EQ(d.inputSettled, Settle::DETECTED);
    feedAll(*cv, {'a'}); // the other byte codes come back
    EXPECT_EQ(d.codeStatusTable[EUC].stat, 0);
    EXPECT_EQ(d.codeStatusTable[UTF8].stat, 0);
    feedAll(*cv, {0xFD, 0xA4, 0xA2}); // ill-formed Shift_JIS, then EUC-JP alone standing
    EXPECT_EQ(d.inputSettled, Settle::DETECTED);
    EXPECT_EQ(cv->pipeline.decoder, ucv::decodeSjis);
    feedAll(*cv, {'b'}); // and the machine of the code in use comes back
    EXPECT_EQ(d.codeStatusTable[SJIS].stat, 0);
}

TEST(Detect, LowestScoreTiesGoToTheEarlierRecord) {
    Converter cv(ucv::Options{});
    ucv::CodeStatus *t = cv.engine->detect.codeStatusTable;
    struct Case {
        int scores[4];
        int winner;
    };
    for (const Case &c : {Case{{32, 32, 32, 32}, EUC}, Case{{33, 33, 32, 32}, UTF8},
                          Case{{96, 34, 34, 96}, SJIS}, Case{{96, 96, 96, 32}, UTF16}}) {
        for (int i = 0; i < 4; ++i)
            t[i].score = c.scores[i];
        EXPECT_EQ(ucv::lowestScoreStatus(cv), &t[c.winner]) << c.winner;
    }
}

// The table behind characterScore gives characterFlags for every pair of
// bytes and beyond, under each setting it depends on, also when the
// setting changes between calls (a table for each).
TEST(Detect, ScoreTableMatchesTheFlags) {
    for (bool ms : {false, true, false}) {
        int mismatches = 0;
        for (int first = -1; first <= 0x100; ++first)
            for (int second : {0, 0x20, 0x21, 0x40, 0x7E, 0x7F, 0x80, 0xA0, 0xA1, 0xC0, 0xFE, 0xFF,
                               0x100, 0x21 | UCS_FLAG})
                mismatches += ucv::characterScore(ms, first, second) !=
                              ucv::characterFlags(ms, first, second);
        for (int first = 0x21; first <= 0xFE; ++first)
            for (int second = 0x21; second <= 0xFE; ++second)
                mismatches += ucv::characterScore(ms, first, second) !=
                              ucv::characterFlags(ms, first, second);
        EXPECT_EQ(mismatches, 0) << "--ms-ucs-map " << ms;
    }
}

TEST(Detect, ScoreAndLookupHelpersToleratesAbsentRecords) {
    Converter cv(ucv::Options{});
    EXPECT_EQ(ucv::findCodeStatus(cv, nullptr), nullptr);
    EXPECT_EQ(ucv::findCodeStatus(cv, ucv::unconnectedDecoder), nullptr);
    ucv::addScore(nullptr, 1);
    ucv::clearScore(nullptr, 1);
    ucv::CodeStatus *sjis = ucv::findCodeStatus(cv, ucv::decodeSjis);
    ASSERT_EQ(sjis, &cv.engine->detect.codeStatusTable[SJIS]);
    ucv::clearScore(sjis, ucv::SCORE_UNCONFIRMED);
    EXPECT_EQ(sjis->score, 0);
    EXPECT_EQ(ucv::lowestScoreStatus(cv), sjis); // a named charset goes first
}

// --- holdAndDetect ---------------------------------------------------------

using Pairs = std::vector<std::pair<int, int>>;

// Feeds first and second as the loop does, then holds with the source;
// again gets the value handed back to the loop, if any.
int hold(Converter &cv, int first, int second, std::vector<int> rest, int *again = nullptr) {
    source = std::move(rest);
    sourcePos = 0;
    ucv::feedDetect(cv, first);
    ucv::feedDetect(cv, second);
    int value = 0;
    const int answer = ucv::holdAndDetect(cv, stdin, first, second, value);
    if (again) *again = value;
    return answer;
}

TEST(Hold, KeepsACodePointAsOneCharacter) {
    const auto converter = startAuto();
    Converter &cv = *converter;
    const ucv::DetectState &d = cv.engine->detect;
    const int snowman = UCS_FLAG | 0x2603;
    int last = hold(cv, 0xB0, 0xA1, {snowman, 0xA4, 0xF3, 'z'});
    EXPECT_EQ(last, ucv::HOLD_DONE);
    EXPECT_EQ(d.inputSettled, Settle::DETECTED);
    EXPECT_EQ(cv.pipeline.decoder, ucv::decodeEuc);
    EXPECT_EQ(pairs, (Pairs{{0x30, 0x21}, {ucv::LEAD_ASCII, snowman}, {0x24, 0x73}}));
    EXPECT_EQ(sourcePos, 3u); // "z" is left for the loop
}

TEST(Hold, StopsBeforeEscWithoutFeedingIt) {
    const auto converter = startAuto();
    Converter &cv = *converter;
    const ucv::DetectState &d = cv.engine->detect;
    int last = hold(cv, 0xB0, 0xA1, {0xB0, 0xA1, 0x1B, '$', 'B'});
    EXPECT_EQ(last, ucv::HOLD_DONE);
    EXPECT_EQ(d.holdCount, 4);
    EXPECT_EQ(d.inputSettled, Settle::UNDECIDED); // chosen by score, still open
    EXPECT_EQ(cv.pipeline.decoder, ucv::decodeEuc);
    EXPECT_EQ(pairs, (Pairs{{0x30, 0x21}, {0x30, 0x21}}));
    EXPECT_EQ(cv.pipeline.getByte(cv, stdin), 0x1B); // pushed back for the loop
    EXPECT_STREQ(d.inputCodeName, "");
}

TEST(Hold, EndOfInputInsideACharacterIsNoReasonForAnotherCode) {
    const auto converter = startAuto();
    Converter &cv = *converter;
    const ucv::DetectState &d = cv.engine->detect;
    // EUC-JP waits for a second byte after the last 0xB0: the end cuts that
    // character short, and EUC-JP's one kanji still beats three Shift_JIS
    // katakana; the cut character is dropped.
    int last = hold(cv, 0xB0, 0xA1, {0xB0});
    EXPECT_EQ(last, END_OF_INPUT);
    EXPECT_EQ(d.inputSettled, Settle::UNDECIDED);
    EXPECT_EQ(cv.pipeline.decoder, ucv::decodeEuc);
    EXPECT_EQ(pairs, (Pairs{{0x30, 0x21}}));
}

TEST(Hold, EndOfInputThatEliminatesKeepsTheCodeSettled) {
    const auto converter = startAuto();
    Converter &cv = *converter;
    const ucv::DetectState &d = cv.engine->detect;
    // 0xFD rules out Shift_JIS and UTF-8; EUC-JP, waiting for its second
    // byte, is cut short at the end and stands alone.
    int last = hold(cv, 0xB0, 0xA1, {0xFD});
    EXPECT_EQ(last, END_OF_INPUT);
    EXPECT_EQ(d.inputSettled, Settle::DETECTED);
    EXPECT_EQ(cv.pipeline.decoder, ucv::decodeEuc);
    EXPECT_STREQ(d.inputCodeName, "EUC-JP");
    EXPECT_EQ(pairs, (Pairs{{0x30, 0x21}}));
}

TEST(Hold, Utf16WithoutAMarkInTheOrderItReadsIn) {
    // あん and a line end, little-endian: the byte codes fail on 0x93, and
    // the code settles once the kana tell the byte order; nothing before
    // the end of the input decides big-endian text that reads as kanji.
    const auto little = startAuto(true);
    hold(*little, 0x42, 0x30, {0x93, 0x30, 0x0A, 0x00});
    EXPECT_EQ(little->engine->detect.inputSettled, Settle::DETECTED);
    EXPECT_EQ(little->pipeline.decoder, ucv::decodeUtf16);
    EXPECT_EQ(little->run.utf16InOrder, ucv::INPUT_UTF16LE);
    EXPECT_EQ(pairs, (Pairs{{0x24, 0x22}, {0x24, 0x73}}));
    EXPECT_EQ(sourcePos, 2u); // the line end is left for the loop
    const auto big = startAuto(true);
    hold(*big, 0x30, 0x42, {0x30, 0x93, 0x00, 0x0A});
    EXPECT_EQ(big->pipeline.decoder, ucv::decodeUtf16);
    EXPECT_EQ(big->run.utf16InOrder, ucv::INPUT_UTF16BE);
    EXPECT_EQ(pairs, (Pairs{{0x24, 0x22}, {0x24, 0x73}, {ucv::LEAD_ASCII, '\n'}}));
}

TEST(Hold, EndOfInputWithoutEliminationChoosesByScore) {
    const auto converter = startAuto();
    Converter &cv = *converter;
    const ucv::DetectState &d = cv.engine->detect;
    // 0xE0 0xA1: a level-2 kanji in EUC-JP and in Shift_JIS alike, and the
    // start of a UTF-8 character the end cuts short, which scores as rare;
    // the tie goes to EUC-JP.
    int last = hold(cv, 0xE0, 0xA1, {});
    EXPECT_EQ(last, END_OF_INPUT);
    EXPECT_EQ(d.codeStatusTable[UTF8].stat, 0);
    EXPECT_EQ(d.codeStatusTable[EUC].score, d.codeStatusTable[SJIS].score);
    EXPECT_EQ(d.codeStatusTable[UTF8].score, d.codeStatusTable[SJIS].score);
    EXPECT_EQ(d.inputSettled, Settle::UNDECIDED);
    EXPECT_EQ(cv.pipeline.decoder, ucv::decodeEuc);
    EXPECT_EQ(pairs, (Pairs{{0x60, 0x21}}));
}

TEST(Hold, ReplaysThreeByteCharacters) {
    const auto converter = startAuto();
    Converter &cv = *converter;
    // JIS X 0212 0x2237 has no Shift_JIS code, so it stays JIS X 0212.
    int last = hold(cv, 0x8F, 0xA2, {0xB7, 0xA4, 0xF3});
    EXPECT_EQ(last, ucv::HOLD_DONE);
    EXPECT_EQ(cv.pipeline.decoder, ucv::decodeEuc);
    EXPECT_EQ(pairs, (Pairs{{0x8F22, 0x37}, {0x24, 0x73}}));
}

TEST(Hold, FillsUpAndFinishesTheSplitCharacterFromTheInput) {
    const auto converter = startAuto();
    Converter &cv = *converter;
    const ucv::DetectState &d = cv.engine->detect;
    // Held: A4 A2, "a", then pairs; the 2048th value is a first byte whose
    // second comes from the input and is seen by detection.
    std::vector<int> rest{'a'};
    for (int i = 0; i < 1100; ++i)
        rest.insert(rest.end(), {0xA4, 0xA2});
    int last = hold(cv, 0xA4, 0xA2, rest);
    EXPECT_EQ(d.holdCount, ucv::HOLD_LIMIT);
    EXPECT_EQ(last, ucv::HOLD_DONE);
    EXPECT_EQ(d.inputSettled, Settle::UNDECIDED);
    EXPECT_EQ(cv.pipeline.decoder, ucv::decodeEuc);
    EXPECT_EQ(sourcePos, 2047u);               // 2046 held from the source, one for the split
    EXPECT_EQ(d.codeStatusTable[EUC].stat, 0); // saw the second byte
    Pairs expected{{0x24, 0x22}, {ucv::LEAD_ASCII, 'a'}};
    expected.insert(expected.end(), 1023, {0x24, 0x22});
    EXPECT_EQ(pairs, expected);
}

// A full hold of UTF-8 hiragana that also pair up as Shift_JIS kanji, cut
// after the second byte of a character; UTF-8 scores lower and replays it.
// The byte after the hold cannot finish that character (and rules UTF-8
// out, which leaves Shift_JIS): UTF-8 drops the cut character, and the
// byte, read past the hold and fed once, goes back to the loop.
TEST(Hold, HandsAValueReadPastTheHoldBackToTheLoop) {
    for (int after : {int{'<'}, 0x1B, int{'='}}) {
        const auto converter = startAuto();
        Converter &cv = *converter;
        const ucv::DetectState &d = cv.engine->detect;
        std::vector<int> rest;
        for (int i = 0; i < 682; ++i)
            rest.insert(rest.end(), {0xE3, 0x81, 0x82});
        rest.erase(rest.begin(), rest.begin() + 2); // the loop's first and second
        rest.insert(rest.end(), {0xE3, 0x81, after, 'z'});
        int again = 0;
        EXPECT_EQ(hold(cv, 0xE3, 0x81, rest, &again), ucv::HOLD_AGAIN) << after;
        EXPECT_EQ(again, after);
        EXPECT_EQ(d.holdCount, ucv::HOLD_LIMIT);
        EXPECT_EQ(cv.pipeline.decoder, ucv::decodeSjis);
        EXPECT_EQ(pairs, Pairs(682, {0x24, 0x22})) << after;
        EXPECT_EQ(cv.pipeline.getByte(cv, stdin), 'z') << after;
    }
}

TEST(Hold, LeavesAnEscAShiftOrAnEncodedWordAfterTheFirstByteToTheLoop) {
    for (int second : {0x1B, 0x0E, 0x0F, int{'='}}) {
        const auto converter = startAuto();
        Converter &cv = *converter;
        const ucv::DetectState &d = cv.engine->detect;
        EXPECT_EQ(hold(cv, 0xE3, second, {'?', 'x'}), ucv::HOLD_DECLINED) << second;
        EXPECT_EQ(d.holdCount, 0);
        EXPECT_TRUE(pairs.empty());
        EXPECT_EQ(cv.pipeline.getByte(cv, stdin), '?'); // nothing read ahead is lost
    }
}

// --- with a forced input code, detection can change nothing ---------------

// The loop skips feedDetect while an option forces the code. That is only
// sound if feeding could not change anything the loop, the decoders or the
// report read: the decoder, the settled state and the announced name. The
// scores are read only while the code is undecided, which it never is here.
TEST(Detect, ForcedCodeIgnoresEverythingDetectionSees) {
    struct Case {
        int inputMode;
        ucv::Decoder decoder;
        const char *name;
    };
    // Values that settle, fail and reset each machine in turn.
    const std::vector<int> values{0x88, 0x9F, 'a', 0xB1, 'b',  0xA4, 0xF3, 0xFF,
                                  0xFE, 0x80, 'c', 0xE3, 0x80, 0x80, 0xFD, END_OF_INPUT};
    for (const Case &c : {Case{ucv::INPUT_JIS, ucv::decodeEuc, "EUC-JP"},
                          Case{ucv::INPUT_SJIS, ucv::decodeSjis, "Shift_JIS"},
                          Case{ucv::INPUT_UTF8, ucv::decodeUtf8, "UTF-8"},
                          Case{ucv::INPUT_UTF16LE, ucv::decodeUtf16, "UTF-16"}}) {
        ucv::Options options;
        options.guessOnly = 1;
        options.inputMode = c.inputMode;
        options.encoder = capturePair;
        Converter cv(options);
        ucv::connectStages(cv);
        const ucv::DetectState &d = cv.engine->detect;
        ASSERT_EQ(d.inputSettled, Settle::FORCED);
        for (int v : values) {
            ucv::feedDetect(cv, v);
            ASSERT_EQ(cv.pipeline.decoder, c.decoder) << c.name << " after " << v;
            ASSERT_EQ(d.inputSettled, Settle::FORCED) << c.name << " after " << v;
            ASSERT_STREQ(d.inputCodeName, c.name) << c.name << " after " << v;
            ASSERT_EQ(d.codeNameChanged, 0) << c.name << " after " << v;
            ASSERT_EQ(cv.pipeline.reportedDecoder, c.decoder) << c.name << " after " << v;
        }
    }
}

} // namespace
