// -O and --overwrite through the binary, each case in a fresh folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/run_ucv.h"

namespace {

using ucvtest::runUcv;
using ucvtest::runUcvInShell;
using ucvtest::startUcv;
using ucvtest::TempDir;
using ucvtest::waitUcv;

// One character in three encodings. The JIS form holds the EUC bytes with the top bit cleared, b0
// a1 becoming 30 21, which prints as 0!, between the escape sequences that enter and leave the
// two-byte set. The UTF-8 form e4 ba 9c is U+4E9C.
const std::string EUC_KANJI = "\xb0\xa1\n";
const std::string JIS_KANJI = "\x1b$B0!\x1b(B\n";
const std::string UTF8_KANJI = "\xe4\xba\x9c\n";

// Sorted, because directory_iterator gives no fixed order and the tests compare with literal
// lists. It does not go into subfolders, so whatever happens inside sub or real shows up here as
// the folder's name alone.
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
        // The four files exist beforehand, so an output name such as f4 is an existing file whose
        // own digit has to be replaced. The digit found in an output tells which input it came
        // from.
        for (char i = '1'; i <= '4'; ++i)
            dir.write(std::string{'f', i}, std::string{i, '\n'});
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
    // Access and modification times lie in the past and differ from each other, so neither the
    // times of a newly made file nor a mix-up of the two would pass. They are set after the text
    // is written, since writing moves the modification time.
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
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"sub", "y.txt"}))
        << "no temporary file is left";
}

