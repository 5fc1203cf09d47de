// Preprocessor entry: line joining, messages, the conditional stack and version macros.
#include "glsl/glcpp/glcpp.h"

#include <stdarg.h>
#include <string.h>

#include "glcpp_parse.h"
#include "glsl/glcpp/glcpp_scanner.h"
#include "glsl/glsl_compiler_context.h"
#include "util/hash_table.h"
#include "util/pool.h"
#include "util/pool_string.h"

namespace {

// Appends one message, ending in a newline, at info_log_length, so messages stay in the order they
// were reported. A null loc reads as all zeros, which gives the prefix "0:0(0): ". The errors and
// warnings of the parser both come through here.
void report(const glcpp_location *loc, glcpp_parser *parser, const char *kind,
            const char *format, va_list args) {
    glcpp_location none{};
    if (!loc) loc = &none;
    pool_printf_at(&parser->info_log, &parser->info_log_length, "%u:%u(%u): %s: ", loc->source,
                   loc->first_line, loc->first_column, kind);
    pool_vprintf_at(&parser->info_log, &parser->info_log_length, format, args);
    pool_printf_at(&parser->info_log, &parser->info_log_length, "\n");
}

// Runs when the parser's pool block is freed, including from glcpp_parser_new when set-up stops
// halfway; defines can still be null then. The hash table is created without a pool parent, so it
// has to be destroyed by hand.
void destroy_parser(void *user) {
    auto *parser = static_cast<glcpp_parser *>(user);
    glcpp_scanner_end(parser);
    if (parser->defines) hash_table_destroy(parser->defines);
    parser->defines = nullptr;
}

// A null flag array counts as no extension being present. The array is indexed directly, so it
// must hold a byte for each flag passed in.
bool has_extension(const glcpp_parser *parser, uint32_t flag) {
    return parser->extension_flags && parser->extension_flags[flag];
}

// Where a newline style is decided once from the first CR and the first LF of the text.
const char *newline_style(const char *text) {
    const char *cr = strchr(text, '\r');
    const char *lf = strchr(text, '\n');
    if (!cr) return "\n";
    if (!lf) return "\r";
    if (lf == cr + 1) return "\r\n";
    if (cr == lf + 1) return "\n\r";
    // A first CR and first LF that do not touch mean mixed newlines, and LF is chosen: "a\rb\n"
    // gives "\n".
    return "\n";
}

// Skips one newline at p (a CR/LF pair in either order counts as one).
const char *glcpp_skip_newline(const char *p) {
    if (*p == '\r') {
        p++;
        if (*p == '\n') p++;
    } else if (*p == '\n') {
        p++;
        if (*p == '\r') p++;
    }
    return p;
}

}  // namespace

void glcpp_report_error(const glcpp_location *loc, glcpp_parser *parser, const char *format, ...) {
    // The flag becomes the return value of glcpp_preprocess_api, so one error fails the run even
    // though parsing may go on after it. Warnings leave it alone.
    parser->error = 1;
    va_list args;
    va_start(args, format);
    report(loc, parser, "preprocessor error", format, args);
    va_end(args);
}

void glcpp_report_warning(const glcpp_location *loc, glcpp_parser *parser, const char *format,
                          ...) {
    va_list args;
    va_start(args, format);
    report(loc, parser, "preprocessor warning", format, args);
    va_end(args);
}

// Appends n bytes and keeps the output null-terminated after each call. The text must not point
// into parser->output, since growing may move that block.
void glcpp_output_text(glcpp_parser *parser, const char *text, uint64_t n) {
    // The extra byte is for the terminator, which output_length does not count.
    const uint64_t needed = parser->output_length + n + 1;
    if (needed > parser->output_capacity) {
        // Doubles until the text fits: with 250 bytes used and 300 to add, 551 are needed, so 256
        // grows to 512 and then 1024.
        uint64_t capacity = parser->output_capacity ? parser->output_capacity : 256;
        while (capacity < needed) capacity *= 2;
        auto *grown = static_cast<char *>(pool_resize(parser->output, capacity));
        if (!grown) {
            // The text is lost: the compile must not go on with a truncated shader.
            glcpp_report_error(nullptr, parser, "out of memory");
            return;
        }
        parser->output = grown;
        parser->output_capacity = capacity;
    }
    memcpy(parser->output + parser->output_length, text, n);
    parser->output_length += n;
    parser->output[parser->output_length] = 0;
}

