// The GLSL 3.30 scene, in a 3.3 core-profile context: a wall, a floor and a turning cube lit
// per fragment by a moving point light; the floor wears a mipmapped texture whose levels are
// tinted apart, so trilinear filtering shows as soft bands; the cube wears a texture drawn
// each frame in a render-to-texture pass. Two panels show a chosen mip level and that texture.
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include "demo_math.h"
#include "scene.h"

namespace {

constexpr vec3 kClear = {0.55f, 0.70f, 0.88f};
constexpr vec3 kLightColour = {1.0f, 0.95f, 0.85f};
// Light falls off as 1 / (1 + 0.025 * d * d): at 6 units it is 1 / 1.9, about 0.53. The ambient
// part is not attenuated.
constexpr float kAmbient = 0.18f, kAttenuation = 0.025f;
constexpr vec3 kWallColour = {0.75f, 0.72f, 0.68f};
constexpr float kWallShininess = 32, kWallSpecular = 0.5f;
// Eye-space units, with the eye at the origin looking down -z. The wall spans x from -7 to 7 and y
// from -1.4 to 3, and the floor runs from z = -1 back to the wall's foot.
constexpr float kWallZ = -9, kFloorY = -1.4f, kWallTop = 3.0f, kSideX = 7;

// The mipmapped texture: a 4x4 checker at every level, each level mixed with its own tint.
constexpr int kMipSize = 128, kMipLevels = 8, kShownLevel = 3;
// A texel's parity in mip_texel picks one of these; the tint is applied afterwards.
constexpr vec3 kCheckerDark = {0.20f, 0.22f, 0.26f}, kCheckerLight = {0.92f, 0.92f, 0.90f};
constexpr vec3 kLevelTint[kMipLevels] = {{1, 1, 1},       {1, 0.3f, 0.3f}, {0.3f, 1, 0.3f}, {0.3f, 0.3f, 1},
                                         {1, 1, 0.3f},    {1, 0.3f, 1},    {0.3f, 1, 1},    {0.5f, 0.5f, 0.5f}};
// The render-to-texture pass: a turning triangle of three colours over a clear colour, and a
// flat square in the middle.
constexpr int kTargetSize = 128;
// The target is drawn in its panel at one texel a pixel, so these two colours can be probed
// without filtering changing them.
constexpr vec3 kTargetClear = {0.80f, 0.84f, 0.92f}, kTargetSquare = {0.95f, 0.85f, 0.25f};
// The panels, in window pixels: the mip level at the lower left, the target at the lower right.
constexpr int kPanelMargin = 16, kMipPanelSize = 96;

// Texel (i, j) of a level as stored: 8-bit RGBA. At levels 0 to 5 a checker square is
// 32 >> level texels wide; the two smallest levels are the squares' average.
void mip_texel(int level, int i, int j, uint8_t out[4]) {
    // Division binds tighter than the shift, so this is 32 >> level: 4 at level 3, 1 at level 5,
    // and 0 at levels 6 and 7, where the test below avoids dividing by zero.
    const int square = kMipSize / 4 >> level;
    vec3 base = (kCheckerDark + kCheckerLight) * 0.5f;
    if (square > 0) base = ((i / square + j / square) & 1) != 0 ? kCheckerLight : kCheckerDark;
    // A tint channel of 1 leaves the base as it is and 0.3 scales it by 0.65 + 0.3 * 0.35 = 0.755.
    // Red of a light square at level 3 is 0.92 * 0.755 = 0.695, stored as 177.
    const vec3 c = base * 0.65f + base * kLevelTint[level] * 0.35f;
    out[0] = static_cast<uint8_t>(to_unorm8(c.x));
    out[1] = static_cast<uint8_t>(to_unorm8(c.y));
    out[2] = static_cast<uint8_t>(to_unorm8(c.z));
    out[3] = 255;
}

// Shared by draw and probes, which must agree on it for the same time. The light starts at (0, 1,
// -3) and stays in front of the wall, with x within 2.2 of the middle and y between 0.4 and 1.6.
vec3 light_position(float seconds) {
    return {2.2f * sinf(0.9f * seconds), 1.0f + 0.6f * sinf(1.7f * seconds), -3.0f};
}

// The fragment shader's Blinn-Phong sum for an untextured surface, evaluated here for the checks.
vec3 lit_colour(vec3 position, vec3 normal, vec3 light, vec3 albedo, float shininess, float specular_strength) {
    // Must stay in step with kLitFragment, or the wall probes expect colours the shader does not
    // give. The shader normalizes its normal but this does not, so the caller passes a unit one.
    const vec3 to_light = light - position;
    // The eye is at the origin, so the direction to the viewer is the negated position.
    const vec3 l = normalize(to_light), v = normalize(position * -1.0f), h = normalize(l + v);
    const float attenuation = 1.0f / (1.0f + kAttenuation * dot(to_light, to_light));
    const float diffuse = fmaxf(dot(normal, l), 0.0f) * attenuation;
    // A surface turned away from the light gets no highlight, even where the half vector still
    // leans towards its normal.
    const float specular = diffuse > 0 ? powf(fmaxf(dot(normal, h), 0.0f), shininess) * attenuation : 0.0f;
    const vec3 ambient = {kAmbient, kAmbient, kAmbient};
    return albedo * (kLightColour * diffuse + ambient) + kLightColour * (specular_strength * specular);
}

// Input names must match lit_attributes in setup, whose order gives their locations. Lighting is
// done in eye space, so the fragment shader needs no camera position.
const char kLitVertex[] = R"(#version 330 core
in vec3 position;
in vec3 normal;
in vec2 uv;
uniform mat4 model_view;
uniform mat4 projection;
out vec3 eye_position;
out vec3 eye_normal;
out vec2 tex_coord;
void main() {
    vec4 p = model_view * vec4(position, 1.0);
    eye_position = p.xyz;
    // The model-view matrices here rotate and translate only: their upper 3x3 turns normals.
    eye_normal = mat3(model_view) * normal;
    tex_coord = uv;
    gl_Position = projection * p;
}
)";

