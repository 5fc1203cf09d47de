// Developer dumps of textures: the image list of a texture object or of every shared texture,
// one image written as a PPM file, and the texels of an image printed in hex.
#include <stdio.h>

#include <memory>
#include <new>

#include "vorn/main/context.h"
#include "vorn/main/diag.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/formats.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// Lists the targets that go to the enum lookup, so a value outside the set prints a fixed text
// instead of whatever the lookup makes of it.
const char *target_name(GLenum target) {
    switch (target) {
    case GL_TEXTURE_1D: case GL_TEXTURE_2D: case GL_TEXTURE_3D: case GL_TEXTURE_CUBE_MAP: case GL_TEXTURE_RECTANGLE:
    case GL_TEXTURE_1D_ARRAY: case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_TEXTURE_BUFFER:
    case GL_TEXTURE_2D_MULTISAMPLE: case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: case GL_TEXTURE_EXTERNAL_OES:
        return _vorn_lookup_enum_name(target);
    default: return "UNKNOWN TEX TARGET";
    }
}

// Carries both arguments of _vorn_list_textures through the single user pointer of the table walk.
// It lives on that function's stack, so it is valid only while the walk runs.
struct texture_walk {
    gl_context_record *ctx;
    int write_mode;
};

// Adapter between the walk's callback signature and _vorn_print_texture_info. The key is ignored
// because the object holds its own name.
void print_walked_texture(GLuint, void *data, void *user_data) {
    const auto *walk = static_cast<const texture_walk *>(user_data);
    _vorn_print_texture_info(walk->ctx, static_cast<gl_tex_object *>(data), walk->write_mode);
}

// Bytes per texel of the formats the texel print knows; 0 for others.
int printed_texel_bytes(int32_t format) {
    switch (format) {
    case VORN_FORMAT_A8B8G8R8_UNORM: case VORN_FORMAT_B8G8R8A8_UNORM: return 4;
    case VORN_FORMAT_L8A8_UNORM: case VORN_FORMAT_A8L8_UNORM: return 2;
    case VORN_FORMAT_A_UNORM8: case VORN_FORMAT_L_UNORM8: case VORN_FORMAT_I_UNORM8: return 1;
    case VORN_FORMAT_BGR_UNORM8: case VORN_FORMAT_RGB_UNORM8: return 3;
    default: return 0;
    }
}

}  // namespace

void _vorn_write_texture_level(gl_context_record *ctx, gl_tex_object *obj, GLuint face, GLuint level) {
    // Face and level index obj->images below, so they are range-checked before the lookup.
    if (!_vorn_diagnostic_dumps_enabled() || obj == nullptr || face >= VORN_MAX_FACES ||
        level >= VORN_MAX_TEXTURE_LEVELS)
        return;
    gl_tex_image *image = obj->images[face][level];
    if (image == nullptr || image->width > INT32_MAX || image->height > INT32_MAX) return;
    // Four bytes per RGBA texel for the whole depth, because the read below fetches all slices
    // even though one is written. A 64 x 64 x 2 image takes 32768 bytes. The sum is done in 64
    // bits and then compared with SIZE_MAX, which matters where size_t has 32 bits.
    const uint64_t bytes = uint64_t{image->width} * image->height * image->depth * 4;
    if (bytes == 0 || bytes > SIZE_MAX) return;
    std::unique_ptr<GLubyte[]> buffer(new (std::nothrow) GLubyte[static_cast<size_t>(bytes)]);
    if (!buffer) return;
    {
        // The image is read with the core's tightly packed layout, whatever the application set.
        const gl_pixel_packing saved = ctx->pack;
        // The driver call is given no packing argument, so the context's own state is swapped for
        // the read and put back afterwards. An early return between the two assignments would
        // leave the application with the wrong packing.
        ctx->pack = ctx->default_packing;
        // Its scope ends with the inner block, so the printing and file output below happen
        // outside it.
        vorn_texture_lock lock(ctx);
        ctx->driver.GetTexSubImage(ctx, 0, 0, 0, static_cast<GLsizei>(image->width),
                                   static_cast<GLsizei>(image->height), static_cast<GLsizei>(image->depth), GL_RGBA,
                                   GL_UNSIGNED_BYTE, buffer.get(), image);
        ctx->pack = saved;
    }
    // The longest result, with three ten-digit numbers, is 46 characters and a terminator, so 64
    // bytes are enough.
    char name[64];
    snprintf(name, sizeof name, "/tmp/tex%u.l%u.f%u.ppm", obj->name, level, face);
    printf("  Writing image level %u to %s\n", level, name);
    // Only the first slice of a 3-D image is written.
    write_ppm(name, buffer.get(), static_cast<int>(image->width), static_cast<int>(image->height), 4, 0, 1, 2, false);
}

