/* A tiny program over libucv's C interface: Shift_JIS fed in two pieces,
 * written out as UTF-8, and the code the converter detected. */
#include <stdio.h>

#include <ucv/ucv.h>

int main(void) {
    const char *options[] = {"-w"};
    const char part1[] = "\x93\xfa\x96";                /* "日本語の" in Shift_JIS, */
    const char part2[] = "\x7b\x8c\xea\x82\xcc\x95\xb6\x8e\x9a\n"; /* "文字" cut in a character */
    const char *out;
    size_t size;
    int error;
    ucv_converter *c = ucv_new(options, 1, &error);
    if (!c) {
        fprintf(stderr, "ucv_new: %s\n", ucv_last_error(NULL));
        return 1;
    }
    if (ucv_feed(c, part1, sizeof part1 - 1, &out, &size) != UCV_OK) goto failed;
    fwrite(out, 1, size, stdout);
    if (ucv_feed(c, part2, sizeof part2 - 1, &out, &size) != UCV_OK) goto failed;
    fwrite(out, 1, size, stdout);
    if (ucv_finish(c, &out, &size) != UCV_OK) goto failed;
    fwrite(out, 1, size, stdout);
    printf("%s\n", ucv_input_code(c));
    ucv_free(c);
    return 0;
failed:
    fprintf(stderr, "ucv: %s\n", ucv_last_error(c));
    ucv_free(c);
    return 1;
}
