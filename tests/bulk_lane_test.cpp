// The bulk lane against the per-character path: the same input under the
// same options, once with the lane and once without, must give the same
// output bytes, written in the same pieces (so the same flush points), and
// leave the detection machines, the loop and the filters in the same state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "codes/codes.h"
#include "engine/engine.h"
#include "filters/filters.h"
#include "io/io.h"
#include "support/capture_sink.h"
#include "support/generated_text.h"
#include "support/lane_option_sets.h"
#include "support/parsed_options.h"

namespace {

using namespace ucv;
using namespace ucvtest::generated;

struct Outcome {
    std::string output;
    std::vector<std::size_t> writes;
    std::string state;
    bool utf16 = false; // read as UTF-16 at the end
};

// Everything a later input or the report could see.
std::string stateDump(const Converter &cv) {
    std::ostringstream s;
    const DetectState &d = cv.engine->detect;
    s << "settled " << static_cast<int>(d.inputSettled) << " name " << d.inputCodeName << " set "
      << d.codeNameSet << " changed " << d.codeNameChanged << '\n';
    for (const CodeStatus &r : d.codeStatusTable)
        s << r.name << ' ' << r.stat << ' ' << r.score << ' ' << r.count << ' ' << r.buf[0] << ' '
          << r.buf[1] << ' ' << r.buf[2] << ' ' << r.bomState << ' ' << r.evidence << ' '
          << r.ss2Pair << '\n';
    const LoopState &l = cv.loop;
    s << "loop " << l.inputShift << ' ' << l.kanaShift << ' ' << l.outputMode << '\n';
    const FilterState &f = *cv.filters;
    s << "filters " << f.pendingCr << ' ' << f.foldColumn << ' ' << f.foldPrev << ' ' << f.kanaHeld
      << ' ' << f.heldKana << '\n';
    s << "order " << cv.run.utf16InOrder << " bom " << cv.run.utfBom << " mime "
      << cv.run.mimeDecodeMethod << " push " << cv.pipeline.pushBackDepth << '\n';
    // What was lost, with the first places, and where the text stands.
    const LossState &loss = cv.engine->loss;
    const TextPosition &t = cv.position;
    s << "lost " << loss.unwritable << ' ' << loss.firstLead << ' ' << loss.firstTrail << ' '
      << loss.firstLine << ' ' << loss.firstColumn << " ill-formed " << loss.illFormed << ' '
      << loss.firstIllFormedOffset << " at " << t.line << ' ' << t.column << ' ' << t.nulSeen
      << '\n';
    return s.str();
}

// How the input is converted: by the per-character path alone, or with
// the lane copying ASCII runs with vectors (where the build has them) or
// with its portable copy.
enum class Path { Reference, Vector, Portable };

Outcome convert(const std::vector<std::string> &options, const std::string &input,
                std::size_t chunk, Path path, UnitPath unitPath = UnitPath::ASCII_CHOSEN) {
    const auto cv = ucvtest::converterFor(options);
    cv->engine->lane.enabled = path != Path::Reference;
    cv->engine->lane.runCopy =
        path == Path::Vector ? BulkLaneState::RunCopy::VECTOR : BulkLaneState::RunCopy::PORTABLE;
    cv->engine->lane.unitPath = unitPath;
    ucvtest::Capture out = ucvtest::convertCaptured(*cv, input, chunk);
    return Outcome{out.bytes, out.writes, stateDump(*cv),
                   cv->pipeline.decoderKind == DecoderKind::UTF16};
}

void expectSame(const std::vector<std::string> &options, const std::string &input,
                std::size_t chunk, const std::string &what) {
    const Outcome reference = convert(options, input, chunk, Path::Reference);
    std::string label = what + " chunk " + std::to_string(chunk) + " options";
    for (const std::string &o : options)
        label += " " + o;
    // The byte codes go through the lane with either copy of ASCII runs.
    // UTF-16 goes through the lane every way it can: as it chooses, unit by
    // unit, in blocks of cells (the path without SSE2), and with ASCII
    // narrowed wherever it may be.
    static const char *const paths[] = {" (units)", " (cells)", " (ASCII always)", ""};
    for (UnitPath unitPath :
         {UnitPath::ASCII_CHOSEN, UnitPath::UNITS, UnitPath::CELLS, UnitPath::ASCII_ALWAYS}) {
        bool utf16 = false;
        for (Path path : {Path::Vector, Path::Portable}) {
            const Outcome fast = convert(options, input, chunk, path, unitPath);
            const std::string how = label + paths[static_cast<int>(unitPath)] +
                                    (path == Path::Vector ? " (vector runs)" : " (word runs)");
            ASSERT_EQ(fast.output.size(), reference.output.size()) << how;
            ASSERT_TRUE(fast.output == reference.output) << how;
            EXPECT_EQ(fast.writes, reference.writes) << how;
            EXPECT_EQ(fast.state, reference.state) << how;
            utf16 = fast.utf16;
            if (utf16) break; // the copy of ASCII runs is the byte codes' alone
        }
        if (!utf16) break;
    }
}

// The option sets every differential test here runs under.
const std::vector<std::vector<std::string>> &optionSets = ucvtest::laneOptionSets;

// Mostly plain text, so that the lane runs long stretches and the buffers
// fill and flush; then dense stops.
TEST(BulkLane, SameAsPerCharacterPathOnGeneratedText) {
    unsigned seed = 1;
    for (Code code : allCodes) {
        for (int specials : {5, 150}) {
            const std::string input = generate(code, 40000, seed++, specials);
            for (const auto &options : optionSets)
                expectSame(options, input, 0,
                           std::string(codeName(code)) + " specials " + std::to_string(specials));
        }
    }
}

// Reads that end anywhere: a pipe handing one byte, a few, or a buffer at
// a time; the lane must stop at the end of what a read gave.
TEST(BulkLane, SameAcrossReadBoundaries) {
    unsigned seed = 100;
    for (Code code : allCodes) {
        const std::string input = generate(code, 9000, seed++, 40);
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                  std::size_t{IO_BUFFER_SIZE}})
            for (const auto &options : optionSets)
                expectSame(options, input, chunk, codeName(code));
    }
}

