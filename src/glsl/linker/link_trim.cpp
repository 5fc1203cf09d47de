// Trimming of built-in varyings: the texture-coordinate and fragment-data arrays are split
// into one variable per used element, and colours and fog the other stage does not use
// become temporaries the dead-code pass can remove.
#include <stdio.h>
#include <string.h>

#include "glsl/glsl_compiler_context.h"
#include "glsl/ir_visitor.h"
#include "glsl/linker/link_internal.h"

namespace {

constexpr int32_t texcoord_slot = 4;  // also the first gl_FragData output

// Holds what one scan of a stage learns about its built-in varyings. The split flags start true
// and are later only cleared, so a single use that cannot be split keeps the whole array. Each
// usage word has one bit per element or colour number.
struct varying_info {
    ir_variable_mode mode;
    bool fragment_output;  // only gl_FragData is examined
    bool split_texcoord = true, split_fragdata = true;
    ir_variable *texcoord = nullptr, *fragdata = nullptr;
    uint32_t texcoord_usage = 0, fragdata_usage = 0;
    ir_variable *color[2] = {}, *back_color[2] = {};
    uint32_t color_usage = 0;
    // Colours captured by transform feedback. link_replace_builtin_varyings adds these bits to the
    // other stage's usage, so a captured colour stays a real output even when the next stage
    // ignores it.
    uint32_t tfeedback_color_usage = 0;
    bool tfeedback_fog = false;
    ir_variable *fog = nullptr;
};

// The replacement variables are vec4, so an array of non-float or matrix elements has to stay
// whole.
bool splittable_element(const glsl_type_desc *t) {
    return t->is_array() && t->element->is_float() && t->element->columns == 1;
}

// Array usage is gathered from the dereferences in the code, while colours and fog are gathered
// from their declarations alone.
class varying_info_visitor : public ir_hierarchical_visitor {
public:
    varying_info &info;
    explicit varying_info_visitor(varying_info &i) : info(i) {}

    // The array this visitor examines, when the variable is it.
    bool examined(ir_variable *v, ir_variable **&slot, uint32_t *&usage, bool *&split) {
        if (v->mode() != info.mode || v->location != texcoord_slot) return false;
        slot = info.fragment_output ? &info.fragdata : &info.texcoord;
        usage = info.fragment_output ? &info.fragdata_usage : &info.texcoord_usage;
        split = info.fragment_output ? &info.split_fragdata : &info.split_texcoord;
        return true;
    }
    static uint32_t all_elements(const glsl_type_desc *t) {
        // An array of 8 gives (1 << 8) - 1 = 0xFF. A length of 32 or more gets 31 set bits
        // instead, which avoids a shift by the full width of the word.
        return t->is_array() && t->length < 32 ? (1u << t->length) - 1 : 0x7FFFFFFFu;
    }

    ir_visitor_status enter_dereference_array(ir_dereference_array *d) override {
        ir_dereference_variable *base = d->array->as_dereference_variable();
        ir_variable **slot;
        uint32_t *usage;
        bool *split;
        if (!base || !examined(base->var, slot, usage, split)) return walk_continue;
        *slot = base->var;
        // A constant index from 0 to 30 marks one bit, so element 2 sets 0x4. Any other index
        // could reach every element, so it marks the whole array and rules out the split.
        ir_constant *k = d->index->evaluate_constant(nullptr);
        if (k && k->value.i[0] >= 0 && k->value.i[0] < 31) {
            *usage |= 1u << k->value.i[0];
            if (info.fragment_output && !splittable_element(base->var->type)) *split = false;
        } else {
            *usage |= all_elements(base->var->type);
            *split = false;
        }
        // The children must be skipped: a visit to the base variable would reach
        // visit_dereference_variable, which counts it as a use of the whole array and clears the
        // split flag.
        return walk_continue_with_parent;
    }
    // Reached when an array is named without an index, as in a whole-array copy, where there is no
    // single element to replace.
    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        ir_variable **slot;
        uint32_t *usage;
        bool *split;
        if (d->var->type->is_array() && examined(d->var, slot, usage, split)) {
            *slot = d->var;
            *usage |= all_elements(d->var->type);
            *split = false;
        }
        return walk_continue;
    }
    ir_visitor_status visit_variable(ir_variable *v) override {
        if (info.fragment_output || v->mode() != info.mode) return walk_continue;
        switch (v->location) {
        case 1:
        // Front and back colours share a bit: locations 1 and 13 both set bit 0, and 2 and 14 both
        // set bit 1. A consumer that declares colour 0 therefore keeps both the front and the back
        // variable of the producer.
        case 2: info.color[v->location - 1] = v, info.color_usage |= 1u << (v->location - 1); break;
        case 13:
        case 14: info.back_color[v->location - 13] = v, info.color_usage |= 1u << (v->location - 13); break;
        case 3: info.fog = v; break;
        default: break;
        }
        return walk_continue;
    }
};

