// Sampler states, sampler views, stream-output targets, and the stage sampler's zirc_sampler
// hooks: sample (filters, shadow compare, swizzle), texel fetch and size query.
#include <string.h>

#include "pipe/draw/draw_context.h"
#include "pipe/format/u_format.h"
#include "pipe/p_refcount.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_resource.h"
#include "pipe/rastello/rastello_tex_vector.h"
#include "util/unique_buf.h"

namespace {

// The count of leading zeros is undefined for 0, so 0 is answered apart. The result rounds down:
// 256 and 300 both give 8.
uint32_t floor_log2(uint32_t v) { return v ? 31u - uint32_t(__builtin_clz(v)) : 0u; }

// The reference stands on the left, so func 4 with reference 0.7 and texel 0.5 passes. With a NaN
// operand the ordered tests and the equality fail, while func 5 passes.
bool compare(uint32_t func, float ref, float texel) {
    switch (func) {
    case 0: return false;
    case 1: return ref < texel;
    case 2: return ref == texel;
    case 3: return ref <= texel;
    case 4: return ref > texel;
    case 5: return !(ref == texel);
    case 6: return ref >= texel;
    default: return true;
    }
}

void sample_compare(const rastello_sampler_view *v, const rastello_sampler *sm, const float *p, const float *c0,
                    const float *c1, bool gather, float rgba[4][4]) {
    const pipe_texture_target target = v->base.target;
    // The reference sits in the first coordinate the target does not need for addressing. Cubes
    // and 2D arrays use p for the direction or layer, so it moves to c0; cube arrays use c0 as
    // well, so it moves to c1.
    const float *refs = target == PIPE_TARGET_CUBE || target == PIPE_TARGET_2D_ARRAY ? c0
                        : target == PIPE_TARGET_CUBE_ARRAY                           ? c1
                                                                                     : p;
    const util_format_desc *d = util_format_get_desc(v->base.format);
    // A format without a usable first channel is treated as float, which leaves its reference
    // unclamped.
    bool float_channel = true;
    if (d && d->swizzle[0] < 4) float_channel = d->channel[d->swizzle[0]].type == UTIL_FORMAT_TYPE_FLOAT;
    const uint32_t func = pipe_bits_get(sm->desc.word, PIPE_SAMPLER_COMPARE_FUNC);
    for (int j = 0; j < 4; ++j) {
        float ref = refs[j];
        // Normalized texels cannot leave 0 to 1, so the reference is brought into that range as
        // well: 1.2 becomes 1.0 and then passes func 3 against a texel of 1.0. A NaN becomes 0.
        if (!float_channel) ref = ref > 0.0f ? (ref < 1.0f ? ref : 1.0f) : 0.0f;
        if (gather) {
            // After a gather the four rows hold four separate texels of lane j, so each is
            // compared on its own. Otherwise one result, taken from row 0, fills the first three
            // channels and the fourth is 1.
            for (int c = 0; c < 4; ++c) rgba[c][j] = compare(func, ref, rgba[c][j]) ? 1.0f : 0.0f;
        } else {
            const float r = compare(func, ref, rgba[0][j]) ? 1.0f : 0.0f;
            rgba[0][j] = rgba[1][j] = rgba[2][j] = r;
            rgba[3][j] = 1.0f;
        }
    }
}

void do_swizzling(const rastello_sampler_view *v, float rgba[4][4]) {
    float in[4][4];
    // The copy is needed because a channel may be read after it was overwritten: swapping channels
    // 0 and 2 in place would lose one of them.
    memcpy(in, rgba, sizeof(in));
    for (uint32_t c = 0; c < 4; ++c) {
        // Selectors below 4 name a source channel. The constant one comes from the view, because
        // integer formats need the bit pattern of integer 1 rather than 1.0f; what remains yields
        // 0.
        const uint32_t sw = pipe_swizzle_channel(v->base.swizzle, c);
        for (int j = 0; j < 4; ++j) rgba[c][j] = sw < 4 ? in[sw][j] : (sw == PIPE_SWIZZLE_1 ? v->one : 0.0f);
    }
}

// 2D views of four 8-bit unorm channels stored four bytes a texel, without a swizzle.
rastello_texel8 texel8_of(const pipe_sampler_view *templ, const pipe_resource *resource) {
    // The view's format may differ from the resource's, so the stored texel size is checked on the
    // resource and the channel order is taken from the view.
    if ((templ->target != PIPE_TARGET_2D && templ->target != PIPE_TARGET_RECT) || templ->swizzle != PIPE_SWIZZLE_IDENTITY ||
        util_format_get_blocksize(resource->format) != 4 || resource->nr_samples > 1)
        return RASTELLO_TEXEL8_NONE;
    if (templ->format == PIPE_FORMAT_R8G8B8A8_UNORM) return RASTELLO_TEXEL8_RGBA;
    if (templ->format == PIPE_FORMAT_B8G8R8A8_UNORM) return RASTELLO_TEXEL8_BGRA;
    return RASTELLO_TEXEL8_NONE;
}

// The stored layout of 2D, 2D array and cube views of four 8-bit unorm channels (the
// swizzle applies after the filters).
rastello_bytes4 bytes4_of(const pipe_sampler_view *templ, const pipe_resource *resource) {
    const pipe_texture_target t = templ->target;
    // This admits more than texel8_of: arrays, cubes, formats with an unused fourth channel, and
    // views with a swizzle.
    if ((t != PIPE_TARGET_2D && t != PIPE_TARGET_RECT && t != PIPE_TARGET_2D_ARRAY && t != PIPE_TARGET_CUBE) ||
        util_format_get_blocksize(resource->format) != 4 || resource->nr_samples > 1)
        return RASTELLO_BYTES4_NONE;
    switch (templ->format) {
    case PIPE_FORMAT_R8G8B8A8_UNORM: return RASTELLO_BYTES4_RGBA;
    case PIPE_FORMAT_B8G8R8A8_UNORM: return RASTELLO_BYTES4_BGRA;
    case PIPE_FORMAT_R8G8B8X8_UNORM: return RASTELLO_BYTES4_RGBX;
    case PIPE_FORMAT_B8G8R8X8_UNORM: return RASTELLO_BYTES4_BGRX;
    default: return RASTELLO_BYTES4_NONE;
    }
}

// The cast holds only while the zirc_sampler base lies at the very start of
// rastello_stage_sampler.
rastello_stage_sampler *self(zirc_sampler *s) { return reinterpret_cast<rastello_stage_sampler *>(s); }

// Sizes are those of the view, not of the whole resource: the level counts from the view's first
// level, and dims[3] is the number of levels the view spans. Entries a target does not use are
// left as the caller set them.
void query_dimensions(zirc_sampler *zs, uint32_t view_unit, int32_t level, int32_t dims[4]) {
    rastello_stage_sampler *ss = self(zs);
    const rastello_sampler_view *v = view_unit < PIPE_MAX_SHADER_SAMPLER_VIEWS ? &ss->views[view_unit] : nullptr;
    if (!v || !v->base.texture) {
        dims[0] = dims[1] = dims[2] = dims[3] = 0;
        return;
    }
    const pipe_resource *tex = v->base.texture;
    if (v->base.target == PIPE_TARGET_BUFFER) {
        dims[0] = int32_t(v->base.u.buf.last_element - v->base.u.buf.first_element + 1);
        dims[1] = dims[2] = dims[3] = 0;
        return;
    }
    const uint32_t F = v->base.u.tex.first_level, La = v->base.u.tex.last_level;
    // The sum is taken in 64 bits so that it cannot wrap. With first_level 2, level 1 means
    // resource level 3, where a width of 64 reads as 8.
    const int64_t l = int64_t(F) + level;
    if (level < 0 || l > int64_t(La)) return;
    // The test against 32 avoids an undefined shift, and an extent that reaches 0 is reported as
    // 1.
    auto sz = [l](uint32_t s0) { return int32_t(l < 32 && (s0 >> l) ? s0 >> l : 1); };
    const int32_t levels = int32_t(La - F + 1);
    // The layer range is inclusive. A cube array reports whole cubes, so 12 layers become 2.
    const int32_t layers = int32_t(v->base.u.tex.last_layer) - v->base.u.tex.first_layer + 1;
    switch (v->base.target) {
    case PIPE_TARGET_2D:
    case PIPE_TARGET_RECT:
    case PIPE_TARGET_CUBE: dims[0] = sz(tex->width), dims[1] = sz(tex->height), dims[3] = levels; break;
    case PIPE_TARGET_3D: dims[0] = sz(tex->width), dims[1] = sz(tex->height), dims[2] = sz(tex->depth), dims[3] = levels; break;
    case PIPE_TARGET_1D_ARRAY: dims[0] = sz(tex->width), dims[1] = layers, dims[3] = levels; break;
    case PIPE_TARGET_2D_ARRAY: dims[0] = sz(tex->width), dims[1] = sz(tex->height), dims[2] = layers, dims[3] = levels; break;
    case PIPE_TARGET_CUBE_ARRAY:
        dims[0] = sz(tex->width), dims[1] = sz(tex->height), dims[2] = layers / 6, dims[3] = levels;
        break;
    default: dims[0] = sz(tex->width), dims[3] = levels; break;
    }
}

// Reads one unfiltered texel per lane through the view's tile cache, at integer coordinates
// clamped to the level. The lanes are independent, and results are stored by channel first:
// rgba[c][n] is channel c of lane n.
void fetch_texels(zirc_sampler *zs, uint32_t view_unit, const int32_t i[4], const int32_t j[4], const int32_t k[4],
                  const int32_t lod[4], const int8_t offsets[3], float rgba[4][4]) {
    rastello_stage_sampler *ss = self(zs);
    rastello_sampler_view *v = view_unit < PIPE_MAX_SHADER_SAMPLER_VIEWS ? &ss->views[view_unit] : nullptr;
    // A unit with no view, texture or cache reads as zero in all channels.
    if (!v || !v->base.texture || !v->cache) {
        memset(rgba, 0, sizeof(float) * 16);
        return;
    }
    const pipe_resource *tex = v->base.texture;
    const pipe_texture_target target = v->base.target;
    const int32_t o0 = offsets ? offsets[0] : 0, o1 = offsets ? offsets[1] : 0, o2 = offsets ? offsets[2] : 0;
    // The coordinate and offset are added in 64 bits before clamping, so a coordinate near the
    // int32 limit cannot overflow into a valid texel.
    auto clampi = [](int64_t x, int32_t hi) { return int32_t(x < 0 ? 0 : (x > hi ? hi : x)); };
    auto layer_of = [v](int32_t c) {
        // The comparison is unsigned, so a negative layer wraps to a huge value and lands on the
        // last layer, unlike a negative texel coordinate, which clamps to 0.
        const uint32_t u = uint32_t(c), fl = v->base.u.tex.first_layer, ll = v->base.u.tex.last_layer;
        return int32_t(u < fl ? fl : (u < ll ? u : ll));
    };
    const uint32_t blocksize = util_format_get_blocksize(v->base.format);
    // The level is each lane's own.
    for (int n = 0; n < 4; ++n) {
        uint32_t L = 0;
        if (target != PIPE_TARGET_BUFFER) {
            const uint32_t F = v->base.u.tex.first_level, La = v->base.u.tex.last_level;
            // With levels 2 to 5 in the view, lod 1 gives level 3, lod 9 is held at 5, and lod -1
            // sums to 1 and is raised to 2.
            const uint32_t sum = F + uint32_t(lod[n]);
            L = sum >= F ? (sum < La ? sum : La) : F;  // a negative level wraps below F
        }
        auto sz = [L](uint32_t s0) { return int32_t(L < 32 && (s0 >> L) ? s0 >> L : 1); };
        // A buffer's width is in bytes and is divided by the texel size. The x computed from it is
        // replaced in the buffer case below.
        const int32_t w = target == PIPE_TARGET_BUFFER ? int32_t(tex->width / (blocksize ? blocksize : 1)) : sz(tex->width);
        const int32_t h = sz(tex->height), d = sz(tex->depth);
        int32_t x = clampi(int64_t(i[n]) + o0, w > 0 ? w - 1 : 0);
        int32_t y = 0, z = 0;
        switch (target) {
        case PIPE_TARGET_BUFFER: {
            // Elements of the view's range, laid out in the cache's rows; the view's first
            // element is the buffer's offset.
            const uint32_t first = v->base.u.buf.first_element, last = v->base.u.buf.last_element;
            const int32_t count = last >= first ? int32_t(last - first + 1) : 0;
            // The index is clamped within the view's range before the first element is added, so
            // no lane reads outside the view. With first 10 and last 13, index 7 becomes element
            // 13.
            const uint32_t element = first + uint32_t(clampi(int64_t(i[n]) + o0, count > 0 ? count - 1 : 0));
            x = int32_t(element % RASTELLO_TEX_BUFFER_ROW), y = int32_t(element / RASTELLO_TEX_BUFFER_ROW);
            break;
        }
        case PIPE_TARGET_1D: break;
        case PIPE_TARGET_2D:
        case PIPE_TARGET_RECT: y = clampi(int64_t(j[n]) + o1, h - 1); break;
        case PIPE_TARGET_3D: y = clampi(int64_t(j[n]) + o1, h - 1), z = clampi(int64_t(k[n]) + o2, d - 1); break;
        // The second coordinate is the layer here, so it takes the layer clamp and no texel
        // offset. The third coordinate of a 2D array is treated the same way.
        case PIPE_TARGET_1D_ARRAY: y = layer_of(j[n]); break;
        case PIPE_TARGET_2D_ARRAY: y = clampi(int64_t(j[n]) + o1, h - 1), z = layer_of(k[n]); break;
        default: continue;  // cube targets: nothing is written
        }
        // The lookup is by texel, layer and resource level, not view level. Its four floats are
        // copied out before the next lane's lookup.
        const float *tx = rastello_tex_cache_texel(v->cache, uint32_t(x), uint32_t(y), uint32_t(z), L);
        for (int c = 0; c < 4; ++c) rgba[c][n] = tx[c];
    }
    // The swizzle works on whole rows, so it waits until the lanes are filled.
    if (v->need_swizzle) do_swizzling(v, rgba);
}

}  // namespace

