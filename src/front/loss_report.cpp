// The line on standard error that tells what an input lost, one for each
// kind: characters the output code cannot hold, and ill-formed input bytes.
#include <cstdio>
#include <string>

#include "codes/codes.h"
#include "engine/engine.h"
#include "front/front.h"

namespace ucv {

namespace {

// The name comes from the encoder function the pipeline holds, not from the options; an encoder
// that is none of the four compared here is reported as ISO-2022-JP.
const char *outputCodeName(const Converter &cv) {
    const PairConsumer encoder = cv.pipeline.encoder;
    if (encoder == encodeSjis) return "Shift_JIS";
    if (encoder == encodeEuc) return "EUC-JP";
    if (encoder == encodeUtf8) return "UTF-8";
    if (encoder == encodeUtf16) return "UTF-16";
    return "ISO-2022-JP";
}

} // namespace

bool reportLoss(const Converter &cv, const char *inputName) {
    const LossState &l = cv.engine->loss;
    const std::string shown = displayName(inputName);
    const char *name = shown.c_str();
    // Both counts are tested separately, so an input with both kinds of loss gets two lines and
    // one without loss prints nothing.
    if (l.unwritable != 0) {
        const bool one = l.unwritable == 1;
        std::fprintf(stderr, "ucv: %s: %lld %s no %s code and %s dropped (first ", name,
                     l.unwritable, one ? "character has" : "characters have", outputCodeName(cv),
                     one ? "was" : "were");
        // A negative result means the lost pair has no code point to show, and its two bytes are
        // printed instead: lead 0x2D and trail 0x21 give 0x2D21, while code point 0x20AC gives
        // U+20AC.
        const int u = lostCodePoint(cv.options.msUcsMap != 0, l.firstLead, l.firstTrail);
        if (u >= 0)
            std::fprintf(stderr, "U+%04X", static_cast<unsigned>(u));
        else
            std::fprintf(stderr, "0x%02X%02X", static_cast<unsigned>(l.firstLead & 0xFF),
                         static_cast<unsigned>(l.firstTrail & 0xFF));
        std::fprintf(stderr, " at line %lld, column %lld)\n", l.firstLine, l.firstColumn);
    }
    if (l.illFormed != 0) {
        const bool one = l.illFormed == 1;
        std::fprintf(stderr, "ucv: %s: %lld ill-formed %s dropped (first at byte %lld)\n", name,
                     l.illFormed, one ? "byte was" : "bytes were", l.firstIllFormedOffset);
    }
    return l.unwritable != 0 || l.illFormed != 0;
}

// Must stay the same test as the result of reportLoss, so that asking silently and reporting agree
// on whether an input lost something.
bool inputLost(const Converter &cv) {
    const LossState &l = cv.engine->loss;
    return l.unwritable != 0 || l.illFormed != 0;
}

bool inputIsBinary(const Converter &cv) {
    return cv.position.nulSeen || cv.engine->detect.codeNameChanged;
}

} // namespace ucv