void link_gather_varying_info(varying_info &info, exec_node_list *list, uint32_t num_decls, const tfeedback_decl *decls) {
    for (uint32_t i = 0; i < num_decls; i++) {
        if (!decls[i].is_varying()) continue;
        const int32_t slot = decls[i].location;
        if (slot == 1 || slot == 13) info.tfeedback_color_usage |= 1;
        if (slot == 2 || slot == 14) info.tfeedback_color_usage |= 2;
        if (slot == 3) info.tfeedback_fog = true;
        // Slots 4 to 11 are the eight texture coordinates. Capturing one of them keeps the
        // producer's array whole.
        if (slot >= 4 && slot <= 11) info.split_texcoord = false;
    }
    varying_info_visitor v(info);
    v.run(list);
    // Without a use there is no recorded variable to remove, so the flag may not keep its initial
    // true.
    if (!info.texcoord) info.split_texcoord = false;
    if (!info.fragdata) info.split_fragdata = false;
}

// Replacement variables: split elements by the old array, substitutes by the old variable.
struct replacements {
    ir_variable *texcoord = nullptr, *fragdata = nullptr;
    ir_variable *new_texcoord[8] = {}, *new_fragdata[8] = {};
    // Parallel arrays, sized for the largest case: two front colours, two back colours and fog.
    ir_variable *old_vars[5] = {}, *new_vars[5] = {};
};

class replace_varyings_visitor : public ir_rvalue_visitor {
public:
    replacements &r;
    explicit replace_varyings_visitor(replacements &rep) : r(rep) {}

    // Builds a new dereference for each place that is replaced. Null means the place stays as it
    // is, which also covers an element that has no new variable.
    ir_dereference *replacement(ir_rvalue *value) {
        if (!value) return nullptr;
        if (ir_dereference_array *d = value->as_dereference_array()) {
            ir_dereference_variable *base = d->array->as_dereference_variable();
            ir_variable *const *split = !base                     ? nullptr
                                        : base->var == r.texcoord ? r.new_texcoord
                                        : base->var == r.fragdata ? r.new_fragdata
                                                                  : nullptr;
            ir_constant *k = split ? d->index->evaluate_constant(nullptr) : nullptr;
            if (k && k->value.i[0] >= 0 && k->value.i[0] < 8 && split[k->value.i[0]])
                return ir_new<ir_dereference_variable>(ir_node_context(d), split[k->value.i[0]]);
            return nullptr;
        }
        if (ir_dereference_variable *d = value->as_dereference_variable()) {
            for (int i = 0; i < 5; i++)
                if (r.old_vars[i] && d->var == r.old_vars[i])
                    return ir_new<ir_dereference_variable>(ir_node_context(d), r.new_vars[i]);
        }
        return nullptr;
    }
    void rewrite_rvalue(ir_rvalue **place) override {
        if (ir_dereference *d = replacement(*place)) *place = d;
    }
    // The base class handles the values that are read. The assignment target is swapped here, so
    // that writes reach the new variable too.
    ir_visitor_status leave_assignment(ir_assignment *a) override {
        ir_visitor_status s = ir_rvalue_visitor::leave_assignment(a);
        if (ir_dereference *d = replacement(a->lhs)) a->lhs = d;
        return s;
    }
};

void link_prepare_split_array(exec_node_list *list, ir_variable *new_vars[8], ir_variable_mode mode, const char *name,
                              const char *mode_text, uint32_t usage, uint32_t external) {
    void *mem = ir_node_context(list->head());
    char text[64];
    // Counting down while prepending leaves the declarations in ascending order. With usage 0x5
    // and external 0x1, element 2 becomes the temporary gl_out_TexCoord2_dummy and element 0 the
    // output gl_out_TexCoord0 at slot 4, declared in the order 0, 2.
    for (int i = 7; i >= 0; i--) {
        if (!(usage & (1u << i))) continue;
        ir_variable *v;
        if (external & (1u << i)) {
            snprintf(text, sizeof text, "gl_%s_%s%i", mode_text, name, i);
            v = ir_new<ir_variable>(mem, &glsl_type_vec4, text, mode);
            if (v) {
                // This is the slot the element had inside the array, so a split stage still
                // matches a stage whose array stayed whole.
                v->location = texcoord_slot + i;
                v->set_bit(ir_var_bits::explicit_location, true);
            }
        } else {
            snprintf(text, sizeof text, "gl_%s_%s%i_dummy", mode_text, name, i);
            v = ir_new<ir_variable>(mem, &glsl_type_vec4, text, ir_var_temporary);
        }
        if (!v) continue;
        new_vars[i] = v;
        list->prepend_node(v);
    }
}

