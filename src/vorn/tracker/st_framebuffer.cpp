// Window-system framebuffers over drawables: creation, renderbuffers from the drawable's
// configuration, attachment fetching driven by stamps, and presentation of the front buffer.
#include "vorn/tracker/st_framebuffer.h"

#include <new>
#include <stdlib.h>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "vorn/main/context.h"
#include "vorn/main/visual.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_format.h"
#include "vorn/tracker/st_renderbuffer.h"

namespace {

// Keeps the core's window-system framebuffers in step with drawables that the host owns. Creation
// turns the drawable's configuration into a visual and renderbuffers, and an attachment list names
// what to request from the drawable. Two stamps drive the rest: when the drawable's stamp differs
// from the one last seen, validation fetches textures, and when the framebuffer's own stamp moves,
// a context marks its framebuffer state dirty. Code that adds a renderbuffer later must rebuild
// the list and set the seen stamp back, so that the next validation fetches again.
void delete_st_frame_buffer(gl_frame_buffer *fb) {
    auto *sfb = reinterpret_cast<st_frame_buffer *>(fb);
    _vorn_framebuffer_release_data(fb);
    free(fb->label);
    // The memory comes from calloc with placement new, so teardown is an explicit destructor call
    // followed by free; a delete expression would not match the allocation.
    sfb->~st_frame_buffer();
    free(sfb);
}

struct srgb_pair {
    pipe_format linear, srgb;
};
// Searched by the linear member; pipe_format_srgb_twin returns formats that are sRGB already
// before it gets here.
constexpr srgb_pair kSrgbTwins[] = {
    {PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_B8G8R8A8_SRGB}, {PIPE_FORMAT_B8G8R8X8_UNORM, PIPE_FORMAT_B8G8R8X8_SRGB},
    {PIPE_FORMAT_A8R8G8B8_UNORM, PIPE_FORMAT_A8R8G8B8_SRGB}, {PIPE_FORMAT_X8R8G8B8_UNORM, PIPE_FORMAT_X8R8G8B8_SRGB},
    {PIPE_FORMAT_B5G6R5_UNORM, PIPE_FORMAT_B5G6R5_SRGB},     {PIPE_FORMAT_L8_UNORM, PIPE_FORMAT_L8_SRGB},
    {PIPE_FORMAT_L8A8_UNORM, PIPE_FORMAT_L8A8_SRGB},         {PIPE_FORMAT_R8G8B8_UNORM, PIPE_FORMAT_R8G8B8_SRGB},
    {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_R8G8B8A8_SRGB}, {PIPE_FORMAT_X8B8G8R8_UNORM, PIPE_FORMAT_X8B8G8R8_SRGB},
    {PIPE_FORMAT_A8B8G8R8_UNORM, PIPE_FORMAT_A8B8G8R8_SRGB}, {PIPE_FORMAT_R8G8B8X8_UNORM, PIPE_FORMAT_R8G8B8X8_SRGB},
    {PIPE_FORMAT_DXT1_RGB, PIPE_FORMAT_DXT1_SRGB},           {PIPE_FORMAT_DXT1_RGBA, PIPE_FORMAT_DXT1_SRGBA},
    {PIPE_FORMAT_DXT3_RGBA, PIPE_FORMAT_DXT3_SRGBA},         {PIPE_FORMAT_DXT5_RGBA, PIPE_FORMAT_DXT5_SRGBA},
    {PIPE_FORMAT_BPTC_RGBA_UNORM, PIPE_FORMAT_BPTC_SRGBA},
};

bool is_srgb(pipe_format f) {
    const util_format_desc *d = util_format_get_desc(f);
    return d != nullptr && d->colorspace == UTIL_FORMAT_COLORSPACE_SRGB;
}

int32_t channel_bits(const util_format_desc *d, uint32_t component) {
    // The size of the channel that the component's swizzle selects.
    const uint8_t s = d->swizzle[component];
    // Swizzle values of 4 and up select no stored channel, so the component counts as 0 bits and
    // channel is not indexed with them.
    return s < 4 ? static_cast<int32_t>(d->channel[s].size) : 0;
}

}  // namespace

