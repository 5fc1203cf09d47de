// The verbose syntax-error text shared by the preprocessor and the language parser.
#include "glsl/glsl_syntax_error.h"

#include "util/bounded_printf.h"

const char *glsl_syntax_symbol_name(const char *name, bool is_end, bool is_undefined) {
    // The grammars declare no quoted aliases; only the two generator-made symbols are renamed.
    if (is_end) return "$end";
    if (is_undefined) return "$undefined";
    return name;
}

void glsl_format_syntax_error(char *out, size_t size, const char *unexpected,
                              const char *const *expected, int count) {
    if (!unexpected) {
        util_bounded_printf(out, size, "syntax error");
        return;
    }
    size_t len = 0;
    auto append = [&](const char *fmt, const char *arg) {
        if (len + 1 >= size) return;
        int32_t n = util_bounded_printf(out + len, size - len, fmt, arg);
        if (n > 0) len += static_cast<size_t>(n);
        if (len >= size) len = size - 1;
    };
    append("syntax error, unexpected %s", unexpected);
    for (int i = 0; i < count; i++) append(i == 0 ? ", expecting %s" : " or %s", expected[i]);
}