// The UTF-16 loop's line ends are counted after each call with AVX2 where
// the processor has it, else with SSE2: both give the same place.
TEST(BulkLane, SameLineCountWithEitherVectorWidth) {
    unsigned seed = 300;
    for (Code code : {Code::Utf16Le, Code::Utf16Be}) {
        const std::string input = generate(code, 40000, seed++, 40);
        for (const auto &options : optionSets) {
            std::string states[2];
            for (bool wide : {true, false}) {
                const auto cv = ucvtest::converterFor(options);
                cv->engine->lane.wideVectors = wide;
                ucvtest::convertCaptured(*cv, input);
                states[wide] = stateDump(*cv);
            }
            EXPECT_EQ(states[true], states[false]) << codeName(code);
        }
    }
}

// Plain text only, long enough for several output buffers, with the
// characters placed so that every position relative to a buffer's end
// comes up.
TEST(BulkLane, SameAtOutputBufferBoundaries) {
    for (int shift = 0; shift < 6; ++shift) {
        std::string euc(static_cast<std::size_t>(shift), 'a');
        for (int i = 0; euc.size() < 3 * IO_BUFFER_SIZE + 100; ++i) {
            appendJis(euc, Code::Euc, 0x30 + i % 0x45, 0x21 + i % 94);
            if (i % 13 == 0) euc += "abc";
        }
        for (const auto &options : optionSets)
            expectSame(options, euc, 0, "EUC-JP shift " + std::to_string(shift));
    }
}

// Every single byte at every place of an eight-byte word, behind plain
// ASCII and in front of it, so that the word-at-a-time copy meets each.
TEST(BulkLane, SameForEveryByteInAsciiRuns) {
    std::string ascii;
    for (int b = 0; b < 0x100; ++b)
        for (int offset = 0; offset < 9; ++offset)
            ascii += std::string("abcdefgh", static_cast<std::size_t>(offset)) +
                     static_cast<char>(b) + "ijklmnopqrstuvwx ";
    // ASCII alone settles no code: each set also with one forced.
    for (const auto &options : optionSets) {
        expectSame(options, ascii, 0, "ASCII runs");
        std::vector<std::string> forced{"-E"};
        forced.insert(forced.end(), options.begin(), options.end());
        expectSame(forced, ascii, 0, "ASCII runs");
    }
}

