// Replay: a table of calls from every opcode family, compiled and called, gives the state and
// pixels of the same calls made directly; deferred compile-time errors; stored encodings.
#include <functional>

#include "dlist_fixture.h"

namespace {

using calls = std::function<void()>;

// Every value read back after a case, as floats.
struct query {
    GLenum pname;
    // Number of floats that glGetFloatv returns for this name. It must not exceed 16, the size of
    // the buffer in read_state.
    int count;
};
// A family is compared through these values alone, so state that is missing here can differ
// unnoticed. A new family needs its state listed, with the right count.
constexpr query kQueries[] = {
    {GL_COLOR_CLEAR_VALUE, 4}, {GL_DEPTH_CLEAR_VALUE, 1}, {GL_STENCIL_CLEAR_VALUE, 1}, {GL_ACCUM_CLEAR_VALUE, 4},
    {GL_BLEND_SRC_RGB, 1}, {GL_BLEND_DST_RGB, 1}, {GL_BLEND_SRC_ALPHA, 1}, {GL_BLEND_DST_ALPHA, 1},
    {GL_BLEND_EQUATION, 1}, {GL_BLEND_COLOR, 4}, {GL_ALPHA_TEST_FUNC, 1}, {GL_ALPHA_TEST_REF, 1},
    {GL_COLOR_WRITEMASK, 4}, {GL_CULL_FACE, 1}, {GL_CULL_FACE_MODE, 1}, {GL_FRONT_FACE, 1},
    {GL_DEPTH_FUNC, 1}, {GL_DEPTH_WRITEMASK, 1}, {GL_DEPTH_RANGE, 2}, {GL_DEPTH_TEST, 1}, {GL_BLEND, 1},
    {GL_FOG_MODE, 1}, {GL_FOG_COLOR, 4}, {GL_FOG_DENSITY, 1}, {GL_FOG_START, 1}, {GL_LINE_WIDTH, 1},
    {GL_LINE_STIPPLE_PATTERN, 1}, {GL_LINE_STIPPLE_REPEAT, 1}, {GL_POINT_SIZE, 1}, {GL_POLYGON_MODE, 2},
    {GL_POLYGON_OFFSET_FACTOR, 1}, {GL_POLYGON_OFFSET_UNITS, 1}, {GL_SHADE_MODEL, 1}, {GL_STENCIL_FUNC, 1},
    {GL_STENCIL_REF, 1}, {GL_STENCIL_VALUE_MASK, 1}, {GL_STENCIL_FAIL, 1}, {GL_STENCIL_PASS_DEPTH_PASS, 1},
    {GL_STENCIL_WRITEMASK, 1}, {GL_STENCIL_BACK_FUNC, 1}, {GL_VIEWPORT, 4}, {GL_SCISSOR_BOX, 4},
    {GL_FOG_HINT, 1}, {GL_LOGIC_OP_MODE, 1}, {GL_ZOOM_X, 1}, {GL_ZOOM_Y, 1}, {GL_RED_SCALE, 1},
    {GL_PIXEL_MAP_I_TO_R_SIZE, 1}, {GL_MATRIX_MODE, 1}, {GL_MODELVIEW_MATRIX, 16}, {GL_PROJECTION_MATRIX, 16},
    {GL_MAP1_GRID_DOMAIN, 2}, {GL_MAP1_GRID_SEGMENTS, 1}, {GL_CURRENT_COLOR, 4}, {GL_CURRENT_NORMAL, 3},
    {GL_CURRENT_TEXTURE_COORDS, 4}, {GL_CURRENT_RASTER_POSITION, 4}, {GL_LIGHT_MODEL_TWO_SIDE, 1},
    {GL_LIGHT_MODEL_AMBIENT, 4}, {GL_ACTIVE_TEXTURE, 1}, {GL_PROVOKING_VERTEX, 1}, {GL_LIST_BASE, 1},
    {GL_INDEX_WRITEMASK, 1}, {GL_LIGHTING, 1}, {GL_COLOR_MATERIAL_FACE, 1}, {GL_COLOR_MATERIAL_PARAMETER, 1},
};

std::vector<float> read_state() {
    GL(Flush)();
    std::vector<float> out;
    for (const query &q : kQueries) {
        // Zeroed for each query, so a refused name adds zeros and not stale values. Callers check
        // t.error() after read_state, which makes a refused name fail the case as well.
        GLfloat v[16] = {};
        GL(GetFloatv)(q.pname, v);
        out.insert(out.end(), v, v + q.count);
    }
    return out;
}

// `run` is called three times, each in a new context, so it must set up what it needs and depend
// on nothing left by an earlier run.
struct family {
    const char *name;
    calls run;
};

const GLdouble kMatrixD[16] = {1, 0, 0, 0, 0.5, 1, 0, 0, 0, 0, 1, 0, 0.1, 0.2, 0.3, 1};
const GLfloat kMatrixF[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1};

// Arrays declared inside a lambda are gone by the time glCallList replays the list, so these cases
// also require that the list copied their contents when it was compiled.
const family kFamilies[] = {
    {"clears", [] {
         GL(ClearColor)(0.1f, 0.2f, 0.3f, 0.4f);
         GL(ClearDepth)(0.1);
         GL(ClearStencil)(7);
         GL(ClearAccum)(0.5f, 0.25f, 0.125f, 1.0f);
     }},
    {"blending", [] {
         GL(BlendFunc)(GL_ONE, GL_ZERO);
         GL(BlendEquation)(GL_FUNC_SUBTRACT);
         GL(BlendColor)(0.5f, 0.5f, 0.25f, 1.0f);
         GL(AlphaFunc)(GL_GREATER, 0.5f);
         GL(ColorMask)(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
         GL(LogicOp)(GL_XOR);
         GL(IndexMask)(0x0f);
     }},
    {"enables and depth", [] {
         GL(Enable)(GL_CULL_FACE);
         GL(Enable)(GL_DEPTH_TEST);
         GL(Enable)(GL_BLEND);
         // Enabling and then disabling shows that the order is kept on replay: blending must end
         // up off.
         GL(Disable)(GL_BLEND);
         GL(CullFace)(GL_FRONT);
         GL(FrontFace)(GL_CW);
         GL(DepthFunc)(GL_GEQUAL);
         GL(DepthMask)(GL_FALSE);
         GL(DepthRange)(0.25, 0.75);
     }},
    {"fog", [] {
         GL(Fogi)(GL_FOG_MODE, GL_LINEAR);
         // Integer colours are scaled so that 2147483647 becomes 1.0 and 1073741823 about 0.5. A
         // plain parameter such as the fog start below is merely converted, 2 to 2.0.
         const GLint colour[4] = {2147483647, 0, 1073741823, 2147483647};
         GL(Fogiv)(GL_FOG_COLOR, colour);
         GL(Fogf)(GL_FOG_DENSITY, 0.5f);
         GL(Fogi)(GL_FOG_START, 2);
     }},
    {"lighting and material", [] {
         GL(Enable)(GL_LIGHTING);
         GL(LightModeli)(GL_LIGHT_MODEL_TWO_SIDE, 1);
         const GLint ambient[4] = {1073741823, 0, 0, 2147483647};
         GL(LightModeliv)(GL_LIGHT_MODEL_AMBIENT, ambient);
         GL(Lightf)(GL_LIGHT0, GL_SPOT_CUTOFF, 45.0f);
         const GLfloat diffuse[4] = {0.5f, 0.25f, 0.125f, 1.0f};
         GL(Materialfv)(GL_FRONT, GL_DIFFUSE, diffuse);
         // The repeated call must leave the same state whether or not the list stores it a second
         // time; the doubled glShadeModel further down does the same.
         GL(Materialfv)(GL_FRONT, GL_DIFFUSE, diffuse);
         GL(ColorMaterial)(GL_BACK, GL_SPECULAR);
     }},
    {"lines, points and polygons", [] {
         GL(LineWidth)(3.0f);
         GL(LineStipple)(2, 0xf0f0);
         GL(PointSize)(4.0f);
         GL(PolygonMode)(GL_FRONT_AND_BACK, GL_LINE);
         GL(PolygonOffset)(1.5f, 2.0f);
         GL(ShadeModel)(GL_FLAT);
         GL(ShadeModel)(GL_FLAT);
         GL(Hint)(GL_FOG_HINT, GL_NICEST);
     }},
    {"stencil", [] {
         GL(StencilFunc)(GL_LEQUAL, 3, 0x0f);
         GL(StencilOp)(GL_INCR, GL_KEEP, GL_REPLACE);
         GL(StencilMask)(0x3c);
         GL(StencilFuncSeparate)(GL_BACK, GL_NOTEQUAL, 1, 0xff);
     }},
    {"matrices", [] {
         GL(MatrixMode)(GL_PROJECTION);
         GL(LoadMatrixd)(kMatrixD);
         GL(Ortho)(-1, 1, -2, 2, -1, 1);
         GL(MatrixMode)(GL_MODELVIEW);
         // The same array is read here by rows and in glMultMatrixf below by columns, so a replay
         // that mixed up the two layouts would give another modelview matrix.
         GL(LoadTransposeMatrixf)(kMatrixF);
         // The rotation is undone by the pop. If push or pop were lost on replay, it would remain
         // in the modelview matrix that is read back.
         GL(PushMatrix)();
         GL(Rotatef)(90, 0, 0, 1);
         GL(PopMatrix)();
         GL(Translated)(1, 2, 3);
         GL(Scalef)(2, 2, 2);
         GL(MultMatrixf)(kMatrixF);
     }},
    {"viewport, scissor and window position", [] {
         GL(Viewport)(1, 2, 10, 12);
         GL(Scissor)(3, 4, 5, 6);
         GL(WindowPos2i)(3, 4);
         GL(PixelZoom)(2.0f, 0.5f);
     }},
    {"pixel transfer and maps", [] {
         GL(PixelTransferi)(GL_RED_SCALE, 2);
         const GLushort map[2] = {0, 65535};
         // The size of the map is what the query table reads back, not its entries.
         GL(PixelMapusv)(GL_PIXEL_MAP_I_TO_R, 2, map);
     }},
    {"evaluators", [] {
         const GLfloat points[6] = {0, 0, 0, 1, 1, 1};
         // Two control points of three floats each, hence stride 3 and order 2. The queries read
         // the grid set below but not the map, so for the map this case checks that it replays
         // without an error.
         GL(Map1f)(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 3, 2, points);
         GL(MapGrid1d)(8, 0.25, 0.75);
     }},
    {"current attributes", [] {
         GL(Color3f)(1, 0, 0);
         GL(Normal3f)(0, 1, 0);
         GL(TexCoord2f)(0.5f, 0.25f);
         GL(VertexAttrib4fARB)(3, 1, 2, 3, 4);
         // Replaces the red set above: the current colour must read back as 0, 1, 0, 1.
         GL(Color4ub)(0, 255, 0, 255);  // through the loop-back into the float entry
     }},
    {"later state", [] {
         GL(ActiveTexture)(GL_TEXTURE1);
         GL(ProvokingVertex)(GL_FIRST_VERTEX_CONVENTION);
         GL(ListBase)(4);
         // The pushed polygon state comes back at the pop, so the cull mode must read as it did
         // before GL_FRONT_AND_BACK was set.
         GL(PushAttrib)(GL_POLYGON_BIT);
         GL(CullFace)(GL_FRONT_AND_BACK);
         GL(PopAttrib)();
     }},
};

TEST(ListReplay, EveryFamilyMatchesDirectCalls) {
    for (const family &f : kFamilies) {
        // `direct` is the reference. `initial` and `compiled` bracket the compilation and must be
        // equal; `called` is read after the replay and must equal `direct`.
        std::vector<float> direct, initial, compiled, called;
        {
            list_context t;
            f.run();
            direct = read_state();
            EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR)) << f.name;
        }
        {
            list_context t;
            initial = read_state();
            GL(NewList)(1, GL_COMPILE);
            f.run();
            GL(EndList)();
            compiled = read_state();
            GL(CallList)(1);
            called = read_state();
            EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR)) << f.name;
        }
        EXPECT_EQ(compiled, initial) << f.name << ": GL_COMPILE changed state";
        EXPECT_EQ(called, direct) << f.name;
        {
            // A third context, because the second one already holds the replayed state and would
            // hide a command that failed to execute while compiling.
            list_context t;
            GL(NewList)(1, GL_COMPILE_AND_EXECUTE);
            f.run();
            GL(EndList)();
            EXPECT_EQ(read_state(), direct) << f.name << ": compile and execute";
        }
    }
}

