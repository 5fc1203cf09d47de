// The set-up of the batch quad fetch of 2-D views, cube maps and 2-D arrays of four 8-bit unorm
// channels a texel: which views and samplers the kernels serve, the record of the levels they
// read, and the kernels of the view's layout, wrap and mip filter (rastello_tex_bytes4_kernels.h).
#include <string.h>

#include <type_traits>

#include "pipe/rastello/rastello_resource.h"
#include "pipe/rastello/rastello_tex_bytes4.h"
#include "pipe/rastello/rastello_texture.h"
#include "pipe/util/u_cpu_detect.h"

#if defined(__x86_64__) || defined(__i386__)
namespace {

using rastello_bytes4_kernels::choice;
using rastello_bytes4_kernels::mip_kind;
using rastello_bytes4_kernels::wrap_kind;
namespace kernels = rastello_bytes4_kernels;

// The wrap of a bytes4 view through a sampler the kernels serve: normalized coordinates, one
// wrap on both axes of those above, nearest or linear filters; false for the others.
bool kernel_wrap(const rastello_sampler_view *v, const rastello_sampler *sm, wrap_kind *wrap) {
    const uint32_t word = sm->desc.word;
    const uint32_t ws = pipe_bits_get(word, PIPE_SAMPLER_WRAP_S);
    const uint32_t minf = pipe_bits_get(word, PIPE_SAMPLER_MIN_FILTER), magf = pipe_bits_get(word, PIPE_SAMPLER_MAG_FILTER);
    if (!v->bytes4 || !v->base.texture || !(util_get_cpu_features()->flags & CPU_FEATURE_AVX2) ||
        !pipe_bits_get(word, PIPE_SAMPLER_NORMALIZED_COORDS) || ws != pipe_bits_get(word, PIPE_SAMPLER_WRAP_T) ||
        minf > PIPE_TEX_FILTER_LINEAR || magf > PIPE_TEX_FILTER_LINEAR)
        return false;
    switch (ws) {
    case PIPE_TEX_WRAP_REPEAT: *wrap = v->pot2d ? wrap_kind::pot_repeat : wrap_kind::repeat; return true;
    case PIPE_TEX_WRAP_CLAMP_TO_EDGE: *wrap = wrap_kind::edge; return true;
    case PIPE_TEX_WRAP_MIRROR_REPEAT: *wrap = wrap_kind::mirror; return true;
    case PIPE_TEX_WRAP_CLAMP_TO_BORDER: *wrap = wrap_kind::border; return true;
    default: return false;
    }
}

// Level l of layer z of the view's texture as the kernels read it; false where the rows or the
// height are past the 16-bit offset arithmetic or the level is not stored.
bool kernel_level(const pipe_resource *tex, uint32_t l, uint32_t z, rastello_bytes4_level *lv) {
    const rastello_resource *res = rastello_resource_of(tex);
    if (l > tex->last_level || l >= RASTELLO_MAX_LEVELS || !res->storage) return false;
    lv->w = int32_t(tex->width >> l ? tex->width >> l : 1);
    lv->h = int32_t(tex->height >> l ? tex->height >> l : 1);
    lv->inv_w = 1.0f / float(lv->w), lv->inv_h = 1.0f / float(lv->h);
    lv->fw = float(lv->w), lv->fh = float(lv->h);
    lv->stride = int32_t(res->row_stride[l]);
    lv->image_stride = res->image_stride[l];
    lv->data = res->storage + rastello_image_offset(res, l, z);
    return res->row_stride[l] < 32768 && lv->h <= 32768;
}

// The fetches of a 2-D view, a cube map or a 2-D array.
enum class fetch_kind { tex2d, cube, array };

// f(wrap) with the wrap as a constant of its type: the kernel units' entries are instantiated
// one wrap to a unit.
template <wrap_kind W>
using wrap_c = std::integral_constant<wrap_kind, W>;
template <class F>
auto with_wrap(wrap_kind w, F f) {
    switch (w) {
    case wrap_kind::pot_repeat: return f(wrap_c<wrap_kind::pot_repeat>{});
    case wrap_kind::repeat: return f(wrap_c<wrap_kind::repeat>{});
    case wrap_kind::edge: return f(wrap_c<wrap_kind::edge>{});
    case wrap_kind::mirror: return f(wrap_c<wrap_kind::mirror>{});
    default: return f(wrap_c<wrap_kind::border>{});
    }
}

// The kernels of a layout, wrap and mip filter for a view of a kind.
void set_fetch(rastello_bytes4 layout, fetch_kind k, wrap_kind w, mip_kind m, zirc_quad_fetch *fetch) {
    with_wrap(w, [&](auto wc) {
        constexpr wrap_kind W = decltype(wc)::value;
        if (k == fetch_kind::tex2d) kernels::set_tex2d<W>(layout, m, fetch);
        else kernels::set_dir<W>(layout, k == fetch_kind::cube, m, fetch);
    });
}

// The fetch of a bytes4 view of a kind (its target checked by the caller), reading *record.
bool bytes4_fetch(rastello_stage_sampler *ss, uint32_t unit, fetch_kind kind, rastello_bytes4_fetch *record,
                  zirc_quad_fetch *fetch) {
    rastello_sampler_view *v = &ss->views[unit];
    const rastello_sampler *sm = ss->samplers[unit];
    const pipe_resource *tex = v->base.texture;
    wrap_kind wrap;
    // The sample hook applies a compare and a swizzle after the filters: the fetch leaves them out.
    if (!sm || !v->cache || v->need_swizzle ||
        v->sample != (kind == fetch_kind::cube ? rastello_sample_cube : rastello_sample_mip) ||
        pipe_bits_get(sm->desc.word, PIPE_SAMPLER_COMPARE_MODE) ||
        pipe_bits_get(sm->desc.word, PIPE_SAMPLER_MIN_FILTER) != sm->min_img_filter || !kernel_wrap(v, sm, &wrap))
        return false;
    mip_kind mip;
    const bool select = sm->mip_filter != rastello_mip_filter_none_no_select;
    if (!select) mip = sm->min_img_filter == PIPE_TEX_FILTER_LINEAR ? mip_kind::linear_only : mip_kind::nearest_only;
    else if (sm->mip_filter == rastello_mip_filter_none) mip = mip_kind::none;
    else if (sm->mip_filter == rastello_mip_filter_nearest) mip = mip_kind::nearest;
    else if (sm->mip_filter == rastello_mip_filter_linear) mip = mip_kind::linear;
    else return false;
    const uint32_t F = v->base.u.tex.first_level, La = mip == mip_kind::nearest || mip == mip_kind::linear ? v->base.u.tex.last_level : F;
    const uint32_t layer = uint32_t(v->base.u.tex.first_layer);
    // The first level through the cache's mapping, which brings the storage up to date.
    uint32_t mapped_stride;
    if (F > La || !rastello_tex_cache_map(v->cache, F, layer, &mapped_stride)) return false;
    // A 2-D view's levels are those of its layer; the others' those of layer 0.
    for (uint32_t l = F; l <= La; ++l)
        if (!kernel_level(tex, l, kind == fetch_kind::tex2d ? layer : 0, &record->levels[l])) return false;
    const uint32_t magf = pipe_bits_get(sm->desc.word, PIPE_SAMPLER_MAG_FILTER);
    record->stage = ss;
    record->unit = unit;
    record->view = v;
    record->sampler = sm;
    record->first = F;
    record->last = La;
    record->min_linear = sm->min_img_filter == PIPE_TEX_FILTER_LINEAR;
    record->mag_linear = magf == PIPE_TEX_FILTER_LINEAR;
    record->select = select;
    record->lambda_2d = v->compute_lambda == rastello_lambda_2d;
    record->first_layer = layer;
    memcpy(record->border, sm->desc.border_color, sizeof(record->border));
    set_fetch(v->bytes4, kind, wrap, mip, fetch);
    fetch->level = record;
    return true;
}

}  // namespace
#endif