// Formats into a stack buffer first and turns to the pool for long text only. A negative result
// from the formatter adds nothing to the output.
void glcpp_output(glcpp_parser *parser, const char *format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    int32_t n = util_bounded_vprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    // The terminator needs a byte too, so 255 characters still fit the buffer while 256 take the
    // pool path.
    if (static_cast<size_t>(n) < sizeof buffer) {
        glcpp_output_text(parser, buffer, static_cast<uint64_t>(n));
        return;
    }
    // The first formatting pass used up the argument list, so it has to be started again for the
    // second.
    va_start(args, format);
    char *text = pool_vasprintf(parser, format, args);
    va_end(args);
    if (text) glcpp_output_text(parser, text, static_cast<uint64_t>(n));
    pool_free(text);
}

char *glcpp_join_continued_lines(void *parent, const char *text) {
    // Written once, front to back, into one block: appending to a string that is measured and
    // reallocated at each piece took time quadratic in the number of continued lines. Each
    // continuation drops a backslash and its newline (two or three characters) and later gives
    // back one newline of the text's style (one or two): the result is never longer than text.
    const uint64_t length = strlen(text);
    char *out = static_cast<char *>(pool_alloc(parent, length + 1));
    if (!out) return nullptr;
    char *end = out;
    // Copies without a bounds check; the block is large enough only because the result cannot
    // outgrow the text.
    auto put = [&end](const char *from, uint64_t n) {
        memcpy(end, from, static_cast<size_t>(n));
        end += n;
    };
    const char *style = newline_style(text);
    const uint64_t style_length = strlen(style);
    const char *p = text;
    // Newlines removed by continuations and not yet given back. They build up over consecutive
    // continued lines and are paid out at the next newline that is kept.
    uint32_t pending = 0;
    for (;;) {
        const char *backslash = strchr(p, '\\');
        if (pending) {
            const char *nl = strpbrk(p, "\r\n");
            // The logical line ends here only if its newline comes before the next backslash.
            // Otherwise that backslash is handled first, as it may continue the line further.
            if (nl && (!backslash || nl < backslash)) {
                // The newline and its partner character (CR/LF pair) are one newline.
                const char *after = glcpp_skip_newline(nl);
                put(p, static_cast<uint64_t>(after - p));
                for (; pending; pending--) put(style, style_length);
                p = after;
                continue;
            }
        }
        if (!backslash) break;
        const char *next = backslash + 1;
        // A backslash before anything else, the end of the text included, is ordinary text and is
        // copied with what precedes it.
        if (*next != '\r' && *next != '\n') {
            put(p, static_cast<uint64_t>(next - p));
            p = next;
            continue;
        }
        put(p, static_cast<uint64_t>(backslash - p));
        pending++;
        p = glcpp_skip_newline(next);
    }
    // Copies the tail after the last backslash or paid-out newline. If the text ends while
    // newlines are still pending, they are dropped, as no later line needs its number kept.
    put(p, strlen(p));
    *end = 0;
    return out;
}

// Returns null if any allocation fails. The block starts zeroed, so the conditional stack is empty
// and no error is set. Only the pointer to extension_flags is kept, so the array must outlive the
// parser.
glcpp_parser *glcpp_parser_new(const uint8_t *extension_flags, uint32_t api) {
    auto *parser = static_cast<glcpp_parser *>(pool_zalloc(nullptr, sizeof(glcpp_parser)));
    if (!parser) return nullptr;
    // Set before the members are allocated, so that the pool_free on the failure path below also
    // cleans up whatever was created.
    pool_set_destructor(parser, destroy_parser);
    parser->defines = hash_table_create(32, hash_table_hash_string, hash_table_string_compare);
    // Zeroed, so a run that writes nothing still yields a valid empty string. The size must match
    // output_capacity on the next line.
    parser->output = static_cast<char *>(pool_zalloc(parser, 256));
    parser->output_capacity = 256;
    parser->info_log = pool_strdup(parser, "");
    if (!parser->defines || !parser->output || !parser->info_log) {
        pool_free(parser);
        return nullptr;
    }
    parser->space_tokens = 1;
    parser->first_non_space_token_this_line = 1;
    parser->new_line_number = 1;
    parser->extension_flags = extension_flags;
    parser->api = api;
    return parser;
}

