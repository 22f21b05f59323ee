// Fuzz target: the first bytes choose the options (input code, output code
// and two of the option sets the lane tests share), the rest is converted
// through the whole pipeline, once with the bulk lane and once by the
// per-character path alone, which must agree byte for byte, leave the
// detection machines in the same state and count the same losses
// (characters without a code, ill-formed bytes, with the place of the first
// of each). It also looks for crashes, hangs and undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "../tests/support/lane_option_sets.h"
#include "engine/engine.h"
#include "fuzz_support.h"

namespace {

// nullptr: detect the input code.
const char *const inputOptions[] = {nullptr, "-J", "-S", "-E", "-W", "-W16", "-W16L", "-l"};
const char *const outputOptions[] = {"-j",   "-s",   "-e",    "-w",     "-w8",
                                     "-w80", "-w16", "-w16L", "-w16B0", "-w16L0"};

// The detection machines' records after a conversion, as text.
std::string detectionState(const ucv::Converter &cv) {
    const ucv::DetectState &d = cv.engine->detect;
    std::string s = std::to_string(static_cast<int>(d.inputSettled));
    for (const ucv::CodeStatus &r : d.codeStatusTable)
        for (int v :
             {r.stat, r.score, r.count, r.buf[0], r.buf[1], r.buf[2], r.bomState, r.ss2Pair})
            s += ' ' + std::to_string(v);
    return s;
}

// What the conversion lost, as text.
std::string lossCounts(const ucv::Converter &cv) {
    const ucv::LossState &l = cv.engine->loss;
    std::string s = std::to_string(l.unwritable);
    if (l.unwritable != 0)
        for (long long v : {static_cast<long long>(l.firstLead),
                            static_cast<long long>(l.firstTrail), l.firstLine, l.firstColumn})
            s += ' ' + std::to_string(v);
    s += " / " + std::to_string(l.illFormed);
    if (l.illFormed != 0) s += ' ' + std::to_string(l.firstIllFormedOffset);
    return s;
}

template <typename T, std::size_t N> const T &pick(const T (&list)[N], std::uint8_t byte) {
    return list[byte % N];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 4) return 0;
    fuzz::Options options;
    if (const char *input = pick(inputOptions, data[0])) options.push_back(input);
    options.push_back(pick(outputOptions, data[1]));
    const auto &sets = ucvtest::laneOptionSets;
    for (std::uint8_t byte : {data[2], data[3]})
        for (const std::string &option : sets[byte % sets.size()])
            options.push_back(option.c_str());
    const std::string_view text = fuzz::asText(data + 4, size - 4);
    const fuzz::Conversion reference = fuzz::convert(text, options, fuzz::Path::Reference);
    const std::string referenceLoss = lossCounts(*reference.converter);
    const std::string referenceState = detectionState(*reference.converter);
    // The lane with either copy of ASCII runs.
    for (fuzz::Path path : {fuzz::Path::Fast, fuzz::Path::Portable}) {
        const fuzz::Conversion fast = fuzz::convert(text, options, path);
        const std::string fastLoss = lossCounts(*fast.converter);
        if (referenceLoss != fastLoss)
            fuzz::reportMismatch("the bulk lane and the per-character path count other losses",
                                 options, text, referenceLoss, fastLoss);
        const std::string fastState = detectionState(*fast.converter);
        if (referenceState != fastState)
            fuzz::reportMismatch("the bulk lane leaves detection in another state", options, text,
                                 referenceState, fastState);
        if (fast.output != reference.output)
            fuzz::reportMismatch("the bulk lane and the per-character path differ", options, text,
                                 reference.output, fast.output);
    }
    return 0;
}
