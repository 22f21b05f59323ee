// JIS <-> Unicode tables and their lookups: hand-picked cases, table facts,
// the priority order of the reverse table, and probes with every index a
// caller can pass (run them in the sanitizer build to catch reads outside a
// table).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "codes/codes.h"

namespace {

using namespace ucv;

// A two-part JIS code as the lookups return it. The defaulted comparison lets EXPECT_EQ take whole
// pairs.
struct Pair {
    int lead;
    int trail;
    bool operator==(const Pair &) const = default;
};

// Lets gtest print a Pair in failure messages. Values print as hex, so the unset mark -99 shows as
// 0xffffff9d.
std::ostream &operator<<(std::ostream &os, const Pair &p) {
    return os << std::hex << "(0x" << p.lead << ", 0x" << p.trail << ")";
}

// Starts from -99, which is no valid half of a code, so an output that ucsToJis failed to write
// shows up in the comparison. The status is expected to be 0 even for code points without a JIS
// code.
Pair toJis(int codePoint) {
    Pair p{-99, -99};
    EXPECT_EQ(ucsToJis(codePoint, &p.lead, &p.trail), 0);
    return p;
}

// Takes the flavour as 0 or 1, matching the jis and ms columns of the cases.
int jisToUcsWith(int msUcsMap, int lead, int trail) {
    return jisToUcs(msUcsMap != 0, lead, trail);
}

// Short names for the tables below. KANA takes the place of a lead byte, X0212 is combined with
// one, and FLAG is combined with a code point.
constexpr int KANA = LEAD_KANA;
constexpr int X0212 = X0212_MARK;
constexpr int FLAG = UCS_FLAG;

TEST(JisToUcs, Cases) {
    // jis and ms are the code points expected with the Microsoft mapping off and on; 0 means no
    // character. A row number is the lead minus 0x20, so lead 0x2D is row 13. The negative values
    // at the end must be refused before bit 7 is masked off: -0x1E masked to 7 bits is 0x62, which
    // would pass for cell 0x62 - 0x20 = 66.
    struct Case {
        int lead, trail, jis, ms;
    } cases[] = {
        {0x21, 0x41, 0x301C, 0xFF5E}, // the six cells where the flavours differ
        {0x21, 0x42, 0x2016, 0x2225},
        {0x21, 0x5D, 0x2212, 0xFF0D},
        {0x21, 0x71, 0x00A2, 0xFFE0},
        {0x21, 0x72, 0x00A3, 0xFFE1},
        {0x22, 0x4C, 0x00AC, 0xFFE2},
        {0x21, 0x40, 0xFF3C, 0xFF3C}, // and cells where they agree
        {0x21, 0x31, 0xFFE3, 0xFFE3},
        {0x21, 0x6F, 0xFFE5, 0xFFE5},
        {0x21, 0x3D, 0x2015, 0x2015},
        {0x24, 0x22, 0x3042, 0x3042},
        {0x2D, 0x21, 0x2460, 0x2460}, // row 13
        {0x2D, 0x7E, 0x3299, 0x3299},
        {0x29, 0x3F, 0x2474, 0x2474}, // extra rows 9-12, 14, 15, 85
        {0x2A, 0x76, 0x24B5, 0x24B5},
        {0x2B, 0x7D, 0x2121, 0x2121},
        {0x2C, 0x54, 0x21E9, 0x21E9},
        {0x2E, 0x7C, 0x337F, 0x337F},
        {0x2F, 0x4E, 0x30FA, 0x30FA},
        {0x75, 0x5B, 0xFE3C, 0xFE3C},
        {0x29, 0x35, 0, 0}, // gaps inside the extra rows
        {0x2B, 0x26, 0, 0},
        {0x75, 0x21, 0, 0},
        {0x79, 0x2D, 0x4E28, 0x4E28}, // row 89
        {0x7C, 0x71, 0x2170, 0x2170}, // row 92
        {0x7C, 0x7C, 0xFFE4, 0xFFE4},
        {0x76, 0x21, 0, 0}, // empty rows
        {0x7D, 0x21, 0, 0},
        {0x2F, 0x21 + 93, 0, 0},
        {0xB0, 0xA1, 0x4E9C, 0x4E9C}, // bit 7 is ignored
        {0x30, 0x7F, 0, 0},
        {0x30, 0x20, 0, 0},
        {KANA, 0x21, 0xFF61, 0xFF61},
        {KANA, 0x31, 0xFF71, 0xFF71},
        {KANA, 0x5F, 0xFF9F, 0xFF9F},
        {KANA, 0x60, 0, 0},
        {KANA, 0x7D, 0x00A9, 0x00A9},
        {KANA, 0x7E, 0x2122, 0x2122},
        {KANA, 0xB1, 0xFF71, 0xFF71},
        {X0212 | 0x22, 0x37, 0, 0}, // left empty: its character is ASCII tilde
        {X0212 | 0x22, 0x43, 0x00A6, 0x00A6},
        {X0212 | 0x30, 0x21, 0x4E02, 0x4E02},
        {X0212 | 0xB0, 0xA1, 0x4E02, 0x4E02},
        {X0212 | 0x6D, 0x63, 0x9FA5, 0x9FA5},
        {X0212 | 0xF3, 0x73, 0, 0}, // rows 83 and 84 have no cells
        {X0212 | 0x74, 0x21, 0, 0},
        {X0212 | 0x21, 0x21, 0, 0},
        {LEAD_ASCII, 0x41, 0, 0},
        {LEAD_LATIN1, 0x69, 0, 0},
        {END_OF_INPUT, 0x21, 0, 0},
        // Shift_JIS 0x8E 0x01 and 0xA0 0x40: no bytes, no character (masked to
        // 7 bits they would read as row 27 cell 66 and row 63 cell 1).
        {0x3B, -0x1E, 0, 0},
        {-0x21, 0x21, 0, 0},
    };
    // Both flavours run on each case, so cells where they agree are also checked twice.
    for (const Case &c : cases) {
        EXPECT_EQ(jisToUcsWith(0, c.lead, c.trail), c.jis) << std::hex << c.lead << " " << c.trail;
        EXPECT_EQ(jisToUcsWith(1, c.lead, c.trail), c.ms) << std::hex << c.lead << " " << c.trail;
    }
}

TEST(UcsToJis, Cases) {
    // A code point without a JIS code comes back as LEAD_ASCII with the flagged code point as
    // trail, while real ASCII has no flag. Several code points can share one cell, as 0x301C and
    // 0xFF5E do, so a trip to JIS and back need not return the same code point.
    struct Case {
        int codePoint;
        Pair expected;
    } cases[] = {
        {0x0041, {LEAD_ASCII, 0x41}},
        {0x0000, {LEAD_ASCII, 0x00}},
        {0x10041, {LEAD_ASCII, FLAG | 0x10041}}, // beyond the BMP: never folded into it
        {0x1F600, {LEAD_ASCII, FLAG | 0x1F600}},
        {0x20B9F, {LEAD_ASCII, FLAG | 0x20B9F}},
        {0x10FFFF, {LEAD_ASCII, FLAG | 0x10FFFF}},
        {FLAG | 0x3042, {0x24, 0x22}}, // a flagged value reads as its code point
        {FLAG | 0x1F600, {LEAD_ASCII, FLAG | 0x1F600}},
        {0x3042, {0x24, 0x22}},
        {0x4E9C, {0x30, 0x21}},
        {0x00E9, {X0212 | 0x2B, 0x31}},
        {0xFF71, {KANA, 0x31}},
        {0x00A0, {KANA, 0x20}},
        {0x3099, {KANA, 0x5E}},
        {0x309A, {KANA, 0x5F}},
        {0x00A9, {KANA, 0x7D}}, // katakana before JIS X 0212
        {0x2122, {KANA, 0x7E}},
        {0x301C, {0x21, 0x41}}, // both flavours of the six cells
        {0xFF5E, {0x21, 0x41}},
        {0x2016, {0x21, 0x42}},
        {0x2225, {0x21, 0x42}},
        {0x2212, {0x21, 0x5D}},
        {0xFF0D, {0x21, 0x5D}},
        {0x00A2, {0x21, 0x71}},
        {0xFFE0, {0x21, 0x71}},
        {0x00A3, {0x21, 0x72}},
        {0xFFE1, {0x21, 0x72}},
        {0x00AC, {0x22, 0x4C}},
        {0xFFE2, {0x22, 0x4C}},
        {0x2015, {0x21, 0x3D}},
        {0x2014, {0x21, 0x3D}},
        {0xFF3C, {0x21, 0x40}},
        {0x2460, {0x2D, 0x21}}, // row 13 before row 9
        {0x2170, {0x7C, 0x71}}, // row 92 before row 10
        {0x2235, {0x22, 0x68}}, // row 2 before row 13
        {0x2252, {0x22, 0x62}},
        {0xFFE4, {0x7C, 0x7C}},
        {0x00A6, {X0212 | 0x22, 0x43}},
        {0x4E28, {0x79, 0x2D}}, // row 89 before JIS X 0212
        {0x2474, {0x29, 0x3F}}, // only in an extra row
        {0x3299, {0x2D, 0x7E}},
        {0x3230, {0x2D, 0x21}}, // the ideographs folded onto row 13
        {0x3243, {0x2D, 0x2B}},
        {0x329E, {0x2D, 0x7C}},
        {0x00A5, {LEAD_ASCII, FLAG | 0xA5}}, // no entry
        {0x203E, {LEAD_ASCII, FLAG | 0x203E}},
        {0x20AC, {LEAD_ASCII, FLAG | 0x20AC}},
        {0xFEFF, {LEAD_ASCII, FLAG | 0xFEFF}},
        {0xD800, {LEAD_ASCII, FLAG | 0xD800}},
        {0xE000, {LEAD_ASCII, FLAG | 0xE000}},
        {0xFFFF, {LEAD_ASCII, FLAG | 0xFFFF}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toJis(c.codePoint), c.expected) << std::hex << "U+" << c.codePoint;
}

TEST(Utf8ToJis, Cases) {
    // Status 0 means converted, -1 that a third byte is needed, and 1 that c1 cannot start a two-
    // or three-byte sequence. An expected {-99, -99} means the outputs must stay untouched. For E3
    // 81 82 the payload bits 3, 1 and 2 give 0x3000 + 0x40 + 2 = 0x3042, which is cell 0x24 0x22.
    struct Case {
        int c1, c2, c3, status;
        Pair expected;
    } cases[] = {
        {0xE3, 0x81, 0, -1, {-99, -99}}, // a third byte is still needed
        {0xE3, 0x81, 0x82, 0, {0x24, 0x22}},
        {0xEF, 0xBD, 0xB1, 0, {KANA, 0x31}},
        {0xC3, 0xA9, 0, 0, {X0212 | 0x2B, 0x31}},
        {0xC2, 0xA0, 0, 0, {KANA, 0x20}},
        {0xEF, 0xBB, 0xBF, 0, {LEAD_ASCII, FLAG | 0xFEFF}},
        {0xC2, 0x80, 0, 0, {LEAD_ASCII, FLAG | 0x80}},
        {0xEF, 0xBF, 0xBF, 0, {LEAD_ASCII, FLAG | 0xFFFF}},
        // Nothing else begins a sequence of two or three bytes.
        {0xC0, 0xAF, 0, 1, {-99, -99}},
        {0xC1, 0xBF, 0, 1, {-99, -99}},
        {0xF0, 0x9F, 0, 1, {-99, -99}},
        {0x80, 0x41, 0, 1, {-99, -99}},
        {LEAD_ASCII, 0x41, 0, 1, {-99, -99}},
        {KANA, 0xB1, 0, 1, {-99, -99}},
        {END_OF_INPUT, 0, 0, 1, {-99, -99}},
    };
    for (const Case &c : cases) {
        // Set afresh for each case, so a value left by the case before cannot pass for a result.
        Pair p{-99, -99};
        EXPECT_EQ(utf8ToJis(c.c1, c.c2, c.c3, &p.lead, &p.trail), c.status)
            << std::hex << c.c1 << " " << c.c2 << " " << c.c3;
        EXPECT_EQ(p, c.expected) << std::hex << c.c1 << " " << c.c2 << " " << c.c3;
    }
    // Either output may be absent.
    int lead = -99;
    EXPECT_EQ(utf8ToJis(0xE3, 0x81, 0x82, &lead, nullptr), 0);
    EXPECT_EQ(lead, 0x24);
    EXPECT_EQ(utf8ToJis(0xE3, 0x81, 0x82, nullptr, nullptr), 0);
    EXPECT_EQ(ucsToJis(0x3042, nullptr, nullptr), 0);
}

TEST(Utf8Bytes, Cases) {
    // Bytes beyond the length of the sequence are expected as 0. For 0x1F600 the groups of six
    // bits from the top are 0, 0x1F, 0x18 and 0, which give F0 9F 98 80.
    struct Case {
        int codePoint, b1, b2, b3, b4;
    } cases[] = {
        {0x0000, 0x00, 0, 0, 0},
        {0x007F, 0x7F, 0, 0, 0},
        {0x0080, 0xC2, 0x80, 0, 0},
        {0x07FF, 0xDF, 0xBF, 0, 0},
        {0x0800, 0xE0, 0xA0, 0x80, 0},
        {0x3042, 0xE3, 0x81, 0x82, 0},
        {0xFFFF, 0xEF, 0xBF, 0xBF, 0},
        {0x10000, 0xF0, 0x90, 0x80, 0x80},
        {0x1F600, 0xF0, 0x9F, 0x98, 0x80},
        {0x20B9F, 0xF0, 0xA0, 0xAE, 0x9F},
        {0x10FFFF, 0xF4, 0x8F, 0xBF, 0xBF},
    };
    for (const Case &c : cases) {
        // Starting from -1 shows an unused byte that was never set to 0.
        int b1 = -1, b2 = -1, b3 = -1, b4 = -1;
        ucsToUtf8(c.codePoint, &b1, &b2, &b3, &b4);
        EXPECT_EQ((std::vector<int>{b1, b2, b3, b4}), (std::vector<int>{c.b1, c.b2, c.b3, c.b4}))
            << std::hex << c.codePoint;
    }
    // Every value up to 0xFFFF, surrogates included, must survive the trip through UTF-8. The
    // fourth byte must be 0 because utf8ToUcs takes only three. ASSERT stops at the first failure
    // instead of printing thousands.
    for (int u = 0; u <= 0xFFFF; ++u) {
        int b1, b2, b3, b4;
        ucsToUtf8(u, &b1, &b2, &b3, &b4);
        ASSERT_EQ(b4, 0) << std::hex << u;
        ASSERT_EQ(utf8ToUcs(b1, b2, b3), u) << std::hex << u;
    }
    EXPECT_EQ(utf8ToUcs(0x41, 0, 0), 0x41);
    EXPECT_EQ(utf8ToUcs(0xC3, 0xA9, 0), 0xE9);
}

// Row layout: which rows hold cells, and that the two JIS X 0208 flavours
// differ in exactly the six cells.
TEST(UnicodeTables, RowsPresentAndEmpty) {
    // A table is 94 row pointers, null where a row has no cells. Index 0 is row 1, hence the r +
    // 1. A row that is present must hold at least one character.
    auto rowsOf = [](const std::uint16_t *const table[94]) {
        std::set<int> rows;
        for (int r = 0; r < 94; ++r) {
            if (!table[r]) continue;
            rows.insert(r + 1);
            bool any = false;
            for (int k = 0; k < 94; ++k)
                any = any || table[r][k] != 0;
            EXPECT_TRUE(any) << "row " << r + 1 << " is present but empty";
        }
        return rows;
    };
    // Takes the set by value and returns it with the rows first to last added, so calls can be
    // nested to join ranges.
    auto range = [](std::set<int> s, int first, int last) {
        for (int r = first; r <= last; ++r)
            s.insert(r);
        return s;
    };
    // Rows 1 to 85 and 89 to 92; rows 86 to 88, 93 and 94 must be null.
    const std::set<int> x0208 = range(range({}, 1, 85), 89, 92);
    EXPECT_EQ(rowsOf(x0208ToUcsTable), x0208);
    EXPECT_EQ(rowsOf(x0208ToUcsMsTable), x0208);
    EXPECT_EQ(rowsOf(x0212ToUcsTable), range({2, 6, 7, 9, 10, 11}, 16, 77));

    // Each cell is recorded as lead and trail in one number: row index 0 and cell index 0x20 give
    // 0x2141. Only one table is checked for null, which relies on both having the same rows, as
    // expected above.
    std::set<int> differing;
    for (int r = 0; r < 94; ++r) {
        if (!x0208ToUcsTable[r]) continue;
        for (int k = 0; k < 94; ++k)
            if (x0208ToUcsTable[r][k] != x0208ToUcsMsTable[r][k])
                differing.insert((r + 0x21) << 8 | (k + 0x21));
    }
    EXPECT_EQ(differing, (std::set<int>{0x2141, 0x2142, 0x215D, 0x2171, 0x2172, 0x224C}));

    std::map<int, int> kana;
    for (int k = 0; k < 94; ++k)
        if (kanaToUcsTable[k]) kana[k + 0x21] = kanaToUcsTable[k];
    EXPECT_EQ(kana.size(), 0x5F - 0x21 + 1 + 2u);
    EXPECT_EQ(kana[0x21], 0xFF61);
    EXPECT_EQ(kana[0x5F], 0xFF9F);
}

// The reverse tables are indexed by the UTF-8 lead byte minus 0x80, so 112 entries reach up to
// 0xEF and index 0x42 stands for 0xC2. A two-byte lead points straight at a row; a three-byte lead
// points at 64 further pointers, one for each possible second byte.
TEST(UnicodeTables, ReverseRowsAndLeads) {
    std::set<int> leads;
    int rows = 0;
    for (int i = 0; i < 112; ++i) {
        if (utf8Lead2Rows[i]) {
            leads.insert(i + 0x80);
            ++rows;
        }
        if (!utf8Lead3Rows[i]) continue;
        leads.insert(i + 0x80);
        for (int j = 0; j < 64; ++j)
            rows += utf8Lead3Rows[i][j] != nullptr;
    }
    // Counts the rows that are present at both levels, so a row lost or added in the tables shows
    // even when the set of leads stays the same.
    EXPECT_EQ(rows, 370);
    EXPECT_EQ(leads, (std::set<int>{0xC2, 0xC3, 0xC4, 0xC5, 0xC7, 0xCB, 0xCE, 0xCF, 0xD0, 0xD1,
                                    0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEF}));
}

// Independent of how the reverse table was built: every code point that a
// JIS-to-UCS cell holds must map to the code of the first class holding it,
// and the only other entries are the 31 listed extras.
TEST(UnicodeTables, ReverseFollowsPriorityClasses) {
    // The lower class wins when several cells hold the same character. Row 13 must be tested first
    // because it also lies within 9 to 15. Katakana and JIS X 0212 get classes 5 and 6 where they
    // are offered below.
    auto classOf = [](int row) {
        if (row == 13) return 2;
        if (row >= 89) return 3;
        if ((row >= 9 && row <= 15) || row == 85) return 4;
        return 1;
    };
    std::map<int, std::pair<int, Pair>> best; // code point -> (class, code)
    // Keeps the code with the lowest class for each code point, whatever order the cells come in.
    // Two cells of one class may offer a code point only with the same code, since the priority
    // could not choose between them; 0 marks an empty cell and is skipped.
    auto offer = [&](int u, int cls, Pair code) {
        if (!u) return;
        auto it = best.find(u);
        if (it == best.end() || cls < it->second.first) {
            best[u] = {cls, code};
        } else if (cls == it->second.first) {
            EXPECT_EQ(it->second.second, code) << "U+" << std::hex << u << " twice in one class";
        }
    };
    // Offering both flavours makes both characters of a differing cell map back to it: 0x301C and
    // 0xFF5E both give 0x21 0x41. Where the flavours agree, the same code is offered twice, which
    // offer accepts.
    for (int r = 0; r < 94; ++r)
        for (int k = 0; k < 94; ++k) {
            const Pair code{r + 0x21, k + 0x21};
            if (x0208ToUcsTable[r]) offer(x0208ToUcsTable[r][k], classOf(r + 1), code);
            if (x0208ToUcsMsTable[r]) offer(x0208ToUcsMsTable[r][k], classOf(r + 1), code);
            if (x0212ToUcsTable[r]) offer(x0212ToUcsTable[r][k], 6, {X0212 | (r + 0x21), k + 0x21});
        }
    for (int k = 0; k < 94; ++k)
        offer(kanaToUcsTable[k], 5, {KANA, k + 0x21});

    // Code points that no cell holds but that still have a JIS code. For example, 0x3230 goes to
    // 0x2D 0x21, although that cell itself holds 0x2460.
    const std::map<int, Pair> extras = {
        {0x00A0, {KANA, 0x20}}, {0x3099, {KANA, 0x5E}}, {0x309A, {KANA, 0x5F}},
        {0x2014, {0x21, 0x3D}}, {0x3230, {0x2D, 0x21}}, {0x322A, {0x2D, 0x22}},
        {0x322B, {0x2D, 0x23}}, {0x322C, {0x2D, 0x24}}, {0x322D, {0x2D, 0x25}},
        {0x322E, {0x2D, 0x26}}, {0x322F, {0x2D, 0x27}}, {0x3240, {0x2D, 0x28}},
        {0x3237, {0x2D, 0x29}}, {0x3242, {0x2D, 0x2A}}, {0x3243, {0x2D, 0x2B}},
        {0x323A, {0x2D, 0x2D}}, {0x323E, {0x2D, 0x2F}}, {0x3234, {0x2D, 0x30}},
        {0x323B, {0x2D, 0x32}}, {0x3236, {0x2D, 0x33}}, {0x3233, {0x2D, 0x34}},
        {0x3235, {0x2D, 0x35}}, {0x323C, {0x2D, 0x36}}, {0x323D, {0x2D, 0x37}},
        {0x323F, {0x2D, 0x38}}, {0x3238, {0x2D, 0x39}}, {0x32A9, {0x2D, 0x78}},
        {0x3296, {0x2D, 0x79}}, {0x329D, {0x2D, 0x7A}}, {0x3298, {0x2D, 0x7B}},
        {0x329E, {0x2D, 0x7C}},
    };
    // A map silently drops a repeated key, so a code point typed twice would make the count fall
    // short.
    ASSERT_EQ(extras.size(), 31u);

    int mapped = 0;
    // Starts above ASCII, whose values come back unflagged without any cell and would be counted
    // as mapped.
    for (int u = 0x80; u <= 0xFFFF; ++u) {
        const Pair got = toJis(u);
        const bool flagged = got == Pair{LEAD_ASCII, u | FLAG};
        mapped += !flagged;
        if (auto e = extras.find(u); e != extras.end()) {
            // An extra that some cell also holds would not be an extra, and the total below would
            // count it twice.
            EXPECT_EQ(best.count(u), 0u) << "U+" << std::hex << u;
            EXPECT_EQ(got, e->second) << "U+" << std::hex << u;
        } else if (auto b = best.find(u); b != best.end()) {
            EXPECT_EQ(got, b->second.second) << "U+" << std::hex << u;
        } else {
            EXPECT_TRUE(flagged) << "U+" << std::hex << u << " -> " << got;
        }
    }
    // The loop never visits code points below 0x80, so a cell that held one would be in best but
    // not in mapped, and the totals would differ.
    EXPECT_EQ(mapped, static_cast<int>(best.size() + extras.size()));
}

// Every index a caller can hand over; the sanitizer build reports a read
// outside a table.
TEST(UnicodeTables, OutOfRangeProbesStayInsideTables) {
    // Values around and far beyond the table sizes, negative ones, both ends of int and a flagged
    // code point. With all 256 byte values added, that makes 267.
    std::vector<int> values{
        END_OF_INPUT, -0x80,  -0x8000, 0x100,      0x7FFF,
        0x8000,       0xFFFF, 0x10000, 0x7FFFFFFF, static_cast<int>(0x80000000u),
        FLAG | 0x41};
    for (int v = 0; v <= 0xFF; ++v)
        values.push_back(v);
    // Adds each byte with the JIS X 0212 mark, 523 leads in all, so the lookup is tried 523 * 267
    // * 2 = 279282 times.
    std::vector<int> leads = values;
    for (int v = 0; v <= 0xFF; ++v)
        leads.push_back(X0212 | v);
    // The sum gives the results a use, so the lookups are not discarded; its exact value does not
    // matter.
    long sum = 0;
    for (int ms = 0; ms <= 1; ++ms) {
        for (int lead : leads)
            for (int trail : values)
                sum += jisToUcs(ms != 0, lead, trail);
    }
    EXPECT_NE(sum, 0);

    for (int v : values) {
        // The code point below the flag counts, whole: beyond U+FFFF it has
        // no JIS code.
        const int u = v & (FLAG - 1);
        const Pair expected = u > 0xFFFF ? Pair{LEAD_ASCII, u | FLAG} : toJis(u);
        EXPECT_EQ(toJis(v), expected) << std::hex << v;
    }
    for (int c1 : values)
        for (int c2 : values)
            for (int c3 : {0, 0x80, 0xBF, 0xFF, -1}) {
                int lead = 0, trail = 0;
                const int status = utf8ToJis(c1, c2, c3, &lead, &trail);
                const bool lead2or3 = c1 >= 0xC2 && c1 <= 0xEF;
                // The lead byte is judged first, then a missing third byte. Anything else gives 0,
                // even when c2 or c3 is no continuation byte: E3 FF FF is still converted to
                // something and only has to stay inside the tables.
                EXPECT_EQ(status, !lead2or3               ? 1
                                  : c3 == 0 && c1 >= 0xE0 ? -1
                                                          : 0)
                    << std::hex << c1 << " " << c2 << " " << c3;
            }
    // Sizes 0 and 1 probe the bound that is passed in; 64 and 112 are the true lengths of the
    // second and first level. No result is compared, as the reads themselves are the test.
    for (int size : {0, 1, 64, 112})
        for (int b1 : values)
            for (int b2 : values) {
                int lead = 0, trail = 0;
                utf8RowLookup(b1, b2, utf8Lead2Rows, size, &lead, &trail);
                // A null table must be accepted too, as leads without rows have null entries.
                utf8RowLookup(b1, b2, nullptr, size, &lead, &trail);
                // A second-level table has just 64 entries, so a larger size would itself allow a
                // read past its end. Index 0x63 is lead byte 0xE3.
                if (size <= 64) utf8RowLookup(b1, b2, utf8Lead3Rows[0x63], size, &lead, &trail);
            }
}

} // namespace
