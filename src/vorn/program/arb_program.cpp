// Assembly program front ends: the parse driver, the program options, the parameter rebuild
// and the copy of an accepted program into the bound one.
#include "vorn/program/arb_program.h"

#include <cstdlib>
#include <cstring>

#include "glsl/symbol_table.h"
#include "util/debug_options.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/arb_parse_actions.h"
#include "vorn/program/prog_optimize.h"
#include "vorn/program/prog_rewrite.h"

// The suffix is consumed left to right: precision letter, then C, then _SAT. With the NV option
// on, "HC_SAT" gives precision 2, cond_update 1 and saturate 1, while "CH" fails because the H is
// left over. The opcode is not touched, and the other fields are overwritten even when the result
// is false.
bool arb_parse_instruction_suffix(const arb_parse_state *state, const char *suffix, arb_inst_template *inst) {
    inst->cond_update = inst->cond_dst = inst->saturate = 0;
    inst->precision = 1;
    const char *p = suffix;
    if (state->options & ARB_OPT_NV_FRAGMENT) {
        if (*p == 'H') {
            inst->precision = 2;
            ++p;
        } else if (*p == 'R') {
            // R selects precision 1, the default set above, so it only has to be consumed.
            ++p;
        } else if (*p == 'X') {
            inst->precision = 4;
            ++p;
        }
        if (*p == 'C') {
            inst->cond_update = 1;
            ++p;
        }
    }
    // Outside fragment programs _SAT is not looked at, so whatever text remains here makes the
    // suffix invalid.
    if (state->mode != ARB_MODE_FRAGMENT) return *p == '\0';
    if (std::strcmp(p, "_SAT") == 0) {
        inst->saturate = 1;
        p += 4;
    }
    return *p == '\0';
}

bool arb_parse_vertex_option(arb_parse_state *state, const char *name) {
    if (std::strcmp(name, "ARB_position_invariant") != 0) return false;
    state->options |= ARB_OPT_POSITION_INVARIANT;
    return true;
}

// Options accumulate in state->options over repeated calls. Naming the same option twice is
// accepted; false means an unknown name, an extension the context lacks, or a conflict with an
// option already set.
bool arb_parse_fragment_option(arb_parse_state *state, const char *name) {
    const gl_extensions &ext = state->ctx->extensions;
    uint32_t &o = state->options;
    if (std::strncmp(name, "ARB_", 4) == 0) {
        const char *rest = name + 4;
        static constexpr const char *fog_modes[] = {"fog_exp", "fog_exp2", "fog_linear"};
        for (uint32_t mode = 1; mode <= 3; ++mode) {
            if (std::strcmp(rest, fog_modes[mode - 1]) != 0) continue;
            const uint32_t old = (o & ARB_OPT_FOG_MASK) >> ARB_OPT_FOG_SHIFT;
            // Only one fog mode can hold. After fog_exp a second fog_exp returns true, but
            // fog_linear returns false and leaves mode 1 in place.
            if (old != 0) return old == mode;
            // The mode number is stored as a two-bit field, not as separate flags: fog_linear is
            // mode 3, stored as 3 << 1 = 6.
            o |= mode << ARB_OPT_FOG_SHIFT;
            return true;
        }
        if (std::strcmp(rest, "precision_hint_nicest") == 0) {
            if (o & ARB_OPT_HINT_FASTEST) return false;
            o |= ARB_OPT_HINT_NICEST;
            return true;
        }
        if (std::strcmp(rest, "precision_hint_fastest") == 0) {
            if (o & ARB_OPT_HINT_NICEST) return false;
            o |= ARB_OPT_HINT_FASTEST;
            return true;
        }
        if (std::strcmp(rest, "draw_buffers") == 0) {
            o |= ARB_OPT_DRAW_BUFFERS;
            return true;
        }
        if (std::strcmp(rest, "fragment_program_shadow") == 0) {
            if (!ext.ARB_fragment_program_shadow) return false;
            o |= ARB_OPT_SHADOW;
            return true;
        }
        if (std::strcmp(rest, "fragment_coord_origin_upper_left") == 0 ||
            std::strcmp(rest, "fragment_coord_pixel_center_integer") == 0) {
            if (!ext.ARB_fragment_coord_conventions) return false;
            // Both names share the 15 characters "fragment_coord_", so the character at index 15
            // tells them apart: 'o' for origin, 'p' for pixel.
            o |= rest[15] == 'o' ? ARB_OPT_ORIGIN_UPPER_LEFT : ARB_OPT_PIXEL_CENTER_INTEGER;
            return true;
        }
        return false;
    }
    if (std::strcmp(name, "ATI_draw_buffers") == 0) {
        o |= ARB_OPT_DRAW_BUFFERS;
        return true;
    }
    if (std::strcmp(name, "NV_fragment_program") == 0 && ext.NV_fragment_program_option) {
        o |= ARB_OPT_NV_FRAGMENT;
        return true;
    }
    return false;
}

