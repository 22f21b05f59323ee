// Fuzz target: text encoded as MIME header words (-M) in each output code
// and decoded again must give the text back, up to the white space that
// folding adds, moves or takes away; and exactly once the header and the
// text are unfolded, unless the text has a plain run too long to fold. The first byte chooses the
// mapping options, the second the output code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_text.h"

namespace {

// The header is read back in the code it was written in: a header of
// ASCII letters alone may also read as UTF-16 without a mark, and that
// guess is the detection target's concern, not this one's.
struct Output {
    fuzz::Code code;
    const char *option;
    const char *inputOption;
};

const Output outputs[] = {
    {fuzz::Code::Jis, "-j", "-J"},
    {fuzz::Code::Sjis, "-s", "-S"},
    {fuzz::Code::Euc, "-e", "-E"},
    {fuzz::Code::Utf8, "-w", "-W"},
};

bool isWhite(int byte) {
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

std::string withoutWhite(const std::string &text) {
    std::string out;
    for (char c : text)
        if (!isWhite(static_cast<unsigned char>(c))) out.push_back(c);
    return out;
}

// The text as a mail reader sees it after unfolding: every line break
// before white space taken out (also one before another that goes).
std::string unfold(const std::string &text) {
    std::string out;
    for (std::size_t i = text.size(); i-- > 0;)
        if (!(text[i] == '\n' && !out.empty() && (out.back() == ' ' || out.back() == '\t')))
            out.push_back(text[i]);
    return std::string(out.rbegin(), out.rend());
}

// Whether the text has a run of ASCII without white space too long for a
// line: folding it has to put white space of its own into the text.
bool hasLongPlainRun(const std::string &text) {
    std::size_t run = 0;
    for (char c : text) {
        const int byte = static_cast<unsigned char>(c);
        run = isWhite(byte) || byte >= 0x80 ? 0 : run + 1;
        if (run > 60) return true;
    }
    return false;
}

// The longest encoded word in the text. An ASCII run attached to a
// character goes into its word without a fold, so a word can outgrow what
// the decoder takes in (about 1024 bytes), which it then passes raw.
std::size_t longestWord(const std::string &text) {
    std::size_t longest = 0;
    for (std::size_t start = text.find("=?"); start != std::string::npos;
         start = text.find("=?", start + 2)) {
        std::size_t method = text.find('?', start + 2); // after the charset
        if (method == std::string::npos) break;
        std::size_t end = text.find("?=", method + 3);
        if (end == std::string::npos) break;
        longest = std::max(longest, end + 2 - start);
        start = end;
    }
    return longest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    const fuzz::Mapping &mapping = fuzz::mappings[data[0] % fuzz::mappings.size()];
    const Output &output = outputs[data[1] % std::size(outputs)];
    std::vector<int> kept;
    for (int codePoint : fuzz::readUtf8(fuzz::asText(data + 2, size - 2))) {
        if (!fuzz::holdsExactly(codePoint, output.code, mapping)) continue;
        // "=?" in the text would open an encoded word of its own.
        if (codePoint == '?')
            while (!kept.empty() && kept.back() == '=')
                kept.pop_back();
        kept.push_back(codePoint);
    }
    const std::string text = fuzz::toUtf8(kept);
    const fuzz::Options encode =
        fuzz::joined({"-W", "-m0", "-x", "-M", output.option}, mapping.options);
    const fuzz::Options decode = fuzz::joined({output.inputOption, "-x", "-w"}, mapping.options);
    const std::string encoded = fuzz::convertBytes(text, encode);
    const std::string decoded = fuzz::convertBytes(encoded, decode);
    if (longestWord(encoded) > 1000) return 0;
    if (withoutWhite(decoded) != withoutWhite(text))
        fuzz::reportMismatch("MIME words read back", decode, encoded, text, decoded);
    // Unfolded as a reader does, the header gives the text back exactly.
    if (hasLongPlainRun(text)) return 0;
    const std::string unfolded = unfold(encoded);
    const std::string exact = fuzz::convertBytes(unfolded, decode);
    if (unfold(exact) != unfold(text))
        fuzz::reportMismatch("MIME words read back exactly", decode, unfolded, unfold(text),
                             unfold(exact));
    return 0;
}
