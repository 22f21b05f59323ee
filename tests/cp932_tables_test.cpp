// The cp932 extension tables: each is compared whole with a table built
// here from the code ranges, and checked against the Unicode tables.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "codes/codes.h"

namespace {

using namespace ucv;

// Shift_JIS codes from first to last, trail 0x7F and trails outside
// 0x40-0xFC skipped.
std::vector<int> sjisRange(int first, int last) {
    std::vector<int> codes;
    for (int code = first; code <= last; ++code) {
        const int trail = code & 0xFF;
        if (trail >= 0x40 && trail <= 0xFC && trail != 0x7F) codes.push_back(code);
    }
    return codes;
}

// All non-zero cells of a table with rows for consecutive lead bytes.
template <std::size_t Rows>
std::map<int, int> cellsOf(const std::uint16_t (&table)[Rows][CP932_TRAIL_CELLS], int firstLead) {
    std::map<int, int> cells;
    for (std::size_t r = 0; r < Rows; ++r)
        for (int k = 0; k < CP932_TRAIL_CELLS; ++k)
            if (table[r][k])
                cells[(firstLead + static_cast<int>(r)) << 8 | (k + CP932_TRAIL_FIRST)] =
                    table[r][k];
    return cells;
}

std::map<int, int> expectedNormal() {
    std::map<int, int> expected;
    auto run = [&](int first, int last, int to) {
        for (int code : sjisRange(first, last))
            expected[code] = to++;
    };
    run(0xFA40, 0xFA49, 0xEEEF);
    run(0xFA4A, 0xFA53, 0x8754);
    run(0xFA54, 0xFA54, 0x81CA);
    run(0xFA55, 0xFA57, 0xEEFA);
    run(0xFA58, 0xFA58, 0x878A);
    run(0xFA59, 0xFA59, 0x8782);
    run(0xFA5A, 0xFA5A, 0x8784);
    run(0xFA5B, 0xFA5B, 0x81E6);
    const std::vector<int> from = sjisRange(0xFA5C, 0xFC4B), to = sjisRange(0xED40, 0xEEEC);
    EXPECT_EQ(from.size(), 360u);
    EXPECT_EQ(to.size(), 360u);
    for (std::size_t i = 0; i < from.size() && i < to.size(); ++i)
        expected[from[i]] = to[i];
    return expected;
}

// JIS X 0208 code of a Shift_JIS code by the plain arithmetic.
int sjisCodeToJis(int code) {
    const int s1 = code >> 8, s2 = code & 0xFF;
    int j1 = 2 * s1 - (s1 <= 0x9F ? 0xE1 : 0x161);
    int j2;
    if (s2 >= 0x9F) {
        j2 = s2 - 0x7E;
        ++j1;
    } else {
        j2 = s2 - (s2 <= 0x7F ? 0x1F : 0x20);
    }
    return j1 << 8 | j2;
}

int msUcsOfJis(int lead, int trail) {
    return jisToUcs(true, lead, trail);
}

TEST(Cp932Tables, NormalTableMatchesRanges) {
    const std::map<int, int> normal = cellsOf(cp932NormalTable, 0xFA);
    EXPECT_EQ(normal.size(), 388u);
    EXPECT_EQ(normal, expectedNormal());
}

TEST(Cp932Tables, NormalisedCodesAreDistinctCharacters) {
    // Every replacement must be a character of the Unicode tables (rows
    // 89-92 and 13 included), and no two IBM codes may share one. That each
    // is the IBM code's own character is checked against iconv.
    std::set<int> seen;
    for (const auto &[ibm, code] : cellsOf(cp932NormalTable, 0xFA)) {
        const int jis = sjisCodeToJis(code);
        const int u = msUcsOfJis(jis >> 8, jis & 0xFF);
        EXPECT_NE(u, 0) << std::hex << ibm << " -> " << code;
        EXPECT_TRUE(seen.insert(u).second) << std::hex << ibm;
    }
}

TEST(Cp932Tables, InverseTableUndoesNormalisation) {
    std::map<int, int> expected;
    for (const auto &[ibm, code] : cellsOf(cp932NormalTable, 0xFA))
        if (code >= 0xED00 && code <= 0xEEFF) expected[code] = ibm;
    const std::map<int, int> inverse = cellsOf(cp932InverseTable, 0xED);
    EXPECT_EQ(inverse.size(), 373u);
    EXPECT_EQ(inverse, expected);
    EXPECT_EQ(inverse.count(0xEEF9), 0u); // 0xFA54 normalises to 0x81CA instead
    EXPECT_EQ(inverse.at(0xED40), 0xFA5C);
    EXPECT_EQ(inverse.at(0xEEEC), 0xFC4B);
    EXPECT_EQ(inverse.at(0xEEEF), 0xFA40);
    EXPECT_EQ(inverse.at(0xEEFC), 0xFA57);
}

TEST(Cp932Tables, IbmToJis) {
    const std::map<int, int> ibmToJis = cellsOf(ibmToJisTable, 0xFA);
    const std::map<int, int> normal = cellsOf(cp932NormalTable, 0xFA);
    EXPECT_EQ(ibmToJis.size(), 388u);
    for (const auto &entry : normal)
        EXPECT_EQ(ibmToJis.count(entry.first), 1u) << std::hex << entry.first;

    // The codes without a JIS X 0212 character, in code order, take the
    // private codes 0x7373-0x737E, 0x7421-0x747E.
    std::vector<int> leftovers = sjisRange(0xFA40, 0xFA53);
    for (int code : sjisRange(0xFA56, 0xFA5A))
        leftovers.push_back(code);
    for (int code :
         {0xFA62, 0xFA6A, 0xFA7C, 0xFA83, 0xFA8A, 0xFA8B, 0xFA90, 0xFA92, 0xFA96, 0xFA9B, 0xFA9C,
          0xFA9D, 0xFAAA, 0xFAAE, 0xFAB0, 0xFAB1, 0xFABA, 0xFABD, 0xFAC1, 0xFACD, 0xFAD0, 0xFAD5,
          0xFAD8, 0xFAE0, 0xFAE5, 0xFAE8, 0xFAEA, 0xFAEE, 0xFAF2, 0xFB43, 0xFB44, 0xFB50, 0xFB58,
          0xFB5E, 0xFB6E, 0xFB70, 0xFB72, 0xFB75, 0xFB7C, 0xFB7D, 0xFB7E, 0xFB80, 0xFB82, 0xFB85,
          0xFB86, 0xFB89, 0xFB8D, 0xFB8E, 0xFB92, 0xFB94, 0xFB9D, 0xFB9E, 0xFB9F, 0xFBA0, 0xFBA1,
          0xFBA9, 0xFBAC, 0xFBAE, 0xFBB0, 0xFBB1, 0xFBB3, 0xFBB4, 0xFBB6, 0xFBB7, 0xFBB8, 0xFBD3,
          0xFBDA, 0xFBE8, 0xFBE9, 0xFBEA, 0xFBEE, 0xFBF0, 0xFBF2, 0xFBF6, 0xFBF7, 0xFBF9, 0xFBFA,
          0xFBFC, 0xFC42, 0xFC49, 0xFC4B})
        leftovers.push_back(code);
    ASSERT_EQ(leftovers.size(), 106u);
    std::vector<int> privateCodes;
    for (int cell = 0x73; cell <= 0x7E; ++cell)
        privateCodes.push_back(0x7300 | cell);
    for (int cell = 0x21; cell <= 0x7E; ++cell)
        privateCodes.push_back(0x7400 | cell);
    std::map<int, int> expected;
    for (std::size_t i = 0; i < leftovers.size(); ++i)
        expected[leftovers[i]] = 0x8000 | privateCodes[i];
    expected[0xFA54] = 0x224C;
    expected[0xFA5B] = 0x2268;
    expected[0xFA55] = 0x8000 | 0x2243;
    for (const auto &[code, jis] : expected)
        EXPECT_EQ(ibmToJis.at(code), jis) << std::hex << code;
    EXPECT_EQ(ibmToJis.at(0xFA4C), 0xF421);
    EXPECT_EQ(ibmToJis.at(0xFA53), 0xF428);
    EXPECT_EQ(ibmToJis.at(0xFA56), 0xF429);

    // The other 279 take the JIS X 0212 code of their own character.
    int matched = 0;
    for (const auto &[code, jis] : ibmToJis) {
        if (expected.count(code)) continue;
        ++matched;
        ASSERT_TRUE(jis & 0x8000) << std::hex << code;
        const int u = jisToUcs(false, X0212_MARK | (jis >> 8 & 0x7F), jis & 0x7F);
        const int n = sjisCodeToJis(normal.at(code));
        EXPECT_NE(u, 0) << std::hex << code;
        EXPECT_EQ(u, msUcsOfJis(n >> 8, n & 0xFF)) << std::hex << code;
    }
    EXPECT_EQ(matched, 279);
}

TEST(Cp932Tables, X0212ToIbmIsTheInverse) {
    std::map<int, int> expected; // JIS X 0212 code -> IBM code
    for (const auto &[code, jis] : cellsOf(ibmToJisTable, 0xFA))
        if (jis & 0x8000) expected[jis & 0x7F7F] = code;
    EXPECT_EQ(expected.size(), 386u);

    std::map<int, int> inverse;
    std::set<int> rows;
    for (int r = 0; r < 94; ++r) {
        if (!x0212ToIbmTable[r]) continue;
        rows.insert(r + 0x21);
        for (int k = 0; k < 94; ++k)
            if (x0212ToIbmTable[r][k])
                inverse[(r + 0x21) << 8 | (k + 0x21)] = x0212ToIbmTable[r][k];
    }
    EXPECT_EQ(inverse, expected);
    std::set<int> expectedRows{0x22, 0x73, 0x74};
    for (auto [first, last] : {std::pair{0x30, 0x35}, {0x37, 0x55}, {0x57, 0x59}, {0x5C, 0x6C}})
        for (int r = first; r <= last; ++r)
            expectedRows.insert(r);
    EXPECT_EQ(rows, expectedRows);
}

} // namespace
