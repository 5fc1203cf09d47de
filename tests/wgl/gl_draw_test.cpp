// Triangles drawn through the GL entry points a program fetches, onto a WGL window on
// Rastello: immediate mode or client arrays through the fixed-function vertex and fragment
// stages (one or two texture units) or shading-language ones, read back with glReadPixels and
// compared with a double-precision reference of smooth and flat shading, the texture
// environment, colour sum and linear fog.
#include <math.h>

#include <utility>
#include <vector>

#include "wgl_fixture.h"

namespace {

using GlDraw = wgl_test;

// Looks a name up with wglGetProcAddress and casts it to the asked function type. A missing name
// is a non-fatal failure, so the null pointer is still returned and the remaining names are still
// looked up and reported in the same run.
template <typename F>
F proc(const char *name) {
    F f = reinterpret_cast<F>(wglGetProcAddress(name));
    EXPECT_NE(f, nullptr) << name;
    return f;
}

// The entry points the draws use, as a program fetches them.
struct gl_entries {
    // The default member initialisers do the fetching, so constructing a gl_entries performs the
    // lookups. It therefore has to be built once the library has started; the test builds one per
    // case, after the case's context is current.
    PFNGLBEGINPROC Begin = proc<PFNGLBEGINPROC>("glBegin");
    PFNGLENDPROC End = proc<PFNGLENDPROC>("glEnd");
    PFNGLVERTEX3DPROC Vertex3d = proc<PFNGLVERTEX3DPROC>("glVertex3d");
    PFNGLCOLOR4DPROC Color4d = proc<PFNGLCOLOR4DPROC>("glColor4d");
    PFNGLSECONDARYCOLOR3DPROC SecondaryColor3d = proc<PFNGLSECONDARYCOLOR3DPROC>("glSecondaryColor3d");
    PFNGLTEXCOORD2DPROC TexCoord2d = proc<PFNGLTEXCOORD2DPROC>("glTexCoord2d");
    PFNGLENABLEPROC Enable = proc<PFNGLENABLEPROC>("glEnable");
    PFNGLFOGIPROC Fogi = proc<PFNGLFOGIPROC>("glFogi");
    PFNGLFOGFPROC Fogf = proc<PFNGLFOGFPROC>("glFogf");
    PFNGLFOGFVPROC Fogfv = proc<PFNGLFOGFVPROC>("glFogfv");
    PFNGLGENTEXTURESPROC GenTextures = proc<PFNGLGENTEXTURESPROC>("glGenTextures");
    PFNGLBINDTEXTUREPROC BindTexture = proc<PFNGLBINDTEXTUREPROC>("glBindTexture");
    PFNGLTEXIMAGE2DPROC TexImage2D = proc<PFNGLTEXIMAGE2DPROC>("glTexImage2D");
    PFNGLTEXPARAMETERIPROC TexParameteri = proc<PFNGLTEXPARAMETERIPROC>("glTexParameteri");
    PFNGLTEXENVIPROC TexEnvi = proc<PFNGLTEXENVIPROC>("glTexEnvi");
    PFNGLACTIVETEXTUREPROC ActiveTexture = proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
    PFNGLVERTEXPOINTERPROC VertexPointer = proc<PFNGLVERTEXPOINTERPROC>("glVertexPointer");
    PFNGLCOLORPOINTERPROC ColorPointer = proc<PFNGLCOLORPOINTERPROC>("glColorPointer");
    PFNGLSECONDARYCOLORPOINTERPROC SecondaryColorPointer =
        proc<PFNGLSECONDARYCOLORPOINTERPROC>("glSecondaryColorPointer");
    PFNGLTEXCOORDPOINTERPROC TexCoordPointer = proc<PFNGLTEXCOORDPOINTERPROC>("glTexCoordPointer");
    PFNGLENABLECLIENTSTATEPROC EnableClientState = proc<PFNGLENABLECLIENTSTATEPROC>("glEnableClientState");
    PFNGLDRAWARRAYSPROC DrawArrays = proc<PFNGLDRAWARRAYSPROC>("glDrawArrays");
    PFNGLCREATESHADERPROC CreateShader = proc<PFNGLCREATESHADERPROC>("glCreateShader");
    PFNGLSHADERSOURCEPROC ShaderSource = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
    PFNGLCOMPILESHADERPROC CompileShader = proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
    PFNGLCREATEPROGRAMPROC CreateProgram = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    PFNGLATTACHSHADERPROC AttachShader = proc<PFNGLATTACHSHADERPROC>("glAttachShader");
    PFNGLLINKPROGRAMPROC LinkProgram = proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    PFNGLGETPROGRAMIVPROC GetProgramiv = proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    PFNGLUSEPROGRAMPROC UseProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
};

// Edge of the square window in pixels. The position mapping, the read-back and the row flip all
// use it. A row of 32 RGBA pixels is 128 bytes, a multiple of the default pack alignment of 4, so
// glReadPixels adds no padding.
constexpr int SIZE = 32;

// One vertex: window position (x, y in pixels), eye depth, colours and texture coordinate.
struct vertex {
    // Unlike x and y, z is passed to GL unscaled. It must stay within -1 to 1 to survive clipping,
    // and be negative to give a positive fog distance.
    double x, y, z;
    double color[4], secondary[3];
    double s, t;
};

// A 2 x 2 texture, nearest filtered, rows from the bottom.
constexpr uint8_t TEXELS[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 128}}, {{0, 0, 255, 255}, {255, 255, 255, 64}}};
// The single texel of unit 1, combined with GL_ADD: its colour is added, but its alpha multiplies.
constexpr uint8_t ADDED_TEXEL[4] = {40, 80, 120, 128};

