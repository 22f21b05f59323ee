// What the filters hold between characters.
#include "filters/filters.h"

namespace ucv {

bool filtersHoldNothing(const Converter &cv) {
    const FilterState &f = *cv.filters;
    return f.kanaHeld == 0 && f.pendingCr == 0;
}

} // namespace ucv
