// st_translate_vorn_program: declarations, window-position code, per-instruction emission,
// the extended swizzle and branch-label patching.
#include "vorn/tracker/st_vorn_translate.h"

#include <cstdlib>
#include <cstring>

#include "pipe/p_defines.h"
#include "pipe/p_driver.h"
#include "pipe/zirc/zirc_ureg.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/shared.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"
#include "vorn/tracker/st_glsl_to_zirc.h"

const uint32_t st_system_value_semantics[ST_SYSTEM_VALUE_COUNT] = {
    ZIRC_SEMANTIC_VERTEXID,     ZIRC_SEMANTIC_INSTANCEID, ZIRC_SEMANTIC_VERTEXID_NOBASE,
    ZIRC_SEMANTIC_BASEVERTEX,   ZIRC_SEMANTIC_INVOCATIONID, ZIRC_SEMANTIC_FACE,
    ZIRC_SEMANTIC_SAMPLEID,     ZIRC_SEMANTIC_SAMPLEPOS,  ZIRC_SEMANTIC_SAMPLEMASK,
    ZIRC_SEMANTIC_TESSCOORD,    ZIRC_SEMANTIC_VERTICESIN, ZIRC_SEMANTIC_PRIMID,
    ZIRC_SEMANTIC_TESSOUTER,    ZIRC_SEMANTIC_TESSINNER,
};

ureg_src_ref st_emit_wpos_fixup(ureg_builder *ureg, const gl_fragment_stage_program *fp, pipe_driver *driver,
                                ureg_src_ref transform, ureg_src_ref position) {
    auto cap = [driver](pipe_cap c, int32_t fallback) {
        return driver != nullptr && driver->query_cap != nullptr ? driver->query_cap(driver, c) : fallback;
    };
    const bool upper_left = cap(PIPE_CAP_FRAG_COORD_ORIGIN_UPPER_LEFT, 1) != 0;
    const bool lower_left = cap(PIPE_CAP_FRAG_COORD_ORIGIN_LOWER_LEFT, 0) != 0;
    const bool half_center = cap(PIPE_CAP_FRAG_COORD_CENTER_HALF_INTEGER, 1) != 0;
    const bool int_center = cap(PIPE_CAP_FRAG_COORD_CENTER_INTEGER, 0) != 0;
    bool invert = false;
    if (fp->origin_upper_left) {
        if (!upper_left && lower_left) {
            ureg_set_property(ureg, ZIRC_PROPERTY_FS_COORD_ORIGIN, 1);
            invert = true;
        }
    } else if (lower_left) {
        ureg_set_property(ureg, ZIRC_PROPERTY_FS_COORD_ORIGIN, 1);
    } else {
        invert = upper_left;
    }
    float adj_x = 0.0f, adj_y0 = 0.0f, adj_y1 = 0.0f;
    if (fp->pixel_center_integer) {
        if (int_center) {
            adj_y1 = 1.0f;
            ureg_set_property(ureg, ZIRC_PROPERTY_FS_COORD_PIXEL_CENTER, 1);
        } else if (half_center) {
            adj_x = -0.5f;
            adj_y0 = -0.5f;
            adj_y1 = 0.5f;
        }
    } else if (!half_center && int_center) {
        adj_x = adj_y0 = adj_y1 = 0.5f;
        ureg_set_property(ureg, ZIRC_PROPERTY_FS_COORD_PIXEL_CENTER, 1);
    }
    const ureg_src_ref w = transform;
    const ureg_dst_ref fixed = ureg_declare_temp(ureg, false);
    ureg_src_ref p = position;
    if (adj_x != 0.0f || adj_y0 != 0.0f || adj_y1 != 0.0f) {
        if (adj_y0 != adj_y1) {
            // The y adjustment follows the sign of the transform's scale.
            const ureg_dst_ref a = ureg_declare_temp(ureg, true);
            const ureg_src_ref one = ureg_imm4f(ureg, adj_x, adj_y1, 0, 0);
            const ureg_src_ref zero = ureg_imm4f(ureg, adj_x, adj_y0, 0, 0);
            const ureg_src_ref srcs[3] = {ureg_src_scalar(w, invert ? 2 : 0), zero, one};
            ureg_add_instruction(ureg, ZIRC_OPCODE_CMP, &a, 1, srcs, 3);
            ureg_ADD(ureg, fixed, p, ureg_src_of_dst(a));
        } else {
            ureg_ADD(ureg, fixed, p, ureg_imm4f(ureg, adj_x, adj_y0, 0, 0));
        }
        p = ureg_src_of_dst(fixed);
    } else {
        ureg_MOV(ureg, fixed, p);
    }
    const ureg_dst_ref fixed_y = ureg_dst_masked(fixed, WRITEMASK_Y);
    const ureg_src_ref srcs[3] = {p, ureg_src_scalar(w, invert ? 0 : 2), ureg_src_scalar(w, invert ? 1 : 3)};
    ureg_add_instruction(ureg, ZIRC_OPCODE_MAD, &fixed_y, 1, srcs, 3);
    return ureg_src_of_dst(fixed);
}

