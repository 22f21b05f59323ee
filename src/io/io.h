// The buffered standard source and sink over the platform's raw calls,
// shared by the per-character path and the bulk lane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

namespace ucv {

// ---------------------------------------------------------------------------
// The buffered standard source and sink. The input is a descriptor, a stream
// without one (read through the stream), or bytes in memory; the output is
// standard output, or an OutputSink where the library, a test or a fuzz
// target catches it. The input may also be an InputSource.
// ---------------------------------------------------------------------------
constexpr int IO_BUFFER_SIZE = 16384;
constexpr int END_OF_STD_INPUT = -1;

// Where output goes instead of a descriptor: write returns 0, or the errno of
// a write that failed; context is handed to it as it was given.
struct OutputSink {
    int (*write)(void *context, const unsigned char *data, std::size_t size) = nullptr;
    void *context = nullptr;
};

// Where input comes from instead of a descriptor, a stream or memory: read
// hands out the next bytes (their number in *size; 0 at the end of the
// input), which stay valid until it is called again; it may wait for them.
struct InputSource {
    const unsigned char *(*read)(void *context, std::size_t *size) = nullptr;
    void *context = nullptr;
};

struct StdIo {
    // Input: bytes inNext up to inEnd are read and not yet taken.
    const unsigned char *inNext = nullptr;
    const unsigned char *inEnd = nullptr;
    std::FILE *inStream = nullptr;
    int inFd = -1;
    const unsigned char *memoryEnd = nullptr;
    std::size_t memoryChunk = 0; // a memory input is handed out in reads of this size
    InputSource source;          // no read: the descriptor, stream or memory above
    bool inEnded = false;
    int inError = 0; // errno of a read that failed; the input ended there
    // The bytes of the input before inStart, where the bytes now in reach
    // begin: with inNext, the offset of the next byte.
    std::int64_t inBase = 0;
    const unsigned char *inStart = nullptr;
    // Output: outFill bytes wait; a byte that finds outFill at outLimit goes
    // the slow way (a full buffer, or every byte under -u).
    int outFill = 0;
    int outLimit = IO_BUFFER_SIZE;
    int outError = 0; // errno of the first write that failed since it was taken
    OutputSink sink;  // no write: the descriptor below
    int outFd = STDOUT_DESCRIPTOR;
    unsigned char inBuffer[IO_BUFFER_SIZE] = {};
    unsigned char outBuffer[IO_BUFFER_SIZE] = {};
};

// The next input byte once the buffer is used up, or END_OF_STD_INPUT.
int refillInput(StdIo &io);
inline int takeInputByte(StdIo &io) {
    return io.inNext < io.inEnd ? *io.inNext++ : refillInput(io);
}
// The offset in the input of the next byte the standard source hands out.
inline std::int64_t inputBytesTaken(const StdIo &io) {
    return io.inBase + (io.inNext - io.inStart);
}
// Where the bytes already taken can be read again: bytes in memory, or a
// descriptor that reads a regular file. rereadOrigin is then the file
// offset of the input's first byte (0 in memory), else -1. rereadInput
// hands out bytes of the input from offset (below inputBytesTaken), size
// of them at most: where they still are, or read into buffer (of
// IO_BUFFER_SIZE bytes); size becomes their number. Null when they cannot
// be read (errno says why).
// rereadMatches tells whether the file, read again at the origin, still
// holds what the buffer holds (false, with errno, where it does not: the
// file changed, or another reader moved the descriptor).
std::int64_t rereadOrigin(const StdIo &io);
bool rereadMatches(const StdIo &io, std::int64_t origin);
const unsigned char *rereadInput(const StdIo &io, std::int64_t origin, std::int64_t offset,
                                 unsigned char *buffer, std::size_t &size);
// The standard source reads stream (by its descriptor where it has one) or
// size bytes at data, at most chunk bytes per read (0: all at once).
void attachInputStream(StdIo &io, std::FILE *stream);
void attachInputMemory(StdIo &io, const unsigned char *data, std::size_t size, std::size_t chunk);
void attachInputSource(StdIo &io, InputSource source);

void putByteSlow(StdIo &io, int byte);
inline void putOutputByte(StdIo &io, int byte) {
    if (io.outFill < io.outLimit)
        io.outBuffer[io.outFill++] = static_cast<unsigned char>(byte);
    else
        putByteSlow(io, byte);
}
void setStdOutputUnbuffered(StdIo &io, bool unbuffered);
// Writes what waits; returns the errno of the first failed write since the
// error was last taken, or 0.
int flushStdOutput(StdIo &io);
// The same, and forgets the error: the output is about to change.
int takeStdOutputError(StdIo &io);

} // namespace ucv