// The general way into sampling, with the units checked first. An unbound view or sampler gives
// zeros, so a shader that names an empty unit still gets defined values.
OS_VECTOR_CALLS void rastello_stage_sample_view(rastello_stage_sampler *ss, uint32_t view_unit, uint32_t sampler_unit,
                                                const float s[4], const float t[4], const float p[4], const float c0[4],
                                                const float c1[4], const float (*derivatives)[2][4], const int8_t offsets[3],
                                                zirc_sample_control control, float rgba[4][4]) {
    rastello_sampler_view *v = view_unit < PIPE_MAX_SHADER_SAMPLER_VIEWS ? &ss->views[view_unit] : nullptr;
    const rastello_sampler *sm = sampler_unit < PIPE_MAX_SAMPLERS ? ss->samplers[sampler_unit] : nullptr;
    if (!v || !v->base.texture || !v->cache || !sm || !v->sample) {
        memset(rgba, 0, sizeof(float) * 16);
        return;
    }
    // The arguments live on this stack frame and only point at the caller's offsets and
    // derivatives, so the sample function may use them only during the call.
    const rastello_filter_args args{control, offsets, derivatives};
    // The function was chosen when the view was made: rastello_sample_cube for cubes and cube
    // arrays, rastello_sample_mip for other targets.
    v->sample(v, sm, s, t, p, c0, c1, &args, rgba);
}

