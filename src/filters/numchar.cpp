// Numeric character references (--numchar-input): "&#" and up to six
// decimal digits, or "&#x" and up to five hex digits, ended by ";" or by
// the last digit, give the code point | UCS_FLAG. A reference that does not
// complete gives back every byte after its "&", to be read again.
//
// Deliberate deviation: a ";" right after the largest number of digits
// belongs to the reference too, so that "&#128512;" and "&#x1F600;" leave
// no stray ";" behind.
#include "filters/filters.h"

namespace ucv {

namespace {

constexpr int HEX_DIGITS_MAX = 5;
constexpr int DECIMAL_DIGITS_MAX = 6;
// "#", "x", five digits and the byte that ends them, at most.
constexpr int LOOKAHEAD_MAX = 8;

struct Lookahead {
    int values[LOOKAHEAD_MAX];
    int count = 0;
};

int readAhead(Lookahead &seen, std::FILE *stream) {
    const int value = pipeline.numcharGetNext(stream);
    seen.values[seen.count++] = value;
    return value;
}

// The reference is malformed: what followed "&" is read again, in order.
int giveBack(const Lookahead &seen, std::FILE *stream) {
    for (int i = seen.count; i-- > 0;)
        pipeline.numcharUngetNext(seen.values[i], stream);
    return '&';
}

// All digits taken: a ";" right after them ends the reference with them.
int completeAtLastDigit(int value, std::FILE *stream) {
    const int next = pipeline.numcharGetNext(stream);
    if (next != ';') pipeline.numcharUngetNext(next, stream);
    return value | UCS_FLAG;
}

} // namespace

int numcharGetByte(std::FILE *stream) {
    const int b = pipeline.numcharGetNext(stream);
    if (b != '&') return b;
    Lookahead seen;
    if (readAhead(seen, stream) != '#') return giveBack(seen, stream);
    int c = readAhead(seen, stream);
    int value = 0; // at most 0xFFFFF or 999999, below UCS_FLAG
    if (c == 'x' || c == 'X') {
        for (int digits = 0; digits < HEX_DIGITS_MAX; ++digits) {
            c = readAhead(seen, stream);
            if (!isHexDigit(c)) return c == ';' ? value | UCS_FLAG : giveBack(seen, stream);
            value = value * 16 + hexDigitValue(c);
        }
        return completeAtLastDigit(value, stream);
    }
    for (int digits = 1;; ++digits) {
        if (!inRange(c, '0', '9')) return c == ';' ? value | UCS_FLAG : giveBack(seen, stream);
        value = value * 10 + (c - '0');
        if (digits == DECIMAL_DIGITS_MAX) return completeAtLastDigit(value, stream);
        c = readAhead(seen, stream);
    }
}

int numcharUngetByte(int value, std::FILE *stream) {
    return pipeline.numcharUngetNext(value, stream);
}

} // namespace ucv
