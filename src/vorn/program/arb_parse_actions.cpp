// The assembly-program grammar's actions: error reports, instruction nodes, declarations,
// operands and the parameter bindings of PARAM initialisers.
#include "vorn/program/arb_parse_actions.h"

#include <cstdarg>
#include <cstdlib>

#include "glsl/symbol_table.h"
#include "util/bounded_printf.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/stage_program.h"

namespace {

// Generic attribute n sits at input 17 + n and aliases conventional input n.
constexpr uint32_t GENERIC_ATTRIB_BASE = 17;

// Hands the program error to the context as the byte position plus a text that starts with line
// and column. It raises no GL error itself, so each caller chooses its own code.
void set_error_text(arb_parse_state *state, const arb_location *loc, const char *message) {
    gl_context_record *ctx = state->ctx;
    char text[VORN_MAX_MESSAGE];
    const int32_t n = util_bounded_printf(text, sizeof text, "line %u, char %u: error: %s\n",
                                          static_cast<unsigned>(loc->first_line),
                                          static_cast<unsigned>(loc->first_column), message);
    // A negative result means the formatting failed, so an empty string is passed instead of the
    // buffer.
    _vorn_set_program_error(ctx, loc->position, n >= 0 ? text : "");
}

}  // namespace

// Reports twice: the GL error carries the bare message, the program error adds where it happened.
// It does not stop the parse; the caller has to act on the failure.
void arb_parse_error(const arb_location *loc, arb_parse_state *state, const char *message) {
    _vorn_record_error(state->ctx, GL_INVALID_OPERATION, "glProgramStringARB(%s)\n", message);
    set_error_text(state, loc, message);
}

// Formats first and passes the result on as plain text. The message is later inserted through
// "%s", so a percent sign in an identifier is not read as a format.
void arb_parse_errorf(const arb_location *loc, arb_parse_state *state, const char *format, ...) {
    char message[VORN_MAX_MESSAGE];
    va_list args;
    va_start(args, format);
    util_bounded_vprintf(message, sizeof message, format, args);
    va_end(args);
    arb_parse_error(loc, state, message);
}

// Does not go through arb_parse_error, because that would raise GL_INVALID_OPERATION instead of
// GL_OUT_OF_MEMORY.
void arb_parse_out_of_memory(const arb_location *loc, arb_parse_state *state) {
    _vorn_record_error(state->ctx, GL_OUT_OF_MEMORY, "glProgramStringARB(out of memory)");
    set_error_text(state, loc, "out of memory");
}

// Variables and aliases share table scope 0, so this one lookup is also the redeclaration test for
// both. Null means the name is unknown.
arb_symbol *arb_find_symbol(arb_parse_state *state, const char *name) {
    return static_cast<arb_symbol *>(_vorn_symbol_table_find_symbol(state->symbols, 0, name));
}

// Builds a separate node from the template and the operands. A null dst or source becomes a
// PROGRAM_UNDEFINED register, so instructions with fewer operands can pass null. Returns null when
// memory runs out; otherwise the caller owns the node until it is appended or freed.
arb_instruction *arb_copy_instruction(const arb_inst_template *tmpl, const gl_program_dst_reg *dst,
                                      const arb_src_operand *src0, const arb_src_operand *src1,
                                      const arb_src_operand *src2) {
    auto *node = static_cast<arb_instruction *>(calloc(1, sizeof(arb_instruction)));
    if (node == nullptr) return nullptr;
    _vorn_instructions_init(&node->base, 1);
    node->base.opcode = tmpl->opcode;
    node->base.flags.cond_update = tmpl->cond_update;
    node->base.flags.cond_dst = tmpl->cond_dst;
    node->base.flags.saturate = tmpl->saturate;
    node->base.flags.precision = tmpl->precision;
    node->base.dst = dst != nullptr ? *dst : arb_dst_reg(PROGRAM_UNDEFINED, 0);
    const arb_src_operand *srcs[3] = {src0, src1, src2};
    for (uint32_t i = 0; i < 3; ++i) {
        if (srcs[i] == nullptr) {
            node->src[i].base = prog_src_reg(PROGRAM_UNDEFINED, 0);
        } else {
            node->src[i] = *srcs[i];
        }
        // Each operand is held twice, in full in node->src and as the plain register in base.src.
        // Code that changes one later must change the other too.
        node->base.src[i] = node->src[i].base;
    }
    return node;
}

