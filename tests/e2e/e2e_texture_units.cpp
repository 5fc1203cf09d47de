// Texture units as programs and fixed-function texturing use them: shading-language and
// assembly programs read units that have no target enabled, from every texture kind with every
// filter; incomplete textures sample black in programs and leave fixed-function units off.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Small on purpose to the checks: the pixels read back, (8, 8) and (9, 9), lie well inside a 16 x
// 16 window that one rectangle fills.
constexpr int WINDOW = 16;
// Not unit 0, which the tests make active again before drawing, so a correct colour can only come
// through the unit the program names.
constexpr GLuint UNIT = 3;

// One texture kind as a GLSL program sees it; sampling_program pastes these strings into its
// fragment shader.
struct target_case {
    const char *name;
    GLenum target;
    const char *sampler;  // GLSL sampler type
    // Rectangle coordinates count texels, so (1.5, 2.5) is the centre of texel (1, 2); the others
    // are normalized, the array's third component is a layer number (0 or 1 here) and the cube's
    // is part of a direction towards +X.
    const char *coord;    // GLSL coordinate at which every level has the texture's colour
    // Either empty or a whole line with its own newline, since it is placed straight before the
    // uniform declaration.
    const char *extension;
};

// Other tests pick rows by index: 0 has to stay the 2-D row and 2 the cube map, so new rows belong
// at the end.
const target_case kTargets[] = {
    {"2d", GL_TEXTURE_2D, "sampler2D", "vec2(0.3, 0.6)", ""},
    {"3d", GL_TEXTURE_3D, "sampler3D", "vec3(0.3, 0.6, 0.4)", ""},
    {"cube", GL_TEXTURE_CUBE_MAP, "samplerCube", "vec3(1.0, 0.2, -0.3)", ""},
    {"2d_array", GL_TEXTURE_2D_ARRAY, "sampler2DArray", "vec3(0.3, 0.6, 1.0)", ""},
    {"rectangle", GL_TEXTURE_RECTANGLE, "sampler2DRect", "vec2(1.5, 2.5)",
     "#extension GL_ARB_texture_rectangle : require\n"},
};

constexpr GLenum kFilters[] = {GL_NEAREST,
                               GL_LINEAR,
                               GL_NEAREST_MIPMAP_NEAREST,
                               GL_LINEAR_MIPMAP_NEAREST,
                               GL_NEAREST_MIPMAP_LINEAR,
                               GL_LINEAR_MIPMAP_LINEAR};

// True for the four minification filters that read the mipmap chain and so need more than level 0
// for a 4 x 4 texture to be complete.
bool mipmapped(GLenum filter) { return filter != GL_NEAREST && filter != GL_LINEAR; }

