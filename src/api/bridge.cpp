// The engine's side of the library: options parsed as the command parses
// them (with a parser state of each converter's own), one-shot conversions
// on the caller's thread, and streaming through a worker thread that runs
// the decoding loop, which pulls its input: each feed hands the loop its
// bytes and waits until the loop asks for more, so that every byte fed has
// gone as far down the chain as it can before feed returns.
#include "api/bridge.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "engine/engine.h"
#include "front/front.h"
#include "io/io.h"
#include "platform/platform.h"

namespace ucv::bridge {

namespace {

// An output room from which on large pages are asked for, and a piece fed
// from which on its output's room is made at once.
constexpr std::size_t LARGE_OUTPUT = std::size_t{8} << 20;
constexpr std::size_t LARGE_INPUT = std::size_t{64} << 10;

// The most bytes handed to the loop in one read (a read's size is a long).
constexpr std::size_t READ_LIMIT = std::size_t{1} << 30;

// Whether an option concerns the command alone: files, the exit status,
// messages on standard error, or text the command shows instead of
// converting.
bool commandOnly(const Options &o, const OptionState &state) {
    return state.informationAsked || state.outputName || state.optionsEnded || o.outputToFile ||
           o.overwriteInPlace || o.guessOnly || o.noConversion || o.debugReport || o.strict ||
           o.lossy;
}

Status parseOptions(const std::vector<std::string> &arguments, Options &options,
                    std::string &error) {
    OptionState state;
    state.forConverter = true;
    for (const std::string &argument : arguments) {
        const char *text = argument.c_str();
        const char *why = nullptr;
        if (std::strlen(text) != argument.size()) {
            why = "holds a NUL byte";
        } else if (text[0] != '-' || text[1] == '\0') {
            why = "is a file name: a converter takes bytes, not files";
        } else {
            parseOption(options, state, text);
            if (state.unknownSeen || state.unknownLetterSeen)
                why = "is unknown";
            else if (commandOnly(options, state))
                why = "concerns the ucv command, not a converter";
        }
        if (why) {
            error.assign("option '").append(displayName(text)).append("' ").append(why);
            return Status::OPTION;
        }
    }
    return Status::OK;
}

// The output sink: appends to a string; a string that cannot grow fails
// the write, which the converter keeps as its output error.
int appendOutput(void *context, const unsigned char *data, std::size_t size) {
    try {
        static_cast<std::string *>(context)->append(reinterpret_cast<const char *>(data), size);
        return 0;
    } catch (...) {
        return ENOMEM;
    }
}

const unsigned char NOTHING[1] = {};

} // namespace

struct Run {
    std::unique_ptr<Converter> cv;
    std::string output; // what the sink took since the last call
    // Between the caller and the worker, under mutex. The worker waits in
    // nextBytes for given bytes or the end; the caller waits for the worker
    // to ask again (asking, nothing left of given) or to end the input.
    std::thread worker;
    std::mutex mutex;
    std::condition_variable changed;
    const unsigned char *given = nullptr;
    std::size_t givenSize = 0;
    bool ended = false;
    bool asking = false;
    bool done = false;
    int result = CONVERT_DONE;
};

namespace {

// The worker's input source: waits for the caller's bytes.
const unsigned char *nextBytes(void *context, std::size_t *size) {
    Run &run = *static_cast<Run *>(context);
    std::unique_lock lock(run.mutex);
    run.asking = true;
    run.changed.notify_all();
    run.changed.wait(lock, [&run] { return run.givenSize != 0 || run.ended; });
    run.asking = false;
    if (run.givenSize == 0) {
        *size = 0;
        return nullptr;
    }
    const unsigned char *bytes = run.given;
    *size = run.givenSize < READ_LIMIT ? run.givenSize : READ_LIMIT;
    run.given += *size;
    run.givenSize -= *size;
    return bytes;
}

void workerMain(Run &run) {
    attachInputSource(run.cv->engine->io, InputSource{nextBytes, &run});
    const int result = convertAttached(*run.cv, nullptr);
    std::lock_guard lock(run.mutex);
    run.result = result;
    run.done = true;
    run.changed.notify_all();
}

// Ends the input the worker converts and waits for it; its result.
int endWorker(Run &run) {
    {
        std::unique_lock lock(run.mutex);
        run.ended = true;
        run.changed.notify_all();
        run.changed.wait(lock, [&run] { return run.done; });
    }
    run.worker.join();
    const int result = run.result;
    run.ended = run.asking = run.done = false;
    run.given = nullptr;
    run.givenSize = 0;
    run.result = CONVERT_DONE;
    return result;
}

const char *const CONNECTION_FAILURE = "ucv internal module connection failure";

// Moves the output written so far to out; the status of the conversion.
Status collect(Run &run, int result, std::string &out, std::string &error) {
    const int writeError = takeStdOutputError(run.cv->engine->io);
    if (out.empty())
        out.swap(run.output);
    else
        out += run.output;
    run.output.clear();
    if (result == CONVERT_FAILED || run.cv->engine->connectionFailed) {
        error = CONNECTION_FAILURE;
        return Status::FAILED;
    }
    if (writeError) {
        error = std::strerror(writeError);
        return writeError == ENOMEM ? Status::NO_MEMORY : Status::FAILED;
    }
    return Status::OK;
}

// Room for the usual growth (two-byte codes to three-byte UTF-8), so that
// a large output is not copied again and again as it grows, in large
// pages where the system has them: touching a fresh small page costs
// about as much as converting the bytes that fill it.
void reserveOutput(std::string &out, std::size_t inputSize) {
    out.reserve(out.size() + inputSize + inputSize / 2 + IO_BUFFER_SIZE);
    if (out.capacity() - out.size() >= LARGE_OUTPUT)
        adviseLargePages(out.data() + out.size(), out.capacity() - out.size());
}

Status noMemory(std::string &error) {
    error = std::strerror(ENOMEM);
    return Status::NO_MEMORY;
}

} // namespace

Run *makeRun(const std::vector<std::string> &options, Status *status, std::string &error) {
    try {
        Options o;
        *status = parseOptions(options, o, error);
        if (*status != Status::OK) return nullptr;
        auto run = std::make_unique<Run>();
        run->cv = std::make_unique<Converter>(o);
        run->cv->engine->io.sink = OutputSink{appendOutput, &run->output};
        return run.release();
    } catch (const std::bad_alloc &) {
        *status = noMemory(error);
        return nullptr;
    }
}

void freeRun(Run *run) noexcept {
    if (!run) return;
    if (run->worker.joinable()) endWorker(*run);
    delete run;
}

Status feedRun(Run &run, const unsigned char *data, std::size_t size, std::string &out,
               std::string &error) {
    if (size == 0) return collect(run, CONVERT_DONE, out, error);
    // Between calls the worker waits for bytes and writes nothing.
    if (size >= LARGE_INPUT) {
        try {
            reserveOutput(run.output, size);
        } catch (const std::bad_alloc &) {
            return noMemory(error);
        }
    }
    if (!run.worker.joinable()) {
        beginInputFile(*run.cv);
        try {
            run.worker = std::thread(workerMain, std::ref(run));
        } catch (const std::system_error &e) {
            error = e.what();
            return Status::FAILED;
        }
    }
    {
        std::unique_lock lock(run.mutex);
        run.given = data;
        run.givenSize = size;
        run.changed.notify_all();
        run.changed.wait(lock, [&run] { return (run.asking && run.givenSize == 0) || run.done; });
        run.given = nullptr;
        run.givenSize = 0; // an input that ended early takes no more
    }
    return collect(run, CONVERT_DONE, out, error);
}

Status finishRun(Run &run, std::string &out, std::string &error) {
    int result;
    if (run.worker.joinable()) {
        result = endWorker(run);
    } else {
        // Nothing was fed: an empty input, converted here.
        beginInputFile(*run.cv);
        result = convertMemory(*run.cv, NOTHING, 0);
    }
    return collect(run, result, out, error);
}

const char *runInputCode(const Run &run) {
    return guessResult(*run.cv);
}

void runLosses(const Run &run, long long &unwritable, long long &illFormed) {
    const LossState &loss = run.cv->engine->loss;
    unwritable = loss.unwritable;
    illFormed = loss.illFormed;
}

namespace {

Status once(const std::vector<std::string> &options, bool guess, const unsigned char *data,
            std::size_t size, std::string &out, std::string &error) {
    try {
        Options o;
        if (Status status = parseOptions(options, o, error); status != Status::OK) return status;
        o.guessOnly = guess ? 1 : 0;
        const auto cv = std::make_unique<Converter>(o);
        StdIo &io = cv->engine->io;
        if (!guess) reserveOutput(out, size);
        io.sink = OutputSink{appendOutput, &out};
        const int result = convertMemory(*cv, size ? data : NOTHING, size);
        const int writeError = takeStdOutputError(io);
        if (result == CONVERT_FAILED || cv->engine->connectionFailed) {
            error = CONNECTION_FAILURE;
            return Status::FAILED;
        }
        if (writeError) {
            error = std::strerror(writeError);
            return writeError == ENOMEM ? Status::NO_MEMORY : Status::FAILED;
        }
        if (guess) out = guessResult(*cv);
        return Status::OK;
    } catch (const std::bad_alloc &) {
        return noMemory(error);
    }
}

} // namespace

Status convertOnce(const std::vector<std::string> &options, const unsigned char *data,
                   std::size_t size, std::string &out, std::string &error) {
    return once(options, false, data, size, out, error);
}

Status guessOnce(const std::vector<std::string> &options, const unsigned char *data,
                 std::size_t size, std::string &out, std::string &error) {
    return once(options, true, data, size, out, error);
}

} // namespace ucv::bridge
