// The vertex-array atom and the vertex-array module behind the tracker: client arrays,
// current values and immediate-mode vertices reach the pipe as vertex buffers and a layout.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <utility>
#include <string.h>
#include <vector>

#include "dispatch/dispatch_accessors.h"
#include "dispatch/dispatch_protos.h"
#include "st_fixture.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_atom_array.h"
#include "vorn/tracker/st_atom_updates.h"
#include "vorn/tracker/st_cb_bufferobjects.h"
#include "vorn/tracker/st_draw.h"
#include "vorn/tracker/st_program.h"
#include "vorn/vbo/vbo_types.h"

// Puts logging functions in place of the pipe context's vertex entry points, then checks which
// buffers, layouts and draws GL calls produce. Buffer and layout calls are recorded and passed on
// to the real functions, while draws are only recorded. The log functions find their log through
// g_log, so only one arrays object may be live at a time. Some tests issue GL calls and read the
// log; others point ctx->array.draw_inputs at hand-made views, call st_update_array directly and
// then restore the real inputs.
#define GL(Name) dispatch_get_##Name(dispatch_current_table())

namespace {

// What the pipe context was given: vertex buffers per slot, the layout in use, the draws.
struct pipe_log {
    // The three function pointers hold the pipe's own functions, which the log functions call and
    // the fixture's destructor puts back.
    void (*bind_buffers)(pipe_context *, uint32_t, uint32_t, const pipe_vertex_buffer_binding *);
    void *(*new_layout)(pipe_context *, uint32_t, const pipe_vertex_attribute *);
    void (*use_layout)(pipe_context *, void *);
    // Holds the latest binding of each slot. A call changes only the slots it names, so a stale
    // binding stays visible here until it is unbound.
    pipe_vertex_buffer_binding slots[ST_VERTEX_ATTRIBS]{};
    // Keyed by the handle the pipe returned, so that a later use call can be turned back into the
    // attributes the layout was made from.
    std::map<void *, std::vector<pipe_vertex_attribute>> layouts;
    std::vector<pipe_vertex_attribute> layout;
    std::vector<pipe_draw_request> draws;
    std::vector<std::vector<float>> positions;  // per draw, xyz of each vertex
};
pipe_log *g_log;

// A null array means unbinding and is logged as empty bindings. Slots past ST_VERTEX_ATTRIBS are
// not logged, but the full call still goes to the pipe.
void log_bind_buffers(pipe_context *p, uint32_t first, uint32_t count, const pipe_vertex_buffer_binding *b) {
    for (uint32_t i = 0; i < count && first + i < ST_VERTEX_ATTRIBS; ++i)
        g_log->slots[first + i] = b != nullptr ? b[i] : pipe_vertex_buffer_binding{};
    g_log->bind_buffers(p, first, count, b);
}
// The real function has to run first, because its result is the key. If a handle value comes back
// again, assign replaces the old attributes.
void *log_new_layout(pipe_context *p, uint32_t count, const pipe_vertex_attribute *a) {
    void *layout = g_log->new_layout(p, count, a);
    g_log->layouts[layout].assign(a, a + count);
    return layout;
}
void log_use_layout(pipe_context *p, void *layout) {
    // A handle not recorded before, null included, gives an empty layout, which log_draw tests
    // for.
    g_log->layout = g_log->layouts[layout];
    g_log->use_layout(p, layout);
}
// Records the request and the positions it reads (attribute 0 of a float layout in client
// memory) instead of rasterizing.
void log_draw(pipe_context *, const pipe_draw_request *r) {
    // Copied, so that the tests can look at the request after the call has returned.
    g_log->draws.push_back(*r);
    std::vector<float> xyz;
    if (!g_log->layout.empty()) {
        const pipe_vertex_attribute &a = g_log->layout[0];
        const pipe_vertex_buffer_binding &vb = g_log->slots[a.vertex_buffer_index];
        // Vertices in a buffer object have no client pointer; such a draw gets an empty position
        // list.
        if (vb.user_buffer != nullptr)
            for (uint32_t v = r->start; v < r->start + r->count; ++v) {
                float f[3];
                // Vertex v starts at v * stride + src_offset: with a stride of 12 and offset 0,
                // vertex 2 is at byte 24.
                memcpy(f, static_cast<const uint8_t *>(vb.user_buffer) + v * vb.stride + a.src_offset, sizeof f);
                xyz.insert(xyz.end(), f, f + 3);
            }
    }
    // Added even when empty, so that positions[i] always belongs to draws[i].
    g_log->positions.push_back(xyz);
}

struct arrays : st_bound_context {
    pipe_log log;
    // The base class has already made the context, so the pipe's real functions can be saved
    // before they are replaced.
    arrays() {
        pipe_context *p = c->pipe;
        log.bind_buffers = p->bind_vertex_buffers;
        log.new_layout = p->new_vertex_layout;
        log.use_layout = p->use_vertex_layout;
        p->bind_vertex_buffers = log_bind_buffers;
        p->new_vertex_layout = log_new_layout;
        p->use_vertex_layout = log_use_layout;
        // The real draw function is not saved, as log_draw does not call it.
        p->draw = log_draw;
        g_log = &log;
    }
    ~arrays() {
        // The context outlives the log: its teardown reaches the pipe again.
        pipe_context *p = c->pipe;
        p->bind_vertex_buffers = log.bind_buffers;
        p->new_vertex_layout = log.new_layout;
        p->use_vertex_layout = log.use_layout;
    }
    // The layout entry of the vertex program's input that reads the attribute.
    const pipe_vertex_attribute *input(uint32_t attrib) {
        const auto *vp = reinterpret_cast<const st_vertex_program *>(st->last_programs[0]);
        // input_to_index gives an attribute's place among the program's inputs, negative if the
        // program does not read it. That place is also used as the index into the layout, and a
        // layout too short for it gives null.
        if (vp == nullptr || vp->input_to_index[attrib] < 0) return nullptr;
        const size_t j = static_cast<size_t>(vp->input_to_index[attrib]);
        return j < log.layout.size() ? &log.layout[j] : nullptr;
    }
};

TEST(VertexFormat, ArraysMapToTheirFetchFormats) {
    struct row {
        GLenum type;
        int32_t size;
        GLenum format;
        bool normalized, integer;
        pipe_format want;
    };
    // For plain integer data the two flags pick the suffix: normalized gives UNORM, integer gives
    // SINT, and neither gives SSCALED. GL_BGRA changes the component order. The last two rows, a
    // size of 5 and a type that is no data type, must give PIPE_FORMAT_NONE.
    const row rows[] = {
        {GL_UNSIGNED_SHORT, 3, GL_RGBA, true, false, PIPE_FORMAT_R16G16B16_UNORM},
        {GL_BYTE, 2, GL_RGBA, false, false, PIPE_FORMAT_R8G8_SSCALED},
        {GL_INT, 4, GL_RGBA, false, true, PIPE_FORMAT_R32G32B32A32_SINT},
        {GL_UNSIGNED_BYTE, 4, GL_BGRA, true, false, PIPE_FORMAT_B8G8R8A8_UNORM},
        {GL_FLOAT, 1, GL_RGBA, false, false, PIPE_FORMAT_R32_FLOAT},
        {GL_DOUBLE, 4, GL_RGBA, false, false, PIPE_FORMAT_R64G64B64A64_FLOAT},
        {GL_HALF_FLOAT, 2, GL_RGBA, false, false, PIPE_FORMAT_R16G16_FLOAT},
        {GL_FIXED, 3, GL_RGBA, false, false, PIPE_FORMAT_R32G32B32_FIXED},
        {GL_UNSIGNED_INT_2_10_10_10_REV, 4, GL_BGRA, true, false, PIPE_FORMAT_B10G10R10A2_UNORM},
        {GL_INT_2_10_10_10_REV, 4, GL_RGBA, false, false, PIPE_FORMAT_R10G10B10A2_SSCALED},
        {GL_UNSIGNED_INT_10F_11F_11F_REV, 3, GL_RGBA, false, false, PIPE_FORMAT_R11G11B10_FLOAT},
        {GL_FLOAT, 5, GL_RGBA, false, false, PIPE_FORMAT_NONE},
        {GL_RGBA, 4, GL_RGBA, false, false, PIPE_FORMAT_NONE},
    };
    for (const row &r : rows)
        EXPECT_EQ(st_pipe_vertex_format(r.type, r.size, r.format, r.normalized, r.integer), r.want)
            << r.type << " " << r.size;
}

// A program from a vertex and a fragment shader, linked with the given attribute bindings
// and made current.
GLuint use_program(const char *vs, const char *fs, std::initializer_list<std::pair<GLuint, const char *>> bound = {}) {
    const GLuint program = GL(CreateProgram)();
    // Compile status is not looked at here; a shader that does not compile shows up as a failed
    // link below.
    for (const auto &[type, source] : {std::pair{GLenum{GL_VERTEX_SHADER}, vs}, std::pair{GLenum{GL_FRAGMENT_SHADER}, fs}}) {
        const GLuint shader = GL(CreateShader)(type);
        GL(ShaderSource)(shader, 1, &source, nullptr);
        GL(CompileShader)(shader);
        GL(AttachShader)(program, shader);
        // An attached shader is only marked for deletion and lives on until the program lets go of
        // it.
        GL(DeleteShader)(shader);
    }
    // Attribute bindings take effect at the next link, so they must be set before LinkProgram.
    for (const auto &[index, name] : bound) GL(BindAttribLocation)(program, index, name);
    GL(LinkProgram)(program);
    GLint linked = 0;
    GL(GetProgramiv)(program, GL_LINK_STATUS, &linked);
    // A failed link is reported without ending the test, and the program name is still returned.
    // The caller deletes the program.
    EXPECT_EQ(linked, 1);
    GL(UseProgram)(program);
    return program;
}

TEST(VertexArrayAtom, ClientArraysAndCurrentValuesReachThePipe) {
    arrays t;
    // A program reading two generic attributes: the position from an array, the colour not
    // enabled and so from its current value.
    const GLuint program = use_program("#version 110\nattribute vec4 p;\nattribute vec4 c;\nvarying vec4 v;\n"
                                       "void main() { v = c; gl_Position = p; }\n",
                                       "#version 110\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }\n",
                                       {{0, "p"}, {1, "c"}});
    // Generic attribute 1 is never enabled as an array in this test, so this current value is what
    // the draw must use for c.
    GL(VertexAttrib4fARB)(1, 0.25f, 0.5f, 0.75f, 1.0f);
    float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    GL(VertexAttribPointer)(0, 3, GL_FLOAT, GL_FALSE, 0, positions);
    GL(EnableVertexAttribArray)(0);
    GL(DrawArrays)(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(t.log.draws.size(), 1u);
    EXPECT_EQ(t.log.draws[0].count, 3u);
    EXPECT_EQ(t.log.positions[0], (std::vector<float>{0, 0, 0, 1, 0, 0, 2, 0, 0}));

    // One buffer per input; the colour comes from the current value with stride 0.
    const pipe_vertex_attribute *pos = t.input(VERT_ATTRIB_GENERIC0), *color = t.input(VERT_ATTRIB_GENERIC0 + 1);
    ASSERT_NE(pos, nullptr);
    ASSERT_NE(color, nullptr);
    EXPECT_NE(pos->vertex_buffer_index, color->vertex_buffer_index);
    EXPECT_EQ(pos->src_format, PIPE_FORMAT_R32G32B32_FLOAT);
    // The application's own pointer reaches the pipe, with the stride 0 of the GL call resolved to
    // 3 * 4 = 12 bytes.
    EXPECT_EQ(t.log.slots[pos->vertex_buffer_index].user_buffer, positions);
    EXPECT_EQ(t.log.slots[pos->vertex_buffer_index].stride, 12u);
    const pipe_vertex_buffer_binding &cb = t.log.slots[color->vertex_buffer_index];
    // With stride 0 every vertex reads the same four floats.
    EXPECT_EQ(cb.stride, 0u);
    ASSERT_NE(cb.user_buffer, nullptr);
    float rgba[4];
    memcpy(rgba, cb.user_buffer, sizeof rgba);
    EXPECT_EQ(rgba[1], 0.5f);
    EXPECT_EQ(t.st->num_vertex_buffers, t.log.layout.size());

    // A repeated draw with nothing changed does not run the atom again.
    const uint32_t runs = t.st->atom_runs[st_atom_index("st_update_array")];
    GL(DrawArrays)(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(t.log.draws.size(), 2u);
    EXPECT_EQ(t.st->atom_runs[st_atom_index("st_update_array")], runs);
    GL(DeleteProgram)(program);
}

TEST(VertexArrayAtom, InterleavedArraysShareOneBufferAndSurplusSlotsAreUnbound) {
    arrays t;
    float positions[3][3] = {}, colours[3][4] = {};
    _vorn_VertexPointer(3, GL_FLOAT, 0, positions);
    _vorn_EnableClientState(GL_VERTEX_ARRAY);
    _vorn_ColorPointer(4, GL_FLOAT, 0, colours);
    _vorn_EnableClientState(GL_COLOR_ARRAY);
    GL(DrawArrays)(GL_TRIANGLES, 0, 3);
    // Two separate client arrays need more than one buffer. Without that, there would be no
    // surplus slots to unbind later.
    const uint32_t before = t.st->num_vertex_buffers;
    ASSERT_GT(before, 1u);
    gl_context_record *ctx = t.st->ctx;
    const auto *vp = reinterpret_cast<const st_vertex_program *>(t.st->last_programs[0]);
    ASSERT_NE(vp, nullptr);

    // Every input the program reads within one 32-byte vertex of one buffer object:
    // position at 0, colour at 12, the rest at 16.
    gl_buffer *b = ctx->driver.NewBufferObject(ctx, 7);
    // 96 bytes hold three vertices of 32 bytes. The data pointer is null because only the storage
    // is needed, not its contents.
    ASSERT_TRUE(ctx->driver.BufferData(ctx, GL_ARRAY_BUFFER, 96, nullptr, GL_STATIC_DRAW, 0, b));
    // Kept so that the context can be given its own inputs back at the end of the test.
    const gl_client_array_view *const *real = ctx->array.draw_inputs;
    const gl_client_array_view *inputs[VBO_ARRAY_ATTRIBS];
    gl_client_array_view views[VBO_ARRAY_ATTRIBS];
    for (uint32_t i = 0; i < VBO_ARRAY_ATTRIBS; ++i) {
        // Starts from the real view to keep its type and size; only the buffer, stride and pointer
        // are replaced.
        views[i] = *real[i];
        views[i].buffer = b;
        views[i].byte_stride = 32;
        // With a buffer object the pointer field carries a byte offset. All offsets lie below the
        // 32-byte stride, so the inputs can be served by one buffer binding.
        const uintptr_t offset = i == VERT_ATTRIB_POS ? 0u : i == VERT_ATTRIB_COLOR0 ? 12u : 16u;
        views[i].pointer = reinterpret_cast<const uint8_t *>(offset);
        inputs[i] = &views[i];
    }
    ctx->array.draw_inputs = inputs;
    // Called directly instead of through a draw, so that it works on the views just installed.
    st_update_array(t.st);
    EXPECT_FALSE(t.st->vertex_setup_failed);
    EXPECT_EQ(t.st->num_vertex_buffers, 1u);
    EXPECT_EQ(t.log.slots[0].buffer, st_tracker_buffer_of(b)->buffer);
    EXPECT_EQ(t.log.slots[0].buffer_offset, 0u);
    EXPECT_EQ(t.log.slots[0].stride, 32u);
    // These slots still held the bindings of the first draw, so both kinds of buffer pointer must
    // have been cleared.
    for (uint32_t i = 1; i < before; ++i) {
        EXPECT_EQ(t.log.slots[i].buffer, nullptr) << i;
        EXPECT_EQ(t.log.slots[i].user_buffer, nullptr) << i;
    }
    // Sharing a buffer does not merge attributes: the layout still has one entry per program
    // input.
    ASSERT_EQ(t.log.layout.size(), vp->num_inputs);
    EXPECT_EQ(t.input(VERT_ATTRIB_POS)->src_offset, 0u);
    EXPECT_EQ(t.input(VERT_ATTRIB_COLOR0)->src_offset, 12u);
    for (const pipe_vertex_attribute &a : t.log.layout) EXPECT_EQ(a.vertex_buffer_index, 0u);

    // The same arrays moved 40 bytes into the buffer: the buffer starts at the lowest one.
    // Offsets in a buffer: moved as integers, as a null-based pointer may not be.
    for (gl_client_array_view &v : views)
        v.pointer = reinterpret_cast<const uint8_t *>(reinterpret_cast<uintptr_t>(v.pointer) + 40);
    st_update_array(t.st);
    // The offsets are now 40, 52 and 56. The lowest becomes the buffer offset and the attributes
    // are counted from it, so colour stays at 52 - 40 = 12.
    EXPECT_EQ(t.log.slots[0].buffer_offset, 40u);
    EXPECT_EQ(t.input(VERT_ATTRIB_COLOR0)->src_offset, 12u);
    // The views live on this function's stack, so the context must stop pointing at them before
    // the test returns.
    ctx->array.draw_inputs = real;
    // Gives up the reference the test has held since NewBufferObject.
    _vorn_buffer_object_set_ref(ctx, &b, nullptr);
}

TEST(VertexArrayAtom, DoublesTakeRawPairsAndEmptyBuffersStopTheDraw) {
    arrays t;
    float data[3][3] = {};
    _vorn_VertexPointer(3, GL_FLOAT, 0, data);
    _vorn_EnableClientState(GL_VERTEX_ARRAY);
    // An ordinary draw first, so that a vertex program and a valid set of draw inputs exist for
    // the steps below.
    GL(DrawArrays)(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(t.log.draws.size(), 1u);
    gl_context_record *ctx = t.st->ctx;

    // The position input read from a dvec3 array: two attributes, the second 16 bytes on.
    const gl_client_array_view *const *real = ctx->array.draw_inputs;
    const gl_client_array_view *inputs[VBO_ARRAY_ATTRIBS];
    // Only the pointers are copied, so every input except the position keeps using its real view.
    for (uint32_t i = 0; i < VBO_ARRAY_ATTRIBS; ++i) inputs[i] = real[i];
    double doubles[3][3] = {};
    gl_client_array_view dvec3 = *real[VERT_ATTRIB_POS];
    dvec3.type = GL_DOUBLE;
    dvec3.size = 3;
    dvec3.doubles = 1;
    // Three doubles of 8 bytes, tightly packed.
    dvec3.byte_stride = 24;
    dvec3.pointer = reinterpret_cast<const uint8_t *>(doubles);
    inputs[VERT_ATTRIB_POS] = &dvec3;
    ctx->array.draw_inputs = inputs;
    st_update_array(t.st);
    const auto *vp = reinterpret_cast<const st_vertex_program *>(t.st->last_programs[0]);
    ASSERT_NE(vp, nullptr);
    const size_t j = static_cast<size_t>(vp->input_to_index[VERT_ATTRIB_POS]);
    // The position takes entries j and j + 1, so the layout must reach at least that far.
    ASSERT_GE(t.log.layout.size(), j + 2);
    // The 24 bytes are split into 16 and 8, that is four and two 32-bit words. Unsigned integer
    // formats pass the bits of the doubles through without conversion.
    EXPECT_EQ(t.log.layout[j].src_format, PIPE_FORMAT_R32G32B32A32_UINT);
    EXPECT_EQ(t.log.layout[j + 1].src_format, PIPE_FORMAT_R32G32_UINT);
    EXPECT_EQ(t.log.layout[j + 1].src_offset, t.log.layout[j].src_offset + 16);
    EXPECT_EQ(t.log.layout[j + 1].vertex_buffer_index, t.log.layout[j].vertex_buffer_index);

    // The array in a buffer object without storage: nothing is drawn until the arrays change.
    gl_buffer *empty = ctx->driver.NewBufferObject(ctx, 9);
    gl_client_array_view in_empty = *real[VERT_ATTRIB_POS];
    in_empty.buffer = empty;
    in_empty.pointer = nullptr;
    inputs[VERT_ATTRIB_POS] = &in_empty;
    st_update_array(t.st);
    EXPECT_TRUE(t.st->vertex_setup_failed);
    const vbo_draw_prim prim{GL_TRIANGLES, 0, 3, 0, 1, 0, 0};
    // The draw is asked for while the failure flag is set, and the log must still hold only the
    // draw from the start of the test.
    st_draw_prims(ctx, &prim, 1, nullptr, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(t.log.draws.size(), 1u);

    ctx->array.draw_inputs = real;
    // The atom has to run again on the restored inputs to clear the flag; only then does the same
    // primitive get drawn.
    st_update_array(t.st);
    EXPECT_FALSE(t.st->vertex_setup_failed);
    st_draw_prims(ctx, &prim, 1, nullptr, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(t.log.draws.size(), 2u);
    _vorn_buffer_object_set_ref(ctx, &empty, nullptr);
}

TEST(VertexArrayAtom, ArrayChangesAfterADrawReachTheNextDraw) {
    arrays t;
    float first[3][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    float second[3][3] = {{5, 0, 0}, {6, 0, 0}, {7, 0, 0}};
    _vorn_VertexPointer(3, GL_FLOAT, 0, first);
    _vorn_EnableClientState(GL_VERTEX_ARRAY);
    GL(DrawArrays)(GL_TRIANGLES, 0, 3);
    // Size, type and stride stay the same, so the new address alone must be enough to rebind the
    // buffer.
    _vorn_VertexPointer(3, GL_FLOAT, 0, second);
    GL(DrawArrays)(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(t.log.positions.size(), 2u);
    // The x values 5, 6, 7 occur only in the second array, so a binding left from the first draw
    // would show.
    EXPECT_EQ(t.log.positions[1], (std::vector<float>{5, 0, 0, 6, 0, 0, 7, 0, 0}));
    // A colour array enabled later becomes an input of the fixed-function program.
    const GLubyte colours[3][4] = {};
    _vorn_ColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    _vorn_EnableClientState(GL_COLOR_ARRAY);
    GL(DrawArrays)(GL_TRIANGLES, 0, 3);
    // Looked up after the draw, because input reads the program and layout last in use, and the
    // new array has changed both.
    const pipe_vertex_attribute *color = t.input(VERT_ATTRIB_COLOR0);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(t.log.slots[color->vertex_buffer_index].user_buffer, colours);
    // Four unsigned bytes per colour, tightly packed.
    EXPECT_EQ(t.log.slots[color->vertex_buffer_index].stride, 4u);
}

TEST(VertexArrayAtom, ProgramReadsGenericArraysAndTheFixedFunctionDrawAfterItItsOwn) {
    arrays t;
    // The program's only input is generic 0: the array behind it, not a material value.
    const GLuint program = use_program("#version 110\nattribute vec4 p;\nvoid main() { gl_Position = p; }\n",
                                       "#version 110\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    // The x values differ from those of the position array used later, so the log shows which
    // array each draw has read.
    float generic[3][3] = {{3, 0, 0}, {4, 0, 0}, {5, 0, 0}};
    GL(VertexAttribPointer)(0, 3, GL_FLOAT, GL_FALSE, 0, generic);
    GL(EnableVertexAttribArray)(0);
    GL(DrawArrays)(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(t.log.positions.size(), 1u);
    EXPECT_EQ(t.log.positions[0], (std::vector<float>{3, 0, 0, 4, 0, 0, 5, 0, 0}));
    // The generated program of the next fixed-function draw reads the position array: the
    // varying inputs the program draw left behind are not kept in its key.
    GL(UseProgram)(0);
    // Turned off so that the next draw has only the position array to take its vertices from.
    GL(DisableVertexAttribArray)(0);
    float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    _vorn_VertexPointer(3, GL_FLOAT, 0, positions);
    _vorn_EnableClientState(GL_VERTEX_ARRAY);
    GL(DrawArrays)(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(t.log.positions.size(), 2u);
    ASSERT_NE(t.input(VERT_ATTRIB_POS), nullptr);
    EXPECT_EQ(t.log.positions[1], (std::vector<float>{0, 0, 0, 1, 0, 0, 2, 0, 0}));
    GL(DeleteProgram)(program);
    // The check comes last, so an error recorded by any of the earlier calls and not cleared since
    // is caught here.
    EXPECT_EQ(t.st->ctx->error_value, GLenum{GL_NO_ERROR});
}

TEST(ImmediateMode, TriangleReachesThePipeThroughTheVertexArrayModule) {
    arrays t;
    // Set before Begin, the colour is current state that all three vertices share.
    GL(Color3f)(1.0f, 0.0f, 0.0f);
    GL(Begin)(GL_TRIANGLES);
    GL(Vertex3f)(-1.0f, -1.0f, 0.0f);
    GL(Vertex3f)(1.0f, -1.0f, 0.0f);
    GL(Vertex3f)(0.0f, 1.0f, 0.0f);
    GL(End)();
    EXPECT_TRUE(t.log.draws.empty());  // queued in the store until a flush
    // Nothing else in this test sends the queued vertices on; after it the number of draws goes
    // from 0 to 1.
    _vorn_Flush();
    ASSERT_EQ(t.log.draws.size(), 1u);
    // The GL primitive mode arrives as the pipe's own enumeration value.
    EXPECT_EQ(t.log.draws[0].mode, PIPE_PRIM_TRIANGLES);
    EXPECT_EQ(t.log.draws[0].count, 3u);
    // log_draw reads positions only from client memory, so a match also shows that the queued
    // vertices were handed over by pointer and not in a buffer object.
    EXPECT_EQ(t.log.positions[0], (std::vector<float>{-1, -1, 0, 1, -1, 0, 0, 1, 0}));
    EXPECT_EQ(t.st->ctx->error_value, GLenum{GL_NO_ERROR});
}

}  // namespace
