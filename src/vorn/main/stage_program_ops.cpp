// Stage program deep copies, combination of two fragment programs, register limits and
// sample-shading invocation counts.
#include "vorn/main/stage_program_ops.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/framebuffer.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"

namespace {

// Duplicates stage programs, splices two of them into one, and answers limit and sampling
// questions about them. Cloning and combining both get their record from the driver's NewProgram,
// fill it in place and leave the source programs untouched; the caller receives the new record, or
// null when an allocation that is checked fails. In a combination the instructions are joined
// first, then the first program's colour result is routed to the second through a temporary, and
// only then are the second program's parameter indices shifted. The register check and the
// invocation count store nothing and work from the context's limits, multisample settings and draw
// buffer.
constexpr uint32_t FRAG_RESULT_COLOR = 2;
// Serves both as a register index in PROGRAM_INPUT operands and as a bit position in inputs_read,
// so bit 1 (value 2) means the colour input is read. FRAG_RESULT_COLOR is used the same way for
// outputs, giving mask 4.
constexpr int32_t FRAG_ATTRIB_COL0 = 1;
// These are bit positions in system_values_read: 6 and 7 give the mask 64 + 128 = 192.
constexpr uint32_t SYSTEM_VALUE_SAMPLE_ID = 6;
constexpr uint32_t SYSTEM_VALUE_SAMPLE_POS = 7;

// Allocates at least one element because calloc may return null for a zero size, which the caller
// would take for an allocation failure. An empty program therefore still gets a non-null array,
// which the caller owns.
gl_program_instruction *copy_instructions(const gl_program_instruction *src, uint32_t n) {
    auto *dst = static_cast<gl_program_instruction *>(calloc(n > 0 ? n : 1, sizeof(gl_program_instruction)));
    if (dst != nullptr) _vorn_instructions_copy(dst, src, n);
    return dst;
}

// Copies only the numbers. num_instructions must agree with the instruction array the destination
// really holds, which is why the clone's failure path sets it again.
void copy_counts(gl_stage_program *d, const gl_stage_program *s) {
    d->num_instructions = s->num_instructions;
    d->num_temporaries = s->num_temporaries;
    d->num_parameters = s->num_parameters;
    d->num_attributes = s->num_attributes;
    d->num_address_regs = s->num_address_regs;
    d->num_alu_instructions = s->num_alu_instructions;
    d->num_tex_instructions = s->num_tex_instructions;
    d->num_tex_indirections = s->num_tex_indirections;
    d->num_native_instructions = s->num_native_instructions;
    d->num_native_temporaries = s->num_native_temporaries;
    d->num_native_parameters = s->num_native_parameters;
    d->num_native_attributes = s->num_native_attributes;
    d->num_native_address_regs = s->num_native_address_regs;
    d->num_native_alu_instructions = s->num_native_alu_instructions;
    d->num_native_tex_instructions = s->num_native_tex_instructions;
    d->num_native_tex_indirections = s->num_native_tex_indirections;
}

// Whether a state parameter names the current colour attribute (tokens 144, 145, 3).
int32_t colour_parameter(const gl_param_list *params) {
    // A null list and a list without a match both give -1. Otherwise the result is the first
    // matching position in this list, which is directly comparable with a source register's index
    // as long as that index has not been shifted.
    if (params == nullptr) return -1;
    for (uint32_t i = 0; i < params->count; ++i) {
        const int32_t *t = params->entries[i].state_tokens;
        if (params->entries[i].file == PROGRAM_STATE && t[0] == 144 && t[1] == 145 && t[2] == 3)
            return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

// Builds the copy step by step while ok records whether every allocation so far succeeded. After
// the first failure the later allocations are skipped, while plain fields are still copied, and
// one exit releases the partial record. Optional parts that are null in the source are not copied.
gl_stage_program *_vorn_clone_program(gl_context_record *ctx, const gl_stage_program *prog) {
    gl_stage_program *c = ctx->driver.NewProgram(ctx, prog->target, prog->id);
    if (c == nullptr) return nullptr;
    bool ok = true;
    if (prog->string != nullptr) ok = (c->string = strdup(prog->string)) != nullptr;
    c->format = prog->format;
    if (ok && prog->instructions != nullptr) ok = (c->instructions = copy_instructions(prog->instructions, prog->num_instructions)) != nullptr;
    c->inputs_read = prog->inputs_read;
    c->outputs_written = prog->outputs_written;
    memcpy(c->textures_used, prog->textures_used, sizeof c->textures_used);
    c->samplers_used = prog->samplers_used;
    c->shadow_samplers = prog->shadow_samplers;
    if (ok && prog->parameters != nullptr) ok = (c->parameters = _vorn_parameter_list_clone(prog->parameters)) != nullptr;
    // The local parameter block has a fixed size, so all VORN_MAX_PROGRAM_LOCAL_PARAMS vectors are
    // copied however many are in use.
    if (ok && prog->local_params != nullptr) {
        const size_t bytes = sizeof(float[4]) * VORN_MAX_PROGRAM_LOCAL_PARAMS;
        c->local_params = static_cast<float(*)[4]>(malloc(bytes));
        ok = c->local_params != nullptr;
        if (ok) memcpy(c->local_params, prog->local_params, bytes);
    }
    copy_counts(c, prog);
    if (!ok) {
        // copy_counts has just stored the source's count, but the instruction array may be
        // missing. The count drops to 0 in that case, so that the release does not walk
        // instructions that were never allocated.
        c->num_instructions = prog->instructions != nullptr && c->instructions != nullptr ? prog->num_instructions : 0;
        _vorn_release_program(ctx, c);
        return nullptr;
    }
    // The casts below rely on NewProgram having built the record type that belongs to
    // prog->target. For an unknown target the error is reported and the clone is still returned,
    // with just the common fields filled.
    switch (prog->target) {
    case GL_VERTEX_PROGRAM_ARB:
        static_cast<gl_vertex_stage_program *>(c)->is_position_invariant =
            static_cast<const gl_vertex_stage_program *>(prog)->is_position_invariant;
        break;
    case GL_FRAGMENT_PROGRAM_ARB: {
        auto *d = static_cast<gl_fragment_stage_program *>(c);
        const auto *s = static_cast<const gl_fragment_stage_program *>(prog);
        d->uses_kill = s->uses_kill;
        d->uses_dfdy = s->uses_dfdy;
        d->origin_upper_left = s->origin_upper_left;
        d->pixel_center_integer = s->pixel_center_integer;
        break;
    }
    case GL_TESS_CONTROL_PROGRAM_NV:
        static_cast<gl_tess_ctrl_stage_program *>(c)->vertices_out =
            static_cast<const gl_tess_ctrl_stage_program *>(prog)->vertices_out;
        break;
    case GL_TESS_EVALUATION_PROGRAM_NV: {
        auto *d = static_cast<gl_tess_eval_stage_program *>(c);
        const auto *s = static_cast<const gl_tess_eval_stage_program *>(prog);
        d->primitive_mode = s->primitive_mode;
        d->spacing = s->spacing;
        d->vertex_order = s->vertex_order;
        d->point_mode = s->point_mode;
        break;
    }
    case GL_GEOMETRY_PROGRAM_NV: {
        auto *d = static_cast<gl_geometry_stage_program *>(c);
        const auto *s = static_cast<const gl_geometry_stage_program *>(prog);
        d->vertices_out = s->vertices_out;
        d->invocations = s->invocations;
        d->input_type = s->input_type;
        d->output_type = s->output_type;
        d->uses_end_primitive = s->uses_end_primitive;
        d->uses_streams = s->uses_streams;
        break;
    }
    default: _vorn_report_implementation_error(ctx, "Unexpected target in _vorn_clone_program"); break;
    }
    return c;
}

// Joins the code in a single array, attaches it to a new record, and then patches operands in
// place. Both inputs stay unchanged. When a is a fragment program, b is cast to one as well, so
// the caller must pass two programs of the same kind.
gl_stage_program *_vorn_combine_programs(gl_context_record *ctx, const gl_stage_program *a, const gl_stage_program *b) {
    // Dropping the END lets execution run on from A into B. With 5 instructions in A, na is 4 and
    // B's first instruction lands at index 4, the place A's END had, so a branch in A to its END
    // now reaches B.
    const uint32_t na = a->num_instructions > 0 ? a->num_instructions - 1 : 0;  // A's END goes
    const uint32_t nb = b->num_instructions;
    auto *insts = static_cast<gl_program_instruction *>(calloc(na + nb > 0 ? na + nb : 1, sizeof(gl_program_instruction)));
    if (insts == nullptr) return nullptr;
    _vorn_instructions_copy(insts, a->instructions, na);
    _vorn_instructions_copy(insts + na, b->instructions, nb);
    // B's branch targets count from B's own start and must move with its code: with na = 4, a
    // target of 3 becomes 7. A's code still starts at 0 and needs no change.
    for (uint32_t i = na; i < na + nb; ++i)
        if (insts[i].branch_target > 0) insts[i].branch_target += static_cast<int32_t>(na);
    gl_stage_program *c = ctx->driver.NewProgram(ctx, a->target, 0);
    if (c == nullptr) {
        // Until it is attached to a record, the array belongs to this function, so it has to be
        // freed here when no record could be made.
        _vorn_instructions_free(insts, na + nb);
        return nullptr;
    }
    c->instructions = insts;
    c->num_instructions = na + nb;
    // Taken before the lists are merged, since this is the distance by which B's parameter indices
    // move later.
    const uint32_t a_params = a->parameters != nullptr ? a->parameters->count : 0;
    if (a->target == GL_FRAGMENT_PROGRAM_ARB) {
        auto *d = static_cast<gl_fragment_stage_program *>(c);
        const auto *fa = static_cast<const gl_fragment_stage_program *>(a);
        const auto *fb = static_cast<const gl_fragment_stage_program *>(b);
        d->uses_kill = fa->uses_kill | fb->uses_kill;
        d->uses_dfdy = fa->uses_dfdy | fb->uses_dfdy;
        const int32_t colour_param = colour_parameter(b->parameters);
        const bool b_reads_colour = colour_param >= 0 || (b->inputs_read & (uint64_t{1} << FRAG_ATTRIB_COL0));
        const bool a_writes_colour = (a->outputs_written & (uint64_t{1} << FRAG_RESULT_COLOR)) != 0;
        uint64_t inputs = a->inputs_read | b->inputs_read;
        // The temporary is needed only when A produces a colour and B consumes one; otherwise the
        // operands keep their registers.
        if (a_writes_colour && b_reads_colour) {
            uint8_t used[256];
            // The scan looks at c, so the joined instructions must already be attached. That way a
            // temporary used by either half counts as taken.
            _vorn_find_used_temporaries(c, used);
            int32_t temp = _vorn_find_free_register(used, 0);
            if (temp < 0) {
                _vorn_report_implementation_error(ctx, "No free temp regs found in _vorn_combine_programs(), using 31");
                temp = 31;
            }
            // A's colour writes go to the temporary instead of the output register, leaving the
            // value where B's rewritten operands will find it.
            for (uint32_t i = 0; i < na; ++i) {
                gl_program_instruction &inst = insts[i];
                if (inst.dst.file == PROGRAM_OUTPUT && inst.dst.index == FRAG_RESULT_COLOR) {
                    inst.dst.file = PROGRAM_TEMP;
                    inst.dst.index = static_cast<uint32_t>(temp);
                }
            }
            for (uint32_t i = na; i < na + nb; ++i) {
                for (gl_program_src_reg &s : insts[i].src) {
                    // Must run before B's parameter indices are shifted, because colour_param is a
                    // position in B's own list. An operand changed here becomes PROGRAM_TEMP, so
                    // the later shift passes over it.
                    const bool colour = colour_param >= 0 ? (s.file == PROGRAM_STATE && s.index == colour_param)
                                                          : (s.file == PROGRAM_INPUT && s.index == FRAG_ATTRIB_COL0);
                    if (colour) {
                        s.file = PROGRAM_TEMP;
                        s.index = temp;
                    }
                }
            }
            inputs &= ~(uint64_t{1} << FRAG_ATTRIB_COL0);
        }
        c->inputs_read = inputs;
        c->outputs_written = b->outputs_written;
        c->samplers_used = a->samplers_used | b->samplers_used;
    }
    c->parameters = _vorn_parameter_list_combine(a->parameters, b->parameters);
    // The shift assumes the merged list holds A's entries first and B's after them. With 3
    // parameters in A, B's index 2 becomes 5. Only operands in the parameter files are touched;
    // temporaries and inputs keep their index.
    for (uint32_t i = na; i < na + nb; ++i)
        for (gl_program_src_reg &s : insts[i].src)
            if (s.file == PROGRAM_STATE || s.file == PROGRAM_CONST || s.file == PROGRAM_UNIFORM)
                s.index += static_cast<int32_t>(a_params);
    return c;
}

// Tells whether index lies within what the context allows for this register file and stage. A
// stage number out of range borrows the limits of stage 0 but still fails the stage tests for
// inputs and outputs.
bool _vorn_valid_register_index(const gl_context_record *ctx, uint32_t stage, uint32_t file, int32_t index) {
    const gl_program_limits &l = ctx->limits.program[stage < STAGE_COUNT ? stage : 0];
    // Uniform limits are counted in single components while registers hold four: 1024 components
    // give 256 registers, valid from 0 to 255.
    const int32_t vec4_uniforms = l.max_uniform_components / 4;
    switch (file) {
    case PROGRAM_UNDEFINED: return true;
    case PROGRAM_TEMP: return index >= 0 && index < l.max_temps;
    case PROGRAM_STATE:
    case PROGRAM_UNIFORM: return index >= 0 && index < vec4_uniforms;
    // A negative offset can still land in range once an address register is added. With 256
    // registers, -255 to 255 is accepted.
    case PROGRAM_CONST: return index > -vec4_uniforms && index < vec4_uniforms;  // relative addressing
    case PROGRAM_INPUT:
        if (index < 0) return false;
        if (stage == STAGE_VERTEX) return index < 17 + l.max_attribs;
        // With max_varying at 16 the accepted indices are 0 to 41. Stages not tested here have no
        // valid input index.
        if (stage == STAGE_GEOMETRY || stage == STAGE_FRAGMENT) return index < 26 + ctx->limits.max_varying;
        return false;
    case PROGRAM_OUTPUT:
        if (index < 0) return false;
        if (stage == STAGE_VERTEX || stage == STAGE_GEOMETRY) return index < 26 + ctx->limits.max_varying;
        if (stage == STAGE_FRAGMENT) return index < 4 + ctx->limits.max_draw_buffers;
        return false;
    case PROGRAM_ADDR: return index >= 0 && index < l.max_address_regs;
    default:
        _vorn_report_implementation_error(const_cast<gl_context_record *>(ctx),
                                          "unexpected register file in _vorn_valid_register_index()");
        return false;
    }
}

// Returns how many times the fragment stage must run per pixel, never less than 1. A program that
// depends on the individual sample gets the full sample count, ahead of the context's minimum
// fraction.
uint32_t _vorn_min_sample_shading_invocations(const gl_context_record *ctx, const gl_stage_program *fp,
                                              bool ignore_sample_qualifier) {
    if (!ctx->multisample.multisample_enabled) return 1;
    const int32_t visual_samples = ctx->draw_buffer != nullptr ? ctx->draw_buffer->visual.samples : 0;
    // A missing draw buffer or a count of zero or less becomes 0, which the returns below raise to
    // 1.
    const uint32_t samples = visual_samples > 0 ? static_cast<uint32_t>(visual_samples) : 0;
    const uint32_t sample_values = (1u << SYSTEM_VALUE_SAMPLE_ID) | (1u << SYSTEM_VALUE_SAMPLE_POS);
    bool per_sample = false;
    if (fp != nullptr) {
        const bool fragment_layout = fp->target == GL_FRAGMENT_PROGRAM_ARB || fp->target == GL_FRAGMENT_PROGRAM_NV;
        // ignore_sample_qualifier switches off only the sample_inputs test; reading the sample id
        // or position still forces per-sample runs. The target test has to precede the cast, since
        // sample_inputs exists in the fragment record.
        per_sample = (fp->system_values_read & sample_values) != 0 ||
                     (!ignore_sample_qualifier && fragment_layout &&
                      static_cast<const gl_fragment_stage_program *>(fp)->sample_inputs != 0);
    }
    if (per_sample) return samples > 0 ? samples : 1;
    if (ctx->multisample.sample_shading) {
        // Rounds up so that the requested fraction is met: 8 samples at 0.3 give 2.4, hence 3
        // runs. With 0 samples the product is 0 and the result becomes 1.
        const double n = std::ceil(static_cast<double>(samples) * static_cast<double>(ctx->multisample.min_sample_shading));
        return n >= 1.0 ? static_cast<uint32_t>(n) : 1;
    }
    return 1;
}