st_frame_buffer *st_frame_buffer_of(gl_frame_buffer *fb) {
    // The address of the delete function serves as the type tag, set in st_frame_buffer_create.
    // The cast below relies on it and on base being the first member. The null test has to stay
    // first because the later ones read through fb.
    if (fb == nullptr || fb->name != 0 || fb == _vorn_incomplete_framebuffer || fb->delete_fn != delete_st_frame_buffer)
        return nullptr;
    return reinterpret_cast<st_frame_buffer *>(fb);
}

int32_t st_buffer_index_to_attachment(uint32_t index) {
    // Both numberings agree up to the depth index, so the value passes straight through. The final
    // -1 marks an index with no attachment kind, which st_frame_buffer_update_attachments skips.
    if (index <= BUFFER_INDEX_DEPTH) return static_cast<int32_t>(index);
    if (index == BUFFER_INDEX_ACCUM) return ST_ATTACHMENT_ACCUM;
    return -1;
}

uint32_t st_attachment_to_buffer_index(uint32_t kind) {
    if (kind <= ST_ATTACHMENT_DEPTH_STENCIL) return kind;
    if (kind == ST_ATTACHMENT_ACCUM) return BUFFER_INDEX_ACCUM;
    // Callers must check the result against BUFFER_INDEX_COUNT before indexing with it, as
    // st_frame_buffer_validate does.
    return BUFFER_INDEX_NONE;
}

pipe_format pipe_format_srgb_twin(pipe_format format) {
    // An sRGB format is its own twin, so a drawable configured with one can still be marked
    // srgb_capable.
    if (is_srgb(format)) return format;
    for (const srgb_pair &p : kSrgbTwins)
        if (p.linear == format) return p.srgb;
    return PIPE_FORMAT_NONE;
}

gl_visual_config st_visual_from_config(const st_buffer_config *config) {
    // Starts zeroed, so a format that is absent or has no descriptor leaves its bit counts and
    // flags at 0.
    gl_visual_config v{};
    const uint32_t mask = config->buffer_mask;
    if (mask & (1u << ST_ATTACHMENT_BACK_LEFT)) v.double_buffer = 1;
    // Stereo needs both right buffers; one of them alone does not set it.
    if ((mask & (1u << ST_ATTACHMENT_FRONT_RIGHT)) && (mask & (1u << ST_ATTACHMENT_BACK_RIGHT))) v.stereo = 1;
    if (const util_format_desc *d = util_format_get_desc(config->color_format);
        config->color_format != PIPE_FORMAT_NONE && d != nullptr) {
        v.rgb_mode = 1;
        v.red_bits = channel_bits(d, 0);
        v.green_bits = channel_bits(d, 1);
        v.blue_bits = channel_bits(d, 2);
        v.alpha_bits = channel_bits(d, 3);
        // Alpha is part of the sum: four 8-bit channels give 32, and B5G6R5 gives 5 + 6 + 5 + 0 =
        // 16.
        v.rgb_bits = v.red_bits + v.green_bits + v.blue_bits + v.alpha_bits;
    }
    if (const util_format_desc *d = util_format_get_desc(config->depth_stencil_format);
        config->depth_stencil_format != PIPE_FORMAT_NONE && d != nullptr) {
        // For depth-stencil formats component 0 is depth and component 1 is stencil. A 24 + 8 bit
        // format sets both flags; a depth-only one leaves have_stencil_buffer at 0.
        v.depth_bits = channel_bits(d, 0);
        v.stencil_bits = channel_bits(d, 1);
        v.have_depth_buffer = v.depth_bits > 0;
        v.have_stencil_buffer = v.stencil_bits > 0;
    }
    if (const util_format_desc *d = util_format_get_desc(config->accum_format);
        config->accum_format != PIPE_FORMAT_NONE && d != nullptr) {
        v.have_accum_buffer = 1;
        v.accum_red_bits = channel_bits(d, 0);
        v.accum_green_bits = channel_bits(d, 1);
        v.accum_blue_bits = channel_bits(d, 2);
        v.accum_alpha_bits = channel_bits(d, 3);
    }
    // A sample count of 0 or 1 means no multisampling and leaves both fields at 0.
    if (config->samples > 1) {
        v.sample_buffers = 1;
        v.samples = config->samples;
    }
    return v;
}

