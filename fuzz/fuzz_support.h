// What the fuzz targets share: one conversion from memory with its output
// caught in memory, and the report of a broken property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stage.h"

namespace fuzz {

using Options = std::vector<const char *>;

// Fast: with the bulk lane where it applies; Reference: the per-character
// path alone; Portable: the lane with its portable copy of ASCII runs in
// place of the vector one.
enum class Path { Fast, Reference, Portable };

// A conversion's output, and the converter as the conversion left it, for
// the targets that look at its state.
struct Conversion {
    std::string output;
    std::unique_ptr<ucv::Converter> converter;
};

// Converts input with the options, applied in order to the defaults, with
// a fresh converter through the whole pipeline.
Conversion convert(std::string_view input, const Options &options, Path path = Path::Fast);
// The same; returns the bytes written.
std::string convertBytes(std::string_view input, const Options &options, Path path = Path::Fast);

// The options, followed by more.
Options joined(std::initializer_list<const char *> options, const Options &more);

inline std::string_view asText(const std::uint8_t *data, std::size_t size) {
    return {reinterpret_cast<const char *>(data), size};
}

// A property failed: prints what was compared, in hex, and aborts, so that
// the crash file libFuzzer keeps explains itself when it is replayed.
[[noreturn]] void reportMismatch(const char *what, const Options &options, std::string_view input,
                                 std::string_view expected, std::string_view actual);

} // namespace fuzz
