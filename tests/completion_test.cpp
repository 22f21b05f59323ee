// The bash completion, sourced into a plain bash: long option names after
// "--", file names elsewhere and from the first file name on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_ucv.h"

namespace {

using Words = std::vector<std::string>;

const std::string COMPLETION = UCV_SOURCE_DIR "/completions/ucv.bash";

// What the completion offers for the last of the words, in sorted order.
Words complete(const Words &words, const std::string &directory) {
    Words args = {"--norc", "--noprofile", "-c",
                  R"(source "$0" || exit 9
COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _ucv
printf '%s\n' "${COMPREPLY[@]}")",
                  COMPLETION};
    args.insert(args.end(), words.begin(), words.end());
    auto r = ucvtest::runProgram("bash", args, "", directory);
    EXPECT_EQ(r.status, 0) << r.err;
    Words offered;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) offered.push_back(line);
    std::sort(offered.begin(), offered.end());
    return offered;
}

TEST(Completion, OffersLongOptionsAfterDashesAndFileNamesElsewhere) {
    if (ucvtest::findProgram("bash").empty()) GTEST_SKIP() << "bash is not installed";
    ucvtest::TempDir dir;
    for (const char *name : {"alpha.txt", "b c.txt", "--cp-notes"})
        dir.write(name, "");
    std::filesystem::create_directory(dir.file("sub"));

    struct Case {
        Words words;
        Words offered;
    };
    const std::vector<Case> cases = {
        {{"ucv", "--cp"}, {"--cp932", "--cp932inv"}},
        {{"ucv", "-w", "--utf1"}, {"--utf16", "--utf16-input"}},
        {{"ucv", "--pre"}, {"--prefix="}},
        {{"ucv", "al"}, {"alpha.txt"}},
        {{"ucv", "-e", ""}, {"--cp-notes", "alpha.txt", "b c.txt", "sub"}},
        // From the first file name on, and after "--", every word is a file.
        {{"ucv", "alpha.txt", "--cp"}, {"--cp-notes"}},
        {{"ucv", "--", "--cp"}, {"--cp-notes"}},
    };
    for (const auto &c : cases) {
        std::string line;
        for (const auto &w : c.words)
            line += w + " ";
        EXPECT_EQ(complete(c.words, dir.path()), c.offered) << line;
    }

    auto r = ucvtest::runProgram("bash",
                                 {"--norc", "-c", "source \"$0\" && complete -p ucv", COMPLETION});
    EXPECT_EQ(r.out, "complete -o filenames -F _ucv ucv\n") << r.err;
}

} // namespace