// One row of the test. The same row sets up the GL state and steers reference(), so a new field
// has to be handled in both places.
struct draw_case {
    const char *name;
    bool colour_sum, fog;
    int units;  // textured units: 1 modulates the 2 x 2 texture, 2 also adds the one-texel one
    // The program is built only when vertex_shader is set, so a fragment shader needs a vertex
    // shader beside it. A row with only a vertex shader keeps the fixed-function fragment stage,
    // including colour sum and fog.
    const char *vertex_shader, *fragment_shader;  // null: the fixed-function stage
    bool flat;                                     // the colour comes from the last vertex
    bool arrays;                                   // client vertex arrays instead of glBegin
};

// The shaders of the program rows: the vertex stage swaps red and blue and passes the rest on;
// the fragment stage halves the colour; the flat and centroid pairs do both through a flat
// and a centroid varying.
constexpr const char *SWAP_VS =
    "#version 120\n"
    "void main() {\n"
    "    gl_Position = gl_Vertex;\n"
    "    gl_FrontColor = gl_Color.bgra;\n"
    "    gl_FrontSecondaryColor = gl_SecondaryColor;\n"
    "    gl_FogFragCoord = -gl_Vertex.z;\n"
    "}\n";
// Reads neither the secondary colour nor the fog coordinate, so colour sum and fog leave no trace
// in a row that uses it, even when the row enables both.
constexpr const char *HALF_FS =
    "#version 120\n"
    "void main() { gl_FragColor = vec4(gl_Color.rgb * 0.5, gl_Color.a); }\n";
constexpr const char *FLAT_VS =
    "#version 130\n"
    "flat out vec4 c;\n"
    "void main() { gl_Position = gl_Vertex; c = gl_Color.bgra; }\n";
constexpr const char *FLAT_FS =
    "#version 130\n"
    "flat in vec4 c;\n"
    "void main() { gl_FragColor = vec4(c.rgb * 0.5, c.a); }\n";
// With one sample per pixel, centroid interpolation is the same as interpolation at the pixel
// centre, so the reference treats this pair like a smooth colour.
constexpr const char *CENTROID_VS =
    "#version 130\n"
    "centroid out vec4 c;\n"
    "void main() { gl_Position = gl_Vertex; c = gl_Color.bgra; }\n";
constexpr const char *CENTROID_FS =
    "#version 130\n"
    "centroid in vec4 c;\n"
    "void main() { gl_FragColor = vec4(c.rgb * 0.5, c.a); }\n";

