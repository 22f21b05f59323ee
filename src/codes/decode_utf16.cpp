// UTF-16 decoder. A high surrogate and the low surrogate after it form one
// code point beyond the Basic Multilingual Plane, which travels flagged; a
// lone surrogate gives nothing, and the unit after an unpaired high
// surrogate is decoded afresh. While a pair is being read the answer
// carries it (DECODE_CARRY and up): the high surrogate alone, then the high
// surrogate shifted up with the first byte of the next unit.
//
// A byte-order mark is honoured at every code-unit boundary, not only at the
// start, and its order lasts for the rest of the run, so a later file
// without a mark is read in the order of the last mark seen. An odd final
// byte is dropped.
#include "codes/codes.h"

namespace ucv {

namespace {

constexpr bool isHighSurrogate(int unit) {
    return inRange(unit, 0xD800, 0xDBFF);
}
constexpr bool isLowSurrogate(int unit) {
    return inRange(unit, 0xDC00, 0xDFFF);
}

// One code unit from its two bytes as read.
int decodeUnit(Converter &cv, int b1, int b2) {
    if (b1 == 0xFE && b2 == 0xFF) {
        cv.run.utf16InOrder = INPUT_UTF16BE;
        return 0;
    }
    if (b1 == 0xFF && b2 == 0xFE) {
        cv.run.utf16InOrder = INPUT_UTF16LE;
        return 0;
    }
    const bool little = cv.run.utf16InOrder == INPUT_UTF16LE;
    const int high = (little ? b2 : b1) & 0xFF;
    const int low = (little ? b1 : b2) & 0xFF;
    if (high == 0 && low < 0x80) {
        cv.pipeline.charOut(cv, LEAD_ASCII, low);
        return 0;
    }
    const int unit = high << 8 | low;
    if (isHighSurrogate(unit)) return unit; // its partner is still to come
    if (isLowSurrogate(unit)) {             // a low surrogate alone
        noteIllFormedBefore(cv, 2, 0);
        return 0;
    }
    int lead, trail;
    ucsToJis(unit, &lead, &trail);
    cv.pipeline.charOut(cv, lead, trail);
    return 0;
}

// The unit after a high surrogate, from its two bytes as read.
int pairWith(Converter &cv, int highUnit, int b1, int b2) {
    const bool little = cv.run.utf16InOrder == INPUT_UTF16LE;
    const int unit = ((little ? b2 : b1) & 0xFF) << 8 | ((little ? b1 : b2) & 0xFF);
    if (!isLowSurrogate(unit)) { // the high one stays unpaired
        noteIllFormedBefore(cv, 2, 2);
        return decodeUnit(cv, b1, b2);
    }
    // 0xD83D 0xDE00 -> U+1F600: ten bits from each unit, above U+FFFF.
    const int codePoint = 0x10000 + ((highUnit - 0xD800) << 10) + (unit - 0xDC00);
    cv.pipeline.charOut(cv, LEAD_ASCII, codePoint | UCS_FLAG);
    return 0;
}

} // namespace

int decodeUtf16(Converter &cv, int c1, int c2, int) {
    if (c1 == END_OF_INPUT) {
        cv.pipeline.charOut(cv, END_OF_INPUT, c2);
        return 0;
    }
    if (c2 == END_OF_INPUT) { // an odd last byte
        noteIllFormedInput(cv, 1);
        return 0;
    }
    if (c1 >= DECODE_CARRY && c1 < UCS_FLAG) {
        if (c1 <= 0xFFFF) return c1 << 8 | (c2 & 0xFF);
        return pairWith(cv, c1 >> 8, c1 & 0xFF, c2);
    }
    return decodeUnit(cv, c1, c2);
}

} // namespace ucv