void glcpp_parser_free(glcpp_parser *parser) { pool_free(parser); }

// Looking at the top node is enough, because a conditional opened inside a skipped one is pushed
// as skipping too.
bool glcpp_is_skipping(const glcpp_parser *parser) {
    return parser->skip_stack && parser->skip_stack->type != 0;
}

// Opens a conditional. loc must not be null: its contents are copied into the node, for the
// message about a conditional that is never closed.
void glcpp_cond_push(glcpp_parser *parser, const glcpp_location *loc, int64_t condition) {
    auto *node = static_cast<glcpp_skip_node *>(pool_zalloc(parser, sizeof(glcpp_skip_node)));
    if (!node) {
        glcpp_report_error(loc, parser, "out of memory");
        return;
    }
    // Inside skipped text the condition is ignored and type 2 is used, so no later branch of this
    // inner conditional can become active.
    if (parser->skip_stack && parser->skip_stack->type != 0)
        node->type = 2;
    else
        node->type = condition ? 0 : 1;
    node->location = *loc;
    node->next = parser->skip_stack;
    parser->skip_stack = node;
}

// Moves to the next branch of the innermost conditional. For "#if 0, #elif 1, #else" the type goes
// 1, 0, 2: the second branch is kept and the third skipped. A non-zero condition is what opens a
// branch.
void glcpp_cond_change(glcpp_parser *parser, const glcpp_location *loc, const char *name,
                       int64_t condition) {
    glcpp_skip_node *top = parser->skip_stack;
    if (!top) {
        glcpp_report_error(loc, parser, "#%s without #if\n", name);
        return;
    }
    // Type 1 means no branch has been taken yet, so the condition decides. From type 0 a branch
    // has just been used, and from type 2 none may open, so both end at 2.
    if (top->type == 1)
        top->type = condition ? 0 : 1;
    else
        top->type = 2;
}

void glcpp_cond_pop(glcpp_parser *parser, const glcpp_location *loc) {
    glcpp_skip_node *top = parser->skip_stack;
    if (!top) {
        glcpp_report_error(loc, parser, "#endif without #if\n");
        return;
    }
    // Unlinking the node brings back the skipping state of the enclosing conditional.
    parser->skip_stack = top->next;
    pool_free(top);
}

// Reads digits up to the first character that is not a digit of the base: "0x1F" gives 31, "017"
// gives 15, "12u" gives 12 and "08" gives 0. Text without a leading digit gives 0.
int64_t glcpp_parse_integer(const char *text) {
    // Suffixes end the digits; an upper-case "0X" reads as octal, giving 0.
    uint64_t value = 0;
    uint32_t base = 10;
    const char *p = text;
    // At least one character must follow the prefix; a bare "0x" falls to the octal case and gives
    // 0.
    if (strlen(text) >= 3 && text[0] == '0' && text[1] == 'x') {
        base = 16;
        p += 2;
    } else if (text[0] == '0') {
        base = 8;
    }
    for (;; p++) {
        uint32_t digit;
        char c = *p;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            break;
        // Letters a to f count as digits above, so this check is what ends a decimal or octal
        // number at one of them.
        if (digit >= base) break;
        value = value * base + digit;  // wraps on 64 bits
    }
    return static_cast<int64_t>(value);
}

