// The library's C interface, over the C++ classes: every exception stops
// here and becomes an error code with its text.
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "ucv/ucv.h"
#include "ucv/ucv.hpp"

// Each handle owns a converter together with the strings its calls lend out, so callers get
// pointers into the handle and have no buffers to free. ucv_feed and ucv_finish run the conversion
// through guarded, which records the outcome in lastError, and then handOut lends out the contents
// of output. Those pointers hold until the next feed or finish on that handle, or until ucv_free.
// A failed ucv_new leaves no handle to carry its text, so that goes into a per-thread string,
// which ucv_last_error reads when given null.
struct ucv_converter {
    ucv::Converter converter;
    std::string output;            // what the last call handed back
    std::string lastError;         // "" when the last call succeeded
    // Mutable because ucv_input_code takes a const handle but must keep the name somewhere that
    // outlives the call.
    mutable std::string inputCode; // what ucv_input_code handed back
    explicit ucv_converter(const std::vector<std::string> &options) : converter(options) {}
};

namespace {

// The text of the last failed ucv_new in this thread.
std::string &creationError() {
    thread_local std::string text;
    return text;
}

// Runs call, which sets c->output; the error code of what it threw.
template <typename Call> int guarded(ucv_converter *c, Call call) {
    // Handlers are tried in order: std::bad_alloc derives from std::exception, so it must be
    // caught first or it would come back as UCV_EFAILED.
    try {
        c->lastError.clear();
        call();
        return UCV_OK;
    } catch (const ucv::OptionError &e) {
        c->lastError = e.what();
        return UCV_EOPTION;
    } catch (const std::bad_alloc &) {
        c->lastError = ucv_strerror(UCV_ENOMEM);
        return UCV_ENOMEM;
    } catch (const std::exception &e) {
        c->lastError = e.what();
        return UCV_EFAILED;
    } catch (...) {
        c->lastError = ucv_strerror(UCV_EFAILED);
        return UCV_EFAILED;
    }
}

// Runs after a failed call too, when output is empty and the size is 0. The size is needed because
// converted text may contain zero bytes, as UTF-16 does.
void handOut(const ucv_converter *c, const char **output, size_t *outputSize) {
    if (output) *output = c->output.data();
    if (outputSize) *outputSize = c->output.size();
}

} // namespace

extern "C" {

ucv_converter *ucv_new(const char *const *options, size_t count, int *error) {
    int code = UCV_OK;
    try {
        creationError().clear();
        // Null options are accepted when count is 0 and give an empty list.
        if (!options && count) {
            code = UCV_EINVAL;
            creationError() = ucv_strerror(code);
        } else {
            std::vector<std::string> list;
            for (size_t i = 0; i < count; ++i) {
                if (!options[i]) {
                    code = UCV_EINVAL;
                    creationError() = ucv_strerror(code);
                    break;
                }
                list.emplace_back(options[i]);
            }
            if (code == UCV_OK) {
                ucv_converter *c = new ucv_converter(list);
                if (error) *error = UCV_OK;
                return c;
            }
        }
    } catch (const ucv::OptionError &e) {
        code = UCV_EOPTION;
        // Copying the text can itself throw; the inner try keeps that from crossing the C
        // boundary, and code is already set.
        try {
            creationError() = e.what();
        } catch (...) {
        }
    } catch (const std::bad_alloc &) {
        code = UCV_ENOMEM;
    } catch (...) {
        code = UCV_EFAILED;
    }
    // The other failures have stored their text by now.
    if (code == UCV_ENOMEM || code == UCV_EFAILED) {
        try {
            creationError() = ucv_strerror(code);
        } catch (...) {
        }
    }
    if (error) *error = code;
    return nullptr;
}

void ucv_free(ucv_converter *converter) {
    delete converter;
}

int ucv_feed(ucv_converter *converter, const void *data, size_t size, const char **output,
             size_t *output_size) {
    // A rejected call returns before guarded and handOut, so the caller's pointers and lastError
    // stay as they were.
    if (!converter || (!data && size)) return UCV_EINVAL;
    const int code = guarded(converter, [&] {
        // Emptied first, so that a feed that throws hands out nothing instead of the previous
        // call's output.
        converter->output.clear();
        converter->output = converter->converter.feed(
            std::string_view(static_cast<const char *>(data), data ? size : 0));
    });
    handOut(converter, output, output_size);
    return code;
}

int ucv_finish(ucv_converter *converter, const char **output, size_t *output_size) {
    if (!converter) return UCV_EINVAL;
    const int code = guarded(converter, [&] {
        converter->output.clear();
        converter->output = converter->converter.finish();
    });
    handOut(converter, output, output_size);
    return code;
}

const char *ucv_input_code(const ucv_converter *converter) {
    if (!converter) return "";
    const ucv_converter *c = converter;
    try {
        // The pointer returned below is valid until the next ucv_input_code call on this handle
        // replaces the string.
        c->inputCode = c->converter.inputCode();
    } catch (...) {
        return "";
    }
    return c->inputCode.c_str();
}

int ucv_losses(const ucv_converter *converter, long long *unwritable, long long *ill_formed) {
    if (!converter) return UCV_EINVAL;
    const ucv::Losses losses = converter->converter.losses();
    if (unwritable) *unwritable = losses.unwritable;
    if (ill_formed) *ill_formed = losses.illFormed;
    return UCV_OK;
}

const char *ucv_last_error(const ucv_converter *converter) {
    return converter ? converter->lastError.c_str() : creationError().c_str();
}

const char *ucv_strerror(int code) {
    switch (code) {
    case UCV_OK: return "no error";
    case UCV_EOPTION: return "an option the library does not take";
    case UCV_ENOMEM: return "out of memory";
    case UCV_EFAILED: return "the conversion could not go on";
    case UCV_EINVAL: return "a null argument where one is needed";
    default: return "unknown error";
    }
}

const char *ucv_version(void) {
    return ucv::version();
}

} // extern "C"
