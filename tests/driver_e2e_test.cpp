// The driver through the binary: usage and version text, file arguments,
// exit statuses, -t and write failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_ucv.h"

namespace {

using ucvtest::runUcv;
using ucvtest::TempDir;

const std::string VERSION_TEXT = "Ostrivel Version 2.0.5 (2005-04-10) for Win32\n"
                                 "ucv converts Japanese text between ISO-2022-JP, Shift_JIS, "
                                 "EUC-JP, UTF-8 and UTF-16.\n";

TEST(Driver, UsageAndVersionGoToStandardErrorWithStatus1) {
    for (const char *option : {"-v", "--help"}) {
        auto r = runUcv({option});
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.out, "") << option;
        EXPECT_EQ(
            r.err.rfind(
                "USAGE:  ucv(ucv32,wucv,ucv2) -[flags] [in file] .. [out file for -O flag]\n", 0),
            0u);
        ASSERT_GE(r.err.size(), VERSION_TEXT.size());
        EXPECT_EQ(r.err.substr(r.err.size() - VERSION_TEXT.size()), VERSION_TEXT)
            << "the usage text ends with the version text";
        EXPECT_NE(r.err.find(" --help,--version\nOstrivel"), std::string::npos);
        EXPECT_NE(r.err.find("after ':' or '%'\n"), std::string::npos) << "%% prints once";
        EXPECT_NE(r.err.find("Outout code"), std::string::npos);
        EXPECT_NE(r.err.find("charactor to GETA"), std::string::npos);
        EXPECT_NE(r.err.find("Delete \\r in line feed and \\032, Add \\r"), std::string::npos);
        std::size_t lines = 0;
        for (char ch : r.err)
            lines += ch == '\n';
        EXPECT_EQ(lines, 37u + 2u);
    }
    for (const char *option : {"-V", "--version"}) {
        auto r = runUcv({option});
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, VERSION_TEXT) << option;
        EXPECT_EQ(r.out, "");
    }
}

TEST(Driver, FilesAreConvertedInOrderAndOptionsAfterThemAreFiles) {
    TempDir dir;
    dir.write("f1", "\x1b$B0!\x1b(B1\n");
    dir.write("-e", "two\n");
    auto r = runUcv({"f1", "-e"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\x1b$B0!\x1b(B1\ntwo\n");

    // After "--" every argument is a file name, also one that begins with "-".
    dir.write("euc", "\xb0\xa1");
    r = runUcv({"-E", "--", "-e", "euc"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "two\n\x1b$B0!\x1b(B");
}

TEST(Driver, MissingFileStopsTheRunWith255) {
    TempDir dir;
    dir.write("f1", "one\n");
    dir.write("f3", "three\n");
    auto r = runUcv({"f1", "missing", "f3"}, "", dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "one\n") << "output already written stays; later files are skipped";
    EXPECT_EQ(r.err, "missing: No such file or directory\n");
}

TEST(Driver, PassThroughCopiesBytesUnchanged) {
    const std::string input = "\x1b$B0!\xb0\xa1\x00\xff\r\n=?x?=";
    for (auto args :
         {std::vector<std::string>{"-t"}, {"-t", "-g"}, {"-t", "--no-output"}, {"-te", "-S"}}) {
        auto r = runUcv(args, input);
        EXPECT_EQ(r.out, input) << args.back();
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Driver, NoOutputAndGuessWriteNoConvertedText) {
    auto r = runUcv({"--no-output"}, "abc\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    r = runUcv({"-g"}, "abc\n");
    EXPECT_EQ(r.out, "ASCII\n");
    r = runUcv({"-g"}, "\x1b$B0!\x1b(B\n");
    EXPECT_EQ(r.out, "ISO-2022-JP\n");
}

TEST(Driver, GuessNamesEachFileWhenThereAreSeveral) {
    TempDir dir;
    dir.write("a", "plain\n");
    dir.write("b", "\x1b$B0!\x1b(B\n");
    auto r = runUcv({"-g", "a", "b"}, "", dir.path());
    EXPECT_EQ(r.out, "a:ASCII\nb:ISO-2022-JP\n");
    EXPECT_EQ(r.status, 0);
    r = runUcv({"-g", "b"}, "", dir.path());
    EXPECT_EQ(r.out, "ISO-2022-JP\n") << "one file: the bare name";
}

TEST(Driver, FailedWriteIsNotSuccess) {
    std::string big(100000, 'a');
    for (auto args : {std::vector<std::string>{}, {"-u"}, {"-t"}}) {
        auto r = runUcv(args, big, "", "/dev/full");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    }
    auto r = runUcv({}, "a", "", "/dev/full");
    EXPECT_NE(r.status, 0) << "even when everything fitted in the buffer";
}

TEST(Driver, DebugAnnouncesTheDesignationOnStandardError) {
    auto r = runUcv({"--debug"}, "\x1b$B0!\x1b(B\x1b$B0!\x1b(B");
    EXPECT_EQ(r.err, "ISO-2022-JP\nISO-2022-JP\n");
    EXPECT_EQ(r.status, 0);
}

} // namespace

namespace {

TEST(Driver, ReadErrorIsNotTheEndOfTheText) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("d"));
    dir.write("f3", "three\n");
    auto r = runUcv({"d", "f3"}, "", dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "") << "later files are not read";
    EXPECT_EQ(r.err, "ucv: cannot read d: Is a directory\n");

    r = runUcv({"--overwrite", "d"}, "", dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_FALSE(std::filesystem::exists(dir.file("ucv.out")));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 2u) << "no temporary file is left beside the input";
}

} // namespace
