// libucv: converts Japanese text between ISO-2022-JP, Shift_JIS (cp932),
// EUC-JP, UTF-8 and UTF-16, detecting the input code unless told, as the
// ucv command does, from the same option strings.
//
//   ucv::Converter conv({"-w"});           // to UTF-8, input code detected
//   std::string out = conv.feed(chunk);     // any number of times
//   out += conv.finish();                   // the rest; conv.inputCode() says what it read
//   std::string all = ucv::convert(bytes, {"-E", "-w"});
//
// Any chunking of the input gives the same output as one call. Errors are
// exceptions: OptionError, ConversionError, std::bad_alloc. Converters
// are independent of each other: any number may run at once, in any
// threads (one converter is used by one thread at a time).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The library's entry points; everything else in it is hidden.
#ifndef UCV_API
#if defined(__GNUC__) && !defined(_WIN32)
#define UCV_API __attribute__((visibility("default")))
#else
#define UCV_API
#endif
#endif

namespace ucv {
inline namespace api {

// An option the library does not know, or one that concerns files or the
// command alone (-O, --overwrite, --output=, -g, -t, --help, ...).
class UCV_API OptionError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// The conversion could not go on (an internal failure); what() says why.
class UCV_API ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What one input lost: characters the output code cannot hold (dropped),
// and ill-formed input bytes (dropped), as the command reports them.
struct Losses {
    long long unwritable = 0;
    long long illFormed = 0;
};

class UCV_API Converter {
  public:
    // The options as the command takes them, one string each ({"-w",
    // "--x0212"}); throws OptionError for one it does not take.
    explicit Converter(const std::vector<std::string> &options = {});
    ~Converter();
    Converter(Converter &&) noexcept;
    Converter &operator=(Converter &&) noexcept;
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts bytes after those fed before; returns the output that is
    // ready (detection may hold some back until it knows the code).
    std::string feed(std::string_view bytes);
    // Ends the input; returns the rest of the output. The converter then
    // takes a new input, as the command takes the next file.
    std::string finish();
    // The input code as -g names it: "EUC-JP", "Shift_JIS", "UTF-8",
    // "UTF-16", "ISO-2022-JP", "ASCII" or "BINARY"; of the input so far,
    // or of the last one finished.
    std::string inputCode() const;
    // What the input so far, or the last one finished, lost.
    Losses losses() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// One whole input at once.
UCV_API std::string convert(std::string_view bytes, const std::vector<std::string> &options = {});
// The input code of bytes, as -g names it.
UCV_API std::string guess(std::string_view bytes, const std::vector<std::string> &options = {});

// The library's version, "2.0.5".
UCV_API const char *version();

} // namespace api
} // namespace ucv
