// Geta filter (-I): characters that ISO-2022-JP (JIS X 0208:1983) cannot
// carry become the geta mark 〓 (0x222E): single-byte codes from DEL up,
// the rows JIS X 0208 leaves empty and vendors fill (9-15, 85-94), and the
// empty cells of rows 2-8, 47 and 84. JIS X 0201 katakana and JIS X 0212
// are left alone.
#include <cstdint>

#include "filters/filters.h"

namespace ucv {

namespace {

constexpr int GETA_LEAD = 0x22;
constexpr int GETA_TRAIL = 0x2E;

struct CodeRange {
    std::uint16_t from, to; // lead << 8 | trail, inclusive
};

// The empty cells of JIS X 0208:1983 in rows 2-8, 47 and 84.
constexpr CodeRange getaRanges[] = {
    {0x222F, 0x2239}, {0x2242, 0x2249}, {0x2251, 0x225B}, {0x226B, 0x2271}, {0x227A, 0x227D},
    {0x2321, 0x232F}, {0x233A, 0x2340}, {0x235B, 0x2360}, {0x237B, 0x237E}, {0x2474, 0x247E},
    {0x2577, 0x257E}, {0x2639, 0x2640}, {0x2659, 0x267E}, {0x2742, 0x2750}, {0x2772, 0x277E},
    {0x2841, 0x287E}, {0x4F54, 0x4F7E}, {0x7425, 0x747E},
};
static_assert(sizeof getaRanges / sizeof getaRanges[0] == 18);

bool needsGeta(int lead, int trail) {
    if (inRange(lead, 0, 0x20)) return inRange(trail, 0x7F, 0xFF);
    if (inRange(lead, 0x29, 0x2F) || inRange(lead, 0x75, 0x7E)) return true;
    const int code = lead * 256 + trail; // X0212_MARK leads fall beyond every range
    for (const CodeRange &r : getaRanges)
        if (inRange(code, r.from, r.to)) return true;
    return false;
}

} // namespace

void getaFilter(Converter &cv, int lead, int trail) {
    if (needsGeta(lead, trail)) {
        lead = GETA_LEAD;
        trail = GETA_TRAIL;
    }
    cv.pipeline.getaNext(cv, lead, trail);
}

// DEL and up among single-byte codes, and JIS X 0208 cells, may become the
// geta mark.
unsigned getaFilterPasses(const Converter &) {
    return PASS_EVERYTHING & ~(PASS_CONTROL | PASS_X0208 | PASS_X0208_SYMBOL);
}

} // namespace ucv
