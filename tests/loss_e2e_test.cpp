// What a conversion loses, said on standard error, and --strict, --lossy
// and the refusals of --overwrite, through the binary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/cases.h"
#include "support/run_ucv.h"

namespace {

using ucvtest::runUcv;
using ucvtest::runUcvInShell;
using ucvtest::TempDir;

// Four bytes in UTF-8 but one character: columns advance by one for it, byte offsets by four. The
// tests use it as text that Shift_JIS, EUC-JP and ISO-2022-JP cannot hold, while UTF-16 can.
const std::string EMOJI = "\xf0\x9f\x98\x80"; // U+1F600

// Gives a whole line of standard error with its line end, so a test can compare the full output. A
// rest that spans two lines must carry the second "ucv: name: " itself, as the "both kinds" row
// does.
std::string lostLine(const std::string &name, const std::string &rest) {
    return "ucv: " + name + ": " + rest + "\n";
}

// Two ways of counting meet in these rows. An unencodable character is placed by line and column,
// both from 1 and in characters: after 日, three bytes long, the emoji is at column 2. Ill-formed
// input is placed by byte offset from 0, and bytes are counted, not sequences: in ab E3 81 x FF y
// C3 the bad offsets are 2, 3, 5 and 7, hence 4 bytes, first at 2.
TEST(Loss, EachInputSaysWhatItLost) {
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string input;
        std::string out;
        std::string err; // after "ucv: standard input: "
    } cases[] = {
        {"emoji to Shift_JIS, the first on the second line",
         {"-W", "-s"},
         "ab\ncdef" + EMOJI + "\n" + EMOJI + "g\n",
         "ab\ncdef\ng\n",
         "2 characters have no Shift_JIS code and were dropped (first U+1F600 at line 2, "
         "column 5)"},
        {"emoji to EUC-JP",
         {"-W", "-e"},
         "\xe6\x97\xa5" + EMOJI,
         "\xc6\xfc",
         "1 character has no EUC-JP code and was dropped (first U+1F600 at line 1, column 2)"},
        {"emoji to ISO-2022-JP",
         {"-W", "-j"},
         EMOJI + "x",
         "x",
         "1 character has no ISO-2022-JP code and was dropped (first U+1F600 at line 1, "
         "column 1)"},
        {"JIS X 0212 to EUC-JP without --x0212",
         {"-W", "-e"},
         "T\xc5\x8dkaid\xc5\x8d\n",
         "Tkaid\n",
         "2 characters have no EUC-JP code and were dropped (first U+014D at line 1, column 2)"},
        {"Hangul to Shift_JIS",
         {"-W", "-s"},
         "\xea\xb0\x80",
         "",
         "1 character has no Shift_JIS code and was dropped (first U+AC00 at line 1, column 1)"},
        {"a JIS X 0208 cell without a character, to UTF-8",
         {"-E", "-w"},
         "a\xa2\xaf",
         "a",
         "1 character has no UTF-8 code and was dropped (first 0x222F at line 1, column 2)"},
        {"ill-formed UTF-8",
         {"-W", "-w"},
         "ab\xe3\x81x\xffy\xc3",
         "abxy",
         "4 ill-formed bytes were dropped (first at byte 2)"},
        {"ill-formed UTF-8 met as detection settles on UTF-8",
         {"-w"},
         "\xe3\x81\x82\xe3\x81\x86\xe3\x81\x88 b\xe3\x81x\n",
         "\xe3\x81\x82\xe3\x81\x86\xe3\x81\x88 bx\n",
         "2 ill-formed bytes were dropped (first at byte 11)"},
        {"a Shift_JIS lead byte at the end",
         {"-S", "-w"},
         "\x82\xa0\x82",
         "\xe3\x81\x82",
         "1 ill-formed byte was dropped (first at byte 2)"},
        {"an odd last UTF-16 byte",
         {"-W16L", "-w"},
         std::string("a\0b", 3),
         "a",
         "1 ill-formed byte was dropped (first at byte 2)"},
        {"a lone UTF-16 low surrogate",
         {"-W16L", "-w"},
         std::string("a\0\x00\xdc"
                     "b\0",
                     6),
         "ab",
         "2 ill-formed bytes were dropped (first at byte 2)"},
        {"both kinds",
         {"-W", "-s"},
         "\xff" + EMOJI,
         "",
         "1 character has no Shift_JIS code and was dropped (first U+1F600 at line 1, "
         "column 1)\nucv: standard input: 1 ill-formed byte was dropped (first at byte 0)"},
    };
    // Each row becomes two runs that share the expected output and message, so the plain and the
    // strict run cannot drift apart in the table.
    std::vector<ucvtest::Case> runs;
    for (const auto &c : cases) {
        const ucvtest::ErrCheck err = ucvtest::errIs(lostLine("standard input", c.err));
        runs.push_back({c.what, c.args, c.input, c.out, 0, err});
        // --strict changes the status only.
        std::vector<std::string> strict = c.args;
        // Put in front so that the row's own options keep their order after it.
        strict.insert(strict.begin(), "--strict");
        runs.push_back({std::string(c.what) + " under --strict", strict, c.input, c.out, 2, err});
    }
    ucvtest::runCases(runs);
}