bool rastello_bytes4_quad_fetch(rastello_stage_sampler *ss, uint32_t unit, rastello_bytes4_fetch *record,
                                zirc_quad_fetch *fetch) {
#if defined(__x86_64__) || defined(__i386__)
    const pipe_texture_target target = ss->views[unit].base.target;
    return (target == PIPE_TARGET_2D || target == PIPE_TARGET_RECT) && bytes4_fetch(ss, unit, fetch_kind::tex2d, record, fetch);
#else
    (void)ss, (void)unit, (void)record, (void)fetch;
    return false;
#endif
}

bool rastello_bytes4_dir_fetch(rastello_stage_sampler *ss, uint32_t unit, rastello_bytes4_fetch *record, zirc_quad_fetch *fetch) {
#if defined(__x86_64__) || defined(__i386__)
    const rastello_sampler_view &v = ss->views[unit];
    const rastello_sampler *sm = ss->samplers[unit];
    // A seamless cube map's footprints reach across the faces' edges: the chain's per-lane filters.
    if (v.base.target == PIPE_TARGET_CUBE)
        return sm && !pipe_bits_get(sm->desc.word, PIPE_SAMPLER_SEAMLESS_CUBE_MAP) &&
               bytes4_fetch(ss, unit, fetch_kind::cube, record, fetch);
    return v.base.target == PIPE_TARGET_2D_ARRAY && bytes4_fetch(ss, unit, fetch_kind::array, record, fetch);
#else
    (void)ss, (void)unit, (void)record, (void)fetch;
    return false;
#endif
}

bool rastello_bytes4_quad_at(const rastello_sampler_view *v, const rastello_sampler *sm, uint32_t layer, uint32_t level,
                             bool linear, float f, const float s[4], const float t[4], float rgba[4][4]) {
#if defined(__x86_64__) || defined(__i386__)
    wrap_kind wrap;
    if (!kernel_wrap(v, sm, &wrap)) return false;
    // The kernels read the levels of the choice and the border colour of the record.
    rastello_bytes4_fetch r;
    if (!kernel_level(v->base.texture, level, layer, &r.levels[level]) ||
        (f != 0.0f && !kernel_level(v->base.texture, level + 1, layer, &r.levels[level + 1])))
        return false;
    memcpy(r.border, sm->desc.border_color, sizeof(r.border));
    const choice c{level, linear, f};
    const kernels::quad_at_fn quad = with_wrap(wrap, [&](auto wc) { return kernels::quad_at_of<decltype(wc)::value>(v->bytes4); });
    return quad(r, c, s, t, rgba);
#else
    (void)v, (void)sm, (void)layer, (void)level, (void)linear, (void)f, (void)s, (void)t, (void)rgba;
    return false;
#endif
}
