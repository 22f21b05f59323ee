// The buffered standard source and sink over the platform's raw calls,
// shared by the per-character path and the bulk lane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ucv {

// ---------------------------------------------------------------------------
// The buffered standard source and sink. The input is a descriptor, a stream
// without one (read through the stream), or bytes in memory; the output is
// standard output, or writeOutput where a test or fuzz target catches it.
// ---------------------------------------------------------------------------
constexpr int IO_BUFFER_SIZE = 16384;
constexpr int STDOUT_DESCRIPTOR = 1;
constexpr int END_OF_STD_INPUT = -1;

// Returns 0, or the errno of a write that failed.
using OutputWriter = int (*)(const unsigned char *data, std::size_t size);

struct StdIo {
    // Input: bytes inNext up to inEnd are read and not yet taken.
    const unsigned char *inNext = nullptr;
    const unsigned char *inEnd = nullptr;
    std::FILE *inStream = nullptr;
    int inFd = -1;
    const unsigned char *memoryEnd = nullptr;
    std::size_t memoryChunk = 0; // a memory input is handed out in reads of this size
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
    int outError = 0;                   // errno of the first write that failed since it was taken
    OutputWriter writeOutput = nullptr; // null: standard output
    bool exitFlushSet = false;
    unsigned char inBuffer[IO_BUFFER_SIZE] = {};
    unsigned char outBuffer[IO_BUFFER_SIZE] = {};
};
extern StdIo stdIo;

// The next input byte once the buffer is used up, or END_OF_STD_INPUT.
int refillInput();
inline int takeInputByte() {
    StdIo &io = stdIo;
    return io.inNext < io.inEnd ? *io.inNext++ : refillInput();
}
// The offset in the input of the next byte the standard source hands out.
inline std::int64_t inputBytesTaken() {
    const StdIo &io = stdIo;
    return io.inBase + (io.inNext - io.inStart);
}
// The standard source reads stream (by its descriptor where it has one) or
// size bytes at data, at most chunk bytes per read (0: all at once).
void attachInputStream(std::FILE *stream);
void attachInputMemory(const unsigned char *data, std::size_t size, std::size_t chunk);

void putByteSlow(int byte);
inline void putOutputByte(int byte) {
    StdIo &io = stdIo;
    if (io.outFill < io.outLimit)
        io.outBuffer[io.outFill++] = static_cast<unsigned char>(byte);
    else
        putByteSlow(byte);
}
// Also makes sure that the output still waiting goes out when the process
// ends by exit().
void setStdOutputUnbuffered(bool unbuffered);
// Writes what waits; returns the errno of the first failed write since the
// error was last taken, or 0.
int flushStdOutput();
// The same, and forgets the error: the output is about to change.
int takeStdOutputError();
void resetStdIo();

} // namespace ucv