// Picks the format from the drawable's configuration, makes one renderbuffer and attaches it.
// Returns false when the configuration has no such buffer or the allocation fails. It leaves the
// attachment list and the stamps alone, so callers must update those themselves.
bool st_frame_buffer_add_renderbuffer(st_frame_buffer *fb, uint32_t index) {
    const st_buffer_config *config = fb->drawable->visual;
    pipe_format format;
    bool software = false;
    if (index == BUFFER_INDEX_DEPTH || index == BUFFER_INDEX_STENCIL) {
        format = config->depth_stencil_format;
        // Depth and stencil share one packed renderbuffer, so a request for either is handled as a
        // request for depth.
        index = BUFFER_INDEX_DEPTH;
    } else if (index == BUFFER_INDEX_ACCUM) {
        format = config->accum_format;
        // A software renderbuffer is left out of the attachment list, so the drawable is not asked
        // for accumulation storage.
        software = true;
    } else {
        format = config->color_format;
        // Depends on srgb_capable having been decided already, which is why creation sets that
        // flag before adding the colour buffer.
        if (fb->base.srgb_capable) format = pipe_format_srgb_twin(format);
    }
    if (format == PIPE_FORMAT_NONE) return false;
    gl_render_buffer *rb = st_new_renderbuffer_fb(format, static_cast<uint32_t>(config->samples > 0 ? config->samples : 0), software);
    if (rb == nullptr) return false;
    if (index != BUFFER_INDEX_DEPTH) {
        _vorn_framebuffer_attach_renderbuffer(&fb->base, index, rb);
    } else {
        const util_format_desc *d = util_format_get_desc(format);
        // The same renderbuffer goes to both attachment points, but just to those the format has
        // bits for; a depth-only format leaves stencil unattached.
        if (channel_bits(d, 0) > 0) _vorn_framebuffer_attach_renderbuffer(&fb->base, BUFFER_INDEX_DEPTH, rb);
        if (channel_bits(d, 1) > 0) _vorn_framebuffer_attach_renderbuffer(&fb->base, BUFFER_INDEX_STENCIL, rb);
    }
    _vorn_renderbuffer_set_ref(&rb, nullptr);  // the attachments hold it now
    return true;
}

// Rebuilds from the current renderbuffers the list of attachments that validation passes to the
// drawable. The stamp moves even if the list comes out the same.
void st_frame_buffer_update_attachments(st_frame_buffer *fb) {
    fb->attachment_count = 0;
    for (uint32_t i = 0; i < BUFFER_INDEX_COUNT; ++i) {
        gl_render_buffer *rb = fb->base.attachment[i].renderbuffer;
        const int32_t kind = st_buffer_index_to_attachment(i);
        if (rb == nullptr || rb->software || kind < 0) continue;
        // Kinds missing from the drawable's buffer mask are not requested, even if a renderbuffer
        // for them exists.
        if (!(fb->drawable->visual->buffer_mask & (1u << kind))) continue;
        // 7 is the size of the attachments array.
        if (fb->attachment_count < 7) fb->attachments[fb->attachment_count++] = static_cast<st_attachment_kind>(kind);
    }
    ++fb->stamp;
}

