// Image units: the accepted image formats with their stored formats and compatibility
// classes, the default unit, binding one or many units, and the validity test of a unit.
#include "vorn/main/image_units.h"

#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/formats.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// Compatibility classes, numbered from 1.
enum image_class : uint8_t { c1x8 = 1, c1x16, c1x32, c2x8, c2x16, c2x32, c11_11_10, c4x8, c4x16, c4x32, c2_10_10_10 };

// One row links a GL internal format to its stored format and its compatibility class. The table
// is searched from both ends: row_of matches internal_format, while _vorn_image_format_class
// matches format.
struct image_format_row {
    GLenum internal_format;
    int32_t format;
    image_class cls;
    bool every_api;  // else desktop only
};

// The class follows the number and width of the channels, not their numeric type: GL_RGBA8,
// GL_RGBA8UI, GL_RGBA8I and GL_RGBA8_SNORM share c4x8, while GL_R32F, also four bytes per pixel,
// is c1x32. A format with no row here is refused by both bind calls and fails the validity test
// for textures that are not buffer textures.
constexpr image_format_row kImageFormats[] = {
    {GL_RGBA8, VORN_FORMAT_R8G8B8A8_UNORM, c4x8, true},
    {GL_RGB10_A2, VORN_FORMAT_R10G10B10A2_UNORM, c2_10_10_10, false},
    {GL_RGBA16, VORN_FORMAT_RGBA_UNORM16, c4x16, false},
    {GL_R8, VORN_FORMAT_R_UNORM8, c1x8, false},
    {GL_R16, VORN_FORMAT_R_UNORM16, c1x16, false},
    {GL_RG8, VORN_FORMAT_R8G8_UNORM, c2x8, false},
    {GL_RG16, VORN_FORMAT_R16G16_UNORM, c2x16, false},
    {GL_R16F, VORN_FORMAT_R_FLOAT16, c1x16, false},
    {GL_R32F, VORN_FORMAT_R_FLOAT32, c1x32, true},
    {GL_RG16F, VORN_FORMAT_RG_FLOAT16, c2x16, false},
    {GL_RG32F, VORN_FORMAT_RG_FLOAT32, c2x32, false},
    {GL_R8I, VORN_FORMAT_R_SINT8, c1x8, false},
    {GL_R8UI, VORN_FORMAT_R_UINT8, c1x8, false},
    {GL_R16I, VORN_FORMAT_R_SINT16, c1x16, false},
    {GL_R16UI, VORN_FORMAT_R_UINT16, c1x16, false},
    {GL_R32I, VORN_FORMAT_R_SINT32, c1x32, true},
    {GL_R32UI, VORN_FORMAT_R_UINT32, c1x32, true},
    {GL_RG8I, VORN_FORMAT_RG_SINT8, c2x8, false},
    {GL_RG8UI, VORN_FORMAT_RG_UINT8, c2x8, false},
    {GL_RG16I, VORN_FORMAT_RG_SINT16, c2x16, false},
    {GL_RG16UI, VORN_FORMAT_RG_UINT16, c2x16, false},
    {GL_RG32I, VORN_FORMAT_RG_SINT32, c2x32, false},
    {GL_RG32UI, VORN_FORMAT_RG_UINT32, c2x32, false},
    {GL_RGBA32F, VORN_FORMAT_RGBA_FLOAT32, c4x32, true},
    {GL_RGBA16F, VORN_FORMAT_RGBA_FLOAT16, c4x16, true},
    {GL_R11F_G11F_B10F, VORN_FORMAT_R11G11B10_FLOAT, c11_11_10, false},
    {GL_RGBA32UI, VORN_FORMAT_RGBA_UINT32, c4x32, true},
    {GL_RGBA16UI, VORN_FORMAT_RGBA_UINT16, c4x16, true},
    {GL_RGBA8UI, VORN_FORMAT_RGBA_UINT8, c4x8, true},
    {GL_RGBA32I, VORN_FORMAT_RGBA_SINT32, c4x32, true},
    {GL_RGBA16I, VORN_FORMAT_RGBA_SINT16, c4x16, true},
    {GL_RGBA8I, VORN_FORMAT_RGBA_SINT8, c4x8, true},
    {GL_R8_SNORM, VORN_FORMAT_R_SNORM8, c1x8, false},
    {GL_RG8_SNORM, VORN_FORMAT_R8G8_SNORM, c2x8, false},
    {GL_RGBA8_SNORM, VORN_FORMAT_R8G8B8A8_SNORM, c4x8, true},
    {GL_R16_SNORM, VORN_FORMAT_R_SNORM16, c1x16, false},
    {GL_RG16_SNORM, VORN_FORMAT_R16G16_SNORM, c2x16, false},
    {GL_RGBA16_SNORM, VORN_FORMAT_RGBA_SNORM16, c4x16, false},
    {GL_RGB10_A2UI, VORN_FORMAT_R10G10B10A2_UINT, c2_10_10_10, false},
};

