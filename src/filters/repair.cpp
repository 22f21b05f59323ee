// Broken-input repair (-B): some mail gateways strip the ESC bytes of
// ISO-2022-JP (RFC 1468). In ASCII or katakana state "$B" or "$@" is taken
// for a lost JIS X 0208 designation, and in kanji or katakana state "(J" or
// "(B" for a lost return to ASCII: the ESC is put back in front. A real ESC
// just before (the byte passed through last) leaves the sequence alone.
#include "filters/filters.h"

namespace ucv {

namespace {

// b ("$" or "(") may open a sequence that lost its ESC when the byte after
// it is one of the two finals: the loop then reads ESC, b, final.
int repairSequence(Converter &cv, std::FILE *stream, int b, int final1, int final2) {
    FilterState &f = *cv.filters;
    const int d = cv.pipeline.repairGetNext(cv, stream);
    f.repairPrev = 0;
    if (d != final1 && d != final2) {
        cv.pipeline.repairUngetNext(cv, d, stream);
        return b;
    }
    f.repairStack[0] = d;
    f.repairStack[1] = b;
    f.repairDepth = 2;
    return ESC;
}

} // namespace

int repairGetByte(Converter &cv, std::FILE *stream) {
    FilterState &f = *cv.filters;
    if (f.repairDepth > 0) return f.repairStack[--f.repairDepth];
    const int b = cv.pipeline.repairGetNext(cv, stream);
    const int shift = cv.loop.inputShift;
    if (b == '$' && f.repairPrev != ESC && (shift == MODE_ASCII || shift == MODE_KANA))
        return repairSequence(cv, stream, b, 'B', '@');
    if (b == '(' && f.repairPrev != ESC && (shift == MODE_X0208 || shift == MODE_KANA))
        return repairSequence(cv, stream, b, 'J', 'B');
    f.repairPrev = b;
    return b;
}

// Two values at most; a third is lost.
int repairUngetByte(Converter &cv, int value, std::FILE *) {
    FilterState &f = *cv.filters;
    if (f.repairDepth >= REPAIR_STACK_SIZE) return PUSH_BACK_REFUSED;
    f.repairStack[f.repairDepth++] = value;
    return value;
}

} // namespace ucv
