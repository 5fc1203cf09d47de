// Transform-feedback declarations: the requested names, the output leaves they may name,
// their slots and sizes, and the program's linked transform-feedback record.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "glsl/glsl_compiler_context.h"
#include "glsl/linker/link_internal.h"
#include "glsl/linker/link_resource_walk.h"
#include "util/hash_table.h"
#include "util/pool.h"
#include "util/pool_string.h"

namespace {

// Turns requested capture names into the buffer layout of a linked program. The generator walks an
// output variable down to its leaves and files each leaf in a table, with its component offset
// from the top variable. Parsed declarations are matched to those leaves, resolved to a slot,
// component and size, and finally stored as output and varying entries. The order matters:
// resolving reads the matched candidate, and storing reads the resolved location and counts.
class tfeedback_candidate_generator : public program_resource_visitor {
public:
    void *mem;
    hash_table *table;
    ir_variable *top = nullptr;
    uint32_t offset = 0;
    tfeedback_candidate_generator(void *m, hash_table *t) : mem(m), table(t) {}

    // The offset restarts for each output, so it is relative to v. An interface instance is walked
    // under the name of its interface type, not its own.
    void walk_output(ir_variable *v) {
        top = v;
        offset = 0;
        if (v->is_interface_instance())
            walk_named_type(v->iface_type, v->iface_type->name);
        else
            walk_variable(v);
    }
    void visit_leaf(const glsl_type_desc *type, const char *name, bool) override {
        auto *c = static_cast<tfeedback_candidate *>(pool_zalloc(mem, sizeof(tfeedback_candidate)));
        char *key = pool_strdup(mem, name);
        if (!c || !key) return;
        *c = {top, type, offset};
        hash_table_insert(table, c, key);
        // Advancing after the insert gives each leaf the sum of those before it: a vec3 followed
        // by a float get offsets 0 and 3.
        offset += glsl_type_component_slots(type);
    }
};

// A lowered array is filed under the name of its replacement variable, so the lookup must use that
// name, while error messages keep requested_name.
const char *candidate_key(const tfeedback_decl &d) {
    switch (d.lowered_array) {
    case 1: return "gl_ClipDistanceVORN";
    case 2: return "gl_TessLevelOuterVORN";
    case 3: return "gl_TessLevelInnerVORN";
    default: return d.base_name;
    }
}

bool tfeedback_init(glsl_compiler_context *ctx, void *mem, tfeedback_decl &d, const char *name) {
    d = tfeedback_decl{};
    d.requested_name = name;
    d.location = -1;
    // Without the extension both special names fall through and are parsed as ordinary varyings.
    if (link_has_extension(ctx, EXT_ARB_transform_feedback3)) {
        if (strcmp(name, "gl_NextBuffer") == 0) {
            d.is_buffer_separator = true;
            return true;
        }
        static const char skip[] = "gl_SkipComponents";
        // sizeof skip counts the terminator, so index 17 is the digit and index 18 must end the
        // name. The tests run left to right and never read past the end of a shorter name.
        // "gl_SkipComponents3" skips 3, while a 5 or a second digit makes it an ordinary name.
        if (strncmp(name, skip, sizeof skip - 1) == 0 && name[sizeof skip - 1] >= '1' && name[sizeof skip - 1] <= '4' &&
            name[sizeof skip] == '\0') {
            d.skip_components = static_cast<uint32_t>(name[sizeof skip - 1] - '0');
            return true;
        }
    }
    uint32_t at = 0;
    const uint32_t subscript = link_parse_subscript_suffix(name, &at, static_cast<uint32_t>(strlen(name)));
    // For "color[2]" the subscript is 2 and at is 5, which leaves "color" as the base name.
    d.base_name = subscript != LINK_NO_SUBSCRIPT ? pool_strndup(mem, name, at) : pool_strdup(mem, name);
    if (!d.base_name) {
        if (ctx->record_error) {
            char message[64];
            snprintf(message, sizeof message, LM_OUT_OF_MEMORY_IN, "tfeedback_decl::init");
            ctx->record_error(ctx->core, GL_OUT_OF_MEMORY, message);
        }
        return false;
    }
    if (subscript != LINK_NO_SUBSCRIPT) {
        d.has_subscript = true;
        d.subscript = subscript;
    }
    if (ctx->limits.compiler_options[STAGE_VERTEX].lower_clip_distance && strcmp(d.base_name, "gl_ClipDistance") == 0)
        d.lowered_array = 1;
    return true;
}

// Appends one declaration to a buffer. buffer_stride serves as the running write position in
// components, so declarations must arrive in capture order, and the arrays must already have room
// because nothing here checks their bounds.
bool tfeedback_store_outputs(glsl_compiler_context *ctx, gl_glsl_program *prog, gl_linked_xfb_info &info,
                             const tfeedback_decl &d, uint32_t buffer) {
    if (d.skip_components) {
        info.buffer_stride[buffer] += d.skip_components;
        return true;
    }
    const uint32_t n = d.components();
    if (prog->xfb_buffer_mode == GL_INTERLEAVED_ATTRIBS &&
        info.buffer_stride[buffer] + n >
            static_cast<uint32_t>(ctx->limits.max_transform_feedback_interleaved_components)) {
        link_report_error(prog, LM_XFB_INTERLEAVED_LIMIT);
        return false;
    }
    uint32_t slot = static_cast<uint32_t>(d.location), component = d.location_component, left = n;
    // Splits the value at four-component slot boundaries. Six components starting at component 3
    // become runs of 1, 4 and 1 in three successive slots, and only the first run starts at a
    // nonzero component.
    while (left > 0) {
        const uint32_t take = std::min(left, 4 - component);
        gl_xfb_output_entry &o = info.outputs[info.output_count++];
        o = {slot, buffer, take, static_cast<uint32_t>(d.stream), info.buffer_stride[buffer], component};
        info.buffer_stride[buffer] += take;
        info.buffer_stream[buffer] = static_cast<uint32_t>(d.stream);
        left -= take;
        slot++;
        component = 0;
    }
    gl_xfb_varying_entry &v = info.varyings[info.varying_count++];
    // The name is allocated on the varyings array, tying it to the block that
    // link_store_tfeedback_info frees on the next store.
    v.name = pool_strdup(info.varyings, d.requested_name);
    v.gl_type = d.gl_type;
    v.size = static_cast<int32_t>(d.element_count);
    return true;
}

}  // namespace

