// The converter's making and unmaking: its parts in one allocation, and the
// engine's answers to the stages wired into the pipeline.
#include "engine/engine.h"
#include "filters/filters.h"
#include "mime/mime.h"

namespace ucv {

struct ConverterParts {
    FilterState filters;
    MimeDecodeState mimeDecode;
    MimeEncodeState mimeEncode;
    EngineState engine;
};

// Value-initialised: a field that neither an initialiser nor a constructor
// sets starts at zero, never indeterminate.
Converter::Converter(const Options &o) : Converter(o, new ConverterParts()) {}

// What the options fix for the whole run is set here: the encoder, the
// engine's answers and how the output is buffered. The rest of what an
// input needs (the chains, the decoder, the detection records)
// connectStages sets up as each input begins.
Converter::Converter(const Options &o, ConverterParts *p)
    : options(o), run(o), parts(p), filters(&p->filters), mimeDecode(&p->mimeDecode),
      mimeEncode(&p->mimeEncode), engine(&p->engine) {
    pipeline.encoder = o.encoder;
    pipeline.engine = {changeInputCode, confirmCode, illFormedInput, unwritable};
    setStdOutputUnbuffered(engine->io, o.unbuffered != 0);
}

Converter::~Converter() {
    delete parts;
}

} // namespace ucv
