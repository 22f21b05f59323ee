// The lane's decoders: for each input code, a reader of one whole unit
// that hands on the pair the per-character decoder would, or stops, and the
// unit's address in the composed tables. Kept to the plain units the lane
// may take; the per-character decoder takes everything else.
// Private to the lane: included by bulk_lane.cpp alone.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "codes/codes.h"
#include "engine/engine.h"
#include "filters/filters.h"

namespace ucv {
namespace {

// The pass kind of a character as a decoder hands it.
inline unsigned passKind(int lead, int trail) {
    if (lead == LEAD_ASCII) {
        if (hasUcsFlag(trail)) return PASS_UCS;
        if (trail == CR || trail == LF) return PASS_LINE_END;
        return inRange(trail, 0x20, 0x7E) ? PASS_ASCII : PASS_CONTROL;
    }
    if (lead == LEAD_KANA) return PASS_KANA;
    if (isX0212Lead(lead)) return PASS_X0212;
    return lead == 0x21 || lead == 0x23 ? PASS_X0208_SYMBOL : PASS_X0208;
}

// ---------------------------------------------------------------------------
// Decoders: each reads one character at p (p < end, *p >= 0x80 for the byte
// codes) and returns the bytes it took, with the pair decoded, or 0 to stop.
// ---------------------------------------------------------------------------
// Composed cells of the byte codes, by the first two bytes of a unit, the
// first from 0x80 up: rows of 256 by the first byte. A unit of one byte (a
// Shift_JIS katakana) has the same cell whatever byte follows it.
struct BytePairCells {
    static constexpr int ROWS = 0x80;
    static constexpr int ROW_CELLS = 0x100;
    static constexpr bool ASCII_CELLS = false; // no unit of these is ASCII
    static int pairIndex(const unsigned char *p, const unsigned char *end) {
        if (p + 1 >= end) return -1;
        return (p[0] - 0x80) << 8 | p[1];
    }
    static int cellBytes(int index, unsigned char *bytes) {
        bytes[0] = static_cast<unsigned char>(0x80 + (index >> 8));
        bytes[1] = static_cast<unsigned char>(index & 0xFF);
        return 2;
    }
};

// Each decoder's kanaCode: the code | 0x80 of the half-width katakana
// whose unit (KANA_BYTES long) lies completely at p, or a byte that is
// none (below 0xA1 or above 0xDF; 0 where p has no such unit).
struct EucLane : BytePairCells {
    static constexpr int COMPOSED_INDEX = 0;
    static constexpr int KANA_BYTES = 2;
    // Where a katakana unit that ends at q would start, in what the lane
    // took from start; null where none can. kanaCode tells whether it is
    // one (SS2 is never a trail byte).
    static const unsigned char *kanaBefore(const unsigned char *start, const unsigned char *q) {
        return q - start >= 2 ? q - 2 : nullptr;
    }
    static int kanaCode(const unsigned char *p, const unsigned char *end) {
        return end - p >= 2 && p[0] == SS2 ? p[1] : 0;
    }
    static int cellIndex(const unsigned char *p, const unsigned char *end, int &taken) {
        taken = 2;
        return pairIndex(p, end);
    }
    static int next(const unsigned char *p, const unsigned char *end, int &lead, int &trail) {
        if (end - p < 2 || !isEucByte(p[1])) return 0;
        if (isEucByte(p[0])) {
            lead = p[0] & 0x7F;
            trail = p[1] & 0x7F;
            return 2;
        }
        if (p[0] != SS2 || !isKanaByte(p[1])) return 0; // SS3, or no character
        lead = LEAD_KANA;
        trail = p[1] & 0x7F;
        return 2;
    }
};

// The bytes a Shift_JIS unit takes by its first byte, for the cells' sake:
// one for a half-width katakana, two otherwise.
struct SjisUnitBytes {
    unsigned char count[256];
};
constexpr SjisUnitBytes makeSjisUnitBytes() {
    SjisUnitBytes bytes{};
    for (int b = 0; b < 256; ++b)
        bytes.count[b] = isKanaByte(b) ? 1 : 2;
    return bytes;
}
constexpr SjisUnitBytes sjisUnitBytes = makeSjisUnitBytes();

// Bytes that may start a Shift_JIS pair: every other byte ends a unit,
// as a unit of its own or as a trail byte.
inline bool mayStartSjisPair(int b) {
    return b >= 0x80 && !isKanaByte(b);
}

struct SjisLane : BytePairCells {
    static constexpr int COMPOSED_INDEX = 1;
    static constexpr int KANA_BYTES = 1;
    // A trail byte may look like a katakana, so whether the last byte before
    // q is a unit of its own is found from the last byte before it that
    // must end a unit (or from start): from there the bytes that may start
    // a pair pair off. Example: in 41 88 9F B6, 88 9F is a pair and B6 a
    // katakana; in 41 88 B6, B6 is the trail byte of a pair.
    static const unsigned char *kanaBefore(const unsigned char *start, const unsigned char *q) {
        if (q == start || !isKanaByte(q[-1])) return nullptr;
        const unsigned char *const last = q - 1;
        const unsigned char *r = last;
        while (r > start && mayStartSjisPair(r[-1]))
            --r;
        return (last - r) % 2 == 0 ? last : nullptr;
    }
    static int kanaCode(const unsigned char *p, const unsigned char *end) {
        return p < end ? p[0] : 0;
    }
    static int cellIndex(const unsigned char *p, const unsigned char *end, int &taken) {
        taken = sjisUnitBytes.count[p[0]];
        return pairIndex(p, end);
    }
    static int next(const unsigned char *p, const unsigned char *end, int &lead, int &trail) {
        const int s1 = p[0];
        if (isKanaByte(s1)) {
            lead = LEAD_KANA;
            trail = s1 & 0x7F;
            return 1;
        }
        // Lead bytes whose pairs go through the arithmetic alone: no cp932
        // table and no user area applies to them.
        if (end - p < 2 || !(inRange(s1, 0x81, 0x9F) || inRange(s1, 0xE0, 0xEF))) return 0;
        const int s2 = p[1];
        if (!isSjisTrailByte(s2)) return 0;
        sjisPairArithmetic(s1, s2, lead, trail);
        return 2;
    }
};

// Composed cells by code point, rows of 64.
constexpr int CODE_POINT_ROWS = 0x10000 / 64;

// UTF-8 cells: a row of 64 per code point row, and a 65th cell, always
// stop, that a last byte which is no continuation byte addresses.
constexpr int UTF8_ROW_CELLS = 65;
constexpr int UTF8_NO_CELL = 64;

// The row of the code point a three-byte UTF-8 sequence begins with, by the
// low bits of its first byte and its second byte; row 0, which has no
// cells but stop (its code points are ASCII), where that second byte cannot
// follow the first.
struct Utf8ThreeByteRows {
    std::int16_t row[16 * 256];
};
constexpr Utf8ThreeByteRows makeUtf8ThreeByteRows() {
    Utf8ThreeByteRows rows{};
    for (int low = 0; low < 16; ++low)
        for (int b2 = 0; b2 < 256; ++b2)
            rows.row[low << 8 | b2] =
                static_cast<std::int16_t>(inRange(b2, utf8LeadRule(0xE0 | low).secondFirst,
                                                  utf8LeadRule(0xE0 | low).secondLast)
                                              ? low << 6 | (b2 & 0x3F)
                                              : 0);
    return rows;
}
constexpr Utf8ThreeByteRows utf8ThreeByteRows = makeUtf8ThreeByteRows();

// The cell of a UTF-8 sequence's last byte within its row.
struct Utf8LastByteCells {
    unsigned char cell[256];
};
constexpr Utf8LastByteCells makeUtf8LastByteCells() {
    Utf8LastByteCells cells{};
    for (int b = 0; b < 256; ++b)
        cells.cell[b] = static_cast<unsigned char>(isUtf8Continuation(b) ? b & 0x3F : UTF8_NO_CELL);
    return cells;
}
constexpr Utf8LastByteCells utf8LastByteCells = makeUtf8LastByteCells();

struct Utf8Lane {
    static constexpr int ROWS = CODE_POINT_ROWS;
    static constexpr int ROW_CELLS = UTF8_ROW_CELLS;
    static constexpr bool ASCII_CELLS = false;
    static constexpr int COMPOSED_INDEX = 2;
    static constexpr int KANA_BYTES = 3;
    // As in EUC-JP: a lead byte is never a continuation byte.
    static const unsigned char *kanaBefore(const unsigned char *start, const unsigned char *q) {
        return q - start >= 3 ? q - 3 : nullptr;
    }
    // U+FF61-FF9F: EF BD A1-BF and EF BE 80-9F.
    static int kanaCode(const unsigned char *p, const unsigned char *end) {
        if (end - p < 3 || p[0] != 0xEF) return 0;
        if (p[1] == 0xBD) return p[2] >= 0xA1 && p[2] <= 0xBF ? p[2] : 0;
        if (p[1] == 0xBE) return p[2] >= 0x80 && p[2] <= 0x9F ? p[2] + 0x40 : 0;
        return 0;
    }
    static int next(const unsigned char *p, const unsigned char *end, int &lead, int &trail) {
        const int b1 = p[0];
        const Utf8Lead &rule = utf8LeadTable.rule[b1];
        if (rule.trails == 0 || rule.trails == 3 || end - p <= rule.trails) return 0;
        const int b2 = p[1];
        if (b2 < rule.secondFirst || b2 > rule.secondLast) return 0;
        if (rule.trails == 1) {
            utf8PairToJis(b1, b2, lead, trail);
        } else {
            const int b3 = p[2];
            if (!isUtf8Continuation(b3)) return 0;
            if (b1 == 0xEF && b2 == 0xBB && b3 == 0xBF) return 0; // a byte-order mark
            utf8TripleToJis(b1, b2, b3, lead, trail);
        }
        return 1 + rule.trails;
    }
    // The code point of a well-formed sequence of two or three bytes, or of
    // a stop cell where the sequence is ill-formed.
    static int cellIndex(const unsigned char *p, const unsigned char *end, int &taken) {
        const int b1 = p[0];
        if (static_cast<unsigned>(b1 - 0xE0) < 16 && end - p >= 3) {
            taken = 3;
            const int row = utf8ThreeByteRows.row[(b1 - 0xE0) << 8 | p[1]];
            return row * UTF8_ROW_CELLS + utf8LastByteCells.cell[p[2]];
        }
        const Utf8Lead &rule = utf8LeadTable.rule[b1];
        if (rule.trails != 1 || end - p < 2) return -1;
        const int b2 = p[1];
        if (b2 < rule.secondFirst || b2 > rule.secondLast) return -1;
        taken = 2;
        return (b1 & 0x1F) * UTF8_ROW_CELLS + (b2 & 0x3F);
    }
    static int cellBytes(int index, unsigned char *bytes) {
        const int cell = index % UTF8_ROW_CELLS;
        const int u = (index / UTF8_ROW_CELLS) << 6 | cell;
        if (cell == UTF8_NO_CELL || !inRange(u, 0x80, 0xFFFF)) return 0;
        return writeUtf8(u, bytes); // two bytes or three
    }
};

// One 16-bit unit, not a surrogate and not read as a byte-order mark.
template <bool Little> struct Utf16Lane {
    static constexpr int ROWS = CODE_POINT_ROWS;
    static constexpr int ROW_CELLS = 64;
    static constexpr bool ASCII_CELLS = true;
    static constexpr int COMPOSED_INDEX = Little ? 4 : 3;
    static constexpr int KANA_BYTES = 2;
    static constexpr bool LITTLE = Little;
    static const unsigned char *kanaBefore(const unsigned char *start, const unsigned char *q) {
        return q - start >= 2 ? q - 2 : nullptr; // the lane takes units of two bytes only
    }
    static int kanaCode(const unsigned char *p, const unsigned char *end) {
        if (end - p < 2) return 0;
        const int unit = Little ? (p[1] << 8 | p[0]) : (p[0] << 8 | p[1]);
        return unit >= 0xFF61 && unit <= 0xFF9F ? unit - 0xFEC0 : 0;
    }
    static int next(const unsigned char *p, const unsigned char *end, int &lead, int &trail) {
        if (end - p < 2) return 0;
        const int b1 = p[0];
        const int b2 = p[1];
        if ((b1 == 0xFE && b2 == 0xFF) || (b1 == 0xFF && b2 == 0xFE)) return 0;
        const int unit = Little ? (b2 << 8 | b1) : (b1 << 8 | b2);
        if (inRange(unit, 0xD800, 0xDFFF)) return 0;
        bmpToJis(unit, lead, trail);
        return 2;
    }
    // Cells by unit.
    static int cellIndex(const unsigned char *p, const unsigned char *end, int &taken) {
        if (end - p < 2) return -1;
        taken = 2;
        return unitAt(p);
    }
    // The unit at p, two bytes there: one load, and a byte swap where the
    // order is not the machine's.
    static int unitAt(const unsigned char *p) {
        std::uint16_t unit;
        std::memcpy(&unit, p, sizeof unit);
        if ((std::endian::native == std::endian::little) != Little)
            unit = static_cast<std::uint16_t>(unit << 8 | unit >> 8);
        return unit;
    }
    static int cellBytes(int unit, unsigned char *bytes) {
        bytes[Little ? 1 : 0] = static_cast<unsigned char>(unit >> 8);
        bytes[Little ? 0 : 1] = static_cast<unsigned char>(unit & 0xFF);
        return 2;
    }
};

} // namespace
} // namespace ucv
