// Sampler objects: shared names, counted unit bindings, parameter setters and getters.
#include "vorn/main/sampler.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "util/scoped_lock.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/object_common.h"
#include "vorn/main/shared.h"

namespace {

// Implements the GL sampler entry points on top of a name table that contexts share through
// ctx->shared. A setter looks the name up and holds a counted reference for the call, packs its
// argument into a param_in, lets set_param check and store it, and passes the set_result to
// report, which turns a failure into a GL error. Getters take the same kind of reference and
// convert the stored field to the caller's type. A sampler lives while its count is above zero:
// the name table owns one reference, each bound unit another, and whoever drops the last one calls
// driver.DeleteSampler.
enum class set_result : uint8_t { unchanged, changed, invalid_param, invalid_pname, invalid_value };

// One incoming value in every form a setter may need; each entry point fills all of them.
struct param_in {
    // For float entry points this is the value truncated toward zero, so GL_LINEAR passed as
    // 9729.0f still arrives as 9729.
    GLint e;           // enum-valued pnames
    GLfloat f;         // float-valued pnames
    uint8_t b;         // GL_TEXTURE_CUBE_MAP_SEAMLESS: the low byte
    bool has_border;   // false for the scalar entry points
    // Raw 32-bit words, meaningful when has_border is set. Float colours travel here as bit
    // patterns, because the sampler's border_color can be accessed as ui or as f.
    uint32_t border[4];
};

// The entry point's texts and its error code for an unknown sampler name.
struct param_entry {
    // Format string that receives the sampler name, hence its %u.
    const char *sampler_text;
    const char *pname_text;
    // The conversion in this text must match the type handed to report as shown: %d for GLint, %u
    // for GLuint, %f for a double.
    const char *param_text;
    bool always_invalid_value;  // the I entry points raise GL_INVALID_VALUE in every API
};

// Samplers are shared by contexts that run on different threads: their counts change
// atomically. A count that already reached zero is never raised again.
bool sampler_ref(gl_sampler *s) {
    // The count is a plain int32_t in the record, so both helpers must go through atomic_ref; a
    // direct increment elsewhere would race with them.
    std::atomic_ref<int32_t> count(s->refcount);
    int32_t n = count.load();
    // A failed exchange reloads n with the current count, so the zero test is repeated before each
    // try. If another thread drops the count from 1 to 0 in between, the loop ends and the caller
    // gets false.
    while (n > 0)
        if (count.compare_exchange_weak(n, n + 1)) return true;
    return false;
}
// True when this drop released the last reference.
bool sampler_unref(gl_sampler *s) { return std::atomic_ref<int32_t>(s->refcount).fetch_sub(1) == 1; }

gl_sampler **unit_slots(gl_context_record *ctx) { return ctx->sampler_bindings.unit; }

// Number of units that may be indexed in the binding array: the context's limit, capped at
// VORN_MAX_SAMPLER_UNITS. Callers test unit numbers against this before they touch a slot.
uint32_t combined_units(const gl_context_record *ctx) {
    int32_t n = ctx->limits.max_combined_texture_image_units;
    // A negative limit counts as no units; cast directly to unsigned, -1 would become 4294967295
    // and end up as the full cap.
    if (n < 0) return 0;
    return static_cast<uint32_t>(n) < VORN_MAX_SAMPLER_UNITS ? static_cast<uint32_t>(n)
                                                               : VORN_MAX_SAMPLER_UNITS;
}

// Must run before the field or binding is written: vertices stored so far belong to the old
// sampler state and have to be flushed while that state is still in place.
void _vorn_sampler_new_state(gl_context_record *ctx) {
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_TEXTURE;
}

// Whether this context accepts the wrap mode. A mode whose extension is absent is treated like an
// unknown value, and set_param then reports invalid_param, which becomes GL_INVALID_ENUM.
bool _vorn_wrap_mode_valid(const gl_context_record *ctx, GLint mode) {
    const auto &e = ctx->extensions;
    switch (mode) {
    case GL_REPEAT:
    case GL_CLAMP:
    case GL_CLAMP_TO_EDGE:
    case GL_MIRRORED_REPEAT: return true;
    case GL_CLAMP_TO_BORDER: return e.ARB_texture_border_clamp;
    case GL_MIRROR_CLAMP_EXT: return e.ATI_texture_mirror_once || e.EXT_texture_mirror_clamp;
    case GL_MIRROR_CLAMP_TO_EDGE_EXT:
        return e.ATI_texture_mirror_once || e.EXT_texture_mirror_clamp ||
               e.ARB_texture_mirror_clamp_to_edge;
    case GL_MIRROR_CLAMP_TO_BORDER_EXT: return e.EXT_texture_mirror_clamp;
    default: return false;
    }
}

// Stores an enum field if it differs and is valid. The caller computes valid beforehand and picks
// failure, since the GL error for a bad value depends on the pname.
set_result set_enum(gl_context_record *ctx, GLenum *field, GLint value, bool valid,
                    set_result failure) {
    // Setting the stored value again succeeds without a flush or a dirty bit.
    if (*field == static_cast<GLenum>(value)) return set_result::unchanged;
    if (!valid) return failure;
    _vorn_sampler_new_state(ctx);
    *field = static_cast<GLenum>(value);
    return set_result::changed;
}

set_result set_float(gl_context_record *ctx, GLfloat *field, GLfloat value) {
    if (*field == value) return set_result::unchanged;  // exact: NaN is never unchanged
    _vorn_sampler_new_state(ctx);
    *field = value;
    return set_result::changed;
}

bool is_min_filter(GLint v) {
    return v == GL_NEAREST || v == GL_LINEAR || v == GL_NEAREST_MIPMAP_NEAREST ||
           v == GL_LINEAR_MIPMAP_NEAREST || v == GL_NEAREST_MIPMAP_LINEAR ||
           v == GL_LINEAR_MIPMAP_LINEAR;
}

// Checks and stores one parameter but records no GL error itself, since it doesn't know which
// entry point called; the result goes to report. On an invalid result the sampler is untouched and
// nothing has been flushed.
set_result set_param(gl_context_record *ctx, gl_sampler *s, GLenum pname, const param_in &v) {
    const auto &ext = ctx->extensions;
    switch (pname) {
    case GL_TEXTURE_WRAP_S:
        return set_enum(ctx, &s->wrap_s, v.e, _vorn_wrap_mode_valid(ctx, v.e), set_result::invalid_param);
    case GL_TEXTURE_WRAP_T:
        return set_enum(ctx, &s->wrap_t, v.e, _vorn_wrap_mode_valid(ctx, v.e), set_result::invalid_param);
    case GL_TEXTURE_WRAP_R:
        return set_enum(ctx, &s->wrap_r, v.e, _vorn_wrap_mode_valid(ctx, v.e), set_result::invalid_param);
    case GL_TEXTURE_MIN_FILTER:
        return set_enum(ctx, &s->min_filter, v.e, is_min_filter(v.e), set_result::invalid_param);
    case GL_TEXTURE_MAG_FILTER:
        return set_enum(ctx, &s->mag_filter, v.e, v.e == GL_NEAREST || v.e == GL_LINEAR,
                        set_result::invalid_param);
    case GL_TEXTURE_MIN_LOD: return set_float(ctx, &s->min_lod, v.f);
    case GL_TEXTURE_MAX_LOD: return set_float(ctx, &s->max_lod, v.f);
    case GL_TEXTURE_LOD_BIAS: return set_float(ctx, &s->lod_bias, v.f);
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: {
        if (!ext.EXT_texture_filter_anisotropic) return set_result::invalid_pname;
        // Compares with the stored, already clamped value. With a limit of 16, passing 32 stores
        // 16, and passing 32 again doesn't match, so it flushes and stores 16 once more.
        if (s->max_anisotropy == v.f) return set_result::unchanged;
        // Written as a negated test so that NaN fails along with values below 1, such as 0.5.
        if (!(v.f >= 1.0f)) return set_result::invalid_value;
        _vorn_sampler_new_state(ctx);
        GLfloat limit = ctx->limits.max_texture_max_anisotropy;
        // A request above the limit is no error; it is silently lowered to the limit.
        s->max_anisotropy = v.f < limit ? v.f : limit;
        return set_result::changed;
    }
    case GL_TEXTURE_COMPARE_MODE:
        if (!ext.ARB_shadow) return set_result::invalid_pname;
        return set_enum(ctx, &s->compare_mode, v.e,
                        v.e == GL_NONE || v.e == GL_COMPARE_REF_TO_TEXTURE,
                        set_result::invalid_param);
    case GL_TEXTURE_COMPARE_FUNC:
        if (!ext.ARB_shadow) return set_result::invalid_pname;
        // The eight comparison functions have consecutive values from GL_NEVER (0x0200) to
        // GL_ALWAYS (0x0207), so a range test covers them.
        return set_enum(ctx, &s->compare_func, v.e, v.e >= GL_NEVER && v.e <= GL_ALWAYS,
                        set_result::invalid_param);
    case GL_TEXTURE_CUBE_MAP_SEAMLESS:
        if (!vorn_is_desktop(ctx) || !ext.ARB_seamless_cubemap_per_texture)
            return set_result::invalid_pname;
        if (s->cube_map_seamless == v.b) return set_result::unchanged;
        // The field holds just 0 or 1; a low byte from 2 to 255 is refused.
        if (v.b > 1) return set_result::invalid_value;
        _vorn_sampler_new_state(ctx);
        s->cube_map_seamless = v.b;
        return set_result::changed;
    case GL_TEXTURE_SRGB_DECODE_EXT:
        if (!ext.EXT_texture_sRGB_decode) return set_result::invalid_pname;
        return set_enum(ctx, &s->srgb_decode, v.e, v.e == GL_DECODE_EXT || v.e == GL_SKIP_DECODE_EXT,
                        set_result::invalid_value);
    case GL_TEXTURE_BORDER_COLOR:
        // glSamplerParameteri and glSamplerParameterf carry one value and cannot supply four
        // components, so for them this pname is an error.
        if (!v.has_border) return set_result::invalid_pname;
        // The border is not compared with the stored one, so setting the same colour again still
        // flushes and marks the state dirty.
        _vorn_sampler_new_state(ctx);
        for (int i = 0; i < 4; i++) s->border_color.ui[i] = v.border[i];
        return set_result::changed;
    default: return set_result::invalid_pname;
    }
}

// A reference held for the length of one call: a context on another thread that deletes
// the sampler meanwhile drops only its own reference, so the record stays valid until the
// call ends (the name table lock makes the lookup and the new reference one step).
class sampler_hold {
public:
    sampler_hold(gl_context_record *ctx, GLuint name) : ctx_(ctx), sampler_(_vorn_lookup_sampler_ref(ctx, name)) {}
    // Usually just lowers the count again. If the name was deleted during the call and no unit
    // still holds the sampler, this is the last reference and the sampler is freed here.
    ~sampler_hold() {
        if (sampler_ != nullptr && sampler_unref(sampler_)) ctx_->driver.DeleteSampler(ctx_, sampler_);
    }
    // A copy would drop the same reference a second time.
    sampler_hold(const sampler_hold &) = delete;
    sampler_hold &operator=(const sampler_hold &) = delete;
    gl_sampler *get() const { return sampler_; }

private:
    gl_context_record *ctx_;
    gl_sampler *sampler_ = nullptr;
};

// The held sampler, or null after recording the error for a name that names none.
gl_sampler *found_for_param(gl_context_record *ctx, const sampler_hold &hold, GLuint name,
                            const param_entry &entry) {
    gl_sampler *s = hold.get();
    if (s == nullptr) {
        // With the flag clear, an unknown name gives GL_INVALID_OPERATION on GLES and
        // GL_INVALID_VALUE on desktop. With it set, as in kSetIiv, both give GL_INVALID_VALUE.
        GLenum error = (!entry.always_invalid_value && vorn_is_gles(ctx)) ? GL_INVALID_OPERATION
                                                                         : GL_INVALID_VALUE;
        _vorn_record_error(ctx, error, entry.sampler_text, name);
    }
    return s;
}

// Reports a setter's result; the param text prints the value the caller passes.
template <typename T>
void report(gl_context_record *ctx, set_result r, const param_entry &entry, GLenum pname, T shown) {
    // Both success results stay silent. A bad pname is printed by its enum name, a bad value as
    // the caller passed it, before any truncation or clamping.
    switch (r) {
    case set_result::unchanged:
    case set_result::changed: return;
    case set_result::invalid_param: _vorn_record_error(ctx, GL_INVALID_ENUM, entry.param_text, shown); return;
    case set_result::invalid_pname:
        _vorn_record_error(ctx, GL_INVALID_ENUM, entry.pname_text, _vorn_lookup_enum_name(pname));
        return;
    case set_result::invalid_value: _vorn_record_error(ctx, GL_INVALID_VALUE, entry.param_text, shown); return;
    }
}

GLint trunc_to_int(GLfloat f) { return vorn_float_to_int_trunc(f); }

// Fills all forms except the border, so set_param can choose by pname without knowing the caller's
// type. For 3, e is 3, f is 3.0 and b is 3.
param_in from_int(GLint i) { return {i, static_cast<GLfloat>(i), static_cast<uint8_t>(i & 0xff), false, {}}; }
// The enum and byte forms both derive from the truncated value: 1.9f gives e = 1 and b = 1, while
// f keeps 1.9.
param_in from_float(GLfloat f) {
    GLint t = trunc_to_int(f);
    return {t, f, static_cast<uint8_t>(t & 0xff), false, {}};
}

constexpr param_entry kSetI = {"glSamplerParameteri(sampler %u)", "glSamplerParameteri(pname=%s)\n",
                               "glSamplerParameteri(param=%d)\n", false};
constexpr param_entry kSetF = {"glSamplerParameterf(sampler %u)", "glSamplerParameterf(pname=%s)\n",
                               "glSamplerParameterf(param=%f)\n", false};
constexpr param_entry kSetIv = {"glSamplerParameteriv(sampler %u)", "glSamplerParameteriv(pname=%s)\n",
                                "glSamplerParameteriv(param=%d)\n", false};
constexpr param_entry kSetFv = {"glSamplerParameterfv(sampler %u)", "glSamplerParameterfv(pname=%s)\n",
                                "glSamplerParameterfv(param=%f)\n", false};
constexpr param_entry kSetIiv = {"glSamplerParameterIiv(sampler %u)", "glSamplerParameterIiv(pname=%s)\n",
                                 "glSamplerParameterIiv(param=%d)\n", true};
constexpr param_entry kSetIuiv = {"glSamplerParameterIuiv(sampler %u)",
                                  "glSamplerParameterIuiv(pname=%s)\n",
                                  "glSamplerParameterIuiv(param=%u)\n", true};

// Getter forms: what the caller wants, and the texts.
enum class get_form : uint8_t { i, f, ii, iui };

// Counterpart of param_entry for getters. It has no param text, as a getter takes no value that
// could be wrong.
struct get_entry {
    const char *sampler_text;
    const char *pname_text;
    get_form form;
    bool always_invalid_value;
};

constexpr get_entry kGetIv = {"glGetSamplerParameteriv(sampler %u)", "glGetSamplerParameteriv(pname=%s)",
                              get_form::i, false};
constexpr get_entry kGetFv = {"glGetSamplerParameterfv(sampler %u)", "glGetSamplerParameterfv(pname=%s)",
                              get_form::f, false};
constexpr get_entry kGetIiv = {"glGetSamplerParameterIiv(sampler %u)",
                               "glGetSamplerParameterIiv(pname=%s)", get_form::ii, true};
constexpr get_entry kGetIuiv = {"glGetSamplerParameterIuiv(sampler %u)",
                                "glGetSamplerParameterIuiv(pname=%s)", get_form::iui, true};

// Writes the pname's value in the getter's form into out (4 words); false: unknown pname.
bool get_param(const gl_context_record *ctx, const gl_sampler *s, GLenum pname, get_form form,
               uint32_t out[4]) {
    const auto &ext = ctx->extensions;
    // Only one of these is set, depending on the case; each label below reads just the one its
    // cases have loaded.
    GLint e;
    GLfloat f;
    switch (pname) {
    case GL_TEXTURE_WRAP_S: e = static_cast<GLint>(s->wrap_s); goto as_enum;
    case GL_TEXTURE_WRAP_T: e = static_cast<GLint>(s->wrap_t); goto as_enum;
    case GL_TEXTURE_WRAP_R: e = static_cast<GLint>(s->wrap_r); goto as_enum;
    case GL_TEXTURE_MIN_FILTER: e = static_cast<GLint>(s->min_filter); goto as_enum;
    case GL_TEXTURE_MAG_FILTER: e = static_cast<GLint>(s->mag_filter); goto as_enum;
    case GL_TEXTURE_MIN_LOD: f = s->min_lod; goto as_float;
    case GL_TEXTURE_MAX_LOD: f = s->max_lod; goto as_float;
    case GL_TEXTURE_LOD_BIAS: f = s->lod_bias; goto as_float;
    case GL_TEXTURE_MAX_ANISOTROPY_EXT:
        if (!ext.EXT_texture_filter_anisotropic) return false;
        f = s->max_anisotropy;
        goto as_float;
    case GL_TEXTURE_COMPARE_MODE:
        if (!ext.ARB_shadow) return false;
        e = static_cast<GLint>(s->compare_mode);
        goto as_enum;
    case GL_TEXTURE_COMPARE_FUNC:
        if (!ext.ARB_shadow) return false;
        e = static_cast<GLint>(s->compare_func);
        goto as_enum;
    case GL_TEXTURE_CUBE_MAP_SEAMLESS:
        if (!ext.ARB_seamless_cubemap_per_texture) return false;
        e = s->cube_map_seamless;
        goto as_enum;
    case GL_TEXTURE_SRGB_DECODE_EXT:
        if (!ext.EXT_texture_sRGB_decode) return false;
        e = static_cast<GLint>(s->srgb_decode);
        goto as_enum;
    case GL_TEXTURE_BORDER_COLOR:
        for (int i = 0; i < 4; i++) {
            if (form == get_form::i) {
                // Maps 1.0 to 2147483647 and -1.0 to -2147483647; 0.5 gives 1073741823.5,
                // truncated to 1073741823. The product is formed in double because a float cannot
                // hold 2147483647 exactly.
                GLint v = vorn_double_to_int_trunc(static_cast<double>(s->border_color.f[i]) * 2147483647.0);
                out[i] = static_cast<uint32_t>(v);
            } else {
                out[i] = s->border_color.ui[i];  // the words as stored (floats read as floats)
            }
        }
        return true;
    default: return false;
    }
as_enum:
    if (form == get_form::f) {
        GLfloat v = static_cast<GLfloat>(e);
        // out is an array of words, so the float's bits are copied in unchanged; the caller later
        // copies the same bytes to a GLfloat.
        std::memcpy(&out[0], &v, sizeof v);
    } else {
        out[0] = static_cast<uint32_t>(e);
    }
    return true;
as_float:
    switch (form) {
    // Rounds here but truncates in the ii form: a LOD bias of 0.75 reads back as 1 through
    // glGetSamplerParameteriv and as 0 through glGetSamplerParameterIiv.
    case get_form::i: out[0] = static_cast<uint32_t>(vorn_round_float_to_int(f)); break;
    case get_form::f: std::memcpy(&out[0], &f, sizeof f); break;
    case get_form::ii: out[0] = static_cast<uint32_t>(trunc_to_int(f)); break;
    // Goes through a 64-bit integer, so a value such as 3000000000.0, too large for a GLint, still
    // fits. A negative one wraps modulo 2^32: -1000.0 becomes 4294966296.
    case get_form::iui: out[0] = static_cast<uint32_t>(vorn_float_to_int64_trunc(f)); break;
    }
    return true;
}

// Common body of the four getters. params is untyped because out already holds the bits in the
// caller's type, chosen by entry.form.
void get_sampler_parameter(GLuint name, GLenum pname, void *params, const get_entry &entry) {
    gl_context_record *ctx = vorn_current();
    sampler_hold hold(ctx, name);
    gl_sampler *s = hold.get();
    if (s == nullptr) {
        GLenum error = (!entry.always_invalid_value && vorn_is_gles(ctx)) ? GL_INVALID_OPERATION
                                                                         : GL_INVALID_VALUE;
        _vorn_record_error(ctx, error, entry.sampler_text, name);
        return;
    }
    uint32_t out[4];
    if (!get_param(ctx, s, pname, entry.form, out)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, entry.pname_text, _vorn_lookup_enum_name(pname));
        return;
    }
    // Tested after the name and the pname, so those errors are raised even when params is null.
    if (params == nullptr) return;
    // Copies one word unless the pname is the border colour: the caller may have room for a single
    // value, and the other words of out are not set.
    std::memcpy(params, out, (pname == GL_TEXTURE_BORDER_COLOR ? 4 : 1) * sizeof(uint32_t));
}

