// The fake state tracker of the core's tests.
#include "test_driver.h"

#include <new>
#include "vorn/main/shader_api.h"

#include <stdlib.h>
#include <string.h>

#include "vorn/main/buffer_data.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/debug_output.h"
#include "vorn/main/extensions.h"
#include "vorn/main/formats.h"
#include "vorn/main/mipmap.h"
#include "vorn/main/texcompress.h"
#include "vorn/main/texgetimage.h"
#include "vorn/main/texstorage.h"
#include "vorn/main/texstore.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/version.h"

// Plays the driver for the core's tests: its hooks either log their calls in test_driver or keep
// buffers, textures and renderbuffers in heap memory that the core can map and read back.
// test_driver_hooks gathers them into one table, which test_create_context hands to the core
// before it applies the requested extensions, limits and version. The log is one global shared by
// all contexts, so counts carry over until test_driver_reset. Its fail flags make chosen
// allocations and maps fail, and its live counts pair the create hooks with the delete hooks.
test_driver_log test_driver;

// Also puts the fail flags and the canned answers back to their defaults. An object created before
// a reset and deleted after it leaves the live counts out of step.
void test_driver_reset() { test_driver = test_driver_log{}; }

namespace {


// Gives the same answer whatever name is asked for, namely the pointer the test has put into the
// log.
const GLubyte *get_string(gl_context_record *, GLenum) {
    return reinterpret_cast<const GLubyte *>(test_driver.get_string_answer);
}
void notify_state(gl_context_record *, uint32_t bits) { test_driver.notified.push_back(bits); }
void finish(gl_context_record *) { ++test_driver.finish_calls; }
void flush(gl_context_record *) { ++test_driver.flush_calls; }
void flush_vertices(gl_context_record *ctx, uint32_t bits) {
    test_driver.flush_vertices.push_back(bits);
    // Clears just the bits that were asked for: with 3 pending, a flush of 1 leaves 2. A bit left
    // set would still count as pending work.
    ctx->driver.pending_flush[0] &= ~bits;
}
void viewport(gl_context_record *) { ++test_driver.viewport_calls; }
void scissor(gl_context_record *) { ++test_driver.scissor_calls; }
void enable(gl_context_record *, GLenum cap, GLboolean state) { test_driver.enables.emplace_back(cap, state); }
void tex_env(gl_context_record *, GLenum target, GLenum pname, const GLfloat *) {
    test_driver.tex_envs.emplace_back(target, pname);
}

// Counts only objects that were really created, so a failed creation needs no matching delete.
gl_tex_object *new_texture(gl_context_record *ctx, GLuint name, GLenum target) {
    gl_tex_object *t = _vorn_new_texture_object(ctx, name, target);
    if (t != nullptr) ++test_driver.live_objects;
    return t;
}
void delete_texture(gl_context_record *ctx, gl_tex_object *t) {
    _vorn_delete_texture_object(ctx, t);
    --test_driver.live_objects;
}
gl_buffer *new_buffer(gl_context_record *, GLuint name) {
    // Zeroed memory means no data, size 0 and empty mapping slots, which is the state the map and
    // copy hooks take as having no storage.
    auto *b = static_cast<gl_buffer *>(calloc(1, sizeof(gl_buffer)));
    InitializeCriticalSection(&b->lock);
    // The one reference belongs to the caller.
    b->ref_count = 1;
    b->name = name;
    b->usage = GL_STATIC_DRAW;
    ++test_driver.live_objects;
    return b;
}
void delete_buffer(gl_context_record *, gl_buffer *b) {
    // The lock lives inside the block freed below, so it has to be deleted first. Label and data
    // may be null, which free accepts.
    DeleteCriticalSection(&b->lock);
    free(b->label);
    free(b->data);
    free(b);
    --test_driver.live_objects;
}
// Buffer storage is heap memory in data: a mapping is a pointer into it.
void *map_buffer_range(gl_context_record *, GLintptr offset, GLsizeiptr length, GLbitfield access, gl_buffer *b,
                       uint32_t index) {
    // Fails before the slot is touched, so a refused map changes neither the slot nor the count.
    if (test_driver.fail_buffer_maps || b->data == nullptr) return nullptr;
    gl_buffer_map_slot &slot = b->mappings[index];
    // The pointer already includes the offset: mapping 8 bytes at offset 16 stores data + 16
    // together with offset 16 and length 8.
    slot = {access, static_cast<uint8_t *>(b->data) + offset, offset, length};
    ++test_driver.buffer_maps;
    return slot.pointer;
}
GLboolean unmap_buffer(gl_context_record *, gl_buffer *b, uint32_t index) {
    // An emptied slot, with a null pointer, is what marks the buffer as not mapped at this index.
    b->mappings[index] = {};
    ++test_driver.buffer_unmaps;
    // Heap contents cannot get lost while mapped, so unmapping never reports corrupted data.
    return GL_TRUE;
}
// The plain-memory storage hooks: data holds the bytes, copies map through the internal slot.
GLboolean buffer_data(gl_context_record *, GLenum, GLsizeiptr size, const void *data, GLenum usage,
                      GLbitfield flags, gl_buffer *b) {
    void *storage = nullptr;
    // The new block is obtained before the old one is released, so a failure leaves the buffer's
    // contents, size and usage as they were. Size 0 is no failure: it leaves a null data pointer.
    if (size > 0 && (test_driver.fail_buffer_data || (storage = calloc(1, static_cast<size_t>(size))) == nullptr))
        return GL_FALSE;
    free(b->data);
    b->data = storage;
    b->size = size;
    b->usage = usage;
    b->storage_flags = flags;
    // Without source data the contents stay zero from calloc.
    if (data != nullptr && size > 0) memcpy(b->data, data, static_cast<size_t>(size));
    return GL_TRUE;
}
void buffer_sub_data(gl_context_record *, GLintptr offset, GLsizeiptr size, const void *data, gl_buffer *b) {
    // Counts every call, even one on a buffer without storage, which copies nothing. The range is
    // not checked here, so the caller must keep offset + size within the buffer.
    ++test_driver.buffer_sub_data_calls;
    if (b->data != nullptr) memcpy(static_cast<uint8_t *>(b->data) + offset, data, static_cast<size_t>(size));
}
void get_buffer_sub_data(gl_context_record *, GLintptr offset, GLsizeiptr size, void *data, gl_buffer *b) {
    // A range past the end leaves the caller's memory untouched: with 128 bytes, 28 from offset
    // 100 are copied, while 29 copy nothing.
    if (b->data != nullptr && offset + size <= b->size)
        memcpy(data, static_cast<uint8_t *>(b->data) + offset, static_cast<size_t>(size));
}
void copy_buffer_sub_data(gl_context_record *ctx, gl_buffer *src, gl_buffer *dst, GLintptr read_offset,
                          GLintptr write_offset, GLsizeiptr size) {
    ++test_driver.buffer_copies;
    // Source and destination would share the one internal slot, and the second map would overwrite
    // the first. So the whole buffer is mapped once, and memmove copes with overlapping ranges.
    if (src == dst) {
        auto *p = static_cast<uint8_t *>(map_buffer_range(ctx, 0, src->size, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT, src,
                                                          VORN_MAP_INTERNAL));
        if (p == nullptr) return;
        memmove(p + write_offset, p + read_offset, static_cast<size_t>(size));
        unmap_buffer(ctx, src, VORN_MAP_INTERNAL);
        return;
    }
    auto *from = static_cast<uint8_t *>(map_buffer_range(ctx, read_offset, size, GL_MAP_READ_BIT, src, VORN_MAP_INTERNAL));
    auto *to = static_cast<uint8_t *>(map_buffer_range(ctx, write_offset, size,
                                                       GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT, dst,
                                                       VORN_MAP_INTERNAL));
    if (from != nullptr && to != nullptr) memcpy(to, from, static_cast<size_t>(size));
    // Each side is unmapped on its own, so when only one map succeeded its slot is still cleared.
    if (from != nullptr) unmap_buffer(ctx, src, VORN_MAP_INTERNAL);
    if (to != nullptr) unmap_buffer(ctx, dst, VORN_MAP_INTERNAL);
}
// Texture images over heap memory: one block per image, slices one after another, rows tight.
struct heap_image {
    // Has to stay the first member: the core passes gl_tex_image pointers around, and the hooks
    // cast them back to heap_image.
    gl_tex_image base;
    GLubyte *data;
    // Bytes from one row of texels, or of blocks, to the next.
    int32_t row_stride;
    // Row stride times rows, kept in 64 bits because map_slice multiplies it by the slice number.
    int64_t slice_bytes;
};
// A new image has no storage, so map_slice yields a null pointer until alloc_image_buffer has run.
gl_tex_image *new_image(gl_context_record *) {
    auto *image = static_cast<heap_image *>(calloc(1, sizeof(heap_image)));
    if (image != nullptr) image->base.fixed_sample_locations = true;
    return &image->base;
}
void free_image_buffer(gl_context_record *, gl_tex_image *image) {
    auto *h = reinterpret_cast<heap_image *>(image);
    free(h->data);
    // Both reallocation and deletion come through here, so the pointer is cleared to make a
    // repeated call harmless.
    h->data = nullptr;
}
void delete_image(gl_context_record *ctx, gl_tex_image *image) {
    free_image_buffer(ctx, image);
    free(image);
}
// Rows of texels, or rows of blocks for compressed formats.
GLboolean alloc_image_buffer(gl_context_record *ctx, gl_tex_image *image) {
    auto *h = reinterpret_cast<heap_image *>(image);
    // The old storage goes first, so a failed allocation leaves the image empty rather than with
    // its former contents.
    free_image_buffer(ctx, image);
    const int32_t f = static_cast<int32_t>(image->format);
    int bw = 1, bh = 1;
    _vorn_format_block_size(f, &bw, &bh);
    // A 1D array keeps its layer count in height, so each layer becomes a slice of a single row.
    // Other targets take their slices from depth.
    const uint32_t slices = image->tex_object->target == GL_TEXTURE_1D_ARRAY ? image->height : image->depth;
    // Rounds up to whole blocks: height 10 with blocks 4 high gives (10 + 3) / 4 = 3 rows.
    const uint32_t rows = image->tex_object->target == GL_TEXTURE_1D_ARRAY ? 1 : (image->height + bh - 1) / bh;
    h->row_stride = static_cast<int32_t>(_vorn_format_row_bytes(f, static_cast<int>(image->width)));
    h->slice_bytes = int64_t{h->row_stride} * rows;
    // The extra byte keeps the request above zero for an empty image, so that null can only mean
    // failure.
    h->data = static_cast<GLubyte *>(calloc(1, static_cast<size_t>(h->slice_bytes * slices) + 1));
    return h->data != nullptr;
}
// Finds the block that holds x, y. With 4 by 4 blocks of 8 bytes, x = 8 and y = 4 lie one row
// stride plus 16 bytes into the slice. Positions inside a block round down to its start. The
// region's width and height are ignored, since the stride is that of the full image row.
void map_slice(gl_context_record *, gl_tex_image *image, GLuint slice, GLuint x, GLuint y, GLuint, GLuint, GLbitfield,
               GLubyte **map, GLint *stride) {
    auto *h = reinterpret_cast<heap_image *>(image);
    const int32_t f = static_cast<int32_t>(image->format);
    int bw = 1, bh = 1;
    _vorn_format_block_size(f, &bw, &bh);
    *map = h->data == nullptr ? nullptr
                              : h->data + slice * h->slice_bytes + int64_t{y / uint32_t(bh)} * h->row_stride +
                                    x / uint32_t(bw) * _vorn_format_block_bytes(f);
    *stride = h->row_stride;
}
// Nothing to write back, because map_slice hands out pointers into the storage itself.
void unmap_slice(gl_context_record *, gl_tex_image *, GLuint) {}
uint32_t select_format(gl_context_record *, GLenum, GLint internal_format, GLenum, GLenum) {
    // A compressed internal format keeps its own block format. A result of 0 or less means that it
    // is not one, and the table below decides.
    if (const int32_t c = _vorn_format_from_compressed_enum(static_cast<GLenum>(internal_format)); c > 0)
        return static_cast<uint32_t>(c);
    switch (internal_format) {
    case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT24: return VORN_FORMAT_Z24_UNORM_X8_UINT;
    case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8: return VORN_FORMAT_S8_UINT_Z24_UNORM;
    case GL_DEPTH_COMPONENT32F: return VORN_FORMAT_Z_FLOAT32;
    // The bare 1 is the old component-count form of an internal format, which GL treats as
    // luminance.
    case GL_LUMINANCE: case GL_LUMINANCE8: case 1: return VORN_FORMAT_L_UNORM8;
    case GL_ALPHA: case GL_ALPHA8: return VORN_FORMAT_A_UNORM8;
    case GL_RGBA32F: return VORN_FORMAT_RGBA_FLOAT32;
    case GL_R32F: return VORN_FORMAT_R_FLOAT32;
    case GL_RGBA8UI: return VORN_FORMAT_RGBA_UINT8;
    case GL_RGBA16: return VORN_FORMAT_RGBA_UNORM16;
    // Formats not listed get four 8-bit channels, so GL_RGB8, for example, takes 4 bytes per texel
    // here.
    default: return VORN_FORMAT_R8G8B8A8_UNORM;
    }
}
gl_stage_program *new_program(gl_context_record *ctx, GLenum target, GLuint name) {
    gl_stage_program *p = _vorn_new_program(ctx, target, name);
    // Programs share this counter with textures and buffers, so it tells that something leaked but
    // not of which kind.
    if (p != nullptr) ++test_driver.live_objects;
    return p;
}
void delete_program(gl_context_record *ctx, gl_stage_program *p) {
    _vorn_free_stage_program(ctx, p);
    --test_driver.live_objects;
}
GLenum reset_status(gl_context_record *) { return test_driver.reset_status; }

// Renderbuffers over heap memory, rows tight.
struct heap_renderbuffer {
    // First member for the same reason as in heap_image: the hooks cast the base pointer back.
    gl_render_buffer base;
    GLubyte *data;
};
uint32_t renderbuffer_format(GLenum internal_format) {
    switch (internal_format) {
    case GL_DEPTH_COMPONENT16: return VORN_FORMAT_Z_UNORM16;
    case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT24: return VORN_FORMAT_Z24_UNORM_X8_UINT;
    case GL_DEPTH_COMPONENT32: return VORN_FORMAT_Z_UNORM32;
    case GL_DEPTH_COMPONENT32F: return VORN_FORMAT_Z_FLOAT32;
    // A different format from the one select_format picks for the same enums, so code that
    // compares raw depth-stencil bytes cannot treat the two alike.
    case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8: return VORN_FORMAT_Z24_UNORM_S8_UINT;
    case GL_DEPTH32F_STENCIL8: return VORN_FORMAT_Z32_FLOAT_S8X24_UINT;
    case GL_STENCIL_INDEX: case GL_STENCIL_INDEX1: case GL_STENCIL_INDEX4: case GL_STENCIL_INDEX8:
    case GL_STENCIL_INDEX16: return VORN_FORMAT_S_UINT8;
    case GL_RGB565: return VORN_FORMAT_B5G6R5_UNORM;
    case GL_RGBA32F: return VORN_FORMAT_RGBA_FLOAT32;
    case GL_RGBA16F: return VORN_FORMAT_RGBA_FLOAT16;
    case GL_RGBA8UI: return VORN_FORMAT_RGBA_UINT8;
    case GL_RGBA32UI: return VORN_FORMAT_RGBA_UINT32;
    case GL_R8: return VORN_FORMAT_R_UNORM8;
    default: return VORN_FORMAT_R8G8B8A8_UNORM;
    }
}
bool renderbuffer_storage(gl_context_record *, gl_render_buffer *rb, GLenum internal_format, GLuint width,
                          GLuint height) {
    // Counted before the forced failure, so refused requests show up as well.
    ++test_driver.renderbuffer_storage_calls;
    if (test_driver.fail_renderbuffer_storage) return false;
    auto *h = reinterpret_cast<heap_renderbuffer *>(rb);
    const uint32_t format = renderbuffer_format(internal_format);
    // Widened before multiplying: 65536 by 65536 at 4 bytes is 2^34, which would wrap to 0 in 32
    // bits.
    const uint64_t bytes = uint64_t{_vorn_format_block_bytes(static_cast<int32_t>(format))} * width * height;
    auto *data = static_cast<GLubyte *>(calloc(1, static_cast<size_t>(bytes) + 1));
    if (data == nullptr) return false;
    // Reached only once the new block exists, so a failed call keeps the old storage, size and
    // format.
    free(h->data);
    h->data = data;
    rb->width = width;
    rb->height = height;
    rb->format = format;
    return true;
}
void delete_renderbuffer(gl_render_buffer *rb) {
    auto *h = reinterpret_cast<heap_renderbuffer *>(rb);
    free(h->data);
    free(rb->label);
    // The object was built by placement new in calloc memory, so its destructor is called by hand
    // and the block goes back through free. The label must be released before that.
    rb->~gl_render_buffer();
    free(h);
    --test_driver.live_renderbuffers;
}
gl_render_buffer *new_renderbuffer(gl_context_record *, GLuint name) {
    auto *h = static_cast<heap_renderbuffer *>(calloc(1, sizeof(heap_renderbuffer)));
    if (h == nullptr) return nullptr;
    // Constructs only the base part. The data pointer beside it stays null from calloc until
    // storage is requested.
    new (&h->base) gl_render_buffer{};
    _vorn_renderbuffer_init(&h->base, name);
    h->base.delete_fn = delete_renderbuffer;
    h->base.alloc_storage = renderbuffer_storage;
    ++test_driver.live_renderbuffers;
    return &h->base;
}
void delete_user_framebuffer(gl_frame_buffer *fb) {
    _vorn_framebuffer_delete_default(fb);
    // Framebuffers share the renderbuffer count, so a balanced test ends at 0 for both together.
    --test_driver.live_renderbuffers;
}
gl_frame_buffer *new_framebuffer(gl_context_record *ctx, GLuint name) {
    gl_frame_buffer *fb = _vorn_user_framebuffer_new(ctx, name);
    if (fb == nullptr) return nullptr;
    // Replaces the delete function so that the count drops again. Without it each deleted
    // framebuffer would look like a leak.
    fb->delete_fn = delete_user_framebuffer;
    ++test_driver.live_renderbuffers;
    return fb;
}

void copy_tex_sub_image(gl_context_record *, GLuint dims, gl_tex_image *, GLint x, GLint y, GLint z,
                        gl_render_buffer *rb, GLint src_x, GLint src_y, GLsizei width, GLsizei height) {
    // Moves no pixels and logs only the arguments, without the destination image. The renderbuffer
    // is a bare pointer and does not keep the object alive.
    test_driver.texture_copies.push_back({dims, x, y, z, rb, src_x, src_y, width, height});
}

void blit_framebuffer(gl_context_record *, gl_frame_buffer *, gl_frame_buffer *, GLint, GLint, GLint, GLint, GLint,
                      GLint, GLint, GLint, GLbitfield mask, GLenum) {
    // Only the buffer mask is kept, so a test can tell which buffers were blitted but not the
    // rectangles or the filter.
    test_driver.blits.push_back(mask);
}

// Counterpart of test_new_winsys_framebuffer, which also builds the object in calloc memory. These
// framebuffers are in no live count.
void delete_framebuffer(gl_frame_buffer *fb) {
    free(fb->label);
    fb->~gl_frame_buffer();
    free(fb);
}

}  // namespace