// In the handlers' convention, as the sampling chain it enters: where the conventions differ
// (Windows x64), no call of a quad saves and restores the vector registers on the way in. The
// texel8 path it tries first takes the same convention.
OS_VECTOR_CALLS void rastello_stage_sample_quad(zirc_sampler *zs, uint32_t view_unit, uint32_t sampler_unit,
                                                const float s[4], const float t[4], const float p[4], const float c0[4],
                                                const float c1[4], const float (*derivatives)[2][4], const int8_t offsets[3],
                                                zirc_sample_control control, float rgba[4][4]) {
    rastello_stage_sampler *ss = self(zs);
    rastello_sampler_view *v = view_unit < PIPE_MAX_SHADER_SAMPLER_VIEWS ? &ss->views[view_unit] : nullptr;
    const rastello_sampler *sm = sampler_unit < PIPE_MAX_SAMPLERS ? ss->samplers[sampler_unit] : nullptr;
    // Mip-less 8-bit 2D textures skip the filter choice; gather keeps its own filter. A view
    // copy with texel8 set has its texture and cache.
    if (v && sm && v->texel8 && sm->direct2d && control != ZIRC_SAMPLE_GATHER &&
        rastello_sample_texel8(v, sm, s, t, offsets, rgba))
        return;
    // This is also reached when the texel8 path was tried and returned false, so that path may
    // decline a quad.
    rastello_stage_sample_view(ss, view_unit, sampler_unit, s, t, p, c0, c1, derivatives, offsets, control, rgba);
}

