// Program rewrites: position-invariant code, the fog option blend, output-read replacement
// and the texture-instruction counts.
#include "vorn/program/prog_rewrite.h"

#include <cstdlib>
#include <cstring>

#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"

namespace {

// Rewrites a stage program's instructions: position code goes in front, a fog blend goes at the
// end, or temporaries replace outputs that are read back; two further functions count texture
// work. The position and fog rewrites fill a new array and swap it into the program last, so an
// early exit leaves the old instructions in place. Matrix and fog values are not baked into the
// code: they become state parameters in the program's list, which _vorn_fetch_state fills with
// current values. New temporaries come from num_temporaries, or from a search for unused registers
// in the output rewrite.
constexpr uint32_t FRAG_RESULT_COLOR = 2;
constexpr uint32_t FRAG_ATTRIB_FOGC = 3;
constexpr uint32_t MAX_OUTPUT_SLOTS = 58;

// Adds one state parameter per matrix row, with r as both first and last row, and returns the list
// indices in rows. A negative index ends the loop with false; rows added before that are not taken
// back here.
bool mvp_rows(gl_stage_program *vp, int32_t modifier, int32_t rows[4]) {
    for (int32_t r = 0; r < 4; ++r) {
        const int32_t tokens[STATE_TOKEN_COUNT] = {STATEVAR_MVP_MATRIX, 0, r, r, modifier};
        rows[r] = _vorn_parameter_list_add_state(vp->parameters, tokens);
        if (rows[r] < 0) return false;
    }
    return true;
}

// Four blank instructions in front of the program's, or null (out of memory recorded).
gl_program_instruction *prepend_four(gl_context_record *ctx, gl_stage_program *vp) {
    // The size covers the old program plus the four records. The tail stays zero-filled until
    // finish_prepend copies the old instructions into it.
    auto *insts = static_cast<gl_program_instruction *>(calloc(vp->num_instructions + 4, sizeof(gl_program_instruction)));
    if (insts == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glProgramString(inserting position_invariant code)");
        return nullptr;
    }
    _vorn_instructions_init(insts, 4);
    return insts;
}

// Completes what prepend_four began: insts becomes the program's array and the old one is
// released. The copy has to come before the free, and both need the old count, so num_instructions
// is raised after them.
void finish_prepend(gl_stage_program *vp, gl_program_instruction *insts) {
    _vorn_instructions_copy(insts + 4, vp->instructions, vp->num_instructions);
    _vorn_instructions_free(vp->instructions, vp->num_instructions);
    vp->instructions = insts;
    vp->num_instructions += 4;
    // Bit 0 stands for slot 0, which both position variants read as input and write as output.
    vp->inputs_read |= 1;
    vp->outputs_written |= 1;
}

// Relies on the order of the opcode enum: whatever lies between OPCODE_TEX and OPCODE_TXP_NV
// counts as a texture instruction.
bool is_texture_opcode(uint32_t op) { return op >= OPCODE_TEX && op <= OPCODE_TXP_NV; }

}  // namespace

void _vorn_insert_mvp_dp4_code(gl_context_record *ctx, gl_stage_program *vp) {
    int32_t rows[4];
    // The rows are looked up before the array is allocated, so a failure at this point has nothing
    // to free.
    if (vp->parameters == nullptr || !mvp_rows(vp, 0, rows)) return;
    gl_program_instruction *insts = prepend_four(ctx, vp);
    if (insts == nullptr) return;
    for (uint32_t r = 0; r < 4; ++r) {
        insts[r].opcode = OPCODE_DP4;
        // Record r writes one component, the dot product of matrix row r and the input position:
        // mask 1 is x for r = 0, mask 8 is w for r = 3.
        prog_set_dst(&insts[r], PROGRAM_OUTPUT, 0, 1u << r);
        insts[r].src[0] = prog_src_reg(PROGRAM_STATE, rows[r]);
        insts[r].src[1] = prog_src_reg(PROGRAM_INPUT, 0);
    }
    finish_prepend(vp, insts);
}

