// glDrawPixels and glBitmap fragment variants of a GLSL fragment shader: a new intermediate
// list that first fetches the drawn colour (or kills cleared bitmap bits) and then runs a copy
// of the shader's instructions.
#include <cstdlib>
#include <cstring>
#include <new>

#include "gl/vorn_gl.h"
#include "pipe/format/u_format_enum.h"
#include "pipe/zirc/zirc_token.h"
#include "util/pool.h"
#include "vorn/main/shared.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"
#include "vorn/tracker/st_glsl_to_zirc.h"
#include "vorn/tracker/st_program.h"

namespace {

// Both entry points build a second visitor beside the shader's: they take over its settings and
// tables, emit a short prologue that samples a texture at texture coordinate 0, append the
// shader's instructions, and last hand the parameter list and the visitor to the program P.
// Numbering ties the two halves together. Prologue temporaries start past the shader's, and the
// shader's parameters move up by the count of entries the prologue adds. That count must therefore
// be known before the visitor is made or an instruction is copied.
constexpr int32_t TEXCOORD0_SLOT = 4;
constexpr int32_t PRIMARY_COLOR_SLOT = 1;

// A visitor for the variant's program P with the shader visitor's settings and tables: its
// immediates, temporary arrays, array declarations and window-position parameter are copied,
// so the variant needs nothing of the shader visitor once made.
glsl_to_zirc_visitor *new_variant_visitor(gl_stage_program *P, const glsl_to_zirc_visitor *shader, int32_t param_shift) {
    // The caller owns the result until store takes it. Null means out of memory, and P's own
    // fields are then still untouched.
    auto *v = new (std::nothrow) glsl_to_zirc_visitor();
    if (v == nullptr) return nullptr;
    v->ctx = shader->ctx;
    v->stage_program = P;
    v->glsl_version = shader->glsl_version;
    v->has_native_integers = shader->has_native_integers;
    v->has_sqrt = shader->has_sqrt;
    v->has_fma = shader->has_fma;
    v->compiler_options = shader->compiler_options;
    // Starting at the shader's next free temporary keeps the prologue's temporaries clear of those
    // the copied instructions name.
    v->next_temp_index = shader->next_temp_index;
    v->address_reg_count = shader->address_reg_count;
    v->sampler_mask = shader->sampler_mask;
    v->has_indirect_constants = shader->has_indirect_constants;
    v->next_subroutine_id = shader->next_subroutine_id;
    // A negative value means there is no such parameter and must stay negative. Otherwise it moves
    // with the other parameters: entry 3 becomes 5 when param_shift is 2.
    v->wpos_transform_param = shader->wpos_transform_param < 0 ? -1 : shader->wpos_transform_param + param_shift;
    // The order must be kept, because immediate operands name an entry by its position in this
    // list.
    for (const exec_node *n = shader->immediate_list.head(); !n->is_tail_sentinel(); n = n->next) {
        auto *imm = ::new (pool_zalloc(v->pool, sizeof(st_zirc_immediate)))
            st_zirc_immediate(*static_cast<const st_zirc_immediate *>(n));
        v->immediate_list.append_node(imm);
    }
    v->immediate_count = shader->immediate_count;
    if (shader->temp_array_count != 0) {
        // This must come from malloc, since st_zirc_new_temp grows the table with realloc and the
        // destructor releases it with free.
        v->temp_array_sizes = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * shader->temp_array_count));
        if (v->temp_array_sizes == nullptr) {
            delete v;
            return nullptr;
        }
        std::memcpy(v->temp_array_sizes, shader->temp_array_sizes, sizeof(uint32_t) * shader->temp_array_count);
        // Capacity equals count, so the next array temporary made in the variant makes
        // st_zirc_new_temp grow the table first.
        v->temp_array_capacity = v->temp_array_count = shader->temp_array_count;
    }
    std::memcpy(v->input_array_decls, shader->input_array_decls, sizeof v->input_array_decls);
    std::memcpy(v->output_array_decls, shader->output_array_decls, sizeof v->output_array_decls);
    v->input_array_count = shader->input_array_count;
    v->output_array_count = shader->output_array_count;
    P->samplers_used = static_cast<uint32_t>(shader->sampler_mask);
    return v;
}

