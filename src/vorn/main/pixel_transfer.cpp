// The pixel-transfer operations. Each is one pass over a contiguous array with its parameters
// loaded before the loop; map lookups stay inside the maps for every input because a map's
// size is at least 1 and index lookups keep only the bits of size - 1.
#include "vorn/main/pixel_transfer.h"

#include "util/numeric.h"
#include "vorn/main/context.h"
#include "vorn/main/pixel.h"

namespace {

// v shifted left (s > 0) or right (s < 0) with zero fill; 32 places or more leave nothing.
inline uint32_t shift_index(uint32_t v, int32_t s) {
    // Shifting a 32-bit value by 32 or more is undefined in C++, so those counts are answered
    // here. The lower test also keeps the negation below from overflowing on the most negative
    // count.
    if (s >= 32 || s <= -32) return 0;
    return s > 0 ? v << s : s < 0 ? v >> -s : v;
}

// Nearest integer, ties to even; NaN, infinities and values outside the signed 32-bit range 0.
inline int32_t round_index(float x) {
    // Written as a negated in-range test so that NaN, which fails every comparison, also takes the
    // early return.
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) return 0;
    return util_round_nearest_even(x);
}

// Truncation toward zero; NaN and values outside the signed 32-bit range give 0.
inline int32_t trunc_index(float x) {
    if (!(x > -2147483649.0f && x < 2147483648.0f)) return 0;
    return static_cast<int32_t>(x);
}

}  // namespace

void _vorn_rgba_scale_bias(uint32_t n, float (*rgba)[4], float rscale, float gscale, float bscale, float ascale,
                           float rbias, float gbias, float bbias, float abias) {
    const float scale[4] = {rscale, gscale, bscale, ascale}, bias[4] = {rbias, gbias, bbias, abias};
    for (int c = 0; c < 4; ++c) {
        // An identity channel is skipped whole, which saves the pass and leaves its bits as they
        // were; multiplying and adding would turn -0.0 into +0.0.
        if (scale[c] == 1.0f && bias[c] == 0.0f) continue;
        const float s = scale[c], b = bias[c];
        for (uint32_t i = 0; i < n; ++i) {
            const float product = rgba[i][c] * s;  // rounded before the addition: no fused form
            rgba[i][c] = product + b;
        }
    }
}

// Treats the four maps starting at VORN_PIXEL_MAP_R_TO_R as the red, green, blue and alpha maps,
// so those four must stay adjacent and in that order.
void _vorn_rgba_map_lookup(const gl_context_record *ctx, uint32_t n, float (*rgba)[4]) {
    const gl_pixel_map *maps = &ctx->pixel_maps[VORN_PIXEL_MAP_R_TO_R];
    float factor[4];
    // The factor stretches 0..1 over the whole map: with 4 entries it is 3, so 0.5 becomes 1.5 and
    // rounds to entry 2.
    for (int c = 0; c < 4; ++c) factor[c] = static_cast<float>(maps[c].size - 1);
    for (uint32_t i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) {
            float v = rgba[i][c];
            // The clamp bounds the index to 0..size - 1, so the map size need not be a power of
            // two here.
            if (v < 0.0f) v = 0.0f;
            else if (v > 1.0f) v = 1.0f;
            const int32_t index = util_round_nearest_even(v * factor[c]);  // NaN gives 0
            rgba[i][c] = maps[c].entries[index];
        }
}

// Applies the operations chosen by mask in a fixed order: scale and bias, then the maps, then the
// clamp. The clamp comes last because map entries or biased values may lie outside 0..1.
void _vorn_rgba_transfer_ops_apply(const gl_context_record *ctx, uint32_t mask, uint32_t n, float (*rgba)[4]) {
    const gl_pixel_attrib &p = ctx->pixel;
    if (mask & TRANSFER_OP_SCALE_BIAS)
        _vorn_rgba_scale_bias(n, rgba, p.red_scale, p.green_scale, p.blue_scale, p.alpha_scale, p.red_bias,
                              p.green_bias, p.blue_bias, p.alpha_bias);
    if (mask & TRANSFER_OP_MAP_COLOR) _vorn_rgba_map_lookup(ctx, n, rgba);
    if (mask & TRANSFER_OP_CLAMP)
        for (uint32_t i = 0; i < n; ++i)
            for (int c = 0; c < 4; ++c) {
                if (rgba[i][c] < 0.0f) rgba[i][c] = 0.0f;
                else if (rgba[i][c] > 1.0f) rgba[i][c] = 1.0f;
            }
}

