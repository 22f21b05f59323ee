// JIS X 0208, JIS X 0212 and JIS X 0201 katakana <-> Unicode (UCS-2) tables.
//
// The numbers come from tools/gen_tables.py (cp932 and JIS X 0212 mappings),
// which applies and explains our deliberate differences from them: the JIS
// flavour of six JIS X 0208 symbols next to the cp932 flavour, the extra
// symbol rows 9-12, 14, 15 and 85 and cell 0x2D7E, the empty JIS X 0212
// cell 0x2237, and the priority order and extra entries of the reverse
// table. This file only declares the shapes, checks them at compile time
// and builds the row-pointer tables; row pointers are fixed at compile time
// (constinit), so an index outside a cell array does not compile.
#include <cstddef>
#include <iterator>

#include "codes/codes.h"

namespace ucv {
namespace {

constexpr std::size_t JIS_CELLS = 94;
constexpr std::size_t UCS_ROW_CELLS = 64;

// JIS X 0208: rows 1-85 and 89-92, then the cp932 flavour of rows 1 and 2.
constexpr std::size_t X0208_ROW_COUNT = 89 + 2;
constexpr std::uint16_t X0208_CELLS[] = {
#include "codes/tables/x0208_ucs_rows.inc"
};
static_assert(std::size(X0208_CELLS) == X0208_ROW_COUNT * JIS_CELLS);

// JIS X 0212: rows 2, 6-7, 9-11 and 16-77.
constexpr std::size_t X0212_ROW_COUNT = 1 + 2 + 3 + 62;
constexpr std::uint16_t X0212_CELLS[] = {
#include "codes/tables/x0212_ucs_rows.inc"
};
static_assert(std::size(X0212_CELLS) == X0212_ROW_COUNT * JIS_CELLS);

// Reverse rows of 64 code points each, then one level of 64 row slots per
// three-byte lead 0xE2-0xE9 and 0xEF.
constexpr std::size_t UCS_ROW_COUNT = 370;
constexpr std::size_t UCS_LEVEL_COUNT = 9;
constexpr std::uint16_t UCS_JIS_CELLS[] = {
#include "codes/tables/ucs_jis_rows.inc"
};
static_assert(std::size(UCS_JIS_CELLS) == UCS_ROW_COUNT * UCS_ROW_CELLS);

#define UCV_NO_ROW nullptr
#define UCV_ROW(n) &UCS_JIS_CELLS[(n)*UCS_ROW_CELLS]
constexpr UcsRow UCS_JIS_LEVELS[] = {
#include "codes/tables/ucs_jis_lead3_levels.inc"
};
static_assert(std::size(UCS_JIS_LEVELS) == UCS_LEVEL_COUNT * UCS_ROW_CELLS);

// The slot lists that fill the public tables below, read once more into
// arrays sized by their contents, so that each must fill its table exactly.
constexpr UcsRow LEAD2_CHECK[] = {
#include "codes/tables/ucs_jis_lead2.inc"
};
static_assert(std::size(LEAD2_CHECK) == std::size(utf8Lead2Rows));
#undef UCV_ROW

#define UCV_LEVEL(n) &UCS_JIS_LEVELS[(n)*UCS_ROW_CELLS]
constexpr const UcsRow *LEAD3_CHECK[] = {
#include "codes/tables/ucs_jis_lead3.inc"
};
static_assert(std::size(LEAD3_CHECK) == std::size(utf8Lead3Rows));

#define UCV_ROW(n) &X0208_CELLS[(n)*JIS_CELLS]
constexpr const std::uint16_t *X0208_CHECK[] = {
#include "codes/tables/x0208_ucs_slots.inc"
};
static_assert(std::size(X0208_CHECK) == std::size(x0208ToUcsTable));
constexpr const std::uint16_t *X0208_MS_CHECK[] = {
#include "codes/tables/x0208_ucs_ms_slots.inc"
};
static_assert(std::size(X0208_MS_CHECK) == std::size(x0208ToUcsMsTable));
#undef UCV_ROW

#define UCV_ROW(n) &X0212_CELLS[(n)*JIS_CELLS]
constexpr const std::uint16_t *X0212_CHECK[] = {
#include "codes/tables/x0212_ucs_slots.inc"
};
static_assert(std::size(X0212_CHECK) == std::size(x0212ToUcsTable));
#undef UCV_ROW

constexpr std::uint16_t KANA_CHECK[] = {
#include "codes/tables/kana_ucs.inc"
};
static_assert(std::size(KANA_CHECK) == std::size(kanaToUcsTable));

} // namespace

#define UCV_ROW(n) &X0208_CELLS[(n)*JIS_CELLS]
constinit const std::uint16_t *const x0208ToUcsTable[94] = {
#include "codes/tables/x0208_ucs_slots.inc"
};
constinit const std::uint16_t *const x0208ToUcsMsTable[94] = {
#include "codes/tables/x0208_ucs_ms_slots.inc"
};
#undef UCV_ROW

#define UCV_ROW(n) &X0212_CELLS[(n)*JIS_CELLS]
constinit const std::uint16_t *const x0212ToUcsTable[94] = {
#include "codes/tables/x0212_ucs_slots.inc"
};
#undef UCV_ROW

const std::uint16_t kanaToUcsTable[94] = {
#include "codes/tables/kana_ucs.inc"
};

#define UCV_ROW(n) &UCS_JIS_CELLS[(n)*UCS_ROW_CELLS]
constinit const UcsRow utf8Lead2Rows[112] = {
#include "codes/tables/ucs_jis_lead2.inc"
};
#undef UCV_ROW

constinit const UcsRow *const utf8Lead3Rows[112] = {
#include "codes/tables/ucs_jis_lead3.inc"
};
#undef UCV_LEVEL
#undef UCV_NO_ROW

} // namespace ucv
