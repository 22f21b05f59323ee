// Fuzz target: the input, read as UTF-8 code points and cut down to those
// that the legacy code holds exactly, is written as ISO-2022-JP, Shift_JIS
// and EUC-JP and read back to UTF-8; each must give the text back, and so
// must the Shift_JIS and EUC-JP text with an ill-formed byte put in between
// two characters: it gives nothing and changes nothing else. The first
// byte chooses the mapping options used both ways, and the byte and where
// it goes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_text.h"

namespace {

struct Legacy {
    fuzz::Code code;
    const char *output;
    const char *input;
};

const Legacy legacyCodes[] = {
    {fuzz::Code::Jis, "-j", "-J"},
    {fuzz::Code::Sjis, "-s", "-S"},
    {fuzz::Code::Euc, "-e", "-E"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const fuzz::Mapping &mapping = fuzz::mappings[data[0] % fuzz::mappings.size()];
    const std::vector<int> codePoints = fuzz::readUtf8(fuzz::asText(data + 1, size - 1));
    for (const Legacy &legacy : legacyCodes) {
        std::vector<int> kept;
        for (int codePoint : codePoints)
            if (fuzz::holdsExactly(codePoint, legacy.code, mapping)) kept.push_back(codePoint);
        const std::string text = fuzz::toUtf8(kept);
        // -x keeps half-width katakana, -m0 leaves "=?" alone.
        const fuzz::Options there =
            fuzz::joined({"-W", "-m0", "-x", legacy.output}, mapping.options);
        const fuzz::Options back = fuzz::joined({legacy.input, "-m0", "-x", "-w"}, mapping.options);
        const std::string encoded = fuzz::convertBytes(text, there);
        const std::string decoded = fuzz::convertBytes(encoded, back);
        if (decoded != text) fuzz::reportMismatch("round trip", back, encoded, text, decoded);
        if (legacy.code == fuzz::Code::Jis) continue;
        const auto pick = static_cast<unsigned>(data[0] / fuzz::mappings.size() + size);
        const std::string spoiled = fuzz::withByteInserted(
            encoded, legacy.code, fuzz::illFormedByte(legacy.code, data[0]), pick);
        const std::string despite = fuzz::convertBytes(spoiled, back);
        if (despite != text)
            fuzz::reportMismatch("an ill-formed byte changes the text around it", back, spoiled,
                                 text, despite);
    }
    return 0;
}
