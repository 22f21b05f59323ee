// Line-end conversion (-Lu, -Lw, -Lm, -c, -d): CR LF, a lone LF and a lone
// CR each become one line end of the chosen form. A CR is held until the
// next character shows whether an LF follows; END_OF_INPUT flushes it.
#include "filters/filters.h"

namespace ucv {

namespace {

constexpr int LINE_END_CRLF = 1;
constexpr int LINE_END_LF = 10;
constexpr int LINE_END_CR = 13;

void emitLineEnd() {
    const int form = settings.lineEnd;
    if (form == LINE_END_CRLF || form == LINE_END_CR) pipeline.lineEndNext(LEAD_ASCII, CR);
    if (form != LINE_END_CR) pipeline.lineEndNext(LEAD_ASCII, LF);
}

} // namespace

void lineEndFilter(int lead, int trail) {
    FilterState &f = filterState;
    if (f.pendingCr != 0) {
        f.pendingCr = 0;
        if (lead != LEAD_ASCII || trail != LF) emitLineEnd(); // the CR stood alone
    }
    if (lead == LEAD_ASCII) {
        switch (trail) {
        case CR: f.pendingCr = CR; return;
        case LF: emitLineEnd(); return;
        case CTRL_Z:
            // The DOS end-of-file mark has no place in LF text.
            if (settings.lineEnd == LINE_END_LF) return;
            break;
        default: break;
        }
    }
    pipeline.lineEndNext(lead, trail);
}

// Line ends change form; under -Lu the DOS end-of-file mark goes.
unsigned lineEndFilterPasses() {
    unsigned passes = PASS_EVERYTHING & ~PASS_LINE_END;
    if (settings.lineEnd == LINE_END_LF) passes &= ~PASS_CONTROL;
    return passes;
}

} // namespace ucv
