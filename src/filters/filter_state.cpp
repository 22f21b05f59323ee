// The filters' process-wide state and its reset to the starting values.
#include "filters/filters.h"

namespace ucv {

FilterState filterState;

void resetFilterState() {
    filterState = FilterState{};
}

bool filtersHoldNothing() {
    return filterState.kanaHeld == 0 && filterState.pendingCr == 0;
}

} // namespace ucv