// Rows of the transposed matrix are the columns of the matrix itself, so the result is the sum of
// position.x * column 0 through position.w * column 3.
void _vorn_insert_mvp_mad_code(gl_context_record *ctx, gl_stage_program *vp) {
    int32_t rows[4];
    if (vp->parameters == nullptr || !mvp_rows(vp, STATEVAR_MATRIX_TRANSPOSE, rows)) return;
    gl_program_instruction *insts = prepend_four(ctx, vp);
    if (insts == nullptr) return;
    // Taken after the allocation has succeeded, so a failed call does not use up a temporary
    // number.
    const uint32_t h = vp->num_temporaries++;
    for (uint32_t r = 0; r < 4; ++r) {
        // The chain is h = x * c0, h = y * c1 + h, h = z * c2 + h, output = w * c3 + h. The first
        // step has no sum to add to, hence MUL; the last writes the output directly, so the chain
        // does not read an output back.
        insts[r].opcode = r == 0 ? OPCODE_MUL : OPCODE_MAD;
        prog_set_dst(&insts[r], r == 3 ? PROGRAM_OUTPUT : PROGRAM_TEMP, r == 3 ? 0 : h);
        insts[r].src[0] = prog_src_reg(PROGRAM_INPUT, 0, swizzle_replicate(r));
        insts[r].src[1] = prog_src_reg(PROGRAM_STATE, rows[r]);
        if (r > 0) insts[r].src[2] = prog_src_reg(PROGRAM_TEMP, static_cast<int32_t>(h));
    }
    finish_prepend(vp, insts);
}

void _vorn_insert_mvp_code(gl_context_record *ctx, gl_stage_program *vp) {
    if (ctx->limits.compiler_options[STAGE_VERTEX].mvp_with_dp4)
        _vorn_insert_mvp_dp4_code(ctx, vp);
    else
        _vorn_insert_mvp_mad_code(ctx, vp);
}

