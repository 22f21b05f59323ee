#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "../tests/support/capture_sink.h"
#include "engine/engine.h"
#include "front/front.h"
#include "io/io.h"

namespace fuzz {

namespace {

void printHex(const char *label, std::string_view bytes) {
    std::fprintf(stderr, "%s (%zu bytes):", label, bytes.size());
    for (char byte : bytes)
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(byte));
    std::fputc('\n', stderr);
}

} // namespace

Conversion convert(std::string_view input, const Options &options, Path path) {
    ucv::resetProgramState(); // the option parser's own state
    ucv::Options parsed;
    for (const char *option : options)
        ucv::parseOption(parsed, option);
    Conversion result{{}, std::make_unique<ucv::Converter>(parsed)};
    ucv::Converter &cv = *result.converter;
    cv.engine->lane.enabled = path != Path::Reference;
    if (path == Path::Portable) cv.engine->lane.runCopy = ucv::BulkLaneState::RunCopy::PORTABLE;
    // UTF-16 ASCII narrowed wherever it may be, not only where a call
    // starts with ASCII: the same bytes, more of the lane's code.
    cv.engine->lane.unitPath = ucv::UnitPath::ASCII_ALWAYS;
    // The standard sink's buffer, emptied into memory: the bulk lane writes
    // there too, so every target also runs the lane.
    result.output = ucvtest::convertCaptured(cv, input.data(), input.size()).bytes;
    return result;
}

std::string convertBytes(std::string_view input, const Options &options, Path path) {
    return convert(input, options, path).output;
}

Options joined(std::initializer_list<const char *> options, const Options &more) {
    Options all(options);
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

void reportMismatch(const char *what, const Options &options, std::string_view input,
                    std::string_view expected, std::string_view actual) {
    std::fprintf(stderr, "property broken: %s\noptions:", what);
    for (const char *option : options)
        std::fprintf(stderr, " %s", option);
    std::fputc('\n', stderr);
    printHex("input", input);
    printHex("expected", expected);
    printHex("actual", actual);
    std::abort();
}

} // namespace fuzz
