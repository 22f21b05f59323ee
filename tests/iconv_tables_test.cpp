// Whole-table checks against the system iconv, an independent converter:
// every Shift_JIS and EUC-JP code, and every BMP code point, each on its own
// line in one input, through the ucv binary and through iconv. Where the two
// disagree, the difference must be one of those listed below, each with the
// reason we differ on purpose.
//
// iconv runs with -c, which drops what it cannot convert; for a rejected
// double-byte code it drops the lead byte and converts the rest, so its
// line then holds what the trail byte (or, after 0x8F, the two-byte code)
// gives on its own. Those lines count as "iconv has no mapping".
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/run_ucv.h"

namespace {

using ucvtest::hex;
using ucvtest::runUcv;

bool haveIconv() {
    return std::system("iconv --version >/dev/null 2>&1") == 0;
}

std::string runIconv(const std::string &from, const std::string &to, const std::string &input) {
    ucvtest::TempDir dir;
    dir.write("in", input);
    const std::string command = "iconv -c -f " + from + " -t " + to + " '" + dir.file("in") +
                                "' > '" + dir.file("out") + "' 2>/dev/null";
    (void)std::system(command.c_str()); // -c exits 1 after dropping; the output is what counts
    return dir.read("out");
}

std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Code points of well-formed UTF-8; -1 for a malformed byte.
std::vector<int> codePoints(const std::string &utf8) {
    std::vector<int> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const int b = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        int u = n == 1 ? b : b & (0x3F >> (n - 1));
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
            u = u << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(b >= 0x80 && b < 0xC0 ? -1 : u);
        i += n;
    }
    return out;
}

std::string utf8Of(int u) {
    std::string s;
    if (u < 0x80) {
        s += static_cast<char>(u);
    } else if (u < 0x800) {
        s += static_cast<char>(0xC0 | u >> 6);
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | u >> 12);
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    }
    return s;
}

int byteAt(const std::string &s, std::size_t i) {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : -1;
}

// JIS X 0208 row number (1-94) of a Shift_JIS double-byte code.
int sjisRow(int s1, int s2) {
    const int j1 = 2 * s1 - (s1 <= 0x9F ? 0xE1 : 0x161) + (s2 >= 0x9F ? 1 : 0);
    return j1 - 0x20;
}

bool isExtraRow(int row) {
    return (row >= 9 && row <= 12) || row == 14 || row == 15 || row == 85;
}

struct Line {
    std::string code; // the input bytes of this line
    std::string ucv;  // what ucv wrote for it
    std::string iconv;
};

// Runs both converters on one line per code and hands every disagreeing
// line to explain(), which names the listed difference or returns nullptr.
void compareLines(const std::vector<std::string> &codes, const std::vector<std::string> &ucvArgs,
                  const std::string &iconvFrom, const std::string &iconvTo,
                  const std::function<const char *(const Line &)> &explain,
                  const std::function<bool(const Line &, const std::string &)> &iconvRejects) {
    std::string input;
    for (const std::string &c : codes)
        input += c + "\n";
    const auto r = runUcv(ucvArgs, input);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> ours = splitLines(r.out);
    const std::vector<std::string> theirs = splitLines(runIconv(iconvFrom, iconvTo, input));
    ASSERT_EQ(ours.size(), codes.size());
    ASSERT_EQ(theirs.size(), codes.size()) << "iconv lost the line structure";

    std::map<std::string, std::size_t> byCode; // for iconvRejects: the line of another code
    for (std::size_t i = 0; i < codes.size(); ++i)
        byCode[codes[i]] = i;
    int same = 0, unexplained = 0;
    std::map<std::string, int> reasons;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        Line line{codes[i], ours[i], theirs[i]};
        auto it = byCode.end();
        if (line.code.size() == 3) it = byCode.find(line.code.substr(1));
        if (iconvRejects(line, it == byCode.end() ? std::string("\x01") : theirs[it->second]))
            line.iconv.clear();
        if (line.ucv == line.iconv) {
            ++same;
            continue;
        }
        if (const char *why = explain(line)) {
            ++reasons[why];
            continue;
        }
        if (++unexplained <= 20)
            ADD_FAILURE() << "code " << hex(line.code) << ": ucv " << hex(line.ucv) << ", iconv "
                          << hex(line.iconv);
    }
    EXPECT_EQ(unexplained, 0);
    EXPECT_GT(same, static_cast<int>(codes.size()) / 2);
    for (const auto &[why, n] : reasons)
        std::printf("  %5d x %s\n", n, why.c_str());
}

std::vector<std::string> sjisDoubleByteCodes() {
    std::vector<std::string> codes;
    for (int s1 = 0x81; s1 <= 0xFC; ++s1) {
        if (s1 >= 0xA0 && s1 <= 0xDF) continue;
        for (int s2 = 0x40; s2 <= 0xFC; ++s2)
            if (s2 != 0x7F) codes.push_back(ucvtest::bytes({s1, s2}));
    }
    return codes;
}

