// UTF-16 encoder (UCS-2, big- or little-endian, optionally with a leading
// byte-order mark): JIS pairs through the Unicode tables, flagged code
// points by their low 16 bits, so surrogate code units from UTF-16 input are
// written back one by one. The mark goes before the first character of the
// run, never for an input that yields no character.
#include "codes/codes.h"

namespace ucv {

void encodeUtf16(int lead, int trail) {
    if (lead == END_OF_INPUT) {
        pipeline.putByte(END_OF_INPUT);
        return;
    }
    if (settings.utfBom == 2) {
        pipeline.putByte(settings.utf16OutLittle ? 0xFF : 0xFE);
        pipeline.putByte(settings.utf16OutLittle ? 0xFE : 0xFF);
        settings.utfBom = 1;
    }
    int unit;
    if (lead == LEAD_LATIN1) {
        unit = trail | 0x80;
    } else if (lead == LEAD_ASCII) {
        unit = trail & 0xFFFF; // a plain byte, or a flagged code point
    } else {
        unit = jisToUcs(lead, trail);
        if (unit == 0) return;
    }
    int high = unit >> 8;
    int low = unit & 0xFF;
    if (settings.utf16OutLittle) {
        pipeline.putByte(low);
        pipeline.putByte(high);
    } else {
        pipeline.putByte(high);
        pipeline.putByte(low);
    }
}

} // namespace ucv