// Fixes the language version and defines the macros that depend on it. profile may be null.
void glcpp_handle_version(glcpp_parser *parser, int64_t version, const char *profile,
                          bool explicit_version) {
    // The first call wins. This lets glcpp_preprocess_api ask for the implicit version at the end
    // of each run without overriding one already set.
    if (parser->version_resolved) return;
    parser->version_resolved = 1;
    glcpp_add_builtin_define(parser, "__VERSION__", version);
    // Version 100 is ES by its number alone; later ES versions are recognised by the "es" profile,
    // as in "300 es".
    parser->is_es = version == 100 || (profile && strcmp(profile, "es") == 0);
    // Without flags only the macros that need no flag are defined.
    const bool known = parser->extension_flags != nullptr;
    if (parser->is_es) {
        glcpp_add_builtin_define(parser, "GL_ES", 1);
        glcpp_add_builtin_define(parser, "GL_EXT_separate_shader_objects", 1);
        glcpp_add_builtin_define(parser, "GL_EXT_draw_buffers", 1);
        if (known) {
            if (has_extension(parser, EXT_OES_EGL_image_external))
                glcpp_add_builtin_define(parser, "GL_OES_EGL_image_external", 1);
            if (has_extension(parser, EXT_OES_standard_derivatives))
                glcpp_add_builtin_define(parser, "GL_OES_standard_derivatives", 1);
        }
    } else {
        glcpp_add_builtin_define(parser, "GL_ARB_draw_buffers", 1);
        glcpp_add_builtin_define(parser, "GL_ARB_separate_shader_objects", 1);
        glcpp_add_builtin_define(parser, "GL_ARB_texture_rectangle", 1);
        glcpp_add_builtin_define(parser, "GL_AMD_shader_trinary_minmax", 1);
        if (known) {
            struct flagged_macro {
                uint32_t flag;
                const char *name;
            };
            // One row for each macro, so a flag that stands behind two names has two rows, as
            // EXT_ARB_conservative_depth does.
            static constexpr flagged_macro macros[] = {
                {EXT_EXT_texture_array, "GL_EXT_texture_array"},
                {EXT_ARB_arrays_of_arrays, "GL_ARB_arrays_of_arrays"},
                {EXT_ARB_fragment_coord_conventions, "GL_ARB_fragment_coord_conventions"},
                {EXT_ARB_fragment_layer_viewport, "GL_ARB_fragment_layer_viewport"},
                {EXT_ARB_explicit_attrib_location, "GL_ARB_explicit_attrib_location"},
                {EXT_ARB_explicit_uniform_location, "GL_ARB_explicit_uniform_location"},
                {EXT_ARB_shader_texture_lod, "GL_ARB_shader_texture_lod"},
                {EXT_ARB_draw_instanced, "GL_ARB_draw_instanced"},
                {EXT_ARB_conservative_depth, "GL_AMD_conservative_depth"},
                {EXT_ARB_conservative_depth, "GL_ARB_conservative_depth"},
                {EXT_ARB_shader_bit_encoding, "GL_ARB_shader_bit_encoding"},
                {EXT_ARB_uniform_buffer_object, "GL_ARB_uniform_buffer_object"},
                {EXT_ARB_texture_cube_map_array, "GL_ARB_texture_cube_map_array"},
                {EXT_ARB_shading_language_packing, "GL_ARB_shading_language_packing"},
                {EXT_ARB_texture_multisample, "GL_ARB_texture_multisample"},
                {EXT_ARB_texture_query_levels, "GL_ARB_texture_query_levels"},
                {EXT_ARB_texture_query_lod, "GL_ARB_texture_query_lod"},
                {EXT_ARB_gpu_shader5, "GL_ARB_gpu_shader5"},
                {EXT_ARB_gpu_shader_fp64, "GL_ARB_gpu_shader_fp64"},
                {EXT_ARB_vertex_attrib_64bit, "GL_ARB_vertex_attrib_64bit"},
                {EXT_AMD_vertex_shader_layer, "GL_AMD_vertex_shader_layer"},
                {EXT_AMD_vertex_shader_viewport_index, "GL_AMD_vertex_shader_viewport_index"},
                {EXT_ARB_shading_language_420pack, "GL_ARB_shading_language_420pack"},
                {EXT_ARB_sample_shading, "GL_ARB_sample_shading"},
                {EXT_ARB_texture_gather, "GL_ARB_texture_gather"},
                {EXT_ARB_shader_atomic_counters, "GL_ARB_shader_atomic_counters"},
                {EXT_ARB_viewport_array, "GL_ARB_viewport_array"},
                {EXT_ARB_compute_shader, "GL_ARB_compute_shader"},
                {EXT_ARB_shader_image_load_store, "GL_ARB_shader_image_load_store"},
                {EXT_ARB_shader_image_size, "GL_ARB_shader_image_size"},
                {EXT_ARB_derivative_control, "GL_ARB_derivative_control"},
                {EXT_ARB_shader_precision, "GL_ARB_shader_precision"},
                {EXT_ARB_shader_storage_buffer_object, "GL_ARB_shader_storage_buffer_object"},
                {EXT_ARB_tessellation_shader, "GL_ARB_tessellation_shader"},
                {EXT_ARB_shader_subroutine, "GL_ARB_shader_subroutine"},
            };
            for (const flagged_macro &m : macros)
                if (has_extension(parser, m.flag)) glcpp_add_builtin_define(parser, m.name, 1);
        }
    }
    // Outside the branches above because it applies to ES and desktop alike.
    if (known && has_extension(parser, EXT_EXT_shader_integer_mix))
        glcpp_add_builtin_define(parser, "GL_EXT_shader_integer_mix", 1);
    if (version >= 150) glcpp_add_builtin_define(parser, "GL_core_profile", 1);
    if (version >= 130 || parser->is_es)
        glcpp_add_builtin_define(parser, "GL_FRAGMENT_PRECISION_HIGH", 1);
    // Writes the directive back, for example "#version 300 es", so it is present in the
    // preprocessed text. An implicit version leaves the output untouched.
    if (explicit_version)
        glcpp_output(parser, "#version %lli%s%s", static_cast<long long>(version),
                     profile ? " " : "", profile ? profile : "");
}

