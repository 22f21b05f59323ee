// The bash completion, sourced into a plain bash: long option names after
// "--", file names elsewhere, after --output= and from the first file name
// on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_ucv.h"

namespace {

using Words = std::vector<std::string>;

// What the completion asked of readline through compopt, one call a word
// ("+o filenames" becomes "+filenames"), in the order of the calls.
struct Offer {
    Words offered;
    Words options;
};

const std::string COMPLETION = UCV_SOURCE_DIR "/completions/ucv.bash";

// What the completion offers for the last of the words, in sorted order.
// compopt works only inside a real completion; here it records its calls.
Offer completeWithOptions(const Words &words, const std::string &directory) {
    Words args = {"--norc", "--noprofile", "-c",
                  R"(source "$0" || exit 9
calls=(); compopt() { calls+=("$1${2-}"); }
COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _ucv
printf '%s\n' "${COMPREPLY[@]}"; printf '#%s\n' "${calls[@]}")",
                  COMPLETION};
    args.insert(args.end(), words.begin(), words.end());
    auto r = ucvtest::runProgram("bash", args, "", directory);
    EXPECT_EQ(r.status, 0) << r.err;
    Offer offer;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#", 0) == 0) {
            if (line.size() > 1) offer.options.push_back(line.substr(1));
        } else if (!line.empty()) {
            offer.offered.push_back(line);
        }
    }
    std::sort(offer.offered.begin(), offer.offered.end());
    return offer;
}

Words complete(const Words &words, const std::string &directory) {
    return completeWithOptions(words, directory).offered;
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
        {{"ucv", "--li"}, {"--list"}},
        {{"ucv", "al"}, {"alpha.txt"}},
        // bash splits --output=FILE at the "=": its value is a file name,
        // and the words after it are still options.
        {{"ucv", "--output", "="}, {"--cp-notes", "alpha.txt", "b c.txt", "sub"}},
        {{"ucv", "--output", "=", "al"}, {"alpha.txt"}},
        {{"ucv", "--output", "=", "al", "--li"}, {"--list"}},
        {{"ucv", "--prefix", "=", "al"}, {}},
        {{"ucv", "--output=al"}, {"--output=alpha.txt"}}, // where "=" does not split
        {{"ucv", "-", "--cp"}, {"--cp-notes"}},           // "-" is the first file name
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

    // Option names are no file names: readline must not escape their "=";
    // after --prefix= and --output= no space is added.
    EXPECT_EQ(completeWithOptions({"ucv", "--pre"}, dir.path()).options,
              (Words{"+ofilenames", "-onospace"}));
    EXPECT_EQ(completeWithOptions({"ucv", "--outp"}, dir.path()).options,
              (Words{"+ofilenames", "-onospace"}));
    EXPECT_EQ(completeWithOptions({"ucv", "--u"}, dir.path()).options, Words{"+ofilenames"});
    EXPECT_EQ(completeWithOptions({"ucv", "al"}, dir.path()).options, Words{})
        << "file names keep readline's quoting";

    auto r = ucvtest::runProgram("bash",
                                 {"--norc", "-c", "source \"$0\" && complete -p ucv", COMPLETION});
    EXPECT_EQ(r.out, "complete -o filenames -F _ucv ucv\n") << r.err;
}

} // namespace
