// Puts the decoder's ring back to its starting values, for the tests; the
// program itself starts from them.
#include "mime/mime.h"

namespace ucv {

void resetMimeState() {
    mimeDecodeState = MimeDecodeState{};
}

} // namespace ucv