// Picks 100 for the ES 2 API, which also turns on the ES macros, and 110 for the others. It does
// nothing once a version is resolved.
void glcpp_implicit_version(glcpp_parser *parser) {
    glcpp_handle_version(parser, parser->api == API_OPENGLES2 ? 100 : 110, nullptr, false);
}

// Runs the whole sequence: join, scan, parse, final checks, then handing over the results. Once a
// parser exists, *source is replaced even when an error is returned; if creating it fails, *source
// keeps its old value.
int glcpp_preprocess_api(void *state_parent, const char **source, char **info_log,
                         const uint8_t *extension_flags, uint32_t api, uint8_t join_lines) {
    glcpp_parser *parser = glcpp_parser_new(extension_flags, api);
    if (!parser) {
        // There is no parser log to write to yet, so the message goes straight to the caller's log
        // in the same format.
        pool_append_printf(info_log, "0:0(0): preprocessor error: out of memory\n");
        return 1;
    }
    const char *text = *source;
    if (join_lines) {
        // The joined text is a child of the parser, so it lasts as long as scanning needs it and
        // is freed with the parser.
        text = glcpp_join_continued_lines(parser, text);
        if (!text) text = *source;
    }
    size_t length = strlen(text);
    // The scanner takes the length as an int, with room for its two end markers.
    if (length > 0x7ffffff0u) {
        glcpp_report_error(nullptr, parser, "shader source is too long");
    } else {
        // A fault thrown while scanning starts becomes an ordinary error message here, and the
        // parse is then skipped.
        try {
            glcpp_scanner_begin(parser, text, length);
        } catch (const glcpp_scanner_fault &fault) {
            glcpp_report_error(nullptr, parser, "%s", fault.message);
            parser->scanner_failed = 1;
        }
        if (!parser->scanner_failed) glcpp_parse(parser);
    }
    // Nodes left on the stack are conditionals never closed. Only the innermost is reported, so
    // there is one message however many are open.
    if (parser->skip_stack)
        glcpp_report_error(&parser->skip_stack->location, parser, "Unterminated #if\n");
    glcpp_implicit_version(parser);
    // The log and the output are children of the parser, so the log is copied out and the output
    // moved to state_parent before the parser is freed. The error flag is read before that for the
    // same reason.
    pool_str_append_n(info_log, parser->info_log, parser->info_log_length);
    pool_reparent(state_parent, parser->output);
    *source = parser->output;
    int error = parser->error;
    glcpp_parser_free(parser);
    return error;
}

// Reads the API from ctx, which must therefore not be null.
int glcpp_preprocess(void *state_parent, const char **source, char **info_log,
                     const uint8_t *extension_flags, const glsl_compiler_context *ctx) {
    // The context keeps no switch that turns line joining off, so lines are always joined.
    return glcpp_preprocess_api(state_parent, source, info_log, extension_flags, ctx->api, 1);
}
