// MIME against independent implementations: Python's standard email.header
// (through tests/support/email_header.py) encodes headers that ucv must
// decode and decodes the headers ucv writes; coreutils base64 and Python's
// quoted-printable decoder read the bodies of -MB and -MQ, which -mB and
// -mQ must read back too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_ucv.h"

namespace {

using ucvtest::runUcv;

const std::string SCRIPT = std::string(UCV_SOURCE_DIR) + "/tests/support/email_header.py";

bool havePython() {
    return std::system("python3 -c 'import email.header, quopri' >/dev/null 2>&1") == 0;
}

// Runs a shell command with input on standard input; returns its output.
std::string run(const std::string &command, const std::string &input) {
    ucvtest::TempDir dir;
    dir.write("in", input);
    const std::string line = command + " < '" + dir.file("in") + "' > '" + dir.file("out") + "'";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return dir.read("out");
}

std::string python(const std::string &args, const std::string &input) {
    return run("python3 '" + SCRIPT + "' " + args, input);
}

// White space runs count as one space: a fold leaves one where a word ended.
std::string squeezeWhite(const std::string &text) {
    std::string out;
    for (char c : text) {
        bool white = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!white)
            out += c;
        else if (out.empty() || out.back() != ' ')
            out += ' ';
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// A line break before white space is a fold (RFC 5322): drop the break.
std::string unfold(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\n' && i + 1 < text.size() && text[i + 1] == ' ')) out += text[i];
    return out;
}

const std::string LONG_TEXT = "日本語の長い件名です。折り返しのある見出しを、メールの仕組みで"
                              "確かめます。カタカナ、ひらがな、漢字を混ぜて書いています。";

// Several items through the helper at once, each ended by a NUL byte.
std::vector<std::string> pythonItems(const std::string &args, const std::vector<std::string> &in) {
    std::string input;
    for (const auto &item : in)
        input += item + '\0';
    const std::string output = python(args, input);
    std::vector<std::string> out;
    for (size_t start = 0, end; (end = output.find('\0', start)) != std::string::npos;
         start = end + 1)
        out.push_back(output.substr(start, end - start));
    EXPECT_EQ(out.size(), in.size()) << args;
    out.resize(in.size());
    return out;
}

TEST(MimeInterop, HeadersThatPythonWritesDecode) {
    if (!havePython()) GTEST_SKIP() << "python3 with email.header is not available";
    const std::vector<std::vector<std::string>> subjects = {
        {"会議の件"},
        {"Re:", "会議の件", "about the plan", "明日です"},
        {LONG_TEXT},
        {"Fwd:", LONG_TEXT},
    };
    std::vector<std::string> items, texts;
    for (const auto &chunks : subjects) {
        std::string lines, text = "Subject:";
        for (const auto &chunk : chunks) {
            lines += chunk + "\n";
            text += " " + chunk;
        }
        items.push_back(lines);
        texts.push_back(text + "\n");
    }
    const struct {
        const char *charset, *method;
        std::vector<std::string> args;
    } encodings[] = {
        {"iso-2022-jp", "B", {"-w"}},
        {"utf-8", "B", {"-w"}},
        {"utf-8", "Q", {"-w"}},
        {"shift_jis", "B", {"-w"}},
        {"euc-jp", "B", {"-w"}},
        {"euc-jp", "Q", {"-w", "-mN"}}, // no strict row: the loose reading takes any charset
    };
    for (const auto &e : encodings) {
        const auto headers =
            pythonItems(std::string("encode ") + e.charset + " " + e.method, items);
        for (size_t i = 0; i < headers.size(); ++i) {
            if (subjects[i].size() > 1) {
                EXPECT_NE(headers[i].find("\n "), std::string::npos)
                    << "not folded: " << headers[i];
            }
            // Folds between encoded words vanish; others are unfolded here.
            auto r = runUcv(e.args, headers[i]);
            EXPECT_EQ(unfold(r.out), texts[i]) << e.charset << " " << e.method << "\n"
                                               << headers[i];
            EXPECT_EQ(r.status, 0);
        }
    }
}

TEST(MimeInterop, HeadersThatUcvWritesDecodeInPython) {
    if (!havePython()) GTEST_SKIP() << "python3 with email.header is not available";
    const std::vector<std::string> subjects = {
        "Subject: 会議の件",
        "Subject: Re: 第3回meeting の議事録 (draft) について",
        "Subject: " + LONG_TEXT,
        "Subject: " + LONG_TEXT + LONG_TEXT + " end",
        "Subject: 資料 https://example.com/a/very/long/path/to/the/document/that/"
        "passes/sixty/bytes.html を見てください",
        "Subject: a plain subject that is long enough to be folded over the line limit "
        "of the header",
    };
    for (const char *output : {"-j", "-w"}) {
        std::vector<std::string> headers;
        for (const auto &subject : subjects) {
            auto r = runUcv({"-W", output, "-M"}, subject + "\n");
            EXPECT_EQ(r.status, 0);
            headers.push_back(r.out);
        }
        const auto decoded = pythonItems("decode", headers);
        for (size_t i = 0; i < subjects.size(); ++i)
            EXPECT_EQ(squeezeWhite(decoded[i]), squeezeWhite(subjects[i])) << output << "\n"
                                                                           << headers[i];
    }
}

std::string sampleEucText() {
    const std::string line = "Line: \xb4\xc1\xbb\xfa\xa4\xab\xa4\xca \xa5\xab\xa5\xbf"
                             "\xa5\xab\xa5\xca, ASCII_=?\t\x8e\xb1 end\n";
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += line;
    return text;
}

TEST(MimeInterop, BodiesDecodeWithOtherTools) {
    if (!havePython()) GTEST_SKIP() << "python3 with quopri is not available";
    if (std::system("base64 --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "coreutils base64 is not available";
    const std::string input = sampleEucText();
    const std::string plain = runUcv({"-E", "-x"}, input).out;
    ASSERT_NE(plain.find('\x1b'), std::string::npos);

    const std::string b = runUcv({"-E", "-x", "-MB"}, input).out;
    EXPECT_EQ(run("base64 -d", b), plain);
    EXPECT_EQ(runUcv({"-mB", "-x"}, b).out, plain);

    const std::string q = runUcv({"-E", "-x", "-MQ"}, input).out;
    EXPECT_EQ(python("qp-decode", q), plain);
    EXPECT_EQ(runUcv({"-mQ", "-x"}, q).out, plain);

    for (const std::string *body : {&b, &q}) {
        size_t start = 0;
        for (size_t end; (end = body->find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 76u) << body->substr(start, end - start);
    }
}

} // namespace