gl_driver_hooks test_driver_hooks() {
    // Hooks not assigned below stay null.
    gl_driver_hooks h{};
    h.GetString = get_string;
    h.NotifyStateChange = notify_state;
    h.Finish = finish;
    h.Flush = flush;
    h.FlushVertices = flush_vertices;
    h.Viewport = viewport;
    h.Scissor = scissor;
    h.Enable = enable;
    h.TexEnv = tex_env;
    h.NewTextureObject = new_texture;
    h.DeleteTexture = delete_texture;
    h.NewTextureImage = new_image;
    h.DeleteTextureImage = delete_image;
    h.AllocTextureImageBuffer = alloc_image_buffer;
    h.FreeTextureImageBuffer = free_image_buffer;
    h.MapTextureImageSlice = map_slice;
    h.UnmapTextureImageSlice = unmap_slice;
    h.SelectTextureFormat = select_format;
    // Texture stores and reads use the core's own software routines, so real texel data ends up in
    // the heap images.
    h.TexImage = _vorn_store_teximage_default;
    h.TexSubImage = _vorn_store_texsubimage_default;
    h.GetTexSubImage = _vorn_read_texture_image_sw;
    h.CompressedTexImage = _vorn_store_compressed_image_default;
    h.CompressedTexSubImage = _vorn_store_compressed_subimage_default;
    h.GetCompressedTexSubImage = _vorn_read_compressed_texture_image_sw;
    h.AllocTexStorage = _vorn_alloc_texture_storage_default;
    h.GenerateMipmap = _vorn_generate_mipmap_levels;
    h.NewBufferObject = new_buffer;
    h.DeleteBuffer = delete_buffer;
    h.MapBufferRange = map_buffer_range;
    h.UnmapBuffer = unmap_buffer;
    h.BufferData = buffer_data;
    h.BufferSubData = buffer_sub_data;
    h.GetBufferSubData = get_buffer_sub_data;
    h.ClearBufferSubData = _vorn_buffer_clear_subdata_default;
    h.CopyBufferSubData = copy_buffer_sub_data;
    h.NewProgram = new_program;
    h.DeleteProgram = delete_program;
    h.NewShaderObject = _vorn_new_shader;
    h.DeleteShaderObject = _vorn_delete_shader_object;
    h.NewProgramObject = _vorn_new_glsl_program;
    h.DeleteProgramObject = _vorn_delete_glsl_program_object;
    h.GetGraphicsResetStatus = reset_status;
    h.NewRenderbuffer = new_renderbuffer;
    h.NewFramebuffer = new_framebuffer;
    h.CopyTexSubImage = copy_tex_sub_image;
    h.BlitFramebuffer = blit_framebuffer;
    // Needed because a zeroed entry would equal GL_POINTS, which reads as being inside a glBegin.
    h.exec_primitive[0] = h.exec_primitive[1] = VORN_OUTSIDE_BEGIN_END;
    return h;
}

