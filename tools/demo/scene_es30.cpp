// The OpenGL ES 3.0 scene: a field of tiles drawn with one instanced call (each tile's place a
// per-instance attribute, its hue from gl_InstanceID) turning in a wave, and below it a flat
// rectangle under a half-transparent one blended over it and over the clear colour.
#include <math.h>

#include "demo_math.h"
#include "scene.h"

namespace {

// Both draw and probes read this, so a change here moves the drawn background and the expected
// colour together.
constexpr vec3 kClear = {0.06f, 0.07f, 0.09f};
// The field is 16 * 40 = 640 pixels wide and 9 * 40 = 360 tall, from y = 120 to 480. A tile is at
// most 34 pixels wide, so a turned one in the bottom row (centre y = 140) reaches down to about
// 116, clear of the rectangles, which end at y = 88.
constexpr int kColumns = 16, kRows = 9, kCell = 40, kFieldBottom = 120;
// The rectangles, in window pixels: {x, y, width, height}.
constexpr int kFlat[4] = {16, 24, 200, 64}, kGlass[4] = {116, 40, 200, 32};
constexpr vec3 kFlatColour = {0.85f, 0.35f, 0.30f}, kGlassColour = {0.20f, 0.60f, 0.95f};
constexpr float kGlassAlpha = 0.5f;

// Works in window pixels and converts to clip space at the end: pixel 0 becomes -1, the viewport's
// size becomes 1. d counts cells from the wave's centre, and the side runs from 10 to 34 pixels as
// wave goes from -1 to 1. The matrix is given by columns, so a positive angle turns
// counter-clockwise.
const char kTileVertex[] = R"(#version 300 es
in vec2 corner;
in vec2 cell;
uniform vec2 viewport;
uniform vec2 wave_centre;
uniform float time;
uniform float cell_size;
out vec3 tile_colour;
void main() {
    float d = length(cell - wave_centre) / cell_size;
    float wave = sin(time * 2.0 - d * 0.55);
    float angle = time * 0.8 + d * 0.3 + wave * 0.6;
    float size = cell_size * (0.55 + 0.3 * wave);
    float c = cos(angle), s = sin(angle);
    vec2 p = cell + mat2(c, s, -s, c) * corner * size;
    float hue = float(gl_InstanceID) * 0.071 + time * 0.1;
    tile_colour = (0.55 + 0.45 * cos(6.28318 * (hue + vec3(0.0, 0.33, 0.67)))) * (0.75 + 0.25 * wave);
    gl_Position = vec4(p / viewport * 2.0 - 1.0, 0.0, 1.0);
}
)";

// GLSL ES gives fragment shaders no default float precision, so without the precision line this
// does not compile.
const char kTileFragment[] = R"(#version 300 es
precision mediump float;
in vec3 tile_colour;
out vec4 colour;
void main() {
    colour = vec4(tile_colour, 1.0);
}
)";

