// Filters not built yet. Each passes what it is given on unchanged, so the
// chain can already be wired in its final order.
#include "filters/filters.h"

namespace ucv {

int repairGetByte(std::FILE *stream) {
    return pipeline.repairGetNext(stream);
}
int repairUngetByte(int value, std::FILE *stream) {
    return pipeline.repairUngetNext(value, stream);
}
int capGetByte(std::FILE *stream) {
    return pipeline.capGetNext(stream);
}
int capUngetByte(int value, std::FILE *stream) {
    return pipeline.capUngetNext(value, stream);
}
int urlGetByte(std::FILE *stream) {
    return pipeline.urlGetNext(stream);
}
int urlUngetByte(int value, std::FILE *stream) {
    return pipeline.urlUngetNext(value, stream);
}
int numcharGetByte(std::FILE *stream) {
    return pipeline.numcharGetNext(stream);
}
int numcharUngetByte(int value, std::FILE *stream) {
    return pipeline.numcharUngetNext(value, stream);
}

} // namespace ucv
