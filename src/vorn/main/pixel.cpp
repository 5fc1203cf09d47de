// Pixel-transfer parameters, zoom and the pixel maps: setters, queries, the derived
// transfer-operation mask and the initial state.
#include "vorn/main/pixel.h"

#include "util/numeric.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/pbo.h"
#include "vorn/main/pixel_store.h"

namespace {

// Keeps the context's pixel-transfer state and its ten lookup tables, and serves the GL calls that
// set and read them. Table uploads and queries share templates that check the arguments, map the
// client memory or bound buffer, convert the entries and release the mapping. Setters flush stored
// vertices and raise DIRTY_PIXEL before they change a value; _vorn_update_pixel_state later sees
// that bit and rebuilds the transfer mask. Colour tables hold values clamped to 0..1, while the
// two index tables hold plain numbers, and this split decides the conversion in both directions.
constexpr GLsizei no_limit = 2147483647;

// These two maps yield indices, not colours, so their values are neither scaled to 0..1 on upload
// nor scaled back on a query.
bool is_index_map(GLenum map) { return map == GL_PIXEL_MAP_I_TO_I || map == GL_PIXEL_MAP_S_TO_S; }

// The six maps looked up by an index need power-of-two sizes.
bool needs_power_of_two(GLenum map) {
    switch (map) {
    case GL_PIXEL_MAP_I_TO_I: case GL_PIXEL_MAP_S_TO_S: case GL_PIXEL_MAP_I_TO_R:
    case GL_PIXEL_MAP_I_TO_G: case GL_PIXEL_MAP_I_TO_B: case GL_PIXEL_MAP_I_TO_A:
        return true;
    default:
        return false;
    }
}

// Truncation toward zero; NaN gives 0 and values beyond the range its nearest end.
int32_t trunc_to_int(float x) {
    // A NaN differs from itself. It has to be caught first, because it would fail both range tests
    // and reach the cast, which is undefined for it.
    if (x != x) return 0;
    // The limit is 2^31, which a float holds exactly; INT32_MAX itself has no float
    // representation. Values from here up would overflow the cast.
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(x);
}
uint32_t trunc_to_uint(double x) {
    if (!(x > 0.0)) return 0;  // NaN and negatives
    if (x >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(x);
}

// Call this before writing the new value, so that the stored vertices are flushed while the old
// state is still in place. The dirty bit makes _vorn_update_pixel_state recompute the mask.
void mark_pixel_change(gl_context_record *ctx) {
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_PIXEL;
}

// The steps shared by the three glPixelMap calls up to the mapped source; null ends the call.
template <typename T>
const T *begin_pixel_map(gl_context_record *ctx, GLenum map, GLsizei mapsize, const T *values, GLenum type,
                         const char *mapsize_msg, const char *mapped_msg) {
    // A power of two shares no bit with its predecessor: 64 & 63 is 0 and passes, 48 & 47 is 32
    // and is refused. The upper limit also protects the fixed local array in
    // set_integer_pixel_map.
    if (mapsize < 1 || mapsize > VORN_MAX_PIXEL_MAP_TABLE || (needs_power_of_two(map) && (mapsize & (mapsize - 1)))) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", mapsize_msg);
        return nullptr;
    }
    // An unknown map enum is not refused here; it passes as a map without the power-of-two rule
    // and is reported by _vorn_store_pixel_map.
    mark_pixel_change(ctx);
    // glPixelMap passes no client buffer size, hence no_limit; for a bound unpack buffer the check
    // measures the buffer instead.
    if (!_vorn_validate_pixel_map_access(ctx, &ctx->unpack, mapsize, type, no_limit, values)) return nullptr;
    const T *source = static_cast<const T *>(_vorn_pbo_map_for_unpack(ctx, &ctx->unpack, values));
    // A null source is an error only with a buffer bound, where it means that mapping failed.
    // Without one it is the caller's own null pointer, and the call ends silently.
    if (!source && _vorn_packing_has_buffer(&ctx->unpack)) _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", mapped_msg);
    return source;
}

// The steps shared by the queries up to the mapped destination; null ends the call.
template <typename T>
T *begin_get_pixel_map(gl_context_record *ctx, GLenum map, GLsizei buf_size, T *values, GLenum type,
                       const char *name, const gl_pixel_map **out_map) {
    // The map is resolved first because its current size gives the number of entries that the
    // access check below has to cover.
    const gl_pixel_map *m = _vorn_pixel_map_for_enum(ctx, map);
    if (!m) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(map)", name);
        return nullptr;
    }
    // A negative size is no room at all: refused also when a pack buffer (which the bounds
    // check measures instead of the size) is bound, as glReadnPixelsARB refuses it.
    if (buf_size < 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetnPixelMap*vARB(out of bounds access: bufSize (%d) is too small)",
                           buf_size);
        return nullptr;
    }
    // The check covers the entries in use, not the table's capacity: a float map of size 256 needs
    // 1024 bytes, one of size 1 needs 4.
    if (!_vorn_validate_pixel_map_access(ctx, &ctx->pack, m->size, type, buf_size, values)) return nullptr;
    T *dst = static_cast<T *>(_vorn_pbo_map_for_pack(ctx, &ctx->pack, values));
    if (!dst && _vorn_packing_has_buffer(&ctx->pack))
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(PBO is mapped)", name);
    *out_map = m;
    return dst;
}

