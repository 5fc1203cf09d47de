// Counted references to framebuffers and renderbuffers; window-system and user framebuffer
// set-up, sizing, the derived draw/read renderbuffers, bounds, visual and depth fields.
#include "vorn/main/framebuffer.h"

#include <algorithm>
#include <new>
#include <stdio.h>
#include <stdlib.h>

#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/extensions.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/formats.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// The shared objects below have static storage, so the default deleters, which call free, must not
// run on them.
void delete_nothing_fb(gl_frame_buffer *) {}
void delete_nothing_rb(gl_render_buffer *) {}

// Bound when a context has no drawable: a window-system framebuffer with every field zero.
struct incomplete_framebuffer : gl_frame_buffer {
    // The initial count of 1 is the object's own, so balanced references never bring it to zero.
    // The indices become -1 because 0 would name a real attachment slot.
    incomplete_framebuffer() : gl_frame_buffer{} {
        ref_count.store(1, std::memory_order_relaxed);
        delete_fn = delete_nothing_fb;
        for (int32_t &i : color_draw_buffer_index) i = -1;
        color_read_buffer_index = -1;
    }
};
// Stored under names that glGenFramebuffers reserved; never bound or counted.
struct placeholder_framebuffer : gl_frame_buffer {
    // The empty base initialiser zeroes each field first; the count and deleter are then set as
    // for the incomplete framebuffer.
    placeholder_framebuffer() : gl_frame_buffer{} {
        ref_count.store(1, std::memory_order_relaxed);
        delete_fn = delete_nothing_fb;
    }
};
struct placeholder_renderbuffer : gl_render_buffer {
    placeholder_renderbuffer() : gl_render_buffer{} {
        ref_count.store(1, std::memory_order_relaxed);
        delete_fn = delete_nothing_rb;
    }
};
incomplete_framebuffer incomplete_fb;
placeholder_framebuffer placeholder_fb;
placeholder_renderbuffer placeholder_rb;

}  // namespace

// Code recognises these objects by address, as _vorn_refresh_framebuffer does, so the pointers
// must keep their values.
gl_frame_buffer *_vorn_incomplete_framebuffer = &incomplete_fb;
gl_frame_buffer *_vorn_placeholder_framebuffer = &placeholder_fb;
gl_render_buffer *_vorn_placeholder_renderbuffer = &placeholder_rb;

namespace {

// One reference rule for framebuffers and renderbuffers: take the new reference first, then
// drop the old, which may be the same object holding its last reference.
template <typename T>
void counted_set_ref(T **slot, T *object) {
    // With a count of 1 and the same object on both sides, the count goes 1, 2, 1 and nothing is
    // deleted. Dropping first would delete the object about to be stored.
    if (object != nullptr) object->ref_count.fetch_add(1, std::memory_order_relaxed);
    T *old = *slot;
    *slot = object;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before deletion. An
    // object without a delete_fn is left alone.
    if (old != nullptr && old->ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1 && old->delete_fn != nullptr)
        old->delete_fn(old);
}

}  // namespace

void _vorn_framebuffer_set_ref(gl_frame_buffer **slot, gl_frame_buffer *fb) { counted_set_ref(slot, fb); }

void _vorn_renderbuffer_set_ref(gl_render_buffer **slot, gl_render_buffer *rb) { counted_set_ref(slot, rb); }

// Derives the largest depth value from visual.depth_bits, so it must run again whenever those
// change: 24 bits give 0xffffff. Without a depth buffer the 16-bit maximum stands in, which keeps
// the reciprocal finite.
void _vorn_framebuffer_depth_max(gl_frame_buffer *fb) {
    const int32_t bits = fb->visual.depth_bits;
    if (bits <= 0)
        fb->max_depth_value = 0xffff;
    else
        fb->max_depth_value = bits >= 32 ? 0xffffffffu : (1u << bits) - 1;
    // A float cannot hold each 32-bit integer: 0xffffffff is rounded to 4294967296.
    fb->depth_max_f = static_cast<GLfloat>(fb->max_depth_value);
    fb->mrd = 1.0f / fb->depth_max_f;
}