void link_add_tfeedback_candidates(void *mem, hash_table *table, ir_variable *output) {
    tfeedback_candidate_generator generator(mem, table);
    generator.walk_output(output);
}

const tfeedback_candidate *link_find_tfeedback_candidate(hash_table *table, const tfeedback_decl &d) {
    return static_cast<const tfeedback_candidate *>(hash_table_find(table, candidate_key(d)));
}

// The caller must have set d.candidate to a found leaf, as it is read without a null test.
bool link_resolve_tfeedback_decl(glsl_compiler_context *ctx, gl_glsl_program *prog, tfeedback_decl &d) {
    const tfeedback_candidate *c = d.candidate;
    // Counts in single components, four to a location: location 5, component 1 and offset 6 give
    // 27, which ends up as slot 6, component 3.
    uint32_t fine = static_cast<uint32_t>(c->top_variable->location) * 4 + c->top_variable->location_component() +
                    c->component_offset;
    const glsl_type_desc *t = c->leaf_type;
    if (t->is_array()) {
        const uint32_t size = d.lowered_array == 1   ? prog->last_clip_distance_array_size
                              : d.lowered_array == 2 ? 4
                              : d.lowered_array == 3 ? 2
                                                     : t->length;
        const glsl_type_desc *e = t->element;
        if (d.has_subscript) {
            if (d.subscript >= size) {
                link_report_error(prog, LM_XFB_INDEX, d.requested_name, static_cast<int>(d.subscript), size);
                return false;
            }
            d.element_count = 1;
            // Elements of a lowered array are single floats packed into vectors, so index 5 moves
            // five components. Index 2 in an array of vec3 moves six.
            fine += d.subscript * (d.lowered_array ? 1 : e->rows * e->columns);
        } else {
            d.element_count = size;
        }
        d.vector_width = e->rows;
        d.column_count = e->columns;
        d.gl_type = d.lowered_array ? GL_FLOAT : e->gl_type_enum;
    } else {
        if (d.has_subscript) {
            link_report_error(prog, LM_XFB_NOT_ARRAY, d.requested_name, d.base_name);
            return false;
        }
        d.element_count = 1;
        d.vector_width = t->rows;
        d.column_count = t->columns;
        d.gl_type = t->gl_type_enum;
    }
    d.location = static_cast<int32_t>(fine / 4);
    d.location_component = fine % 4;
    // In separate mode this can be tested per declaration, once the sizes above are set. The
    // interleaved limit depends on the running stride, so tfeedback_store_outputs tests it.
    if (prog->xfb_buffer_mode == GL_SEPARATE_ATTRIBS &&
        d.components() > static_cast<uint32_t>(ctx->limits.max_transform_feedback_separate_components)) {
        link_report_error(prog, LM_XFB_SEPARATE_LIMIT, d.requested_name);
        return false;
    }
    d.stream = c->top_variable->stream;
    return true;
}