// Linear search; the first match wins, so an internal format needs exactly one row. The returned
// pointer refers to the constant table and stays usable, and null means the format is not an image
// format.
const image_format_row *row_of(GLenum internal_format) {
    for (const image_format_row &r : kImageFormats)
        if (r.internal_format == internal_format) return &r;
    return nullptr;
}

bool valid_access(GLenum access) { return access == GL_READ_ONLY || access == GL_WRITE_ONLY || access == GL_READ_WRITE; }

// The driver hook is optional. It receives the values straight from the unit, so call this only
// after every field has been written.
void notify(gl_context_record *ctx, GLuint index, const gl_image_unit &u) {
    if (ctx->driver.BindImageTexture != nullptr)
        ctx->driver.BindImageTexture(ctx, index, u.texture, u.level, u.layered, u.layer, u.access, u.format);
}

// The unit after glBindImageTextures with no texture: GL_R8 in every API.
void reset_for_multi_bind(gl_image_unit *u) {
    // The reference is counted, so the texture is released through the reference helper and not by
    // clearing the pointer.
    _vorn_texture_object_set_ref(&u->texture, nullptr);
    u->level = 0;
    u->layered = 0;
    u->layer = u->effective_layer = 0;
    u->access = GL_READ_ONLY;
    u->format = GL_R8;
    u->actual_format = VORN_FORMAT_R_UNORM8;
}

}  // namespace

uint32_t _vorn_image_unit_format(GLenum internal_format) {
    const image_format_row *r = row_of(internal_format);
    return r != nullptr ? static_cast<uint32_t>(r->format) : 0;
}

// Classes start at 1, which leaves 0 free for stored formats that have no row. The bind calls
// store only listed formats in a unit, so a texture format of class 0 cannot match a bound unit by
// class.
int _vorn_image_format_class(uint32_t format) {
    for (const image_format_row &r : kImageFormats)
        if (static_cast<uint32_t>(r.format) == format) return r.cls;
    return 0;
}

// For example GL_R32UI passes in every API, but GL_R8 passes only on desktop.
bool _vorn_image_format_allowed(const gl_context_record *ctx, GLenum internal_format) {
    const image_format_row *r = row_of(internal_format);
    return r != nullptr && (r->every_api || vorn_is_desktop(ctx));
}

gl_image_unit _vorn_default_image_unit(const gl_context_record *ctx) {
    gl_image_unit u{};
    u.access = GL_READ_ONLY;
    // GL_R8 is a desktop-only row of the table, so an ES context starts from GL_R32UI, which every
    // API accepts. The remaining fields are zero from the initialiser: no texture, level 0, layer
    // 0, not layered.
    u.format = vorn_is_gles(ctx) ? GL_R32UI : GL_R8;
    u.actual_format = _vorn_image_unit_format(u.format);
    return u;
}

void _vorn_init_image_units(gl_context_record *ctx) {
    for (gl_image_unit &u : ctx->image_units) {
        // The reference is dropped before the whole record is overwritten; assigning the default
        // first would lose the pointer and leave the count too high. The units must therefore
        // already hold null or a counted texture when this runs.
        _vorn_texture_object_set_ref(&u.texture, nullptr);
        u = _vorn_default_image_unit(ctx);
    }
}

void _vorn_free_image_units(gl_context_record *ctx) {
    // Only the references go. Level, access and format keep their old values, so the units are not
    // back in the default state afterwards.
    for (gl_image_unit &u : ctx->image_units) _vorn_texture_object_set_ref(&u.texture, nullptr);
}

void _vorn_unbind_image_units_of(gl_context_record *ctx, const gl_tex_object *texture) {
    // The loop does not stop at the first match, because one texture may be bound to several
    // units.
    for (gl_image_unit &u : ctx->image_units) {
        if (u.texture != texture) continue;
        _vorn_texture_object_set_ref(&u.texture, nullptr);
        u = _vorn_default_image_unit(ctx);
    }
}