// The normal is normalized again because interpolation can shorten it. texture_weight 0 turns the
// texel into white, leaving the plain albedo, and 1 uses the texel in full; one program thus draws
// both untextured and textured surfaces. The highlight is added without the surface colour.
const char kLitFragment[] = R"(#version 330 core
in vec3 eye_position;
in vec3 eye_normal;
in vec2 tex_coord;
uniform sampler2D surface;
uniform float texture_weight;
uniform vec3 albedo;
uniform vec3 light_position;
uniform vec3 light_colour;
uniform float ambient;
uniform float attenuation_factor;
uniform float shininess;
uniform float specular_strength;
out vec4 colour;
void main() {
    vec3 n = normalize(eye_normal);
    vec3 to_light = light_position - eye_position;
    vec3 l = normalize(to_light);
    vec3 v = normalize(-eye_position);
    vec3 h = normalize(l + v);
    float attenuation = 1.0 / (1.0 + attenuation_factor * dot(to_light, to_light));
    float diffuse = max(dot(n, l), 0.0) * attenuation;
    float specular = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), shininess) * attenuation : 0.0;
    vec3 base = albedo * mix(vec3(1.0), texture(surface, tex_coord).rgb, texture_weight);
    colour = vec4(base * (light_colour * diffuse + vec3(ambient)) + light_colour * (specular_strength * specular), 1.0);
}
)";

// A rectangle in window pixels showing one level of a texture.
const char kPanelVertex[] = R"(#version 330 core
in vec2 corner;
uniform vec4 rectangle;
uniform vec2 viewport;
out vec2 tex_coord;
void main() {
    tex_coord = corner;
    vec2 pixel = rectangle.xy + corner * rectangle.zw;
    gl_Position = vec4(pixel / viewport * 2.0 - 1.0, 0.0, 1.0);
}
)";

// textureLod takes the level from the uniform instead of the screen-space derivatives, so the
// panel shows the chosen level whatever its size in pixels. A whole number such as 3 reads that
// level alone, with no mix of its neighbours.
const char kPanelFragment[] = R"(#version 330 core
in vec2 tex_coord;
uniform sampler2D image;
uniform float level;
out vec4 colour;
void main() {
    colour = vec4(textureLod(image, tex_coord, level).rgb, 1.0);
}
)";

