// Extension flags, the override variable, the sorted extension string and indexed names.
#include "vorn/main/extensions.h"

#include <stdlib.h>
#include <string.h>

#include "vorn/main/context.h"
#include "vorn/main/errors.h"

// Decides which table rows a context exposes and serves them as a count, as indexed names and as
// one sorted string. A row is exposed when its flag byte is on in the context and its API mask
// overlaps the context's. The override variable is parsed into process-wide arrays and name lists;
// building the string applies them to the context's flags before it reads any. The count and the
// indexed lookup read the same flags, so the override must have been applied before they are to
// reflect it.
const vorn_extension_row vorn_extension_table[] = {
#include "vorn/main/extension_table.inc"
    {nullptr, 0, 0, 0},
};

namespace {

// Both override arrays are indexed by flag value, so this must stay above the largest flag a table
// row carries.
constexpr uint32_t OVERRIDE_ENTRIES = 184;

// Process-wide override state: written once under the one-time lock, then only read.
uint8_t force_on[OVERRIDE_ENTRIES];
uint8_t force_off[OVERRIDE_ENTRIES];
char *unknown_names;     // names to enable that no row has
char *always_on_names;   // always-on names asked to be disabled

// Runs at exit and when the parse runs out of memory; nulling both pointers makes a second call
// harmless, since free accepts null.
void free_override_lists() {
    free(unknown_names);
    free(always_on_names);
    unknown_names = always_on_names = nullptr;
}

// Does no bounds check: the parse sizes each list so that every word of the variable fits with its
// space.
void append_name(char *list, const char *name) {
    strcat(list, name);
    strcat(list, " ");
}

// Removes the trailing space; an empty list is freed and becomes null.
char *finish_list(char *list) {
    // Takes ownership of a non-null list, so the caller must store the result over the old
    // pointer. "A B " becomes "A B".
    size_t n = strlen(list);
    if (n == 0) {
        free(list);
        return nullptr;
    }
    list[n - 1] = '\0';
    return list;
}

bool row_exposed(const vorn_extension_row &row, const uint8_t *flags, uint8_t api_mask) {
    return flags[row.flag] && (row.api_mask & api_mask) != 0;
}

unsigned long max_year_from_env() {
    const char *value = getenv("VORN_EXTENSION_MAX_YEAR");
    // Without the variable the largest unsigned value lets each year through. Text with no leading
    // number reads as 0, which leaves only rows of year 0.
    if (value == nullptr) return ~0ul;
    // The usual text-to-integer reading (strtol: atoi has no defined result for a value out
    // of range), compared unsigned: a negative year admits everything a very large one would.
    return static_cast<unsigned long>(strtol(value, nullptr, 10));
}

}  // namespace

uint32_t _vorn_find_extension_flag(const char *name) {
    if (name == nullptr) return 0;
    for (const vorn_extension_row *row = vorn_extension_table; row->name != nullptr; ++row)
        if (strcmp(row->name, name) == 0) return row->flag;
    return 0;
}

void _vorn_init_extension_flags(gl_extensions *ext) {
    memset(ext, 0, sizeof *ext);
    ext->dummy_true = 1;
    ext->EXT_texture3D = 1;
}