// Shared by glGenSamplers and glCreateSamplers, which differ only in the name shown in errors.
// Both create the objects at once, so a new name already passes glIsSampler.
void gen_samplers(GLsizei n, GLuint *samplers, const char *func) {
    gl_context_record *ctx = vorn_current();
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(n<0)", func);
        return;
    }
    if (samplers == nullptr || n == 0) return;
    gl_name_table *table = ctx->shared->sampler_objects;
    // Asks for n consecutive free names: with n = 3 and a first of 5 the caller gets 5, 6 and 7.
    // Name 0 never denotes a sampler, so 0 can signal that no block was found.
    GLuint first = _vorn_HashFindFreeKeyBlock(table, static_cast<GLuint>(n));
    if (first == 0) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", func);
        return;
    }
    for (GLsizei i = 0; i < n; i++) {
        GLuint name = first + static_cast<GLuint>(i);
        // The object arrives with a count of 1, and the table takes over that reference without
        // raising it. If creation fails partway, earlier samplers stay in the table with their
        // names written, and the remaining array elements are left alone.
        gl_sampler *s = ctx->driver.NewSamplerObject(ctx, name);
        if (s == nullptr) {
            // Storing a name without an object would leave a name nothing can delete.
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", func);
            return;
        }
        _vorn_HashLock(table);
        _vorn_HashStoreUnlocked(table, name, s);
        _vorn_HashUnlock(table);
        samplers[i] = name;
    }
}

}  // namespace