void test_enable_version_flags(gl_context_record *ctx) {
    // Every row's flag on: the computations then reach their highest levels.
    uint8_t *flags = vorn_extension_flag_bytes(&ctx->extensions);
    // The table ends at a row with a null name. Rows tied to EXT_dummy_false are left alone, so
    // that flag is never switched on.
    for (const vorn_extension_row *row = vorn_extension_table; row->name != nullptr; ++row)
        if (row->flag != EXT_dummy_false) flags[row->flag] = 1;
    // These limits are numbers rather than flags, so turning on the extensions does not raise
    // them.
    ctx->limits.max_samples = 4;
    ctx->limits.program[STAGE_VERTEX].max_texture_image_units = 32;
}

gl_context_record *test_create_context(const test_context_options &o) {
    auto *ctx = static_cast<gl_context_record *>(calloc(1, sizeof(gl_context_record)));
    const gl_driver_hooks hooks = test_driver_hooks();
    ctx = _vorn_create_context(o.api, o.visual, o.share, &hooks, ctx);
    if (ctx == nullptr) return nullptr;

    // Extensions, limits and the GLSL version have to be in place before the version is settled
    // from them. With settle off, a test can adjust the context further and settle it itself. A
    // glsl of 0 keeps the value the core has set.
    if (o.sw_extensions) test_enable_version_flags(ctx);
    if (o.glsl != 0) ctx->limits.glsl_version = o.glsl;
    if (o.settle) _vorn_settle_version(ctx);
    return ctx;
}