// Adding 0.5 moves the shared square from -0.5..0.5 to 0..1, which makes rectangle.xy the
// lower-left corner: kFlat covers x 16 to 216 and y 24 to 88.
const char kRectangleVertex[] = R"(#version 300 es
in vec2 corner;
uniform vec4 rectangle;
uniform vec2 viewport;
void main() {
    vec2 pixel = rectangle.xy + (corner + 0.5) * rectangle.zw;
    gl_Position = vec4(pixel / viewport * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char kRectangleFragment[] = R"(#version 300 es
precision mediump float;
uniform vec4 fill;
out vec4 colour;
void main() {
    colour = fill;
}
)";

// setup fills the objects and the uniforms that stay fixed, draw sets those that change, and
// probes computes its colours from the same constants without touching GL.
class es30_scene final : public scene {
public:
    const char *name() const override { return "es30"; }
    const char *title() const override { return "Vorn demo: OpenGL ES 3.0"; }
    context_kind kind() const override { return context_kind::es30; }

    // The window size goes into the programs' uniforms here and is kept for draw and probes, so
    // another size needs another setup.
    bool setup(const gl_api &gl, int width, int height) override {
        width_ = width;
        height_ = height;
        // The order sets the locations: corner 0, cell 1. Both programs have corner at 0, which
        // lets one vertex array serve both.
        const char *tile_attributes[] = {"corner", "cell", nullptr};
        const char *rectangle_attributes[] = {"corner", nullptr};
        tiles_ = build_program(gl, kTileVertex, kTileFragment, tile_attributes);
        rectangles_ = build_program(gl, kRectangleVertex, kRectangleFragment, rectangle_attributes);
        if (tiles_ == 0 || rectangles_ == 0) return false;

        gl.GenVertexArrays(1, &vao_);
        gl.BindVertexArray(vao_);
        // A square about the origin, one unit wide, as two counter-clockwise triangles.
        buffers_[0] =
            make_array_buffer(gl, {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f});
        // The pointer call records the buffer bound at that moment, so it has to follow its own
        // make_array_buffer and precede the next one.
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.EnableVertexAttribArray(0);
        std::vector<float> cells;
        // The centre of the first column, with the field centred across the window: 0.5 * (960 -
        // 640) + 20 = 180 for a width of 960.
        const float left = 0.5f * (width_ - kColumns * kCell) + 0.5f * kCell;
        // Row by row from the bottom, so gl_InstanceID is row * 16 + column and the hue advances
        // along each row.
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column)
                cells.insert(cells.end(), {left + column * kCell, kFieldBottom + (row + 0.5f) * kCell});
        buffers_[1] = make_array_buffer(gl, cells);
        gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.EnableVertexAttribArray(1);
        gl.VertexAttribDivisor(1, 1);  // one cell a tile, not a vertex
        gl.BindVertexArray(0);

        const float w = static_cast<float>(width_), h = static_cast<float>(height_);
        gl.UseProgram(tiles_);
        gl.Uniform2f(gl.GetUniformLocation(tiles_, "viewport"), w, h);
        gl.Uniform2f(gl.GetUniformLocation(tiles_, "wave_centre"), 0.5f * w, kFieldBottom + 0.5f * kRows * kCell);
        gl.Uniform1f(gl.GetUniformLocation(tiles_, "cell_size"), kCell);
        time_ = gl.GetUniformLocation(tiles_, "time");
        gl.UseProgram(rectangles_);
        gl.Uniform2f(gl.GetUniformLocation(rectangles_, "viewport"), w, h);
        rectangle_ = gl.GetUniformLocation(rectangles_, "rectangle");
        fill_ = gl.GetUniformLocation(rectangles_, "fill");
        gl.UseProgram(0);
        return no_gl_error(gl, "the ES 3.0 scene's set-up");
    }

    void draw(const gl_api &gl, float seconds) override {
        gl.Viewport(0, 0, width_, height_);
        gl.ClearColor(kClear.x, kClear.y, kClear.z, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.BindVertexArray(vao_);
        gl.UseProgram(tiles_);
        gl.Uniform1f(time_, seconds);
        // Six vertices of the square for each of the 144 cells.
        gl.DrawArraysInstanced(GL_TRIANGLES, 0, 6, kColumns * kRows);

        gl.UseProgram(rectangles_);
        gl.Uniform4f(rectangle_, kFlat[0], kFlat[1], kFlat[2], kFlat[3]);
        gl.Uniform4f(fill_, kFlatColour.x, kFlatColour.y, kFlatColour.z, 1);
        // Drawn before blending is enabled, since the glass needs this colour already in the
        // buffer to mix with.
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.Uniform4f(rectangle_, kGlass[0], kGlass[1], kGlass[2], kGlass[3]);
        gl.Uniform4f(fill_, kGlassColour.x, kGlassColour.y, kGlassColour.z, kGlassAlpha);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
        gl.Disable(GL_BLEND);
        gl.BindVertexArray(0);
        gl.UseProgram(0);
    }

    // The time is ignored: the probed pixels are in the clear colour and the still rectangles,
    // none in the moving tiles.
    std::vector<probe> probes(float) const override {
        std::vector<probe> out;
        // Row 3 is below both rectangles, the lower of which starts at y = 24.
        out.push_back({"clear colour", width_ - 3, 3, kClear.x, kClear.y, kClear.z, 1});
        // Pixel (36, 56), left of the glass, which starts at x = 116.
        out.push_back({"flat rectangle", kFlat[0] + 20, kFlat[1] + kFlat[3] / 2, kFlatColour.x, kFlatColour.y,
                       kFlatColour.z, 1});
        // Blending (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA): source * a + destination * (1 - a),
        // the destination being what the 8-bit buffer holds.
        const auto over = [](vec3 below) {
            // Red of the flat rectangle: 0.85 * 255 = 216.75 is stored as 217, and the blend gives
            // (0.20 * 255 + 217) / 2 = 134 in 8-bit steps.
            const vec3 stored = {to_unorm8(below.x) / 255.0f, to_unorm8(below.y) / 255.0f, to_unorm8(below.z) / 255.0f};
            return kGlassColour * kGlassAlpha + stored * (1 - kGlassAlpha);
        };
        const int y = kGlass[1] + kGlass[3] / 2;
        const vec3 on_flat = over(kFlatColour), on_clear = over(kClear);
        // x = 156 is inside the overlap, 116 to 216; the next probe's x = 276 is past the flat
        // rectangle's right edge.
        out.push_back({"half-transparent over the rectangle", kGlass[0] + 40, y, on_flat.x, on_flat.y, on_flat.z, 2});
        out.push_back({"half-transparent over the clear colour", kGlass[0] + kGlass[2] - 40, y, on_clear.x, on_clear.y,
                       on_clear.z, 2});
        return out;
    }

    // Needs the scene's context current. GL ignores the name 0 in these calls, so members that
    // setup never filled do no harm.
    void release(const gl_api &gl) override {
        gl.DeleteBuffers(2, buffers_);
        gl.DeleteVertexArrays(1, &vao_);
        gl.DeleteProgram(tiles_);
        gl.DeleteProgram(rectangles_);
    }

private:
    int width_ = 0, height_ = 0;
    GLuint tiles_ = 0, rectangles_ = 0, vao_ = 0, buffers_[2] = {};
    // GL silently ignores a uniform set at location -1, the value before setup and for a name the
    // program does not use.
    GLint time_ = -1, rectangle_ = -1, fill_ = -1;
};

}  // namespace

std::unique_ptr<scene> make_es30_scene() { return std::make_unique<es30_scene>(); }
