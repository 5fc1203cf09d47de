// Array draws: validation of every draw family, primitive restart, multi-draws, index
// bounds and the immediate-mode compositions.
#include <functional>

#include "vbo_fixture.h"
#include "vorn/main/shared.h"
#include "vorn/main/transform_feedback.h"
#include "vorn/vbo/array_object.h"
#include "vorn/vbo/diagnostics.h"
#include "vorn/vbo/draw.h"
#include "vorn/vbo/prim_utils.h"

namespace {

const float kPositions[64] = {};

void enable_positions() {
    GL(VertexPointer)(2, GL_FLOAT, 0, kPositions);
    GL(EnableClientState)(GL_VERTEX_ARRAY);
}

struct bad_call {
    const char *what;
    std::function<void()> call;
    GLenum error;
    const char *message;  // null: no error and no draw
};

void expect_rows(vbo_context_fixture &f, const std::vector<bad_call> &rows) {
    for (const bad_call &r : rows) {
        f.draws.clear();
        f.last_message.clear();
        r.call();
        EXPECT_EQ(f.take_error(), r.error) << r.what;
        if (r.message != nullptr) {
            EXPECT_EQ(f.last_message, r.message) << r.what;
        }
        EXPECT_TRUE(f.draws.empty()) << r.what;
    }
}

TEST_F(VboTest, DrawValidationGivesTheExactErrors) {
    vbo_options o;
    o.version = 33;
    vbo_context_fixture f(o);
    enable_positions();
    static const GLushort idx[4] = {0, 1, 2, 3};
    static const GLsizei counts_bad[2] = {3, -1};
    static const void *lists[2] = {idx, idx};
    const std::vector<bad_call> rows = {
        {"arrays count", [] { GL(DrawArrays)(GL_TRIANGLES, 0, -1); }, GL_INVALID_VALUE, "glDrawArrays(count)"},
        {"arrays mode", [] { GL(DrawArrays)(0x20, 0, 3); }, GL_INVALID_ENUM, "glDrawArrays(mode=20)"},
        {"arrays first", [] { GL(DrawArrays)(GL_TRIANGLES, -1, 3); }, GL_INVALID_VALUE, "glDrawArrays(first)"},
        {"arrays empty", [] { GL(DrawArrays)(GL_TRIANGLES, 0, 0); }, GL_NO_ERROR, nullptr},
        {"instanced count", [] { GL(DrawArraysInstancedARB)(GL_TRIANGLES, 0, -1, 1); }, GL_INVALID_VALUE,
         "glDrawArraysInstanced(count=-1)"},
        {"instanced first", [] { GL(DrawArraysInstancedARB)(GL_TRIANGLES, -2, 3, 1); }, GL_INVALID_VALUE,
         "glDrawArraysInstanced(start=-2)"},
        {"instanced instances", [] { GL(DrawArraysInstancedARB)(GL_TRIANGLES, 0, 3, -1); }, GL_INVALID_VALUE,
         "glDrawArraysInstanced(numInstances=-1)"},
        {"instanced none", [] { GL(DrawArraysInstancedARB)(GL_TRIANGLES, 0, 3, 0); }, GL_NO_ERROR, nullptr},
        {"elements count", [] { GL(DrawElements)(GL_TRIANGLES, -1, GL_UNSIGNED_SHORT, idx); }, GL_INVALID_VALUE,
         "glDrawElements(count)"},
        {"elements type", [] { GL(DrawElements)(GL_TRIANGLES, 3, GL_FLOAT, idx); }, GL_INVALID_ENUM,
         "glDrawElements(type = GL_FLOAT)"},
        {"elements no indices", [] { GL(DrawElements)(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr); }, GL_NO_ERROR,
         nullptr},
        {"base vertex type", [] { GL(DrawElementsBaseVertex)(GL_TRIANGLES, 3, GL_INT, idx, 1); }, GL_INVALID_ENUM,
         "glDrawElements(type = GL_INT)"},
        {"range end<start", [] { GL(DrawRangeElements)(GL_TRIANGLES, 5, 4, 0, GL_UNSIGNED_SHORT, idx); },
         GL_INVALID_VALUE, "glDrawRangeElements(end<start)"},
        {"elements instanced", [] { GL(DrawElementsInstancedARB)(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, idx, -1); },
         GL_INVALID_VALUE, "glDrawElementsInstanced(numInstances=-1)"},
        {"multi count", [] { GL(MultiDrawElementsEXT)(GL_TRIANGLES, counts_bad, GL_UNSIGNED_SHORT, lists, 2); },
         GL_INVALID_VALUE, "glMultiDrawElements(count)"},
        {"multi type", [] { GL(MultiDrawElementsEXT)(GL_TRIANGLES, counts_bad, GL_FLOAT, lists, 1); },
         GL_INVALID_ENUM, "glMultiDrawElements(type = GL_FLOAT)"},
        {"multi elements draws", [] { GL(MultiDrawElementsEXT)(GL_TRIANGLES, nullptr, GL_UNSIGNED_SHORT, lists, -1); },
         GL_INVALID_VALUE, "glMultiDrawElements(primcount < 0)"},
        {"multi arrays draws", [] { GL(MultiDrawArrays)(GL_TRIANGLES, nullptr, nullptr, -1); }, GL_INVALID_VALUE,
         "glMultiDrawArrays(primcount < 0)"},
        {"multimode arrays draws", [] { GL(MultiModeDrawArraysIBM)(nullptr, nullptr, nullptr, -1, 4); },
         GL_INVALID_VALUE, "glMultiModeDrawArraysIBM(primcount < 0)"},
        {"multimode elements draws",
         [] { GL(MultiModeDrawElementsIBM)(nullptr, nullptr, GL_UNSIGNED_SHORT, lists, -1, 4); }, GL_INVALID_VALUE,
         "glMultiModeDrawElementsIBM(primcount < 0)"},
        {"feedback name", [] { GL(DrawTransformFeedback)(GL_TRIANGLES, 99); }, GL_INVALID_VALUE,
         "glDrawTransformFeedback*(name)"},
        {"feedback generated, never bound", [] {
             GLuint name = 0;
             GL(GenTransformFeedbacks)(1, &name);
             GL(DrawTransformFeedback)(GL_TRIANGLES, name);
         }, GL_INVALID_VALUE, "glDrawTransformFeedback*(name)"},
        {"feedback stream", [] { GL(DrawTransformFeedbackStream)(GL_TRIANGLES, 0, 1000); }, GL_INVALID_VALUE,
         "glDrawTransformFeedbackStream*(index>=MaxVertexStream)"},
        {"feedback never ended", [] { GL(DrawTransformFeedback)(GL_TRIANGLES, 0); }, GL_INVALID_OPERATION,
         "glDrawTransformFeedback*"},
        {"indirect alignment", [] { vbo_exec_DrawArraysIndirect(GL_TRIANGLES, reinterpret_cast<void *>(2)); },
         GL_INVALID_OPERATION, "glDrawArraysIndirect(indirect is not aligned)"},
        {"indirect buffer", [] { vbo_exec_DrawArraysIndirect(GL_TRIANGLES, nullptr); }, GL_INVALID_OPERATION,
         "glDrawArraysIndirect: no buffer bound to DRAW_INDIRECT_BUFFER"},
        {"indirect elements", [] { vbo_exec_DrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT, nullptr); },
         GL_INVALID_OPERATION, "glDrawElementsIndirect(no buffer bound to GL_ELEMENT_ARRAY_BUFFER)"},
        {"multi indirect stride", [] { vbo_exec_MultiDrawArraysIndirect(GL_TRIANGLES, nullptr, 2, 2); },
         GL_INVALID_VALUE, "glMultiDrawArraysIndirect(stride % 4)"},
        {"multi indirect count", [] { vbo_exec_MultiDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT, nullptr, -1, 0); },
         GL_INVALID_VALUE, "glMultiDrawElementsIndirect(primcount < 0)"},
        {"multi indirect empty", [] { vbo_exec_MultiDrawArraysIndirect(GL_TRIANGLES, nullptr, 0, 0); },
         GL_INVALID_OPERATION, "glMultiDrawArraysIndirect: no buffer bound to DRAW_INDIRECT_BUFFER"},
        {"rect inside begin", [] {
             GL(Begin)(GL_POINTS);
             vbo_exec_Rectf(0, 0, 1, 1);
             GL(End)();
         }, GL_INVALID_OPERATION, "Inside glBegin/glEnd"},
        {"mesh mode", [] { GL(EvalMesh1)(GL_FILL, 0, 1); }, GL_INVALID_ENUM, "glEvalMesh1(mode)"},
    };
    expect_rows(f, rows);
    // Without a position or generic-0 array nothing is drawn and nothing is reported.
    GL(DisableClientState)(GL_VERTEX_ARRAY);
    expect_rows(f, {{"no position", [] { GL(DrawArrays)(GL_TRIANGLES, 0, 3); }, GL_NO_ERROR, nullptr}});
}

