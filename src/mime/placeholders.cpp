// MIME stages not built yet. An encoded-word opening is treated like a
// header this program does not know: its bytes come out unchanged. The
// encoder stages pass characters and bytes on unchanged.
#include "mime/mime.h"

namespace ucv {

int mimeBeginStrict(std::FILE *) {
    pipeline.charOut(LEAD_ASCII, '=');
    pipeline.charOut(LEAD_ASCII, '?');
    return 0;
}
int mimeBeginLoose(std::FILE *stream) {
    return mimeBeginStrict(stream);
}
int mimeGetByte(std::FILE *stream) {
    return pipeline.mimeGetNext(stream);
}
int mimeUngetByte(int value, std::FILE *stream) {
    return pipeline.mimeUngetNext(value, stream);
}

void mimeEncodeCharFilter(int lead, int trail) {
    pipeline.mimeCharNext(lead, trail);
}
void mimeEncodePutByte(int byte) {
    pipeline.mimeByteNext(byte);
}

void resetMimeState() {}

} // namespace ucv
