// Memory and texture barriers.
#include "object_fixture.h"
#include "vorn/main/barrier.h"

namespace {

// Holds the bits last handed to the driver hook. The hook lambda captures nothing, so it needs a
// global to write to. Tests reset it to 0 so that an old value cannot pass for a new call.
GLbitfield g_issued;

class BarrierTest : public ObjectTest {
protected:
    void SetUp() override {
        // Comes first, so ctx is ready when its driver hook is replaced below.
        ObjectTest::SetUp();
        g_issued = 0;
        ctx->driver.MemoryBarrier = [](gl_context_record *, GLbitfield bits) { g_issued = bits; };
    }
};

// GL_ALL_BARRIER_BITS is accepted and cut down to the bits this call supports, while naming an
// unsupported bit is an error.
TEST_F(BarrierTest, ByRegion) {
    struct row { GLbitfield in, issued; GLenum error; };
    const row rows[] = {
        {GL_ALL_BARRIER_BITS, 0x342C, GL_NO_ERROR},
        {GL_UNIFORM_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT, GL_UNIFORM_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT, GL_NO_ERROR},
        {GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, 0, GL_INVALID_VALUE},
    };
    for (const row &r : rows) {
        // A refused call must not reach the driver, and this 0 is what still stands in g_issued
        // when it does not.
        g_issued = 0;
        _vorn_MemoryBarrierByRegion(r.in);
        EXPECT_EQ(g_issued, r.issued) << r.in;
        EXPECT_EQ(error(), r.error) << r.in;
    }
    _vorn_MemoryBarrierByRegion(GL_ELEMENT_ARRAY_BARRIER_BIT);
    EXPECT_EQ(last_message(), "glMemoryBarrierByRegion(unsupported barrier bit");
    _vorn_MemoryBarrier(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT);  // unchecked
    EXPECT_EQ(g_issued, static_cast<GLbitfield>(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT));
}

TEST_F(BarrierTest, TextureBarrierNeedsItsExtension) {
    // The flag is read at the time of the call, so clearing it here is enough to have the barrier
    // refused.
    ctx->extensions.ARB_texture_barrier = 0;
    _vorn_TextureBarrierNV();
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(last_message(), "glTextureBarrier(not supported)");
}

}  // namespace
