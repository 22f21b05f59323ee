// -O and --overwrite through the binary, each case in a fresh folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/run_ucv.h"

namespace {

using ucvtest::runUcv;
using ucvtest::runUcvInShell;
using ucvtest::TempDir;

const std::string EUC_KANJI = "\xb0\xa1\n";
const std::string JIS_KANJI = "\x1b$B0!\x1b(B\n";
const std::string UTF8_KANJI = "\xe4\xba\x9c\n";

std::vector<std::string> listing(const TempDir &dir) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputFile, NamedOrDefaultOutputPerInput) {
    const struct {
        std::vector<std::string> files;
        std::vector<std::pair<std::string, std::string>> expected; // file, content
    } cases[] = {
        {{"f1"}, {{"ucv.out", "1\n"}}},
        {{"f1", "f2"}, {{"f2", "1\n"}}},
        {{"f1", "f2", "f3"}, {{"ucv.out", "1\n"}, {"f3", "2\n"}}},
        {{"f1", "f2", "f3", "f4"}, {{"ucv.out", "2\n"}, {"f4", "3\n"}}},
    };
    for (const auto &c : cases) {
        TempDir dir;
        for (char i = '1'; i <= '4'; ++i) dir.write(std::string{'f', i}, std::string{i, '\n'});
        std::vector<std::string> args = {"-O"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        auto r = runUcv(args, "", dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        for (const auto &[file, content] : c.expected)
            EXPECT_EQ(dir.read(file), content) << file << " after " << c.files.size() << " files";
    }
}

TEST(OutputFile, WithoutFilesStandardInputGoesToStandardOutput) {
    for (const char *option : {"-O", "--overwrite"}) {
        TempDir dir;
        auto r = runUcv({"-E", option}, EUC_KANJI, dir.path());
        EXPECT_EQ(r.out, JIS_KANJI) << option;
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(listing(dir).empty()) << option;
    }
}

TEST(Overwrite, ReplacesEachInputKeepingModeAndTimes) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/x.txt", EUC_KANJI);
    dir.write("y.txt", EUC_KANJI);
    chmod(dir.file("sub/x.txt").c_str(), 0640);
    const struct timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    utimensat(AT_FDCWD, dir.file("sub/x.txt").c_str(), times, 0);

    auto r = runUcv({"-E", "--overwrite", "sub/x.txt", "y.txt"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    struct stat st; // before reading the file moves its access time
    ASSERT_EQ(stat(dir.file("sub/x.txt").c_str(), &st), 0);
    EXPECT_EQ(dir.read("sub/x.txt"), JIS_KANJI);
    EXPECT_EQ(dir.read("y.txt"), JIS_KANJI) << "every argument is an input";

    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_atim.tv_sec, times[0].tv_sec);
    EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, times[1].tv_nsec);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"sub", "y.txt"})) << "no temporary file is left";
}

TEST(Overwrite, NothingWrittenMeansNothingReplaced) {
    for (const char *option : {"-g", "--no-output"}) {
        TempDir dir;
        dir.write("x.txt", EUC_KANJI);
        auto r = runUcv({"-E", option, "--overwrite", "x.txt"}, "", dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.read("x.txt"), EUC_KANJI) << option << " must not empty the file";
        EXPECT_EQ(listing(dir), std::vector<std::string>{"x.txt"});
    }
    TempDir dir;
    dir.write("x.txt", EUC_KANJI);
    auto r = runUcv({"-t", "-g", "--overwrite", "x.txt"}, "", dir.path());
    EXPECT_EQ(dir.read("x.txt"), EUC_KANJI) << "-t copies the bytes back";
}

