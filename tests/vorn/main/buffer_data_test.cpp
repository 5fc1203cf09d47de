// Buffer contents: data and storage rules, sub-data ranges, mappings and flushes, copies,
// clears, parameter queries and invalidation.
#include <stdint.h>
#include <string.h>

#include "texture_fixture.h"
#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_data.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/shared.h"

namespace {

// Each test gets a context and a bound buffer from make_bound, drives the GL entry points, then
// reads the outcome twice: from the buffer's own fields through bound() and from the error state
// through fault(). Because fault() clears what it reads, a check that skips it leaves its error
// for the next check to trip over.
class BufferDataTest : public TextureStateTest {
protected:
    // A compatibility context with every extension and one buffer bound to GL_ARRAY_BUFFER.
    GLuint make_bound(uint32_t api = API_OPENGL_COMPAT, uint32_t version = 0) {
        // The context has to be made first, since the version flags and the buffer calls below
        // work on ctx. Tests call this helper again for each table row, so that a row gets a newly
        // generated buffer and no size, mapping or immutability from the row before.
        make(api, version);
        test_enable_version_flags(ctx);
        GLuint name = 0;
        _vorn_GenBuffers(1, &name);
        _vorn_BindBuffer(GL_ARRAY_BUFFER, name);
        return name;
    }
    // Reads the binding point on each call, so it follows later binds and does not remember the
    // buffer that make_bound returned.
    gl_buffer *bound() { return ctx->array.array_buffer; }
    // The pending error and the last message, cleared.
    std::pair<GLenum, std::string> fault() {
        // The error is read first because it decides whether the message counts. After a
        // successful call the message is replaced by an empty string, so text left by an earlier
        // failure cannot spoil a comparison with kNone.
        const GLenum e = error();
        std::string m = e != GL_NO_ERROR ? last_message() : std::string();
        return {e, m};
    }
};

using fault_t = std::pair<GLenum, std::string>;
// What fault() returns after a successful call, which lets accepted and refused table rows share
// one EXPECT_EQ.
const fault_t kNone{GL_NO_ERROR, ""};

TEST_F(BufferDataTest, DataSpecificationFollowsSizeUsageAndImmutability) {
    // The usage rows show how the accepted set grows with the API. GL_STREAM_DRAW is refused on ES
    // 1.1 but taken on ES 2.0, and GL_STATIC_READ is refused on ES 2.0 but taken on ES 3.0. A size
    // of 0 is legal here, unlike in glBufferStorage.
    const struct {
        uint32_t api, version;
        GLsizeiptr size;
        GLenum usage;
        fault_t expected;
    } cases[] = {
        // A negative size is reported before the usage is looked at.
        {API_OPENGL_COMPAT, 0, -1, 0x88E3, {GL_INVALID_VALUE, "glBufferData(size < 0)"}},
        {API_OPENGL_COMPAT, 0, 16, 0x88E3, {GL_INVALID_ENUM, "glBufferData(invalid usage: 0x88e3)"}},
        {API_OPENGL_COMPAT, 0, 0, GL_STATIC_DRAW, kNone},
        {API_OPENGLES, 11, 16, GL_STREAM_DRAW, {GL_INVALID_ENUM, "glBufferData(invalid usage: GL_STREAM_DRAW)"}},
        {API_OPENGLES2, 20, 16, GL_STATIC_READ, {GL_INVALID_ENUM, "glBufferData(invalid usage: GL_STATIC_READ)"}},
        {API_OPENGLES2, 30, 16, GL_STATIC_READ, kNone},
        {API_OPENGLES2, 20, 16, GL_STREAM_DRAW, kNone},
    };
    for (const auto &c : cases) {
        make_bound(c.api, c.version);
        _vorn_BufferData(GL_ARRAY_BUFFER, c.size, nullptr, c.usage);
        EXPECT_EQ(fault(), c.expected) << "api " << c.api << " usage " << std::hex << c.usage;
        // The fields are compared only for accepted rows. For a refused row the test pins the
        // error and its message, not what the buffer holds afterwards.
        if (c.expected.first == GL_NO_ERROR) {
            EXPECT_EQ(bound()->size, c.size);
            EXPECT_EQ(bound()->usage, c.usage);
            // The same flags are expected for each accepted row: with glBufferData they depend
            // neither on the usage nor on the API.
            EXPECT_EQ(bound()->storage_flags, static_cast<GLbitfield>(0x103));
        }
    }
    make_bound();
    // The arguments of the next call are valid, so the error can only come from the driver's
    // allocation. The buffer must then report size 0 and not the 64 bytes asked for, or later
    // range checks would accept offsets into storage that does not exist.
    test_driver.fail_buffer_data = true;
    _vorn_BufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    EXPECT_EQ(fault(), fault_t(GL_OUT_OF_MEMORY, "glBufferData"));
    EXPECT_EQ(bound()->size, 0);
    // Nothing bound: the target's own fault.
    _vorn_BindBuffer(GL_ARRAY_BUFFER, 0);
    _vorn_BufferData(GL_ARRAY_BUFFER, 4, nullptr, GL_STATIC_DRAW);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glBufferData(no buffer bound)"));
    // A target that is no buffer target gives GL_INVALID_ENUM, while a proper target with nothing
    // bound, as just above, gives GL_INVALID_OPERATION.
    _vorn_BufferData(GL_TEXTURE_2D, 4, nullptr, GL_STATIC_DRAW);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_ENUM, "glBufferData(target)"));
}