// glPixelMapuiv and glPixelMapusv: index maps take the value as a float, the others through
// color(v); the conversion goes into a local array, the buffer is released, then stored.
template <typename T, typename Color>
void set_integer_pixel_map(GLenum map, GLsizei mapsize, const T *values, GLenum type, const char *mapsize_msg,
                           const char *mapped_msg, Color color) {
    gl_context_record *ctx = vorn_current();
    const T *source = begin_pixel_map(ctx, map, mapsize, values, type, mapsize_msg, mapped_msg);
    if (!source) return;
    // Large enough for any size that begin_pixel_map lets through, so the loop needs no check of
    // its own.
    GLfloat converted[VORN_MAX_PIXEL_MAP_TABLE];
    for (GLsizei i = 0; i < mapsize; ++i)
        converted[i] = is_index_map(map) ? static_cast<float>(source[i]) : color(source[i]);
    // Storing may still end with an error for an unknown map; by then the buffer is already
    // released, so that path has nothing to undo.
    _vorn_pbo_unmap_for_unpack(ctx, &ctx->unpack);
    _vorn_store_pixel_map(ctx, map, mapsize, converted);
}

// The shared body of the six queries: entry e of the map written through convert(e, index map).
template <typename T, typename Convert>
void get_pixel_map(GLenum map, GLsizei buf_size, T *values, GLenum type, const char *name, Convert convert) {
    gl_context_record *ctx = vorn_current();
    const gl_pixel_map *m = nullptr;
    T *dst = begin_get_pixel_map(ctx, map, buf_size, values, type, name, &m);
    if (!dst) return;
    // Compares the table found with the two index tables, so the converters receive a plain flag
    // and need not know the enum.
    const bool index = m == &ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_I] || m == &ctx->pixel_maps[VORN_PIXEL_MAP_S_TO_S];
    for (GLint i = 0; i < m->size; ++i) dst[i] = convert(m->entries[i], index);
    _vorn_pbo_unmap_for_pack(ctx, &ctx->pack);
}

// Returns the field's address so that _vorn_PixelTransferf can compare and store through one path.
// Null means that pname names no float parameter; the flags and the integer parameters are handled
// before this is called.
float *attrib_float_field(gl_pixel_attrib &p, GLenum pname) {
    switch (pname) {
    case GL_RED_SCALE: return &p.red_scale;
    case GL_RED_BIAS: return &p.red_bias;
    case GL_GREEN_SCALE: return &p.green_scale;
    case GL_GREEN_BIAS: return &p.green_bias;
    case GL_BLUE_SCALE: return &p.blue_scale;
    case GL_BLUE_BIAS: return &p.blue_bias;
    case GL_ALPHA_SCALE: return &p.alpha_scale;
    case GL_ALPHA_BIAS: return &p.alpha_bias;
    case GL_DEPTH_SCALE: return &p.depth_scale;
    case GL_DEPTH_BIAS: return &p.depth_bias;
    default: return nullptr;
    }
}

}  // namespace

