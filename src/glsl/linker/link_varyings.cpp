// Locations of vertex inputs and fragment outputs, the interface between stages, varying slots
// and their packing, transform-feedback declarations, and the record of used slots.
#include <string.h>

#include <algorithm>
#include <vector>

#include "glsl/glsl_symbol_registry.h"
#include "glsl/ir_visitor.h"
#include "glsl/linker/link_internal.h"
#include "glsl/linker/link_resource_walk.h"
#include "glsl/linker/link_stage.h"
#include "util/hash_table.h"
#include "util/pool.h"
#include "util/pool_string.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/extensions.h"
#include "vorn/main/stage_program.h"

namespace {

constexpr int32_t generic_slot = 26;
constexpr int32_t patch_slot = 58;
constexpr uint32_t max_pending = 16;

bool is_builtin_name(const char *name) { return strncmp(name, "gl_", 3) == 0; }

int popcount64(uint64_t v) { return __builtin_popcountll(v); }

uint64_t low_bits(uint32_t n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

bool is_double_wide(const glsl_type_desc *t) {
    t = t->without_array();
    return t->is_double() && t->rows >= 3;
}

struct hash_owner {
    hash_table *t;
    hash_owner() : t(hash_table_create(16, hash_table_hash_string, hash_table_string_compare)) {}
    ~hash_owner() { hash_table_destroy(t); }
};

}  // namespace

int64_t link_first_free_slot_run(uint64_t used, uint32_t needed) {
    if (needed == 0 || needed > 32) return -1;
    const uint64_t run = low_bits(needed);
    for (uint32_t at = 0; at + needed <= 32; at++)
        if ((used & (run << at)) == 0) return at;
    return -1;
}

bool link_place_inputs_or_outputs(gl_glsl_program *prog, const gl_limits *limits, uint32_t target) {
    gl_shader *sh = prog->linked_shaders[target];
    if (!sh) return true;
    const bool vertex = target == STAGE_VERTEX;
    const int32_t base = vertex ? 17 : 4;
    const uint32_t max =
        vertex ? static_cast<uint32_t>(limits->program[STAGE_VERTEX].max_attribs)
               : static_cast<uint32_t>(std::max(limits->max_draw_buffers, limits->max_dual_source_draw_buffers));
    const char *what = vertex ? "vertex shader input" : "fragment shader output";
    const ir_variable_mode mode = vertex ? ir_var_shader_in : ir_var_shader_out;
    uint64_t used = max >= 64 ? 0 : ~0ull << max;
    uint64_t doubles = 0;
    struct pending_entry {
        uint32_t slots;
        ir_variable *var;
    };
    pending_entry pending[max_pending];
    uint32_t num_pending = 0;

    for (ir_instruction *ir : exec_list_range<ir_instruction>(*sh->ir)) {
        ir_variable *v = ir->as_variable();
        // Built-in inputs and outputs keep their conventional slots below the generic ones.
        if (!v || v->mode() != mode || is_builtin_name(v->name)) continue;
        if (v->has_bit(ir_var_bits::explicit_location)) {
            if (v->location < 0 || v->location >= static_cast<int32_t>(max) + base) {
                link_report_error(prog, LM_INVALID_LOCATION, v->location < 0 ? v->location : v->location - base,
                                  v->name);
                return false;
            }
        } else {
            uint32_t bound;
            name_index_map *map = vertex ? prog->attrib_bindings : prog->frag_data_bindings;
            if (map && map->get(bound, v->name) && bound > 0) {
                v->location = static_cast<int32_t>(bound - 1) + base;
                v->set_bit(ir_var_bits::unmatched, false);
                uint32_t index;
                if (!vertex && prog->frag_data_index_bindings && prog->frag_data_index_bindings->get(index, v->name))
                    v->set_bit(ir_var_bits::dual_source_index, index > 1);
            }
        }
        if (!vertex && v->location >= 0 && v->dual_source_index() == 1 &&
            v->location - base >= limits->max_dual_source_draw_buffers) {
            link_report_error(prog, LM_DUAL_SOURCE_LOCATION, v->location - base, v->dual_source_index(), v->name);
            return false;
        }
        const uint32_t slots = glsl_type_location_slots(v->type);
        if (v->location == -1) {
            if (num_pending == max_pending) {
                link_report_error(prog, LM_INSUFFICIENT, what, v->name);
                return false;
            }
            pending[num_pending++] = {slots, v};
        } else if (v->location >= base && v->dual_source_index() == 0) {
            const uint64_t mask = low_bits(slots);
            const int32_t attr = v->location - base;
            if (static_cast<uint64_t>(attr) + slots > max) {
                link_report_error(prog, LM_INSUFFICIENT_AT, what, v->name, static_cast<int>(used),
                                  static_cast<int>(mask), attr);
                return false;
            }
            const uint64_t at = attr >= 64 ? 0 : mask << attr;
            if (at & used) {
                if (!vertex || (prog->is_es && prog->language_version >= 300)) {
                    link_report_error(prog, LM_OVERLAPPING, what, v->name, static_cast<int>(used),
                                      static_cast<int>(mask), attr);
                    return false;
                }
                link_report_warning(prog, LM_OVERLAPPING, what, v->name, static_cast<int>(used), static_cast<int>(mask),
                                    attr);
            }
            if (vertex && is_double_wide(v->type)) doubles |= at;
            used |= at;
        }
    }
    if (vertex) {
        const int count = popcount64(used & low_bits(max)) + popcount64(doubles);
        if (count > static_cast<int>(max)) {
            link_report_error(prog, LM_TOO_MANY_ATTRIBUTES, count, static_cast<int>(max));
            return false;
        }
    }
    if (num_pending == 0) return true;
    std::stable_sort(pending, pending + num_pending,
                     [](const pending_entry &a, const pending_entry &b) { return a.slots > b.slots; });
    if (vertex && link_list_refers_to(sh->ir, "gl_Vertex")) used |= 1;
    for (uint32_t i = 0; i < num_pending; i++) {
        const int64_t at = link_first_free_slot_run(used, pending[i].slots);
        if (at < 0) {
            link_report_error(prog, LM_INSUFFICIENT, what, pending[i].var->name);
            return false;
        }
        pending[i].var->location = base + static_cast<int32_t>(at);
        pending[i].var->set_bit(ir_var_bits::unmatched, false);
        used |= low_bits(pending[i].slots) << at;
    }
    return true;
}

// ---- The interface between two stages ----

namespace {

bool strips_outer_level(uint32_t producer, uint32_t consumer) {
    return (producer == STAGE_VERTEX && consumer != STAGE_FRAGMENT) || consumer == STAGE_GEOMETRY;
}

void check_varying_pair(gl_glsl_program *prog, ir_variable *input, ir_variable *output, uint32_t consumer,
                        uint32_t producer) {
    const glsl_type_desc *t = input->type;
    if (strips_outer_level(producer, consumer) && t->is_array()) t = t->element;
    const char *ps = link_stage_name(producer), *cs = link_stage_name(consumer);
    if (t != output->type && !(output->type->is_array() && is_builtin_name(output->name))) {
        link_report_error(prog, LM_VARYING_TYPE, ps, output->name, output->type->name, cs, input->type->name);
        return;
    }
    struct qualifier {
        uint32_t bit;
        const char *name;
        bool checked;
    };
    const qualifier qualifiers[] = {{ir_var_bits::centroid, "centroid", true},
                                    {ir_var_bits::sample, "sample", true},
                                    {ir_var_bits::patch, "patch", true},
                                    {ir_var_bits::invariant, "invariant", !prog->is_es}};
    for (const qualifier &q : qualifiers) {
        if (!q.checked || output->has_bit(q.bit) == input->has_bit(q.bit)) continue;
        link_report_error(prog, LM_VARYING_QUALIFIER, ps, output->name, output->has_bit(q.bit) ? "has" : "lacks",
                          q.name, cs, input->has_bit(q.bit) ? "has" : "lacks", q.name);
        return;
    }
    if (prog->language_version < 440 && output->interpolation() != input->interpolation())
        link_report_error(prog, LM_VARYING_INTERP, ps, output->name,
                          glsl_interp_qualifier_string(output->interpolation()), cs,
                          glsl_interp_qualifier_string(input->interpolation()));
}

}  // namespace

void link_check_stage_interface(gl_glsl_program *prog, gl_shader *producer, gl_shader *consumer) {
    pool_owner mem(pool_new_context());
    glsl_symbol_registry *outputs = mem ? glsl_symbol_registry::create(mem.get()) : nullptr;
    if (!outputs) return link_report_error(prog, LM_OUT_OF_MEMORY);
    // Generic and per-patch slots alike: 26 to 89.
    ir_variable *explicit_outputs[64] = {};
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*producer->ir)) {
        ir_variable *v = ir->as_variable();
        if (!v || v->mode() != ir_var_shader_out) continue;
        if (v->has_bit(ir_var_bits::explicit_location) && v->location >= generic_slot &&
            v->location < generic_slot + 64) {
            ir_variable *&slot = explicit_outputs[v->location - generic_slot];
            if (slot) {
                link_report_error(prog, LM_MULTIPLE_OUTPUTS_AT, link_stage_name(producer->stage),
                                  v->location - generic_slot);
                return;
            }
            slot = v;
        } else {
            outputs->add_variable(v);
        }
    }
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*consumer->ir)) {
        ir_variable *in = ir->as_variable();
        if (!in || in->mode() != ir_var_shader_in) continue;
        static const char *const color_pairs[][3] = {
            {"gl_Color", "gl_FrontColor", "gl_BackColor"},
            {"gl_SecondaryColor", "gl_FrontSecondaryColor", "gl_BackSecondaryColor"}};
        bool color = false;
        for (const auto &pair : color_pairs) {
            if (strcmp(in->name, pair[0]) != 0) continue;
            color = true;
            for (int side = 1; side <= 2; side++) {
                ir_variable *out = outputs->get_variable(pair[side]);
                if (out && link_list_writes(producer->ir, pair[side]))
                    check_varying_pair(prog, in, out, consumer->stage, producer->stage);
            }
        }
        if (color) continue;
        ir_variable *out = nullptr;
        if (in->has_bit(ir_var_bits::explicit_location) && in->location >= generic_slot &&
            in->location < generic_slot + 64) {
            out = explicit_outputs[in->location - generic_slot];
            if (!out) {
                link_report_error(prog, LM_NO_OUTPUT_AT, link_stage_name(consumer->stage), in->name);
                continue;
            }
        } else {
            out = outputs->get_variable(in->name);
            if (!out) {
                // The compiler does not mark use yet: a read anywhere in the stage counts.
                const bool used = in->has_bit(ir_var_bits::used) || link_list_refers_to_variable(consumer->ir, in);
                if (used && !in->iface_type && !in->has_bit(ir_var_bits::explicit_location) && !prog->separable)
                    link_report_error(prog, LM_NO_OUTPUT, link_stage_name(consumer->stage), in->name);
                continue;
            }
        }
        check_varying_pair(prog, in, out, consumer->stage, producer->stage);
    }
}

