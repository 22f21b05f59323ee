// Line-end conversion (-Lu, -Lw, -Lm, -c, -d): CR LF, a lone LF and a lone
// CR each become one line end of the chosen form. A CR is held until the
// next character shows whether an LF follows; END_OF_INPUT flushes it.
#include "filters/filters.h"

namespace ucv {

namespace {

void emitLineEnd(Converter &cv) {
    const int form = cv.options.lineEnd;
    if (form == LINE_END_CRLF || form == LINE_END_CR) cv.pipeline.lineEndNext(cv, LEAD_ASCII, CR);
    if (form != LINE_END_CR) cv.pipeline.lineEndNext(cv, LEAD_ASCII, LF);
}

} // namespace

void lineEndFilter(Converter &cv, int lead, int trail) {
    FilterState &f = *cv.filters;
    if (f.pendingCr != 0) {
        f.pendingCr = 0;
        if (lead != LEAD_ASCII || trail != LF) emitLineEnd(cv); // the CR stood alone
    }
    if (lead == LEAD_ASCII) {
        switch (trail) {
        case CR: f.pendingCr = CR; return;
        case LF: emitLineEnd(cv); return;
        case CTRL_Z:
            // The DOS end-of-file mark has no place in LF text.
            if (cv.options.lineEnd == LINE_END_LF) return;
            break;
        default: break;
        }
    }
    cv.pipeline.lineEndNext(cv, lead, trail);
}

// Line ends change form; under -Lu the DOS end-of-file mark goes.
unsigned lineEndFilterPasses(const Converter &cv) {
    unsigned passes = PASS_EVERYTHING & ~PASS_LINE_END;
    if (cv.options.lineEnd == LINE_END_LF) passes &= ~PASS_CONTROL;
    return passes;
}

} // namespace ucv