// Positions are already clip coordinates and are just turned about the centre, counter-clockwise
// for a positive angle. Nothing corrects the aspect ratio, which suits a square target.
const char kTargetVertex[] = R"(#version 330 core
in vec2 position;
in vec3 vertex_colour;
uniform float angle;
out vec3 shade;
void main() {
    float c = cos(angle), s = sin(angle);
    shade = vertex_colour;
    gl_Position = vec4(mat2(c, s, -s, c) * position, 0.0, 1.0);
}
)";

const char kTargetFragment[] = R"(#version 330 core
in vec3 shade;
out vec4 colour;
void main() {
    colour = vec4(shade, 1.0);
}
)";

// Rows of position (3), normal (3) and texture coordinates (2).
void push_quad(std::vector<float> *out, vec3 origin, vec3 right, vec3 up, vec3 normal, float uv_scale) {
    // Two triangles, counter-clockwise when seen from the side right x up points to. The caller
    // must choose right and up so that this matches normal, or face culling drops the quad.
    const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (const auto &c : corners) {
        const vec3 p = origin + right * c[0] + up * c[1];
        out->insert(out->end(), {p.x, p.y, p.z, normal.x, normal.y, normal.z, c[0] * uv_scale, c[1] * uv_scale});
    }
}

// A unit cube about the origin: for each axis a and side, right x up is the outward normal,
// so every face is counter-clockwise seen from outside.
void push_cube(std::vector<float> *out) {
    // Appends 6 quads, 36 vertices.
    const vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (const float side : {1.0f, -1.0f}) {
            const vec3 n = axes[a] * side;
            // Swapping the two axes reverses their cross product: for a = 0, y x z gives +x and z
            // x y gives -x.
            const vec3 right = side > 0 ? axes[(a + 1) % 3] : axes[(a + 2) % 3];
            const vec3 up = side > 0 ? axes[(a + 2) % 3] : axes[(a + 1) % 3];
            // The origin is the face's lower-left corner: for the +x face (1, -1, -1) * 0.5, from
            // which right and up reach (0.5, 0.5, 0.5).
            push_quad(out, (n - right - up) * 0.5f, right, up, n, 1);
        }
}

// Each frame draw first renders textures_[1] through the framebuffer, then uses it on the cube and
// in a panel. probes repeats the wall's lighting on the CPU and takes the panels' colours from the
// constants and mip_texel, so it needs setup's window size but no GL calls.
class glsl330_scene final : public scene {
public:
    const char *name() const override { return "glsl330"; }
    const char *title() const override { return "Vorn demo: GLSL 3.30 (OpenGL 3.3 core profile)"; }
    context_kind kind() const override { return context_kind::core33; }

