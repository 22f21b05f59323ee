// Width filter: JIS X 0201 half-width katakana become their JIS X 0208
// full-width forms (on unless -x), a following voiced or semi-voiced sound
// mark joined into one character where the pair has a composed form; with
// -Z, JIS X 0208 Latin letters, digits and symbols become ASCII, optionally
// with HTML entities for the characters that markup reserves.
//
// A katakana code outside 0x20-0x5F (U+00A9 and U+2122 travel as 0x7D and
// 0x7E) has no full-width form here and is passed on unchanged, so that
// the UTF encoders still write the character it stands for.
#include "filters/filters.h"

namespace ucv {

namespace {

constexpr int ROW1 = 0x21; // JIS X 0208 symbols
constexpr int ROW3 = 0x23; // JIS X 0208 digits and Latin letters
constexpr int IDEOGRAPHIC_SPACE = 0x21;
constexpr int ALPHA_ONE_SPACE = 2;  // -Z1
constexpr int ALPHA_TWO_SPACES = 4; // -Z2
constexpr int ALPHA_ENTITIES = 8;   // -Z3

void emit(Converter &cv, int lead, int trail) {
    cv.pipeline.widthNext(cv, lead, trail);
}
void emitCell(Converter &cv, int cell) {
    emit(cv, cell >> 8, cell & 0xFF);
}
void emitText(Converter &cv, const char *text) {
    for (; *text; ++text)
        emit(cv, LEAD_ASCII, static_cast<unsigned char>(*text));
}

// The held katakana meets the next pair: a sound mark joins it when the
// composed form exists (true: the mark is used up); otherwise the katakana
// goes out alone and the pair is still to be handled.
bool joinHeldKana(Converter &cv, int lead, int trail) {
    FilterState &f = *cv.filters;
    const int index = f.heldKana - KANA_FIRST;
    f.kanaHeld = 0;
    f.heldKana = 0; // so that a filter holding nothing keeps nothing either
    if (lead == LEAD_KANA) {
        const int joined = trail == KANA_VOICED_MARK        ? kanaVoiced[index]
                           : trail == KANA_SEMI_VOICED_MARK ? kanaSemiVoiced[index]
                                                            : 0;
        if (joined != 0) {
            emitCell(cv, joined);
            return true;
        }
    }
    emitCell(cv, kanaToX0208[index]);
    return false;
}

void widenKana(Converter &cv, int trail) {
    FilterState &f = *cv.filters;
    if (!inRange(trail, KANA_FIRST, KANA_LAST)) {
        emit(cv, LEAD_KANA, trail);
        return;
    }
    const int index = trail - KANA_FIRST;
    if (kanaVoiced[index] != 0 || kanaSemiVoiced[index] != 0) { // a sound mark may follow
        f.heldKana = trail;
        f.kanaHeld = 1;
        return;
    }
    emitCell(cv, kanaToX0208[index]);
}

void symbolToAsciiForm(Converter &cv, int trail) {
    const int mode = cv.options.alphaMode;
    if (trail == IDEOGRAPHIC_SPACE) {
        if (mode & ALPHA_ONE_SPACE) {
            emit(cv, LEAD_ASCII, ' ');
        } else if (mode & ALPHA_TWO_SPACES) {
            emit(cv, LEAD_ASCII, ' ');
            emit(cv, LEAD_ASCII, ' ');
        } else {
            emit(cv, ROW1, trail);
        }
        return;
    }
    const int c = inRange(trail, SYMBOL_FIRST, SYMBOL_FIRST + SYMBOL_CELLS - 1)
                      ? symbolToAscii[trail - SYMBOL_FIRST]
                      : 0;
    if (c == 0) {
        emit(cv, ROW1, trail);
        return;
    }
    if (mode & ALPHA_ENTITIES) {
        switch (c) {
        case '"': emitText(cv, "&quot;"); return;
        case '&': emitText(cv, "&amp;"); return;
        case '<': emitText(cv, "&lt;"); return;
        case '>': emitText(cv, "&gt;"); return;
        default: break;
        }
    }
    emit(cv, LEAD_ASCII, c);
}

// Everything but the plain pass: the held katakana, the katakana
// themselves and -Z. Kept out of line so that the common path below stays
// free of calls.
[[gnu::noinline]] void rewrite(Converter &cv, int lead, int trail) {
    const Options &s = cv.options;
    if (cv.filters->kanaHeld && joinHeldKana(cv, lead, trail)) return;
    if (lead == LEAD_KANA && s.x0201Mode != 0) {
        widenKana(cv, trail);
    } else if (s.alphaMode != 0 && lead == ROW3) {
        emit(cv, LEAD_ASCII, trail); // every row-3 cell is its ASCII code
    } else if (s.alphaMode != 0 && lead == ROW1) {
        symbolToAsciiForm(cv, trail);
    } else {
        emit(cv, lead, trail); // END_OF_INPUT too, after any held katakana
    }
}

} // namespace

// In the chain by default, so on the path of every character; most of them
// pass untouched.
void widthFilter(Converter &cv, int lead, int trail) {
    if (!cv.filters->kanaHeld && lead != LEAD_KANA && cv.options.alphaMode == 0) {
        cv.pipeline.widthNext(cv, lead, trail);
        return;
    }
    rewrite(cv, lead, trail);
}

// Half-width katakana are widened unless -x; -Z rewrites rows 1 and 3.
unsigned widthFilterPasses(const Converter &cv) {
    const Options &s = cv.options;
    unsigned passes = PASS_EVERYTHING;
    if (s.x0201Mode != 0) passes &= ~PASS_KANA;
    if (s.alphaMode != 0) passes &= ~PASS_X0208_SYMBOL;
    return passes;
}

} // namespace ucv