// Sets up memory supplied by the caller, who owns the initial reference. The visual is copied, so
// the caller's structure need not outlive the call. The renderbuffer pointers for drawing and
// reading are filled in later by _vorn_refresh_framebuffer.
void _vorn_init_window_system_framebuffer(gl_frame_buffer *fb, const gl_visual_config *visual) {
    fb->name = 0;
    fb->ref_count.store(1, std::memory_order_relaxed);
    InitializeCriticalSection(&fb->lock);
    fb->visual = *visual;
    const bool back = visual->double_buffer != 0;
    // Unused slots need -1, since index 0 would select an attachment.
    for (uint32_t i = 0; i < VORN_MAX_FB_DRAW_BUFFERS; ++i) {
        fb->color_draw_buffer[i] = GL_NONE;
        fb->color_draw_buffer_index[i] = -1;
    }
    // The GL name and the attachment index describe the same buffer and must change together: back
    // left when double-buffered, otherwise front left.
    fb->color_draw_buffer[0] = fb->color_read_buffer = back ? GL_BACK : GL_FRONT;
    fb->color_draw_buffer_index[0] = fb->color_read_buffer_index =
        back ? int32_t{BUFFER_INDEX_BACK_LEFT} : int32_t{BUFFER_INDEX_FRONT_LEFT};
    fb->num_color_draw_buffers = 1;
    fb->status = GL_FRAMEBUFFER_COMPLETE;
    fb->delete_fn = _vorn_framebuffer_delete_default;
    fb->color_flags = {false, !visual->float_mode, visual->float_mode != 0};
    fb->has_attachments = 1;
    // Reads visual.depth_bits, so it has to follow the copy of the visual.
    _vorn_framebuffer_depth_max(fb);
}

// Expects a zeroed object: the attachments are not cleared here. Drawing and reading both start at
// colour attachment 0.
void _vorn_init_user_framebuffer(gl_frame_buffer *fb, GLuint name) {
    fb->name = name;
    fb->ref_count.store(1, std::memory_order_relaxed);
    InitializeCriticalSection(&fb->lock);
    for (uint32_t i = 0; i < VORN_MAX_FB_DRAW_BUFFERS; ++i) {
        fb->color_draw_buffer[i] = GL_NONE;
        fb->color_draw_buffer_index[i] = -1;
    }
    fb->num_color_draw_buffers = 1;
    fb->color_draw_buffer[0] = fb->color_read_buffer = GL_COLOR_ATTACHMENT0;
    fb->color_draw_buffer_index[0] = fb->color_read_buffer_index = BUFFER_INDEX_COLOR0;
    fb->delete_fn = _vorn_framebuffer_delete_default;
    // Zero is not GL_FRAMEBUFFER_COMPLETE, so the first refresh runs the completeness test.
    fb->status = 0;
}

// Returns a framebuffer holding one reference that belongs to the caller, or null when memory runs
// out, with no error recorded here. The calloc and placement new pair with the explicit destructor
// call and free in _vorn_framebuffer_delete_default.
gl_frame_buffer *_vorn_user_framebuffer_new(gl_context_record *, GLuint name) {
    void *memory = calloc(1, sizeof(gl_frame_buffer));
    if (memory == nullptr) return nullptr;
    auto *fb = new (memory) gl_frame_buffer{};
    _vorn_init_user_framebuffer(fb, name);
    return fb;
}

// Releases what the framebuffer holds but not the framebuffer itself. It also deletes the lock, so
// it may run only once, after one of the init functions.
void _vorn_framebuffer_release_data(gl_frame_buffer *fb) {
    for (gl_fb_attachment &att : fb->attachment) {
        _vorn_renderbuffer_set_ref(&att.renderbuffer, nullptr);
        _vorn_texture_object_set_ref(&att.texture, nullptr);
        att.type = GL_NONE;
    }
    // These pointers borrow the attachments' references, so they are cleared without touching a
    // count.
    for (gl_render_buffer *&rb : fb->color_draw_buffers) rb = nullptr;
    fb->color_read_renderbuffer = nullptr;
    DeleteCriticalSection(&fb->lock);
}

void _vorn_framebuffer_delete_default(gl_frame_buffer *fb) {
    _vorn_framebuffer_release_data(fb);
    // The label must be freed while the object is still alive, before the destructor ends its
    // lifetime.
    free(fb->label);
    fb->~gl_frame_buffer();
    free(fb);
}