TEST_F(VboTest, IndirectDrawsCheckTheBufferRange) {
    vbo_options o;
    o.version = 33;
    vbo_context_fixture f(o);
    enable_positions();
    uint32_t records[8] = {3, 1, 0, 0, 3, 1, 0, 0};
    gl_buffer *b = f.new_buffer(5, records, sizeof records);
    _vorn_buffer_object_set_ref(f.ctx, &f.ctx->array.draw_indirect_buffer, b);
    f.release(b);
    const std::vector<bad_call> rows = {
        {"past the end", [] { vbo_exec_DrawArraysIndirect(GL_TRIANGLES, reinterpret_cast<void *>(20)); },
         GL_INVALID_OPERATION, "glDrawArraysIndirect(DRAW_INDIRECT_BUFFER too small)"},
        {"negative stride below the start",
         [] { vbo_exec_MultiDrawArraysIndirect(GL_TRIANGLES, reinterpret_cast<void *>(0), 2, -16); },
         GL_INVALID_OPERATION, "glMultiDrawArraysIndirect(DRAW_INDIRECT_BUFFER too small)"},
        {"three records in two", [] { vbo_exec_MultiDrawArraysIndirect(GL_TRIANGLES, nullptr, 3, 0); },
         GL_INVALID_OPERATION, "glMultiDrawArraysIndirect(DRAW_INDIRECT_BUFFER too small)"},
    };
    expect_rows(f, rows);
    vbo_exec_MultiDrawArraysIndirect(GL_TRIANGLES, nullptr, 2, 0);
    ASSERT_EQ(f.draws.size(), 1u);
    ASSERT_EQ(f.draws[0].prims.size(), 2u);
    EXPECT_EQ(f.draws[0].prims[1].indirect_offset, 16u);
    EXPECT_EQ(f.draws[0].indirect, b);
    b->mappings[VORN_MAP_USER].pointer = records;
    vbo_exec_DrawArraysIndirect(GL_TRIANGLES, nullptr);
    EXPECT_EQ(f.last_message, "glDrawArraysIndirect(DRAW_INDIRECT_BUFFER is mapped)");
    b->mappings[VORN_MAP_USER] = gl_buffer_map_slot{};
}