OS_VECTOR_CALLS void rastello_sample_mip(rastello_sampler_view *v, const rastello_sampler *sm, const float s[4], const float t[4],
                         const float p[4], const float c0[4], const float c1[4], const rastello_filter_args *args,
                         float rgba[4][4]) {
    // A true return means rgba is final: the compare and swizzle steps below are skipped for that
    // quad.
    if (v->vector_format && rastello_sample_vector(v, sm, s, t, p, c0, c1, args, rgba)) return;
    rastello_mip_filter_fn mip;
    rastello_img_filter_fn min, mag;
    const bool gather = args->control == ZIRC_SAMPLE_GATHER;
    // Gather ignores the sampler's own filters: one mip level is chosen by the nearest rule, and
    // the linear filter is requested in its gather form.
    if (gather) {
        mip = rastello_mip_filter_nearest;
        min = mag = rastello_get_img_filter(v, sm, PIPE_TEX_FILTER_LINEAR, true);
    } else if (v->pot2d && sm->min_mag_equal_repeat_linear) {
        mip = rastello_mip_filter_linear_2d_pot;
        min = mag = nullptr;
    } else {
        mip = sm->mip_filter;
        // The minification filter comes from the sampler's stored field, not from the descriptor
        // word, because anisotropic states replace it. The magnification filter is looked up only
        // when it differs.
        min = rastello_get_img_filter(v, sm, sm->min_img_filter, false);
        mag = sm->min_mag_equal ? min
                                : rastello_get_img_filter(v, sm, pipe_bits_get(sm->desc.word, PIPE_SAMPLER_MAG_FILTER), false);
        // With a single level and one filter for both directions, a power-of-two repeat linear
        // filter can take a mip function made for that pair.
        if (mip == rastello_mip_filter_none_no_select && rastello_img_filter_is_pot_repeat_linear(min))
            mip = rastello_mip_filter_none_pot_linear;
    }
    mip(v, sm, min, mag, s, t, p, c0, c1, args, rgba);
    // The compare reads row 0 as the stored depth, so it has to run before the swizzle moves
    // channels about.
    if (pipe_bits_get(sm->desc.word, PIPE_SAMPLER_COMPARE_MODE)) sample_compare(v, sm, p, c0, c1, gather, rgba);
    // Gathered rows are texels, not channels, so applying the swizzle here would shuffle texels
    // between one another.
    if (v->need_swizzle && !gather) do_swizzling(v, rgba);
}

