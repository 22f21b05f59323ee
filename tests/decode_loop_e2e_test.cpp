// The decoding loop and the ISO-2022-JP encoder through the binary:
// well-formed text comes back byte for byte, and malformed text is passed
// on, dropped or repaired the way the loop promises. -x keeps half-width
// katakana as it is, so these cases depend on the loop alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cases.h"

namespace {

// A std::string rather than a plain literal, so that + can join the sequences below and the case
// texts; two literals cannot be added. It has to stay above the three constants that follow,
// because namespace-scope objects in one file are initialized in the order they are defined.
const std::string ESC = "\x1b";
// Designates JIS X 0208, after which two 7-bit bytes make one character. The pair "0!" used
// throughout is 0x30 0x21; with the high bit set on both bytes it is 0xB0 0xA1, the EUC-JP form of
// the same character.
const std::string KANJI = ESC + "$B";
// Expected output that ends in kanji or katakana closes with this sequence even where the input
// never sent it: KANJI + "0!0" must give KANJI + "0!" + ASCII. Output that never left ASCII
// carries none.
const std::string ASCII = ESC + "(B";
// Designates half-width katakana in 7-bit form. "1" after it is 0x31, the same character as the
// 8-bit byte 0xB1, so shift-out, ESC N, ESC n and SS2 input all lead to KANA + "1" + ASCII.
const std::string KANA = ESC + "(I";

// Each entry gives a name, the options, the input and the exact output expected. Literals are
// split after a hex escape where a hex digit follows, since "\x0e1a" would be read as one escape.
// In the malformed cases a first byte with no valid partner vanishes, but the byte that broke the
// pair is read again: with -E, 0xB0 0x21 "a" gives "!a". The designation outlives such a break, so
// KANJI + "0\n0!" still yields a kanji after the newline. Under -B2 a line end does cancel it, and
// the second "0!" comes out as two ASCII characters. With -l, shifted bytes just gain the high
// bit: 0x31 and 0x61 become 0xB1 and 0xE1.
TEST(DecodeLoop, CasesThroughTheBinary) {
    ucvtest::runCases({
        {"ISO-2022-JP comes back unchanged",
         {},
         KANJI + "0!" + ASCII + "abc\n",
         KANJI + "0!" + ASCII + "abc\n"},
        {"EUC-JP to ISO-2022-JP",
         {"-E"},
         "\xb0\xa1"
         "a\n",
         KANJI + "0!" + ASCII + "a\n"},
        {"-i@ writes ESC $ @", {"-i@"}, KANJI + "0!" + ASCII, ESC + "$@0!" + ASCII},
        {"-oJ writes ESC ( J", {"-oJ"}, KANJI + "0!" + ASCII + "a", KANJI + "0!" + ESC + "(Ja"},
        {"ESC $ @ is read like ESC $ B",
         {},
         ESC + "$@0!" + ESC + "(Ja",
         KANJI + "0!" + ASCII + "a"},
        {"ESC $ ( B and ESC $ ( @ designate JIS X 0208",
         {},
         ESC + "$(B0!" + ESC + "$(@0\"" + ASCII,
         KANJI + "0!0\"" + ASCII},
        {"JIS X 0212 passes through", {}, ESC + "$(D0!" + ASCII + "a", ESC + "$(D0!" + ASCII + "a"},
        {"unknown ESC $ x passes through", {}, ESC + "$Za", ESC + "$Za"},
        {"-B1 takes ESC $ x as a kanji designation",
         {"-B1"},
         ESC + "$Z0!" + ASCII,
         KANJI + "0!" + ASCII},
        {"unknown ESC $ ( x passes through", {}, ESC + "$(Za", ESC + "$(Za"},
        {"unknown ESC ( x: ESC and ( go out, x is an ordinary byte", {}, ESC + "(Za", ESC + "(Za"},
        {"-B1 takes ESC ( x as a return to ASCII",
         {"-B1"},
         KANJI + "0!" + ESC + "(Za",
         KANJI + "0!" + ASCII + "a"},
        {"other ESC x passes through", {}, ESC + "xa", ESC + "xa"},
        {"ESC at the very end is dropped", {}, "a" + ESC, "a"},
        {"ESC $ at the very end is dropped", {}, "a" + ESC + "$", "a"},
        {"kanji designation survives a newline",
         {},
         KANJI + "0!\n0!" + ASCII,
         KANJI + "0!" + ASCII + "\n" + KANJI + "0!" + ASCII},
        {"-B2 returns to ASCII at a newline",
         {"-B2"},
         KANJI + "0!\n0!",
         KANJI + "0!" + ASCII + "\n0!"},
        {"-B2 returns to ASCII at a carriage return",
         {"-B2"},
         KANJI + "0!\r0!",
         KANJI + "0!" + ASCII + "\r0!"},
        {"shift-out katakana; 0x60-0x7E dropped",
         {"-x"},
         "\x0e"
         "1a\x0f"
         "b",
         KANA + "1" + ASCII + "b"},
        {"shift-out with -l gives Latin-1",
         {"-l"},
         "\x0e"
         "1a",
         "\xb1\xe1"},
        {"ESC ( I katakana", {"-x"}, KANA + "16" + ASCII + "a", KANA + "16" + ASCII + "a"},
        {"-l under ESC ( I gives the Latin-1 pair", {"-l"}, KANA + "a", "\xe1"},
        {"shift-out while JIS X 0212 is designated keeps katakana",
         {"-x"},
         ESC + "$(D\x0e"
               "1",
         KANA + "1" + ASCII},
        {"a JIS first byte before a control byte gives nothing, the control is kept",
         {},
         KANJI + "0\n0!" + ASCII,
         "\n" + KANJI + "0!" + ASCII},
        {"a JIS first byte before a space gives nothing, the space is kept",
         {},
         KANJI + "0 0!" + ASCII,
         " " + KANJI + "0!" + ASCII},
        {"a JIS first byte before an escape sequence gives nothing, the sequence is read",
         {},
         KANJI + "0!0" + ASCII + "ab",
         KANJI + "0!" + ASCII + "ab"},
        {"a JIS first byte at the end is dropped", {}, KANJI + "0!0", KANJI + "0!" + ASCII},
        {"ESC N single shift", {"-x"}, ESC + "N1a", KANA + "1" + ASCII + "a"},
        {"ESC n single shift, 8-bit form, under kanji",
         {"-x"},
         KANJI + ESC + "n\xb1",
         KANA + "1" + ASCII},
        {"ESC N at the end: ESC and N go out", {}, "a" + ESC + "N", "a" + ESC + "N"},
        {"ESC N before a byte out of range", {}, ESC + "Na", ESC + "Na"},
        {"SS2 katakana", {"-E", "-x"}, "\x8e\xb1", KANA + "1" + ASCII},
        {"SS2 before a byte that is no katakana gives nothing, the byte is read afresh",
         {"-E"},
         "a\x8e"
         "Ab",
         "aAb"},
        {"SS2 as the last byte", {"-E"}, "a\x8e", "a"},
        {"EUC-JP first byte before a byte below 0xA1 gives nothing, the byte is read afresh",
         {"-E"},
         "\xb0\x21"
         "a",
         "!a"},
        {"EUC-JP JIS X 0212 without --x0212 keeps its JIS X 0212 form",
         {"-E", "--no-cp932"},
         "\x8f\xb0\xa1",
         ESC + "$(D0!" + ASCII},
        {"an EUC-JP group cut by the end", {"-E"}, "a\x8f\xb0", "a"},
        {"an 8-bit pair under a kanji designation is the decoder's",
         {"-E"},
         KANJI + "\xb0\xa1" + ASCII,
         KANJI + "0!" + ASCII},
        {"and so is an ill-formed one, the same in UTF-8 output",
         {"-E", "-w"},
         KANJI + "\xb0\x0a\xb0\xa1" + ASCII,
         "\n\xe4\xba\x9c"},
        {"Latin-1 after kanji needs no escape",
         {"-l"},
         KANJI + "0!" + ASCII +
             "\xe9"
             "a",
         KANJI + "0!\xe9"
                 "a"},
        {"= not followed by ? is plain", {}, "a=b=", "a=b="},
    });
}

} // namespace
