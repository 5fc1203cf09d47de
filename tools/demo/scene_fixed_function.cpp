// The fixed-function scene, in the context wglCreateContext gives: a textured, lit cube and a
// ring of smaller ones, each drawn from one display list, in front of a lit wall, and beside
// them the cube's texture shown as it is stored (GL_REPLACE, nearest texels) in a flat frame.
#include <stdint.h>

#include "demo_math.h"
#include "scene.h"

namespace {

constexpr vec3 kClear = {0.08f, 0.10f, 0.18f};
// A directional light (w = 0) given with the identity model-view matrix: eye space.
constexpr float kLightDirection[4] = {0.4f, 0.6f, 1.0f, 0.0f};
constexpr vec3 kSceneAmbient = {0.2f, 0.2f, 0.2f};
constexpr vec3 kWallAmbient = {0.35f, 0.35f, 0.40f};
constexpr vec3 kWallDiffuse = {0.30f, 0.38f, 0.55f};
constexpr float kWallZ = -8, kWallLeft = -4.2f, kWallRight = 4.2f, kWallBottom = -2.2f, kWallTop = 3.2f;
constexpr vec3 kFrame = {0.20f, 0.75f, 0.45f};
// The texture panel: its lower-left corner in window pixels, two pixels a texel.
constexpr int kPanelX = 16, kPanelY = 16, kTextureSize = 64, kPanelSize = 2 * kTextureSize, kFrameWidth = 8;
constexpr uint8_t kTexelA[3] = {242, 158, 51}, kTexelB[3] = {250, 237, 204};

// The texture: 8x8-texel squares of two colours; row 0 is the bottom (t = 0).
const uint8_t *texel(int i, int j) { return ((i / 8 + j / 8) & 1) != 0 ? kTexelA : kTexelB; }

class fixed_function_scene final : public scene {
public:
    const char *name() const override { return "fixed_function"; }
    const char *title() const override { return "Vorn demo: fixed function (wglCreateContext, OpenGL 3.0)"; }
    context_kind kind() const override { return context_kind::compatibility30; }

    bool setup(const gl_api &gl, int width, int height) override {
        width_ = width;
        height_ = height;
        std::vector<uint8_t> texels;
        for (int j = 0; j < kTextureSize; ++j)
            for (int i = 0; i < kTextureSize; ++i) {
                const uint8_t *c = texel(i, j);
                texels.insert(texels.end(), {c[0], c[1], c[2], 255});
            }
        gl.GenTextures(1, &texture_);
        gl.BindTexture(GL_TEXTURE_2D, texture_);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      texels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

        lists_ = gl.GenLists(2);
        wall_list_ = lists_;
        cube_list_ = lists_ + 1;
        const float none[4] = {0, 0, 0, 1};
        gl.NewList(wall_list_, GL_COMPILE);
        const float wall_ambient[4] = {kWallAmbient.x, kWallAmbient.y, kWallAmbient.z, 1};
        const float wall_diffuse[4] = {kWallDiffuse.x, kWallDiffuse.y, kWallDiffuse.z, 1};
        gl.Materialfv(GL_FRONT, GL_AMBIENT, wall_ambient);
        gl.Materialfv(GL_FRONT, GL_DIFFUSE, wall_diffuse);
        gl.Materialfv(GL_FRONT, GL_SPECULAR, none);
        gl.Begin(GL_QUADS);
        gl.Normal3f(0, 0, 1);
        gl.Vertex3f(kWallLeft, kWallBottom, kWallZ);
        gl.Vertex3f(kWallRight, kWallBottom, kWallZ);
        gl.Vertex3f(kWallRight, kWallTop, kWallZ);
        gl.Vertex3f(kWallLeft, kWallTop, kWallZ);
        gl.End();
        gl.EndList();

        // A unit cube about the origin, one normal a face, the whole texture on each face; the
        // texture modulates the lit colour and the highlight is added after it.
        gl.NewList(cube_list_, GL_COMPILE);
        const float white[4] = {1, 1, 1, 1}, shine[4] = {0.7f, 0.7f, 0.7f, 1};
        gl.Materialfv(GL_FRONT, GL_AMBIENT, white);
        gl.Materialfv(GL_FRONT, GL_DIFFUSE, white);
        gl.Materialfv(GL_FRONT, GL_SPECULAR, shine);
        gl.Materialf(GL_FRONT, GL_SHININESS, 40);
        // Each face: its normal and its corners counter-clockwise seen from outside.
        const float h = 0.5f;
        const float faces[6][5][3] = {
            {{0, 0, 1}, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},
            {{0, 0, -1}, {h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}},
            {{1, 0, 0}, {h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}},
            {{-1, 0, 0}, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}},
            {{0, 1, 0}, {-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}},
            {{0, -1, 0}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}},
        };
        const float corner_uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        gl.Begin(GL_QUADS);
        for (const auto &face : faces) {
            gl.Normal3f(face[0][0], face[0][1], face[0][2]);
            for (int k = 0; k < 4; ++k) {
                gl.TexCoord2f(corner_uv[k][0], corner_uv[k][1]);
                gl.Vertex3f(face[k + 1][0], face[k + 1][1], face[k + 1][2]);
            }
        }
        gl.End();
        gl.EndList();

