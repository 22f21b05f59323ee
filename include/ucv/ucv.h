/* libucv for C and any language that binds C: an opaque converter made from
 * the ucv command's option strings, fed input bytes, handing back output. */
#ifndef UCV_UCV_H
#define UCV_UCV_H

#include <stddef.h>

#ifndef UCV_API
#if defined(__GNUC__) && !defined(_WIN32)
#define UCV_API __attribute__((visibility("default")))
#else
#define UCV_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ucv_converter ucv_converter;

/* Error codes; ucv_strerror gives their text. */
enum {
    UCV_OK = 0,
    UCV_EOPTION = 1, /* an option the library does not take */
    UCV_ENOMEM = 2,  /* out of memory */
    UCV_EFAILED = 3, /* the conversion could not go on */
    UCV_EINVAL = 4   /* a null argument where one is needed */
};

/* Makes a converter from count option strings (as the command takes them:
 * "-w", "--x0212"); on failure returns NULL and sets *error (when error is
 * not NULL); ucv_last_error(NULL) then says why, in the same thread.
 * Converters are independent: any number may work at once, each used by
 * one thread at a time. */
UCV_API ucv_converter *ucv_new(const char *const *options, size_t count, int *error);
UCV_API void ucv_free(ucv_converter *converter);

/* Feeds size bytes; *output is set to the output ready so far (size in
 * *output_size), owned by the converter and valid until its next call.
 * Returns UCV_OK or an error code. */
UCV_API int ucv_feed(ucv_converter *converter, const void *data, size_t size, const char **output,
                     size_t *output_size);
/* Ends the input and hands back the rest of the output, as ucv_feed does. */
UCV_API int ucv_finish(ucv_converter *converter, const char **output, size_t *output_size);
/* The input code as -g names it ("EUC-JP", ...); valid until the next call. */
UCV_API const char *ucv_input_code(const ucv_converter *converter);
/* What the input being fed, or the last one finished, lost: characters the
 * output code cannot hold and ill-formed input bytes (either may be NULL). */
UCV_API int ucv_losses(const ucv_converter *converter, long long *unwritable,
                       long long *ill_formed);
/* The text of the converter's last error ("" when there was none); with
 * NULL, of the last failed ucv_new of the calling thread. */
UCV_API const char *ucv_last_error(const ucv_converter *converter);
UCV_API const char *ucv_strerror(int code);
/* "2.0.5" */
UCV_API const char *ucv_version(void);

#ifdef __cplusplus
}
#endif

#endif
