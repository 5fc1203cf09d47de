// gl_visual_config: the pixel-format description a context or drawable is made for.
#pragma once
#include <stdint.h>

struct gl_visual_config {
    uint8_t rgb_mode;  // 1
    uint32_t double_buffer;
    uint32_t stereo;
    uint8_t have_accum_buffer;
    uint8_t have_depth_buffer;
    uint8_t have_stencil_buffer;
    int32_t red_bits, green_bits, blue_bits, alpha_bits;
    uint32_t red_mask, green_mask, blue_mask, alpha_mask;
    int32_t rgb_bits;
    int32_t index_bits;
    int32_t accum_red_bits, accum_green_bits, accum_blue_bits, accum_alpha_bits;
    int32_t depth_bits;
    int32_t stencil_bits;
    int32_t num_aux_buffers;
    int32_t level;  // further fields: zero unless the creator sets them
    int32_t sample_buffers;
    int32_t samples;
    int32_t swap_method;
    uint8_t float_mode;  // some colour buffer holds floats (user framebuffers)
};

// Fills a visual; false when depth exceeds 32 bits or stencil 8 (compared unsigned).
bool _vorn_init_visual(gl_visual_config *visual, bool double_buffer, bool stereo, int32_t red,
                       int32_t green, int32_t blue, int32_t alpha, int32_t depth, int32_t stencil,
                       int32_t accum_red, int32_t accum_green, int32_t accum_blue,
                       int32_t accum_alpha, int32_t samples);
// A new zeroed visual filled by _vorn_init_visual; null when refused or out of memory.
gl_visual_config *_vorn_create_visual(bool double_buffer, bool stereo, int32_t red, int32_t green,
                                      int32_t blue, int32_t alpha, int32_t depth, int32_t stencil,
                                      int32_t accum_red, int32_t accum_green, int32_t accum_blue,
                                      int32_t accum_alpha, int32_t samples);
void _vorn_destroy_visual(gl_visual_config *visual);
