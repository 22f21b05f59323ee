// Hiragana and katakana into each other (-h1 katakana to hiragana, -h2
// hiragana to katakana, -h3 both ways). JIS X 0208 puts them in rows 4 and
// 5 at the same cells; ヴ, ヵ and ヶ (cells 0x74-0x76) have no hiragana.
#include "filters/filters.h"

namespace ucv {

namespace {

constexpr int HIRAGANA_ROW = 0x24;
constexpr int KATAKANA_ROW = 0x25;
constexpr int KANA_CASE_TO_HIRAGANA = 1;
constexpr int KANA_CASE_TO_KATAKANA = 2;

} // namespace

void kanaFilter(Converter &cv, int lead, int trail) {
    const int mode = cv.options.kanaCase;
    if (inRange(trail, 0x21, 0x73)) {
        if ((mode & KANA_CASE_TO_HIRAGANA) && lead == KATAKANA_ROW)
            lead = HIRAGANA_ROW;
        else if ((mode & KANA_CASE_TO_KATAKANA) && lead == HIRAGANA_ROW)
            lead = KATAKANA_ROW;
    }
    cv.pipeline.kanaNext(cv, lead, trail);
}

// Only rows 4 and 5 change.
unsigned kanaFilterPasses(const Converter &) {
    return PASS_EVERYTHING & ~(PASS_X0208 | PASS_X0208_SYMBOL);
}

} // namespace ucv
