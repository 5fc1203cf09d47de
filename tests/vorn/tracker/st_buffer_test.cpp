// Buffer objects on Rastello: storage, rewrites, reads, clears, copies and range mappings.
#include <gtest/gtest.h>

#include <string.h>

#include "pipe/p_context.h"
#include "st_fixture.h"
#include "vorn/tracker/st_cb_bufferobjects.h"

namespace {

// Calls the driver hooks directly, so no GL entry point checks parameters or looks up names first.
// Each buffer made here starts with one reference, which the test hands back through release().
struct buffers : st_bound_context {
    gl_context_record *ctx = st->ctx;
    gl_buffer *make(GLuint name) { return ctx->driver.NewBufferObject(ctx, name); }
    // Null as long as the buffer has no storage: before the first BufferData and after one of size
    // 0 or one that failed.
    pipe_resource *resource(gl_buffer *b) { return st_tracker_buffer_of(b)->buffer; }
    std::vector<uint8_t> read(gl_buffer *b, GLintptr offset, GLsizeiptr size) {
        // The 0xEE fill makes bytes that the driver did not write stand out from the zeros and
        // patterns the tests expect.
        std::vector<uint8_t> out(static_cast<size_t>(size), 0xEE);
        ctx->driver.GetBufferSubData(ctx, offset, size, out.data(), b);
        return out;
    }
    // The reference is dropped through a by-value copy of the pointer, so the caller's own
    // variable is not reset and must not be used afterwards.
    void release(gl_buffer *b) { _vorn_buffer_object_set_ref(ctx, &b, nullptr); }
};

TEST(BufferObjects, StorageIsRewrittenOnlyWhileItsShapeStays) {
    buffers t;
    gl_buffer *b = t.make(3);
    EXPECT_EQ(b->usage, GLenum{GL_STATIC_DRAW});
    EXPECT_EQ(b->ref_count, 1);
    EXPECT_EQ(t.resource(b), nullptr);

    const uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8}, second[8] = {9, 9, 9, 9, 8, 8, 8, 8};
    ASSERT_TRUE(t.ctx->driver.BufferData(t.ctx, GL_ARRAY_BUFFER, 8, first, GL_STATIC_DRAW, 0, b));
    pipe_resource *r = t.resource(b);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bind, PIPE_BIND_VERTEX_BUFFER);
    EXPECT_EQ(r->width, 8u);
    EXPECT_EQ(t.read(b, 0, 8), std::vector<uint8_t>(first, first + 8));
    // Cleared so that the dirty bits checked further down can only come from the BufferData calls
    // after this point.
    t.st->dirty = 0;

    // The same size, usage and flags with new data: the same resource, new contents.
    ASSERT_TRUE(t.ctx->driver.BufferData(t.ctx, GL_ARRAY_BUFFER, 8, second, GL_STATIC_DRAW, 0, b));
    // Keeping the resource means that whatever already refers to it stays valid while the contents
    // change.
    EXPECT_EQ(t.resource(b), r);
    EXPECT_EQ(t.read(b, 0, 8), std::vector<uint8_t>(second, second + 8));
    // Only the usage changes: new storage, and the arrays and uniform buffers revalidate.
    ASSERT_TRUE(t.ctx->driver.BufferData(t.ctx, GL_ARRAY_BUFFER, 8, second, GL_DYNAMIC_DRAW, 0, b));
    EXPECT_NE(t.resource(b), nullptr);
    // New storage is recognised by its usage; a pointer comparison would prove little, as an
    // allocator may hand out the old address again.
    EXPECT_EQ(t.resource(b)->usage, PIPE_USAGE_DYNAMIC);
    // Compared with both bits together, since a mere nonzero test would pass with one of them
    // missing.
    EXPECT_EQ(t.st->dirty & (ST_NEW_VERTEX_ARRAYS | ST_NEW_UNIFORM_BUFFER), ST_NEW_VERTEX_ARRAYS | ST_NEW_UNIFORM_BUFFER);

    // Size 0 drops the storage and succeeds.
    ASSERT_TRUE(t.ctx->driver.BufferData(t.ctx, GL_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW, 0, b));
    EXPECT_EQ(t.resource(b), nullptr);
    EXPECT_EQ(b->size, 0);
    // Storage the pipe cannot hold fails with the size back at 0.
    EXPECT_FALSE(t.ctx->driver.BufferData(t.ctx, GL_ARRAY_BUFFER, GLsizeiptr{1} << 40, nullptr, GL_STATIC_DRAW, 0, b));
    // The request was 1 TiB, shifted as GLsizeiptr because a plain int cannot hold it. Were that
    // size kept, the buffer would claim a range with no storage behind it.
    EXPECT_EQ(b->size, 0);
    EXPECT_EQ(t.resource(b), nullptr);
    t.release(b);
}