// Unlike a framebuffer, a renderbuffer starts with a count of 0. The first
// _vorn_renderbuffer_set_ref makes it 1, and dropping that reference deletes the object.
void _vorn_renderbuffer_init(gl_render_buffer *rb, GLuint name) {
    const gl_context_record *ctx = vorn_current();
    rb->name = name;
    rb->ref_count.store(0, std::memory_order_relaxed);
    rb->width = rb->height = rb->depth = 0;
    rb->delete_fn = _vorn_renderbuffer_delete_default;
    // Whoever creates the renderbuffer must install an allocator before a resize, because
    // _vorn_resize_window_framebuffer treats null as a failed allocation.
    rb->alloc_storage = nullptr;
    // OpenGL ES 3.0 and later start with GL_RGBA4. Other contexts, and a thread with no current
    // context, start with GL_RGBA.
    rb->internal_format =
        ctx != nullptr && ctx->api == API_OPENGLES2 && ctx->version >= 30 ? GLenum{GL_RGBA4} : GLenum{GL_RGBA};
    rb->format = VORN_FORMAT_NONE;
}

// The context argument is ignored; the initial format depends on the current context instead. The
// result carries no reference yet, so the caller must store it through _vorn_renderbuffer_set_ref.
// Null means out of memory.
gl_render_buffer *_vorn_renderbuffer_new_default(gl_context_record *, GLuint name) {
    void *memory = calloc(1, sizeof(gl_render_buffer));
    if (memory == nullptr) return nullptr;
    auto *rb = new (memory) gl_render_buffer{};
    _vorn_renderbuffer_init(rb, name);
    return rb;
}

void _vorn_renderbuffer_delete_default(gl_render_buffer *rb) {
    free(rb->label);
    rb->~gl_render_buffer();
    free(rb);
}

// An index past the last slot is ignored, and a null rb empties the slot. A renderbuffer attached
// to both depth and stencil holds one reference for each slot.
void _vorn_framebuffer_attach_renderbuffer(gl_frame_buffer *fb, uint32_t index, gl_render_buffer *rb) {
    if (index >= BUFFER_INDEX_COUNT) return;
    gl_fb_attachment *att = &fb->attachment[index];
    // Attaching the same renderbuffer again leaves its count alone but still rewrites the type and
    // completeness below.
    if (att->renderbuffer != rb) _vorn_renderbuffer_set_ref(&att->renderbuffer, rb);
    att->type = rb != nullptr ? GL_RENDERBUFFER : GL_NONE;
    att->complete = 1;
}

// Only the pointer is cleared; type keeps its value. Code that walks the attachments must
// therefore test the pointer as well, as the resize loop does.
void _vorn_framebuffer_detach_renderbuffer(gl_frame_buffer *fb, uint32_t index) {
    if (index < BUFFER_INDEX_COUNT) _vorn_renderbuffer_set_ref(&fb->attachment[index].renderbuffer, nullptr);
}

// Reallocates attached renderbuffers whose size differs. A failure records GL_OUT_OF_MEMORY and
// the loop goes on with the next slot, and the framebuffer takes the requested size either way. A
// null context skips the error, the bounds and the dirty flag.
void _vorn_resize_window_framebuffer(gl_context_record *ctx, gl_frame_buffer *fb, GLuint width,
                                     GLuint height) {
    for (gl_fb_attachment &att : fb->attachment) {
        gl_render_buffer *rb = att.renderbuffer;
        // A renderbuffer serving depth and stencil is resized by the first of its slots.
        if (att.type != GL_RENDERBUFFER || rb == nullptr || (rb->width == width && rb->height == height)) continue;
        if (rb->alloc_storage == nullptr || !rb->alloc_storage(ctx, rb, rb->internal_format, width, height)) {
            if (ctx != nullptr) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "Resizing framebuffer");
        }
    }
    fb->width = static_cast<GLsizei>(width);
    fb->height = static_cast<GLsizei>(height);
    if (ctx != nullptr) {
        // The bounds are those of the context's draw framebuffer, which need not be fb. When it
        // is, they depend on the width and height stored just above.
        _vorn_update_framebuffer_bounds(ctx, ctx->draw_buffer);
        ctx->new_state |= DIRTY_BUFFERS;
    }
}