TEST_F(BufferDataTest, ImmutableStorageChecksFlagsAndStaysImmutable) {
    // The flag rows form a chain: persistent needs read or write, and coherent needs persistent.
    // The accepted row has to stay last, because the checks after the loop work on the immutable
    // buffer it leaves bound.
    const struct {
        GLsizeiptr size;
        GLbitfield flags;
        fault_t expected;
    } cases[] = {
        {0, GL_MAP_READ_BIT, {GL_INVALID_VALUE, "glBufferStorage(size <= 0)"}},
        {16, 0x400, {GL_INVALID_VALUE, "glBufferStorage(invalid flag bits set)"}},
        {16, GL_MAP_PERSISTENT_BIT, {GL_INVALID_VALUE, "glBufferStorage(PERSISTENT and flags!=READ/WRITE)"}},
        {16, GL_MAP_READ_BIT | GL_MAP_COHERENT_BIT, {GL_INVALID_VALUE, "glBufferStorage(COHERENT and flags!=PERSISTENT)"}},
        {16, GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT, kNone},
    };
    for (const auto &c : cases) {
        make_bound();
        _vorn_BufferStorage(GL_ARRAY_BUFFER, c.size, nullptr, c.flags);
        EXPECT_EQ(fault(), c.expected) << std::hex << c.flags;
        // A call refused for its arguments must leave the buffer mutable, so that it can still be
        // given storage.
        EXPECT_EQ(bound()->immutable, c.expected.first == GL_NO_ERROR);
    }
    // Immutable now: storage and data are refused, sub-data needs dynamic storage.
    _vorn_BufferStorage(GL_ARRAY_BUFFER, 16, nullptr, GL_MAP_WRITE_BIT);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glBufferStorage(immutable)"));
    _vorn_BufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glBufferData(immutable)"));
    const uint32_t word = 7;
    // Bytes 0 to 3 fit in the 16-byte buffer, so the range is not at fault. The accepted row asked
    // for write, persistent and coherent access but not GL_DYNAMIC_STORAGE_BIT, and without that
    // bit the contents cannot be changed by sub-data calls.
    _vorn_BufferSubData(GL_ARRAY_BUFFER, 0, 4, &word);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glBufferSubData"));
    // A failed storage call still uses the buffer up.
    make_bound();
    test_driver.fail_buffer_data = true;
    _vorn_BufferStorage(GL_ARRAY_BUFFER, 16, nullptr, GL_DYNAMIC_STORAGE_BIT);
    EXPECT_EQ(fault(), fault_t(GL_OUT_OF_MEMORY, "glBufferStorage"));
    // This differs from the argument faults in the table, which leave the buffer mutable. After a
    // driver failure a caller cannot try again on the same buffer, since an immutable buffer
    // refuses both glBufferStorage and glBufferData.
    EXPECT_TRUE(bound()->immutable);
}

