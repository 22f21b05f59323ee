// UTF-16 encoder (big- or little-endian, optionally with a leading
// byte-order mark): JIS pairs through the Unicode tables, flagged code
// points as they are, those beyond U+FFFF as a surrogate pair. A flagged
// surrogate or a value above U+10FFFF is no character and is not written.
// The mark goes before the first character of the run, never for an input
// that yields no character.
#include "codes/codes.h"

namespace ucv {

namespace {

void putUnit(Converter &cv, int unit) {
    const ByteSink put = cv.pipeline.putByte;
    const int high = unit >> 8;
    const int low = unit & 0xFF;
    if (cv.options.utf16OutLittle) {
        put(cv, low);
        put(cv, high);
    } else {
        put(cv, high);
        put(cv, low);
    }
}

} // namespace

void encodeUtf16(Converter &cv, int lead, int trail) {
    if (lead == END_OF_INPUT) {
        cv.pipeline.putByte(cv, END_OF_INPUT);
        return;
    }
    advancePosition(cv, lead, trail);
    if (cv.run.utfBom == BOM_PENDING) {
        cv.pipeline.putByte(cv, cv.options.utf16OutLittle ? 0xFF : 0xFE);
        cv.pipeline.putByte(cv, cv.options.utf16OutLittle ? 0xFE : 0xFF);
        cv.run.utfBom = BOM_WRITTEN;
    }
    int unit;
    if (lead == LEAD_LATIN1) {
        unit = trail | 0x80;
    } else if (lead == LEAD_ASCII && hasUcsFlag(trail)) {
        unit = flaggedCodePoint(trail);
        if (!isScalarValue(unit)) {
            noteUnwritable(cv, lead, trail);
            return;
        }
        if (unit > 0xFFFF) {
            // U+1F600 -> 0xD83D 0xDE00: the 20 bits above U+10000, ten in each.
            putUnit(cv, 0xD800 | ((unit - 0x10000) >> 10));
            unit = 0xDC00 | (unit & 0x3FF);
        }
    } else if (lead == LEAD_ASCII) {
        unit = trail & 0xFFFF;
    } else {
        unit = jisToUcs(cv.options.msUcsMap, lead, trail);
        if (unit == 0) {
            noteUnwritable(cv, lead, trail);
            return;
        }
    }
    putUnit(cv, unit);
}

} // namespace ucv