// A scene of primitives and a rectangle: the draws from a list are the draws of direct calls.
void draw_scene() {
    GL(ClearColor)(0, 0, 0.5f, 1);
    GL(Clear)(GL_COLOR_BUFFER_BIT);
    GL(MatrixMode)(GL_PROJECTION);
    GL(LoadIdentity)();
    GL(Ortho)(0, 16, 0, 16, -1, 1);
    GL(MatrixMode)(GL_MODELVIEW);
    for (int i = 0; i < 3; ++i) {
        GL(Begin)(GL_TRIANGLES);
        GL(Color3f)(1, float(i) / 2, 0);
        GL(Vertex2f)(float(i) * 4, 0);
        GL(Vertex2f)(float(i) * 4 + 4, 0);
        GL(Vertex2f)(float(i) * 4, 6);
        GL(End)();
    }
    // Set outside glBegin/glEnd, and the rectangle takes its colour from it, so the list must
    // carry current attributes from one primitive to the next.
    GL(Color3f)(0, 1, 0);
    GL(Rectf)(10, 10, 14, 14);
}

TEST(ListReplay, PrimitivesAndRectanglesDrawAsDirectCalls) {
    std::vector<float> direct;
    {
        list_context t;
        draw_scene();
        direct = t.draws();
        EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));
    }
    // Each vertex is logged as 8 floats, four of position and four of colour. The rectangle counts
    // as two triangles, so the total is 15 * 8 = 120.
    EXPECT_EQ(direct.size(), (9u + 6u) * 8u);  // three triangles and a rectangle
    for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
        list_context t;
        GL(NewList)(1, mode);
        draw_scene();
        GL(EndList)();
        // GL_COMPILE draws nothing yet; GL_COMPILE_AND_EXECUTE drew the scene already.
        EXPECT_EQ(t.draws(), mode == GL_COMPILE ? std::vector<float>{} : direct) << mode;
        // Blue appears nowhere in the scene, so a replay that took the caller's colour in place of
        // a recorded one would not match.
        GL(Color3f)(0, 0, 1);
        GL(CallList)(1);
        EXPECT_EQ(t.draws(), direct) << mode;
        EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));
    }
}