namespace {

// A cube-map or 2-D array unit's quads, as the sample hook gives them: the view's sample
// function without the hook's checks, which the fetch's set-up made once for the batch.
OS_VECTOR_CALLS void dir_fetch(const void *record, const float s[4], const float t[4], const float p[4], const float c0[4],
                               const float c1[4], zirc_sample_control control, float rgba[4][4]) {
    const auto *r = static_cast<const rastello_dir_fetch *>(record);
    // The offsets are given as a real array of zeros rather than as null, while the null
    // derivatives state that the caller supplied none.
    static constexpr int8_t no_offsets[3] = {0, 0, 0};
    const rastello_filter_args args{control, no_offsets, nullptr};
    r->view->sample(r->view, r->sampler, s, t, p, c0, c1, &args, rgba);
}
// The quads of a two-coordinate TEX of such a unit (its third coordinate 0).
OS_VECTOR_CALLS void dir_fetch_2d(const void *record, const float s[4], const float t[4], float rgba[4][4]) {
    static constexpr float zeros[4] = {0, 0, 0, 0};
    dir_fetch(record, s, t, zeros, zeros, zeros, ZIRC_SAMPLE_IMPLICIT, rgba);
}

// The fetch of a unit whose view is a cube map or a 2-D array with its texture and cache.
bool dir_quad_fetch(rastello_sampler_view *v, const rastello_sampler *sm, rastello_dir_fetch *record, zirc_quad_fetch *fetch) {
    // These are the checks that dir_fetch leaves out. A view that fails one gets no direct fetch,
    // and its mask bit stays clear.
    if ((v->base.target != PIPE_TARGET_CUBE && v->base.target != PIPE_TARGET_2D_ARRAY) || !v->base.texture || !v->cache ||
        !v->sample)
        return false;
    // The record holds pointers, not copies, so the view and the sampler must stay in place for as
    // long as the batch fetches through it.
    record->view = v;
    record->sampler = sm;
    fetch->fetch = dir_fetch_2d;
    fetch->fetch_dir = dir_fetch;
    // Both entry points get this same record back as their first argument.
    fetch->level = record;
    return true;
}

}  // namespace

// Prepares the direct fetches of a batch, pairing view u with sampler u. It has to run again after
// views or samplers change, since the fetches hold data of the ones bound now.
void rastello_begin_quad_fetches(rastello_stage_sampler *ss, uint32_t units) {
    uint32_t mask = 0;
    for (uint32_t u = 0; u < ZIRC_INTERP_SAMPLER_VIEWS && u < PIPE_MAX_SHADER_SAMPLER_VIEWS && u < PIPE_MAX_SAMPLERS; ++u) {
        if (!((units >> u) & 1u) || !ss->samplers[u]) continue;
        ss->direct[u] = zirc_quad_fetch{};  // no fetch of an earlier batch's view stays set
        // The nearest texels clamped to the edge of a texel8 view take their own fetch: a function
        // that calls nothing and keeps to few vector registers, which none of the calls need saved.
        if (rastello_texel8_quad_fetch(&ss->views[u], ss->samplers[u], &ss->direct_levels[u], &ss->direct[u]) ||
            rastello_bytes4_quad_fetch(ss, u, &ss->direct_bytes4[u], &ss->direct[u]) ||
            rastello_bytes4_dir_fetch(ss, u, &ss->direct_bytes4[u], &ss->direct[u]) ||
            rastello_vector_quad_fetch(&ss->views[u], ss->samplers[u], &ss->direct_vector[u], &ss->direct[u]) ||
            rastello_vector_dir_fetch(&ss->views[u], ss->samplers[u], &ss->direct_vector[u], &ss->direct[u]) ||
            dir_quad_fetch(&ss->views[u], ss->samplers[u], &ss->direct_dir[u], &ss->direct[u]))
            mask |= 1u << u;
    }
    // The mask says which entries are valid. Units passed over above may keep an old entry, but
    // their bit is 0: with units 0 and 2 asked for and only 0 accepted, the mask is 1.
    ss->base.direct = ss->direct;
    ss->base.direct_mask = mask;
}