std::vector<std::string> eucCodes() {
    std::vector<std::string> codes;
    for (int r = 0xA1; r <= 0xFE; ++r)
        for (int c = 0xA1; c <= 0xFE; ++c)
            codes.push_back(ucvtest::bytes({r, c}));
    for (int c = 0xA1; c <= 0xDF; ++c)
        codes.push_back(ucvtest::bytes({0x8E, c}));
    for (int r = 0xA1; r <= 0xFE; ++r)
        for (int c = 0xA1; c <= 0xFE; ++c)
            codes.push_back(ucvtest::bytes({0x8F, r, c}));
    return codes;
}

// Every BMP code point from U+0080 except the surrogates.
std::vector<std::string> bmpCodes() {
    std::vector<std::string> codes;
    for (int u = 0x80; u <= 0xFFFF; ++u)
        if (u < 0xD800 || u > 0xDFFF) codes.push_back(utf8Of(u));
    return codes;
}

bool isOneCharacter(const std::string &utf8) {
    const std::vector<int> cps = codePoints(utf8);
    return cps.size() == 1 && cps[0] > 0;
}

// Characters of the IBM extension codes as iconv's cp932 decodes them.
std::map<int, int> ibmCodeOfCharacter() {
    std::vector<std::string> codes;
    for (int s1 = 0xFA; s1 <= 0xFC; ++s1)
        for (int s2 = 0x40; s2 <= 0xFC; ++s2)
            if (s2 != 0x7F) codes.push_back(ucvtest::bytes({s1, s2}));
    std::string input;
    for (const std::string &c : codes)
        input += c + "\n";
    const std::vector<std::string> lines = splitLines(runIconv("CP932", "UTF-8", input));
    std::map<int, int> result;
    for (std::size_t i = 0; i < lines.size() && i < codes.size(); ++i) {
        const std::vector<int> cps = codePoints(lines[i]);
        if (cps.size() == 1 && cps[0] >= 0x100)
            result[cps[0]] = byteAt(codes[i], 0) << 8 | byteAt(codes[i], 1);
    }
    return result;
}

// iconv's cp932 reading of the EUC-JP codes of rows 13 and 89-92, which
// cp932 holds (Shift_JIS 0x87 and 0xED-0xEE): EUC-JP bytes -> UTF-8.
std::map<std::string, std::string> cp932OfEucRows() {
    std::vector<std::string> euc, sjis;
    for (int row : {13, 89, 90, 91, 92})
        for (int cell = 1; cell <= 94; ++cell) {
            const int j1 = row + 0x20, j2 = cell + 0x20;
            const int s1 = ((j1 - 1) >> 1) + (j1 <= 0x5E ? 0x71 : 0xB1);
            const int s2 = (j1 & 1) ? j2 + (j2 < 0x60 ? 0x1F : 0x20) : j2 + 0x7E;
            euc.push_back(ucvtest::bytes({j1 | 0x80, j2 | 0x80}));
            sjis.push_back(ucvtest::bytes({s1, s2}));
        }
    std::string input;
    for (const std::string &c : sjis)
        input += c + "\n";
    const std::vector<std::string> lines = splitLines(runIconv("CP932", "UTF-8", input));
    std::map<std::string, std::string> result;
    for (std::size_t i = 0; i < lines.size() && i < euc.size(); ++i)
        if (isOneCharacter(lines[i]) && codePoints(lines[i])[0] >= 0x100) result[euc[i]] = lines[i];
    return result;
}

TEST(IconvTables, ShiftJisToUtf8) {
    if (!haveIconv()) GTEST_SKIP() << "the system iconv is not available";
    auto rejects = [](const Line &line, const std::string &) {
        const std::vector<int> cps = codePoints(line.iconv);
        return cps.size() == 1 && (cps[0] < 0x80 || (cps[0] >= 0xFF61 && cps[0] <= 0xFF9F));
    };
    auto explain = [](const Line &line) -> const char * {
        const int s1 = byteAt(line.code, 0), s2 = byteAt(line.code, 1);
        if (line.iconv.empty() && isOneCharacter(line.ucv) &&
            (isExtraRow(sjisRow(s1, s2)) || (s1 == 0x87 && s2 == 0x9E)))
            return "symbol rows 9-12, 14, 15, 85 and cell 0x879E, empty in cp932, are decoded";
        // Without --x0212 the user area's lead bytes are no lead bytes: they
        // give nothing and the trail is read afresh (an ASCII byte, a
        // katakana, or a lead byte that the line end leaves alone).
        const bool trailAfresh = s2 < 0x80 ? line.ucv == std::string(1, static_cast<char>(s2))
                                 : s2 >= 0xA1 && s2 <= 0xDF ? isOneCharacter(line.ucv)
                                                            : line.ucv.empty();
        if (s1 >= 0xF0 && s1 <= 0xF9 && trailAfresh) {
            // iconv gives the user-defined area the private-use code points
            // U+E000 upwards; it has no Unicode mapping of ours.
            const int index = (s1 - 0xF0) * 188 + s2 - 0x40 - (s2 > 0x7F ? 1 : 0);
            if (line.iconv == utf8Of(0xE000 + index)) return "user-defined area 0xF040-0xF9FC";
        }
        return nullptr;
    };
    compareLines(sjisDoubleByteCodes(), {"-S", "-w", "--ms-ucs-map"}, "CP932", "UTF-8", explain,
                 rejects);
}

