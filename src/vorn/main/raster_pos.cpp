// glRasterPos and glWindowPos: the raster-position block and its two entry-point families.
#include "vorn/main/raster_pos.h"

#include <cstring>

#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"
#include "vorn/main/state_update.h"

// Sets up and updates the current raster position. The glRasterPos variants widen their arguments
// to four floats and pass them to the driver under a program variant chosen for this purpose; the
// glWindowPos variants skip the vertex stage and fill the block here from window coordinates,
// depth range and current attributes. Both flush stored vertices and current attributes first, so
// the state they read is up to date. The initial position is valid and at the origin, with white
// primary and black secondary colour.
void _vorn_raster_pos_state_init(gl_context_record *ctx) {
    gl_raster_pos_state *r = &ctx->raster;
    const float pos[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    std::memcpy(r->raster_pos, pos, sizeof pos);
    r->raster_distance = 0.0f;
    std::memcpy(r->raster_color, white, sizeof white);
    std::memcpy(r->raster_secondary_color, black, sizeof black);
    for (auto &tc : r->raster_tex_coords) std::memcpy(tc, pos, sizeof pos);
    r->raster_pos_valid = 1;
    r->computing = 0;
}

namespace {

void flush_both(gl_context_record *ctx) {
    vorn_flush_stored_vertices(ctx);
    vorn_flush_current(ctx);
}

}  // namespace

void _vorn_raster_pos_common(float x, float y, float z, float w) {
    gl_context_record *ctx = vorn_current();
    flush_both(ctx);
    const float p[4] = {x, y, z, w};
    // The fixed-function vertex program of the raster position writes every output; the
    // draws after it select theirs again.
    ctx->raster.computing = 1;
    // The program is marked dirty twice. The first mark makes the update below see computing; the
    // second makes the next update choose again for ordinary draws, which would otherwise keep the
    // raster-position variant.
    ctx->new_state |= DIRTY_PROGRAM;
    _vorn_update_state(ctx);
    ctx->driver.RasterPos(ctx, p);
    ctx->raster.computing = 0;
    ctx->new_state |= DIRTY_PROGRAM;
}

void _vorn_window_pos_xyz(float x, float y, float z) {
    gl_context_record *ctx = vorn_current();
    gl_raster_pos_state *r = &ctx->raster;
    flush_both(ctx);
    // Depth is clamped, then mapped into the range of viewport 0: with near 0.25 and far 0.75, z =
    // 0.5 gives 0.25 + 0.5 * 0.5 = 0.5, and z = 3 gives 0.75.
    z = ff_clampf(z, 0.0f, 1.0f);
    const double n = ctx->viewports[0].near_val, f = ctx->viewports[0].far_val;
    r->raster_pos[0] = x;
    r->raster_pos[1] = y;
    r->raster_pos[2] = static_cast<float>(n + (f - n) * static_cast<double>(z));
    r->raster_pos[3] = 1.0f;
    r->raster_pos_valid = 1;
    r->raster_distance =
        ctx->fog.coordinate_source == GL_FOG_COORDINATE ? ctx->current_attribs[VERT_ATTRIB_FOG][0] : 0.0f;
    // No lighting runs here: the current colours are taken as they stand, limited to 0 to 1.
    for (int i = 0; i < 4; i++) {
        r->raster_color[i] = ff_clampf(ctx->current_attribs[VERT_ATTRIB_COLOR0][i], 0.0f, 1.0f);
        r->raster_secondary_color[i] = ff_clampf(ctx->current_attribs[VERT_ATTRIB_COLOR1][i], 0.0f, 1.0f);
    }
    // Keeps the copy inside the block's array. Sets beyond the context's unit count keep their
    // older values.
    int32_t units = ctx->limits.max_texture_coord_units;
    if (units < 0) units = 0;
    if (units > static_cast<int32_t>(VORN_MAX_RASTER_TEX_COORDS)) units = VORN_MAX_RASTER_TEX_COORDS;
    for (int32_t i = 0; i < units; i++)
        std::memcpy(r->raster_tex_coords[i], ctx->current_attribs[VERT_ATTRIB_TEX0 + i], 4 * sizeof(float));
    // In selection mode the position counts as a hit, at the mapped window depth and not at the z
    // argument.
    if (ctx->feedback.render_mode == GL_SELECT) _vorn_select_hit_update(ctx, r->raster_pos[2]);
}

void _vorn_window_pos_xyzw(float x, float y, float z, float w) {
    // This call stores 1 in w, so the caller's w must be written after it.
    _vorn_window_pos_xyz(x, y, z);
    vorn_current()->raster.raster_pos[3] = w;
}


namespace {

template <typename T, int N>
void pos_from_array(const T *v, float out[4]) {
    out[0] = static_cast<float>(v[0]);
    out[1] = static_cast<float>(v[1]);
    // Missing components become z = 0 and w = 1. The inner index falls back to 0 so that the
    // branch not taken names no element past a shorter array. Integers convert by value: a GLshort
    // 7 becomes 7.0.
    out[2] = N >= 3 ? static_cast<float>(v[N >= 3 ? 2 : 0]) : 0.0f;
    out[3] = N >= 4 ? static_cast<float>(v[N >= 4 ? 3 : 0]) : 1.0f;
}

template <typename T, int N>
void raster_pos_v(const T *v) {
    float p[4];
    pos_from_array<T, N>(v, p);
    _vorn_raster_pos_common(p[0], p[1], p[2], p[3]);
}

template <typename T, int N>
void window_pos_v(const T *v) {
    float p[4];
    pos_from_array<T, N>(v, p);
    _vorn_window_pos_xyzw(p[0], p[1], p[2], p[3]);
}

}  // namespace

// Each expansion defines the scalar and vector forms of both families; the scalar forms pack their
// arguments into an array to share the template.
#define VORN_RASTER_POS_2(sfx, T)                                                       \
    void GLAPIENTRY _vorn_RasterPos2##sfx(T x, T y) { const T v[2] = {x, y}; raster_pos_v<T, 2>(v); } \
    void GLAPIENTRY _vorn_RasterPos2##sfx##v(const T *v) { raster_pos_v<T, 2>(v); }                 \
    void GLAPIENTRY _vorn_WindowPos2##sfx(T x, T y) { const T v[2] = {x, y}; window_pos_v<T, 2>(v); } \
    void GLAPIENTRY _vorn_WindowPos2##sfx##v(const T *v) { window_pos_v<T, 2>(v); }
#define VORN_RASTER_POS_3(sfx, T)                                                                \
    void GLAPIENTRY _vorn_RasterPos3##sfx(T x, T y, T z) { const T v[3] = {x, y, z}; raster_pos_v<T, 3>(v); } \
    void GLAPIENTRY _vorn_RasterPos3##sfx##v(const T *v) { raster_pos_v<T, 3>(v); }                          \
    void GLAPIENTRY _vorn_WindowPos3##sfx(T x, T y, T z) { const T v[3] = {x, y, z}; window_pos_v<T, 3>(v); } \
    void GLAPIENTRY _vorn_WindowPos3##sfx##v(const T *v) { window_pos_v<T, 3>(v); }
#define VORN_RASTER_POS_4(sfx, T)                                                                          \
    void GLAPIENTRY _vorn_RasterPos4##sfx(T x, T y, T z, T w) { const T v[4] = {x, y, z, w}; raster_pos_v<T, 4>(v); }   \
    void GLAPIENTRY _vorn_RasterPos4##sfx##v(const T *v) { raster_pos_v<T, 4>(v); }                                    \
    void GLAPIENTRY _vorn_WindowPos4##sfx##VORN(T x, T y, T z, T w) { const T v[4] = {x, y, z, w}; window_pos_v<T, 4>(v); } \
    void GLAPIENTRY _vorn_WindowPos4##sfx##vVORN(const T *v) { window_pos_v<T, 4>(v); }
// Four types, three sizes and four functions per expansion make 48 definitions.
#define VORN_RASTER_POS_TYPES(M) M(d, GLdouble) M(f, GLfloat) M(i, GLint) M(s, GLshort)

VORN_RASTER_POS_TYPES(VORN_RASTER_POS_2)
VORN_RASTER_POS_TYPES(VORN_RASTER_POS_3)
VORN_RASTER_POS_TYPES(VORN_RASTER_POS_4)