namespace {

// Composes the swizzle the list returned for a re-added constant into an operand's swizzle.
uint32_t remap_swizzle(uint32_t operand, uint32_t placed) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        // Selectors up to W are looked up in placed; the zero and one selectors pass through
        // unchanged. If a scalar was placed in z (placed is zzzz), an operand swizzle of x, y,
        // zero, one becomes z, z, zero, one.
        const uint32_t sel = swizzle_selector(operand, i);
        out |= (sel <= SWIZZLE_W ? swizzle_selector(placed, sel) : sel) << (3 * i);
    }
    return out;
}

// Compares the whole token array bytewise, so tokens must point to as many ints as an entry holds,
// with unused trailing ones set alike on both sides.
bool same_tokens(const gl_param_entry &a, const int32_t *tokens) {
    return std::memcmp(a.state_tokens, tokens, sizeof a.state_tokens) == 0;
}

// Copies a relatively addressed array into the new list as one run.
bool move_array(const gl_param_list *old, gl_param_list *list, arb_symbol *sym) {
    // The run starts at the current end of the new list. Nothing else may be added until the loop
    // finishes, because relative addressing needs the elements to be adjacent.
    const int32_t begin = static_cast<int32_t>(list->count);
    for (uint32_t j = 0; j < sym->param_length; ++j) {
        const uint32_t k = static_cast<uint32_t>(sym->param_begin) + j;
        // This also catches a symbol that has no parameters bound: a param_begin of -1 becomes the
        // largest unsigned value and fails the bound.
        if (k >= old->count) return false;
        const gl_param_entry &e = old->entries[k];
        if (e.file == PROGRAM_STATE) {
            // The scan covers elements this same loop has already added, so a state element
            // repeated within one array is refused too. Constants are not searched for.
            for (uint32_t n = 0; n < list->count; ++n)
                if (list->entries[n].file == PROGRAM_STATE && same_tokens(list->entries[n], e.state_tokens))
                    return false;
        }
        const int32_t index = _vorn_parameter_list_add(list, e.file, e.name, 4, e.data_type,
                                                       e.file == PROGRAM_CONST ? old->values[k] : nullptr,
                                                       e.file == PROGRAM_STATE ? e.state_tokens : nullptr);
        if (index < 0) return false;
    }
    // From here param_begin refers to the new list, no longer the old one. The flag stops a later
    // operand on the same array from moving it again with an index that is now wrong.
    sym->param_begin = begin;
    sym->flags |= ARB_SYM_MOVED;
    return true;
}