TEST(IconvTables, EucJpToUtf8) {
    if (!haveIconv()) GTEST_SKIP() << "the system iconv is not available";
    auto rejects = [](const Line &line, const std::string &twin) {
        return line.code.size() == 3 && line.iconv == twin; // -c dropped the 0x8F only
    };
    const std::map<int, int> ibmOf = ibmCodeOfCharacter();
    const std::map<std::string, std::string> cp932Of = cp932OfEucRows();
    int lastPrivateIbm = 0;
    auto explain = [&](const Line &line) -> const char * {
        const int b1 = byteAt(line.code, 0), b2 = byteAt(line.code, 1), b3 = byteAt(line.code, 2);
        if (line.code.size() == 2 && b1 != 0x8E && line.iconv.empty()) {
            const int row = b1 - 0xA0;
            if (auto c = cp932Of.find(line.code); c != cp932Of.end() && c->second == line.ucv)
                return "rows 13 and 89-92 decode as in cp932 (iconv's EUC-JP lacks them)";
            if ((isExtraRow(row) || line.code == "\xAD\xFE") && isOneCharacter(line.ucv))
                return "symbol rows 9-12, 14, 15, 85 and cell 0x2D7E are decoded";
        }
        if (line.code == "\x8F\xA2\xB7" && line.ucv.empty())
            return "JIS X 0212 0x2237 is left empty (its published character is ASCII tilde)";
        if (line.code == "\x8F\xA2\xC3" && line.ucv == utf8Of(0xFFE4) && line.iconv == utf8Of(0xA6))
            return "JIS X 0212 codes of IBM extension characters decode as cp932 does";
        if (b1 == 0x8F && ((b2 == 0xF3 && b3 >= 0xF3) || b2 == 0xF4) && line.iconv.empty()) {
            // Our private codes for the IBM extension characters that JIS X
            // 0212 lacks: each must be such a character, in code order.
            const std::vector<int> cps = codePoints(line.ucv);
            auto it = cps.size() == 1 ? ibmOf.find(cps[0]) : ibmOf.end();
            if (it != ibmOf.end() && it->second > lastPrivateIbm) {
                lastPrivateIbm = it->second;
                return "JIS X 0212 0x7373-0x747E: IBM extension characters, in code order";
            }
        }
        return nullptr;
    };
    compareLines(eucCodes(), {"-E", "-x", "-w"}, "EUC-JP", "UTF-8", explain, rejects);
    EXPECT_EQ(lastPrivateIbm, 0xFC4B);
}

// Reverse direction. Differences common to both targets:
const char *explainReverseCommon(const Line &line) {
    const std::vector<int> cps = codePoints(line.code);
    const int u = cps.empty() ? -1 : cps[0];
    if (u >= 0xE000 && u <= 0xE757 && line.ucv.empty())
        return "private use U+E000-U+E757: iconv writes the user-defined area";
    if ((u == 0xA5 && line.iconv == "\\") || (u == 0x203E && line.iconv == "~"))
        return "iconv folds U+00A5 and U+203E onto ASCII; we leave them unmapped";
    return nullptr;
}

TEST(IconvTables, Utf8ToShiftJis) {
    if (!haveIconv()) GTEST_SKIP() << "the system iconv is not available";
    const std::map<int, std::string> katakana = {
        {0x00A0, "\xA0"}, {0x3099, "\xDE"}, {0x309A, "\xDF"}, {0x00A9, "\xFD"}, {0x2122, "\xFE"}};
    auto explain = [&](const Line &line) -> const char * {
        if (const char *why = explainReverseCommon(line)) return why;
        const int u = codePoints(line.code)[0];
        if (auto k = katakana.find(u); k != katakana.end() && line.ucv == k->second)
            return "U+00A0, U+3099, U+309A, U+00A9, U+2122 map to one-byte katakana codes";
        if (u == 0xA6 && line.ucv == "\xFA\x55")
            return "U+00A6 takes the IBM code of its full-width twin";
        const int s1 = byteAt(line.ucv, 0), s2 = byteAt(line.ucv, 1);
        if (line.iconv.empty() && line.ucv.size() == 2) {
            if (isExtraRow(sjisRow(s1, s2)) || (s1 == 0x87 && s2 == 0x9E))
                return "characters of the symbol rows 9-12, 14, 15, 85 and cell 0x879E";
            if (s1 == 0x87 && u >= 0x3200 && u <= 0x32FF)
                return "parenthesised and circled ideographs folded onto row 13";
        }
        return nullptr;
    };
    // -x: the half-width katakana are compared as the table writes them.
    compareLines(bmpCodes(), {"-W", "-x", "-s"}, "UTF-8", "CP932", explain,
                 [](const Line &, const std::string &) { return false; });
}

