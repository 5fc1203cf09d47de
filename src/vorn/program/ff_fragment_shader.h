// The fixed-function fragment shader's state key: the texture environment of the enabled
// units, colour sum, fog, the inputs the vertex side provides and the draw-buffer count,
// packed into bit fields and compared as raw bytes over its used part.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_glsl_program;

constexpr uint32_t FF_TEXENV_MAX_UNITS = 32;

// Fragment input bits of the key (the core's varying numbering).
constexpr uint32_t FF_INPUT_COLOR0 = 1u << 1;
constexpr uint32_t FF_INPUT_COLOR1 = 1u << 2;
constexpr uint32_t FF_INPUT_FOGC = 1u << 3;
constexpr uint32_t FF_INPUT_TEX0 = 1u << 4;  // texture coordinate u: FF_INPUT_TEX0 << u, u < 8

// A bit field of a packed 32-bit word.
struct ff_bits {
    uint32_t shift, width;
    constexpr uint32_t mask() const { return ((1u << width) - 1u) << shift; }
    constexpr uint32_t get(uint32_t word) const { return (word & mask()) >> shift; }
    constexpr void set(uint32_t *word, uint32_t value) const {
        *word = (*word & ~mask()) | ((value << shift) & mask());
    }
};

// Header word 0.
constexpr ff_bits FF_KEY_UNIT_COUNT{0, 8}, FF_KEY_UNIT_MASK{8, 8}, FF_KEY_SEPARATE_SPECULAR{16, 1},
    FF_KEY_FOG_ENABLED{17, 1}, FF_KEY_FOG_MODE{18, 2}, FF_KEY_INPUTS_AVAILABLE{20, 12};
// Header word 1.
constexpr ff_bits FF_KEY_DRAW_BUFFER_COUNT{0, 4};
// Unit word.
constexpr ff_bits FF_UNIT_ENABLED{0, 1}, FF_UNIT_TARGET_INDEX{1, 4}, FF_UNIT_SHADOW_COMPARE{5, 1},
    FF_UNIT_RGB_SHIFT{6, 2}, FF_UNIT_ALPHA_SHIFT{8, 2}, FF_UNIT_RGB_TERM_COUNT{10, 3}, FF_UNIT_RGB_MODE{13, 5},
    FF_UNIT_ALPHA_TERM_COUNT{18, 3}, FF_UNIT_ALPHA_MODE{21, 5};

struct ff_texenv_term {
    uint8_t source;   // ff_texenv_source_code
    uint8_t operand;  // ff_texenv_operand_code
};

struct ff_texenv_unit_key {
    uint32_t word;
    ff_texenv_term rgb_terms[4];
    ff_texenv_term alpha_terms[4];
};
static_assert(sizeof(ff_texenv_unit_key) == 20, "unit records are packed without gaps");

struct ff_texenv_key {
    uint32_t header[2];
    ff_texenv_unit_key units[FF_TEXENV_MAX_UNITS];

    uint32_t unit_count() const { return FF_KEY_UNIT_COUNT.get(header[0]); }
    // The compared length: the header and the units up to the highest enabled one.
    uint32_t size() const { return 8 + 20 * unit_count(); }
};
static_assert(sizeof(ff_texenv_key) == 8 + 20 * FF_TEXENV_MAX_UNITS, "the key is hashed as raw bytes");

// Combine mode codes.
enum ff_texenv_mode : uint32_t {
    FF_MODE_REPLACE = 0,
    FF_MODE_MODULATE = 1,
    FF_MODE_ADD = 2,
    FF_MODE_ADD_SIGNED = 3,
    FF_MODE_INTERPOLATE = 4,
    FF_MODE_SUBTRACT = 5,
    FF_MODE_DOT3_RGB = 6,
    FF_MODE_DOT3_RGB_EXT = 7,
    FF_MODE_DOT3_RGBA = 8,
    FF_MODE_DOT3_RGBA_EXT = 9,
    FF_MODE_MODULATE_ADD_ATI = 10,
    FF_MODE_MODULATE_SIGNED_ADD_ATI = 11,
    FF_MODE_MODULATE_SUBTRACT_ATI = 12,
    FF_MODE_ADD_PRODUCTS = 13,         // GL_ADD under GL_COMBINE4_NV
    FF_MODE_ADD_PRODUCTS_SIGNED = 14,  // GL_ADD_SIGNED under GL_COMBINE4_NV
    FF_MODE_UNKNOWN = 16,
};
// Term source codes: 0 the unit's texture, 1-8 GL_TEXTURE0-7, then these.
constexpr uint8_t FF_SRC_TEXTURE = 0, FF_SRC_TEXTURE0 = 1, FF_SRC_CONSTANT = 9, FF_SRC_PRIMARY_COLOR = 10,
                  FF_SRC_PREVIOUS = 11, FF_SRC_ZERO = 12, FF_SRC_UNKNOWN = 15;
// Term operand codes.
constexpr uint8_t FF_OPERAND_SRC_COLOR = 0, FF_OPERAND_ONE_MINUS_SRC_COLOR = 1, FF_OPERAND_SRC_ALPHA = 2,
                  FF_OPERAND_ONE_MINUS_SRC_ALPHA = 3, FF_OPERAND_ZERO = 4, FF_OPERAND_ONE = 5,
                  FF_OPERAND_UNKNOWN = 7;

uint32_t ff_texenv_mode_code(GLenum env_mode, GLenum combine_mode);
uint8_t ff_texenv_source_code(GLenum source);
uint8_t ff_texenv_operand_code(GLenum operand);
uint32_t ff_texenv_fog_mode_code(GLenum fog_mode);
// Whether a combine of the mode code is clamped to [0, 1].
bool ff_texenv_mode_clamps(uint32_t mode);
// Whether the alpha terms give the alpha of the RGB terms, so one four-component combine
// serves both parts.
bool ff_texenv_alpha_terms_match(const ff_texenv_unit_key &unit);

// The fragment inputs the vertex side provides.
uint32_t ff_texenv_available_inputs(gl_context_record *ctx);
// Fills the key (zeroed whole first) from the context's state; returns its compared size.
// Allocates nothing.
uint32_t ff_texenv_build_key(gl_context_record *ctx, ff_texenv_key *key);

// A new program holding the fragment shader of the key, linked through the link driver (the
// link may have failed: the info log says why, and the failure is reported once as an
// implementation error). Null when the shader or program objects cannot be made.
gl_glsl_program *ff_texenv_build_program(gl_context_record *ctx, const ff_texenv_key *key);
// The generated program for the current state, from the context's cache or built and cached
// (a program whose link failed is cached too); null when no program object can be made.
gl_glsl_program *_vorn_ff_fragment_shader_for_state(gl_context_record *ctx);