// Fog is linear from start 0 to end 1 on the eye distance, which is -z with the identity
// modelview.
constexpr double FOG_COLOR[4] = {0.2, 0.3, 0.9, 1.0};

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// The colour the case's stages give at pixel centre (px + 0.5, py + 0.5), or false
// when the centre is not at least a pixel inside the triangle or the texel is too near an edge.
bool reference(const draw_case &c, const vertex (&v)[3], int px, int py, double out[4]) {
    // py counts from the bottom, like the rows of glReadPixels and the y of the vertices.
    const double x = px + 0.5, y = py + 0.5;
    // Twice the signed area of the triangle a, b, (x, y): positive when the point lies to the left
    // of the line from a to b with y upwards, zero on the line.
    auto edge = [](const vertex &a, const vertex &b, double x, double y) {
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    };
    // For the test triangle this is 28 * 28 - 2 * 6 = 772, positive because its vertices run
    // counter-clockwise.
    const double area = edge(v[0], v[1], v[2].x, v[2].y);
    double w[3];
    for (int i = 0; i < 3; ++i) {
        const vertex &a = v[(i + 1) % 3], &b = v[(i + 2) % 3];
        // The weight of vertex i comes from the edge opposite to it. Dividing by the signed area
        // makes weights positive inside for either winding. At pixel (12, 12) the edge values are
        // 268, 231 and 273, which sum to 772, so the weights are about 0.347, 0.299 and 0.354.
        w[i] = edge(a, b, x, y) / area;
        // Distance to the opposite edge, in pixels.
        const double len = hypot(b.x - a.x, b.y - a.y);
        // Dividing by the length turns the edge value into a distance, and the sign of the area
        // makes it positive inside. The one-pixel margin keeps edge coverage rules and small
        // position rounding out of the comparison.
        if (edge(a, b, x, y) / (area > 0 ? len : -len) < 1.0) return false;
    }
    // Plain linear interpolation is enough because each vertex has w = 1, so there is no
    // perspective correction to reproduce.
    auto lerp = [&](auto field) { return w[0] * field(v[0]) + w[1] * field(v[1]) + w[2] * field(v[2]); };
    double color[4];
    // The last vertex supplies the flat colour because it is GL's default provoking vertex.
    for (int k = 0; k < 4; ++k) color[k] = c.flat ? v[2].color[k] : lerp([k](const vertex &p) { return p.color[k]; });
    // Each vertex shader in the table swaps red and blue. Swapping after interpolation gives the
    // same result as swapping at the vertices, since each component is interpolated on its own. A
    // shader that does not swap would need its own branch here.
    if (c.vertex_shader != nullptr) {
        const double red = color[0];
        color[0] = color[2];
        color[2] = red;
    }
    // A fragment shader replaces texturing, colour sum and fog together, so the reference returns
    // before those steps. The order of the steps below follows the fixed-function pipeline and
    // matters to the result.
    if (c.fragment_shader != nullptr) {
        for (int k = 0; k < 4; ++k) out[k] = clamp01(k < 3 ? color[k] * 0.5 : color[k]);
        return true;
    }
    if (c.units > 0) {
        // Scaling by the texture size puts the border between the two texels at 1.0. Pixel (12,
        // 12) gets s = 0.598 and t = 0.707, which selects texel [0][0].
        const double s = lerp([](const vertex &p) { return p.s; }) * 2.0;
        const double t = lerp([](const vertex &p) { return p.t; }) * 2.0;
        // Close to the border, a tiny interpolation difference could make nearest filtering pick
        // the neighbouring texel, so these pixels are left out.
        if (fabs(s - 1.0) < 0.1 || fabs(t - 1.0) < 0.1) return false;
        const uint8_t *texel = TEXELS[t < 1.0 ? 0 : 1][s < 1.0 ? 0 : 1];
        for (int k = 0; k < 4; ++k) color[k] *= texel[k] / 255.0;
    }
    if (c.units > 1) {
        // The sum is clamped per unit, before later stages see it, and alpha is multiplied instead
        // of added.
        for (int k = 0; k < 3; ++k) color[k] = clamp01(color[k] + ADDED_TEXEL[k] / 255.0);
        color[3] *= ADDED_TEXEL[3] / 255.0;
    }
    // Colour sum adds to red, green and blue only; alpha keeps its value.
    if (c.colour_sum)
        for (int k = 0; k < 3; ++k) color[k] += lerp([k](const vertex &p) { return p.secondary[k]; });
    if (c.fog) {
        // The linear factor (end - distance) / (end - start) reduces to 1 - distance for start 0
        // and end 1. At pixel (12, 12) the distance is about 0.503, so f is about 0.497. Fog
        // leaves alpha alone.
        const double f = clamp01(1.0 - lerp([](const vertex &p) { return -p.z; }));
        for (int k = 0; k < 3; ++k) color[k] = f * color[k] + (1.0 - f) * FOG_COLOR[k];
    }
    for (int k = 0; k < 4; ++k) out[k] = clamp01(color[k]);
    return true;
}

