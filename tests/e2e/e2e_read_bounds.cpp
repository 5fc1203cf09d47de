// The bufSize of glReadnPixelsARB and of the glGetnPixelMap*vARB queries: a negative size is
// refused for any rectangle, an empty one too, and with a pack buffer bound; what is refused
// writes nothing.
#include <stdint.h>
#include <string.h>

#include "e2e.h"

E2E_CASE(readn_pixels_refuses_a_negative_buffer_size_in_every_path) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(gl.ReadnPixelsARB != nullptr);
    gl.ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    GLuint pbo = 0;
    gl.GenBuffers(1, &pbo);
    struct read_case {
        GLsizei width, height;
        bool pack_buffer;
        GLsizei buf_size;
        GLenum error;
    };
    // With a pack buffer the size of client memory is not used: only its sign counts.
    const read_case cases[] = {
        {1, 1, false, -1, GL_INVALID_OPERATION},
        {0, 1, false, -1, GL_INVALID_OPERATION},
        {1, 0, false, -1, GL_INVALID_OPERATION},
        {0, 0, false, -2147483647 - 1, GL_INVALID_OPERATION},
        {1, 1, true, -1, GL_INVALID_OPERATION},
        {0, 0, true, -4, GL_INVALID_OPERATION},
        {0, 0, false, 0, GL_NO_ERROR},
        {1, 1, false, 3, GL_INVALID_OPERATION},
        {1, 1, false, 4, GL_NO_ERROR},
        {1, 1, true, 0, GL_NO_ERROR},
    };
    for (const read_case &k : cases) {
        uint8_t client[4] = {9, 9, 9, 9};
        const uint8_t marker[4] = {9, 9, 9, 9};
        if (k.pack_buffer) {
            gl.BindBuffer(GL_PIXEL_PACK_BUFFER, pbo);
            gl.BufferData(GL_PIXEL_PACK_BUFFER, 4, marker, GL_STREAM_READ);
        }
        gl.ReadnPixelsARB(2, 2, k.width, k.height, GL_RGBA, GL_UNSIGNED_BYTE, k.buf_size,
                          k.pack_buffer ? nullptr : client);
        E2E_CHECK_GL_ERROR(c, k.error) << k.width << "x" << k.height << " bufSize " << k.buf_size
                                       << (k.pack_buffer ? " pack buffer" : "");
        if (k.pack_buffer) {
            gl.GetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, 4, client);
            gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        }
        const bool read = k.error == GL_NO_ERROR && k.width > 0 && k.height > 0;
        const uint8_t red[4] = {255, 0, 0, 255};
        E2E_CHECK(memcmp(client, read ? red : marker, 4) == 0)
            << k.width << "x" << k.height << " bufSize " << k.buf_size << (k.pack_buffer ? " pack buffer" : "");
    }
    gl.DeleteBuffers(1, &pbo);
}

// A map of two entries is 8 bytes of floats: client memory needs a bufSize of 8, a pack buffer
// is measured by its own size instead, and a negative bufSize is refused in both.
E2E_CASE(getn_pixel_map_refuses_a_negative_buffer_size_in_every_path) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(gl.GetnPixelMapfvARB != nullptr);
    const GLfloat map[2] = {0.25f, 0.75f};
    gl.PixelMapfv(GL_PIXEL_MAP_A_TO_A, 2, map);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    GLuint pbo = 0;
    gl.GenBuffers(1, &pbo);
    struct map_case {
        bool pack_buffer;
        GLsizei buf_size;
        GLenum error;
    };
    const map_case cases[] = {
        {false, -1, GL_INVALID_OPERATION}, {false, -2147483647 - 1, GL_INVALID_OPERATION},
        {false, 7, GL_INVALID_OPERATION},  {false, 8, GL_NO_ERROR},
        {true, -1, GL_INVALID_OPERATION},  {true, -2147483647 - 1, GL_INVALID_OPERATION},
        {true, 0, GL_NO_ERROR},
    };
    for (const map_case &k : cases) {
        const GLfloat marker[2] = {-1.0f, -1.0f};
        GLfloat got[2] = {-1.0f, -1.0f};
        if (k.pack_buffer) {
            gl.BindBuffer(GL_PIXEL_PACK_BUFFER, pbo);
            gl.BufferData(GL_PIXEL_PACK_BUFFER, sizeof marker, marker, GL_STREAM_READ);
        }
        gl.GetnPixelMapfvARB(GL_PIXEL_MAP_A_TO_A, k.buf_size, k.pack_buffer ? nullptr : got);
        E2E_CHECK_GL_ERROR(c, k.error) << "bufSize " << k.buf_size << (k.pack_buffer ? " pack buffer" : "");
        if (k.pack_buffer) {
            gl.GetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, sizeof got, got);
            gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        }
        const GLfloat *want = k.error == GL_NO_ERROR ? map : marker;
        E2E_CHECK(got[0] == want[0] && got[1] == want[1])
            << "bufSize " << k.buf_size << (k.pack_buffer ? " pack buffer" : "") << ": " << got[0] << " " << got[1];
    }
    gl.DeleteBuffers(1, &pbo);
}
