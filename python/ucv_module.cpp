// The Python module ucv over the library's C++ interface: convert and guess
// for whole inputs, and a streaming Converter. Conversions run with the
// interpreter lock released, so that threads convert at once; the bytes
// converted stay exported (and so unmoved) for as long as the call runs.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ucv/ucv.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace py = pybind11;

namespace {

// The options as the command takes them, one str each.
std::vector<std::string> optionList(const py::args &args) {
    std::vector<std::string> options;
    options.reserve(args.size());
    for (const py::handle &arg : args) {
        if (!py::isinstance<py::str>(arg))
            throw py::type_error("options must be str, such as '-w', not " +
                                 std::string(py::str(py::type::of(arg).attr("__name__"))));
        options.push_back(arg.cast<std::string>());
    }
    return options;
}

// Any object with contiguous bytes (bytes, bytearray, memoryview, mmap);
// str is refused, since its code is not known.
class InputBytes {
  public:
    explicit InputBytes(const py::object &data) {
        if (PyObject_GetBuffer(data.ptr(), &view_, PyBUF_C_CONTIGUOUS) != 0)
            throw py::error_already_set();
    }
    ~InputBytes() { PyBuffer_Release(&view_); }
    InputBytes(const InputBytes &) = delete;
    InputBytes &operator=(const InputBytes &) = delete;
    std::string_view bytes() const {
        return {static_cast<const char *>(view_.buf), static_cast<std::size_t>(view_.len)};
    }

  private:
    Py_buffer view_{};
};

// The output as a new bytes object. A large one is copied without the
// interpreter lock, into room asked for in large pages: touching tens of
// megabytes of fresh small pages costs about what converting them does.
constexpr std::size_t LARGE_OUTPUT = std::size_t{4} << 20;

py::bytes toBytes(const std::string &text) {
    if (text.size() < LARGE_OUTPUT) return py::bytes(text.data(), text.size());
    PyObject *object = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(text.size()));
    if (!object) throw py::error_already_set();
    char *room = PyBytes_AS_STRING(object);
    {
        py::gil_scoped_release unlocked;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        constexpr std::uintptr_t LARGE_PAGE = std::uintptr_t{2} << 20;
        const auto first = reinterpret_cast<std::uintptr_t>(room);
        const std::uintptr_t begin = (first + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
        const std::uintptr_t end = (first + text.size()) & ~(LARGE_PAGE - 1);
        if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#endif
        std::memcpy(room, text.data(), text.size());
    }
    return py::reinterpret_steal<py::bytes>(object);
}

// A converter that Python threads may share: one call at a time, each
// waiting for the lock without the interpreter lock, so that a thread
// converting is never kept from finishing by one waiting for it.
class PyConverter {
  public:
    explicit PyConverter(const std::vector<std::string> &options) : converter_(options) {}

    py::bytes feed(const py::object &data) {
        InputBytes input(data);
        std::string out;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(mutex_);
            out = converter_.feed(input.bytes());
        }
        return toBytes(out);
    }

    py::bytes finish() {
        std::string out;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(mutex_);
            out = converter_.finish();
        }
        return toBytes(out);
    }

    std::string inputCode() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> hold(mutex_);
        return converter_.inputCode();
    }

    ucv::Losses losses() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> hold(mutex_);
        return converter_.losses();
    }

  private:
    std::mutex mutex_;
    ucv::Converter converter_;
};

} // namespace

PYBIND11_MODULE(ucv, m) {
    m.doc() = "Converts Japanese text between ISO-2022-JP, Shift_JIS (cp932), EUC-JP, UTF-8 and "
              "UTF-16, detecting the input code unless an option fixes it, with the options of "
              "the ucv command ('-w', '-E', '--x0212', ...).";
    m.attr("__version__") = ucv::version();

    // Raised for an option the library does not take; a ValueError.
    py::register_exception<ucv::OptionError>(m, "OptionError", PyExc_ValueError);
    // Raised when a conversion could not go on; a RuntimeError.
    py::register_exception<ucv::ConversionError>(m, "ConversionError", PyExc_RuntimeError);

    py::class_<ucv::Losses>(m, "Losses",
                            "What one input lost: characters the output code cannot hold "
                            "(unwritable) and ill-formed input bytes (ill_formed).")
        .def_readonly("unwritable", &ucv::Losses::unwritable)
        .def_readonly("ill_formed", &ucv::Losses::illFormed)
        .def("__bool__", [](const ucv::Losses &l) { return l.unwritable != 0 || l.illFormed != 0; })
        .def("__repr__", [](const ucv::Losses &l) {
            return "Losses(unwritable=" + std::to_string(l.unwritable) +
                   ", ill_formed=" + std::to_string(l.illFormed) + ")";
        });

    m.def(
        "convert",
        [](const py::object &data, const py::args &args) {
            const std::vector<std::string> options = optionList(args);
            InputBytes input(data);
            std::string out;
            {
                py::gil_scoped_release unlocked;
                out = ucv::convert(input.bytes(), options);
            }
            return toBytes(out);
        },
        py::arg("data"),
        "convert(data, *options) -> bytes\n\n"
        "Converts the whole input as 'ucv OPTIONS' would: ucv.convert(b, '-E', '-w').");

    m.def(
        "guess",
        [](const py::object &data, const py::args &args) {
            const std::vector<std::string> options = optionList(args);
            InputBytes input(data);
            py::gil_scoped_release unlocked;
            return ucv::guess(input.bytes(), options);
        },
        py::arg("data"),
        "guess(data, *options) -> str\n\n"
        "The input code as 'ucv -g' names it: 'EUC-JP', 'Shift_JIS', 'UTF-8', 'UTF-16', "
        "'ISO-2022-JP', 'ASCII' or 'BINARY'.");

    py::class_<PyConverter>(m, "Converter",
                            "Converter(*options): converts an input fed in pieces; any chunking "
                            "gives the output of one call. After finish() it takes a new input.")
        .def(py::init([](const py::args &args) { return new PyConverter(optionList(args)); }))
        .def("feed", &PyConverter::feed, py::arg("data"),
             "feed(data) -> bytes: the output ready after these bytes (detection may hold some "
             "back until it knows the code).")
        .def("finish", &PyConverter::finish, "finish() -> bytes: ends the input; the rest.")
        .def_property_readonly("input_code", &PyConverter::inputCode,
                               "The input code as 'ucv -g' names it, of the input so far or of "
                               "the last one finished.")
        .def_property_readonly("losses", &PyConverter::losses,
                               "What the input so far, or the last one finished, lost.");
}
