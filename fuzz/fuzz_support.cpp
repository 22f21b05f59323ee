#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "engine/engine.h"
#include "front/front.h"
#include "io/io.h"
#include "platform/platform.h"

namespace fuzz {

namespace {

std::string caught;

int catchBytes(const unsigned char *data, std::size_t size) {
    caught.append(reinterpret_cast<const char *>(data), size);
    return 0;
}

void printHex(const char *label, std::string_view bytes) {
    std::fprintf(stderr, "%s (%zu bytes):", label, bytes.size());
    for (char byte : bytes)
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(byte));
    std::fputc('\n', stderr);
}

} // namespace

std::string convertBytes(std::string_view input, const Options &options, Path path) {
    ucv::resetProgramState();
    for (const char *option : options)
        ucv::parseOption(option);
    ucv::bulkLane.enabled = path == Path::Fast;
    // The standard sink's buffer, emptied into memory: the bulk lane writes
    // there too, so every target also runs the lane.
    ucv::stdIo.writeOutput = catchBytes;
    caught.clear();
    ucv::convertMemory(reinterpret_cast<const unsigned char *>(input.data()), input.size());
    ucv::flushStdOutput();
    return caught;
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
