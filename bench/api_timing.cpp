// Times ucv::convert on a whole file held in memory against the ucv command
// converting the same file to /dev/null, in alternating pairs, and prints
// the medians and their ratio (CPU seconds: the command's user and system
// time as a child, the call's thread CPU time).
//   cmake --build build/release --target ucv_api_timing
//   taskset -c 3 build/release/ucv_api_timing build/release/ucv FILE 7 -E -w
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ucv/ucv.hpp"

namespace {

double seconds(const timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The command's CPU seconds for one run.
double commandSeconds(const std::string &binary, const std::vector<std::string> &options,
                      const std::string &file) {
    std::vector<char *> argv{const_cast<char *>(binary.c_str())};
    for (const std::string &o : options)
        argv.push_back(const_cast<char *>(o.c_str()));
    argv.push_back(const_cast<char *>(file.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: ucv_api_timing UCV FILE RUNS [OPTION...]\n");
        return 2;
    }
    const std::string binary = argv[1], file = argv[2];
    const int runs = std::atoi(argv[3]);
    const std::vector<std::string> options(argv + 4, argv + argc);
    std::ifstream in(file, std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> command, call, ratio;
    std::size_t outSize = 0;
    for (int i = 0; i < runs; ++i) {
        command.push_back(commandSeconds(binary, options, file));
        const double start = threadSeconds();
        const std::string out = ucv::convert(input, options);
        call.push_back(threadSeconds() - start);
        outSize = out.size();
        ratio.push_back(call.back() / command.back());
    }
    std::printf("input %zu bytes, output %zu bytes, %d pairs\n", input.size(), outSize, runs);
    std::printf("command  %.4f s (median CPU)\n", median(command));
    std::printf("convert  %.4f s (median CPU)\n", median(call));
    std::printf("ratio convert/command %.3f (median of the pairs), min %.3f max %.3f\n",
                median(ratio), *std::min_element(ratio.begin(), ratio.end()),
                *std::max_element(ratio.begin(), ratio.end()));
    return 0;
}