// UTF-16 goes through the lane eight units at a time, and ASCII sixteen at
// a time after them: runs of plain units (ASCII, Latin letters of two
// UTF-8 bytes, kana, kanji) around the block's length, and runs of ASCII
// long enough for the ASCII rounds, with, at each place, a unit a block
// must stop at (a stop of the lane, a control some stage wants, a
// character a filter changes, half-width katakana and marks, a byte-order
// mark, a user-area unit, a surrogate pair or a lone one), read whole and
// in pieces that split units; and plain text over several output buffers,
// shifted so that a block meets every place before a buffer's end.
TEST(BulkLane, SameAroundUtf16UnitBlocks) {
    constexpr int PLAIN_UNITS = 8;
    const int plain[PLAIN_UNITS] = {'a', 0xE9, 0x3042, 0x4E00, 'Z', 0x30AB, 0x6F22, ' '};
    const int stops[] = {0x00, 0x09,   0x0A,   0x0D,   0x1B,   '=',    0x7F,   0x80,   0xA7,
                         0xFF, 0x3000, 0xFF21, 0xFF76, 0xFF9E, 0xFEFF, 0xE000, 0xDC00, 0xD83D};
    const int asciiStops[] = {0x00, 0x09, 0x0A,  0x0D,   '=',    0x7F,
                              0x80, 0xFF, 0x100, 0x3042, 0xFF76, 0xD83D};
    std::vector<std::vector<std::string>> sets;
    for (const char *order : {"-W16L", "-W16B"})
        for (const auto &options : optionSets) {
            std::vector<std::string> forced{order};
            forced.insert(forced.end(), options.begin(), options.end());
            sets.push_back(forced);
        }
    for (Code code : {Code::Utf16Le, Code::Utf16Be}) {
        int k = 0;
        const auto run = [&](std::string &input, bool ascii, int length, int at, int stop) {
            for (int i = 0; i < length; ++i, ++k) {
                if (i != at) {
                    appendUnit(input, code, ascii ? 'a' + k % 26 : plain[k % PLAIN_UNITS] + k % 5);
                } else {
                    appendUnit(input, code, stop);
                    if (stop == 0xD83D) appendUnit(input, code, 0xDE00);
                }
            }
        };
        std::string mixed, ascii;
        for (int length : {1, 7, 8, 9, 16, 17}) {
            run(mixed, false, length, -1, 0);
            for (int stop : stops)
                for (int at = 0; at < length; ++at)
                    run(mixed, false, length, at, stop);
        }
        for (int length : {24, 40})
            for (int stop : asciiStops)
                for (int at = 0; at < length; ++at) {
                    run(ascii, true, length, at, stop);
                    appendUnit(ascii, code, 0x4E00 + at);
                }
        const char *const order = code == Code::Utf16Le ? "-W16L" : "-W16B";
        for (const auto &options : sets) {
            if (options[0] != order) continue;
            for (std::size_t chunk : {std::size_t{0}, std::size_t{7}})
                expectSame(options, mixed, chunk, codeName(code));
            expectSame(options, ascii, 0, "ASCII " + std::string(codeName(code)));
        }
        for (int shift = 0; shift < 3; ++shift) {
            std::string text;
            for (int i = 0; i < shift; ++i)
                appendUnit(text, code, 0xE9);
            for (int i = 0; text.size() < 4 * IO_BUFFER_SIZE; ++i)
                appendUnit(text, code, i % 64 < 40 ? 'a' + i % 26 : plain[i % PLAIN_UNITS]);
            for (const auto &options : sets)
                if (options[0] == order)
                    expectSame(options, text, 0, "plain " + std::string(codeName(code)));
        }
    }
}

// The lane really runs where it should: with forced and detected codes,
// with and without the width filter.
TEST(BulkLane, TakesPlainTextUnderCommonSettings) {
    const std::string euc = generate(Code::Euc, 20000, 3, 0);
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"-E", "-x", "-w"}, {"-E", "-w"}, {"-x", "-w"}, {"-w"}}) {
        const auto cv = ucvtest::converterFor(options);
        ucvtest::convertCaptured(*cv, euc);
        EXPECT_GT(cv->engine->lane.bytesTaken, euc.size() / 2)
            << options[0] << ' ' << options.back();
    }
}

// The lane copies ASCII runs with vectors in text mostly of ASCII, and
// word by word in text mostly of bytes from 0x80 up, where the runs are
// short; it tells which from what it took.
TEST(BulkLane, ChoosesTheCopyOfAsciiRunsByTheText) {
    std::string dense, sparse;
    for (int i = 0; dense.size() < 4 * IO_BUFFER_SIZE; ++i) {
        appendJis(dense, Code::Euc, 0x30 + i % 0x1F, 0x21 + i % 94); // level 1 kanji
        if (i % 7 == 0) dense += " /";
    }
    for (int i = 0; sparse.size() < 4 * IO_BUFFER_SIZE; ++i) {
        sparse += "plain words, line " + std::to_string(i) + "\n";
        if (i % 3 == 0) appendJis(sparse, Code::Euc, 0x30 + i % 0x1F, 0x21 + i % 94);
    }
    for (const auto &[text, isDense] : {std::pair{dense, true}, std::pair{sparse, false}}) {
        const auto cv = ucvtest::converterFor({"-E", "-x", "-w"});
        ucvtest::convertCaptured(*cv, text);
        EXPECT_EQ(cv->engine->lane.denseText, isDense);
        EXPECT_GT(cv->engine->lane.bytesTaken, text.size() * 9 / 10);
    }
}

// Under MIME decoding, "=" that opens no encoded word is plain text to the
// lane too: logs and query strings are full of them.
TEST(BulkLane, TakesEqualsSignsThatOpenNoWord) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "id=" + std::to_string(i) + " status=200 a==b\n";
    const std::string word = "=?ISO-2022-JP?B?GyRCJEQbKEI=?=\n";
    const struct {
        std::vector<std::string> options;
        std::string wordOut;
    } cases[] = {
        {{"-E", "-w"}, "\xe3\x81\xa4\n"},
        {{"-w"}, "\xe3\x81\xa4\n"},
        {{"-E", "-m0", "-w"}, word},
    };
    for (const auto &c : cases) {
        const auto cv = ucvtest::converterFor(c.options);
        const ucvtest::Capture out = ucvtest::convertCaptured(*cv, text + word + text);
        EXPECT_GT(cv->engine->lane.bytesTaken, 2 * text.size() - 100) << c.options.size();
        EXPECT_TRUE(out.bytes == text + c.wordOut + text) << c.options.size();
    }
}

