// The five texture atoms and the sampler atom: a sampler view for every texture unit a stage's
// program samples, reused while the texture and its sampling state stay the same, and the
// matching sampler descriptions.
#include <string.h>

#include "glsl/glsl_program_object.h"
#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_refcount.h"
#include "pipe/util/cso_binder.h"
#include "pipe/util/u_blitter.h"
#include "util/bits.h"
#include "util/scoped_lock.h"
#include "vorn/main/context.h"
#include "vorn/main/formats.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/texture_state.h"
#include "vorn/tracker/st_atom_updates.h"
#include "vorn/tracker/st_cb_bufferobjects.h"
#include "vorn/tracker/st_cb_texture.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_format.h"
#include "vorn/tracker/st_texture.h"

namespace {

// Packs four channel selectors at three bits each, red lowest. The layout is the one channel()
// unpacks and compose_swizzle and view_swizzle edit by shifting.
constexpr uint32_t swz(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 3 | b << 6 | a << 9; }
constexpr uint32_t X = PIPE_SWIZZLE_X, Y = PIPE_SWIZZLE_Y, Z = PIPE_SWIZZLE_Z, W = PIPE_SWIZZLE_W;
constexpr uint32_t ZERO = PIPE_SWIZZLE_0, ONE = PIPE_SWIZZLE_1;
constexpr uint32_t IDENTITY = swz(X, Y, Z, W);
// Texture objects carry their GL swizzle already packed, and compose_swizzle reads that word with
// channel(). Both sides must therefore agree on layout and codes, or textures would silently read
// wrong channels.
static_assert(IDENTITY == VORN_SWIZZLE_IDENTITY);

// Reads one selector, with c from 0 for red to 3 for alpha; channel(IDENTITY, 2) is Z.
uint32_t channel(uint32_t word, uint32_t c) { return (word >> (3 * c)) & 7; }

// The texture a unit samples: the object the unit update chose, else the placeholder of the
// target the program uses there (the target masks are kept per unit).
gl_tex_object *unit_texture(gl_context_record *ctx, const gl_stage_program *prog, uint32_t sampler) {
    // The sampler index counts samplers within the program, while the unit is the GL texture unit
    // assigned to it. Sampler 0 may read unit 5, so the two must not be mixed up.
    const uint32_t unit = prog->sampler_units[sampler];
    if (unit < VORN_MAX_TEXTURE_UNITS && ctx->texture.units[unit].current != nullptr)
        return ctx->texture.units[unit].current;
    const uint32_t targets = unit < VORN_MAX_SAMPLERS ? prog->textures_used[unit] : 0;
    // util_first_set_bit counts from one, hence the subtraction: a target mask of binary 100 gives
    // index 2. If several targets are marked the lowest index wins, and with none the 2D
    // placeholder is used.
    const int32_t index = targets != 0 ? util_first_set_bit(targets) - 1 : int32_t{TEXTURE_2D_INDEX};
    return _vorn_get_placeholder_texture(ctx, index);
}

const gl_sampler *unit_sampler(gl_context_record *ctx, const gl_stage_program *prog, uint32_t sampler,
                               const gl_tex_object *tex) {
    // A sampler object bound to the unit overrides the sampling state stored in the texture. The
    // returned pointer is borrowed from one or the other, so it is good only while that object
    // lives.
    const uint32_t unit = prog->sampler_units[sampler];
    if (unit < VORN_MAX_SAMPLER_UNITS && ctx->sampler_bindings.unit[unit] != nullptr)
        return ctx->sampler_bindings.unit[unit];
    return &tex->sampler;
}

// Gives the number of distinct values the base format holds, not the channels a shader sees:
// GL_INTENSITY counts as 1 though it reads into all four.
uint32_t base_channel_count(GLenum base) {
    switch (base) {
    case GL_RED: case GL_ALPHA: case GL_LUMINANCE: case GL_INTENSITY: return 1;
    case GL_RG: case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    default: return 4;
    }
}

// What the stored format must read as so that the texture samples as its base format.
uint32_t base_format_swizzle(const gl_tex_object *tex, GLenum base, pipe_format format, uint32_t glsl_version) {
    if (base == GL_DEPTH_COMPONENT || base == GL_DEPTH_STENCIL) {
        switch (tex->depth_mode) {
        case GL_RED: return swz(X, ZERO, ZERO, ONE);
        // Before 1.30 the alpha mode puts depth in alpha and zero elsewhere. From 1.30 on, depth
        // is repeated in all channels, so a shader that takes the red one still receives it.
        case GL_ALPHA: return glsl_version < 130 ? swz(ZERO, ZERO, ZERO, X) : swz(X, X, X, X);
        case GL_LUMINANCE: return swz(X, X, X, ONE);
        case GL_INTENSITY: return swz(X, X, X, X);
        default: return IDENTITY;
        }
    }
    const util_format_desc *desc = util_format_get_desc(format);
    const uint32_t stored = desc != nullptr ? desc->nr_channels : 4;
    // A correction is needed when the stored format has more channels than the base format
    // promises. GL_RED kept in a four-channel format must still read green and blue as 0 and alpha
    // as 1, whatever the extra channels contain.
    if (stored <= base_channel_count(base)) return IDENTITY;
    switch (base) {
    case GL_RED: return swz(X, ZERO, ZERO, ONE);
    case GL_ALPHA: return swz(ZERO, ZERO, ZERO, W);
    case GL_LUMINANCE: return swz(X, X, X, ONE);
    case GL_INTENSITY: return swz(X, X, X, X);
    case GL_LUMINANCE_ALPHA: return swz(X, X, X, W);
    case GL_RG: return swz(X, Y, ZERO, ONE);
    // A format that already reads alpha as one needs no change; staying at identity lets
    // view_swizzle apply its own choice.
    case GL_RGB: return desc != nullptr && desc->swizzle[3] != PIPE_SWIZZLE_1 ? swz(X, Y, Z, ONE) : IDENTITY;
    default: return IDENTITY;
    }
}

// The GL swizzle over the base swizzle.
uint32_t compose_swizzle(uint32_t gl, uint32_t base) {
    // Selectors 0 to 3 name a channel of the texture as its base format reads, so they are looked
    // up in the base swizzle; 4 and 5 are constants and pass through. If GL maps red to alpha and
    // the base is (X, X, X, ONE), red becomes ONE. Applying the two the other way round would
    // expose stored channels the base format hides.
    uint32_t out = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t code = channel(gl, c);
        const uint32_t v = code < 4 ? channel(base, code) : code <= 5 ? code : 0;
        out |= v << (3 * c);
    }
    return out;
}

