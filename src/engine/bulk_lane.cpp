// The bulk lane: converts runs of plain characters straight from the
// standard source's buffer into the standard sink's buffer, in loops
// specialised for each decoder and encoder, where the per-character path
// would give exactly the same bytes and leave exactly the same state. It
// takes only whole characters that lie completely inside the input buffer
// and stops, taking nothing, before anything else: escape and shift bytes,
// "=" while MIME decoding is on, line ends where a stage or -B2 cares,
// characters a wired filter would change, incomplete or unusual sequences,
// byte-order marks, and whatever an encoder would refuse. The per-character
// path takes that one character, and the lane resumes after it.
//
// Each character is decoded into the lead/trail pair the decoder would hand
// on, checked against what the wired filters pass, and encoded as the
// encoder would write it, from the same tables. Half-width katakana, which
// the width filter widens by default, are widened here from the filter's
// own tables, so that the default settings stay in the lane. Where the
// encoder writes a unit the same way whatever came before, the result of
// all that for each unit is kept in a composed table of the converter's
// own, built from this very code a row at a time as the input needs it,
// and looked up in one step.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "codes/codes.h"
#include "engine/engine.h"
#include "filters/filters.h"
#include "io/io.h"
#include "platform/platform.h"

namespace ucv {

namespace {

// Room for the longest character an encoder writes (an escape sequence and
// a pair); below it the per-character path writes, so that the buffer
// fills and is flushed at the same byte.
constexpr int OUTPUT_ROOM = 8;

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

// A cell of the UTF-8-addressed reverse table as utf8RowLookup reads it;
// false when there is none.
inline bool reverseCell(const UcsRow *level, int size, int b1, int b2, int &lead, int &trail) {
    if (!level || b1 < 0x80 || b1 >= 0x80 + size) return false;
    const UcsRow row = level[b1 - 0x80];
    if (!row || b2 < 0x80 || b2 >= 0x80 + 64) return false;
    const int cell = row[b2 - 0x80];
    if (cell == 0) return false;
    lead = cell >> 8;
    if (cell & 0x8000) lead = X0212_MARK | (lead & 0x7F);
    if (lead == 0x0E) lead = LEAD_KANA;
    trail = cell & 0x7F;
    return true;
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
        if (end - p < 2 || !inRange(p[1], 0xA1, 0xFE)) return 0;
        if (inRange(p[0], 0xA1, 0xFE)) {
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
        if (!(inRange(s2, 0x40, 0x7E) || inRange(s2, 0x80, 0xFC))) return 0;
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
            if (!reverseCell(utf8Lead2Rows, 112, b1, b2, lead, trail))
                setFlagged(((b1 & 0x1F) << 6) | (b2 & 0x3F), lead, trail);
        } else {
            const int b3 = p[2];
            if (!isUtf8Continuation(b3)) return 0;
            if (b1 == 0xEF && b2 == 0xBB && b3 == 0xBF) return 0; // a byte-order mark
            if (!reverseCell(utf8Lead3Rows[b1 - 0x80], 64, b2, b3, lead, trail))
                setFlagged(((b1 & 0x0F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F), lead, trail);
        }
        return 1 + rule.trails;
    }
    static void setFlagged(int codePoint, int &lead, int &trail) {
        lead = LEAD_ASCII;
        trail = codePoint | UCS_FLAG;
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
        if (cell == UTF8_NO_CELL || u < 0x80) return 0;
        if (u < 0x800) {
            bytes[0] = static_cast<unsigned char>(0xC0 | u >> 6);
            bytes[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
            return 2;
        }
        bytes[0] = static_cast<unsigned char>(0xE0 | u >> 12);
        bytes[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        return 3;
    }
};

// ucsToJis for a code point of the Basic Multilingual Plane, through the
// UTF-8-addressed reverse table as it looks it up.
inline void jisOf(int u, int &lead, int &trail) {
    bool found;
    if (u < 0x80) {
        lead = LEAD_ASCII;
        trail = u;
        return;
    }
    if (u < 0x800)
        found = reverseCell(utf8Lead2Rows, 112, 0xC0 | u >> 6, 0x80 | (u & 0x3F), lead, trail);
    else
        found = reverseCell(utf8Lead3Rows[(0xE0 | u >> 12) - 0x80], 64, 0x80 | ((u >> 6) & 0x3F),
                            0x80 | (u & 0x3F), lead, trail);
    if (!found) {
        lead = LEAD_ASCII;
        trail = u | UCS_FLAG;
    }
}

// One 16-bit unit, not a surrogate and not read as a byte-order mark.
template <bool Little> struct Utf16Lane {
    static constexpr int ROWS = CODE_POINT_ROWS;
    static constexpr int ROW_CELLS = 64;
    static constexpr bool ASCII_CELLS = true;
    static constexpr int COMPOSED_INDEX = Little ? 4 : 3;
    static constexpr int KANA_BYTES = 2;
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
        jisOf(unit, lead, trail);
        return 2;
    }
    // Cells by unit.
    static int cellIndex(const unsigned char *p, const unsigned char *end, int &taken) {
        if (end - p < 2) return -1;
        taken = 2;
        return Little ? (p[1] << 8 | p[0]) : (p[0] << 8 | p[1]);
    }
    static int cellBytes(int unit, unsigned char *bytes) {
        bytes[Little ? 1 : 0] = static_cast<unsigned char>(unit >> 8);
        bytes[Little ? 0 : 1] = static_cast<unsigned char>(unit & 0xFF);
        return 2;
    }
};

// ---------------------------------------------------------------------------
// Encoders: each writes one pair at out (room for OUTPUT_ROOM bytes) as the
// encoder stage would, moving mode as it moves outputMode; false, writing
// nothing, where the lane leaves the character to the stage. Each holds the
// options it reads, taken from the converter's as a loop starts, so that
// the loops keep them in locals.
// ---------------------------------------------------------------------------
// The bytes ucsToUtf8 gives for u.
inline void putUtf8(unsigned char *&out, int u) {
    if (u < 0x80) {
        *out++ = static_cast<unsigned char>(u);
    } else if (u < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | u >> 6);
        out[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        out += 2;
    } else if (u < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | u >> 12);
        out[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        out += 3;
    } else {
        out[0] = static_cast<unsigned char>(0xF0 | u >> 18);
        out[1] = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
        out[3] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        out += 4;
    }
}

struct Utf8Out {
    static constexpr bool COMPOSABLE = true; // the same bytes and mode whatever the mode before
    static constexpr int MODE = MODE_UTF8;   // for all but ASCII
    static constexpr int COMPOSED_INDEX = 0;
    bool msUcsMap;
    explicit Utf8Out(const Options &o) : msUcsMap(o.msUcsMap != 0) {}
    // A character without a code is the per-character path's, which counts it.
    bool put(int lead, int trail, unsigned char *&out, int &mode) const {
        if (lead == LEAD_ASCII && hasUcsFlag(trail)) {
            const int codePoint = flaggedCodePoint(trail);
            if (!isScalarValue(codePoint)) return false;
            mode = codePoint < 0x80 ? MODE_ASCII : MODE_UTF8;
            putUtf8(out, codePoint);
        } else if (lead == LEAD_ASCII) {
            mode = MODE_ASCII;
            *out++ = static_cast<unsigned char>(trail);
        } else {
            const int u = jisToUcs(msUcsMap, lead, trail);
            if (u == 0) return false;
            mode = MODE_UTF8;
            putUtf8(out, u);
        }
        return true;
    }
};

// The Shift_JIS and EUC-JP encoders write an ASCII character as its byte;
// a flagged code point they look up again, which the lane leaves to them.
inline bool putSingleByte(int trail, unsigned char *&out, int &mode) {
    if (hasUcsFlag(trail)) return false;
    mode = MODE_ASCII;
    *out++ = static_cast<unsigned char>(trail);
    return true;
}

struct SjisOut {
    static constexpr bool COMPOSABLE = true;
    static constexpr int MODE = MODE_SJIS;
    static constexpr int COMPOSED_INDEX = 1;
    bool cp932Inverse;
    const unsigned char *prefixTable; // the converter's, for its life
    explicit SjisOut(const Options &o)
        : cp932Inverse(o.cp932Inverse != 0), prefixTable(o.prefixTable) {}
    bool put(int lead, int trail, unsigned char *&out, int &mode) const {
        if (lead == LEAD_ASCII) return putSingleByte(trail, out, mode);
        if (lead == LEAD_KANA) {
            mode = MODE_SJIS;
            *out++ = static_cast<unsigned char>(trail | 0x80);
            return true;
        }
        if (isX0212Lead(lead) || !isJisByte(lead) || !isJisByte(trail)) return false;
        int s1, s2;
        jisPairArithmetic(lead, trail, s1, s2);
        if (cp932Inverse && inRange(s1, 0xED, 0xEE)) return false;
        mode = MODE_SJIS;
        *out++ = static_cast<unsigned char>(s1);
        if (prefixTable[s2] != 0) *out++ = prefixTable[s2];
        *out++ = static_cast<unsigned char>(s2);
        return true;
    }
};

struct EucOut {
    static constexpr bool COMPOSABLE = true;
    static constexpr int MODE = MODE_EUC;
    static constexpr int COMPOSED_INDEX = 2;
    explicit EucOut(const Options &) {}
    bool put(int lead, int trail, unsigned char *&out, int &mode) const {
        if (lead == LEAD_ASCII) return putSingleByte(trail, out, mode);
        if (lead == LEAD_KANA) {
            mode = MODE_EUC;
            *out++ = SS2;
            *out++ = static_cast<unsigned char>(trail | 0x80);
            return true;
        }
        if (isX0212Lead(lead) || !isJisByte(lead) || !isJisByte(trail)) return false;
        mode = MODE_EUC;
        *out++ = static_cast<unsigned char>(lead | 0x80);
        *out++ = static_cast<unsigned char>(trail | 0x80);
        return true;
    }
};

struct JisOut {
    static constexpr bool COMPOSABLE = false; // what it writes depends on the mode
    int asciiIntro;
    int kanjiIntro;
    explicit JisOut(const Options &o) : asciiIntro(o.asciiIntro), kanjiIntro(o.kanjiIntro) {}
    bool put(int lead, int trail, unsigned char *&out, int &mode) const {
        if (lead == LEAD_ASCII) {
            // An ESC written as a character (from UTF-16, where no byte is a
            // control of the loop) would read as a designation to
            // countWritten: the per-character path takes it.
            if (hasUcsFlag(trail) || trail == ESC) return false;
            if (mode != MODE_ASCII && mode != MODE_LATIN1) {
                putEscape(out, '(', asciiIntro);
                mode = MODE_ASCII;
            }
            *out++ = static_cast<unsigned char>(trail);
            return true;
        }
        if (lead == LEAD_KANA) {
            if (mode != MODE_KANA) {
                mode = MODE_KANA;
                putEscape(out, '(', 'I');
            }
            *out++ = static_cast<unsigned char>(trail);
            return true;
        }
        if (isX0212Lead(lead) || !isJisByte(lead) || !isJisByte(trail)) return false;
        if (mode != MODE_X0208) {
            mode = MODE_X0208;
            putEscape(out, '$', kanjiIntro);
        }
        *out++ = static_cast<unsigned char>(lead);
        *out++ = static_cast<unsigned char>(trail);
        return true;
    }
    static void putEscape(unsigned char *&out, int intermediate, int final) {
        *out++ = ESC;
        *out++ = static_cast<unsigned char>(intermediate);
        *out++ = static_cast<unsigned char>(final);
    }
};

// ---------------------------------------------------------------------------
// The loops.
// ---------------------------------------------------------------------------
constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101u;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;

// A byte 0x20-0x7E other than "=": plain text for every setting the lane is
// armed under.
constexpr bool isPlainAscii(int b) {
    return inRange(b, 0x20, 0x7E) && b != '=';
}

// Eight bytes 0x20-0x7E without "=": plain text for every setting the lane
// is armed under. The high bit of a byte of special is set where the byte
// is 0x80 or above, DEL (+1 reaches 0x80; no carry, as no byte is above
// 0x7F when it matters), below 0x20, or "=" (zero after the exclusive or).
inline bool plainAsciiWord(const unsigned char *p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    const std::uint64_t equals = w ^ (EVERY_BYTE * '=');
    const std::uint64_t special =
        w | (w + EVERY_BYTE) | ((w - EVERY_BYTE * 0x20) & ~w) | ((equals - EVERY_BYTE) & ~equals);
    return (special & HIGH_BITS) == 0;
}

// Where a loop stands: the next input byte, the next output byte and the
// output mode. The loops keep them in locals, which the bytes they store
// cannot alias, and hand them back here.
struct LaneRun {
    const unsigned char *in;
    unsigned char *out;
    int mode;
};

// A half-width katakana as widthFilter sends it on: its full-width cell,
// joined with a voiced or semi-voiced mark that follows completely inside
// the buffer where the pair has a composed form. bytes is what it uses (the
// katakana, or the katakana and the mark), 0 where the per-character path
// must decide: a code without a full-width form, or a katakana that may
// take a mark with the buffer ending after it or before a unit the lane
// would not take, since the filter holds it until the next pair arrives.
struct WideKana {
    int bytes = 0;
    int cell = 0;
    int markTrail = 0; // the mark joined, if any
    bool held = false; // the filter would have held the katakana
    int nextBytes = 0; // a katakana that follows unjoined, already decoded
    int nextTrail = 0;
};

// The full-width form of the katakana index (its code minus KANA_FIRST)
// joined with the katakana trail2 after it; 0 where trail2 is no mark that
// joins it.
inline int joinedForm(int index, int trail2) {
    return trail2 == KANA_VOICED_MARK        ? kanaVoiced[index]
           : trail2 == KANA_SEMI_VOICED_MARK ? kanaSemiVoiced[index]
                                             : 0;
}

// Whether the katakana index may take a sound mark after it.
inline bool mayTakeMark(int index) {
    return kanaVoiced[index] != 0 || kanaSemiVoiced[index] != 0;
}

template <class Decode, bool ByteCode>
[[gnu::always_inline]] inline WideKana widenKana(const BulkLaneState &lane, const unsigned char *p,
                                                 const unsigned char *end, int taken, int trail) {
    WideKana w;
    if (!inRange(trail, KANA_FIRST, KANA_LAST)) return w;
    const int index = trail - KANA_FIRST;
    w.cell = kanaToX0208[index];
    if (!mayTakeMark(index)) {
        w.bytes = taken;
        return w;
    }
    const unsigned char *next = p + taken;
    if (next == end) return w;
    w.held = true;
    if (ByteCode && *next < 0x80) {
        if (!lane.asciiStops[*next]) w.bytes = taken;
        return w;
    }
    int lead2, trail2;
    const int taken2 = Decode::next(next, end, lead2, trail2);
    if (taken2 == 0) return w;
    w.bytes = taken;
    const int joined = lead2 == LEAD_KANA ? joinedForm(index, trail2) : 0;
    if (joined != 0) {
        w.cell = joined;
        w.markTrail = trail2;
        w.bytes += taken2;
    } else if (lead2 == LEAD_KANA) {
        w.nextBytes = taken2;
        w.nextTrail = trail2;
    }
    return w;
}

// ---------------------------------------------------------------------------
// Composed tables: for a decoder and an encoder, what the code above writes
// for each whole unit, looked up in one step. Cells are built a row at a
// time on first use by running that code on the unit's bytes alone, so a
// cell holds exactly its result; a unit it stops before holds stop and
// takes the code above at run time.
// ---------------------------------------------------------------------------
// A cell as it lies in memory: the bytes the encoder writes, then an info
// byte with their count, the output mode after them and CELL_PLAIN; 0:
// stop, or not built yet. While the lane widens, a half-width katakana has
// a cell of its plain full-width form, also one that may take a sound
// mark (see takeBackKana); a mark has none (see takeMark). The bytes a
// unit takes come from its address, so that the next unit's address does
// not wait for the cell's load.
using ComposedCell = std::uint32_t;
constexpr int CELL_MODE_SHIFT = 2; // four bits
constexpr int CELL_PLAIN = 0x80;

inline int cellInfo(ComposedCell cell) {
    return static_cast<int>(std::endian::native == std::endian::little ? cell >> 24 : cell & 0xFF);
}
inline ComposedCell makeCell(const unsigned char *written, int length, int info) {
    unsigned char bytes[4] = {};
    std::memcpy(bytes, written, static_cast<std::size_t>(length));
    bytes[3] = static_cast<unsigned char>(length | info);
    ComposedCell cell;
    std::memcpy(&cell, bytes, sizeof cell);
    return cell;
}

// The full-width forms widthFilter gives a half-width katakana, in the
// place of a decoder: by form (plain, joined with a voiced mark, with a
// semi-voiced mark) and the katakana's code minus KANA_FIRST.
struct WideKanaForms {
    static constexpr int ROWS = 3;
    static constexpr int ROW_CELLS = KANA_CELLS;
    static constexpr int COMPOSED_INDEX = 5;
    static int form(int markTrail) {
        return markTrail == KANA_VOICED_MARK ? 1 : markTrail == KANA_SEMI_VOICED_MARK ? 2 : 0;
    }
};

// The tables of one converter: one for each kind of unit (Cells: a
// decoder, or WideKanaForms) and each encoder that composes, chosen by the
// COMPOSED_INDEX of both, and allocated zeroed on first use, so that an
// input pays for the rows it uses.
constexpr int COMPOSED_UNIT_KINDS = 6;
constexpr int COMPOSING_ENCODERS = 3;

template <class Cells> struct ComposedTable {
    ComposedCell cells[Cells::ROWS * Cells::ROW_CELLS];
    bool built[Cells::ROWS];
};

} // namespace

// Besides the decoder, the encoder and the fixed tables, a cell depends on
// what they, passKind and widenKana read: the converter's options, which
// never change, and the passes and widening the lane was armed under,
// which the tables remember (see armBulkLane).
struct ComposedTables {
    void *table[COMPOSED_UNIT_KINDS * COMPOSING_ENCODERS] = {};
    unsigned passes = 0;
    bool widenKana = false;
    ComposedTables() = default;
    ComposedTables(const ComposedTables &) = delete;
    ComposedTables &operator=(const ComposedTables &) = delete;
    ~ComposedTables() {
        for (void *t : table)
            std::free(t);
    }
};

ComposedTablesOwner::~ComposedTablesOwner() {
    delete tables;
}

namespace {

// The converter's table of Cells for Encode, allocated on first use; null
// where there was no memory for it.
template <class Cells, class Encode> ComposedTable<Cells> *composedTable(BulkLaneState &lane) {
    ComposedTables *&tables = lane.composed.tables;
    if (!tables) {
        tables = new (std::nothrow) ComposedTables;
        if (!tables) return nullptr;
        tables->passes = lane.passes;
        tables->widenKana = lane.widenKana;
    }
    static_assert(Cells::COMPOSED_INDEX < COMPOSED_UNIT_KINDS &&
                  Encode::COMPOSED_INDEX < COMPOSING_ENCODERS);
    void *&table =
        tables->table[Cells::COMPOSED_INDEX * COMPOSING_ENCODERS + Encode::COMPOSED_INDEX];
    // Zero is an empty table: no row built, every cell stop.
    if (!table) table = std::calloc(1, sizeof(ComposedTable<Cells>));
    return static_cast<ComposedTable<Cells> *>(table);
}

// What a loop's out-of-line parts read besides the loop's own position:
// the lane's state, the encoder with its options, and the loop's tables
// (none for an encoder that does not compose).
template <class Decode, class Encode> struct LaneContext {
    const BulkLaneState &lane;
    const Encode encode;
    ComposedTable<Decode> *units = nullptr;
    ComposedTable<WideKanaForms> *wide = nullptr;
    LaneContext(const BulkLaneState &state, const Options &options)
        : lane(state), encode(options) {}
};

// Points the context at the tables of its loop; false where there was no
// memory for them, and the per-character path takes everything.
template <bool Widen, class Decode, class Encode>
[[gnu::noinline]] bool openTables(BulkLaneState &lane, LaneContext<Decode, Encode> &ctx) {
    if constexpr (Encode::COMPOSABLE) {
        ctx.units = composedTable<Decode, Encode>(lane);
        if (!ctx.units) return false;
        if constexpr (Widen) {
            ctx.wide = composedTable<WideKanaForms, Encode>(lane);
            if (!ctx.wide) return false;
        }
    }
    return true;
}

template <class Decode, class Encode>
ComposedCell composeCell(const LaneContext<Decode, Encode> &ctx, int index) {
    unsigned char unit[4] = {};
    const int size = Decode::cellBytes(index, unit);
    if (size == 0) return 0;
    int lead, trail;
    const int taken = Decode::next(unit, unit + size, lead, trail);
    if (taken == 0) return 0;
    // What follows the unit is no part of the cell: the code above never
    // looks past end here.
    const unsigned char *end = unit + taken;
    // The loops take as many bytes as the cell's address says.
    int addressed = 0;
    if (Decode::cellIndex(unit, unit + size, addressed) != index || addressed != taken) return 0;
    unsigned char written[OUTPUT_ROOM];
    unsigned char *out = written;
    int mode = -1;
    if (!(ctx.lane.passes & passKind(lead, trail))) {
        if (lead != LEAD_KANA || !ctx.lane.widenKana) return 0;
        // Alone, a katakana that may take a mark leaves widenKana wanting
        // the next unit; its cell holds the plain form all the same, which
        // the loops take back where the filter would still hold it.
        const WideKana w = widenKana<Decode, false>(ctx.lane, unit, end, taken, trail);
        const bool waitsForMark = w.bytes == 0 && !w.held && w.cell != 0;
        if (!waitsForMark && (w.bytes != taken || w.held)) return 0;
        if (trail == KANA_VOICED_MARK || trail == KANA_SEMI_VOICED_MARK) return 0;
        if (!ctx.encode.put(w.cell >> 8, w.cell & 0xFF, out, mode)) return 0;
    } else if (!ctx.encode.put(lead, trail, out, mode)) {
        return 0;
    }
    const int length = static_cast<int>(out - written);
    static_assert(Encode::MODE >> 4 == 0, "the mode fits in the cell");
    const bool asciiMode = Decode::ASCII_CELLS && mode == MODE_ASCII;
    if (length > 3 || (!asciiMode && mode != Encode::MODE)) return 0;
    return makeCell(written, length, CELL_PLAIN | mode << CELL_MODE_SHIFT);
}

// What the encoder writes for a full-width form, as widenRun would have it
// write the pair.
template <class Encode> ComposedCell composeWideForm(const Encode &encode, int index) {
    const int k = index % WideKanaForms::ROW_CELLS;
    const std::uint16_t *const forms[] = {kanaToX0208, kanaVoiced, kanaSemiVoiced};
    const int jis = forms[index / WideKanaForms::ROW_CELLS][k];
    if (jis == 0) return 0;
    unsigned char written[OUTPUT_ROOM];
    unsigned char *out = written;
    int mode = -1;
    if (!encode.put(jis >> 8, jis & 0xFF, out, mode)) return 0;
    const int length = static_cast<int>(out - written);
    if (length > 3 || mode != Encode::MODE) return 0;
    return makeCell(written, length, CELL_PLAIN | Encode::MODE << CELL_MODE_SHIFT);
}

template <class Cells, class Decode, class Encode>
[[gnu::noinline]] void buildComposedRow(const LaneContext<Decode, Encode> &ctx,
                                        ComposedTable<Cells> &table, int row) {
    for (int k = row * Cells::ROW_CELLS; k < (row + 1) * Cells::ROW_CELLS; ++k) {
        if constexpr (std::is_same_v<Cells, WideKanaForms>)
            table.cells[k] = composeWideForm(ctx.encode, k);
        else
            table.cells[k] = composeCell(ctx, k);
    }
    table.built[row] = true;
}

// The cell at index of a row not known to be built.
template <class Cells, class Decode, class Encode>
[[gnu::noinline]] ComposedCell builtCell(const LaneContext<Decode, Encode> &ctx,
                                         ComposedTable<Cells> &table, int index) {
    if (!table.built[index / Cells::ROW_CELLS])
        buildComposedRow(ctx, table, index / Cells::ROW_CELLS);
    return table.cells[index];
}

template <class Cells, class Decode, class Encode>
[[gnu::always_inline]] inline ComposedCell composedCellAt(const LaneContext<Decode, Encode> &ctx,
                                                          ComposedTable<Cells> &table, int index) {
    const ComposedCell cell = table.cells[index];
    if (cell != 0) [[likely]]
        return cell;
    return builtCell(ctx, table, index);
}

// The cell of the unit at p, building its row on first use; 0 where the
// code above must take the unit.
template <class Decode, class Encode>
[[gnu::always_inline]] inline ComposedCell composedCell(const LaneContext<Decode, Encode> &ctx,
                                                        const unsigned char *p,
                                                        const unsigned char *end, int &taken) {
    const int index = Decode::cellIndex(p, end, taken);
    if (index < 0) return 0;
    return composedCellAt(ctx, *ctx.units, index);
}

// Takes the unit of taken bytes at p as its cell says; room for OUTPUT_ROOM
// bytes at out.
template <class Decode, class Encode>
[[gnu::always_inline]] inline void putCell(ComposedCell cell, int taken, const unsigned char *&p,
                                           unsigned char *&out, int &mode) {
    const int info = cellInfo(cell);
    std::memcpy(out, &cell, sizeof cell); // what lies past the count is not yet output
    out += info & 3;
    p += taken;
    mode = Decode::ASCII_CELLS ? info >> CELL_MODE_SHIFT & 0x0F : Encode::MODE;
}

// The cell of the full-width form of the katakana index, joined with the
// mark markTrail (none: 0); 0 where the encoder refuses it. Only the loops
// that widen have the table of the forms.
template <class Decode, class Encode>
ComposedCell wideFormCell(const LaneContext<Decode, Encode> &ctx, int index, int markTrail) {
    return composedCellAt(ctx, *ctx.wide,
                          WideKanaForms::form(markTrail) * WideKanaForms::ROW_CELLS + index);
}

// Writes the full-width form w of the katakana trail as the encoder would;
// false, writing nothing, where the encoder refuses it.
template <class Decode, class Encode>
bool putWideForm(const LaneContext<Decode, Encode> &ctx, const WideKana &w, int trail,
                 unsigned char *&out, int &mode) {
    if constexpr (Encode::COMPOSABLE) {
        const ComposedCell cell = wideFormCell(ctx, trail - KANA_FIRST, w.markTrail);
        if (cell != 0) {
            std::memcpy(out, &cell, sizeof cell);
            out += cellInfo(cell) & 3;
            mode = Encode::MODE;
            return true;
        }
    }
    return ctx.encode.put(w.cell >> 8, w.cell & 0xFF, out, mode);
}

// A run of half-width katakana from the one at p (taken bytes, code trail),
// each widened and written as widthFilter and the encoder would; the
// katakana after each is already decoded, so the run stays here. False
// where the per-character path must take the katakana at p. Out of line,
// and the loops below flattened: otherwise the compiler stops inlining the
// encoder into the loops, which costs every pair more than a call per run.
template <class Decode, class Encode, bool ByteCode>
[[gnu::noinline]] bool widenRun(const LaneContext<Decode, Encode> &ctx, LaneRun &run,
                                const unsigned char *end, unsigned char *outEnd, int taken,
                                int trail) {
    const unsigned char *&p = run.in;
    unsigned char *&out = run.out;
    int &mode = run.mode;
    for (;;) {
        const WideKana w = widenKana<Decode, ByteCode>(ctx.lane, p, end, taken, trail);
        if (w.bytes == 0) return false;
        if (!putWideForm(ctx, w, trail, out, mode)) return false;
        p += w.bytes;
        if (w.nextBytes == 0 || outEnd - out < OUTPUT_ROOM) return true;
        taken = w.nextBytes;
        trail = w.nextTrail;
    }
}

// ---------------------------------------------------------------------------
// Taking back a katakana. The loops take a half-width katakana that may
// take a sound mark from its cell, in its plain form, as if the unit after
// it were no mark; that costs nothing per katakana. Where the filter would
// still hold it (the unit after it is the mark, or one it cannot tell), it
// is taken back when the loop stops and before a mark is widened, and the
// filter or widenRun takes it again. Only the composing encoders take it
// so: their bytes do not depend on the mode.
// ---------------------------------------------------------------------------
// The index (code minus KANA_FIRST) of the katakana that may take a mark
// that the lane took last before p since start, or -1.
template <class Decode> int kanaTakenBefore(const unsigned char *start, const unsigned char *p) {
    const unsigned char *const unit = Decode::kanaBefore(start, p);
    if (!unit) return -1;
    const int code = Decode::kanaCode(unit, p);
    if (!isKanaByte(code) || !mayTakeMark((code & 0x7F) - KANA_FIRST)) return -1;
    return (code & 0x7F) - KANA_FIRST;
}

// Whether widthFilter, holding the katakana index, would give it out in its
// plain form when the unit at p arrives: a whole unit that is no mark it
// joins with (ASCII: one the lane takes, as widenKana has it).
template <class Decode, bool ByteCode>
bool releasesKana(const BulkLaneState &lane, int index, const unsigned char *p,
                  const unsigned char *end) {
    if (p >= end) return false;
    if (ByteCode && *p < 0x80) return !lane.asciiStops[*p];
    int lead, trail;
    if (Decode::next(p, end, lead, trail) == 0) return false;
    return lead != LEAD_KANA || joinedForm(index, trail) == 0;
}

// Takes back the katakana index the lane took last before p: p and out as
// they were before it. The mode stays as the katakana left it, which the
// encoder sets again when the filter gives the katakana out, before
// anything reads it: these encoders write the same whatever the mode.
template <class Decode, class Encode>
void takeBackKana(const LaneContext<Decode, Encode> &ctx, int index, const unsigned char *&p,
                  unsigned char *&out) {
    // The lane wrote the form from this very cell or from the encoder
    // alone, which composes it the same.
    out -= cellInfo(wideFormCell(ctx, index, 0)) & 3;
    p -= Decode::KANA_BYTES;
}

// Where a loop stops: the katakana before it, if the filter would still
// hold it. The loop's state goes in by value, so that it stays in
// registers.
template <class Decode, class Encode, bool ByteCode>
[[gnu::noinline]] LaneRun takeBackHeldKana(const LaneContext<Decode, Encode> &ctx, LaneRun run,
                                           const unsigned char *end) {
    const int index = kanaTakenBefore<Decode>(ctx.lane.callStart, run.in);
    if (index >= 0 && !releasesKana<Decode, ByteCode>(ctx.lane, index, run.in, end))
        takeBackKana(ctx, index, run.in, run.out);
    return run;
}

// The half-width katakana at p (taken bytes, code trail), which the width
// filter widens, and the katakana after it, decoded; from the katakana
// before it where that may take a mark, since this one may be the mark.
// False where the per-character path must take it. Out of line, so that
// the loops keep the encoder inlined and their registers.
template <class Decode, class Encode, bool ByteCode>
[[gnu::noinline]] bool widenAt(const LaneContext<Decode, Encode> &ctx, const unsigned char *p,
                               const unsigned char *end, unsigned char *out, unsigned char *outEnd,
                               int mode, int taken, int trail, LaneRun &after) {
    if constexpr (Encode::COMPOSABLE) {
        const int index = kanaTakenBefore<Decode>(ctx.lane.callStart, p);
        if (index >= 0) {
            takeBackKana(ctx, index, p, out);
            taken = Decode::KANA_BYTES;
            trail = index + KANA_FIRST;
        }
    }
    after = LaneRun{p, out, mode};
    return widenRun<Decode, Encode, ByteCode>(ctx, after, end, outEnd, taken, trail);
}

// One unit at p, decoded, checked against the passes and encoded (by
// encode, the loop's own copy or the context's), or widened; false where
// the per-character path must take it. Widen: the lane widens half-width
// katakana; without it, the loops keep no code for them.
template <class Decode, class Encode, bool ByteCode, bool Widen>
[[gnu::always_inline]] inline bool takeDecoded(const LaneContext<Decode, Encode> &ctx,
                                               const Encode &encode, const unsigned char *&p,
                                               const unsigned char *end, unsigned char *&out,
                                               unsigned char *outEnd, int &mode, unsigned passes) {
    int lead, trail;
    const int taken = Decode::next(p, end, lead, trail);
    if (taken == 0) return false;
    if (passes & passKind(lead, trail)) [[likely]] {
        if (!encode.put(lead, trail, out, mode)) return false;
        p += taken;
        return true;
    }
    if (!Widen || lead != LEAD_KANA) return false;
    // The loop's state goes in by value, so that it stays in registers.
    LaneRun kana;
    const bool more =
        widenAt<Decode, Encode, ByteCode>(ctx, p, end, out, outEnd, mode, taken, trail, kana);
    p = kana.in;
    out = kana.out;
    mode = kana.mode;
    return more;
}

// A sound mark (code markCode) at p, which the width filter widens: joined
// with the katakana the lane took just before it, whose plain form gives
// way, where the pair has a composed form; else its own full-width form,
// as the filter gives it after that katakana or holding nothing. False,
// taking nothing, where the encoder refuses the form.
template <class Decode, class Encode>
bool takeMark(const LaneContext<Decode, Encode> &ctx, int markCode, const unsigned char *&p,
              unsigned char *&out, int &mode) {
    const int markTrail = markCode & 0x7F;
    const int index = kanaTakenBefore<Decode>(ctx.lane.callStart, p);
    const bool joins = index >= 0 && joinedForm(index, markTrail) != 0;
    const ComposedCell cell =
        joins ? wideFormCell(ctx, index, markTrail) : wideFormCell(ctx, markTrail - KANA_FIRST, 0);
    if (cell == 0) return false;
    if (joins) takeBackKana(ctx, index, p, out);
    std::memcpy(out, &cell, sizeof cell);
    out += cellInfo(cell) & 3;
    p += Decode::KANA_BYTES * (joins ? 2 : 1);
    mode = Encode::MODE;
    return true;
}

// A unit without a cell: in a row not yet built, a mark, or one to decode.
// Out of line, so that the loops keep their registers; the loop's state
// goes in by value.
template <class Decode, class Encode, bool ByteCode, bool Widen>
[[gnu::noinline]] bool takeUncomposed(const LaneContext<Decode, Encode> &ctx,
                                      const unsigned char *p, const unsigned char *end,
                                      unsigned char *out, unsigned char *outEnd, int mode,
                                      unsigned passes, LaneRun &after) {
    int taken;
    const ComposedCell cell = composedCell(ctx, p, end, taken);
    const int code = Widen ? Decode::kanaCode(p, end) : 0;
    const bool mark = code == (KANA_VOICED_MARK | 0x80) || code == (KANA_SEMI_VOICED_MARK | 0x80);
    bool more = true;
    if (cell != 0)
        putCell<Decode, Encode>(cell, taken, p, out, mode);
    else if (!(mark && takeMark(ctx, code, p, out, mode)))
        more = takeDecoded<Decode, Encode, ByteCode, Widen>(ctx, ctx.encode, p, end, out, outEnd,
                                                            mode, passes);
    after = LaneRun{p, out, mode};
    return more;
}

// One unit at p (from 0x80 up in the byte codes): from its cell (cells:
// the loop's table) where the encoder composes, else decoded.
template <class Decode, class Encode, bool ByteCode, bool Widen>
[[gnu::always_inline]] inline bool
takeUnit(const LaneContext<Decode, Encode> &ctx, const Encode &encode, const ComposedCell *cells,
         const unsigned char *&p, const unsigned char *end, unsigned char *&out,
         unsigned char *outEnd, int &mode, unsigned passes) {
    if constexpr (Encode::COMPOSABLE) {
        int taken;
        const int index = Decode::cellIndex(p, end, taken);
        const ComposedCell cell = index < 0 ? 0 : cells[index];
        if (cell != 0) [[likely]] {
            putCell<Decode, Encode>(cell, taken, p, out, mode);
            return true;
        }
        LaneRun after;
        const bool more = takeUncomposed<Decode, Encode, ByteCode, Widen>(ctx, p, end, out, outEnd,
                                                                          mode, passes, after);
        p = after.in;
        out = after.out;
        mode = after.mode;
        return more;
    } else {
        return takeDecoded<Decode, Encode, ByteCode, Widen>(ctx, encode, p, end, out, outEnd, mode,
                                                            passes);
    }
}

// The byte codes: ASCII stands for itself, and after one ASCII character
// every encoder writes the ASCII bytes that follow as they are, so a run of
// them is copied. With detection on, the bytes taken go to detection
// afterwards in one span, as the per-character path would have fed them:
// nothing the loop decides depends on the machines, which the characters
// it takes leave settled.
template <class Decode, class Encode, bool Detect, bool Widen>
[[gnu::flatten]] void byteCodeLoop(Converter &cv, LaneRun &run, const unsigned char *end,
                                   unsigned char *outEnd) {
    BulkLaneState &lane = cv.engine->lane;
    if constexpr (Detect) {
        const unsigned char *start = run.in;
        byteCodeLoop<Decode, Encode, false, Widen>(cv, run, end, outEnd);
        detectLaneSpan(cv, lane.detectRecord, start, run.in);
        return;
    }
    LaneContext<Decode, Encode> ctx(lane, cv.options);
    if (!openTables<Widen>(lane, ctx)) return;
    // The loop's own copies, which the bytes it stores cannot alias.
    const Encode encode = ctx.encode;
    const ComposedCell *const cells = Encode::COMPOSABLE ? ctx.units->cells : nullptr;
    const unsigned char *p = run.in;
    unsigned char *out = run.out;
    int mode = run.mode;
    const unsigned passes = lane.passes;
    const unsigned char *const outLimit = outEnd - OUTPUT_ROOM;
    // Each unit starts before the last byte, so that two bytes can always
    // be read; the per-character path takes a last byte.
    lane.countedLines = true;
    if (end - p < 2) return;
    const unsigned char *const lastByte = end - 1;
    for (;;) {
        if (p >= lastByte || out > outLimit) break;
        const int b = *p;
        if (b < 0x80) {
            if (lane.asciiStops[b]) break;
            encode.put(LEAD_ASCII, b, out, mode);
            ++p;
            // Every line end the loop writes is written here. Counted in
            // the lane's state, not in registers the loop needs: a line end
            // comes once a line.
            if (b == LF) [[unlikely]] {
                ++lane.linesWritten;
                lane.lineStart = out;
            }
            if (*p >= 0x80) continue;
            while (end - p >= 8 && outEnd - out >= 8 && plainAsciiWord(p)) {
                std::memcpy(out, p, 8);
                p += 8;
                out += 8;
            }
            // The rest of the run, as the words are copied.
            while (p < lastByte && out <= outLimit && isPlainAscii(*p))
                *out++ = *p++;
            continue;
        }
        if (!takeUnit<Decode, Encode, true, Widen>(ctx, encode, cells, p, end, out, outEnd, mode,
                                                   passes))
            break;
    }
    run = LaneRun{p, out, mode};
    if constexpr (Widen && Encode::COMPOSABLE)
        run = takeBackHeldKana<Decode, Encode, true>(ctx, run, end);
}

// UTF-16: no byte means anything by itself; only the stages' passes count.
template <class Decode, class Encode, bool Widen>
[[gnu::flatten]] void unitLoop(Converter &cv, LaneRun &run, const unsigned char *end,
                               unsigned char *outEnd) {
    BulkLaneState &lane = cv.engine->lane;
    LaneContext<Decode, Encode> ctx(lane, cv.options);
    if (!openTables<Widen>(lane, ctx)) return;
    const Encode encode = ctx.encode;
    const ComposedCell *const cells = Encode::COMPOSABLE ? ctx.units->cells : nullptr;
    const unsigned char *p = run.in;
    unsigned char *out = run.out;
    int mode = run.mode;
    const unsigned passes = lane.passes;
    const unsigned char *const outLimit = outEnd - OUTPUT_ROOM;
    while (out <= outLimit) {
        if (!takeUnit<Decode, Encode, false, Widen>(ctx, encode, cells, p, end, out, outEnd, mode,
                                                    passes))
            break;
    }
    run = LaneRun{p, out, mode};
    if constexpr (Widen && Encode::COMPOSABLE)
        run = takeBackHeldKana<Decode, Encode, false>(ctx, run, end);
}

using LaneLoop = void (*)(Converter &cv, LaneRun &run, const unsigned char *end,
                          unsigned char *outEnd);

template <class Encode, bool Detect, bool Widen> LaneLoop loopFor(const Converter &cv) {
    switch (cv.pipeline.decoderKind) {
    case DecoderKind::EUC: return byteCodeLoop<EucLane, Encode, Detect, Widen>;
    case DecoderKind::SJIS: return byteCodeLoop<SjisLane, Encode, Detect, Widen>;
    case DecoderKind::UTF8: return byteCodeLoop<Utf8Lane, Encode, Detect, Widen>;
    case DecoderKind::UTF16:
        if (Detect) return nullptr;
        return cv.run.utf16InOrder == INPUT_UTF16LE ? unitLoop<Utf16Lane<true>, Encode, Widen>
                                                    : unitLoop<Utf16Lane<false>, Encode, Widen>;
    case DecoderKind::NONE: break;
    }
    return nullptr;
}

template <bool Detect, bool Widen> LaneLoop loopFor(const Converter &cv) {
    const PairConsumer encoder = cv.pipeline.encoder;
    if (encoder == encodeUtf8) return loopFor<Utf8Out, Detect, Widen>(cv);
    if (encoder == encodeSjis) return loopFor<SjisOut, Detect, Widen>(cv);
    if (encoder == encodeEuc) return loopFor<EucOut, Detect, Widen>(cv);
    if (encoder == encodeJis) return loopFor<JisOut, Detect, Widen>(cv);
    return nullptr;
}

template <bool Detect> LaneLoop loopFor(const Converter &cv) {
    return cv.engine->lane.widenKana ? loopFor<Detect, true>(cv) : loopFor<Detect, false>(cv);
}

// The character stages the lane knows, with the slot each forwards to.
struct KnownStage {
    PairConsumer stage;
    unsigned (*passes)(const Converter &cv);
    PairConsumer Pipeline::*next;
};
const KnownStage knownStages[] = {
    {widthFilter, widthFilterPasses, &Pipeline::widthNext},
    {foldFilter, foldFilterPasses, &Pipeline::foldNext},
    {kanaFilter, kanaFilterPasses, &Pipeline::kanaNext},
    {getaFilter, getaFilterPasses, &Pipeline::getaNext},
    {rotFilter, rotFilterPasses, &Pipeline::rotNext},
    {lineEndFilter, lineEndFilterPasses, &Pipeline::lineEndNext},
};

// What the chain from stage to the encoder passes; 0 when a stage the
// lane does not know is in it.
unsigned chainPasses(const Converter &cv, PairConsumer stage) {
    const Pipeline &p = cv.pipeline;
    unsigned passes = PASS_EVERYTHING;
    while (stage != p.encoder) {
        const KnownStage *known = nullptr;
        for (const KnownStage &k : knownStages)
            if (k.stage == stage) known = &k;
        if (!known) return 0;
        passes &= known->passes(cv);
        stage = p.*(known->next);
    }
    return passes;
}

// The characters the lane wrote from out to end (the encoder's bytes, from
// the output mode mode), counted into the text position as the encoders count
// what they are handed: a line end ends a line, anything else is one more
// character. No encoder the lane writes for puts a line-end byte inside a
// character, so the line ends are counted as bytes, and only the
// characters after the last one need parsing.
// How many bytes of w have their high bit set, w having no other bits set
// (a multiply sums the bytes into the top one; no popcount instruction is
// assumed).
inline long long highBitsSet(std::uint64_t w) {
    return static_cast<long long>(((w >> 7) * EVERY_BYTE) >> 56);
}

// The line ends in a span, sixteen bytes at a time where SSE2 is there
// (a byte of each counter adds one for each LF in its column, and the
// counters are summed before they can wrap), eight otherwise (a byte's high
// bit set in seen where it is LF); and where the line after the last
// begins.
#if defined(__x86_64__) && defined(__GNUC__)
#define UCV_WIDE_VECTORS 1
// The same with AVX2 where the processor has it, 128 bytes a round; the
// rest is left at p.
[[gnu::target("avx2")]] long long countLineEndsWide(const unsigned char *&p,
                                                    const unsigned char *end) {
    const __m256i lineEnd = _mm256_set1_epi8(LF);
    const auto *at = reinterpret_cast<const __m256i *>(p);
    long long lines = 0;
    while (end - p >= 128) {
        __m256i c0 = _mm256_setzero_si256(), c1 = c0, c2 = c0, c3 = c0;
        for (int round = 0; round < 250 && end - p >= 128; ++round, p += 128, at += 4) {
            // cmpeq gives -1 where LF.
            c0 = _mm256_sub_epi8(c0, _mm256_cmpeq_epi8(_mm256_loadu_si256(at), lineEnd));
            c1 = _mm256_sub_epi8(c1, _mm256_cmpeq_epi8(_mm256_loadu_si256(at + 1), lineEnd));
            c2 = _mm256_sub_epi8(c2, _mm256_cmpeq_epi8(_mm256_loadu_si256(at + 2), lineEnd));
            c3 = _mm256_sub_epi8(c3, _mm256_cmpeq_epi8(_mm256_loadu_si256(at + 3), lineEnd));
        }
        const __m256i zero = _mm256_setzero_si256();
        const __m256i sums = _mm256_add_epi64(
            _mm256_add_epi64(_mm256_sad_epu8(c0, zero), _mm256_sad_epu8(c1, zero)),
            _mm256_add_epi64(_mm256_sad_epu8(c2, zero), _mm256_sad_epu8(c3, zero)));
        alignas(32) long long lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), sums);
        lines += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    return lines;
}

bool processorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void countLineEnds(bool wideVectors, const unsigned char *out, const unsigned char *end,
                   long long &lines, const unsigned char *&lineStart) {
    const unsigned char *p = out;
#if defined(UCV_WIDE_VECTORS)
    if (wideVectors && processorHasAvx2()) lines += countLineEndsWide(p, end);
#else
    static_cast<void>(wideVectors);
#endif
#if defined(__SSE2__)
    const __m128i lineEnd = _mm_set1_epi8(LF);
    const auto matches = [&](const unsigned char *at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        return _mm_cmpeq_epi8(v, lineEnd); // -1 where LF
    };
    // Four counters of 64 bytes a round; no byte of them reaches 256.
    while (end - p >= 16) {
        __m128i c0 = _mm_setzero_si128(), c1 = c0, c2 = c0, c3 = c0;
        for (int round = 0; round < 250 && end - p >= 64; ++round, p += 64) {
            c0 = _mm_sub_epi8(c0, matches(p));
            c1 = _mm_sub_epi8(c1, matches(p + 16));
            c2 = _mm_sub_epi8(c2, matches(p + 32));
            c3 = _mm_sub_epi8(c3, matches(p + 48));
        }
        for (; end - p >= 16 && end - p < 64; p += 16)
            c0 = _mm_sub_epi8(c0, matches(p));
        const __m128i zero = _mm_setzero_si128();
        const __m128i sums =
            _mm_add_epi64(_mm_add_epi64(_mm_sad_epu8(c0, zero), _mm_sad_epu8(c1, zero)),
                          _mm_add_epi64(_mm_sad_epu8(c2, zero), _mm_sad_epu8(c3, zero)));
        lines += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
#else
    constexpr std::uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7Fu;
    for (; end - p >= 8; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        const std::uint64_t x = w ^ (EVERY_BYTE * LF);
        const std::uint64_t seen = ~(((x & LOW_BITS) + LOW_BITS) | x) & HIGH_BITS;
        lines += highBitsSet(seen);
    }
#endif
    for (; p < end; ++p)
        lines += *p == LF;
    if (lines == 0) return;
#if defined(__GLIBC__)
    lineStart =
        static_cast<const unsigned char *>(memrchr(out, LF, static_cast<std::size_t>(end - out))) +
        1;
#else
    for (lineStart = end; lineStart[-1] != LF;)
        --lineStart;
#endif
}

// The bytes of a span with their high bit set (where) and the UTF-8
// continuation bytes among them, eight at a time.
template <bool Continuation> long long countHigh(const unsigned char *p, const unsigned char *end) {
    long long n = 0;
#if defined(__SSE2__)
    // Sixteen at a time, as signed bytes: a continuation byte (0x80-0xBF)
    // is below -64, any byte from 0x80 up below 0. A byte of the counter
    // adds one for each in its column; it is summed before it can wrap.
    if (end - p >= 16) {
        const __m128i limit = _mm_set1_epi8(Continuation ? -64 : 0);
        const __m128i zero = _mm_setzero_si128();
        const auto sum = [&zero](__m128i counter) {
            const __m128i sums = _mm_sad_epu8(counter, zero);
            return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
        };
        while (end - p >= 16) {
            __m128i counter = zero;
            for (int round = 0; round < 250 && end - p >= 16; ++round, p += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                counter = _mm_sub_epi8(counter, _mm_cmplt_epi8(v, limit));
            }
            n += sum(counter);
        }
        // The last bytes, in the sixteen that end the span, with those
        // already counted masked off.
        const long long rest = end - p;
        if (rest == 0) return n;
        const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i fresh = _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(15 - rest)));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16));
        return n + sum(_mm_sub_epi8(zero, _mm_and_si128(_mm_cmplt_epi8(v, limit), fresh)));
    }
