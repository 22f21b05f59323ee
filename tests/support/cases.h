// The case runner of the end-to-end tests: tables of runs of the binary,
// each with its input, its expected output, status and standard error; and
// data files made by Python's codecs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/run_ucv.h"

namespace ucvtest {

// What a case asks of standard error: nothing, the exact text (errIs;
// errEmpty for none at all), a part it must contain (errContaining), or
// only the lines that count what standard input lost (errOnlyLosses).
struct ErrCheck {
    enum class Kind { Unchecked, Exact, Containing, OnlyLosses };
    Kind kind = Kind::Unchecked;
    std::string text;
};
inline ErrCheck errIs(std::string text) {
    return {ErrCheck::Kind::Exact, std::move(text)};
}
inline ErrCheck errEmpty() {
    return errIs("");
}
inline ErrCheck errContaining(std::string part) {
    return {ErrCheck::Kind::Containing, std::move(part)};
}
inline ErrCheck errOnlyLosses() {
    return {ErrCheck::Kind::OnlyLosses, ""};
}

// One run of the binary: the arguments, the bytes on standard input, the
// bytes expected on standard output, the exit status and what standard
// error must show.
struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    int status = 0;
    ErrCheck err = {};
};

// True when every line of err counts what standard input lost.
inline bool onlyLossLines(const std::string &err) {
    std::size_t at = 0;
    while (at < err.size()) {
        std::size_t end = err.find('\n', at);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(at, end - at);
        if (line.rfind("ucv: standard input: ", 0) != 0 || line.find(" dropped ") == line.npos)
            return false;
        at = end + 1;
    }
    return true;
}

// Runs the case, in directory when one is given, and checks it.
inline void runCase(const Case &c, const std::string &directory = "") {
    const RunResult r = runUcv(c.args, c.input, directory);
    if (c.out.size() <= 256 && r.out.size() <= 256)
        EXPECT_EQ(hex(r.out), hex(c.out)) << c.what;
    else
        EXPECT_TRUE(r.out == c.out) << c.what << ": " << firstDifference(r.out, c.out);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    switch (c.err.kind) {
    case ErrCheck::Kind::Unchecked: break;
    case ErrCheck::Kind::Exact: EXPECT_EQ(r.err, c.err.text) << c.what; break;
    case ErrCheck::Kind::Containing:
        EXPECT_NE(r.err.find(c.err.text), std::string::npos) << c.what << ": " << r.err;
        break;
    case ErrCheck::Kind::OnlyLosses: EXPECT_TRUE(onlyLossLines(r.err)) << c.what << ": " << r.err;
    }
}

// Runs each case; those that ask nothing of standard error take err.
inline void runCases(const std::vector<Case> &cases, const ErrCheck &err = {},
                     const std::string &directory = "") {
    for (Case c : cases) {
        if (c.err.kind == ErrCheck::Kind::Unchecked) c.err = err;
        runCase(c, directory);
    }
}

// A fresh folder that a Python script fills, run as "python3 script
// folder"; ready() is false when python3, or a codec the script needs, is
// missing.
class PythonData {
  public:
    explicit PythonData(const char *script) {
        dir_.write("gen.py", script);
        const std::string command =
            "python3 '" + dir_.file("gen.py") + "' '" + dir_.path() + "' 2>/dev/null";
        ready_ = std::system(command.c_str()) == 0;
    }
    bool ready() const { return ready_; }
    std::string read(const char *name) const { return dir_.read(name); }

  private:
    TempDir dir_;
    bool ready_ = false;
};

} // namespace ucvtest
