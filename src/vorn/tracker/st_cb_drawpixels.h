// The tracker's pixel paths: glBitmap with its 512 x 32 cache, glDrawPixels, glCopyPixels and
// the pixel-transfer program they apply in the shader; their per-context state, the programs
// the fragment-variant code builds for them, and the textured screen quad they draw.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"

struct gl_context_record;
struct gl_driver_hooks;
struct gl_pixel_packing;
struct gl_program_lookup_cache;
struct gl_stage_program;
struct cso_binder;
struct st_tracker_context;

constexpr uint32_t ST_BITMAP_CACHE_WIDTH = 512;
constexpr uint32_t ST_BITMAP_CACHE_HEIGHT = 32;

// Consecutive bitmaps of one colour and depth, collected in a texture drawn by one quad.
struct st_bitmap_cache {
    int32_t x, y;  // window position of the lower-left corner
    float color[4];
    float z;
    pipe_resource *texture;  // null when the driver has no bitmap format
    pipe_mapping *mapping;   // write mapping while bitmaps are added
    bool empty;
    uint8_t *bytes;  // the mapped texels, row pitch ST_BITMAP_CACHE_WIDTH
    int32_t used_x0, used_y0, used_x1, used_y1;  // the texels the added bitmaps cover
};

struct st_pixel_state {
    // Pixel transfer: generated programs by key, the current one (held by the cache), whether
    // the colour map is on, and the colour-map texture with its view (made on first need).
    gl_program_lookup_cache *xfer_cache;
    gl_stage_program *xfer_program;
    uint8_t map_color;
    pipe_resource *colormap_texture;
    pipe_sampler_view *colormap_view;

    // glBitmap.
    pipe_sampler_desc bitmap_sampler_unnormalized, bitmap_sampler_normalized;
    pipe_raster_desc bitmap_raster;
    pipe_format bitmap_format;
    void *bitmap_vs;
    st_bitmap_cache cache;

    // glDrawPixels: the depth/stencil programs by write depth x 2 + write stencil, and the
    // quad's vertex shaders without and with a colour.
    gl_stage_program *zs_programs[4];
    void *passthrough_vs[2];
};

// Context creation and destruction; the bitmap half lives with glBitmap.
bool st_bitmap_init(st_tracker_context *st);
void st_bitmap_release(st_tracker_context *st);
void st_install_bitmap_hook(gl_driver_hooks *hooks);
bool st_pixel_init(st_tracker_context *st);
void st_pixel_release(st_tracker_context *st);
void st_install_pixel_hooks(gl_driver_hooks *hooks);

// Draws and resets a non-empty bitmap cache; nothing when it is empty.
void st_bitmap_cache_flush(st_tracker_context *st);

// The view of a whole resource in a format; green and blue a format lacks read 0.
pipe_sampler_view *st_view_for_resource(pipe_context *pipe, pipe_resource *resource, pipe_format format);

// Programs for the fragment variants of the pixel paths. The bitmap and glDrawPixels programs
// are new references for the caller; the depth/stencil program stays the tracker's.
gl_stage_program *st_bitmap_program_for(st_tracker_context *st, gl_stage_program *program, int32_t *unit);
gl_stage_program *st_drawpix_program_for(st_tracker_context *st, gl_stage_program *program);
gl_stage_program *st_drawpix_zs_program(st_tracker_context *st, bool write_depth, bool write_stencil);
bool st_program_is_passthrough(const gl_stage_program *program);

// Shared by glDrawPixels and glCopyPixels.
struct st_fragment_variant;
st_fragment_variant *st_drawpix_color_variant(st_tracker_context *st);
st_fragment_variant *st_drawpix_zs_variant(st_tracker_context *st, bool write_depth, bool write_stencil);
void *st_drawpix_passthrough_vs(st_tracker_context *st, bool with_color);
// The colour variant and vertex shader of a colour image, with a reference to the colour-map
// view as second view when the map is on; false when the map has no texture to look in.
bool st_drawpix_color_setup(st_tracker_context *st, st_fragment_variant **v, void **vs, pipe_sampler_view **views,
                            uint32_t *num_views);
// Maps a new texture whole for writing. On failure (no texture or no mapping) the texture is
// dropped, the pixel-unpack buffer unmapped, and null returned.
void *st_pixel_map_new_texture(st_tracker_context *st, pipe_resource **texture, const gl_pixel_packing *unpack,
                               pipe_mapping **mapping);
pipe_resource *st_drawpix_alloc_texture(st_tracker_context *st, uint32_t width, uint32_t height, pipe_format format,
                                        uint32_t bind);
void st_drawpix_textured_quad(st_tracker_context *st, int32_t x, int32_t y, float z, int32_t width, int32_t height,
                              pipe_sampler_view **views, uint32_t num_views, void *vs, void *fs,
                              const float *color, bool invert, bool write_depth, bool write_stencil);
// The screen quad of the pixel paths. Vertices: four of position (x, y, z, 1), then texture
// coordinate (s, t, 0, 1) and colour in either order (colour second for glBitmap), from
// corners (x, y, s, t) in clip space; false when the uploader has no room.
bool st_pixel_quad_vertices(st_tracker_context *st, const float corners[4][4], float z, const float *color,
                            bool color_second, pipe_resource **buffer, uint32_t *offset);
// The state the quad replaces, saved before and restored after it (with the depth-stencil
// and blend state when those are replaced too).
void st_pixel_quad_save(cso_binder *cso, bool depth_stencil_blend);
void st_pixel_quad_restore(cso_binder *cso, bool depth_stencil_blend);
// Binds the shaders (no tessellation or geometry stage), the viewport of a W x H framebuffer,
// the three-attribute layout with the vertices at the aux slot and no stream output, and
// draws the four vertices.
void st_pixel_quad_draw(cso_binder *cso, void *vs, void *fs, float width, float height, bool y_down,
                        pipe_resource *buffer, uint32_t offset, pipe_prim mode);
// Clips a rectangle to [0, max_width) x [0, max_height), moving *skip_x and *skip_y up by what
// is cut on the left and at the bottom; false when nothing is left.
bool st_pixel_clip_rect(int32_t *x, int32_t *y, int32_t *width, int32_t *height, int64_t max_width,
                        int64_t max_height, int32_t *skip_x, int32_t *skip_y);
// The variant's own constants for the fragment stage; the program's are sent again at the
// next validation.
void st_pixel_upload_constants(st_tracker_context *st, st_fragment_variant *v);
void st_CopyPixels(gl_context_record *ctx, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx,
                   int32_t dy, uint32_t kind);
