// The filters' process-wide state and its reset to the starting values.
#include "filters/filters.h"

namespace ucv {

FilterState filterState;

void resetFilterState() {
    filterState = FilterState{};
}

} // namespace ucv