void _vorn_append_fog_code(gl_context_record *ctx, gl_stage_program *fp, GLenum fog_mode) {
    if (fog_mode == GL_NONE) {
        _vorn_report_implementation_error(ctx, "_vorn_append_fog_code() called for fragment program with fog_mode == GL_NONE");
        return;
    }
    // A program that does not write the colour result has nothing to fog and is left as it is,
    // without an error.
    if (!(fp->outputs_written & (uint64_t{1} << FRAG_RESULT_COLOR)) || fp->parameters == nullptr) return;
    const uint32_t old = fp->num_instructions;
    auto *insts = static_cast<gl_program_instruction *>(calloc(old + 5, sizeof(gl_program_instruction)));
    if (insts == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glProgramString(inserting fog_option code)");
        return;
    }
    _vorn_instructions_copy(insts, fp->instructions, old);
    // One parameter carries the coefficients of the three modes: x and y for linear, z for GL_EXP,
    // w for GL_EXP2. fetch_internal in prog_statevars.cpp computes them, and the swizzles below
    // must match its layout.
    const int32_t p_tokens[STATE_TOKEN_COUNT] = {STATEVAR_INTERNAL, STATEVAR_FOG_PARAMS_OPTIMIZED, 0, 0, 0};
    const int32_t fc_tokens[STATE_TOKEN_COUNT] = {STATEVAR_FOG_COLOR, 0, 0, 0, 0};
    const int32_t p = _vorn_parameter_list_add_state(fp->parameters, p_tokens);
    const int32_t fc = _vorn_parameter_list_add_state(fp->parameters, fc_tokens);
    if (p < 0 || fc < 0) {
        _vorn_instructions_free(insts, old);
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glProgramString(inserting fog_option code)");
        return;
    }
    // The new temporaries take the numbers just above the program's own: with 5 in use, colour is
    // 5 and factor is 6.
    const uint32_t colour = fp->num_temporaries, factor = colour + 1;
    fp->num_temporaries += 2;
    uint32_t at = 0;
    for (; at < old && insts[at].opcode != OPCODE_END; ++at) {
        // Colour writes are diverted to a temporary so that the blend can read the finished
        // colour, saturated to 0..1 before fog is mixed in.
        if (insts[at].dst.file == PROGRAM_OUTPUT && insts[at].dst.index == FRAG_RESULT_COLOR) {
            insts[at].dst.file = PROGRAM_TEMP;
            insts[at].dst.index = colour;
            insts[at].flags.saturate = 1;
        }
    }
    // The END and what follows it are overwritten by the five new records.
    for (uint32_t k = at; k < old && k < at + 5; ++k) free(insts[k].comment);
    _vorn_instructions_init(insts + at, 5);
    gl_program_instruction *i = insts + at;
    const int32_t f = static_cast<int32_t>(factor);
    const uint32_t xxxx = swizzle_replicate(0);
    // Linear fog: coord * p.x + p.y equals (end - coord) / (end - start). With start below end,
    // saturation pins the factor to 1 in front of start and to 0 beyond end.
    if (fog_mode == GL_LINEAR) {
        i->opcode = OPCODE_MAD;
        prog_set_dst(i, PROGRAM_TEMP, factor, WRITEMASK_X);
        i->src[0] = prog_src_reg(PROGRAM_INPUT, FRAG_ATTRIB_FOGC, xxxx);
        i->src[1] = prog_src_reg(PROGRAM_STATE, p, xxxx);
        i->src[2] = prog_src_reg(PROGRAM_STATE, p, swizzle_replicate(1));
        i->flags.saturate = 1;
        ++i;
    } else {
        i->opcode = OPCODE_MUL;
        prog_set_dst(i, PROGRAM_TEMP, factor, WRITEMASK_X);
        // With p.z = density / ln 2, 2^-(p.z * coord) equals e^-(density * coord). For density 0.5
        // and coordinate 2 the product is about 1.443 and the factor about 0.368.
        i->src[0] = prog_src_reg(PROGRAM_STATE, p, swizzle_replicate(fog_mode == GL_EXP ? 2 : 3));
        i->src[1] = prog_src_reg(PROGRAM_INPUT, FRAG_ATTRIB_FOGC, xxxx);
        ++i;
        if (fog_mode == GL_EXP2) {
            i->opcode = OPCODE_MUL;
            prog_set_dst(i, PROGRAM_TEMP, factor, WRITEMASK_X);
            i->src[0] = prog_src_reg(PROGRAM_TEMP, f, xxxx);
            i->src[1] = prog_src_reg(PROGRAM_TEMP, f, xxxx);
            ++i;
        }
        i->opcode = OPCODE_EX2;
        prog_set_dst(i, PROGRAM_TEMP, factor, WRITEMASK_X);
        // The negation supplies the minus sign of the exponent; saturation caps the factor at 1
        // when the product is negative.
        i->src[0] = prog_src_reg(PROGRAM_TEMP, f, xxxx, NEGATE_XYZW);
        i->flags.saturate = 1;
        ++i;
    }
    // LRP yields factor * colour + (1 - factor) * fog colour, so factor 1 keeps the fragment's
    // colour and 0 gives pure fog. The mask leaves alpha to the MOV that follows.
    i->opcode = OPCODE_LRP;
    prog_set_dst(i, PROGRAM_OUTPUT, FRAG_RESULT_COLOR, WRITEMASK_XYZ);
    i->src[0] = prog_src_reg(PROGRAM_TEMP, f, xxxx);
    i->src[1] = prog_src_reg(PROGRAM_TEMP, static_cast<int32_t>(colour));
    i->src[2] = prog_src_reg(PROGRAM_STATE, fc);
    ++i;
    i->opcode = OPCODE_MOV;
    prog_set_dst(i, PROGRAM_OUTPUT, FRAG_RESULT_COLOR, WRITEMASK_W);
    i->src[0] = prog_src_reg(PROGRAM_TEMP, static_cast<int32_t>(colour));
    ++i;
    i->opcode = OPCODE_END;
    const uint32_t count = static_cast<uint32_t>(i - insts) + 1;
    // Records past the new END (copied after an earlier END) are dropped with their comments.
    for (uint32_t k = at + 5; k < old; ++k) free(insts[k].comment);
    _vorn_instructions_free(fp->instructions, old);
    fp->instructions = insts;
    fp->num_instructions = count;
    fp->inputs_read |= uint64_t{1} << FRAG_ATTRIB_FOGC;
}

