// Compile functions of the calls that carry an image: glBitmap, glDrawPixels, the polygon
// stipple and the texture images. Uncompressed images are packed tightly into a copy the
// list owns; compressed ones are copied byte for byte; proxy targets run at once.
#include "vorn/main/dlist_save.h"

namespace {

// Stores the scalar nodes and the packed image of one image instruction.
void *pack_image(gl_context_record *ctx, GLuint dims, GLsizei w, GLsizei h, GLsizei d, GLenum format, GLenum type,
                 const void *pixels) {
    // The pixel-store state in ctx->unpack is applied here, while the list is being compiled. A
    // glPixelStore call made between compiling and replaying the list therefore cannot change how
    // these pixels are read.
    return _vorn_unpack_list_image(ctx, dims, w, h, d, format, type, pixels, &ctx->unpack);
}

// Copies size bytes as they are, without consulting the unpack state. Two cases return null: a
// null data pointer, which raises no error, and a failed copy, which records GL_OUT_OF_MEMORY
// under the caller's name. The callers store the result either way, so an instruction can hold a
// null address.
void *list_copy_client_data(gl_context_record *ctx, const void *data, GLsizei size, const char *caller) {
    if (data == nullptr) return nullptr;
    void *copy = list_memdup(data, size);
    if (copy == nullptr) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
    return copy;
}

// Writes the 32-bit nodes from 1 and the address after them.
template <size_t N>
void store_image(gl_list_node *n, const uint32_t (&values)[N], void *image) {
    // N is deduced from the braced list at the call, so the values land in n[1] to n[N] in the
    // order they are written there. n[0] is left alone. With four values, the address starts at
    // n[5].
    for (size_t i = 0; i < N; ++i) n[1 + i].ui = values[i];
    list_set_ptr(n + 1 + N, image);
}

// Reserves the payload for N scalar nodes and one address. N must equal the number of values later
// given to store_image: the two are deduced separately, the compiler does not compare them, and a
// longer list would write past the reserved nodes.
template <size_t N>
gl_list_node *alloc_image(gl_context_record *ctx, int32_t op) {
    // The size is in bytes: 4 for each scalar node plus two nodes for the address, with n[0] not
    // counted. For N = 4 this is 4 * 6 = 24 bytes, covering n[1] to n[6].
    return _vorn_list_alloc_instruction(ctx, op, 4 * (N + 2), false);
}

// A braced list of uint32_t rejects a signed variable as a narrowing conversion, so signed
// arguments pass through this cast. The bits survive it: -1 is stored as 0xFFFFFFFF and reads back
// as -1 through a signed node member. GLenum values are already unsigned and need no cast.
uint32_t u(GLint v) { return static_cast<uint32_t>(v); }

}  // namespace

// Shows the order the other compile functions share: the prologue may refuse the call, in which
// case nothing is stored or run; then the instruction is allocated and filled; then the call is
// run if the context is also executing. The nodes are written one by one here because four of them
// are floats, which store_image cannot take.
void GLAPIENTRY save_Bitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                            const GLubyte *bitmap) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // 32 bytes are six scalar nodes and two nodes for the address. If the allocation fails, the
    // image is not packed, so no copy is left without an owner, and the immediate call below still
    // takes place.
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_BITMAP, 32, false)) {
        n[1].i = width;
        n[2].i = height;
        n[3].f = xorig;
        n[4].f = yorig;
        n[5].f = xmove;
        n[6].f = ymove;
        // A bitmap is packed as colour indices of one bit per pixel, a single layer deep.
        list_set_ptr(n + 7, pack_image(ctx, 2, width, height, 1, GL_COLOR_INDEX, GL_BITMAP, bitmap));
    }
    // The immediate call gets the client's own pointer, not the packed copy, because glBitmap
    // applies the current unpack state itself. The tightly packed copy would be misread under any
    // other layout.
    if (list_executing(ctx)) dispatch_get_Bitmap(ctx->exec_table)(width, height, xorig, yorig, xmove, ymove, bitmap);
}

