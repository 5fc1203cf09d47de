// The blitter: copies, scaled blits, resolves and clears done by drawing quads, with the
// caller's state put back afterwards.
//
// Protocol: before each operation the caller stores the state it has bound into the saved
// fields below (the blitter never reads it from the context); the operation binds its own
// objects, draws, rebinds every saved piece and marks it not saved again.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"

struct util_uploader;
struct u_blitter_ctx;

enum u_blitter_value_kind : uint32_t {
    U_BLITTER_VALUES_NONE = 0,    // the attribute stays unchanged
    U_BLITTER_VALUES_COLOR = 1,   // four values copied to every vertex
    U_BLITTER_VALUES_COORDS = 2,  // x1, y1, x2, y2 spread over the corners
};

using u_blitter_draw_rect_fn = void (*)(u_blitter_ctx *blitter, int32_t x1, int32_t y1,
                                        int32_t x2, int32_t y2, float depth,
                                        u_blitter_value_kind kind, const void *values);
using u_blitter_next_layer_fn = pipe_surface *(*)(pipe_context *pipe, pipe_surface *surface);

// The value of a saved pointer that holds nothing.
inline void *const U_BLITTER_NOT_SAVED = reinterpret_cast<void *>(~uintptr_t{0});
constexpr uint32_t U_BLITTER_COUNT_NOT_SAVED = 0xFFFFFFFFu;
constexpr uint32_t U_BLITTER_MAX_SAVED_SAMPLERS = 18;
constexpr uint32_t U_BLITTER_TARGETS = 9;
constexpr uint32_t U_BLITTER_SAMPLE_CLASSES = 5;  // 2, 4, 8, 16, 32 samples

struct u_blitter_ctx {
    u_blitter_draw_rect_fn draw_rect;
    u_blitter_next_layer_fn next_layer;
    uint8_t running;
    pipe_context *pipe;

    // The caller's state.
    void *saved_blend;
    void *saved_dsa;
    void *saved_vertex_layout;
    void *saved_raster;
    void *saved_fs;
    void *saved_vs;
    void *saved_gs;
    void *saved_tcs;
    void *saved_tes;
    pipe_framebuffer_desc saved_fb;  // counted surfaces; nr_cbufs all ones when not saved
    uint8_t saved_stencil_ref[2];
    pipe_viewport_transform saved_viewport;
    pipe_scissor_rect saved_scissor;
    uint8_t sample_mask_saved;
    uint32_t saved_sample_mask;
    uint32_t saved_sampler_count;
    void *saved_samplers[U_BLITTER_MAX_SAVED_SAMPLERS];
    uint32_t saved_view_count;
    pipe_sampler_view *saved_views[U_BLITTER_MAX_SAVED_SAMPLERS];  // counted
    uint32_t vb_slot;
    pipe_vertex_buffer_binding saved_vertex_buffer;  // counted resource
    uint32_t saved_so_count;
    pipe_stream_output_target *saved_so_targets[PIPE_MAX_SO_BUFFERS];  // counted
    pipe_query *saved_rc_query;
    uint32_t saved_rc_mode;
    uint8_t saved_rc_cond;

    util_uploader *uploader;
    float vertices[4][8];  // position x, y, z, w, then a four-float attribute

    void *vs_plain;
    void *vs_stream_out;
    void *vs_layered;
    void *fs_empty;
    void *fs_one_color;
    void *fs_all_colors;
    void *fs_color[3][U_BLITTER_TARGETS];  // float, unsigned, signed
    void *fs_depth[U_BLITTER_TARGETS];
    void *fs_depth_stencil[U_BLITTER_TARGETS];
    void *fs_stencil[U_BLITTER_TARGETS];
    void *fs_color_msaa[3][U_BLITTER_TARGETS];
    void *fs_depth_msaa[U_BLITTER_TARGETS];
    void *fs_depth_stencil_msaa[U_BLITTER_TARGETS];
    void *fs_stencil_msaa[U_BLITTER_TARGETS];
    // Index target x 10 + sample class x 2 + filter; note the order float, signed, unsigned.
    void *fs_resolve_float[U_BLITTER_TARGETS * U_BLITTER_SAMPLE_CLASSES * 2];
    void *fs_resolve_sint[U_BLITTER_TARGETS * U_BLITTER_SAMPLE_CLASSES * 2];
    void *fs_resolve_uint[U_BLITTER_TARGETS * U_BLITTER_SAMPLE_CLASSES * 2];

    void *blend[16][2];  // write mask x blending flag
    void *clear_blend[256];  // by colour-buffer mask; made on first use
    void *dsa_write_depth_stencil;
    void *dsa_write_depth;
    void *dsa_keep;
    void *dsa_write_stencil;
    void *quad_layout;
    void *buffer_read_layouts[4];  // 1-4 components; only with stream output
    void *samplers[4];  // nearest, linear; then the same unnormalized
    void *raster_plain;
    void *raster_scissor;
    void *raster_discard;  // only with stream output
    pipe_viewport_transform viewport;
    uint32_t dst_width;
    uint32_t dst_height;

