// Shift_JIS <-> JIS X 0208 / JIS X 0212 conversion, with the cp932
// extensions: the IBM extension codes (lead bytes 0xFA-0xFC), the selected
// IBM extensions in rows 89-92 (0xED-0xEE), row 13 (0x87) and the user area
// (lead bytes 0xF0-0xF9).
//
// Deliberate choices: with cp932 input an IBM extension code is read as the
// code cp932 prefers for the same character, so both spellings convert
// alike; with JIS X 0212 enabled the remaining IBM codes become JIS X 0212
// characters and the user area is split between JIS X 0208 rows 85-94
// (0xF0-0xF4) and JIS X 0212 rows 85-94 (0xF5-0xF9). Pairs outside the code
// space go through the arithmetic unchecked; the encoders reject the result.
#include "codes/codes.h"

namespace ucv {

namespace {

constexpr int IBM_LEAD_FIRST = 0xFA;
constexpr int IBM_LEAD_LAST = 0xFC;

// Cell of a cp932 table row for the trail byte s2, 0 when s2 has no cell.
int trailCell(const std::uint16_t *row, int s2) {
    int k = s2 - CP932_TRAIL_FIRST;
    if (k < 0 || k >= CP932_TRAIL_CELLS) return 0;
    return row[k];
}

bool isIbmLead(int s1) {
    return s1 >= IBM_LEAD_FIRST && s1 <= IBM_LEAD_LAST;
}

} // namespace

// Shift_JIS packs two JIS rows into one lead byte: lead 0x81-0x9F carries
// rows 0x21-0x5E and lead 0xE0-0xEF rows 0x5F-0x7E, two rows per lead.
// Trail 0x40-0x9E (skipping 0x7F) is the odd row, cells 0x21-0x7E; trail
// 0x9F-0xFC is the even row. Invariant: where no table entry applies,
// jisToSjis(sjisToJis(s1, s2)) gives back s1, s2 for every lead byte and
// every trail byte 0x40-0x7E, 0x80-0xFC. Example: 0x88 0x9F -> j1 = 2*0x88-0xE1 = 0x2F, trail
// >= 0x9F so j1 = 0x30, j2 = 0x9F-0x7E = 0x21: JIS 0x3021.
int sjisToJis(const Options &o, int s1, int s2, int *outLead, int *outTrail) {
    if (o.cp932Input && isIbmLead(s1)) {
        int code = trailCell(cp932NormalTable[s1 - IBM_LEAD_FIRST], s2);
        if (code != 0) {
            s1 = code >> 8;
            s2 = code & 0xFF;
        }
    }
    if (o.x0212Enabled && isIbmLead(s1)) {
        int cell = trailCell(ibmToJisTable[s1 - IBM_LEAD_FIRST], s2);
        if (cell != 0) {
            // Bit 15 marks JIS X 0212; its row byte keeps bit 7 as a marker.
            int lead = (cell & 0x8000) ? (X0212_MARK | (cell >> 8)) : (cell >> 8);
            if (outLead) *outLead = lead;
            if (outTrail) *outTrail = cell & 0xFF;
            return 0;
        }
    }
    int j1, j2;
    sjisPairArithmetic(s1, s2, j1, j2);
    if (o.x0212Enabled) j1 = userAreaRow(j1);
    if (outLead) *outLead = j1;
    if (outTrail) *outTrail = j2;
    return 0;
}

// The user area 0xF0-0xF9 comes out of the arithmetic as rows 0x7F-0x92.
// The first five lead bytes fold onto JIS X 0208 rows 85-94 (0x75-0x7E),
// the last five onto JIS X 0212 rows 85-94. Example: 0xF5 0x40 gives row
// 0x89, which becomes X0212_MARK | 0x80 | 0x75 = 0x8FF5.
int userAreaRow(int j1) {
    if (inRange(j1, 0x7F, 0x88)) return j1 - 10;
    if (inRange(j1, 0x89, 0x92)) return X0212_MARK | 0x80 | (j1 - 20);
    return j1;
}

// Inverse of sjisToJis. Example: JIS 0x3021 -> s1 = ((0x30-1)>>1)+0x71 =
// 0x88, row even so s2 = 0x21+0x7E = 0x9F. JIS X 0212 has no Shift_JIS
// space of its own: only the characters cp932 holds as IBM extension codes,
// and rows 85-94 (the user area 0xF5-0xF9), have a code.
int jisToSjis(int lead, int trail, int *outS1, int *outS2) {
    int j1 = lead;
    if (isX0212Lead(lead)) {
        int r = lead & 0x7F;
        int k = (trail & 0x7F) - 0x21;
        const std::uint16_t *row = isJisByte(r) ? x0212ToIbmTable[r - 0x21] : nullptr;
        int code = (row != nullptr && k >= 0 && k < 94) ? row[k] : 0;
        if (code != 0) {
            if (outS1) *outS1 = code >> 8;
            if (outS2) *outS2 = code & 0xFF;
            return 0;
        }
        if (!inRange(r, 0x75, 0x7E)) return 1;
        j1 = r + 20; // the inverse of userAreaRow: lead bytes 0xF5-0xF9
    }
    int s1, s2;
    jisPairArithmetic(j1, trail, s1, s2);
    if (outS1) *outS1 = s1;
    if (outS2) *outS2 = s2;
    return 0;
}

} // namespace ucv