// Only switches flags on and leaves the others as they are, so the flags must have been
// initialised before.
void _vorn_enable_sw_extensions(gl_context_record *ctx) {
    static constexpr vorn_extension_flag software[] = {
        EXT_ARB_depth_clamp, EXT_ARB_depth_texture, EXT_ARB_draw_elements_base_vertex,
        EXT_ARB_draw_instanced, EXT_ARB_fragment_coord_conventions, EXT_ARB_fragment_program,
        EXT_ARB_fragment_program_shadow, EXT_ARB_fragment_shader, EXT_ARB_framebuffer_object,
        EXT_ARB_explicit_attrib_location, EXT_ARB_half_float_vertex, EXT_ARB_map_buffer_range,
        EXT_ARB_occlusion_query, EXT_ARB_occlusion_query2, EXT_ARB_point_sprite, EXT_ARB_shadow,
        EXT_ARB_sync, EXT_ARB_texture_border_clamp, EXT_ARB_texture_compression_bptc,
        EXT_ARB_texture_compression_rgtc, EXT_ARB_texture_cube_map, EXT_ARB_texture_env_combine,
        EXT_ARB_texture_env_crossbar, EXT_ARB_texture_env_dot3, EXT_ARB_texture_mirror_clamp_to_edge,
        EXT_ARB_texture_non_power_of_two, EXT_ARB_texture_rg, EXT_ARB_vertex_program,
        EXT_ARB_vertex_shader, EXT_EXT_blend_color, EXT_EXT_blend_equation_separate,
        EXT_EXT_blend_func_separate, EXT_EXT_blend_minmax, EXT_EXT_depth_bounds_test,
        EXT_EXT_draw_buffers2, EXT_EXT_gpu_program_parameters, EXT_ARB_pixel_buffer_object,
        EXT_ARB_point_parameters, EXT_ARB_provoking_vertex, EXT_EXT_stencil_two_side,
        EXT_EXT_texture_array, EXT_EXT_texture_compression_latc, EXT_EXT_texture_env_dot3,
        EXT_EXT_texture_filter_anisotropic, EXT_EXT_texture_mirror_clamp,
        EXT_EXT_texture_shared_exponent, EXT_EXT_texture_sRGB, EXT_EXT_texture_sRGB_decode,
        EXT_ARB_texture_swizzle, EXT_ARB_vertex_array_bgra, EXT_OES_standard_derivatives,
        EXT_APPLE_object_purgeable, EXT_ATI_texture_compression_3dc, EXT_ATI_texture_mirror_once,
        EXT_ATI_texture_env_combine3, EXT_ATI_fragment_shader, EXT_ATI_separate_stencil,
        EXT_VORN_pack_invert, EXT_VORN_ycbcr_texture, EXT_NV_conditional_render,
        EXT_NV_point_sprite, EXT_NV_texture_env_combine4, EXT_ARB_texture_rectangle,
        EXT_3DFX_texture_compression_FXT1,
    };
    uint8_t *flags = vorn_extension_flag_bytes(&ctx->extensions);
    for (vorn_extension_flag f : software) flags[f] = 1;
    // These two flags depend on the compression library, so they stay out of the fixed list.
    if (ctx->have_dxtn_library) {
        flags[EXT_EXT_texture_compression_dxt1] = 1;
        flags[EXT_EXT_texture_compression_s3tc] = 1;
    }
}

void _vorn_parse_extension_override() {
    const char *value = getenv("VORN_EXTENSION_OVERRIDE");
    // Registered before the early returns; the lists may still be null at exit, which the handler
    // accepts.
    atexit(free_override_lists);
    memset(force_on, 0, sizeof force_on);
    memset(force_off, 0, sizeof force_off);
    if (value == nullptr) return;
    // Each list can hold every word of the value with one space after it.
    const size_t size = (strlen(value) + 5) & ~size_t{3};
    // Zeroed memory makes each list an empty string, which strcat needs. For a 6-character value
    // the size is (6 + 5) & ~3 = 8: six characters, one more space and the terminator.
    unknown_names = static_cast<char *>(calloc(1, size));
    always_on_names = static_cast<char *>(calloc(1, size));
    // strtok_r writes into its input, and the environment's own text must not change.
    char *copy = strdup(value);
    if (unknown_names == nullptr || always_on_names == nullptr || copy == nullptr) {
        free(copy);
        free_override_lists();
        return;
    }
    char *save = nullptr;
    for (char *word = strtok_r(copy, " ", &save); word != nullptr; word = strtok_r(nullptr, " ", &save)) {
        bool enable = true;
        if (word[0] == '+' || word[0] == '-') {
            enable = word[0] == '+';
            ++word;
        }
        if (word[0] == '\0') continue;  // a bare sign names nothing
        const uint32_t flag = _vorn_find_extension_flag(word);
        // An always-on flag may be enabled again, but a request to disable it falls through to the
        // list that is reported later.
        if (flag != 0 && (flag != EXT_dummy_true || enable)) {
            // Both arrays are written together, so the last mention of a name wins: "+X -X" ends
            // as forced off.
            force_on[flag] = enable ? 1 : 0;
            force_off[flag] = enable ? 0 : 1;
        } else if (flag == EXT_dummy_true) {
            append_name(always_on_names, word);
        } else if (enable) {
            // An unknown name with a minus sign matches neither list and is dropped silently.
            append_name(unknown_names, word);
        }
    }
    free(copy);
    unknown_names = finish_list(unknown_names);
    always_on_names = finish_list(always_on_names);
}

char *_vorn_apply_extension_override(gl_context_record *ctx) {
    uint8_t *flags = vorn_extension_flag_bytes(&ctx->extensions);
    // Flags the override does not mention keep the value the driver gave them.
    for (const vorn_extension_row *row = vorn_extension_table; row->name != nullptr; ++row) {
        if (force_on[row->flag]) flags[row->flag] = 1;
        else if (force_off[row->flag]) flags[row->flag] = 0;
    }
    if (always_on_names != nullptr)
        _vorn_report_implementation_error(ctx, "Trying to disable permanently enabled extensions: %s",
                                          always_on_names);
    if (unknown_names != nullptr) {
        _vorn_report_implementation_error(ctx, "Trying to enable unknown extensions: %s", unknown_names);
        // The caller frees its result, while the process-wide list must survive for the next
        // context.
        return strdup(unknown_names);
    }
    // An allocated empty string, so that null can mean only a failed allocation.
    return static_cast<char *>(calloc(1, 1));
}