// ---- Transform-feedback declarations ----

struct tfeedback_candidate {
    ir_variable *top_variable;
    const glsl_type_desc *leaf_type;
    uint32_t component_offset;
};

namespace {

class tfeedback_candidate_generator : public program_resource_visitor {
public:
    void *mem;
    hash_table *table;
    ir_variable *top = nullptr;
    uint32_t offset = 0;
    tfeedback_candidate_generator(void *m, hash_table *t) : mem(m), table(t) {}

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
        offset += glsl_type_component_slots(type);
    }
};

const char *candidate_key(const tfeedback_decl &d) {
    switch (d.lowered_array) {
    case 1: return "gl_ClipDistanceVORN";
    case 2: return "gl_TessLevelOuterVORN";
    case 3: return "gl_TessLevelInnerVORN";
    default: return d.base_name;
    }
}

bool tfeedback_init(gl_context_record *ctx, void *mem, tfeedback_decl &d, const char *name) {
    d = tfeedback_decl{};
    d.requested_name = name;
    d.location = -1;
    if (link_has_extension(ctx, EXT_ARB_transform_feedback3)) {
        if (strcmp(name, "gl_NextBuffer") == 0) {
            d.is_buffer_separator = true;
            return true;
        }
        static const char skip[] = "gl_SkipComponents";
        if (strncmp(name, skip, sizeof skip - 1) == 0 && name[sizeof skip - 1] >= '1' && name[sizeof skip - 1] <= '4' &&
            name[sizeof skip] == '\0') {
            d.skip_components = static_cast<uint32_t>(name[sizeof skip - 1] - '0');
            return true;
        }
    }
    uint32_t at = 0;
    const uint32_t subscript = link_parse_subscript_suffix(name, &at, static_cast<uint32_t>(strlen(name)));
    d.base_name = subscript != LINK_NO_SUBSCRIPT ? pool_strndup(mem, name, at) : pool_strdup(mem, name);
    if (!d.base_name) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, LM_OUT_OF_MEMORY_IN, "tfeedback_decl::init");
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