void _vorn_init_sampler_object(gl_sampler *s, GLuint name) {
    s->name = name;
    // This first reference belongs to the name table once the sampler is stored, and
    // _vorn_DeleteSamplers drops it.
    s->refcount = 1;
    s->label = nullptr;
    s->wrap_s = s->wrap_t = s->wrap_r = GL_REPEAT;
    s->min_filter = GL_NEAREST_MIPMAP_LINEAR;
    s->mag_filter = GL_LINEAR;
    for (float &c : s->border_color.f) c = 0.0f;
    s->min_lod = -1000.0f;
    s->max_lod = 1000.0f;
    s->lod_bias = 0.0f;
    s->max_anisotropy = 1.0f;
    s->compare_mode = GL_NONE;
    s->compare_func = GL_LEQUAL;
    s->srgb_decode = GL_DECODE_EXT;
    s->cube_map_seamless = 0;
}

// Allocated with calloc, so it has to be released with free, as _vorn_delete_sampler_object does.
// Returns null when memory runs out, which gen_samplers reports as GL_OUT_OF_MEMORY.
gl_sampler *_vorn_new_sampler_object(gl_context_record *, GLuint name) {
    gl_sampler *s = static_cast<gl_sampler *>(std::calloc(1, sizeof(gl_sampler)));
    if (s != nullptr) _vorn_init_sampler_object(s, name);
    return s;
}

