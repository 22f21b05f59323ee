// UTF-16 decoder (UCS-2: surrogates are not combined; each one travels as a
// flagged code point of its own). A byte-order mark is honoured at every
// code-unit boundary, not only at the start, and its order lasts for the
// rest of the run, so a later file without a mark is read in the order of
// the last mark seen. An odd final byte is dropped.
#include "codes/codes.h"

namespace ucv {

int decodeUtf16(int c1, int c2, int) {
    if (c1 != END_OF_INPUT && c2 == END_OF_INPUT) return 0; // odd last byte
    if (c1 == 0xFE && c2 == 0xFF) {
        settings.utf16InOrder = INPUT_UTF16BE;
        return 0;
    }
    if (c1 == 0xFF && c2 == 0xFE) {
        settings.utf16InOrder = INPUT_UTF16LE;
        return 0;
    }
    if (c1 != END_OF_INPUT && settings.utf16InOrder == INPUT_UTF16LE) {
        int high = c2;
        c2 = c1;
        c1 = high;
    }
    if ((c1 == 0 && c2 < 0x80) || c1 == END_OF_INPUT) {
        pipeline.charOut(c1, c2);
        return 0;
    }
    int lead, trail;
    ucsToJis(((c1 << 8) & 0xFF00) + c2, &lead, &trail);
    pipeline.charOut(lead, trail);
    return 0;
}

} // namespace ucv
