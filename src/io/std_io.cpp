// The buffers of the standard source and sink. Input is read a buffer at a
// time and a read returns what the descriptor has (a pipe or a terminal
// delivers a line or a byte, not a whole buffer); output leaves in whole
// buffers, as a fully buffered stream's would, byte by byte under -u, and
// whenever a caller flushes before something else writes to the same place.
// Both the per-character stages and the bulk lane work in these buffers.
#include <algorithm>
#include <cerrno>

#include "io/io.h"
#include "platform/platform.h"

namespace ucv {

void attachInputStream(StdIo &io, std::FILE *stream) {
    io.inStream = stream;
    io.inFd = streamDescriptor(stream);
    io.inNext = io.inEnd = io.inStart = io.inBuffer;
    io.inBase = 0;
    io.inEnded = false;
    io.inError = 0;
    io.source = InputSource{};
}

void attachInputMemory(StdIo &io, const unsigned char *data, std::size_t size, std::size_t chunk) {
    io.inStream = nullptr;
    io.inFd = -1;
    io.inNext = io.inEnd = io.inStart = data;
    io.inBase = 0;
    io.memoryEnd = data + size;
    io.memoryChunk = chunk == 0 ? size : chunk;
    io.inEnded = false;
    io.inError = 0;
    io.source = InputSource{};
}

void attachInputSource(StdIo &io, InputSource source) {
    attachInputMemory(io, nullptr, 0, 0);
    io.source = source;
}

int refillInput(StdIo &io) {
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
    } else if (io.source.read) {
        // The bytes are the source's own, read where they are.
        std::size_t size = 0;
        const unsigned char *bytes = io.source.read(io.source.context, &size);
        n = bytes ? static_cast<long>(size) : 0;
        if (n > 0) io.inNext = bytes;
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

std::int64_t rereadOrigin(const StdIo &io) {
    if (io.source.read) return -1; // the source's bytes last until its next read
    if (io.inFd < 0) return io.inStream ? -1 : 0;
    const std::int64_t offset = regularFileOffset(io.inFd);
    return offset < 0 ? -1 : offset - (io.inBase + (io.inEnd - io.inStart));
}

bool rereadMatches(const StdIo &io, std::int64_t origin) {
    if (io.inFd < 0) return true;
    unsigned char bytes[64];
    const std::size_t size =
        std::min(sizeof bytes, static_cast<std::size_t>(io.inEnd - io.inStart));
    const long n = rawReadAt(io.inFd, bytes, size, origin + io.inBase);
    if (n == static_cast<long>(size) && std::equal(bytes, bytes + size, io.inStart)) return true;
    if (n >= 0) errno = EIO;
    return false;
}

const unsigned char *rereadInput(const StdIo &io, std::int64_t origin, std::int64_t offset,
                                 unsigned char *buffer, std::size_t &size) {
    // Bytes in memory are all where they were; those of the buffer are
    // still there.
    const bool inMemory = io.inFd < 0;
    if (inMemory || offset >= io.inBase) {
        const unsigned char *bytes = io.inStart + (offset - io.inBase);
        size = std::min(size, static_cast<std::size_t>(io.inEnd - bytes));
        return bytes;
    }
    size = std::min({size, static_cast<std::size_t>(IO_BUFFER_SIZE),
                     static_cast<std::size_t>(io.inBase - offset)});
    const long n = rawReadAt(io.inFd, buffer, size, origin + offset);
    if (n <= 0) {
        if (n == 0) errno = EIO; // the file is shorter than what was read of it
        return nullptr;
    }
    size = static_cast<std::size_t>(n);
    return buffer;
}

void setStdOutputUnbuffered(StdIo &io, bool unbuffered) {
    io.outLimit = unbuffered ? 0 : IO_BUFFER_SIZE;
}

void putByteSlow(StdIo &io, int byte) {
    if (io.outFill == IO_BUFFER_SIZE) flushStdOutput(io);
    io.outBuffer[io.outFill++] = static_cast<unsigned char>(byte);
    if (io.outLimit == 0) flushStdOutput(io);
}

int flushStdOutput(StdIo &io) {
    if (io.outFill > 0) {
        const auto size = static_cast<std::size_t>(io.outFill);
        const int error = io.sink.write ? io.sink.write(io.sink.context, io.outBuffer, size)
                                        : rawWrite(io.outFd, io.outBuffer, size);
        io.outFill = 0; // a failed write loses its bytes; the error is kept
        if (error && !io.outError) io.outError = error;
    }
    return io.outError;
}

int takeStdOutputError(StdIo &io) {
    const int error = flushStdOutput(io);
    io.outError = 0;
    return error;
}

} // namespace ucv
