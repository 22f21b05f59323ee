// Fuzz target: the first byte picks a set of options, the rest is the input
// of one conversion. Every crash found here becomes a regression case.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "engine/engine.h"
#include "front/front.h"

namespace {

// Option groups that exercise different decoders, encoders and stages; none
// of them ends the process.
const char *const optionSets[][3] = {
    {"-j", nullptr, nullptr},      {"-s", nullptr, nullptr},
    {"-e", nullptr, nullptr},      {"-w", nullptr, nullptr},
    {"-w16L", nullptr, nullptr},   {"-S", "-e", nullptr},
    {"-E", "-s", "--x0212"},       {"-W", "-j", nullptr},
    {"-W16", "-w8", nullptr},      {"-l", "-j", nullptr},
    {"-B", "-B1", "-B2"},          {"-g", nullptr, nullptr},
    {"--no-cp932", "-s", nullptr}, {"-x", "-w", "--ms-ucs-map"},
    {"-mN", "-e", nullptr},        {"--numchar-input", "--url-input", "--cap-input"},
    {"-W", "-w16L", nullptr},      {"-W16L", "-w", nullptr},
    {"-W16", "-w16", nullptr},     {"-w", nullptr, nullptr},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    if (size == 0) return 0;
    ucv::resetProgramState();
    for (const char *option : optionSets[data[0] % std::size(optionSets)])
        if (option) ucv::parseOption(option);
    std::FILE *stream = fmemopen(const_cast<std::uint8_t *>(data + 1), size - 1, "rb");
    if (!stream) return 0;
    ucv::convertStream(stream);
    std::fclose(stream);
    return 0;
}
