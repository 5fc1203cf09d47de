// glArrayElement's calls, and the evaluators: map state, kernels and evaluation.
#include <string.h>

#include <cmath>
#include <functional>

#include "vbo_fixture.h"
#include "vorn/vbo/eval.h"

namespace {

// Calls that glArrayElement makes, recorded in order.
struct element_call {
    std::string name;
    const void *ptr;
    std::vector<float> values;
};
std::vector<element_call> element_log;

void GLAPIENTRY rec_Color4ubv(const GLubyte *v) { element_log.push_back({"Color4ubv", v, {}}); }
void GLAPIENTRY rec_Vertex3fv(const GLfloat *v) { element_log.push_back({"Vertex3fv", v, {}}); }
void GLAPIENTRY rec_VertexAttrib2fARB(GLuint i, GLfloat x, GLfloat y) {
    element_log.push_back({"VertexAttrib2fARB", nullptr, {static_cast<float>(i), x, y}});
}
void GLAPIENTRY rec_VertexAttribI4ubv(GLuint i, const GLubyte *v) {
    element_log.push_back({"VertexAttribI4ubv", v, {static_cast<float>(i)}});
}
void GLAPIENTRY rec_PrimitiveRestartNV() { element_log.push_back({"PrimitiveRestartNV", nullptr, {}}); }

TEST_F(VboTest, ArrayElementForgetsDeletedBuffers) {
    vbo_context_fixture f;
    GLuint buffers[2] = {};
    GL(GenBuffers)(2, buffers);
    static const float positions[6] = {};
    GL(BindBuffer)(GL_ARRAY_BUFFER, buffers[0]);
    GL(BufferData)(GL_ARRAY_BUFFER, sizeof positions, positions, GL_STATIC_DRAW);
    GL(VertexPointer)(3, GL_FLOAT, 0, nullptr);
    GL(EnableClientState)(GL_VERTEX_ARRAY);
    GL(BindBuffer)(GL_ARRAY_BUFFER, 0);
    GL(BindBuffer)(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    GL(ArrayElement)(0);  // its lists now hold both buffers
    GL(DeleteBuffers)(2, buffers);
    GL(ArrayElement)(0);  // and must not read either freed record
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR));
}

TEST_F(VboTest, ArrayElementReadsMisalignedElementsThroughACopy) {
    vbo_context_fixture f;
    alignas(8) uint8_t raw[8] = {};
    const float one = 1.0f;
    memcpy(raw + 1, &one, sizeof one);
    GL(VertexAttribPointer)(1, 1, GL_FLOAT, GL_FALSE, 0, raw + 1);
    GL(EnableVertexAttribArray)(1);
    GL(ArrayElement)(0);
    GLfloat v[4] = {};
    GL(GetVertexAttribfv)(1, GL_CURRENT_VERTEX_ATTRIB, v);
    EXPECT_EQ(v[0], 1.0f);
}

