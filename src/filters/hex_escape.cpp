// Colon and percent hex escapes (--cap-input, --url-input): the marker
// followed by two hex digits is one byte. Anything else after the marker is
// pushed back and read again through the same source, so it goes through
// the same rules (":3:41" gives ":", "3", "A").
#include "filters/filters.h"

namespace ucv {

namespace {

int hexEscapeGetByte(Converter &cv, int marker, std::FILE *stream, ByteSource source,
                     PushBack pushBack) {
    const int b1 = source(cv, stream);
    if (b1 != marker) return b1;
    const int b2 = source(cv, stream);
    if (!isHexDigit(b2)) {
        pushBack(cv, b2, stream); // END_OF_INPUT included: the input then ends after the marker
        return marker;
    }
    const int b3 = source(cv, stream);
    if (!isHexDigit(b3)) {
        pushBack(cv, b3, stream);
        pushBack(cv, b2, stream);
        return marker;
    }
    return hexDigitValue(b2) * 16 + hexDigitValue(b3);
}

} // namespace

int capGetByte(Converter &cv, std::FILE *stream) {
    return hexEscapeGetByte(cv, ':', stream, cv.pipeline.capGetNext, cv.pipeline.capUngetNext);
}
int capUngetByte(Converter &cv, int value, std::FILE *stream) {
    return cv.pipeline.capUngetNext(cv, value, stream);
}

int urlGetByte(Converter &cv, std::FILE *stream) {
    return hexEscapeGetByte(cv, '%', stream, cv.pipeline.urlGetNext, cv.pipeline.urlUngetNext);
}
int urlUngetByte(Converter &cv, int value, std::FILE *stream) {
    return cv.pipeline.urlUngetNext(cv, value, stream);
}

} // namespace ucv
