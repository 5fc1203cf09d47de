// The display-list test context.
#include "dlist_fixture.h"

#include <string.h>

#include <algorithm>

#include "vorn/vbo/vbo_context.h"

namespace {

// Keeps the text after the first " in " of an error message, so "GL_INVALID_VALUE in glNewList"
// becomes "glNewList"; text without that separator is kept whole. Messages of other types are
// ignored and leave the last error in place. `user` is the list_context that registered itself in
// its constructor.
void GLAPIENTRY capture(GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar *message, const void *user) {
    if (type != GL_DEBUG_TYPE_ERROR) return;
    auto *self = static_cast<list_context *>(const_cast<void *>(user));
    std::string text(message, static_cast<size_t>(length));
    const size_t at = text.find(" in ");
    self->last_message = at == std::string::npos ? text : text.substr(at + 4);
}

// Both globals are set by the list_context constructor, so the newest context owns them. Tests
// therefore end one context before they make the next.
std::vector<float> *g_draws;
vbo_draw_callback g_real_draw;

// Appends four floats whatever the attribute's size: a two-component position gives x, y, 0, 1,
// and data that is not GL_FLOAT gives the defaults alone. A stride of 0 reads the same element for
// each index, as a constant attribute needs.
void read_view(const gl_client_array_view *v, uint32_t i, std::vector<float> &out) {
    float value[4] = {0, 0, 0, 1};
    const uint8_t *p = v->pointer + size_t(i) * size_t(v->byte_stride);
    if (v->type == GL_FLOAT) memcpy(value, p, size_t(v->size) * 4);
    out.insert(out.end(), value, value + 4);
}

using vertex = std::vector<float>;  // position and colour

vertex read_vertex(const gl_client_array_view *const *in, uint32_t i) {
    vertex v;
    read_view(in[VERT_ATTRIB_POS], i, v);
    read_view(in[VERT_ATTRIB_COLOR0], i, v);
    return v;
}

// The vertices of the triangles each primitive draws (other modes: their vertices), so that
// draws split differently (stores of other sizes) compare equal; a triangle repeated at the
// seam of a split strip is counted once.
void log_draw(gl_context_record *ctx, const vbo_draw_prim *prims, uint32_t n, const vbo_index_info *ib, uint8_t valid,
              uint32_t lo, uint32_t hi, gl_xfb_object *xfb, uint32_t stream, gl_buffer *indirect) {
    const gl_client_array_view *const *in = ctx->array.draw_inputs;
    std::vector<float> &log = *g_draws;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t mode = vbo_prim_mode(prims[k]), first = prims[k].start, count = prims[k].count;
        std::vector<vertex> vs;
        for (uint32_t i = 0; i < count; ++i) vs.push_back(read_vertex(in, first + i));
        auto tri = [&](size_t a, size_t b, size_t c) {
            std::vector<float> t;
            for (size_t i : {a, b, c}) t.insert(t.end(), vs[i].begin(), vs[i].end());
            // The size test comes first because the iterator arithmetic needs at least one whole
            // triangle in the log. Only the triangle logged last is compared, so an equal one
            // drawn earlier is still counted.
            if (log.size() >= t.size() && std::equal(t.begin(), t.end(), log.end() - long(t.size()))) return;
            log.insert(log.end(), t.begin(), t.end());
        };
        if (mode == GL_TRIANGLES) {
            for (size_t i = 0; i + 2 < vs.size(); i += 3) tri(i, i + 1, i + 2);
        } else if (mode == GL_TRIANGLE_STRIP) {
            for (size_t i = 2; i < vs.size(); ++i) {
                // Odd triangles swap their first two corners to keep the winding of the strip: i =
                // 2 gives 0, 1, 2 and i = 3 gives 2, 1, 3.
                if (i % 2 == 0) tri(i - 2, i - 1, i);
                else tri(i - 1, i - 2, i);
            }
        } else if (mode == GL_QUADS) {
            for (size_t i = 0; i + 3 < vs.size(); i += 4) {
                tri(i, i + 1, i + 2);
                tri(i, i + 2, i + 3);
            }
        } else {
            for (const vertex &v : vs) log.insert(log.end(), v.begin(), v.end());
        }
    }
    g_real_draw(ctx, prims, n, ib, valid, lo, hi, xfb, stream, indirect);
}

}  // namespace

std::vector<float> list_context::draws() {
    // Vertices may still be buffered, so they are flushed to the callback before the log is taken.
    // The swap leaves an empty log, and the next call returns just what was drawn since.
    GL(Flush)();
    std::vector<float> out;
    std::swap(out, *g_draws);
    return out;
}

list_context::list_context() : st_bound_context(PIPE_FORMAT_Z24_UNORM_S8_UINT, 16), ctx(st->ctx) {
    _vorn_DebugMessageCallback(capture, this);
    _vorn_set_debug_flag(ctx, GL_DEBUG_OUTPUT, GL_TRUE);
    static std::vector<float> log;
    log.clear();
    g_draws = &log;
    // The real callback has to be saved before the hook replaces it; in the other order log_draw
    // would forward to itself without end.
    g_real_draw = ctx->vbo_context->draw_prims;
    ctx->vbo_context->draw_prims = log_draw;
}