// Builds a list of only the parameters the instructions read; false when a state element sits
// in two relatively addressed arrays or the list cannot grow.
bool arb_rebuild_parameters(arb_parse_state *state) {
    gl_stage_program *prog = state->prog;
    gl_param_list *old = prog->parameters;
    gl_param_list *list = _vorn_parameter_list_create(old->count);
    if (list == nullptr) return false;
    bool ok = true;
    // Arrays go first. move_array refuses a state element that is already in the new list, so
    // placing the directly read operands earlier would make an array that shares one of them fail.
    for (arb_instruction *inst = state->inst_head; ok && inst != nullptr; inst = inst->next) {
        for (uint32_t i = 0; ok && i < 3; ++i) {
            arb_src_operand &op = inst->src[i];
            if (!op.base.rel_addr || op.symbol == nullptr) continue;
            if (!(op.symbol->flags & ARB_SYM_MOVED)) ok = move_array(old, list, op.symbol);
            if (!ok) break;
            inst->base.src[i] = op.base;
            // The operand keeps its offset as written and only the instruction's copy gets the
            // sum, so each use of the array starts from the plain offset. Offset 3 into an array
            // moved to 5 gives 8.
            const int32_t index = op.base.index + op.symbol->param_begin;
            // The range is symmetric, unlike arb_index_fits, because the offset may be negative
            // and the address register is still to be added when the program runs.
            ok = index > -4096 && index < 4096;
            inst->base.src[i].index = index;
        }
    }
    for (arb_instruction *inst = state->inst_head; ok && inst != nullptr; inst = inst->next) {
        for (uint32_t i = 0; ok && i < 3; ++i) {
            arb_src_operand &op = inst->src[i];
            // Relative operands were settled in the first pass; their index is an offset into an
            // array, not a position in the old list.
            if (op.base.rel_addr) continue;
            const uint32_t file = op.base.file;
            // Other register files do not index the parameter list, so those sources keep what the
            // parser stored in the instruction.
            if (file != PROGRAM_STATE && file != PROGRAM_CONST && file != PROGRAM_UNIFORM) continue;
            if (op.base.index < 0 || static_cast<uint32_t>(op.base.index) >= old->count) {
                ok = false;
                break;
            }
            const uint32_t k = static_cast<uint32_t>(op.base.index);
            const gl_param_entry &e = old->entries[k];
            int32_t index = -1;
            // Stays the identity unless a constant is added, so state operands keep their swizzle.
            // A constant may land in other components of an entry, and the operand must then read
            // those.
            uint32_t placed = SWIZZLE_NOOP;
            if (e.file == PROGRAM_STATE)
                index = _vorn_parameter_list_add_state(list, e.state_tokens);
            else if (e.file == PROGRAM_CONST)
                index = _vorn_parameter_list_add_constant(list, old->values[k], e.size, e.data_type, &placed);
            else
                index = op.base.index;
            if (index < 0 || !arb_index_fits(index)) {
                ok = false;
                break;
            }
            // The file is taken from the list entry, so the operand ends up agreeing with the kind
            // of parameter it really reads.
            op.base.file = e.file;
            op.base.index = index;
            op.base.swizzle = remap_swizzle(op.base.swizzle, placed);
            inst->base.src[i] = op.base;
        }
    }
    // The program keeps its old list, but operands and symbols may already hold new indices, so a
    // failed rebuild cannot be tried again on the same state.
    if (!ok) {
        _vorn_parameter_list_free(list);
        return false;
    }
    list->state_flags = old->state_flags;
    _vorn_parameter_list_free(old);
    prog->parameters = list;
    return true;
}

// Must run after the instruction array is built: the nodes are its source, and their operands
// point at the symbols freed here. The program's own text, parameters and instruction array are
// left alone.
void free_parse_records(arb_parse_state *state) {
    for (arb_instruction *inst = state->inst_head; inst != nullptr;) {
        arb_instruction *next = inst->next;
        free(inst);
        inst = next;
    }
    state->inst_head = state->inst_tail = nullptr;
    for (arb_symbol *sym = state->sym_list; sym != nullptr;) {
        arb_symbol *next = sym->next;
        free(sym->name);
        free(sym);
        sym = next;
    }
    state->sym_list = nullptr;
    if (state->symbols != nullptr) _vorn_symbol_table_destroy(state->symbols);
    state->symbols = nullptr;
}

uint32_t popcount64(uint64_t v) { return static_cast<uint32_t>(__builtin_popcountll(v)); }

// Builds the instruction array: the parsed instructions and a final END.
bool build_instructions(arb_parse_state *state) {
    gl_stage_program *prog = state->prog;
    // num_instructions must equal the length of the parsed list, since the copy loop below has no
    // bound of its own. Three parsed instructions give four slots, END at index 3 and a final
    // count of 4.
    const uint32_t count = prog->num_instructions + 1;
    auto *insts = static_cast<gl_program_instruction *>(calloc(count, sizeof(gl_program_instruction)));
    if (insts == nullptr) return false;
    uint32_t i = 0;
    for (arb_instruction *inst = state->inst_head; inst != nullptr; inst = inst->next) insts[i++] = inst->base;
    _vorn_instructions_init(&insts[i], 1);
    insts[i].opcode = OPCODE_END;
    prog->instructions = insts;
    prog->num_instructions = i + 1;
    return true;
}

// A plain substring test: "nopt" is found anywhere in the option's value, also inside a longer
// word. An unset option counts as no flags.
bool glsl_flag_set(const char *word) {
    const char *flags = debug_get_option("VORN_GLSL", nullptr);
    return flags != nullptr && std::strstr(flags, word) != nullptr;
}

}  // namespace

// Releases what the record owns, not the record itself, which the callers here keep on the stack.
// The pointers are cleared so that none is left dangling.
void _vorn_arb_free_temporary_program(gl_stage_program *prog) {
    free(prog->string);
    prog->string = nullptr;
    _vorn_instructions_free(prog->instructions, prog->num_instructions);
    prog->instructions = nullptr;
    if (prog->parameters != nullptr) _vorn_parameter_list_free(prog->parameters);
    prog->parameters = nullptr;
}