// Decides whether shader access through the unit can work with the texture as it is now. Binding
// does not check the texture's levels, layers or format against the unit, so this has to be asked
// again after either one changes. The context is not const because the completeness test may run.
bool _vorn_image_unit_is_valid(gl_context_record *ctx, const gl_image_unit *unit) {
    gl_tex_object *t = unit->texture;
    if (t == nullptr) return false;
    // Completeness is worked out on demand. If either flag is set, the earlier result is used; if
    // both are clear, the texture is tested again, since it may simply not have been tested yet.
    if (!t->base_complete && !t->mipmap_complete) _vorn_test_texobj_completeness(ctx, t);
    if (unit->level < t->base_level || unit->level > t->effective_max_level) return false;
    // The base level needs only base completeness, any other level needs the full mipmap chain.
    // With base_level 0, a unit on level 0 passes without mipmaps, while one on level 2 needs
    // mipmap_complete.
    if (unit->level == t->base_level ? !t->base_complete : !t->mipmap_complete) return false;
    // The cast turns a negative layer into a huge number, so one comparison covers both ends. With
    // 6 layers, effective_layer 5 passes and 6 fails. A layered binding has effective_layer 0 and
    // fails here only if the level has no layers.
    if (_vorn_texture_target_is_layered(t->target) &&
        static_cast<GLuint>(unit->effective_layer) >= _vorn_texture_level_layer_count(t, unit->level))
        return false;
    uint32_t format;
    // A buffer texture keeps its format on the object itself, so there is no image to look up.
    if (t->target == GL_TEXTURE_BUFFER) {
        format = t->buffer_format;
    } else {
        // For a plain cube map the effective layer is the face number, and a layered binding looks
        // at face 0. Other targets keep their images under index 0, whatever the layer. The range
        // test below protects the array index.
        const int face = t->target == GL_TEXTURE_CUBE_MAP ? unit->effective_layer : 0;
        if (face < 0 || face >= static_cast<int>(VORN_MAX_FACES)) return false;
        const gl_tex_image *image = t->images[face][unit->level];
        if (image == nullptr || image->border > 0 ||
            image->num_samples > static_cast<uint32_t>(ctx->limits.max_image_samples))
            return false;
        // The image's internal format goes through the table, so both sides of the comparison
        // below are stored formats from the same rows. An unlisted format becomes 0 and is
        // refused.
        format = _vorn_image_unit_format(static_cast<GLenum>(image->internal_format));
    }
    if (format == 0) return false;
    // The two rules can disagree. A GL_RGBA8 texture bound as GL_R32UI passes by size, since both
    // take 4 bytes, but fails by class, since c4x8 is not c1x32. With another compatibility type
    // the format is not compared.
    switch (t->image_format_compatibility_type) {
    case GL_IMAGE_FORMAT_COMPATIBILITY_BY_SIZE:
        return _vorn_format_block_bytes(static_cast<int32_t>(format)) ==
               _vorn_format_block_bytes(static_cast<int32_t>(unit->actual_format));
    case GL_IMAGE_FORMAT_COMPATIBILITY_BY_CLASS:
        return _vorn_image_format_class(format) == _vorn_image_format_class(unit->actual_format);
    default: return true;
    }
}

void GLAPIENTRY _vorn_BindImageTexture(GLuint unit, GLuint texture, GLint level, GLboolean layered, GLint layer,
                                       GLenum access, GLenum format) {
    gl_context_record *ctx = vorn_current();
    const auto fail = [&](GLenum err, const char *what) {
        _vorn_record_error(ctx, err, "glBindImageTexture(%s)", what);
    };
    // Two bounds apply: the limit the context reports and the fixed size of the image_units array,
    // whichever is smaller.
    if (unit >= static_cast<GLuint>(ctx->limits.max_image_units) || unit >= VORN_MAX_IMAGE_UNITS)
        return fail(GL_INVALID_VALUE, "unit");
    if (level < 0) return fail(GL_INVALID_VALUE, "level");
    if (layer < 0) return fail(GL_INVALID_VALUE, "layer");
    if (!valid_access(access)) return fail(GL_INVALID_VALUE, "access");
    if (!_vorn_image_format_allowed(ctx, format)) return fail(GL_INVALID_VALUE, "format");
    // Vertices already stored belong to draws made with the old binding, so they are flushed
    // before the unit changes.
    vorn_flush_stored_vertices(ctx);
    gl_tex_object *obj = nullptr;
    if (texture != 0) {
        obj = _vorn_lookup_texture(ctx, texture);
        if (obj == nullptr) return fail(GL_INVALID_VALUE, "texture");
        // ES accepts only textures with immutable storage here. The texture errors return before
        // the unit is touched, so a failed call leaves the old binding whole.
        if (vorn_is_gles(ctx) && !obj->immutable) return fail(GL_INVALID_OPERATION, "!immutable");
    }
    gl_image_unit &u = ctx->image_units[unit];
    if (u.texture != obj) _vorn_texture_object_set_ref(&u.texture, obj);
    u.level = level;
    u.access = access;
    u.format = format;
    u.actual_format = _vorn_image_unit_format(format);
    // A target without layers ignores both arguments and stores zeros. For a layered target with
    // layer 3, layered true gives layer 3 and effective_layer 0, and layered false gives 3 for
    // both.
    if (obj != nullptr && _vorn_texture_target_is_layered(obj->target)) {
        u.layered = layered ? 1 : 0;
        u.layer = layer;
        u.effective_layer = layered ? 0 : layer;
    } else {
        u.layered = 0;
        u.layer = u.effective_layer = 0;
    }
    notify(ctx, unit, u);
}

