// The text the property targets build: UTF-8 code points read from the
// fuzzer's bytes, cut down to those an output code holds exactly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace fuzz {

// Splits bytes into UTF-8 code points, skipping every byte that does not
// begin or continue a well-formed sequence.
std::vector<int> readUtf8(std::string_view bytes);
std::string toUtf8(const std::vector<int> &codePoints);

// Mapping options, given both ways, and what they select.
struct Mapping {
    Options options;
    bool msUcsMap;
    bool cp932Input;
    bool x0212;
};
extern const std::vector<Mapping> mappings;

enum class Code { Jis, Sjis, Euc, Utf8 };

// Whether text in the code writes the code point and reads it back as the
// same code point. ESC, SO and SI are left out everywhere: they switch the
// character set of ISO-2022-JP text.
bool holdsExactly(int codePoint, Code code, const Mapping &mapping);

// Whether the code point's JIS code is one of JIS X 0212.
bool isX0212Character(int codePoint);

// Where each character of well-formed Shift_JIS, EUC-JP or UTF-8 text
// starts, and the end: the places an ill-formed byte may be put.
std::vector<std::size_t> characterStarts(std::string_view text, Code code);

// A byte that begins no character of the code and continues none that
// stands before it, chosen by pick: inserted between two characters it
// must give nothing and change nothing else.
char illFormedByte(Code code, unsigned pick);

// text with byte put in at one of its character starts, chosen by pick.
std::string withByteInserted(const std::string &text, Code code, char byte, unsigned pick);

} // namespace fuzz
