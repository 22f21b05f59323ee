// The stage slots, the standard byte source with its push-back stack, the
// standard sink, the per-input wiring of both chains, and the engine's
// answer to a stage that changes the input code.
#include "codes/codes.h"
#include "engine/engine.h"
#include "filters/filters.h"
#include "io/io.h"
#include "mime/mime.h"

namespace ucv {

static_assert(END_OF_STD_INPUT == END_OF_INPUT);

// The standard source reads the stream the convert function attached,
// whichever stream a stage passes on.
int stdGetByte(Converter &cv, std::FILE *) {
    Pipeline &p = cv.pipeline;
    if (p.pushBackDepth > 0) return p.pushBackStack[--p.pushBackDepth];
    return takeInputByte(cv.engine->io); // a read error ends the input too
}

int stdUngetByte(Converter &cv, int value, std::FILE *) {
    Pipeline &p = cv.pipeline;
    if (p.pushBackDepth == PUSH_BACK_LIMIT) return PUSH_BACK_REFUSED;
    p.pushBackStack[p.pushBackDepth++] = value;
    return value;
}

void stdPutByte(Converter &cv, int byte) {
    if (byte != END_OF_INPUT) putOutputByte(cv.engine->io, byte);
}

void discardByte(Converter &, int) {}

namespace {

int endedSource(Converter &, std::FILE *) {
    return END_OF_INPUT;
}

// A slot left unconnected is a fault of the wiring, not of the text: the
// conversion ends where it stands. The loop's next read finds the end of the
// input, and nothing more reaches the output, as if the process had ended
// here; the front reports the failure.
[[gnu::cold, gnu::noinline]] void connectionFailure(Converter &cv) {
    cv.engine->connectionFailed = true;
    Pipeline &p = cv.pipeline;
    p.getByte = endedSource;
    p.putByte = discardByte;
    p.mimeByteNext = discardByte;
}

} // namespace

void unconnectedPair(Converter &cv, int, int) {
    connectionFailure(cv);
}
int unconnectedDecoder(Converter &cv, int, int, int) {
    connectionFailure(cv);
    return 0;
}

namespace {

// Puts a character stage in front of the chain: it forwards to what the
// chain's head was before.
void wrapCharOut(Pipeline &p, PairConsumer stage, PairConsumer &next) {
    next = p.charOut;
    p.charOut = stage;
}

// Puts a byte source in front of the input chain.
void wrapGetByte(Pipeline &p, ByteSource source, PushBack pushBack, ByteSource &nextSource,
                 PushBack &nextPushBack) {
    nextSource = p.getByte;
    nextPushBack = p.ungetByte;
    p.getByte = source;
    p.ungetByte = pushBack;
}

} // namespace

void connectStages(Converter &cv) {
    Pipeline &p = cv.pipeline;
    const Options &s = cv.options;
    cv.engine->detect.replayFrom = -1; // what the last input left is not this one's

    p.charOut = p.encoder;
    p.putByte = stdPutByte;
    if (s.noOutput || s.guessOnly) p.putByte = discardByte;
    if (s.mimeEncode != MIME_ENCODE_OFF) {
        p.mimeByteNext = p.putByte;
        p.putByte = mimeEncodePutByte;
        if (s.mimeEncode == MIME_ENCODE_WORDS) wrapCharOut(p, mimeEncodeCharFilter, p.mimeCharNext);
    }
    if (s.lineEnd != LINE_END_KEEP) wrapCharOut(p, lineEndFilter, p.lineEndNext);
    if (s.rotate) wrapCharOut(p, rotFilter, p.rotNext);
    if (s.iso2022Only) wrapCharOut(p, getaFilter, p.getaNext);
    if (s.kanaCase != 0) wrapCharOut(p, kanaFilter, p.kanaNext);
    if (s.foldEnabled) {
        wrapCharOut(p, foldFilter, p.foldNext);
        resetFoldColumn(cv);
    }
    if (s.alphaMode != 0 || s.x0201Mode != 0) wrapCharOut(p, widthFilter, p.widthNext);

    p.getByte = stdGetByte;
    p.ungetByte = stdUngetByte;
    if (s.capInput) wrapGetByte(p, capGetByte, capUngetByte, p.capGetNext, p.capUngetNext);
    if (s.urlInput) wrapGetByte(p, urlGetByte, urlUngetByte, p.urlGetNext, p.urlUngetNext);
    if (s.numcharInput)
        wrapGetByte(p, numcharGetByte, numcharUngetByte, p.numcharGetNext, p.numcharUngetNext);
    if (s.mimeDecode != MIME_DECODE_OFF && s.mimeFixed == MIME_FIXED_BODY)
        wrapGetByte(p, mimeGetByte, mimeUngetByte, p.mimeGetNext, p.mimeUngetNext);
    if (s.brokenInput & BROKEN_REPAIR_ESC)
        wrapGetByte(p, repairGetByte, repairUngetByte, p.repairGetNext, p.repairUngetNext);

    switch (s.inputMode) {
    case INPUT_JIS:
    case INPUT_LATIN1: changeInputCode(cv, Settle::FORCED, decodeEuc); break;
    case INPUT_SJIS: changeInputCode(cv, Settle::FORCED, decodeSjis); break;
    case INPUT_UTF8: changeInputCode(cv, Settle::FORCED, decodeUtf8); break;
    case INPUT_UTF16BE:
    case INPUT_UTF16LE: changeInputCode(cv, Settle::FORCED, decodeUtf16); break;
    default: changeInputCode(cv, Settle::UNDECIDED, decodeEuc); break;
    }

    for (CodeStatus &record : cv.engine->detect.codeStatusTable)
        initStatus(cv, record);
    // Detection line by line: a line end is no boundary in UTF-16.
    if (s.brokenInput & BROKEN_LINE_BY_LINE) ruleOutUtf16(cv);
}

// The only writer of the decoder slot, which keeps its kind with it.
void changeInputCode(Converter &cv, Settle settle, Decoder decoder) {
    Pipeline &p = cv.pipeline;
    DetectState &d = cv.engine->detect;
    const bool detecting = cv.options.inputMode == INPUT_DETECT;
    // Reopened while the machines rest (by the encoder): every value read
    // is fed by now.
    if (settle == Settle::UNDECIDED) catchUpDetection(cv, 0);
    if (settle != Settle::UNDECIDED || detecting) d.inputSettled = settle;
    if (decoder && (settle == Settle::FORCED || detecting)) {
        p.decoder = decoder;
        p.decoderKind = decoderKind(decoder);
    }
    restMachines(cv);
    if (d.inputSettled != Settle::UNDECIDED && p.decoder != p.reportedDecoder) {
        if (CodeStatus *record = findCodeStatus(cv, p.decoder)) {
            setInputCodeName(cv, record->name);
            debugMessage(cv, record->name);
        }
        p.reportedDecoder = p.decoder;
    }
}

} // namespace ucv