void GLAPIENTRY _vorn_BindImageTextures(GLuint first, GLsizei count, const GLuint *textures) {
    gl_context_record *ctx = vorn_current();
    if (!ctx->extensions.ARB_shader_image_load_store) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindImageTextures()");
        return;
    }
    // The sum is taken in 64 bits: first 0xFFFFFFFF with count 2 must not wrap to 1.
    const int64_t limit = ctx->limits.max_image_units < static_cast<int32_t>(VORN_MAX_IMAGE_UNITS)
                              ? ctx->limits.max_image_units
                              : static_cast<int32_t>(VORN_MAX_IMAGE_UNITS);
    // With a limit of 192, first 190 and count 2 is accepted and count 3 is refused. This error
    // rejects the whole call, whereas the errors inside the loop skip one unit and carry on.
    if (count < 0 || int64_t{first} + count > limit) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION,
                           "glBindImageTextures(first=%u + count=%d > the value of GL_MAX_IMAGE_UNITS=%u)", first, count,
                           static_cast<unsigned>(ctx->limits.max_image_units));
        return;
    }
    vorn_flush_stored_vertices(ctx);
    // The table stays locked for the whole loop: no texture can be deleted meanwhile.
    struct table_lock {
        gl_name_table *table;
        // The destructor unlocks on every way out of the function. Copying is deleted because a
        // second guard on the same table would unlock it twice.
        explicit table_lock(gl_name_table *t) : table(t) { _vorn_HashLock(table); }
        ~table_lock() { _vorn_HashUnlock(table); }
        table_lock(const table_lock &) = delete;
        table_lock &operator=(const table_lock &) = delete;
    } guard(ctx->shared->tex_objects);
    for (GLsizei i = 0; i < count; ++i) {
        const GLuint index = first + static_cast<GLuint>(i);
        gl_image_unit &u = ctx->image_units[index];
        // A null array acts as a list of zeros and resets every unit in the range.
        const GLuint name = textures != nullptr ? textures[i] : 0;
        if (name == 0) {
            reset_for_multi_bind(&u);
            notify(ctx, index, u);
            continue;
        }
        // A texture already in the unit under this name is reused without a search. Otherwise the
        // unlocked search is the right one, as the guard already holds the table lock.
        gl_tex_object *obj = u.texture != nullptr && u.texture->name == name
                                 ? u.texture
                                 : static_cast<gl_tex_object *>(_vorn_HashFindUnlocked(ctx->shared->tex_objects, name));
        if (obj == nullptr) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION,
                               "glBindImageTextures(textures[%d]=%u is not zero or the name of an existing texture "
                               "object)",
                               i, name);
            continue;
        }
        GLenum format;
        if (obj->target == GL_TEXTURE_BUFFER) {
            format = obj->buffer_internal_format;
        } else {
            // The format comes from level zero of the first face, whatever the texture's base
            // level, and that image must not be empty.
            const gl_tex_image *image = obj->images[0][0];
            if (image == nullptr || image->width == 0 || image->height == 0 || image->depth == 0) {
                _vorn_record_error(ctx, GL_INVALID_OPERATION,
                                   "glBindImageTextures(the width, height or depth of the level zero texture image of "
                                   "textures[%d]=%u is zero)",
                                   i, name);
                continue;
            }
            format = static_cast<GLenum>(image->internal_format);
        }
        // The format is taken from the texture and not from an argument, so it can be one that
        // this API does not accept for images. The unit then keeps its earlier binding.
        if (!_vorn_image_format_allowed(ctx, format)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION,
                               "glBindImageTextures(the internal format %s of the level zero texture image of "
                               "textures[%d]=%u is not supported)",
                               enum_name(format), i, name);
            continue;
        }
        if (u.texture != obj) _vorn_texture_object_set_ref(&u.texture, obj);
        // The call has no per-unit arguments, so the binding is fixed: level 0, all layers where
        // the target has them, read and write access, and the texture's own format.
        u.level = 0;
        u.layered = _vorn_texture_target_is_layered(obj->target) ? 1 : 0;
        u.layer = u.effective_layer = 0;
        u.access = GL_READ_WRITE;
        u.format = format;
        u.actual_format = _vorn_image_unit_format(format);
        notify(ctx, index, u);
    }
}
