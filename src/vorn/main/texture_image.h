// Texture image records, proxy images, the target tables of the image calls, size legality
// and the sub-region test.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

// Gives the texture calls one record for a mipmap image, and the functions that find such records,
// fill them and check targets and sizes. The multisample and placeholder code obtains the record
// for a target and level, then writes its sizes and format in a single call; an empty image is the
// same record filled with zero sizes. Sizes are kept with and without the border because the
// completeness tests read both.
struct gl_context_record;
struct gl_tex_object;

// One face of one mipmap level. Driver records begin with this record.
struct gl_tex_image {
    GLint internal_format;
    GLenum base_format;
    uint32_t format;  // vorn_format_id
    uint32_t border;
    // With a border of 1 around 16 texels, width is 18 and width2 is 16; without a border the two
    // agree.
    uint32_t width, height, depth;     // with the border
    uint32_t width2, height2, depth2;  // without the border
    uint32_t width_log2, height_log2, depth_log2;
    // Completeness testing caps the usable levels with this: base level 2 and a value of 5 make
    // level 6 the last one.
    uint32_t max_num_levels;
    gl_tex_object *tex_object;
    uint32_t level;
    uint32_t face;
    uint32_t num_samples;
    bool fixed_sample_locations;
};

// One of the six cube-map face targets.
inline bool _vorn_is_cube_face(GLenum target) {
    // The face enums are consecutive, 0x8515 to 0x851A, so two comparisons cover all six.
    return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}
uint32_t _vorn_tex_target_to_face(GLenum target);
GLenum _vorn_proxy_target(gl_context_record *ctx, GLenum target);
GLuint _vorn_get_texture_dimensions(gl_context_record *ctx, GLenum target);
bool _vorn_texture_target_is_layered(GLenum target);
bool _vorn_is_proxy_target(GLenum target);
bool _vorn_is_array_target(GLenum target);
int32_t _vorn_max_texture_levels(const gl_context_record *ctx, GLenum target);
bool _vorn_legal_teximage_target(gl_context_record *ctx, GLuint dims, GLenum target);
bool _vorn_legal_texsubimage_target(gl_context_record *ctx, GLuint dims, GLenum target, bool by_name);
bool _vorn_target_can_be_compressed(const gl_context_record *ctx, GLenum target, GLenum internal_format);
bool _vorn_is_compressed_only_format(GLenum internal_format);

gl_tex_image *_vorn_texture_image_obtain(gl_context_record *ctx, gl_tex_object *obj, GLenum target, GLint level);
gl_tex_image *_vorn_select_tex_image(const gl_tex_object *obj, GLenum target, GLint level);
void _vorn_set_tex_image(gl_tex_object *obj, GLenum target, GLint level, gl_tex_image *image);
gl_tex_image *_vorn_get_proxy_tex_image(gl_context_record *ctx, GLenum target, GLint level);
void _vorn_init_teximage_fields(gl_context_record *ctx, gl_tex_image *image, GLint width, GLint height,
                                GLint depth, GLint border, GLint internal_format, uint32_t format,
                                GLuint samples = 0, bool fixed_sample_locations = true);
void _vorn_clear_teximage_fields(gl_tex_image *image);
void _vorn_clear_texture_image(gl_context_record *ctx, gl_tex_image *image);
bool _vorn_legal_texture_dimensions(gl_context_record *ctx, GLenum target, GLint level, GLint width,
                                    GLint height, GLint depth, GLint border);
// True when an error was recorded.
bool _vorn_subtexture_dimensions_error(gl_context_record *ctx, GLuint dims, const gl_tex_image *image,
                                       GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width,
                                       GLsizei height, GLsizei depth, const char *func);
bool _vorn_proxy_image_fits_memory(gl_context_record *ctx, GLenum target, GLint level, uint32_t format,
                                   GLint width, GLint height, GLint depth);
GLuint _vorn_mip_level_count_for_size(GLenum target, GLsizei width, GLsizei height, GLsizei depth);
GLuint _vorn_texture_level_layer_count(const gl_tex_object *obj, GLint level);
uint32_t _vorn_logbase2(uint32_t n);
// Clearing the lowest set bit leaves nothing when at most one bit is set: 8 & 7 is 0, but 6 & 5 is
// 4. Zero passes as well, so a caller that must refuse it needs its own test.
inline bool _vorn_is_pow_two(uint32_t n) { return (n & (n - 1)) == 0; }

// The plain image creator and deleter.
gl_tex_image *_vorn_new_texture_image(gl_context_record *ctx);
void _vorn_delete_texture_image(gl_context_record *ctx, gl_tex_image *image);
