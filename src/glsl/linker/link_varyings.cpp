// The interface between two stages: matching outputs with inputs, their qualifiers, and the
// generic varying slots and components given to each pair.
#include <string.h>

#include <algorithm>
#include <vector>

#include "glsl/glsl_compiler_context.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/linker/link_internal.h"
#include "glsl/linker/link_stage.h"
#include "util/hash_table.h"
#include "util/pool.h"
#include "util/pool_string.h"

namespace {

// A non-fragment stage fed by the vertex shader, and the geometry stage, declare their inputs as
// arrays with one element per vertex, while the producer declares a single value. Tessellation
// control to evaluation is left out because both sides are arrays there and compare as they stand.
bool strips_outer_level(uint32_t producer, uint32_t consumer) {
    return (producer == STAGE_VERTEX && consumer != STAGE_FRAGMENT) || consumer == STAGE_GEOMETRY;
}

// Checks type first, then the auxiliary qualifiers, then interpolation, and stops at the first
// mismatch, so a pair yields at most one error. It changes neither variable.
void check_varying_pair(gl_glsl_program *prog, ir_variable *input, ir_variable *output, uint32_t consumer,
                        uint32_t producer) {
    const glsl_type_desc *t = input->type;
    // A vertex output vec4 v meets a geometry input vec4 v[3]: one level comes off the input and
    // vec4 is compared with vec4. The error below still prints the full input type.
    if (strips_outer_level(producer, consumer) && t->is_array()) t = t->element;
    const char *ps = link_stage_name(producer), *cs = link_stage_name(consumer);
    // An output and its input need not agree in precision, members' precisions included.
    if (!glsl_type_equal_but_precision(t, output->type) && !(output->type->is_array() && link_is_builtin_name(output->name))) {
        link_report_error(prog, LM_VARYING_TYPE, ps, output->name, output->type->name, cs, input->type->name);
        return;
    }
    struct qualifier {
        uint32_t bit;
        const char *name;
        bool checked;
    };
    // GLSL ES 3.00 asks only the interpolation qualifiers to match: centroid chooses where the
    // consumer samples its input (smooth out links with centroid in). Desktop GLSL before 4.30
    // asks centroid and sample to match too.
    const bool auxiliary_match = !prog->is_es && prog->language_version < 430;
    // Patch is compared in every language version, because it decides between per-patch and
    // per-vertex slots. Invariant is compared on desktop only.
    const qualifier qualifiers[] = {{ir_var_bits::centroid, "centroid", auxiliary_match},
                                    {ir_var_bits::sample, "sample", auxiliary_match},
                                    {ir_var_bits::patch, "patch", true},
                                    {ir_var_bits::invariant, "invariant", !prog->is_es}};
    for (const qualifier &q : qualifiers) {
        if (!q.checked || output->has_bit(q.bit) == input->has_bit(q.bit)) continue;
        link_report_error(prog, LM_VARYING_QUALIFIER, ps, output->name, output->has_bit(q.bit) ? "has" : "lacks",
                          q.name, cs, input->has_bit(q.bit) ? "has" : "lacks", q.name);
        return;
    }
    // No interpolation qualifier means smooth: smooth out matches a plain in.
    auto interpolation = [](const ir_variable *v) {
        return v->interpolation() == ir_interp_none ? ir_interp_smooth : v->interpolation();
    };
    // From version 440 on, the two sides may differ in interpolation. The comparison uses the
    // normalized values, while the message prints the qualifiers as they were declared.
    if (prog->language_version < 440 && interpolation(output) != interpolation(input))
        link_report_error(prog, LM_VARYING_INTERP, ps, output->name,
                          glsl_interp_qualifier_string(output->interpolation()), cs,
                          glsl_interp_qualifier_string(input->interpolation()));
}

}  // namespace

