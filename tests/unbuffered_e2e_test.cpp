// -u: converted text must reach a pipe while the input is still open, not
// only when the writer closes it and the run ends.
#include <gtest/gtest.h>

#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/run_ucv.h"

namespace {

// Reads until `want` bytes arrived or nothing came for `millis`.
std::string readFor(int fd, std::size_t want, int millis) {
    std::string got;
    char buffer[256];
    while (got.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, millis) <= 0) break;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// The first line goes in, and its conversion must come out while our end
// of the input pipe is still open; without -u it stays in the buffer.
std::string firstLineWhileOpen(const std::vector<std::string> &args, int waitMillis) {
    ucvtest::PipedChild child = ucvtest::startPiped(UCV_BINARY, args);
    if (child.pid <= 0) return "(could not start ucv)";
    const std::string line = "\xa4\xa2\n"; // EUC-JP hiragana A
    ssize_t w = write(child.in, line.data(), line.size());
    std::string got =
        w == static_cast<ssize_t>(line.size()) ? readFor(child.out, 4, waitMillis) : "";
    close(child.in);
    readFor(child.out, 1 << 20, 3000);
    close(child.out);
    int status = 0;
    waitpid(child.pid, &status, 0);
    return got;
}

TEST(Unbuffered, OutputReachesThePipeBeforeTheInputEnds) {
    EXPECT_EQ(firstLineWhileOpen({"-u", "-E", "-w"}, 5000), "\xe3\x81\x82\n");
    EXPECT_EQ(firstLineWhileOpen({"-E", "-w"}, 500), "")
        << "without -u the line waits in the buffer";
}

} // namespace