bool tfeedback_resolve(gl_context_record *ctx, gl_glsl_program *prog, tfeedback_decl &d) {
    const tfeedback_candidate *c = d.candidate;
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
    if (prog->xfb_buffer_mode == GL_SEPARATE_ATTRIBS &&
        d.components() > static_cast<uint32_t>(ctx->limits.max_transform_feedback_separate_components)) {
        link_report_error(prog, LM_XFB_SEPARATE_LIMIT, d.requested_name);
        return false;
    }
    d.stream = c->top_variable->stream;
    return true;
}

bool tfeedback_store_outputs(gl_context_record *ctx, gl_glsl_program *prog, gl_linked_xfb_info &info,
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
    v.name = pool_strdup(info.varyings, d.requested_name);
    v.gl_type = d.gl_type;
    v.size = static_cast<int32_t>(d.element_count);
    return true;
}

// ---- Varying matches ----

struct varying_match {
    uint32_t packing_class;
    uint32_t packing_order;
    uint32_t num_components;
    ir_variable *producer, *consumer;
    uint32_t slot_component;
};

struct varying_match_set {
    bool disable_packing;
    int32_t producer_stage, consumer_stage;
    std::vector<varying_match> matches;

    static uint32_t packing_class(const ir_variable *v) {
        const uint32_t c = v->has_bit(ir_var_bits::centroid) + 2 * v->has_bit(ir_var_bits::sample) +
                           4 * v->has_bit(ir_var_bits::patch);
        return 4 * c + v->interpolation();
    }
    static uint32_t packing_order(const ir_variable *v) {
        static constexpr uint32_t order[4] = {0, 2, 1, 3};
        return order[glsl_type_component_slots(v->type->without_array()) % 4];
    }

    void add_pair(ir_variable *p, ir_variable *c) {
        if ((p && !p->has_bit(ir_var_bits::unmatched)) || (c && !c->has_bit(ir_var_bits::unmatched))) return;
        if ((!c && p && glsl_type_has_integer(p->type)) || consumer_stage != static_cast<int32_t>(STAGE_FRAGMENT)) {
            for (ir_variable *v : {p, c}) {
                if (!v) continue;
                v->set_bit(ir_var_bits::centroid | ir_var_bits::sample, false);
                v->set_interpolation(ir_interp_flat);
            }
        }
        ir_variable *v = p ? p : c;
        varying_match m{packing_class(v), packing_order(v), 0, p, c, 0};
        if (disable_packing) {
            const glsl_type_desc *t = v->type;
            const bool per_vertex = !v->has_bit(ir_var_bits::patch) &&
                                    ((p && producer_stage == STAGE_TESS_CTRL) ||
                                     (c && (consumer_stage == STAGE_TESS_CTRL || consumer_stage == STAGE_TESS_EVAL ||
                                            consumer_stage == STAGE_GEOMETRY)));
            if (per_vertex && t->is_array()) t = t->element;
            const uint32_t slots = t->is_array() ? t->element->columns * t->length : glsl_type_location_slots(t);
            m.num_components = 4 * slots;
        } else {
            m.num_components = glsl_type_component_slots(v->type);
        }
        matches.push_back(m);
        if (p) p->set_bit(ir_var_bits::unmatched, false);
        if (c) c->set_bit(ir_var_bits::unmatched, false);
    }

    uint32_t assign_slots() {
        // A stable sort: equal keys keep the recording order on every C runtime.
        std::stable_sort(matches.begin(), matches.end(), [](const varying_match &a, const varying_match &b) {
            if (a.packing_class != b.packing_class) return a.packing_class < b.packing_class;
            return a.packing_order < b.packing_order;
        });
        uint32_t generic = 0, patch = 128;
        for (size_t i = 0; i < matches.size(); i++) {
            varying_match &m = matches[i];
            const bool is_patch = (m.producer && m.producer->has_bit(ir_var_bits::patch)) ||
                                  (m.consumer && m.consumer->has_bit(ir_var_bits::patch));
            uint32_t &counter = is_patch ? patch : generic;
            if (i > 0 && m.packing_class != matches[i - 1].packing_class) counter = (counter + 3) / 4 * 4;
            m.slot_component = counter;
            counter += m.num_components;
        }
        return (generic + 3) / 4;
    }

    void write_locations() {
        for (varying_match &m : matches) {
            for (ir_variable *v : {m.producer, m.consumer}) {
                if (!v) continue;
                v->location = static_cast<int32_t>(m.slot_component / 4) + generic_slot;
                v->set_location_component(m.slot_component % 4);
            }
        }
    }
};

