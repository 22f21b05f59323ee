// Folding (-f, -F): breaks lines at foldWidth columns and, under -f, refills
// paragraphs by joining single line ends. A character whose lead is not
// LEAD_ASCII counts two columns, an ASCII one one. Beyond foldWidth lies an
// overhang zone of foldMargin - 1 columns where closing punctuation and the
// rest of an ASCII word may still stay on the line; at foldWidth +
// foldMargin every character starts a new line.
//
// Deliberate choices: control characters (CR, LF, BS, FF) are recognised
// with LEAD_ASCII only, so that a damaged two-byte character whose trail
// lost its high bit is not taken for a line end; a katakana that starts a
// new line counts its two columns there, as on any other line; a line end
// dropped after a blank still ends the line, so that an empty line after
// a trailing blank stays a paragraph break; and the end of an input at
// column 0 adds no line break.
#include "filters/filters.h"

namespace ucv {

namespace {

constexpr int TWO_COLUMNS = 0x80; // in foldPrev: the character had two columns
constexpr int ROW1 = 0x21;        // JIS X 0208 row 1, the symbols
constexpr int IDEOGRAPHIC_SPACE = 0x21;

void emit(Converter &cv, int lead, int trail) {
    cv.pipeline.foldNext(cv, lead, trail);
}
void newline(Converter &cv) {
    emit(cv, LEAD_ASCII, LF);
}
void breakBefore(Converter &cv, int lead, int trail) {
    newline(cv);
    emit(cv, lead, trail);
}

constexpr bool isAsciiAlnum(int c) {
    return inRange(c, 'A', 'Z') || inRange(c, 'a', 'z') || inRange(c, '0', '9');
}

// May the character stay on the line although it lies in the overhang zone?
// prev is what the filter saw just before it.
bool staysInOverhang(int lead, int trail, int prev) {
    switch (lead) {
    case LEAD_KANA: // ｡ ｣ ､ ｰ ﾞ ﾟ
        return trail == 0x21 || trail == 0x23 || trail == 0x24 || trail == 0x30 || trail == 0x5E ||
               trail == 0x5F;
    case LEAD_ASCII:
        switch (trail) {
        case ')':
        case ']':
        case '}':
        case '.':
        case ',':
        case '!':
        case '?':
        case '/':
        case ':':
        case ';': return true;
        default: return isAsciiAlnum(prev); // a word is not split
        }
    case ROW1: // 、 。 ， ． ： ； ？ ！ ゛ ゜ ） 」
        return inRange(trail, 0x22, 0x25) || inRange(trail, 0x27, 0x2C) || trail == 0x4B ||
               trail == 0x57;
    default: return false;
    }
}

// A blank or a line end joined into the line: one space while it fits,
// else the line ends there.
void blankOrBreak(Converter &cv) {
    FilterState &f = *cv.filters;
    if (++f.foldColumn <= cv.options.foldWidth) {
        emit(cv, LEAD_ASCII, SP);
    } else {
        f.foldColumn = 0;
        newline(cv);
    }
}

void lineEnd(Converter &cv, int trail) {
    FilterState &f = *cv.filters;
    if (cv.options.foldKeepNewlines) {
        f.foldPrev = trail;
        f.foldColumn = 0;
        newline(cv);
        return;
    }
    if (f.foldPrev == LF) { // an empty line: a paragraph ends
        if (f.foldColumn != 0) {
            f.foldColumn = 0;
            breakBefore(cv, LEAD_ASCII, LF);
        } else {
            newline(cv);
        }
        return;
    }
    const bool joinedAlready = (f.foldPrev & TWO_COLUMNS) || f.foldPrev == SP;
    f.foldPrev = LF;
    if (joinedAlready) return; // after two-column text or a blank, nothing goes between
    blankOrBreak(cv);
}

// Runs of blanks shrink to one space; a tab or an ideographic space becomes
// a space too.
void blank(Converter &cv) {
    FilterState &f = *cv.filters;
    if (f.foldPrev == SP) return;
    f.foldPrev = SP;
    blankOrBreak(cv);
}

void character(Converter &cv, int lead, int trail) {
    FilterState &f = *cv.filters;
    const Options &s = cv.options;
    const int prev = f.foldPrev;
    const int width = lead == LEAD_ASCII ? 1 : 2;
    f.foldPrev = width == 2 ? trail | TWO_COLUMNS : trail;
    f.foldColumn += width;
    // Written as a difference, so that no margin can overflow the sum.
    if (f.foldColumn <= s.foldWidth ||
        (f.foldColumn - s.foldWidth < s.foldMargin && staysInOverhang(lead, trail, prev))) {
        emit(cv, lead, trail);
    } else {
        f.foldColumn = width; // the character opens the next line
        breakBefore(cv, lead, trail);
    }
}

} // namespace

void resetFoldColumn(Converter &cv) {
    cv.filters->foldColumn = 0;
}

void foldFilter(Converter &cv, int lead, int trail) {
    FilterState &f = *cv.filters;
    if (lead == LEAD_ASCII) {
        switch (trail) {
        case CR:
            if (cv.options.foldKeepNewlines) lineEnd(cv, trail);
            return;
        case LF:
            if (cv.options.foldKeepNewlines && f.foldPrev == CR) { // the CR made the newline
                f.foldPrev = LF;
                return;
            }
            lineEnd(cv, trail);
            return;
        case BS:
            if (f.foldColumn > 0) --f.foldColumn;
            emit(cv, lead, trail);
            return;
        case FF:
            f.foldPrev = LF;
            f.foldColumn = 0;
            breakBefore(cv, lead, trail);
            return;
        case SP:
        case TAB: blank(cv); return;
        default: break;
        }
    } else if (lead == END_OF_INPUT) {
        if (f.foldColumn != 0) {
            breakBefore(cv, lead, trail); // the last line gets its line end
        } else {
            f.foldPrev = trail | TWO_COLUMNS;
            emit(cv, lead, trail);
        }
        return;
    } else if (lead == ROW1 && trail == IDEOGRAPHIC_SPACE) {
        blank(cv);
        return;
    }
    character(cv, lead, trail);
}

// Every character moves the column.
unsigned foldFilterPasses(const Converter &) {
    return 0;
}

} // namespace ucv