TEST_F(BufferDataTest, SubDataWritesReadBackAndRangesCannotWrap) {
    make_bound();
    const uint8_t init[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    _vorn_BufferData(GL_ARRAY_BUFFER, 8, init, GL_STATIC_DRAW);
    const uint8_t patch[3] = {0xA, 0xB, 0xC};
    // Three bytes from offset 2 replace the values 3, 4 and 5. The read below covers the whole
    // buffer, so it would also show a write that spilled over to either side.
    _vorn_BufferSubData(GL_ARRAY_BUFFER, 2, 3, patch);
    uint8_t back[8] = {};
    _vorn_GetBufferSubData(GL_ARRAY_BUFFER, 0, 8, back);
    const uint8_t want[8] = {1, 2, 0xA, 0xB, 0xC, 6, 7, 8};
    EXPECT_EQ(memcmp(back, want, 8), 0);
    EXPECT_EQ(fault(), kNone);
    EXPECT_TRUE(bound()->written);
    // Size 0 writes nothing and does not reach the driver.
    const int calls = test_driver.buffer_sub_data_calls;
    // Offset 8 is the end of the 8-byte buffer, and 8 + 0 does not pass it, so the range is legal
    // although no byte lies there. The call counter shows that the driver is left out.
    _vorn_BufferSubData(GL_ARRAY_BUFFER, 8, 0, patch);
    EXPECT_EQ(test_driver.buffer_sub_data_calls, calls);
    // In the plain range row 6 + 3 = 9 ends one byte past the buffer. In the last two rows the sum
    // does not fit in a signed 64-bit integer, so the messages print offset and size separately
    // and the check must not rely on adding them.
    const struct {
        GLintptr offset;
        GLsizeiptr size;
        fault_t expected;
    } cases[] = {
        {0, -1, {GL_INVALID_VALUE, "glBufferSubData(size < 0)"}},
        {-1, 1, {GL_INVALID_VALUE, "glBufferSubData(offset < 0)"}},
        {6, 3, {GL_INVALID_VALUE, "glBufferSubData(offset 6 + size 3 > buffer size 8)"}},
        // offset + size would wrap to a small number; the range is refused, not written.
        {4, INT64_MAX, {GL_INVALID_VALUE, "glBufferSubData(offset 4 + size 9223372036854775807 > buffer size 8)"}},
        {INT64_MAX, 2, {GL_INVALID_VALUE, "glBufferSubData(offset 9223372036854775807 + size 2 > buffer size 8)"}},
    };
    for (const auto &c : cases) {
        _vorn_BufferSubData(GL_ARRAY_BUFFER, c.offset, c.size, patch);
        EXPECT_EQ(fault(), c.expected);
    }
    // Reads need the same protection against wrapping as writes: back holds only 8 bytes, and a
    // read that went ahead would run far over it.
    _vorn_GetBufferSubData(GL_ARRAY_BUFFER, 4, INT64_MAX, back);
    EXPECT_EQ(fault().first, static_cast<GLenum>(GL_INVALID_VALUE));
    // A mapped buffer takes neither writes nor reads, unless the mapping is persistent.
    ASSERT_NE(_vorn_MapBufferRange(GL_ARRAY_BUFFER, 0, 4, GL_MAP_READ_BIT), nullptr);
    // Bytes 4 and 5 lie outside the mapped bytes 0 to 3, yet the write is refused. For sub-data
    // calls the rule concerns the buffer as a whole, not the overlap with the mapping.
    _vorn_BufferSubData(GL_ARRAY_BUFFER, 4, 2, patch);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glBufferSubData(buffer is mapped without persistent bit)"));
    _vorn_GetBufferSubData(GL_ARRAY_BUFFER, 0, 2, back);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glGetBufferSubData(buffer is mapped without persistent bit)"));
    // Data specification unmaps first.
    _vorn_BufferData(GL_ARRAY_BUFFER, 4, nullptr, GL_DYNAMIC_DRAW);
    // The read mapping made above was still in place when the data was specified again, as no
    // unmap call comes between. Its pointer must not be used after this point.
    EXPECT_FALSE(vorn_buffer_is_mapped(bound()));
    // Named forms report the name that has no buffer.
    _vorn_NamedBufferSubData(4242, 0, 1, patch);
    // Named calls look the buffer up by name and ignore the binding, so the fault is about the
    // name even though a usable buffer is bound to GL_ARRAY_BUFFER.
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glNamedBufferSubData(non-existent buffer object 4242)"));
}

TEST_F(BufferDataTest, MapRangeChecksAccessInOrder) {
    const GLuint name = make_bound();
    _vorn_BufferData(GL_ARRAY_BUFFER, 256, nullptr, GL_STATIC_DRAW);
    // Each row must fail, which also keeps the buffer unmapped for the next row. A negative length
    // is GL_INVALID_VALUE, but a length of 0 is GL_INVALID_OPERATION. The range row ends at 200 +
    // 57 = 257, one byte past the 256. Persistent access is refused because storage from
    // glBufferData does not allow it.
    const struct {
        GLintptr offset;
        GLsizeiptr length;
        GLbitfield access;
        fault_t expected;
    } cases[] = {
        {-1, 4, GL_MAP_READ_BIT, {GL_INVALID_VALUE, "glMapBufferRange(offset -1 < 0)"}},
        {0, -4, GL_MAP_READ_BIT, {GL_INVALID_VALUE, "glMapBufferRange(length -4 < 0)"}},
        {0, 0, GL_MAP_READ_BIT, {GL_INVALID_OPERATION, "glMapBufferRange(length = 0)"}},
        {0, 4, 0x100, {GL_INVALID_VALUE, "glMapBufferRange(access has undefined bits set)"}},
        {0, 4, GL_MAP_INVALIDATE_RANGE_BIT, {GL_INVALID_OPERATION, "glMapBufferRange(access indicates neither read or write)"}},
        {0, 4, GL_MAP_READ_BIT | GL_MAP_INVALIDATE_BUFFER_BIT,
         {GL_INVALID_OPERATION, "glMapBufferRange(read access with disallowed bits)"}},
        {0, 4, GL_MAP_READ_BIT | GL_MAP_FLUSH_EXPLICIT_BIT,
         {GL_INVALID_OPERATION, "glMapBufferRange(access has flush explicit without write)"}},
        {0, 4, GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT,
         {GL_INVALID_OPERATION, "glMapBufferRange(buffer does not allow persistent access)"}},
        {200, 57, GL_MAP_READ_BIT, {GL_INVALID_VALUE, "glMapBufferRange(offset 200 + length 57 > buffer_size 256)"}},
        {8, INT64_MAX, GL_MAP_READ_BIT,
         {GL_INVALID_VALUE, "glMapBufferRange(offset 8 + length 9223372036854775807 > buffer_size 256)"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(_vorn_MapBufferRange(GL_ARRAY_BUFFER, c.offset, c.length, c.access), nullptr);
        EXPECT_EQ(fault(), c.expected) << std::hex << c.access;
    }
    // Mapping by name and mapping through the target reach the same buffer object. The second
    // request is for bytes 8 to 11, clear of the mapped bytes 0 to 3, and still fails: a buffer
    // has one mapping at a time.
    ASSERT_NE(_vorn_MapNamedBufferRange(name, 0, 4, GL_MAP_READ_BIT), nullptr);
    EXPECT_EQ(_vorn_MapBufferRange(GL_ARRAY_BUFFER, 8, 4, GL_MAP_READ_BIT), nullptr);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glMapBufferRange(buffer already mapped)"));
    EXPECT_TRUE(_vorn_UnmapBuffer(GL_ARRAY_BUFFER));
    // The second unmap returns false and raises an error, because the first one already ended the
    // mapping.
    EXPECT_FALSE(_vorn_UnmapBuffer(GL_ARRAY_BUFFER));
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glUnmapBuffer(buffer is not mapped)"));
    // A failing driver map is out of memory; without the extension the range call is refused.
    test_driver.fail_buffer_maps = true;
    EXPECT_EQ(_vorn_MapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY), nullptr);
    EXPECT_EQ(fault(), fault_t(GL_OUT_OF_MEMORY, "glMapBuffer(map failed)"));
    // The same range call succeeded earlier with the extension on. The test has not cleared
    // fail_buffer_maps, so getting this message and not the out-of-memory one shows that support
    // is checked before the driver is asked to map.
    ctx->extensions.ARB_map_buffer_range = 0;
    EXPECT_EQ(_vorn_MapBufferRange(GL_ARRAY_BUFFER, 0, 4, GL_MAP_READ_BIT), nullptr);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glMapBufferRange(ARB_map_buffer_range not supported)"));
}

TEST_F(BufferDataTest, MappedBytesReadBackAndExplicitFlushIsRelativeToTheMapping) {
    make_bound();
    _vorn_BufferData(GL_ARRAY_BUFFER, 256, nullptr, GL_STATIC_DRAW);
    // The mapping covers buffer bytes 100 to 199. From here on p[0] is buffer byte 100, and the
    // flush offsets below count from there.
    auto *p = static_cast<uint8_t *>(
        _vorn_MapBufferRange(GL_ARRAY_BUFFER, 100, 100, GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT));
    ASSERT_NE(p, nullptr);
    // Byte k of the mapping holds k + 1, so a value read back later tells which mapped byte it
    // came from.
    for (int i = 0; i < 100; ++i) p[i] = static_cast<uint8_t>(i + 1);
    void *pointer = nullptr;
    _vorn_GetBufferPointerv(GL_ARRAY_BUFFER, GL_BUFFER_MAP_POINTER, &pointer);
    EXPECT_EQ(pointer, p);
    GLint64 v = 0;
    _vorn_GetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_MAP_OFFSET, &v);
    EXPECT_EQ(v, 100);
    // Relative to the mapping, this is bytes 50 to 99 and ends exactly at the mapped length of
    // 100. In the buffer it is bytes 150 to 199.
    _vorn_FlushMappedBufferRange(GL_ARRAY_BUFFER, 50, 50);
    EXPECT_EQ(fault(), kNone);
    // 60 + 50 = 110 passes the mapped length. The same bytes counted in the buffer, 160 to 209,
    // would fit in its 256, so the limit tested here is the mapping and not the buffer.
    _vorn_FlushMappedBufferRange(GL_ARRAY_BUFFER, 60, 50);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_VALUE, "glFlushMappedBufferRange(offset 60 + length 50 > mapped length 100)"));
    EXPECT_TRUE(_vorn_UnmapBuffer(GL_ARRAY_BUFFER));
    _vorn_FlushMappedBufferRange(GL_ARRAY_BUFFER, 0, 4);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glFlushMappedBufferRange(buffer is not mapped)"));
    uint8_t back[4] = {};
    // The read has to wait for the unmap, since a buffer mapped without the persistent bit refuses
    // it. Buffer byte 150 is mapping byte 50 and holds 51. The test reads only flushed bytes; with
    // explicit flushing, GL makes no promise about the others.
    _vorn_GetBufferSubData(GL_ARRAY_BUFFER, 150, 4, back);
    const uint8_t want[4] = {51, 52, 53, 54};
    EXPECT_EQ(memcmp(back, want, 4), 0);
    // A mapping without the explicit bit cannot be flushed.
    ASSERT_NE(_vorn_MapBuffer(GL_ARRAY_BUFFER, GL_READ_WRITE), nullptr);
    // glMapBuffer takes only a read/write mode and has no way to ask for explicit flushing, so its
    // mappings refuse this call even for a range that fits.
    _vorn_FlushMappedBufferRange(GL_ARRAY_BUFFER, 0, 4);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glFlushMappedBufferRange(GL_MAP_FLUSH_EXPLICIT_BIT not set)"));
}

