// Framebuffer completeness: the per-attachment test, the framebuffer-wide rules and the
// debug-output message naming the first reason a framebuffer is incomplete.
#include <algorithm>

#include "vorn/main/context.h"
#include "vorn/main/debug_output.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/formats.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// Targets whose layers are counted by image depth, so zoffset is checked against depth.
// GL_TEXTURE_1D_ARRAY is left out because its layers lie along the image height and it needs its
// own bound.
bool is_texture_array_target(GLenum target) {
    return target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY;
}

// Checks face and level before indexing the images table, and returns null for a slot without a
// texture. The attachment test turns null into a failure, which is why the framebuffer loop can
// later dereference the result unchecked.
const gl_tex_image *attached_image(const gl_fb_attachment *att) {
    if (att->texture == nullptr || att->cube_face >= VORN_MAX_FACES || att->level >= VORN_MAX_TEXTURE_LEVELS)
        return nullptr;
    return att->texture->images[att->cube_face][att->level];
}

// Internal formats that OpenGL ES contexts cannot render to even where desktop contexts can.
constexpr GLenum kEsNotColorRenderable[] = {
    GL_RGBA8_SNORM, GL_RGB32F, GL_RGB32I, GL_RGB32UI, GL_RGB16F,  GL_RGB16I,     GL_RGB16UI,
    GL_RGB8_SNORM,  GL_RGB8I,  GL_RGB8UI, GL_SRGB8,   GL_RGB9_E5, GL_RG8_SNORM, GL_R8_SNORM,
};

}  // namespace

void _vorn_log_framebuffer_incomplete(gl_context_record *ctx, const char *reason, int index) {
    // A single static id, passed by address, serves all incompleteness messages, whatever their
    // reason or context.
    static uint32_t message_id = 0;
    _vorn_log_debug_message(ctx, &message_id, DEBUG_SOURCE_API, DEBUG_TYPE_OTHER, DEBUG_SEVERITY_MEDIUM,
                            "FBO incomplete: %s [%d]\n", reason, index);
}

// Colour test on the base format alone. Red and RG depend on ARB_texture_rg in any API, while the
// alpha, luminance and intensity formats need a compatibility context with ARB_framebuffer_object.
// Depth and stencil bases land in the default and are refused.
bool _vorn_color_base_format_allowed(const gl_context_record *ctx, GLenum base_format) {
    switch (base_format) {
    case GL_RGB: case GL_RGBA: return true;
    case GL_RED: case GL_RG: return ctx->extensions.ARB_texture_rg;
    case GL_ALPHA: case GL_LUMINANCE: case GL_LUMINANCE_ALPHA: case GL_INTENSITY:
        return ctx->api == API_OPENGL_COMPAT && ctx->extensions.ARB_framebuffer_object;
    default: return false;
    }
}

// The base-format rule applies first, in all APIs. Desktop contexts stop there; ES contexts also
// go through the exclusion table and the 10-bit rule.
bool _vorn_format_color_renderable(const gl_context_record *ctx, uint32_t format, GLenum internal_format) {
    const int32_t id = static_cast<int32_t>(format);
    if (!_vorn_color_base_format_allowed(ctx, _vorn_format_base_format_of(id))) return false;
    if (vorn_is_desktop(ctx)) return true;
    if (std::find(std::begin(kEsNotColorRenderable), std::end(kEsNotColorRenderable), internal_format) !=
        std::end(kEsNotColorRenderable))
        return false;
    // On ES this layout passes only when the image was specified as GL_RGB10_A2. The same storage
    // under another internal format, such as unsized GL_RGBA, is refused.
    return id != VORN_FORMAT_B10G10R10A2_UNORM || internal_format == GL_RGB10_A2;
}

