// Wildcard expansion of the windowed build's launcher: the wildcard test,
// the directory part and the joined names, and whole expansions over the
// directory search in a temporary folder, Shift_JIS names included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "front/front.h"
#include "io/io.h"
#include "platform/platform.h"
#include "support/run_ucv.h"

namespace {

using Arguments = std::vector<std::string>;

// Checks how wildcard arguments become file names, first the helper functions alone and then whole
// expansions against real files. The helpers return malloc-style strings, which taken copies and
// then frees. For the expansions, expand builds a null-terminated argument vector and passes it to
// expandWildcards with recordingDriver, which notes what it was given. The Expansion fixture fills
// a folder for each test, with Shift_JIS names whose second bytes look like a backslash or a
// question mark.
std::string taken(char *text) {
    std::unique_ptr<char, decltype(&std::free)> owner(text, &std::free);
    return text;
}

TEST(Wildcards, FoundOutsideDoubleByteCharactersOnly) {
    struct Case {
        const char *text;
        bool wild;
    };
    // 0x81 opens a double-byte character and takes the next byte with it, whatever that is, so the
    // star in 81 2A does not count. A lone 0x81 at the end must not lead the scan past the
    // terminator.
    for (const Case &c : {Case{"*.txt", true}, Case{"a?b", true}, Case{"abc", false},
                          Case{"", false}, Case{"\x81\x3F", false}, Case{"\x81*", false},
                          Case{"\x81\x3F*", true}, Case{"\x81", false}, Case{"A*", true}})
        EXPECT_EQ(ucv::hasWildcard(c.text), c.wild) << ucvtest::hex(c.text);
}

TEST(Wildcards, DirectoryPartOfAPattern) {
    struct Case {
        const char *pattern;
        const char *directory;
    };
    for (const Case &c : {
             Case{"*.txt", ""}, Case{R"(sub\*.txt)", "sub"}, Case{"sub/*.txt", "sub"},
             Case{R"(C:\*.txt)", R"(C:\)"}, Case{"C:*.txt", "C:"}, Case{R"(\*.txt)", R"(\)"},
             Case{"/*.txt", "/"}, Case{R"(C:\a\b\*.txt)", R"(C:\a\b)"},
             Case{R"(\\server\share\*.txt)", R"(\\server\share)"}, Case{R"(\\*.txt)", R"(\\)"},
             Case{"\x95\x5C*.txt", ""},                 // the second byte is no separator
             Case{"a\\\x95\x5C\\*.txt", "a\\\x95\x5C"}, // nor is it one in a folder name
         })
        EXPECT_EQ(taken(ucv::directoryPart(c.pattern)), c.directory) << c.pattern;
}

TEST(Wildcards, JoinsAName) {
    struct Case {
        const char *directory;
        const char *joined;
    };
    // A backslash is added unless the directory is empty, already ends in a separator or is a
    // drive letter with a colon. "1:" is no drive and gets one, and a lone "/" comes out as a
    // backslash.
    for (const Case &c :
         {Case{R"(\)", R"(\x.txt)"}, Case{"/", R"(\x.txt)"}, Case{"C:", "C:x.txt"},
          Case{R"(C:\)", R"(C:\x.txt)"}, Case{"C:/", "C:/x.txt"}, Case{"", "x.txt"},
          Case{"sub", R"(sub\x.txt)"}, Case{R"(C:\a)", R"(C:\a\x.txt)"}, Case{"1:", R"(1:\x.txt)"}})
        EXPECT_EQ(taken(ucv::joinPath(c.directory, "x.txt")), c.joined) << c.directory;
}

Arguments driverArguments;
// Only good for comparing while the caller's vector is alive; after expand returns it may dangle.
char **driverVector = nullptr;

// Returns 3 so that callers can see the driver's result come back through expandWildcards.
// Argument vectors end in a null pointer that argc does not count, and an expanded one must keep
// to that.
int recordingDriver(int argc, char **argv) {
    driverArguments.assign(argv, argv + argc);
    driverVector = argv;
    EXPECT_EQ(argv[argc], nullptr);
    return 3;
}

// Takes its arguments by value because argv points into these strings, which must stay writable
// and unmoved until the call is over.
Arguments expand(Arguments args) {
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    driverArguments.clear();
    EXPECT_EQ(ucv::expandWildcards(int(args.size()), argv.data(), recordingDriver), 3);
    return driverArguments;
}

class Expansion : public ::testing::Test {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        for (const char *name : {"a.txt", "b.txt", "c.dat", ".hidden"})
            dir.write(name, "");
        fs::create_directory(dir.file("sub"));
        dir.write("sub/d.txt", "");
        fs::create_directory(dir.file("sjis"));
        // The third name is a decoy: it would match 81 3F* if the 3F were taken for a question
        // mark.
        for (const char *name : {"\x95\x5C.txt", "\x81\x3F.txt", "\x81X.txt"})
            dir.write(std::string("sjis/") + name, "");
    }
    // How a match is written: the pattern's directory part, a backslash, the name.
    std::string match(const std::string &name) const { return dir.path() + "\\" + name; }

    ucvtest::TempDir dir;
};

TEST_F(Expansion, ReplacesEachPatternByItsMatchesInOrder) {
    const std::string d = dir.path();
    // Options and plain words keep their places between the matches. The patterns use a slash, yet
    // the matches come back joined with a backslash.
    EXPECT_EQ(expand({"ucv", "-j", d + "/*.txt", "plain", d + "/?.dat"}),
              (Arguments{"ucv", "-j", match("a.txt"), match("b.txt"), "plain", match("c.dat")}));
    EXPECT_EQ(expand({"ucv", d + "/*"}),
              (Arguments{"ucv", match(".hidden"), match("a.txt"), match("b.txt"), match("c.dat"),
                         match("sjis"), match("sub")}))
        << "every entry but . and .., folders included";
    EXPECT_EQ(expand({"ucv", d + "\\sub\\*.txt"}), (Arguments{"ucv", d + "\\sub\\d.txt"}))
        << "a pattern in a subfolder";
    EXPECT_EQ(expand({"ucv", d + "/*.none", d + "/sub/.*"}),
              (Arguments{"ucv", d + "/*.none", d + "/sub/.*"}))
        << "no match, and only . and .., leave the pattern as it was";
}

TEST_F(Expansion, ReadsShiftJisNamesWholeCharacterByCharacter) {
    const std::string sjis = dir.path() + "/sjis";
    // If 5C were taken for a separator, the search would look in a folder named by the byte 95 and
    // find nothing.
    EXPECT_EQ(expand({"ucv", sjis + "/\x95\x5C*"}), (Arguments{"ucv", sjis + "\\\x95\x5C.txt"}))
        << "a second byte 0x5C does not end the folder";
    EXPECT_EQ(expand({"ucv", sjis + "/\x81\x3F*"}), (Arguments{"ucv", sjis + "\\\x81\x3F.txt"}))
        << "a second byte 0x3F matches only itself";
}

TEST_F(Expansion, WithoutWildcardsTheDriverGetsTheVectorItself) {
    Arguments args = {"ucv", "-j", dir.file("a.txt")};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(ucv::expandWildcards(3, argv.data(), recordingDriver), 3);
    // Compares the pointers themselves, so an equal copy of the vector would fail.
    EXPECT_EQ(driverVector, argv.data());
    EXPECT_EQ(ucv::launcherState.programName, argv[0]);
}

} // namespace