void arb_free_instruction(arb_instruction *inst) { free(inst); }

// Links the node at the tail, which keeps program order. inst->next must be null, as it is in a
// node fresh from arb_copy_instruction, since it is not reset here.
void arb_append_instruction(arb_parse_state *state, arb_instruction *inst) {
    if (state->inst_tail != nullptr)
        state->inst_tail->next = inst;
    else
        state->inst_head = inst;
    state->inst_tail = inst;
    state->prog->num_instructions++;
}

// Records the texture unit and target in the instruction and checks them against earlier uses in
// the program. A unit may be used repeatedly, but only with one target and one shadow setting;
// otherwise the result is false. No error is reported here, so the caller must do it.
bool arb_set_texture(arb_parse_state *state, arb_instruction *inst, int32_t unit, int32_t target) {
    gl_stage_program *prog = state->prog;
    const uint32_t index = static_cast<uint32_t>(target & 0xF);
    const bool shadow = (target & ARB_TEX_SHADOW) != 0;
    const uint32_t u = static_cast<uint32_t>(unit);
    // The unsigned value makes a negative unit fail too. The test must come before the array
    // accesses and shifts that use u.
    if (u >= VORN_MAX_SAMPLERS) return false;
    inst->base.flags.tex_unit = u;
    inst->base.flags.tex_target = index;
    inst->base.flags.tex_shadow = shadow ? 1 : 0;
    const uint32_t mask = 1u << index;
    const uint32_t used = prog->textures_used[u];
    const bool unit_shadow = (prog->shadow_samplers >> u) & 1;
    // An unused unit accepts anything. With target index 1 the mask is 2; a later use of that unit
    // with index 3 has mask 8 and is refused. The program's own records are updated only after
    // this test, although the instruction's flags are already set.
    if (used != 0 && (used != mask || unit_shadow != shadow)) return false;
    prog->textures_used[u] |= mask;
    if (shadow) prog->shadow_samplers |= 1u << u;
    return true;
}

gl_program_dst_reg arb_dst_reg(uint32_t file, uint32_t index) {
    gl_program_dst_reg d{};
    d.file = file;
    d.index = index;
    d.write_mask = WRITEMASK_XYZW;
    d.cond_mask = COND_TR;
    d.cond_swizzle = SWIZZLE_NOOP;
    return d;
}

// Applies t to the result of s, so t picks among the components that s produced. With s = (y, z,
// w, x) and t = (w, 0, x, x) the result is (x, 0, y, y). The order of the arguments matters.
uint32_t arb_compose_swizzle(uint32_t s, uint32_t t) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t sel = swizzle_selector(t, i);
        // Constant selectors in t pass straight through; masking them with 3 would turn them into
        // a component of s.
        const uint32_t v = sel == SWIZZLE_ZERO || sel == SWIZZLE_ONE ? sel : swizzle_selector(s, sel & 3);
        // Each selector takes three bits, with component i starting at bit 3 * i.
        out |= v << (3 * i);
    }
    return out;
}

bool arb_ext_swizzle_selector(const char *name, arb_ext_swiz_comp *out) {
    *out = arb_ext_swiz_comp{};
    // Accepts exactly one character. The empty test comes first so that name[1] is not read past
    // the end of an empty string.
    if (name[0] == '\0' || name[1] != '\0') return false;
    static constexpr char xyzw[] = "xyzw", rgba[] = "rgba";
    for (uint8_t i = 0; i < 4; ++i) {
        // The two letter sets share no letter, so their order does not matter. The second and
        // third fields tell which set was used: "z" gives {2, 0, 1, 0} and "b" gives {2, 1, 0, 0},
        // which lets a caller detect a mix.
        if (name[0] == xyzw[i]) {
            *out = arb_ext_swiz_comp{i, 0, 1, 0};
            return true;
        }
        if (name[0] == rgba[i]) {
            *out = arb_ext_swiz_comp{i, 1, 0, 0};
            return true;
        }
    }
    return false;
}