// The counterpart of the rows above: kanji, a halfwidth katakana (U+FF71) and ASCII must leave
// standard error empty. The converted bytes are not compared here, only the silence and the
// status.
TEST(Loss, NothingIsSaidForTextThatConvertsExactly) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-W", "-s"}, {"-W", "-e"}, {"-W", "-j"}, {"-W", "-w16L"}}) {
        auto r = runUcv(args, "\xe6\x97\xa5\xe6\x9c\xac\xef\xbd\xb1 abc\n");
        EXPECT_EQ(r.err, "") << args[1];
        EXPECT_EQ(r.status, 0) << args[1];
    }
    // The byte codes leave out the byte-order mark of UTF-8 input: no text is
    // lost, and --overwrite replaces such a file.
    for (const char *out : {"-s", "-e", "-j"}) {
        // Both spellings of the UTF-8 input option are tried, and --strict turns any loss that is
        // counted into status 2, so the status alone would show a mark taken for lost text.
        for (const char *in : {"-W", "-W8"}) {
            auto r = runUcv({"--strict", in, out}, "\xef\xbb\xbf\xe6\x97\xa5 a\n");
            EXPECT_EQ(r.status, 0) << in << out;
            EXPECT_EQ(r.err, "") << in << out;
        }
        TempDir dir;
        dir.write("bom", "\xef\xbb\xbf\xe6\x97\xa5 a\n");
        // No input code is named, so the file's code is detected. Were the mark counted as a loss,
        // --overwrite would refuse with status 2 and the file would keep its old bytes.
        auto r = runUcv({out, "--overwrite", "bom"}, "", dir.path());
        EXPECT_EQ(r.status, 0) << out << r.err;
        // The expected content comes from converting the same text without the mark, which spares
        // the table one byte string for each output code.
        EXPECT_EQ(dir.read("bom"), runUcv({out}, "\xe6\x97\xa5 a\n").out) << out;
    }
    // The text that loses two characters to EUC-JP in the test above: with --x0212 the ō (U+014D)
    // has a code, so even --strict ends with 0.
    auto r = runUcv({"--strict", "-W", "--x0212", "-e"}, "T\xc5\x8dkaid\xc5\x8d\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // -g writes nothing, so nothing is lost.
    r = runUcv({"--strict", "-g", "-s"}, "a" + EMOJI + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The emoji has no Shift_JIS code, yet only the name of the detected code is printed and the
    // character is not counted.
    EXPECT_EQ(r.out, "UTF-8\n");
}

// The lane converts the long stretches before and after the character; the
// position counts what it wrote.
TEST(Loss, PositionsHoldInLongInputAndAcrossFiles) {
    std::string text;
    for (int line = 1; line < 4321; ++line)
        text += "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e text \xef\xbd\xb1\xef\xbe\x9e\n";
    // Sixteen ASCII characters stand before the emoji, hence column 17.
    text += "0123456789abcdef" + EMOJI + "\n";
    for (int line = 0; line < 3000; ++line)
        text += "\xe3\x81\x82\xe3\x81\x84 more\n";
    for (const char *out : {"-s", "-e", "-j", "-w16L"}) {
        auto r = runUcv({"-W", out}, text);
        // UTF-16 writes the emoji as a surrogate pair, so there is no loss to place and the search
        // for a position below must be skipped.
        if (std::string(out) == "-w16L") {
            EXPECT_EQ(r.err, "") << out;
            continue;
        }
        EXPECT_NE(r.err.find("(first U+1F600 at line 4321, column 17)"), std::string::npos)
            << out << ": " << r.err;
    }

    TempDir dir;
    dir.write("f1", "fine\n");
    dir.write("f2", "x\ny" + EMOJI + "\n");
    dir.write("f3", EMOJI + "\xff");
    auto r = runUcv({"-W", "-s", "f1", "f2", "f3"}, "", dir.path());
    // Without --strict a loss is reported but the run still succeeds.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "fine\nx\ny\n");
    EXPECT_EQ(r.err, lostLine("f2", "1 character has no Shift_JIS code and was dropped (first "
                                    "U+1F600 at line 2, column 2)") +
                         lostLine("f3", "1 character has no Shift_JIS code and was dropped "
                                        "(first U+1F600 at line 1, column 1)") +
                         lostLine("f3", "1 ill-formed byte was dropped (first at byte 4)"));
    // Every input is converted before --strict gives its status.
    r = runUcv({"--strict", "-W", "-s", "f2", "f1"}, "", dir.path());
    // The lossy file comes first on purpose: the text of f1 after it shows that the loss did not
    // stop the run.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "x\ny\nfine\n");
    // A file that cannot be opened outranks a loss.
    r = runUcv({"--strict", "-W", "-s", "f2", "missing"}, "", dir.path());
    // f2 alone would give 2, so 255 shows which of the two statuses wins.
    EXPECT_EQ(r.status, 255);
}

// With -O the last name is the output file. Under --strict a loss must leave that name as it was:
// an existing file keeps its content, and a missing one is not created. An exact conversion then
// replaces the same file.
TEST(Loss, StrictKeepsAnOutputFileOfDashO) {
    TempDir dir;
    dir.write("lossy", "a" + EMOJI + "\n");
    dir.write("exact", "b\n");
    dir.write("out", "old\n");
    auto r = runUcv({"--strict", "-W", "-s", "-O", "lossy", "out"}, "", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(dir.read("out"), "old\n");
    EXPECT_NE(r.err.find("ucv: out: left as it was, since lossy lost text\n"), std::string::npos)
        << r.err;
    r = runUcv({"--strict", "-W", "-s", "-O", "lossy", "new"}, "", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(access(dir.file("new").c_str(), F_OK), 0) << "no output file is made";
    // 0640 differs from what a new file gets under the common umask 022 (0644), so finding it
    // again after the run shows that the mode was carried over from the old file.
    chmod(dir.file("out").c_str(), 0640);
    r = runUcv({"--strict", "-W", "-s", "-O", "exact", "out"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("out"), "b\n");
    struct stat st;
    ASSERT_EQ(stat(dir.file("out").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Neither option yields converted text, so -O has nothing to store: b must not be emptied or
// replaced, though it is named as the output.
TEST(Loss, NoOutputFileUnderGuessOrNoOutput) {
    TempDir dir;
    dir.write("a", "\xb0\xa1\n");
    dir.write("b", "keep\n");
    for (const char *option : {"-g", "--no-output"}) {
        auto r = runUcv({option, "-O", "a", "b"}, "", dir.path());
        EXPECT_EQ(r.status, 0) << option << r.err;
        EXPECT_EQ(dir.read("b"), "keep\n") << option;
        // With a single name after -O no output file is given; ucv.out is the name that must not
        // appear in the folder.
        r = runUcv({option, "-O", "a"}, "", dir.path());
        EXPECT_NE(access(dir.file("ucv.out").c_str(), F_OK), 0) << option;
    }
}

// /dev/stdout names the descriptor as the shell opened it: with >> it
// appends, and nothing is truncated.
TEST(Loss, DashOOntoStandardOutputAppends) {
    TempDir dir;
    dir.write("a", "abc\n");
    dir.write("log", "old\n");
    // In the script $0 is the program and $1 the folder, which shift removes so that "$@" holds
    // just the program's own arguments. The exec makes the exit status that of the program.
    auto r = runUcvInShell("cd \"$1\"; shift; exec \"$0\" \"$@\" >> log",
                           {dir.path(), "-w", "-O", "a", "/dev/stdout"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("log"), "old\nabc\n");
}

// --- --overwrite keeps what it cannot convert safely -----------------------

struct Kept {
    // Snapshot of a file, taken before and after a run that must not touch it.
    std::string content;
    struct stat st;
};
// Reading the content first can change the access time, which same() leaves out of its comparison.
Kept kept(const TempDir &dir, const std::string &name) {
    Kept k{dir.read(name), {}};
    stat(dir.file(name).c_str(), &k.st);
    return k;
}
// Equal content is not enough: a new file renamed over the old one could hold the same bytes, but
// it would have another inode.
bool same(const Kept &a, const Kept &b) {
    return a.content == b.content && a.st.st_ino == b.st.st_ino &&
           a.st.st_mtim.tv_nsec == b.st.st_mtim.tv_nsec && a.st.st_mode == b.st.st_mode;
}
// Gives the exit status, or -1 when the command did not exit normally. A missing tool gives a
// nonzero status too, which lets the tests below use this as a probe before they skip.
int shell(const std::string &command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
// Standard output alone; the exit status is not passed on, so a caller that depends on the tool
// has to look at the text.
std::string shellOutput(const std::string &command) {
    auto r = ucvtest::runProgram("/bin/sh", {"-c", command});
    return r.out;
}

// Two grounds for refusal, both with status 2: content that is not text, which --lossy does not
// override, and text that would lose characters, which it does. The steps share one folder and
// build on each other, so the order matters: lossy is replaced only after the rows that need it
// unchanged.
TEST(OverwriteRefusal, BinaryAndLossyFilesAreKept) {
    TempDir dir;
    std::ifstream program("/bin/true", std::ios::binary);
    dir.write("program", std::string(std::istreambuf_iterator<char>(program), {}));
    // The octal escapes are the UTF-8 bytes of あ. The data is text before gzip packs it, but the
    // file on disk is not.
    ASSERT_EQ(shell("printf 'text \\343\\201\\202\\n' | gzip -c > " + dir.file("text.gz")), 0);
    dir.write("lossy", "a" + EMOJI + "\n");
    // A line in ISO-2022-JP followed by raw UTF-8 kana: no single code covers both lines.
    dir.write("mixed", "\x1b$B0!\x1b(B\n\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\n"); // -g: BINARY
    const struct {
        const char *name;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"program", {"-w"}, "ucv: program: it is not text; it is left unchanged\n"},
        {"text.gz", {"-w"}, "ucv: text.gz: it is not text; it is left unchanged\n"},
        {"program", {"--lossy", "-w"}, "ucv: program: it is not text; it is left unchanged\n"},
        {"mixed", {"-e"}, "ucv: mixed: it is not text; it is left unchanged\n"},
        {"lossy",
         {"-W", "-s"},
         "ucv: lossy: 1 character has no Shift_JIS code and was dropped (first U+1F600 at line "
         "1, column 2)\nucv: lossy: its conversion would lose text (--lossy allows it); it is "
         "left unchanged\n"},
    };
    for (const auto &c : cases) {
        // Taken afresh for each row, right before its run, because several rows use the same file.
        const Kept before = kept(dir, c.name);
        std::vector<std::string> args = c.args;
        args.push_back("--overwrite");
        args.push_back(c.name);
        // Binary files may also lose bytes on the way; the refusal is what counts.
        ucvtest::runCase({c.name, args, "", "", 2, ucvtest::errContaining(c.err)}, dir.path());
        EXPECT_TRUE(same(kept(dir, c.name), before)) << c.name;
    }
    // A check independent of the snapshots: the archive still unpacks.
    EXPECT_EQ(shell("gzip -t " + dir.file("text.gz")), 0);

    // Several kept inputs in one run are each a refusal, none a failure.
    const Kept programBefore = kept(dir, "program"), mixedBefore = kept(dir, "mixed");
    ucvtest::runCase({"two kept",
                      {"-e", "--overwrite", "program", "mixed"},
                      "",
                      "",
                      2,
                      ucvtest::errContaining("ucv: program: it is not text; it is left "
                                             "unchanged\nucv: mixed: it is not text; it is "
                                             "left unchanged\n")},
                     dir.path());
    EXPECT_TRUE(same(kept(dir, "program"), programBefore));
    EXPECT_TRUE(same(kept(dir, "mixed"), mixedBefore));

    // --lossy replaces a text file all the same.
    auto r = runUcv({"--lossy", "-W", "-s", "--overwrite", "lossy"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("lossy"), "a\n");
    // NUL bytes in UTF-16 are text.
    dir.write("utf16", std::string("\xff\xfe"
                                   "a\0\n\0",
                                   6));
    // The file is FF FE, then 61 00 and 0A 00. No input code is given, so the byte-order mark has
    // to tell that the NUL bytes belong to UTF-16; the result is two bytes, without a mark.
    r = runUcv({"-w", "--overwrite", "utf16"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("utf16"), "a\n");
    // The other files of the run are converted; a loss under --strict and a
    // kept file give 2.
    dir.write("good", "\xe4\xba\x9c\n");
    // Written again because the --lossy run above has already reduced this file to plain ASCII.
    dir.write("lossy", "b" + EMOJI + "\n");
    r = runUcv({"-W", "-s", "--overwrite", "lossy", "good"}, "", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(dir.read("good"), "\x88\x9f\n");
}

// The four arguments reach one file by the same name, by another spelling and by a hard link, so
// comparing names would not be enough. A second pass would read the new UTF-8 bytes as EUC-JP,
// since -E is forced, and spoil them.
TEST(OverwriteRefusal, EachFileOnceAndDashNamesAfterDashDash) {
    TempDir dir;
    dir.write("a", "\xb0\xa1\n");
    ASSERT_EQ(link(dir.file("a").c_str(), dir.file("b").c_str()), 0);
    auto r = runUcv({"-E", "-w", "--overwrite", "a", "a", "./a", "b"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("a"), "\xe4\xba\x9c\n") << "converted once";

    // Without the "--" before it, a name that begins with a dash would be read as options.
    dir.write("-x.txt", "\xb0\xa1\n");
    r = runUcv({"-E", "-w", "--overwrite", "--", "-x.txt"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("-x.txt"), "\xe4\xba\x9c\n");
}

// ACLs, extended attributes and chattr flags, where the file system and the
// tools have them. Tests that need them skip with the reason.
TEST(OverwriteMetadata, AclAttributesAndFlagsAreKept) {
    TempDir dir;
    dir.write("x", "\xb0\xa1\n");
    const std::string x = dir.file("x");
    // A known mode to start from: the named user entry then makes the ACL mask rw-, which stat
    // shows in the group bits, while the group's own entry stays r--.
    chmod(x.c_str(), 0644);
    if (shell("setfacl -m u:nobody:rw " + x + " 2>/dev/null") != 0)
        GTEST_SKIP() << "setfacl is missing or the file system here has no ACLs";
    if (shell("setfattr -n user.k -v v " + x + " 2>/dev/null") != 0)
        GTEST_SKIP() << "setfattr is missing or the file system here has no user attributes";
    // The trusted attribute namespace is open to privileged processes only, so that part is added
    // just for root.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(shell("setfattr -n trusted.t -v w " + x), 0);
    }
    // The flags d (no dump) and A (no access time updates) are missing on some file systems. The
    // result is remembered instead of skipping, so the ACL and attribute checks still run.
    const bool flags = shell("chattr +d +A " + x + " 2>/dev/null") == 0;
    const std::string acl = shellOutput("getfacl -c " + x);
    const std::string attributes = shellOutput("getfattr -d -m '^(user|trusted)\\.' " + x);
    struct stat before;
    // Taken last, when the ACL and the attributes are in place, so that it describes the file
    // exactly as the program will find it.
    ASSERT_EQ(stat(x.c_str(), &before), 0);

    auto r = runUcv({"-E", "-w", "--overwrite", "x"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("x"), "\xe4\xba\x9c\n");
    EXPECT_EQ(shellOutput("getfacl -c " + x), acl);
    // Shows that getfacl gave a real listing, and that the group entry is narrower than the mask.
    // Copying only the mode bits would not tell the two apart and could hand the group write
    // access.
    EXPECT_NE(acl.find("group::r--"), std::string::npos) << acl;
    EXPECT_EQ(shellOutput("getfattr -d -m '^(user|trusted)\\.' " + x), attributes);
    struct stat after;
    ASSERT_EQ(stat(x.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode); // the mask stays the mask
    if (flags) {
        const std::string lsattr = shellOutput("lsattr -d " + x);
        // Only the part before the first space holds flags; the path after it may contain the same
        // letters.
        EXPECT_EQ(lsattr.substr(0, lsattr.find(' ')).find('d') != std::string::npos, true)
            << lsattr;
        EXPECT_EQ(lsattr.substr(0, lsattr.find(' ')).find('A') != std::string::npos, true)
            << lsattr;
    } else {
        std::cout << "[  NOTE    ] chattr +d +A does not work here; flags not checked\n";
    }
    if (root && shell("command -v setcap >/dev/null && command -v getcap >/dev/null") == 0) {
        // Linux drops file capabilities when a file is written or changes owner, so they survive a
        // replacement only if they are set again after those steps.
        ASSERT_EQ(shell("setcap cap_net_raw+ep " + x), 0);
        const std::string caps = shellOutput("getcap " + x);
        // No -E this time: the first run left the file in UTF-8.
        r = runUcv({"-w", "--overwrite", "x"}, "", dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(shellOutput("getcap " + x), caps);
    }
}

// A member of the file's group may write into its folder but cannot give
// the new file back to its owner: the file stays as it was. A user who owns
// the file (same owner, same group) replaces it.
TEST(OverwriteMetadata, GroupMemberWhoCannotKeepTheOwnerLeavesTheFile) {
    if (geteuid() != 0) GTEST_SKIP() << "making files of other owners needs root";
    if (shell("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is missing";
    TempDir dir;
    // The program will run as user 65534, who must be able to create a file beside x; otherwise
    // the run could fail for that reason and not because of the owner.
    chmod(dir.path().c_str(), 0777);
    dir.write("x", "\xb0\xa1\n");
    ASSERT_EQ(chown(dir.file("x").c_str(), 0, 2345), 0);
    // The group may write the file itself, so plain write access is not what makes the program
    // refuse.
    chmod(dir.file("x").c_str(), 0664);
    const Kept before = kept(dir, "x");
    // Clearing the supplementary groups leaves 2345 as the only group, so nothing of root's
    // membership helps. Only a privileged process can give a file to another user, and this one
    // cannot make user 0 the owner of a new file.
    const std::string asMember =
        "exec setpriv --reuid=65534 --regid=2345 --clear-groups \"$0\" \"$@\"";
    auto r = runUcvInShell(asMember, {"-E", "-w", "--overwrite", "x"}, "", dir.path());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "ucv: x: its owner or group cannot be kept; it is left unchanged\n");
    EXPECT_TRUE(same(kept(dir, "x"), before));

    // Only the owner changes from the first run; folder, group, mode and content stay the same, so
    // the different outcome is due to ownership alone.
    ASSERT_EQ(chown(dir.file("x").c_str(), 65534, 2345), 0);
    r = runUcvInShell(asMember, {"-E", "-w", "--overwrite", "x"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("x"), "\xe4\xba\x9c\n");
    struct stat st;
    ASSERT_EQ(stat(dir.file("x").c_str(), &st), 0);
    // The replacement must carry the owner, group and mode that the old file had.
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 2345u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

} // namespace