// The first pass gives a temporary to each output that some instruction reads; the second renames
// those reads and the writes to the same outputs. Outputs that are not read keep their direct
// writes.
bool _vorn_replace_output_reads(gl_stage_program *prog) {
    uint8_t used[256];
    _vorn_find_used_temporaries(prog, used);
    int32_t map[MAX_OUTPUT_SLOTS];
    for (int32_t &m : map) m = -1;
    int32_t next = 0;
    uint32_t mapped = 0;
    // Find the reads first, so that a failure leaves the program unchanged.
    for (uint32_t i = 0; i < prog->num_instructions; ++i) {
        const gl_program_instruction &inst = prog->instructions[i];
        // An out-of-range opcode is looked up as NOP, so the operand table is not indexed past its
        // end.
        const uint32_t op = inst.opcode < OPCODE_COUNT ? inst.opcode : OPCODE_NOP;
        for (uint32_t s = 0; s < gl_program_opcode_info[op].num_src; ++s) {
            const gl_program_src_reg &r = inst.src[s];
            if (r.file != PROGRAM_OUTPUT || r.index < 0 || r.index >= static_cast<int32_t>(MAX_OUTPUT_SLOTS)) continue;
            if (map[r.index] >= 0) continue;
            // used is not updated here; moving next past the number just handed out is what keeps
            // two outputs from sharing a temporary.
            const int32_t t = _vorn_find_free_register(used, next);
            if (t < 0) return false;
            map[r.index] = t;
            next = t + 1;
            ++mapped;
        }
    }
    if (mapped == 0) return true;
    // Without an END the index stops at num_instructions, and the copies go at the tail.
    uint32_t end = 0;
    while (end < prog->num_instructions && prog->instructions[end].opcode != OPCODE_END) ++end;
    if (!_vorn_insert_instructions(prog, end, mapped)) return false;
    for (uint32_t i = 0; i < prog->num_instructions; ++i) {
        if (i >= end && i < end + mapped) continue;
        gl_program_instruction &inst = prog->instructions[i];
        const uint32_t op = inst.opcode < OPCODE_COUNT ? inst.opcode : OPCODE_NOP;
        for (uint32_t s = 0; s < gl_program_opcode_info[op].num_src; ++s) {
            gl_program_src_reg &r = inst.src[s];
            if (r.file == PROGRAM_OUTPUT && r.index >= 0 && r.index < static_cast<int32_t>(MAX_OUTPUT_SLOTS) &&
                map[r.index] >= 0) {
                r.file = PROGRAM_TEMP;
                r.index = map[r.index];
            }
        }
        // Writes must follow the reads into the temporary, or the renamed reads would miss the
        // stored value.
        if (inst.dst.file == PROGRAM_OUTPUT && inst.dst.index < MAX_OUTPUT_SLOTS && map[inst.dst.index] >= 0) {
            inst.dst.file = PROGRAM_TEMP;
            inst.dst.index = static_cast<uint32_t>(map[inst.dst.index]);
        }
    }
    // The loop fills exactly mapped records in ascending output order. With outputs 0 and 2 mapped
    // to temporaries 4 and 7, it emits output 0 from 4, then output 2 from 7.
    gl_program_instruction *mov = prog->instructions + end;
    for (uint32_t o = 0; o < MAX_OUTPUT_SLOTS; ++o) {
        if (map[o] < 0) continue;
        mov->opcode = OPCODE_MOV;
        prog_set_dst(mov, PROGRAM_OUTPUT, o);
        mov->src[0] = prog_src_reg(PROGRAM_TEMP, map[o]);
        ++mov;
    }
    return true;
}

uint32_t _vorn_count_texture_instructions(const gl_stage_program *prog) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < prog->num_instructions; ++i) n += is_texture_opcode(prog->instructions[i].opcode);
    return n;
}

// Counts phases of dependent fetches. In TEX t0, MUL t1 = t0 * t0, TEX t2 from t1, the second
// fetch reads t1, which was written in the current phase, so the count becomes 2.
uint32_t _vorn_count_texture_indirections(const gl_stage_program *prog) {
    uint8_t written[256] = {}, arithmetic[256] = {};
    uint32_t count = 1;
    auto temp_index = [](uint32_t file, int32_t index) { return file == PROGRAM_TEMP && index >= 0 && index < 256; };
    for (uint32_t i = 0; i < prog->num_instructions; ++i) {
        const gl_program_instruction &inst = prog->instructions[i];
        const uint32_t op = inst.opcode < OPCODE_COUNT ? inst.opcode : OPCODE_NOP;
        const bool dst_temp = temp_index(inst.dst.file, static_cast<int32_t>(inst.dst.index));
        if (is_texture_opcode(op)) {
            const gl_program_src_reg &s0 = inst.src[0];
            const bool reads_written = temp_index(s0.file, s0.index) && written[s0.index];
            // Overwriting a temporary that arithmetic has used in this phase also starts a new
            // one, even when the fetch's coordinate is independent.
            const bool overwrites = op != OPCODE_KIL && dst_temp && arithmetic[inst.dst.index];
            if (reads_written || overwrites) {
                ++count;
                // A new phase forgets earlier writes and uses; the current fetch's own destination
                // is marked again at the end of the loop body.
                std::memset(written, 0, sizeof written);
                std::memset(arithmetic, 0, sizeof arithmetic);
            }
        } else {
            for (uint32_t s = 0; s < gl_program_opcode_info[op].num_src; ++s)
                if (temp_index(inst.src[s].file, inst.src[s].index)) arithmetic[inst.src[s].index] = 1;
            if (dst_temp) arithmetic[inst.dst.index] = 1;
        }
        if (op != OPCODE_KIL && dst_temp) written[inst.dst.index] = 1;
    }
    return count;
}