// Moves the variables of the mode to the head of the list: explicit locations first, in
// increasing order, then the rest by name.
void sort_shader_io(exec_node_list *list, ir_variable_mode mode) {
    std::vector<ir_variable *> vars;
    link_each_variable(list, [&](ir_variable *v) {
        if (v->mode() == mode) vars.push_back(v);
    });
    std::stable_sort(vars.begin(), vars.end(), [](const ir_variable *a, const ir_variable *b) {
        const bool ea = a->has_bit(ir_var_bits::explicit_location), eb = b->has_bit(ir_var_bits::explicit_location);
        if (ea != eb) return ea;
        if (ea) return a->location < b->location;
        return strcmp(a->name, b->name) < 0;
    });
    for (auto it = vars.rbegin(); it != vars.rend(); ++it) {
        (*it)->unlink();
        list->prepend_node(*it);
    }
}

bool is_generic_varying(const ir_variable *v) { return !is_builtin_name(v->name); }

}  // namespace

tfeedback_decl *link_alloc_tfeedback_decls(void *mem, uint32_t count) {
    return static_cast<tfeedback_decl *>(pool_zalloc_array(mem, sizeof(tfeedback_decl), count));
}

bool link_parse_tfeedback_names(gl_context_record *ctx, gl_glsl_program *prog, void *mem, uint32_t count, char **names,
                                tfeedback_decl *decls) {
    for (uint32_t i = 0; i < count; i++) {
        if (!tfeedback_init(ctx, mem, decls[i], names[i])) return false;
        if (!decls[i].is_varying()) continue;
        for (uint32_t j = 0; j < i; j++) {
            const tfeedback_decl &a = decls[i], &b = decls[j];
            if (!b.is_varying() || strcmp(a.base_name, b.base_name) != 0 || a.has_subscript != b.has_subscript)
                continue;
            if (!a.has_subscript || a.subscript == b.subscript) {
                link_report_error(prog, LM_XFB_TWICE, a.requested_name);
                return false;
            }
        }
    }
    return true;
}

bool link_store_tfeedback_info(gl_context_record *ctx, gl_glsl_program *prog, uint32_t count, tfeedback_decl *decls) {
    gl_linked_xfb_info &info = prog->linked_xfb;
    pool_free(info.varyings);
    pool_free(info.outputs);
    info = gl_linked_xfb_info{};
    if (count == 0) return true;
    uint32_t outputs = 0;
    for (uint32_t i = 0; i < count; i++) outputs += decls[i].output_count();
    info.varyings = static_cast<gl_xfb_varying_entry *>(pool_zalloc_array(prog, sizeof(gl_xfb_varying_entry), count));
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

bool link_assign_varying_slots(void *mem, gl_context_record *ctx, gl_glsl_program *prog, gl_shader *producer,
                               gl_shader *consumer, uint32_t num_decls, tfeedback_decl *decls) {
    varying_match_set set;
    const int32_t ps = producer ? static_cast<int32_t>(producer->stage) : -1;
    const int32_t cs = consumer ? static_cast<int32_t>(consumer->stage) : -1;
    set.producer_stage = ps;
    set.consumer_stage = cs;
    set.disable_packing = cs == STAGE_TESS_CTRL || cs == STAGE_TESS_EVAL || ps == STAGE_TESS_CTRL;
    hash_owner candidates, inputs, block_inputs;
    if (!candidates.t || !inputs.t || !block_inputs.t) {
        link_report_error(prog, LM_OUT_OF_MEMORY);
        return false;
    }
    ir_variable *explicit_inputs[90] = {};
    const uint32_t gs_vertices = cs == STAGE_GEOMETRY ? prog->stage_results.gs_vertices_in : 0;
    pool_owner names(pool_new_context());
    if (!names) {
        link_report_error(prog, LM_OUT_OF_MEMORY);
        return false;
    }

    if (consumer) sort_shader_io(consumer->ir, ir_var_shader_in);
    if (producer) sort_shader_io(producer->ir, ir_var_shader_out);

    if (consumer) {
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*consumer->ir)) {
            ir_variable *in = ir->as_variable();
            if (!in || in->mode() != ir_var_shader_in || !is_generic_varying(in)) continue;
            if (in->type->without_array()->is_interface()) return false;
            if (in->has_bit(ir_var_bits::explicit_location) && in->location >= 0 && in->location < 90) {
                explicit_inputs[in->location] = in;
            } else if (in->iface_type) {
                char *key = pool_asprintf(names.get(), "%s.%s", in->iface_type->name, in->name);
                if (key) hash_table_insert(block_inputs.t, in, key);
            } else {
                hash_table_insert(inputs.t, in, in->name);
            }
        }
    }

    tfeedback_candidate_generator generator(mem, candidates.t);
    if (producer) {
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*producer->ir)) {
            ir_variable *out = ir->as_variable();
            if (!out || out->mode() != ir_var_shader_out) continue;
            generator.walk_output(out);
            if (!is_generic_varying(out)) continue;
            ir_variable *in = nullptr;
            if (out->has_bit(ir_var_bits::explicit_location)) {
                if (out->location >= 0 && out->location < 90) in = explicit_inputs[out->location];
            } else if (out->iface_type) {
                char *key = pool_asprintf(names.get(), "%s.%s", out->iface_type->name, out->name);
                if (key) in = static_cast<ir_variable *>(hash_table_find(block_inputs.t, key));
            } else {
                in = static_cast<ir_variable *>(hash_table_find(inputs.t, out->name));
            }
            if (in && in->mode() != ir_var_shader_in) in = nullptr;
            if (!in && !((prog->separable && !consumer) || producer->type == GL_TESS_CONTROL_SHADER)) continue;
            set.add_pair(out, in);
            if (in && out->stream != 0) {
                link_report_error(prog, LM_STREAM_LINKED, out->name, out->stream);
                return false;
            }
        }
    } else if (consumer) {
        link_each_variable(consumer->ir, [&](ir_variable *in) {
            if (in->mode() == ir_var_shader_in && is_generic_varying(in)) set.add_pair(nullptr, in);
        });
    }

    for (uint32_t i = 0; i < num_decls; i++) {
        tfeedback_decl &d = decls[i];
        if (!d.is_varying()) continue;
        d.candidate = static_cast<const tfeedback_candidate *>(hash_table_find(candidates.t, candidate_key(d)));
        if (!d.candidate) {
            link_report_error(prog, LM_XFB_UNDECLARED, d.requested_name);
            return false;
        }
        if (d.candidate->top_variable->has_bit(ir_var_bits::unmatched))
            set.add_pair(d.candidate->top_variable, nullptr);
    }

    const uint32_t slots = set.assign_slots();
    if (slots > 32) {
        link_report_error(prog, LM_TOO_MANY_VARYINGS, link_stage_name(static_cast<uint32_t>(producer ? ps : cs)), slots,
                          32u);
        return false;
    }
    set.write_locations();

    for (uint32_t i = 0; i < num_decls; i++)
        if (decls[i].is_varying() && !tfeedback_resolve(ctx, prog, decls[i])) return false;

    if (!set.disable_packing) {
        if (producer) link_pack_varyings(mem, slots, ir_var_shader_out, 0, producer);
        if (consumer) link_pack_varyings(mem, slots, ir_var_shader_in, gs_vertices, consumer);
    }

    if (producer && consumer) {
        link_each_variable(consumer->ir, [&](ir_variable *in) {
            if (in->mode() != ir_var_shader_in || !in->has_bit(ir_var_bits::unmatched)) return;
            if (prog->is_es)
                link_report_warning(prog, LM_NOT_WRITTEN, link_stage_name(consumer->stage), in->name,
                                    link_stage_name(producer->stage));
            else if (prog->language_version <= 120)
                link_report_error(prog, LM_NOT_WRITTEN, link_stage_name(consumer->stage), in->name,
                                  link_stage_name(producer->stage));
            in->set_mode(ir_var_auto);
        });
    }
    return true;
}

