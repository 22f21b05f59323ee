// ROT13 on single-byte letters and ROT47 on each byte of a two-byte
// character (-r). Both are their own inverse: applied twice, the text
// comes back.
#include "filters/filters.h"

namespace ucv {

namespace {

// A-M and a-m gain 13, N-Z and n-z lose 13.
constexpr int rot13(int c) {
    if (inRange(c, 'A', 'M') || inRange(c, 'a', 'm')) return c + 13;
    if (inRange(c, 'N', 'Z') || inRange(c, 'n', 'z')) return c - 13;
    return c;
}

// The 94 graphic bytes 0x21-0x7E turn by half: 0x21 <-> 0x50, 0x4F <-> 0x7E.
constexpr int rot47(int c) {
    if (inRange(c, 0x21, 0x4F)) return c + 47;
    if (inRange(c, 0x50, 0x7E)) return c - 47;
    return c;
}

} // namespace

void rotFilter(Converter &cv, int lead, int trail) {
    if (lead == LEAD_ASCII || lead == LEAD_KANA || lead == LEAD_LATIN1) {
        cv.pipeline.rotNext(cv, lead, rot13(trail));
    } else {
        // END_OF_INPUT and the X0212_MARK leads lie outside 0x21-0x7E and stay.
        cv.pipeline.rotNext(cv, rot47(lead), rot47(trail));
    }
}

// Letters and every two-byte character turn.
unsigned rotFilterPasses(const Converter &) {
    return PASS_CONTROL | PASS_LINE_END | PASS_UCS;
}

} // namespace ucv