// Judges one slot on its own and leaves the verdict in att->complete. kind is GL_COLOR or
// GL_DEPTH, and any other value is treated as stencil. A slot of type GL_NONE matches neither
// branch and stays complete, so empty slots never fail a framebuffer.
void _vorn_attachment_completeness_test(gl_context_record *ctx, GLenum kind, gl_fb_attachment *att) {
    att->complete = 1;
    auto fail = [att] { att->complete = 0; };
    if (att->type == GL_TEXTURE) {
        const gl_tex_image *image = attached_image(att);
        // A slot whose wrapper could not be made cannot be read or drawn.
        if (att->renderbuffer == nullptr || image == nullptr || image->width < 1 || image->height < 1) return fail();
        const GLenum target = att->texture->target;
        // zoffset is zero-based: with depth 4, layer 3 passes and layer 4 fails.
        if (is_texture_array_target(target) && att->zoffset >= image->depth) return fail();
        if (target == GL_TEXTURE_1D_ARRAY && att->zoffset >= image->height) return fail();
        const int32_t format = static_cast<int32_t>(image->format);
        const GLenum base = _vorn_format_base_format_of(format);
        if (kind == GL_COLOR) {
            // Block-compressed images are refused even when their base format is an allowed one
            // such as GL_RGBA.
            if (!_vorn_color_base_format_allowed(ctx, base) || _vorn_format_is_block_compressed(format)) return fail();
            if (vorn_is_gles(ctx) && (att->texture->is_float || att->texture->is_half_float || att->texture->es_packed_10bit))
                return fail();
        } else if (kind == GL_DEPTH) {
            // A packed depth-stencil texture serves as depth only with ARB_depth_texture. The
            // renderbuffer branch accepts the packed base without that extension.
            if (!(base == GL_DEPTH_COMPONENT || (base == GL_DEPTH_STENCIL && ctx->extensions.ARB_depth_texture)))
                return fail();
        } else {
            if (!((base == GL_DEPTH_STENCIL && ctx->extensions.ARB_depth_texture) ||
                  (base == GL_STENCIL_INDEX && ctx->extensions.ARB_texture_stencil8)))
                return fail();
        }
    } else if (att->type == GL_RENDERBUFFER) {
        const gl_render_buffer *rb = att->renderbuffer;
        if (rb == nullptr || rb->internal_format == 0 || rb->width < 1 || rb->height < 1) return fail();
        const GLenum base = _vorn_format_base_format_of(static_cast<int32_t>(rb->format));
        if (kind == GL_COLOR) {
            if (!_vorn_color_base_format_allowed(ctx, base)) return fail();
        } else if (kind == GL_DEPTH) {
            if (base != GL_DEPTH_COMPONENT && base != GL_DEPTH_STENCIL) return fail();
        } else if (base != GL_STENCIL_INDEX && base != GL_DEPTH_STENCIL) {
            return fail();
        }
    }
}

