// Shift_JIS <-> JIS conversion and the Shift_JIS decoder: the arithmetic on
// the edges of the code space, the cp932 replacements of the IBM extension
// codes, the user area with and without JIS X 0212, and the round trip of
// the arithmetic over every lead and trail byte.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "codes/codes.h"
#include "engine/engine.h"

namespace {

using ucv::END_OF_INPUT;
using ucv::LEAD_ASCII;
using ucv::LEAD_KANA;
using ucv::UCS_FLAG;

std::vector<std::pair<int, int>> captured;
void capturePair(ucv::Converter &, int lead, int trail) {
    captured.emplace_back(lead, trail);
}

ucv::Options sjisOptions(int cp932Input, int x0212Enabled) {
    ucv::Options options;
    options.cp932Input = cp932Input;
    options.x0212Enabled = x0212Enabled;
    return options;
}

struct SjisCase {
    int s1, s2, cp932Input, x0212Enabled, lead, trail;
};

TEST(SjisToJis, Cases) {
    const SjisCase cases[] = {
        {0x81, 0x40, 1, 0, 0x21, 0x21}, // first code
        {0x81, 0x7E, 1, 0, 0x21, 0x5F}, // last trail below the gap at 0x7F
        {0x81, 0x80, 1, 0, 0x21, 0x60}, // first trail above the gap
        {0x81, 0x9E, 1, 0, 0x21, 0x7E}, // last cell of the odd row
        {0x9F, 0xFC, 1, 0, 0x5E, 0x7E}, // last code below the gap in lead bytes
        {0xE0, 0x40, 1, 0, 0x5F, 0x21}, // first code above it
        {0xEF, 0xFC, 1, 0, 0x7E, 0x7E},
        {0x88, 0x9F, 1, 0, 0x30, 0x21},
        {0xF0, 0x40, 1, 1, 0x75, 0x21}, // user area -> JIS X 0208 row 85
        {0xF4, 0xFC, 1, 1, 0x7E, 0x7E},
        {0xF5, 0x40, 1, 1, 0x8FF5, 0x21}, // user area -> JIS X 0212 row 85
        {0xF9, 0xFC, 1, 1, 0x8FFE, 0x7E},
        {0xF0, 0x40, 1, 0, 0x7F, 0x21}, // without JIS X 0212: out of range
        {0xF9, 0xFC, 0, 0, 0x92, 0x7E},
        {0xFA, 0x40, 1, 0, 0x7C, 0x71}, // via 0xEEEF
        {0xFA, 0x40, 1, 1, 0x7C, 0x71}, // cp932 replacement wins over JIS X 0212
        {0xFA, 0x40, 0, 1, 0x8FF3, 0x73},
        {0xFA, 0x40, 0, 0, 0x93, 0x21},
        {0xFA, 0x4C, 0, 1, 0x8FF4, 0x21}, // the 106 leftovers run on from 0x7373
        {0xFA, 0x53, 0, 1, 0x8FF4, 0x28},
        {0xFA, 0x56, 0, 1, 0x8FF4, 0x29},
        {0xFC, 0x4B, 0, 1, 0x8FF4, 0x7E},
        {0xFA, 0x55, 0, 1, 0x8FA2, 0x43},
        {0xFA, 0x54, 0, 1, 0x22, 0x4C}, // JIS X 0208 cells of the IBM table
        {0xFA, 0x5B, 0, 1, 0x22, 0x68},
        {0xFA, 0x68, 0, 1, 0x8FB0, 0x29},
        {0xFA, 0x54, 1, 0, 0x22, 0x4C}, // via 0x81CA
        {0xFA, 0x5B, 1, 0, 0x22, 0x68}, // via 0x81E6
        {0xFA, 0x4A, 1, 0, 0x2D, 0x35}, // via row 13, 0x8754
        {0xFA, 0x5C, 1, 0, 0x79, 0x21}, // via 0xED40, row 89
        {0xFC, 0x4B, 1, 0, 0x7C, 0x6E}, // via 0xEEEC
        {0xFC, 0x4C, 1, 1, 0x97, 0x2D}, // undefined IBM code: arithmetic
        {0xFA, 0x7F, 1, 1, 0x93, 0x60}, // trail 0x7F has no cell
        {0xFA, 0x3F, 1, 1, 0x93, 0x20}, // nor a trail below the table
        {0xFA, 0xFD, 1, 1, 0x94, 0x7F}, // nor one above it
    };
    for (const auto &c : cases) {
        const ucv::Options options = sjisOptions(c.cp932Input, c.x0212Enabled);
        int lead = -99, trail = -99;
        EXPECT_EQ(ucv::sjisToJis(options, c.s1, c.s2, &lead, &trail), 0);
        EXPECT_EQ(std::make_pair(lead, trail), std::make_pair(c.lead, c.trail))
            << std::hex << c.s1 << " " << c.s2 << " cp932=" << c.cp932Input
            << " x0212=" << c.x0212Enabled;
    }
}

TEST(SjisToJis, StoresOnlyTheHalvesAsked) {
    const ucv::Options options = sjisOptions(1, 0);
    int lead = -99, trail = -99;
    ucv::sjisToJis(options, 0x88, 0x9F, &lead, nullptr);
    ucv::sjisToJis(options, 0x88, 0x9F, nullptr, &trail);
    EXPECT_EQ(lead, 0x30);
    EXPECT_EQ(trail, 0x21);
    EXPECT_EQ(ucv::sjisToJis(options, 0xFA, 0x40, nullptr, nullptr), 0);
}

TEST(UserAreaRow, Cases) {
    const std::pair<int, int> cases[] = {
        {0x21, 0x21},   {0x7E, 0x7E},   {0x7F, 0x75}, {0x88, 0x7E},
        {0x89, 0x8FF5}, {0x92, 0x8FFE}, {0x93, 0x93}, {0x98, 0x98},
    };
    for (auto [row, expected] : cases)
        EXPECT_EQ(ucv::userAreaRow(row), expected) << std::hex << row;
}

struct JisCase {
    int lead, trail, status, s1, s2;
};

TEST(JisToSjis, Cases) {
    const JisCase cases[] = {
        {0x21, 0x21, 0, 0x81, 0x40},
        {0x21, 0x5F, 0, 0x81, 0x7E},
        {0x21, 0x60, 0, 0x81, 0x80},
        {0x22, 0x21, 0, 0x81, 0x9F},
        {0x30, 0x21, 0, 0x88, 0x9F},
        {0x5E, 0x7E, 0, 0x9F, 0xFC},
        {0x5F, 0x21, 0, 0xE0, 0x40},
        {0x7E, 0x7E, 0, 0xEF, 0xFC},
        {0x75, 0x21, 0, 0xEB, 0x40},   // JIS X 0208 row 85: plain arithmetic
        {0x20, 0x21, 0, 0x80, 0x9F},   // no range check
        {0x8FF5, 0x21, 0, 0xF5, 0x40}, // JIS X 0212 rows 85-94: user area
        {0x8F75, 0x21, 0, 0xF5, 0x40}, // the row byte may come without bit 7
        {0x8FFE, 0x7E, 0, 0xF9, 0xFC},
        {0x8F22, 0x37, 1, -99, -99}, // JIS X 0212 without Shift_JIS code
        {0x8F21, 0x21, 1, -99, -99},
        {0x8F74, 0x7F, 1, -99, -99},   // cell outside the table row
        {0x8FB0, 0x29, 0, 0xFA, 0x68}, // IBM extension code
        {0x8F30, 0x29, 0, 0xFA, 0x68},
        {0x8F30, 0xA9, 0, 0xFA, 0x68}, // the cell byte may come with bit 7
        {0x8FF3, 0x73, 0, 0xFA, 0x40},
        {0x8FF4, 0x7E, 0, 0xFC, 0x4B},
        {0x8FA2, 0x43, 0, 0xFA, 0x55},
    };
    for (const auto &c : cases) {
        int s1 = -99, s2 = -99;
        EXPECT_EQ(ucv::jisToSjis(c.lead, c.trail, &s1, &s2), c.status)
            << std::hex << c.lead << " " << c.trail;
        EXPECT_EQ(std::make_pair(s1, s2), std::make_pair(c.s1, c.s2))
            << std::hex << c.lead << " " << c.trail;
    }
    EXPECT_EQ(ucv::jisToSjis(0x30, 0x21, nullptr, nullptr), 0);
}

// Every lead byte with every trail byte (0x7F aside) comes back from the
// arithmetic unchanged. With JIS X 0212 enabled so do the IBM extension
// codes (except the two that are JIS X 0208 characters) and the user area
// 0xF5-0xF9, while 0xF0-0xF4 become JIS X 0208 rows 85-94 and come back
// on their arithmetic lead bytes 0xEB-0xEF.
TEST(SjisToJis, RoundTripsThroughJisToSjis) {
    for (int x0212 = 0; x0212 <= 1; ++x0212) {
        const ucv::Options options = sjisOptions(0, x0212);
        int failures = 0;
        for (int s1 = 0x81; s1 <= 0xFC; ++s1) {
            if (s1 >= 0xA0 && s1 <= 0xDF) continue;
            for (int s2 = 0x40; s2 <= 0xFC; ++s2) {
                if (s2 == 0x7F) continue;
                if (x0212 && s1 == 0xFA && (s2 == 0x54 || s2 == 0x5B)) continue;
                int lead, trail, b1 = -1, b2 = -1;
                ucv::sjisToJis(options, s1, s2, &lead, &trail);
                int status = ucv::jisToSjis(lead, trail, &b1, &b2);
                int back = (x0212 && s1 >= 0xF0 && s1 <= 0xF4) ? s1 - 5 : s1;
                if ((status != 0 || b1 != back || b2 != s2) && ++failures <= 5)
                    ADD_FAILURE() << std::hex << s1 << " " << s2 << " -> " << lead << " " << trail
                                  << " -> " << b1 << " " << b2 << " x0212=" << x0212;
            }
        }
        EXPECT_EQ(failures, 0);
    }
}

struct DecodeCase {
    int c1, c2, cp932Input, lead, trail;
};

TEST(DecodeSjis, PassesPairsToCharOut) {
    const DecodeCase cases[] = {
        {LEAD_KANA, 0xB1, 1, LEAD_KANA, 0x31},
        {LEAD_KANA, 0x31, 1, LEAD_KANA, 0x31},
        {LEAD_ASCII, 'A', 1, LEAD_ASCII, 'A'},
        {LEAD_ASCII, 0x20AC | UCS_FLAG, 1, LEAD_ASCII, 0x20AC | UCS_FLAG},
        {END_OF_INPUT, 0, 1, END_OF_INPUT, 0},
        {0x1F, 0x40, 1, 0x1F, 0x40}, // a small lead value passes as it is
        {0x88, 0x9F, 1, 0x30, 0x21},
        {0xFA, 0x40, 1, 0x7C, 0x71},
    };
    for (const auto &c : cases) {
        ucv::Converter cv(sjisOptions(c.cp932Input, 0));
        captured.clear();
        cv.pipeline.charOut = capturePair;
        EXPECT_EQ(ucv::decodeSjis(cv, c.c1, c.c2, 0), 0);
        const std::vector<std::pair<int, int>> expected = {{c.lead, c.trail}};
        EXPECT_EQ(captured, expected) << std::hex << c.c1 << " " << c.c2;
    }
}

// A pair that is no character gives nothing, and its second byte goes back
// to the loop.
TEST(DecodeSjis, HandsBackTheSecondByteOfAnIllFormedPair) {
    const DecodeCase cases[] = {
        {0xFA, 0x40, 0, 0, 0}, // no IBM lead without cp932 input
        {0xF0, 0x40, 1, 0, 0}, // no user area without JIS X 0212
        {0x81, 0x20, 1, 0, 0},       {0x81, 0x7F, 1, 0, 0}, {0x81, 0xFD, 1, 0, 0},
        {0x80, 0x40, 1, 0, 0},       {0xA0, 0x40, 1, 0, 0}, {0xFD, 0x40, 1, 0, 0},
        {LEAD_ASCII, 0x88, 1, 0, 0}, // an 8-bit byte handed on alone
    };
    for (const auto &c : cases) {
        ucv::Converter cv(sjisOptions(c.cp932Input, 0));
        captured.clear();
        cv.pipeline.charOut = capturePair;
        EXPECT_EQ(ucv::decodeSjis(cv, c.c1, c.c2, 0), ucv::DECODE_AGAIN)
            << std::hex << c.c1 << " " << c.c2;
        EXPECT_TRUE(captured.empty()) << std::hex << c.c1 << " " << c.c2;
    }
}

} // namespace
