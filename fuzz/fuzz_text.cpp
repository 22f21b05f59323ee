#include "fuzz_text.h"

#include <iterator>

#include "codes/codes.h"

namespace fuzz {

namespace {

void appendUtf8(std::string &out, int codePoint) {
    auto put = [&out](int byte) { out.push_back(static_cast<char>(byte)); };
    if (codePoint < 0x80) {
        put(codePoint);
    } else if (codePoint < 0x800) {
        put(0xC0 | codePoint >> 6);
        put(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        put(0xE0 | codePoint >> 12);
        put(0x80 | (codePoint >> 6 & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    } else {
        put(0xF0 | codePoint >> 18);
        put(0x80 | (codePoint >> 12 & 0x3F));
        put(0x80 | (codePoint >> 6 & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    }
}

// Code points whose JIS code reads back as another code point. These are
// the deliberate differences of the mapping tables, listed by hand rather
// than derived from the tables, so that a fault in the tables still shows.
// Kept by the reverse table only: no JIS code reads back as them.
const int reverseOnly[] = {0x00A0, 0x3099, 0x309A,
                           0x2014, // no-break space, sound marks, em dash (reads as U+2015)
                           // Enclosed ideographs cp932 places in row 13 under another code point.
                           0x3230, 0x322A, 0x322B, 0x322C, 0x322D, 0x322E, 0x322F, 0x3240, 0x3237,
                           0x3242, 0x3243, 0x323A, 0x323E, 0x3234, 0x323B, 0x3236, 0x3233, 0x3235,
                           0x323C, 0x323D, 0x323F, 0x3238, 0x32A9, 0x3296, 0x329D, 0x3298, 0x329E,
                           // COPYRIGHT SIGN and TRADE MARK SIGN travel as the katakana codes 0x7D
                           // and 0x7E, which no byte code can write as katakana.
                           0x00A9, 0x2122};
// The six JIS codes where JIS X 0208 and cp932 name different characters:
// both read to the same code, which reads back as the one of the table in use.
const int jisCharacters[] = {0x301C, 0x2016, 0x2212, 0x00A2, 0x00A3, 0x00AC};
const int cp932Characters[] = {0xFF5E, 0x2225, 0xFF0D, 0xFFE0, 0xFFE1, 0xFFE2};

template <std::size_t N> bool listed(const int (&list)[N], int codePoint) {
    for (int entry : list)
        if (entry == codePoint) return true;
    return false;
}

} // namespace

std::vector<int> readUtf8(std::string_view bytes) {
    static constexpr int lowest[4] = {0, 0x80, 0x800, 0x10000}; // no overlong forms
    std::vector<int> codePoints;
    for (std::size_t i = 0; i < bytes.size();) {
        const int lead = static_cast<unsigned char>(bytes[i++]);
        const int trails = lead < 0x80   ? 0
                           : lead < 0xC2 ? -1
                           : lead < 0xE0 ? 1
                           : lead < 0xF0 ? 2
                           : lead < 0xF5 ? 3
                                         : -1;
        if (trails < 0) continue;
        int value = lead & (trails ? 0x3F >> trails : 0x7F);
        int taken = 0;
        for (; taken < trails && i + static_cast<std::size_t>(taken) < bytes.size(); ++taken) {
            const int byte = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(taken)]);
            if ((byte & 0xC0) != 0x80) break;
            value = value << 6 | (byte & 0x3F);
        }
        if (taken < trails) continue; // cut short: only the lead is skipped
        i += static_cast<std::size_t>(trails);
        if (value < lowest[trails] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            continue;
        codePoints.push_back(value);
    }
    return codePoints;
}

std::string toUtf8(const std::vector<int> &codePoints) {
    std::string out;
    for (int codePoint : codePoints)
        appendUtf8(out, codePoint);
    return out;
}

const std::vector<Mapping> mappings = {
    {{}, false, true, false},
    {{"--ms-ucs-map"}, true, true, false},
    {{"--x0212"}, false, true, true},
    {{"--cp932", "--x0212"}, true, true, true},
    {{"--no-cp932"}, false, false, false},
    {{"--no-cp932", "--x0212"}, false, false, true},
};

bool holdsExactly(int codePoint, Code code, const Mapping &mapping) {
    if (codePoint < 0x80)
        return codePoint != ucv::ESC && codePoint != ucv::SO && codePoint != ucv::SI;
    if (listed(reverseOnly, codePoint)) return false;
    if (listed(mapping.msUcsMap ? jisCharacters : cp932Characters, codePoint)) return false;
    // UTF-8 text read into UTF-8 goes through the JIS code where there is
    // one, and passes every other code point as it is.
    if (code == Code::Utf8) return true;
    int lead = 0, trail = 0;
    ucv::ucsToJis(codePoint, &lead, &trail);
    if (ucv::hasUcsFlag(trail)) return false; // no JIS code: not written
    if (!ucv::isX0212Lead(lead)) return true;
    // JIS X 0212: ISO-2022-JP always writes it; Shift_JIS only as an IBM
    // extension code, and EUC-JP with --x0212 or, under cp932, as that
    // code's JIS X 0208 form.
    if (code == Code::Jis) return true;
    const bool hasIbmCode = ucv::jisToSjis(lead, trail, nullptr, nullptr) == 0;
    // BROKEN BAR's IBM code is cp932's FULLWIDTH BROKEN BAR, which reads
    // back as that; EUC-JP under cp932 writes the IBM code's JIS X 0208 form.
    if (hasIbmCode && codePoint == 0x00A6 && (code == Code::Sjis || mapping.cp932Input))
        return false;
    if (code == Code::Sjis) return hasIbmCode;
    return mapping.x0212 || (mapping.cp932Input && hasIbmCode);
}

bool isX0212Character(int codePoint) {
    int lead = 0;
    ucv::ucsToJis(codePoint, &lead, nullptr);
    return ucv::isX0212Lead(lead);
}

std::vector<std::size_t> characterStarts(std::string_view text, Code code) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        const int byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        if (byte >= 0x80) {
            if (code == Code::Utf8)
                length = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            else if (code == Code::Euc)
                length = byte == 0x8F ? 3 : 2;
            else
                length = ucv::isKanaByte(byte) ? 1 : 2;
        }
        i += length;
    }
    starts.push_back(text.size());
    return starts;
}

char illFormedByte(Code code, unsigned pick) {
    // EUC-JP: 0x80-0x8D, 0x90-0xA0, 0xFF; Shift_JIS: 0x80, 0xA0, 0xFD-0xFF;
    // UTF-8: continuation bytes, 0xC0, 0xC1, 0xF5-0xFF.
    static const unsigned char euc[] = {0x80, 0x85, 0x8D, 0x90, 0x9F, 0xA0, 0xFF};
    static const unsigned char sjis[] = {0x80, 0xA0, 0xFD, 0xFE, 0xFF};
    static const unsigned char utf8[] = {0x80, 0x9F, 0xBF, 0xC0, 0xC1, 0xF5, 0xFF};
    switch (code) {
    case Code::Euc: return static_cast<char>(euc[pick % std::size(euc)]);
    case Code::Sjis: return static_cast<char>(sjis[pick % std::size(sjis)]);
    default: return static_cast<char>(utf8[pick % std::size(utf8)]);
    }
}

std::string withByteInserted(const std::string &text, Code code, char byte, unsigned pick) {
    const std::vector<std::size_t> starts = characterStarts(text, code);
    std::string out = text;
    out.insert(starts[pick % starts.size()], 1, byte);
    return out;
}

} // namespace fuzz
