// Output to a named file (-O) and in-place overwrite (--overwrite) are not
// built yet: asking for them stops the run before any input is touched.
#include <cstdio>

#include "front/front.h"

namespace ucv {

OutputFileState outputFileState;

int redirectOutput(const char *, int, char **, int *) {
    std::fprintf(stderr, "ucv: -O and --overwrite are not supported yet\n");
    return -1;
}

void finishOverwrite(const char *) {}

} // namespace ucv