// Computes the drawable box, which is the framebuffer area cut by the first scissor rectangle. A
// window-system framebuffer keeps its stored size, while a user framebuffer has its size derived
// first.
void _vorn_update_framebuffer_bounds(gl_context_record *ctx, gl_frame_buffer *fb) {
    if (fb == nullptr) return;
    if (fb->name != 0) {
        // A user framebuffer is as large as its smallest attachment.
        GLuint w = ~0u, h = ~0u;
        for (const gl_fb_attachment &att : fb->attachment) {
            if (att.renderbuffer == nullptr) continue;
            // Width and height are minimised separately: attachments of 256x128 and 128x512 give
            // 128x128.
            w = std::min(w, att.renderbuffer->width);
            h = std::min(h, att.renderbuffer->height);
        }
        // A value still at ~0u means nothing was attached and becomes 0. The cap keeps the signed
        // cast from turning negative.
        fb->width = w == ~0u ? 0 : static_cast<GLsizei>(std::min<GLuint>(w, INT32_MAX));
        fb->height = h == ~0u ? 0 : static_cast<GLsizei>(std::min<GLuint>(h, INT32_MAX));
    }
    fb->xmin = 0;
    fb->ymin = 0;
    fb->xmax = fb->width;
    fb->ymax = fb->height;
    // Bit 0 enables scissor rectangle 0, the only one that narrows these bounds.
    if (ctx->scissor.scissor_enable_flags & 1u) {
        const gl_scissor_rect &s = ctx->scissor.scissor_rect[0];
        // The sums are 64-bit because x plus width can pass the 32-bit range: 2147483647 + 10
        // would overflow a GLint.
        const int64_t x1 = int64_t{s.x} + s.width, y1 = int64_t{s.y} + s.height;
        fb->xmin = std::max(fb->xmin, s.x);
        fb->ymin = std::max(fb->ymin, s.y);
        fb->xmax = static_cast<GLint>(std::min<int64_t>(fb->xmax, x1));
        fb->ymax = static_cast<GLint>(std::min<int64_t>(fb->ymax, y1));
        // An empty box stays empty rather than inverted.
        if (fb->xmin > fb->xmax) fb->xmin = fb->xmax;
        // With a framebuffer height of 100 and a scissor at y 150, ymin is 150 and ymax 100, so
        // ymin falls back to 100.
        if (fb->ymin > fb->ymax) fb->ymin = fb->ymax;
    }
}

// Brings the derived state up to date before use: attachments and draw buffer choice first, then
// the renderbuffer pointers that depend on them, then the depth range.
void _vorn_refresh_framebuffer(gl_context_record *ctx, gl_frame_buffer *fb) {
    // The incomplete framebuffer is a shared static object, so it is not written to.
    if (fb == nullptr || fb == _vorn_incomplete_framebuffer) return;
    if (fb->name != 0) {
        _vorn_renew_texture_attachments(ctx, fb);
        // A complete status is taken as it stands, so a change that could break completeness has
        // to reset the status.
        if (fb->status != GL_FRAMEBUFFER_COMPLETE) _vorn_framebuffer_completeness_test(ctx, fb);
    } else if (fb->color_draw_buffer[0] != ctx->color.draw_buffer[0]) {
        // The attribute stacks restore the saved draw buffers; they apply here.
        _vorn_set_framebuffer_draw_buffers(ctx, fb, static_cast<uint32_t>(ctx->limits.max_draw_buffers),
                                           ctx->color.draw_buffer, nullptr);
    }
    // With no draw buffers the loop below writes nothing, and slot 0 would keep a stale pointer.
    fb->color_draw_buffers[0] = nullptr;
    for (uint32_t i = 0; i < fb->num_color_draw_buffers && i < VORN_MAX_FB_DRAW_BUFFERS; ++i) {
        const int32_t idx = fb->color_draw_buffer_index[i];
        // The pointer is borrowed from the attachment without a reference, so it has to be
        // refreshed after the attachment changes. An index of -1 gives null.
        fb->color_draw_buffers[i] = idx >= 0 && idx < int32_t{BUFFER_INDEX_COUNT} ? fb->attachment[idx].renderbuffer : nullptr;
    }
    const int32_t r = fb->color_read_buffer_index;
    // A framebuffer with no area has nothing to read, so it gets no read renderbuffer even with a
    // valid index.
    fb->color_read_renderbuffer = r < 0 || r >= int32_t{BUFFER_INDEX_COUNT} || fb->width == 0 || fb->height == 0
                                      ? nullptr
                                      : fb->attachment[r].renderbuffer;
    _vorn_framebuffer_depth_max(fb);
}