TEST_F(VboTest, ArrayElementIssuesTheArraysInOrderPositionLast) {
    vbo_context_fixture f;
    dispatch_table *t = f.ctx->exec_table;
    dispatch_set_Color4ubv(t, rec_Color4ubv);
    dispatch_set_Vertex3fv(t, rec_Vertex3fv);
    dispatch_set_VertexAttrib2fARB(t, rec_VertexAttrib2fARB);
    dispatch_set_VertexAttribI4ubv(t, rec_VertexAttribI4ubv);
    dispatch_set_PrimitiveRestartNV(t, rec_PrimitiveRestartNV);
    static const GLubyte colors[16] = {};
    static const float positions[12] = {};
    static const GLbyte bytes[8] = {-128, 127, 0, 0, 0, 0, 0, 0};
    static const GLubyte ints[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    GL(ColorPointer)(4, GL_UNSIGNED_BYTE, 0, colors);
    GL(EnableClientState)(GL_COLOR_ARRAY);
    GL(VertexPointer)(3, GL_FLOAT, 0, positions);
    GL(EnableClientState)(GL_VERTEX_ARRAY);
    GL(VertexAttribPointer)(1, 2, GL_BYTE, GL_TRUE, 0, bytes);
    GL(EnableVertexAttribArray)(1);
    GL(VertexAttribIPointer)(2, 4, GL_UNSIGNED_BYTE, 0, ints);
    GL(EnableVertexAttribArray)(2);
    element_log.clear();
    GL(ArrayElement)(0);
    ASSERT_EQ(element_log.size(), 4u);
    EXPECT_EQ(element_log[0].name, "VertexAttrib2fARB");
    EXPECT_EQ(element_log[0].values, (std::vector<float>{1, -1.0f, 1.0f}));
    EXPECT_EQ(element_log[1].name, "VertexAttribI4ubv");
    EXPECT_EQ(element_log[1].ptr, ints);
    EXPECT_EQ(element_log[2].name, "Color4ubv");
    EXPECT_EQ(element_log[3].name, "Vertex3fv");
    // Changing a pointer rebuilds the lists; element 2 is read at pointer + 2 x stride.
    GL(DisableVertexAttribArray)(1);
    GL(DisableVertexAttribArray)(2);
    element_log.clear();
    GL(ArrayElement)(2);
    ASSERT_EQ(element_log.size(), 2u);
    EXPECT_EQ(element_log[0].ptr, colors + 8);
    EXPECT_EQ(element_log[1].ptr, positions + 6);
    // The restart index issues only the restart.
    GL(EnableClientState)(GL_PRIMITIVE_RESTART_NV);
    GL(PrimitiveRestartIndex)(5);
    element_log.clear();
    GL(ArrayElement)(5);
    ASSERT_EQ(element_log.size(), 1u);
    EXPECT_EQ(element_log[0].name, "PrimitiveRestartNV");
}

TEST_F(VboTest, ArrayElementReadsBuffersOnlyInsideThem) {
    vbo_context_fixture f;
    dispatch_set_Vertex3fv(f.ctx->exec_table, rec_Vertex3fv);
    const float data[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    gl_buffer *b = f.new_buffer(4, data, sizeof data);
    gl_array_object *vao = f.ctx->array.vao;
    GL(VertexPointer)(3, GL_FLOAT, 0, nullptr);
    _vorn_buffer_object_set_ref(f.ctx, &vao->bindings[VBO_ATTRIB_POS].buffer, b);  // as glBindBuffer would
    GL(EnableClientState)(GL_VERTEX_ARRAY);
    element_log.clear();
    GL(ArrayElement)(2);
    ASSERT_EQ(element_log.size(), 1u);
    EXPECT_EQ(element_log[0].ptr, static_cast<const uint8_t *>(b->data) + 24);
    EXPECT_EQ(b->mappings[VORN_MAP_INTERNAL].pointer, nullptr);  // unmapped after the call
    element_log.clear();
    GL(ArrayElement)(3);  // past the buffer: nothing is read or issued
    EXPECT_TRUE(element_log.empty());
    f.release(b);
}

TEST_F(VboTest, BezierKernels) {
    eval_init_reciprocals();
    const float curve[3] = {0, 1, 0};
    float out[1];
    eval_bezier_curve(curve, out, 0.5f, 1, 3);
    EXPECT_EQ(out[0], 0.5f);
    const float single[2] = {3, 4};
    eval_bezier_curve(single, out, 0.9f, 1, 1);
    EXPECT_EQ(out[0], 3.0f);
    // A bilinear patch A (0,0,0), B (1,0,0) next in u, C (0,1,0) next in v, D (1,1,0).
    float patch[12 + 8] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
    float p[3], du[3], dv[3], n[3];
    eval_bezier_surface_derivs(patch, p, du, dv, 0.25f, 0.75f, 3, 2, 2);
    vec3_cross(n, du, dv);
    vec3_normalize(n);
    EXPECT_EQ(p[0], 0.25f);
    EXPECT_EQ(p[1], 0.75f);
    EXPECT_EQ((std::vector<float>{n[0], n[1], n[2]}), (std::vector<float>{0, 0, 1}));
    // A 3 x 3 net: point and derivatives of the de Casteljau form match the Horner point.
    float net[27 + 9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            net[(i * 3 + j) * 3 + 0] = static_cast<float>(i) * 0.5f;
            net[(i * 3 + j) * 3 + 1] = static_cast<float>(j) * 0.5f;
            net[(i * 3 + j) * 3 + 2] = static_cast<float>(i * j);
        }
    float h[3];
    eval_bezier_surface(net, h, 0.3f, 0.6f, 3, 3, 3);
    eval_bezier_surface_derivs(net, p, du, dv, 0.3f, 0.6f, 3, 3, 3);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(h[k], p[k], 1e-6f);
    EXPECT_NEAR(du[0], 0.5f, 1e-6f);
    EXPECT_NEAR(dv[1], 0.5f, 1e-6f);
}

TEST_F(VboTest, EvaluationEmitsCurveAndSurfaceVertices) {
    vbo_context_fixture f;
    const float curve[9] = {0, 0, 0, 1, 1, 1, 0, 0, 0};
    GL(Map1f)(GL_MAP1_VERTEX_3, 0, 1, 3, 3, curve);
    GL(Enable)(GL_MAP1_VERTEX_3);
    GL(Begin)(GL_POINTS);
    GL(EvalCoord1f)(0.5f);
    GL(End)();
    // A bilinear patch with automatic normals: normal (0, 0, 1) everywhere.
    const float patch[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
    GL(Map2f)(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, patch);
    GL(Enable)(GL_MAP2_VERTEX_3);
    GL(Enable)(GL_AUTO_NORMAL);
    GL(Begin)(GL_POINTS);
    GL(EvalCoord2f)(0.25f, 0.75f);
    GL(End)();
    GL(Flush)();
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR));
    std::vector<vec4> pos, normal;
    for (const draw_call &d : f.draws)
        for (size_t r = 0; r < d.pos.size(); ++r) {
            pos.insert(pos.end(), d.pos[r].begin(), d.pos[r].end());
            normal.insert(normal.end(), d.normal[r].begin(), d.normal[r].end());
        }
    ASSERT_EQ(pos.size(), 2u);
    EXPECT_EQ(pos[0], (vec4{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(pos[1], (vec4{0.25f, 0.75f, 0, 1}));
    EXPECT_EQ(normal[1][2], 1.0f);
    // Evaluated values never become current.
    EXPECT_EQ(f.ctx->current_attribs[VBO_ATTRIB_NORMAL][2], 1.0f);
    EXPECT_EQ(f.ctx->current_attribs[VBO_ATTRIB_NORMAL][0], 0.0f);
}

TEST_F(VboTest, SurfaceWithoutControlPointsIsSkipped) {
    vbo_context_fixture f;
    GL(Map2f)(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 2, nullptr);
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR));
    GL(Enable)(GL_MAP2_VERTEX_3);
    GL(Enable)(GL_AUTO_NORMAL);
    GL(Begin)(GL_POINTS);
    GL(EvalCoord2f)(0.5f, 0.5f);
    GL(End)();
    GL(Flush)();
    EXPECT_TRUE(f.draws.empty());
    GLfloat coeff[4] = {9, 9, 9, 9};
    GL(GetMapfv)(GL_MAP2_VERTEX_3, GL_COEFF, coeff);
    EXPECT_EQ(coeff[0], 9.0f);  // nothing written
}

TEST_F(VboTest, MapCallsCheckTheirArguments) {
    vbo_context_fixture f;
    static const float pts[16 * 4] = {};
    struct row {
        std::function<void()> call;
        GLenum error;
        const char *message;
    };
    const row rows[] = {
        {[] { GL(Map1f)(GL_MAP1_VERTEX_3, 1, 1, 3, 4, pts); }, GL_INVALID_VALUE, "glMap1(u1,u2)"},
        {[] { GL(Map1f)(GL_MAP1_VERTEX_3, 0, 1, 3, 31, pts); }, GL_INVALID_VALUE, "glMap1(order)"},
        {[] { GL(Map1f)(GL_MAP1_VERTEX_3, 0, 1, 3, 4, nullptr); }, GL_INVALID_VALUE, "glMap1(points)"},
        {[] { GL(Map1f)(GL_MAP1_VERTEX_3, 0, 1, 2, 4, pts); }, GL_INVALID_VALUE, "glMap1(stride)"},
        {[] { GL(Map1f)(GL_MAP2_VERTEX_3, 0, 1, 3, 4, pts); }, GL_INVALID_ENUM, "glMap1(target)"},
        {[] { GL(Map2f)(GL_MAP2_VERTEX_3, 0, 1, 3, 31, 0, 1, 3, 2, pts); }, GL_INVALID_VALUE, "glMap2(uorder)"},
        {[] { GL(Map2f)(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 2, 2, pts); }, GL_INVALID_VALUE, "glMap2(vstride)"},
        {[] { GL(MapGrid2f)(0, 0, 1, 0, 0, 1); }, GL_INVALID_VALUE, "glMapGrid2f(un)"},
        {[] {
             GLfloat v[4];
             GL(GetnMapfvARB)(GL_MAP2_VERTEX_4, GL_DOMAIN, 12, v);
         }, GL_INVALID_OPERATION, "glGetnMapfvARB(out of bounds: bufSize is 12, but 16 bytes are required)"},
    };
    for (const row &r : rows) {
        r.call();
        EXPECT_EQ(f.take_error(), r.error) << r.message;
        EXPECT_EQ(f.last_message, r.message);
    }
    GL(Map1f)(GL_MAP1_VERTEX_3, 0.5f, 2.5f, 3, 4, pts);
    GLint domain[2];
    GL(GetMapiv)(GL_MAP1_VERTEX_3, GL_DOMAIN, domain);
    EXPECT_EQ(domain[0], 1);
    EXPECT_EQ(domain[1], 3);
    GL(Map1f)(GL_MAP1_VERTEX_3, -0.5f, -2.5f, 3, 4, pts);
    GL(GetMapiv)(GL_MAP1_VERTEX_3, GL_DOMAIN, domain);
    EXPECT_EQ(domain[0], -1);
    EXPECT_EQ(domain[1], -3);
    GLfloat color[4];
    GL(GetMapfv)(GL_MAP1_COLOR_4, GL_COEFF, color);
    EXPECT_EQ((std::vector<float>(color, color + 4)), (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(VboTest, EvalMeshIssuesStripsOverTheGrid) {
    vbo_context_fixture f;
    const float patch[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
    GL(Map2f)(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, patch);
    GL(Enable)(GL_MAP2_VERTEX_3);
    GL(MapGrid2f)(4, 0, 1, 3, 0, 1);
    GL(EvalMesh2)(GL_FILL, 0, 4, 0, 0);
    GL(Flush)();
    EXPECT_TRUE(f.draws.empty());
    GL(EvalMesh2)(GL_FILL, 0, 4, 0, 3);
    GL(Flush)();
    ASSERT_EQ(f.draws.size(), 1u);
    ASSERT_EQ(f.draws[0].prims.size(), 3u);
    for (const vbo_draw_prim &p : f.draws[0].prims) EXPECT_EQ(p.count, 10u);
}

}  // namespace