// Expects state->prog to be set and everything else in the state to be zero. On false, the text
// and parameter list may still hang on the program, and the caller has to free them.
bool _vorn_arb_program_parse(gl_context_record *ctx, GLenum target, const char *text, uint32_t length,
                             arb_parse_state *state) {
    gl_stage_program *prog = state->prog;
    state->ctx = ctx;
    prog->target = target;
    prog->parameters = _vorn_parameter_list_create(0);
    // Widening before the addition keeps the largest 32-bit length from wrapping to a zero-byte
    // allocation.
    prog->string = static_cast<char *>(malloc(size_t{length} + 1));
    // The table is created only when both earlier allocations succeeded, so the single null test
    // below covers all three.
    state->symbols = prog->parameters != nullptr && prog->string != nullptr ? _vorn_symbol_table_create() : nullptr;
    if (state->symbols == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glProgramStringARB");
        return false;
    }
    std::memcpy(prog->string, text, length);
    prog->string[length] = '\0';

    const bool vertex = target == GL_VERTEX_PROGRAM_ARB;
    const gl_limits &lim = ctx->limits;
    state->limits = &lim.program[vertex ? STAGE_VERTEX : STAGE_FRAGMENT];
    state->max_texture_coord_units = static_cast<uint32_t>(lim.max_texture_coord_units);
    // The image unit limit comes from the fragment stage for vertex programs as well.
    state->max_texture_image_units = static_cast<uint32_t>(lim.program[STAGE_FRAGMENT].max_texture_image_units);
    state->max_texture_units = static_cast<uint32_t>(lim.max_texture_units);
    state->max_clip_planes = static_cast<uint32_t>(lim.max_clip_planes);
    state->max_lights = static_cast<uint32_t>(lim.max_lights);
    state->max_program_matrices = static_cast<uint32_t>(lim.max_program_matrices);
    state->max_draw_buffers = static_cast<uint32_t>(lim.max_draw_buffers);
    state->program_state_token = vertex ? STATEVAR_VERTEX_PROGRAM : STATEVAR_FRAGMENT_PROGRAM;

    // Position -1 means no error. It must be set before the scanner is created, because failures
    // from there on are detected by this value having changed, not by the parser's return value.
    _vorn_set_program_error(ctx, -1, "");

    state->scanner = arb_lexer_create(state, text, length);
    if (state->scanner == nullptr) {
        const arb_location start{1, 1, 1, 1, 0};
        arb_parse_out_of_memory(&start, state);
    } else {
        _vorn_program_parse(state);
        arb_lexer_destroy(state->scanner);
        state->scanner = nullptr;
    }

    bool ok = false;
    if (ctx->program.error_position == -1) {
        // The rebuild has to come before build_instructions, which copies the instruction bases
        // that the rebuild patches.
        if (!arb_rebuild_parameters(state)) {
            const arb_location end{0, 0, 0, 0, static_cast<int32_t>(length)};
            arb_parse_error(&end, state, "invalid PARAM usage");
        } else if (!build_instructions(state)) {
            // Reported, unlike a silent failure: the program would otherwise look accepted.
            const arb_location end{0, 0, 0, 0, static_cast<int32_t>(length)};
            arb_parse_out_of_memory(&end, state);
        } else {
            // Counted after the rebuild, so parameters that were dropped are not included. The
            // instruction count copied below includes END.
            prog->num_parameters = prog->parameters->count;
            prog->num_attributes = popcount64(prog->inputs_read);
            prog->num_native_instructions = prog->num_instructions;
            prog->num_native_temporaries = prog->num_temporaries;
            prog->num_native_parameters = prog->num_parameters;
            prog->num_native_attributes = prog->num_attributes;
            prog->num_native_address_regs = prog->num_address_regs;
            ok = true;
        }
    }
    // Without an instruction array the parsed count would describe memory that does not exist, and
    // the cleanup passes both to the instruction free.
    if (!ok && prog->instructions == nullptr) prog->num_instructions = 0;
    free_parse_records(state);
    return ok;
}