namespace {

constexpr uint32_t MAX_TEMPS = 256;
constexpr uint32_t MAX_IO = 80;
constexpr uint32_t MAX_SAMPLERS = 18;
constexpr uint32_t MAX_SYSTEM_VALUES = ST_SYSTEM_VALUE_COUNT;

constexpr uint32_t zirc_opcode_of[OPCODE_COUNT] = {
#define PROGRAM_OPCODE(value, name, nsrc, ndst, zirc) ZIRC_OPCODE_##zirc,
#include "vorn/program/program_opcodes.def"
#undef PROGRAM_OPCODE
};


// A growable array of 32-bit pairs or words; doubles to the next power of two.
template <typename T>
struct growable {
    T *items = nullptr;
    uint32_t count = 0, capacity = 0;
    ~growable() { free(items); }
    bool push(T value) {
        if (count + 1 >= capacity) {
            uint32_t c = 2;
            while (c <= capacity) c *= 2;
            T *grown = static_cast<T *>(realloc(items, sizeof(T) * c));
            if (grown == nullptr) return false;
            items = grown;
            capacity = c;
        }
        items[count++] = value;
        return true;
    }
};

struct label_record {
    int32_t branch_target;
    uint32_t position;
};

struct st_vorn_translate_state {
    ureg_builder *ureg;
    ureg_dst_ref temps[MAX_TEMPS];
    ureg_src_ref *constants;
    uint32_t constant_count;
    ureg_dst_ref outputs[MAX_IO];
    ureg_src_ref inputs[MAX_IO];
    ureg_dst_ref address[1];
    ureg_src_ref samplers[MAX_SAMPLERS];
    ureg_src_ref system_values[MAX_SYSTEM_VALUES];
    growable<label_record> labels;
    growable<uint32_t> insn_starts;
    const uint32_t *input_mapping;
    const uint32_t *output_mapping;
    uint32_t processor;
    bool error;
};

ureg_src_ref undefined_src() { return ureg_src_ref{}; }
ureg_dst_ref undefined_dst() { return ureg_dst_ref{}; }

void fail(st_vorn_translate_state *t, const char *what, int32_t index) {
    if (!t->error) _vorn_report_implementation_error(vorn_current(), "st_translate_vorn_program: %s %d", what, index);
    t->error = true;
}

ureg_dst_ref temp(st_vorn_translate_state *t, int32_t n) {
    if (n < 0 || n >= static_cast<int32_t>(MAX_TEMPS)) {
        fail(t, "temporary out of range", n);
        return undefined_dst();
    }
    if (t->temps[n].file == ZIRC_FILE_NULL) t->temps[n] = ureg_declare_temporary(t->ureg);
    return t->temps[n];
}

uint32_t mapped(st_vorn_translate_state *t, const uint32_t *mapping, int32_t n) {
    const uint32_t slot = mapping != nullptr && n >= 0 ? mapping[n] : MAX_IO;
    if (slot >= MAX_IO) {
        fail(t, "unmapped input or output", n);
        return 0;
    }
    return slot;
}

ureg_dst_ref translate_dst(st_vorn_translate_state *t, const gl_program_dst_reg &d, bool saturate,
                           bool clamp_color) {
    ureg_dst_ref dst;
    switch (d.file) {
    case PROGRAM_TEMP: dst = temp(t, static_cast<int32_t>(d.index)); break;
    case PROGRAM_OUTPUT: {
        dst = t->outputs[mapped(t, t->output_mapping, static_cast<int32_t>(d.index))];
        if (!saturate && clamp_color) {
            const uint32_t n = d.index;
            saturate = t->processor == ZIRC_PROCESSOR_VERTEX ? (n == 1 || n == 2 || n == 13 || n == 14) : n >= 2;
        }
        break;
    }
    case PROGRAM_ADDR: dst = d.index == 0 ? t->address[0] : undefined_dst(); break;
    default: return undefined_dst();
    }
    dst = ureg_dst_masked(dst, d.write_mask);
    if (saturate) dst = ureg_dst_saturated(dst);
    if (d.rel_addr) dst = ureg_dst_indirect(dst, ureg_src_of_dst(t->address[0]));
    return dst;
}

// The register alone, before swizzle and sign.
ureg_src_ref src_register(st_vorn_translate_state *t, const gl_program_src_reg &s) {
    const int32_t n = s.index;
    switch (s.file) {
    case PROGRAM_TEMP: return ureg_src_of_dst(temp(t, n));
    case PROGRAM_INPUT: return t->inputs[mapped(t, t->input_mapping, n)];
    case PROGRAM_OUTPUT: return ureg_src_of_dst(t->outputs[mapped(t, t->output_mapping, n)]);
    case PROGRAM_STATE:
    case PROGRAM_CONST:
    case PROGRAM_UNIFORM: {
        const int32_t i = n < 0 && s.file != PROGRAM_UNIFORM ? 0 : n;
        if (i < 0 || static_cast<uint32_t>(i) >= t->constant_count) {
            fail(t, "parameter out of range", n);
            return undefined_src();
        }
        return t->constants[i];
    }
    case PROGRAM_ADDR: return n == 0 ? ureg_src_of_dst(t->address[0]) : undefined_src();
    case PROGRAM_SYSVAL:
        if (n < 0 || n >= static_cast<int32_t>(MAX_SYSTEM_VALUES)) return undefined_src();
        return t->system_values[n];
    default: return undefined_src();
    }
}

ureg_src_ref translate_src(st_vorn_translate_state *t, const gl_program_src_reg &s) {
    ureg_src_ref src = src_register(t, s);
    const uint32_t sw = s.swizzle;
    src = ureg_src_swizzled(src, swizzle_selector(sw, 0) & 3, swizzle_selector(sw, 1) & 3,
                            swizzle_selector(sw, 2) & 3, swizzle_selector(sw, 3) & 3);
    if (s.abs) src = ureg_src_absolute(src);
    // Partial negation masks are dropped here; only the extended swizzle reads them.
    if (s.negate == NEGATE_XYZW) src = ureg_src_negated(src);
    if (s.rel_addr) {
        src = ureg_src_indirect(src, ureg_src_of_dst(t->address[0]));
        if (s.file != PROGRAM_INPUT && s.file != PROGRAM_OUTPUT) src.index = s.index;
    }
    return src;
}

// SWZ: selectors 4 and 5 read 0 and 1, and each component may be negated.
void emit_swz(st_vorn_translate_state *t, ureg_dst_ref dst, const gl_program_src_reg &s) {
    if (dst.write_mask == 0) return;
    uint32_t one = 0, zero = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t sel = swizzle_selector(s.swizzle, c);
        if (sel == SWIZZLE_ONE) one |= 1u << c;
        if (sel == SWIZZLE_ZERO) zero |= 1u << c;
    }
    const uint32_t neg = s.negate;
    if (one == 0 && zero == 0 && (neg == 0 || neg == NEGATE_XYZW)) {
        ureg_MOV(t->ureg, dst, translate_src(t, s));
        return;
    }
    const float k_values[3] = {0.0f, 1.0f, -1.0f};
    const ureg_src_ref k = ureg_declare_immediate_f32(t->ureg, k_values, 3);
    uint32_t src_sel[4] = {0, 0, 0, 0}, mul_sel[4] = {0, 0, 0, 0}, add_sel[4] = {0, 0, 0, 0};
    bool need_mul = false, need_add = false;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(dst.write_mask & (1u << c))) continue;
        const uint32_t sel = swizzle_selector(s.swizzle, c);
        const bool negated = (neg >> c) & 1;
        if (sel == SWIZZLE_ONE) {
            add_sel[c] = negated ? 2 : 1;
            need_add = true;
        } else if (sel == SWIZZLE_ZERO) {
            need_add = true;
        } else {
            src_sel[c] = sel & 3;
            mul_sel[c] = negated ? 2 : 1;
            need_mul = true;
        }
    }
    ureg_src_ref reg = src_register(t, s);
    if (s.abs) reg = ureg_src_absolute(reg);
    const ureg_src_ref a = ureg_src_swizzled(reg, src_sel[0], src_sel[1], src_sel[2], src_sel[3]);
    const ureg_src_ref m = ureg_src_swizzled(k, mul_sel[0], mul_sel[1], mul_sel[2], mul_sel[3]);
    const ureg_src_ref d = ureg_src_swizzled(k, add_sel[0], add_sel[1], add_sel[2], add_sel[3]);
    if (need_mul && need_add) {
        const ureg_src_ref srcs[3] = {a, m, d};
        ureg_add_instruction(t->ureg, ZIRC_OPCODE_MAD, &dst, 1, srcs, 3);
    } else if (need_mul) {
        ureg_MUL(t->ureg, dst, a, m);
    } else {
        ureg_MOV(t->ureg, dst, d);
    }
}

