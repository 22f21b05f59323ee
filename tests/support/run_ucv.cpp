/*
 * Runs programs by forking, wiring the child's descriptors and calling exec; a child that cannot
 * get that far exits with 127. runProgram is the shared path for finished runs: runUcv and
 * runUcvInShell only choose the program and arguments, and it feeds the input and drains both
 * outputs in one poll loop before it reaps the child. startUcv and startPiped return right after
 * the fork, so the caller must reap the child, with waitUcv or waitpid. Each child resets its
 * signals first, because ignored and blocked signals survive exec. The other helpers handle
 * temporary folders, whole files and hex text for failure messages.
 */
#include "support/run_ucv.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace ucvtest {

namespace {

// In the child: the test's own run may have started with signals ignored
// or blocked (a background job ignores SIGINT); ucv must start as from a
// plain shell.
void resetSignals() {
    // SIGKILL and SIGSTOP cannot be changed; signal just fails for them and the loop goes on. This
    // also undoes the SIGPIPE setting that runProgram makes in the parent.
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
        signal(signalNumber, SIG_DFL);
    // The mask of blocked signals is separate from the handlers and is inherited too, so it needs
    // its own reset.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The -1 makes a second call harmless and tells the poll loop that this end is finished.
void closeIfOpen(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

} // namespace

RunResult runUcv(const std::vector<std::string> &args, const std::string &input,
                 const std::string &directory, const std::string &stdoutPath) {
    return runProgram(UCV_BINARY, args, input, directory, stdoutPath);
}

RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::string &input, const std::string &directory,
                     const std::string &stdoutPath) {
    // A program that exits without reading all its input (usage text, an
    // unknown option) must not kill the test with SIGPIPE: the write fails
    // with EPIPE instead, and the input is given up. The child resets it.
    static const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)pipeSignalIgnored;
    // In each pair, index 0 is the end to read from and index 1 the end to write to.
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        resetSignals();
        dup2(inPipe[0], 0);
        if (stdoutPath.empty()) {
            dup2(outPipe[1], 1);
        } else {
            // Opened before the chdir below, so a relative stdoutPath counts from the test's
            // folder, not from directory.
            int fd = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) _exit(127);
            dup2(fd, 1);
            close(fd);
        }
        dup2(errPipe[1], 2);
        // The child must drop its copy of inPipe[1]: while it held that write end, its own
        // standard input would never reach the end.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            close(fd);
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
        // exec wants an array that ends in a null pointer. The pointers borrow from program and
        // args, which live until exec replaces the process.
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    // If the parent kept the write ends of the output pipes, read would never report the end and
    // the loop below would not finish.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    int inFd = inPipe[1], outFd = outPipe[0], errFd = errPipe[0];
    // A blocking write could wait for a child that is itself stuck until its output is read.
    // Non-blocking, the write takes what fits and the loop goes back to reading.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
    // With nothing to send, the child sees the end of its input at once.
    if (input.empty()) closeIfOpen(inFd);
    size_t written = 0;
    RunResult result;
    char buffer[65536];
    // The run lasts until both outputs have ended, whether or not the input was all taken.
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < n; ++i) {
            // Hang-ups and errors arrive here too, as poll reports them unasked; the read or write
            // below then finds out what happened.
            if (!fds[i].revents) continue;
            if (fds[i].fd == inFd) {
                // If one write takes 65536 of 100000 bytes, the next starts at offset 65536 with
                // 34464 left.
                ssize_t w = write(inFd, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                if (w < 0 && errno != EAGAIN) closeIfOpen(inFd); // reader has gone
                if (written == input.size()) closeIfOpen(inFd);
            } else {
                ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
                if (r > 0) {
                    (fds[i].fd == outFd ? result.out : result.err)
                        .append(buffer, static_cast<size_t>(r));
                } else {
                    if (fds[i].fd == outFd)
                        closeIfOpen(outFd);
                    else
                        closeIfOpen(errFd);
                }
            }
        }
    }
    // The outputs can end while input is still unsent. Closing it before the wait keeps a child
    // that still reads from waiting for ever.
    closeIfOpen(inFd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by signal 9 gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Tries the folders in PATH order and returns the first executable match. An empty entry means the
// current folder, so "/bin::/usr/bin" tries "./name" second.
std::string findProgram(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Zero bytes are kept, as the string carries its own length.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

TempDir::TempDir() {
    // mkdtemp overwrites the six X's in place, so it needs a writable string, and path_ is taken
    // only afterwards.
    std::string templ = (std::filesystem::temp_directory_path() / "ucvtest.XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    // The overload with an error code does not throw on a failed removal, which would end the
    // program from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string &name, const std::string &content) const {
    std::ofstream f(file(name), std::ios::binary);
    f << content;
}

std::string TempDir::read(const std::string &name) const {
    return readFile(file(name));
}

std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string hex(const std::string &data) {
    std::string s;
    // Room for two digits, a space and the final null. The cast to unsigned char keeps byte E3
    // from being sign-extended to FFFFFFE3.
    char b[4];
    for (char c : data) {
        std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned char>(c));
        s += b;
    }
    return s;
}

std::string firstDifference(const std::string &got, const std::string &want) {
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    // Shows up to 8 bytes of context: a difference at byte 20 prints bytes 12 to 35. If one string
    // is the start of the other, i is the shorter length, so substr stays in range for both.
    const std::size_t from = i < 8 ? 0 : i - 8;
    return "sizes " + std::to_string(got.size()) + " / " + std::to_string(want.size()) +
           ", first difference at byte " + std::to_string(i) +
           "\n  got:  " + hex(got.substr(from, 24)) + "\n  want: " + hex(want.substr(from, 24));
}

RunResult runUcvInShell(const std::string &script, const std::vector<std::string> &args,
                        const std::string &input, const std::string &directory) {
    // The shell takes the word after the script as $0 and the rest as "$@", hence this order.
    std::vector<std::string> shellArgs = {"-c", script, UCV_BINARY};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return runProgram("/bin/sh", shellArgs, input, directory);
}

pid_t startUcv(const std::vector<std::string> &args, const std::string &directory,
               const std::string &stderrPath) {
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        resetSignals();
        // Both files are opened before chdir, so a relative stderrPath counts from the test's
        // folder. Unlike in runProgram, directory is required: chdir to an empty path fails and
        // the child exits with 127.
        int null = open("/dev/null", O_RDWR);
        int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(127);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        close(null);
        close(err);
        std::vector<char *> argv = {const_cast<char *>(UCV_BINARY)};
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(UCV_BINARY, argv.data());
        _exit(127);
    }
    return pid;
}

int waitUcv(pid_t pid) {
    int status = 0;
    // A signal handled by the test can interrupt the wait; only that error is retried.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Standard error stays shared with the test. The caller owns both returned descriptors, and
// closing in is what ends the child's input.
PipedChild startPiped(const char *binary, const std::vector<std::string> &args) {
    int inPipe[2], outPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0) return {};
    PipedChild child;
    child.pid = fork();
    if (child.pid == 0) {
        resetSignals();
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]})
            close(fd);
        std::vector<char *> argv{const_cast<char *>(binary)};
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary, argv.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    child.in = inPipe[1];
    child.out = outPipe[0];
    return child;
}

} // namespace ucvtest
