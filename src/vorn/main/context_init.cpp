// _vorn_init_context_state: every state unit of a new context, in its fixed order.
//
// Each unit's initialiser is one line here, numbered by its place in the order. Three places
// have no line of their own because their state is set up elsewhere:
//   10  the placeholder framebuffers and renderbuffer are process-wide records whose
//       constructors set their counts and do-nothing delete operations (framebuffer.cpp)
//   14  the image units are set to their defaults by _vorn_texture_state_init (26), which owns
//       the texture references they hold
//   18  the list base is 0 from _vorn_init_display_list_state (7)
#include "vorn/main/context_init.h"

#include <stdlib.h>

#include "vorn/main/context.h"
#include "vorn/main/dlist.h"
#include "vorn/main/errors.h"
#include "vorn/main/extensions.h"
#include "vorn/main/program_pipeline.h"
#include "vorn/main/texcompress_s3tc.h"
#include "vorn/vbo/array_object.h"
#include "vorn/vbo/eval.h"

void _vorn_init_current_attribs(gl_context_record *ctx) {
    for (auto &attr : ctx->current_attribs) {
        attr[0] = attr[1] = attr[2] = 0.0f;
        attr[3] = 1.0f;
    }
    auto set4 = [ctx](uint32_t a, float x, float y, float z, float w) {
        ctx->current_attribs[a][0] = x;
        ctx->current_attribs[a][1] = y;
        ctx->current_attribs[a][2] = z;
        ctx->current_attribs[a][3] = w;
    };
    set4(VERT_ATTRIB_WEIGHT, 1, 0, 0, 0);
    set4(VERT_ATTRIB_NORMAL, 0, 0, 1, 1);
    set4(VERT_ATTRIB_COLOR0, 1, 1, 1, 1);
    set4(VERT_ATTRIB_COLOR1, 0, 0, 0, 1);
    set4(VERT_ATTRIB_COLOR_INDEX, 1, 0, 0, 1);
    set4(VERT_ATTRIB_EDGEFLAG, 1, 0, 0, 1);
}

bool _vorn_init_context_state(gl_context_record *ctx) {
    // Read with VORN_DEBUG when a context is initialised; it changes nothing.
    (void)getenv("VORN_VERBOSE");
    _vorn_init_limits(&ctx->limits, ctx->api);                 // 1
    _vorn_init_extension_flags(&ctx->extensions);              // 2
    _vorn_init_accum_state(ctx);                               // 2
    ctx->attrib.attrib_stack_depth = 0;                        // 2
    ctx->attrib.client_attrib_stack_depth = 0;                 // 2
    _vorn_buffer_objects_init(ctx);                            // 3
    _vorn_init_color_state(ctx);                               // 4
    _vorn_init_current_attribs(ctx);                           // 5
    _vorn_init_depth_state(ctx);                               // 6
    _vorn_init_display_list_state(ctx);                        // 7
    _vorn_init_error_state(ctx);                               // 8
    _vorn_evaluator_state_init(ctx);                           // 9
    _vorn_feedback_select_init(ctx);                           // 11
    _vorn_init_fog(ctx);                                       // 12
    _vorn_hint_state_init(ctx);                                // 13
    _vorn_line_state_init(ctx);                                // 15
    _vorn_init_lighting(ctx);                                  // 16
    if (!_vorn_init_matrix_state(ctx)) return false;           // 17: stacks need their arrays
    _vorn_multisample_state_init(ctx);                         // 18
    if (!_vorn_init_perf_monitors(ctx)) return false;          // 19: its name table
    if (!_vorn_init_pipeline_state(ctx)) return false;         // 20: its table, the default pipeline
    _vorn_pixel_state_init(ctx);                               // 21
    _vorn_reset_pixel_store_state(ctx);                        // 21
    _vorn_point_state_init(ctx);                               // 21
    _vorn_polygon_state_init(ctx);                             // 22
    if (!_vorn_init_program_state(ctx)) return false;          // 23: its program cache
    _vorn_raster_pos_state_init(ctx);                          // 23
    _vorn_init_scissor_state(ctx);                             // 23
    _vorn_init_glsl_state(ctx);                                // 23
    _vorn_init_stencil_state(ctx);                             // 23
    if (!_vorn_init_queries(ctx)) return false;                // 23: its name table
    _vorn_init_transform_state(ctx);                           // 23
    if (!_vorn_init_xfb(ctx)) return false;                    // 23
    if (!_vorn_array_state_init(ctx)) return false;            // 24: the default object
    _vorn_init_viewport_state(ctx);                            // 25
    ctx->patch = gl_patch_state{3, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f}};
    for (gl_texture_unit_env &u : ctx->texture_env) _vorn_init_texture_unit_env(ctx, &u);  // 26
    if (!_vorn_texture_state_init(ctx)) return false;          // 26: the proxy objects
    _vorn_load_dxtn_library(ctx);                              // 27
    ctx->varying_vertex_inputs = (uint64_t{1} << VORN_ATTRIB_COUNT) - 1;  // 28
    ctx->new_state = DIRTY_ALL;
    ctx->driver_dirty_bits = ~uint64_t{0};
    ctx->error_value = GL_NO_ERROR;
    ctx->share_group_reset_seen = 0;
    return true;
}