// The window position with the driver's origin and pixel centre adjusted to the program's.
void emit_wpos(st_vorn_translate_state *t, gl_stage_program *program, pipe_driver *driver, uint32_t wpos_input) {
    const int32_t tokens[STATE_TOKEN_COUNT] = {STATEVAR_INTERNAL, STATEVAR_FB_WPOS_Y_TRANSFORM, 0, 0, 0};
    const int32_t index = _vorn_parameter_list_add_state(program->parameters, tokens);
    if (index < 0) {
        t->error = true;
        return;
    }
    t->inputs[wpos_input] =
        st_emit_wpos_fixup(t->ureg, static_cast<const gl_fragment_stage_program *>(program), driver,
                           ureg_declare_constant(t->ureg, static_cast<uint32_t>(index)), t->inputs[wpos_input]);
}

void emit_instruction(st_vorn_translate_state *t, gl_context_record *ctx, const gl_program_instruction &inst,
                      bool clamp_color) {
    const uint32_t op = inst.opcode < OPCODE_COUNT ? inst.opcode : OPCODE_NOP;
    const gl_program_opcode_desc &info = gl_program_opcode_info[op];
    ureg_dst_ref dst = undefined_dst();
    if (info.num_dst == 1) dst = translate_dst(t, inst.dst, inst.flags.saturate, clamp_color);
    ureg_src_ref src[4] = {};
    for (uint32_t i = 0; i < info.num_src; ++i) src[i] = translate_src(t, inst.src[i]);
    const uint32_t zop = zirc_opcode_of[op];
    ureg_builder *u = t->ureg;
    auto label = [t, inst](uint32_t position) {
        if (!t->labels.push({inst.branch_target, position})) t->error = true;
    };
    switch (op) {
    case OPCODE_SWZ: emit_swz(t, dst, inst.src[0]); return;
    case OPCODE_BGNLOOP:
    case OPCODE_CAL:
    case OPCODE_ELSE:
    case OPCODE_ENDLOOP:
    case OPCODE_IF: {
        uint32_t position = 0;
        const uint32_t code = op == OPCODE_IF && ctx->limits.native_integers ? ZIRC_OPCODE_UIF : zop;
        ureg_add_label_instruction(u, code, src, info.num_src, &position);
        label(position);
        return;
    }
    case OPCODE_TEX:
    case OPCODE_TXB:
    case OPCODE_TXD:
    case OPCODE_TXL:
    case OPCODE_TXP: {
        const uint32_t unit = inst.flags.tex_unit;
        if (unit >= MAX_SAMPLERS || t->samplers[unit].file == ZIRC_FILE_NULL) {
            fail(t, "sampler unit not available", static_cast<int32_t>(unit));
            return;
        }
        src[info.num_src] = t->samplers[unit];
        ureg_add_tex_instruction(u, zop, &dst, 1, st_zirc_zirc_texture_target(static_cast<int32_t>(inst.flags.tex_target), inst.flags.tex_shadow),
                                 nullptr, 0, src, info.num_src + 1);
        return;
    }
    case OPCODE_SCS: dst = ureg_dst_masked(dst, WRITEMASK_X | WRITEMASK_Y); break;
    case OPCODE_XPD: dst = ureg_dst_masked(dst, WRITEMASK_XYZ); break;
    case OPCODE_NOISE1:
    case OPCODE_NOISE2:
    case OPCODE_NOISE3:
    case OPCODE_NOISE4: ureg_MOV(u, dst, ureg_imm1f(u, 0.5f)); return;
    case OPCODE_DDY: src[0] = ureg_src_negated(src[0]); break;  // window y runs the other way
    case OPCODE_RSQ: src[0] = ureg_src_absolute(src[0]); break;
    default: break;
    }
    ureg_add_instruction(u, zop, &dst, info.num_dst, src, info.num_src);
}

}  // namespace