TEST_F(VboTest, CoreContextsRefuseWhatTheyLack) {
    vbo_options o;
    o.api = API_OPENGL_CORE;
    o.version = 33;
    vbo_context_fixture f(o);
    const std::vector<bad_call> rows = {
        {"quads", [] { GL(DrawArrays)(GL_QUADS, 0, 4); }, GL_INVALID_ENUM, "glDrawArrays(mode=7)"},
        {"default object", [] { GL(DrawArrays)(GL_TRIANGLES, 0, 3); }, GL_INVALID_OPERATION,
         "glDrawArrays(no VAO bound)"},
        {"pointer without object", [] { GL(VertexAttribPointer)(0, 4, GL_FLOAT, GL_FALSE, 0, kPositions); },
         GL_INVALID_OPERATION, "glVertexAttribPointer(no array object bound)"},
        {"dsa zero", [] {
             GLint v;
             GL(GetVertexArrayiv)(0, GL_ELEMENT_ARRAY_BUFFER_BINDING, &v);
         }, GL_INVALID_OPERATION, "glGetVertexArrayiv(zero is not valid vaobj name in a core profile context)"},
    };
    expect_rows(f, rows);
    GLuint vao;
    GL(GenVertexArrays)(1, &vao);
    GL(BindVertexArray)(vao);
    expect_rows(f, {{"client pointer in an object", [] { GL(VertexAttribPointer)(0, 4, GL_FLOAT, GL_FALSE, 0, kPositions); },
                     GL_INVALID_OPERATION, "glVertexAttribPointer(non-VBO array)"}});
}

struct restart_case {
    GLint first;
    GLsizei count;
    GLuint index;
    bool fixed;
    std::vector<std::pair<uint32_t, uint32_t>> drawn;  // (start, count) per record; empty: no call
};

