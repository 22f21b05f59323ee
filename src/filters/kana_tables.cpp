// Tables of the width filter: JIS X 0201 katakana (half-width) to their
// JIS X 0208 (full-width) forms, alone and joined with a following voiced
// (U+FF9E) or semi-voiced (U+FF9F) sound mark, and the JIS X 0208 row-1
// symbols that have an ASCII form.
#include "filters/filters.h"

namespace ucv {

// Code 0x20 (from the byte 0xA0) becomes the ideographic space.
const std::uint16_t kanaToX0208[KANA_CELLS] = {
    0x2121, 0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, // 0x20 ｡｢｣､･ｦｧ
    0x2523, 0x2525, 0x2527, 0x2529, 0x2563, 0x2565, 0x2567, 0x2543, // 0x28 ｨｩｪｫｬｭｮｯ
    0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B, 0x252D, // 0x30 ｰｱｲｳｴｵｶｷ
    0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, // 0x38 ｸｹｺｻｼｽｾｿ
    0x253F, 0x2541, 0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, // 0x40 ﾀﾁﾂﾃﾄﾅﾆﾇ
    0x254D, 0x254E, 0x254F, 0x2552, 0x2555, 0x2558, 0x255B, 0x255E, // 0x48 ﾈﾉﾊﾋﾌﾍﾎﾏ
    0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569, // 0x50 ﾐﾑﾒﾓﾔﾕﾖﾗ
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C, // 0x58 ﾘﾙﾚﾛﾜﾝﾞﾟ
    0,
};

// ｳ and the rows of ｶ, ｻ, ﾀ and ﾊ take the voiced mark.
const std::uint16_t kanaVoiced[KANA_CELLS] = {
    0,      0,      0,      0,      0,      0,      0,      0,      // 0x20
    0,      0,      0,      0,      0,      0,      0,      0,      // 0x28
    0,      0,      0,      0x2574, 0,      0,      0x252C, 0x252E, // 0x30 ｳ ｶｷ
    0x2530, 0x2532, 0x2534, 0x2536, 0x2538, 0x253A, 0x253C, 0x253E, // 0x38 ｸｹｺｻｼｽｾｿ
    0x2540, 0x2542, 0x2545, 0x2547, 0x2549, 0,      0,      0,      // 0x40 ﾀﾁﾂﾃﾄ
    0,      0,      0x2550, 0x2553, 0x2556, 0x2559, 0x255C, 0,      // 0x48 ﾊﾋﾌﾍﾎ
    0,      0,      0,      0,      0,      0,      0,      0,      // 0x50
    0,      0,      0,      0,      0,      0,      0,      0,      // 0x58
    0,
};

// Only the row of ﾊ takes the semi-voiced mark.
const std::uint16_t kanaSemiVoiced[KANA_CELLS] = {
    0, 0, 0,      0,      0,      0,      0,      0, // 0x20
    0, 0, 0,      0,      0,      0,      0,      0, // 0x28
    0, 0, 0,      0,      0,      0,      0,      0, // 0x30
    0, 0, 0,      0,      0,      0,      0,      0, // 0x38
    0, 0, 0,      0,      0,      0,      0,      0, // 0x40
    0, 0, 0x2551, 0x2554, 0x2557, 0x255A, 0x255D, 0, // 0x48 ﾊﾋﾌﾍﾎ
    0, 0, 0,      0,      0,      0,      0,      0, // 0x50
    0, 0, 0,      0,      0,      0,      0,      0, // 0x58
    0,
};

// By trail 0x21-0x7E. The ideographic space (0x21) is handled apart: its
// ASCII form depends on -Z1 and -Z2.
const std::uint16_t symbolToAscii[SYMBOL_CELLS] = {
    0,    0,   0,   ',', '.', 0,    ':',       // 0x21 　、。，．・：
    ';',  '?', '!', 0,   0,   '\'', '`', 0,    // 0x28 ；？！゛゜´｀¨
    '^',  0,   '_', 0,   0,   0,    0,   0,    // 0x30 ＾￣＿ヽヾゝゞ〃
    0,    0,   0,   0,   0,   '-',  0,   '/',  // 0x38 仝々〆〇ー―‐／
    '\\', 0,   0,   '|', 0,   0,    '`', '\'', // 0x40 ＼～∥｜…‥‘’
    '"',  '"', '(', ')', 0,   0,    '[', ']',  // 0x48 “”（）〔〕［］
    '{',  '}', '<', '>', 0,   0,    0,   0,    // 0x50 ｛｝〈〉《》「」
    0,    0,   0,   0,   '+', '-',  0,   0,    // 0x58 『』【】＋－±×
    0,    '=', 0,   '<', '>', 0,    0,   0,    // 0x60 ÷＝≠＜＞≦≧∞
    0,    0,   0,   0,   0,   0,    0,   0,    // 0x68 ∴♂♀°′″℃￥
    '$',  0,   0,   '%', '#', '&',  '*', '@',  // 0x70 ＄￠￡％＃＆＊＠
    0,    0,   0,   0,   0,   0,    0,         // 0x78 §☆★○●◎◇
};

} // namespace ucv