void GLAPIENTRY save_DrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // The image is packed as an argument of store_image, so this happens only once the instruction
    // exists.
    if (gl_list_node *n = alloc_image<4>(ctx, LIST_OP_DRAW_PIXELS))
        store_image(n, {u(width), u(height), format, type}, pack_image(ctx, 2, width, height, 1, format, type, pixels));
    if (list_executing(ctx)) dispatch_get_DrawPixels(ctx->exec_table)(width, height, format, type, pixels);
}

void GLAPIENTRY save_PolygonStipple(const GLubyte *mask) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // The payload is the address alone, 8 bytes. A stipple has a fixed size of 32 by 32 bits, 128
    // bytes when tightly packed, so no dimensions need storing.
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_POLYGON_STIPPLE, 8, false))
        list_set_ptr(n + 1, pack_image(ctx, 2, 32, 32, 1, GL_COLOR_INDEX, GL_BITMAP, mask));
    if (list_executing(ctx)) dispatch_get_PolygonStipple(ctx->exec_table)(mask);
}

void GLAPIENTRY save_TexImage1D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLint border,
                                GLenum format, GLenum type, const void *pixels) {
    gl_context_record *ctx = vorn_current();
    // A proxy call only asks whether such a texture could be created, and the application reads
    // the answer back straight away. Recording it would delay that answer until replay, so it
    // bypasses both the prologue and the list.
    const bool proxy = target == GL_PROXY_TEXTURE_1D;
    if (!proxy) {
        if (!list_save_prologue(ctx)) return;
        // The seven nodes follow the parameter order of the GL call, and the address starts at
        // n[8]. The height and depth of 1 passed to the packer are not stored.
        if (gl_list_node *n = alloc_image<7>(ctx, LIST_OP_TEX_IMAGE1D))
            store_image(n, {target, u(level), u(internalformat), u(width), u(border), format, type},
                        pack_image(ctx, 1, width, 1, 1, format, type, pixels));
    }
    // A proxy call runs even when the list is only being compiled; other targets run only when the
    // context is executing as well.
    if (proxy || list_executing(ctx))
        dispatch_get_TexImage1D(ctx->exec_table)(target, level, internalformat, width, border, format, type, pixels);
}

void GLAPIENTRY save_TexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                                GLint border, GLenum format, GLenum type, const void *pixels) {
    gl_context_record *ctx = vorn_current();
    const bool proxy = target == GL_PROXY_TEXTURE_2D;
    if (!proxy) {
        if (!list_save_prologue(ctx)) return;
        // Height sits between width and border, so border, format and type are each one node later
        // than in the 1D instruction: n[6], n[7] and n[8].
        if (gl_list_node *n = alloc_image<8>(ctx, LIST_OP_TEX_IMAGE2D))
            store_image(n, {target, u(level), u(internalformat), u(width), u(height), u(border), format, type},
                        pack_image(ctx, 2, width, height, 1, format, type, pixels));
    }
    if (proxy || list_executing(ctx))
        dispatch_get_TexImage2D(ctx->exec_table)(target, level, internalformat, width, height, border, format, type,
                                                 pixels);
}

void GLAPIENTRY save_TexImage3D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                                GLsizei depth, GLint border, GLenum format, GLenum type, const void *pixels) {
    gl_context_record *ctx = vorn_current();
    const bool proxy = target == GL_PROXY_TEXTURE_3D;
    if (!proxy) {
        if (!list_save_prologue(ctx)) return;
        // The dimension count must stay 3 even for a depth of 1, because GL applies the
        // image-height and skip-images unpack parameters only to 3D images.
        if (gl_list_node *n = alloc_image<9>(ctx, LIST_OP_TEX_IMAGE3D))
            store_image(n, {target, u(level), u(internalformat), u(width), u(height), u(depth), u(border), format, type},
                        pack_image(ctx, 3, width, height, depth, format, type, pixels));
    }
    if (proxy || list_executing(ctx))
        dispatch_get_TexImage3D(ctx->exec_table)(target, level, internalformat, width, height, depth, border, format,
                                                 type, pixels);
}

