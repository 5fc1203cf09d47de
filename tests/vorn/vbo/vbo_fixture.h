// A context with the vertex-input module, its execute table and a recording draw function.
//
// The draw callback is a recorder in place of the state tracker's draw function: it keeps
// every call's records and decodes the positions and colours of the vertices each record
// draws. The fixture's state-change notice passes the vertex module's bits on as the state
// tracker's does.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "dispatch/dispatch_accessors.h"
#include "test_driver.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/vbo/vbo_context.h"

using vec4 = std::array<float, 4>;

struct draw_call {
    std::vector<vbo_draw_prim> prims;
    bool indexed = false;
    vbo_index_info ib{};
    uint8_t bounds_valid = 0;
    uint32_t min_index = 0, max_index = 0;
    gl_xfb_object *xfb = nullptr;
    uint32_t stream = 0;
    gl_buffer *indirect = nullptr;
    // Per record, the position and colour of each vertex it draws (non-indexed draws).
    std::vector<std::vector<vec4>> pos, color, normal;
};

// The GL entry of the calling thread's current table: GL(Vertex3f)(1, 2, 3).
#define GL(Name) dispatch_get_##Name(dispatch_current_table())

struct vbo_options {
    uint32_t api = API_OPENGL_COMPAT;
    uint32_t version = 0;        // 0: as settled
    bool stream_buffer = false;  // attach the 0xAABBCCDD buffer as the store
};

class vbo_context_fixture {
public:
    explicit vbo_context_fixture(const vbo_options &o = {});
    ~vbo_context_fixture();
    vbo_context_fixture(const vbo_context_fixture &) = delete;
    vbo_context_fixture &operator=(const vbo_context_fixture &) = delete;

    gl_context_record *ctx = nullptr;
    std::vector<draw_call> draws;
    std::string last_message;
    GLenum take_error();
    // A named buffer of the fake driver holding a copy of the bytes (one reference: the caller's).
    gl_buffer *new_buffer(GLuint name, const void *data, size_t size);
    void release(gl_buffer *b);
    vbo_immediate_state &exec() { return ctx->vbo_context->exec; }

private:
    gl_frame_buffer *fb_ = nullptr;  // referenced by the context only
};

class VboTest : public ::testing::Test {
protected:
    void SetUp() override { test_driver_reset(); }
};
