// Fragment-shader variants: one program per shader and key (polygon stipple on or off).
#pragma once
#include <stdint.h>

#include "pipe/rastello/rastello_quad.h"
#include "pipe/zirc/zirc_interp.h"
#include "pipe/zirc/zirc_scan.h"

struct rastello_shader;

struct rastello_fs_variant {
    zirc_token *program;  // owned
    uint8_t key_stipple;
    zirc_shader_summary summary;
    uint32_t stipple_sampler_unit;
    void (*prepare)(rastello_fs_variant *v, zirc_interp *m, zirc_sampler *sampler);
    bool (*run)(rastello_fs_variant *v, zirc_interp *m, rastello_quad *quad);
    void (*destroy)(rastello_fs_variant *v, zirc_interp *m);
    rastello_fs_variant *next;
    // Output registers by role, found once: colour k, depth and stencil (-1 when absent).
    int8_t color_output[PIPE_MAX_COLOR_BUFS];
    uint8_t color_bound;  // one past the highest colour index with an output
    int8_t depth_output;
    int8_t stencil_output;
};

// Finds or makes the variant of the key; null when out of memory.
rastello_fs_variant *rastello_find_fs_variant(rastello_shader *shader, bool stipple);
