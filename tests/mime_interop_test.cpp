// MIME against independent implementations: Python's standard email.header
// (through tests/support/email_header.py) encodes headers that ucv must
// decode and decodes the headers ucv writes; coreutils base64 and Python's
// quoted-printable decoder read the bodies of -MB and -MQ, which -mB and
// -mQ must read back too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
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

// Subjects of words drawn at random: ASCII words, kanji, kana (half-width
// ones among them), joined by spaces or attached to each other, some long
// enough to fold several times. Each pair is the text given to ucv and the
// text a reader must get back: half-width katakana come back widened.
std::vector<std::pair<std::string, std::string>> generatedSubjects() {
    const std::vector<std::pair<std::string, std::string>> words = {
        {"Re:", "Re:"},
        {"meeting", "meeting"},
        {"the", "the"},
        {"draft-2", "draft-2"},
        {"(v3)", "(v3)"},
        {"会議", "会議"},
        {"議事録", "議事録"},
        {"日本語の件名です", "日本語の件名です"},
        {"ひらがな", "ひらがな"},
        {"カタカナ", "カタカナ"},
        {"\xef\xbd\xb6\xef\xbe\x80\xef\xbd\xb6\xef\xbe\x85", "カタカナ"},           // ｶﾀｶﾅ
        {"\xef\xbd\xb6\xef\xbe\x9e\xef\xbd\xb2\xef\xbe\x84\xef\xbe\x9e", "ガイド"}, // ｶﾞｲﾄﾞ
        {"、", "、"},
        {"ＡＢＣ全角", "ＡＢＣ全角"},
    };
    std::mt19937 random(23);
    std::vector<std::pair<std::string, std::string>> subjects = {
        // The faults seen: an ASCII word before Japanese text past column 45,
        // and ASCII text between two words on one line.
        {"Subject: a plain subject with some words and then 会議の件 and more",
         "Subject: a plain subject with some words and then 会議の件 and more"},
        {"Subject: This is a long ASCII line before a Japanese word that folds 日本語",
         "Subject: This is a long ASCII line before a Japanese word that folds 日本語"},
        {"Subject: 日本語 abc 語", "Subject: 日本語 abc 語"},
        {"Subject: word日本語word word 日本 x", "Subject: word日本語word word 日本 x"},
        {"Subject: two  spaces 日本  語  x", "Subject: two  spaces 日本  語  x"},
        {"Subject: " + LONG_TEXT + LONG_TEXT + " end",
         "Subject: " + LONG_TEXT + LONG_TEXT + " end"},
        {"Subject: a plain subject that is long enough to be folded over the line limit "
         "of the header",
         "Subject: a plain subject that is long enough to be folded over the line limit "
         "of the header"},
    };
    for (int n = 0; n < 40; ++n) {
        std::string in = "Subject:", out = "Subject:";
        const int count = 1 + static_cast<int>(random() % 14);
        for (int k = 0; k < count; ++k) {
            const auto &w = words[random() % words.size()];
            const bool attached = k > 0 && random() % 4 == 0;
            in += (attached ? "" : " ") + w.first;
            out += (attached ? "" : " ") + w.second;
        }
        subjects.emplace_back(in, out);
    }
    return subjects;
}

TEST(MimeInterop, HeadersThatUcvWritesDecodeInPython) {
    if (!havePython()) GTEST_SKIP() << "python3 with email.header is not available";
    const auto subjects = generatedSubjects();
    for (const char *output : {"-j", "-s", "-e", "-w"}) {
        std::vector<std::string> headers;
        for (const auto &subject : subjects) {
            auto r = runUcv({"-W", output, "-M"}, subject.first + "\n");
            EXPECT_EQ(r.status, 0);
            headers.push_back(r.out);
        }
        const auto decoded = pythonItems("decode", headers);
        for (size_t i = 0; i < subjects.size(); ++i)
            EXPECT_EQ(decoded[i], subjects[i].second) << output << "\n" << headers[i];
    }
}

// JIS X 0212 goes into ISO-2022-JP-2 words (ESC $ ( D, RFC 1554) under -j,
// and into the words of the output code otherwise.
TEST(MimeInterop, X0212HeadersDecodeInPython) {
    if (!havePython()) GTEST_SKIP() << "python3 with email.header is not available";
    const std::vector<std::string> subjects = {
        "Subject: Café",
        "Subject: Café ō",
        "Subject: 日本 Café ō 日本",
        "Subject: ō日本語é",
        "Subject: 日本é日本",
        "Subject: the Café Ōsaka and the long line that must fold before the end ōōō é",
    };
    for (const char *output : {"-j", "-e", "-w"}) {
        std::vector<std::string> headers;
        for (const auto &subject : subjects) {
            auto r = runUcv({"-W", "--x0212", output, "-M"}, subject + "\n");
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out.find("US-ASCII"), std::string::npos) << r.out;
            headers.push_back(r.out);
        }
        const auto decoded = pythonItems("decode-words", headers);
        for (size_t i = 0; i < subjects.size(); ++i)
            EXPECT_EQ(decoded[i], subjects[i]) << output << "\n" << headers[i];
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