// The swizzle a view of the format gets: constant-zero green or blue channels stay zero
// unless the texture asks for a swizzle of its own.
uint32_t view_swizzle(pipe_format format, uint32_t required) {
    // A swizzle that is not the identity already states the full result, so the format's constant
    // channels are looked at only for the identity.
    if (required != IDENTITY) return required;
    uint32_t s = IDENTITY;
    const util_format_desc *desc = util_format_get_desc(format);
    if (format != PIPE_FORMAT_A8_UNORM && desc != nullptr) {
        // The three bits are cleared before the new selector is put in, since a plain OR would mix
        // it with the Y already there. A format that stores red alone ends up as (X, 0, 0, W).
        if (desc->swizzle[1] == PIPE_SWIZZLE_0) s = (s & ~(7u << 3)) | ZERO << 3;
        if (desc->swizzle[2] == PIPE_SWIZZLE_0) s = (s & ~(7u << 6)) | ZERO << 6;
    }
    return s;
}

// Builds a template from the texture and sampler state, then returns the cached view if it matches
// or makes a new one. The pointer is borrowed from the cache slot, so the caller must hold the
// shared texture lock until it has taken its own reference. Null means there is nothing to sample,
// such as incomplete storage or an empty buffer range.
pipe_sampler_view *texture_view(st_tracker_context *st, gl_tex_object *tex, const gl_sampler *sampler,
                                uint32_t glsl_version) {
    gl_context_record *ctx = st->ctx;
    st_tracker_texture *obj = st_tracker_texture_of(tex);
    if (!st_texture_complete_storage(ctx, tex) || obj->resource == nullptr) return nullptr;
    pipe_resource *r = obj->resource;
    const bool buffer = tex->target == GL_TEXTURE_BUFFER;
    pipe_format format;
    if (buffer) {
        format = st_vorn_format_to_pipe(st, static_cast<vorn_format_id>(tex->buffer_format));
    } else {
        // A texture made from a surface may be viewed in a format other than its resource's.
        // Skipping sRGB decoding is done by viewing the same bits through the linear twin, which
        // makes the view depend on the sampler too.
        format = obj->surface_based ? obj->surface_format : r->format;
        if (sampler->srgb_decode == GL_SKIP_DECODE_EXT) format = util_format_linear_twin(format);
    }
    // Buffer textures have no images, and a base level outside the array must not be used as an
    // index. Both cases fall through to GL_RGBA, which adds no swizzle of its own.
    const gl_tex_image *base_image =
        !buffer && tex->base_level >= 0 && tex->base_level < static_cast<int32_t>(VORN_MAX_TEXTURE_LEVELS)
            ? tex->images[0][tex->base_level]
            : nullptr;
    const GLenum base = base_image != nullptr ? base_image->base_format : GL_RGBA;
    if (tex->stencil_sampling || base == GL_STENCIL_INDEX) {
        // Combined depth-stencil formats are viewed through their stencil bits.
        const pipe_format stencil = util_format_stencil_part(format);
        if (stencil != PIPE_FORMAT_NONE) format = stencil;
    }
    // The swizzle is worked out after the format is settled, because both the sRGB and the stencil
    // choice can change which channels are stored.
    const uint32_t required =
        compose_swizzle(tex->packed_swizzle, base_format_swizzle(tex, base, format, glsl_version));
    const uint32_t swizzle = view_swizzle(format, required);

    // Starts from zero because the range union is later compared with memcmp, where leftover bytes
    // would make equal views look different.
    pipe_sampler_view templ{};
    templ.target = r->target;
    templ.format = format;
    templ.swizzle = swizzle;
    if (buffer) {
        const uint32_t bytes = util_format_get_blocksize(format);
        const int64_t offset = tex->buffer_offset;
        if (bytes == 0 || offset < 0 || offset >= int64_t{r->width}) return nullptr;
        const int64_t avail = int64_t{r->width} - offset;
        // A size of zero, or one reaching past the end, means the rest of the buffer. With 4-byte
        // texels, a width of 100 and an offset of 16, 84 bytes remain: 21 texels, elements 4 to
        // 24.
        const int64_t size = tex->buffer_size > 0 && tex->buffer_size < avail ? tex->buffer_size : avail;
        const uint32_t count = static_cast<uint32_t>(size / bytes);
        // Less than one whole texel gives no view; going on would make last_element smaller than
        // first_element.
        if (count == 0) return nullptr;
        templ.u.buf.first_element = static_cast<uint32_t>(offset / bytes);
        templ.u.buf.last_element = templ.u.buf.first_element + count - 1;
    } else {
        // Levels in the view count from the resource's level 0, while base_level counts from the
        // start of a texture view, so min_level is added.
        const uint32_t first = tex->min_level + static_cast<uint32_t>(tex->base_level);
        const uint32_t span = tex->effective_max_level > tex->base_level
                                  ? static_cast<uint32_t>(tex->effective_max_level - tex->base_level)
                                  : 0;
        uint32_t last = first + span < r->last_level ? first + span : r->last_level;
        // An immutable texture may cover just part of the resource's levels. With min_level 1,
        // num_levels 3, base_level 1 and a maximum level of 5, the range starts at 2 and would run
        // to 6, but is cut to 3.
        if (tex->immutable && tex->num_levels > 0 && last > tex->min_level + tex->num_levels - 1)
            last = tex->min_level + tex->num_levels - 1;
        // The cuts above can leave the end below the start; the range then becomes the single
        // first level.
        if (last < first) last = first;
        // The last layer is inclusive and starts as the resource's last. A view of 4 layers from
        // layer 2 in a 12-layer array ends at layer 5, not 11.
        uint32_t last_layer = r->array_size - 1;
        if (tex->immutable && tex->num_layers > 0 && _vorn_is_array_target(tex->target) &&
            tex->min_layer + tex->num_layers - 1 < last_layer)
            last_layer = tex->min_layer + tex->num_layers - 1;
        templ.u.tex.first_level = static_cast<uint8_t>(first);
        templ.u.tex.last_level = static_cast<uint8_t>(last);
        templ.u.tex.first_layer = static_cast<uint16_t>(tex->min_layer);
        templ.u.tex.last_layer = static_cast<uint16_t>(last_layer);
    }

    pipe_sampler_view **slot = st_texture_view_slot(st, obj);
    if (slot == nullptr) return nullptr;
    pipe_sampler_view *old = *slot;
    // The format, target, swizzle and range are compared with the view's own fields, so a change
    // of texture state needs no separate flag to drop the cached view. The resource is compared as
    // well, since a texture may have been given new storage.
    const bool same = old != nullptr && old->texture == r && old->format == templ.format &&
                      old->target == templ.target && old->swizzle == templ.swizzle &&
                      memcmp(&old->u, &templ.u, sizeof templ.u) == 0;
    // A match alone is not enough: the view must also have been made by this context's pipe, since
    // the texture can be shared between contexts.
    if (same && old->context == st->pipe) return old;
    // Another context's view (or a changed one) is replaced by one this context makes.
    pipe_sampler_view *view = st->pipe->new_sampler_view(st->pipe, r, same ? old : &templ);
    // The old view is let go only after the new one exists, because it may have served as the
    // template for it.
    pipe_sampler_view_set_ref(slot, nullptr);
    *slot = view;  // the creation reference
    return view;
}