// A 4 x 4 (x 4 for 3-D, x 2 layers for arrays) texture of one colour on every texel of every
// level, so that every filter reads exactly that colour. With levels = 1 only level 0 exists.
GLuint make_texture(const e2e::gl_api &gl, GLenum target, int levels, const uint8_t rgba[4]) {
    // The new texture stays bound to its target on whichever unit is active, so callers select the
    // unit first. They also own the name and delete it.
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(target, tex);
    // 1536 bytes, more than the largest single upload, the 3-D level 0 with 4 * 4 * 4 * 4 = 256
    // bytes. Each level and face reads from the start of this one buffer. RGBA rows are multiples
    // of 4 bytes, so the default unpack alignment fits.
    std::vector<uint8_t> texels(4 * 4 * 4 * 4 * 6);
    for (size_t i = 0; i < texels.size(); i += 4) memcpy(&texels[i], rgba, 4);
    // Rectangle textures have no mipmaps, and specifying a level above 0 would raise a GL error.
    if (target == GL_TEXTURE_RECTANGLE) levels = 1;
    for (int level = 0; level < levels; ++level) {
        // Levels 0, 1 and 2 are 4, 2 and 1 texels wide, so levels = 3 gives the full chain. A
        // fourth level would get size 0.
        const int s = 4 >> level;
        switch (target) {
        case GL_TEXTURE_2D:
        case GL_TEXTURE_RECTANGLE:
            gl.TexImage2D(target, level, GL_RGBA8, s, s, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            break;
        case GL_TEXTURE_3D:
            gl.TexImage3D(target, level, GL_RGBA8, s, s, s, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            break;
        case GL_TEXTURE_2D_ARRAY:
            // The layer count stays 2 at every level: layers of an array do not shrink down the
            // mipmap chain as the depth of a 3-D texture does.
            gl.TexImage3D(target, level, GL_RGBA8, s, s, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            break;
        case GL_TEXTURE_CUBE_MAP:
            // The six face targets have consecutive values from GL_TEXTURE_CUBE_MAP_POSITIVE_X,
            // and the cube map is complete only when each of them is specified.
            for (GLenum face = 0; face < 6; ++face)
                gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, GL_RGBA8, s, s, 0, GL_RGBA,
                              GL_UNSIGNED_BYTE, texels.data());
            break;
        default: break;
        }
    }
    // The filters are still GL's defaults here. Except for rectangles, the default minification
    // filter uses mipmaps, so a texture made with levels = 1 is incomplete until its filter is
    // changed or a sampler object overrides it.
    return tex;
}

// Changes the texture bound to target on the active unit, so it has to run before the caller
// switches back to unit 0.
void set_filter(const e2e::gl_api &gl, GLenum target, GLenum filter) {
    gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    // Magnification accepts only GL_NEAREST and GL_LINEAR; passing a mipmap filter on would raise
    // GL_INVALID_ENUM and fail the callers' error checks.
    gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, mipmapped(filter) ? GL_LINEAR : filter);
}

// Covers the whole window both with kPassVs and with the fixed-function default matrices. Rectf
// sends positions only, so the current colour and texture coordinate apply to all four corners.
void fill_window(const e2e::gl_api &gl) { gl.Rectf(-1, -1, 1, 1); }

// Hands nothing but the position to the fragment shader, so lookups there can use only constants,
// gl_FragCoord and the sampler.
constexpr const char *kPassVs = "#version 130\nvoid main() { gl_Position = gl_Vertex; }\n";

// Builds a program whose fragment colour is the lookup expression, with its sampler named tex. On
// success the program is left current and reading UNIT; the caller unbinds and deletes it. On zero
// nothing was made current, and callers skip the case.
GLuint sampling_program(e2e::context &c, const target_case &t, const char *lookup) {
    char fs[600];
    // The order is fixed by GLSL: #version comes first, then any #extension line, then
    // declarations. For the 2-D row the extension is empty and the third line reads "uniform
    // sampler2D tex;" after the version line's newline.
    snprintf(fs, sizeof fs,
             "#version 130\n%suniform %s tex;\nvoid main() { gl_FragColor = %s; }\n", t.extension, t.sampler,
             lookup);
    GLuint prog = c.program(kPassVs, fs);
    if (prog != 0) {
        // Uniform1i writes to the current program, so the program must be in use before its
        // sampler is set.
        c.gl.UseProgram(prog);
        c.gl.Uniform1i(c.gl.GetUniformLocation(prog, "tex"), static_cast<GLint>(UNIT));
    }
    return prog;
}

}  // namespace

// A shader reads unit 3, on which no target is enabled, for every texture kind and filter; a
// mipmap filter over a texture with only level 0 is incomplete and reads opaque black.
E2E_CASE(glsl_samples_units_without_enables_for_every_target_and_filter) {
    e2e::context c({.width = WINDOW, .height = WINDOW});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    // Differs from both the green clear colour and the opaque black of an incomplete texture, so
    // the pixel tells which of the three happened.
    const uint8_t color[4] = {200, 100, 50, 255};
    for (const target_case &t : kTargets) {
        char lookup[200];
        snprintf(lookup, sizeof lookup, "texture(tex, %s)", t.coord);
        GLuint prog = sampling_program(c, t, lookup);
        E2E_CHECK(prog != 0) << t.name;
        if (prog == 0) continue;
        for (GLenum filter : kFilters) {
            // A rectangle texture rejects mipmap minification filters with GL_INVALID_ENUM, which
            // the error check after the loop would report.
            if (t.target == GL_TEXTURE_RECTANGLE && mipmapped(filter)) continue;
            // Three levels are the full 4, 2, 1 chain; one level is enough only for GL_NEAREST and
            // GL_LINEAR.
            for (int levels : {3, 1}) {
                // Binding and filter calls act on the active unit. Going back to unit 0 afterwards
                // leaves the texture bound on unit 3, where the draw must find it.
                gl.ActiveTexture(GL_TEXTURE0 + UNIT);
                GLuint tex = make_texture(gl, t.target, levels, color);
                set_filter(gl, t.target, filter);
                gl.ActiveTexture(GL_TEXTURE0);
                gl.ClearColor(0, 1, 0, 0);
                gl.Clear(GL_COLOR_BUFFER_BIT);
                fill_window(gl);
                // With one level, GL_LINEAR is complete and gives 200, 100, 50, 255, while
                // GL_LINEAR_MIPMAP_NEAREST is incomplete and gives 0, 0, 0, 255.
                const bool complete = levels == 3 || !mipmapped(filter) || t.target == GL_TEXTURE_RECTANGLE;
                if (complete) {
                    E2E_CHECK_PIXEL(c, 8, 8, 200, 100, 50, 255) << t.name << " filter " << std::hex << filter;
                } else {
                    E2E_CHECK_PIXEL(c, 8, 8, 0, 0, 0, 255) << t.name << " incomplete, filter " << std::hex << filter;
                }
                // Deleting a bound texture also unbinds it, so the next round starts with the
                // default texture on unit 3.
                gl.DeleteTextures(1, &tex);
            }
        }
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << t.name;
    }
}

