// The buffers of the standard source and sink. Input is read a buffer at a
// time and a read returns what the descriptor has (a pipe or a terminal
// delivers a line or a byte, not a whole buffer); output leaves in whole
// buffers, as a fully buffered stream's would, byte by byte under -u, and
// whenever a caller flushes before something else writes to the same place.
// Both the per-character stages and the bulk lane work in these buffers.
#include <cerrno>
#include <cstdlib>

#include "io/io.h"
#include "platform/platform.h"

namespace ucv {

StdIo stdIo;

namespace {

int writeStdout(const unsigned char *data, std::size_t size) {
    return rawWrite(STDOUT_DESCRIPTOR, data, size);
}

void flushAtExit() {
    flushStdOutput();
}

} // namespace

void attachInputStream(std::FILE *stream) {
    StdIo &io = stdIo;
    io.inStream = stream;
    io.inFd = streamDescriptor(stream);
    io.inNext = io.inEnd = io.inStart = io.inBuffer;
    io.inBase = 0;
    io.inEnded = false;
    io.inError = 0;
}

void attachInputMemory(const unsigned char *data, std::size_t size, std::size_t chunk) {
    StdIo &io = stdIo;
    io.inStream = nullptr;
    io.inFd = -1;
    io.inNext = io.inEnd = io.inStart = data;
    io.inBase = 0;
    io.memoryEnd = data + size;
    io.memoryChunk = chunk == 0 ? size : chunk;
    io.inEnded = false;
    io.inError = 0;
}

int refillInput() {
    StdIo &io = stdIo;
    if (io.inEnded) return END_OF_STD_INPUT; // an ended input stays ended, also on a terminal
    io.inBase += io.inEnd - io.inStart;
    io.inStart = io.inEnd;
    long n;
    if (io.inFd >= 0) {
        n = rawRead(io.inFd, io.inBuffer, IO_BUFFER_SIZE);
        if (n > 0) io.inNext = io.inBuffer;
    } else if (io.inStream) {
        // A stream without a descriptor (one in memory): read through it.
        n = static_cast<long>(std::fread(io.inBuffer, 1, IO_BUFFER_SIZE, io.inStream));
        if (n == 0 && std::ferror(io.inStream)) n = -1;
        if (n > 0) io.inNext = io.inBuffer;
    } else {
        const std::size_t left = static_cast<std::size_t>(io.memoryEnd - io.inEnd);
        n = static_cast<long>(left < io.memoryChunk ? left : io.memoryChunk);
        io.inNext = io.inEnd;
    }
    if (n <= 0) {
        io.inEnded = true;
        if (n < 0) io.inError = errno ? errno : EIO;
        io.inNext = io.inEnd;
        return END_OF_STD_INPUT;
    }
    io.inStart = io.inNext;
    io.inEnd = io.inNext + n;
    return *io.inNext++;
}

void setStdOutputUnbuffered(bool unbuffered) {
    StdIo &io = stdIo;
    io.outLimit = unbuffered ? 0 : IO_BUFFER_SIZE;
    if (!io.exitFlushSet) {
        // An internal failure ends the process with exit(); what was
        // converted up to it still goes out, as it would from a stdio buffer.
        io.exitFlushSet = true;
        std::atexit(flushAtExit);
    }
}

void putByteSlow(int byte) {
    StdIo &io = stdIo;
    if (io.outFill == IO_BUFFER_SIZE) flushStdOutput();
    io.outBuffer[io.outFill++] = static_cast<unsigned char>(byte);
    if (io.outLimit == 0) flushStdOutput();
}

int flushStdOutput() {
    StdIo &io = stdIo;
    if (io.outFill > 0) {
        const int error = (io.writeOutput ? io.writeOutput : writeStdout)(
            io.outBuffer, static_cast<std::size_t>(io.outFill));
        io.outFill = 0; // a failed write loses its bytes; the error is kept
        if (error && !io.outError) io.outError = error;
    }
    return io.outError;
}

int takeStdOutputError() {
    const int error = flushStdOutput();
    stdIo.outError = 0;
    return error;
}

void resetStdIo() {
    const bool exitFlushSet = stdIo.exitFlushSet;
    stdIo = StdIo{};
    stdIo.exitFlushSet = exitFlushSet;
}

} // namespace ucv