TEST_F(BufferDataTest, MapBufferAccessFollowsTheApi) {
    // On ES the whole-buffer map accepts write access only, and GL_BUFFER_ACCESS accordingly
    // starts as GL_WRITE_ONLY there and as GL_READ_WRITE on desktop GL. GL_STATIC_DRAW is a real
    // enum but no access mode.
    const struct {
        uint32_t api, version;
        GLenum access;
        bool accepted;
        GLint unmapped_access;  // GL_BUFFER_ACCESS before any mapping
    } cases[] = {
        {API_OPENGL_COMPAT, 0, GL_READ_ONLY, true, GL_READ_WRITE},
        {API_OPENGL_CORE, 0, GL_READ_WRITE, true, GL_READ_WRITE},
        {API_OPENGLES2, 30, GL_READ_ONLY, false, GL_WRITE_ONLY},
        {API_OPENGLES2, 30, GL_WRITE_ONLY, true, GL_WRITE_ONLY},
        {API_OPENGL_COMPAT, 0, GL_STATIC_DRAW, false, GL_READ_WRITE},
    };
    for (const auto &c : cases) {
        make_bound(c.api, c.version);
        _vorn_BufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
        GLint access = 0;
        // Queried ahead of the map call, since a mapping puts its own access in place of the
        // initial value.
        _vorn_GetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_ACCESS, &access);
        EXPECT_EQ(access, c.unmapped_access);
        EXPECT_EQ(_vorn_MapBuffer(GL_ARRAY_BUFFER, c.access) != nullptr, c.accepted) << std::hex << c.access;
        EXPECT_EQ(fault(), c.accepted ? kNone : fault_t(GL_INVALID_ENUM, "glMapBuffer(invalid access)"));
    }
    // A buffer of size 0 cannot be mapped whole.
    make_bound();
    _vorn_BufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
    // Storage of size 0 is legal, but mapping the whole of it asks for a length of 0, which gives
    // the same error as an empty range in glMapBufferRange.
    EXPECT_EQ(_vorn_MapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY), nullptr);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glMapBuffer(length = 0)"));
}