bool link_check_input_limit(gl_context_record *ctx, gl_glsl_program *prog, gl_shader *consumer) {
    if (consumer->stage != STAGE_FRAGMENT) return true;
    uint32_t count = 0;
    link_each_variable(consumer->ir, [&](ir_variable *v) {
        if (v->mode() == ir_var_shader_in && v->location != 0 && v->location != 22 && v->location != 23 &&
            !(v->location < 0 && is_builtin_name(v->name)))
            count += glsl_type_location_slots(v->type);
    });
    const uint32_t max = static_cast<uint32_t>(ctx->limits.program[STAGE_FRAGMENT].max_input_components);
    if (4 * count <= max) return true;
    if (!vorn_is_gles(ctx) && !prog->is_es)
        link_report_error(prog, LM_TOO_MANY_INPUT_COMPONENTS, link_stage_name(consumer->stage), 4 * count, max);
    else
        link_report_error(prog, LM_TOO_MANY_INPUT_VECTORS, link_stage_name(consumer->stage), count, max / 4);
    return false;
}

bool link_check_output_limit(gl_context_record *ctx, gl_glsl_program *prog, gl_shader *producer) {
    // The generic slots the producer writes count against its output components.
    uint32_t count = 0;
    link_each_variable(producer->ir, [&](ir_variable *v) {
        if (v->mode() == ir_var_shader_out && v->location >= generic_slot && v->location < patch_slot) {
            const glsl_type_desc *t = v->type;
            if (producer->stage == STAGE_TESS_CTRL && !v->has_bit(ir_var_bits::patch) && t->is_array()) t = t->element;
            count += glsl_type_location_slots(t);
        }
    });
    const uint32_t max = static_cast<uint32_t>(ctx->limits.program[producer->stage].max_output_components);
    if (4 * count <= max) return true;
    if (!vorn_is_gles(ctx) && !prog->is_es)
        link_report_error(prog, LM_TOO_MANY_OUTPUT_COMPONENTS, link_stage_name(producer->stage), 4 * count, max);
    else
        link_report_error(prog, LM_TOO_MANY_OUTPUT_VECTORS, link_stage_name(producer->stage), count, max / 4);
    return false;
}

// ---- Packed varyings ----

namespace {

class packed_varying_lowerer {
public:
    void *mem;
    uint32_t slots;
    ir_variable **packed;
    ir_variable_mode mode;
    uint32_t gs_vertices;
    exec_node_list *copies;
    exec_node_list *new_vars;
    exec_node_list *instructions;

    bool needs_packing(const ir_variable *v) const {
        const glsl_type_desc *t = v->type->without_array();
        if (t->is_matrix()) t = glsl_type_column_type(t);
        return t->rows != 4 || t->is_double() || t->is_struct();
    }

    void run() {
        for (exec_node *n = instructions->head(); !n->is_tail_sentinel(); n = n->next) {
            ir_variable *v = ir_instruction::from_link(n)->as_variable();
            if (!v || v->mode() != mode || v->location < generic_slot || v->location >= patch_slot ||
                v->has_bit(ir_var_bits::explicit_location) || !needs_packing(v))
                continue;
            v->set_mode(ir_var_auto);
            ir_dereference_variable *d = ir_new<ir_dereference_variable>(mem, v);
            if (!d) continue;
            lower_value(d, static_cast<uint32_t>(v->location) * 4 + v->location_component(), v, v->name,
                        gs_vertices != 0, 0);
        }
    }

