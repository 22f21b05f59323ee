// Japanese code sets: Shift_JIS with the cp932 extensions and the
// conversions between Shift_JIS and JIS codes, the EUC-JP and Shift_JIS
// encoders, the JIS <-> Unicode tables with their lookups, and the UTF-8 and
// UTF-16 decoders and encoders.
//
// Conversion helpers return 0 when done, 1 when the character has no code in
// the target set, -1 when one more byte is needed; results go through output
// pointers, any of which may be null.
#pragma once

#include <cstdint>

#include "stage.h"

namespace ucv {

// Shift_JIS <-> JIS X 0208 / JIS X 0212 (cp932 extensions, user area);
// sjisToJis reads the options cp932Input and x0212Enabled.
int sjisToJis(const Options &o, int s1, int s2, int *outLead, int *outTrail);

// The arithmetic of sjisToJis and jisToSjis alone, where no cp932 table and
// no user area applies (see sjis.cpp for the packing). Example: 0x88 0x9F
// gives JIS 0x30 0x21, and back.
inline void sjisPairArithmetic(int s1, int s2, int &j1, int &j2) {
    j1 = s1 <= 0x9F ? 2 * s1 - 0xE1 : 2 * s1 - 0x161;
    if (s2 >= 0x9F) {
        j2 = s2 - 0x7E;
        ++j1;
    } else {
        j2 = s2 <= 0x7F ? s2 - 0x1F : s2 - 0x20;
    }
}
inline void jisPairArithmetic(int j1, int trail, int &s1, int &s2) {
    s1 = ((j1 - 1) >> 1) + (j1 <= 0x5E ? 0x71 : 0xB1);
    if (j1 & 1)
        s2 = trail < 0x60 ? trail + 0x1F : trail + 0x20;
    else
        s2 = trail + 0x7E;
}
int jisToSjis(int lead, int trail, int *outS1, int *outS2);
// Well-formed Shift_JIS pairs: a lead the options admit (0x81-0x9F and
// 0xE0-0xEF always, 0xFA-0xFC with cp932 input, 0xF0-0xFC with JIS X 0212)
// and a trail 0x40-0x7E or 0x80-0xFC. Anything else is no character.
inline bool isSjisLead(const Options &o, int byte) {
    if (inRange(byte, 0x81, 0x9F) || inRange(byte, 0xE0, 0xEF)) return true;
    return (o.cp932Input && inRange(byte, 0xFA, 0xFC)) ||
           (o.x0212Enabled && inRange(byte, 0xF0, 0xFC));
}
constexpr bool isSjisTrailByte(int byte) {
    return inRange(byte, 0x40, 0x7E) || inRange(byte, 0x80, 0xFC);
}
// A byte of an EUC-JP pair (JIS X 0208, or the row and cell of JIS X 0212).
constexpr bool isEucByte(int byte) {
    return inRange(byte, 0xA1, 0xFE);
}
int userAreaRow(int j1);

// cp932 tables: rows for the lead bytes 0xFA-0xFC (normal, ibmToJis) and
// 0xED-0xEE (inverse), one cell per trail byte 0x40-0xFC; 0 = no entry.
constexpr int CP932_TRAIL_FIRST = 0x40;
constexpr int CP932_TRAIL_CELLS = 189;
extern const std::uint16_t cp932NormalTable[3][CP932_TRAIL_CELLS];
extern const std::uint16_t ibmToJisTable[3][CP932_TRAIL_CELLS];
extern const std::uint16_t cp932InverseTable[2][CP932_TRAIL_CELLS];
// 94 row slots for the JIS X 0212 rows 0x21-0x7E; null when the row is empty.
extern const std::uint16_t *const x0212ToIbmTable[94];

// Output encoders.
void encodeEuc(Converter &cv, int lead, int trail);
void encodeSjis(Converter &cv, int lead, int trail);
void encodeUtf8(Converter &cv, int lead, int trail);
void encodeUtf16(Converter &cv, int lead, int trail);

// The input decoders decodeSjis, decodeUtf8 and decodeUtf16 are declared
// with the slots.

// JIS <-> Unicode. JIS holds only characters of the Basic Multilingual
// Plane; a code point beyond it (U+10000-U+10FFFF) always travels flagged.
// Row slots are null when the row is empty; each row has 94 cells for the
// bytes 0x21-0x7E.
extern const std::uint16_t *const x0208ToUcsTable[94];
extern const std::uint16_t *const x0208ToUcsMsTable[94];
extern const std::uint16_t *const x0212ToUcsTable[94];
extern const std::uint16_t kanaToUcsTable[94];
// Reverse table, addressed through the UTF-8 bytes of the code point: rows of
// 64 cells; utf8Lead2Rows by the lead byte - 0x80, utf8Lead3Rows by the lead
// byte - 0x80 and then by the second byte - 0x80.
using UcsRow = const std::uint16_t *;
extern const UcsRow utf8Lead2Rows[112];
extern const UcsRow *const utf8Lead3Rows[112];

// The code point of a JIS character, 0 when it has none; msUcsMap is the
// option of that name. Inline: every path, detection's scoring included,
// calls it for every character.
inline int jisToUcs(bool msUcsMap, int lead, int trail) {
    constexpr int first = 0x21;
    constexpr int cells = 94;
    // Only bytes are JIS codes. The Shift_JIS arithmetic gives a negative
    // trail for a second byte below 0x1F (0x8E 0x01 -> (0x3B, -0x1E)) and a
    // negative row for the first byte 0xA0; masked, they would name an
    // unrelated kanji.
    if (!inRange(trail, 0, 0xFF)) return 0;
    const std::uint16_t *row;
    if (lead == LEAD_KANA) {
        row = kanaToUcsTable;
    } else {
        if (!inRange(lead, 0, 0xFF) && (lead >> 8) != 0x8F) return 0;
        // Bit 7 of the row is ignored, so EUC-JP bytes read as JIS bytes.
        const int r = (lead & 0x7F) - first;
        if (r < 0 || r >= cells) return 0;
        if ((lead >> 8) == 0x8F)
            row = x0212ToUcsTable[r];
        else
            row = msUcsMap ? x0208ToUcsMsTable[r] : x0208ToUcsTable[r];
        if (!row) return 0;
    }
    const int k = (trail & 0x7F) - first;
    if (k < 0 || k >= cells) return 0;
    return row[k];
}
int utf8ToJis(int c1, int c2, int c3, int *outLead, int *outTrail);
// The JIS character of a cell of the reverse table, by the two bytes that
// address it in level (size rows); false when there is none. A cell holds
// 0x0Enn for katakana nn, 0x8000 | row << 8 | cell for JIS X 0212, row << 8
// | cell for JIS X 0208; e.g. 0xAB31 -> (0x8F2B, 0x31). Inline: the bulk
// lane looks up every character through it.
inline bool utf8ReverseCell(const UcsRow *level, int size, int b1, int b2, int &lead, int &trail) {
    // Compared before subtracting, so that no byte value can overflow.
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
inline int utf8RowLookup(int b1, int b2, const UcsRow *level, int size, int *outLead,
                         int *outTrail) {
    int lead, trail;
    if (!utf8ReverseCell(level, size, b1, b2, lead, trail)) return 1;
    if (outLead) *outLead = lead;
    if (outTrail) *outTrail = trail;
    return 0;
}
int utf8ToUcs(int c1, int c2, int c3);
// The UTF-8 bytes of codePoint at bytes (room for four), and their count:
// U+3042 -> E3 81 82, the lead carrying the top bits and each continuation
// byte six; U+1F600 -> F0 9F 98 80. Any value up to U+10FFFF; writing
// surrogates is left to the caller to refuse. Inline: the bulk lane writes
// every character through it.
inline int writeUtf8(int codePoint, unsigned char *bytes) {
    const int u = codePoint;
    if (u < 0x80) {
        bytes[0] = static_cast<unsigned char>(u);
        return 1;
    }
    if (u < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | u >> 6);
        bytes[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | u >> 12);
        bytes[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<unsigned char>(0xF0 | u >> 18);
    bytes[1] = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
    bytes[3] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    return 4;
}
// The same bytes as ints, 0 for the ones the code point does not take.
void ucsToUtf8(int codePoint, int *out1, int *out2, int *out3, int *out4);

// The code point a flagged value carries below the flag bit.
constexpr int flaggedCodePoint(int value) {
    return value & (UCS_FLAG - 1);
}

// A code point that UTF-8 and UTF-16 can write: not a surrogate, and not
// above U+10FFFF.
constexpr bool isScalarValue(int codePoint) {
    return inRange(codePoint, 0, 0x10FFFF) && !inRange(codePoint, 0xD800, 0xDFFF);
}

// The JIS character of a code point of the Basic Multilingual Plane,
// through the reverse table addressed by its UTF-8 bytes: an ASCII one
// stands for itself, one JIS has no code for travels flagged. Inline: the
// bulk lane and the UTF-16 decoder look up every unit through it.
inline void bmpToJis(int u, int &lead, int &trail) {
    if (u < 0x80) {
        lead = LEAD_ASCII;
        trail = u;
        return;
    }
    const bool found =
        u < 0x800
            ? utf8ReverseCell(utf8Lead2Rows, 112, 0xC0 | u >> 6, 0x80 | (u & 0x3F), lead, trail)
            : utf8ReverseCell(utf8Lead3Rows[(0xE0 | u >> 12) - 0x80], 64, 0x80 | ((u >> 6) & 0x3F),
                              0x80 | (u & 0x3F), lead, trail);
    if (!found) {
        lead = LEAD_ASCII;
        trail = u | UCS_FLAG;
    }
}
// The JIS character of a well-formed UTF-8 sequence of two bytes (b1
// C2-DF) or three (b1 E0-EF), its code point flagged where JIS has no code.
// Inline: the bulk lane decodes every sequence through them.
inline void utf8PairToJis(int b1, int b2, int &lead, int &trail) {
    if (utf8ReverseCell(utf8Lead2Rows, 112, b1, b2, lead, trail)) return;
    lead = LEAD_ASCII;
    trail = ((b1 & 0x1F) << 6 | (b2 & 0x3F)) | UCS_FLAG;
}
inline void utf8TripleToJis(int b1, int b2, int b3, int &lead, int &trail) {
    if (utf8ReverseCell(utf8Lead3Rows[b1 - 0x80], 64, b2, b3, lead, trail)) return;
    lead = LEAD_ASCII;
    trail = ((b1 & 0x0F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F)) | UCS_FLAG;
}
// The same for a flagged value or a bare code point; one beyond the Basic
// Multilingual Plane always travels flagged. Answers 0.
inline int ucsToJis(int codePoint, int *outLead, int *outTrail) {
    const int u = flaggedCodePoint(codePoint);
    int lead = LEAD_ASCII;
    int trail = u | UCS_FLAG;
    if (u <= 0xFFFF) bmpToJis(u, lead, trail);
    if (outLead) *outLead = lead;
    if (outTrail) *outTrail = trail;
    return 0;
}

// Well-formed UTF-8, as Table 3-7 of the Unicode standard lists it (RFC
// 3629): a lead byte C2-DF takes one continuation byte, E0-EF two, F0-F4
// three. Continuation bytes are 80-BF, except that the second byte is held
// narrower after E0 (A0-BF), ED (80-9F), F0 (90-BF) and F4 (80-8F), which
// shuts out overlong forms, the surrogates and code points above U+10FFFF.
// C0, C1, F5-FF and the continuation bytes begin nothing: they have no
// trails and no second byte fits them.
struct Utf8Lead {
    std::uint8_t trails;
    std::uint8_t secondFirst;
    std::uint8_t secondLast;
};

constexpr Utf8Lead utf8LeadRule(int byte) {
    if (inRange(byte, 0xC2, 0xDF)) return {1, 0x80, 0xBF};
    if (byte == 0xE0) return {2, 0xA0, 0xBF};
    if (byte == 0xED) return {2, 0x80, 0x9F};
    if (inRange(byte, 0xE1, 0xEF)) return {2, 0x80, 0xBF};
    if (byte == 0xF0) return {3, 0x90, 0xBF};
    if (byte == 0xF4) return {3, 0x80, 0x8F};
    if (inRange(byte, 0xF1, 0xF3)) return {3, 0x80, 0xBF};
    return {0, 0xFF, 0x00};
}

struct Utf8LeadTable {
    Utf8Lead rule[256];
};

constexpr Utf8LeadTable makeUtf8LeadTable() {
    Utf8LeadTable table{};
    for (int byte = 0; byte < 256; ++byte)
        table.rule[byte] = utf8LeadRule(byte);
    return table;
}

// Indexed by a byte 0-255.
inline constexpr Utf8LeadTable utf8LeadTable = makeUtf8LeadTable();

// Whether value can follow the byte lead as the second byte of its sequence.
inline bool utf8SecondFits(int lead, int value) {
    const Utf8Lead &rule = utf8LeadTable.rule[lead & 0xFF];
    return value >= rule.secondFirst && value <= rule.secondLast;
}

constexpr bool isUtf8Continuation(int value) {
    return inRange(value, 0x80, 0xBF);
}

// A flagged code point becomes its JIS character in place, for the byte
// encoders, whatever lead it came with; false when JIS has no code for it
// (a code point beyond the Basic Multilingual Plane never has one), and
// nothing is to be written.
inline bool flaggedToJis(int &lead, int &trail) {
    if (lead == END_OF_INPUT || !hasUcsFlag(trail)) return true;
    ucsToJis(trail, &lead, &trail);
    return !hasUcsFlag(trail);
}

// A flagged character a byte encoder cannot write: the byte-order mark of a
// UTF-8 input (U+FEFF) is left out by design and is no loss of text;
// anything else is reported.
inline void noteUnwritableFlagged(Converter &cv, int lead, int trail) {
    if (lead == LEAD_ASCII && trail == (0xFEFF | UCS_FLAG)) return;
    noteUnwritable(cv, lead, trail);
}

} // namespace ucv