#endif
    for (; end - p >= 8; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        n += highBitsSet((Continuation ? w & ~(w << 1) : w) & HIGH_BITS);
    }
    for (; p < end; ++p)
        n += Continuation ? (*p & 0xC0) == 0x80 : *p >= 0x80;
    return n;
}

// The characters an encoder wrote from p to end, from the output mode mode.
// The lane writes EUC-JP pairs of two bytes only (no JIS X 0212).
long long charactersWritten(const Options &options, PairConsumer encoder, const unsigned char *p,
                            const unsigned char *end, int mode) {
    const long long bytes = end - p;
    if (encoder == encodeUtf8) return bytes - countHigh<true>(p, end);
    if (encoder == encodeEuc) return bytes - countHigh<false>(p, end) / 2;
    long long characters = 0;
    if (encoder == encodeSjis) {
        for (; p < end; ++characters) {
            // One byte: ASCII and the katakana codes, 0x20-0x5F and the
            // two that carry U+00A9 and U+2122 (0xFD, 0xFE); no pair
            // starts there (leads are 0x80-0x9F and 0xE0-0xFC).
            const int b = *p;
            if (b < 0x80 || inRange(b, 0xA0, 0xDF) || b >= 0xFD) {
                ++p;
                continue;
            }
            // A prefix byte may stand between the two bytes of a pair: one
            // that is no trail byte, or one that as a trail would have been
            // prefixed itself (armBulkLane leaves no other kind to the lane).
            const int x = end - p >= 2 ? p[1] : 0x40;
            p += x < 0x40 || options.prefixTable[x] != 0 ? 3 : 2;
        }
        return characters;
    }
    for (; p < end; ++characters) { // ISO-2022-JP: designations are no characters
        while (p < end && *p == ESC) {
            const int x = end - p > 1 ? p[1] : 0;
            const int y = end - p > 2 ? p[2] : 0;
            if (x == '$' && y == '(') {
                mode = MODE_X0212;
                p += 4;
            } else {
                mode = x == '$' ? MODE_X0208 : y == 'I' ? MODE_KANA : MODE_ASCII;
                p += 3;
            }
        }
        if (p >= end) break;
        p += mode == MODE_X0208 || mode == MODE_X0212 ? 2 : 1;
    }
    return characters;
}