void _vorn_index_to_rgba_lookup(const gl_context_record *ctx, uint32_t n, const uint32_t *index, float (*rgba)[4]) {
    const gl_pixel_map *maps = &ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_R];
    uint32_t mask[4];
    // Indices wrap instead of clamping: with 4 entries the mask is 3, so index 5 reads entry 1.
    // The masked index cannot exceed size - 1, whatever the size.
    for (int c = 0; c < 4; ++c) mask[c] = static_cast<uint32_t>(maps[c].size - 1);
    for (uint32_t i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) rgba[i][c] = maps[c].entries[index[i] & mask[c]];
}

void _vorn_index_shift_offset(const gl_context_record *ctx, uint32_t n, uint32_t *indices) {
    const int32_t s = ctx->pixel.index_shift;
    // The offset is added as unsigned so that a negative one wraps in a defined way: -1 becomes
    // 0xFFFFFFFF, and adding it takes one off the index.
    const uint32_t o = static_cast<uint32_t>(ctx->pixel.index_offset);
    for (uint32_t i = 0; i < n; ++i) indices[i] = shift_index(indices[i], s) + o;
}

// The shift and offset run first, so the map is looked up with the already moved index.
void _vorn_index_transfer_ops_apply(const gl_context_record *ctx, uint32_t mask, uint32_t n, uint32_t *indices) {
    if (mask & TRANSFER_OP_INDEX_SHIFT_OFFSET) _vorn_index_shift_offset(ctx, n, indices);
    if (mask & TRANSFER_OP_MAP_COLOR) {
        const gl_pixel_map &m = ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_I];
        const uint32_t bits = static_cast<uint32_t>(m.size - 1);
        // Map entries are floats and are rounded to the nearest integer here, unlike the stencil
        // map below, which truncates.
        for (uint32_t i = 0; i < n; ++i) indices[i] = static_cast<uint32_t>(round_index(m.entries[indices[i] & bits]));
    }
}

// Takes no mask: the context state itself decides which steps run, so a call with default shift,
// offset and map flag changes nothing.
void _vorn_stencil_transfer_ops_apply(const gl_context_record *ctx, uint32_t n, uint8_t *stencil) {
    const gl_pixel_attrib &p = ctx->pixel;
    if (p.index_shift != 0 || p.index_offset != 0) {
        const int32_t s = p.index_shift;
        const uint32_t o = static_cast<uint32_t>(p.index_offset);
        // The arithmetic is done in 32 bits and only the low byte is kept: 0x81 shifted left by 1
        // is 0x102 and is stored as 0x02.
        for (uint32_t i = 0; i < n; ++i) stencil[i] = static_cast<uint8_t>(shift_index(stencil[i], s) + o);
    }
    if (p.map_stencil) {
        const gl_pixel_map &m = ctx->pixel_maps[VORN_PIXEL_MAP_S_TO_S];
        const uint32_t bits = static_cast<uint32_t>(m.size - 1);
        // An entry of 2.7 gives 2, and one of 300.0 gives 44, the low byte of 300.
        for (uint32_t i = 0; i < n; ++i)
            stencil[i] = static_cast<uint8_t>(static_cast<uint32_t>(trunc_index(m.entries[stencil[i] & bits])));
    }
}

void _vorn_depth_scale_bias_float(const gl_context_record *ctx, uint32_t n, float *depth) {
    const float scale = ctx->pixel.depth_scale, bias = ctx->pixel.depth_bias;
    for (uint32_t i = 0; i < n; ++i) {
        const float product = depth[i] * scale;
        float d = product + bias;
        // NaN fails both range tests and so reaches the last branch; the order of the three does
        // not let it be stored.
        if (d < 0.0f) d = 0.0f;
        else if (d > 1.0f) d = 1.0f;
        else if (d != d) d = 0.0f;  // a NaN result is stored as 0
        depth[i] = d;
    }
}

void _vorn_depth_scale_bias_uint(const gl_context_record *ctx, uint32_t n, uint32_t *depth) {
    const double scale = ctx->pixel.depth_scale;
    // The bias is a fraction of the full depth range, so it is scaled to the 32-bit maximum.
    // Double holds every 32-bit integer exactly, which float would not.
    const double bias = static_cast<double>(ctx->pixel.depth_bias) * 4294967295.0;
    for (uint32_t i = 0; i < n; ++i) {
        double d = static_cast<double>(depth[i]) * scale + bias;
        // Clamping precedes the cast because an out-of-range conversion is undefined. With scale 1
        // and bias 0.5, depth 0 becomes 2147483647.5 and is stored as 2147483647.
        if (d < 0.0) d = 0.0;
        else if (d > 4294967295.0) d = 4294967295.0;
        depth[i] = d == d ? static_cast<uint32_t>(d) : 0;
    }
}