void rastello_init_stage_sampler(rastello_stage_sampler *ss) {
    ss->base.sample_quad = rastello_stage_sample_quad;
    ss->base.query_dimensions = query_dimensions;
    ss->base.fetch_texels = fetch_texels;
}

// Resolves the packed descriptor once, into function pointers and flags, so that sampling a quad
// need not decode it again. Flags not set below stay 0 from the zeroed allocation.
void *rastello_new_sampler_state(pipe_context *, const pipe_sampler_desc *desc) {
    auto *s = static_cast<rastello_sampler *>(util_zalloc(sizeof(rastello_sampler)));
    if (!s) return nullptr;
    s->desc = *desc;
    s->lod_bias = rastello_clamp_lod_bias(desc->lod_bias);
    const uint32_t w = desc->word;
    const bool norm = pipe_bits_get(w, PIPE_SAMPLER_NORMALIZED_COORDS);
    const uint32_t ws = pipe_bits_get(w, PIPE_SAMPLER_WRAP_S), wt = pipe_bits_get(w, PIPE_SAMPLER_WRAP_T);
    const uint32_t wr = pipe_bits_get(w, PIPE_SAMPLER_WRAP_R);
    // The wrap functions depend on the wrap mode and on whether coordinates are normalized, so one
    // is picked per axis for nearest and for linear filtering.
    s->nearest_texcoord_s = rastello_get_nearest_wrap(ws, norm);
    s->nearest_texcoord_t = rastello_get_nearest_wrap(wt, norm);
    s->nearest_texcoord_p = rastello_get_nearest_wrap(wr, norm);
    s->linear_texcoord_s = rastello_get_linear_wrap(ws, norm);
    s->linear_texcoord_t = rastello_get_linear_wrap(wt, norm);
    s->linear_texcoord_p = rastello_get_linear_wrap(wr, norm);
    const uint32_t minf = pipe_bits_get(w, PIPE_SAMPLER_MIN_FILTER), magf = pipe_bits_get(w, PIPE_SAMPLER_MAG_FILTER);
    const uint32_t aniso = pipe_bits_get(w, PIPE_SAMPLER_MAX_ANISOTROPY);
    s->min_img_filter = minf;
    switch (pipe_bits_get(w, PIPE_SAMPLER_MIP_FILTER)) {
    case PIPE_TEX_MIPFILTER_NEAREST: s->mip_filter = rastello_mip_filter_nearest; break;
    case PIPE_TEX_MIPFILTER_LINEAR:
        s->mip_filter = rastello_mip_filter_linear;
        // This flag lets rastello_sample_mip take the combined 2D power-of-two path, which has no
        // separate min and mag filters. That is why both must be linear, both axes must repeat and
        // anisotropy must be off.
        s->min_mag_equal_repeat_linear = minf == magf && norm && ws == PIPE_TEX_WRAP_REPEAT && wt == PIPE_TEX_WRAP_REPEAT &&
                                         minf == PIPE_TEX_FILTER_LINEAR && aniso <= 1;
        // Anisotropic filtering replaces both the mip filter and the stored minification filter.
        // The table is requested here, so it is set up before the state can be bound.
        if (aniso >= 2) {
            s->mip_filter = rastello_mip_filter_linear_aniso;
            s->min_img_filter = PIPE_TEX_FILTER_NEAREST;
            rastello_create_filter_table();
        }
        break;
    // Without mip levels the level of detail serves only to choose between min and mag, and if the
    // two are equal there is nothing to choose.
    default: s->mip_filter = minf == magf ? rastello_mip_filter_none_no_select : rastello_mip_filter_none; break;
    }
    // The comparison must follow the switch, which may have changed min_img_filter. With linear
    // min and mag and anisotropy 4, the stored filter is nearest, so the two count as different.
    s->min_mag_equal = magf == s->min_img_filter;
    auto direct_wrap = [](uint32_t wrap) { return wrap == PIPE_TEX_WRAP_REPEAT || wrap == PIPE_TEX_WRAP_CLAMP_TO_EDGE; };
    // These are the conditions for the texel8 path: no mip levels, one filter, normalized
    // coordinates, repeat or edge clamping on both axes, and no depth compare.
    s->direct2d = s->mip_filter == rastello_mip_filter_none_no_select && norm && direct_wrap(ws) && direct_wrap(wt) &&
                  !pipe_bits_get(w, PIPE_SAMPLER_COMPARE_MODE);
    // The three narrower flags exclude one another. A state that repeats on S and clamps on T
    // keeps direct2d but sets none of them.
    s->direct_repeat_linear = s->direct2d && s->min_img_filter == PIPE_TEX_FILTER_LINEAR && ws == PIPE_TEX_WRAP_REPEAT &&
                              wt == PIPE_TEX_WRAP_REPEAT;
    s->direct_repeat_nearest = s->direct2d && s->min_img_filter == PIPE_TEX_FILTER_NEAREST && ws == PIPE_TEX_WRAP_REPEAT &&
                               wt == PIPE_TEX_WRAP_REPEAT;
    s->direct_edge_nearest = s->direct2d && s->min_img_filter == PIPE_TEX_FILTER_NEAREST &&
                             ws == PIPE_TEX_WRAP_CLAMP_TO_EDGE && wt == PIPE_TEX_WRAP_CLAMP_TO_EDGE;
    return s;
}

