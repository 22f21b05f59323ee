// The Debian package: packed from this build tree by cpack, unpacked into
// a fresh root, carrying the licence as its copyright file, and the ucv
// found there runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_ucv.h"

namespace {

namespace fs = std::filesystem;

TEST(Package, InstallsIntoAFreshRootAndRuns) {
    for (const char *tool : {"dpkg", "dpkg-deb", "dpkg-shlibdeps"})
        if (ucvtest::findProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    ucvtest::TempDir dir;
    auto r = ucvtest::runProgram(
        UCV_CPACK, {"-G", "DEB", "--config", UCV_BUILD_DIR "/CPackConfig.cmake", "-B", dir.path()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string package;
    for (const auto &entry : fs::directory_iterator(dir.path()))
        if (entry.path().extension() == ".deb") package = entry.path().string();
    ASSERT_NE(package, "") << r.out;
    EXPECT_EQ(fs::path(package).filename().string().rfind("ucv_", 0), 0u) << package;

    const std::string root = dir.file("root");
    r = ucvtest::runProgram("dpkg", {"-x", package, root});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ucvtest::readFile(root + "/usr/share/bash-completion/completions/ucv"),
              ucvtest::readFile(UCV_SOURCE_DIR "/completions/ucv.bash"));
    EXPECT_TRUE(fs::exists(root + "/usr/share/man/man1/ucv.1.gz"));
    const std::string licence = ucvtest::readFile(UCV_SOURCE_DIR "/LICENSE");
    EXPECT_NE(licence.find("MIT License"), std::string::npos);
    EXPECT_NE(licence.find("Copyright (c) 2026 the ucv authors"), std::string::npos);
    EXPECT_EQ(ucvtest::readFile(root + "/usr/share/doc/ucv/copyright"), licence);

    auto installed = ucvtest::runProgram(root + "/usr/bin/ucv", {"--version"});
    EXPECT_EQ(installed.status, 0);
    EXPECT_EQ(installed.out, ucvtest::runUcv({"--version"}).out);
    EXPECT_NE(installed.out, "");
}

} // namespace
