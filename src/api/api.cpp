// The library's C++ classes, over the bridge to the engine. This file sees
// the public header only: its ucv::Converter is the class users make.
#include <new>
#include <string>

#include "api/bridge.h"
#include "ucv/ucv.hpp"

namespace ucv {
// Callers still write ucv::Converter, but the symbols carry api in their names, which keeps this
// class apart from the engine's own Converter that the bridge builds.
inline namespace api {

namespace {

// Call only with a status other than OK, since the default branch would turn OK into a
// ConversionError. For NO_MEMORY the error text is dropped.
[[noreturn]] void raise(bridge::Status status, const std::string &error) {
    switch (status) {
    case bridge::Status::OPTION: throw OptionError(error);
    case bridge::Status::NO_MEMORY: throw std::bad_alloc();
    default: throw ConversionError(error);
    }
}

const unsigned char *bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char *>(text.data());
}

} // namespace

// run stays null when makeRun fails, which freeRun accepts. Freeing a run whose input was never
// finished first ends that input and joins its worker.
struct Converter::State {
    bridge::Run *run = nullptr;
    ~State() { bridge::freeRun(run); }
};

Converter::Converter(const std::vector<std::string> &options) : state_(new State) {
    bridge::Status status = bridge::Status::OK;
    std::string error;
    state_->run = bridge::makeRun(options, &status, error);
    if (!state_->run) raise(status, error);
}

// Defaulted here because unique_ptr can delete State only where it is complete. A moved-from
// converter has a null state_, so it may only be destroyed or assigned to.
Converter::~Converter() = default;
Converter::Converter(Converter &&) noexcept = default;
Converter &Converter::operator=(Converter &&) noexcept = default;

// The bytes are not copied for the worker, but feedRun returns only once they are all taken or the
// input has ended, so the view need not outlive the call.
std::string Converter::feed(std::string_view bytes) {
    std::string out, error;
    const bridge::Status status =
        bridge::feedRun(*state_->run, bytesOf(bytes), bytes.size(), out, error);
    if (status != bridge::Status::OK) raise(status, error);
    return out;
}

// With nothing fed, no worker exists and the bridge converts an empty input on this thread.
std::string Converter::finish() {
    std::string out, error;
    const bridge::Status status = bridge::finishRun(*state_->run, out, error);
    if (status != bridge::Status::OK) raise(status, error);
    return out;
}

std::string Converter::inputCode() const {
    return bridge::runInputCode(*state_->run);
}

Losses Converter::losses() const {
    Losses losses;
    bridge::runLosses(*state_->run, losses.unwritable, losses.illFormed);
    return losses;
}

// Builds an engine for this call alone and runs it on the caller's thread, without a worker.
std::string convert(std::string_view bytes, const std::vector<std::string> &options) {
    std::string out, error;
    const bridge::Status status =
        bridge::convertOnce(options, bytesOf(bytes), bytes.size(), out, error);
    if (status != bridge::Status::OK) raise(status, error);
    return out;
}

std::string guess(std::string_view bytes, const std::vector<std::string> &options) {
    std::string out, error;
    const bridge::Status status =
        bridge::guessOnce(options, bytesOf(bytes), bytes.size(), out, error);
    if (status != bridge::Status::OK) raise(status, error);
    return out;
}

const char *version() {
    return UCV_LIBRARY_VERSION;
}

} // namespace api
} // namespace ucv
