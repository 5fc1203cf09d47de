// Buffer objects through their data calls and the multi-bind calls: immutable storage,
// mapped ranges with explicit flushes, sub-data, clears, copies and read-back, and uniform
// blocks and textures bound in runs. Expected bytes and pixels follow from the GL rules.
#include <string.h>

#include <vector>

#include "e2e.h"

// One 64-byte source with immutable dynamic storage, written through a mapped range with
// an explicit flush, then copied, cleared and read back from a second buffer. A sub-data
// write while the range is mapped is refused (no persistent mapping); overlapping copies
// within one buffer are refused, adjacent ones are not.
E2E_CASE(buffer_storage_maps_copies_clears_and_reads_back) {
    e2e::context c({.kind = e2e::kind::core33, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint b[2] = {};
    gl.GenBuffers(2, b);
    gl.BindBuffer(GL_COPY_READ_BUFFER, b[0]);
    std::vector<uint8_t> src(64);
    for (int i = 0; i < 64; ++i) src[i] = uint8_t(i);
    gl.BufferStorage(GL_COPY_READ_BUFFER, 64, src.data(), GL_MAP_WRITE_BIT | GL_MAP_READ_BIT | GL_DYNAMIC_STORAGE_BIT);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    auto *p = static_cast<uint8_t *>(
        gl.MapBufferRange(GL_COPY_READ_BUFFER, 16, 16, GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT));
    E2E_REQUIRE(p != nullptr);
    for (int i = 0; i < 16; ++i) p[i] = src[16 + i] = uint8_t(200 + i);
    gl.FlushMappedBufferRange(GL_COPY_READ_BUFFER, 0, 16);  // relative to the mapped range
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    const uint8_t nine[4] = {9, 9, 9, 9};
    gl.BufferSubData(GL_COPY_READ_BUFFER, 0, 4, nine);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    E2E_CHECK(gl.UnmapBuffer(GL_COPY_READ_BUFFER));
    gl.BufferSubData(GL_COPY_READ_BUFFER, 0, 4, nine);
    memcpy(src.data(), nine, 4);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

    // Destination: 0x01020304 in every word, bytes 20..35 from source bytes 8..23, bytes
    // 60..63 cleared to 9 as GL_R8.
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, b[1]);
    gl.BufferData(GL_COPY_WRITE_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    const uint32_t word = 0x01020304;
    gl.ClearBufferData(GL_COPY_WRITE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &word);
    gl.CopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 8, 20, 16);
    gl.ClearBufferSubData(GL_COPY_WRITE_BUFFER, GL_R8, 60, 4, GL_RED, GL_UNSIGNED_BYTE, nine);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    std::vector<uint8_t> want(64);
    for (int i = 0; i < 64; i += 4) memcpy(&want[i], &word, 4);
    memcpy(&want[20], &src[8], 16);
    memset(&want[60], 9, 4);
    std::vector<uint8_t> out(64);
    gl.GetBufferSubData(GL_COPY_WRITE_BUFFER, 0, 64, out.data());
    for (int i = 0; i < 64; ++i) E2E_CHECK_EQ(+out[i], +want[i]) << "byte " << i;

    gl.CopyBufferSubData(GL_COPY_WRITE_BUFFER, GL_COPY_WRITE_BUFFER, 0, 4, 8);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
    gl.CopyBufferSubData(GL_COPY_WRITE_BUFFER, GL_COPY_WRITE_BUFFER, 0, 8, 8);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.GetBufferSubData(GL_COPY_WRITE_BUFFER, 8, 8, out.data());
    E2E_CHECK(memcmp(out.data(), want.data(), 8) == 0);
    gl.DeleteBuffers(2, b);
}

// glBindBuffersRange binds uniform blocks 3 to 5 in one call (entry 1 unbinds), and
// glBindTextures binds textures to units 2 and 3; glBindTextureUnit(3, 0) unbinds unit 3,
// whose sampler then reads the incomplete default texture as (0, 0, 0, 1).
// Colour = a + b + 0.5 t0 + 0.25 t1 with a = (0.25, 0, 0, 0), b = (0, 0.5, 0, 0) and both
// textures (0, 0, 1, 1): (0.25, 0.5, 0.75, 0.75), then (0.25, 0.5, 0.5, 0.75).
E2E_CASE(multi_bind_sets_runs_of_uniform_blocks_and_texture_units) {
    e2e::context c({.kind = e2e::kind::core33, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *vs = "#version 330\nlayout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
    const char *fs = "#version 330\nlayout(std140) uniform A { vec4 a; };\nlayout(std140) uniform B { vec4 b; };\n"
                     "uniform sampler2D t0; uniform sampler2D t1;\nout vec4 o;\n"
                     "void main() { o = a + b + texture(t0, vec2(0.5)) * 0.5 + texture(t1, vec2(0.5)) * 0.25; }\n";
    const GLuint prog = c.program(vs, fs);
    E2E_REQUIRE(prog != 0);
    GLint align = 0;
    gl.GetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    E2E_REQUIRE(align > 0 && align <= 256);
    std::vector<float> data(128, 0.0f);
    data[0] = 0.25f;    // A.a at byte 0
    data[65] = 0.5f;    // B.b.y at byte 256
    GLuint ubo = 0;
    gl.GenBuffers(1, &ubo);
    gl.BindBuffer(GL_UNIFORM_BUFFER, ubo);
    gl.BufferData(GL_UNIFORM_BUFFER, 512, data.data(), GL_STATIC_DRAW);
    gl.UniformBlockBinding(prog, gl.GetUniformBlockIndex(prog, "A"), 3);
    gl.UniformBlockBinding(prog, gl.GetUniformBlockIndex(prog, "B"), 5);
    const GLuint buffers[3] = {ubo, 0, ubo};
    const GLintptr offsets[3] = {0, 0, 256};
    const GLsizeiptr sizes[3] = {16, 16, 16};
    gl.BindBuffersRange(GL_UNIFORM_BUFFER, 3, 3, buffers, offsets, sizes);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    GLuint tex[2] = {};
    gl.GenTextures(2, tex);
    const uint8_t blue[4] = {0, 0, 255, 255};
    for (GLuint t : tex) {
        gl.BindTexture(GL_TEXTURE_2D, t);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, blue);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.BindTextures(2, 2, tex);
    gl.UseProgram(prog);
    gl.Uniform1i(gl.GetUniformLocation(prog, "t0"), 2);
    gl.Uniform1i(gl.GetUniformLocation(prog, "t1"), 3);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    const e2e::window_quad quad(gl, 0);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    E2E_CHECK_PIXEL_NEAR(c, 4, 4, 64, 128, 191, 191, 1);
    gl.BindTextureUnit(3, 0);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    E2E_CHECK_PIXEL_NEAR(c, 4, 4, 64, 128, 128, 191, 1);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.UseProgram(0);
    gl.DeleteTextures(2, tex);
    gl.DeleteBuffers(1, &ubo);
    gl.DeleteProgram(prog);
}
