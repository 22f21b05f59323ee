// Where a run of ASCII, 8-bit or half-width katakana bytes ends, by words
// and (where the processor has them) by vectors, against a byte loop: at
// every start and end in text that mixes the classes, with bytes past the
// end that belong to the class, and at the class boundaries.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/byte_runs.h"

namespace {

using ucv::ByteClass;

template <ByteClass Class>
const unsigned char *byByte(const unsigned char *p, const unsigned char *end) {
    while (p != end && ucv::inByteClass<Class>(*p))
        ++p;
    return p;
}

template <ByteClass Class> void expectEveryRunEnd(const std::vector<unsigned char> &text) {
    const unsigned char *const base = text.data(), *const limit = base + text.size();
    for (std::size_t start = 0; start <= text.size(); ++start)
        for (std::size_t end = start; end <= text.size() && end <= start + 40; ++end) {
            const unsigned char *p = base + start, *e = base + end;
            const unsigned char *const expected = byByte<Class>(p, e);
            ASSERT_EQ(ucv::byteRunEndByWords<Class>(p, e, limit), expected) << start << ' ' << end;
#if defined(__SSE2__)
            ASSERT_EQ(ucv::byteRunEndByVectors<Class>(p, e, limit), expected)
                << start << ' ' << end;
#endif
            ASSERT_EQ(ucv::byteRunEnd<Class>(p, e, e), expected) << start << ' ' << end;
        }
}

TEST(ByteRuns, EndsWhereAByteLoopEnds) {
    // Runs of every length of each class, and the bytes around the
    // katakana range (0xA0, 0xA1, 0xDF, 0xE0), the high bit (0x7F, 0x80).
    std::mt19937 random(3);
    const unsigned char edges[] = {0x00, 0x7F, 0x80, 0xA0, 0xA1, 0xBF, 0xDF, 0xE0, 0xFF};
    std::vector<unsigned char> text;
    while (text.size() < 600) {
        const auto kind = random() % 4, length = random() % 20;
        for (std::size_t k = 0; k < length; ++k) {
            unsigned char b;
            switch (kind) {
            case 0: b = static_cast<unsigned char>(random() % 0x80); break;
            case 1: b = static_cast<unsigned char>(0xA1 + random() % 0x3F); break;
            case 2: b = static_cast<unsigned char>(0x80 + random() % 0x80); break;
            default: b = edges[random() % std::size(edges)]; break;
            }
            text.push_back(b);
        }
    }
    expectEveryRunEnd<ByteClass::ASCII>(text);
    expectEveryRunEnd<ByteClass::EIGHT_BIT>(text);
    expectEveryRunEnd<ByteClass::KANA>(text);
}

TEST(ByteRuns, KatakanaRangeExactly) {
    for (int b = 0; b < 0x100; ++b) {
        // The byte alone, and as the ninth of eight katakana, so that the
        // word and vector tests decide it.
        std::vector<unsigned char> text(20, 0xB1);
        text[8] = static_cast<unsigned char>(b);
        const bool kana = b >= 0xA1 && b <= 0xDF;
        const unsigned char *p = text.data(), *end = p + text.size();
        EXPECT_EQ(ucv::byteRunEndByWords<ByteClass::KANA>(p, end, end) - p, kana ? 20 : 8) << b;
        EXPECT_EQ(ucv::byteRunEnd<ByteClass::KANA>(p, end, end) - p, kana ? 20 : 8) << b;
    }
}

} // namespace