    // Builds everything that does not change between frames. The projection and the panels'
    // viewport are taken from width and height here, so a different size needs another setup.
    bool setup(const gl_api &gl, int width, int height) override {
        width_ = width;
        height_ = height;
        // Position in each list is the attribute location, which the VertexAttribPointer calls
        // below use as plain numbers. Reordering a list means changing those too.
        const char *lit_attributes[] = {"position", "normal", "uv", nullptr};
        const char *panel_attributes[] = {"corner", nullptr};
        const char *target_attributes[] = {"position", "vertex_colour", nullptr};
        lit_ = build_program(gl, kLitVertex, kLitFragment, lit_attributes);
        panel_ = build_program(gl, kPanelVertex, kPanelFragment, panel_attributes);
        target_program_ = build_program(gl, kTargetVertex, kTargetFragment, target_attributes);
        if (lit_ == 0 || panel_ == 0 || target_program_ == 0) return false;

        // The lit geometry: the wall, the floor (texture repeated every 2 units), then the cube.
        std::vector<float> lit;
        // right x up is +z here and +y for the floor, whose up edge runs away from the viewer, so
        // both face the side the camera sees.
        push_quad(&lit, {-kSideX, kFloorY, kWallZ}, {2 * kSideX, 0, 0}, {0, kWallTop - kFloorY, 0}, {0, 0, 1}, 1);
        push_quad(&lit, {-kSideX, kFloorY, -1.0f}, {2 * kSideX, 0, 0}, {0, 0, kWallZ + 1.0f}, {0, 1, 0}, 0);
        // The floor's texture coordinates follow x and z: 2 units a repeat.
        for (int v = 6; v < 12; ++v) {
            // Vertices 6 to 11 are the floor, after the wall's six; slots 6 and 7 of an 8-float
            // row are the texture coordinates that push_quad left at 0. x = -7 gives -3.5 and z =
            // -9 gives -4.5, outside 0..1, hence GL_REPEAT on this texture.
            lit[v * 8 + 6] = lit[v * 8 + 0] * 0.5f;
            lit[v * 8 + 7] = lit[v * 8 + 2] * 0.5f;
        }
        // The cube must come last: draw takes vertices 0 to 5 as the wall, 6 to 11 as the floor
        // and the rest, from 12, as the cube.
        push_cube(&lit);
        // Eight floats a vertex: 12 for wall and floor plus 36 for the cube make 48.
        lit_vertices_ = static_cast<GLsizei>(lit.size() / 8);
        gl.GenVertexArrays(3, vaos_);
        gl.BindVertexArray(vaos_[0]);
        buffers_[0] = make_array_buffer(gl, lit);
        // Locations 0, 1 and 2 start at floats 0, 3 and 6 of a row. The first two take three
        // floats, the texture coordinates two.
        for (GLuint a = 0; a < 3; ++a) {
            const GLint size = a == 2 ? 2 : 3;
            gl.VertexAttribPointer(a, size, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                                   reinterpret_cast<const void *>(a * 3 * sizeof(float)));
            gl.EnableVertexAttribArray(a);
        }
        gl.BindVertexArray(vaos_[1]);
        // The corners run from 0 to 1 because the panel shader uses them both as texture
        // coordinates and as fractions of the rectangle.
        buffers_[1] = make_array_buffer(gl, {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1});
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.EnableVertexAttribArray(0);
        // The target's triangle (radius 0.9, so the corners keep the clear colour) and square.
        std::vector<float> target;
        const vec3 corner_colours[3] = {{0.95f, 0.25f, 0.20f}, {0.20f, 0.85f, 0.30f}, {0.25f, 0.35f, 0.95f}};
        for (int k = 0; k < 3; ++k) {
            // Corners at 90, 210 and 330 degrees, counter-clockwise so that the triangle survives
            // culling at any angle.
            const float a = kPi / 2 + k * 2 * kPi / 3;
            const vec3 c = corner_colours[k];
            target.insert(target.end(), {0.9f * cosf(a), 0.9f * sinf(a), c.x, c.y, c.z});
        }
        const float s = 0.25f;
        const vec3 q = kTargetSquare;
        // Vertices 3 to 8, after the triangle. A side of 0.5 in clip space, which is 2 wide,
        // covers 32 of the target's 128 texels.
        for (const auto &p : {std::pair{-s, -s}, std::pair{s, -s}, std::pair{s, s}, std::pair{-s, -s}, std::pair{s, s},
                              std::pair{-s, s}})
            target.insert(target.end(), {p.first, p.second, q.x, q.y, q.z});
        gl.BindVertexArray(vaos_[2]);
        buffers_[2] = make_array_buffer(gl, target);
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                               reinterpret_cast<const void *>(2 * sizeof(float)));
        gl.EnableVertexAttribArray(0);
        gl.EnableVertexAttribArray(1);
        gl.BindVertexArray(0);

        gl.GenTextures(2, textures_);
        gl.BindTexture(GL_TEXTURE_2D, textures_[0]);
        // Sizes halve from 128 to 1 at level 7. The whole chain is needed: the mipmap filter below
        // makes a texture with a missing level incomplete, and it would not sample as intended.
        for (int level = 0; level < kMipLevels; ++level) {
            const int size = kMipSize >> level;
            std::vector<uint8_t> texels(static_cast<size_t>(size) * size * 4);
            for (int j = 0; j < size; ++j)
                for (int i = 0; i < size; ++i) mip_texel(level, i, j, &texels[(static_cast<size_t>(j) * size + i) * 4]);
            // Texels are 4 bytes, so even a one-texel row meets GL's default row alignment of 4
            // and no padding is needed.
            gl.TexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        }
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

