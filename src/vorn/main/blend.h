// The colour-buffer group: blend, alpha test, logic op, colour masks and colour clamping.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_frame_buffer;

constexpr uint32_t VORN_MAX_DRAW_BUFFER_SLOTS = 8;

struct gl_blend_buffer {
    GLenum src_rgb, dst_rgb, src_a, dst_a;
    GLenum equation_rgb, equation_a;
    uint8_t uses_dual_src;
};

// A clear colour word readable as float, signed or unsigned integer.
union gl_color_word {
    float f;
    int32_t i;
    uint32_t u;
};
static_assert(sizeof(gl_color_word) == 4, "one 32-bit word per channel");

// The colour-buffer group, saved with GL_COLOR_BUFFER_BIT.
struct gl_color_state {
    uint32_t clear_index;                                  // GL_INDEX_CLEAR_VALUE
    gl_color_word clear_color[4];                          // GL_COLOR_CLEAR_VALUE, unclamped
    uint32_t index_mask;                                   // GL_INDEX_WRITEMASK
    uint8_t color_mask[VORN_MAX_DRAW_BUFFER_SLOTS][4];     // 0x00 or 0xFF per channel
    GLenum draw_buffer[VORN_MAX_DRAW_BUFFER_SLOTS];        // written by the draw-buffer code
    uint8_t alpha_enabled;                                 // GL_ALPHA_TEST
    GLenum alpha_func;                                     // GL_ALPHA_TEST_FUNC
    float alpha_ref_unclamped;
    float alpha_ref;                                       // GL_ALPHA_TEST_REF, clamped
    uint32_t blend_enabled;                                // bit i: GL_BLEND on draw buffer i
    float blend_color_unclamped[4];
    float blend_color[4];                                  // GL_BLEND_COLOR, clamped
    gl_blend_buffer blend[VORN_MAX_DRAW_BUFFER_SLOTS];
    uint8_t blend_func_per_buffer;
    uint8_t blend_equation_per_buffer;
    uint8_t index_logic_op_enabled;                        // GL_INDEX_LOGIC_OP
    uint8_t color_logic_op_enabled;                        // GL_COLOR_LOGIC_OP
    GLenum logic_op;                                       // GL_LOGIC_OP_MODE
    uint8_t dither;                                        // GL_DITHER
    uint8_t clamp_fragment_effective;
    GLenum clamp_fragment;                                 // GL_CLAMP_FRAGMENT_COLOR
    GLenum clamp_read;                                     // GL_CLAMP_READ_COLOR
    uint8_t srgb_enabled;                                  // GL_FRAMEBUFFER_SRGB
};

void _vorn_init_color_state(gl_context_record *ctx);
bool _vorn_legal_blend_src_factor(const gl_context_record *ctx, GLenum factor);
bool _vorn_legal_blend_dst_factor(const gl_context_record *ctx, GLenum factor);
bool _vorn_validate_blend_factors(gl_context_record *ctx, const char *name, GLenum src_rgb,
                                  GLenum dst_rgb, GLenum src_a, GLenum dst_a);
bool _vorn_legal_blend_equation(const gl_context_record *ctx, GLenum mode);
bool _vorn_blend_factor_is_dual_src(GLenum factor);
void _vorn_update_uses_dual_src(gl_context_record *ctx, uint32_t buf);
// Framebuffer flags that decide effective clamping; null means there is no framebuffer.
struct gl_clamp_fb_flags {
    bool has_integer_color;
    bool all_color_fixed_point;
    bool has_float_or_snorm_color;
};
GLboolean _vorn_resolve_clamp(GLenum setting, const gl_clamp_fb_flags *fb);
void _vorn_update_clamp_fragment_color(gl_context_record *ctx, const gl_clamp_fb_flags *fb);
void _vorn_update_clamp_vertex_color(gl_context_record *ctx, const gl_clamp_fb_flags *fb);