// The result points into the context, so writing through it changes the live table. Null stands
// for an unknown enum, and the callers turn it into GL_INVALID_ENUM.
gl_pixel_map *_vorn_pixel_map_for_enum(gl_context_record *ctx, GLenum map) {
    switch (map) {
    case GL_PIXEL_MAP_R_TO_R: return &ctx->pixel_maps[VORN_PIXEL_MAP_R_TO_R];
    case GL_PIXEL_MAP_G_TO_G: return &ctx->pixel_maps[VORN_PIXEL_MAP_G_TO_G];
    case GL_PIXEL_MAP_B_TO_B: return &ctx->pixel_maps[VORN_PIXEL_MAP_B_TO_B];
    case GL_PIXEL_MAP_A_TO_A: return &ctx->pixel_maps[VORN_PIXEL_MAP_A_TO_A];
    case GL_PIXEL_MAP_I_TO_R: return &ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_R];
    case GL_PIXEL_MAP_I_TO_G: return &ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_G];
    case GL_PIXEL_MAP_I_TO_B: return &ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_B];
    case GL_PIXEL_MAP_I_TO_A: return &ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_A];
    case GL_PIXEL_MAP_I_TO_I: return &ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_I];
    case GL_PIXEL_MAP_S_TO_S: return &ctx->pixel_maps[VORN_PIXEL_MAP_S_TO_S];
    default: return nullptr;
    }
}

// Does not check mapsize: callers must already have limited it to 1..256, the capacity of entries.
// The old table is replaced as far as mapsize reaches, and entries beyond it are no longer in use.
void _vorn_store_pixel_map(gl_context_record *ctx, GLenum map, GLsizei mapsize, const GLfloat *values) {
    gl_pixel_map *m = _vorn_pixel_map_for_enum(ctx, map);
    if (!m) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glPixelMap(map)");
        return;
    }
    m->size = mapsize;
    for (GLsizei i = 0; i < mapsize; ++i) {
        const float x = values[i];
        if (map == GL_PIXEL_MAP_I_TO_I) {
            m->entries[i] = x;
        } else if (map == GL_PIXEL_MAP_S_TO_S) {
            // Stencil entries are rounded to whole numbers, halves away from zero: 2.5 becomes 3
            // and -2.5 becomes -3. Entries of the index map above are kept with their fraction.
            m->entries[i] = static_cast<float>(trunc_to_int(x >= 0.0f ? x + 0.5f : x - 0.5f));
        } else {
            m->entries[i] = x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
        }
    }
}

// The map is checked as one tightly packed row of mapsize one-component pixels, against a
// local packing that shares only the given packing's buffer.
bool _vorn_validate_pixel_map_access(gl_context_record *ctx, const gl_pixel_packing *pack, GLsizei mapsize,
                                     GLenum type, GLsizei buf_size, const void *ptr) {
    // Value initialisation zeroes the skips and the row length, so the application's pixel-store
    // settings for images do not shift or widen the range that is checked.
    gl_pixel_packing tight{};
    // Must be set explicitly, as the zero left by the initialiser is not a valid alignment; 1 adds
    // no padding.
    tight.alignment = 1;
    tight.buffer_obj = pack->buffer_obj;
    if (_vorn_pbo_access_in_bounds(1, &tight, mapsize, 1, 1, GL_INTENSITY, type, buf_size, ptr)) return true;
    if (_vorn_packing_has_buffer(pack))
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "gl[Get]PixelMap*v(out of bounds PBO access)");
    else
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetnPixelMap*vARB(out of bounds access: bufSize (%d) is too small)",
                           buf_size);
    return false;
}

// Floats are stored straight from the mapped source, so the buffer is released only after the
// store, the reverse of the integer variants. An unknown map makes the store return early, and the
// release still follows.
void GLAPIENTRY _vorn_PixelMapfv(GLenum map, GLsizei mapsize, const GLfloat *values) {
    gl_context_record *ctx = vorn_current();
    const GLfloat *source = begin_pixel_map(ctx, map, mapsize, values, GL_FLOAT, "glPixelMapfv(mapsize)",
                                            "glPixelMapfv(PBO is mapped)");
    if (!source) return;
    _vorn_store_pixel_map(ctx, map, mapsize, source);
    _vorn_pbo_unmap_for_unpack(ctx, &ctx->unpack);
}