namespace {

void GLAPIENTRY capture_message(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar *message, const void *user) {
    std::string text = message;
    const size_t at = text.find(" in ");
    // Drops the error name in front: "GL_INVALID_VALUE in glFenceSync(flags=0x1)" finds " in " at
    // 16, loses 20 characters and becomes "glFenceSync(flags=0x1)". Text that does not start with
    // "GL_" is stored whole.
    if (text.rfind("GL_", 0) == 0 && at != std::string::npos) text.erase(0, at + 4);
    // The user pointer is the vector given to test_capture_messages, which therefore has to
    // outlive the callback.
    static_cast<std::vector<std::string> *>(const_cast<void *>(user))->push_back(text);
}

}  // namespace

void test_capture_messages(std::vector<std::string> *out) {
    gl_context_record *ctx = vorn_current();
    _vorn_set_debug_flag(ctx, GL_DEBUG_OUTPUT, GL_TRUE);
    // Synchronous output delivers a message before the call that caused it returns, so a test can
    // look at the vector right afterwards. A context must be current when this function runs.
    _vorn_set_debug_flag(ctx, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_TRUE);
    _vorn_DebugMessageCallback(capture_message, out);
}

gl_visual_config test_visual(int depth, int stencil, bool double_buffer) {
    gl_visual_config v{};
    _vorn_init_visual(&v, double_buffer, false, 8, 8, 8, 8, depth, stencil, 0, 0, 0, 0, 0);
    return v;
}

gl_frame_buffer *test_new_winsys_framebuffer(GLsizei width, GLsizei height, const gl_visual_config &visual) {
    void *memory = calloc(1, sizeof(gl_frame_buffer));
    // Constructed in calloc memory, which is why delete_framebuffer calls the destructor and then
    // free.
    auto *fb = new (memory) gl_frame_buffer{};
    // Name 0 is the window system's framebuffer in GL, as opposed to one created by the
    // application.
    fb->name = 0;
    fb->width = width;
    fb->height = height;
    // Set directly, since there are no application attachments from which completeness could be
    // worked out.
    fb->status = GL_FRAMEBUFFER_COMPLETE;
    fb->visual = visual;
    fb->delete_fn = delete_framebuffer;
    fb->color_flags = {false, true, false};  // window colour buffers are fixed-point
    fb->has_attachments = 1;
    // Comes last, so that the visual and its depth size are already in the framebuffer.
    _vorn_framebuffer_depth_max(fb);
    return fb;
}
