// Fuzz target: text converted with input-code detection must equal the
// same text converted with the code detection settled on, given as an
// option. Where the text is well-formed in that code, an ill-formed byte
// put in between two characters after the point where the code settled
// gives nothing and changes nothing else, detected or forced. The first
// byte chooses the options used both ways, and the byte and its place.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "codes/codes.h"
#include "engine/engine.h"
#include "fuzz_support.h"
#include "fuzz_text.h"
#include "io/io.h"
#include "platform/platform.h"

namespace {

// With and without -x: the replay hands the stages exactly what the loop
// would, so a half-width katakana waits for its sound mark alike.
const fuzz::Options variants[] = {
    {},
    {"-x"},
    {"-x", "--x0212"},
    {"--no-cp932"},
    {"-x", "--no-cp932", "--x0212"},
    {"--ms-ucs-map"},
};

// The option that forces the code of a decoder; null for none.
const char *forcingOption(ucv::Decoder decoder) {
    if (decoder == ucv::decodeEuc) return "-E";
    if (decoder == ucv::decodeSjis) return "-S";
    if (decoder == ucv::decodeUtf8) return "-W";
    if (decoder == ucv::decodeUtf16) return "-W16B";
    return nullptr;
}

// Whether the text is well-formed in the code of the decoder, under the
// options of the conversion.
bool wellFormed(const ucv::Options &options, const std::string &text, ucv::Decoder decoder) {
    if (decoder == ucv::decodeUtf8) return fuzz::toUtf8(fuzz::readUtf8(text)) == text;
    if (decoder == ucv::decodeUtf16) return text.size() % 2 == 0;
    const bool euc = decoder == ucv::decodeEuc;
    auto at = [&text](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int byte = at(i);
        if (byte < 0x80 || (!euc && ucv::isKanaByte(byte))) continue;
        if (euc) {
            if (byte == ucv::SS2 && ucv::isKanaByte(at(i + 1))) {
                ++i;
            } else if (byte == 0x8F && ucv::isEucByte(at(i + 1)) && ucv::isEucByte(at(i + 2))) {
                i += 2;
            } else if (ucv::isEucByte(byte) && ucv::isEucByte(at(i + 1))) {
                ++i;
            } else {
                return false;
            }
        } else if (ucv::isSjisLead(options, byte) && ucv::isSjisTrailByte(at(i + 1))) {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

fuzz::Code codeOf(ucv::Decoder decoder) {
    return decoder == ucv::decodeEuc    ? fuzz::Code::Euc
           : decoder == ucv::decodeSjis ? fuzz::Code::Sjis
                                        : fuzz::Code::Utf8;
}

// Where detection settles the code of the text by elimination: the length
// of the shortest prefix after which it is settled; 0 when it never is.
// The loop, the hold and the replay feed every byte to detection once, in
// order, so the machines alone tell.
std::size_t settlePoint(const std::string &text, const fuzz::Options &options) {
    // The options, and detection as an input starts.
    const fuzz::Conversion empty = fuzz::convert("", options);
    ucv::Converter &cv = *empty.converter;
    for (std::size_t i = 0; i < text.size(); ++i) {
        ucv::feedDetect(cv, static_cast<unsigned char>(text[i]));
        if (cv.engine->detect.inputSettled == ucv::Settle::DETECTED) return i + 1;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const fuzz::Options &variant = variants[data[0] % std::size(variants)];
    // Text that detection decides by elimination alone: a hold stops at an
    // ESC, SO or SI or when full and then goes by score, and the part
    // decoded before may differ from the code settled later. -m0: a MIME
    // word chooses its own decoder. --debug lists each code detection
    // announced. The text need not be well-formed: the replay and the loop
    // judge every pair alike.
    std::string text;
    for (std::size_t i = 1; i < size && text.size() + 1 < ucv::HOLD_LIMIT; ++i)
        if (data[i] != ucv::ESC && data[i] != ucv::SO && data[i] != ucv::SI)
            text.push_back(static_cast<char>(data[i]));
    const fuzz::Options detected = fuzz::joined({"-w", "-m0", "--debug"}, variant);
    const fuzz::Conversion conversion = fuzz::convert(text, detected);
    const std::string &output = conversion.output;
    const ucv::Converter &cv = *conversion.converter;
    if (cv.engine->detect.inputSettled != ucv::Settle::DETECTED)
        return 0; // still undecided at the end
    // More than one code announced: the text changed its code on the way.
    const char *announced = ucv::messageArea.messageText;
    const char *firstEnd = std::strchr(announced, '\n');
    const bool oneCode = firstEnd && firstEnd[1] == '\0';
    ucv::messageArea = ucv::MessageArea{}; // not to be shown when the process ends
    if (!oneCode) return 0;
    const ucv::Decoder decoder = cv.pipeline.decoder;
    const char *option = forcingOption(decoder);
    if (!option) std::abort();
    const bool formed = wellFormed(cv.options, text, decoder);
    const fuzz::Options forced = fuzz::joined({option, "-w", "-m0"}, variant);
    const std::string expected = fuzz::convertBytes(text, forced);
    if (output != expected) {
        // Text without a byte-order mark is read in the order detection
        // judged (a mark later in the text switches both runs alike).
        const fuzz::Options little = fuzz::joined({"-W16L", "-w", "-m0"}, variant);
        if (decoder != ucv::decodeUtf16 || output != fuzz::convertBytes(text, little))
            fuzz::reportMismatch("detected against forced", forced, text, expected, output);
    }

    if (!formed || decoder == ucv::decodeUtf16) return 0;
    const std::size_t settled = settlePoint(text, detected);
    if (settled == 0) return 0; // settled by the end of the input alone
    const fuzz::Code code = codeOf(decoder);
    const auto pick = static_cast<unsigned>(data[0] / std::size(variants) + size);
    const std::string tail = text.substr(settled);
    const std::vector<std::size_t> starts = fuzz::characterStarts(tail, code);
    std::string spoiled = text;
    spoiled.insert(settled + starts[pick % starts.size()], 1,
                   fuzz::illFormedByte(code, data[0] / 8));
    const std::string forcedDespite = fuzz::convertBytes(spoiled, forced);
    if (forcedDespite != expected)
        fuzz::reportMismatch("an ill-formed byte changes forced text around it", forced, spoiled,
                             expected, forcedDespite);
    const std::string detectedDespite = fuzz::convertBytes(spoiled, detected);
    ucv::messageArea = ucv::MessageArea{};
    if (detectedDespite != expected)
        fuzz::reportMismatch("an ill-formed byte changes settled text around it", detected, spoiled,
                             expected, detectedDespite);
    return 0;
}