// Tests each attachment, then the rules that span them, and stops at the first failure with
// fb->status set and one message logged. Only a framebuffer that passes everything, including the
// driver hook, gets its size and derived visual.
void _vorn_framebuffer_completeness_test(gl_context_record *ctx, gl_frame_buffer *fb) {
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_BUFFERS;
    // Early returns leave the size at 0x0, so an incomplete framebuffer does not keep dimensions
    // from an earlier test.
    fb->width = fb->height = 0;
    // The flag gathered with &= has to start true, and those gathered with |= have to start false.
    fb->color_flags = {false, true, false};
    fb->has_attachments = 1;

    auto incomplete = [ctx, fb](GLenum status, const char *reason, int index) {
        fb->status = status;
        _vorn_log_framebuffer_incomplete(ctx, reason, index);
    };

    uint32_t num_images = 0;
    // Minimums start at the largest value and maximums at zero, so the first image sets both.
    // Images of 256x256 and 128x512 give a minimum of 128x256 and a maximum of 256x512.
    GLuint min_w = ~0u, min_h = ~0u, max_w = 0, max_h = 0;
    // -1 means no image seen yet; the first image supplies the value that later ones must match.
    int64_t samples = -1, fixed_locations = -1;
    GLenum color_format = 0;
    int layered = -1;  // not yet known
    GLuint layers = 0;
    GLenum layer_target = 0;
    auto widen = [&](GLuint w, GLuint h) {
        min_w = std::min(min_w, w);
        max_w = std::max(max_w, w);
        min_h = std::min(min_h, h);
        max_h = std::max(max_h, h);
    };

    // The context limit is clamped to the compile-time maximum so the loop cannot index past the
    // colour slots.
    const uint32_t color_slots = std::min<uint32_t>(static_cast<uint32_t>(ctx->limits.max_color_attachments),
                                                    VORN_MAX_COLOR_ATTACHMENTS);
    // Visits depth (-2), stencil (-1), then colour slots from 0. This order decides which failure
    // is reported when several exist, and the colour format logic below relies on colour coming
    // last.
    for (int32_t visit = -2; visit < static_cast<int32_t>(color_slots); ++visit) {
        const uint32_t slot = visit == -2 ? BUFFER_INDEX_DEPTH
                              : visit == -1 ? BUFFER_INDEX_STENCIL
                                            : BUFFER_INDEX_COLOR0 + static_cast<uint32_t>(visit);
        const GLenum kind = visit == -2 ? GLenum{GL_DEPTH} : visit == -1 ? GLenum{GL_STENCIL} : GLenum{GL_COLOR};
        gl_fb_attachment *att = &fb->attachment[slot];
        _vorn_attachment_completeness_test(ctx, kind, att);
        if (!att->complete) {
            const char *reason = visit == -2   ? "depth attachment incomplete"
                                 : visit == -1 ? "stencil attachment incomplete"
                                               : "color attachment incomplete";
            return incomplete(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, reason, visit < 0 ? -1 : visit);
        }
        // Empty slots passed the test above but must not count as images or affect size, samples
        // or layers.
        if (att->type == GL_NONE) continue;

        const gl_render_buffer *rb = att->renderbuffer;
        GLenum target = 0, compare_format;
        uint32_t format;
        int64_t att_samples, att_fixed;
        if (att->type == GL_TEXTURE) {
            const gl_tex_image *image = attached_image(att);
            target = att->texture->target;
            widen(image->width, image->height);
            compare_format = image->base_format;
            format = image->format;
            // Depth and stencil images fail the colour test by design, so their base formats are
            // exempted. For colour slots this adds the ES-only format exclusions that the
            // attachment test does not make.
            if (!_vorn_format_color_renderable(ctx, image->format, static_cast<GLenum>(image->internal_format)) &&
                compare_format != GL_DEPTH_COMPONENT && compare_format != GL_DEPTH_STENCIL &&
                compare_format != GL_STENCIL_INDEX)
                return incomplete(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "texture attachment incomplete", -1);
            att_samples = image->num_samples;
            att_fixed = image->fixed_sample_locations ? 1 : 0;
        } else {
            widen(rb->width, rb->height);
            compare_format = rb->internal_format;
            format = rb->format;
            att_samples = rb->samples;
            // Renderbuffers count as having fixed sample locations. Mixing one with a texture
            // whose fixed_sample_locations is false therefore fails below, even at equal sample
            // counts.
            att_fixed = 1;
        }
        ++num_images;
        if (samples < 0) samples = att_samples;
        else if (att_samples != samples)
            return incomplete(GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, "inconsistent sample count", -1);
        if (fixed_locations < 0) fixed_locations = att_fixed;
        else if (att_fixed != fixed_locations)
            return incomplete(GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, "inconsistent fixed sample locations", -1);

        const int32_t id = static_cast<int32_t>(format);
        const GLenum type = _vorn_format_datatype_of(id);
        if (kind == GL_COLOR) {
            // Any integer colour buffer sets it; the reset above clears it for each test.
            fb->color_flags.has_integer_color |= type == GL_INT || type == GL_UNSIGNED_INT;
            // Stays true only while each colour image is normalized; one float or integer
            // attachment clears it for the framebuffer.
            fb->color_flags.all_color_fixed_point &= type == GL_UNSIGNED_NORMALIZED || type == GL_SIGNED_NORMALIZED;
            fb->color_flags.has_float_or_snorm_color |= type == GL_SIGNED_NORMALIZED || type == GL_FLOAT;
        }
        if (num_images == 1) {
            // Recorded only if the first image is a colour one. After a depth or stencil image it
            // stays 0, which switches off the format comparison below.
            if (kind == GL_COLOR) color_format = compare_format;
        } else if (!ctx->extensions.ARB_framebuffer_object) {
            // Without ARB_framebuffer_object all images must be the same size. With it sizes may
            // differ, and the common area is used at the end.
            if (min_w != max_w || min_h != max_h)
                return incomplete(GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, "width or height mismatch", -1);
            if (color_format != 0 && color_format != compare_format)
                return incomplete(GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT, "format mismatch", -1);
        }
        // A renderbuffer without a storage format reports GL_FRAMEBUFFER_UNSUPPORTED here,
        // distinct from the incomplete-attachment status.
        if (att->type == GL_RENDERBUFFER && rb->format == VORN_FORMAT_NONE)
            return incomplete(GL_FRAMEBUFFER_UNSUPPORTED, "unsupported renderbuffer format", visit);

        GLuint att_layers = 0;
        // Layer counts come from the attachment's renderbuffer wrapper, which the attachment test
        // has already required for textures. A cube map has 6, a 1D array uses height, other
        // targets use depth, and a non-layered attachment counts 0.
        if (att->layered) {
            if (target == GL_TEXTURE_CUBE_MAP) att_layers = 6;
            else att_layers = target == GL_TEXTURE_1D_ARRAY ? rb->height : rb->depth;
        }
        if (layered < 0) {
            layered = att->layered ? 1 : 0;
            layers = att_layers;
            layer_target = target;
        } else {
            // Targets are compared only once a layered image has been seen, so non-layered
            // attachments may mix textures and renderbuffers freely.
            if (layers > 0 && target != layer_target)
                return incomplete(GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS, "layered framebuffer has mismatched targets",
                                  visit);
            if ((att->layered ? 1 : 0) != layered)
                return incomplete(GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS,
                                  "framebuffer attachment layer mode is inconsistent", visit);
            // Layer counts may differ: 8 and 4 layers give 8.
            layers = std::max(layers, att_layers);
        }
    }
    fb->num_layers = layers;

    if (num_images == 0) {
        fb->has_attachments = 0;
        // A framebuffer without images can be complete only with the extension and a nonzero
        // default width and height.
        if (!ctx->extensions.ARB_framebuffer_no_attachments)
            return incomplete(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "no attachments", -1);
        if (fb->default_width == 0 || fb->default_height == 0)
            return incomplete(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT,
                              "no attachments and default width or height is 0", -1);
    }

    // Only desktop contexts lacking ARB_ES2_compatibility require the selected draw and read
    // buffers to have an attachment. Elsewhere an empty one does not make the framebuffer
    // incomplete.
    if (vorn_is_desktop(ctx) && !ctx->extensions.ARB_ES2_compatibility) {
        auto names_attachment = [fb](GLenum buffer) {
            const gl_fb_attachment *att = nullptr;
            if (buffer == GL_DEPTH_ATTACHMENT || buffer == GL_DEPTH_STENCIL_ATTACHMENT)
                att = &fb->attachment[BUFFER_INDEX_DEPTH];
            else if (buffer == GL_STENCIL_ATTACHMENT)
                att = &fb->attachment[BUFFER_INDEX_STENCIL];
            else if (buffer >= GL_COLOR_ATTACHMENT0 && buffer < GL_COLOR_ATTACHMENT0 + VORN_MAX_COLOR_ATTACHMENTS)
                att = &fb->attachment[BUFFER_INDEX_COLOR0 + (buffer - GL_COLOR_ATTACHMENT0)];
            // An enum outside the handled ranges leaves att null and counts as missing.
            return att != nullptr && att->type != GL_NONE;
        };
        const uint32_t draw_buffers = std::min<uint32_t>(static_cast<uint32_t>(ctx->limits.max_draw_buffers),
                                                         VORN_MAX_FB_DRAW_BUFFERS);
        for (uint32_t i = 0; i < draw_buffers; ++i) {
            const GLenum buffer = fb->color_draw_buffer[i];
            if (buffer != GL_NONE && !names_attachment(buffer))
                return incomplete(GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, "missing drawbuffer", static_cast<int>(i));
        }
        if (fb->color_read_buffer != GL_NONE && !names_attachment(fb->color_read_buffer))
            return incomplete(GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER, "missing readbuffer", -1);
    }

    // Drawing keeps one depth-stencil buffer: depth and stencil from two images cannot both be
    // written, in any API (ES 3.0 requires it; GL leaves the combination to the implementation).
    if (fb->attachment[BUFFER_INDEX_DEPTH].type != GL_NONE && fb->attachment[BUFFER_INDEX_STENCIL].type != GL_NONE &&
        !_vorn_depth_stencil_attachments_shared(fb))
        return incomplete(GL_FRAMEBUFFER_UNSUPPORTED, "Depth and stencil attachments must be the same image", -1);

    // Set before the hook runs, because the driver objects by overwriting status. Its own value is
    // kept, and without a hook the framebuffer stays complete.
    fb->status = GL_FRAMEBUFFER_COMPLETE;
    if (ctx->driver.CheckFramebufferSupport != nullptr) {
        ctx->driver.CheckFramebufferSupport(ctx, fb);
        if (fb->status != GL_FRAMEBUFFER_COMPLETE) {
            _vorn_log_framebuffer_incomplete(ctx, "driver marked FBO as incomplete", -1);
            return;
        }
    }
    // With no images the minimums are still 0xFFFFFFFF and would clamp to 2147483647, so the size
    // is left at 0.
    if (num_images > 0) {
        // Takes the area all attachments share, clamped so the unsigned minimum fits the signed
        // field.
        fb->width = static_cast<GLsizei>(std::min<GLuint>(min_w, INT32_MAX));
        fb->height = static_cast<GLsizei>(std::min<GLuint>(min_h, INT32_MAX));
    }
    _vorn_derive_framebuffer_visual(ctx, fb);
}
