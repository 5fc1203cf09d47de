// 4x4 single-precision matrices with lazy classification and inverse, and small vector helpers.
#pragma once
#include <cstdint>

// Storage is column-major: element (row r, column c) at index 4c + r.

enum gl_matrix_type : uint32_t {
    MATRIX_GENERAL = 0,
    MATRIX_IDENTITY = 1,
    MATRIX_3D_NO_ROT = 2,
    MATRIX_PERSPECTIVE = 3,
    MATRIX_2D = 4,
    MATRIX_2D_NO_ROT = 5,
    MATRIX_3D = 6,
};

// One word carries two kinds of bits: the low eight (0xFF) describe the geometry, and the three
// above them (0x100 to 0x400) mark derived data as stale. Code that asks about geometry has to
// mask, because a dirty matrix with no geometry bits set is still non-zero.
enum : uint32_t {
    MATRIX_FLAG_GENERAL = 0x001,
    MATRIX_FLAG_ROTATION = 0x002,
    MATRIX_FLAG_TRANSLATION = 0x004,
    MATRIX_FLAG_UNIFORM_SCALE = 0x008,
    MATRIX_FLAG_GENERAL_SCALE = 0x010,
    MATRIX_FLAG_GENERAL_3D = 0x020,
    MATRIX_FLAG_PERSPECTIVE = 0x040,
    MATRIX_FLAG_SINGULAR = 0x080,
    MATRIX_DIRTY_TYPE = 0x100,
    MATRIX_DIRTY_FLAGS = 0x200,
    MATRIX_DIRTY_INVERSE = 0x400,

    MATRIX_GEOMETRY_FLAGS = 0xFF,
    // 0x100 + 0x200 + 0x400: type, flags and inverse together.
    MATRIX_DIRTY_ALL = 0x700,
    // 0x80 + 0x40 + 0x01: singular, perspective or general.
    MATRIX_MASK_NOT_AFFINE = 0xC1,
    // Every geometry bit except rotation and translation (0xFF - 0x02 - 0x04), the two kinds of
    // transform that keep lengths as they are.
    MATRIX_MASK_LENGTH_CHANGING = 0xF9,
    // 0x40 + 0x20 + 0x02 + 0x01: besides the plain rotation bit, the general 3D, perspective and
    // general classes count, since they may contain a rotation.
    MATRIX_MASK_ROTATION = 0x63,
    // Every geometry bit except rotation, translation and uniform scale (0xFF - 0x0E).
    MATRIX_MASK_GENERAL_3D_INVERSE = 0xF1,
};

// A matrix, its inverse (valid while MATRIX_DIRTY_INVERSE is clear), geometry flags and type.
// Both arrays are owned, 16-byte aligned; a null `inv` means no inverse is ever computed.
struct gl_matrix {
    float *m;
    float *inv;
    // Geometry bits and MATRIX_DIRTY_* bits share this word, so assigning it whole replaces both.
    uint32_t flags;
    uint32_t type;
};

extern const float vorn_identity_matrix[16];

void _vorn_matrix_init(gl_matrix *mat);
void _vorn_matrix_free(gl_matrix *mat);
void _vorn_matrix_copy(gl_matrix *dst, const gl_matrix *src);
void _vorn_matrix_loadf(gl_matrix *mat, const float *m);
void _vorn_matrix_set_identity(gl_matrix *mat);

void _vorn_matrix_mul4x4(float *dst, const float *a, const float *b);
void _vorn_matrix_mul3x4(float *dst, const float *a, const float *b);
void _vorn_matrix_mul_floats(gl_matrix *mat, const float *m, uint32_t flags);
// The operand order matters: the stack code passes projection as `a` and modelview as `b` to get
// projection x modelview.
void _vorn_matrix_mul_matrices(gl_matrix *dest, const gl_matrix *a, const gl_matrix *b);
void _vorn_matrix_mul_general(gl_matrix *mat, const float *m);

void _vorn_matrix_rotate(gl_matrix *mat, float angle_degrees, float x, float y, float z);
void _vorn_matrix_frustum(gl_matrix *mat, float left, float right, float bottom, float top,
                          float nearval, float farval);
void _vorn_matrix_ortho(gl_matrix *mat, float left, float right, float bottom, float top,
                        float nearval, float farval);
void _vorn_matrix_scale(gl_matrix *mat, float x, float y, float z);
void _vorn_matrix_translate(gl_matrix *mat, float x, float y, float z);

void _vorn_matrix_update(gl_matrix *mat);
void _vorn_matrix_scan_entries(gl_matrix *mat);
void _vorn_matrix_pick_type(gl_matrix *mat);
bool _vorn_matrix_compute_inverse(gl_matrix *mat);

// The dirty bits lie outside the mask, so this answers from the geometry bits as they stand and
// does not notice that they may be stale.
inline bool _vorn_matrix_is_length_preserving(const gl_matrix *mat) {
    return (mat->flags & MATRIX_MASK_LENGTH_CHANGING) == 0;
}
inline bool _vorn_matrix_has_rotation(const gl_matrix *mat) {
    return (mat->flags & MATRIX_MASK_ROTATION) != 0;
}
inline bool _vorn_matrix_is_general_scale(const gl_matrix *mat) {
    return (mat->flags & MATRIX_FLAG_GENERAL_SCALE) != 0;
}
inline bool _vorn_matrix_is_dirty(const gl_matrix *mat) {
    return (mat->flags & MATRIX_DIRTY_ALL) != 0;
}

void _vorn_transpose_matrix_float(float to[16], const float from[16]);
void _vorn_transpose_matrix_double(double to[16], const double from[16]);
void _vorn_transpose_matrix_double_to_float(float to[16], const double from[16]);
// The clip plane code passes the inverse of a matrix as `m`, not the matrix itself, so that
// inverse must be current before the call.
void _vorn_transform_plane(float out[4], const float in[4], const float m[16]);
void _vorn_matrix_print(const gl_matrix *mat);
const char *_vorn_matrix_type_name(uint32_t type);

void _vorn_cross3(float out[3], const float a[3], const float b[3]);
inline float _vorn_dot2(const float a[2], const float b[2]) { return a[0] * b[0] + a[1] * b[1]; }
inline float _vorn_dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// The square is left unrooted: (3, 4, 0) gives 25, not 5.
inline float _vorn_len_sq3(const float v[3]) { return _vorn_dot3(v, v); }
void _vorn_normalize3(float v[3]);
int _vorn_round_to_int(float f);
