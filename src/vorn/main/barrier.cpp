// Memory and texture barriers: validation only; the driver orders the accesses.
#include "vorn/main/barrier.h"

#include "vorn/main/context.h"
#include "vorn/main/errors.h"

namespace {

// The barriers that may be limited to a region.
constexpr GLbitfield BY_REGION_BITS = GL_UNIFORM_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT |
                                      GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT |
                                      GL_ATOMIC_COUNTER_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT;
// Writing out the value pins the set at compile time: 0x4, 0x8 and 0x20 make 0x2C, and 0x400,
// 0x1000 and 0x2000 add 0x3400. Adding or dropping a bit above stops the build until this number
// is changed too.
static_assert(BY_REGION_BITS == 0x342C, "the by-region barrier set");

}  // namespace

void GLAPIENTRY _vorn_MemoryBarrier(GLbitfield barriers) {
    gl_context_record *ctx = vorn_current();
    if (ctx->driver.MemoryBarrier != nullptr) ctx->driver.MemoryBarrier(ctx, barriers);
}

void GLAPIENTRY _vorn_MemoryBarrierByRegion(GLbitfield barriers) {
    gl_context_record *ctx = vorn_current();
    if (ctx->driver.MemoryBarrier == nullptr) return;
    // Must come before the mask test: GL_ALL_BARRIER_BITS has every bit set and would be refused
    // there. It is narrowed to the by-region set instead.
    if (barriers == GL_ALL_BARRIER_BITS) {
        ctx->driver.MemoryBarrier(ctx, BY_REGION_BITS);
        return;
    }
    // One bit outside the set rejects the whole call, so nothing is forwarded in part. A mask of 0
    // passes and reaches the driver.
    if ((barriers & ~BY_REGION_BITS) != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glMemoryBarrierByRegion(unsupported barrier bit");
        return;
    }
    ctx->driver.MemoryBarrier(ctx, barriers);
}

void GLAPIENTRY _vorn_TextureBarrierNV(void) {
    gl_context_record *ctx = vorn_current();
    if (!ctx->extensions.ARB_texture_barrier) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTextureBarrier(not supported)");
        return;
    }
    if (ctx->driver.TextureBarrier != nullptr) ctx->driver.TextureBarrier(ctx);
}