int st_translate_vorn_program(gl_context_record *ctx, uint32_t processor, ureg_builder *ureg,
                              gl_stage_program *program, uint32_t num_inputs, const uint32_t *input_mapping,
                              const uint32_t *input_semantic_name, const uint32_t *input_semantic_index,
                              const uint32_t *interp_mode, uint32_t num_outputs, const uint32_t *output_mapping,
                              const uint32_t *output_semantic_name, const uint32_t *output_semantic_index,
                              bool passthrough_edgeflags, bool clamp_color, pipe_driver *driver) {
    auto *t = static_cast<st_vorn_translate_state *>(calloc(1, sizeof(st_vorn_translate_state)));
    if (t == nullptr) return ST_TRANSLATE_OUT_OF_MEMORY;
    new (&t->labels) growable<label_record>();
    new (&t->insn_starts) growable<uint32_t>();
    t->ureg = ureg;
    t->input_mapping = input_mapping;
    t->output_mapping = output_mapping;
    t->processor = processor;
    if (num_inputs > MAX_IO) num_inputs = MAX_IO;
    if (num_outputs > MAX_IO) num_outputs = MAX_IO;

    if (processor == ZIRC_PROCESSOR_VERTEX) {
        for (uint32_t i = 0; i < num_inputs; ++i) t->inputs[i] = ureg_declare_vs_input(ureg, i);
        for (uint32_t i = 0; i < num_outputs; ++i) {
            t->outputs[i] = ureg_declare_output(ureg, output_semantic_name[i], output_semantic_index[i], 0, 1);
            if (output_semantic_name[i] == ZIRC_SEMANTIC_FOG) {
                // The fog output is always (f, 0, 0, 1).
                ureg_MOV(ureg, ureg_dst_masked(t->outputs[i], WRITEMASK_Y | WRITEMASK_Z | WRITEMASK_W),
                         ureg_imm4f(ureg, 0.0f, 0.0f, 0.0f, 1.0f));
                t->outputs[i] = ureg_dst_masked(t->outputs[i], WRITEMASK_X);
            }
        }
        if (passthrough_edgeflags)
            ureg_MOV(ureg, t->outputs[mapped(t, output_mapping, 15)], t->inputs[mapped(t, input_mapping, VERT_ATTRIB_EDGEFLAG)]);
    } else {
        for (uint32_t i = 0; i < num_inputs; ++i)
            t->inputs[i] = ureg_declare_fs_input(ureg, input_semantic_name[i], input_semantic_index[i], interp_mode[i], 0, 0, 1);
        if (program->inputs_read & 1) emit_wpos(t, program, driver, mapped(t, input_mapping, 0));
        if (program->inputs_read & (uint64_t{1} << 22)) {
            const uint32_t face = mapped(t, input_mapping, 22);
            const ureg_dst_ref f = ureg_declare_temporary(ureg);
            ureg_MOV(ureg, ureg_dst_saturated(f), t->inputs[face]);
            t->inputs[face] = ureg_src_of_dst(f);
        }
        for (uint32_t i = 0; i < num_outputs; ++i) {
            ureg_dst_ref out = ureg_declare_output(ureg, output_semantic_name[i], output_semantic_index[i], 0, 1);
            if (output_semantic_name[i] == ZIRC_SEMANTIC_POSITION) out = ureg_dst_masked(out, WRITEMASK_Z);
            if (output_semantic_name[i] == ZIRC_SEMANTIC_STENCIL) out = ureg_dst_masked(out, WRITEMASK_Y);
            t->outputs[i] = out;
        }
    }
    if (program->num_address_regs != 0) t->address[0] = ureg_declare_address(ureg);

    uint32_t n = 0;
    for (uint32_t i = 0; i < MAX_SYSTEM_VALUES; ++i) {
        if (!(program->system_values_read & (1u << i))) continue;
        const uint32_t semantic = st_system_value_semantics[i];
        t->system_values[i] = ureg_declare_system_value(ureg, n++, semantic);
        if ((semantic == ZIRC_SEMANTIC_INSTANCEID || semantic == ZIRC_SEMANTIC_VERTEXID) && !ctx->limits.native_integers) {
            const ureg_dst_ref f = ureg_declare_local_temporary(ureg);
            ureg_U2F(ureg, ureg_dst_masked(f, WRITEMASK_X), t->system_values[i]);
            t->system_values[i] = ureg_src_scalar(ureg_src_of_dst(f), 0);
        }
    }
    if (program->indirect_register_files & 1) {
        const uint32_t count = program->num_temporaries < MAX_TEMPS ? program->num_temporaries : MAX_TEMPS;
        for (uint32_t i = 0; i < count; ++i) temp(t, static_cast<int32_t>(i));
    }

    const gl_param_list *params = program->parameters;
    if (params != nullptr && params->count > 0) {
        t->constants = static_cast<ureg_src_ref *>(calloc(params->count, sizeof(ureg_src_ref)));
        if (t->constants == nullptr) {
            t->~st_vorn_translate_state();
            free(t);
            return ST_TRANSLATE_OUT_OF_MEMORY;
        }
        t->constant_count = params->count;
        const bool indirect_constants = (program->indirect_register_files & 0x70) != 0;
        for (uint32_t i = 0; i < params->count; ++i) {
            switch (params->entries[i].file) {
            case PROGRAM_STATE:
            case PROGRAM_UNIFORM: t->constants[i] = ureg_declare_constant(ureg, i); break;
            case PROGRAM_CONST:
                t->constants[i] = indirect_constants ? ureg_declare_constant(ureg, i)
                                                     : ureg_declare_immediate_f32(ureg, params->values[i], 4);
                break;
            default: break;
            }
        }
    }

    // Sampler units: the context's limit and the translator's own slots both bound them.
    const int32_t limit = ctx->limits.program[STAGE_FRAGMENT].max_texture_image_units;
    for (uint32_t i = 0; i < MAX_SAMPLERS && static_cast<int32_t>(i) < limit; ++i)
        if (program->samplers_used & (1u << i)) t->samplers[i] = ureg_declare_sampler(ureg, i);

    for (uint32_t i = 0; i < program->num_instructions; ++i) {
        if (!t->insn_starts.push(ureg_instruction_number(ureg))) t->error = true;
        emit_instruction(t, ctx, program->instructions[i], clamp_color);
    }
    for (uint32_t i = 0; i < t->labels.count; ++i) {
        const label_record &l = t->labels.items[i];
        if (l.branch_target < 0 || static_cast<uint32_t>(l.branch_target) >= t->insn_starts.count) {
            fail(t, "branch target out of range", l.branch_target);
            continue;
        }
        ureg_patch_label(ureg, l.position, t->insn_starts.items[l.branch_target]);
    }
    free(t->constants);
    const bool failed = t->error;
    t->~st_vorn_translate_state();
    free(t);
    return failed ? ST_TRANSLATE_OUT_OF_MEMORY : 0;
}