void _vorn_delete_sampler_object(gl_context_record *, gl_sampler *s) {
    // A sampler that never got a label has null here, which free ignores. The label is owned by
    // the sampler and must come from malloc or a relative.
    std::free(s->label);
    std::free(s);
}

// Points a slot at sampler, or clears it when sampler is null, moving one reference along with it.
// It neither flushes vertices nor sets dirty bits; callers that change live state do that
// themselves.
void _vorn_ref_sampler(gl_context_record *ctx, gl_sampler **slot, gl_sampler *sampler) {
    // Take the new reference first: old and new may be one sampler holding its last reference.
    if (sampler != nullptr) {
        if (!sampler_ref(sampler)) {
            _vorn_report_implementation_error(ctx, "referencing deleted sampler object");
            // A sampler whose count is already zero is being destroyed, so the slot ends up empty
            // instead of pointing at it.
            sampler = nullptr;
        }
    }
    gl_sampler *old = *slot;
    *slot = sampler;
    // The slot is overwritten before the old sampler can be deleted, so it never points at freed
    // memory.
    if (old != nullptr && sampler_unref(old)) ctx->driver.DeleteSampler(ctx, old);
}

// Finds a sampler and takes a reference that the caller must drop; sampler_hold does so in its
// destructor. Returns null for name 0, an unknown name, or a sampler whose count has reached zero.
gl_sampler *_vorn_lookup_sampler_ref(gl_context_record *ctx, GLuint name) {
    if (name == 0) return nullptr;
    gl_name_table *table = ctx->shared->sampler_objects;
    _vorn_HashLock(table);
    auto *s = static_cast<gl_sampler *>(_vorn_HashFindUnlocked(table, name));
    if (s != nullptr && !sampler_ref(s)) s = nullptr;
    _vorn_HashUnlock(table);
    return s;
}