// Works in two passes: outputs are indexed first, then each input of the consumer looks up its
// partner. Except for running out of memory and two outputs at one location, errors don't end the
// walk, so a single link can report several bad inputs.
void link_check_stage_interface(gl_glsl_program *prog, gl_shader *producer, gl_shader *consumer) {
    pool_owner mem(pool_new_context());
    glsl_symbol_registry *outputs = mem ? glsl_symbol_registry::create(mem.get()) : nullptr;
    if (!outputs) return link_report_error(prog, LM_OUT_OF_MEMORY);
    // Generic and per-patch slots alike: 26 to 89.
    ir_variable *explicit_outputs[64] = {};
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*producer->ir)) {
        ir_variable *v = ir->as_variable();
        if (!v || v->mode() != ir_var_shader_out) continue;
        // An output is filed under one key only: its location if that is explicit and in range,
        // otherwise its name. The input loop applies the same test, so both sides of a pair must
        // agree on which key they use.
        if (v->has_bit(ir_var_bits::explicit_location) && v->location >= LINK_GENERIC_SLOT &&
            v->location < LINK_GENERIC_SLOT + 64) {
            ir_variable *&slot = explicit_outputs[v->location - LINK_GENERIC_SLOT];
            if (slot) {
                link_report_error(prog, LM_MULTIPLE_OUTPUTS_AT, link_stage_name(producer->stage),
                                  v->location - LINK_GENERIC_SLOT);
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
        // The fragment shader's gl_Color has no output of the same name: it is fed from the front
        // or the back color, depending on the facing of the primitive. Both sides are therefore
        // checked, but only those the producer really writes, and a missing one is no error.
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
        if (in->has_bit(ir_var_bits::explicit_location) && in->location >= LINK_GENERIC_SLOT &&
            in->location < LINK_GENERIC_SLOT + 64) {
            out = explicit_outputs[in->location - LINK_GENERIC_SLOT];
            // A location match never falls back to the name, so a missing output is an error here
            // even when the input is unused.
            if (!out) {
                link_report_error(prog, LM_NO_OUTPUT_AT, link_stage_name(consumer->stage), in->name);
                continue;
            }
        } else {
            out = outputs->get_variable(in->name);
            if (!out) {
                // Used: marked so by the compiler, or read anywhere in the stage.
                const bool used = in->has_bit(ir_var_bits::used) || link_list_refers_to_variable(consumer->ir, in);
                // Four cases go without an error: an unused input, a block member, an explicit
                // location outside the generic range, and a separable program, whose neighbouring
                // stage may come from another program.
                if (used && !in->iface_type && !in->has_bit(ir_var_bits::explicit_location) && !prog->separable)
                    link_report_error(prog, LM_NO_OUTPUT, link_stage_name(consumer->stage), in->name);
                continue;
            }
        }
        check_varying_pair(prog, in, out, consumer->stage, producer->stage);
    }
}

namespace {

// One varying to be placed. Either pointer may be null, for an output nobody reads or an input
// without a producer, but not both. slot_component counts components from the first generic slot,
// four to a slot.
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

    // Varyings may share a slot only if their class is equal. The factor 4 leaves the low two bits
    // to the interpolation value: centroid alone with interpolation value 1 gives 4 * 1 + 1 = 5.
    // Patch adds 16, so patch classes sort behind all the others.
    static uint32_t packing_class(const ir_variable *v) {
        const uint32_t c = v->has_bit(ir_var_bits::centroid) + 2 * v->has_bit(ir_var_bits::sample) +
                           4 * v->has_bit(ir_var_bits::patch);
        return 4 * c + v->interpolation();
    }
    static uint32_t packing_order(const ir_variable *v) {
        // Indexed by the element's component count modulo 4: multiples of four come first, then
        // two, then one, then three. Thus vec4, vec2, float and vec3 start at components 0, 4, 6
        // and 7. Only the vec3 straddles a slot border, and vec4s stay aligned within their class.
        static constexpr uint32_t order[4] = {0, 2, 1, 3};
        return order[glsl_type_component_slots(v->type->without_array()) % 4];
    }

    // Records a pair, or a lone variable with null for the other side, and clears the unmatched
    // bit on what it took. Must run before assign_slots, which sorts and places what has been
    // recorded.
    void add_pair(ir_variable *p, ir_variable *c) {
        // A variable that already has a partner is left alone, so it can't receive two places.
        if ((p && !p->has_bit(ir_var_bits::unmatched)) || (c && !c->has_bit(ir_var_bits::unmatched))) return;
        // Interpolation has no meaning unless a fragment shader reads the value, so both sides
        // become flat without centroid or sample. This has to happen before packing_class is
        // computed: the varyings then fall into fewer classes and pack more tightly. With no
        // consumer the stage is -1, which also takes this path.
        if ((!c && p && glsl_type_has_integer(p->type)) || consumer_stage != static_cast<int32_t>(STAGE_FRAGMENT)) {
            for (ir_variable *v : {p, c}) {
                if (!v) continue;
                v->set_bit(ir_var_bits::centroid | ir_var_bits::sample, false);
                v->set_interpolation(ir_interp_flat);
            }
        }
        // When both sides exist the output's qualifiers and type decide class, order and size. The
        // input may legally differ, for example in centroid.
        ir_variable *v = p ? p : c;
        varying_match m{packing_class(v), packing_order(v), 0, p, c, 0};
        if (disable_packing) {
            const glsl_type_desc *t = v->type;
            const bool per_vertex = !v->has_bit(ir_var_bits::patch) &&
                                    ((p && producer_stage == STAGE_TESS_CTRL) ||
                                     (c && (consumer_stage == STAGE_TESS_CTRL || consumer_stage == STAGE_TESS_EVAL ||
                                            consumer_stage == STAGE_GEOMETRY)));
            if (per_vertex && t->is_array()) t = t->element;
            // Without packing a varying takes whole slots, whatever its width: mat3[2] needs 3 * 2
            // = 6 slots, hence 24 components, and a lone float takes 4.
            const uint32_t slots = t->is_array() ? t->element->columns * t->length : glsl_type_location_slots(t);
            m.num_components = 4 * slots;
        } else {
            m.num_components = glsl_type_component_slots(v->type);
        }
        matches.push_back(m);
        if (p) p->set_bit(ir_var_bits::unmatched, false);
        if (c) c->set_bit(ir_var_bits::unmatched, false);
    }

    // Turns the recorded sizes into positions and returns the number of generic slots used,
    // rounded up. Per-patch slots are not part of that number.
    uint32_t assign_slots() {
        // A stable sort: equal keys keep the recording order on every C runtime.
        std::stable_sort(matches.begin(), matches.end(), [](const varying_match &a, const varying_match &b) {
            if (a.packing_class != b.packing_class) return a.packing_class < b.packing_class;
            return a.packing_order < b.packing_order;
        });
        // Per-patch varyings have their own counter, starting at component 128, which is slot 32
        // and location 26 + 32 = 58, right behind the 32 generic slots.
        uint32_t generic = 0, patch = 128;
        for (size_t i = 0; i < matches.size(); i++) {
            varying_match &m = matches[i];
            const bool is_patch = (m.producer && m.producer->has_bit(ir_var_bits::patch)) ||
                                  (m.consumer && m.consumer->has_bit(ir_var_bits::patch));
            uint32_t &counter = is_patch ? patch : generic;
            // A new class starts on a fresh slot, since a slot has a single interpolation: a
            // counter of 5 moves up to 8, and 8 stays 8.
            if (i > 0 && m.packing_class != matches[i - 1].packing_class) counter = (counter + 3) / 4 * 4;
            m.slot_component = counter;
            counter += m.num_components;
        }
        return (generic + 3) / 4;
    }

    // Both sides of a pair receive the same location and component, which is what connects the
    // stages. Component 7 becomes location 26 + 1 = 27, component 3. Explicit locations are
    // overwritten too; they have served their purpose once the pair is found.
    void write_locations() {
        for (varying_match &m : matches) {
            for (ir_variable *v : {m.producer, m.consumer}) {
                if (!v) continue;
                v->location = static_cast<int32_t>(m.slot_component / 4) + LINK_GENERIC_SLOT;
                v->set_location_component(m.slot_component % 4);
            }
        }
    }
};

// Moves the variables of the mode to the head of the list: explicit locations first, in
// increasing order, then the rest by name.
void sort_shader_io(exec_node_list *list, ir_variable_mode mode) {
    // The variables are collected before the list is touched, so the walk isn't disturbed by nodes
    // being moved. The order matters because pairs are recorded in list order and assign_slots
    // keeps that order among equals, which makes the layout independent of the order of
    // declaration.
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
    // Prepending from last to first leaves the sorted order at the head: for a, b, c the list
    // receives c, then b, then a.
    for (auto it = vars.rbegin(); it != vars.rend(); ++it) {
        (*it)->unlink();
        list->prepend_node(*it);
    }
}

bool is_generic_varying(const ir_variable *v) { return !link_is_builtin_name(v->name); }

}  // namespace