// The shading-language version of the GLSL program that feeds a stage, 0 when an assembly,
// generated or no program does: a depth texture's alpha mode reads differently from 1.30 on.
uint32_t stage_glsl_version(const gl_context_record *ctx, uint32_t core_stage) {
    // The first test covers a stage with no GLSL program in effect, even if a pipeline object is
    // bound. A result of 0 is below 130, so such programs get the older depth reading.
    if (ctx->glsl.effective[core_stage] == nullptr) return 0;
    const gl_program_pipeline *pipe = ctx->pipeline.current;
    const gl_glsl_program *prog = pipe != nullptr ? pipe->current_program[core_stage] : nullptr;
    return prog != nullptr ? prog->language_version : 0;
}

// The units of a stage: views for the used ones, nulls below the highest used or bound one.
void update_stage_textures(st_tracker_context *st, uint32_t stage, const gl_stage_program *prog, uint32_t limit,
                           uint32_t glsl_version) {
    // Walks the sampler indices from 0, so view i belongs to the program's sampler i and lines up
    // with the description update_stage_samplers puts at i. A null program counts as using no
    // samplers, which releases whatever the stage had bound.
    gl_context_record *ctx = st->ctx;
    const uint32_t used = prog != nullptr ? prog->samplers_used : 0;
    uint32_t old_count = st->num_sampler_views[stage];
    if (used == 0 && old_count == 0) return;
    // The views array has a fixed size, so the limit reported for the stage must not take the
    // index past it.
    if (limit > PIPE_MAX_SAMPLERS) limit = PIPE_MAX_SAMPLERS;
    pipe_sampler_view **views = st->sampler_views[stage];
    uint32_t count = 0;
    {
        // Views of shared textures change under the shared texture lock.
        util_scoped_lock guard(&ctx->shared->tex_mutex);
        for (uint32_t i = 0; i < limit; ++i) {
            if (used & (1u << i)) {
                gl_tex_object *tex = unit_texture(ctx, prog, i);
                pipe_sampler_view *view = texture_view(st, tex, unit_sampler(ctx, prog, i, tex), glsl_version);
                if (view == nullptr) continue;
                // The reference is taken while the lock is still held. After that the stage keeps
                // its view alive even if another context replaces the one in the texture's slot.
                pipe_sampler_view_set_ref(&views[i], view);
                count = i + 1;
            } else if ((used >> i) != 0 || i < old_count) {
                pipe_sampler_view_set_ref(&views[i], nullptr);
            } else {
                break;
            }
        }
    }
    // Covers slots the walk did not reach, as when the stage's limit is now lower than the old
    // count.
    for (uint32_t i = count; i < old_count; ++i) pipe_sampler_view_set_ref(&views[i], nullptr);
    st->num_sampler_views[stage] = count;
    // Binds up to the larger of the two counts so that dropped units are overwritten with nulls.
    // Going from 5 views to 3 sends five entries, the last two null, while num_sampler_views
    // already says 3.
    cso_bind_sampler_views(st->cso, stage, count > old_count ? count : old_count, views);
}