void link_replace_builtin_varyings(exec_node_list *list, const varying_info &info, uint32_t ext_texcoord, uint32_t ext_color,
                                   bool ext_fog) {
    // The memory context comes from the first node, so an empty list has to leave before it is
    // read.
    if (list->is_empty()) return;
    const char *mode_text = info.mode == ir_var_shader_in ? "in" : "out";
    void *mem = ir_node_context(list->head());
    replacements r;
    if (info.split_texcoord) {
        r.texcoord = info.texcoord;
        link_prepare_split_array(list, r.new_texcoord, info.mode, "TexCoord", mode_text, info.texcoord_usage, ext_texcoord);
    }
    if (info.split_fragdata) {
        r.fragdata = info.fragdata;
        // The mask 0xff keeps each used element from 0 to 7 a real output, as no later shader
        // stage decides over them.
        link_prepare_split_array(list, r.new_fragdata, info.mode, "FragData", mode_text, info.fragdata_usage, 0xff);
    }
    ext_color |= info.tfeedback_color_usage;
    char text[64];
    int n = 0;
    for (int i = 0; i < 2; i++) {
        if (ext_color & (1u << i)) continue;
        if (info.color[i]) {
            snprintf(text, sizeof text, "gl_%s_FrontColor%i_dummy", mode_text, i);
            r.old_vars[n] = info.color[i];
            r.new_vars[n++] = ir_new<ir_variable>(mem, &glsl_type_vec4, text, ir_var_temporary);
        }
        if (info.back_color[i]) {
            snprintf(text, sizeof text, "gl_%s_BackColor%i_dummy", mode_text, i);
            r.old_vars[n] = info.back_color[i];
            r.new_vars[n++] = ir_new<ir_variable>(mem, &glsl_type_vec4, text, ir_var_temporary);
        }
    }
    if (!ext_fog && !info.tfeedback_fog && info.fog) {
        snprintf(text, sizeof text, "gl_%s_FogFragCoord_dummy", mode_text);
        r.old_vars[n] = info.fog;
        r.new_vars[n++] = ir_new<ir_variable>(mem, &glsl_type_float, text, ir_var_temporary);
    }
    for (int i = 0; i < n; i++)
        if (!r.new_vars[i]) r.old_vars[i] = nullptr;  // no substitute: the variable stays

    // Declarations first: split arrays go, replaced variables give way to their substitutes.
    for (exec_node *node = list->head(), *next; !node->is_tail_sentinel(); node = next) {
        // Saved before the body runs, because unlinking or replacing the node changes its links.
        next = node->next;
        ir_variable *v = ir_instruction::from_link(node)->as_variable();
        if (!v) continue;
        if ((r.texcoord && v == r.texcoord) || (r.fragdata && v == r.fragdata)) {
            node->unlink();
            continue;
        }
        for (int i = 0; i < n; i++)
            if (r.old_vars[i] == v) node->replace_with(r.new_vars[i]);
    }
    replace_varyings_visitor rv(r);
    rv.run(list);
}

}  // namespace

// Each stage is scanned by link_gather_varying_info and rewritten by link_replace_builtin_varyings
// with the usage found in the other one. Both scans finish before either stage is rewritten, since
// a rewrite removes the very variables that a scan looks for.
void link_trim_builtin_varyings(glsl_compiler_context *ctx, gl_shader *producer, gl_shader *consumer, uint32_t num_decls,
                                const tfeedback_decl *decls) {
    if (consumer && consumer->stage == STAGE_FRAGMENT) {
        varying_info fragdata;
        fragdata.mode = ir_var_shader_out;
        fragdata.fragment_output = true;
        link_gather_varying_info(fragdata, consumer->ir, 0, nullptr);
        link_replace_builtin_varyings(consumer->ir, fragdata, 0, 0, false);
    }
    // Under the other APIs the work ends with the split of the fragment outputs above.
    if (ctx->api != API_OPENGL_COMPAT && ctx->api != API_OPENGLES) return;

    varying_info out, in;
    out.mode = ir_var_shader_out;
    out.fragment_output = false;
    in.mode = ir_var_shader_in;
    in.fragment_output = false;
    if (producer) link_gather_varying_info(out, producer->ir, num_decls, decls);
    if (consumer) link_gather_varying_info(in, consumer->ir, 0, nullptr);
    if (producer && !consumer) {
        // With one stage alone the masks claim that everything is used outside, so the array is
        // split but no varying turns into a temporary.
        if (out.split_texcoord) link_replace_builtin_varyings(producer->ir, out, 0xff, 3, true);
        return;
    }
    if (consumer && !producer) {
        if (in.split_texcoord) link_replace_builtin_varyings(consumer->ir, in, 0xff, 3, true);
        return;
    }
    if (!producer) return;
    if (out.split_texcoord || out.color_usage || out.fog)
        link_replace_builtin_varyings(producer->ir, out, in.texcoord_usage, in.color_usage, in.fog != nullptr);
    // In a fragment consumer each used coordinate stays a real input, whether or not the producer
    // writes it. The mask may be widened only after the producer's rewrite, which reads the same
    // field as its own usage and would otherwise declare all eight elements.
    if (consumer->stage == STAGE_FRAGMENT) out.texcoord_usage = 0xff;
    if (in.split_texcoord || in.color_usage || in.fog)
        link_replace_builtin_varyings(consumer->ir, in, out.texcoord_usage, out.color_usage, out.fog != nullptr);
}