// Each file rewritten is an output of its own: a byte-order mark asked for
// begins every one of them, while one standard output gets one mark.
TEST(Overwrite, EveryFileRewrittenGetsItsOwnByteOrderMark) {
    const std::string mark = "\xef\xbb\xbf";
    TempDir dir;
    dir.write("x", "a\n");
    dir.write("y", "b\n");
    auto r = runUcv({"-w8", "x", "y"}, "", dir.path());
    EXPECT_EQ(r.out, mark + "a\nb\n");
    r = runUcv({"-w8", "--overwrite", "x", "y"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("x"), mark + "a\n");
    EXPECT_EQ(dir.read("y"), mark + "b\n");
}

TEST(Overwrite, NothingWrittenMeansNothingReplaced) {
    for (const char *option : {"-g", "--no-output"}) {
        TempDir dir;
        dir.write("x.txt", EUC_KANJI);
        // Both options leave the conversion without text to store. Replacing x.txt with that empty
        // result would lose the input, so the replacement step has to be left out altogether.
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

TEST(Overwrite, MissingInputIsSkippedAndTheOthersAreConverted) {
    // The missing name comes first in one list and between two good ones in the other, so the run
    // has to go on after it in both places.
    for (auto files : {std::vector<std::string>{"missing", "b"}, {"a", "missing", "b"}}) {
        TempDir dir;
        dir.write("a", EUC_KANJI);
        dir.write("b", EUC_KANJI);
        std::vector<std::string> args = {"-E", "--overwrite"};
        args.insert(args.end(), files.begin(), files.end());
        auto r = runUcv(args, "", dir.path());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "ucv: missing: No such file or directory\n");
        EXPECT_EQ(dir.read("a"), files.size() == 3 ? JIS_KANJI : EUC_KANJI);
        EXPECT_EQ(dir.read("b"), JIS_KANJI);
        EXPECT_EQ(listing(dir), (std::vector<std::string>{"a", "b"}));
    }
}

// Under -O an input that is skipped still takes its output name with it.
TEST(OutputFile, SkippedInputDoesNotMakeItsOutputNameAnInput) {
    TempDir dir;
    dir.write("out", "old\n");
    auto r = runUcv({"-O", "missing", "out"}, "", dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ucv: missing: No such file or directory\n");
    EXPECT_EQ(dir.read("out"), "old\n");
    // If the missing name were dropped from the list on its own, out would become a lone input and
    // ucv.out would appear here.
    EXPECT_EQ(listing(dir), std::vector<std::string>{"out"});
}

// What a test needs to tell whether ucv left a file alone. The access time
// is not part of it: reading the file may move it.
struct FileState {
    std::string content;
    // A file replaced by an identical copy gets another inode number, so comparing ino tells
    // untouched from rewritten. 0 stands for a file that was not there.
    ino_t ino = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    long mtimeSec = 0, mtimeNsec = 0;
    bool operator==(const FileState &) const = default;
};

// lstat describes a link itself instead of its target. When it fails, st stays zeroed, and the
// result has ino 0 and no content. Only a regular file is opened for reading, because opening a
// FIFO would wait for a writer.
FileState fileState(const std::string &path) {
    struct stat st = {};
    lstat(path.c_str(), &st);
    std::ostringstream s;
    if (S_ISREG(st.st_mode)) s << std::ifstream(path, std::ios::binary).rdbuf();
    return {s.str(),   st.st_ino,         st.st_mode,        st.st_uid,
            st.st_gid, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Messages name the temporary file, whose last six characters are random:
// each "ntXXXXXX" that starts a word comes back with those six as X.
std::string withTempName(std::string text) {
    auto alnum = [&text](std::size_t i) {
        return std::isalnum(static_cast<unsigned char>(text[i]));
    };
    // i + 8 covers nt and its six characters, so nothing past the end is read. The character
    // before nt must not be a letter or digit, which keeps out words that contain nt but accepts a
    // backslash: sub\ntAb12Cd becomes sub\ntXXXXXX.
    for (std::size_t i = 0; i + 8 <= text.size(); ++i) {
        if (text.compare(i, 2, "nt") != 0 || (i > 0 && alnum(i - 1))) continue;
        bool random = true;
        for (std::size_t k = i + 2; k < i + 8; ++k)
            random = random && alnum(k);
        if (random) text.replace(i + 2, 6, "XXXXXX");
    }
    return text;
}

// A shell script that runs ucv ($0) with its arguments and an extra
// redirection or environment.
std::string execUcv(const std::string &before, const std::string &after = "") {
    // exec makes ucv take the place of the shell, so the status and any signal that ends the
    // process belong to ucv itself. before may be commands closed by a semicolon or variable
    // settings that ucv inherits; after holds redirections.
    return before + " exec \"$0\" \"$@\" " + after;
}

TEST(OutputFile, ClosedStandardDescriptorsAreNotReused) {
    // open returns the lowest free descriptor, so with standard output closed the first file
    // opened would land on 1 and become the place where text is written.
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
         "ucv: standard input: Bad file descriptor\n",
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
    // With descriptor 2 closed the message itself cannot be seen, so the status and the empty
    // standard output are what is left to check.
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
        // link is a second name for the inode of b.txt, so comparing names would not show that
        // input and output are the same file. ./b.txt makes the same point for a path.
        link(dir.file("b.txt").c_str(), dir.file("link").c_str());
        std::vector<std::string> args = {"-E", "-w", "-O"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        // x3 does not exist yet in the case that names it, which gives its state ino 0. The first
        // input there is refused, as its output ucv.out is also an input; then ucv.out itself is
        // converted into x3, so a change to x3 is expected and passed over below.
        std::vector<FileState> before;
        for (const auto &name : c.files)
            before.push_back(fileState(dir.file(name)));

        auto r = runUcv(args, "", dir.path());
        EXPECT_EQ(r.status, 255) << c.output;
        EXPECT_EQ(r.err, "ucv: " + c.output + ": input file is output file\n");
        // The refused input is skipped; a later one may write a file that
        // was not there.
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            if (before[i].ino == 0) continue;
            EXPECT_TRUE(fileState(dir.file(c.files[i])) == before[i])
                << c.files[i] << " changed with output " << c.output;
        }
    }
}

TEST(OutputFile, RefusesAnInputThatIsStandardOutput) {
    // Converting a file onto its own end would feed ucv the text it has just written, so the read
    // might not reach an end.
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
    // The refused input is skipped; the next one is converted.
    TempDir dir;
    dir.write("g", "text\n");
    dir.write("h", "more\n");
    // Standard output still appends to g, so g ends up with the text of h after its own, and with
    // its own text not doubled.
    auto r = runUcvInShell(execUcv("", ">> g"), {"-w", "g", "h"}, "", dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ucv: g: input file is output file\n");
    EXPECT_EQ(dir.read("g"), "text\nmore\n");
}

// The environment under which the preloaded library makes call (as
// "name:n", the n-th call of name) fail; none for an empty call.
std::string failing(const std::string &call) {
    if (call.empty()) return "";
    // The ${...:+...} part puts existing ASAN_OPTIONS and a colon ahead of the new setting, or
    // nothing when there are none. verify_asan_link_order=0 is needed because AddressSanitizer
    // otherwise stops a program that loads another library ahead of its runtime.
    // UCV_FAIL_CALL_LIBRARY has to expand to a string literal, since it is joined to its
    // neighbours at compile time.
    return "UCV_FAIL_CALL=" + call +
           " LD_PRELOAD=" UCV_FAIL_CALL_LIBRARY
           " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"";
}

TEST(OutputFile, EveryFailureIsReported) {
    // A fault at any of these calls has to leave x.txt as it was, with no temporary file beside
    // it. dup2:1 is reported against x.txt and dup2:2 as standard output that cannot be restored:
    // the same function is called first to divert the output and then to put it back.
    const struct {
        std::vector<std::string> args;
        std::string failCall; // made to fail by the preloaded library, or none
        std::string err;
    } cases[] = {
        {{"-O", "x.txt", "nodir/out"}, "", "ucv: nodir/out: No such file or directory\n"},
        {{"--overwrite", "x.txt"}, "dup:2", "ucv: x.txt: Input/output error\n"},
        {{"--overwrite", "x.txt"}, "dup2:1", "ucv: x.txt: Input/output error\n"},
        {{"--overwrite", "x.txt"},
         "dup2:2",
         "ucv: cannot restore standard output: Input/output error\n"},
        {{"--overwrite", "x.txt"},
         "fchmod:1",
         "ucv: x.txt: cannot set the permissions of ntXXXXXX; it is left unchanged\n"},
        {{"--overwrite", "x.txt"},
         "futimens:1",
         "ucv: x.txt: cannot set the times of ntXXXXXX; it is left unchanged\n"},
        {{"--overwrite", "x.txt"},
         "fsync:1",
         "ucv: x.txt: cannot write ntXXXXXX: Input/output error; it is left unchanged\n"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        dir.write("x.txt", EUC_KANJI);
        FileState before = fileState(dir.file("x.txt"));
        std::vector<std::string> args = {"-E", "-w"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = runUcvInShell(execUcv(failing(c.failCall)), args, "", dir.path());
        EXPECT_EQ(r.status, 255) << c.failCall << r.err;
        EXPECT_EQ(withTempName(r.err), c.err) << c.failCall;
        EXPECT_TRUE(fileState(dir.file("x.txt")) == before) << c.failCall;
        EXPECT_EQ(listing(dir), std::vector<std::string>{"x.txt"}) << c.failCall;
    }
}

// Each input of an -O run replaces standard output; a write error that
// shows only when the previous output file is closed is still reported.
TEST(OutputFile, DelayedWriteErrorOfAnEarlierOutputIsReported) {
    TempDir dir;
    dir.write("x.txt", EUC_KANJI);
    dir.write("y.txt", EUC_KANJI);
    // x.txt has two names after it and goes to ucv.out; y.txt has one and goes to z. The error
    // belongs to the first output, yet the run carries on and z is written in full; the failure
    // survives in the status of 255.
    auto r = runUcvInShell(execUcv(failing("close1:2")), {"-E", "-w", "-O", "x.txt", "y.txt", "z"},
                           "", dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ucv: cannot write output: Input/output error\n");
    EXPECT_EQ(dir.read("ucv.out"), UTF8_KANJI);
    EXPECT_EQ(dir.read("z"), UTF8_KANJI);
}

// The temporary file is made after the last slash or backslash of the
// name, as a failure that names it shows.
TEST(Overwrite, BackslashInTheNameCutsLikeASlash) {
    // After a successful run the temporary name is gone, so the second round forces fchmod to fail
    // to bring it into a message. On Linux a backslash is an ordinary character, so sub\ntXXXXXX
    // is one name in the same folder.
    for (const char *failCall : {"", "fchmod:1"}) {
        TempDir dir;
        dir.write("sub\\x.txt", EUC_KANJI); // one name in this folder
        auto r = runUcvInShell(execUcv(failing(failCall)), {"-E", "--overwrite", "sub\\x.txt"}, "",
                               dir.path());
        EXPECT_EQ(r.status, *failCall ? 255 : 0) << r.err;
        EXPECT_EQ(withTempName(r.err),
                  *failCall ? "ucv: sub\\x.txt: cannot set the permissions of sub\\ntXXXXXX; it is "
                              "left unchanged\n"
                            : "");
        EXPECT_EQ(dir.read("sub\\x.txt"), *failCall ? EUC_KANJI : JIS_KANJI);
        EXPECT_EQ(listing(dir), std::vector<std::string>{"sub\\x.txt"});
    }
}

// --output=FILE takes the whole run; FILE is replaced only at the end, and
// only when every input was converted and every byte written.
TEST(RunOutput, WholeRunGoesToTheFileThroughAFreshFile) {
    TempDir dir;
    dir.write("a", EUC_KANJI);
    dir.write("b", "two\n");
    // The lone - stands for standard input in the middle of the list, so its text comes between
    // those of a and b. Under umask 027 a new file made with 0666 gets 0640.
    auto r = runUcvInShell(execUcv("umask 027;"), {"-E", "-w", "--output=out", "a", "-", "b"},
                           EUC_KANJI, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("out"), UTF8_KANJI + UTF8_KANJI + "two\n");
    EXPECT_EQ(fileState(dir.file("out")).mode & 07777, 0640u) << "a new file as the umask gives";
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"a", "b", "out"}));

    // A file that was there keeps its permissions, and a link stays a link.
    chmod(dir.file("out").c_str(), 0604);
    symlink("out", dir.file("link").c_str());
    r = runUcv({"-E", "-e", "--output=link", "a"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("out"), EUC_KANJI);
    EXPECT_EQ(fileState(dir.file("out")).mode & 07777, 0604u);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));

    // Standard input alone, a closed standard output, and something that is
    // not a regular file, which is written as it is.
    r = runUcvInShell(execUcv("", ">&-"), {"-E", "-w", "--output=out"}, EUC_KANJI, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("out"), UTF8_KANJI);
    // Renaming a fresh file over /dev/null would replace the device, so this output has to be
    // opened and written directly.
    r = runUcv({"-E", "--output=/dev/null", "a"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // -g and --no-output write nothing: FILE is not touched.
    for (const char *option : {"-g", "--no-output"}) {
        r = runUcv({option, "--output=out", "a"}, "", dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        // Both options start with a dash, so the second character tells -g apart; it prints its
        // guess on standard output even when --output names a file.
        EXPECT_EQ(r.out, *option == '-' && option[1] == 'g' ? "EUC-JP\n" : "") << option;
        EXPECT_EQ(dir.read("out"), UTF8_KANJI) << option;
    }
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"a", "b", "link", "out"}));
}

TEST(RunOutput, FailureKeepsTheOldFile) {
    // Far more than the one block that ulimit -f 1 allows. With XFSZ ignored, which exec passes on
    // to ucv, the write returns an error instead of the signal ending the process.
    std::string big;
    while (big.size() < 100000)
        big += EUC_KANJI;
    const struct {
        std::string script;
        std::vector<std::string> args;
        std::string input;
        std::string err;
    } cases[] = {
        {execUcv(""), {"--output=out", "out"}, "", "ucv: out: input file is output file\n"},
        {execUcv(""), {"--output=out", "x", "./out"}, "", "ucv: out: input file is output file\n"},
        {execUcv(""), {"--output=out", "x", "hard"}, "", "ucv: out: input file is output file\n"},
        {execUcv("", "< out"), {"--output=out"}, "", "ucv: out: input file is output file\n"},
        {execUcv("", "< out"),
         {"--output=out", "x", "-"},
         "",
         "ucv: out: input file is output file\n"},
        {execUcv(""),
         {"--output=out", "x", "missing", "x"},
         "",
         "ucv: missing: No such file or directory\n"
         "ucv: out: not every input was converted; it is left as it was\n"},
        // A full disk: the write fails, and is reported.
        {execUcv("trap '' XFSZ; ulimit -f 1;"),
         {"-E", "-w", "--output=out", "big"},
         "",
         "ucv: out: File too large; it is left as it was\n"},
        {execUcv(failing("fsync:1")),
         {"--output=out", "x"},
         "",
         "ucv: out: Input/output error; it is left as it was\n"},
        {execUcv("", ">&-"),
         {"--output=nodir/out", "x"},
         "",
         "ucv: nodir/out: No such file or directory\n"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        dir.write("out", "old\n");
        dir.write("a", "a\n");
        dir.write("x", "x\n");
        dir.write("big", big);
        // hard reaches the inode of out under another name, so it has to be recognised as the
        // output by more than its spelling.
        link(dir.file("out").c_str(), dir.file("hard").c_str());
        FileState before = fileState(dir.file("out"));
        auto r = runUcvInShell(c.script, c.args, c.input, dir.path());
        EXPECT_EQ(r.status, 255) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(fileState(dir.file("out")) == before) << c.args[1];
        EXPECT_EQ(listing(dir), (std::vector<std::string>{"a", "big", "hard", "out", "x"}))
            << "no fresh file is left behind after " << c.args[1];
    }
}

TEST(OutputFile, GuessReportThatCannotBeWrittenIsAnError) {
    TempDir dir;
    dir.write("f", EUC_KANJI);
    // /dev/full can be opened, but a write to it fails with no space left on the device. -g writes
    // a report instead of converted text, and that report needs the same check.
    auto full = runUcv({"-g", "f"}, "", dir.path(), "/dev/full");
    EXPECT_EQ(full.status, 255);
    EXPECT_EQ(full.err, "ucv: cannot write output: No space left on device\n");
    auto closed = runUcvInShell(execUcv("", ">&-"), {"-g", "f"}, "", dir.path());
    EXPECT_EQ(closed.status, 255);
    EXPECT_EQ(closed.err, "ucv: cannot write output: Bad file descriptor\n");
}

TEST(Overwrite, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    mkfifo(dir.file("fifo").c_str(), 0644); // opening it would wait for a writer
    std::filesystem::create_directory(dir.file("dir"));
    std::vector<std::string> names = {"fifo", "dir"};
    // Device 1, 3 is the null device on Linux. Making a node needs root, so without it the case is
    // dropped with a note and the fifo and the folder are still tested.
    if (mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        names.push_back("null");
    else
        std::cout << "[ NOTE     ] no device node case: mknod needs root\n";
    for (const auto &name : names) {
        FileState before = fileState(dir.file(name));
        auto r = runUcv({"-w", "--overwrite", name}, "", dir.path());
        EXPECT_EQ(r.status, 255) << name;
        EXPECT_EQ(r.err, "ucv: " + name + ": not a regular file; it is left unchanged\n");
        EXPECT_TRUE(fileState(dir.file(name)) == before) << name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(listing(dir), names);
}

TEST(Overwrite, LinksKeepWhatTheyAre) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("real"));
    dir.write("real/target", EUC_KANJI);
    symlink("real/target", dir.file("symbolic").c_str());
    dir.write("named", EUC_KANJI);
    link(dir.file("named").c_str(), dir.file("other").c_str());

    auto r = runUcv({"-E", "-w", "--overwrite", "symbolic", "named"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("symbolic")));
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("symbolic")), "real/target");
    EXPECT_EQ(dir.read("real/target"), UTF8_KANJI) << "the file the link points to is converted";
    EXPECT_EQ(dir.read("named"), UTF8_KANJI);
    EXPECT_EQ(dir.read("other"), EUC_KANJI) << "another hard link keeps the old text";
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"named", "other", "real", "symbolic"}));
    // listing above does not look inside real, so its entries are counted here. A
    // directory_iterator made without a path is the end, and the distance to it is the number of
    // entries.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("real")),
                            std::filesystem::directory_iterator()),
              1)
        << "the temporary file was made beside the target and renamed";
}

