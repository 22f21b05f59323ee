// UTF-8 encoder (RFC 3629): JIS pairs through the Unicode tables, flagged
// code points as they are, in one to four bytes. A flagged surrogate or a
// value above U+10FFFF is no character and is not written. A pending
// byte-order mark is written before the first character of the run, never
// for an input that yields no character.
#include "codes/codes.h"

namespace ucv {

namespace {

void putUtf8(int codePoint) {
    int b1, b2, b3, b4;
    ucsToUtf8(codePoint, &b1, &b2, &b3, &b4);
    pipeline.putByte(b1);
    if (b2 != 0) pipeline.putByte(b2);
    if (b3 != 0) pipeline.putByte(b3);
    if (b4 != 0) pipeline.putByte(b4);
}

} // namespace

void encodeUtf8(int lead, int trail) {
    if (lead == END_OF_INPUT) {
        pipeline.putByte(END_OF_INPUT);
        return;
    }
    advancePosition(lead, trail);
    if (settings.utfBom == 2) {
        pipeline.putByte(0xEF);
        pipeline.putByte(0xBB);
        pipeline.putByte(0xBF);
        settings.utfBom = 1;
    }
    if (lead == LEAD_ASCII && hasUcsFlag(trail)) {
        const int codePoint = flaggedCodePoint(trail);
        loopState.outputMode = codePoint < 0x80 ? MODE_ASCII : MODE_UTF8;
        if (isScalarValue(codePoint))
            putUtf8(codePoint);
        else
            noteUnwritable(lead, trail);
    } else if (lead == LEAD_ASCII) {
        loopState.outputMode = MODE_ASCII;
        pipeline.putByte(trail);
    } else if (lead == LEAD_LATIN1) {
        // Written as UTF-8, so a MIME word around it must say UTF-8, not
        // ISO-8859-1.
        loopState.outputMode = MODE_UTF8;
        putUtf8(0x80 | trail);
    } else {
        loopState.outputMode = MODE_UTF8;
        int u = jisToUcs(lead, trail);
        if (u != 0)
            putUtf8(u);
        else
            noteUnwritable(lead, trail);
    }
}

} // namespace ucv
