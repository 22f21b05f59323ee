// ucv against ucv_reference (the same program with the bulk lane off) as
// real processes: a corpus like the benchmark's in every input code under
// the benchmark's and other settings, and input arriving through a pipe a
// byte at a time. Output, exit status and messages must be the same.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/cases.h"
#include "support/lane_option_sets.h"
#include "support/run_ucv.h"

namespace {

using ucvtest::runProgram;

// About 300 KB of mixed text in each code, made by Python's codecs.
const char *const CORPUS_SCRIPT = R"(
import sys
def row(r, cells):
    out = []
    for c in cells:
        try:
            ch = bytes([r | 0x80, c | 0x80]).decode("euc_jp")
            ch.encode("cp932")
            out.append(ch)
        except UnicodeError:
            pass
    return "".join(out)
kanji = "".join(row(r, range(0x21, 0x7F)) for r in range(0x30, 0x75))
kana = row(0x24, range(0x21, 0x74)) + row(0x25, range(0x21, 0x77))
half = "".join(chr(c) for c in range(0xFF61, 0xFFA0))
lines = []
for n in range(0, len(kanji), 20):
    lines.append("%d: text %s %s, ucv %s %s\n" % (n, kanji[n:n + 10], kana[n % 150:n % 150 + 8],
                                                kanji[n + 10:n + 20], half[n % 50:n % 50 + 5]))
text = "".join(lines) * 3
for code in ["euc_jp", "cp932", "utf_8", "utf_16_le"]:
    open(sys.argv[1] + "/" + code, "wb").write(text.encode(code))
open(sys.argv[1] + "/ascii", "wb").write(text.encode("ascii", "ignore"))
)";

void expectSameProcesses(const std::vector<std::string> &args, const std::string &input,
                         const std::string &what) {
    auto fast = runProgram(UCV_BINARY, args, input);
    auto reference = runProgram(UCV_REFERENCE_BINARY, args, input);
    std::string label = what;
    for (const auto &a : args)
        label += " " + a;
    EXPECT_TRUE(fast.out == reference.out)
        << label << ": " << ucvtest::firstDifference(fast.out, reference.out);
    EXPECT_EQ(fast.status, reference.status) << label;
    EXPECT_EQ(fast.err, reference.err) << label;
}

// One corpus code a test, so that ctest spreads the many processes.
class BulkLaneCorpus : public testing::TestWithParam<const char *> {};

TEST_P(BulkLaneCorpus, SameOutput) {
    const ucvtest::PythonData corpus(CORPUS_SCRIPT);
    if (!corpus.ready()) GTEST_SKIP() << "python3 with the cp932 and euc_jp codecs is needed";
    const std::string input = corpus.read(GetParam());
    for (const auto &args : ucvtest::laneOptionSets)
        expectSameProcesses(args, input, GetParam());
}

INSTANTIATE_TEST_SUITE_P(BulkLaneProcess, BulkLaneCorpus,
                         testing::Values("euc_jp", "cp932", "utf_8", "utf_16_le", "ascii"),
                         [](const testing::TestParamInfo<const char *> &param) {
                             return std::string(param.param);
                         });

// A pipe that delivers one byte per read: the writer waits after each byte.
std::string convertTrickled(const char *binary, const std::vector<std::string> &args,
                            const std::string &input) {
    const ucvtest::PipedChild child = ucvtest::startPiped(binary, args);
    if (child.pid <= 0) return "could not start";
    for (char c : input) {
        if (write(child.in, &c, 1) != 1) break;
        usleep(100);
    }
    close(child.in);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(child.out, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(child.out);
    int status = 0;
    waitpid(child.pid, &status, 0);
    return out;
}

TEST(BulkLaneProcess, SameOutputFromAPipeByteByByte) {
    const std::string euc = "text \xb0\xa1\xb0\xa2 \x8e\xb1\x8e\xde more\n"
                            "\x1b$B0!\x1b(B =?ISO-2022-JP?B?GyRCJEQbKEI=?= \xa4\xa2\xa4\xa4\n";
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-E", "-x", "-w"}, {"-w"}, {"-E", "-s"}, {"-j"}})
        EXPECT_EQ(convertTrickled(UCV_BINARY, args, euc),
                  convertTrickled(UCV_REFERENCE_BINARY, args, euc))
            << args[0];
}

// Undecided input as real processes: ASCII across the input buffer, then
// text that settles the code, or not; -g and --debug report the same.
TEST(BulkLaneProcess, SameOutputWhileTheCodeIsUndecided) {
    std::string ascii;
    for (int i = 0; ascii.size() < 40000; ++i)
        ascii += "line " + std::to_string(i) + ": all plain text, nothing to decide\n";
    for (const std::string &tail :
         {std::string(), std::string("\xb0\xa1\xb0\xa2\n"), std::string("\x88\x9f\x88\xa0\n"),
          std::string("\xe6\x97\xa5\xe6\x9c\xac\n"), std::string("\xa4\xa2\n"),
          std::string("\x1b$B0!\x1b(B\n"), std::string("=?UTF-8?B?5pel5pys?=\n")}) {
        const std::string input = ascii + tail + ascii;
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"-w"}, {"-s"}, {"-j"}, {"-g"}, {"--debug", "-e"}})
            expectSameProcesses(args, input, "undecided");
    }
}

} // namespace