st_frame_buffer *st_frame_buffer_create(st_tracker_context *st, st_drawable *drawable) {
    if (drawable == nullptr) return nullptr;
    void *memory = calloc(1, sizeof(st_frame_buffer));
    if (memory == nullptr) return nullptr;
    auto *fb = new (memory) st_frame_buffer{};
    gl_visual_config visual = st_visual_from_config(drawable->visual);
    _vorn_init_window_system_framebuffer(&fb->base, &visual);
    // Without this the framebuffer would not be recognised by st_frame_buffer_of, and the
    // validation, flush and on-demand paths would ignore it.
    fb->base.delete_fn = delete_st_frame_buffer;
    if (vorn_is_desktop(st->ctx)) {
        const pipe_format twin = pipe_format_srgb_twin(drawable->visual->color_format);
        pipe_driver *driver = st->pipe->driver;
        // The twin needs a core format of its own and the driver's support.
        if (twin != PIPE_FORMAT_NONE && st_pipe_format_to_vorn(twin) != VORN_FORMAT_NONE &&
            driver->supports_format(driver, twin, PIPE_TARGET_2D, static_cast<uint32_t>(drawable->visual->samples),
                                    PIPE_BIND_RENDER_TARGET | PIPE_BIND_DISPLAY_TARGET))
            fb->base.srgb_capable = 1;
    }
    fb->drawable = drawable;
    // One behind the drawable, so the first validation sees a difference and fetches. With a
    // drawable stamp of 5 the seen stamp starts at 4.
    fb->drawable_stamp_seen = drawable->stamp - 1;
    // A double-buffered drawable starts with its back buffer; the front one is added by
    // st_DrawBuffers or st_ReadBuffer once it is selected.
    const uint32_t color = visual.double_buffer ? BUFFER_INDEX_BACK_LEFT : BUFFER_INDEX_FRONT_LEFT;
    // Colour is the one mandatory buffer. The depth and accumulation results below are ignored,
    // since a configuration may lack either.
    if (!st_frame_buffer_add_renderbuffer(fb, color)) {
        delete_st_frame_buffer(&fb->base);
        return nullptr;
    }
    (void)st_frame_buffer_add_renderbuffer(fb, BUFFER_INDEX_DEPTH);
    (void)st_frame_buffer_add_renderbuffer(fb, BUFFER_INDEX_ACCUM);
    // The attachment update that follows increments this, so a new framebuffer ends up with stamp
    // 1.
    fb->stamp = 0;
    st_frame_buffer_update_attachments(fb);
    return fb;
}

