// What an input loses: characters the output code cannot hold, dropped by
// the encoder, and ill-formed input bytes, dropped by a decoder. Counted per
// input with the place of the first of each kind, for the front to report.
//
// The place of an ill-formed byte is its offset in the input as read from
// the standard source (the first byte is byte 0): the bytes taken from the
// source, less those read ahead and not yet decoded (the push-back stack and
// the detection hold being replayed). The place of a character is the line
// and column of the text as the encoder receives it (Converter::position).
#include "codes/codes.h"
#include "engine/engine.h"
#include "io/io.h"
#include "platform/platform.h"

namespace ucv {

namespace {

// The offset of the value decoded last; the end of the input once the end
// itself has been handed on.
long long lastValueOffset(const Converter &cv) {
    const EngineState &e = *cv.engine;
    const LossState &l = e.loss;
    const long long ahead = cv.pipeline.pushBackDepth + l.heldValues;
    const long long next = static_cast<long long>(inputBytesTaken(e.io)) - ahead;
    const bool endHandedOn = e.io.inEnded && ahead == 0 && !l.heldEnd;
    return endHandedOn ? next : next - 1;
}

void noteIllFormed(LossState &l, int bytes, long long firstOffset) {
    if (bytes <= 0) return;
    if (l.illFormed == 0) l.firstIllFormedOffset = firstOffset < 0 ? 0 : firstOffset;
    l.illFormed += bytes;
    l.anyLoss = true;
}

} // namespace

void illFormedInput(Converter &cv, int bytes, int after) {
    const long long last = lastValueOffset(cv);
    noteIllFormed(cv.engine->loss, bytes, after < 0 ? last - bytes : last - bytes - after + 1);
}

void unwritable(Converter &cv, int lead, int trail) {
    LossState &l = cv.engine->loss;
    if (l.unwritable == 0) {
        l.firstLead = lead;
        l.firstTrail = trail;
        l.firstLine = cv.position.line + 1;
        l.firstColumn = cv.position.column;
    }
    ++l.unwritable;
    l.anyLoss = true;
}

void beginInputLoss(Converter &cv) {
    LossState &l = cv.engine->loss;
    const bool anyLoss = l.anyLoss;
    l = LossState{};
    l.anyLoss = anyLoss;
    cv.position = TextPosition{};
}

int lostCodePoint(bool msUcsMap, int lead, int trail) {
    if (lead == LEAD_ASCII && hasUcsFlag(trail)) return flaggedCodePoint(trail);
    if (lead == LEAD_ASCII || lead == END_OF_INPUT) return -1;
    if (lead == LEAD_LATIN1) return 0x80 | trail;
    const int u = jisToUcs(msUcsMap, lead, trail);
    return u != 0 ? u : -1;
}

} // namespace ucv