TEST_F(VboTest, PrimitiveRestartSplitsArrayDraws) {
    vbo_options o;
    o.version = 33;
    vbo_context_fixture f(o);
    enable_positions();
    GL(Enable)(GL_PRIMITIVE_RESTART);
    const restart_case cases[] = {
        {0, 9, 4, false, {{0, 4}, {5, 4}}}, {0, 9, 0, false, {{1, 8}}},   {0, 9, 8, false, {{0, 8}}},
        {0, 9, 9, false, {{0, 9}}},         {0, 9, 4, true, {{0, 9}}},    {10, 10, 15, false, {{10, 5}, {16, 4}}},
        {5, 1, 5, false, {}},
    };
    for (const restart_case &c : cases) {
        f.draws.clear();
        GL(PrimitiveRestartIndex)(c.index);
        f.ctx->array.fixed_index_restart = c.fixed;
        GL(DrawArrays)(GL_TRIANGLES, c.first, c.count);
        if (c.drawn.empty()) {
            EXPECT_TRUE(f.draws.empty());
            continue;
        }
        ASSERT_EQ(f.draws.size(), 1u);
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const vbo_draw_prim &p : f.draws[0].prims) got.push_back({p.start, p.count});
        EXPECT_EQ(got, c.drawn) << "index " << c.index;
    }
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR));
}

TEST_F(VboTest, MultiDrawInOneBufferBecomesOneCall) {
    vbo_context_fixture f;
    enable_positions();
    GLushort indices[32] = {};
    gl_buffer *eb = f.new_buffer(9, indices, sizeof indices);
    _vorn_buffer_object_set_ref(f.ctx, &f.ctx->array.vao->element_buffer, eb);
    f.release(eb);
    auto offsets = [](std::initializer_list<uintptr_t> o) {
        std::vector<const void *> v;
        for (uintptr_t x : o) v.push_back(reinterpret_cast<const void *>(x));
        return v;
    };
    const GLsizei counts[3] = {3, 4, 2};
    auto merged = offsets({0, 12, 40});
    GL(MultiDrawElementsEXT)(GL_TRIANGLES, counts, GL_UNSIGNED_SHORT, merged.data(), 3);
    ASSERT_EQ(f.draws.size(), 1u);
    const draw_call &d = f.draws[0];
    EXPECT_EQ(d.ib.count, 22u);
    ASSERT_EQ(d.prims.size(), 3u);
    EXPECT_EQ(d.prims[0].start, 0u);
    EXPECT_EQ(d.prims[1].start, 6u);
    EXPECT_EQ(d.prims[2].start, 20u);
    EXPECT_TRUE(d.prims[0].flags & VBO_PRIM_BEGIN);
    EXPECT_FALSE(d.prims[1].flags & (VBO_PRIM_BEGIN | VBO_PRIM_END));
    EXPECT_TRUE(d.prims[2].flags & VBO_PRIM_END);
    f.draws.clear();
    auto odd = offsets({0, 13, 40});
    GL(MultiDrawElementsEXT)(GL_TRIANGLES, counts, GL_UNSIGNED_SHORT, odd.data(), 3);
    EXPECT_EQ(f.draws.size(), 3u);
    f.draws.clear();
    const GLsizei with_zero[3] = {3, 0, 2};
    GL(MultiDrawElementsEXT)(GL_TRIANGLES, with_zero, GL_UNSIGNED_SHORT, merged.data(), 3);
    EXPECT_EQ(f.draws.size(), 2u);
}

TEST_F(VboTest, RangedDrawsClampAndMarkBounds) {
    vbo_context_fixture f;
    enable_positions();
    static const GLubyte idx[3] = {0, 1, 2};
    GL(DrawRangeElements)(GL_TRIANGLES, 10, 300, 3, GL_UNSIGNED_BYTE, idx);
    ASSERT_EQ(f.draws.size(), 1u);
    EXPECT_EQ(f.draws[0].min_index, 10u);
    EXPECT_EQ(f.draws[0].max_index, 255u);
    EXPECT_EQ(f.draws[0].bounds_valid, 1);
    GL(DrawRangeElements)(GL_TRIANGLES, 0, 0xFFFFFFFFu, 3, GL_UNSIGNED_INT, idx);
    ASSERT_EQ(f.draws.size(), 2u);
    EXPECT_EQ(f.draws[1].bounds_valid, 0);
    GL(DrawElements)(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, idx);
    EXPECT_EQ(f.draws[2].bounds_valid, 0);
    EXPECT_EQ(f.draws[2].min_index, 0xFFFFFFFFu);
}