    uint32_t lower_value(ir_rvalue *value, uint32_t fine, ir_variable *unpacked, const char *name, bool gs_top,
                         uint32_t vertex) {
        const glsl_type_desc *t = value->type;
        if (t->is_struct()) {
            for (uint32_t i = 0; i < t->length; i++) {
                ir_rvalue *r = i == 0 ? value : value->clone_rvalue(mem, nullptr);
                ir_dereference_record *f = ir_new<ir_dereference_record>(mem, r, t->members[i].name);
                char *field = pool_asprintf(mem, "%s.%s", name, t->members[i].name);
                if (!f || !field) return fine;
                fine = lower_value(f, fine, unpacked, field, false, vertex);
            }
            return fine;
        }
        if (t->is_array()) return lower_elements(value, t->length, fine, unpacked, name, gs_top, vertex);
        if (t->is_matrix()) return lower_elements(value, t->columns, fine, unpacked, name, false, vertex);
        const uint32_t dmul = t->is_double() ? 2 : 1;
        const uint32_t w = t->rows * dmul;
        if (w + fine % 4 > 4) {
            const uint32_t left = (4 - fine % 4) / dmul;
            const uint32_t right = t->rows - left;
            static const char letters[] = "xyzw";
            if (left > 0) {
                unsigned comps[4] = {0, 1, 2, 3};
                ir_swizzle *l = ir_new<ir_swizzle>(mem, value->clone_rvalue(mem, nullptr), comps, left);
                char *ln = pool_asprintf(mem, "%s.%.*s", name, static_cast<int>(left), letters);
                if (!l || !ln) return fine;
                fine = lower_value(l, fine, unpacked, ln, false, vertex);
            } else {
                fine += 1;
            }
            unsigned comps[4] = {left, left + 1, left + 2, left + 3};
            ir_swizzle *r = ir_new<ir_swizzle>(mem, value, comps, right);
            char *rn = pool_asprintf(mem, "%s.%.*s", name, static_cast<int>(right), letters + left);
            if (!r || !rn) return fine;
            return lower_value(r, fine, unpacked, rn, false, vertex);
        }
        const uint32_t slot = fine / 4, first = fine % 4;
        ir_dereference *packed_deref = packed_slot_deref(slot, unpacked, name, vertex);
        if (!packed_deref) return fine + w;
        unsigned comps[4] = {first, first + 1, first + 2, first + 3};
        ir_swizzle *sw = ir_new<ir_swizzle>(mem, packed_deref, comps, w);
        if (!sw) return fine + w;
        if (mode == ir_var_shader_out)
            pack_assign(sw, value);
        else
            unpack_assign(value, sw);
        return fine + w;
    }

    uint32_t lower_elements(ir_rvalue *value, uint32_t count, uint32_t fine, ir_variable *unpacked, const char *name,
                            bool gs_top, uint32_t vertex) {
        for (uint32_t i = 0; i < count; i++) {
            ir_rvalue *r = i == 0 ? value : value->clone_rvalue(mem, nullptr);
            ir_constant *k = ir_constant::from_int(mem, static_cast<int32_t>(i));
            ir_dereference_array *e = k ? ir_new<ir_dereference_array>(mem, r, k) : nullptr;
            if (!e) return fine;
            if (gs_top) {
                lower_value(e, fine, unpacked, name, false, i);
            } else {
                char *element = pool_asprintf(mem, "%s[%u]", name, i);
                if (!element) return fine;
                fine = lower_value(e, fine, unpacked, element, false, vertex);
            }
        }
        return fine;  // the vertices of a geometry input share one fine location
    }

    ir_dereference *packed_slot_deref(uint32_t slot, ir_variable *unpacked, const char *name, uint32_t vertex) {
        const uint32_t index = slot - generic_slot;
        if (index >= slots) return nullptr;
        ir_variable *&p = packed[index];
        if (!p) {
            const bool flat = unpacked->interpolation() == ir_interp_flat;
            const glsl_type_desc *t = flat ? &glsl_type_ivec4 : &glsl_type_vec4;
            if (gs_vertices) t = glsl_type_lookup_array(t, gs_vertices);
            char *packed_name = pool_asprintf(mem, "packed:%s", name);
            if (!packed_name) return nullptr;
            p = ir_new<ir_variable>(mem, t, packed_name, mode);
            if (!p) return nullptr;
            if (gs_vertices) p->max_access = static_cast<int32_t>(gs_vertices) - 1;
            const uint32_t copied = ir_var_bits::centroid | ir_var_bits::sample | ir_var_bits::patch;
            p->qualifiers = (p->qualifiers & ~copied) | (unpacked->qualifiers & copied);
            p->set_interpolation(unpacked->interpolation());
            p->location = static_cast<int32_t>(slot);
            unpacked->link_before(p);
        } else if (!gs_vertices || vertex == 0) {
            // The name is the variable's own block, so it moves with the variable.
            char *grown = pool_asprintf(p, "%s,%s", p->name, name);
            if (grown) {
                pool_free(const_cast<char *>(p->name));
                p->name = grown;
            }
        }
        ir_dereference *d = ir_new<ir_dereference_variable>(mem, p);
        if (d && gs_vertices) {
            ir_constant *k = ir_constant::from_int(mem, static_cast<int32_t>(vertex));
            d = k ? ir_new<ir_dereference_array>(mem, d, k) : nullptr;
        }
        return d;
    }

    ir_variable *temp(const glsl_type_desc *t, const char *name) {
        ir_variable *v = ir_new<ir_variable>(mem, t, name, ir_var_temporary);
        if (v) new_vars->append_node(v);
        return v;
    }
    void emit(ir_dereference *lhs, ir_rvalue *rhs, unsigned mask) {
        if (lhs && rhs) copies->append_node(ir_new<ir_assignment>(mem, lhs, rhs, nullptr, mask));
    }
    ir_expression *unop(int op, const glsl_type_desc *t, ir_rvalue *a) {
        return a ? ir_new<ir_expression>(mem, op, t, a) : nullptr;
    }

