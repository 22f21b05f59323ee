// The MIME stages' pure pieces: the digit values, the header chosen for an
// encoder mode, and the decoder's ring (whole values, wrapping positions,
// refusal when full).
#include <gtest/gtest.h>

#include <string>

#include "mime/mime.h"

namespace {

using namespace ucv;

TEST(MimeDigits, EveryByteHasABase64Value) {
    const struct {
        int ch, value;
    } cases[] = {
        {'A', 0},  {'Z', 25}, {'a', 26}, {'z', 51}, {'0', 52}, {'9', 61}, {'+', 62},
        {'/', 63}, {'=', 1},  {'?', 3},  {'@', 4},  {'[', 20}, {'!', 63}, {0xFF, 56},
    };
    // The comparison is modulo 64, so a returned value may lie above 63 and still match in its low
    // six bits. A negative one would fail, because % keeps the sign.
    for (const auto &c : cases)
        EXPECT_EQ(base64DigitValue(c.ch) % 64, c.value) << c.ch;
}

// A byte that is no hex digit gives 0, just as '0' does, so a caller cannot tell the two apart.
// 0xC1 is 'A' with its top bit set and must not pass for 10.
TEST(MimeDigits, HexValue) {
    const struct {
        int ch, value;
    } cases[] = {{'0', 0},  {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10},
                 {'f', 15}, {'G', 0}, {'g', 0},  {' ', 0},  {0xC1, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(hexValue(c.ch), c.value) << c.ch;
}

TEST(MimeHeaderTable, TheEncoderModeChoosesTheHeader) {
    const struct {
        int mode;
        const char *header;
    } cases[] = {
        {MODE_EUC, "=?EUC-JP?B?"},        {MODE_SJIS, "=?SHIFT_JIS?B?"},
        {MODE_LATIN1, "=?ISO-8859-1?Q?"}, {MODE_X0208, "=?ISO-2022-JP?B?"},
        {MODE_KANA, "=?ISO-2022-JP?Q?"},  {MODE_UTF8, "=?UTF-8?B?"},
        {MODE_ASCII, "=?US-ASCII?Q?"},    {MODE_X0212, "=?ISO-2022-JP-2?B?"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(mimeHeaderForMode(c.mode).text, c.header) << c.mode;
    for (const MimeHeader &row : mimeHeaderTable) {
        const std::string text = row.text;
        // The letter before the final ? must be the row's own method: a header ending in B? needs
        // method 'B'.
        EXPECT_EQ(text.substr(text.size() - 2), std::string(1, static_cast<char>(row.method)) + "?")
            << text;
    }
}

TEST(MimeRing, PushBackKeepsWholeValues) {
    Converter cv(Options{});
    EXPECT_EQ(mimeUngetByte(cv, END_OF_INPUT, nullptr), END_OF_INPUT);
    // The value pushed back last is read first. 0x3042 does not fit in a byte, so the ring has to
    // hold whole ints.
    EXPECT_EQ(mimeUngetByte(cv, UCS_FLAG | 0x3042, nullptr), UCS_FLAG | 0x3042);
    EXPECT_EQ(mimeGetByte(cv, nullptr), UCS_FLAG | 0x3042);
    EXPECT_EQ(mimeGetByte(cv, nullptr), END_OF_INPUT);
}

TEST(MimeRing, PositionsWrapInsideTheRing) {
    Converter cv(Options{});
    MimeDecodeState &d = *cv.mimeDecode;
    // Starting two below the 32-bit overflow, the four values take positions 0xFFFFFFFE,
    // 0xFFFFFFFF, 0 and 1, which leaves the read position at 2.
    d.mimeRingRead = d.mimeRingWrite = 0xFFFFFFFEu;
    for (int value : {'a', 'b', 'c', 'd'})
        mimeRingPut(d, value);
    for (int value : {'a', 'b', 'c', 'd'})
        EXPECT_EQ(mimeGetByte(cv, nullptr), value);
    EXPECT_EQ(d.mimeRingRead, 2u);
}

TEST(MimeRing, AFullRingRefusesAPushBack) {
    Converter cv(Options{});
    for (unsigned i = 0; i < MIME_RING_SIZE; ++i)
        mimeRingPut(*cv.mimeDecode, static_cast<int>(i & 0x7F));
    // A push back that moved the read position before refusing would show up in the read below.
    EXPECT_EQ(mimeUngetByte(cv, 'x', nullptr), PUSH_BACK_REFUSED);
    EXPECT_EQ(mimeGetByte(cv, nullptr), 0) << "the first value is still there";
}

} // namespace
