// Converters share nothing: eight conversions at once, each in a thread of
// its own with its own converter, options and input, give what the same
// conversion gives run alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <latch>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codes/codes.h"
#include "engine/engine.h"
#include "support/capture_sink.h"
#include "support/generated_text.h"

namespace {

using namespace ucv;

// ---------------------------------------------------------------------------
// Text: lines of ASCII words, hiragana, katakana, full-width letters and
// kanji as JIS characters, written out in each code.
// ---------------------------------------------------------------------------
struct Jis {
    // For LEAD_KANA the trail is the seven-bit code, 0x21 to 0x5F; the writers below set the high
    // bit where their code needs it.
    int lead, trail; // LEAD_ASCII with a byte, LEAD_KANA, or a JIS X 0208 pair
};

// Appends random pieces until the length is reached. The result can run a little over, by the rest
// of an ASCII word and the closing LF. The standard fixes the sequence of mt19937, and a plain
// remainder is taken of it, so a seed gives the same text on each run.
std::vector<Jis> makeText(unsigned seed, std::size_t characters, bool halfWidthKana) {
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static const char *const words[] = {"text ", "ucv", " and ", "2026", ", ", ". "};
    std::vector<Jis> text;
    while (text.size() < characters) {
        // One draw chooses a piece, not a character: 30 in 100 are ASCII words, 5 line feeds, 15
        // hiragana, 10 katakana, 5 letters, 5 half-width katakana and 30 kanji. Without half-width
        // katakana, draws 65 to 69 fall through to kanji.
        const int kind = pick(100);
        if (kind < 30) {
            for (const char *w = words[pick(std::size(words))]; *w; ++w)
                text.push_back({LEAD_ASCII, static_cast<unsigned char>(*w)});
        } else if (kind < 35) {
            text.push_back({LEAD_ASCII, LF});
        } else if (kind < 50) {
            text.push_back({0x24, 0x21 + pick(83)}); // hiragana
        } else if (kind < 60) {
            text.push_back({0x25, 0x21 + pick(86)}); // katakana
        } else if (kind < 65) {
            text.push_back({0x23, 0x41 + pick(26)}); // full-width letters
        } else if (kind < 70 && halfWidthKana) {
            text.push_back({LEAD_KANA, 0x21 + pick(0x3F)});
        } else {
            // Rows 0x30 to 0x4E. Row 0x4F is left out because it is only partly filled, and a
            // random cell there might have no character.
            text.push_back({0x30 + pick(0x1F), 0x21 + pick(94)}); // level-1 kanji, full rows
        }
    }
    text.push_back({LEAD_ASCII, LF});
    return text;
}

std::string inEuc(const std::vector<Jis> &text) {
    std::string out;
    for (const Jis &c : text) {
        if (c.lead == LEAD_ASCII) {
            out += static_cast<char>(c.trail);
            continue;
        }
        // A half-width katakana becomes SS2 and its byte; a pair has the high bit set in both
        // bytes, so 0x24 0x22 gives 0xA4 0xA2.
        out += static_cast<char>(c.lead == LEAD_KANA ? SS2 : c.lead | 0x80);
        out += static_cast<char>(c.trail | 0x80);
    }
    return out;
}

std::string inSjis(const std::vector<Jis> &text) {
    std::string out;
    for (const Jis &c : text) {
        if (c.lead == LEAD_ASCII || c.lead == LEAD_KANA) {
            // Half-width katakana take a single byte here: trail 0x31 becomes 0xB1.
            out += static_cast<char>(c.lead == LEAD_KANA ? c.trail | 0x80 : c.trail);
            continue;
        }
        int s1 = 0, s2 = 0;
        jisToSjis(c.lead, c.trail, &s1, &s2);
        out += static_cast<char>(s1);
        out += static_cast<char>(s2);
    }
    return out;
}

std::string inUtf8(const std::vector<Jis> &text) {
    std::string out;
    for (const Jis &c : text)
        ucvtest::generated::appendUtf8(
            out, c.lead == LEAD_ASCII ? c.trail : jisToUcs(false, c.lead, c.trail));
    return out;
}

std::string inUtf16Le(const std::vector<Jis> &text) {
    std::string out;
    for (const Jis &c : text) {
        // Each character must fit one 16-bit unit, as no surrogates are written. Low byte first,
        // 0x3042 becomes 0x42 0x30.
        const int u = c.lead == LEAD_ASCII ? c.trail : jisToUcs(false, c.lead, c.trail);
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

// ISO-2022-JP: JIS X 0208 between ESC $ B and ESC ( B (no half-width
// katakana in the text).
std::string inJis(const std::vector<Jis> &text) {
    std::string out;
    bool kanji = false;
    for (const Jis &c : text) {
        const bool pair = c.lead != LEAD_ASCII;
        // An escape is written only where the set changes, so a run of kanji shares one. A
        // half-width katakana would count as a pair here and come out wrong, hence the texts made
        // without them.
        if (pair != kanji) out += pair ? "\x1b$B" : "\x1b(B";
        kanji = pair;
        if (pair) out += static_cast<char>(c.lead);
        out += static_cast<char>(c.trail);
    }
    // Text that ends in kanji must still return to ASCII. This matters for the header words, which
    // hold no ASCII and no line feed.
    if (kanji) out += "\x1b(B";
    return out;
}

std::string base64(const std::string &bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes past the end read as zero, filling up the last group. The cast to unsigned char
        // keeps bytes from 0x80 up from being sign-extended over their neighbours in the group.
        auto byte = [&bytes](std::size_t k) {
            return k < bytes.size() ? unsigned{static_cast<unsigned char>(bytes[k])} : 0u;
        };
        // Three bytes make 24 bits, cut into four digits. A lone "a" gives 0x610000, digits 24 and
        // 16, and so "YQ==".
        const unsigned group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += digits[group >> 18 & 63];
        out += digits[group >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[group >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[group & 63] : '=';
    }
    return out;
}

// A whole base64 body in lines of 76.
std::string base64Body(const std::string &bytes) {
    // 76 is a multiple of four, so no group of digits is split between lines.
    const std::string digits = base64(bytes);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 76)
        out += digits.substr(i, 76) + "\n";
    return out;
}

// Header lines with encoded words in ISO-2022-JP and UTF-8, base64 and Q,
// between plain words.
std::string headerWords(unsigned seed, int lines) {
    std::string out;
    for (int n = 0; n < lines; ++n) {
        // Each line has its own seed, so the words differ. ASCII is dropped below, line feeds with
        // it, which keeps the header on one line; a draw of nothing but ASCII leaves an empty
        // encoded word.
        const std::vector<Jis> word = makeText(seed + static_cast<unsigned>(n), 12, false);
        std::vector<Jis> oneLine;
        for (const Jis &c : word)
            if (c.lead != LEAD_ASCII) oneLine.push_back(c);
        out += "Subject: " + std::to_string(n) + " =?ISO-2022-JP?B?" + base64(inJis(oneLine)) +
               "?= and =?UTF-8?B?" + base64(inUtf8(oneLine)) + "?= =?UTF-8?Q?=E3=81=82?=\n";
    }
    return out;
}

// ---------------------------------------------------------------------------
// The conversions: input codes forced and detected, every output code,
// MIME decoding of a whole body and of header words, MIME encoding,
// folding and other filters. The options are set as the letters set them.
// ---------------------------------------------------------------------------
struct Job {
    const char *what;
    Options options;
    std::string input;
    std::size_t chunk; // bytes per read, 0: all at once
};

std::vector<Job> makeJobs() {
    std::vector<Job> jobs;
    // Each job starts from default Options, and its callable changes only what the named letters
    // stand for.
    auto add = [&jobs](const char *what, std::string input, std::size_t chunk, auto set) {
        Job job{what, Options{}, std::move(input), chunk};
        set(job.options);
        jobs.push_back(std::move(job));
    };
    add("detected EUC-JP, -w", inEuc(makeText(1, 150000, true)), 0,
        [](Options &o) { o.encoder = encodeUtf8; });
    add("-S -x -e", inSjis(makeText(2, 150000, true)), 0, [](Options &o) {
        o.inputMode = INPUT_SJIS;
        o.x0201Mode = 0;
        o.encoder = encodeEuc;
    });
    // Reads of 5 bytes do not line up with three-byte UTF-8 characters, so characters get split
    // between reads.
    add("detected UTF-8, -s -Z -Lw", inUtf8(makeText(3, 150000, true)), 5, [](Options &o) {
        o.encoder = encodeSjis;
        o.alphaMode |= 1;
        o.lineEnd = LINE_END_CRLF;
    });
    add("-W16L -j", inUtf16Le(makeText(4, 150000, true)), 0, [](Options &o) {
        o.inputMode = o.utf16InOrder = INPUT_UTF16LE;
        o.encoder = encodeJis;
    });
    add("detected ISO-2022-JP, -w8 -f40", inJis(makeText(5, 150000, false)), 0, [](Options &o) {
        o.encoder = encodeUtf8;
        o.utfBom = BOM_PENDING;
        o.foldEnabled = 1;
        o.foldWidth = 40;
    });
    // The base64 lines are pure ASCII; the EUC-JP bytes appear only once the body is decoded, and
    // no input code is set for them.
    add("-mB body of EUC-JP, -w", base64Body(inEuc(makeText(6, 150000, true))), 0, [](Options &o) {
        o.mimeDecodeMethod = 'B';
        o.mimeFixed = MIME_FIXED_BODY;
        o.encoder = encodeUtf8;
    });
    // With 3 bytes a read, the encoded-word markers and their base64 groups are cut at changing
    // places.
    add("header words, -e", headerWords(7, 1500), 3, [](Options &o) { o.encoder = encodeEuc; });
    add("-E -j -M -h1", inEuc(makeText(8, 150000, true)), 0, [](Options &o) {
        o.inputMode = INPUT_JIS;
        o.encoder = encodeJis;
        o.mimeEncode = 1;
        o.kanaCase |= 1;
    });
    return jobs;
}

// What a conversion gave: its output, and what it settled and counted.
struct Result {
    std::string output;
    std::string state;
};

Result run(Converter &cv, const Job &job) {
    Result r;
    // The conversion has to come first: the state below is read from the engine and position it
    // leaves behind.
    r.output = ucvtest::convertCaptured(cv, job.input, job.chunk).bytes;
    const EngineState &e = *cv.engine;
    r.state = std::string(e.detect.inputCodeName) + " settled " +
              std::to_string(static_cast<int>(e.detect.inputSettled)) + " lost " +
              std::to_string(e.loss.unwritable) + " ill-formed " +
              std::to_string(e.loss.illFormed) + " lines " + std::to_string(cv.position.line);
    return r;
}

// Each job is first run alone for a reference, then all of them run together in four rounds, since
// a clash between threads need not show up the first time.
TEST(ConverterThreads, EightAtOnceGiveWhatEachGivesAlone) {
    const std::vector<Job> jobs = makeJobs();
    ASSERT_EQ(jobs.size(), 8u);
    std::vector<Result> alone;
    for (const Job &job : jobs) {
        Converter cv(job.options);
        alone.push_back(run(cv, job));
        // Guards the reference itself: were it empty or cut short, the threaded runs could agree
        // with it and prove nothing.
        EXPECT_GT(alone.back().output.size(), job.input.size() / 4) << job.what;
    }
    for (int round = 0; round < 4; ++round) {
        // Sized before the threads start, so each writes its own element without a lock and
        // nothing is reallocated.
        std::vector<Result> together(jobs.size());
        // A latch cannot be reset, so each round makes a new one, counting one arrival per job.
        std::latch start(static_cast<std::ptrdiff_t>(jobs.size()));
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < jobs.size(); ++i)
            threads.emplace_back([&, i] {
                auto cv = std::make_unique<Converter>(jobs[i].options);
                start.arrive_and_wait(); // all made before any converts
                together[i] = run(*cv, jobs[i]);
            });
        // Joining ends all writes to the results before they are compared, and a thread still
        // joinable when destroyed would terminate the program.
        for (std::thread &t : threads)
            t.join();
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            EXPECT_EQ(together[i].state, alone[i].state) << jobs[i].what << " round " << round;
            // Compared as a truth value so that a mismatch does not print two outputs of many
            // thousand characters.
            EXPECT_TRUE(together[i].output == alone[i].output)
                << jobs[i].what << " round " << round;
        }
    }
}

} // namespace