    // packed swizzle = value, converted bit for bit into the packed variable's kind.
    void pack_assign(ir_swizzle *dst, ir_rvalue *value) {
        const glsl_type_desc *dt = dst->type;
        if (dt->base_kind != value->type->base_kind) {
            if (value->type->is_double()) {
                const unsigned n = value->type->rows;
                auto half = [&](unsigned c) {
                    unsigned comps[4] = {c, 0, 0, 0};
                    ir_swizzle *s = ir_new<ir_swizzle>(mem, value->clone_rvalue(mem, nullptr), comps, 1u);
                    return unop(ir_op_u2i, &glsl_type_ivec2, unop(ir_op_unpack_double_2x32, &glsl_type_uvec2, s));
                };
                if (n == 1) {
                    value = half(0);
                } else {
                    ir_variable *t = temp(glsl_type_vec_of_kind(dt->base_kind, 4), "pack");
                    if (!t) return;
                    emit(ir_new<ir_dereference_variable>(mem, t), half(0), 0x3);
                    emit(ir_new<ir_dereference_variable>(mem, t), half(1), 0xC);
                    value = ir_new<ir_dereference_variable>(mem, t);
                }
            } else if (value->type->base_kind == GLSL_KIND_UINT) {
                value = unop(ir_op_u2i, glsl_type_vec_of_kind(GLSL_KIND_INT, value->type->rows), value);
            } else {
                value = unop(ir_op_bitcast_f2i, glsl_type_vec_of_kind(GLSL_KIND_INT, value->type->rows), value);
            }
        }
        if (value) copies->append_node(ir_new<ir_assignment>(mem, dst, value));
    }

    // value = packed swizzle, converted back into the value's kind.
    void unpack_assign(ir_rvalue *value, ir_swizzle *src) {
        const glsl_type_desc *vt = value->type;
        ir_rvalue *rhs = src;
        if (vt->base_kind != src->type->base_kind) {
            if (vt->is_double()) {
                auto whole = [&](unsigned a) {
                    unsigned comps[4] = {a, a + 1, 0, 0};
                    ir_swizzle *s = ir_new<ir_swizzle>(mem, src->clone_rvalue(mem, nullptr), comps, 2u);
                    return unop(ir_op_pack_double_2x32, &glsl_type_double, unop(ir_op_i2u, &glsl_type_uvec2, s));
                };
                if (vt->rows == 1) {
                    rhs = whole(0);
                } else {
                    ir_variable *t = temp(vt, "unpack");
                    if (!t) return;
                    emit(ir_new<ir_dereference_variable>(mem, t), whole(0), 0x1);
                    emit(ir_new<ir_dereference_variable>(mem, t), whole(2), 0x2);
                    rhs = ir_new<ir_dereference_variable>(mem, t);
                }
            } else if (vt->base_kind == GLSL_KIND_UINT) {
                rhs = unop(ir_op_i2u, vt, src);
            } else {
                rhs = unop(ir_op_bitcast_i2f, vt, src);
            }
        }
        if (rhs) copies->append_node(ir_new<ir_assignment>(mem, value, rhs));
    }
};

class lower_packed_varyings_gs_splicer : public ir_hierarchical_visitor {
public:
    void *mem;
    exec_node_list *copies;
    lower_packed_varyings_gs_splicer(void *m, exec_node_list *c) : mem(m), copies(c) {}
    ir_visitor_status visit_leave_emit(ir_emit_vertex *ev) {
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*copies))
            if (ir_instruction *c = ir->clone(mem, nullptr)) ev->link_before(c);
        return walk_continue;
    }
    ir_visitor_status leave_emit_vertex(ir_emit_vertex *ev) override { return visit_leave_emit(ev); }
};

}  // namespace

void link_pack_varyings(void *mem, uint32_t slots_used, ir_variable_mode mode, uint32_t gs_input_vertices,
                        gl_shader *shader) {
    ir_function_signature *main_sig = glsl_find_main_signature(shader->symbols);
    if (!main_sig || slots_used == 0) return;
    auto **packed = static_cast<ir_variable **>(pool_zalloc_array(mem, sizeof(ir_variable *), slots_used));
    exec_node_list *copies = exec_node_list_alloc(mem), *vars = exec_node_list_alloc(mem);
    if (!packed || !copies || !vars) return;
    packed_varying_lowerer l{mem,    slots_used, packed,    mode, mode == ir_var_shader_in ? gs_input_vertices : 0u,
                             copies, vars,       shader->ir};
    l.run();
    exec_node_list &body = main_sig->body;
    if (mode == ir_var_shader_out) {
        if (shader->stage == STAGE_GEOMETRY) {
            lower_packed_varyings_gs_splicer splicer(mem, copies);
            splicer.run(shader->ir);
            while (!vars->is_empty()) {
                exec_node *n = vars->tail();
                n->unlink();
                body.prepend_node(n);
            }
        } else {
            body.append_list(vars);
            body.append_list(copies);
        }
    } else {
        while (!copies->is_empty()) {
            exec_node *n = copies->tail();
            n->unlink();
            body.prepend_node(n);
        }
        while (!vars->is_empty()) {
            exec_node *n = vars->tail();
            n->unlink();
            body.prepend_node(n);
        }
    }
}

// ---- Slots the code reads and writes ----

namespace {

class ir_set_program_inouts_visitor : public ir_hierarchical_visitor {
public:
    gl_stage_program *prog;
    uint32_t stage;
    ir_set_program_inouts_visitor(gl_stage_program *p, uint32_t s) : prog(p), stage(s) {}