// The scaling runs in double because a float cannot hold every 32-bit integer; 4294967295 maps to
// 1.0.
void GLAPIENTRY _vorn_PixelMapuiv(GLenum map, GLsizei mapsize, const GLuint *values) {
    set_integer_pixel_map(map, mapsize, values, GL_UNSIGNED_INT, "glPixelMapuiv(mapsize)", "glPixelMapuiv(PBO is mapped)",
                          [](GLuint v) { return static_cast<float>(static_cast<double>(v) * (1.0 / 4294967295.0)); });
}

// A float holds every 16-bit value exactly, so single precision is enough for the input here.
void GLAPIENTRY _vorn_PixelMapusv(GLenum map, GLsizei mapsize, const GLushort *values) {
    set_integer_pixel_map(map, mapsize, values, GL_UNSIGNED_SHORT, "glPixelMapusv(mapsize)", "glPixelMapusv(PBO is mapped)",
                          [](GLushort v) { return static_cast<float>(v) * (1.0f / 65535.0f); });
}

void GLAPIENTRY _vorn_GetnPixelMapfvARB(GLenum map, GLsizei buf_size, GLfloat *values) {
    get_pixel_map(map, buf_size, values, GL_FLOAT, "glGetPixelMapfv", [](float e, bool) { return e; });
}

// Colours are scaled in double and truncated, not rounded: 0.5 gives 2147483647.5 and is returned
// as 2147483647. Index entries skip the scaling, so 7.0 returns 7, and a negative one returns 0.
void GLAPIENTRY _vorn_GetnPixelMapuivARB(GLenum map, GLsizei buf_size, GLuint *values) {
    get_pixel_map(map, buf_size, values, GL_UNSIGNED_INT, "glGetPixelMapuiv", [](float e, bool index) {
        return index ? trunc_to_uint(e) : trunc_to_uint(static_cast<double>(e) * 4294967295.0);
    });
}

void GLAPIENTRY _vorn_GetnPixelMapusvARB(GLenum map, GLsizei buf_size, GLushort *values) {
    get_pixel_map(map, buf_size, values, GL_UNSIGNED_SHORT, "glGetPixelMapusv", [](float e, bool index) {
        // Index entries are truncated and held to 16 bits: 70000 returns 65535. The negated
        // comparison sends NaN to 0 along with the negatives.
        if (index) return static_cast<GLushort>(!(e > 0.0f) ? 0u : e >= 65535.0f ? 65535u : static_cast<uint32_t>(e));
        // Colour entries lie in 0..1, so the product stays inside the 16-bit range.
        const float v = e * 65535.0f;
        // Colours are rounded here, unlike in the 32-bit query: 0.5 gives 32767.5, which rounds to
        // the even 32768.
        return static_cast<GLushort>(!(v > 0.0f) ? 0 : v >= 65535.0f ? 65535 : util_round_nearest_even(v));
    });
}

// The forms without a size lift the limit on client memory, so the caller must provide room for
// every entry in use, up to 256.
void GLAPIENTRY _vorn_GetPixelMapfv(GLenum map, GLfloat *values) { _vorn_GetnPixelMapfvARB(map, no_limit, values); }
void GLAPIENTRY _vorn_GetPixelMapuiv(GLenum map, GLuint *values) { _vorn_GetnPixelMapuivARB(map, no_limit, values); }
void GLAPIENTRY _vorn_GetPixelMapusv(GLenum map, GLushort *values) { _vorn_GetnPixelMapusvARB(map, no_limit, values); }

