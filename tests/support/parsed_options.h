// Options from command-line arguments, parsed as the driver parses them,
// for the tests and the fuzz targets that name their settings by letter.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "front/front.h"

namespace ucvtest {

// The parser's own state (the end of the options, an unknown name) starts
// afresh for each list, as it does for each run of the program.
inline ucv::Options parsedOptions(const std::vector<std::string> &args) {
    ucv::resetProgramState();
    ucv::Options options;
    for (const std::string &a : args)
        ucv::parseOption(options, a.c_str());
    return options;
}
inline ucv::Options parsedOptions(std::initializer_list<const char *> args) {
    ucv::resetProgramState();
    ucv::Options options;
    for (const char *a : args)
        ucv::parseOption(options, a);
    return options;
}

// A fresh converter for the options; converters cannot be copied, so each
// case that needs its own holds it by pointer.
inline std::unique_ptr<ucv::Converter> converterFor(const ucv::Options &options) {
    return std::make_unique<ucv::Converter>(options);
}
inline std::unique_ptr<ucv::Converter> converterFor(const std::vector<std::string> &args) {
    return converterFor(parsedOptions(args));
}

} // namespace ucvtest