// Detection settles inside a long text and the lane then runs with the
// machines live; the end state must match byte for byte of the dump.
TEST(BulkLane, SameDetectionStateWhenSettledLate) {
    for (Code code : {Code::Euc, Code::Sjis, Code::Utf8}) {
        // Bytes EUC-JP and Shift_JIS both accept first, then text only one takes.
        std::string input = "\xe0\xa1\xe0\xa1 ascii ";
        input += generate(code, 30000, 7, 10);
        for (const auto &options : optionSets)
            expectSame(options, input, 0, std::string("late ") + codeName(code));
    }
}

// Undecided input: the lane takes ASCII runs while no ASCII byte would move
// detection, and detection then meets what follows exactly as the
// per-character path has it. Log-like ASCII, long enough to cross the input
// buffer, in front of (and between) whatever may settle or fail the code.
std::string logLines(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < size)
        out += "2026-12-25 03:00:" + std::to_string(random() % 60) + " host ucv[" +
               std::to_string(random() % 100000) + "]: queue item " + std::to_string(random()) +
               " done\t(ok)\n";
    return out;
}

std::vector<std::pair<std::string, std::string>> undecidedTails() {
    std::string euc, sjis, utf8, utf16le, utf16be;
    for (int i = 0; i < 40; ++i) {
        appendJis(euc, Code::Euc, 0x30 + i % 0x40, 0x21 + i % 94);
        appendJis(sjis, Code::Sjis, 0x30 + i % 0x40, 0x21 + i % 94);
        appendJis(utf8, Code::Utf8, 0x30 + i % 0x40, 0x21 + i % 94);
        appendJis(utf16le, Code::Utf16Le, 0x24, 0x21 + i % 80);
        appendJis(utf16be, Code::Utf16Be, 0x24, 0x21 + i % 80);
    }
    std::string binary;
    for (int b = 0; b < 0x100; ++b)
        binary += static_cast<char>((b * 37) & 0xFF);
    return {
        {"EUC-JP", euc},
        {"Shift_JIS", sjis},
        {"UTF-8", utf8},
        {"UTF-16LE without a mark", utf16le},
        {"UTF-16BE with a mark", "\xfe\xff" + utf16be},
        {"ISO-2022-JP", "\x1b$B0!0\"\x1b(B and \x1b$B$\"\x1b(J"},
        {"MIME words", "=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?= =?UTF-8?B?5pel5pys?="},
        {"EUC-JP katakana", "\x8e\xb1\x8e\xb2\x8e\xde"},
        {"Shift_JIS katakana", "\xb1\xb2\xb3\xde"},
        {"Shift_JIS pair 0x8E", "\x8e\xb1"},
        // UTF-8 fails; EUC-JP and Shift_JIS both take it, and ASCII follows.
        {"after a failed candidate", "\xa4\xa2\xa4\xa4"},
        // Every candidate fails and comes back at the next ASCII byte.
        {"after every candidate failed", "\xff\xfe\x80"},
        {"cut short", "\xe3\x81"},
        {"binary", binary},
    };
}

TEST(BulkLane, SameWhileTheCodeIsUndecided) {
    const std::string ascii = logLines(IO_BUFFER_SIZE + 3000, 11);
    std::vector<std::vector<std::string>> sets = optionSets;
    sets.push_back({"-g"});
    sets.push_back({"--debug", "-w"});
    sets.push_back({"-m0", "-w"});
    for (const auto &[what, tail] : undecidedTails()) {
        // The tail first, inside, and last; then ASCII again and a second
        // tail, which a code settled by the first may meet. The hold of 8-bit text ends at an
        // escape sequence, or when it is full: the lane then meets the machines as the tail left
        // them.
        const std::string full =
            "\xe0\xa1" + ascii.substr(0, HOLD_LIMIT - 2 - std::min<std::size_t>(tail.size(), 2000));
        for (const std::string &input :
             {tail + ascii, ascii + tail + ascii, ascii + tail, ascii + tail + ascii + tail,
              ascii + tail + "\x1b(B" + ascii + tail, full + tail + ascii + tail,
              full + tail + ascii.substr(0, 500) + tail}) {
            for (const auto &options : sets)
                expectSame(options, input, 0, what);
            for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{IO_BUFFER_SIZE}})
                expectSame({"-w"}, input, chunk, what);
        }
    }
}