// Takes no reference, so the pointer stays valid only while something else keeps the sampler
// alive. _vorn_DeleteSamplers holds the shared lock while using it, and _vorn_IsSampler merely
// compares it with null.
gl_sampler *_vorn_lookup_sampler(gl_context_record *ctx, GLuint name) {
    if (name == 0) return nullptr;
    return static_cast<gl_sampler *>(_vorn_HashFind(ctx->shared->sampler_objects, name));
}

// Walks the whole binding array rather than the first combined_units slots, so no reference is
// left behind whatever the limit says.
void _vorn_free_sampler_bindings(gl_context_record *ctx) {
    for (gl_sampler *&slot : ctx->sampler_bindings.unit)
        if (slot != nullptr) _vorn_ref_sampler(ctx, &slot, nullptr);
}

void GLAPIENTRY _vorn_GenSamplers(GLsizei n, GLuint *samplers) { gen_samplers(n, samplers, "glGenSamplers"); }
void GLAPIENTRY _vorn_CreateSamplers(GLsizei n, GLuint *samplers) {
    gen_samplers(n, samplers, "glCreateSamplers");
}

void GLAPIENTRY _vorn_DeleteSamplers(GLsizei n, const GLuint *samplers) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDeleteSamplers(count)");
        return;
    }
    if (samplers == nullptr) return;
    // Held to the end of the function so that two contexts deleting one name take turns. Otherwise
    // both could find the sampler and both drop the table's single reference.
    util_scoped_lock guard(&ctx->shared->lock);
    gl_sampler **units = unit_slots(ctx);
    const uint32_t unit_count = combined_units(ctx);
    for (GLsizei i = 0; i < n; i++) {
        gl_sampler *s = _vorn_lookup_sampler(ctx, samplers[i]);
        // Zero and unknown names are skipped without an error. This also covers duplicates: in {5,
        // 5} the second 5 is no longer in the table.
        if (s == nullptr) continue;
        // Unbinds from this context's units alone. Another context that has the sampler bound
        // keeps its own reference, and the object lives on there without a name.
        for (uint32_t u = 0; u < unit_count; u++) {
            if (units[u] == s) {
                _vorn_sampler_new_state(ctx);
                // Cannot free s, because the table's reference is still counted until the end of
                // this iteration.
                _vorn_ref_sampler(ctx, &units[u], nullptr);
            }
        }
        // The name goes before the table's reference is dropped, so a lookup under the table lock
        // never finds a sampler that has lost that reference.
        _vorn_HashRemove(ctx->shared->sampler_objects, samplers[i]);
        if (sampler_unref(s)) ctx->driver.DeleteSampler(ctx, s);
    }
}