TEST(Overwrite, MissingInputStopsBeforeAnyFileIsTouched) {
    TempDir dir;
    dir.write("b", EUC_KANJI);
    auto r = runUcv({"-E", "--overwrite", "missing", "b"}, "", dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(dir.read("b"), EUC_KANJI);
    EXPECT_EQ(listing(dir), std::vector<std::string>{"b"});
}

// What a test needs to tell whether ucv left a file alone. The access time
// is not part of it: reading the file may move it.
struct FileState {
    std::string content;
    ino_t ino = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    long mtimeSec = 0, mtimeNsec = 0;
    bool operator==(const FileState &) const = default;
};

FileState fileState(const std::string &path) {
    struct stat st = {};
    lstat(path.c_str(), &st);
    std::ostringstream s;
    if (S_ISREG(st.st_mode)) s << std::ifstream(path, std::ios::binary).rdbuf();
    return {s.str(),   st.st_ino,         st.st_mode,        st.st_uid,
            st.st_gid, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// A shell script that runs ucv ($0) with its arguments and an extra
// redirection or environment.
std::string execUcv(const std::string &before, const std::string &after = "") {
    return before + " exec \"$0\" \"$@\" " + after;
}

TEST(OutputFile, ClosedStandardDescriptorsAreNotReused) {
    const struct {
        std::string script;
        std::vector<std::string> args;
        int status;
        std::string err;
        std::string aTxt; // a.txt afterwards
    } cases[] = {
        // The input must not be opened on the free descriptor 1.
        {execUcv("", ">&-"), {"-E", "-w", "--overwrite", "a.txt"}, 0, "", UTF8_KANJI},
        // Output that cannot go anywhere is still an error.
        {execUcv("", ">&-"),
         {"-E", "-w", "a.txt"},
         255,
         "ucv: cannot write output: Bad file descriptor\n",
         EUC_KANJI},
        {execUcv("", "<&-"),
         {"-E", "-w"},
         255,
         "ucv: cannot read standard input: Bad file descriptor\n",
         EUC_KANJI},
    };
    for (const auto &c : cases) {
        TempDir dir;
        dir.write("a.txt", EUC_KANJI);
        auto r = runUcvInShell(c.script, c.args, "", dir.path());
        EXPECT_EQ(r.status, c.status) << c.script << r.err;
        EXPECT_EQ(r.err, c.err) << c.script;
        EXPECT_EQ(dir.read("a.txt"), c.aTxt) << c.script;
        EXPECT_EQ(listing(dir), std::vector<std::string>{"a.txt"}) << c.script;
    }
    // A message must not go into a file opened on the free descriptor 2.
    TempDir dir;
    auto r = runUcvInShell(execUcv("", "2>&-"), {"-w", "nosuch"}, "", dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
}

TEST(OutputFile, NeverTruncatesAnInput) {
    const struct {
        std::vector<std::string> files;
        std::string output;
    } cases[] = {
        {{"b.txt", "b.txt"}, "b.txt"},        {{"b.txt", "./b.txt"}, "./b.txt"},
        {{"b.txt", "link"}, "link"},          {{"ucv.out"}, "ucv.out"},
        {{"x1", "ucv.out", "x3"}, "ucv.out"}, // the default output is a later input
        {{"x1", "b.txt", "x1"}, "x1"},        // the output is an earlier input
    };
    for (const auto &c : cases) {
        TempDir dir;
        for (const char *name : {"b.txt", "ucv.out", "x1"})
            dir.write(name, EUC_KANJI);
        link(dir.file("b.txt").c_str(), dir.file("link").c_str());
        std::vector<std::string> args = {"-E", "-w", "-O"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        std::vector<FileState> before;
        for (const auto &name : c.files)
            before.push_back(fileState(dir.file(name)));

        auto r = runUcv(args, "", dir.path());
        EXPECT_EQ(r.status, 255) << c.output;
        EXPECT_EQ(r.err, "ucv: " + c.output + ": input file is output file\n");
        std::vector<FileState> after;
        for (const auto &name : c.files)
            after.push_back(fileState(dir.file(name)));
        EXPECT_TRUE(before == after) << "a named file changed with output " << c.output;
    }
}

TEST(OutputFile, RefusesAnInputThatIsStandardOutput) {
    const struct {
        std::string script;
        std::vector<std::string> args;
        std::string content; // of g before and after
        int status;
        std::string err;
    } cases[] = {
        {execUcv("", ">> g"), {"-w", "g"}, "text\n", 255, "ucv: g: input file is output file\n"},
        {execUcv("", "< g >> g"),
         {"-w"},
         "text\n",
         255,
         "ucv: standard input: input file is output file\n"},
        {execUcv("", ">> g"), {"-w", "g"}, "", 0, ""}, // nothing to read back
    };
    for (const auto &c : cases) {
        TempDir dir;
        dir.write("g", c.content);
        auto r = runUcvInShell(c.script, c.args, "", dir.path());
        EXPECT_EQ(r.status, c.status) << c.script;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(dir.read("g"), c.content);
    }
}

TEST(OutputFile, GuessReportThatCannotBeWrittenIsAnError) {
    TempDir dir;
    dir.write("f", EUC_KANJI);
    auto full = runUcv({"-g", "f"}, "", dir.path(), "/dev/full");
    EXPECT_EQ(full.status, 255);
    EXPECT_EQ(full.err, "ucv: cannot write output: No space left on device\n");
    auto closed = runUcvInShell(execUcv("", ">&-"), {"-g", "f"}, "", dir.path());
    EXPECT_EQ(closed.status, 255);
    EXPECT_EQ(closed.err, "ucv: cannot write output: Bad file descriptor\n");
}

} // namespace