// The lookup functions on a complete three-level texture filtered GL_NEAREST_MIPMAP_NEAREST,
// each level its own colour; the shader is the only reader of the unit.
E2E_CASE(glsl_lookup_functions_on_a_mipmapped_texture) {
    e2e::context c({.width = WINDOW, .height = WINDOW});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint tex = 0;
    gl.ActiveTexture(GL_TEXTURE0 + UNIT);
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    const uint8_t level_colors[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (int level = 0; level < 3; ++level) {
        std::vector<uint8_t> texels;
        // Sixteen texels fill the 4 x 4 level 0; levels 1 and 2 use only the first 4 and the first
        // 1 of them.
        for (int i = 0; i < 16; ++i) texels.insert(texels.end(), level_colors[level], level_colors[level] + 4);
        gl.TexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, 4 >> level, 4 >> level, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      texels.data());
    }
    // This filter takes one texel from one level without blending, so the colour read names the
    // level: red 0, green 1, blue 2.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.ActiveTexture(GL_TEXTURE0);
    // A lookup expression and the colour of the level it must reach. Stepping gl_FragCoord.xy *
    // 0.5 moves 0.5 * 4 = 2 texels a pixel, and log2(2) = 1 selects green; textureGrad states the
    // same 0.5 step explicitly. textureProj divides (0.6, 1.2) by 2.0, a constant, and so stays on
    // red.
    struct lookup_case {
        const char *lookup;
        uint8_t expected[4];
    };
    // Constant coordinates have no derivatives (level 0); coordinates that move 2 or 4 texels
    // from one pixel to the next select levels 1 and 2.
    const lookup_case cases[] = {
        {"texture(tex, vec2(0.3, 0.6))", {255, 0, 0, 255}},
        {"texture(tex, gl_FragCoord.xy * 0.5)", {0, 255, 0, 255}},
        {"texture(tex, gl_FragCoord.xy)", {0, 0, 255, 255}},
        {"textureLod(tex, vec2(0.3, 0.6), 1.0)", {0, 255, 0, 255}},
        {"textureLod(tex, vec2(0.3, 0.6), 2.0)", {0, 0, 255, 255}},
        {"textureProj(tex, vec3(0.6, 1.2, 2.0))", {255, 0, 0, 255}},
        {"textureOffset(tex, vec2(0.3, 0.6), ivec2(1, 0))", {255, 0, 0, 255}},
        {"textureGrad(tex, vec2(0.3, 0.6), vec2(0.5, 0.0), vec2(0.0, 0.5))", {0, 255, 0, 255}},
        {"texelFetch(tex, ivec2(1, 1), 0)", {255, 0, 0, 255}},
        {"texelFetch(tex, ivec2(0, 0), 2)", {0, 0, 255, 255}},
        {"vec4(vec2(textureSize(tex, 1)) / 4.0, 0.0, 1.0)", {128, 128, 0, 255}},
    };
    // The 2-D row supplies the sampler type only; its coordinate is unused because each case
    // brings its own lookup. The texture stays bound on UNIT while the programs change.
    const target_case &t = kTargets[0];
    for (const lookup_case &k : cases) {
        GLuint prog = sampling_program(c, t, k.lookup);
        E2E_CHECK(prog != 0) << k.lookup;
        if (prog == 0) continue;
        // Mid-grey with half alpha matches no expected colour, so a draw that does nothing is
        // caught.
        gl.ClearColor(0.5f, 0.5f, 0.5f, 0.5f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        fill_window(gl);
        // The tolerance of 1 is for the textureSize case: level 1 is 2 x 2, and 2 / 4.0 = 0.5 lies
        // at 127.5 of 255, which may be stored as 127 or 128.
        E2E_CHECK_PIXEL_NEAR(c, 9, 9, k.expected[0], k.expected[1], k.expected[2], k.expected[3], 1) << k.lookup;
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
    }
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// The counterpart of target_case for assembly programs. There is no array row, as ARBfp1.0 itself
// has no array target for TEX.
struct arb_target_case {
    const char *name;
    GLenum target;
    const char *program_target;  // the TEX target token
    // Always four components, since PARAM c is one vector; TEX uses as many of them as the target
    // needs.
    const char *coord;           // the PARAM at which every level has the colour
};
const arb_target_case kArbTargets[] = {
    {"2d", GL_TEXTURE_2D, "2D", "{0.3, 0.6, 0.0, 1.0}"},
    {"3d", GL_TEXTURE_3D, "3D", "{0.3, 0.6, 0.4, 1.0}"},
    {"cube", GL_TEXTURE_CUBE_MAP, "CUBE", "{1.0, 0.2, -0.3, 1.0}"},
    {"rectangle", GL_TEXTURE_RECTANGLE, "RECT", "{1.5, 2.5, 0.0, 1.0}"},
};

}  // namespace

// An assembly fragment program's TEX from texture[3] reads the unit's texture with no target
// enabled on it, for each kind and filter.
E2E_CASE(arb_fragment_program_samples_units_without_enables) {
    e2e::context c({.width = WINDOW, .height = WINDOW});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const uint8_t color[4] = {30, 60, 240, 255};
    GLuint prog = 0;
    gl.GenProgramsARB(1, &prog);
    // One program object serves every row: ProgramStringARB replaces the text of whatever is bound
    // here.
    gl.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, prog);
    for (const arb_target_case &t : kArbTargets) {
        char text[300];
        // For the 2-D row the instruction becomes "TEX result.color, c, texture[3], 2D;". The unit
        // is written into the text, so no uniform has to be set.
        snprintf(text, sizeof text, "!!ARBfp1.0\nPARAM c = %s;\nTEX result.color, c, texture[%u], %s;\nEND\n", t.coord,
                 UNIT, t.program_target);
        gl.ProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(strlen(text)),
                            text);
        // Fetched before the check so that a rejected text is reported with its reason; the null
        // test below keeps a null pointer out of the stream.
        const GLubyte *log = gl.GetString(GL_PROGRAM_ERROR_STRING_ARB);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << t.name << ": " << (log != nullptr ? reinterpret_cast<const char *>(log) : "");
        // Enabled only once the text is loaded, because drawing with an invalid program enabled is
        // itself an error.
        gl.Enable(GL_FRAGMENT_PROGRAM_ARB);
        for (GLenum filter : kFilters) {
            if (t.target == GL_TEXTURE_RECTANGLE && mipmapped(filter)) continue;
            gl.ActiveTexture(GL_TEXTURE0 + UNIT);
            // The full chain each time, so the texture is complete under every filter and one
            // expected colour serves the whole loop.
            GLuint tex = make_texture(gl, t.target, 3, color);
            set_filter(gl, t.target, filter);
            gl.ActiveTexture(GL_TEXTURE0);
            gl.ClearColor(0, 1, 0, 0);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            fill_window(gl);
            E2E_CHECK_PIXEL(c, 8, 8, 30, 60, 240, 255) << t.name << " filter " << std::hex << filter;
            gl.DeleteTextures(1, &tex);
        }
        gl.Disable(GL_FRAGMENT_PROGRAM_ARB);
    }
    gl.DeleteProgramsARB(1, &prog);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Fixed-function units: an incomplete texture leaves the unit off (the vertex colour shows); of
