#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "engine/engine.h"
#include "front/front.h"

namespace fuzz {

namespace {

std::string caught;

void catchByte(int byte) {
    if (byte != ucv::END_OF_INPUT) caught.push_back(static_cast<char>(byte));
}

void printHex(const char *label, std::string_view bytes) {
    std::fprintf(stderr, "%s (%zu bytes):", label, bytes.size());
    for (char byte : bytes)
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(byte));
    std::fputc('\n', stderr);
}

} // namespace

std::string convertBytes(std::string_view input, const Options &options) {
    ucv::resetProgramState();
    for (const char *option : options)
        ucv::parseOption(option);
    ucv::pipeline.outputSink = catchByte;
    caught.clear();
    // An empty buffer still needs an address for the stream.
    static char none = 0;
    char *bytes = input.empty() ? &none : const_cast<char *>(input.data());
    std::FILE *stream = fmemopen(bytes, input.size(), "rb");
    if (!stream) std::abort();
    ucv::convertStream(stream);
    std::fclose(stream);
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