TEST(BufferObjects, SubDataClearAndCopyReachThePipeBuffer) {
    buffers t;
    gl_buffer *a = t.make(1), *b = t.make(2);
    ASSERT_TRUE(t.ctx->driver.BufferData(t.ctx, GL_UNIFORM_BUFFER, 16, nullptr, GL_STREAM_DRAW, 0, a));
    ASSERT_TRUE(t.ctx->driver.BufferData(t.ctx, GL_COPY_WRITE_BUFFER, 16, nullptr, GL_STATIC_READ, 0, b));
    EXPECT_EQ(t.resource(a)->bind, PIPE_BIND_CONSTANT_BUFFER);
    EXPECT_EQ(t.resource(a)->usage, PIPE_USAGE_STREAM);
    // The usage hint picks the pipe usage: a stream draw hint gives stream, a static read hint
    // gives staging.
    EXPECT_EQ(t.resource(b)->usage, PIPE_USAGE_STAGING);

    const uint32_t pattern = 0xA1B2C3D4u;
    // A null value clears to zero. BufferData with null data left the contents undefined, so this
    // gives every byte a known start.
    t.ctx->driver.ClearBufferSubData(t.ctx, 0, 16, nullptr, 4, a);
    t.ctx->driver.ClearBufferSubData(t.ctx, 4, 8, &pattern, 4, a);
    const uint8_t middle[4] = {1, 2, 3, 4};
    // Bytes 6 to 9 straddle the two pattern copies at 4 and 8, replacing the second half of one
    // and the first half of the other. The expected array is built in the same order, with this
    // write last.
    t.ctx->driver.BufferSubData(t.ctx, 6, 4, middle, a);
    std::vector<uint8_t> want(16, 0);
    memcpy(&want[4], &pattern, 4);
    memcpy(&want[8], &pattern, 4);
    memcpy(&want[6], middle, 4);
    EXPECT_EQ(t.read(a, 0, 16), want);

    t.ctx->driver.ClearBufferSubData(t.ctx, 0, 16, nullptr, 4, b);
    // Reads bytes 4 to 9 of a and writes them to 10 to 15 of b, ending exactly at its size of 16.
    // Everything before byte 10 must stay zero.
    t.ctx->driver.CopyBufferSubData(t.ctx, a, b, 4, 10, 6);
    std::vector<uint8_t> copied(16, 0);
    memcpy(&copied[10], &want[4], 6);
    EXPECT_EQ(t.read(b, 0, 16), copied);
    t.release(a);
    t.release(b);
}