// st_zirc_emit1 appends the instruction first and the texture record is attached to it afterwards.
// If the record cannot be allocated, st_zirc_give_tex_operands has marked the visitor as failed
// and the instruction is returned without one.
st_zirc_insn *emit_tex(glsl_to_zirc_visitor *v, st_zirc_dst dst, st_zirc_src coord, int32_t unit) {
    st_zirc_insn *tex = st_zirc_emit1(v, nullptr, ZIRC_OPCODE_TEX, dst, coord);
    if (st_zirc_tex_operands *x = st_zirc_give_tex_operands(v, tex)) {
        x->sampler.index = unit;
        x->sampler_array_length = 1;
        x->texture_target = TEXTURE_2D_INDEX;
    }
    return tex;
}

st_zirc_src texcoord0() {
    st_zirc_src tc = st_zirc_undef_src();
    tc.file = PROGRAM_INPUT;
    tc.index = TEXCOORD0_SLOT;
    // Two components give the swizzle x, y, y, y.
    tc.swizzle = st_zirc_size_swizzle(2);
    tc.type = GLSL_KIND_FLOAT;
    return tc;
}

void use_unit(glsl_to_zirc_visitor *v, gl_stage_program *P, int32_t unit) {
    // The masks have 32 bits, so a unit outside 0 to 31 has no bit to set and the shift would be
    // undefined.
    if (unit < 0 || unit >= 32) return;
    P->samplers_used |= 1u << unit;
    v->sampler_mask |= 1 << unit;
}

// Indices into these files count entries of the program's parameter list, so they are the ones
// that move when entries are put in front.
bool is_parameter_file(int32_t file) {
    return file == PROGRAM_STATE || file == PROGRAM_CONST || file == PROGRAM_UNIFORM;
}

// Appends a copy of every instruction of the shader visitor, each field as it stands (the
// list is finished: opcodes are typed, doubles split and address loads in place). Parameter
// operands move past the variant's own param_shift entries; INPUT reads of the primary
// colour read `color` instead when it is given.
void copy_instructions(glsl_to_zirc_visitor *v, gl_stage_program *P, const glsl_to_zirc_visitor *shader,
                       int32_t param_shift, const st_zirc_src *color) {
    // The address operands lie in the shader visitor's pool. Copying them into the variant's pool
    // lets the variant outlive that visitor.
    auto copy_rel = [v](st_zirc_src *&rel) {
        if (rel != nullptr) rel = st_zirc_copy_src(v, *rel);
    };
    // The subroutine records that CAL, BGNSUB and ENDSUB name: copies in the new visitor.
    auto own_subroutine = [v, shader](st_zirc_subroutine *&sub) {
        if (sub == nullptr) return;
        // The lookup goes by id, so a call and the begin and end of the same subroutine end up
        // sharing one record, made when the first of them is met.
        for (exec_node *n = v->subroutine_list.head(); !n->is_tail_sentinel(); n = n->next)
            if (static_cast<st_zirc_subroutine *>(n)->id == sub->id) {
                sub = static_cast<st_zirc_subroutine *>(n);
                return;
            }
        auto *copy = ::new (pool_zalloc(v->pool, sizeof(st_zirc_subroutine))) st_zirc_subroutine(*sub);
        // The links and the first instruction taken over from the source belong to the shader
        // visitor's lists, so the copy starts without them.
        copy->next = copy->prev = nullptr;
        copy->first_insn = nullptr;
        v->subroutine_list.append_node(copy);
        sub = copy;
        (void)shader;
    };
    for (const exec_node *n = shader->insn_list.head(); !n->is_tail_sentinel(); n = n->next) {
        auto *x = ::new (pool_zalloc(v->pool, sizeof(st_zirc_insn))) st_zirc_insn(*static_cast<const st_zirc_insn *>(n));
        // The copied links still point into the shader's list and are cleared before the node
        // joins the new one.
        x->next = x->prev = nullptr;
        x->ir = nullptr;
        // The mask keeps the shift below 64, the width of outputs_written.
        if (x->dst[0].file == PROGRAM_OUTPUT) P->outputs_written |= uint64_t{1} << (x->dst[0].index & 63);
        for (st_zirc_dst &d : x->dst) {
            copy_rel(d.rel_addr);
            copy_rel(d.rel_addr_2d);
            // The base index moves even when a relative address is present, as the address is
            // added to it at run time. Operands with a second index and negative indices stay as
            // they are.
            if (is_parameter_file(d.file) && !d.has_index_2d && d.index >= 0) d.index += param_shift;
        }
        for (st_zirc_src &s : x->src) {
            copy_rel(s.rel_addr);
            copy_rel(s.rel_addr_2d);
            // The operand keeps its swizzle and negation, so a read of the colour's .zyx becomes
            // the same read of the temporary. Such a read sets no bit in inputs_read. Reads
            // through a declared input array (array_id not 0) still go to the input.
            if (color != nullptr && s.file == PROGRAM_INPUT && s.index == PRIMARY_COLOR_SLOT && s.array_id == 0) {
                s.file = PROGRAM_TEMP;
                s.index = color->index;
            } else if (s.file == PROGRAM_INPUT) {
                P->inputs_read |= uint64_t{1} << (s.index & 63);
            }
            if (is_parameter_file(s.file) && !s.has_index_2d && s.index >= 0) s.index += param_shift;
        }
        own_subroutine(x->subroutine);
        // The texture record is the shader's: the variant gets its own, with its own links.
        if (x->tex != nullptr) {
            // x->tex still points to the shader's record here. It serves as the source of the
            // copy, and the call then replaces the pointer.
            if (st_zirc_tex_operands *own = st_zirc_give_tex_operands(v, x, x->tex)) {
                copy_rel(own->sampler.rel_addr);
                for (st_zirc_src &o : own->texel_offsets) copy_rel(o.rel_addr);
            }
        }
        v->insn_list.append_node(x);
    }
}

}  // namespace

