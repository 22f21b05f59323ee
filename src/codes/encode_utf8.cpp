// UTF-8 encoder (RFC 3629): JIS pairs through the Unicode tables, flagged
// code points as they are, in one to four bytes. A flagged surrogate or a
// value above U+10FFFF is no character and is not written. A pending
// byte-order mark is written before the first character of the run, never
// for an input that yields no character.
#include "codes/codes.h"

namespace ucv {

namespace {

void putUtf8(Converter &cv, int codePoint) {
    const ByteSink put = cv.pipeline.putByte;
    unsigned char bytes[4];
    const int count = writeUtf8(codePoint, bytes);
    for (int i = 0; i < count; ++i)
        put(cv, bytes[i]);
}

} // namespace

void encodeUtf8(Converter &cv, int lead, int trail) {
    if (lead == END_OF_INPUT) {
        cv.pipeline.putByte(cv, END_OF_INPUT);
        return;
    }
    advancePosition(cv, lead, trail);
    if (cv.run.utfBom == BOM_PENDING) {
        cv.pipeline.putByte(cv, 0xEF);
        cv.pipeline.putByte(cv, 0xBB);
        cv.pipeline.putByte(cv, 0xBF);
        cv.run.utfBom = BOM_WRITTEN;
    }
    if (lead == LEAD_ASCII && hasUcsFlag(trail)) {
        const int codePoint = flaggedCodePoint(trail);
        cv.loop.outputMode = codePoint < 0x80 ? MODE_ASCII : MODE_UTF8;
        if (isScalarValue(codePoint))
            putUtf8(cv, codePoint);
        else
            noteUnwritable(cv, lead, trail);
    } else if (lead == LEAD_ASCII) {
        cv.loop.outputMode = MODE_ASCII;
        cv.pipeline.putByte(cv, trail);
    } else if (lead == LEAD_LATIN1) {
        // Written as UTF-8, so a MIME word around it must say UTF-8, not
        // ISO-8859-1.
        cv.loop.outputMode = MODE_UTF8;
        putUtf8(cv, 0x80 | trail);
    } else {
        cv.loop.outputMode = MODE_UTF8;
        int u = jisToUcs(cv.options.msUcsMap, lead, trail);
        if (u != 0)
            putUtf8(cv, u);
        else
            noteUnwritable(cv, lead, trail);
    }
}

} // namespace ucv
