// Objects shared between two contexts of one share group, on one thread and on two: what one
// context writes into a texture, a buffer, a program's uniform and a display list, then
// flushes, the other reads exactly, and the other way round.
#include <stdint.h>
#include <string.h>

#include <string>

#include "e2e.h"

namespace {

constexpr int W = 8;

struct shared_objects {
    GLuint tex = 0, buf = 0, prog = 0, list = 0;
};

// The contents of round r: 4x4 texels, four buffer words, a uniform colour of 8-bit steps.
uint8_t texel(int r, int i) { return uint8_t(r * 40 + i * 3 + 1); }
uint32_t word(int r, int i) { return 0x01000000u * uint32_t(r + 1) + uint32_t(i * 77); }
void colour(int r, uint8_t out[4]) {
    out[0] = uint8_t(30 * r + 10), out[1] = uint8_t(250 - 20 * r), out[2] = uint8_t(17 * r), out[3] = 255;
}

const char *head(e2e::kind k) { return k == e2e::kind::es30 ? "#version 300 es\nprecision highp float;\n" : "#version 130\n"; }

shared_objects make_objects(e2e::context &c, e2e::kind k) {
    const e2e::gl_api &gl = c.gl;
    shared_objects o;
    gl.GenTextures(1, &o.tex);
    gl.BindTexture(GL_TEXTURE_2D, o.tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.GenBuffers(1, &o.buf);
    gl.BindBuffer(GL_ARRAY_BUFFER, o.buf);
    gl.BufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_DYNAMIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    const std::string vs = std::string(head(k)) + "in vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
    const std::string fs = std::string(head(k)) + "uniform vec4 u; out vec4 c; void main() { c = u; }\n";
    o.prog = c.program(vs.c_str(), fs.c_str());
    if (k == e2e::kind::legacy30) o.list = gl.GenLists(1);
    return o;
}

// Writes round r into every object, then flushes.
void write_round(const e2e::context &c, const shared_objects &o, int r) {
    const e2e::gl_api &gl = c.gl;
    uint8_t texels[64];
    for (int i = 0; i < 64; ++i) texels[i] = texel(r, i);
    gl.BindTexture(GL_TEXTURE_2D, o.tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    uint32_t words[4];
    for (int i = 0; i < 4; ++i) words[i] = word(r, i);
    gl.BindBuffer(GL_ARRAY_BUFFER, o.buf);
    gl.BufferSubData(GL_ARRAY_BUFFER, 0, sizeof words, words);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    uint8_t col[4];
    colour(r, col);
    gl.UseProgram(o.prog);
    gl.Uniform4f(gl.GetUniformLocation(o.prog, "u"), col[0] / 255.0f, col[1] / 255.0f, col[2] / 255.0f, 1.0f);
    gl.UseProgram(0);
    if (o.list != 0) {
        gl.NewList(o.list, GL_COMPILE);
        gl.Color4ub(col[2], col[1], col[0], 255);
        gl.Rectf(-1, -1, 1, 1);
        gl.EndList();
    }
    gl.Flush();
}

// Reads round r back from every object in the current context.
void check_round(const e2e::context &c, const shared_objects &o, int r, const std::string &what) {
    const e2e::gl_api &gl = c.gl;
    // The texture through a framebuffer object of this context (those are not shared).
    GLuint fb = 0;
    gl.GenFramebuffers(1, &fb);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, o.tex, 0);
    uint8_t texels[64] = {};
    gl.ReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fb);
    for (int i = 0; i < 64; ++i) E2E_CHECK_EQ(texels[i], texel(r, i)) << what << " texel byte " << i;

    gl.BindBuffer(GL_ARRAY_BUFFER, o.buf);
    const void *mapped = gl.MapBufferRange(GL_ARRAY_BUFFER, 0, 16, GL_MAP_READ_BIT);
    E2E_CHECK(mapped != nullptr) << what;
    if (mapped != nullptr) {
        uint32_t words[4];
        memcpy(words, mapped, sizeof words);
        for (int i = 0; i < 4; ++i) E2E_CHECK_EQ(words[i], word(r, i)) << what << " buffer word " << i;
    }
    gl.UnmapBuffer(GL_ARRAY_BUFFER);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);

    // The program draws its uniform's colour over the window (this context's own vertex array).
    uint8_t col[4];
    colour(r, col);
    GLuint vao = 0, pos = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &pos);
    gl.BindBuffer(GL_ARRAY_BUFFER, pos);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    const GLint p = gl.GetAttribLocation(o.prog, "p");
    E2E_CHECK(p >= 0) << what;
    gl.VertexAttribPointer(GLuint(p), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(GLuint(p));
    gl.UseProgram(o.prog);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.UseProgram(0);
    gl.BindVertexArray(0);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteBuffers(1, &pos);
    E2E_CHECK_PIXEL(c, 3, 3, col[0], col[1], col[2], 255) << what << " program";

    if (o.list != 0) {
        gl.CallList(o.list);
        E2E_CHECK_PIXEL(c, 3, 3, col[2], col[1], col[0], 255) << what << " list";
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << what;
}

}  // namespace

// Two contexts of one group on the calling thread, each current in turn.
E2E_CASE(sharing_between_contexts_on_one_thread) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::es30}) {
        e2e::context a({.kind = k, .width = W, .height = W});
        E2E_REQUIRE(a.ok());
        const shared_objects o = make_objects(a, k);
        E2E_REQUIRE(o.prog != 0);
        e2e::context b({.kind = k, .width = W, .height = W, .share = a.rc(), .make_current = false});
        E2E_REQUIRE(b.ok());
        const std::string kn = e2e::kind_name(k);
        for (int r = 0; r < 4; ++r) {
            e2e::context &writer = r % 2 == 0 ? a : b, &reader = r % 2 == 0 ? b : a;
            E2E_CHECK(writer.make_current());
            write_round(writer, o, r);
            E2E_CHECK(reader.make_current());
            check_round(reader, o, r, kn + " round " + std::to_string(r));
        }
    }
}

// The second context of the group lives on a thread of its own; the threads take turns.
E2E_CASE(sharing_between_contexts_on_two_threads) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::es30}) {
        e2e::context a({.kind = k, .width = W, .height = W});
        E2E_REQUIRE(a.ok());
        const shared_objects o = make_objects(a, k);
        E2E_REQUIRE(o.prog != 0);
        const std::string kn = e2e::kind_name(k);
        write_round(a, o, 0);
        const HGLRC share = a.rc();
        e2e::run_thread([&] {
            e2e::context b({.kind = k, .width = W, .height = W, .share = share});
            if (!b.ok()) return;
            check_round(b, o, 0, kn + " second thread, round 0");
            write_round(b, o, 1);
        });
        E2E_CHECK(a.make_current());
        check_round(a, o, 1, kn + " first thread, round 1");
        write_round(a, o, 2);
        e2e::run_thread([&] {
            e2e::context b({.kind = k, .width = W, .height = W, .share = share});
            if (!b.ok()) return;
            check_round(b, o, 2, kn + " second thread, round 2");
        });
    }
}