// The lane really takes undecided ASCII: pure ASCII, and ASCII after
// bytes one candidate failed on.
TEST(BulkLane, TakesUndecidedAscii) {
    const std::string ascii = logLines(3 * IO_BUFFER_SIZE, 12);
    for (const std::string &input : {ascii, "\xa4\xa2" + ascii}) {
        const auto cv = ucvtest::converterFor({"-w"});
        ucvtest::convertCaptured(*cv, input);
        EXPECT_EQ(cv->engine->detect.inputSettled, Settle::UNDECIDED);
        EXPECT_GT(cv->engine->lane.bytesTaken, input.size() * 9 / 10);
    }
}

// The lane's detection of a span against feedDetect byte by byte, state
// dump against state dump after every span. The text is made of the
// characters the lane takes in the code in use, drawn at random so that
// the other machines meet everything: EUC-JP trails 0xFA-0xFC on which
// the Shift_JIS machine waits, bytes that fail it or the UTF-8 machine in
// the middle of a run, Shift_JIS trails below 0x80, runs of ASCII of every
// value after which failed machines come back and the decisive step starts
// everything over; UTF-16 live behind a byte-order mark too. Text-like
// spans are longer, with single ASCII values between the runs, as in
// running text, so that the span loops take many runs in a row.
std::string laneCharacter(Code code, std::mt19937 &random, bool textLike) {
    auto pick = [&random](int first, int last) {
        return first + static_cast<int>(random() % static_cast<unsigned>(last - first + 1));
    };
    std::string out;
    auto put = [&out](int b) { out += static_cast<char>(b); };
    if (textLike && pick(0, 3) == 0) {
        put(" .,\n"[pick(0, 3)]);
        return out;
    }
    if (!textLike && pick(0, 3) == 0) {
        for (int n = pick(1, 4); n > 0; --n)
            put(pick(0, 9) < 7 ? pick(0x20, 0x7E) : pick(0x00, 0x7F));
        return out;
    }
    switch (code) {
    case Code::Euc:
        if (pick(0, 9) == 0) {
            put(SS2);
            put(pick(0xA1, 0xDF));
        } else {
            put(pick(0xA1, 0xFE));
            put(pick(0, 3) == 0 ? pick(0xF9, 0xFE) : pick(0xA1, 0xFE));
        }
        break;
    case Code::Sjis:
        if (pick(0, 4) == 0) {
            put(pick(0xA1, 0xDF));
        } else if (pick(0, 7) == 0) {
            // What EUC-JP reads as a half-width katakana.
            put(SS2);
            put(pick(0xA1, 0xDF));
        } else {
            put(pick(0, 1) ? pick(0x81, 0x9F) : pick(0xE0, 0xEF));
            const int trail = pick(0x40, 0xFB);
            put(trail < 0x7F ? trail : trail + 1);
        }
        break;
    default: {
        int u;
        do
            u = pick(0, 1) ? pick(0x80, 0x7FF) : pick(0x800, 0xFFFF);
        while (inRange(u, 0xD800, 0xDFFF) || u == 0xFEFF);
        appendUtf8(out, u);
        break;
    }
    }
    return out;
}

// What comes before the spans (UTF-16 live behind a mark), and the kind
// of text.
struct SpanKind {
    const char *prefix;
    bool textLike;
};
constexpr SpanKind spanKinds[] = {
    {"", false}, {"\xfe\xff", false}, {"\xff\xfe", false}, {"", true}};

// The state dumps after each span, fed byte by byte (dumps[0]) and
// through the lane's span detection (dumps[1]), with the code in use set
// after the prefix (and UTF-16 ruled out before, if asked).
void spanDumps(int inUse, const std::vector<std::string> &options, const char *prefix,
               const std::vector<std::string> &spans, std::string (&dumps)[2],
               bool utf16Out = false) {
    const Decoder decoders[] = {decodeEuc, decodeSjis, decodeUtf8};
    for (int lane = 0; lane < 2; ++lane) {
        const auto converter = ucvtest::converterFor(options);
        Converter &cv = *converter;
        cv.engine->detect.retireWhenSettled = false; // the machines are what is compared
        connectStages(cv);
        if (utf16Out) ruleOutUtf16(cv);
        for (const char *b = prefix; *b; ++b)
            feedDetect(cv, static_cast<unsigned char>(*b));
        setInputCode(cv, Settle::DETECTED, decoders[inUse]);
        feedDetect(cv, ' '); // failed machines come back, the code's own too
        for (const std::string &span : spans) {
            ASSERT_EQ(detectionLaneRecord(cv), inUse);
            const auto *bytes = reinterpret_cast<const unsigned char *>(span.data());
            if (lane)
                detectLaneSpan(cv, inUse, bytes, bytes + span.size());
            else
                for (std::size_t k = 0; k < span.size(); ++k)
                    feedDetect(cv, bytes[k]);
            dumps[lane] += stateDump(cv);
        }
    }
}

