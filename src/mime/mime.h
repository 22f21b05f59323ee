// MIME encoded words (RFC 2047) and whole base64 / quoted-printable bodies
// (RFC 2045): the decoder is a byte source of the input chain, the encoder a
// character stage in front of the output encoder plus a byte sink behind it.
#pragma once

#include <cstdio>

#include "stage.h"

namespace ucv {

// Called by the decoding loop right after it read "=" and "?"; return
// END_OF_INPUT when the input ended inside them.
int mimeBeginStrict(std::FILE *stream);
int mimeBeginLoose(std::FILE *stream);
int mimeGetByte(std::FILE *stream);
int mimeUngetByte(int value, std::FILE *stream);

void mimeEncodeCharFilter(int lead, int trail);
void mimeEncodePutByte(int byte);

void resetMimeState();

} // namespace ucv
