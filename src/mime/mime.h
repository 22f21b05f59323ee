// MIME encoded words (RFC 2047) and whole base64 / quoted-printable bodies
// (RFC 2045): the decoder is a byte source of the input chain, the encoder a
// character stage in front of the output encoder plus a byte sink behind it.
#pragma once

#include <cstdio>

#include "stage.h"

namespace ucv {

// Called by the decoding loop right after it read "=" and "?"; return
// END_OF_INPUT when the input ended inside them.
int mimeBeginStrict(Converter &cv, std::FILE *stream);
int mimeBeginLoose(Converter &cv, std::FILE *stream);
int mimeGetByte(Converter &cv, std::FILE *stream);
int mimeUngetByte(Converter &cv, int value, std::FILE *stream);

void mimeEncodeCharFilter(Converter &cv, int lead, int trail);
void mimeEncodePutByte(Converter &cv, int byte);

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
constexpr int MIME_HEADER_COUNT = 10;
extern const MimeHeader mimeHeaderTable[MIME_HEADER_COUNT];
// Other names mailers write for the same charsets, recognised as the
// table's headers are and never written.
constexpr int MIME_LABEL_COUNT = 6;
extern const MimeHeader mimeLabelTable[MIME_LABEL_COUNT];
constexpr int MIME_HEADER_MAX = 18; // the longest header, "=?ISO-2022-JP-2?B?"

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
    // The current strict word's text was read ahead into the ring (a base64
    // word without -u); else its text comes from the input chain.
    bool prescanned = false;
};

// Puts mimeGetByte in front of the input chain (in strict mode with the
// scan source between it and the chain), and takes it out again.
void mimeInstallHooks(Converter &cv);
void mimeRemoveHooks(Converter &cv);

// The ring cell of a position, taken modulo the ring size.
inline int &mimeRingCell(MimeDecodeState &d, unsigned position) {
    return d.mimeRing[position & (MIME_RING_SIZE - 1)];
}

// Appends a value to the ring, to be delivered after what it holds.
void mimeRingPut(MimeDecodeState &d, int value);

int base64DigitValue(int ch); // any byte gets a value; see decode.cpp
int hexValue(int ch);         // 0-15 for a hex digit, 0 for anything else

// ---------------------------------------------------------------------------
// Encoder. The state proper is RunSettings::mimeEncodeMethod: 0 outside a word,
// METHOD_B at the start of a base64 group, 2 and 1 with one and two bytes of
// the group written, METHOD_Q in Q text.
// ---------------------------------------------------------------------------
constexpr int MIME_OPEN_COLUMN = 45;   // a word opened past it starts a new line
constexpr int MIME_PENDING_LIMIT = 60; // plain bytes held before they are encoded
constexpr int MIME_WORD_ROOM = 66;     // a word reaching past it is folded
constexpr int MIME_BODY_COLUMN = 71;   // whole bodies: lines of 72
constexpr int MIME_LINE_LIMIT = 76;    // plain words: fold before passing it

struct MimeEncodeState {
    int mimeGroupByte = 0;              // last byte taken into the unfinished base64 group
    int mimeColumn = 0;                 // characters written on the current output line
    unsigned char mimePending[64] = {}; // plain bytes held back, at most 61
    int mimePendingCount = 0;
    bool folding = false; // the end of a word that a fold closes is not the end of input
    const MimeHeader *openHeader = nullptr; // the header of the open word
    int wordMode = MODE_ASCII; // outputMode of the last byte taken, ASCII for a plain one
};

} // namespace ucv
