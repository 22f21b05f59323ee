// Colon and percent hex escapes (--cap-input, --url-input): the marker
// followed by two hex digits is one byte. Anything else after the marker is
// pushed back and read again through the same source, so it goes through
// the same rules (":3:41" gives ":", "3", "A").
#include "filters/filters.h"

namespace ucv {

namespace {

int hexEscapeGetByte(int marker, std::FILE *stream, ByteSource source, PushBack pushBack) {
    const int b1 = source(stream);
    if (b1 != marker) return b1;
    const int b2 = source(stream);
    if (!isHexDigit(b2)) {
        pushBack(b2, stream); // END_OF_INPUT included: the input then ends after the marker
        return marker;
    }
    const int b3 = source(stream);
    if (!isHexDigit(b3)) {
        pushBack(b3, stream);
        pushBack(b2, stream);
        return marker;
    }
    return hexDigitValue(b2) * 16 + hexDigitValue(b3);
}

} // namespace

int capGetByte(std::FILE *stream) {
    return hexEscapeGetByte(':', stream, pipeline.capGetNext, pipeline.capUngetNext);
}
int capUngetByte(int value, std::FILE *stream) {
    return pipeline.capUngetNext(value, stream);
}

int urlGetByte(std::FILE *stream) {
    return hexEscapeGetByte('%', stream, pipeline.urlGetNext, pipeline.urlUngetNext);
}
int urlUngetByte(int value, std::FILE *stream) {
    return pipeline.urlUngetNext(value, stream);
}

} // namespace ucv