GLboolean GLAPIENTRY _vorn_IsSampler(GLuint sampler) {
    gl_context_record *ctx = vorn_current();
    if (vorn_check_inside_begin_end(ctx)) return GL_FALSE;
    return _vorn_lookup_sampler(ctx, sampler) != nullptr ? GL_TRUE : GL_FALSE;
}

void GLAPIENTRY _vorn_BindSampler(GLuint unit, GLuint sampler) {
    gl_context_record *ctx = vorn_current();
    if (unit >= combined_units(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBindSampler(unit %u)", unit);
        return;
    }
    // Find and reference under the table lock, as glBindSamplers does: a context on another
    // thread that deletes the sampler removes it from the table before dropping its
    // reference, so the sampler cannot be freed between the lookup and the new reference.
    gl_name_table *table = ctx->shared->sampler_objects;
    _vorn_HashLock(table);
    gl_sampler *s = nullptr;
    if (sampler != 0) {
        s = static_cast<gl_sampler *>(_vorn_HashFindUnlocked(table, sampler));
        if (s == nullptr) {
            _vorn_HashUnlock(table);
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindSampler(sampler)");
            return;
        }
    }
    gl_sampler **slot = &unit_slots(ctx)[unit];
    // Binding the sampler that is already in the slot costs no flush and leaves its count alone.
    // Name 0 arrives here as null and empties the slot.
    if (*slot != s) {
        _vorn_sampler_new_state(ctx);
        _vorn_ref_sampler(ctx, slot, s);
    }
    // Released after the slot has its own reference; from then on a deletion elsewhere cannot free
    // the sampler under this unit.
    _vorn_HashUnlock(table);
}

void GLAPIENTRY _vorn_BindSamplers(GLuint first, GLsizei count, const GLuint *samplers) {
    gl_context_record *ctx = vorn_current();
    if (count < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBindSamplers(count=%d < 0)", count);
        return;
    }
    const uint32_t limit = combined_units(ctx);
    // Tested without wrapping: a first near 2^32 must not bring the sum back under the limit.
    if (!vorn_unit_range_fits(first, count, limit)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION,
                           "glBindSamplers(first=%u + count=%d > the value of "
                           "GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS=%u)",
                           first, count, limit);
        return;
    }
    // One flush covers the whole range, so the loops below set the dirty bit directly instead of
    // calling _vorn_sampler_new_state for each slot.
    vorn_flush_stored_vertices(ctx);
    gl_sampler **units = unit_slots(ctx);
    // A null array unbinds every unit in the range; no names are looked up, so the table lock
    // isn't needed.
    if (samplers == nullptr) {
        for (GLsizei i = 0; i < count; i++) {
            gl_sampler **slot = &units[first + static_cast<GLuint>(i)];
            if (*slot != nullptr) {
                _vorn_ref_sampler(ctx, slot, nullptr);
                ctx->new_state |= DIRTY_TEXTURE;
            }
        }
        return;
    }
    gl_name_table *table = ctx->shared->sampler_objects;
    // Held across the loop, so no sampler can leave the table between its lookup and the reference
    // taken for the slot.
    _vorn_HashLock(table);
    for (GLsizei i = 0; i < count; i++) {
        gl_sampler **slot = &units[first + static_cast<GLuint>(i)];
        GLuint name = samplers[i];
        gl_sampler *s = nullptr;
        if (name != 0) {
            if (*slot != nullptr && (*slot)->name == name) {
                s = *slot;
            } else {
                s = static_cast<gl_sampler *>(_vorn_HashFindUnlocked(table, name));
                if (s == nullptr) {
                    _vorn_record_error(ctx, GL_INVALID_OPERATION,
                                       "glBindSamplers(samplers[%d]=%u is not zero or the name of an "
                                       "existing sampler object)",
                                       i, name);
                    // A bad name affects only its own unit, which keeps its previous binding. For
                    // {3, 99, 4} with no sampler 99, the first and third units are still updated.
                    continue;
                }
            }
        }
        if (*slot != s) {
            _vorn_ref_sampler(ctx, slot, s);
            ctx->new_state |= DIRTY_TEXTURE;
        }
    }
    _vorn_HashUnlock(table);
}

