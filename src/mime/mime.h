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

// ---------------------------------------------------------------------------
// Shared by the decoder and the encoder, and seen by the tests.
// ---------------------------------------------------------------------------
constexpr int METHOD_B = 'B'; // base64
constexpr int METHOD_Q = 'Q'; // the header form of quoted-printable

// The encoded-word headers this program knows, upper case. Recognition
// searches them from the first row on; the encoder writes the first row
// whose outputMode is the encoder's mode, else the last row.
struct MimeHeader {
    const char *text;
    int method;      // METHOD_B or METHOD_Q, the letter before the last "?"
    Decoder decoder; // the input decoder the charset names, or none
    int outputMode;  // the encoder mode that writes this header, or -1
};
constexpr int MIME_HEADER_COUNT = 9;
extern const MimeHeader mimeHeaderTable[MIME_HEADER_COUNT];
constexpr int MIME_HEADER_MAX = 16; // the longest header, "=?ISO-2022-JP?B?"

const MimeHeader &mimeHeaderForMode(int mode);

// ---------------------------------------------------------------------------
// Decoder. The ring holds what mimeGetByte still has to deliver (decoded
// base64 bytes, read-ahead given back) from mimeRingRead to mimeRingWrite,
// and during a pre-scanned base64 word the word itself from mimeScanRead to
// mimeScanEnd. Positions count up and are taken modulo the ring size;
// they are unsigned so that a long run wraps them instead of overflowing.
// The cells are whole input values, so a pushed-back END_OF_INPUT or code
// point comes back as it went in.
// ---------------------------------------------------------------------------
constexpr unsigned MIME_RING_SIZE = 1024;

struct MimeDecodeState {
    int mimeRing[MIME_RING_SIZE] = {};
    unsigned mimeRingRead = 0;
    unsigned mimeRingWrite = 0;
    unsigned mimeScanRead = 0;
    unsigned mimeScanEnd = 0; // just after the stored "?=" of a pre-scanned word
};
extern MimeDecodeState mimeDecodeState;

// Puts mimeGetByte in front of the input chain (in strict mode with the
// scan source between it and the chain), and takes it out again.
void mimeInstallHooks();
void mimeRemoveHooks();

// Appends a value to the ring, to be delivered after what it holds.
void mimeRingPut(int value);

int base64DigitValue(int ch); // any byte gets a value; see decode.cpp
int hexValue(int ch);         // 0-15 for a hex digit, 0 for anything else

} // namespace ucv
