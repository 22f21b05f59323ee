/*
 * Runs the binary without options: ISO-2022-JP input must come back byte for byte.
 */
#include <gtest/gtest.h>

#include "support/run_ucv.h"

using ucvtest::runUcv;

TEST(Smoke, IsoToIso) {
    auto r = runUcv({}, "\x1b$B0!\x1b(Babc\n");
    EXPECT_EQ(r.out, "\x1b$B0!\x1b(Babc\n");
    EXPECT_EQ(r.status, 0);
}