void GLAPIENTRY _vorn_PixelTransferf(GLenum pname, GLfloat param) {
    gl_context_record *ctx = vorn_current();
    gl_pixel_attrib &p = ctx->pixel;
    switch (pname) {
    case GL_MAP_COLOR: case GL_MAP_STENCIL: {
        uint8_t &field = pname == GL_MAP_COLOR ? p.map_color : p.map_stencil;
        // Any non-zero parameter turns the flag on. Normalising to 0 or 1 first lets the
        // comparison below recognise a repeated setting and skip the flush.
        const uint8_t value = param != 0.0f;
        if (field == value) return;
        mark_pixel_change(ctx);
        field = value;
        return;
    }
    case GL_INDEX_SHIFT: case GL_INDEX_OFFSET: {
        int32_t &field = pname == GL_INDEX_SHIFT ? p.index_shift : p.index_offset;
        // Truncated before the comparison, so setting 2.9 over a stored 2 counts as no change.
        const int32_t value = trunc_to_int(param);
        if (field == value) return;
        mark_pixel_change(ctx);
        field = value;
        return;
    }
    default:
        break;
    }
    float *field = attrib_float_field(p, pname);
    // An unknown pname is reported before anything is flushed or marked.
    if (!field) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glPixelTransfer(pname)");
        return;
    }
    if (*field == param) return;
    mark_pixel_change(ctx);
    *field = param;
}

void GLAPIENTRY _vorn_PixelTransferi(GLenum pname, GLint param) { _vorn_PixelTransferf(pname, static_cast<GLfloat>(param)); }

// Both factors are stored when either differs, with a single flush. Zero and negative factors are
// accepted as given.
void GLAPIENTRY _vorn_PixelZoom(GLfloat xfactor, GLfloat yfactor) {
    gl_context_record *ctx = vorn_current();
    if (ctx->pixel.zoom_x == xfactor && ctx->pixel.zoom_y == yfactor) return;
    mark_pixel_change(ctx);
    ctx->pixel.zoom_x = xfactor;
    ctx->pixel.zoom_y = yfactor;
}

// Depth scale and bias and the stencil-map flag do not enter the mask. A red bias of 0.1 with
// colour mapping on gives 0x1 | 0x4 = 0x5.
void _vorn_compute_pixel_transfer_flags(gl_context_record *ctx) {
    const gl_pixel_attrib &p = ctx->pixel;
    uint32_t mask = 0;
    // Written as the negation of "all equal to the defaults", so that a NaN in any scale or bias
    // counts as an operation to perform.
    if (!(p.red_scale == 1.0f && p.red_bias == 0.0f && p.green_scale == 1.0f && p.green_bias == 0.0f &&
          p.blue_scale == 1.0f && p.blue_bias == 0.0f && p.alpha_scale == 1.0f && p.alpha_bias == 0.0f))
        mask |= TRANSFER_OP_SCALE_BIAS;
    if (p.index_shift != 0 || p.index_offset != 0) mask |= TRANSFER_OP_INDEX_SHIFT_OFFSET;
    if (p.map_color) mask |= TRANSFER_OP_MAP_COLOR;
    ctx->pixel_transfer_ops = mask;
}

void _vorn_update_pixel_state(gl_context_record *ctx, uint32_t new_state) {
    if (new_state & DIRTY_PIXEL) _vorn_compute_pixel_transfer_flags(ctx);
}

bool _vorn_depth_transfer_is_identity(const gl_context_record *ctx) {
    return ctx->pixel.depth_scale == 1.0f && ctx->pixel.depth_bias == 0.0f;
}

// A single zero entry meets both the 1..256 range and the power-of-two rule. The remaining entries
// are not written and lie outside the size.
void _vorn_init_pixel_map(gl_pixel_map *map) {
    map->size = 1;
    map->entries[0] = 0.0f;
}

void _vorn_pixel_state_init(gl_context_record *ctx) {
    gl_pixel_attrib &p = ctx->pixel;
    // Zeroes the biases, shifts and flags; the scales and zoom factors whose default is 1.0 must
    // therefore be set after this line.
    p = gl_pixel_attrib{};
    // Reads the context's visual, which has to be filled in before this runs.
    p.read_buffer = ctx->visual.double_buffer ? GL_BACK : GL_FRONT;
    p.red_scale = p.green_scale = p.blue_scale = p.alpha_scale = p.depth_scale = 1.0f;
    p.zoom_x = p.zoom_y = 1.0f;
    for (gl_pixel_map &m : ctx->pixel_maps) _vorn_init_pixel_map(&m);
    // Agrees with what _vorn_compute_pixel_transfer_flags would derive from the defaults just set,
    // so no recomputation is needed.
    ctx->pixel_transfer_ops = 0;
}
