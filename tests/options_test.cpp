// The option parser's effect on Options, including its quirks: argument
// characters that are missing are read as letters, bit-mask options
// accumulate, and long names match only exactly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "engine/engine.h"
#include "front/front.h"
#include "support/parsed_options.h"

namespace {

using ucv::Options;

// One parse to check: args go to the parser in order, and holds looks at the Options that come
// out. Some of the checks read the global optionState as well, so a check has to run before the
// next parse. what is the text shown on failure, as the lambda itself yields just true or false.
struct OptionCase {
    std::vector<std::string> args;
    std::function<bool(const Options &)> holds;
    const char *what;
};

// The escape byte the option set for a character, indexed as a byte.
int prefixOf(const Options &o, char c) {
    // char may be signed, so without the cast a byte above 0x7F could become a negative index.
    return o.prefixTable[static_cast<unsigned char>(c)];
}

// A letter whose argument is missing keeps a default and leaves the next character to be read as a
// letter. In -Lx, x is no line-end argument, so lineEnd stays 0 and x then sets x0201Mode to 0; in
// -iJ, kanjiIntro is 'B' and J selects INPUT_JIS. Within one argument a space skips ahead to the
// next -, so "-j word -e" ends with encodeEuc, from the e.
TEST(OptionParser, OptionsFromArguments) {
    using namespace ucv;
    // The untouched defaults, for the cases that expect an option to change nothing.
    const Options d{};
    // The fold cases pin the accepted range: 511 is kept as a width, while 512, 0 and a number too
    // long for an int fall back to 60. The part after the dash is the margin, so -f40-5 gives 40
    // and 5. Plain -f has a margin of 10, but -f72-, with a dash and no digits after it, gives 0.
    const std::vector<OptionCase> cases = {
        {{"-"},
         [&](const Options &o) { return o.inputMode == d.inputMode && o.encoder == encodeJis; },
         "a lone - changes nothing"},
        {{"--", "-e"},
         [](const Options &o) { return o.encoder == encodeJis && optionState.optionsEnded; },
         "-- ends option parsing"},
        {{"-Lx"},
         [](const Options &o) { return o.lineEnd == 0 && o.x0201Mode == 0; },
         "L without argument, then x"},
        {{"-iJ"},
         [](const Options &o) { return o.kanjiIntro == 'B' && o.inputMode == INPUT_JIS; },
         "i without argument, then J"},
        {{"-i@", "-oJ"},
         [](const Options &o) { return o.kanjiIntro == '@' && o.asciiIntro == 'J'; },
         "designation letters"},
        {{"-w"}, [](const Options &o) { return o.encoder == encodeUtf8 && o.utfBom == 0; }, "-w"},
        {{"-w8"}, [](const Options &o) { return o.encoder == encodeUtf8 && o.utfBom == 2; }, "-w8"},
        {{"-w80"}, [](const Options &o) { return o.utfBom == 1; }, "-w80"},
        {{"-w16L0"},
         [](const Options &o) {
             // utfBom is 0 for -w and -w16, 2 once 8, L or B follows, and 1 when a 0 comes after
             // that. Here L selects little-endian output and the 0 makes utfBom 1. The next case
             // shows that B sets utfBom but leaves utf16OutLittle at the 1 from an earlier -w16L.
             return o.encoder == encodeUtf16 && o.utf16OutLittle == 1 && o.utfBom == 1;
         },
         "-w16L0"},
        {{"-w16L", "-w16B"},
         [](const Options &o) { return o.utf16OutLittle == 1 && o.utfBom == 2; },
         "B does not clear little-endian"},
        {{"-w16"},
         [](const Options &o) { return o.encoder == encodeUtf16 && o.utfBom == 0; },
         "-w16"},
        {{"-w1"},
         [](const Options &o) { return o.encoder == encodeUtf8; },
         "a 1 without 6 is a letter"},
        {{"-W"}, [](const Options &o) { return o.inputMode == INPUT_UTF8; }, "-W"},
        {{"-W16L"},
         [](const Options &o) {
             // The byte order is kept in two fields, and both have to name the same one.
             return o.inputMode == INPUT_UTF16LE && o.utf16InOrder == INPUT_UTF16LE;
         },
         "-W16L"},
        {{"-W16B"},
         [](const Options &o) {
             return o.inputMode == INPUT_UTF16BE && o.utf16InOrder == INPUT_UTF16BE;
         },
         "-W16B"},
        {{"-l"},
         [](const Options &o) { return o.latin1 == 1 && o.inputMode == INPUT_LATIN1; },
         "-l"},
        {{"-S"}, [](const Options &o) { return o.inputMode == INPUT_SJIS; }, "-S"},
        {{"-f"},
         [](const Options &o) { return o.foldEnabled && o.foldWidth == 60 && o.foldMargin == 10; },
         "-f alone"},
        {{"-f40-5"},
         [](const Options &o) { return o.foldWidth == 40 && o.foldMargin == 5; },
         "-f40-5"},
        {{"-f0-3"},
         [](const Options &o) { return o.foldWidth == 60 && o.foldMargin == 3; },
         "-f0-3"},
        {{"-f512"}, [](const Options &o) { return o.foldWidth == 60; }, "-f512"},
        {{"-f511"}, [](const Options &o) { return o.foldWidth == 511; }, "-f511"},
        {{"-f72-"},
         [](const Options &o) { return o.foldWidth == 72 && o.foldMargin == 0; },
         "-f72-"},
        {{"-f99999999999999999999"},
         [](const Options &o) { return o.foldWidth == 60; },
         "a huge width"},
        {{"-F30"},
         [](const Options &o) { return o.foldKeepNewlines && o.foldWidth == 30; },
         "-F30"},
        {{"-Z13"},
         [](const Options &o) { return o.alphaMode == 2; },
         "-Z13: bit 1, then 3 is skipped"},
        {{"-Z", "-Z0", "-Z3"},
         [](const Options &o) { return o.alphaMode == (1 | 8); },
         "Z accumulates"},
        {{"-B", "-B2"}, [](const Options &o) { return o.brokenInput == (1 | 4); }, "B accumulates"},
        {{"-h3", "-h1"}, [](const Options &o) { return o.kanaCase == 3; }, "-h3 -h1"},
        {{"-h0"}, [](const Options &o) { return o.kanaCase == 0; }, "-h0 consumes its digit"},
        {{"-h"}, [](const Options &o) { return o.kanaCase == 1; }, "-h alone"},
        {{"-mB"},
         [](const Options &o) { return o.mimeDecodeMethod == 'B' && o.mimeFixed == 7; },
         "-mB"},
        {{"-mN"}, [](const Options &o) { return o.mimeDecode == 1; }, "-mN"},
        {{"-m0"}, [](const Options &o) { return o.mimeDecode == 0; }, "-m0"},
        {{"-MQ"},
         [](const Options &o) {
             return o.mimeEncodeMethod == 'Q' && o.mimeEncode == MIME_ENCODE_BODY;
         },
         "-MQ"},
        {{"-M"},
         [](const Options &o) { return o.mimeEncode == 1 && o.mimeEncodeMethod == 0; },
         "-M"},
        {{"-Lw"}, [](const Options &o) { return o.lineEnd == 1; }, "-Lw"},
        {{"-Lm"}, [](const Options &o) { return o.lineEnd == 13; }, "-Lm"},
        {{"-d"}, [](const Options &o) { return o.lineEnd == 10; }, "-d"},
        {{"-c", "-L0"}, [](const Options &o) { return o.lineEnd == 0; }, "-L0"},
        {{"-uTtxIgrO"},
         [](const Options &o) {
             // None of these letters takes the next one as its argument, so eight options fit in
             // one group. binaryOutput and x0201Mode are the two that must end up off.
             return o.unbuffered && !o.binaryOutput && o.noConversion && !o.x0201Mode &&
                    o.iso2022Only && o.guessOnly && o.rotate && o.outputToFile;
         },
         "a group of plain letters"},
        {{"-akpyz"},
         [&](const Options &o) { return o.inputMode == 0 && o.encoder == encodeJis; },
         "letters without a meaning"},
        {{"-j -Z1"},
         [](const Options &o) { return o.alphaMode == 2; },
         "a space skips to the next -"},
        {{"-j word -e"},
         [](const Options &o) { return o.encoder == encodeEuc; },
         "the word after a space is skipped"},
        {{"-e word"},
         [](const Options &o) { return o.encoder == encodeEuc && o.inputMode == 0; },
         "a space without a further - ends the argument"},
        {{"-j-mime"},
         [](const Options &o) { return o.mimeEncode == 1; },
         "a long name after letters"},
        {{"-j-"},
         [](const Options &) { return optionState.optionsEnded == 1; },
         "-j- ends options"},
        {{"--mime"},
         [](const Options &o) { return o.encoder == encodeJis && o.mimeEncode == 1; },
         "--mime"},
        {{"--base64"},
         [](const Options &o) { return o.mimeEncodeMethod == 'B' && o.mimeEncode == 7; },
         "--base64"},
        {{"--mac"},
         [](const Options &o) { return o.encoder == encodeSjis && o.lineEnd == 13; },
         "--mac"},
        {{"--windows"},
         [](const Options &o) { return o.encoder == encodeSjis && o.lineEnd == 1; },
         "--windows"},
        {{"--unix"},
         [](const Options &o) { return o.encoder == encodeEuc && o.lineEnd == 10; },
         "--unix"},
        {{"--fj"},
         [&](const Options &o) { return o.encoder == encodeJis && o.mimeDecode == d.mimeDecode; },
         "--fj ends in a bare m"},
        {{"--katakana-hiragana"},
         [](const Options &o) { return o.kanaCase == 3; },
         "--katakana-hiragana"},
        {{"--utf16"},
         [](const Options &o) { return o.encoder == encodeUtf16 && o.utfBom == 0; },
         "--utf16"},
        {{"--utf16-input"},
         [](const Options &o) { return o.inputMode == INPUT_UTF16BE; },
         "--utf16-input"},
        {{"--no-cp932"},
         [](const Options &o) { return !o.cp932Input && !o.cp932Inverse && !o.msUcsMap; },
         "--no-cp932"},
        {{"--no-cp932", "--cp932"},
         [](const Options &o) { return o.cp932Input && o.cp932Inverse && o.msUcsMap; },
         "--cp932"},
        {{"--no-cp932", "--cp932inv"},
         [](const Options &o) { return o.cp932Inverse && !o.cp932Input; },
         "--cp932inv"},
        {{"--x0212", "--ms-ucs-map"},
         [](const Options &o) { return o.x0212Enabled && o.msUcsMap; },
         "--x0212 --ms-ucs-map"},
        {{"--overwrite"},
         [](const Options &o) { return o.outputToFile && o.overwriteInPlace; },
         "--overwrite"},
        {{"--cap-input", "--url-input", "--numchar-input", "--no-output", "--debug"},
         [](const Options &o) {
             return o.capInput && o.urlInput && o.numcharInput && o.noOutput && o.debugReport;
         },
         "direct settings"},
        {{"--prefix"},
         [](const Options &o) { return prefixOf(o, '=') == 0; },
         "--prefix without ="},
        {{"--Mime", "--mim", "--mimex"},
         [](const Options &o) { return o.mimeEncode == 0; },
         "no inexact match"},
        {{"--prefix=\\^+"},
         [](const Options &o) {
             // The C++ literal stands for --prefix=\^+ in the argument. The first character after
             // the = is the escape, and the ones that follow get it as their entry in prefixTable;
             // the escape itself stays unmarked. In the cases below, a space ends the list, so b
             // in "\a b" stays 0, and a space as the escape marks nothing because 0x20 lies
             // outside the accepted range.
             return prefixOf(o, '^') == '\\' && prefixOf(o, '+') == '\\' && prefixOf(o, '\\') == 0;
         },
         "--prefix= marks the characters after the escape"},
        {{"--prefix=\\a b"},
         [](const Options &o) { return prefixOf(o, 'a') == '\\' && prefixOf(o, 'b') == 0; },
         "a space ends the prefix list"},
        {{"--prefix= ab"},
         [](const Options &o) { return prefixOf(o, 'a') == 0; },
         "an escape outside 0x21-0x7F"},
    };
    // A case with several arguments feeds them to one parse, which is how accumulation shows. For
    // -Z and -B the digit is a bit number: -Z and -Z0 both set 1 and -Z3 sets 8, so the three
    // together give 9. -h3 followed by -h1 stays at 3, where a plain assignment would leave 1.
    for (const auto &c : cases)
        EXPECT_TRUE(c.holds(ucvtest::parsedOptions(c.args))) << c.what;
}

// Their text goes to standard output (the driver's tests read it).
TEST(OptionParser, VersionUsageAndCodeListEndTheProcess) {
    for (const char *option : {"-V", "--help", "--list"}) {
        // EXPECT_EXIT runs the call in a child process, so the exit inside parseOption ends just
        // that child. The global state is reset first so that nothing left by an earlier parse,
        // such as optionsEnded, can change how the option is read.
        ucv::resetProgramState();
        Options options;
        EXPECT_EXIT(ucv::parseOption(options, option), testing::ExitedWithCode(0), "") << option;
    }
}

TEST(OptionParser, UnknownLongNameIsRecordedWithItsArgument) {
    // The recorded pointers point into the arguments, which must outlive them.
    for (const char *argument : {"--utf-8", "--prefix", "-j-mimex", "--output", "--lis"}) {
        // Options stand on both sides of the unknown name, yet the whole argument must be
        // recorded, with its dashes and the letters ahead of the name: -j-mimex, not mimex. A
        // shortened name such as --lis is unknown too, and so are --prefix and --output without
        // their =.
        const std::vector<std::string> args = {"-e", argument, "-s"};
        ucvtest::parsedOptions(args);
        EXPECT_STREQ(ucv::optionState.unknownOption, argument);
    }
    const std::vector<std::string> args = {"-e", "--output=a b", "-yk"};
    ucvtest::parsedOptions(args);
    // The loop above left a name recorded, so null here also depends on parsedOptions starting
    // from a fresh state.
    EXPECT_EQ(ucv::optionState.unknownOption, nullptr) << "unknown letters are skipped";
    // The space belongs to the file name here, unlike in --prefix= or a group of letters, where it
    // ends the part being read.
    EXPECT_STREQ(ucv::optionState.outputName, "a b");
}

} // namespace
