// Library converters share nothing: eight threads converting at once, each
// with converters of its own (streamed in pieces, and one-shot), give what
// the same conversions give one at a time.
#include <gtest/gtest.h>

#include <cstddef>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ucv/ucv.hpp"

namespace {

using Args = std::vector<std::string>;

// UTF-8 text with kana, kanji and ASCII, different for each seed.
std::string makeText(unsigned seed) {
    std::mt19937 engine(seed);
    auto random = [&engine] { return static_cast<unsigned>(engine()); };
    std::string text;
    while (text.size() < 60000) {
        const unsigned kind = random() % 10;
        if (kind < 3) {
            text += "line of text 2026, ";
        } else if (kind < 4) {
            text += "\n";
        } else {
            const unsigned u = kind < 7 ? 0x3041 + random() % 83 : 0x4E00 + random() % 0x400;
            text += static_cast<char>(0xE0 | (u >> 12));
            text += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return text + "\n";
}

struct Job {
    Args make;    // from UTF-8 to the input code
    Args options; // the conversion under test
    std::string input = {};
    std::string expected = {};
    std::string code = {};
};

std::string streamed(const Job &job, unsigned seed) {
    std::mt19937 random(seed);
    ucv::Converter conv(job.options);
    std::string out;
    for (std::size_t at = 0; at < job.input.size();) {
        std::size_t size = 1 + random() % (random() % 4 == 0 ? 4000 : 9);
        if (size > job.input.size() - at) size = job.input.size() - at;
        out += conv.feed(std::string_view(job.input).substr(at, size));
        at += size;
    }
    out += conv.finish();
    return conv.inputCode() == job.code ? out : "wrong code " + conv.inputCode();
}

TEST(ConverterThreads, ApiEightThreadsEqualOneAtATime) {
    std::vector<Job> jobs = {
        {{"-W", "-e"}, {"-w"}},        {{"-W", "-s"}, {"-w16L"}},
        {{"-W", "-j"}, {"-s"}},        {{"-W", "-w16B"}, {"-e", "-Lw"}},
        {{"-W", "-e"}, {"-E", "-w8"}}, {{"-W", "-s"}, {"-S", "-j", "-f40"}},
        {{"-W", "-w"}, {"-M", "-j"}},  {{"-W", "-e", "--x0212"}, {"--x0212", "-s", "-h1"}},
    };
    unsigned seed = 1;
    for (Job &job : jobs) {
        job.input = ucv::convert(makeText(seed++), job.make);
        job.expected = ucv::convert(job.input, job.options);
        job.code = ucv::guess(job.input);
    }
    std::vector<std::string> results(jobs.size() * 2);
    std::latch start(static_cast<std::ptrdiff_t>(jobs.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            results[2 * i] = streamed(jobs[i], static_cast<unsigned>(i + 100));
            results[2 * i + 1] = ucv::convert(jobs[i].input, jobs[i].options);
        });
    for (std::thread &t : threads)
        t.join();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_TRUE(results[2 * i] == jobs[i].expected) << "streamed, job " << i;
        EXPECT_TRUE(results[2 * i + 1] == jobs[i].expected) << "one-shot, job " << i;
    }
}

// A converter that is dropped in the middle of an input ends its worker.
TEST(ConverterThreads, ApiDroppedWhileFeeding) {
    for (int i = 0; i < 20; ++i) {
        ucv::Converter conv({"-w"});
        conv.feed("\xA4\xA2\xA4");
    }
    ucv::Converter a({"-E", "-w"});
    a.feed("\xA4\xA2");
    a = ucv::Converter({"-w"}); // the old converter's worker ends here
    a.feed("abc");
    EXPECT_EQ(a.finish(), "abc");
}

} // namespace