// Fetches the drawable's current textures and swaps new surfaces into the renderbuffers. It costs
// one comparison while the drawable's stamp is unchanged.
void st_frame_buffer_validate(st_frame_buffer *fb, st_tracker_context *st) {
    st_drawable *d = fb->drawable;
    if (d == nullptr || d->stamp == fb->drawable_stamp_seen) return;
    // Starts out null because a slot that is still null after the fetch is skipped below, keeping
    // the renderbuffer's present surface.
    pipe_resource *textures[ST_ATTACHMENT_COUNT + 1] = {};
    int32_t seen;
    do {
        seen = d->stamp;
        // On failure the seen stamp stays as it was, so the next validation tries again.
        if (!d->fetch_attachments(&st->iface, d, fb->attachments, fb->attachment_count, textures)) return;
        // The drawable may have changed while it was fetched: fetch again for the new stamp,
        // releasing what the earlier call returned.
        if (d->stamp != seen)
            for (uint32_t i = 0; i < fb->attachment_count; ++i) pipe_resource_set_ref(&textures[i], nullptr);
    } while (d->stamp != seen);
    fb->drawable_stamp_seen = seen;

    bool changed = false;
    uint32_t width = 0, height = 0;
    for (uint32_t i = 0; i < fb->attachment_count; ++i) {
        pipe_resource *tex = textures[i];
        if (tex == nullptr) continue;
        const uint32_t index = st_attachment_to_buffer_index(fb->attachments[i]);
        gl_render_buffer *rb = index < BUFFER_INDEX_COUNT ? fb->base.attachment[index].renderbuffer : nullptr;
        st_tracker_renderbuffer *srb = rb != nullptr ? st_renderbuffer_of(rb) : nullptr;
        // An unchanged texture keeps its surface, so neither the stamp nor the size is touched on
        // its account.
        if (srb != nullptr && srb->texture != tex) {
            pipe_surface templ{};
            templ.format = tex->format;
            pipe_surface *surf = st->pipe->new_surface(st->pipe, tex, &templ);
            if (surf != nullptr) {
                // The old surface must be released before the plain assignment below, which would
                // otherwise lose its reference.
                pipe_surface_set_ref(&srb->surface, nullptr);
                srb->surface = surf;  // the new surface's first reference moves here
                pipe_resource_set_ref(&srb->texture, tex);
                srb->format = tex->format;
                rb->format = static_cast<uint32_t>(st_pipe_format_to_vorn(tex->format));
                rb->width = surf->width;
                rb->height = surf->height;
                // The storage is new, so earlier contents no longer count as defined.
                rb->defined = 0;
                width = surf->width;
                height = surf->height;
                changed = true;
            }
        }
        // Drops the reference from the fetch; a renderbuffer that adopted the texture took its own
        // above.
        pipe_resource_set_ref(&textures[i], nullptr);
    }
    if (changed) {
        // One increment covers any number of replaced surfaces. st_frame_buffer_check_stamps
        // notices it later.
        ++fb->stamp;
        _vorn_resize_window_framebuffer(st->ctx, &fb->base, width, height);
    }
}

void st_frame_buffer_check_stamps(st_tracker_context *st, st_frame_buffer *draw, st_frame_buffer *read) {
    if (draw != nullptr && draw->stamp != st->draw_stamp) {
        st->dirty |= ST_NEW_FRAMEBUFFER;
        _vorn_resize_window_framebuffer(st->ctx, &draw->base, static_cast<GLuint>(draw->base.width),
                                        static_cast<GLuint>(draw->base.height));
        st->draw_stamp = draw->stamp;
    }
    if (read != nullptr && read->stamp != st->read_stamp) {
        // When one framebuffer is bound for both, the draw half above does the flagging and
        // resizing, and here the stamp is merely recorded.
        if (read != draw) {
            st->dirty |= ST_NEW_FRAMEBUFFER;
            _vorn_resize_window_framebuffer(st->ctx, &read->base, static_cast<GLuint>(read->base.width),
                                            static_cast<GLuint>(read->base.height));
        }
        st->read_stamp = read->stamp;
    }
}

void st_validate_window_framebuffers(st_tracker_context *st) {
    st_frame_buffer *draw = st_frame_buffer_of(st->ctx->draw_buffer);
    st_frame_buffer *read = st_frame_buffer_of(st->ctx->read_buffer);
    // Validation may move the framebuffers' stamps, so it has to come before the comparison. A
    // framebuffer bound for both is validated once.
    if (draw != nullptr) st_frame_buffer_validate(draw, st);
    if (read != nullptr && read != draw) st_frame_buffer_validate(read, st);
    st_frame_buffer_check_stamps(st, draw, read);
}

void st_flush_front(st_tracker_context *st) {
    st_frame_buffer *fb = st_frame_buffer_of(st->ctx->draw_buffer);
    // A framebuffer with no front-left renderbuffer has nothing to show, as is usual for
    // double-buffered drawables.
    if (fb != nullptr && fb->base.attachment[BUFFER_INDEX_FRONT_LEFT].renderbuffer != nullptr)
        fb->drawable->show_attachment(&st->iface, fb->drawable, ST_ATTACHMENT_FRONT_LEFT);
}

