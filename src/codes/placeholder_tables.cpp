// Placeholder until the generated tables and their lookups exist: every
// table is empty, so every lookup reports "no mapping".
#include "codes/codes.h"
#include "engine/engine.h"

namespace ucv {

const std::uint16_t cp932NormalTable[3][CP932_TRAIL_CELLS] = {};
const std::uint16_t ibmToJisTable[3][CP932_TRAIL_CELLS] = {};
const std::uint16_t cp932InverseTable[2][CP932_TRAIL_CELLS] = {};
// The pointer tables hold null rows, so a reader must test the row before indexing a cell.
const std::uint16_t *const x0212ToIbmTable[94] = {};
const std::uint16_t *const x0208ToUcsTable[94] = {};
const std::uint16_t *const x0208ToUcsMsTable[94] = {};
const std::uint16_t *const x0212ToUcsTable[94] = {};
const std::uint16_t kanaToUcsTable[94] = {};
const UcsRow utf8Lead2Rows[112] = {};
const UcsRow *const utf8Lead3Rows[112] = {};

int jisToUcs(int, int) { return 0; }

int ucsToJis(int codePoint, int *outLead, int *outTrail) {
    codePoint &= 0xFFFF;
    if (outLead) *outLead = LEAD_ASCII;
    // Anything above ASCII keeps LEAD_ASCII and is told apart by UCS_FLAG in the trail, so this
    // lookup never fails.
    if (outTrail) *outTrail = codePoint < 0x80 ? codePoint : codePoint | UCS_FLAG;
    return 0;
}

int utf8ToJis(int c1, int c2, int c3, int *outLead, int *outTrail) {
    // A continuation byte is never zero, so c3 == 0 means the third byte is absent; -1 reports
    // that with the outputs unwritten.
    if (c1 >= 0xE0 && c1 <= 0xEF && c3 == 0) return -1;
    if (c1 >= 0xC0 && c1 <= 0xEF) {
        if (outLead) *outLead = LEAD_ASCII;
        if (outTrail) *outTrail = utf8ToUcs(c1, c2, c3) | UCS_FLAG;
        return 0;
    }
    if (outLead) *outLead = c1;
    // Katakana trails are kept in seven bits: 0xB1 becomes 0x31.
    if (outTrail) *outTrail = c1 == LEAD_KANA ? (c2 & 0x7F) : c2;
    return 0;
}

int utf8RowLookup(int, int, const UcsRow *, int, int *, int *) { return 1; }

int utf8ToUcs(int c1, int c2, int c3) {
    // E3 81 82 gives 0x3000 | 0x40 | 0x02 = U+3042.
    if (c1 >= 0xE0) return (((c1 & 0x0F) << 12) | ((c2 & 0x3F) << 6) | (c3 & 0x3F)) & 0xFFFF;
    if (c1 >= 0xC0) return ((c1 & 0x1F) << 6) | (c2 & 0x3F);
    return c1 & 0xFFFF;
}

void ucsToUtf8(int u, int *out1, int *out2, int *out3) {
    u &= 0xFFFF;
    // Bytes the sequence does not need stay 0, which is how a caller sees its length.
    int b1 = u, b2 = 0, b3 = 0;
    if (u >= 0x800) {
        // The shift binds tighter than the or: U+3042 gives 0xE0 | 3 = 0xE3, then 0x81 and 0x82.
        b1 = 0xE0 | u >> 12;
        b2 = 0x80 | ((u >> 6) & 0x3F);
        b3 = 0x80 | (u & 0x3F);
    } else if (u >= 0x80) {
        b1 = 0xC0 | u >> 6;
        b2 = 0x80 | (u & 0x3F);
    }
    if (out1) *out1 = b1;
    if (out2) *out2 = b2;
    if (out3) *out3 = b3;
}

} // namespace ucv