TEST(BulkLane, SpanDetectionSameAsFeedingEachByte) {
    const std::vector<std::vector<std::string>> spanOptionSets = {
        {}, {"--no-cp932"}, {"--x0212"}, {"--ms-ucs-map"}};
    unsigned seed = 300;
    for (int inUse = 0; inUse < 3; ++inUse) {
        const Code code = inUse == 0 ? Code::Euc : inUse == 1 ? Code::Sjis : Code::Utf8;
        for (const auto &options : spanOptionSets)
            for (const SpanKind kind : spanKinds) {
                const char *prefix = kind.prefix;
                const bool textLike = kind.textLike;
                std::mt19937 random(seed++);
                std::vector<std::string> spans;
                for (int n = 0; n < 300; ++n) {
                    std::string span;
                    for (int k = static_cast<int>(random() % (textLike ? 200 : 40)); k >= 0; --k)
                        span += laneCharacter(code, random, textLike);
                    spans.push_back(span);
                }
                std::string dumps[2];
                spanDumps(inUse, options, prefix, spans, dumps);
                EXPECT_EQ(dumps[1], dumps[0])
                    << codeName(code) << " prefix " << prefix << (textLike ? " text" : "")
                    << (options.empty() ? std::string() : " " + options[0]);
            }
    }
}

// The Shift_JIS machine's mark of a pair 0x8E 0xA1-0xDF (an EUC-JP
// half-width katakana) across the end of a span: the pair after it, in the
// next span, is the second of a run; an ASCII value or another character
// between them, in either span, clears it. In EUC-JP and Shift_JIS text,
// with UTF-16 out (the span loops of running text) and live.
TEST(BulkLane, SpanDetectionKeepsTheMarkOfAPairAcrossSpans) {
    const std::vector<std::string> spans[] = {
        {"\x8e\xb1", "\x8e\xb2", "a\x8e\xb3", "\x8e\xb4 ", "\x8e\xb5", "b", "\x8e\xb6"},
        {"\xa4\xa2\x8e\xb1", "\x8e\xb2\xb0\xa1", "\x8e\xb3", "\xb0\xa1\x8e\xb4"},
        {"\x8e\xa9", "\x8e\xa1", "\x8e\xc0/", "\x8e\xd0", "\x88\x9f", "\x8e\xd2\x8e\x41",
         "\x8e\xd4"},
        {"\x82\xa0\x8e\xa9", "\x8e\xa1\xb1", "\x8e\xc0", "\xb1\x8e\xd0", "\x8e\xd2"},
        // After a lead that fails EUC-JP and UTF-8, a pair with an ASCII
        // trail, a lead 0xE0-0xEF with one, and ASCII.
        {"\x88\x9f\x8e\xa9", "\x8e\xa1", "\x8e\xa9\x8e\x41", "\x8e\xa1", "\x8e\xa9\xe0\x41",
         "\x8e\xa1", "\x8e\xb1 \x8e\xa9", "\x8e\xa1\x88\x9f", "\x8e\xa9", "\x8e\xa1"},
        // Katakana that fail UTF-16 (lone low surrogates) in the run whose
        // last pair has an ASCII trail.
        {"\xdc\xdc\xdc\x8e\xa9\x8e\x41", "\x8e\xa1"},
    };
    for (int set = 0; set < 6; ++set) {
        const int inUse = set < 2 ? RECORD_EUC : RECORD_SJIS;
        for (const char *prefix : {"", "\xfe\xff"})
            for (const bool utf16Out : {false, true}) {
                std::string dumps[2];
                spanDumps(inUse, {}, prefix, spans[set], dumps, utf16Out);
                EXPECT_EQ(dumps[1], dumps[0])
                    << "set " << set << " prefix " << prefix << (utf16Out ? " utf16 out" : "");
                // The second pair of a run shows in the Shift_JIS score.
                EXPECT_NE(dumps[0].find("Shift_JIS 0 34 "), std::string::npos) << "set " << set;
            }
    }
}

// Every unit a composed table has a cell for: each pair of bytes from a
// first byte 0x80 up (EUC-JP, Shift_JIS), each code point of the Basic
// Multilingual Plane (UTF-8) and each unit (UTF-16); back to back, then each
// after an ASCII byte.
std::string everyCellText(Code code) {
    std::string units;
    if (code == Code::Euc || code == Code::Sjis) {
        for (int b1 = 0x80; b1 <= 0xFF; ++b1)
            for (int b2 = 0; b2 <= 0xFF; ++b2) {
                units += static_cast<char>(b1);
                units += static_cast<char>(b2);
            }
        std::string spaced;
        for (std::size_t i = 0; i < units.size(); i += 2)
            spaced += units.substr(i, 2) + "a";
        return units + spaced;
    }
    std::string spaced;
    for (int u = code == Code::Utf8 ? 0x80 : 0; u <= 0xFFFF; ++u) {
        std::string unit;
        if (code == Code::Utf8)
            appendUtf8(unit, u);
        else
            appendUnit(unit, code, u);
        units += unit;
        spaced += unit;
        appendAscii(spaced, code, "a");
    }
    return units + spaced;
}

