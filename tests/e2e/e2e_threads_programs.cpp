// Program objects handed between threads: two threads with contexts sharing their objects take
// turns, one building a program and a shader that fails to compile, the other drawing with the
// program, recompiling the shader from a correct source, linking and drawing with that, and
// deleting all of it. What one thread's compile allocated is then resized and freed by the
// other, round after round; every draw must give the colour its fragment shader writes.
#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "e2e.h"

namespace {

constexpr int W = 16, H = 16;

constexpr const char *VERTEX = "#version 130\nvoid main() { gl_Position = gl_Vertex; }\n";
// Undeclared names: fails to compile with a log.
constexpr const char *BROKEN = "#version 130\nvoid main() { gl_FragColor = undeclared_colour * missing_scale; }\n";

struct round_case {
    float colour[3];
    uint8_t want[4];  // the colour's channels as 8-bit normalized values: round(255 c)
};
// Round by round the builder alternates: the first thread on even rounds, the second on odd.
constexpr round_case ROUNDS[] = {
    {{0.2f, 0.4f, 0.6f}, {51, 102, 153, 255}},
    {{0.8f, 0.6f, 0.4f}, {204, 153, 102, 255}},
    {{0.0f, 1.0f, 0.2f}, {0, 255, 51, 255}},
    {{0.6f, 0.2f, 1.0f}, {153, 51, 255, 255}},
    {{1.0f, 0.8f, 0.0f}, {255, 204, 0, 255}},
    {{0.4f, 0.0f, 0.8f}, {102, 0, 204, 255}},
};
constexpr int COUNT = sizeof(ROUNDS) / sizeof(ROUNDS[0]);

void fragment_source(char *out, size_t size, const float c[3]) {
    snprintf(out, size, "#version 130\nvoid main() { gl_FragColor = vec4(%.3f, %.3f, %.3f, 1.0); }\n", double(c[0]),
             double(c[1]), double(c[2]));
}

// Waits until the turn is at least the value; false after ten seconds (the other thread failed).
bool wait_turn(const std::atomic<int> &turn, int value) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (turn.load() < value) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

bool pixel_is(e2e::context &c, const uint8_t want[4]) {
    uint8_t got[4];
    c.read_rgba(W / 2, H / 2, got);
    for (int k = 0; k < 4; ++k)
        if (got[k] > want[k] + 1 || got[k] + 1 < want[k]) return false;
    return true;
}

// The objects one round hands over.
struct handover {
    GLuint program = 0, broken = 0;
};

// The builder's part of round r: a program of the round's colour and a shader that fails.
bool build(e2e::context &c, int r, handover &h) {
    char source[256];
    fragment_source(source, sizeof(source), ROUNDS[r].colour);
    h.program = c.program(VERTEX, source);
    h.broken = c.gl.CreateShader(GL_FRAGMENT_SHADER);
    c.gl.ShaderSource(h.broken, 1, &BROKEN, nullptr);
    c.gl.CompileShader(h.broken);
    GLint status = 1, log_length = 0;
    c.gl.GetShaderiv(h.broken, GL_COMPILE_STATUS, &status);
    c.gl.GetShaderiv(h.broken, GL_INFO_LOG_LENGTH, &log_length);
    c.gl.Finish();
    return h.program != 0 && status == 0 && log_length > 1;
}

// The user's part: draws with the program, deletes it, recompiles the failed shader from the
// program's own fragment source, links it into a program of its own and draws with that.
bool use(e2e::context &c, int r, const handover &h) {
    c.gl.Viewport(0, 0, W, H);
    c.gl.UseProgram(h.program);
    c.fill(0, 0, 0, 1);
    bool ok = pixel_is(c, ROUNDS[r].want);
    c.gl.UseProgram(0);
    c.gl.DeleteProgram(h.program);
    char source[256];
    fragment_source(source, sizeof(source), ROUNDS[r].colour);
    const char *text = source;
    c.gl.ShaderSource(h.broken, 1, &text, nullptr);
    c.gl.CompileShader(h.broken);
    GLint status = 0;
    c.gl.GetShaderiv(h.broken, GL_COMPILE_STATUS, &status);
    ok = ok && status == 1;
    const GLuint vertex = c.shader(GL_VERTEX_SHADER, VERTEX);
    const GLuint program = c.gl.CreateProgram();
    c.gl.AttachShader(program, vertex);
    c.gl.AttachShader(program, h.broken);
    c.gl.LinkProgram(program);
    c.gl.DeleteShader(vertex);
    c.gl.DeleteShader(h.broken);
    GLint linked = 0;
    c.gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    ok = ok && linked == 1;
    c.gl.UseProgram(program);
    c.fill(0, 0, 0, 1);
    ok = ok && pixel_is(c, ROUNDS[r].want);
    c.gl.UseProgram(0);
    c.gl.DeleteProgram(program);
    c.gl.Finish();
    return ok && c.gl.GetError() == GL_NO_ERROR;
}

}  // namespace

E2E_CASE(programs_built_on_one_thread_are_drawn_recompiled_and_deleted_on_another) {
    std::atomic<int> turn{0};  // 1: the first context exists; then 2 r + 2 built, 2 r + 3 used
    std::atomic<HGLRC> first_rc{nullptr};
    handover objects[COUNT];
    bool built[COUNT] = {}, drawn[COUNT] = {};
    bool made[2] = {};
    auto side = [&](int me) {
        e2e::run_thread([&, me] {
            if (me == 1 && !wait_turn(turn, 1)) return;
            e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H, .share = me == 1 ? first_rc.load() : nullptr});
            made[me] = c.ok();
            if (me == 0) {
                first_rc = c.rc();
                turn = 1;
            }
            if (!c.ok()) return;
            for (int r = 0; r < COUNT; ++r) {
                if (r % 2 == me) {
                    if (!wait_turn(turn, 2 * r + 1)) return;
                    built[r] = build(c, r, objects[r]);
                    turn = 2 * r + 2;
                } else {
                    if (!wait_turn(turn, 2 * r + 2)) return;
                    drawn[r] = use(c, r, objects[r]);
                    turn = 2 * r + 3;
                }
            }
        });
    };
    std::thread first([&] { side(0); }), second([&] { side(1); });
    first.join();
    second.join();
    E2E_CHECK(made[0] && made[1]);
    for (int r = 0; r < COUNT; ++r) {
        E2E_CHECK(built[r]) << "round " << r;
        E2E_CHECK(drawn[r]) << "round " << r;
    }
}
