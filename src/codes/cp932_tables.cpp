// cp932 extension tables: the IBM extension codes (Shift_JIS lead bytes
// 0xFA-0xFC), their cp932-preferred equivalents, and their JIS X 0208 /
// JIS X 0212 codes for EUC-JP.
//
// The numbers come from tools/gen_tables.py, which derives them from the
// cp932 and JIS X 0212 mappings and explains our deliberate choices: 0xFA55
// (full-width broken bar) takes the JIS X 0212 broken bar 0x2243, and the
// 106 IBM codes without a JIS X 0212 character take private codes
// 0x7373-0x737E and 0x7421-0x747E in code order, so that they survive a trip
// through EUC-JP. This file declares the shapes and checks them.
#include <cstddef>
#include <initializer_list>
#include <iterator>

#include "codes/codes.h"

namespace ucv {
namespace {

constexpr std::size_t JIS_CELLS = 94;
constexpr std::size_t CELLS = CP932_TRAIL_CELLS;

// The row lists, read once as lists sized by their contents, so that each
// row must fill its table row exactly (a short row would be zero-filled).
using RowList = std::initializer_list<std::uint16_t>;
constexpr bool rowsAreFull(const RowList *rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (rows[i].size() != CELLS) return false;
    return true;
}
constexpr RowList NORMAL_CHECK[] = {
#include "codes/tables/cp932_normal.inc"
};
static_assert(std::size(NORMAL_CHECK) == 3 && rowsAreFull(NORMAL_CHECK, 3));
constexpr RowList IBM_TO_JIS_CHECK[] = {
#include "codes/tables/ibm_to_jis.inc"
};
static_assert(std::size(IBM_TO_JIS_CHECK) == 3 && rowsAreFull(IBM_TO_JIS_CHECK, 3));
constexpr RowList INVERSE_CHECK[] = {
#include "codes/tables/cp932_inverse.inc"
};
static_assert(std::size(INVERSE_CHECK) == 2 && rowsAreFull(INVERSE_CHECK, 2));

// JIS X 0212 rows 0x22, 0x30-0x35, 0x37-0x55, 0x57-0x59, 0x5C-0x6C, 0x73
// and 0x74 hold IBM extension codes.
constexpr std::size_t X0212_IBM_ROW_COUNT = 1 + 6 + 31 + 3 + 17 + 2;
constexpr std::uint16_t X0212_IBM_CELLS[] = {
#include "codes/tables/x0212_ibm_rows.inc"
};
static_assert(std::size(X0212_IBM_CELLS) == X0212_IBM_ROW_COUNT * JIS_CELLS);

#define UCV_NO_ROW nullptr
#define UCV_ROW(n) &X0212_IBM_CELLS[(n)*JIS_CELLS]
constexpr const std::uint16_t *X0212_IBM_CHECK[] = {
#include "codes/tables/x0212_ibm_slots.inc"
};
static_assert(std::size(X0212_IBM_CHECK) == std::size(x0212ToIbmTable));

} // namespace

// Rows for the lead bytes 0xFA, 0xFB, 0xFC; one cell per trail 0x40-0xFC.
const std::uint16_t cp932NormalTable[3][CP932_TRAIL_CELLS] = {
#include "codes/tables/cp932_normal.inc"
};
const std::uint16_t ibmToJisTable[3][CP932_TRAIL_CELLS] = {
#include "codes/tables/ibm_to_jis.inc"
};
// Rows for the lead bytes 0xED, 0xEE.
const std::uint16_t cp932InverseTable[2][CP932_TRAIL_CELLS] = {
#include "codes/tables/cp932_inverse.inc"
};

constinit const std::uint16_t *const x0212ToIbmTable[94] = {
#include "codes/tables/x0212_ibm_slots.inc"
};
#undef UCV_ROW
#undef UCV_NO_ROW

} // namespace ucv