void GLAPIENTRY _vorn_SamplerParameteri(GLuint sampler, GLenum pname, GLint param) {
    gl_context_record *ctx = vorn_current();
    sampler_hold hold(ctx, sampler);
    gl_sampler *s = found_for_param(ctx, hold, sampler, kSetI);
    if (s == nullptr) return;
    // report runs while hold is still in scope; the reference is dropped when the function
    // returns.
    report(ctx, set_param(ctx, s, pname, from_int(param)), kSetI, pname, param);
}

void GLAPIENTRY _vorn_SamplerParameterf(GLuint sampler, GLenum pname, GLfloat param) {
    gl_context_record *ctx = vorn_current();
    sampler_hold hold(ctx, sampler);
    gl_sampler *s = found_for_param(ctx, hold, sampler, kSetF);
    if (s == nullptr) return;
    // Passed as a double to suit the %f in the param text.
    report(ctx, set_param(ctx, s, pname, from_float(param)), kSetF, pname, static_cast<double>(param));
}

void GLAPIENTRY _vorn_SamplerParameteriv(GLuint sampler, GLenum pname, const GLint *params) {
    gl_context_record *ctx = vorn_current();
    sampler_hold hold(ctx, sampler);
    gl_sampler *s = found_for_param(ctx, hold, sampler, kSetIv);
    // The name is checked first, so an unknown sampler raises its error even with null params;
    // after that, null returns quietly and the pname is not checked.
    if (s == nullptr || params == nullptr) return;
    param_in v = from_int(params[0]);
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        v.has_border = true;
        for (int i = 0; i < 4; i++) {
            // 2i + 1 in single precision, the division in double, stored as a float.
            float num = static_cast<float>(params[i]) * 2.0f + 1.0f;
            // The ends of the range land on 1.0 and -1.0: for 2147483647 num rounds to 4294967296,
            // and the quotient rounds to 1.0f. Zero does not map to zero but to 1/4294967295,
            // about 2.3e-10.
            float c = static_cast<float>(static_cast<double>(num) / 4294967295.0);
            std::memcpy(&v.border[i], &c, sizeof c);
        }
    }
    report(ctx, set_param(ctx, s, pname, v), kSetIv, pname, params[0]);
}