void rastello_free_sampler_state(pipe_context *, void *state) { free(state); }

void rastello_bind_sampler_states(pipe_context *p, pipe_shader_stage stage, uint32_t first, uint32_t count, void **states) {
    rastello_context *ctx = rastello_context_of(p);
    // Testing first before the subtraction matters, since PIPE_MAX_SAMPLERS - first would wrap for
    // a larger first and let any count through.
    if (stage >= PIPE_MAX_SHADER_STAGES || first > PIPE_MAX_SAMPLERS || count > PIPE_MAX_SAMPLERS - first) return;
    // Pending drawing goes out before the slots change, so that it does not pick up the new
    // states.
    rastello_flush_draw(ctx);
    // A null array clears the whole range. The states are stored as plain pointers, without a
    // reference.
    for (uint32_t i = 0; i < count; ++i)
        ctx->samplers[stage][first + i] = states ? static_cast<rastello_sampler *>(states[i]) : nullptr;
    // The count is one past the highest bound slot. With 4 in use, clearing slots 2 and 3 starts
    // at 4 and steps down to slot 1, giving 2; empty slots below that stay counted.
    uint32_t n = ctx->sampler_count[stage] > first + count ? ctx->sampler_count[stage] : first + count;
    while (n && !ctx->samplers[stage][n - 1]) --n;
    ctx->sampler_count[stage] = n;
    // The draw module receives the samplers of the vertex and geometry stages, and always the full
    // list from slot 0, not just the changed range.
    if (stage == PIPE_SHADER_VERTEX || stage == PIPE_SHADER_GEOMETRY)
        draw_bind_samplers(p->draw_module, stage, reinterpret_cast<void *const *>(ctx->samplers[stage]), n);
    ctx->dirty |= RASTELLO_NEW_SAMPLER;
}

pipe_sampler_view *rastello_new_sampler_view(pipe_context *p, pipe_resource *resource, const pipe_sampler_view *templ) {
    auto *v = static_cast<rastello_sampler_view *>(util_zalloc(sizeof(rastello_sampler_view)));
    if (!v) return nullptr;
    // The template's texture pointer comes along in the copy but without a reference. It is nulled
    // first, because setting a reference releases the old value, which this view never owned.
    v->base = *templ;
    v->base.reference = 1;
    v->base.texture = nullptr;
    pipe_resource_set_ref(&v->base.texture, resource);
    v->base.context = p;
    v->need_swizzle = templ->swizzle != PIPE_SWIZZLE_IDENTITY;
    // For integer formats the float slots carry raw integers, so a swizzled one must have the bits
    // of integer 1.
    v->one = rastello_tex_format_reads_integers(templ->format) ? std::bit_cast<float>(uint32_t{1}) : 1.0f;
    v->sample = templ->target == PIPE_TARGET_CUBE || templ->target == PIPE_TARGET_CUBE_ARRAY ? rastello_sample_cube
                                                                                          : rastello_sample_mip;
    // The flag needs both a power-of-two resource and a plain 2D or rectangle view; an array view
    // of the same texture does not get it.
    v->pot2d = rastello_resource_of(resource)->pot && (templ->target == PIPE_TARGET_2D || templ->target == PIPE_TARGET_RECT);
    // These choices are fixed for the life of the view and are copied with it at each bind. Each
    // set-up or sample call then only tests them.
    v->texel8 = texel8_of(templ, resource);
    v->bytes4 = bytes4_of(templ, resource);
    v->vector_format = rastello_vector_format_of(templ, resource);
    // The exponents describe level 0 of the resource and round down, so a width of 300 gives 8.
    v->xpot = floor_log2(resource->width);
    v->ypot = floor_log2(resource->height);
    return &v->base;
}

