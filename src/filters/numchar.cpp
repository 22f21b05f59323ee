// Numeric character references (--numchar-input): "&#" and decimal digits,
// or "&#x" and hex digits, ended by ";" or by the last digit a code point
// can have (seven decimal, six hex), give the code point | UCS_FLAG. Only a
// well-formed reference is taken: at least one digit, leading zeros
// allowed (up to LEADING_ZEROS_MAX, and they count toward no limit), and a
// value from 1 to U+10FFFF that is neither a surrogate nor a control
// character, so that a reference never writes a control byte the input
// did not hold. Anything else gives back every byte after its "&", to be
// read again as the text it was.
//
// Deliberate deviation: a ";" right after the largest number of digits
// belongs to the reference too, so that "&#1114111;" and "&#x10FFFF;" leave
// no stray ";" behind.
#include "filters/filters.h"

namespace ucv {

namespace {

constexpr int HEX_DIGITS_MAX = 6;     // 10FFFF
constexpr int DECIMAL_DIGITS_MAX = 7; // 1114111
constexpr int LEADING_ZEROS_MAX = 16;
// "#", "x", the zeros, the digits and the byte that ends them, at most.
constexpr int LOOKAHEAD_MAX = 3 + LEADING_ZEROS_MAX + DECIMAL_DIGITS_MAX;

struct Lookahead {
    int values[LOOKAHEAD_MAX];
    int count = 0;
};

int readAhead(Converter &cv, Lookahead &seen, std::FILE *stream) {
    const int value = cv.pipeline.numcharGetNext(cv, stream);
    seen.values[seen.count++] = value;
    return value;
}

// The reference is malformed: what followed "&" is read again, in order.
int giveBack(Converter &cv, const Lookahead &seen, std::FILE *stream) {
    for (int i = seen.count; i-- > 0;)
        cv.pipeline.numcharUngetNext(cv, seen.values[i], stream);
    return '&';
}

// A code point a reference may stand for.
constexpr bool isReferable(int codePoint) {
    return inRange(codePoint, 0x20, 0x10FFFF) && !inRange(codePoint, 0x7F, 0x9F) &&
           !inRange(codePoint, 0xD800, 0xDFFF);
}

int digitValue(int c, int base) {
    if (inRange(c, '0', '9')) return c - '0';
    if (base == 16 && isHexDigit(c)) return hexDigitValue(c);
    return -1;
}

} // namespace

int numcharGetByte(Converter &cv, std::FILE *stream) {
    const int b = cv.pipeline.numcharGetNext(cv, stream);
    if (b != '&') return b;
    Lookahead seen;
    if (readAhead(cv, seen, stream) != '#') return giveBack(cv, seen, stream);
    int c = readAhead(cv, seen, stream);
    int base = 10, digitsMax = DECIMAL_DIGITS_MAX;
    if (c == 'x' || c == 'X') {
        base = 16;
        digitsMax = HEX_DIGITS_MAX;
        c = readAhead(cv, seen, stream);
    }
    int zeros = 0;
    for (; c == '0'; c = readAhead(cv, seen, stream))
        if (++zeros > LEADING_ZEROS_MAX) return giveBack(cv, seen, stream);
    int value = 0, digits = 0; // value stays below 10^7
    for (int d; (d = digitValue(c, base)) >= 0;) {
        value = value * base + d;
        if (++digits == digitsMax) break;
        c = readAhead(cv, seen, stream);
    }
    const bool anyDigit = zeros + digits > 0;
    if (digits < digitsMax) {
        // Ended by the byte after the digits, which must be ";".
        if (c != ';' || !anyDigit || !isReferable(value)) return giveBack(cv, seen, stream);
        return value | UCS_FLAG;
    }
    // All the digits a code point can have: a ";" after them is taken with
    // them, another digit makes the number too large.
    c = readAhead(cv, seen, stream);
    if (digitValue(c, base) >= 0 || !isReferable(value)) return giveBack(cv, seen, stream);
    if (c != ';') cv.pipeline.numcharUngetNext(cv, c, stream);
    return value | UCS_FLAG;
}

int numcharUngetByte(Converter &cv, int value, std::FILE *stream) {
    return cv.pipeline.numcharUngetNext(cv, value, stream);
}

} // namespace ucv