class IconvTablesToEuc : public ::testing::TestWithParam<bool> {};

TEST_P(IconvTablesToEuc, Utf8ToEucJp) {
    if (!haveIconv()) GTEST_SKIP() << "the system iconv is not available";
    const bool x0212 = GetParam();
    const std::map<int, std::string> katakana = {{0x00A0, "\x8E\xA0"},
                                                 {0x3099, "\x8E\xDE"},
                                                 {0x309A, "\x8E\xDF"},
                                                 {0x00A9, "\x8E\xFD"},
                                                 {0x2122, "\x8E\xFE"}};
    // cp932 flavours of six JIS X 0208 symbols, and the JIS flavour twin
    // whose cell they share.
    const std::map<int, int> twin = {{0xFF5E, 0x301C}, {0x2225, 0x2016}, {0xFF0D, 0x2212},
                                     {0xFFE0, 0x00A2}, {0xFFE1, 0x00A3}, {0xFFE2, 0x00AC}};
    const std::map<std::string, std::string> cp932Of = cp932OfEucRows();
    std::map<int, std::string> twinBytes; // iconv's EUC-JP bytes for the twin
    {
        std::string input;
        for (const auto &entry : twin)
            input += utf8Of(entry.second) + "\n";
        const std::vector<std::string> lines = splitLines(runIconv("UTF-8", "EUC-JP", input));
        ASSERT_EQ(lines.size(), twin.size());
        std::size_t i = 0;
        for (const auto &entry : twin)
            twinBytes[entry.first] = lines[i++];
    }
    auto explain = [&](const Line &line) -> const char * {
        if (const char *why = explainReverseCommon(line)) return why;
        const int u = codePoints(line.code)[0];
        if (u >= 0x80 && u <= 0x9F && line.ucv.empty() && line.iconv.size() == 1)
            return "iconv writes C1 controls as single bytes; they have no JIS code";
        if (auto k = katakana.find(u); k != katakana.end() && line.ucv == k->second)
            return "U+00A0, U+3099, U+309A, U+00A9, U+2122 map to katakana codes";
        if (u == 0x2014 && line.ucv == "\xA1\xBD") return "U+2014 maps to 0x213D, as U+2015 does";
        if (u == 0xA6 && line.ucv == "\xFC\xFC")
            return "U+00A6 takes the code of its full-width twin (IBM 0xFA55, row 92)";
        if (auto t = twinBytes.find(u); t != twinBytes.end() && line.ucv == t->second)
            return "cp932 flavours of six symbols share their JIS X 0208 cells";
        // A character that cp932 holds in rows 13 or 89-92 is written there,
        // also when JIS X 0212 holds it too.
        const bool iconvNoneOr0212 = line.iconv.empty() || byteAt(line.iconv, 0) == 0x8F;
        if (auto c = cp932Of.find(line.ucv); c != cp932Of.end() && c->second == line.code)
            if (iconvNoneOr0212) return "characters of rows 13 and 89-92, as cp932 has them";
        const int b1 = byteAt(line.ucv, 0), b2 = byteAt(line.ucv, 1);
        if (line.ucv.size() == 2 && iconvNoneOr0212 &&
            (isExtraRow(b1 - 0xA0) || (b1 == 0xAD && b2 == 0xFE)))
            return "characters of the symbol rows 9-12, 14, 15, 85 and cell 0x2D7E";
        if (line.ucv.size() == 2 && b1 == 0xAD && line.iconv.empty() && u >= 0x3200 && u <= 0x32FF)
            return "parenthesised and circled ideographs folded onto row 13";
        if (!x0212 && line.ucv.empty() && line.iconv.size() == 3 && byteAt(line.iconv, 0) == 0x8F)
            return "JIS X 0212 characters are written only with --x0212";
        return nullptr;
    };
    std::vector<std::string> args{"-W", "-x", "-e"}; // katakana as the table writes them
    if (x0212) args.push_back("--x0212");
    compareLines(bmpCodes(), args, "UTF-8", "EUC-JP", explain,
                 [](const Line &, const std::string &) { return false; });
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutX0212, IconvTablesToEuc, ::testing::Bool());

} // namespace
