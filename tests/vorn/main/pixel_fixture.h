// Pixel-store records and heap-backed pixel buffers for the pixel tests.
#pragma once
#include <stdlib.h>

#include "test_driver.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/shared.h"

// The initial pack, unpack and default records: alignment 4 (1 for the default record), no
// skips, the null buffer bound.
inline void pixel_store_defaults(gl_context_record *ctx) {
    gl_pixel_packing *records[3] = {&ctx->pack, &ctx->unpack, &ctx->default_packing};
    for (gl_pixel_packing *p : records) {
        gl_buffer *held = p->buffer_obj;
        *p = gl_pixel_packing{};
        p->alignment = p == &ctx->default_packing ? 1 : 4;
        p->buffer_obj = held;
        _vorn_buffer_object_set_ref(ctx, &p->buffer_obj, ctx->shared->null_buffer_obj);
    }
}

// A named buffer of the test driver whose storage is zero-filled heap memory.
struct test_buffer {
    gl_context_record *ctx;
    gl_buffer *b;
    test_buffer(gl_context_record *c, int64_t size, GLuint name = 7) : ctx(c) {
        b = ctx->driver.NewBufferObject(ctx, name);
        b->size = size;
        b->data = calloc(1, static_cast<size_t>(size > 0 ? size : 1));
    }
    ~test_buffer() {
        for (gl_pixel_packing *p : {&ctx->pack, &ctx->unpack, &ctx->default_packing})
            if (p->buffer_obj == b) unbind(p);
        gl_buffer *own = b;
        _vorn_buffer_object_set_ref(ctx, &own, nullptr);
    }
    // Binds the buffer to the record; unbind() puts the null buffer back.
    void bind(gl_pixel_packing *p) { _vorn_buffer_object_set_ref(ctx, &p->buffer_obj, b); }
    void unbind(gl_pixel_packing *p) { _vorn_buffer_object_set_ref(ctx, &p->buffer_obj, ctx->shared->null_buffer_obj); }
    test_buffer(const test_buffer &) = delete;
    test_buffer &operator=(const test_buffer &) = delete;
};