// Points into fb, so the result must not outlive it. Null stands for having no usable framebuffer.
const gl_clamp_fb_flags *_vorn_framebuffer_clamp_flags(const gl_frame_buffer *fb) {
    return fb != nullptr && fb != _vorn_incomplete_framebuffer ? &fb->color_flags : nullptr;
}

void _vorn_refresh_draw_read_framebuffers(gl_context_record *ctx, gl_frame_buffer *read, gl_frame_buffer *draw) {
    _vorn_refresh_framebuffer(ctx, draw);
    // A framebuffer bound for both drawing and reading is refreshed once.
    if (read != draw) _vorn_refresh_framebuffer(ctx, read);
    // Both clamp updates follow the draw framebuffer alone; the read framebuffer's flags play no
    // part.
    const gl_clamp_fb_flags *flags = _vorn_framebuffer_clamp_flags(draw);
    _vorn_update_clamp_vertex_color(ctx, flags);
    _vorn_update_clamp_fragment_color(ctx, flags);
}

namespace {

// Decides whether a base format may supply the visual's colour sizes. Red and RG need
// ARB_texture_rg; the alpha, luminance and intensity bases need a compatibility context with
// ARB_framebuffer_object. Depth and stencil bases fail, so the search moves on.
bool colour_base_for_visual(const gl_context_record *ctx, GLenum base) {
    switch (base) {
    case GL_RGB: case GL_RGBA: return true;
    case GL_RED: case GL_RG: return ctx->extensions.ARB_texture_rg;
    case GL_ALPHA: case GL_LUMINANCE: case GL_LUMINANCE_ALPHA: case GL_INTENSITY:
        return ctx->api == API_OPENGL_COMPAT && ctx->extensions.ARB_framebuffer_object;
    default: return false;
    }
}

}  // namespace

// Rebuilds the visual from zero, so that nothing from earlier attachments survives. Colour sizes
// come from the first attachment with an accepted base format; depth, stencil and accumulation
// sizes come from their own slots.
void _vorn_derive_framebuffer_visual(gl_context_record *ctx, gl_frame_buffer *fb) {
    fb->visual = gl_visual_config{};
    fb->visual.rgb_mode = 1;
    fb->srgb_capable = 0;
    for (const gl_fb_attachment &att : fb->attachment) {
        const gl_render_buffer *rb = att.renderbuffer;
        if (rb == nullptr) continue;
        const int32_t format = static_cast<int32_t>(rb->format);
        // Set before the colour test, so a framebuffer with only depth or stencil still gets a
        // sample count, from the last attachment visited.
        fb->visual.samples = static_cast<int32_t>(rb->samples);
        fb->visual.sample_buffers = rb->samples > 0 ? 1 : 0;
        if (colour_base_for_visual(ctx, _vorn_format_base_format_of(format))) {
            fb->visual.red_bits = _vorn_get_format_bits(format, GL_RED_BITS);
            fb->visual.green_bits = _vorn_get_format_bits(format, GL_GREEN_BITS);
            fb->visual.blue_bits = _vorn_get_format_bits(format, GL_BLUE_BITS);
            fb->visual.alpha_bits = _vorn_get_format_bits(format, GL_ALPHA_BITS);
            fb->visual.rgb_bits = fb->visual.red_bits + fb->visual.green_bits + fb->visual.blue_bits;
            if (_vorn_format_color_encoding(format) == GL_SRGB)
                fb->srgb_capable = ctx->extensions.ARB_framebuffer_sRGB;
            break;
        }
    }
    // A separate pass, because the loop above stops at the first colour match. One float
    // attachment in any slot is enough, a float depth buffer included.
    for (const gl_fb_attachment &att : fb->attachment)
        if (att.renderbuffer != nullptr && _vorn_format_datatype_of(static_cast<int32_t>(att.renderbuffer->format)) == GL_FLOAT)
            fb->visual.float_mode = 1;
    // A combined renderbuffer sits in both the depth and the stencil slot, so each block reads its
    // own part: 24 and 8 bits for a 24/8 format.
    if (const gl_render_buffer *rb = fb->attachment[BUFFER_INDEX_DEPTH].renderbuffer) {
        fb->visual.have_depth_buffer = 1;
        fb->visual.depth_bits = _vorn_get_format_bits(static_cast<int32_t>(rb->format), GL_DEPTH_BITS);
    }
    if (const gl_render_buffer *rb = fb->attachment[BUFFER_INDEX_STENCIL].renderbuffer) {
        fb->visual.have_stencil_buffer = 1;
        fb->visual.stencil_bits = _vorn_get_format_bits(static_cast<int32_t>(rb->format), GL_STENCIL_BITS);
    }
    if (const gl_render_buffer *rb = fb->attachment[BUFFER_INDEX_ACCUM].renderbuffer) {
        const int32_t format = static_cast<int32_t>(rb->format);
        fb->visual.have_accum_buffer = 1;
        fb->visual.accum_red_bits = _vorn_get_format_bits(format, GL_RED_BITS);
        fb->visual.accum_green_bits = _vorn_get_format_bits(format, GL_GREEN_BITS);
        fb->visual.accum_blue_bits = _vorn_get_format_bits(format, GL_BLUE_BITS);
        fb->visual.accum_alpha_bits = _vorn_get_format_bits(format, GL_ALPHA_BITS);
    }
    // Must come after depth_bits is rebuilt; with no depth attachment it stays 0 and the 16-bit
    // maximum applies.
    _vorn_framebuffer_depth_max(fb);
}