void _vorn_print_texture_info(gl_context_record *ctx, gl_tex_object *obj, int write_mode) {
    if (obj == nullptr) return;
    printf("Texture %u\n", obj->name);
    printf("  Target %s\n", target_name(obj->target));
    // Just GL_TEXTURE_CUBE_MAP keeps its images under six faces here; for other targets, cube map
    // arrays included, face 0 alone is visited.
    const GLuint faces = obj->target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    bool written = false;
    for (GLuint level = 0; level < VORN_MAX_TEXTURE_LEVELS; ++level)
        for (GLuint face = 0; face < faces; ++face) {
            const gl_tex_image *image = obj->images[face][level];
            // Skips rather than stops, since a texture may have level 3 defined while level 2 is
            // missing.
            if (image == nullptr) continue;
            printf("  Face %u level %u: %d x %d x %d, format %s\n", face, level, static_cast<int>(image->width),
                   static_cast<int>(image->height), static_cast<int>(image->depth),
                   _vorn_format_name_of(static_cast<int32_t>(image->format)));
            // Levels form the outer loop, so in mode 1 a complete cube map writes level 0 of face
            // 0 and nothing more. The flag records that a write was attempted, not that a file
            // appeared; with dumps switched off the listing is still printed.
            if (write_mode == 2 || (write_mode == 1 && !written)) {
                _vorn_write_texture_level(ctx, obj, face, level);
                written = true;
            }
        }
}

void _vorn_list_texture(gl_context_record *ctx, GLuint name, int write_mode) {
    // A name without an object prints nothing and raises no error.
    if (gl_tex_object *obj = _vorn_lookup_texture(ctx, name); obj != nullptr)
        _vorn_print_texture_info(ctx, obj, write_mode);
}

// The mode travels with the walk rather than in a process-wide variable.
void _vorn_list_textures(gl_context_record *ctx, int write_mode) {
    texture_walk walk{ctx, write_mode};
    _vorn_HashForEach(ctx->shared->tex_objects, print_walked_texture, &walk);
}

void PrintTexture(gl_context_record *ctx, gl_tex_image *image) {
    // Starts as null so that a mapping that sets no pointer can be told apart below.
    GLubyte *data = nullptr;
    GLint stride = 0;
    ctx->driver.MapTextureImageSlice(ctx, image, 0, 0, 0, image->width, image->height, GL_MAP_READ_BIT, &data, &stride);
    if (data == nullptr) {
        printf("No texture data\n");
    } else if (const int c = printed_texel_bytes(static_cast<int32_t>(image->format)); c == 0) {
        _vorn_report_implementation_error(ctx, "error in PrintTexture\n");
    } else {
        for (GLuint r = 0; r < image->height; ++r) {
            // Rows are located by the driver's stride, not by width times texel size. Five 3-byte
            // texels fill 15 bytes, yet with a stride of 16 the next row starts at byte 16. The
            // 64-bit signed product also copes with large images and a negative stride.
            const GLubyte *p = data + int64_t{r} * stride;
            for (GLuint x = 0; x < image->width; ++x, p += c) {
                // Bytes appear in memory order, so the same colour reads differently in an RGBA
                // and a BGRA format.
                for (int k = 0; k < c; ++k) printf("%02x", p[k]);
                printf("  ");
            }
            printf("\n");
        }
    }
    // The unsupported-format branch falls through to here instead of returning, so its mapping is
    // released too.
    ctx->driver.UnmapTextureImageSlice(ctx, image, 0);
}