// Each case gets its own window and context, so state enabled by one row cannot reach the next.
// The image is checked twice: pixel by pixel in the back buffer, then at one pixel in the window
// after the swap.
TEST_F(GlDraw, TrianglesShowTheReferenceColours) {
    const draw_case cases[] = {
        {"smooth", false, false, 0, nullptr, nullptr, false, false},
        {"colour sum and linear fog", true, true, 0, nullptr, nullptr, false, false},
        {"modulated texture", false, false, 1, nullptr, nullptr, false, false},
        {"modulated texture, colour sum and linear fog", true, true, 1, nullptr, nullptr, false, false},
        {"two units: modulate, then add", false, false, 2, nullptr, nullptr, false, false},
        {"vertex shader, generated colour sum and fog", true, true, 0, SWAP_VS, nullptr, false, false},
        {"vertex and fragment shaders", true, true, 0, SWAP_VS, HALF_FS, false, false},
        {"flat varying", false, false, 0, FLAT_VS, FLAT_FS, true, false},
        {"centroid varying", false, false, 0, CENTROID_VS, CENTROID_FS, false, false},
        {"vertex arrays: texture, colour sum and linear fog", true, true, 1, nullptr, nullptr, false, true},
        {"vertex arrays: vertex and fragment shaders", false, false, 0, SWAP_VS, HALF_FS, false, true},
    };
    // Every vertex differs in colour, alpha and depth, so a mixed-up attribute or vertex shows in
    // the result. The depths give fog factors of 0.9, 0.5 and 0.1 at the corners.
    const vertex tri[3] = {
        {2, 2, -0.1, {1.0, 0.0, 0.2, 1.0}, {0.0, 0.3, 0.1}, 0.0, 0.0},
        {30, 4, -0.5, {0.1, 0.8, 0.0, 0.5}, {0.2, 0.0, 0.1}, 1.0, 0.0},
        {8, 30, -0.9, {0.0, 0.3, 0.9, 0.25}, {0.1, 0.1, 0.0}, 0.0, 1.0},
    };
    for (const draw_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Alpha bits, so the read-back alpha is the drawn one.
        PIXELFORMATDESCRIPTOR pfd = typical_request();
        pfd.cColorBits = 32;
        pfd.cAlphaBits = 8;
        wgl_window w(SIZE, SIZE, wglChoosePixelFormat(nullptr, &pfd));
        HGLRC ctx = wglCreateContext(w.hdc);
        ASSERT_TRUE(wglMakeCurrent(w.hdc, ctx));
        gl_entries gl;
        // Only colour needs clearing, because depth testing is off in a new context.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        if (c.colour_sum) gl.Enable(GL_COLOR_SUM);
        if (c.fog) {
            gl.Enable(GL_FOG);
            gl.Fogi(GL_FOG_MODE, GL_LINEAR);
            gl.Fogf(GL_FOG_START, 0.0f);
            gl.Fogf(GL_FOG_END, 1.0f);
            const float fog_color[4] = {float(FOG_COLOR[0]), float(FOG_COLOR[1]), float(FOG_COLOR[2]), 1.0f};
            gl.Fogfv(GL_FOG_COLOR, fog_color);
        }
        // Binding, environment mode and the 2D enable belong to the active unit, so
        // glActiveTexture has to come first in each round.
        for (int u = 0; u < c.units; ++u) {
            GLuint tex = 0;
            gl.ActiveTexture(GL_TEXTURE0 + u);
            gl.GenTextures(1, &tex);
            gl.BindTexture(GL_TEXTURE_2D, tex);
            // The side is 2 - u: 2 x 2 for unit 0 and 1 x 1 for unit 1. Unit 1 is given no
            // coordinates of its own, which does not matter since any coordinate selects its only
            // texel.
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2 - u, 2 - u, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          u == 0 ? &TEXELS[0][0][0] : ADDED_TEXEL);
            // The default minification filter needs mipmaps. With just level 0 loaded the texture
            // would be incomplete and its unit would act as if disabled.
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, u == 0 ? GL_MODULATE : GL_ADD);
            gl.Enable(GL_TEXTURE_2D);
        }
        gl.ActiveTexture(GL_TEXTURE0);
        if (c.vertex_shader != nullptr) {
            const GLuint program = gl.CreateProgram();
            for (const auto &[type, text] : {std::pair{GL_VERTEX_SHADER, c.vertex_shader},
                                             std::pair{GL_FRAGMENT_SHADER, c.fragment_shader}}) {
                // Skipping the missing stage leaves it to fixed function in the linked program.
                if (text == nullptr) continue;
                const GLuint shader = gl.CreateShader(type);
                gl.ShaderSource(shader, 1, &text, nullptr);
                gl.CompileShader(shader);
                gl.AttachShader(program, shader);
            }
            gl.LinkProgram(program);
            GLint linked = 0;
            // Linking fails if an attached shader did not compile, so this one check covers
            // compile errors too.
            gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
            ASSERT_TRUE(linked);
            gl.UseProgram(program);
        }
        // The identity transforms: window x = (ndc x + 1) * SIZE / 2.
        auto ndc = [](double p) { return p * 2.0 / SIZE - 1.0; };
        if (c.arrays) {
            // GL keeps only the pointers to these arrays and reads them at the draw call, so
            // glDrawArrays has to run inside this block while they are alive.
            float positions[3][3], colors[3][4], secondaries[3][3], texcoords[3][2];
            for (int i = 0; i < 3; ++i) {
                const vertex &v = tri[i];
                // For example ndc(2) = 2 * 2 / 32 - 1 = -0.875, which the default viewport maps
                // back to (-0.875 + 1) * 16 = 2.
                const double p[3] = {ndc(v.x), ndc(v.y), v.z};
                for (int k = 0; k < 3; ++k) positions[i][k] = float(p[k]), secondaries[i][k] = float(v.secondary[k]);
                for (int k = 0; k < 4; ++k) colors[i][k] = float(v.color[k]);
                texcoords[i][0] = float(v.s), texcoords[i][1] = float(v.t);
            }
            gl.VertexPointer(3, GL_FLOAT, 0, positions);
            gl.ColorPointer(4, GL_FLOAT, 0, colors);
            gl.SecondaryColorPointer(3, GL_FLOAT, 0, secondaries);
            gl.TexCoordPointer(2, GL_FLOAT, 0, texcoords);
            for (GLenum a : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
                gl.EnableClientState(a);
            gl.DrawArrays(GL_TRIANGLES, 0, 3);
        } else {
            gl.Begin(GL_TRIANGLES);
            for (const vertex &v : tri) {
                gl.Color4d(v.color[0], v.color[1], v.color[2], v.color[3]);
                gl.SecondaryColor3d(v.secondary[0], v.secondary[1], v.secondary[2]);
                gl.TexCoord2d(v.s, v.t);
                // glVertex completes the vertex with the current colour, secondary colour and
                // texture coordinate, so it has to follow them.
                gl.Vertex3d(ndc(v.x), ndc(v.y), v.z);
            }
            gl.End();
        }
        // GL holds an error until it is read, so this one query also catches errors from the
        // set-up calls above.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        std::vector<uint8_t> pixels(SIZE * SIZE * 4);
        // Must come before the swap, after which the contents of the back buffer are no longer
        // defined.
        glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int checked = 0;
        for (int py = 0; py < SIZE; ++py)
            for (int px = 0; px < SIZE; ++px) {
                double want[4];
                if (!reference(c, tri, px, py, want)) continue;
                ++checked;
                const uint8_t *got = &pixels[(py * SIZE + px) * 4];
                for (int k = 0; k < 4; ++k)
                    ASSERT_NEAR(got[k], want[k] * 255.0, 1.5) << "pixel " << px << "," << py << " component " << k;
            }
        // Keeps the case from passing with hardly any pixel compared. The triangle covers 386
        // pixels, before the edge margin and the texel borders take their share.
        EXPECT_GT(checked, 100);
        // The swap shows the same pixels in the window, whose rows run from the top.
        ASSERT_TRUE(wglSwapBuffers(w.hdc));
        const os_test_surface shown = w.surface();
        ASSERT_EQ(shown.pixels.size(), size_t{SIZE * SIZE});
        const uint8_t *centre = &pixels[(12 * SIZE + 12) * 4];
        // Row 12 from the bottom is row 32 - 1 - 12 = 19 from the top, so the index is 19 * 32 +
        // 12 = 620. Alpha is not part of this comparison.
        EXPECT_EQ(shown.pixels[(SIZE - 1 - 12) * SIZE + 12], rgb(centre[0], centre[1], centre[2]));
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(ctx);
    }
}

}  // namespace
