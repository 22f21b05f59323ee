// The library's C++ interface against the command: the same bytes with
// the same options give the same output, whole or fed in any pieces, and
// the same -g code name; options that concern files or the command are
// refused.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "support/run_ucv.h"
#include "ucv/ucv.hpp"

namespace {

using ucvtest::hex;
using ucvtest::runUcv;
using Args = std::vector<std::string>;

// Lines of ASCII, kana, kanji, full-width forms, half-width katakana,
// cp932 extensions and a character outside the BMP, in UTF-8, long enough
// that detection holds and the bulk lane runs.
std::string sourceText() {
    static const char *const lines[] = {
        "plain ASCII line, with digits 2026 and symbols !?#\n",
        "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE4\xB8\x96\xE7\x95\x8C\n",
        "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A \xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3 "
        "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xA8\xE4\xBB\xAE\xE5\x90\x8D\r\n",
        "\xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6\xEF\xBE\x85 half-width \xE2\x91\xA0\xE2\x85\xA0 "
        "\xE3\x80\x9C\n",
        "emoji \xF0\x9F\x98\x80 and \xE9\xAB\x99 at the end\n",
    };
    std::string text;
    // Five lines taken in turn over 40 rounds, so each appears eight times.
    for (std::size_t i = 0; i < 40; ++i)
        text += lines[i % std::size(lines)];
    return text;
}

// One input encoding for the tests: make is given to the command to produce the bytes, force goes
// in front of the output options when detection is to be bypassed.
struct InputCode {
    const char *name;
    Args make;  // options that make it from UTF-8
    Args force; // options that fix it as the input code
};
// Later tests pick entries by position (0 ISO-2022-JP, 1 Shift_JIS, 2 EUC-JP, 3 UTF-8, 5
// UTF-16LE), so reordering or inserting in the middle silently changes what they convert.
const InputCode INPUT_CODES[] = {
    {"ISO-2022-JP", {"-W", "-x", "-j"}, {"-J"}},
    {"Shift_JIS", {"-W", "-x", "-s"}, {"-S"}},
    {"EUC-JP", {"-W", "-x", "-e", "--x0212"}, {"-E", "--x0212"}},
    {"UTF-8", {"-W", "-x", "-w"}, {"-W"}},
    {"UTF-16BE with a mark", {"-W", "-x", "-w16B"}, {"-W16B"}},
    {"UTF-16LE", {"-W", "-x", "-w16L0"}, {"-W16L"}},
};
const Args OUTPUT_CODES[] = {{"-j"},   {"-s"},    {"-e"},     {"-w"},      {"-w8"},
                             {"-w16"}, {"-w16L"}, {"-w16B0"}, {"-x", "-w"}};

// The command itself makes the test input from the UTF-8 source text. A bad status is recorded as
// a failure but does not stop the caller, which goes on with whatever output came back.
std::string inCode(const InputCode &code) {
    auto r = runUcv(code.make, sourceText());
    EXPECT_EQ(r.status, 0) << code.name;
    return r.out;
}

// Equal bytes, or where they first differ, with a few bytes around it.
testing::AssertionResult sameBytes(const std::string &got, const std::string &expected) {
    if (got == expected) return testing::AssertionSuccess();
    std::size_t at = 0;
    // When one string is the start of the other, the loop stops at the end of the shorter one; at
    // then equals its size, and the printed sizes show the difference.
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    // Starts the excerpt eight bytes early, without letting the unsigned subtraction wrap: a
    // difference at 20 shows bytes 12 to 35, one at 5 starts from 0. As from never exceeds at, it
    // lies within both strings and substr cannot throw.
    const std::size_t from = at < 8 ? 0 : at - 8;
    return testing::AssertionFailure()
           << "sizes " << got.size() << " and " << expected.size() << ", first difference at " << at
           << ":\n  got      " << hex(got.substr(from, 24)) << "\n  expected "
           << hex(expected.substr(from, 24));
}

// Takes a by value, so the shared option tables stay as they are.
Args join(Args a, const Args &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Feeds input in pieces of random sizes, mostly small.
std::string fedInPieces(const std::string &input, const Args &options, unsigned seed) {
    std::mt19937 random(seed);
    ucv::Converter conv(options);
    std::string out;
    for (std::size_t at = 0; at < input.size();) {
        // Five kinds of eight give 1 to 7 bytes, two give 1 to 300, and the last gives 0 to 4999.
        // A size of 0 is an empty feed: the position stays put and the next round draws again. The
        // generator yields the same numbers for the same seed, so a reported seed replays the
        // failing split.
        const unsigned kind = random() % 8;
        std::size_t size = kind < 5   ? 1 + random() % 7
                           : kind < 7 ? 1 + random() % 300
                                      : random() % 5000;
        // Cuts the last piece to what is left, so that at ends exactly on the input's size and the
        // loop stops.
        if (size > input.size() - at) size = input.size() - at;
        out += conv.feed(std::string_view(input).substr(at, size));
        at += size;
    }
    return out + conv.finish();
}

TEST(Api, EveryCodePairEqualsTheCommand) {
    for (const InputCode &code : INPUT_CODES) {
        const std::string input = inCode(code);
        for (const Args &output : OUTPUT_CODES) {
            // Runs each pair twice, first with the input code left to detection, then with it
            // fixed by the force options: 6 inputs, 9 outputs and 2 ways make 108 option lists.
            for (const Args &options : {output, join(code.force, output)}) {
                std::string what = code.name;
                for (const std::string &o : options)
                    what += " " + o;
                const std::string expected = runUcv(options, input).out;
                // Without this, a command that printed nothing would agree with a library that
                // returned nothing.
                ASSERT_FALSE(expected.empty()) << what;
                EXPECT_TRUE(sameBytes(ucv::convert(input, options), expected)) << what;
                ucv::Converter conv(options);
                std::string out = conv.feed(input);
                out += conv.finish();
                EXPECT_TRUE(sameBytes(out, expected)) << what;
            }
        }
    }
}

TEST(Api, AnyChunkingEqualsOneCall) {
    const std::string text = sourceText();
    std::string utf16le = "\xFF\xFE"; // a mark, then units a piece may split
    for (const char c : std::string("ab\n"))
        utf16le += {c, '\0'};
    utf16le += "\x3D\xD8\x00\xDE\x42\x30\x0A\x00"; // U+1F600, hiragana a, LF
    std::string mime;
    // Mixes Base64 and quoted-printable words, with a line break and a space before the third, so
    // random pieces can end inside an encoded group, an "=E6" triple or the folded line break.
    for (int i = 0; i < 30; ++i)
        mime += "Subject: =?ISO-2022-JP?B?GyRCJEskWyRzJDQbKEI=?= and "
                "=?UTF-8?Q?=E6=97=A5=E6=9C=AC?=\r\n =?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=\r\n";
    struct Case {
        const char *what;
        Args options;
        std::string input;
    };
    // Where the options name no input code, as in the first entry, detection must reach the same
    // answer however the bytes arrive. Each input is paired with options that make the converter
    // hold something across calls, such as a line being folded.
    const std::vector<Case> cases = {
        {"EUC-JP detected (held)", {"-w"}, inCode(INPUT_CODES[2])},
        {"Shift_JIS detected", {"-e"}, inCode(INPUT_CODES[1])},
        {"ISO-2022-JP, escapes split", {"-w16"}, inCode(INPUT_CODES[0])},
        {"UTF-16LE with a surrogate pair", {"-w"}, utf16le},
        {"UTF-16LE forced", {"-W16L", "-s"}, utf16le},
        {"UTF-16 without a mark detected", {"-w"}, inCode(INPUT_CODES[5])},
        {"MIME encoded words", {"-w"}, mime},
        {"MIME encoding of the output", {"-M", "-W"}, text},
        {"folded, width and line ends", {"-W", "-f30", "-Z1", "-Lw", "-s"}, text},
        {"hiragana, rot", {"-h2", "-r", "-e"}, inCode(INPUT_CODES[3])},
    };
    for (const Case &c : cases) {
        const std::string expected = runUcv(c.options, c.input).out;
        // The whole-input call is checked first, so a failure in the seeded runs below points at
        // the splitting and not at the conversion.
        ASSERT_TRUE(sameBytes(ucv::convert(c.input, c.options), expected)) << c.what;
        for (unsigned seed = 1; seed <= 12; ++seed)
            ASSERT_TRUE(sameBytes(fedInPieces(c.input, c.options, seed), expected))
                << c.what << ", seed " << seed;
    }
}

// Output comes back as the input goes in, not only at the end; a large
// input (whose output room is made at once) converts as the command does.
TEST(Api, FeedReturnsTheOutputReadySoFar) {
    const std::string input = inCode(INPUT_CODES[2]);
    std::string large;
    // Appends whole copies until at least 6291456 bytes are there, so the end never cuts a
    // character; the split at 100000 further down may.
    while (large.size() < (std::size_t{6} << 20))
        large += input;
    const std::string expected = runUcv({"-E", "-w"}, large).out;
    ucv::Converter conv({"-E", "-w"});
    const std::string first = conv.feed(std::string_view(large).substr(0, 100000));
    // Two-byte EUC-JP kana and kanji become three bytes in UTF-8, so the output outgrows the
    // input. A converter that held back a large part of the first piece would fall short of this.
    EXPECT_GT(first.size(), 100000u);
    std::string all = first + conv.feed(std::string_view(large).substr(100000));
    all += conv.finish();
    EXPECT_TRUE(sameBytes(all, expected));
    EXPECT_TRUE(sameBytes(ucv::convert(large, {"-E", "-w"}), expected));
}

// After finish the converter takes the next input as the command takes
// its next file: the byte-order mark written once, each its own code.
TEST(Api, NextInputAsTheCommandsNextFile) {
    ucvtest::TempDir dir;
    const std::string a = inCode(INPUT_CODES[2]), b = inCode(INPUT_CODES[1]);
    dir.write("a", a);
    dir.write("b", b);
    // Both inputs go through one converter, and inputCode is read after each finish, before the
    // next feed begins another input. The reference is a single run of the command with both file
    // names.
    for (const Args &options : {Args{"-w8"}, Args{"-w16"}, Args{"-M"}}) {
        ucv::Converter conv(options);
        std::string out = conv.feed(a);
        out += conv.finish();
        EXPECT_EQ(conv.inputCode(), "EUC-JP");
        out += conv.feed(b);
        out += conv.finish();
        EXPECT_EQ(conv.inputCode(), "Shift_JIS");
        EXPECT_TRUE(sameBytes(out, runUcv(join(options, {dir.file("a"), dir.file("b")})).out))
            << options[0];
    }
    ucv::Converter conv({"-w"});
    EXPECT_EQ(conv.finish(), ""); // an empty input
}

TEST(Api, GuessNamesTheCodeAsTheCommand) {
    // The length 14 is given because a string built from the bare literal would end at the NUL.
    std::vector<std::string> inputs = {"", "only ASCII\n", std::string("text\0with NUL\n", 14)};
    for (const InputCode &code : INPUT_CODES)
        inputs.push_back(inCode(code));
    for (const std::string &input : inputs) {
        std::string expected = runUcv({"-g"}, input).out;
        ASSERT_FALSE(expected.empty());
        expected.pop_back(); // the newline
        EXPECT_EQ(ucv::guess(input), expected) << hex(input.substr(0, 16));
        // Second route to the name: a full conversion must report the same code as guess does,
        // also for the empty input.
        ucv::Converter conv({"-w"});
        conv.feed(input);
        conv.finish();
        EXPECT_EQ(conv.inputCode(), expected) << hex(input.substr(0, 16));
    }
    EXPECT_EQ(ucv::guess(inCode(INPUT_CODES[1]), {"-E"}), "EUC-JP"); // a forced code is named
}

TEST(Api, LossesAreCounted) {
    ucv::Converter conv({"-W", "-s"});
    // The literal is split because a hex escape takes in all the hex digits after it: "\x80b"
    // would be read as one escape. The emoji has no place in Shift_JIS and is the one unwritable
    // character; 0xFF and the two bytes of the cut-off character at the end add up to three
    // ill-formed.
    conv.feed("a\xF0\x9F\x98\x80"
              "b\xFF"
              "c\xE3\x81");
    conv.finish();
    const ucv::Losses losses = conv.losses();
    EXPECT_EQ(losses.unwritable, 1);
    EXPECT_EQ(losses.illFormed, 3);
    conv.feed("clean");
    conv.finish();
    EXPECT_EQ(conv.losses().unwritable, 0); // each input counts its own
    EXPECT_EQ(conv.losses().illFormed, 0);
}

TEST(Api, RefusesUnknownAndCommandOptions) {
    // Combined letters count too: "-wO" and "-Sg" are refused although they start with a letter
    // that is accepted alone. File names, "-", "--" and the empty string are refused like unknown
    // options.
    const char *const refused[] = {
        "-O",
        "--overwrite",
        "--output=out.txt",
        "-g",
        "--guess",
        "-t",
        "-v",
        "--help",
        "-V",
        "--version",
        "--list",
        "-wO",
        "-Sg",
        "--debug",
        "--strict",
        "--lossy",
        "file.txt",
        "-",
        "--",
        "--utf-8",
        "-q",
        "-w9",
        "",
    };
    for (const char *option : refused) {
        EXPECT_THROW(ucv::Converter({option}), ucv::OptionError) << option;
        // Puts the refused option second, so a valid one before it must not end the check early.
        EXPECT_THROW(ucv::convert("x", {"-w", option}), ucv::OptionError) << option;
        EXPECT_THROW(ucv::guess("x", {option}), ucv::OptionError) << option;
    }
    // Caught by hand because the text is examined as well: it has to name the offending option.
    try {
        ucv::Converter conv({"-w", "--utf-8"});
        FAIL() << "no OptionError";
    } catch (const ucv::OptionError &e) {
        EXPECT_NE(std::string(e.what()).find("--utf-8"), std::string::npos) << e.what();
    }
    for (const Args &taken : {Args{"-Sw", "--x0212"}, Args{"-w16L0", "-mB", "-f60-5"},
                              Args{"--prefix=@ab", "-u", "-b", "--no-output", "-T"}})
        EXPECT_NO_THROW(ucv::Converter{taken}) << taken[0];
}

TEST(Api, ConvertersMoveAndVersion) {
    ucv::Converter a({"-E", "-w"});
    std::string out = a.feed("\xA4\xA2");
    // The move happens between two characters of one input, so b must carry on with the options
    // and state of a, which is not used again. Only the joined output is compared, as either
    // object may return the first character.
    ucv::Converter b(std::move(a));
    out += b.feed("\xA4\xA4");
    out += b.finish();
    EXPECT_EQ(out, "\xE3\x81\x82\xE3\x81\x84");
    EXPECT_STREQ(ucv::version(), "2.0.5");
}

} // namespace
