// Runs the built ucv binary, or a tool the tests need, as a fresh process.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace ucvtest {

struct RunResult {
    std::string out; // standard output
    std::string err; // standard error
    int status = -1; // exit status, or 128 + signal number
};

// Runs ucv with the arguments, feeding input on standard input. When
// directory is not empty the process starts there. When stdoutPath is not
// empty, standard output goes to that file instead of being captured.
RunResult runUcv(const std::vector<std::string> &args, const std::string &input = "",
                 const std::string &directory = "", const std::string &stdoutPath = "");

// The same for another program, looked up in PATH unless it names a path.
RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::string &input = "", const std::string &directory = "",
                     const std::string &stdoutPath = "");

// The path of a program in PATH, or the empty string when there is none.
std::string findProgram(const std::string &name);

// Builds a byte string from a list of byte values.
std::string bytes(std::initializer_list<int> values);

// A fresh temporary folder, removed with its contents when the object dies.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    void write(const std::string &name, const std::string &content) const;
    std::string read(const std::string &name) const;

  private:
    std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string &path);

// Shows bytes as hex for readable failure messages.
std::string hex(const std::string &data);

// Where two outputs part: their sizes, the first byte that differs and the
// bytes around it in hex, for failure messages on long outputs.
std::string firstDifference(const std::string &got, const std::string &want);

// Runs ucv from a shell script, which gets the binary as $0 and the
// arguments as "$@", for limits and closed descriptors; for example
// 'trap "" XFSZ; ulimit -f 1; exec "$0" "$@"'.
RunResult runUcvInShell(const std::string &script, const std::vector<std::string> &args,
                        const std::string &input = "", const std::string &directory = "");

// Starts ucv in directory without waiting for it: standard input and output
// on /dev/null, standard error into stderrPath. waitUcv returns its exit
// status, or 128 + signal number.
pid_t startUcv(const std::vector<std::string> &args, const std::string &directory,
               const std::string &stderrPath);
int waitUcv(pid_t pid);

// A program started with pipes on its standard input and output, for tests
// that feed it or read it while it runs.
struct PipedChild {
    pid_t pid = -1;
    int in = -1;  // our end of its standard input
    int out = -1; // our end of its standard output
};
PipedChild startPiped(const char *binary, const std::vector<std::string> &args);

} // namespace ucvtest
