// The driver through the binary: usage and version text, file arguments,
// exit statuses, -t and write failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/cases.h"
#include "support/run_ucv.h"

namespace {

using ucvtest::runUcv;
using ucvtest::TempDir;

// Each test starts the built ucv program with arguments and standard input, some also with a
// working directory or a file that takes standard output, and compares the exit status and the two
// output streams. Tests that need files put them in a TempDir and pass its path as the working
// directory, so command lines can use bare names. Tables of similar cases go through runCase,
// which gets the expected output and, for failures, the status and message. The exact statuses
// expected are 0 for success, 1 for a refused command line and 255 for input or output that
// failed. The tests share only the constant text below.
const std::string VERSION_TEXT = "ucv 2.0.5 (2005-04-10) for Linux\n"
                                 "ucv converts Japanese text between ISO-2022-JP, Shift_JIS, "
                                 "EUC-JP, UTF-8 and UTF-16.\n";

TEST(Driver, UsageAndVersionGoToStandardOutputWithStatus0) {
    // "-jv" has the v bundled behind another letter. The file named after the option does not
    // exist, so status 0 with an empty error stream shows that the run ends before any input is
    // opened.
    for (const char *option : {"-v", "--help", "-jv"}) {
        auto r = runUcv({option, "no-such-file"}, "input is not read");
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.err, "") << option;
        EXPECT_EQ(
            r.out.rfind(
                "USAGE:  ucv(ucv32,wucv,ucv2) -[flags] [in file] .. [out file for -O flag]\n", 0),
            0u);
        // A shorter output would make the subtraction in the next check wrap around and substr
        // throw, so the test has to stop here.
        ASSERT_GE(r.out.size(), VERSION_TEXT.size());
        EXPECT_EQ(r.out.substr(r.out.size() - VERSION_TEXT.size()), VERSION_TEXT)
            << "the usage text ends with the version text";
        EXPECT_NE(r.out.find(" --help,--version\nucv 2.0.5"), std::string::npos);
        EXPECT_NE(r.out.find("after ':' or '%'\n"), std::string::npos) << "%% prints once";
        // The wording is matched letter for letter, so a change to the usage text must be made
        // here too.
        EXPECT_NE(r.out.find("Outout code"), std::string::npos);
        EXPECT_NE(r.out.find("charactor to GETA"), std::string::npos);
        // The doubled backslashes stand for a printed backslash and letter, not for a carriage
        // return.
        EXPECT_NE(r.out.find("Delete \\r in line feed and \\032, Add \\r"), std::string::npos);
        std::size_t lines = 0;
        for (char ch : r.out)
            lines += ch == '\n';
        // 37 lines of usage, then the two lines of VERSION_TEXT; adding or removing a usage line
        // changes the first number.
        EXPECT_EQ(lines, 37u + 2u);
    }
    for (const char *option : {"-V", "--version"}) {
        auto r = runUcv({option});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.out, VERSION_TEXT) << option;
        EXPECT_EQ(r.err, "");
    }
    // Help that cannot be written is not success.
    auto r = runUcv({"--help"}, "", "", "/dev/full");
    // /dev/full refuses every write with "no space left", so the help text is lost and the run
    // must report it.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ucv: cannot write output: No space left on device\n");
}