// several enabled targets the highest-priority complete one is sampled (cube map before 3-D
// before 2-D), and an incomplete one gives way to the next.
E2E_CASE(fixed_function_units_skip_incomplete_textures) {
    e2e::context c({.width = WINDOW, .height = WINDOW});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    // One colour per target, with red left for the vertex colour: blue means 2-D was sampled,
    // white the cube map, green 3-D, and red that the unit was off.
    const uint8_t blue[4] = {0, 0, 255, 255}, white[4] = {255, 255, 255, 255}, green[4] = {0, 255, 0, 255};
    // There is no flag for enabling 2-D because it is enabled in every row; only its completeness
    // varies.
    struct ff_case {
        const char *name;
        bool cube_enabled, cube_complete, tex3d_enabled, tex3d_complete, tex2d_complete;
        uint8_t expected[4];
    };
    const ff_case cases[] = {
        {"2d complete", false, false, false, false, true, {0, 0, 255, 255}},
        {"2d incomplete: off", false, false, false, false, false, {255, 0, 0, 255}},
        {"cube over 2d", true, true, false, false, true, {255, 255, 255, 255}},
        {"incomplete cube gives way to 2d", true, false, false, false, true, {0, 0, 255, 255}},
        {"3d over 2d", false, false, true, true, true, {0, 255, 0, 255}},
        {"incomplete cube and 3d give way to 2d", true, false, true, false, true, {0, 0, 255, 255}},
        {"all incomplete: off", true, false, true, false, false, {255, 0, 0, 255}},
    };
    for (const ff_case &k : cases) {
        // The three textures can share the active unit since each target has its own binding
        // there. The level count sets completeness: under the mipmap filter that follows, 3 levels
        // are complete and 1 is not.
        GLuint t2 = make_texture(gl, GL_TEXTURE_2D, k.tex2d_complete ? 3 : 1, blue);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        GLuint t3 = make_texture(gl, GL_TEXTURE_3D, k.tex3d_complete ? 3 : 1, green);
        gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        GLuint tc = make_texture(gl, GL_TEXTURE_CUBE_MAP, k.cube_complete ? 3 : 1, white);
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        // Replacing makes the texture's colour show unchanged. Modulating blue by the red vertex
        // colour would give black instead.
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        gl.Enable(GL_TEXTURE_2D);
        if (k.tex3d_enabled) gl.Enable(GL_TEXTURE_3D);
        if (k.cube_enabled) gl.Enable(GL_TEXTURE_CUBE_MAP);
        // One coordinate for the whole rectangle, used as a direction by the cube map and as a
        // position by the others. Any texel will do, as each texture has a single colour.
        gl.TexCoord3f(1.0f, 0.2f, 0.3f);
        gl.Color4f(1, 0, 0, 1);
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        fill_window(gl);
        E2E_CHECK_PIXEL(c, 8, 8, k.expected[0], k.expected[1], k.expected[2], k.expected[3]) << k.name;
        // Turns off all three, whether or not the row enabled them, so that no target carries over
        // into the next row.
        gl.Disable(GL_TEXTURE_2D);
        gl.Disable(GL_TEXTURE_3D);
        gl.Disable(GL_TEXTURE_CUBE_MAP);
        const GLuint all[3] = {t2, t3, tc};
        gl.DeleteTextures(3, all);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << k.name;
    }
}

