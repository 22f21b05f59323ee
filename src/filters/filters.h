// Text filters: character stages of the output chain (line ends, folding,
// width, kana case, geta, rot) and byte sources of the input chain (broken
// ESC repair, colon and percent hex escapes, numeric character references).
#pragma once

#include <cstdint>
#include <cstdio>

#include "stage.h"

namespace ucv {

// Output chain, in wiring order from the loop towards the encoder.
void widthFilter(Converter &cv, int lead, int trail);
void foldFilter(Converter &cv, int lead, int trail);
void kanaFilter(Converter &cv, int lead, int trail);
void getaFilter(Converter &cv, int lead, int trail);
void rotFilter(Converter &cv, int lead, int trail);
void lineEndFilter(Converter &cv, int lead, int trail);

// What each character stage passes on untouched while it holds nothing,
// under the converter's options, as a set of the kinds below. The bulk lane
// hands a character straight to the encoder only when every stage wired
// passes its kind.
constexpr unsigned PASS_ASCII = 1;         // 0x20-0x7E
constexpr unsigned PASS_CONTROL = 2;       // 0x00-0x1F but CR and LF, and DEL
constexpr unsigned PASS_LINE_END = 4;      // CR and LF
constexpr unsigned PASS_KANA = 8;          // JIS X 0201 katakana
constexpr unsigned PASS_X0208 = 16;        // JIS X 0208 outside rows 1 and 3
constexpr unsigned PASS_X0208_SYMBOL = 32; // JIS X 0208 rows 1 and 3
constexpr unsigned PASS_X0212 = 64;        // JIS X 0212
constexpr unsigned PASS_UCS = 128;         // a flagged code point
constexpr unsigned PASS_EVERYTHING = 255;
unsigned widthFilterPasses(const Converter &cv);
unsigned foldFilterPasses(const Converter &cv);
unsigned kanaFilterPasses(const Converter &cv);
unsigned getaFilterPasses(const Converter &cv);
unsigned rotFilterPasses(const Converter &cv);
unsigned lineEndFilterPasses(const Converter &cv);
// True when no stage holds a character back (a katakana waiting for its
// sound mark, a CR waiting for its LF).
bool filtersHoldNothing(const Converter &cv);

// Called by connectStages when it wires the fold filter: a new input starts
// at column 0.
void resetFoldColumn(Converter &cv);

// Input chain.
int repairGetByte(Converter &cv, std::FILE *stream);
int repairUngetByte(Converter &cv, int value, std::FILE *stream);
int capGetByte(Converter &cv, std::FILE *stream);
int capUngetByte(Converter &cv, int value, std::FILE *stream);
int urlGetByte(Converter &cv, std::FILE *stream);
int urlUngetByte(Converter &cv, int value, std::FILE *stream);
int numcharGetByte(Converter &cv, std::FILE *stream);
int numcharUngetByte(Converter &cv, int value, std::FILE *stream);

// ---------------------------------------------------------------------------
// The filters' part of a converter (Converter::filters), for the whole run.
// foldColumn restarts at 0 with every input (resetFoldColumn); the rest
// carries over.
// ---------------------------------------------------------------------------
constexpr int REPAIR_STACK_SIZE = 2;

struct FilterState {
    int pendingCr = 0;  // 13 while lineEndFilter holds a carriage return
    int foldColumn = 0; // columns already on the current output line
    // What foldFilter saw last: the trail, | 0x80 for a two-column
    // character; 10 after a line end or form feed, 32 after a blank, 13
    // after a carriage return kept under -F.
    int foldPrev = 0;
    int kanaHeld = 0; // widthFilter holds heldKana, waiting for a sound mark
    int heldKana = 0;
    int repairStack[REPAIR_STACK_SIZE] = {}; // given out before reading on
    int repairDepth = 0;
    int repairPrev = 0; // the byte last passed straight through
};

// ---------------------------------------------------------------------------
// Tables. A JIS X 0208 cell is lead << 8 | trail; 0 means no entry.
// ---------------------------------------------------------------------------
// By JIS X 0201 katakana code 0x20-0x5F (the code minus KANA_FIRST), with a
// trailing zero cell.
constexpr int KANA_FIRST = 0x20;
constexpr int KANA_LAST = 0x5F;
constexpr int KANA_CELLS = KANA_LAST - KANA_FIRST + 2;
extern const std::uint16_t kanaToX0208[KANA_CELLS];
extern const std::uint16_t kanaVoiced[KANA_CELLS];
extern const std::uint16_t kanaSemiVoiced[KANA_CELLS];
// The voiced and semi-voiced sound marks among the katakana codes.
constexpr int KANA_VOICED_MARK = 0x5E;      // ﾞ
constexpr int KANA_SEMI_VOICED_MARK = 0x5F; // ﾟ
// The ASCII form of a JIS X 0208 row-1 symbol, by its trail 0x21-0x7E (the
// trail minus SYMBOL_FIRST); 0 when it has none.
constexpr int SYMBOL_FIRST = 0x21;
constexpr int SYMBOL_CELLS = 94;
extern const std::uint16_t symbolToAscii[SYMBOL_CELLS];

// Hex digits of the escaped-input sources: 0-9, a-f, A-F.
constexpr bool isHexDigit(int c) {
    return inRange(c, '0', '9') || inRange(c | 0x20, 'a', 'f');
}
// Only for a value isHexDigit accepts.
constexpr int hexDigitValue(int c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

} // namespace ucv
