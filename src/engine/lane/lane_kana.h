// Half-width katakana as the width filter widens them: the full-width form
// of a katakana and of one joined with the sound mark after it, and whether
// the filter would hold it. Apart from the loops because the composed tables
// build their katakana cells from it.
// Private to the lane: included by bulk_lane.cpp alone.
#pragma once

#include "codes/codes.h"
#include "engine/engine.h"
#include "filters/filters.h"

namespace ucv {
namespace {

// A half-width katakana as widthFilter sends it on: its full-width cell,
// joined with a voiced or semi-voiced mark that follows completely inside
// the buffer where the pair has a composed form. bytes is what it uses (the
// katakana, or the katakana and the mark), 0 where the per-character path
// must decide: a code without a full-width form, or a katakana that may
// take a mark with the buffer ending after it or before a unit the lane
// would not take, since the filter holds it until the next pair arrives.
struct WideKana {
    int bytes = 0;
    int cell = 0;
    int markTrail = 0; // the mark joined, if any
    bool held = false; // the filter would have held the katakana
    int nextBytes = 0; // a katakana that follows unjoined, already decoded
    int nextTrail = 0;
};

// The full-width form of the katakana index (its code minus KANA_FIRST)
// joined with the katakana trail2 after it; 0 where trail2 is no mark that
// joins it.
inline int joinedForm(int index, int trail2) {
    return trail2 == KANA_VOICED_MARK        ? kanaVoiced[index]
           : trail2 == KANA_SEMI_VOICED_MARK ? kanaSemiVoiced[index]
                                             : 0;
}

// Whether the katakana index may take a sound mark after it.
inline bool mayTakeMark(int index) {
    return kanaVoiced[index] != 0 || kanaSemiVoiced[index] != 0;
}

template <class Decode, bool ByteCode>
[[gnu::always_inline]] inline WideKana widenKana(const BulkLaneState &lane, const unsigned char *p,
                                                 const unsigned char *end, int taken, int trail) {
    WideKana w;
    if (!inRange(trail, KANA_FIRST, KANA_LAST)) return w;
    const int index = trail - KANA_FIRST;
    w.cell = kanaToX0208[index];
    if (!mayTakeMark(index)) {
        w.bytes = taken;
        return w;
    }
    const unsigned char *next = p + taken;
    if (next == end) return w;
    w.held = true;
    if (ByteCode && *next < 0x80) {
        if (!lane.asciiStops[*next]) w.bytes = taken;
        return w;
    }
    int lead2, trail2;
    const int taken2 = Decode::next(next, end, lead2, trail2);
    if (taken2 == 0) return w;
    w.bytes = taken;
    const int joined = lead2 == LEAD_KANA ? joinedForm(index, trail2) : 0;
    if (joined != 0) {
        w.cell = joined;
        w.markTrail = trail2;
        w.bytes += taken2;
    } else if (lead2 == LEAD_KANA) {
        w.nextBytes = taken2;
        w.nextTrail = trail2;
    }
    return w;
}

} // namespace
} // namespace ucv