// The settings the cells depend on, one after another in one process: the
// rows each converter builds must be those of its own options.
TEST(BulkLane, SameForEveryComposedCell) {
    static const char *const forced[] = {"-E", "-S", "-W", "-W16L", "-W16B"};
    // Neighbours differ in one setting: the wired passes (-x, -Z, -Lw), the
    // Unicode mapping, the cp932 inverse and the prefix table.
    const std::vector<std::vector<std::string>> settings = {
        {"-x", "-w"},
        {"-x", "-w", "--ms-ucs-map"},
        {"-w", "--ms-ucs-map"},
        {"-w"},
        {"-Lw", "-w"},
        {"-Z", "-w"},
        {"-x", "-s", "--no-cp932"},
        {"-x", "-s"},
        {"-x", "-s", "--ms-ucs-map"},
        {"-x", "-s", "--prefix=\\\\@"},
        {"-x", "-s"},
        {"-s"},
        {"-x", "-e"},
        {"-e"},
        {"-x", "-j"},
        {"-x", "-w8"},
    };
    for (Code code : allCodes) {
        const std::string input = everyCellText(code);
        for (const auto &tail : settings) {
            std::vector<std::string> options{forced[static_cast<int>(code)]};
            options.insert(options.end(), tail.begin(), tail.end());
            expectSame(options, input, 0, std::string("every cell ") + codeName(code));
        }
    }
}

// Half-width katakana in runs, with sound marks that join, marks that do
// not, lone marks and katakana that may take a mark before every kind of
// unit, so that the lane's widening meets each case the width filter has.
std::string katakanaText(Code code, std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // ｶ, ﾊ, ｳ, ｱ, ｰ and the two marks; then any code of the range.
    static const int common[] = {0x36, 0x4A, 0x33, 0x31, 0x30, 0x5E, 0x5F};
    std::string out;
    while (out.size() < size) {
        const int kind = pick(100);
        if (kind < 55) {
            appendJis(out, code, LEAD_KANA, common[pick(std::size(common))]);
        } else if (kind < 75) {
            appendJis(out, code, LEAD_KANA, 0x21 + pick(0x3F));
        } else if (kind < 85) {
            appendAscii(out, code, pick(3) ? "a" : "\n");
        } else if (kind < 90) {
            appendJis(out, code, 0x30 + pick(0x45), 0x21 + pick(94));
        } else if (kind < 93) {
            appendJis(out, code, 0x21, 0x21 + pick(94));
        } else if (code == Code::Euc || code == Code::Sjis) {
            static const char *const stops[] = {"\x1b(B", "\r\n", "=?", "\x8f\xb0\xa1", "\xff"};
            out += stops[pick(std::size(stops))];
        } else {
            appendAscii(out, code, "\r");
        }
    }
    return out;
}

// Settings under which the width filter widens or does not, alone and
// with the stages after it, forced and detected.
const std::vector<std::vector<std::string>> katakanaOptionSets = {
    {"-w"},          {"-s"},
    {"-j"},          {"-e"},
    {"-E", "-w"},    {"-S", "-j"},
    {"-W", "-s"},    {"-W", "-e"},
    {"-W16L", "-w"}, {"-W16B", "-j"},
    {"-Z", "-w"},    {"-Z1", "-s"},
    {"-x", "-w"},    {"-Lw", "-w"},
    {"-Lu", "-e"},   {"-f40", "-w"},
    {"-h1", "-w"},   {"-r", "-s"},
    {"-B2", "-w"},   {"-m0", "-w"},
    {"-I", "-j"},    {"--no-cp932", "-s"},
};

// Every katakana and mark at every place of a read: the text shifted by
// one byte after another against reads of a few bytes and of a whole buffer.
TEST(BulkLane, SameForHalfWidthKatakana) {
    unsigned seed = 200;
    for (Code code : allCodes) {
        const std::string text = katakanaText(code, 2 * IO_BUFFER_SIZE + 300, seed++);
        for (int shift = 0; shift < 3; ++shift) {
            const std::string input = std::string(static_cast<std::size_t>(shift), ' ') + text;
            for (std::size_t chunk : {std::size_t{0}, std::size_t{5}})
                for (const auto &options : katakanaOptionSets)
                    expectSame(options, input, chunk,
                               std::string("katakana ") + codeName(code) + " shift " +
                                   std::to_string(shift));
        }
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}})
            for (const auto &options : katakanaOptionSets)
                expectSame(options, text.substr(0, 3000), chunk,
                           std::string("katakana ") + codeName(code));
    }
}

