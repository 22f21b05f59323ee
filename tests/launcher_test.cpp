// The launcher of the windowed build: splitting the command line into
// arguments, the argument limit, and the help and version shortcut.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "front/front.h"
#include "io/io.h"
#include "platform/platform.h"
#include "support/run_ucv.h"

namespace {

using Arguments = std::vector<std::string>;

Arguments split(const std::string &line) {
    std::string copy = line;
    std::vector<char *> argv(ucv::ARGUMENT_LIMIT + 1, nullptr);
    int count = ucv::splitCommandLine(copy.data(), argv.data());
    EXPECT_EQ(argv[std::size_t(count)], nullptr) << "a null entry ends the vector";
    return Arguments(argv.begin(), argv.begin() + count);
}

TEST(Launcher, SplitsTheCommandLine) {
    struct Case {
        std::string line;
        Arguments args;
    };
    const std::vector<Case> cases = {
        {"ucv   -j", {"ucv", "-j"}},
        {"ucv -j   ", {"ucv", "-j"}},
        {"ucv a\tb", {"ucv", "a\tb"}}, // a tab is no separator
        {R"(ucv "my file.txt")", {"ucv", "my file.txt"}},
        {R"(ucv a" b "z)", {"ucv", "a b z"}},
        {R"(ucv a"b" z)", {"ucv", "ab", "z"}},
        {R"(ucv a"b y"z)", {"ucv", "ab yz"}},
        {R"(ucv "a b"z)", {"ucv", "a b", "z"}},
        {R"(ucv "" x)", {"ucv", "", "x"}},
        {R"(ucv """")", {"ucv", "", ""}},
        {R"(ucv \"x)", {"ucv", "\"x"}},
        {R"(ucv x\"y)", {"ucv", "x\"y"}},
        {R"(ucv "a\"b")", {"ucv", "a\"b"}},
        // Only the backslash right before a quote is taken away.
        {R"(ucv a\\b)", {"ucv", R"(a\\b)"}},
        {R"(ucv a\\\"b)", {"ucv", R"(a\\"b)"}},
        {R"(ucv "a\\"b")", {"ucv", R"(a\"b)"}},
        // Inside a section every character is literal, backslashes too.
        {R"(ucv a"\x"b)", {"ucv", R"(a\xb)"}},
        {R"(ucv \""a b")", {"ucv", "\"a b"}},
        // An unclosed quote runs to the end of the line.
        {R"(ucv a"b  c)", {"ucv", "ab  c"}},
        {R"(ucv "a b)", {"ucv", "a b"}},
        // The program name takes no escapes; a quoted one may hold spaces.
        {R"("C:\Program Files\ucv.exe" -j)", {R"(C:\Program Files\ucv.exe)", "-j"}},
        {R"("C:\dir\"x)", {R"(C:\dir\)", "x"}},
        {R"(u\"cv -j)", {R"(u\"cv)", "-j"}},
        {"", {""}},
        {"   ", {""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(split(c.line), c.args) << "line: " << c.line;
}

struct ChildResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs body in a child process (it may end the process) and collects its
// exit status and what it wrote to its standard output and error.
ChildResult runInChild(const std::function<int()> &body) {
    ucvtest::TempDir dir;
    const std::string outPath = dir.file("out"), errPath = dir.file("err");
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        ucv::resetProgramState();
        std::exit(body());
    }
    ChildResult result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = dir.read("out");
    result.err = dir.read("err");
    return result;
}

Arguments driverArguments;

int recordingDriver(int argc, char **argv) {
    driverArguments.assign(argv, argv + argc);
    return 7;
}

int launchLine(const char *line) {
    return ucv::launch(line, {recordingDriver, ucv::printUsage, ucv::printVersion});
}

TEST(Launcher, TooManyArgumentsEndTheProcess) {
    std::string line = "ucv";
    for (int i = 1; i < ucv::ARGUMENT_LIMIT; ++i)
        line += " a";
    EXPECT_EQ(split(line).size(), std::size_t(ucv::ARGUMENT_LIMIT)) << "the last entry fits";

    line += " a";
    auto r = runInChild([&] {
        split(line);
        return 0;
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "too many arguments\n") << "shown as an alert";
}

TEST(Launcher, AnswersALoneRequestForHelpOrVersion) {
    const std::string usage = ucvtest::runUcv({"--help"}).out;
    const std::string version = ucvtest::runUcv({"--version"}).out;
    ASSERT_NE(usage.find("USAGE:"), std::string::npos);
    struct Case {
        const char *line;
        const std::string &text;
    };
    for (const Case &c : {Case{"ucv /?", usage}, Case{"ucv -v", usage}, Case{"ucv --help", usage},
                          Case{"ucv \"--help\"", usage}, Case{"ucv -V", version},
                          Case{"ucv --version x", version}}) {
        auto r = runInChild([&] { return launchLine(c.line) + 100; });
        EXPECT_EQ(r.status, 0) << c.line;
        EXPECT_EQ(r.out, c.text) << c.line << ": shown once, on standard output";
        EXPECT_EQ(r.err, "") << c.line;
    }
}

TEST(Launcher, HandsEverythingElseToTheDriver) {
    struct Case {
        const char *line;
        Arguments args;
    };
    const std::vector<Case> cases = {
        {"ucv -j --help", {"ucv", "-j", "--help"}}, // later words are the option parser's
        {"ucv -j -V", {"ucv", "-j", "-V"}},
        {"ucv", {"ucv"}},
    };
    for (const auto &c : cases) {
        ucv::resetProgramState();
        driverArguments.clear();
        EXPECT_EQ(launchLine(c.line), 7) << c.line;
        EXPECT_EQ(driverArguments, c.args) << c.line;
    }
    ucv::resetProgramState();
}

} // namespace