void rastello_free_sampler_view(pipe_context *, pipe_sampler_view *view) {
    pipe_resource_set_ref(&view->texture, nullptr);
    free(view);
}

void rastello_bind_sampler_views(pipe_context *p, pipe_shader_stage stage, uint32_t first, uint32_t count,
                                 pipe_sampler_view **views) {
    rastello_context *ctx = rastello_context_of(p);
    if (stage >= RASTELLO_TEX_STAGES || first > PIPE_MAX_SHADER_SAMPLER_VIEWS || count > PIPE_MAX_SHADER_SAMPLER_VIEWS - first)
        return;
    // As with the samplers, pending drawing is flushed while the old views are still in place.
    rastello_flush_draw(ctx);
    rastello_stage_sampler *ss = ctx->stage_samplers[stage];
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t slot = first + i;
        pipe_sampler_view *v = views ? views[i] : nullptr;
        // The context's slot owns the reference. The copy in the stage sampler is a plain one, so
        // it is valid only while this slot holds the view.
        pipe_sampler_view_set_ref(&ctx->views[stage][slot], v);
        rastello_tex_cache_set_view(ctx->tex_cache[stage][slot], v);
        rastello_sampler_view &copy = ss->views[slot];
        if (!v) {
            // The emptied copy has a null texture, which makes sampling and texel fetches from
            // this unit return zeros.
            copy = rastello_sampler_view{};
            continue;
        }
        // A copy is used because the level function and the tile cache belong to the stage and
        // slot, and one view may be bound in several places at once.
        copy = *reinterpret_cast<rastello_sampler_view *>(v);
        // Only the fragment stage derives a level of detail from the coordinates of a quad; the
        // other stages use rastello_lambda_zero.
        if (stage == PIPE_SHADER_FRAGMENT) {
            switch (v->target) {
            case PIPE_TARGET_3D: copy.compute_lambda = rastello_lambda_3d; break;
            case PIPE_TARGET_BUFFER:
            case PIPE_TARGET_1D:
            case PIPE_TARGET_1D_ARRAY: copy.compute_lambda = rastello_lambda_1d; break;
            default: copy.compute_lambda = v->target > PIPE_TARGET_CUBE_ARRAY ? rastello_lambda_1d : rastello_lambda_2d;
            }
        } else {
            copy.compute_lambda = rastello_lambda_zero;
        }
        copy.cache = ctx->tex_cache[stage][slot];
    }
    // The serial moves on each accepted bind, even one that sets the same views again.
    ++ss->base.serial;
    // The count is trimmed past trailing empty slots, as in rastello_bind_sampler_states.
    uint32_t n = ctx->view_count[stage] > first + count ? ctx->view_count[stage] : first + count;
    while (n && !ctx->views[stage][n - 1]) --n;
    ctx->view_count[stage] = n;
    if (stage == PIPE_SHADER_VERTEX || stage == PIPE_SHADER_GEOMETRY)
        draw_bind_sampler_views(p->draw_module, stage, ctx->views[stage], n);
    ctx->dirty |= RASTELLO_NEW_TEXTURE;
}

pipe_stream_output_target *rastello_new_so_target(pipe_context *p, pipe_resource *buffer, uint32_t offset, uint32_t size) {
    auto *t = static_cast<pipe_stream_output_target *>(util_zalloc(sizeof(pipe_stream_output_target)));
    if (!t) return nullptr;
    t->reference = 1;
    // The target holds its own reference to the buffer, released in rastello_free_so_target. The
    // offset and size are stored as given.
    pipe_resource_set_ref(&t->buffer, buffer);
    t->context = p;
    t->buffer_offset = offset;
    t->buffer_size = size;
    return t;
}

void rastello_free_so_target(pipe_context *, pipe_stream_output_target *t) {
    pipe_resource_set_ref(&t->buffer, nullptr);
    free(t);
}

void rastello_bind_so_targets(pipe_context *p, uint32_t count, pipe_stream_output_target **targets, const uint32_t *) {
    rastello_context *ctx = rastello_context_of(p);
    if (count > PIPE_MAX_SO_BUFFERS) count = PIPE_MAX_SO_BUFFERS;
    // A null array unbinds, since each slot then takes a null reference.
    for (uint32_t i = 0; i < count; ++i) pipe_stream_output_target_set_ref(&ctx->so_targets[i], targets ? targets[i] : nullptr);
    // Slots left over from a longer earlier binding are released: going from 3 targets to 1 clears
    // slots 1 and 2. The loop needs the old count, so so_count is updated after it.
    for (uint32_t i = count; i < ctx->so_count; ++i) pipe_stream_output_target_set_ref(&ctx->so_targets[i], nullptr);
    ctx->so_count = count;
}