// Either stage may be null, at the open end of a program. The order is fixed: sort and match, add
// captured outputs, assign and write locations, resolve transform feedback, pack, and last demote
// the inputs left without a partner. A false result means linking can't go on.
bool link_assign_varying_slots(void *mem, glsl_compiler_context *ctx, gl_glsl_program *prog, gl_shader *producer,
                               gl_shader *consumer, uint32_t num_decls, tfeedback_decl *decls) {
    varying_match_set set;
    const int32_t ps = producer ? static_cast<int32_t>(producer->stage) : -1;
    const int32_t cs = consumer ? static_cast<int32_t>(consumer->stage) : -1;
    set.producer_stage = ps;
    set.consumer_stage = cs;
    // Next to these tessellation stages varyings stay unpacked. The flag is used twice and both
    // uses must agree: add_pair rounds sizes up to whole slots, and the packing pass below is
    // skipped.
    set.disable_packing = cs == STAGE_TESS_CTRL || cs == STAGE_TESS_EVAL || ps == STAGE_TESS_CTRL;
    link_string_table candidates, inputs, block_inputs;
    if (!candidates.t || !inputs.t || !block_inputs.t) {
        link_report_error(prog, LM_OUT_OF_MEMORY);
        return false;
    }
    // Indexed by the raw location, not relative to the generic base, hence 90 entries for 0 to 89.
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
            // Block instances have to be split into their members before this call; one that is
            // still whole ends the function.
            if (in->type->without_array()->is_interface()) return false;
            if (in->has_bit(ir_var_bits::explicit_location) && in->location >= 0 && in->location < 90) {
                explicit_inputs[in->location] = in;
            } else if (in->iface_type) {
                // The key uses the block's name, not the instance name, because stages may name
                // their instances differently. A member color of block Light is filed as
                // "Light.color", apart from a plain input called color.
                char *key = pool_asprintf(names.get(), "%s.%s", in->iface_type->name, in->name);
                if (key) hash_table_insert(block_inputs.t, in, key);
            } else {
                hash_table_insert(inputs.t, in, in->name);
            }
        }
    }

    if (producer) {
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*producer->ir)) {
            ir_variable *out = ir->as_variable();
            if (!out || out->mode() != ir_var_shader_out) continue;
            // Built-in outputs are added as well, before the generic test, because transform
            // feedback can capture them too.
            link_add_tfeedback_candidates(mem, candidates.t, out);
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
            // An unread output gets no slot and stays unmatched, with two exceptions: the last
            // stage of a separable program, whose reader may be in another program, and
            // tessellation control, whose invocations can read each other's outputs.
            if (!in && !((prog->separable && !consumer) || producer->type == GL_TESS_CONTROL_SHADER)) continue;
            set.add_pair(out, in);
            // Only stream 0 of a geometry shader is rasterized, so an output on another stream
            // can't feed an input; it can only be captured.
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

    // A captured output needs a location even if no later stage reads it, so it is added here with
    // no consumer. The whole top-level variable is placed, and the unmatched bit keeps two
    // captures of the same variable from adding it twice.
    for (uint32_t i = 0; i < num_decls; i++) {
        tfeedback_decl &d = decls[i];
        if (!d.is_varying()) continue;
        d.candidate = link_find_tfeedback_candidate(candidates.t, d);
        if (!d.candidate) {
            link_report_error(prog, LM_XFB_UNDECLARED, d.requested_name);
            return false;
        }
        if (d.candidate->top_variable->has_bit(ir_var_bits::unmatched))
            set.add_pair(d.candidate->top_variable, nullptr);
    }

    const uint32_t slots = set.assign_slots();
    // The 33rd generic slot would begin at component 128, where the per-patch range starts, so
    // this test comes before any location is written.
    if (slots > 32) {
        link_report_error(prog, LM_TOO_MANY_VARYINGS, link_stage_name(static_cast<uint32_t>(producer ? ps : cs)), slots,
                          32u);
        return false;
    }
    set.write_locations();

    // Resolving waits until write_locations has run, since only then do the captured variables
    // have their final locations.
    for (uint32_t i = 0; i < num_decls; i++)
        if (decls[i].is_varying() && !link_resolve_tfeedback_decl(ctx, prog, decls[i])) return false;

    if (!set.disable_packing) {
        if (producer) link_pack_varyings(mem, slots, ir_var_shader_out, 0, producer);
        if (consumer) link_pack_varyings(mem, slots, ir_var_shader_in, gs_vertices, consumer);
    }

    if (producer && consumer) {
        // An input still unmatched has no source, so it becomes an ordinary variable and takes no
        // slot. ES gets a warning, desktop up to version 120 an error, later desktop versions no
        // message. The walk continues after an error, so several such inputs can be reported.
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

// Counts whole slots, so a float costs four components like a vec4. With a maximum of 64, 17 slots
// make 68 and fail. Desktop messages give components, 68 of 64; ES messages give vectors, 17 of
// 16.
bool link_check_input_limit(glsl_compiler_context *ctx, gl_glsl_program *prog, gl_shader *consumer) {
    if (consumer->stage != STAGE_FRAGMENT) return true;
    uint32_t count = 0;
    link_each_variable(consumer->ir, [&](ir_variable *v) {
        if (v->mode() == ir_var_shader_in && v->location != 0 && v->location != 22 && v->location != 23 &&
            !(v->location < 0 && link_is_builtin_name(v->name)))
            count += glsl_type_location_slots(v->type);
    });
    const uint32_t max = static_cast<uint32_t>(ctx->limits.program[STAGE_FRAGMENT].max_input_components);
    if (4 * count <= max) return true;
    if (!glsl_context_is_es(ctx) && !prog->is_es)
        link_report_error(prog, LM_TOO_MANY_INPUT_COMPONENTS, link_stage_name(consumer->stage), 4 * count, max);
    else
        link_report_error(prog, LM_TOO_MANY_INPUT_VECTORS, link_stage_name(consumer->stage), count, max / 4);
    return false;
}

// Relies on locations, so slots must have been assigned before. Built-ins below the generic range
// and per-patch outputs are not counted.
bool link_check_output_limit(glsl_compiler_context *ctx, gl_glsl_program *prog, gl_shader *producer) {
    // The generic slots the producer writes count against its output components.
    uint32_t count = 0;
    link_each_variable(producer->ir, [&](ir_variable *v) {
        if (v->mode() == ir_var_shader_out && v->location >= LINK_GENERIC_SLOT && v->location < LINK_PATCH_SLOT) {
            const glsl_type_desc *t = v->type;
            // Per-vertex outputs of tessellation control are arrays over the patch's vertices, but
            // the limit applies to one vertex: vec4 v[4] counts as one slot, not four.
            if (producer->stage == STAGE_TESS_CTRL && !v->has_bit(ir_var_bits::patch) && t->is_array()) t = t->element;
            count += glsl_type_location_slots(t);
        }
    });
    const uint32_t max = static_cast<uint32_t>(ctx->limits.program[producer->stage].max_output_components);
    if (4 * count <= max) return true;
    if (!glsl_context_is_es(ctx) && !prog->is_es)
        link_report_error(prog, LM_TOO_MANY_OUTPUT_COMPONENTS, link_stage_name(producer->stage), 4 * count, max);
    else
        link_report_error(prog, LM_TOO_MANY_OUTPUT_VECTORS, link_stage_name(producer->stage), count, max / 4);
    return false;
}
