// Contexts on several threads that start at the same moment, each with its own fixed-function
// state (plain colour, linear fog, one light, a modulating texture), each drawing a large draw
// of small rectangles (large enough to be gathered by screen tile): every context builds its
// programs and its draw storage while the others build theirs, and every frame must be the one
// its own state gives. A program, a state value or a block of storage taken from another
// context shows as another colour.
#include <stdint.h>

#include <atomic>
#include <thread>
#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 128, H = 128, CELL = 4;  // 32 x 32 rectangles, 6144 vertices in one draw

enum class state { plain, fog, light, texture };

struct thread_case {
    const char *name;
    state what;
    uint8_t want[4];  // from the rules, below
};

// Colour C = (0.8, 0.4, 0.2, 1) and eye distance 0.5 throughout.
// plain: C.  fog: linear from 0 to 1 gives f = 0.5, f C + (1 - f) (0, 0, 1) = (0.4, 0.2, 0.6).
// light: a directional light along the normal, diffuse (1, 1, 1), no ambient anywhere: the
// material's diffuse (0.2, 0.6, 0.4, 1).  texture: GL_MODULATE with the texel (128, 255, 64, 255):
// C x texel = (0.4016, 0.4, 0.0502, 1).
constexpr thread_case CASES[] = {
    {"plain colour", state::plain, {204, 102, 51, 255}},
    {"linear fog", state::fog, {102, 51, 153, 255}},
    {"one light", state::light, {51, 153, 102, 255}},
    {"modulating texture", state::texture, {102, 102, 13, 255}},
};
constexpr int THREADS = sizeof(CASES) / sizeof(CASES[0]);

void set_state(const e2e::gl_api &gl, state what) {
    gl.Color4f(0.8f, 0.4f, 0.2f, 1.0f);
    if (what == state::fog) {
        const float blue[4] = {0, 0, 1, 1};
        gl.Enable(GL_FOG);
        gl.Fogi(GL_FOG_MODE, GL_LINEAR);
        gl.Fogfv(GL_FOG_COLOR, blue);
        gl.Fogf(GL_FOG_START, 0);
        gl.Fogf(GL_FOG_END, 1);
    } else if (what == state::light) {
        const float none[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1}, along_z[4] = {0, 0, 1, 0};
        const float diffuse[4] = {0.2f, 0.6f, 0.4f, 1.0f};
        gl.Enable(GL_LIGHTING);
        gl.Enable(GL_LIGHT0);
        gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        gl.Lightfv(GL_LIGHT0, GL_POSITION, along_z);
        gl.Lightfv(GL_LIGHT0, GL_AMBIENT, none);
        gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, white);
        gl.Lightfv(GL_LIGHT0, GL_SPECULAR, none);
        gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
        gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
        gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        gl.Normal3f(0, 0, 1);
    } else if (what == state::texture) {
        const uint8_t texel[4] = {128, 255, 64, 255};
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gl.Enable(GL_TEXTURE_2D);
        gl.MultiTexCoord2f(GL_TEXTURE0, 0.5f, 0.5f);
    }
}

// Pixels of the frame that differ from the case's colour by more than 1 in a channel.
int draw_and_count_wrong(const e2e::gl_api &gl, const thread_case &k, std::atomic<int> &waiting) {
    std::vector<float> pos;
    for (int y = 0; y < H; y += CELL)
        for (int x = 0; x < W; x += CELL) {
            const float x0 = 2.0f * x / W - 1, y0 = 2.0f * y / H - 1;
            const float x1 = 2.0f * (x + CELL) / W - 1, y1 = 2.0f * (y + CELL) / H - 1;
            pos.insert(pos.end(), {x0, y0, -0.5f, x1, y0, -0.5f, x1, y1, -0.5f, x0, y0, -0.5f, x1, y1, -0.5f, x0, y1, -0.5f});
        }
    gl.Viewport(0, 0, W, H);
    gl.ClearColor(0, 0, 0, 0);
    set_state(gl, k.what);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, 0, pos.data());
    // Every thread's first draw at once.
    --waiting;
    while (waiting.load() > 0) std::this_thread::yield();
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(pos.size() / 3));
    std::vector<uint8_t> px(size_t(W) * H * 4);
    gl.ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int wrong = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        for (int c = 0; c < 4; ++c)
            if (px[i + c] > k.want[c] + 1 || px[i + c] + 1 < k.want[c]) {
                ++wrong;
                break;
            }
    return wrong;
}

}  // namespace

E2E_CASE(contexts_starting_together_on_threads_keep_their_own_fixed_function_state) {
    std::atomic<int> waiting{THREADS};
    int wrong[THREADS] = {};
    bool made[THREADS] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            e2e::run_thread([&, t] {
                e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
                made[t] = c.ok();
                if (!c.ok()) {
                    --waiting;
                    return;
                }
                wrong[t] = draw_and_count_wrong(c.gl, CASES[t], waiting);
                if (c.gl.GetError() != GL_NO_ERROR) wrong[t] = -1;
            });
        });
    for (std::thread &t : threads) t.join();
    for (int t = 0; t < THREADS; ++t) {
        E2E_CHECK(made[t]) << CASES[t].name;
        E2E_CHECK_EQ(wrong[t], 0) << CASES[t].name << " (-1: a GL error)";
    }
}
