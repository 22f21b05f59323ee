// UTF-8 decoder (RFC 3629, Basic Multilingual Plane only): sequences of two
// and three bytes become JIS pairs through the Unicode tables, or flagged
// code points when JIS has no code. Deliberately lenient, as text repair
// tools must be: continuation bytes are not checked, overlong forms decode
// like any other, and stray bytes and four-byte leads pass on unchanged as
// pairs that the encoders then reject.
#include "codes/codes.h"

namespace ucv {

int decodeUtf8(int c1, int c2, int c3) {
    int lead, trail;
    if (utf8ToJis(c1, c2, c3, &lead, &trail) < 0) return -1; // three-byte lead: needs c3
    pipeline.charOut(lead, trail);
    return 0;
}

} // namespace ucv