TEST_F(VboTest, IndexBoundsSkipRestartValuesAndScanRuns) {
    vbo_context_fixture f;
    const GLushort idx[14] = {7, 2, 9, 7, 0, 0, 0, 0, 0, 0, 30, 31, 0, 0};
    vbo_index_info ib{4, GL_UNSIGNED_SHORT, f.ctx->shared->null_buffer_obj, idx};
    vbo_draw_prim p{};
    p.count = 4;
    uint32_t lo, hi;
    f.ctx->array.restart_in_effect = 1;
    f.ctx->array.restart_index = 7;
    vbo_scan_index_bounds(f.ctx, &p, &ib, &lo, &hi, 1);
    EXPECT_EQ(lo, 2u);
    EXPECT_EQ(hi, 9u);
    f.ctx->array.fixed_index_restart = 1;  // the skipped value becomes 0xFFFF
    vbo_scan_index_bounds(f.ctx, &p, &ib, &lo, &hi, 1);
    EXPECT_EQ(hi, 9u);
    EXPECT_EQ(lo, 2u);
    f.ctx->array.restart_in_effect = 0;
    f.ctx->array.fixed_index_restart = 0;
    vbo_draw_prim runs[3] = {};
    runs[0].start = 0, runs[0].count = 3;
    runs[1].start = 3, runs[1].count = 3;
    runs[2].start = 10, runs[2].count = 2;
    vbo_scan_index_bounds(f.ctx, runs, &ib, &lo, &hi, 3);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 31u);
    // A named index buffer is read only inside its size.
    gl_buffer *b = f.new_buffer(3, idx, 8);
    vbo_index_info named{14, GL_UNSIGNED_SHORT, b, nullptr};
    p.count = 14;
    vbo_scan_index_bounds(f.ctx, &p, &named, &lo, &hi, 1);
    EXPECT_EQ(hi, 9u);
    f.release(b);
}

TEST_F(VboTest, PrimitiveUtilities) {
    vbo_draw_prim a{}, b{};
    a.flags = b.flags = GL_TRIANGLES | VBO_PRIM_BEGIN | VBO_PRIM_END;
    a.count = 6;
    b.start = 6, b.count = 3;
    EXPECT_TRUE(vbo_prims_mergeable(a, b));
    b.start = 7;
    EXPECT_FALSE(vbo_prims_mergeable(a, b));
    EXPECT_EQ(vbo_count_feedback_prims(GL_QUAD_STRIP, 7, 2), 8u);
    EXPECT_EQ(vbo_count_feedback_prims(GL_TRIANGLE_FAN, 2, 1), 0u);
    EXPECT_EQ(vbo_count_feedback_prims(GL_TRIANGLE_STRIP_ADJACENCY, 8, 1), 2u);
}

TEST_F(VboTest, MultiModeDrawsReadModesAtTheirStride) {
    vbo_context_fixture f;
    enable_positions();
    struct {
        GLenum mode;
        uint32_t pad;
    } modes[3] = {{GL_POINTS, 0}, {GL_LINES, 0}, {GL_TRIANGLES, 0}};
    const GLint first[3] = {0, 4, 8};
    const GLsizei count[3] = {2, 0, 3};
    GL(MultiModeDrawArraysIBM)(&modes[0].mode, first, count, 3, sizeof modes[0]);
    ASSERT_EQ(f.draws.size(), 2u);  // the empty sub-draw is skipped
    EXPECT_EQ(vbo_prim_mode(f.draws[0].prims[0]), GLenum(GL_POINTS));
    EXPECT_EQ(vbo_prim_mode(f.draws[1].prims[0]), GLenum(GL_TRIANGLES));
    EXPECT_EQ(f.draws[1].prims[0].start, 8u);
}

TEST_F(VboTest, ArrayCheckReplacesValuesThatCannotBeMeant) {
    vbo_context_fixture f;
    float data[6] = {1, 2, 3, 1e30f, -1e11f, 5};
    GL(VertexPointer)(3, GL_FLOAT, 0, data);
    GL(EnableClientState)(GL_VERTEX_ARRAY);
    _vorn_vao_refresh_client_arrays(f.ctx, f.ctx->array.vao);
    const GLubyte idx[2] = {0, 1};
    testing::internal::CaptureStdout();
    vbo_check_indexed_arrays(f.ctx, 2, GL_UNSIGNED_BYTE, idx);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Bad array data:"), std::string::npos);
    EXPECT_EQ((std::vector<float>(data, data + 6)), (std::vector<float>{1, 2, 3, 1, 1, 5}));
}

TEST_F(VboTest, RectfIsOneQuad) {
    vbo_context_fixture f;
    GL(Rectf)(0, 0, 1, 1);
    GL(Flush)();
    ASSERT_EQ(f.draws.size(), 1u);
    EXPECT_EQ(vbo_prim_mode(f.draws[0].prims[0]), GLenum(GL_QUADS));
    const std::vector<vec4> want = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
    EXPECT_EQ(f.draws[0].pos[0], want);
}

}  // namespace
