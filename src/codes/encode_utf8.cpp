// UTF-8 encoder (RFC 3629, Basic Multilingual Plane only): JIS pairs through
// the Unicode tables, flagged code points as they are (only their low 16
// bits; surrogates each as a three-byte sequence of their own). A pending
// byte-order mark is written before the first character of the run, never
// for an input that yields no character.
#include "codes/codes.h"

namespace ucv {

namespace {

void putUtf8(int codePoint) {
    int b1, b2, b3;
    ucsToUtf8(codePoint & 0xFFFF, &b1, &b2, &b3);
    pipeline.putByte(b1);
    if (b2 != 0) pipeline.putByte(b2);
    if (b3 != 0) pipeline.putByte(b3);
}

} // namespace

void encodeUtf8(int lead, int trail) {
    if (lead == END_OF_INPUT) {
        pipeline.putByte(END_OF_INPUT);
        return;
    }
    if (settings.utfBom == 2) {
        pipeline.putByte(0xEF);
        pipeline.putByte(0xBB);
        pipeline.putByte(0xBF);
        settings.utfBom = 1;
    }
    if (lead == LEAD_ASCII && hasUcsFlag(trail)) {
        // Like any other character, so that a MIME word names UTF-8.
        loopState.outputMode = (trail & (UCS_FLAG - 1)) < 0x80 ? MODE_ASCII : MODE_UTF8;
        putUtf8(trail);
    } else if (lead == LEAD_ASCII) {
        loopState.outputMode = MODE_ASCII;
        pipeline.putByte(trail);
    } else if (lead == LEAD_LATIN1) {
        loopState.outputMode = MODE_LATIN1;
        putUtf8(0x80 | trail);
    } else {
        loopState.outputMode = MODE_UTF8;
        int u = jisToUcs(lead, trail);
        if (u != 0) putUtf8(u);
    }
}

} // namespace ucv