TEST(BufferObjects, MapFlagsFollowTheAccessBits) {
    struct row {
        GLbitfield access;
        int64_t offset, length;
        uint32_t usage;
    };
    // The buffer is 64 bytes in each row. Invalidating the range 0 to 64 covers it all and becomes
    // a whole discard, while 8 to 24 discards only the range. The invalidate-buffer bit wins over
    // the range bit even for a partial mapping.
    const row rows[] = {
        {GL_MAP_READ_BIT, 0, 64, PIPE_MAP_READ},
        {GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT, 0, 64, PIPE_MAP_WRITE | PIPE_MAP_DISCARD_WHOLE_RESOURCE},
        {GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT, 8, 16, PIPE_MAP_WRITE | PIPE_MAP_DISCARD_RANGE},
        {GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_INVALIDATE_RANGE_BIT, 8, 16,
         PIPE_MAP_WRITE | PIPE_MAP_DISCARD_WHOLE_RESOURCE},
        {GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT, 0, 8,
         PIPE_MAP_WRITE | PIPE_MAP_FLUSH_EXPLICIT | PIPE_MAP_UNSYNCHRONIZED},
        {GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT, 0, 8,
         PIPE_MAP_READ | PIPE_MAP_PERSISTENT | PIPE_MAP_DONTBLOCK | PIPE_MAP_COHERENT},
    };
    for (const row &r : rows)
        EXPECT_EQ(st_buffer_map_usage(r.access, r.offset, r.length, 64), r.usage) << r.access << " " << r.offset;

    struct bind_row {
        GLenum target;
        uint32_t bind;
    };
    for (const bind_row &r : {bind_row{GL_ELEMENT_ARRAY_BUFFER, PIPE_BIND_INDEX_BUFFER},
                              bind_row{GL_PIXEL_PACK_BUFFER, PIPE_BIND_RENDER_TARGET | PIPE_BIND_SAMPLER_VIEW},
                              bind_row{GL_TEXTURE_BUFFER, PIPE_BIND_SAMPLER_VIEW},
                              bind_row{GL_TRANSFORM_FEEDBACK_BUFFER, PIPE_BIND_STREAM_OUTPUT},
                              bind_row{GL_DRAW_INDIRECT_BUFFER, PIPE_BIND_COMMAND_ARGS}, bind_row{GL_COPY_READ_BUFFER, 0}})
        EXPECT_EQ(st_buffer_bind_flags(r.target), r.bind) << r.target;
    // The unpack target overrides the stream hint, which gave stream usage for a uniform buffer
    // above. With the last argument true the storage flags decide instead: client storage gives
    // staging, no flags the default.
    EXPECT_EQ(st_buffer_usage_class(GL_PIXEL_UNPACK_BUFFER, GL_STREAM_DRAW, 0, false), uint32_t{PIPE_USAGE_STAGING});
    EXPECT_EQ(st_buffer_usage_class(GL_ARRAY_BUFFER, GL_DYNAMIC_READ, GL_CLIENT_STORAGE_BIT, true),
              uint32_t{PIPE_USAGE_STAGING});
    EXPECT_EQ(st_buffer_usage_class(GL_ARRAY_BUFFER, GL_DYNAMIC_READ, 0, true), uint32_t{PIPE_USAGE_DEFAULT});
}

TEST(BufferObjects, MappedRangesWriteThroughAndUnmapClearsTheSlot) {
    buffers t;
    gl_buffer *b = t.make(4);
    ASSERT_TRUE(t.ctx->driver.BufferData(t.ctx, GL_ARRAY_BUFFER, 32, nullptr, GL_STATIC_DRAW, 0, b));
    auto *p = static_cast<uint8_t *>(t.ctx->driver.MapBufferRange(
        t.ctx, 8, 16, GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT, b, VORN_MAP_USER));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(b->mappings[VORN_MAP_USER].offset, 8);
    EXPECT_EQ(b->mappings[VORN_MAP_USER].length, 16);
    // p already points at byte 8 of the buffer, so this fills bytes 8 to 23, the whole mapping.
    memset(p, 0x5A, 16);
    // The flush offset counts from the start of the mapping: 4 here is byte 12 of the buffer. All
    // 16 written bytes are expected in the read below, not just the four flushed.
    t.ctx->driver.FlushMappedBufferRange(t.ctx, 4, 4, b, VORN_MAP_USER);
    EXPECT_TRUE(t.ctx->driver.UnmapBuffer(t.ctx, b, VORN_MAP_USER));
    EXPECT_EQ(b->mappings[VORN_MAP_USER].pointer, nullptr);
    EXPECT_EQ(b->mappings[VORN_MAP_USER].access, 0u);
    EXPECT_EQ(t.read(b, 8, 16), std::vector<uint8_t>(16, 0x5A));

    // A buffer without storage cannot be mapped; one deleted while mapped is unmapped first.
    gl_buffer *empty = t.make(5);
    EXPECT_EQ(t.ctx->driver.MapBufferRange(t.ctx, 0, 4, GL_MAP_READ_BIT, empty, VORN_MAP_USER), nullptr);
    // This mapping sits in the internal slot, so deleting the buffer must release that slot as
    // well as the user's.
    EXPECT_NE(t.ctx->driver.MapBufferRange(t.ctx, 0, 32, GL_MAP_READ_BIT, b, VORN_MAP_INTERNAL), nullptr);
    t.release(b);
    t.release(empty);
}

}  // namespace