void countWritten(Converter &cv, const unsigned char *out, const unsigned char *end, int mode) {
    TextPosition &t = cv.position;
    const unsigned char *lineStart = out;
    long long lines = 0;
    const BulkLaneState &lane = cv.engine->lane;
    if (lane.countedLines) {
        lines = lane.linesWritten;
        if (lines != 0) lineStart = lane.lineStart;
    } else {
        countLineEnds(lane.wideVectors, out, end, lines, lineStart);
    }
    if (lines != 0) {
        t.line += lines;
        t.column = 0;
        mode = MODE_ASCII; // every encoder writes a line end in ASCII
    }
    t.column += charactersWritten(cv.options, cv.pipeline.encoder, lineStart, end, mode);
}

bool isLaneEncoder(PairConsumer encoder) {
    return encoder == encodeUtf8 || encoder == encodeSjis || encoder == encodeEuc ||
           encoder == encodeJis;
}

} // namespace

void armBulkLane(Converter &cv) {
    BulkLaneState &lane = cv.engine->lane;
    const Options &s = cv.options;
    const Pipeline &p = cv.pipeline;
    lane.armed = false;
    if (!lane.enabled || s.latin1 || s.unbuffered || cv.engine->io.outLimit == 0) return;
    if (p.getByte != stdGetByte || p.putByte != stdPutByte || !isLaneEncoder(p.encoder)) return;
    lane.passes = chainPasses(cv, p.charOut);
    if ((lane.passes & PASS_ASCII) == 0) return;
    // The text position counts the characters the lane wrote, so a prefix
    // byte must tell itself from a trail byte: it is below 0x40, or a byte
    // that is prefixed itself where it is a trail.
    if (p.encoder == encodeSjis)
        for (int b = 0; b < 0x100; ++b) {
            const int prefix = s.prefixTable[b];
            if (prefix >= 0x40 && s.prefixTable[prefix] == 0) return;
        }
    // The lane widens half-width katakana itself when the width filter does
    // nothing else (no -Z) and what follows it passes the full-width forms
    // (rows 1 and 5) untouched.
    constexpr unsigned WIDE_FORMS = PASS_X0208 | PASS_X0208_SYMBOL;
    lane.widenKana = p.charOut == widthFilter && s.x0201Mode != 0 && s.alphaMode == 0 &&
                     (chainPasses(cv, p.widthNext) & WIDE_FORMS) == WIDE_FORMS;
    lane.head = p.charOut;
    for (int b = 0; b < 0x80; ++b) {
        const unsigned kind = passKind(LEAD_ASCII, b);
        lane.asciiStops[b] = (lane.passes & kind) == 0;
    }
    // Bytes the decoding loop itself acts on.
    for (int b : {ESC, SO, SI})
        lane.asciiStops[b] = true;
    if (s.mimeDecode != MIME_DECODE_OFF) lane.asciiStops[int{'='}] = true;
    if (s.brokenInput & BROKEN_LINE_BY_LINE) lane.asciiStops[CR] = lane.asciiStops[LF] = true;
    // A NUL in a byte code is a sign of binary input, which the encoders
    // note (--overwrite keeps such a file); text has none.
    lane.asciiStops[0] = true;
    lane.armed = true;
    // The chain, and so the passes and the widening, follow from the
    // options, so the tables serve every input of the converter; were it
    // wired otherwise for an input, the cells built before would not do.
    ComposedTables *&tables = lane.composed.tables;
    if (tables && (tables->passes != lane.passes || tables->widenKana != lane.widenKana)) {
        delete tables;
        tables = nullptr;
    }
}

