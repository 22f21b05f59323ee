// The library's C interface: the same conversion as the C++ one, error
// codes and texts instead of exceptions, null arguments refused; and the
// shared library exports the interface alone.
#include <gtest/gtest.h>

#include <string>

#include "support/run_ucv.h"
#include "ucv/ucv.h"

namespace {

// One byte per feed cuts each multi-byte character, so this passes only if the converter keeps the
// unfinished bytes between calls. The reference is the command run once on the whole input with
// the same two options.
TEST(ApiC, ConvertsInPiecesAndNamesTheCode) {
    const char *options[] = {"-w", "--x0212"};
    int error = -1;
    ucv_converter *c = ucv_new(options, 2, &error);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(error, UCV_OK);
    // Holds two-byte characters and one three-byte character, led by 0x8F, which is what --x0212
    // is there for.
    const std::string euc = "abc \xA4\xB3\xA4\xF3\xB4\xC1\xBB\xFA \x8F\xB0\xA1\n";
    std::string out;
    const char *piece = nullptr;
    size_t size = 0;
    for (char byte : euc) {
        ASSERT_EQ(ucv_feed(c, &byte, 1, &piece, &size), UCV_OK) << ucv_last_error(c);
        out.append(piece, size);
    }
    ASSERT_EQ(ucv_finish(c, &piece, &size), UCV_OK);
    out.append(piece, size);
    EXPECT_EQ(out, ucvtest::runUcv({"-w", "--x0212"}, euc).out);
    EXPECT_STREQ(ucv_input_code(c), "EUC-JP");
    long long unwritable = -1, illFormed = -1;
    EXPECT_EQ(ucv_losses(c, &unwritable, &illFormed), UCV_OK);
    EXPECT_EQ(unwritable, 0);
    EXPECT_EQ(illFormed, 0);
    EXPECT_STREQ(ucv_last_error(c), "");
    ucv_free(c);
}

TEST(ApiC, ErrorsAreCodesWithTexts) {
    const char *unknown[] = {"-w", "--utf-8"};
    int error = UCV_OK;
    EXPECT_EQ(ucv_new(unknown, 2, &error), nullptr);
    EXPECT_EQ(error, UCV_EOPTION);
    // A failed ucv_new leaves no converter to ask, so the text is fetched with a null one.
    EXPECT_NE(std::string(ucv_last_error(nullptr)).find("--utf-8"), std::string::npos);
    const char *file[] = {"--overwrite"};
    EXPECT_EQ(ucv_new(file, 1, nullptr), nullptr);
    // A null entry inside the list and a null list with a count of 1 are both refused; the null
    // list below passes because its count is 0.
    const char *null[] = {nullptr};
    EXPECT_EQ(ucv_new(null, 1, &error), nullptr);
    EXPECT_EQ(error, UCV_EINVAL);
    EXPECT_EQ(ucv_new(nullptr, 1, &error), nullptr);
    EXPECT_EQ(error, UCV_EINVAL);

    ucv_converter *c = ucv_new(nullptr, 0, &error); // default options
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ucv_feed(nullptr, "a", 1, nullptr, nullptr), UCV_EINVAL);
    // Null data is refused only together with a size: with 1 it is UCV_EINVAL, with 0 it is an
    // empty feed. The null result pointers are accepted in the second case.
    EXPECT_EQ(ucv_feed(c, nullptr, 1, nullptr, nullptr), UCV_EINVAL);
    EXPECT_EQ(ucv_feed(c, nullptr, 0, nullptr, nullptr), UCV_OK);
    EXPECT_EQ(ucv_finish(nullptr, nullptr, nullptr), UCV_EINVAL);
    EXPECT_EQ(ucv_losses(nullptr, nullptr, nullptr), UCV_EINVAL);
    EXPECT_STREQ(ucv_input_code(nullptr), "");
    ucv_free(c);
    ucv_free(nullptr);
    for (const int code :
         std::initializer_list<int>{UCV_OK, UCV_EOPTION, UCV_ENOMEM, UCV_EFAILED, UCV_EINVAL, 99})
        EXPECT_STRNE(ucv_strerror(code), "") << code;
    EXPECT_STREQ(ucv_version(), "2.0.5");
}

// Every dynamic symbol libucv.so defines is a C entry point (ucv_...) or
// part of the C++ interface (ucv::api, the exception classes' type data).
TEST(ApiC, SharedLibraryExportsTheInterfaceAlone) {
    if (ucvtest::findProgram("nm").empty()) GTEST_SKIP() << "nm is not installed";
    auto r = ucvtest::runProgram("nm", {"-DC", "--defined-only", UCV_SHARED_LIBRARY});
    ASSERT_EQ(r.status, 0) << r.err;
    int c = 0, cxx = 0;
    std::size_t at = 0;
    for (std::size_t end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = r.out.substr(at, end - at);
        // In "0000000000001139 T ucv_new" the spaces stand at 16 and 18, so the name starts at 19.
        // It runs to the end of the line because demangled C++ names contain spaces themselves.
        const std::string name = line.substr(line.find(' ', line.find(' ') + 1) + 1);
        if (name.rfind("ucv_", 0) == 0)
            ++c;
        else if (name.find("ucv::api::") != std::string::npos)
            ++cxx;
        else
            ADD_FAILURE() << "exported: " << line;
    }
    // Exact on purpose: the two tests above call nine functions, and a new entry point must raise
    // this number. The C++ count is only a lower bound, since one member can give several symbols.
    EXPECT_EQ(c, 9);
    EXPECT_GT(cxx, 10);
}

} // namespace