// Tells whether depth and stencil use the very same image. For textures the same object is not
// enough: levels 0 and 1 of one texture are different images. Two empty slots do not count as
// shared.
bool _vorn_depth_stencil_attachments_shared(const gl_frame_buffer *fb) {
    const gl_fb_attachment &d = fb->attachment[BUFFER_INDEX_DEPTH], &s = fb->attachment[BUFFER_INDEX_STENCIL];
    if (d.type != s.type) return false;
    if (d.type == GL_RENDERBUFFER) return d.renderbuffer == s.renderbuffer;
    if (d.type == GL_TEXTURE)
        return d.texture == s.texture && d.level == s.level && d.cube_face == s.cube_face && d.zoffset == s.zoffset &&
               d.layered == s.layered;
    return false;
}

// Writes the stored state to stderr without refreshing it, so size and status are those of the
// last update.
void _vorn_print_framebuffer(const gl_frame_buffer *fb) {
    fprintf(stderr, "Vorn Framebuffer %u at %p\n", fb->name, static_cast<const void *>(fb));
    fprintf(stderr, "  Size: %u x %u  Status: %s\n", static_cast<unsigned>(fb->width), static_cast<unsigned>(fb->height),
            _vorn_lookup_enum_name(static_cast<int>(fb->status)));
    fprintf(stderr, "  Attachments:\n");
    for (int i = 0; i < int{BUFFER_INDEX_COUNT}; ++i) {
        const gl_fb_attachment &att = fb->attachment[i];
        const gl_render_buffer *rb = att.renderbuffer;
        if (att.type == GL_TEXTURE && att.texture != nullptr) {
            fprintf(stderr, "  %2d: Texture %u, level %u, face %u, slice %u, complete %d\n", i, att.texture->name,
                    att.level, att.cube_face, att.zoffset, att.complete);
            // The image details of a texture attachment are reached through its renderbuffer, so
            // they are printed only when that link exists.
            if (rb != nullptr && rb->tex_image != nullptr)
                fprintf(stderr, "       Size: %u x %u x %u  Format %s\n", rb->tex_image->width, rb->tex_image->height,
                        rb->tex_image->depth, _vorn_format_name_of(static_cast<int32_t>(rb->tex_image->format)));
        } else if (att.type == GL_RENDERBUFFER && rb != nullptr) {
            fprintf(stderr, "  %2d: Renderbuffer %u, complete %d\n", i, rb->name, att.complete);
            fprintf(stderr, "       Size: %u x %u  Format %s\n", rb->width, rb->height,
                    _vorn_format_name_of(static_cast<int32_t>(rb->format)));
        } else {
            // Also reached when a slot has a type but no object behind it.
            fprintf(stderr, "  %2d: none\n", i);
        }
    }
}