tfeedback_decl *link_alloc_tfeedback_decls(void *mem, uint32_t count) {
    return static_cast<tfeedback_decl *>(pool_zalloc_array(mem, sizeof(tfeedback_decl), count));
}

bool link_parse_tfeedback_names(glsl_compiler_context *ctx, gl_glsl_program *prog, void *mem, uint32_t count, char **names,
                                tfeedback_decl *decls) {
    for (uint32_t i = 0; i < count; i++) {
        if (!tfeedback_init(ctx, mem, decls[i], names[i])) return false;
        if (!decls[i].is_varying()) continue;
        for (uint32_t j = 0; j < i; j++) {
            const tfeedback_decl &a = decls[i], &b = decls[j];
            if (!b.is_varying() || strcmp(a.base_name, b.base_name) != 0 || a.has_subscript != b.has_subscript)
                continue;
            // Two whole-variable requests clash, and so do two equal subscripts. "a[1]" and "a[2]"
            // may stand together, and "a" and "a[1]" were already passed over as different.
            if (!a.has_subscript || a.subscript == b.subscript) {
                link_report_error(prog, LM_XFB_TWICE, a.requested_name);
                return false;
            }
        }
    }
    return true;
}

bool link_store_tfeedback_info(glsl_compiler_context *ctx, gl_glsl_program *prog, uint32_t count, tfeedback_decl *decls) {
    gl_linked_xfb_info &info = prog->linked_xfb;
    pool_free(info.varyings);
    pool_free(info.outputs);
    // Clearing the record right after the frees keeps the early returns below from leaving
    // pointers to released arrays.
    info = gl_linked_xfb_info{};
    if (count == 0) return true;
    uint32_t outputs = 0;
    for (uint32_t i = 0; i < count; i++) outputs += decls[i].output_count();
    info.varyings = static_cast<gl_xfb_varying_entry *>(pool_zalloc_array(prog, sizeof(gl_xfb_varying_entry), count));
    // At least one entry is requested, so a list without outputs, such as skips alone, does not
    // depend on a zero-sized allocation.
    info.outputs =
        static_cast<gl_xfb_output_entry *>(pool_zalloc_array(prog, sizeof(gl_xfb_output_entry), outputs ? outputs : 1));
    if (!info.varyings || !info.outputs) {
        link_report_error(prog, LM_OUT_OF_MEMORY);
        return false;
    }
    const uint32_t max_buffers = 4;
    if (prog->xfb_buffer_mode == GL_SEPARATE_ATTRIBS) {
        for (uint32_t i = 0; i < count && i < max_buffers; i++)
            if (!tfeedback_store_outputs(ctx, prog, info, decls[i], i)) return false;
        info.buffer_count = std::min(count, max_buffers);
        return true;
    }
    uint32_t buffer = 0;
    // -1 means that the current buffer has no stream yet. The first entry sets it, later ones must
    // agree, and a separator resets it because the rule holds per buffer.
    int32_t stream = -1;
    for (uint32_t i = 0; i < count; i++) {
        const tfeedback_decl &d = decls[i];
        if (d.is_buffer_separator) {
            if (buffer + 1 >= max_buffers) break;
            buffer++;
            stream = -1;
            continue;
        }
        const int32_t s = d.skip_components ? 0 : d.stream;
        if (stream < 0) {
            stream = s;
        } else if (s != stream) {
            link_report_error(prog, LM_XFB_STREAMS, d.requested_name, static_cast<unsigned>(s),
                              static_cast<unsigned>(stream));
            return false;
        }
        if (!tfeedback_store_outputs(ctx, prog, info, d, buffer)) return false;
    }
    info.buffer_count = buffer + 1;
    return true;
}
