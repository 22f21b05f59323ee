// The stage slots, the standard byte source with its push-back stack, the
// standard sink, and the per-input wiring of both chains.
#include <cstdlib>

#include "codes/codes.h"
#include "engine/engine.h"
#include "filters/filters.h"
#include "io/io.h"
#include "mime/mime.h"
#include "platform/platform.h"

namespace ucv {

Settings settings;
Pipeline pipeline;

static_assert(END_OF_STD_INPUT == END_OF_INPUT);

// The standard source reads the stream convertStream attached, whichever
// stream a stage passes on.
int stdGetByte(std::FILE *) {
    if (pipeline.pushBackDepth > 0) return pipeline.pushBackStack[--pipeline.pushBackDepth];
    return takeInputByte(); // a read error ends the input too
}

int stdUngetByte(int value, std::FILE *) {
    if (pipeline.pushBackDepth == PUSH_BACK_LIMIT) return PUSH_BACK_REFUSED;
    pipeline.pushBackStack[pipeline.pushBackDepth++] = value;
    return value;
}

void stdPutByte(int byte) {
    if (byte != END_OF_INPUT) putOutputByte(byte);
}

void discardByte(int) {}

[[noreturn]] static void connectionFailure() {
    appendMessage(stderr, "ucv internal module connection failure.\n");
    std::exit(1);
}

void unconnectedPair(int, int) {
    connectionFailure();
}
int unconnectedDecoder(int, int, int) {
    connectionFailure();
}

// Puts a character stage in front of the chain: it forwards to what the
// chain's head was before.
static void wrapCharOut(PairConsumer stage, PairConsumer &next) {
    next = pipeline.charOut;
    pipeline.charOut = stage;
}

// Puts a byte source in front of the input chain.
static void wrapGetByte(ByteSource source, PushBack pushBack, ByteSource &nextSource,
                        PushBack &nextPushBack) {
    nextSource = pipeline.getByte;
    nextPushBack = pipeline.ungetByte;
    pipeline.getByte = source;
    pipeline.ungetByte = pushBack;
}

void connectStages() {
    Pipeline &p = pipeline;
    const Settings &s = settings;

    p.charOut = p.encoder;
    p.putByte = stdPutByte;
    if (s.noOutput || s.guessOnly) p.putByte = discardByte;
    if (s.mimeEncode != 0) {
        p.mimeByteNext = p.putByte;
        p.putByte = mimeEncodePutByte;
        if (s.mimeEncode == 1) wrapCharOut(mimeEncodeCharFilter, p.mimeCharNext);
    }
    if (s.lineEnd != 0) wrapCharOut(lineEndFilter, p.lineEndNext);
    if (s.rotate) wrapCharOut(rotFilter, p.rotNext);
    if (s.iso2022Only) wrapCharOut(getaFilter, p.getaNext);
    if (s.kanaCase != 0) wrapCharOut(kanaFilter, p.kanaNext);
    if (s.foldEnabled) {
        wrapCharOut(foldFilter, p.foldNext);
        resetFoldColumn();
    }
    if (s.alphaMode != 0 || s.x0201Mode != 0) wrapCharOut(widthFilter, p.widthNext);

    p.getByte = stdGetByte;
    p.ungetByte = stdUngetByte;
    if (s.capInput) wrapGetByte(capGetByte, capUngetByte, p.capGetNext, p.capUngetNext);
    if (s.urlInput) wrapGetByte(urlGetByte, urlUngetByte, p.urlGetNext, p.urlUngetNext);
    if (s.numcharInput)
        wrapGetByte(numcharGetByte, numcharUngetByte, p.numcharGetNext, p.numcharUngetNext);
    if (s.mimeDecode != 0 && s.mimeFixed == 7)
        wrapGetByte(mimeGetByte, mimeUngetByte, p.mimeGetNext, p.mimeUngetNext);
    if (s.brokenInput & 1)
        wrapGetByte(repairGetByte, repairUngetByte, p.repairGetNext, p.repairUngetNext);

    switch (s.inputMode) {
    case INPUT_JIS:
    case INPUT_LATIN1: setInputCode(-1, decodeEuc); break;
    case INPUT_SJIS: setInputCode(-1, decodeSjis); break;
    case INPUT_UTF8: setInputCode(-1, decodeUtf8); break;
    case INPUT_UTF16BE:
    case INPUT_UTF16LE: setInputCode(-1, decodeUtf16); break;
    default: setInputCode(0, decodeEuc); break;
    }

    for (CodeStatus &record : detectState.codeStatusTable)
        initStatus(record);
    // Detection line by line: a line end is no boundary in UTF-16.
    if (s.brokenInput & 4) ruleOutUtf16();
}

void setInputCode(int settle, Decoder decoder) {
    DetectState &d = detectState;
    if (settle != 0 || settings.inputMode == 0) d.inputSettled = settle;
    if (decoder && (settle == -1 || settings.inputMode == 0)) pipeline.decoder = decoder;
    if (d.inputSettled != 0 && pipeline.decoder != pipeline.reportedDecoder) {
        if (CodeStatus *record = findCodeStatus(pipeline.decoder)) {
            setInputCodeName(record->name);
            debugMessage(record->name);
        }
        pipeline.reportedDecoder = pipeline.decoder;
    }
}

} // namespace ucv