// A sampler object bound to the unit decides completeness: the texture's own filter wants
// mipmaps it does not have, the sampler's does not.
E2E_CASE(program_samples_its_unit_through_a_sampler_object) {
    e2e::context c({.width = WINDOW, .height = WINDOW});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint prog = c.program(kPassVs, "#version 130\nuniform sampler2D tex;\n"
                                     "void main() { gl_FragColor = texture(tex, vec2(0.3, 0.6)); }\n");
    E2E_REQUIRE(prog != 0);
    gl.UseProgram(prog);
    // The uniform takes the plain index 5, while ActiveTexture below takes the enum GL_TEXTURE5;
    // both mean the same unit.
    gl.Uniform1i(gl.GetUniformLocation(prog, "tex"), 5);
    // Unit 5 stays active from here on, so make_texture binds its texture where the program reads.
    gl.ActiveTexture(GL_TEXTURE5);
    const uint8_t color[4] = {10, 20, 30, 40};
    GLuint tex = make_texture(gl, GL_TEXTURE_2D, 1, color);  // level 0 only: incomplete for its default filter
    gl.ClearColor(1, 1, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    fill_window(gl);
    E2E_CHECK_PIXEL(c, 8, 8, 0, 0, 0, 255);
    GLuint sampler = 0;
    gl.GenSamplers(1, &sampler);
    // While bound, the sampler's parameters replace the texture's own. GL_LINEAR needs only level
    // 0, so the same texture becomes complete without being touched.
    gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.BindSampler(5, sampler);
    // No clear is needed: blending is off, so this draw overwrites the black of the first one, and
    // a pixel still black means the sampler was ignored.
    fill_window(gl);
    E2E_CHECK_PIXEL(c, 8, 8, 10, 20, 30, 40);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.BindSampler(5, 0);
    gl.DeleteSamplers(1, &sampler);
    gl.DeleteTextures(1, &tex);
    gl.DeleteProgram(prog);
}

// A sampler may name any unit below GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, the highest included.
E2E_CASE(glsl_samples_the_highest_texture_unit) {
    e2e::context c({.width = WINDOW, .height = WINDOW});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLint units = 0;
    gl.GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    E2E_REQUIRE(units > 0);
    // The same unit is tried with two sampler types, 2-D and cube map.
    for (const target_case &t : {kTargets[0], kTargets[2]}) {
        char lookup[200];
        snprintf(lookup, sizeof lookup, "texture(tex, %s)", t.coord);
        GLuint prog = sampling_program(c, t, lookup);
        E2E_CHECK(prog != 0) << t.name;
        if (prog == 0) continue;
        // Units count from 0, so the highest is one below the limit.
        const GLuint unit = static_cast<GLuint>(units - 1);
        // Overrides the UNIT that sampling_program set; it relies on that call having left the
        // program current.
        gl.Uniform1i(gl.GetUniformLocation(prog, "tex"), static_cast<GLint>(unit));
        // The enum is computed because the limit may exceed the named GL_TEXTURE0 to GL_TEXTURE31;
        // GL defines unit i as GL_TEXTURE0 + i.
        gl.ActiveTexture(GL_TEXTURE0 + unit);
        const uint8_t color[4] = {90, 180, 45, 255};
        GLuint tex = make_texture(gl, t.target, 3, color);
        set_filter(gl, t.target, GL_LINEAR_MIPMAP_LINEAR);
        gl.ActiveTexture(GL_TEXTURE0);
        fill_window(gl);
        E2E_CHECK_PIXEL(c, 8, 8, 90, 180, 45, 255) << t.name << " unit " << unit;
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << t.name;
    }
}

// Samplers of two types that name one unit make the program invalid, on the units from 32 up
// as on the first ones: glValidateProgram reports GL_FALSE and drawing is
// GL_INVALID_OPERATION; on different units the program is valid and draws.
E2E_CASE(glsl_samplers_of_two_types_on_one_unit_are_invalid) {
    e2e::context c({.width = WINDOW, .height = WINDOW});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLint units = 0;
    gl.GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    E2E_CHECK(units > 33) << units;
    if (units <= 33) return;
    const GLuint prog = c.program(kPassVs,
                                  "#version 130\nuniform sampler2D a;\nuniform samplerCube b;\n"
                                  "void main() { gl_FragColor = texture(a, vec2(0.5)) + texture(b, vec3(1.0, 0.0, 0.0)); }\n");
    E2E_REQUIRE(prog != 0);
    gl.UseProgram(prog);
    const GLint a = gl.GetUniformLocation(prog, "a"), b = gl.GetUniformLocation(prog, "b");
    // Pairs of units for the two samplers, valid exactly when they differ. No textures are bound,
    // since the rows look at validation and errors and not at pixels.
    const struct {
        GLint unit_a, unit_b;
        bool valid;
    } rows[] = {
        {1, 2, true}, {5, 5, false}, {31, 31, false}, {32, 32, false}, {units - 1, units - 1, false},
        {units - 2, units - 1, true}, {40, 41, true},
    };
    for (const auto &r : rows) {
        gl.Uniform1i(a, r.unit_a);
        gl.Uniform1i(b, r.unit_b);
        // Setting the clashing values is legal in itself; the conflict may only show at validation
        // and at the draw.
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << r.unit_a << " " << r.unit_b;
        // Validation judges the uniform values held at this moment, so it has to follow both
        // Uniform1i calls and be repeated for each row.
        gl.ValidateProgram(prog);
        // Starts at neither GL_TRUE nor GL_FALSE, so a query that writes nothing fails the
        // comparison.
        GLint status = -1;
        gl.GetProgramiv(prog, GL_VALIDATE_STATUS, &status);
        E2E_CHECK_EQ(status, r.valid ? GL_TRUE : GL_FALSE) << "units " << r.unit_a << " and " << r.unit_b;
        fill_window(gl);
        E2E_CHECK_GL_ERROR(c, r.valid ? GL_NO_ERROR : GL_INVALID_OPERATION) << "units " << r.unit_a << " and " << r.unit_b;
    }
    gl.UseProgram(0);
    gl.DeleteProgram(prog);
}