// The match is exact and case-sensitive. No listed code is 0, so 0 can stand for an unknown name.
int32_t arb_condition_code(const char *name) {
    static constexpr struct {
        char text[3];
        int32_t code;
    } codes[] = {{"GT", 1}, {"EQ", 2}, {"LT", 3}, {"GE", 5}, {"LE", 6}, {"NE", 7}, {"TR", 8}, {"FL", 9}};
    for (const auto &c : codes)
        if (std::strcmp(name, c.text) == 0) return c.code;
    return 0;
}

// Marks an input as read and returns false when a generic attribute and the conventional input it
// aliases are both in use. The bit stays set even then.
bool arb_read_input(arb_parse_state *state, uint32_t input) {
    // A shift by 64 or more is undefined, so larger inputs are not recorded.
    if (input < 64) state->prog->inputs_read |= uint64_t{1} << input;
    const uint64_t m = state->inputs_bound | state->prog->inputs_read;
    const uint64_t generic = m >> GENERIC_ATTRIB_BASE;
    const uint64_t conventional = m & ((uint64_t{1} << GENERIC_ATTRIB_BASE) - 1);
    // Both halves are lined up at bit 0. Inputs 2 and 19 give generic bit 2 (19 - 17) and
    // conventional bit 2, so they clash; inputs 3 and 19 do not.
    return (generic & conventional) == 0;
}

// Takes ownership of name, which must come from malloc: every failure path frees it, and on
// success the symbol keeps it. Each failure has already been reported when null is returned.
arb_symbol *arb_declare_variable(arb_parse_state *state, char *name, uint32_t kind, const arb_location *loc) {
    if (arb_find_symbol(state, name) != nullptr) {
        arb_parse_error(loc, state, "redeclared identifier");
        free(name);
        return nullptr;
    }
    auto *sym = static_cast<arb_symbol *>(calloc(1, sizeof(arb_symbol)));
    if (sym == nullptr) {
        arb_parse_out_of_memory(loc, state);
        free(name);
        return nullptr;
    }
    sym->kind = kind;
    sym->name = name;
    // -1 marks a symbol that has no parameters bound yet, as index 0 is a valid one.
    sym->param_begin = -1;
    gl_stage_program *prog = state->prog;
    const char *limit_error = nullptr;
    if (kind == ARB_SYM_ADDRESS) {
        if (static_cast<int32_t>(prog->num_address_regs) >= state->limits->max_address_regs)
            limit_error = "too many address registers declared";
        else
            prog->num_address_regs++;
    } else if (kind == ARB_SYM_TEMP) {
        if (static_cast<int32_t>(prog->num_temporaries) >= state->limits->max_temps) {
            limit_error = "too many temporaries declared";
        } else {
            // The old count becomes the register number, so the first temporary is 0.
            sym->temp_index = prog->num_temporaries++;
        }
    }
    // When a limit was hit, the symbol is never offered to the table, so it can be freed below
    // without leaving a table entry behind.
    if (limit_error != nullptr || _vorn_symbol_table_add_symbol(state->symbols, 0, name, sym) != 0) {
        if (limit_error != nullptr)
            arb_parse_error(loc, state, limit_error);
        else
            arb_parse_out_of_memory(loc, state);
        free(name);
        free(sym);
        return nullptr;
    }
    // The list links every declared symbol, newest first, apart from the table that finds them by
    // name.
    sym->next = state->sym_list;
    state->sym_list = sym;
    return sym;
}

// Adds a second name for an existing symbol rather than a new symbol, so both names lead to the
// same record. name is not freed here, on success or on failure.
bool arb_declare_alias(arb_parse_state *state, const char *name, arb_symbol *target,
                       const arb_location *name_loc, const arb_location *target_loc) {
    if (arb_find_symbol(state, name) != nullptr) {
        arb_parse_errorf(name_loc, state, "redeclared identifier: %s", name);
        return false;
    }
    // A null target means that the lookup of the aliased name failed; the error is placed at that
    // name, not at the new one.
    if (target == nullptr) {
        arb_parse_error(target_loc, state, "undefined variable binding in ALIAS statement");
        return false;
    }
    if (_vorn_symbol_table_add_symbol(state->symbols, 0, name, target) != 0) {
        arb_parse_out_of_memory(name_loc, state);
        return false;
    }
    return true;
}