        const float light_ambient[4] = {0, 0, 0, 1};
        const float scene_ambient[4] = {kSceneAmbient.x, kSceneAmbient.y, kSceneAmbient.z, 1};
        gl.Lightfv(GL_LIGHT0, GL_AMBIENT, light_ambient);
        gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, white);
        gl.Lightfv(GL_LIGHT0, GL_SPECULAR, white);
        gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, scene_ambient);
        const float separate = GL_SEPARATE_SPECULAR_COLOR;
        gl.LightModelfv(GL_LIGHT_MODEL_COLOR_CONTROL, &separate);
        gl.Enable(GL_LIGHT0);
        // The small cubes are scaled: normals are renormalized after the model-view matrix.
        gl.Enable(GL_NORMALIZE);
        gl.Enable(GL_CULL_FACE);
        return no_gl_error(gl, "the fixed-function scene's set-up");
    }

    void draw(const gl_api &gl, float seconds) override {
        camera cam(static_cast<float>(width_) / height_);
        gl.Viewport(0, 0, width_, height_);
        gl.ClearColor(kClear.x, kClear.y, kClear.z, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        gl.Frustum(-cam.half_width, cam.half_width, -cam.half_height, cam.half_height, cam.near_plane, cam.far_plane);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        gl.Lightfv(GL_LIGHT0, GL_POSITION, kLightDirection);
        gl.Enable(GL_LIGHTING);
        gl.Enable(GL_DEPTH_TEST);

        gl.Disable(GL_TEXTURE_2D);
        gl.CallList(wall_list_);

        gl.Enable(GL_TEXTURE_2D);
        gl.BindTexture(GL_TEXTURE_2D, texture_);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gl.PushMatrix();
        gl.Translatef(0, 0, -5);
        gl.Rotatef(seconds * 40, 0.3f, 1, 0.2f);
        gl.Rotatef(seconds * 25, 1, 0, 0);
        gl.Scalef(1.3f, 1.3f, 1.3f);
        gl.CallList(cube_list_);
        gl.PopMatrix();
        for (int k = 0; k < 6; ++k) {
            gl.PushMatrix();
            gl.Translatef(0, 0, -5);
            gl.Rotatef(seconds * 30 + k * 60, 0, 1, 0);
            gl.Translatef(2.2f, 0, 0);
            gl.Rotatef(seconds * 120 + k * 35, 1, 0.5f, 0);
            gl.Scalef(0.55f, 0.55f, 0.55f);
            gl.CallList(cube_list_);
            gl.PopMatrix();
        }

        // The texture panel in window pixels, over everything.
        gl.Disable(GL_LIGHTING);
        gl.Disable(GL_DEPTH_TEST);
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        gl.Ortho(0, width_, 0, height_, -1, 1);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        gl.Disable(GL_TEXTURE_2D);
        gl.Color3f(kFrame.x, kFrame.y, kFrame.z);
        rectangle(gl, kPanelX - kFrameWidth, kPanelY - kFrameWidth, kPanelSize + 2 * kFrameWidth);
        gl.Enable(GL_TEXTURE_2D);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        rectangle(gl, kPanelX, kPanelY, kPanelSize);
    }

    std::vector<probe> probes(float) const override {
        camera cam(static_cast<float>(width_) / height_);
        std::vector<probe> out;
        out.push_back({"clear colour", 2, height_ - 3, kClear.x, kClear.y, kClear.z, 1});
        // The wall faces the viewer (N = (0, 0, 1)); with no emission, a black light ambient
        // and no specular reflection the lighting sum is
        // scene ambient * material ambient + max(N.L, 0) * material diffuse * light diffuse (1).
        const vec3 l = normalize({kLightDirection[0], kLightDirection[1], kLightDirection[2]});
        const float n_dot_l = dot(vec3{0, 0, 1}, l);
        const vec3 lit = kSceneAmbient * kWallAmbient + kWallDiffuse * (n_dot_l > 0 ? n_dot_l : 0);
        for (const float x : {kWallLeft + 0.6f, kWallRight - 0.6f}) {
            int px = 0, py = 0;
            cam.pixel_of({x, kWallTop - 0.6f, kWallZ}, width_, height_, &px, &py);
            out.push_back({"lit wall, directional light", px, py, lit.x, lit.y, lit.z, 2});
        }
        out.push_back({"flat-coloured frame", kPanelX - kFrameWidth / 2, kPanelY + kPanelSize / 2, kFrame.x, kFrame.y,
                       kFrame.z, 1});
        // Two pixels a texel: window pixel (x0 + 2i, y0 + 2j) samples texel (i, j).
        for (const int i : {3, 12, 45}) {
            const int j = i == 45 ? 20 : 3;
            const uint8_t *c = texel(i, j);
            out.push_back({"texel (" + std::to_string(i) + "," + std::to_string(j) + "), GL_REPLACE", kPanelX + 2 * i,
                           kPanelY + 2 * j, c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 0});
        }
        return out;
    }

    void release(const gl_api &gl) override {
        gl.DeleteLists(lists_, 2);
        gl.DeleteTextures(1, &texture_);
    }

private:
    static void rectangle(const gl_api &gl, int x, int y, int size) {
        gl.Begin(GL_QUADS);
        gl.TexCoord2f(0, 0), gl.Vertex2f(static_cast<float>(x), static_cast<float>(y));
        gl.TexCoord2f(1, 0), gl.Vertex2f(static_cast<float>(x + size), static_cast<float>(y));
        gl.TexCoord2f(1, 1), gl.Vertex2f(static_cast<float>(x + size), static_cast<float>(y + size));
        gl.TexCoord2f(0, 1), gl.Vertex2f(static_cast<float>(x), static_cast<float>(y + size));
        gl.End();
    }

    int width_ = 0, height_ = 0;
    GLuint texture_ = 0, lists_ = 0, wall_list_ = 0, cube_list_ = 0;
};

}  // namespace

std::unique_ptr<scene> make_fixed_function_scene() { return std::make_unique<fixed_function_scene>(); }