void GLAPIENTRY save_TexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                                   GLenum type, const void *pixels) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // Sub-image calls have no proxy targets, so each one goes through the prologue. The offset
    // takes the node after level, and there is no internal format or border to store.
    if (gl_list_node *n = alloc_image<6>(ctx, LIST_OP_TEX_SUB_IMAGE1D))
        store_image(n, {target, u(level), u(xoffset), u(width), format, type},
                    pack_image(ctx, 1, width, 1, 1, format, type, pixels));
    if (list_executing(ctx)) dispatch_get_TexSubImage1D(ctx->exec_table)(target, level, xoffset, width, format, type, pixels);
}

void GLAPIENTRY save_TexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                   GLsizei height, GLenum format, GLenum type, const void *pixels) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // Offsets are signed and can be negative for a texture with a border, so they rely on the
    // bit-preserving cast.
    if (gl_list_node *n = alloc_image<8>(ctx, LIST_OP_TEX_SUB_IMAGE2D))
        store_image(n, {target, u(level), u(xoffset), u(yoffset), u(width), u(height), format, type},
                    pack_image(ctx, 2, width, height, 1, format, type, pixels));
    if (list_executing(ctx))
        dispatch_get_TexSubImage2D(ctx->exec_table)(target, level, xoffset, yoffset, width, height, format, type, pixels);
}

void GLAPIENTRY save_TexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                   GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                                   const void *pixels) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // Ten scalars make a payload of 4 * 12 = 48 bytes, with the address starting at n[11].
    if (gl_list_node *n = alloc_image<10>(ctx, LIST_OP_TEX_SUB_IMAGE3D))
        store_image(n, {target, u(level), u(xoffset), u(yoffset), u(zoffset), u(width), u(height), u(depth), format, type},
                    pack_image(ctx, 3, width, height, depth, format, type, pixels));
    if (list_executing(ctx))
        dispatch_get_TexSubImage3D(ctx->exec_table)(target, level, xoffset, yoffset, zoffset, width, height, depth,
                                                    format, type, pixels);
}

void GLAPIENTRY save_CompressedTexImage1D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                          GLint border, GLsizei image_size, const void *data) {
    gl_context_record *ctx = vorn_current();
    const bool proxy = target == GL_PROXY_TEXTURE_1D;
    if (!proxy) {
        if (!list_save_prologue(ctx)) return;
        // image_size serves twice: it sets how many bytes are copied and is stored as the last
        // scalar, so the length stays with the data. It takes the place of the format and type
        // pair of the uncompressed form.
        if (gl_list_node *n = alloc_image<6>(ctx, LIST_OP_COMPRESSED_TEX_IMAGE1D))
            store_image(n, {target, u(level), internalformat, u(width), u(border), u(image_size)},
                        list_copy_client_data(ctx, data, image_size, "glCompressedTexImage1DARB"));
    }
    if (proxy || list_executing(ctx))
        dispatch_get_CompressedTexImage1D(ctx->exec_table)(target, level, internalformat, width, border, image_size, data);
}

