// The vertex-input test context: fake buffer hooks, the recording draw function, errors.
#include "vbo_fixture.h"

#include <stdlib.h>
#include <string.h>

#include "dispatch/install_context.h"
#include "vorn/main/debug_output.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/transform_feedback.h"
#include "vorn/main/version.h"

namespace {

// record() gets no user pointer, so it finds the fixture to write to here. The constructor sets it
// and the destructor clears it, so tests must keep only one fixture alive at a time.
vbo_context_fixture *current_fixture = nullptr;

// Keeps only what follows the first " in ", so a text such as "X in glFoo(bar)" leaves
// "glFoo(bar)"; a text without it is kept whole. The string is built from the given length and
// needs no terminator.
void GLAPIENTRY capture(GLenum, GLenum, GLuint, GLenum, GLsizei length, const GLchar *message, const void *user) {
    auto *self = static_cast<vbo_context_fixture *>(const_cast<void *>(user));
    std::string text(message, static_cast<size_t>(length));
    const size_t at = text.find(" in ");
    self->last_message = at == std::string::npos ? text : text.substr(at + 4);
}

GLboolean buffer_data(gl_context_record *, GLenum, GLsizeiptr size, const void *data, GLenum usage, GLbitfield flags,
                      gl_buffer *b) {
    void *p = realloc(b->data, static_cast<size_t>(size));
    // The new pointer sits in a temporary until this check, so a failed realloc leaves the old
    // storage, size and usage in place.
    if (p == nullptr) return GL_FALSE;
    b->data = p;
    b->size = size;
    b->usage = usage;
    b->storage_flags = flags;
    if (data != nullptr) memcpy(p, data, static_cast<size_t>(size));
    return GL_TRUE;
}

void *map_range(gl_context_record *, GLintptr offset, GLsizeiptr length, GLbitfield access, gl_buffer *b,
                uint32_t index) {
    // A range may end exactly at the buffer's end: with 16 bytes, offset 8 and length 8 map, while
    // length 9 returns null and leaves the slot untouched. The pointer leads straight into the
    // storage, so unmap() has nothing to copy back.
    if (b->data == nullptr || offset < 0 || offset + length > b->size) return nullptr;
    gl_buffer_map_slot &m = b->mappings[index];
    m.pointer = static_cast<uint8_t *>(b->data) + offset;
    m.offset = offset;
    m.length = length;
    m.access = access;
    return m.pointer;
}

GLboolean unmap(gl_context_record *, gl_buffer *b, uint32_t index) {
    b->mappings[index] = gl_buffer_map_slot{};
    return GL_TRUE;
}

gl_xfb_object *new_xfb(gl_context_record *, GLuint name) {
    // Zeroed memory leaves the label null, so delete_xfb() can free it whether or not one was ever
    // set.
    auto *x = static_cast<gl_xfb_object *>(calloc(1, sizeof(gl_xfb_object)));
    x->name = name;
    x->refcount = 1;
    return x;
}
void delete_xfb(gl_context_record *, gl_xfb_object *x) {
    free(x->label);
    free(x);
}

void notify(gl_context_record *ctx, uint32_t bits) {
    test_driver.notified.push_back(bits);
    vbo_exec_note_state_change(ctx, bits);
}

vec4 read_element(const gl_client_array_view *v, uint32_t i) {
    // Components the array lacks keep these defaults, so a two-float position (3, 4) reads as (3,
    // 4, 0, 1). Types other than float and unsigned byte leave all four at the defaults.
    vec4 out = {0, 0, 0, 1};
    const uint8_t *base = v->pointer;
    // With a named buffer the view's pointer is a byte offset into the storage, not an address.
    if (vorn_is_named_buffer(v->buffer))
        base = static_cast<const uint8_t *>(v->buffer->data) + reinterpret_cast<uintptr_t>(v->pointer);
    // A stride of zero yields the same element for every index, which is how one constant value
    // can serve a whole draw.
    const uint8_t *p = base + static_cast<size_t>(i) * static_cast<uint32_t>(v->byte_stride);
    for (int32_t k = 0; k < v->size && k < 4; ++k) {
        if (v->type == GL_FLOAT) memcpy(&out[k], p + 4 * k, 4);
        else if (v->type == GL_UNSIGNED_BYTE) out[k] = p[k] / 255.0f;
    }
    return out;
}

void record(gl_context_record *ctx, const vbo_draw_prim *prims, uint32_t n, const vbo_index_info *ib, uint8_t valid,
            uint32_t lo, uint32_t hi, gl_xfb_object *xfb, uint32_t stream, gl_buffer *indirect) {
    draw_call d;
    // Records and vertices are copied during the call, so tests can inspect them after the caller
    // reuses its arrays or vertex store.
    d.prims.assign(prims, prims + n);
    d.indexed = ib != nullptr;
    if (ib != nullptr) d.ib = *ib;
    d.bounds_valid = valid;
    d.min_index = lo;
    d.max_index = hi;
    d.xfb = xfb;
    d.stream = stream;
    d.indirect = indirect;
    const gl_client_array_view *const *in = ctx->array.draw_inputs;
    // Only direct, non-indexed draws are decoded, because otherwise start and count do not
    // describe the vertices. The flag test is part of the loop condition, so the first indirect
    // record ends decoding and pos can be shorter than prims.
    for (uint32_t i = 0; i < n && ib == nullptr && xfb == nullptr && !(prims[i].flags & VBO_PRIM_INDIRECT); ++i) {
        std::vector<vec4> pos, color, normal;
        for (uint32_t k = 0; k < prims[i].count; ++k) {
            pos.push_back(read_element(in[VBO_ATTRIB_POS], prims[i].start + k));
            color.push_back(read_element(in[VBO_ATTRIB_COLOR0], prims[i].start + k));
            normal.push_back(read_element(in[VBO_ATTRIB_NORMAL], prims[i].start + k));
        }
        d.pos.push_back(pos);
        d.color.push_back(color);
        d.normal.push_back(normal);
    }
    current_fixture->draws.push_back(std::move(d));
}

}  // namespace

