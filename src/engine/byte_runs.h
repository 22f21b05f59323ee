// Where a run of bytes of one class ends: ASCII (below 0x80), 8-bit (from
// 0x80 up) or Shift_JIS half-width katakana (0xA1-0xDF). The span
// detection walks text whose runs are a few bytes long; a byte loop
// mispredicts its exit at nearly every run, so the classes are tested
// sixteen bytes at a time with SSE2 (always there on x86-64), or eight at a
// time in a 64-bit word elsewhere, and the run's end is the first byte
// outside the class in the block. Both forms are compiled everywhere, so
// that the tests compare them. Private to the engine.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ucv {
namespace {

enum class ByteClass { ASCII, EIGHT_BIT, KANA };

template <ByteClass Class> constexpr bool inByteClass(int b) {
    if constexpr (Class == ByteClass::ASCII) return b < 0x80;
    if constexpr (Class == ByteClass::EIGHT_BIT) return b >= 0x80;
    return b >= 0xA1 && b <= 0xDF;
}

// The high bit of each byte of w that is outside the class. A katakana
// byte is 0xA1-0xDF: with the high bit turned over, 0x21-0x5F, which the
// sum and difference below tell per byte without a carry into the next
// (every term stays below 0x100).
template <ByteClass Class> constexpr std::uint64_t outsideClass(std::uint64_t w) {
    constexpr std::uint64_t EVERY = 0x0101010101010101u, HIGH = 0x8080808080808080u;
    if constexpr (Class == ByteClass::ASCII) return w & HIGH;
    if constexpr (Class == ByteClass::EIGHT_BIT) return ~w & HIGH;
    const std::uint64_t x = w ^ HIGH, low = x & ~HIGH;
    const std::uint64_t inside = (EVERY * (127 + 0x60) - low) & ~x & (low + EVERY * (127 - 0x20));
    return ~inside & HIGH;
}

// The bytes from p up to readable may be read, end among them; those from
// end on count as outside the class, so a run that ends before end in
// the text costs no byte loop. Eight bytes at a time, then one by one.
template <ByteClass Class>
inline const unsigned char *byteRunEndByWords(const unsigned char *p, const unsigned char *end,
                                              const unsigned char *readable) {
    constexpr bool LITTLE = std::endian::native == std::endian::little;
    while (readable - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        std::uint64_t outside = outsideClass<Class>(w);
        if (end - p < 8) {
            const int past = static_cast<int>(end - p) * 8; // bits of the bytes before end
            outside |= LITTLE ? ~std::uint64_t{0} << past : ~std::uint64_t{0} >> past;
        }
        // The first byte in memory is the word's lowest on little-endian
        // processors, its highest on big-endian ones.
        if (outside != 0)
            return p + (LITTLE ? std::countr_zero(outside) : std::countl_zero(outside)) / 8;
        p += 8;
    }
    while (p < end && inByteClass<Class>(*p))
        ++p;
    return p;
}

#if defined(__SSE2__)
// Sixteen bytes at a time, as signed bytes: ASCII is from 0 up, 8-bit
// below 0, and a katakana byte -95 to -33. The bits of the bytes from end
// on are set above the block's, so that a block wholly inside the class
// before end gives 16.
template <ByteClass Class>
inline const unsigned char *byteRunEndByVectors(const unsigned char *p, const unsigned char *end,
                                                const unsigned char *readable) {
    while (readable - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i inside;
        if constexpr (Class == ByteClass::ASCII)
            inside = _mm_cmpgt_epi8(v, _mm_set1_epi8(-1));
        else if constexpr (Class == ByteClass::EIGHT_BIT)
            inside = _mm_cmplt_epi8(v, _mm_setzero_si128());
        else
            inside = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-96)),
                                   _mm_cmplt_epi8(v, _mm_set1_epi8(-32)));
        const auto before = static_cast<unsigned>(std::min<std::ptrdiff_t>(end - p, 16));
        const unsigned outside =
            (~static_cast<unsigned>(_mm_movemask_epi8(inside)) & 0xFFFFu) | ~0u << before;
        const int taken = std::countr_zero(outside);
        if (taken < 16) return p + taken;
        p += 16;
    }
    return byteRunEndByWords<Class>(p, end, readable);
}
#endif

// The end of the run of bytes of the class at p (p itself where *p is
// outside it, or end); bytes up to readable (at least end) may be read.
template <ByteClass Class>
inline const unsigned char *byteRunEnd(const unsigned char *p, const unsigned char *end,
                                       const unsigned char *readable) {
#if defined(__SSE2__)
    return byteRunEndByVectors<Class>(p, end, readable);
#else
    return byteRunEndByWords<Class>(p, end, readable);
#endif
}

} // namespace
} // namespace ucv