namespace {

// Appends one state parameter; its index, or -1.
int32_t add_state_param(gl_param_list *list, const int32_t tokens[5]) {
    char *name = _vorn_program_state_string(tokens);
    const int32_t index = _vorn_parameter_list_add(list, PROGRAM_STATE, name, 4, GL_NONE, nullptr, tokens);
    // The state string is freed whether or not the entry was added.
    free(name);
    // The flags are merged only for an entry that was really added.
    if (index >= 0) list->state_flags |= make_state_flags(tokens);
    return index;
}

void begin_param_symbol(arb_param_binding *sym, uint32_t file) { *sym = arb_param_binding{file, -1, SWIZZLE_NOOP, 0}; }

// The first index fixes the start and later ones only raise the length. The binding can thus
// describe just a consecutive run, so its entries must be appended one after another.
void note_param(arb_param_binding *sym, int32_t index) {
    if (sym->begin < 0) sym->begin = index;
    sym->length++;
}

}  // namespace

// Binds one state item or a run of matrix rows, where tokens[2] and tokens[3] are the first and
// last row. On failure, rows already appended stay in the list; the caller only learns that the
// binding did not succeed.
bool arb_symbol_from_state(arb_parse_state *state, arb_param_binding *sym, const int32_t tokens[5]) {
    begin_param_symbol(sym, PROGRAM_STATE);
    gl_param_list *list = state->prog->parameters;
    const bool matrix = tokens[0] >= STATEVAR_MODELVIEW_MATRIX && tokens[0] <= STATEVAR_PROGRAM_MATRIX;
    if (matrix && tokens[2] != tokens[3]) {
        // Each row becomes its own parameter with first and last row equal. Rows 0 to 3 appended
        // from index 5 give begin 5 and length 4.
        for (int32_t row = tokens[2]; row <= tokens[3]; ++row) {
            const int32_t one[5] = {tokens[0], tokens[1], row, row, tokens[4]};
            const int32_t index = add_state_param(list, one);
            if (index < 0 || !arb_index_fits(index)) return false;
            note_param(sym, index);
        }
        return true;
    }
    const int32_t index = add_state_param(list, tokens);
    if (index < 0 || !arb_index_fits(index)) return false;
    note_param(sym, index);
    return true;
}

// Expands the range in tokens[2] to tokens[3], both inclusive, into one entry per parameter: 3 to
// 5 gives three entries. A single parameter is simply a range of one.
bool arb_symbol_from_program_param(arb_parse_state *state, arb_param_binding *sym, const int32_t tokens[5]) {
    begin_param_symbol(sym, PROGRAM_STATE);
    gl_param_list *list = state->prog->parameters;
    for (int32_t i = tokens[2]; i <= tokens[3]; ++i) {
        const int32_t one[5] = {tokens[0], tokens[1], i, i, 0};
        const int32_t index = add_state_param(list, one);
        if (index < 0 || !arb_index_fits(index)) return false;
        note_param(sym, index);
    }
    return true;
}

// Binds a literal vector as one constant entry. Without allow_swizzle the list gets nowhere to
// return a swizzle, so the binding keeps SWIZZLE_NOOP; with it, users of the binding must apply
// sym->swizzle.
bool arb_symbol_from_const(arb_parse_state *state, arb_param_binding *sym, const arb_const_vector *vec,
                           bool allow_swizzle) {
    begin_param_symbol(sym, PROGRAM_CONST);
    uint32_t swizzle = SWIZZLE_NOOP;
    const int32_t index = _vorn_parameter_list_add_constant(state->prog->parameters, vec->data, vec->count,
                                                            GL_NONE, allow_swizzle ? &swizzle : nullptr);
    if (index < 0 || !arb_index_fits(index)) return false;
    sym->begin = index;
    sym->length = 1;
    sym->swizzle = allow_swizzle ? swizzle : SWIZZLE_NOOP;
    return true;
}
