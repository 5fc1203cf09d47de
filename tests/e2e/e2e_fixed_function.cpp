// The fixed-function stages of the compatibility and ES 1.1 contexts: fog modes, the colour
// sum, specular and two-sided lighting, and the texture combiners. Expected colours follow the
// GL equations.
#include <math.h>

#include "e2e.h"

namespace {

// Clamps to 0..1 before scaling, as a fixed-point colour buffer does, so a case can pass the raw
// result of a GL equation: 0.74 gives lround(188.7) = 189, and 1.3 gives 255.
int u8(double v) { return static_cast<int>(lround((v < 0 ? 0 : v > 1 ? 1 : v) * 255)); }

// A quad over the whole window at eye depth z (identity matrices), drawn with the current
// colour, normal and texture coordinates (0..1).
void quad(const e2e::context &c, float z, bool clockwise = false) {
    const e2e::gl_api &gl = c.gl;
    // Each row is x, y, s, t. The corners run counter-clockwise from the bottom left, which is a
    // front face under GL's default winding.
    float v[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
    // Negating x mirrors the quad and so reverses its winding, which makes it a back face.
    // Replacing s by 1 - s keeps the texture where it was on the window: the corner (-1, -1) with
    // s = 0 becomes (1, -1) with s = 1.
    if (clockwise)
        for (auto &p : v) p[0] = -p[0], p[2] = 1 - p[2];
    // ES 1.1 has no glBegin/glEnd and no GL_QUADS, so the same corners go through client arrays
    // and a triangle fan, which keeps their winding.
    if (c.options().kind == e2e::kind::es11) {
        float xyz[4][3];
        for (int i = 0; i < 4; ++i) xyz[i][0] = v[i][0], xyz[i][1] = v[i][1], xyz[i][2] = z;
        float st[4][2];
        for (int i = 0; i < 4; ++i) st[i][0] = v[i][2], st[i][1] = v[i][3];
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.VertexPointer(3, GL_FLOAT, 0, xyz);
        gl.TexCoordPointer(2, GL_FLOAT, 0, st);
        gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
        // The pointers refer to arrays local to this block, so both are switched off before
        // returning; a later draw with them enabled would read dead stack memory.
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.DisableClientState(GL_VERTEX_ARRAY);
        return;
    }
    gl.Begin(GL_QUADS);
    for (const auto &p : v) {
        // The coordinate comes before the vertex because glVertex captures the attributes current
        // at that moment.
        gl.TexCoord2f(p[2], p[3]);
        gl.Vertex3f(p[0], p[1], z);
    }
    gl.End();
}

constexpr e2e::kind kFixedKinds[] = {e2e::kind::legacy30, e2e::kind::es11};

}  // namespace

// A red quad at eye distance 0.5 fogged towards blue: linear from 0 to 1, exp and exp2 of
// density 1.
E2E_CASE(fog_modes) {
    struct fog_case {
        GLenum mode;
        double f;  // the fog factor at distance 0.5
    };
    // At distance 0.5 the linear factor is (1 - 0.5) / (1 - 0) = 0.5, GL_EXP gives e^-0.5 = 0.607
    // and GL_EXP2 gives e^-(0.5 x 0.5) = 0.779. The factor weights the quad's red and 1 - f the
    // fog's blue, so GL_EXP expects about (155, 0, 100).
    const fog_case cases[] = {{GL_LINEAR, 0.5}, {GL_EXP, exp(-0.5)}, {GL_EXP2, exp(-0.25)}};
    for (e2e::kind k : kFixedKinds) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        const float blue[4] = {0, 0, 1, 1};
        gl.Enable(GL_FOG);
        gl.Fogfv(GL_FOG_COLOR, blue);
        gl.Fogf(GL_FOG_START, 0);
        gl.Fogf(GL_FOG_END, 1);
        gl.Fogf(GL_FOG_DENSITY, 1);
        // The hint cannot change the result here: the whole quad lies at one depth, so fog
        // computed per vertex or per fragment gives the same colour.
        gl.Hint(GL_FOG_HINT, GL_NICEST);
        for (const fog_case &f : cases) {
            gl.Fogf(GL_FOG_MODE, static_cast<float>(f.mode));
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.Color4f(1, 0, 0, 1);
            quad(c, -0.5f);
            // Alpha stays 255 because fog blends only red, green and blue.
            E2E_CHECK_PIXEL_NEAR(c, 4, 4, u8(f.f), 0, u8(1 - f.f), 255, 2) << e2e::kind_name(k) << " " << e2e::hex(f.mode);
        }
        gl.Disable(GL_FOG);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// GL_COLOR_SUM adds the secondary colour after texturing; off, it is ignored.
E2E_CASE(colour_sum_adds_the_secondary_colour) {
    // Only the desktop context is used, as ES 1.1 has no secondary colour.
    e2e::context c({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.Color3f(0.5f, 0.25f, 0.5f);
    gl.SecondaryColor3f(0.25f, 0.5f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    quad(c, 0);
    E2E_CHECK_PIXEL_NEAR(c, 4, 4, 128, 64, 128, 255, 1);
    gl.Enable(GL_COLOR_SUM);
    // No clear is needed in between: with blending and the depth test at their default of off, the
    // second quad simply replaces the first.
    quad(c, 0);
    // The sum gives 0.5 + 0.25 = 0.75 in red and 0.25 + 0.5 = 0.75 in green, both 191; blue gains
    // nothing and stays 128.
    E2E_CHECK_PIXEL_NEAR(c, 4, 4, 191, 191, 128, 255, 1);
    gl.Disable(GL_COLOR_SUM);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// One directional light along the view axis: ambient, diffuse and a specular highlight on a
// front face; with two-sided lighting a back face takes the back material and its flipped normal.
E2E_CASE(specular_and_two_sided_lighting) {
    for (e2e::kind k : kFixedKinds) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        // The final 0 in dir makes the light directional, shining from +z, the viewer's side.
        const float dir[4] = {0, 0, 1, 0}, grey[4] = {0.2f, 0.2f, 0.2f, 1}, specular[4] = {0.5f, 0.5f, 0.5f, 1};
        const float green[4] = {0, 1, 0, 1}, none[4] = {0, 0, 0, 1};
        gl.Enable(GL_LIGHTING);
        // Light 0 is the one light whose diffuse and specular colours default to white; the
        // expected sums rely on that.
        gl.Enable(GL_LIGHT0);
        gl.Lightfv(GL_LIGHT0, GL_POSITION, dir);
        gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, grey);
        gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
        gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 10);
        // The normal is current state that quad() never sets, so it has to be chosen before each
        // draw.
        gl.Normal3f(0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        quad(c, 0);
        // 0.2 x 0.2 scene ambient + 0.2 diffuse + 0.5 specular (N.H = 1).
        E2E_CHECK_PIXEL_NEAR(c, 4, 4, u8(0.74), u8(0.74), u8(0.74), 255, 2) << e2e::kind_name(k) << " front";
        if (k == e2e::kind::es11) {  // one material for both faces in ES 1.1
            gl.Disable(GL_LIGHTING);
            continue;
        }
        gl.LightModelf(GL_LIGHT_MODEL_TWO_SIDE, 1.0f);
        gl.Materialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, green);
        // Without this the back face would keep the 0.5 specular set for both faces above, and red
        // and blue would not be 0.
        gl.Materialfv(GL_BACK, GL_SPECULAR, none);
        gl.Normal3f(0, 0, -1);  // faces away: the back face's flipped normal points at the light
        gl.Clear(GL_COLOR_BUFFER_BIT);
        quad(c, 0, true);
        // Green is 0.2 x 1 ambient + 1 x 1 diffuse = 1.2, clamped to 255.
        E2E_CHECK_PIXEL_NEAR(c, 4, 4, 0, 255, 0, 255, 2) << e2e::kind_name(k) << " back";
        gl.LightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0f);
        gl.Disable(GL_LIGHTING);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// GL_COMBINE with a texel, the vertex colour and the environment colour as arguments.
E2E_CASE(texture_combiners) {
    // T is the texel (0.8, 0.4, 0.2), P the vertex colour and C the environment colour. T and C
    // must agree with texel and env below, which repeat the values for GL.
    const double T[3] = {204 / 255.0, 102 / 255.0, 51 / 255.0}, P[3] = {0.5, 0.5, 1.0}, C[3] = {1.0, 0.5, 0.5};
    struct combine_case {
        GLenum func, src0, src1, src2;
        float scale;
        // Expected colour before clamping, with the scale already multiplied in.
        double rgb[3];
    };
    // Worked in red: GL_ADD_SIGNED gives 0.8 + 1 - 0.5 = 1.3, clamped to 1; GL_INTERPOLATE gives
    // 0.8 x 0.5 + 1 x 0.5 = 0.9; GL_SUBTRACT gives 1 - 0.8 = 0.2. GL_DOT3_RGB puts 4 x 0.3 x 0.5 =
    // 0.6 in all three channels, since C - 0.5 is 0 in green and blue.
    const combine_case cases[] = {
        {GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR, GL_CONSTANT, 1, {T[0] * P[0], T[1] * P[1], T[2] * P[2]}},
        {GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR, GL_CONSTANT, 2, {2 * T[0] * P[0], 2 * T[1] * P[1], 2 * T[2] * P[2]}},
        {GL_ADD_SIGNED, GL_TEXTURE, GL_CONSTANT, GL_CONSTANT, 1, {T[0] + C[0] - 0.5, T[1] + C[1] - 0.5, T[2] + C[2] - 0.5}},
        {GL_INTERPOLATE, GL_TEXTURE, GL_CONSTANT, GL_PRIMARY_COLOR, 1,
         {T[0] * P[0] + C[0] * (1 - P[0]), T[1] * P[1] + C[1] * (1 - P[1]), T[2] * P[2] + C[2] * (1 - P[2])}},
        {GL_SUBTRACT, GL_CONSTANT, GL_TEXTURE, GL_CONSTANT, 1, {C[0] - T[0], C[1] - T[1], C[2] - T[2]}},
        {GL_DOT3_RGB, GL_TEXTURE, GL_CONSTANT, GL_CONSTANT, 1,
         {4 * ((T[0] - 0.5) * (C[0] - 0.5) + (T[1] - 0.5) * (C[1] - 0.5) + (T[2] - 0.5) * (C[2] - 0.5)),
          4 * ((T[0] - 0.5) * (C[0] - 0.5) + (T[1] - 0.5) * (C[1] - 0.5) + (T[2] - 0.5) * (C[2] - 0.5)),
          4 * ((T[0] - 0.5) * (C[0] - 0.5) + (T[1] - 0.5) * (C[1] - 0.5) + (T[2] - 0.5) * (C[2] - 0.5))}},
    };
    for (e2e::kind k : kFixedKinds) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        const uint8_t texel[4] = {204, 102, 51, 128};
        // With a single texel, every texture coordinate of the quad samples the same colour.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.Enable(GL_TEXTURE_2D);
        const float env[4] = {1.0f, 0.5f, 0.5f, 1.0f};
        gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        // Alpha is copied from the texture whatever the RGB function does, hence the constant 128
        // in the check.
        gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_TEXTURE);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);  // the default takes the alpha
        for (const combine_case &cc : cases) {
            gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, cc.func);
            gl.TexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, cc.src0);
            gl.TexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, cc.src1);
            // Of the functions in the table only GL_INTERPOLATE reads the third source; for the
            // others its value has no effect.
            gl.TexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, cc.src2);
            gl.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, cc.scale);
            gl.Color4f(static_cast<float>(P[0]), static_cast<float>(P[1]), static_cast<float>(P[2]), 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            quad(c, 0);
            // The GL_MODULATE rows already contain their scale, so it is not applied again: 2 x
            // 0.8 x 0.5 = 0.8 would otherwise become 1.6 and clamp to 255.
            E2E_CHECK_PIXEL_NEAR(c, 4, 4, u8(cc.rgb[0] * (cc.func == GL_MODULATE ? 1 : cc.scale)),
                                 u8(cc.rgb[1] * (cc.func == GL_MODULATE ? 1 : cc.scale)),
                                 u8(cc.rgb[2] * (cc.func == GL_MODULATE ? 1 : cc.scale)), 128, 2)
                << e2e::kind_name(k) << " func " << e2e::hex(cc.func) << " scale " << cc.scale;
        }
        gl.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}