vbo_context_fixture::vbo_context_fixture(const vbo_options &o) {
    gl_driver_hooks hooks = test_driver_hooks();
    hooks.BufferData = buffer_data;
    hooks.MapBufferRange = map_range;
    hooks.UnmapBuffer = unmap;
    hooks.NotifyStateChange = notify;
    hooks.NewTransformFeedback = new_xfb;
    hooks.DeleteTransformFeedback = delete_xfb;
    auto *record_memory = static_cast<gl_context_record *>(calloc(1, sizeof(gl_context_record)));
    ctx = _vorn_create_context(o.api, nullptr, nullptr, &hooks, record_memory);
    // A failed creation leaves ctx null, which the destructor accepts.
    if (ctx == nullptr) return;
    test_enable_version_flags(ctx);
    _vorn_settle_version(ctx);
    // Set after the version is settled, so that the requested version is the one that stays.
    if (o.version != 0) ctx->version = o.version;
    const gl_visual_config visual = test_visual();
    fb_ = test_new_winsys_framebuffer(64, 64, visual);
    _vorn_make_current(ctx, fb_, fb_);
    current_fixture = this;
    _vorn_install_dispatch_tables(ctx);
    if (!vbo_context_create(ctx)) return;
    // The vertex module's context must exist before its draw function can be replaced by the
    // recorder.
    ctx->vbo_context->draw_prims = record;
    if (o.stream_buffer) vbo_exec_attach_stream_buffer(ctx);
    dispatch_install_immediate_exec(ctx, vbo_immediate_entries(ctx));
    _vorn_DebugMessageCallback(capture, this);
    _vorn_set_debug_flag(ctx, GL_DEBUG_OUTPUT, GL_TRUE);
    // Errors raised during setup are dropped, so the first take_error() reports only what the test
    // did.
    ctx->error_value = GL_NO_ERROR;
}

vbo_context_fixture::~vbo_context_fixture() {
    if (ctx == nullptr) return;
    vbo_context_destroy(ctx);
    _vorn_destroy_context(ctx);
    _vorn_make_current(nullptr, nullptr, nullptr);
    current_fixture = nullptr;
}

GLenum vbo_context_fixture::take_error() {
    // Reads the field directly, since glGetError is itself an error between glBegin and glEnd.
    // last_message is left as it was.
    const GLenum e = ctx->error_value;
    ctx->error_value = GL_NO_ERROR;
    return e;
}

gl_buffer *vbo_context_fixture::new_buffer(GLuint name, const void *data, size_t size) {
    gl_buffer *b = ctx->driver.NewBufferObject(ctx, name);
    buffer_data(ctx, GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), data, GL_STATIC_DRAW, 0, b);
    return b;
}

// The address taken is that of the by-value parameter, so the caller's own pointer is not cleared
// and must not be used for this reference again.
void vbo_context_fixture::release(gl_buffer *b) { _vorn_buffer_object_set_ref(ctx, &b, nullptr); }