// Each katakana code, each followed by each mark and by the end of a read.
TEST(BulkLane, SameForEveryKatakanaBeforeEachMark) {
    for (Code code : allCodes) {
        std::string input;
        for (int kana = 0x21; kana <= 0x5F; ++kana)
            for (int follower : {0x5E, 0x5F, 0x31, 0})
                for (int repeat = 0; repeat < 3; ++repeat) {
                    appendJis(input, code, LEAD_KANA, kana);
                    if (follower != 0)
                        appendJis(input, code, LEAD_KANA, follower);
                    else
                        appendAscii(input, code, "x");
                }
        for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4}})
            for (const auto &options : katakanaOptionSets)
                expectSame(options, input, chunk, std::string("each katakana ") + codeName(code));
    }
}

// A run of katakana ending in one that may take a mark (ｶ) or one that
// may not (ｱ), before each kind of unit without a composed cell: the lane
// must end the run there, and give the last katakana back where the
// filter would hold it.
TEST(BulkLane, SameForKatakanaBeforeUnitsWithoutCells) {
    for (Code code : allCodes) {
        std::vector<std::string> followers = {"\xff", std::string(1, '\x80')};
        std::string unit;
        appendUtf8(unit, 0xFEFF);
        followers.push_back(unit);
        unit.clear();
        appendUtf8(unit, 0x1F600);
        followers.push_back(unit);
        unit.clear();
        appendUtf8(unit, 0xA0); // decoded as a katakana code with no katakana unit
        followers.push_back(unit);
        unit.clear();
        appendUnit(unit, code, 0xD83D);
        appendUnit(unit, code, 0xDE00);
        followers.push_back(unit);
        unit.clear();
        appendUnit(unit, code, 0xFEFF);
        followers.push_back(unit);
        followers.push_back(code == Code::Euc ? "\x8f\xb0\xa1" : "\xf0\x40");
        // 0xA0, which no decoder takes as a katakana, alone and after SS2.
        followers.push_back("\xa0");
        followers.push_back("\x8e\xa0");
        // Each case alone, ending the input, so that the run ends at the end
        // of a read too, and all of them in one text; once detection has
        // settled on the code as well, where the bytes the lane takes go to
        // the machines as a span.
        const std::string settled = generate(code, 4000, 11, 0);
        std::string input;
        for (const std::string &follower : followers)
            for (int last : {0x36, 0x31}) {
                std::string one;
                appendAscii(one, code, "a");
                for (int kana : {0x4A, 0x33, 0x30, last})
                    appendJis(one, code, LEAD_KANA, kana);
                one += follower;
                input += one;
                for (const auto &options : katakanaOptionSets)
                    expectSame(options, settled + one, 0,
                               std::string("settled katakana before a unit without a cell ") +
                                   codeName(code));
            }
        for (std::size_t chunk : {std::size_t{0}, std::size_t{1}})
            for (const auto &options : katakanaOptionSets)
                expectSame(options, input, chunk,
                           std::string("katakana before units without cells ") + codeName(code));
    }
}

// Runs of katakana that may take a mark, some with one, and the units that
// end them, placed so that the output buffer fills at every point of a run.
TEST(BulkLane, SameAtOutputBufferBoundariesInKatakanaRuns) {
    for (Code code : {Code::Euc, Code::Sjis, Code::Utf8, Code::Utf16Le}) {
        for (int shift = 0; shift < 4; ++shift) {
            std::string text;
            appendAscii(text, code, std::string(static_cast<std::size_t>(shift), 'a'));
            for (int i = 0; text.size() < 3 * IO_BUFFER_SIZE; ++i) {
                for (int k = 0; k < 1 + i % 5; ++k)
                    appendJis(text, code, LEAD_KANA, 0x36 + (i + k) % 9); // ｶ-ｿ
                if (i % 3 == 0) appendJis(text, code, LEAD_KANA, 0x5E + i % 2);
                if (i % 4 == 0) appendJis(text, code, 0x30 + i % 0x45, 0x21 + i % 94);
                if (i % 4 == 1) appendJis(text, code, LEAD_KANA, 0x31); // ｱ
                if (i % 4 == 2) appendAscii(text, code, ".");
            }
            for (const auto &options : katakanaOptionSets)
                expectSame(options, text, 0,
                           std::string("katakana runs ") + codeName(code) + " shift " +
                               std::to_string(shift));
        }
    }
}

// The default settings widen katakana in the lane rather than leaving
// them to the per-character path (forced: text this dense in katakana
// leaves detection undecided for long).
TEST(BulkLane, WidensKatakanaInTheLane) {
    const std::string euc = katakanaText(Code::Euc, 20000, 5);
    std::size_t kanaBytes = 0;
    for (std::size_t i = 0; i < euc.size(); ++i)
        kanaBytes += euc[i] == '\x8e';
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"-E", "-w"}, {"-E", "-s"}, {"-E", "-j"}, {"-E", "-Lw", "-e"}}) {
        const auto cv = ucvtest::converterFor(options);
        ucvtest::convertCaptured(*cv, euc);
        EXPECT_GT(cv->engine->lane.bytesTaken, euc.size() * 3 / 4)
            << options[0] << ' ' << options.back();
        EXPECT_GT(kanaBytes, euc.size() / 4);
    }
}

} // namespace
