// Detection's machines stop once the code is settled and nothing can
// reopen detection for the rest of the input, or else until an encoded
// word or an escape sequence may begin or the encoder reopens detection,
// where they catch up by reading the input again. That must change no output: every
// conversion here runs once as the command does and once with the
// machines kept running to the end, and both must give the same bytes,
// report the same losses and name the same code; and machines that caught
// up must hold exactly the records of those that ran.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/capture_sink.h"
#include "support/generated_text.h"
#include "support/lane_option_sets.h"
#include "support/parsed_options.h"

namespace {

using namespace ucv;
using namespace ucvtest::generated;

struct Result {
    std::string output;
    std::string report; // what the command and the library read after the input
    bool retired;       // for good, or waiting to catch up at the end
    bool forGood;       // retired with no way to catch up: the records stay as they were
    int catchUps;       // in the input, and at its end where the machines were waiting
    std::string records;
};

// Every field a machine moves.
std::string recordsOf(const DetectState &d) {
    std::ostringstream text;
    for (const CodeStatus &r : d.codeStatusTable) {
        text << r.stat << ' ' << r.score << ' ' << r.count << ' ' << r.buf[0] << ' ' << r.buf[1]
             << ' ' << r.buf[2] << ' ' << r.bomState << ' ' << r.evidence << ' ' << r.ss2Pair;
        for (const Utf16Order &o : r.orders)
            text << ' ' << o.typical << ' ' << o.ascii << ' ' << o.kanji << ' ' << o.kanjiRun << ' '
                 << o.other << ' ' << o.failed << ' ' << o.highSurrogate;
        text << '\n';
    }
    return text.str();
}

Result convert(const std::vector<std::string> &options, const std::string &input, std::size_t chunk,
               bool retire) {
    const auto cv = ucvtest::converterFor(options);
    cv->engine->detect.retireWhenSettled = retire;
    const ucvtest::Capture out = ucvtest::convertCaptured(*cv, input, chunk);
    const LossState &loss = cv->engine->loss;
    std::ostringstream report;
    report << guessResult(*cv) << " lost " << loss.unwritable << ' ' << loss.firstLead << ' '
           << loss.firstTrail << ' ' << loss.firstLine << ' ' << loss.firstColumn << " ill-formed "
           << loss.illFormed << ' ' << loss.firstIllFormedOffset << " nul " << cv->position.nulSeen;
    DetectState &d = cv->engine->detect;
    const bool retired = d.machinesRetired, forGood = retired && d.replayFrom < 0;
    // Reopening detection, as a pair the encoder cannot write does, brings
    // resting machines up to date first (the input is still in reach).
    setInputCode(*cv, Settle::UNDECIDED, nullptr);
    return Result{out.bytes, report.str(), retired, forGood, d.catchUps, recordsOf(d)};
}

std::string label(const std::vector<std::string> &options, const std::string &what) {
    std::string text = what;
    for (const std::string &o : options)
        text += " " + o;
    return text;
}

TEST(DetectRetirement, OnlyWhereNothingCanReopenDetection) {
    const std::string euc = generate(Code::Euc, 3000, 1, 0);
    const std::string utf16 = generate(Code::Utf16Le, 3000, 1, 0); // no mark
    struct Case {
        std::vector<std::string> options;
        bool retires;
        const std::string *text = nullptr; // EUC-JP by default
    } cases[] = {
        {{"-w"}, true, &utf16},             // UTF-16 is read unit by unit: no word, no line end
        {{"-s"}, false, &utf16},            // but a pair Shift_JIS cannot write reopens it
        {{"-m0", "-w"}, true},              // EUC-JP without MIME decoding
        {{"-m0", "-j"}, true},              // to ISO-2022-JP
        {{"-m0", "-w16L"}, true},           // to UTF-16
        {{"-w"}, true},                     // until an encoded word may begin
        {{"-m0", "-s"}, true},              // or a pair Shift_JIS cannot write comes
        {{"-m0", "-e"}, true},              // or one EUC-JP cannot
        {{"--numchar-input", "-w"}, false}, // not where a decoder reads in front of the loop
        {{"-m0", "-B2", "-w"}, false},      // nor where each line end reopens it
        {{"-m0", "-E", "-w"}, false},       // forced: nothing to retire
    };
    for (const Case &c : cases)
        EXPECT_EQ(convert(c.options, c.text ? *c.text : euc, 0, true).retired, c.retires)
            << label(c.options, "");
}

// Text that settles early and then does what would move the machines:
// another code's bytes, ill-formed bytes, encoded words, UTF-16 marks and
// units, line ends, controls.
std::vector<std::string> inputs() {
    std::vector<std::string> texts;
    unsigned seed = 11;
    for (Code code : allCodes) {
        texts.push_back(generate(code, 6000, seed++, 5));
        texts.push_back(generate(code, 6000, seed++, 60));
    }
    for (Code first : {Code::Euc, Code::Sjis, Code::Utf8})
        for (Code then : allCodes) {
            if (then == first) continue;
            std::string text = generate(first, 3000, seed++, 2);
            text += generate(then, 3000, seed++, 20);
            texts.push_back(text);
        }
    return texts;
}

TEST(DetectRetirement, SameOutputAsWithTheMachinesRunning) {
    const std::vector<std::string> texts = inputs();
    // Each set as it is, and without MIME decoding, under which most retire.
    std::vector<std::vector<std::string>> sets;
    for (const std::vector<std::string> &options : ucvtest::laneOptionSets) {
        sets.push_back(options);
        sets.push_back(options);
        sets.back().push_back("-m0");
    }
    int retired = 0, caughtUp = 0;
    for (const std::vector<std::string> &options : sets)
        for (std::size_t t = 0; t < texts.size(); ++t)
            for (std::size_t chunk : {std::size_t{0}, std::size_t{7}}) {
                const Result fast = convert(options, texts[t], chunk, true);
                const Result full = convert(options, texts[t], chunk, false);
                const std::string what =
                    label(options, "text " + std::to_string(t) + " chunk " + std::to_string(chunk));
                ASSERT_TRUE(fast.output == full.output) << what;
                ASSERT_EQ(fast.report, full.report) << what;
                retired += fast.retired;
                if (fast.forGood) continue;
                ASSERT_EQ(fast.records, full.records) << what;
                caughtUp += fast.catchUps;
            }
    // The comparison means something only where the machines did stop,
    // and did catch up.
    EXPECT_GT(retired, 1000);
    EXPECT_GT(caughtUp, 1000);
}

} // namespace
