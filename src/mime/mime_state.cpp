// Puts the decoder's ring and the encoder's column and hold back to their
// starting values, for the tests; the program itself starts from them.
#include "mime/mime.h"

namespace ucv {

void resetMimeState() {
    mimeDecodeState = MimeDecodeState{};
    mimeEncodeState = MimeEncodeState{};
}

} // namespace ucv
