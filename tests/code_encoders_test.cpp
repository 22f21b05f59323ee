// The EUC-JP and Shift_JIS encoders: the bytes written for each kind of
// character, the cp932 choices (IBM extension codes on output, JIS X 0212
// characters that cp932 holds as IBM codes), the trail-byte prefix, the
// mode left for the MIME encoder, and which rejected pairs reopen input
// detection.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "engine/engine.h"

namespace {

using namespace ucv;

// captureByte appends here, so the vector must be cleared before every encoder call or the bytes
// of the previous pair would count too. Elements are int because the encoders also pass
// END_OF_INPUT through putByte, and the tables expect it unchanged.
std::vector<int> written;
void captureByte(Converter &, int byte) {
    written.push_back(byte);
}

// Put into outputMode before each encoder call. A row that still expects it says the encoder
// returned without choosing a mode, as for end of input, a bad pair or a code point without JIS
// code. A JIS X 0212 character dropped for want of the option does set the mode, although no byte
// is written.
constexpr int MODE_UNTOUCHED = 99;
constexpr int REOPENS = 1;

// The tables fill this by position, so the order of the fields matters; a row that leaves out the
// last one gets 0, meaning detection stays settled.
struct EncodeCase {
    const char *what;
    // lead is a LEAD_ marker, END_OF_INPUT, a JIS X 0208 row byte such as 0x30, or 0x8F00 plus a
    // row byte for JIS X 0212. trail is a 7-bit value, or under LEAD_ASCII a code point joined
    // with UCS_FLAG.
    int lead, trail;
    std::function<void(Options &)> setUp; // options beyond the defaults, may be empty
    std::vector<int> bytes;
    int mode;        // outputMode afterwards
    int reopens = 0; // REOPENS when detection must be reopened
};

// Each row gets its own Options and Converter, so neither an option nor a state change can reach
// the next row. setUp runs before the Converter is constructed from the options.
void runCases(PairConsumer encoder, const std::vector<EncodeCase> &cases) {
    for (const auto &c : cases) {
        Options options;
        if (c.setUp) c.setUp(options);
        Converter cv(options);
        cv.pipeline.putByte = captureByte;
        cv.loop.outputMode = MODE_UNTOUCHED;
        // Starting from UNDECIDED would hide a reopening, since that is the very state a rejected
        // pair leaves behind.
        cv.engine->detect.inputSettled = Settle::DETECTED; // as if detection had settled the code
        written.clear();
        encoder(cv, c.lead, c.trail);
        EXPECT_EQ(written, c.bytes) << c.what;
        EXPECT_EQ(cv.loop.outputMode, c.mode) << c.what;
        EXPECT_EQ(cv.engine->detect.inputSettled, c.reopens ? Settle::UNDECIDED : Settle::DETECTED)
            << c.what;
    }
}

// With both flags at 0 the Shift_JIS encoder keeps row 92 where the arithmetic puts it: 0x7C 0x71
// gives 0xEE 0xEF instead of the IBM code 0xFA 0x40.
void noCp932(Options &o) {
    o.cp932Input = 0;
    o.cp932Inverse = 0;
}
void x0212(Options &o) {
    o.x0212Enabled = 1;
}
// The EUC-JP rows need both: the cp932 flags off so that 0x8F30 0x29 is not turned into 0xF9 0xAD,
// and JIS X 0212 on so that it is written as 0x8F 0xB0 0xA9.
void noCp932X0212(Options &o) {
    noCp932(o);
    x0212(o);
}

// EUC-JP sets bit 7 of both JIS bytes, so 0x30 0x21 becomes 0xB0 0xA1; katakana gets 0x8E in front
// and JIS X 0212 gets 0x8F. A lead of 0x20 or a trail of 0x7F is rejected and reopens detection,
// while a code point without JIS code is dropped and leaves detection alone.
TEST(EncodeEuc, Cases) {
    runCases(
        encodeEuc,
        {
            {"ascii", LEAD_ASCII, 'a', {}, {0x61}, MODE_ASCII},
            {"kanji", 0x30, 0x21, {}, {0xB0, 0xA1}, MODE_EUC},
            {"last cell", 0x7E, 0x7E, {}, {0xFE, 0xFE}, MODE_EUC},
            {"katakana", LEAD_KANA, 0x31, {}, {0x8E, 0xB1}, MODE_EUC},
            {"latin-1", LEAD_LATIN1, 0x69, {}, {0xE9}, MODE_LATIN1},
            {"end", END_OF_INPUT, 0, {}, {END_OF_INPUT}, MODE_UNTOUCHED},
            {"JIS X 0212 needs the option", 0x8F30, 0x21, {}, {}, MODE_EUC},
            {"JIS X 0212", 0x8F30, 0x21, x0212, {0x8F, 0xB0, 0xA1}, MODE_EUC},
            {"row byte with bit 7", 0x8FB0, 0x21, x0212, {0x8F, 0xB0, 0xA1}, MODE_EUC},
            {"IBM code as its cp932 JIS X 0208 code", 0x8F30, 0x29, {}, {0xF9, 0xAD}, MODE_EUC},
            {"IBM code kept without cp932",
             0x8F30,
             0x29,
             noCp932X0212,
             {0x8F, 0xB0, 0xA9},
             MODE_EUC},
            {"leftover IBM code kept without cp932",
             0x8FF3,
             0x73,
             noCp932X0212,
             {0x8F, 0xF3, 0xF3},
             MODE_EUC},
            {"user area row 85", 0x8FF5, 0x21, x0212, {0x8F, 0xF5, 0xA1}, MODE_EUC},
            {"user area without JIS X 0212", 0x8FF5, 0x21, {}, {}, MODE_EUC},
            {"user area without cp932", 0x8FF5, 0x21, noCp932X0212, {0x8F, 0xF5, 0xA1}, MODE_EUC},
            {"JIS X 0208 row 85", 0x75, 0x21, {}, {0xF5, 0xA1}, MODE_EUC},
            {"lead out of range", 0x93, 0x21, {}, {}, MODE_UNTOUCHED, REOPENS},
            {"trail out of range", 0x30, 0x7F, {}, {}, MODE_UNTOUCHED, REOPENS},
            {"0x20 is not a lead", 0x20, 0x21, {}, {}, MODE_UNTOUCHED, REOPENS},
            {"code point", LEAD_ASCII, 0x4E00 | UCS_FLAG, {}, {0xB0, 0xEC}, MODE_EUC},
            {"code point to JIS X 0212",
             LEAD_ASCII,
             0xE9 | UCS_FLAG,
             x0212,
             {0x8F, 0xAB, 0xB1},
             MODE_EUC},
            {"ASCII code point", LEAD_ASCII, 0x41 | UCS_FLAG, {}, {0x41}, MODE_ASCII},
            {"code point without JIS", LEAD_ASCII, 0x20AC | UCS_FLAG, {}, {}, MODE_UNTOUCHED},
        });
}

// Two JIS rows share one lead byte. For 0x49 0x3D the lead is 0x81 + (0x49 - 0x21) / 2 = 0x95, and
// the odd row byte puts the trail at 0x3D + 0x1F = 0x5C. Leads that would pass 0x9F skip 0x40
// further: row byte 0x75 gives 0xAB, then 0xEB.
TEST(EncodeSjis, Cases) {
    // prefixTable is indexed by the trail byte and holds the byte to write before it.
    auto prefixBackslash = [](Options &o) { o.prefixTable[0x5C] = 0x5C; };
    // 0x7C 0x71 gets trail 0xEF by arithmetic and 0x40 only once the IBM code is chosen, so a
    // prefix for 0x40 shows that the lookup comes after that choice.
    auto prefixAt = [](Options &o) { o.prefixTable[0x40] = 0x5C; };
    runCases(
        encodeSjis,
        {
            {"ascii", LEAD_ASCII, 'a', {}, {0x61}, MODE_ASCII},
            {"kanji", 0x30, 0x21, {}, {0x88, 0x9F}, MODE_SJIS},
            {"katakana is one byte", LEAD_KANA, 0x31, {}, {0xB1}, MODE_SJIS},
            {"latin-1", LEAD_LATIN1, 0x69, {}, {0xE9}, MODE_LATIN1},
            {"end", END_OF_INPUT, 0, {}, {END_OF_INPUT}, MODE_UNTOUCHED},
            {"trail 0x5C", 0x49, 0x3D, {}, {0x95, 0x5C}, MODE_SJIS},
            {"prefix between the bytes",
             0x49,
             0x3D,
             prefixBackslash,
             {0x95, 0x5C, 0x5C},
             MODE_SJIS},
            {"row 92 as IBM code", 0x7C, 0x71, {}, {0xFA, 0x40}, MODE_SJIS},
            {"row 92 kept without cp932", 0x7C, 0x71, noCp932, {0xEE, 0xEF}, MODE_SJIS},
            {"row 89 as IBM code", 0x79, 0x21, {}, {0xFA, 0x5C}, MODE_SJIS},
            {"prefix after the IBM choice", 0x7C, 0x71, prefixAt, {0xFA, 0x5C, 0x40}, MODE_SJIS},
            {"no IBM code for 0xEEF9", 0x7C, 0x7B, {}, {0xEE, 0xF9}, MODE_SJIS},
            {"row 13 stays", 0x2D, 0x35, {}, {0x87, 0x54}, MODE_SJIS},
            {"row 13 without cp932", 0x2D, 0x35, noCp932, {0x87, 0x54}, MODE_SJIS},
            {"row 2", 0x22, 0x4C, {}, {0x81, 0xCA}, MODE_SJIS},
            {"JIS X 0212 without a code", 0x8F30, 0x21, {}, {}, MODE_SJIS},
            {"JIS X 0212 held as IBM code", 0x8F30, 0x29, {}, {0xFA, 0x68}, MODE_SJIS},
            {"JIS X 0212 leftovers", 0x8FF3, 0x73, {}, {0xFA, 0x40}, MODE_SJIS},
            {"IBM code gets no prefix", 0x8FF3, 0x73, prefixAt, {0xFA, 0x40}, MODE_SJIS},
            {"user area", 0x8FF5, 0x21, {}, {0xF5, 0x40}, MODE_SJIS},
            {"JIS X 0208 row 85", 0x75, 0x21, {}, {0xEB, 0x40}, MODE_SJIS},
            {"0x20 is a lead here", 0x20, 0x21, {}, {0x80, 0x9F}, MODE_SJIS},
            {"lead out of range", 0x93, 0x21, {}, {}, MODE_UNTOUCHED, REOPENS},
            {"trail out of range", 0x30, 0x7F, {}, {}, MODE_UNTOUCHED, REOPENS},
            {"code point", LEAD_ASCII, 0x4E00 | UCS_FLAG, {}, {0x88, 0xEA}, MODE_SJIS},
            {"code point of row 92", LEAD_ASCII, 0x2170 | UCS_FLAG, {}, {0xFA, 0x40}, MODE_SJIS},
            {"ASCII code point", LEAD_ASCII, 0x41 | UCS_FLAG, {}, {0x41}, MODE_ASCII},
            {"code point without JIS", LEAD_ASCII, 0x20AC | UCS_FLAG, {}, {}, MODE_UNTOUCHED},
        });
}

// A forced input code stays forced when an encoder meets a bad pair.
TEST(EncodeSjis, BadPairLeavesForcedInputCode) {
    // This is the pair that turns DETECTED into UNDECIDED in both tables, so the different outcome
    // here comes from the forced state.
    for (PairConsumer encoder : {encodeSjis, encodeEuc}) {
        Options options;
        options.inputMode = INPUT_SJIS;
        Converter cv(options);
        cv.engine->detect.inputSettled = Settle::FORCED;
        cv.pipeline.putByte = captureByte;
        written.clear();
        encoder(cv, 0x93, 0x21);
        // The pair is still rejected: forcing the input code keeps the state, but does not let bad
        // bytes through.
        EXPECT_TRUE(written.empty());
        EXPECT_EQ(cv.engine->detect.inputSettled, Settle::FORCED);
    }
}

} // namespace
