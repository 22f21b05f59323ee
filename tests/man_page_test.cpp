// The man page: it formats without warnings, documents every option that
// the usage text and the code list name, and names the same long options as
// the bash completion.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>

#include "support/run_ucv.h"

namespace {

using Options = std::set<std::string>;

const std::string MAN_PAGE = UCV_SOURCE_DIR "/docs/ucv.1";
const std::string COMPLETION = UCV_SOURCE_DIR "/completions/ucv.bash";

// Option names in a text: "-x" for a letter, whatever follows it, and
// "--name" for a long name ("--prefix=" with its "=").
// An option starts a word: at the start or after white space, a comma, a
// quote or an opening parenthesis.
Options optionsIn(const std::string &text) {
    auto isNameChar = [](char c) {
        return std::islower(static_cast<unsigned char>(c)) ||
               std::isdigit(static_cast<unsigned char>(c)) || c == '-';
    };
    Options found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool wordStart = i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])) ||
                               std::string(",\"'(").find(text[i - 1]) != std::string::npos;
        if (!wordStart || text[i] != '-' || i + 1 == text.size()) continue;
        const char next = text[i + 1];
        if (next == '-' && i + 2 < text.size() && isNameChar(text[i + 2]) && text[i + 2] != '-') {
            std::size_t end = i + 3;
            while (end < text.size() && isNameChar(text[end]))
                ++end;
            if (end < text.size() && text[end] == '=') ++end;
            found.insert(text.substr(i, end - i));
        } else if (std::isalpha(static_cast<unsigned char>(next))) {
            found.insert(text.substr(i, 2));
        }
    }
    return found;
}

// Every occurrence of from replaced by to.
std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

Options longOnly(const Options &options) {
    Options found;
    for (const auto &o : options)
        if (o.rfind("--", 0) == 0) found.insert(o);
    return found;
}

// The usage text: letters in the first column of the flag lines (outside
// the brackets that show their arguments), and the names in the long name
// lines.
Options usageOptions() {
    std::istringstream lines(ucvtest::runUcv({"--help"}).out);
    Options found = {"-V"}; // named in the text of the "v" line
    enum { BEFORE, FLAGS, LONG_NAMES } part = BEFORE;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Flags:")
            part = FLAGS;
        else if (line == "long name options")
            part = LONG_NAMES;
        else if (line.rfind("ucv ", 0) == 0)
            break;
        else if (part == LONG_NAMES)
            found.merge(optionsIn(line));
        else if (part == FLAGS && !line.empty() && line[0] != ' ') {
            int depth = 0;
            for (char c : line.substr(0, line.find("  "))) {
                depth += c == '[' ? 1 : c == ']' ? -1 : 0;
                if (depth == 0 && std::isalpha(static_cast<unsigned char>(c)))
                    found.insert(std::string("-") + c);
            }
        }
    }
    return found;
}

// The man page: the tag lines of its option list, with groff's escapes
// for minus signs and fonts taken out.
Options manPageOptions() {
    std::istringstream lines(ucvtest::readFile(MAN_PAGE));
    std::string tags;
    bool tagNext = false;
    for (std::string line; std::getline(lines, line);) {
        if (tagNext) tags += line + "\n";
        tagNext = line == ".TP";
    }
    tags = replaceAll(tags, "\\-", "-");
    for (const char *font : {"\\fB", "\\fI", "\\fR", "\\fP"})
        tags = replaceAll(tags, font, " ");
    return optionsIn(tags);
}

TEST(ManPage, FormatsWithoutWarnings) {
    if (ucvtest::findProgram("groff").empty()) GTEST_SKIP() << "groff is not installed";
    auto r = ucvtest::runProgram("groff", {"-ww", "-z", "-man", MAN_PAGE});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
}

TEST(ManPage, DocumentsEveryOptionOfTheUsageText) {
    const Options usage = usageOptions();
    ASSERT_GT(usage.size(), 40u) << "the usage text was not read";
    const Options documented = manPageOptions();
    for (const auto &option : usage)
        EXPECT_TRUE(documented.count(option)) << option;
}

TEST(ManPage, DocumentsEveryOptionOfTheCodeList) {
    const Options listed = optionsIn(ucvtest::runUcv({"--list"}).out);
    ASSERT_GT(listed.size(), 20u) << "the code list was not read";
    const Options documented = manPageOptions();
    for (const auto &option : listed)
        EXPECT_TRUE(documented.count(option)) << option;
    for (const char *option : {"--list", "--output="})
        EXPECT_TRUE(documented.count(option)) << option;
}

TEST(ManPage, NamesTheLongOptionsTheCompletionOffers) {
    const std::string script = ucvtest::readFile(COMPLETION);
    const std::string opening = "_ucv_long_options=\"";
    const auto start = script.find(opening);
    ASSERT_NE(start, std::string::npos);
    const auto first = start + opening.size();
    const Options offered = optionsIn(script.substr(first, script.find('"', first) - first));
    EXPECT_EQ(longOnly(manPageOptions()), offered);
    EXPECT_EQ(offered.size(), 38u) << "every long name the option parser knows";
}

} // namespace
