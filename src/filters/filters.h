// Text filters: character stages of the output chain (line ends, folding,
// width, kana case, geta, rot) and byte sources of the input chain (broken
// ESC repair, colon and percent hex escapes, numeric character references).
#pragma once

#include <cstdio>

#include "stage.h"

namespace ucv {

// Output chain, in wiring order from the loop towards the encoder.
void widthFilter(int lead, int trail);
void foldFilter(int lead, int trail);
void kanaFilter(int lead, int trail);
void getaFilter(int lead, int trail);
void rotFilter(int lead, int trail);
void lineEndFilter(int lead, int trail);

// Called by connectStages when it wires the fold filter: a new input starts
// at column 0.
void resetFoldColumn();

// Input chain.
int repairGetByte(std::FILE *stream);
int repairUngetByte(int value, std::FILE *stream);
int capGetByte(std::FILE *stream);
int capUngetByte(int value, std::FILE *stream);
int urlGetByte(std::FILE *stream);
int urlUngetByte(int value, std::FILE *stream);
int numcharGetByte(std::FILE *stream);
int numcharUngetByte(int value, std::FILE *stream);

// ---------------------------------------------------------------------------
// Process-wide state of the filters, for the whole run. foldColumn restarts
// at 0 with every input (resetFoldColumn); the rest carries over.
// ---------------------------------------------------------------------------
struct FilterState {
    int pendingCr = 0;  // 13 while lineEndFilter holds a carriage return
    int foldColumn = 0; // columns already on the current output line
    // What foldFilter saw last: the trail, | 0x80 for a two-column
    // character; 10 after a line end or form feed, 32 after a blank, 13
    // after a carriage return kept under -F.
    int foldPrev = 0;
};
extern FilterState filterState;

void resetFilterState();

} // namespace ucv
