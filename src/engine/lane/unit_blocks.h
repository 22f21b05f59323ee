// UTF-16 units in blocks, for the unit loop where the encoder composes:
// eight units a round from their cells, and with SSE2 runs of ASCII
// narrowed sixteen units at a time. Both take exactly what the loop would
// take unit by unit from the same cells, and stop before a unit they are
// not sure of, which the loop then takes as ever.
// Private to the lane: included by lane_loops.h alone.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/engine.h"
#include "engine/lane/composed_tables.h"

namespace ucv {
namespace {

constexpr int UNIT_BLOCK = 8;

// ---------------------------------------------------------------------------
// ASCII runs with SSE2. Real text switches script every few characters, and
// a narrowing tried at each switch is mispredicted at each, which costs
// more than it saves (the benchmark's dictionaries ran as fast or slower
// with it); so a call narrows only where its input starts with a stretch of
// ASCII, as logs and source text do, and then after each block of eight
// units that wrote a byte each.
// ---------------------------------------------------------------------------
#if defined(__SSE2__)
#define UCV_UNIT_VECTORS 1

// The ASCII units the narrowing takes: 0x20-0x7E, and TAB, LF and CR where
// their cells write them as they are. Each of those cells is the byte
// itself, left in ASCII mode; usable where every unit 0x20-0x7E has such a
// cell. A control not taken compares with a space, which is taken anyway.
struct AsciiUnits {
    bool usable = false;
    __m128i tab{}, lf{}, cr{};
};

template <class Decode, class Encode>
bool writesItself(const LaneContext<Decode, Encode> &ctx, int u) {
    const unsigned char byte = static_cast<unsigned char>(u);
    return composedCellAt(ctx, *ctx.units, u) ==
           makeCell(&byte, 1, CELL_PLAIN | MODE_ASCII << CELL_MODE_SHIFT);
}

template <class Decode, class Encode>
[[gnu::noinline]] AsciiUnits findAsciiUnits(const LaneContext<Decode, Encode> &ctx) {
    AsciiUnits set;
    for (int u = 0x20; u <= 0x7E; ++u)
        if (!writesItself(ctx, u)) return set;
    const auto takenAs = [&](int u) {
        return _mm_set1_epi8(static_cast<char>(writesItself(ctx, u) ? u : ' '));
    };
    set.tab = takenAs('\t');
    set.lf = takenAs(LF);
    set.cr = takenAs(CR);
    set.usable = true;
    return set;
}

// The first units of a call that tell whether it narrows.
constexpr int ASCII_SAMPLE = 128;

// Whether the ASCII_SAMPLE units at p (in either order) are all below 0x80,
// where there are as many.
inline bool startsWithAscii(const unsigned char *p, const unsigned char *end) {
    if (end - p < 2 * ASCII_SAMPLE) return false;
    __m128i any = _mm_setzero_si128();
    for (int i = 0; i < 2 * ASCII_SAMPLE; i += 16)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
    // Each unit's two bytes, one of them its high byte, the other its low.
    const __m128i high = _mm_and_si128(any, _mm_set1_epi16(static_cast<short>(0xFF80)));
    const __m128i low = _mm_and_si128(any, _mm_set1_epi16(static_cast<short>(0x80FF)));
    const __m128i zero = _mm_setzero_si128();
    return _mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) == 0xFFFF ||
           _mm_movemask_epi8(_mm_cmpeq_epi16(low, zero)) == 0xFFFF;
}

// The sixteen units at p (32 bytes there) narrowed to bytes and stored at
// out (room for 16), and a mask of those the set takes, bit i for unit i.
// Saturation narrows every unit above 0xFF to a byte 0 or 0xFF, which is
// never taken.
template <bool Little>
inline unsigned narrowAscii(const unsigned char *p, unsigned char *out, const AsciiUnits &set) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
    if constexpr (!Little) {
        a = _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8));
        b = _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8));
    }
    const __m128i bytes = _mm_packus_epi16(a, b);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
    // 0x20-0x7E: 0x80-0xDE, that is -128 to -34, after adding 0x60.
    const __m128i printable =
        _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(0x60)), _mm_set1_epi8(-33));
    const __m128i controls =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, set.tab),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, set.lf), _mm_cmpeq_epi8(bytes, set.cr)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(printable, controls)));
}

// A run of ASCII from p: whole rounds of sixteen units on a branch, so that
// each load waits for no mask, then the units in front of the round that
// stopped it. True where it took any.
template <bool Little>
[[gnu::always_inline]] inline bool takeAsciiUnits(const AsciiUnits &set, const unsigned char *&p,
                                                  const unsigned char *end, unsigned char *&out,
                                                  const unsigned char *outLimit) {
    constexpr int ROUND = 16;
    const unsigned char *const start = p;
    while (end - p >= 2 * ROUND && outLimit - out >= ROUND) {
        const unsigned mask = narrowAscii<Little>(p, out, set);
        if (mask != 0xFFFF) {
            const int n = std::countr_one(mask);
            p += 2 * n;
            out += n;
            break;
        }
        p += 2 * ROUND;
        out += ROUND;
    }
    return p != start;
}
#else
struct AsciiUnits {
    bool usable = false;
};
#endif

// Eight units a round, each from its cell, while all eight have one and
// there is room for them: one test for the eight (every cell but stop has
// CELL_PLAIN in its info byte), and no other branch. Narrow: ASCII is
// narrowed after a block that wrote a byte a unit, by ascii.
template <class Decode, bool Narrow>
[[gnu::always_inline]] inline void takeCellBlocks(const ComposedCell *cells,
                                                  const AsciiUnits &ascii, const unsigned char *&p,
                                                  const unsigned char *end, unsigned char *&out,
                                                  const unsigned char *outLimit, int &mode) {
    // Each unit writes three bytes at most: the blocks counted here end
    // before end and leave the last unit's start at outLimit at most, as
    // the loop has it unit by unit, and only a count is checked for each.
    // The mode is the last unit's, read as the blocks stop.
    ComposedCell last = 0;
    for (;;) {
        std::ptrdiff_t blocks =
            std::min((end - p) / (2 * UNIT_BLOCK), (outLimit - out) / (3 * UNIT_BLOCK));
        if (blocks == 0) break;
        ComposedCell cell[UNIT_BLOCK];
        do {
            ComposedCell all = ~ComposedCell{0};
            for (int i = 0; i < UNIT_BLOCK; ++i) {
                cell[i] = cells[Decode::unitAt(p + 2 * i)];
                all &= cell[i];
            }
            if ((cellInfo(all) & CELL_PLAIN) == 0) {
                blocks = -1;
                break;
            }
            [[maybe_unused]] unsigned char *const before = out;
            for (int i = 0; i < UNIT_BLOCK; ++i) {
                std::memcpy(out, &cell[i], sizeof cell[i]);
                out += cellInfo(cell[i]) & 3;
            }
            p += 2 * UNIT_BLOCK;
            last = cell[UNIT_BLOCK - 1];
#if defined(UCV_UNIT_VECTORS)
            // A space's cell stands for the ASCII narrowed: the same mode.
            // The blocks are counted again after it.
            if (Narrow && out - before == UNIT_BLOCK &&
                takeAsciiUnits<Decode::LITTLE>(ascii, p, end, out, outLimit)) {
                last = cells[0x20];
                break;
            }
#else
            static_cast<void>(ascii);
#endif
        } while (--blocks != 0);
        if (blocks < 0) break;
    }
    if (last != 0) mode = cellInfo(last) >> CELL_MODE_SHIFT & 0x0F;
}

} // namespace
} // namespace ucv