TEST_F(BufferDataTest, CopiesRefuseOverlapAndMappedBuffers) {
    make_bound();
    uint8_t bytes[32];
    for (int i = 0; i < 32; ++i) bytes[i] = static_cast<uint8_t>(i);
    _vorn_BufferData(GL_ARRAY_BUFFER, 32, bytes, GL_STATIC_DRAW);
    // Both binding points now hold the same buffer, so source and destination are one object
    // although the targets differ. Overlap has to be judged by the object.
    _vorn_BindBuffer(GL_COPY_READ_BUFFER, bound()->name);
    // Reading bytes 0 to 8 and writing bytes 8 to 16 share byte 8. With size 8, as in the next
    // copy, the ranges meet at byte 8 without sharing it and the copy is allowed.
    _vorn_CopyBufferSubData(GL_ARRAY_BUFFER, GL_COPY_READ_BUFFER, 0, 8, 9);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_VALUE, "glCopyBufferSubData(overlapping src/dst)"));
    _vorn_CopyBufferSubData(GL_ARRAY_BUFFER, GL_COPY_READ_BUFFER, 0, 8, 8);
    EXPECT_EQ(fault(), kNone);
    uint8_t back[16] = {};
    _vorn_GetBufferSubData(GL_ARRAY_BUFFER, 0, 16, back);
    // Bytes 8 to 15 are now a copy of bytes 0 to 7, so the value at i is i % 8.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], i % 8) << i;
    // Into a second buffer.
    GLuint other = 0;
    _vorn_GenBuffers(1, &other);
    _vorn_BindBuffer(GL_COPY_WRITE_BUFFER, other);
    _vorn_BufferData(GL_COPY_WRITE_BUFFER, 4, nullptr, GL_STATIC_DRAW);
    // Source bytes hold their own index, so copying from offset 20 must deliver 20 to 23.
    _vorn_CopyBufferSubData(GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, 20, 0, 4);
    _vorn_GetBufferSubData(GL_COPY_WRITE_BUFFER, 0, 4, back);
    EXPECT_EQ(back[0], 20);
    EXPECT_EQ(back[3], 23);
    // Each range is measured against its own buffer: 30 + 4 = 34 passes the 32-byte source, and 2
    // + 4 = 6 passes the 4-byte destination, although the same write would fit in the source.
    const struct {
        GLintptr read, write;
        GLsizeiptr size;
        fault_t expected;
    } cases[] = {
        {-1, 0, 1, {GL_INVALID_VALUE, "glCopyBufferSubData(readOffset -1 < 0)"}},
        {0, -2, 1, {GL_INVALID_VALUE, "glCopyBufferSubData(writeOffset -2 < 0)"}},
        {0, 0, -3, {GL_INVALID_VALUE, "glCopyBufferSubData(size -3 < 0)"}},
        {30, 0, 4, {GL_INVALID_VALUE, "glCopyBufferSubData(readOffset 30 + size 4 > src_buffer_size 32)"}},
        {0, 2, 4, {GL_INVALID_VALUE, "glCopyBufferSubData(writeOffset 2 + size 4 > dst_buffer_size 4)"}},
    };
    for (const auto &c : cases) {
        _vorn_CopyBufferSubData(GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, c.read, c.write, c.size);
        EXPECT_EQ(fault(), c.expected);
    }
    ASSERT_NE(_vorn_MapBuffer(GL_COPY_WRITE_BUFFER, GL_WRITE_ONLY), nullptr);
    // The copy fits both buffers, so the mapping of the destination is the only reason to refuse
    // it.
    _vorn_CopyBufferSubData(GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, 4);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glCopyBufferSubData(writeBuffer is mapped)"));
    _vorn_CopyNamedBufferSubData(bound()->name, 999, 0, 0, 4);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glCopyNamedBufferSubData(non-existent buffer object 999)"));
}