namespace {
// The variant's visitor replaces whatever translation P held.
void store(gl_stage_program *P, glsl_to_zirc_visitor *v) {
    // The visitor belongs to this function from here on: it is either stored in P or, when P has
    // no slot for one, deleted.
    glsl_to_zirc_visitor **slot = st_program_glsl_to_zirc(P);
    if (slot == nullptr) {
        delete v;
        return;
    }
    delete *slot;
    *slot = v;
}
}  // namespace

// The prologue leaves the drawn colour in temporary C: a fetch from unit 0, then scale and bias,
// then the pixel maps on unit 1. The shader's reads of the primary colour are redirected to C. P's
// parameters and stored translation are replaced at the end, so a failure returns false with both
// still in place.
bool st_glsl_drawpix_variant(gl_stage_program *P, const glsl_to_zirc_visitor *shader, bool scale_and_bias,
                             bool pixel_maps) {
    const gl_param_list *shader_params = shader->stage_program != nullptr ? shader->stage_program->parameters : nullptr;
    gl_param_list *L = _vorn_parameter_list_create(2);
    if (L == nullptr) return false;
    int32_t scale = -1, bias = -1;
    if (scale_and_bias) {
        const int32_t s_tokens[STATE_TOKEN_COUNT] = {STATEVAR_INTERNAL, STATEVAR_PT_SCALE, 0, 0, 0};
        const int32_t b_tokens[STATE_TOKEN_COUNT] = {STATEVAR_INTERNAL, STATEVAR_PT_BIAS, 0, 0, 0};
        scale = _vorn_parameter_list_add_state(L, s_tokens);
        bias = _vorn_parameter_list_add_state(L, b_tokens);
        if (scale < 0 || bias < 0) {
            _vorn_parameter_list_free(L);
            return false;
        }
    }
    // The count is read once the state entries are in. It is the distance the shader's parameters
    // move, and 0 without scale and bias.
    const auto shift = static_cast<int32_t>(L->count);
    glsl_to_zirc_visitor *v = new_variant_visitor(P, shader, shift);
    if (v == nullptr) {
        _vorn_parameter_list_free(L);
        return false;
    }
    const st_zirc_src C = st_zirc_new_temp(v, &glsl_type_vec4);
    const st_zirc_dst CD = st_zirc_dst_from_src(C);
    emit_tex(v, CD, texcoord0(), 0);
    P->inputs_read |= uint64_t{1} << TEXCOORD0_SLOT;
    use_unit(v, P, 0);
    if (scale_and_bias) {
        st_zirc_src S = st_zirc_undef_src(), B = st_zirc_undef_src();
        S.file = B.file = PROGRAM_STATE;
        S.index = scale;
        B.index = bias;
        S.type = B.type = GLSL_KIND_FLOAT;
        // C is source and destination: C = C * scale + bias.
        st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MAD, CD, C, S, B);
    }
    if (pixel_maps) {
        // The result is gathered in T because the second lookup still needs the unmapped z and w
        // of C.
        const st_zirc_src T = st_zirc_new_temp(v, &glsl_type_vec4);
        st_zirc_dst txy = st_zirc_dst_from_src(T), tzw = txy;
        txy.write_mask = WRITEMASK_X | WRITEMASK_Y;
        tzw.write_mask = WRITEMASK_Z | WRITEMASK_W;
        // The first lookup uses C.xy as its coordinate and fills T.xy; the second uses C.zw and
        // fills T.zw.
        emit_tex(v, txy, C, 1);
        st_zirc_src czw = C;
        czw.swizzle = 1690;  // zwzw
        emit_tex(v, tzw, czw, 1);
        use_unit(v, P, 1);
        st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, CD, T);
    }
    copy_instructions(v, P, shader, shift, &C);
    // L must come first, since the copied instructions were shifted on the assumption that its
    // entries precede the shader's.
    gl_param_list *combined = _vorn_parameter_list_combine(L, shader_params);
    _vorn_parameter_list_free(L);
    if (combined == nullptr) {
        delete v;
        return false;
    }
    if (P->parameters != nullptr) _vorn_parameter_list_free(P->parameters);
    P->parameters = combined;
    // This has to run before store, which may delete v.
    st_zirc_record_samplers(v, P);
    store(P, v);
    return true;
}

