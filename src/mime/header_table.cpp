// The encoded-word headers (RFC 2047 "=?" charset "?" method "?") with the
// input decoder each charset names and the encoder mode that writes it.
// ISO-2022-JP, ISO-2022-JP-2 and US-ASCII name no decoder: the decoding loop
// itself reads ISO-2022-JP escape sequences. ISO-2022-JP-2 (RFC 1554) is
// the charset that designates JIS X 0212 with ESC $ ( D, so a word holding
// such a character is labelled so. Rows 3 and 7 are never written, because
// rows 2 and 6 come first for the same mode.
#include "mime/mime.h"

namespace ucv {

const MimeHeader mimeHeaderTable[MIME_HEADER_COUNT] = {
    {"=?EUC-JP?B?", METHOD_B, decodeEuc, MODE_EUC},
    {"=?SHIFT_JIS?B?", METHOD_B, decodeSjis, MODE_SJIS},
    {"=?ISO-8859-1?Q?", METHOD_Q, nullptr, MODE_LATIN1},
    {"=?ISO-8859-1?B?", METHOD_B, nullptr, MODE_LATIN1},
    {"=?ISO-2022-JP?B?", METHOD_B, nullptr, MODE_X0208},
    {"=?ISO-2022-JP?Q?", METHOD_Q, nullptr, MODE_KANA},
    {"=?UTF-8?B?", METHOD_B, decodeUtf8, MODE_UTF8},
    {"=?UTF-8?Q?", METHOD_Q, decodeUtf8, MODE_UTF8},
    {"=?ISO-2022-JP-2?B?", METHOD_B, nullptr, MODE_X0212},
    {"=?US-ASCII?Q?", METHOD_Q, nullptr, -1},
};

// Shift_JIS as Windows and Java name cp932 and its older labels, EUC-JP
// as some Unix mailers do.
const MimeHeader mimeLabelTable[MIME_LABEL_COUNT] = {
    {"=?WINDOWS-31J?B?", METHOD_B, decodeSjis, MODE_SJIS},
    {"=?CP932?B?", METHOD_B, decodeSjis, MODE_SJIS},
    {"=?X-SJIS?B?", METHOD_B, decodeSjis, MODE_SJIS},
    {"=?SHIFT-JIS?B?", METHOD_B, decodeSjis, MODE_SJIS},
    {"=?X-EUC-JP?B?", METHOD_B, decodeEuc, MODE_EUC},
    {"=?EUCJP?B?", METHOD_B, decodeEuc, MODE_EUC},
};

const MimeHeader &mimeHeaderForMode(int mode) {
    for (int row = 0; row < MIME_HEADER_COUNT - 1; ++row)
        if (mimeHeaderTable[row].outputMode == mode) return mimeHeaderTable[row];
    return mimeHeaderTable[MIME_HEADER_COUNT - 1];
}

} // namespace ucv
