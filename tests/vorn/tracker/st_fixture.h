// A tracker context made through the entry table on Rastello over the in-memory display
// target, drawing into a fake drawable whose textures the test can read back.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "pipe/display/display_memory.h"
#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/rastello/rastello_driver.h"
#include "vorn/main/context.h"
#include "vorn/tracker/st_api.h"
#include "vorn/tracker/st_context.h"

// A drawable with textures per attachment kind, re-made when its size changes.
struct test_drawable {
    st_drawable base{};
    st_buffer_config config{};
    pipe_driver *driver = nullptr;
    uint32_t width = 0, height = 0;
    uint32_t made_width = 0, made_height = 0;
    pipe_resource *textures[ST_ATTACHMENT_COUNT] = {};
    uint32_t fetches = 0;
    uint32_t shows[ST_ATTACHMENT_COUNT] = {};
    int32_t bump_stamp_on_fetch = 0;  // the stamp moves during this many fetches

    test_drawable(pipe_driver *d, uint32_t mask, pipe_format color, pipe_format depth, uint32_t w, uint32_t h);
    ~test_drawable();
    void resize(uint32_t w, uint32_t h) {
        width = w;
        height = h;
        ++base.stamp;
    }
    // Reads pixel (x, y), y counted from the bottom as GL does, of one attachment's texture.
    uint32_t pixel(st_attachment_kind kind, uint32_t x, uint32_t y, pipe_context *pipe);
};

struct st_fixture {
    display_memory_ops *ops = display_memory_create();
    pipe_driver *driver = rastello_create_driver(&ops->base);
    st_host host{};
    std::vector<st_context_public *> contexts;

    st_fixture();
    ~st_fixture();
    st_context_request request(int32_t profile = ST_PROFILE_DEFAULT, bool double_buffer = true);
    // A context made through the entry table; fails the test when none comes back.
    st_context_public *make(const st_context_request &req, st_context_public *shared = nullptr);
    void destroy(st_context_public *ctx);
    static st_tracker_context *st(st_context_public *p) { return reinterpret_cast<st_tracker_context *>(p); }
};

// A context bound to a fresh 16 x 16 double-buffered window whose depth-stencil format the
// test picks (the context's visual follows it), validated once.
struct st_bound_context {
    st_fixture f;
    st_context_public *c;
    test_drawable d;
    st_tracker_context *st;
    explicit st_bound_context(pipe_format zs = PIPE_FORMAT_Z24_UNORM_S8_UINT, uint32_t size = 16);
};