TEST_F(BufferDataTest, ClearsConvertOneValueAndCheckFormats) {
    make_bound(API_OPENGL_CORE);
    const uint8_t ones[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    _vorn_BufferData(GL_ARRAY_BUFFER, 16, ones, GL_STATIC_DRAW);
    const uint8_t rgba[4] = {1, 2, 3, 4};
    // One GL_RGBA8 element takes 4 bytes, so 8 bytes from offset 4 are two copies of the value, at
    // bytes 4 and 8. The 0xFF bytes on both sides must survive.
    _vorn_ClearBufferSubData(GL_ARRAY_BUFFER, GL_RGBA8, 4, 8, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(fault(), kNone);
    uint8_t back[16] = {};
    _vorn_GetBufferSubData(GL_ARRAY_BUFFER, 0, 16, back);
    const uint8_t want[16] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(memcmp(back, want, 16), 0);
    // A null value clears to zero; the whole-buffer form covers everything.
    _vorn_ClearBufferData(GL_ARRAY_BUFFER, GL_R32F, GL_RED, GL_FLOAT, nullptr);
    // Bytes 0 to 3 and 12 to 15 still held 0xFF from the upload, so reading only zeros shows that
    // the clear reached both ends of the buffer.
    _vorn_GetBufferSubData(GL_ARRAY_BUFFER, 0, 16, back);
    const uint8_t zeros[16] = {};
    EXPECT_EQ(memcmp(back, zeros, 16), 0);
    const float half = 0.5f;
    _vorn_ClearBufferData(GL_ARRAY_BUFFER, GL_R32F, GL_RED, GL_FLOAT, &half);
    float f[4] = {};
    _vorn_GetBufferSubData(GL_ARRAY_BUFFER, 0, 16, f);
    // The 16 bytes hold four floats, and the last one shows that the value was repeated to the
    // end. 0.5 is exact in binary, so an exact comparison is fine.
    EXPECT_EQ(f[3], 0.5f);
    // The size is 8 in each call, so the first row fails for its offset alone: 2 is no multiple of
    // the 4-byte element. GL_R32UI appears twice to show that an integer format needs
    // GL_RED_INTEGER and not GL_RED.
    const struct {
        GLenum internal_format;
        GLintptr offset;
        GLenum format, type;
        fault_t expected;
    } cases[] = {
        {GL_RGBA8, 2, GL_RGBA, GL_UNSIGNED_BYTE,
         {GL_INVALID_VALUE, "glClearBufferSubData(offset or size is not a multiple of internalformat size)"}},
        {GL_R32UI, 0, GL_RED, GL_UNSIGNED_INT, {GL_INVALID_OPERATION, "glClearBufferSubData(integer vs non-integer)"}},
        {GL_RGB8, 0, GL_RGB, GL_UNSIGNED_BYTE, {GL_INVALID_ENUM, "glClearBufferSubData(invalid internalformat)"}},
        {GL_R32F, 0, GL_DEPTH_COMPONENT, GL_FLOAT, {GL_INVALID_ENUM, "glClearBufferSubData(format is not a color format)"}},
        {GL_R32F, 0, GL_RED, GL_BITMAP, {GL_INVALID_ENUM, "glClearBufferSubData(invalid format or type)"}},
        {GL_R32UI, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, kNone},
    };
    for (const auto &c : cases) {
        _vorn_ClearBufferSubData(GL_ARRAY_BUFFER, c.internal_format, c.offset, 8, c.format, c.type, rgba);
        EXPECT_EQ(fault(), c.expected) << std::hex << c.internal_format;
    }
    // Unbound: GL_INVALID_VALUE for the clears.
    _vorn_BindBuffer(GL_ARRAY_BUFFER, 0);
    _vorn_ClearBufferData(GL_ARRAY_BUFFER, GL_R8, GL_RED, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_VALUE, "glClearBufferData(no buffer bound)"));
}

TEST_F(BufferDataTest, ParametersAndInvalidation) {
    make_bound();
    // Dynamic storage makes the buffer immutable but still open to sub-data writes. The flags
    // query must give back exactly the bits passed here.
    _vorn_BufferStorage(GL_ARRAY_BUFFER, 64, nullptr, GL_MAP_READ_BIT | GL_DYNAMIC_STORAGE_BIT);
    GLint64 v = 0;
    _vorn_GetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_STORAGE_FLAGS, &v);
    EXPECT_EQ(v, GL_MAP_READ_BIT | GL_DYNAMIC_STORAGE_BIT);
    _vorn_GetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_IMMUTABLE_STORAGE, &v);
    EXPECT_EQ(v, 1);
    // A size the 32-bit forms cannot hold reads as the largest GLint; the 64-bit form keeps it.
    bound()->size = (int64_t{1} << 32) + 5;
    GLint i = 0;
    // Keeping only the low 32 bits of 2^32 + 5 would report a size of 5. The size field was
    // written by hand with no such storage behind it, so only queries may run until it is
    // restored.
    _vorn_GetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &i);
    EXPECT_EQ(i, INT32_MAX);
    _vorn_GetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &v);
    EXPECT_EQ(v, (int64_t{1} << 32) + 5);
    bound()->size = (int64_t{1} << 31) + 16;  // 2 GiB + 16 would wrap to a negative size
    _vorn_GetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &i);
    EXPECT_EQ(i, INT32_MAX);
    // Puts the true size back before the mapping and invalidation calls below, which check their
    // ranges against it.
    bound()->size = 64;
    // A marker value: if the refused query wrote anything to its output, the 77 would be gone.
    i = 77;
    ctx->extensions.ARB_buffer_storage = 0;
    _vorn_GetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_STORAGE_FLAGS, &i);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_ENUM, "glGetBufferParameteriv(invalid pname: GL_BUFFER_STORAGE_FLAGS)"));
    EXPECT_EQ(i, 77);
    // Starts as a non-null pointer, so the null seen at the end must have been written by the
    // query for a buffer that is not mapped.
    void *p = &i;
    _vorn_GetBufferPointerv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &p);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_ENUM, "glGetBufferPointerv(pname != GL_BUFFER_MAP_POINTER)"));
    _vorn_GetBufferPointerv(GL_ARRAY_BUFFER, GL_BUFFER_MAP_POINTER, &p);
    EXPECT_EQ(p, nullptr);

    const GLuint name = bound()->name;
    _vorn_InvalidateBufferSubData(name, -4, 8);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_VALUE, "glInvalidateBufferSubData(invalid offset or length)"));
    _vorn_InvalidateBufferSubData(name, 8, INT64_MAX);
    EXPECT_EQ(fault().first, static_cast<GLenum>(GL_INVALID_VALUE));
    ASSERT_NE(_vorn_MapBufferRange(GL_ARRAY_BUFFER, 16, 16, GL_MAP_READ_BIT), nullptr);
    // Bytes 0 to 15 end where the mapping of bytes 16 to 31 begins, so they do not intersect. The
    // next call covers 8 to 23 and shares bytes 16 to 23 with it.
    _vorn_InvalidateBufferSubData(name, 0, 16);
    EXPECT_EQ(fault(), kNone);
    _vorn_InvalidateBufferSubData(name, 8, 16);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glInvalidateBufferSubData(intersection with mapped range)"));
    // The whole-buffer form covers each byte, so it meets a mapping wherever that lies.
    _vorn_InvalidateBufferData(name);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glInvalidateBufferData(intersection with mapped range)"));
    _vorn_InvalidateBufferData(0);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_VALUE, "glInvalidateBufferData(name = 0x0) invalid object"));
    // A reserved name is an unmapped buffer of size 0.
    GLuint reserved = 0;
    _vorn_GenBuffers(1, &reserved);
    _vorn_InvalidateBufferSubData(reserved, 0, 0);
    _vorn_InvalidateBufferData(reserved);
    EXPECT_EQ(fault(), kNone);
}

}  // namespace