    uint8_t has_geometry_shaders;
    uint8_t has_tessellation;
    uint8_t has_layered;
    uint8_t has_stream_output;
    uint8_t has_stencil_export;
    uint8_t has_msaa_texturing;

    void (*use_fs)(pipe_context *pipe, void *shader);
    void (*free_fs)(pipe_context *pipe, void *shader);
};

u_blitter_ctx *u_blitter_new(pipe_context *pipe);
void u_blitter_prepare_shaders(u_blitter_ctx *blitter);
void u_blitter_free(u_blitter_ctx *blitter);
void u_blitter_set_msaa_texturing(u_blitter_ctx *blitter, bool enabled);

bool u_blitter_formats_ok(u_blitter_ctx *blitter, const pipe_resource *dst, pipe_format dst_format,
                          const pipe_resource *src, pipe_format src_format, uint32_t mask);
bool u_blitter_copy_formats_ok(u_blitter_ctx *blitter, const pipe_resource *dst,
                               const pipe_resource *src);
bool u_blitter_blit_formats_ok(u_blitter_ctx *blitter, const pipe_blit_request *blit);

void u_blitter_blit(u_blitter_ctx *blitter, const pipe_blit_request *blit);
void u_blitter_blit_surface(u_blitter_ctx *blitter, pipe_surface *dst, const pipe_region *dst_box,
                            pipe_sampler_view *src, const pipe_region *src_box,
                            uint32_t src_width0, uint32_t src_height0, uint32_t mask,
                            uint32_t filter, const pipe_scissor_rect *scissor, bool alpha_blend);
void u_blitter_copy_region(u_blitter_ctx *blitter, pipe_resource *dst, uint32_t dst_level,
                           uint32_t dstx, uint32_t dsty, uint32_t dstz, pipe_resource *src,
                           uint32_t src_level, const pipe_region *src_box);

// The default hooks.
void u_blitter_default_draw_rect(u_blitter_ctx *blitter, int32_t x1, int32_t y1, int32_t x2,
                                 int32_t y2, float depth, u_blitter_value_kind kind,
                                 const void *values);
pipe_surface *u_blitter_default_next_layer(pipe_context *pipe, pipe_surface *surface);

// Clears, fills, buffer operations and custom-state draws.
void u_blitter_clear_framebuffer(u_blitter_ctx *blitter, uint32_t width, uint32_t height,
                                 uint32_t layers, uint32_t clear_mask, const uint32_t *color,
                                 double depth, uint8_t stencil, void *custom_dsa);
void u_blitter_clear_buffers(u_blitter_ctx *blitter, uint32_t width, uint32_t height,
                             uint32_t layers, uint32_t clear_mask, const uint32_t *color,
                             double depth, uint8_t stencil);
void u_blitter_clear_depth_with_state(u_blitter_ctx *blitter, uint32_t width, uint32_t height,
                                      double depth, void *custom_dsa);
void u_blitter_fill_color_surface(u_blitter_ctx *blitter, pipe_surface *surface,
                                  const uint32_t color[4], uint32_t x, uint32_t y,
                                  uint32_t width, uint32_t height);
void u_blitter_fill_depth_stencil_surface(u_blitter_ctx *blitter, pipe_surface *surface,
                                          uint32_t clear_mask, double depth, uint8_t stencil,
                                          uint32_t x, uint32_t y, uint32_t width,
                                          uint32_t height);
void u_blitter_draw_with_depth_state(u_blitter_ctx *blitter, pipe_surface *zs,
                                     pipe_surface *color, uint32_t sample_mask, void *custom_dsa,
                                     float depth);
void u_blitter_draw_with_blend(u_blitter_ctx *blitter, pipe_surface *surface, void *custom_blend);
void u_blitter_resolve_with_blend(u_blitter_ctx *blitter, pipe_resource *dst, uint32_t dst_level,
                                  uint16_t dst_layer, pipe_resource *src, uint16_t src_layer,
                                  uint32_t sample_mask, void *custom_blend, pipe_format format);
void u_blitter_buffer_copy(u_blitter_ctx *blitter, pipe_resource *dst, uint32_t dst_offset,
                           pipe_resource *src, uint32_t src_offset, uint32_t size);
void u_blitter_buffer_fill(u_blitter_ctx *blitter, pipe_resource *dst, uint32_t offset,
                           uint32_t size, uint32_t components, const uint32_t *value);

// Helpers shared with tests and drivers.
pipe_format util_format_stencil_part(pipe_format format);
pipe_format util_format_linear_twin(pipe_format format);
// Direction of each corner of a cube face; the output has a stride of eight floats.
void util_cube_face_corner_coords(uint32_t face, const float uv[4][2], float *out);