TEST(Overwrite, OwnerGroupAndSetIdBitsStayTogether) {
    if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
    {
        TempDir dir;
        dir.write("x", EUC_KANJI);
        ASSERT_EQ(chown(dir.file("x").c_str(), 1234, 2345), 0);
        // The mode is set after the owner because chown clears the set-user-ID and set-group-ID
        // bits of an executable file on Linux.
        chmod(dir.file("x").c_str(), 06755);
        FileState before = fileState(dir.file("x"));
        auto r = runUcv({"-E", "-w", "--overwrite", "x"}, "", dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        FileState after = fileState(dir.file("x"));
        EXPECT_EQ(after.content, UTF8_KANJI);
        EXPECT_EQ(after.uid, 1234u);
        EXPECT_EQ(after.gid, 2345u);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.mtimeNsec, before.mtimeNsec);
    }
    // A user who may not give the file back to its owner leaves it as it
    // is: it must neither change hands nor become their set-user-ID program.
    TempDir dir;
    // The folder is opened to everyone so that the other user can make the temporary file there;
    // what stops the replacement is then the owner that cannot be kept.
    chmod(dir.path().c_str(), 0777);
    dir.write("x", EUC_KANJI);
    chmod(dir.file("x").c_str(), 06755);
    FileState before = fileState(dir.file("x"));
    auto r = runUcvInShell("command -v setpriv >/dev/null || exit 77;"
                           " exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" \"$@\"",
                           {"-E", "-w", "--overwrite", "x"}, "", dir.path());
    // 77 is this script's own mark for a missing setpriv, and 127 is the usual status for a
    // command that could not be found. Root has to be dropped for this part because root may give
    // files away.
    if (r.status == 77 || r.status == 127) GTEST_SKIP() << "setpriv cannot run ucv as another user";
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "ucv: x: its owner or group cannot be kept; it is left unchanged\n");
    EXPECT_TRUE(fileState(dir.file("x")) == before);
    EXPECT_EQ(listing(dir), std::vector<std::string>{"x"});
}