// Starts at -1 so that the 0 expected later can come only from a call to the spy.
GLint g_row_length = -1;
GLubyte g_bits[2] = {};
// Stands in for glBitmap during the replay and notes the unpack state in force at that moment. The
// null image of the second bitmap is skipped, since reading it would crash.
void GLAPIENTRY spy_bitmap(GLsizei, GLsizei, GLfloat, GLfloat, GLfloat, GLfloat, const GLubyte *bitmap) {
    if (bitmap == nullptr) return;
    g_row_length = vorn_current()->unpack.row_length;
    g_bits[0] = bitmap[0];
    g_bits[1] = bitmap[1];
}

TEST(ListReplay, ABitmapIsStoredTightAndReplayedWithDefaultUnpacking) {
    list_context t;
    // An 8 x 2 bitmap stored in rows of 100 pixels (13 bytes).
    GL(PixelStorei)(GL_UNPACK_ROW_LENGTH, 100);
    GL(PixelStorei)(GL_UNPACK_ALIGNMENT, 1);
    GLubyte bits[2 * 13] = {};
    bits[0] = 0xaa;
    // With alignment 1, a row of 100 one-bit pixels takes 13 bytes, so the second row of the
    // bitmap starts at byte 13.
    bits[13] = 0x55;
    GL(NewList)(1, GL_COMPILE);
    GL(Bitmap)(8, 2, 0, 0, 1, 0, bits);
    GL(Bitmap)(0, 2, 0, 0, 1, 0, bits);  // nothing to copy: a null image
    GL(EndList)();
    EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));
    const gl_list_node *n = t.nodes(1);
    // Nodes 1 to 6 hold the size, origin and move, and the pointer fills nodes 7 and 8. The
    // instruction is thus nine nodes long and the pointer of the second bitmap is at 9 + 7.
    const auto *copy = static_cast<const GLubyte *>(list_get_ptr(n + 7));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[0], 0xaa);
    // In the copy the second row follows directly at byte 1, without the padding of the source.
    EXPECT_EQ(copy[1], 0x55);
    EXPECT_EQ(list_get_ptr(n + 9 + 7), nullptr);
    // A row length other than the default, to show that the replay unpacks with 0 and afterwards
    // puts the caller's 7 back.
    GL(PixelStorei)(GL_UNPACK_ROW_LENGTH, 7);
    dispatch_set_Bitmap(t.ctx->exec_table, spy_bitmap);
    // The source is wiped before the call, so the bits the spy sees must come from the list's
    // copy.
    memset(bits, 0, sizeof bits);
    GL(CallList)(1);
    EXPECT_EQ(g_row_length, 0);
    EXPECT_EQ(g_bits[0], 0xaa);
    EXPECT_EQ(g_bits[1], 0x55);
    EXPECT_EQ(t.get_int(GL_UNPACK_ROW_LENGTH), 7);
}

