// Fuzz target: text converted with input-code detection must equal the
// same text converted with the code detection settled on, given as an
// option, where the text is well-formed in that code. The first byte
// chooses the options used both ways.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/engine.h"
#include "fuzz_support.h"
#include "fuzz_text.h"
#include "win/win.h"

namespace {

// -x throughout: a pair that gives no character, which the replay hands on
// where the loop drops it, would still end a half-width katakana's wait
// for its sound mark.
const fuzz::Options variants[] = {
    {"-x"},
    {"-x", "--x0212"},
    {"-x", "--no-cp932"},
    {"-x", "--no-cp932", "--x0212"},
    {"-x", "--ms-ucs-map"},
};

// The option that forces the code of a decoder; null for none.
const char *forcingOption(ucv::Decoder decoder) {
    if (decoder == ucv::decodeEuc) return "-E";
    if (decoder == ucv::decodeSjis) return "-S";
    if (decoder == ucv::decodeUtf8) return "-W";
    if (decoder == ucv::decodeUtf16) return "-W16B";
    return nullptr;
}

// Whether the text is well-formed in the code of the decoder, as far as
// the replay of held text and the loop agree on it. On malformed text they
// part ways on purpose: the replay hands every pair to the decoder, where
// the loop drops an EUC-JP first byte with a second below 0x40 and an SS2
// before a byte that is no katakana, and takes Shift_JIS 0xA0 as katakana.
// A Shift_JIS pair with a second byte below 0x40 has no character either
// way.
bool wellFormed(const std::string &text, ucv::Decoder decoder) {
    if (decoder == ucv::decodeUtf8) return fuzz::toUtf8(fuzz::readUtf8(text)) == text;
    if (decoder == ucv::decodeUtf16) return text.size() % 2 == 0;
    const bool euc = decoder == ucv::decodeEuc;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80 || (!euc && ucv::inRange(byte, 0xA1, 0xDF))) continue;
        const int next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : -1;
        if (euc) {
            if (byte == ucv::SS2 && ucv::inRange(next, 0xA1, 0xDF)) {
                ++i;
            } else if (byte == 0x8F && ucv::inRange(next, 0xA1, 0xFE) && i + 2 < text.size() &&
                       ucv::inRange(static_cast<unsigned char>(text[i + 2]), 0xA1, 0xFE)) {
                i += 2;
            } else if (ucv::inRange(byte, 0xA1, 0xFE) && ucv::inRange(next, 0xA1, 0xFE)) {
                ++i;
            } else {
                return false;
            }
        } else if (ucv::inRange(byte, 0x81, 0x9F) || ucv::inRange(byte, 0xE0, 0xFC)) {
            ++i; // both ways hand the decoder every pair, or drop a last first byte
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const fuzz::Options &variant = variants[data[0] % std::size(variants)];
    // Text that detection decides by elimination alone: a hold stops at an
    // ESC or when full and then goes by score, and the part decoded before
    // may differ from the code settled later. -m0: a MIME word chooses its
    // own decoder. --debug lists each code detection announced. SO and SI
    // are left out as well: the replay passes them on as text.
    std::string text;
    for (std::size_t i = 1; i < size && text.size() + 1 < ucv::HOLD_LIMIT; ++i)
        if (data[i] != ucv::ESC && data[i] != ucv::SO && data[i] != ucv::SI)
            text.push_back(static_cast<char>(data[i]));
    const fuzz::Options detected = fuzz::joined({"-w", "-m0", "--debug"}, variant);
    const std::string output = fuzz::convertBytes(text, detected);
    if (ucv::detectState.inputSettled != 1) return 0; // still undecided at the end
    // More than one code announced: the text changed its code on the way.
    const char *announced = ucv::messageArea.messageText;
    const char *firstEnd = std::strchr(announced, '\n');
    const bool oneCode = firstEnd && firstEnd[1] == '\0';
    ucv::messageArea = ucv::MessageArea{}; // not to be shown when the process ends
    if (!oneCode) return 0;
    const ucv::Decoder decoder = ucv::pipeline.decoder;
    const char *option = forcingOption(decoder);
    if (!option) std::abort();
    if (!wellFormed(text, decoder)) return 0;
    const fuzz::Options forced = fuzz::joined({option, "-w", "-m0"}, variant);
    const std::string expected = fuzz::convertBytes(text, forced);
    if (output == expected) return 0;
    if (decoder == ucv::decodeUtf16) {
        // Text without a byte-order mark is read in the order detection
        // judged (a mark later in the text switches both runs alike).
        const fuzz::Options little = fuzz::joined({"-W16L", "-w", "-m0"}, variant);
        if (output == fuzz::convertBytes(text, little)) return 0;
    }
    fuzz::reportMismatch("detected against forced", forced, text, expected, output);
    return 0;
}
