// The state shared by the assembly-program scanner, parser and parse driver: declared names,
// parsed instructions, options and the semantic values and locations of grammar symbols.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"

struct gl_context_record;
struct gl_stage_program;
struct gl_program_limits;
struct _vorn_symbol_table;

enum arb_symbol_kind : uint32_t {
    ARB_SYM_ADDRESS = 1,
    ARB_SYM_ATTRIB = 2,
    ARB_SYM_PARAM = 3,
    ARB_SYM_TEMP = 4,
    ARB_SYM_OUTPUT = 5,
};
enum : uint32_t { ARB_SYM_IS_ARRAY = 1, ARB_SYM_INDIRECT = 2, ARB_SYM_MOVED = 4 };

struct arb_symbol {
    arb_symbol *next;  // link of the state's sym_list
    char *name;        // owned
    uint32_t kind;     // arb_symbol_kind
    uint32_t attrib_binding;
    uint32_t output_binding;
    uint32_t param_file;    // gl_program_reg_file
    int32_t param_begin;    // first parameter index, -1 while none
    uint32_t param_swizzle;
    uint32_t param_length;  // number of parameters
    uint32_t temp_index;
    uint32_t flags;  // ARB_SYM_*
};

// A source operand as parsed: the register plus the indexed PARAM array, if any.
struct arb_src_operand {
    gl_program_src_reg base;
    arb_symbol *symbol;
};

struct arb_instruction {
    gl_program_instruction base;
    arb_instruction *next;
    arb_src_operand src[3];
};

// The opcode and flag bits an instruction keyword carries.
struct arb_inst_template {
    uint32_t opcode;
    uint8_t cond_update, cond_dst, saturate, precision;
};

struct arb_swiz_mask {
    uint32_t swizzle;  // four 3-bit selectors
    uint32_t mask;     // x = 1, y = 2, z = 4, w = 8 (negate bits for an extended swizzle)
};

struct arb_ext_swiz_comp {
    uint8_t selector;  // 0..3 x..w, 4 zero, 5 one
    uint8_t rgba_valid, xyzw_valid, negate;
};

struct arb_const_vector {
    uint32_t count;  // 1 or 4
    float data[4];
};

// An array index as written: absolute (rel 0) or an address-register offset.
struct arb_array_member {
    int32_t index;
    uint8_t rel;
};

// The parameters a PARAM initialiser bound: the fields it gives its symbol.
struct arb_param_binding {
    uint32_t file;     // gl_program_reg_file
    int32_t begin;     // first parameter index, -1 while none
    uint32_t swizzle;
    uint32_t length;   // number of parameters
};

struct arb_location {
    int32_t first_line, first_column, last_line, last_column, position;
};

union arb_value {
    char *string;
    arb_symbol *sym;
    int32_t integer;
    float real;
    int32_t state[5];
    arb_swiz_mask swiz_mask;
    arb_ext_swiz_comp ext_swizzle;
    arb_const_vector vector;
    gl_program_dst_reg dst_reg;
    arb_src_operand src_reg;
    arb_array_member member;
    arb_instruction *inst;
    arb_inst_template temp_inst;
    arb_param_binding binding;
};

// arb_program_options bits.
enum : uint32_t {
    ARB_OPT_POSITION_INVARIANT = 1u << 0,
    ARB_OPT_FOG_SHIFT = 1,  // two bits: 1 exp, 2 exp2, 3 linear
    ARB_OPT_FOG_MASK = 3u << 1,
    ARB_OPT_HINT_NICEST = 1u << 3,
    ARB_OPT_HINT_FASTEST = 1u << 4,
    ARB_OPT_DRAW_BUFFERS = 1u << 5,
    ARB_OPT_SHADOW = 1u << 6,
    ARB_OPT_TEX_RECT = 1u << 7,
    ARB_OPT_TEX_ARRAY = 1u << 8,
    ARB_OPT_NV_FRAGMENT = 1u << 9,
    ARB_OPT_ORIGIN_UPPER_LEFT = 1u << 10,
    ARB_OPT_PIXEL_CENTER_INTEGER = 1u << 11,
};
enum : uint32_t { ARB_USES_KILL = 1, ARB_USES_DFDY = 2 };
enum : uint32_t { ARB_MODE_NONE = 0, ARB_MODE_VERTEX = 1, ARB_MODE_FRAGMENT = 2 };

struct arb_parse_state {
    gl_context_record *ctx;
    gl_stage_program *prog;  // the temporary program being built
    const gl_program_limits *limits;
    _vorn_symbol_table *symbols;
    arb_symbol *sym_list;
    void *scanner;
    arb_instruction *inst_head, *inst_tail;
    uint32_t max_texture_coord_units, max_texture_image_units, max_texture_units;
    uint32_t max_clip_planes, max_lights, max_program_matrices, max_draw_buffers;
    int32_t program_state_token;
    uint64_t inputs_bound;
    uint32_t mode;
    uint32_t options;
    uint32_t fragment_usage;
};

// Reports a program error: GL_INVALID_OPERATION "glProgramStringARB(<message>)\n", and the
// context's error position and "line %u, char %u: error: <message>\n" string.
void arb_parse_error(const arb_location *loc, arb_parse_state *state, const char *message);
// The symbol declared under the name (namespace 0, with data), or null.
arb_symbol *arb_find_symbol(arb_parse_state *state, const char *name);
bool arb_parse_vertex_option(arb_parse_state *state, const char *name);
bool arb_parse_fragment_option(arb_parse_state *state, const char *name);
// Sets the template from the text after a three-letter mnemonic; false when it is no valid
// suffix in this program kind.
bool arb_parse_instruction_suffix(const arb_parse_state *state, const char *suffix, arb_inst_template *inst);

// The generated scanner and parser. The scanner gets a private copy of the text; null when
// it cannot be made.
void *arb_lexer_create(arb_parse_state *state, const char *text, uint32_t length);
void arb_lexer_destroy(void *scanner);
int _vorn_program_lexer_lex(arb_value *value, arb_location *loc, void *scanner);
// 0 accepted, 1 stopped after an error, 2 out of memory.
int _vorn_program_parse(arb_parse_state *state);
