// Case tables run through the binary, and data files made by Python's
// codecs, shared by the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_ucv.h"

namespace ucvtest {

// One run of the binary on standard input: the bytes expected on standard
// output, and exit status 0.
struct ByteCase {
    const char *what;
    std::vector<std::string> args;
    std::string input;
    std::string expected;
};

inline void runByteCases(const std::vector<ByteCase> &cases) {
    for (const auto &c : cases) {
        auto r = runUcv(c.args, c.input);
        EXPECT_EQ(hex(r.out), hex(c.expected)) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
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
