// The committed tables must be exactly what their generators make: the
// Unicode and cp932 tables what tools/gen_tables.py makes from Python's
// cp932 and euc_jp codecs, detection's score tables what
// tools/gen_score_tables.cpp makes from the library's rules. Regenerate
// into a temporary folder and compare file by file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/run_ucv.h"

namespace {

namespace fs = std::filesystem;

// Collects bare names in a set, so two folders compare equal whatever order they are listed in.
// Subfolders are not searched.
std::set<std::string> incFiles(const fs::path &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".inc") names.insert(entry.path().filename().string());
    return names;
}

TEST(TableRegeneration, CommittedTablesMatchTheGenerator) {
    // A missing python3 also gives a nonzero status, from the shell, so the test is skipped on
    // such machines instead of failing.
    if (std::system("python3 -c 'import codecs; codecs.lookup(\"cp932\"); "
                    "codecs.lookup(\"euc_jp\")' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with the cp932 and euc_jp codecs is not available";

    const fs::path source = UCV_SOURCE_DIR;
    const fs::path committed = source / "src" / "codes" / "tables";
    ucvtest::TempDir out;
    const std::string command =
        "python3 '" + (source / "tools" / "gen_tables.py").string() + "' '" + out.path() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const std::set<std::string> generated = incFiles(out.path());
    // Without this check, a generator that wrote nothing would leave the loop below with nothing
    // to compare.
    ASSERT_FALSE(generated.empty());
    // Comparing the sets catches both a new table that was not committed and an old one that is no
    // longer generated.
    EXPECT_EQ(incFiles(committed), generated);
    for (const std::string &name : generated) {
        std::ifstream in(committed / name, std::ios::binary);
        const std::string have{std::istreambuf_iterator<char>(in), {}};
        const std::string want = out.read(name);
        // Comparing inside EXPECT_TRUE keeps whole tables out of the failure message, which
        // EXPECT_EQ would print.
        EXPECT_TRUE(have == want) << name << " differs from the generator's output; run "
                                  << "tools/gen_tables.py and commit the result";
    }
}

// Here the generator is a built program that gets the output file, not a folder, as its argument.
TEST(TableRegeneration, CommittedScoreTablesMatchTheRules) {
    const fs::path committed = fs::path(UCV_SOURCE_DIR) / "src" / "engine" / "score_tables.inc";
    ucvtest::TempDir out;
    const std::string command =
        std::string("'") + UCV_SCORE_TABLE_GENERATOR + "' '" + out.file("score_tables.inc") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string want = out.read("score_tables.inc");
    // readFile returns an empty string for a missing file, so an empty result could otherwise
    // match a committed file that is not there.
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(ucvtest::readFile(committed.string()) == want)
        << committed << " differs from the generator's output; run "
        << "ucv_gen_score_tables " << committed << " (built with the tests) and commit the result";
}

} // namespace
