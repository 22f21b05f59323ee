// Output caught in memory: a converter's standard sink appending to a
// string, for the tests and the fuzz targets. The bulk lane writes to the
// same buffer as the per-character path, so both are caught alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "io/io.h"

namespace ucvtest {

// The bytes written, and the size of each write: the points where the
// buffer was flushed.
struct Capture {
    std::string bytes;
    std::vector<std::size_t> writes;
};

inline int appendToCapture(void *context, const unsigned char *data, std::size_t size) {
    Capture &capture = *static_cast<Capture *>(context);
    capture.bytes.append(reinterpret_cast<const char *>(data), size);
    capture.writes.push_back(size);
    return 0;
}

// From now on cv's standard sink writes to capture, which must outlive it.
inline void captureOutput(ucv::Converter &cv, Capture &capture) {
    cv.engine->io.sink = {appendToCapture, &capture};
}

// Converts size bytes at data (handed out chunk bytes at a time, 0: all at
// once) and flushes what waits; returns everything cv wrote.
inline Capture convertCaptured(ucv::Converter &cv, const void *data, std::size_t size,
                               std::size_t chunk = 0) {
    Capture capture;
    captureOutput(cv, capture);
    ucv::convertMemory(cv, static_cast<const unsigned char *>(data), size, chunk);
    ucv::flushStdOutput(cv.engine->io);
    cv.engine->io.sink = {};
    return capture;
}
inline Capture convertCaptured(ucv::Converter &cv, const std::string &input,
                               std::size_t chunk = 0) {
    return convertCaptured(cv, input.data(), input.size(), chunk);
}

} // namespace ucvtest