        gl.BindTexture(GL_TEXTURE_2D, textures_[1]);
        // Allocates level 0 without contents. Rendering fills it and GenerateMipmap in draw makes
        // the other levels, so the texture is not ready for sampling before that.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTargetSize, kTargetSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamping keeps filtering at the edges of the cube's faces and of the panel from mixing
        // in texels of the opposite side.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.GenFramebuffers(1, &framebuffer_);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures_[1], 0);
        const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
        // Goes back to the window's framebuffer before the status is tested, so the failure path
        // does not leave the texture bound as the target.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            fprintf(stderr, "demo: the render-to-texture framebuffer is not complete (0x%04X)\n", status);
            return false;
        }

        gl.UseProgram(lit_);
        // Both samplers read texture unit 0. The scene never changes the active unit, so a plain
        // BindTexture in draw chooses what they see.
        gl.Uniform1i(gl.GetUniformLocation(lit_, "surface"), 0);
        gl.Uniform3f(gl.GetUniformLocation(lit_, "light_colour"), kLightColour.x, kLightColour.y, kLightColour.z);
        gl.Uniform1f(gl.GetUniformLocation(lit_, "ambient"), kAmbient);
        gl.Uniform1f(gl.GetUniformLocation(lit_, "attenuation_factor"), kAttenuation);
        // probes builds its camera from the same aspect ratio. If the two differed, its pixels
        // would no longer fall on the points they were computed for.
        const mat4 projection = camera(static_cast<float>(width_) / height_).projection();
        gl.UniformMatrix4fv(gl.GetUniformLocation(lit_, "projection"), 1, GL_FALSE, projection.m);
        // These locations are kept because their values change within a frame or between frames;
        // the uniforms set above stay with the program.
        model_view_ = gl.GetUniformLocation(lit_, "model_view");
        texture_weight_ = gl.GetUniformLocation(lit_, "texture_weight");
        albedo_ = gl.GetUniformLocation(lit_, "albedo");
        light_position_ = gl.GetUniformLocation(lit_, "light_position");
        shininess_ = gl.GetUniformLocation(lit_, "shininess");
        specular_strength_ = gl.GetUniformLocation(lit_, "specular_strength");
        gl.UseProgram(panel_);
        gl.Uniform1i(gl.GetUniformLocation(panel_, "image"), 0);
        const float w = static_cast<float>(width_), h = static_cast<float>(height_);
        gl.Uniform2f(gl.GetUniformLocation(panel_, "viewport"), w, h);
        rectangle_ = gl.GetUniformLocation(panel_, "rectangle");
        level_ = gl.GetUniformLocation(panel_, "level");
        gl.UseProgram(target_program_);
        angle_ = gl.GetUniformLocation(target_program_, "angle");
        gl.UseProgram(0);
        // Applies to everything draw issues, the panels and the render-to-texture pass included,
        // so all the geometry has to be counter-clockwise as seen.
        gl.Enable(GL_CULL_FACE);
        return no_gl_error(gl, "the GLSL 3.30 scene's set-up");
    }

    // Expects setup to have succeeded. The order matters: the texture pass feeds the cube and a
    // panel, and the panels go last because they are drawn without a depth test.
    void draw(const gl_api &gl, float seconds) override {
        // The render-to-texture pass, then the texture's smaller levels made from it.
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        // The viewport does not belong to the framebuffer, so it is set for the target here and
        // for the window again after the pass.
        gl.Viewport(0, 0, kTargetSize, kTargetSize);
        gl.ClearColor(kTargetClear.x, kTargetClear.y, kTargetClear.z, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // The target has no depth attachment; drawing order alone puts the square over the
        // triangle.
        gl.Disable(GL_DEPTH_TEST);
        gl.UseProgram(target_program_);
        gl.BindVertexArray(vaos_[2]);
        gl.Uniform1f(angle_, seconds * 1.5f);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        // Back to no rotation, so the square stays still and the probe at its middle holds at any
        // time.
        gl.Uniform1f(angle_, 0);
        gl.DrawArrays(GL_TRIANGLES, 3, 6);
        // The texture must stop being the render target before it is sampled: reading a texture
        // while drawing into it is undefined.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.BindTexture(GL_TEXTURE_2D, textures_[1]);
        // Repeated each frame because rendering changes level 0 alone. Without it the cube, when
        // minified, would show smaller levels that do not match the new picture.
        gl.GenerateMipmap(GL_TEXTURE_2D);

        gl.Viewport(0, 0, width_, height_);
        gl.ClearColor(kClear.x, kClear.y, kClear.z, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_DEPTH_TEST);
        gl.UseProgram(lit_);
        gl.BindVertexArray(vaos_[0]);
        const vec3 light = light_position(seconds);
        gl.Uniform3f(light_position_, light.x, light.y, light.z);
        const mat4 identity;
        // The wall and floor are stored in eye coordinates already; this also replaces the cube's
        // matrix left from the previous frame.
        gl.UniformMatrix4fv(model_view_, 1, GL_FALSE, identity.m);
        // The wall: untextured.
        surface(gl, 0, kWallColour, kWallShininess, kWallSpecular);
        // The target texture is still bound and gets sampled, but surface set its weight to 0, so
        // it does not show.
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
        // The floor: the mipmapped texture.
        gl.BindTexture(GL_TEXTURE_2D, textures_[0]);
        surface(gl, 1, {1, 1, 1}, 16, 0.3f);
        gl.DrawArrays(GL_TRIANGLES, 6, 6);
        // The cube: the rendered texture.
        const mat4 cube =
            translate(0, 0.2f, -5) * rotate(seconds * 35, {0.2f, 1, 0.1f}) * rotate(seconds * 20, {1, 0, 0});
        // Set after the wall and floor are drawn, which need the identity. The shader turns
        // normals with this matrix's upper 3x3, so adding a non-uniform scale to the cube would
        // tilt its normals and spoil the lighting.
        gl.UniformMatrix4fv(model_view_, 1, GL_FALSE, cube.m);
        gl.BindTexture(GL_TEXTURE_2D, textures_[1]);
        surface(gl, 1, {1, 1, 1}, 48, 0.6f);
        // Everything after the wall and floor: 48 - 12 = 36 vertices.
        gl.DrawArrays(GL_TRIANGLES, 12, lit_vertices_ - 12);

        // The panels over everything.
        gl.Disable(GL_DEPTH_TEST);
        gl.UseProgram(panel_);
        gl.BindVertexArray(vaos_[1]);
        gl.BindTexture(GL_TEXTURE_2D, textures_[0]);
        // Level 3 has 16 texels across 96 pixels, so 6 pixels a texel.
        gl.Uniform4f(rectangle_, kPanelMargin, kPanelMargin, kMipPanelSize, kMipPanelSize);
        gl.Uniform1f(level_, kShownLevel);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
        gl.BindTexture(GL_TEXTURE_2D, textures_[1]);
        // Keeps the margin on the right: in a 960-pixel window x is 960 - 16 - 128 = 816. probes
        // repeats this sum as x0.
        gl.Uniform4f(rectangle_, static_cast<float>(width_ - kPanelMargin - kTargetSize), kPanelMargin, kTargetSize,
                     kTargetSize);
        // The level uniform still holds 3 from the other panel, so it has to be set again.
        gl.Uniform1f(level_, 0);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
        gl.BindVertexArray(0);
        gl.UseProgram(0);
    }

    // Must get the same time as the frame being checked, since the wall's colour depends on where
    // the light is.
    std::vector<probe> probes(float seconds) const override {
        const camera cam(static_cast<float>(width_) / height_);
        std::vector<probe> out;
        // Near the top-left corner, away from the panels at the bottom. It holds as long as no
        // geometry reaches that pixel.
        out.push_back({"clear colour", 2, height_ - 3, kClear.x, kClear.y, kClear.z, 1});
        // The wall's fragments lie on the plane z = kWallZ where the pixel's ray meets it.
        const vec3 light = light_position(seconds);
        // The points must lie on the wall and not behind the cube. The sight line to x = 4 passes
        // the cube's depth, z = -5, at about x = 2.2, while the cube's corners reach 0.87 from its
        // centre.
        for (const vec3 &at : {vec3{-4.0f, 2.0f, kWallZ}, vec3{4.0f, 2.0f, kWallZ}, vec3{-4.5f, -0.5f, kWallZ}}) {
            int px = 0, py = 0;
            cam.pixel_of(at, width_, height_, &px, &py);
            // pixel_of gives whole pixels, so the colour is worked out at the point that pixel
            // sees, not at the point asked for.
            const vec3 p = cam.on_plane(px, py, width_, height_, kWallZ);
            const vec3 c = lit_colour(p, {0, 0, 1}, light, kWallColour, kWallShininess, kWallSpecular);
            out.push_back({"wall lit per fragment by the point light", px, py, c.x, c.y, c.z, 3});
        }
        // The mip panel: level 3 is 16 texels wide with 4-texel squares, 24 pixels a square; a
        // square's middle pixel filters texels of that square only.
        for (const int k : {0, 1, 2}) {
            // Texel (4k + 1, 1) is inside square k of the bottom row. For k = 1 that is (5, 1): 5
            // / 4 + 1 / 4 = 1 is odd, so the light colour, and its probe is at x = 16 + 24 + 12 =
            // 52.
            uint8_t t[4];
            mip_texel(kShownLevel, 4 * k + 1, 1, t);
            out.push_back({"mip level 3, square " + std::to_string(k), kPanelMargin + 24 * k + 12, kPanelMargin + 12,
                           t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, 1});
        }
        // The target panel shows level 0, one texel a pixel: its corner keeps the pass's
        // clear colour, its middle the square.
        const int x0 = width_ - kPanelMargin - kTargetSize;
        // Texel (4, 4) is at about -0.93 in both clip coordinates, 1.3 from the centre, so the
        // triangle of radius 0.9 cannot cover it at any angle.
        out.push_back({"rendered texture, clear colour", x0 + 4, kPanelMargin + 4, kTargetClear.x, kTargetClear.y,
                       kTargetClear.z, 1});
        // Texel (64, 64); the square covers texels 48 to 79 both ways.
        out.push_back({"rendered texture, flat square", x0 + kTargetSize / 2, kPanelMargin + kTargetSize / 2,
                       kTargetSquare.x, kTargetSquare.y, kTargetSquare.z, 1});
        return out;
    }

    // Needs the scene's context current. Names still 0 after a setup that stopped early are
    // ignored by GL.
    void release(const gl_api &gl) override {
        gl.DeleteFramebuffers(1, &framebuffer_);
        gl.DeleteTextures(2, textures_);
        gl.DeleteBuffers(3, buffers_);
        gl.DeleteVertexArrays(3, vaos_);
        gl.DeleteProgram(lit_);
        gl.DeleteProgram(panel_);
        gl.DeleteProgram(target_program_);
    }

private:
    // Uniforms go to the program in use, so lit_ must be current. All four are set on each call
    // because they persist, and a value left out would carry over from the surface drawn before.
    void surface(const gl_api &gl, float texture_weight, vec3 albedo, float shininess, float specular_strength) const {
        gl.Uniform1f(texture_weight_, texture_weight);
        gl.Uniform3f(albedo_, albedo.x, albedo.y, albedo.z);
        gl.Uniform1f(shininess_, shininess);
        gl.Uniform1f(specular_strength_, specular_strength);
    }

    int width_ = 0, height_ = 0;
    GLuint lit_ = 0, panel_ = 0, target_program_ = 0, framebuffer_ = 0;
    // Index 0 of vaos_ and buffers_ is the lit geometry, 1 the panel corners, 2 the target's
    // shapes. textures_ holds the mipmapped checker, then the render target.
    GLuint vaos_[3] = {}, buffers_[3] = {}, textures_[2] = {};
    GLsizei lit_vertices_ = 0;
    GLint model_view_ = -1, texture_weight_ = -1, albedo_ = -1, light_position_ = -1, shininess_ = -1;
    GLint specular_strength_ = -1, rectangle_ = -1, level_ = -1, angle_ = -1;
};

}  // namespace

std::unique_ptr<scene> make_glsl330_scene() { return std::make_unique<glsl330_scene>(); }