// Every code the list names converts under the options it gives: each line
// is a code name and options, and each option is one the parser knows.
TEST(Driver, ListNamesTheCodesAndTheirOptions) {
    auto r = runUcv({"--list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string in = "Input codes", out = "Output codes:\n";
    ASSERT_EQ(r.out.rfind(in, 0), 0u) << r.out;
    const auto outAt = r.out.find(out);
    // Both loops below use outAt as the border between the two sections. Without a valid position,
    // the "at < outAt" test would accept an entry found anywhere.
    ASSERT_NE(outAt, std::string::npos) << r.out;
    struct Code {
        const char *line; // the start of its line
        std::vector<std::string> args;
        std::string input, output; // the same text in the code, and in UTF-8
    };
    // One kanji, U+4E9C, runs through the tables. Its JIS code is 0x30 0x21, which is "0!" between
    // the escape sequences; with the high bits set it is B0 A1 in EUC-JP, and in Shift_JIS it is
    // 88 9F.
    const std::string utf8 = "\xe4\xba\x9c\n";
    // The UTF-16 text is given with its length, since a string built from the bare literal would
    // end at the zero byte. It is little-endian without a mark, hence -W16L in the arguments
    // although the list line is matched at -W16.
    const Code inputs[] = {
        {"  ISO-2022-JP  -J,", {"-J", "-w"}, "\x1b$B0!\x1b(B\n", utf8},
        {"  EUC-JP       -E,", {"-E", "-w"}, "\xb0\xa1\n", utf8},
        {"  Shift_JIS    -S,", {"-S", "-w"}, "\x88\x9f\n", utf8},
        {"  UTF-8        -W,", {"-W", "-w"}, utf8, utf8},
        {"  UTF-16       -W16,", {"-W16L", "-w"}, std::string("\x9c\x4e\n\0", 4), utf8},
        {"  ISO-8859-1   -l", {"-l", "-w"}, "\xe9\n", "\xc3\xa9\n"},
    };
    // -w8 puts a byte-order mark in front, which plain -w in the table above does not. -w16 is
    // expected to write big-endian units without a mark: 4E 9C, then 00 0A.
    const Code outputs[] = {
        {"  ISO-2022-JP  -j,", {"-W", "-j"}, utf8, "\x1b$B0!\x1b(B\n"},
        {"  EUC-JP       -e,", {"-W", "-e"}, utf8, "\xb0\xa1\n"},
        {"  Shift_JIS    -s,", {"-W", "-s"}, utf8, "\x88\x9f\n"},
        {"  UTF-8        -w,", {"-W", "-w8"}, utf8, "\xef\xbb\xbf" + utf8},
        {"  UTF-16       -w16,", {"-W", "-w16"}, utf8, std::string("\x4e\x9c\0\n", 4)},
    };
    for (const auto &c : inputs) {
        // The newline in front ties the match to the start of a line, and the comparison with
        // outAt makes sure that the entry stands in the input section.
        const auto at = r.out.find(std::string("\n") + c.line);
        EXPECT_TRUE(at != std::string::npos && at < outAt) << c.line;
        ucvtest::runCase({c.line, c.args, c.input, c.output});
    }
    for (const auto &c : outputs) {
        EXPECT_NE(r.out.find(std::string("\n") + c.line, outAt), std::string::npos) << c.line;
        ucvtest::runCase({c.line, c.args, c.input, c.output});
    }
    std::size_t lines = 0;
    for (char ch : r.out)
        lines += ch == '\n';
    // Two headings, six input codes and five output codes make 13 lines, so a code added to the
    // list without a row in these tables fails here.
    EXPECT_EQ(lines, 2u + std::size(inputs) + std::size(outputs)) << "one code a line";
}

TEST(Driver, UnknownLongOptionStopsTheRun) {
    TempDir dir;
    dir.write("a.txt", "text\n");
    const std::string hint = "ucv: try 'ucv --help' for the options\n";
    // The message quotes an option as typed, but one with a control character is put in double
    // quotes and escaped, so that it stays on one line.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--utf-8", "a.txt"}, "ucv: unknown option '--utf-8'\n" + hint},
        {{"-w", "--prefix", "a.txt"}, "ucv: unknown option '--prefix'\n" + hint},
        {{"-j-mimex", "a.txt"}, "ucv: unknown option '-j-mimex'\n" + hint},
        {{"--Mime\n", "a.txt"}, "ucv: unknown option '\"--Mime\\n\"'\n" + hint},
        {{"--output=", "a.txt"}, "ucv: --output= needs a file name\n"},
        {{"--output=o", "-O", "a.txt"}, "ucv: --output cannot be used with -O or --overwrite\n"},
        {{"--output=o", "--overwrite", "a.txt"},
         "ucv: --output cannot be used with -O or --overwrite\n"},
    };
    for (const auto &c : cases) // nothing is converted
        ucvtest::runCase({c.args[0], c.args, "", "", 1, ucvtest::errIs(c.err)}, dir.path());
    // Matters most for the cases with -O and --overwrite, which would rewrite this file if the run
    // went on.
    EXPECT_EQ(dir.read("a.txt"), "text\n");
    // Unknown letters are still skipped: old scripts pass them.
    auto r = runUcv({"-ykz", "a.txt"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "text\n");
}

TEST(Driver, FilesAreConvertedInOrderAndOptionsAfterThemAreFiles) {
    TempDir dir;
    dir.write("f1", "\x1b$B0!\x1b(B1\n");
    dir.write("-e", "two\n");
    // The first file name ends the options. Were "-e" still read as one, the kanji would come out
    // in EUC-JP and "two" would be missing.
    auto r = runUcv({"f1", "-e"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\x1b$B0!\x1b(B1\ntwo\n");

    // After "--" every argument is a file name, also one that begins with "-".
    dir.write("euc", "\xb0\xa1");
    r = runUcv({"-E", "--", "-e", "euc"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "two\n\x1b$B0!\x1b(B");
}

TEST(Driver, DashIsStandardInputAmongTheFiles) {
    TempDir dir;
    dir.write("a", "one\n");
    // A decoy: its text would show up in the output if a bare "-" were opened as a file. Only
    // "./-" further down reaches it.
    dir.write("-", "file called dash\n");
    auto r = runUcv({"-w", "a", "-", "a"}, "\xb0\xa1\n", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "one\n\xe4\xba\x9c\none\n");
    r = runUcv({"-", "a"}, "in\n", dir.path());
    EXPECT_EQ(r.out, "in\none\n") << "a leading - is a file argument, not an option";
    // Standard input is read once; a second "-" finds it ended.
    r = runUcv({"-", "a", "-"}, "in\n", dir.path());
    EXPECT_EQ(r.out, "in\none\n");
    EXPECT_EQ(r.status, 0);
    // The guess labels standard input "-" like any other file argument.
    r = runUcv({"-g", "a", "-"}, "\xb0\xa1\n", dir.path());
    EXPECT_EQ(r.out, "a:ASCII\n-:EUC-JP\n");
    r = runUcv({"./-"}, "in\n", dir.path());
    EXPECT_EQ(r.out, "file called dash\n");
    // In place, standard input cannot be replaced.
    r = runUcv({"--overwrite", "a", "-"}, "in\n", dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ucv: standard input: cannot be overwritten (a file named \"-\" is ./-)\n");
}

TEST(Driver, InputThatCannotBeReadIsSkippedAndTheRunGoesOn) {
    TempDir dir;
    dir.write("f1", "one\n");
    dir.write("f3", "\x1b$B0!\x1b(B\n");
    std::filesystem::create_directory(dir.file("adir"));
    dir.write("locked", "x\n");
    chmod(dir.file("locked").c_str(), 0);
    const bool asRoot = geteuid() == 0; // root reads it anyway
    const std::string newline = "new\nline";
    // A name with control characters is shown in double quotes, with those characters, quotes and
    // backslashes escaped, while bytes from 0x80 up pass as they are. Inputs after the bad one
    // must still be converted.
    const struct {
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {{"f1", "missing", "f3"},
         "one\n\x1b$B0!\x1b(B\n",
         "ucv: missing: No such file or directory\n"},
        {{"f1", "adir", "f3"}, "one\n\x1b$B0!\x1b(B\n", "ucv: adir: Is a directory\n"},
        {{"-g", "f1", "missing", "adir", "f3"},
         "f1:ASCII\nf3:ISO-2022-JP\n",
         "ucv: missing: No such file or directory\nucv: adir: Is a directory\n"},
        {{"-g", "adir"}, "", "ucv: adir: Is a directory\n"},
        {{"f1", newline, "f1"}, "one\none\n", "ucv: \"new\\nline\": No such file or directory\n"},
        {{"f1", "\x01\x7f\"\\\xa4\xa2", "f1"},
         "one\none\n",
         "ucv: \"\\x01\\x7F\\\"\\\\\xa4\xa2\": No such file or directory\n"},
        {{"f1", "locked", "f3"},
         asRoot ? "one\nx\n\x1b$B0!\x1b(B\n" : "one\n\x1b$B0!\x1b(B\n",
         asRoot ? "" : "ucv: locked: Permission denied\n"},
    };
    // The second argument serves as the label, so each row needs at least two. A row that expects
    // a message also expects status 255, even when other inputs were converted.
    for (const auto &c : cases)
        ucvtest::runCase(
            {c.args[1], c.args, "", c.out, c.err.empty() ? 0 : 255, ucvtest::errIs(c.err)},
            dir.path());
}

TEST(Driver, PassThroughCopiesBytesUnchanged) {
    const std::string input = "\x1b$B0!\xb0\xa1\x00\xff\r\n=?x?=";
    for (auto args :
         {std::vector<std::string>{"-t"}, {"-t", "-g"}, {"-t", "--no-output"}, {"-te", "-S"}}) {
        // -t overrides what it is combined with: -g prints no name, --no-output holds nothing
        // back, and the code options convert nothing.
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
    // The label depends on the number of file arguments, not on -g itself.
    r = runUcv({"-g", "b"}, "", dir.path());
    EXPECT_EQ(r.out, "ISO-2022-JP\n") << "one file: the bare name";
}

TEST(Driver, FailedWriteIsNotSuccess) {
    // Large enough to overflow a usual output buffer, so writes fail while the run is still going.
    // The single byte at the end of this test fails only when the buffer is flushed, which needs
    // its own check in the program.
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
    // The text returns to ASCII between the two kanji, and each new designation of the kanji set
    // is announced, also when it repeats the last one.
    auto r = runUcv({"--debug"}, "\x1b$B0!\x1b(B\x1b$B0!\x1b(B");
    EXPECT_EQ(r.err, "ISO-2022-JP\nISO-2022-JP\n");
    EXPECT_EQ(r.status, 0);
}

} // namespace

namespace {

TEST(Driver, DirectoryUnderOverwriteIsRefusedAndNothingIsLeftBeside) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("d"));
    dir.write("f3", "\xb0\xa1\n");
    // The directory comes first, so the converted f3 proves that the refusal does not end the run,
    // while the status still reports it.
    auto r = runUcv({"-E", "--overwrite", "d", "f3"}, "", dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ucv: d: not a regular file; it is left unchanged\n");
    EXPECT_EQ(dir.read("f3"), "\x1b$B0!\x1b(B\n") << "the next input is converted";
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // The two entries are d and f3; a temporary file left over from either input would raise the
    // count.
    EXPECT_EQ(entries, 2u) << "no temporary file is left beside the input";
}

} // namespace
