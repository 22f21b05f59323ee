// The Debian packages: packed from this build tree by cpack, unpacked into
// a fresh root, each carrying the licence as its copyright file; the ucv
// found there runs, the library package holds libucv.so.2 and the
// development package the headers, libucv.so, libucv.a, ucv.pc and the
// CMake package.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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
    std::vector<std::string> packages;
    for (const auto &entry : fs::directory_iterator(dir.path()))
        if (entry.path().extension() == ".deb") packages.push_back(entry.path().filename());
    std::sort(packages.begin(), packages.end());
    ASSERT_EQ(packages.size(), 3u) << r.out;
    EXPECT_EQ(packages[0].rfind("libucv-dev_2.0.5_", 0), 0u) << packages[0];
    EXPECT_EQ(packages[1].rfind("libucv2_2.0.5_", 0), 0u) << packages[1];
    EXPECT_EQ(packages[2].rfind("ucv_2.0.5_", 0), 0u) << packages[2];

    const std::string root = dir.file("root");
    for (const std::string &package : packages) {
        r = ucvtest::runProgram("dpkg", {"-x", dir.file(package), root});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(ucvtest::readFile(root + "/usr/share/bash-completion/completions/ucv"),
              ucvtest::readFile(UCV_SOURCE_DIR "/completions/ucv.bash"));
    EXPECT_TRUE(fs::exists(root + "/usr/share/man/man1/ucv.1.gz"));
    const std::string licence = ucvtest::readFile(UCV_SOURCE_DIR "/LICENSE");
    EXPECT_NE(licence.find("MIT License"), std::string::npos);
    EXPECT_NE(licence.find("Copyright (c) 2026 the ucv authors"), std::string::npos);
    for (const char *package : {"ucv", "libucv2", "libucv-dev"})
        EXPECT_EQ(ucvtest::readFile(root + "/usr/share/doc/" + package + "/copyright"), licence)
            << package;
    // The library's directory: lib, or lib/<triplet> where the install prefix is /usr.
    const std::string listing =
        ucvtest::runProgram("find", {root, "-path", "*/lib/*", "-printf", "%P\n"}).out;
    for (const char *name :
         {"/libucv.so.2\n", "/libucv.so.2.0.5\n", "/libucv.so\n", "/libucv.a\n",
          "/pkgconfig/ucv.pc\n", "/cmake/ucv/ucvConfig.cmake\n",
          "/cmake/ucv/ucvConfigVersion.cmake\n", "/cmake/ucv/ucvTargets.cmake\n"})
        EXPECT_NE(listing.find(name), std::string::npos) << name << " missing in\n" << listing;
    EXPECT_TRUE(fs::exists(root + "/usr/include/ucv/ucv.hpp"));
    EXPECT_TRUE(fs::exists(root + "/usr/include/ucv/ucv.h"));
    r = ucvtest::runProgram("dpkg-deb", {"-f", dir.file(packages[0]), "Depends"});
    EXPECT_NE(r.out.find("libucv2 (= 2.0.5)"), std::string::npos) << r.out;

    auto installed = ucvtest::runProgram(root + "/usr/bin/ucv", {"--version"});
    EXPECT_EQ(installed.status, 0);
    EXPECT_EQ(installed.out, ucvtest::runUcv({"--version"}).out);
    EXPECT_NE(installed.out, "");
}

} // namespace