GLenum g_tex_target = 0;
void GLAPIENTRY spy_tex_image(GLenum target, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *) {
    g_tex_target = target;
}

TEST(ListReplay, AProxyTextureImageRunsAtOnceAndIsNotRecorded) {
    list_context t;
    // The spy goes into the exec table before compiling, since the proxy call has to reach it
    // while the list is still open.
    dispatch_set_TexImage2D(t.ctx->exec_table, spy_tex_image);
    GL(NewList)(1, GL_COMPILE);
    GL(TexImage2D)(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(g_tex_target, GLenum(GL_PROXY_TEXTURE_2D));
    // Cleared so that the next check can tell a call that was merely recorded from one that ran.
    g_tex_target = 0;
    GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(g_tex_target, 0u);  // recorded only
    GL(EndList)();
    const gl_list_node *n = t.nodes(1);
    EXPECT_EQ(n[0].opcode, LIST_OP_TEX_IMAGE2D);
    // The opcode and eight arguments fill nodes 0 to 8, and the pointer takes 9 and 10. The end
    // marker at node 11 also proves that the proxy call left nothing in the list.
    EXPECT_EQ(list_get_ptr(n + 9), nullptr);  // no pixels, no buffer: a null image
    EXPECT_EQ(n[11].opcode, LIST_OP_END_OF_LIST);
    GL(CallList)(1);
    EXPECT_EQ(g_tex_target, GLenum(GL_TEXTURE_2D));
}

TEST(ListReplay, ALongStripAndTheListColourWin) {
    auto strip = [] {
        GL(MatrixMode)(GL_PROJECTION);
        GL(LoadIdentity)();
        GL(Ortho)(0, 16, 0, 16, -1, 1);
        GL(Color3f)(1, 0, 0);
        GL(Begin)(GL_TRIANGLE_STRIP);
        // x alternates between 0 and 16 while y climbs from 0 to 16, so neighbouring triangles
        // differ. The log's check for repeats therefore removes just those that come from
        // splitting the strip.
        for (int i = 0; i < 6000; ++i) GL(Vertex2f)(float(i % 2) * 16.0f, float(i) * 16.0f / 5999.0f);
        GL(End)();
    };
    std::vector<float> direct;
    {
        list_context t;
        strip();
        direct = t.draws();
    }
    list_context t;
    GL(NewList)(1, GL_COMPILE);
    strip();
    GL(EndList)();
    // Green is set between compiling and calling; the red recorded in the list must win, both in
    // the draws and in the current colour left afterwards.
    GL(Color3f)(0, 1, 0);
    GL(CallList)(1);
    EXPECT_EQ(t.draws(), direct);
    GLfloat colour[4];
    GL(GetFloatv)(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[1], 0.0f);
}

TEST(ListReplay, ErrorsFoundWhileCompilingAreDeferred) {
    list_context t;
    GL(NewList)(1, GL_COMPILE);
    GL(Begin)(GL_TRIANGLES);
    GL(Accum)(GL_LOAD, 1.0f);  // not allowed inside glBegin/glEnd
    GL(End)();
    GL(Begin)(0x20);
    GL(EndList)();
    EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));
    // Deferred errors are not flushed behind the captured vertices: the error comes first.
    const gl_list_node *n = t.nodes(1);
    EXPECT_EQ(n[0].opcode, LIST_OP_ERROR);
    // The node after the opcode holds the error code that the replay raises.
    EXPECT_EQ(n[1].ui, GLenum(GL_INVALID_OPERATION));
    // Reading the error clears it, so the second pass shows that the stored error is raised on
    // each call. The invalid glBegin mode recorded later does not replace it, since GL keeps the
    // first error until it is read.
    for (int run = 0; run < 2; ++run) {
        GL(CallList)(1);
        EXPECT_EQ(t.error(), GLenum(GL_INVALID_OPERATION));  // the first error stays pending
    }
    GL(NewList)(2, GL_COMPILE);
    // Index 16 is out of range. Unlike the errors above, this one is reported while compiling and
    // leaves no node behind, as the end marker at node 0 shows.
    GL(VertexAttrib3fARB)(16, 1, 2, 3);
    EXPECT_EQ(t.error(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(t.last_message, "VertexAttribf(index)");
    GL(EndList)();
    EXPECT_EQ(t.nodes(2)[0].opcode, LIST_OP_END_OF_LIST);
    GL(NewList)(3, GL_COMPILE);
    // This call cannot be compiled into a list, so it fails at once.
    GL(DrawArraysInstancedARB)(GL_POINTS, 0, 1, 2);
    EXPECT_EQ(t.error(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(t.last_message, "glDrawArraysInstanced() during display list compile");
    GL(EndList)();
}

TEST(ListReplay, StoredEncodings) {
    list_context t;
    GL(NewList)(1, GL_COMPILE);
    GL(Fogi)(GL_FOG_MODE, GL_LINEAR);                 // 0..5
    GL(BlendFunc)(GL_ONE, GL_ZERO);                    // 6..10
    GL(ColorMask)(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);  // 11..15
    GL(Color3f)(1, 0, 0);                              // 16..20
    GL(MultiTexCoord2fARB)(GL_TEXTURE3, 0.5f, 1.0f);      // 21..24
    const GLuint ids[3] = {4, 5, 6};
    // The count is 2, so the third id is not stored. Each id becomes an instruction of three
    // nodes, which puts the second id, 5, in node 29.
    GL(CallLists)(2, GL_UNSIGNED_INT, ids);            // 25..27, 28..30
    GL(EndList)();
    const gl_list_node *n = t.nodes(1);
    EXPECT_EQ(n[0].opcode, LIST_OP_FOG);
    // The integer parameter is stored as a float; GL_LINEAR is 0x2601, or 9729.
    EXPECT_EQ(n[2].f, 9729.0f);
    EXPECT_EQ(n[6].opcode, LIST_OP_BLEND_FUNC_SEPARATE);
    // glBlendFunc is stored in its separate form, with the factors given twice. Node 9 is the
    // alpha source factor and must repeat the colour one.
    EXPECT_EQ(n[9].ui, GLenum(GL_ONE));
    EXPECT_EQ(n[11].opcode, LIST_OP_COLOR_MASK);
    // Just the low byte is compared, as a mask component is a single byte in a wider node.
    EXPECT_EQ(n[12].ui & 0xff, 1u);
    EXPECT_EQ(n[13].ui & 0xff, 0u);
    EXPECT_EQ(n[16].opcode, LIST_OP_ATTR_3F_NV);
    EXPECT_EQ(n[17].ui, 3u);
    EXPECT_EQ(n[21].opcode, LIST_OP_ATTR_2F_NV);
    // Texture coordinates are stored by attribute slot, with unit 0 at slot 8, so unit 3 gives 11.
    EXPECT_EQ(n[22].ui, 11u);
    EXPECT_EQ(n[25].opcode, LIST_OP_CALL_LISTS);
    EXPECT_EQ(n[29].i, 5);
    EXPECT_EQ(n[31].opcode, LIST_OP_END_OF_LIST);
}

TEST(ListReplay, UniformArraysAndImagesAreOwnedCopies) {
    list_context t;
    GLfloat values[6] = {1, 2, 3, 4, 5, 6};
    GL(NewList)(1, GL_COMPILE);
    GL(Uniform3fv)(0, 2, values);
    // The negative count is kept as it is with a null pointer and raises no error while compiling.
    GL(Uniform1fv)(0, -1, values);
    GL(Uniform2ui)(0, 1, 2);
    GLubyte image[4 * 4 * 4] = {};
    GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
    GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA, 0, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
    GL(EndList)();
    // Changed after compiling: the copy must still start with 1.
    values[0] = 99;
    const gl_list_node *n = t.nodes(1);
    EXPECT_EQ(n[0].opcode, LIST_OP_UNIFORM_3FV);
    const auto *copy = static_cast<const GLfloat *>(list_get_ptr(n + 3));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[0], 1.0f);
    EXPECT_EQ(copy[5], 6.0f);
    EXPECT_EQ(n[5].opcode, LIST_OP_UNIFORM_1FV);
    EXPECT_EQ(n[7].i, -1);
    EXPECT_EQ(list_get_ptr(n + 8), nullptr);
    EXPECT_EQ(n[10].opcode, LIST_OP_UNIFORM_2UI);
    EXPECT_EQ(n[14].opcode, LIST_OP_TEX_IMAGE2D);
    // This instruction starts at node 14 and its pointer follows the opcode and eight arguments,
    // at 14 + 9. The empty image starts at 25, so its pointer is at 34.
    EXPECT_NE(list_get_ptr(n + 23), nullptr);
    EXPECT_EQ(n[25].opcode, LIST_OP_TEX_IMAGE2D);
    EXPECT_EQ(list_get_ptr(n + 34), nullptr);  // zero width: nothing to copy, no error
    EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));
    GL(DeleteLists)(1, 1);  // the copies go with it (the leak check sees any left)
    // A copy that cannot be made stores nothing: no address is replayed or freed later.
    GL(NewList)(2, GL_COMPILE);
    // 2147483647 vectors of 16 bytes would need about 32 GiB, far more than the six floats behind
    // `values`, so the copy has to be refused before anything is read.
    GL(Uniform4fv)(0, 0x7fffffff, values);
    EXPECT_EQ(t.error(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(t.last_message, "Building display list");
    GL(EndList)();
    // The failed command leaves no trace, but the list itself is still completed and exists,
    // empty.
    EXPECT_EQ(t.nodes(2)[0].opcode, LIST_OP_END_OF_LIST);
}

}  // namespace
