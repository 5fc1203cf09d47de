// ATI fragment shaders: the shader record with its per-pass setup and arithmetic tables, and
// the shared default shader.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;

constexpr uint32_t ATI_MAX_PASSES = 2;
constexpr uint32_t ATI_MAX_INSTRUCTIONS = 8;  // arithmetic instructions per pass
constexpr uint32_t ATI_NUM_REGISTERS = 6;
constexpr uint32_t ATI_NUM_CONSTANTS = 8;

enum : uint32_t { ATI_SETUP_PASS_TEXCOORD = 2, ATI_SETUP_SAMPLE_MAP = 3 };
enum : uint8_t { ATI_OP_COLOR = 0, ATI_OP_ALPHA = 1 };

struct gl_ati_src {
    GLuint arg, replicate, modifier;
};
struct gl_ati_dst {
    GLuint reg, modifier, mask;
};

// One arithmetic instruction: a colour part and an alpha part (index by ATI_OP_*).
struct gl_ati_instruction {
    GLenum op[2];
    GLuint arg_count[2];
    gl_ati_src src[2][3];
    gl_ati_dst dst[2];
};
static_assert(sizeof(gl_ati_instruction) == 28 * 4);

struct gl_ati_setup_instruction {
    GLenum op;  // ATI_SETUP_*, 0 when the register has none
    GLuint src;
    GLenum swizzle;
};

struct gl_ati_fragment_shader {
    GLuint id;
    int32_t ref_count;
    gl_ati_instruction *instructions[ATI_MAX_PASSES];          // ATI_MAX_INSTRUCTIONS each
    gl_ati_setup_instruction *setup[ATI_MAX_PASSES];           // ATI_NUM_REGISTERS each
    float constants[ATI_NUM_CONSTANTS][4];
    uint32_t local_constants_defined;
    uint8_t num_arith_instructions[ATI_MAX_PASSES];
    uint8_t regs_assigned[ATI_MAX_PASSES];
    uint8_t num_passes;
    uint8_t current_stage;  // 0 first setup, 1 first arithmetic, 2 second setup, 3 second arithmetic
    uint8_t last_op_type;   // ATI_OP_*
    uint8_t interp_in_first_pass;
    uint8_t valid;
    uint32_t swizzle_use;   // two bits per texture coordinate set: 1 STR, 2 STQ
};

// The static record standing for reserved but never bound names; never freed.
extern gl_ati_fragment_shader _vorn_placeholder_ati_shader;

// A zero-filled shader with the id and one reference; null when out of memory.
gl_ati_fragment_shader *_vorn_new_ati_fragment_shader(GLuint id);
// Frees the shader and its tables (null and the placeholder tolerated).
void _vorn_delete_ati_fragment_shader(gl_ati_fragment_shader *shader);