void GLAPIENTRY save_CompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                          GLsizei height, GLint border, GLsizei image_size, const void *data) {
    gl_context_record *ctx = vorn_current();
    const bool proxy = target == GL_PROXY_TEXTURE_2D;
    if (!proxy) {
        if (!list_save_prologue(ctx)) return;
        // Seven scalars put image_size in n[7] and the address at n[8], a payload of 36 bytes.
        if (gl_list_node *n = alloc_image<7>(ctx, LIST_OP_COMPRESSED_TEX_IMAGE2D))
            store_image(n, {target, u(level), internalformat, u(width), u(height), u(border), u(image_size)},
                        list_copy_client_data(ctx, data, image_size, "glCompressedTexImage2DARB"));
    }
    // As with the uncompressed images, a proxy query reaches the driver table at once and leaves
    // no instruction behind.
    if (proxy || list_executing(ctx))
        dispatch_get_CompressedTexImage2D(ctx->exec_table)(target, level, internalformat, width, height, border,
                                                           image_size, data);
}

void GLAPIENTRY save_CompressedTexImage3D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                          GLsizei height, GLsizei depth, GLint border, GLsizei image_size,
                                          const void *data) {
    gl_context_record *ctx = vorn_current();
    const bool proxy = target == GL_PROXY_TEXTURE_3D;
    if (!proxy) {
        if (!list_save_prologue(ctx)) return;
        // If copying the data fails, the instruction stays in the list with all eight scalars and
        // a null address; the recorded error is the only other sign.
        if (gl_list_node *n = alloc_image<8>(ctx, LIST_OP_COMPRESSED_TEX_IMAGE3D))
            store_image(n, {target, u(level), internalformat, u(width), u(height), u(depth), u(border), u(image_size)},
                        list_copy_client_data(ctx, data, image_size, "glCompressedTexImage3DARB"));
    }
    if (proxy || list_executing(ctx))
        dispatch_get_CompressedTexImage3D(ctx->exec_table)(target, level, internalformat, width, height, depth, border,
                                                           image_size, data);
}

void GLAPIENTRY save_CompressedTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                                             GLsizei image_size, const void *data) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // The format comes after the width here, in n[5], whereas the full compressed image keeps its
    // internal format in n[3]. Code that reads the nodes cannot share one layout for both.
    if (gl_list_node *n = alloc_image<6>(ctx, LIST_OP_COMPRESSED_TEX_SUB_IMAGE1D))
        store_image(n, {target, u(level), u(xoffset), u(width), format, u(image_size)},
                    list_copy_client_data(ctx, data, image_size, "glCompressedTexSubImage1DARB"));
    if (list_executing(ctx))
        dispatch_get_CompressedTexSubImage1D(ctx->exec_table)(target, level, xoffset, width, format, image_size, data);
}

void GLAPIENTRY save_CompressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                             GLsizei height, GLenum format, GLsizei image_size, const void *data) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    if (gl_list_node *n = alloc_image<8>(ctx, LIST_OP_COMPRESSED_TEX_SUB_IMAGE2D))
        store_image(n, {target, u(level), u(xoffset), u(yoffset), u(width), u(height), format, u(image_size)},
                    list_copy_client_data(ctx, data, image_size, "glCompressedTexSubImage2DARB"));
    // The immediate call reads the client's data directly, so it still works when the copy for the
    // list could not be made.
    if (list_executing(ctx))
        dispatch_get_CompressedTexSubImage2D(ctx->exec_table)(target, level, xoffset, yoffset, width, height, format,
                                                              image_size, data);
}

void GLAPIENTRY save_CompressedTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                             GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                                             GLsizei image_size, const void *data) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // Format and image_size are the ninth and tenth scalars. Adding or removing a value here means
    // changing the count given to alloc_image as well.
    if (gl_list_node *n = alloc_image<10>(ctx, LIST_OP_COMPRESSED_TEX_SUB_IMAGE3D))
        store_image(n, {target, u(level), u(xoffset), u(yoffset), u(zoffset), u(width), u(height), u(depth), format,
                        u(image_size)},
                    list_copy_client_data(ctx, data, image_size, "glCompressedTexSubImage3DARB"));
    if (list_executing(ctx))
        dispatch_get_CompressedTexSubImage3D(ctx->exec_table)(target, level, xoffset, yoffset, zoffset, width, height,
                                                              depth, format, image_size, data);
}