uint8_t _vorn_context_api_mask(const gl_context_record *ctx) {
    uint8_t mask = static_cast<uint8_t>(1u << ctx->api);
    if (ctx->api == API_OPENGLES2) {
        // ES versions accumulate: version 30 adds the ES3 bit, version 31 adds both the ES3 and
        // the ES31 bit.
        if (ctx->version >= 30) mask |= EXT_API_ES3;
        if (ctx->version > 30) mask |= EXT_API_ES31;
    }
    return mask;
}

char *_vorn_make_extension_string(gl_context_record *ctx) {
    // Must come before the flags are read below, because it changes them.
    char *extra = _vorn_apply_extension_override(ctx);
    if (extra == nullptr) return nullptr;
    const uint8_t api_mask = _vorn_context_api_mask(ctx);
    const unsigned long max_year = max_year_from_env();
    const uint8_t *flags = vorn_extension_flag_bytes(&ctx->extensions);

    // The first pass measures with the same condition the second pass selects by; if they
    // differed, the buffers below could overflow.
    size_t length = 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < VORN_EXTENSION_COUNT; ++i) {
        const vorn_extension_row &row = vorn_extension_table[i];
        if (row_exposed(row, flags, api_mask) && row.year <= max_year) {
            length += strlen(row.name) + 1;
            ++count;
        }
    }
    length += strlen(extra) + 1;
    // Rounds up to a multiple of four with room for the terminator: length 10 gives (10 + 4) & ~3
    // = 12. The zero fill gives strcat an empty string to start from.
    char *text = static_cast<char *>(calloc(1, (length + 4) & ~size_t{3}));
    if (text == nullptr) {
        free(extra);
        return nullptr;
    }
    // At least one element is requested, because malloc(0) may return null and would look like a
    // failure.
    auto *indexes = static_cast<uint16_t *>(malloc((count > 0 ? count : 1) * sizeof(uint16_t)));
    if (indexes == nullptr) {
        free(text);
        free(extra);
        return nullptr;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < VORN_EXTENSION_COUNT; ++i) {
        const vorn_extension_row &row = vorn_extension_table[i];
        if (row_exposed(row, flags, api_mask) && row.year <= max_year) indexes[n++] = static_cast<uint16_t>(i);
    }
    // Orders by year, then by name, so the result does not depend on how qsort treats equal
    // elements.
    qsort(indexes, n, sizeof(uint16_t), [](const void *a, const void *b) {
        const vorn_extension_row &x = vorn_extension_table[*static_cast<const uint16_t *>(a)];
        const vorn_extension_row &y = vorn_extension_table[*static_cast<const uint16_t *>(b)];
        if (x.year != y.year) return x.year < y.year ? -1 : 1;
        return strcmp(x.name, y.name);
    });
    for (uint32_t i = 0; i < n; ++i) {
        strcat(text, vorn_extension_table[indexes[i]].name);
        strcat(text, " ");
    }
    // The unknown names go last, unsorted; the space after the last known name already separates
    // them.
    strcat(text, extra);
    free(indexes);
    free(extra);
    return text;
}

uint32_t _vorn_get_extension_count(gl_context_record *ctx) {
    // Zero means not counted yet. Once stored, the count no longer follows later flag changes.
    if (ctx->extension_count != 0) return ctx->extension_count;
    const uint8_t api_mask = _vorn_context_api_mask(ctx);
    const uint8_t *flags = vorn_extension_flag_bytes(&ctx->extensions);
    uint32_t count = 0;
    for (const vorn_extension_row *row = vorn_extension_table; row->name != nullptr; ++row)
        if (row_exposed(*row, flags, api_mask)) ++count;
    ctx->extension_count = count;
    return count;
}

// Indexes count exposed rows in table order, not in the string's year order; an index past the
// last one gives null.
const char *_vorn_get_enabled_extension(gl_context_record *ctx, uint32_t index) {
    const uint8_t api_mask = _vorn_context_api_mask(ctx);
    const uint8_t *flags = vorn_extension_flag_bytes(&ctx->extensions);
    uint32_t n = 0;
    for (const vorn_extension_row *row = vorn_extension_table; row->name != nullptr; ++row) {
        if (!row_exposed(*row, flags, api_mask)) continue;
        if (n++ == index) return row->name;
    }
    return nullptr;
}