void st_Viewport(gl_context_record *ctx) {
    st_tracker_context *st = ctx->st_context;
    if (st == nullptr || !st->invalidate_on_viewport) return;
    // Moves the seen stamp off the drawable's, so the fetch itself waits for the next validation.
    // Handling the same framebuffer twice does no harm.
    for (gl_frame_buffer *f : {ctx->draw_buffer, ctx->read_buffer})
        if (st_frame_buffer *fb = st_frame_buffer_of(f)) fb->drawable_stamp_seen = fb->drawable->stamp - 1;
}

bool st_frame_buffer_add_color_renderbuffer(st_tracker_context *st, gl_frame_buffer *f, uint32_t index) {
    st_frame_buffer *fb = st_frame_buffer_of(f);
    if (fb == nullptr) return false;
    if (index < BUFFER_INDEX_COUNT && fb->base.attachment[index].renderbuffer != nullptr) return true;
    // The existence test above accepts any attached buffer, but new ones are made just for colour
    // indices.
    if (index > BUFFER_INDEX_BACK_RIGHT || !st_frame_buffer_add_renderbuffer(fb, index)) return false;
    // The list must include the new buffer before the next fetch; setting the seen stamp back then
    // forces that fetch, which gives the buffer its texture.
    st_frame_buffer_update_attachments(fb);
    fb->drawable_stamp_seen = fb->drawable->stamp - 1;
    st_note_dirty_state(st->ctx, DIRTY_BUFFERS);
    return true;
}

// Ignores its arguments and works from the indices already stored in the framebuffer. Several
// buffers may be added, with one list rebuild and one forced fetch after the loop.
void st_DrawBuffers(gl_context_record *ctx, GLsizei, const GLenum *) {
    st_frame_buffer *fb = st_frame_buffer_of(ctx->draw_buffer);
    if (fb == nullptr) return;
    bool added = false;
    for (uint32_t i = 0; i < fb->base.num_color_draw_buffers && i < VORN_MAX_FB_DRAW_BUFFERS; ++i) {
        const int32_t index = fb->base.color_draw_buffer_index[i];
        if (index < 0 || index > int32_t{BUFFER_INDEX_BACK_RIGHT} || fb->base.attachment[index].renderbuffer != nullptr)
            continue;
        added |= st_frame_buffer_add_renderbuffer(fb, index);
    }
    if (!added) return;
    st_frame_buffer_update_attachments(fb);
    fb->drawable_stamp_seen = fb->drawable->stamp - 1;
    st_note_dirty_state(ctx, DIRTY_BUFFERS);
}

void st_ReadBuffer(gl_context_record *ctx, GLenum) {
    st_frame_buffer *fb = st_frame_buffer_of(ctx->read_buffer);
    // -1 stands for a framebuffer that is not ours and falls out at the range check below.
    const int32_t index = fb != nullptr ? fb->base.color_read_buffer_index : -1;
    if (index < 0 || index >= int32_t{BUFFER_INDEX_COUNT}) return;
    (void)st_frame_buffer_add_color_renderbuffer(ctx->st_context, &fb->base, static_cast<uint32_t>(index));
}

pipe_surface *st_get_egl_image_surface(st_tracker_context *st, void *image) {
    st_host *host = st->iface.host;
    st_egl_image out{};
    if (host == nullptr || host->get_egl_image == nullptr || !host->get_egl_image(host, image, &out)) return nullptr;
    pipe_surface templ{};
    templ.format = out.texture != nullptr ? out.texture->format : PIPE_FORMAT_NONE;
    templ.u.tex.level = out.level;
    // First and last layer are equal, so the surface covers a single layer of a single level.
    templ.u.tex.first_layer = static_cast<uint16_t>(out.layer);
    templ.u.tex.last_layer = static_cast<uint16_t>(out.layer);
    pipe_surface *surface = out.texture != nullptr ? st->pipe->new_surface(st->pipe, out.texture, &templ) : nullptr;
    // Must follow the surface creation, which still needs the texture.
    pipe_resource_set_ref(&out.texture, nullptr);  // the host's reference
    return surface;
}