void GLAPIENTRY _vorn_SamplerParameterfv(GLuint sampler, GLenum pname, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    sampler_hold hold(ctx, sampler);
    gl_sampler *s = found_for_param(ctx, hold, sampler, kSetFv);
    if (s == nullptr || params == nullptr) return;
    param_in v = from_float(params[0]);
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        v.has_border = true;
        // The floats are copied bit for bit, without clamping, so values outside 0 to 1 are kept.
        std::memcpy(v.border, params, sizeof v.border);
    }
    report(ctx, set_param(ctx, s, pname, v), kSetFv, pname, static_cast<double>(params[0]));
}

void GLAPIENTRY _vorn_SamplerParameterIiv(GLuint sampler, GLenum pname, const GLint *params) {
    gl_context_record *ctx = vorn_current();
    sampler_hold hold(ctx, sampler);
    gl_sampler *s = found_for_param(ctx, hold, sampler, kSetIiv);
    if (s == nullptr || params == nullptr) return;
    param_in v = from_int(params[0]);
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        v.has_border = true;
        // Integers are stored unconverted, and glGetSamplerParameterIiv returns the same four
        // words.
        std::memcpy(v.border, params, sizeof v.border);
    }
    report(ctx, set_param(ctx, s, pname, v), kSetIiv, pname, params[0]);
}

void GLAPIENTRY _vorn_SamplerParameterIuiv(GLuint sampler, GLenum pname, const GLuint *params) {
    gl_context_record *ctx = vorn_current();
    sampler_hold hold(ctx, sampler);
    gl_sampler *s = found_for_param(ctx, hold, sampler, kSetIuiv);
    if (s == nullptr || params == nullptr) return;
    param_in v = from_int(static_cast<GLint>(params[0]));
    // from_int went through GLint, which would turn 4000000000 into -294967296.0; the float form
    // is taken again from the unsigned value.
    v.f = static_cast<GLfloat>(params[0]);
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        v.has_border = true;
        std::memcpy(v.border, params, sizeof v.border);
    }
    report(ctx, set_param(ctx, s, pname, v), kSetIuiv, pname, params[0]);
}

void GLAPIENTRY _vorn_GetSamplerParameteriv(GLuint sampler, GLenum pname, GLint *params) {
    get_sampler_parameter(sampler, pname, params, kGetIv);
}
void GLAPIENTRY _vorn_GetSamplerParameterfv(GLuint sampler, GLenum pname, GLfloat *params) {
    get_sampler_parameter(sampler, pname, params, kGetFv);
}
void GLAPIENTRY _vorn_GetSamplerParameterIiv(GLuint sampler, GLenum pname, GLint *params) {
    get_sampler_parameter(sampler, pname, params, kGetIiv);
}
void GLAPIENTRY _vorn_GetSamplerParameterIuiv(GLuint sampler, GLenum pname, GLuint *params) {
    get_sampler_parameter(sampler, pname, params, kGetIuiv);
}
