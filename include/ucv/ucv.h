/* libucv for C and any language that binds C: an opaque converter made from
 * the ucv command's option strings, fed input bytes, handing back output. */
#ifndef UCV_UCV_H
#define UCV_UCV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ucv_converter ucv_converter;

/* Error codes; ucv_strerror gives their text. */
enum {
    UCV_OK = 0,
    UCV_EOPTION = 1,  /* an option the library does not take */
    UCV_ENOMEM = 2,   /* out of memory */
    UCV_EFAILED = 3,  /* the conversion could not go on */
    UCV_EINVAL = 4    /* a null argument where one is needed */
};

/* Makes a converter from count option strings; on failure returns NULL and
 * sets *error (when error is not NULL). */
ucv_converter *ucv_new(const char *const *options, size_t count, int *error);
void ucv_free(ucv_converter *converter);

/* Feeds size bytes; *output is set to the output ready so far (size in
 * *output_size), owned by the converter and valid until its next call.
 * Returns UCV_OK or an error code. */
int ucv_feed(ucv_converter *converter, const void *data, size_t size, const char **output,
             size_t *output_size);
/* Ends the input and hands back the rest of the output, as ucv_feed does. */
int ucv_finish(ucv_converter *converter, const char **output, size_t *output_size);
/* The input code as -g names it ("EUC-JP", ...); valid until the next call. */
const char *ucv_input_code(const ucv_converter *converter);
/* The text of the last error of the converter (or of code when converter is
 * NULL). */
const char *ucv_last_error(const ucv_converter *converter);
const char *ucv_strerror(int code);
const char *ucv_version(void);

#ifdef __cplusplus
}
#endif

#endif