// A negative limit is treated as none; cast directly, it would become a huge unsigned number.
uint32_t stage_limit(const gl_context_record *ctx, uint32_t core_stage) {
    const int32_t n = ctx->limits.program[core_stage].max_texture_image_units;
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

uint32_t wrap(GLenum w) {
    switch (w) {
    case GL_REPEAT: return PIPE_TEX_WRAP_REPEAT;
    case GL_CLAMP: return PIPE_TEX_WRAP_CLAMP;
    case GL_CLAMP_TO_EDGE: return PIPE_TEX_WRAP_CLAMP_TO_EDGE;
    case GL_CLAMP_TO_BORDER: return PIPE_TEX_WRAP_CLAMP_TO_BORDER;
    case GL_MIRRORED_REPEAT: return PIPE_TEX_WRAP_MIRROR_REPEAT;
    case GL_MIRROR_CLAMP_EXT: return PIPE_TEX_WRAP_MIRROR_CLAMP;
    case GL_MIRROR_CLAMP_TO_EDGE: return PIPE_TEX_WRAP_MIRROR_CLAMP_TO_EDGE;
    case GL_MIRROR_CLAMP_TO_BORDER_EXT: return PIPE_TEX_WRAP_MIRROR_CLAMP_TO_BORDER;
    default: return PIPE_TEX_WRAP_REPEAT;
    }
}

// Tells how texels within one level are filtered. The choice between levels is a separate field,
// so GL_NEAREST_MIPMAP_LINEAR is not linear here.
bool linear(GLenum f) { return f == GL_LINEAR || f == GL_LINEAR_MIPMAP_NEAREST || f == GL_LINEAR_MIPMAP_LINEAR; }

// The border colour as the base format reads it: missing channels 0, alpha 1 (the integer 1
// for integer textures, whose border bits the sampler returns as they are; else 1.0).
void border_for_base_format(GLenum base, bool integer, const uint32_t in[4], uint32_t out[4]) {
    // The colour is handled as raw 32-bit words, so the same code serves float and integer borders
    // and only the value of one differs.
    const uint32_t one = integer ? 1u : 0x3f800000u;
    const uint32_t r = in[0], g = in[1], b = in[2], a = in[3];
    switch (base) {
    case GL_RED: case GL_DEPTH_COMPONENT: case GL_DEPTH_STENCIL: case GL_STENCIL_INDEX:
        out[0] = r; out[1] = 0; out[2] = 0; out[3] = one; break;
    case GL_RG: out[0] = r; out[1] = g; out[2] = 0; out[3] = one; break;
    case GL_RGB: out[0] = r; out[1] = g; out[2] = b; out[3] = one; break;
    case GL_ALPHA: out[0] = out[1] = out[2] = 0; out[3] = a; break;
    case GL_LUMINANCE: out[0] = out[1] = out[2] = r; out[3] = one; break;
    case GL_LUMINANCE_ALPHA: out[0] = out[1] = out[2] = r; out[3] = a; break;
    case GL_INTENSITY: out[0] = out[1] = out[2] = out[3] = r; break;
    default: out[0] = r; out[1] = g; out[2] = b; out[3] = a; break;
    }
}

// Fills in all of the description from the texture and the sampler state. The unit is the GL
// texture unit, not the sampler index, because it selects the unit's own level-of-detail bias.
void sampler_desc(st_tracker_context *st, uint32_t unit, const gl_tex_object *tex, const gl_sampler *s,
                  pipe_sampler_desc *out) {
    gl_context_record *ctx = st->ctx;
    uint32_t w = 0;
    w = pipe_bits_set(w, PIPE_SAMPLER_WRAP_S, wrap(s->wrap_s));
    w = pipe_bits_set(w, PIPE_SAMPLER_WRAP_T, wrap(s->wrap_t));
    w = pipe_bits_set(w, PIPE_SAMPLER_WRAP_R, wrap(s->wrap_r));
    w = pipe_bits_set(w, PIPE_SAMPLER_MIN_FILTER, linear(s->min_filter) ? 1 : 0);
    // The mipmap choice is 0 for the nearest level, 1 for a blend of two and 2 for none, which is
    // what remains for GL_NEAREST and GL_LINEAR. GL_LINEAR_MIPMAP_NEAREST thus gives a linear
    // minification filter with mip 0.
    uint32_t mip = 2;
    if (s->min_filter == GL_NEAREST_MIPMAP_NEAREST || s->min_filter == GL_LINEAR_MIPMAP_NEAREST) mip = 0;
    if (s->min_filter == GL_NEAREST_MIPMAP_LINEAR || s->min_filter == GL_LINEAR_MIPMAP_LINEAR) mip = 1;
    w = pipe_bits_set(w, PIPE_SAMPLER_MIP_FILTER, mip);
    w = pipe_bits_set(w, PIPE_SAMPLER_MAG_FILTER, linear(s->mag_filter) ? 1 : 0);
    // Rectangle textures are addressed in texels rather than from 0 to 1, so they leave the bit
    // clear.
    if (tex->target != GL_TEXTURE_RECTANGLE) w = pipe_bits_set(w, PIPE_SAMPLER_NORMALIZED_COORDS, 1);
    // Units past the environment array have no bias of their own; the sampler's bias is then used
    // alone.
    const gl_texture_unit_env *env = unit < VORN_MAX_TEXTURE_ENV_UNITS ? &ctx->texture_env[unit] : nullptr;
    out->lod_bias = (env != nullptr ? env->lod_bias : 0.0f) + s->lod_bias;
    // The level of detail is clamped to this range before the sampler chooses between the
    // magnification and the minification filter, so a negative minimum (GL's default is
    // -1000) must reach it as given: clamped to 0, every magnified texel was minified.
    out->min_lod = s->min_lod;
    out->max_lod = s->max_lod;
    // GL accepts a minimum above the maximum, so the two are swapped to give the driver an ordered
    // range.
    if (out->min_lod > out->max_lod) {
        const float t = out->min_lod;
        out->min_lod = out->max_lod;
        out->max_lod = t;
    }
    const gl_tex_image *base_image =
        tex->base_level >= 0 && tex->base_level < static_cast<int32_t>(VORN_MAX_TEXTURE_LEVELS)
            ? tex->images[0][tex->base_level]
            : nullptr;
    const GLenum base = base_image != nullptr ? base_image->base_format : GL_RGBA;
    // Integer colour formats, and stencil values (sampled as unsigned integers).
    const bool integer = base_image != nullptr &&
                         (_vorn_format_is_integer_color(static_cast<int32_t>(base_image->format)) ||
                          base == GL_STENCIL_INDEX || (base == GL_DEPTH_STENCIL && tex->stencil_sampling));
    memset(out->border_color, 0, sizeof out->border_color);
    if (s->border_color.ui[0] | s->border_color.ui[1] | s->border_color.ui[2] | s->border_color.ui[3])
        border_for_base_format(base, integer, s->border_color.ui, out->border_color);
    // The default of 1.0 leaves the field zero. Other values are capped at 63 and lose their
    // fraction, so 16.0 is stored as 16 and 2.5 as 2.
    if (s->max_anisotropy != 1.0f) {
        const float a = s->max_anisotropy < 63.0f ? s->max_anisotropy : 63.0f;
        w = pipe_bits_set(w, PIPE_SAMPLER_MAX_ANISOTROPY, a > 0.0f ? static_cast<uint32_t>(a) : 0);
    }
    // Comparison is meaningful for depth textures alone, so a compare mode set on a sampler is
    // ignored when the unit holds a colour texture.
    if ((base == GL_DEPTH_COMPONENT || base == GL_DEPTH_STENCIL) && s->compare_mode == GL_COMPARE_REF_TO_TEXTURE) {
        w = pipe_bits_set(w, PIPE_SAMPLER_COMPARE_MODE, 1);
        // The GL functions are consecutive from GL_NEVER, so the difference is the code:
        // GL_LEQUAL, 0x203, gives 3.
        w = pipe_bits_set(w, PIPE_SAMPLER_COMPARE_FUNC, (s->compare_func - GL_NEVER) & 7);
    }
    // Seamless filtering is on if either the context-wide switch or the sampler itself asks for
    // it.
    if (ctx->texture.cube_map_seamless || s->cube_map_seamless) w = pipe_bits_set(w, PIPE_SAMPLER_SEAMLESS_CUBE_MAP, 1);
    out->word = w;
}

// Follows the same walk and the same unit lookups as update_stage_textures, so both must keep
// choosing the same texture for a sampler. The filter, border and comparison fields depend on the
// texture too, which means a new texture binding can change a sampler description.
void update_stage_samplers(st_tracker_context *st, uint32_t stage, const gl_stage_program *prog, uint32_t limit) {
    gl_context_record *ctx = st->ctx;
    const uint32_t used = prog != nullptr ? prog->samplers_used : 0;
    const uint32_t old_count = st->num_samplers[stage];
    if (used == 0 && old_count == 0) return;
    if (limit > PIPE_MAX_SAMPLERS) limit = PIPE_MAX_SAMPLERS;
    // Entries for samplers the program does not use stay null. The others point into the tracker
    // context, not to locals, so the descriptions outlive the call.
    const pipe_sampler_desc *descs[PIPE_MAX_SAMPLERS] = {};
    uint32_t count = 0;
    for (uint32_t i = 0; i < limit; ++i) {
        if (used & (1u << i)) {
            const gl_tex_object *tex = unit_texture(ctx, prog, i);
            sampler_desc(st, prog->sampler_units[i], tex, unit_sampler(ctx, prog, i, tex), &st->samplers[stage][i]);
            descs[i] = &st->samplers[stage][i];
            count = i + 1;
        } else if ((used >> i) == 0 && i >= old_count) {
            break;
        }
    }
    // The stored count is the highest used sampler plus one, not the number of samplers used:
    // samplers 0 and 3 give 4, with nulls at 1 and 2.
    st->num_samplers[stage] = count;
    cso_bind_samplers(st->cso, stage, count, descs);
}

}  // namespace