// The prologue adds no parameters, so the shader's list is cloned as it stands and the shift is 0.
// A shader visitor without a program or parameters gets an empty list.
bool st_glsl_bitmap_variant(gl_stage_program *P, const glsl_to_zirc_visitor *shader, uint32_t unit,
                            uint32_t bitmap_format) {
    const gl_param_list *shader_params = shader->stage_program != nullptr ? shader->stage_program->parameters : nullptr;
    gl_param_list *params = shader_params != nullptr ? _vorn_parameter_list_clone(shader_params) : _vorn_parameter_list_create(0);
    if (params == nullptr) return false;
    glsl_to_zirc_visitor *v = new_variant_visitor(P, shader, 0);
    if (v == nullptr) {
        _vorn_parameter_list_free(params);
        return false;
    }
    const st_zirc_src C = st_zirc_new_temp(v, &glsl_type_vec4);
    emit_tex(v, st_zirc_dst_from_src(C), texcoord0(), static_cast<int32_t>(unit));
    P->inputs_read |= uint64_t{1} << TEXCOORD0_SLOT;
    use_unit(v, P, static_cast<int32_t>(unit));
    // Negation turns a texel of 1.0 into -1.0 while 0.0 stays zero, so the sign that KILL_IF tests
    // tells the two apart.
    st_zirc_src kill = C;
    kill.negate = 0xF;
    if (bitmap_format == PIPE_FORMAT_L8_UNORM) kill.swizzle = 0;  // the luminance lies in x
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_KILL_IF, st_zirc_undef_dst(), kill);
    // Without a colour operand, the shader's reads of the primary colour stay input reads.
    copy_instructions(v, P, shader, 0, nullptr);
    if (P->parameters != nullptr) _vorn_parameter_list_free(P->parameters);
    P->parameters = params;
    st_zirc_record_samplers(v, P);
    store(P, v);
    return true;
}
