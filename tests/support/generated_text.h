// Generated text for the differential tests: runs of plain characters in
// one code, with every kind of unit the bulk lane stops before (escape
// sequences, encoded words, line ends, controls, stray bytes, marks,
// surrogates) scattered through it.
#pragma once

#include <iterator>
#include <random>
#include <string>

#include "codes/codes.h"

namespace ucvtest::generated {

using ucv::jisToSjis;
using ucv::jisToUcs;
using ucv::LEAD_KANA;

enum class Code { Euc, Sjis, Utf8, Utf16Le, Utf16Be };

inline void appendUtf8(std::string &out, int u) {
    unsigned char b[4];
    out.append(reinterpret_cast<const char *>(b), static_cast<std::size_t>(ucv::writeUtf8(u, b)));
}

inline void appendUnit(std::string &out, Code code, int unit) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    if (code == Code::Utf16Le) {
        out += low;
        out += high;
    } else {
        out += high;
        out += low;
    }
}

// A JIS X 0208 pair (or a half-width katakana when lead is LEAD_KANA) in
// the text's code; one the code cannot hold is left out.
inline void appendJis(std::string &out, Code code, int lead, int trail) {
    switch (code) {
    case Code::Euc:
        if (lead == LEAD_KANA)
            out += '\x8E';
        else
            out += static_cast<char>(lead | 0x80);
        out += static_cast<char>(trail | 0x80);
        return;
    case Code::Sjis: {
        if (lead == LEAD_KANA) {
            out += static_cast<char>(trail | 0x80);
            return;
        }
        int s1, s2;
        jisToSjis(lead, trail, &s1, &s2);
        out += static_cast<char>(s1);
        out += static_cast<char>(s2);
        return;
    }
    default: {
        const int u = jisToUcs(false, lead, trail);
        if (u == 0) return;
        if (code == Code::Utf8)
            appendUtf8(out, u);
        else
            appendUnit(out, code, u);
        return;
    }
    }
}

inline void appendAscii(std::string &out, Code code, const std::string &text) {
    for (char c : text) {
        if (code == Code::Utf16Le || code == Code::Utf16Be)
            appendUnit(out, code, static_cast<unsigned char>(c));
        else
            out += c;
    }
}

// specials: how often, in 1000, a unit is one the lane stops before.
inline std::string generate(Code code, std::size_t size, unsigned seed, int specials) {
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static const char *const words[] = {"text ", "ucv", " and ", "12345678", "Line", ", ", "."};
    static const std::string stops[] = {"\x1b$B0!0\"\x1b(B",
                                        "\x1b(I12\x1b(B",
                                        "\x0e"
                                        "12\x0f",
                                        "=?ISO-2022-JP?B?GyRCJEQbKEI=?= ",
                                        "=?UTF-8?Q?=E3=81=82?=",
                                        "= x",
                                        "\r\n",
                                        "\r",
                                        "\n",
                                        "\x7f",
                                        std::string(1, '\0'),
                                        "\t",
                                        "\x1b",
                                        "\x1b$",
                                        "\x1b(",
                                        "&#x3042;",
                                        "%41",
                                        ":41"};
    std::string out;
    if (seed % 5 == 0 && (code == Code::Utf16Le || code == Code::Utf16Be))
        appendUnit(out, code, 0xFEFF);
    while (out.size() < size) {
        const int kind = pick(1000);
        if (kind < specials) {
            switch (pick(8)) {
            case 0: out += stops[pick(std::size(stops))]; break;
            case 1: out += static_cast<char>(0x80 + pick(0x80)); break; // a stray byte
            case 2: appendUtf8(out, 0xFEFF); break;
            case 3: appendUnit(out, code, 0xFEFF); break;
            case 4: appendUtf8(out, 0x1F600); break;
            case 5: // a surrogate pair or a lone surrogate
                appendUnit(out, code, 0xD83D);
                if (pick(2)) appendUnit(out, code, 0xDE00);
                break;
            case 6: // SS3 and a JIS X 0212 character, or a user-area lead
                out += code == Code::Euc ? "\x8f\xb0\xa1" : "\xf0\x40";
                break;
            default: appendAscii(out, code, "\x1b$B"); break;
            }
        } else if (kind < 400) {
            appendAscii(out, code, words[pick(std::size(words))]);
        } else if (kind < 470) {
            appendAscii(out, code, pick(4) ? "\n" : "\r\n");
        } else if (kind < 560) {
            appendJis(out, code, LEAD_KANA, 0x21 + pick(0x3F)); // half-width katakana
        } else if (kind < 640) {
            appendJis(out, code, 0x21 + pick(3), 0x21 + pick(94)); // symbols, alphanumerics
        } else if (kind < 720) {
            appendJis(out, code, 0x24 + pick(2), 0x21 + pick(83)); // kana
        } else {
            appendJis(out, code, 0x30 + pick(0x45), 0x21 + pick(94)); // kanji of every row
        }
    }
    return out;
}

inline const char *codeName(Code code) {
    static const char *const names[] = {"EUC-JP", "Shift_JIS", "UTF-8", "UTF-16LE", "UTF-16BE"};
    return names[static_cast<int>(code)];
}

inline constexpr Code allCodes[] = {Code::Euc, Code::Sjis, Code::Utf8, Code::Utf16Le,
                                    Code::Utf16Be};

} // namespace ucvtest::generated