void st_update_vertex_texture(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    const uint32_t limit = stage_limit(ctx, STAGE_VERTEX);
    // A limit of zero means the stage cannot sample textures, so there is nothing to bind or
    // release.
    if (limit == 0) return;
    update_stage_textures(st, PIPE_SHADER_VERTEX, ctx->program.vertex.effective, limit,
                          stage_glsl_version(ctx, STAGE_VERTEX));
}

// A zero limit needs no early return here, because the walk over the samplers then does nothing
// and any old views are still released.
void st_update_texture(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    update_stage_textures(st, PIPE_SHADER_FRAGMENT, ctx->program.fragment.effective, stage_limit(ctx, STAGE_FRAGMENT),
                          stage_glsl_version(ctx, STAGE_FRAGMENT));
}

void st_update_geometry_texture(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    const uint32_t limit = stage_limit(ctx, STAGE_GEOMETRY);
    if (limit == 0) return;
    // The geometry program comes from the GLSL state, unlike the vertex and fragment ones, which
    // also cover assembly and generated programs.
    update_stage_textures(st, PIPE_SHADER_GEOMETRY, ctx->glsl.stage_effective[STAGE_GEOMETRY], limit,
                          stage_glsl_version(ctx, STAGE_GEOMETRY));
}

// No context offers tessellation (the driver reports no tessellation stages), so these stages
// never have a program whose textures could be bound.
void st_update_tessctrl_texture(st_tracker_context *) {}
void st_update_tesseval_texture(st_tracker_context *) {}

// One atom serves the three stages, and a stage with nothing used now and nothing bound before
// returns at once.
void st_update_sampler(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    update_stage_samplers(st, PIPE_SHADER_FRAGMENT, ctx->program.fragment.effective, stage_limit(ctx, STAGE_FRAGMENT));
    update_stage_samplers(st, PIPE_SHADER_VERTEX, ctx->program.vertex.effective, stage_limit(ctx, STAGE_VERTEX));
    update_stage_samplers(st, PIPE_SHADER_GEOMETRY, ctx->glsl.stage_effective[STAGE_GEOMETRY],
                          stage_limit(ctx, STAGE_GEOMETRY));
}

// Drops the references the stages hold on their views; a view also cached in its texture's slot
// stays alive through the slot's own reference. The whole array is walked, not just the counted
// part, and the zeroed counts let the next update start as if nothing were bound.
void st_release_bound_sampler_views(st_tracker_context *st) {
    for (uint32_t stage = 0; stage < 5; ++stage) {
        for (pipe_sampler_view *&v : st->sampler_views[stage]) pipe_sampler_view_set_ref(&v, nullptr);
        st->num_sampler_views[stage] = 0;
    }
}
