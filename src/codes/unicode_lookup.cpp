// Lookups between JIS codes (JIS X 0208, JIS X 0212, JIS X 0201 katakana)
// and Unicode, and the UTF-8 byte arithmetic they are addressed by (RFC
// 3629). Every JIS character lies in the Basic Multilingual Plane, so the
// tables cover U+0000-U+FFFF; a code point beyond it has no JIS code.
#include "codes/codes.h"

namespace ucv {
namespace {

void store(int lead, int trail, int *outLead, int *outTrail) {
    if (outLead) *outLead = lead;
    if (outTrail) *outTrail = trail;
}

} // namespace

void ucsToUtf8(int codePoint, int *out1, int *out2, int *out3, int *out4) {
    unsigned char bytes[4] = {};
    writeUtf8(codePoint, bytes);
    if (out1) *out1 = bytes[0];
    if (out2) *out2 = bytes[1];
    if (out3) *out3 = bytes[2];
    if (out4) *out4 = bytes[3];
}

int utf8ToUcs(int c1, int c2, int c3) {
    int u;
    if (c1 >= 0xE0)
        u = ((c1 & 0x0F) << 12) | ((c2 & 0x3F) << 6) | (c3 & 0x3F);
    else if (c1 >= 0xC0)
        u = ((c1 & 0x1F) << 6) | (c2 & 0x3F);
    else
        u = c1;
    return u & 0xFFFF;
}

// The sequence has been found well-formed by the caller, byte by byte as
// it arrived; here it is only looked up.
int utf8ToJis(int c1, int c2, int c3, int *outLead, int *outTrail) {
    if (c1 < 0xC2 || c1 > 0xEF) return 1; // begins no two- or three-byte sequence
    int lead, trail;
    if (c1 < 0xE0) {
        utf8PairToJis(c1, c2, lead, trail);
    } else {
        if (c3 == 0) return -1;
        utf8TripleToJis(c1, c2, c3, lead, trail);
    }
    store(lead, trail, outLead, outTrail);
    return 0;
}

} // namespace ucv