void runBulkLane(Converter &cv) {
    const Pipeline &p = cv.pipeline;
    LoopState &loop = cv.loop;
    if (loop.inputShift != MODE_ASCII || loop.kanaShift != 0 || p.pushBackDepth != 0) return;
    BulkLaneState &lane = cv.engine->lane;
    if (p.getByte != stdGetByte || p.charOut != lane.head || p.putByte != stdPutByte) return;
    if (cv.run.utfBom == BOM_PENDING || !filtersHoldNothing(cv)) return;
    // Forced, or settled with the machine of the code in use between
    // characters; an undecided code stays on the per-character path.
    const Settle settled = cv.engine->detect.inputSettled;
    if (settled == Settle::UNDECIDED) return;
    if (settled == Settle::DETECTED && (lane.detectRecord = detectionLaneRecord(cv)) == NO_RECORD)
        return;
    const LaneLoop convert = settled == Settle::FORCED ? loopFor<false>(cv) : loopFor<true>(cv);
    if (!convert) return;

    StdIo &io = cv.engine->io;
    LaneRun run{io.inNext, io.outBuffer + io.outFill, loop.outputMode};
    lane.callStart = run.in;
    unsigned char *const written = run.out;
    lane.countedLines = false;
    lane.linesWritten = 0;
    convert(cv, run, io.inEnd, io.outBuffer + IO_BUFFER_SIZE);
    countWritten(cv, written, run.out, loop.outputMode);
    lane.bytesTaken += static_cast<std::size_t>(run.in - io.inNext);
    io.inNext = run.in;
    io.outFill = static_cast<int>(run.out - io.outBuffer);
    loop.outputMode = run.mode;
}

} // namespace ucv
