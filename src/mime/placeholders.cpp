// MIME encoder stages not built yet: they pass characters and bytes on
// unchanged.
#include "mime/mime.h"

namespace ucv {

void mimeEncodeCharFilter(int lead, int trail) {
    pipeline.mimeCharNext(lead, trail);
}
void mimeEncodePutByte(int byte) {
    pipeline.mimeByteNext(byte);
}

} // namespace ucv