namespace {

// What both front ends copy into the bound program; the old text, instructions and
// parameters are freed.
void copy_common(gl_stage_program *dst, gl_stage_program *src) {
    free(dst->string);
    dst->string = src->string;
    src->string = nullptr;
    // Needs the old instruction count, so it has to run before num_instructions is overwritten
    // below.
    _vorn_instructions_free(dst->instructions, dst->num_instructions);
    dst->instructions = src->instructions;
    src->instructions = nullptr;
    if (dst->parameters != nullptr) _vorn_parameter_list_free(dst->parameters);
    dst->parameters = src->parameters;
    src->parameters = nullptr;
    dst->num_instructions = src->num_instructions;
    dst->num_temporaries = src->num_temporaries;
    dst->num_parameters = src->num_parameters;
    dst->num_attributes = src->num_attributes;
    dst->num_address_regs = src->num_address_regs;
    dst->num_native_instructions = src->num_native_instructions;
    dst->num_native_temporaries = src->num_native_temporaries;
    dst->num_native_parameters = src->num_native_parameters;
    dst->num_native_attributes = src->num_native_attributes;
    dst->num_native_address_regs = src->num_native_address_regs;
    dst->inputs_read = src->inputs_read;
    dst->outputs_written = src->outputs_written;
    dst->indirect_register_files = src->indirect_register_files;
}

// Parses into the zero-filled temporary record; false, with the record's allocations freed,
// when the text is refused.
bool parse_temporary(gl_context_record *ctx, GLenum target, const GLvoid *text, GLsizei length,
                     gl_stage_program *temp, arb_parse_state *state) {
    state->prog = temp;
    if (_vorn_arb_program_parse(ctx, target, static_cast<const char *>(text), static_cast<uint32_t>(length), state))
        return true;
    _vorn_arb_free_temporary_program(temp);
    return false;
}

}  // namespace

// The bound program changes only after the text is accepted; a refused text leaves its previous
// contents in place. It must really be a vertex record, since the downcast is unchecked.
void _vorn_arb_vertex_program_from_string(gl_context_record *ctx, GLenum target, const GLvoid *text,
                                          GLsizei length, gl_stage_program *program) {
    gl_vertex_stage_program temp{};
    arb_parse_state state{};
    if (!parse_temporary(ctx, target, text, length, &temp, &state)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glProgramString(bad program)");
        return;
    }
    // Runs on the temporary, before the copy, so the bound program receives the instructions and
    // counts as the optimizer leaves them.
    if (!glsl_flag_set("nopt")) _vorn_optimize_program(&temp);
    copy_common(program, &temp);
    static_cast<gl_vertex_stage_program *>(program)->is_position_invariant =
        (state.options & ARB_OPT_POSITION_INVARIANT) ? 1 : 0;
}

void _vorn_arb_fragment_program_from_string(gl_context_record *ctx, GLenum target, const GLvoid *text,
                                            GLsizei length, gl_stage_program *program) {
    gl_fragment_stage_program temp{};
    arb_parse_state state{};
    // No further error is recorded here, unlike in the vertex front end; the parse has already
    // reported the cause.
    if (!parse_temporary(ctx, target, text, length, &temp, &state)) return;
    copy_common(program, &temp);
    program->num_alu_instructions = program->num_native_alu_instructions = temp.num_alu_instructions;
    program->num_tex_instructions = program->num_native_tex_instructions = temp.num_tex_instructions;
    program->num_tex_indirections = program->num_native_tex_indirections = temp.num_tex_indirections;
    // Rebuilt from zero so that bits of the previous program do not survive. Units 0 and 2 in use
    // give 1 | 4 = 5.
    program->samplers_used = 0;
    for (uint32_t u = 0; u < VORN_MAX_SAMPLERS; ++u) {
        program->textures_used[u] = temp.textures_used[u];
        if (temp.textures_used[u] != 0) program->samplers_used |= 1u << u;
    }
    program->shadow_samplers = temp.shadow_samplers;
    auto *fp = static_cast<gl_fragment_stage_program *>(program);
    fp->origin_upper_left = (state.options & ARB_OPT_ORIGIN_UPPER_LEFT) ? 1 : 0;
    fp->pixel_center_integer = (state.options & ARB_OPT_PIXEL_CENTER_INTEGER) ? 1 : 0;
    fp->uses_kill = (state.fragment_usage & ARB_USES_KILL) ? 1 : 0;
    fp->uses_dfdy = (state.fragment_usage & ARB_USES_DFDY) ? 1 : 0;
    // Indexed by the two-bit fog option, so fog_exp2 (2) picks GL_EXP2. The first entry only fills
    // slot 0, which the test below skips.
    static constexpr GLenum fog_modes[] = {GL_NONE, GL_EXP, GL_EXP2, GL_LINEAR};
    const uint32_t fog = (state.options & ARB_OPT_FOG_MASK) >> ARB_OPT_FOG_SHIFT;
    // Works on the bound program, so it has to follow copy_common, which would otherwise replace
    // the instructions it extends.
    if (fog != 0) _vorn_append_fog_code(ctx, program, fog_modes[fog]);
}