    static bool is_interface(const ir_variable *v) {
        const ir_variable_mode m = v->mode();
        return m == ir_var_shader_in || m == ir_var_shader_out || m == ir_var_system_value;
    }
    bool per_vertex(const ir_variable *v) const {
        if (v->has_bit(ir_var_bits::patch)) return false;
        const ir_variable_mode m = v->mode();
        return (m == ir_var_shader_in &&
                (stage == STAGE_TESS_CTRL || stage == STAGE_TESS_EVAL || stage == STAGE_GEOMETRY)) ||
               (m == ir_var_shader_out && stage == STAGE_TESS_CTRL);
    }
    const glsl_type_desc *outer_stripped(const ir_variable *v) const {
        const glsl_type_desc *t = v->type;
        if (!t->is_array()) return t;
        const ir_variable_mode m = v->mode();
        const bool patch = v->has_bit(ir_var_bits::patch);
        if ((m == ir_var_shader_in && stage == STAGE_GEOMETRY) || (m == ir_var_shader_in && stage == STAGE_TESS_CTRL) ||
            (m == ir_var_shader_out && stage == STAGE_TESS_CTRL && !patch) ||
            (m == ir_var_shader_in && stage == STAGE_TESS_EVAL && !patch))
            return t->element;
        return t;
    }

    void mark_slots(const ir_variable *v, uint32_t offset, uint32_t count) {
        if (v->location < 0) return;
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t slot = static_cast<uint32_t>(v->location) + v->dual_source_index() + offset + i;
            const bool patch = v->has_bit(ir_var_bits::patch) && slot != 24 && slot != 25;
            const uint32_t bit = patch ? slot - 58 : slot;
            // Slots past the masks are ignored.
            if ((patch && (slot < 58 || bit >= 32)) || (!patch && bit >= 64)) continue;
            switch (v->mode()) {
            case ir_var_shader_in:
                if (patch) {
                    prog->patch_inputs_read |= 1u << bit;
                    break;
                }
                prog->inputs_read |= 1ull << bit;
                if (is_double_wide(v->type) && v->type->without_array()->is_vector())
                    prog->double_inputs_read |= 1ull << bit;
                if (stage == STAGE_FRAGMENT) {
                    auto *fp = static_cast<gl_fragment_stage_program *>(prog);
                    if (bit < 58) fp->input_interpolation[bit] = v->interpolation();
                    if (v->has_bit(ir_var_bits::centroid)) fp->centroid_inputs |= 1ull << bit;
                    if (v->has_bit(ir_var_bits::sample)) fp->sample_inputs |= 1ull << bit;
                }
                break;
            case ir_var_system_value:
                if (bit < 32) prog->system_values_read |= 1u << bit;
                break;
            case ir_var_shader_out:
                if (patch)
                    prog->patch_outputs_written |= 1u << bit;
                else
                    prog->outputs_written |= 1ull << bit;
                break;
            default: break;
            }
        }
    }
    void mark_whole(const ir_variable *v) { mark_slots(v, 0, glsl_type_location_slots(outer_stripped(v))); }
    bool mark_indexed(const ir_variable *v, ir_rvalue *index) {
        const glsl_type_desc *t = outer_stripped(v);
        const bool matrix = t->is_matrix();
        if (!matrix && !(t->is_array() && (t->element->is_numeric()))) return false;
        ir_constant *k = index->evaluate_constant(nullptr);
        const uint32_t n = matrix ? t->columns : t->length;
        if (!k || k->value.i[0] < 0 || static_cast<uint32_t>(k->value.i[0]) >= n) return false;
        const uint32_t width = !matrix && t->element->is_matrix() ? t->element->columns : 1;
        mark_slots(v, static_cast<uint32_t>(k->value.i[0]) * width, width);
        return true;
    }

    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        if (is_interface(d->var)) mark_whole(d->var);
        return walk_continue;
    }
    ir_visitor_status enter_dereference_array(ir_dereference_array *d) override {
        if (ir_dereference_array *inner = d->array->as_dereference_array()) {
            ir_dereference_variable *base = inner->array->as_dereference_variable();
            if (base && per_vertex(base->var) && mark_indexed(base->var, d->index)) {
                inner->index->accept_hierarchical(this);
                return walk_continue_with_parent;
            }
            return walk_continue;
        }
        ir_dereference_variable *base = d->array->as_dereference_variable();
        if (!base) return walk_continue;
        if (per_vertex(base->var)) {
            mark_whole(base->var);
            d->index->accept_hierarchical(this);
            return walk_continue_with_parent;
        }
        if (is_interface(base->var) && mark_indexed(base->var, d->index)) return walk_continue_with_parent;
        return walk_continue;
    }
    ir_visitor_status enter_function_signature(ir_function_signature *sig) override {
        ir_walk_list(this, &sig->body, true);
        return walk_continue_with_parent;
    }
    ir_visitor_status enter_discard(ir_discard *) override {
        if (stage == STAGE_FRAGMENT) static_cast<gl_fragment_stage_program *>(prog)->uses_kill = 1;
        return walk_continue;
    }
    ir_visitor_status enter_expression(ir_expression *e) override {
        if (stage == STAGE_FRAGMENT &&
            (e->operation == ir_op_dFdy || e->operation == ir_op_dFdy_coarse || e->operation == ir_op_dFdy_fine))
            static_cast<gl_fragment_stage_program *>(prog)->uses_dfdy = 1;
        return walk_continue;
    }
    ir_visitor_status enter_texture(ir_texture *t) override {
        if (t->op == ir_tg4) prog->uses_gather = 1;
        return walk_continue;
    }
};

}  // namespace

void ir_record_program_inouts(exec_node_list *instructions, gl_stage_program *program, uint32_t stage) {
    program->inputs_read = program->outputs_written = 0;
    program->patch_inputs_read = program->patch_outputs_written = 0;
    program->system_values_read = 0;
    if (stage == STAGE_FRAGMENT) {
        auto *fp = static_cast<gl_fragment_stage_program *>(program);
        memset(fp->input_interpolation, 0, sizeof fp->input_interpolation);
        fp->centroid_inputs = fp->sample_inputs = 0;
        fp->uses_kill = fp->uses_dfdy = 0;
    }
    ir_set_program_inouts_visitor v(program, stage);
    v.run(instructions);
}