TEST(Overwrite, FailedRenameKeepsTheInput) {
    TempDir dir;
    dir.write("x", EUC_KANJI);
    // An immutable file can be read but not renamed over, while its folder still takes new files.
    // So the conversion itself succeeds and the last step fails.
    if (std::system(("chattr +i " + dir.file("x") + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP()
            << "chattr +i does not work here (it needs root and a file system that has it)";
    FileState before = fileState(dir.file("x"));
    auto r = runUcv({"-E", "-w", "--overwrite", "x"}, "", dir.path());
    // The flag is taken off before the checks, or x could not be deleted afterwards.
    std::system(("chattr -i " + dir.file("x")).c_str());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(withTempName(r.err),
              "ucv: x: Operation not permitted\n"
              "ucv: x: cannot replace it with ntXXXXXX; it is left unchanged\n");
    EXPECT_TRUE(fileState(dir.file("x")) == before);
    EXPECT_EQ(listing(dir), std::vector<std::string>{"x"});
}

// Large enough that a conversion is still writing when a test acts on it.
const std::string &bigText() {
    // Built once and shared, at 32 MiB and a little more. The line is plain ASCII, so its UTF-8
    // output has the same bytes and length, which lets the size of a partly written output be
    // measured against it.
    static const std::string text = [] {
        std::string line = "A line of plain text that converts to itself, 0123456789.\n";
        std::string t;
        while (t.size() < (32u << 20))
            t += line;
        return t;
    }();
    return text;
}

std::string bigTextStartingWith(char first) {
    std::string text = bigText();
    text[0] = first;
    return text;
}

// Starts "ucv -w --overwrite big.txt" in dir and stops it while it is still
// writing its temporary file. Returns the stopped process, or -1 when the
// conversion finished too soon.
pid_t stopWhileConverting(const TempDir &dir, const std::string &errPath) {
    // The loop looks for a name starting with nt, so no other file in dir may start that way. A
    // returned process is stopped: the caller has to continue it and wait for it. errPath should
    // lie outside dir, or it would show up in the caller's listing.
    pid_t pid = startUcv({"-w", "--overwrite", "big.txt"}, dir.path(), errPath);
    for (int tries = 0; tries < 100000; ++tries) {
        for (const auto &name : listing(dir)) {
            if (name.rfind("nt", 0) != 0) continue;
            kill(pid, SIGSTOP);
            int status = 0;
            // This waitpid has already collected a process that ended before the stop took hold,
            // so there is nothing more to wait for on this path.
            if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) return -1;
            struct stat st;
            // Output goes out in blocks of 16384 bytes; far below the end, it
            // has certainly not been renamed yet.
            if (stat(dir.file(name).c_str(), &st) == 0 &&
                static_cast<std::size_t>(st.st_size) + 65536 < bigText().size())
                return pid;
            kill(pid, SIGCONT);
            waitUcv(pid);
            return -1;
        }
        // 100000 tries with 100 microseconds between them give the conversion at least ten seconds
        // to make its file.
        usleep(100);
    }
    kill(pid, SIGKILL);
    waitUcv(pid);
    return -1;
}

TEST(Overwrite, InputThatChangesDuringConversionIsKept) {
    const struct {
        const char *what;
        std::function<void(const TempDir &)> change;
        std::string err;
        std::vector<std::string> left;
        std::string content; // of big.txt afterwards
    } cases[] = {
        {"appended",
         [](const TempDir &dir) {
             // The temporary stream is closed at the end of this statement, so the text is in the
             // file before ucv runs on.
             std::ofstream(dir.file("big.txt"), std::ios::app | std::ios::binary) << "one more\n";
         },
         "ucv: big.txt: changed during conversion; it is left unchanged\n",
         {"big.txt"},
         bigText() + "one more\n"},
        {"replaced",
         [](const TempDir &dir) {
             dir.write("new", "new\n");
             std::rename(dir.file("new").c_str(), dir.file("big.txt").c_str());
         },
         "ucv: big.txt: changed during conversion; it is left unchanged\n",
         {"big.txt"},
         "new\n"},
        {"rewritten in place, its times put back",
         [](const TempDir &dir) {
             // Size, inode and modification time end up as before and a single byte differs.
             // utimensat cannot put back the status change time, so that is what still gives the
             // change away without comparing contents.
             const std::string name = dir.file("big.txt");
             struct stat st;
             ASSERT_EQ(stat(name.c_str(), &st), 0);
             int fd = open(name.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(pwrite(fd, "X", 1, 0), 1);
             close(fd);
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
         },
         "ucv: big.txt: changed during conversion; it is left unchanged\n",
         {"big.txt"},
         bigTextStartingWith('X')},
        {"removed",
         [](const TempDir &dir) { unlink(dir.file("big.txt").c_str()); },
         "ucv: big.txt: No such file or directory; it is not replaced\n",
         {},
         ""},
    };
    for (const auto &c : cases) {
        TempDir dir, errDir;
        dir.write("big.txt", bigText());
        pid_t pid = stopWhileConverting(dir, errDir.file("err"));
        if (pid < 0) GTEST_SKIP() << "the conversion ended before the test could change its input";
        // ucv is stopped with its rename still ahead, so the change lands before the input can be
        // replaced.
        c.change(dir);
        kill(pid, SIGCONT);
        EXPECT_EQ(waitUcv(pid), 255) << c.what;
        EXPECT_EQ(errDir.read("err"), c.err) << c.what;
        EXPECT_EQ(listing(dir), c.left) << c.what;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts of 32 MiB on
        // failure.
        EXPECT_TRUE(dir.read("big.txt") == c.content) << c.what;
    }
}

TEST(Overwrite, SignalRemovesTheTemporaryFile) {
    // Every signal whose default ends the process, not only the usual four.
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGXFSZ, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                             SIGUSR2, SIGVTALRM, SIGRTMIN}) {
        TempDir dir, errDir;
        dir.write("big.txt", bigText());
        FileState before = fileState(dir.file("big.txt"));
        pid_t pid = stopWhileConverting(dir, errDir.file("err"));
        if (pid < 0) GTEST_SKIP() << "the conversion ended before the test could signal it";
        // The signal stays pending while the process is stopped and takes effect when SIGCONT
        // wakes it, so it arrives while the temporary file exists.
        kill(pid, signalNumber);
        kill(pid, SIGCONT);
        // As in a shell, an end by signal counts as 128 plus its number: SIGTERM, 15, gives 143.
        // Cleaning up and then leaving with an ordinary status would fail here.
        EXPECT_EQ(waitUcv(pid), 128 + signalNumber) << strsignal(signalNumber);
        EXPECT_EQ(listing(dir), std::vector<std::string>{"big.txt"}) << strsignal(signalNumber);
        EXPECT_TRUE(fileState(dir.file("big.txt")) == before) << strsignal(signalNumber);
    }
}

TEST(Overwrite, FileSizeLimitKeepsTheInput) {
    // Both rounds hit the limit while the temporary file is being written. With the signal
    // ignored, ucv gets an error it can report; with the default action it ends without a message,
    // and still the temporary file has to be gone.
    const struct {
        std::string limit;
        int status;
        std::string err;
    } cases[] = {
        // The write fails and is reported.
        {"trap '' XFSZ; ulimit -f 1;", 255,
         "ucv: x: cannot write ntXXXXXX: File too large; it is left unchanged\n"},
        // The signal ends the process.
        {"ulimit -f 1;", 128 + SIGXFSZ, ""},
    };
    for (const auto &c : cases) {
        TempDir dir;
        std::string text;
        // The 3-byte line grows to 4 bytes in UTF-8, so about 133,000 bytes of output are due, far
        // beyond one block.
        while (text.size() < 100000)
            text += EUC_KANJI;
        dir.write("x", text);
        FileState before = fileState(dir.file("x"));
        auto r = runUcvInShell(execUcv(c.limit), {"-E", "-w", "--overwrite", "x"}, "", dir.path());
        EXPECT_EQ(r.status, c.status) << c.limit;
        EXPECT_EQ(withTempName(r.err), c.err) << c.limit;
        EXPECT_TRUE(fileState(dir.file("x")) == before) << c.limit;
        EXPECT_EQ(listing(dir), std::vector<std::string>{"x"}) << c.limit;
    }
}

TEST(Overwrite, TemporaryFileThatCannotBeMadeIsReported) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/x", EUC_KANJI);
    // Root may write anywhere; an immutable folder stops it too.
    bool immutable = geteuid() == 0;
    if (immutable && std::system(("chattr +i " + dir.file("sub") + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i does not work here, and root may write any folder";
    // Without root, taking the write permission away is enough. The reason in the message then
    // differs: EACCES for the permission, EPERM for the immutable flag.
    if (!immutable) chmod(dir.file("sub").c_str(), 0555);
    FileState before = fileState(dir.file("sub/x"));
    auto r = runUcv({"-E", "-w", "--overwrite", "sub/x"}, "", dir.path());
    // The flag has to go before the mode is put back, as an immutable folder refuses chmod. Both
    // are undone before the checks so that the folder can be deleted.
    if (immutable) std::system(("chattr -i " + dir.file("sub")).c_str());
    chmod(dir.file("sub").c_str(), 0755);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err,
              std::string("ucv: sub/x: ") + std::strerror(immutable ? EPERM : EACCES) + "\n");
    EXPECT_TRUE(fileState(dir.file("sub/x")) == before);
    EXPECT_EQ(listing(dir), std::vector<std::string>{"sub"});
}

} // namespace
