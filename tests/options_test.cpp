// The option parser's effect on Settings, including its quirks: argument
// characters that are missing are read as letters, bit-mask options
// accumulate, and long names match only exactly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "engine/engine.h"
#include "front/front.h"

namespace {

using ucv::settings;

struct OptionCase {
    std::vector<std::string> args;
    std::function<bool()> holds;
    const char *what;
};

// The escape byte the option set for a character, indexed as a byte.
int prefixOf(char c) {
    return ucv::settings.prefixTable[static_cast<unsigned char>(c)];
}

void parseAll(const std::vector<std::string> &args) {
    ucv::resetProgramState();
    for (const auto &a : args)
        ucv::parseOption(a.c_str());
}

TEST(OptionParser, SettingsFromArguments) {
    using namespace ucv;
    const Settings d{};
    const std::vector<OptionCase> cases = {
        {{"-"},
         [&] { return settings.inputMode == d.inputMode && pipeline.encoder == encodeJis; },
         "a lone - changes nothing"},
        {{"--", "-e"},
         [] { return pipeline.encoder == encodeJis && optionState.optionsEnded; },
         "-- ends option parsing"},
        {{"-Lx"},
         [] { return settings.lineEnd == 0 && settings.x0201Mode == 0; },
         "L without argument, then x"},
        {{"-iJ"},
         [] { return settings.kanjiIntro == 'B' && settings.inputMode == INPUT_JIS; },
         "i without argument, then J"},
        {{"-i@", "-oJ"},
         [] { return settings.kanjiIntro == '@' && settings.asciiIntro == 'J'; },
         "designation letters"},
        {{"-w"}, [] { return pipeline.encoder == encodeUtf8 && settings.utfBom == 0; }, "-w"},
        {{"-w8"}, [] { return pipeline.encoder == encodeUtf8 && settings.utfBom == 2; }, "-w8"},
        {{"-w80"}, [] { return settings.utfBom == 1; }, "-w80"},
        {{"-w16L0"},
         [] {
             return pipeline.encoder == encodeUtf16 && settings.utf16OutLittle == 1 &&
                    settings.utfBom == 1;
         },
         "-w16L0"},
        {{"-w16L", "-w16B"},
         [] { return settings.utf16OutLittle == 1 && settings.utfBom == 2; },
         "B does not clear little-endian"},
        {{"-w16"}, [] { return pipeline.encoder == encodeUtf16 && settings.utfBom == 0; }, "-w16"},
        {{"-w1"}, [] { return pipeline.encoder == encodeUtf8; }, "a 1 without 6 is a letter"},
        {{"-W"}, [] { return settings.inputMode == INPUT_UTF8; }, "-W"},
        {{"-W16L"},
         [] {
             return settings.inputMode == INPUT_UTF16LE && settings.utf16InOrder == INPUT_UTF16LE;
         },
         "-W16L"},
        {{"-W16B"},
         [] {
             return settings.inputMode == INPUT_UTF16BE && settings.utf16InOrder == INPUT_UTF16BE;
         },
         "-W16B"},
        {{"-l"}, [] { return settings.latin1 == 1 && settings.inputMode == INPUT_LATIN1; }, "-l"},
        {{"-S"}, [] { return settings.inputMode == INPUT_SJIS; }, "-S"},
        {{"-f"},
         [] {
             return settings.foldEnabled && settings.foldWidth == 60 && settings.foldMargin == 10;
         },
         "-f alone"},
        {{"-f40-5"}, [] { return settings.foldWidth == 40 && settings.foldMargin == 5; }, "-f40-5"},
        {{"-f0-3"}, [] { return settings.foldWidth == 60 && settings.foldMargin == 3; }, "-f0-3"},
        {{"-f512"}, [] { return settings.foldWidth == 60; }, "-f512"},
        {{"-f511"}, [] { return settings.foldWidth == 511; }, "-f511"},
        {{"-f72-"}, [] { return settings.foldWidth == 72 && settings.foldMargin == 0; }, "-f72-"},
        {{"-f99999999999999999999"}, [] { return settings.foldWidth == 60; }, "a huge width"},
        {{"-F30"}, [] { return settings.foldKeepNewlines && settings.foldWidth == 30; }, "-F30"},
        {{"-Z13"}, [] { return settings.alphaMode == 2; }, "-Z13: bit 1, then 3 is skipped"},
        {{"-Z", "-Z0", "-Z3"}, [] { return settings.alphaMode == (1 | 8); }, "Z accumulates"},
        {{"-B", "-B2"}, [] { return settings.brokenInput == (1 | 4); }, "B accumulates"},
        {{"-h3", "-h1"}, [] { return settings.kanaCase == 3; }, "-h3 -h1"},
        {{"-h0"}, [] { return settings.kanaCase == 0; }, "-h0 consumes its digit"},
        {{"-h"}, [] { return settings.kanaCase == 1; }, "-h alone"},
        {{"-mB"},
         [] { return settings.mimeDecodeMethod == 'B' && settings.mimeFixed == 7; },
         "-mB"},
        {{"-mN"}, [] { return settings.mimeDecode == 1; }, "-mN"},
        {{"-m0"}, [] { return settings.mimeDecode == 0; }, "-m0"},
        {{"-MQ"},
         [] { return settings.mimeEncodeMethod == 'Q' && settings.mimeEncode == 7; },
         "-MQ"},
        {{"-M"}, [] { return settings.mimeEncode == 1 && settings.mimeEncodeMethod == 0; }, "-M"},
        {{"-Lw"}, [] { return settings.lineEnd == 1; }, "-Lw"},
        {{"-Lm"}, [] { return settings.lineEnd == 13; }, "-Lm"},
        {{"-d"}, [] { return settings.lineEnd == 10; }, "-d"},
        {{"-c", "-L0"}, [] { return settings.lineEnd == 0; }, "-L0"},
        {{"-uTtxIgrO"},
         [] {
             return settings.unbuffered && !settings.binaryOutput && settings.noConversion &&
                    !settings.x0201Mode && settings.iso2022Only && settings.guessOnly &&
                    settings.rotate && settings.outputToFile;
         },
         "a group of plain letters"},
        {{"-akpyz"},
         [&] { return settings.inputMode == 0 && pipeline.encoder == encodeJis; },
         "letters without a meaning"},
        {{"-j -Z1"}, [] { return settings.alphaMode == 2; }, "a space skips to the next -"},
        {{"-j word -e"},
         [] { return pipeline.encoder == encodeEuc; },
         "the word after a space is skipped"},
        {{"-e word"},
         [] { return pipeline.encoder == encodeEuc && settings.inputMode == 0; },
         "a space without a further - ends the argument"},
        {{"-j-mime"}, [] { return settings.mimeEncode == 1; }, "a long name after letters"},
        {{"-j-"}, [] { return optionState.optionsEnded == 1; }, "-j- ends options"},
        {{"--mime"},
         [] { return pipeline.encoder == encodeJis && settings.mimeEncode == 1; },
         "--mime"},
        {{"--base64"},
         [] { return settings.mimeEncodeMethod == 'B' && settings.mimeEncode == 7; },
         "--base64"},
        {{"--mac"},
         [] { return pipeline.encoder == encodeSjis && settings.lineEnd == 13; },
         "--mac"},
        {{"--windows"},
         [] { return pipeline.encoder == encodeSjis && settings.lineEnd == 1; },
         "--windows"},
        {{"--unix"},
         [] { return pipeline.encoder == encodeEuc && settings.lineEnd == 10; },
         "--unix"},
        {{"--fj"},
         [&] { return pipeline.encoder == encodeJis && settings.mimeDecode == d.mimeDecode; },
         "--fj ends in a bare m"},
        {{"--katakana-hiragana"}, [] { return settings.kanaCase == 3; }, "--katakana-hiragana"},
        {{"--utf16"},
         [] { return pipeline.encoder == encodeUtf16 && settings.utfBom == 0; },
         "--utf16"},
        {{"--utf16-input"}, [] { return settings.inputMode == INPUT_UTF16BE; }, "--utf16-input"},
        {{"--no-cp932"},
         [] { return !settings.cp932Input && !settings.cp932Inverse && !settings.msUcsMap; },
         "--no-cp932"},
        {{"--no-cp932", "--cp932"},
         [] { return settings.cp932Input && settings.cp932Inverse && settings.msUcsMap; },
         "--cp932"},
        {{"--no-cp932", "--cp932inv"},
         [] { return settings.cp932Inverse && !settings.cp932Input; },
         "--cp932inv"},
        {{"--x0212", "--ms-ucs-map"},
         [] { return settings.x0212Enabled && settings.msUcsMap; },
         "--x0212 --ms-ucs-map"},
        {{"--overwrite"},
         [] { return settings.outputToFile && settings.overwriteInPlace; },
         "--overwrite"},
        {{"--cap-input", "--url-input", "--numchar-input", "--no-output", "--debug"},
         [] {
             return settings.capInput && settings.urlInput && settings.numcharInput &&
                    settings.noOutput && settings.debugReport;
         },
         "direct settings"},
        {{"--prefix"}, [] { return prefixOf('=') == 0; }, "--prefix without ="},
        {{"--Mime", "--mim", "--mimex"},
         [] { return settings.mimeEncode == 0; },
         "no inexact match"},
        {{"--prefix=\\^+"},
         [] { return prefixOf('^') == '\\' && prefixOf('+') == '\\' && prefixOf('\\') == 0; },
         "--prefix= marks the characters after the escape"},
        {{"--prefix=\\a b"},
         [] { return prefixOf('a') == '\\' && prefixOf('b') == 0; },
         "a space ends the prefix list"},
        {{"--prefix= ab"}, [] { return prefixOf('a') == 0; }, "an escape outside 0x21-0x7F"},
    };
    for (const auto &c : cases) {
        parseAll(c.args);
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

// Their text goes to standard output (the driver's tests read it).
TEST(OptionParser, VersionUsageAndCodeListEndTheProcess) {
    for (const char *option : {"-V", "--help", "--list"}) {
        ucv::resetProgramState();
        EXPECT_EXIT(ucv::parseOption(option), testing::ExitedWithCode(0), "") << option;
    }
}

TEST(OptionParser, UnknownLongNameIsRecordedWithItsArgument) {
    // The recorded pointers point into the arguments, which must outlive them.
    for (const char *argument : {"--utf-8", "--prefix", "-j-mimex", "--output", "--lis"}) {
        const std::vector<std::string> args = {"-e", argument, "-s"};
        parseAll(args);
        EXPECT_STREQ(ucv::optionState.unknownOption, argument);
    }
    const std::vector<std::string> args = {"-e", "--output=a b", "-yk"};
    parseAll(args);
    EXPECT_EQ(ucv::optionState.unknownOption, nullptr) << "unknown letters are skipped";
    EXPECT_STREQ(ucv::optionState.outputName, "a b");
}

} // namespace
