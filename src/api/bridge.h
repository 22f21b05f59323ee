// The library's bridge between the public classes (api.cpp, which sees
// only include/ucv/) and the engine (bridge.cpp, which sees only the
// internal headers). Nothing here names a type of either side, since the
// public ucv::Converter and the engine's ucv::Converter must never meet in
// one translation unit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ucv::bridge {

enum class Status { OK, OPTION, FAILED, NO_MEMORY };

// One converter of the engine with the output it has written, and the
// worker that runs its loop while an input is fed in pieces.
struct Run;

// Makes a converter from the command's option strings; null with the reason
// in error (and status OPTION or NO_MEMORY in *status) when it cannot.
Run *makeRun(const std::vector<std::string> &options, Status *status, std::string &error);
// Ends an input still open (its output is dropped) and frees the converter.
void freeRun(Run *run) noexcept;
// Hands bytes to the input being fed and appends the output ready to out.
Status feedRun(Run &run, const unsigned char *data, std::size_t size, std::string &out,
               std::string &error);
// Ends the input and appends the rest of its output to out.
Status finishRun(Run &run, std::string &out, std::string &error);
// The -g name of the input being fed, or of the last one finished.
const char *runInputCode(const Run &run);
void runLosses(const Run &run, long long &unwritable, long long &illFormed);

// One whole input with a converter of its own, on the calling thread;
// guess converts without output and sets out to the -g name.
Status convertOnce(const std::vector<std::string> &options, const unsigned char *data,
                   std::size_t size, std::string &out, std::string &error);
Status guessOnce(const std::vector<std::string> &options, const unsigned char *data,
                 std::size_t size, std::string &out, std::string &error);

} // namespace ucv::bridge
