// 4x4 matrix products, builders, classification and type-dispatched inverses.
#include "vorn/main/matrix.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

// Does the arithmetic for 4x4 transforms stored column by column, so the element at a row and
// column is m[4 * column + row] and the translation sits in m[12] to m[14]. Operations such as
// rotate, scale and frustum multiply from the right and only record in flags what kind of change
// was made. _vorn_matrix_update later settles the type, from those flags or from the entries
// themselves, and then refreshes the inverse. That order matters because the inverse routine is
// chosen by type and reads the flags. The transpose, plane, vector and rounding helpers work on
// bare values and keep no state.
const float vorn_identity_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

constexpr size_t matrix_bytes = 16 * sizeof(float);
constexpr std::align_val_t matrix_align{16};

// Returns null instead of throwing when memory runs out, so callers have to test the result.
float *alloc_matrix_array() {
    return static_cast<float *>(::operator new(matrix_bytes, matrix_align, std::nothrow));
}

void free_matrix_array(float *p) {
    // Storage from an aligned new must be released with the same alignment, so both functions
    // share matrix_align.
    if (p != nullptr) ::operator delete(p, matrix_align);
}

inline float sq(float x) { return x * x; }

void set_identity(float *m) { std::memcpy(m, vorn_identity_matrix, matrix_bytes); }

bool is_zero_at(const float *m, std::initializer_list<int> idx) {
    // The test is written as a negated equality so that a NaN entry counts as non-zero. A matrix
    // with a NaN in a tested slot therefore falls through to a more general type.
    for (int i : idx)
        if (!(m[i] == 0.0f)) return false;
    return true;
}

}  // namespace

// Either array may end up null if its allocation fails. No dirty bits are set, because the
// identity type and the identity inverse already agree with the entries.
void _vorn_matrix_init(gl_matrix *mat) {
    mat->m = alloc_matrix_array();
    if (mat->m != nullptr) set_identity(mat->m);
    mat->inv = alloc_matrix_array();
    if (mat->inv != nullptr) set_identity(mat->inv);
    mat->flags = 0;
    mat->type = MATRIX_IDENTITY;
}

void _vorn_matrix_free(gl_matrix *mat) {
    free_matrix_array(mat->m);
    // Clearing the pointers makes a second call harmless, since free_matrix_array ignores null.
    mat->m = nullptr;
    free_matrix_array(mat->inv);
    mat->inv = nullptr;
}

// Copies the contents and never the pointers, so each matrix keeps and later frees its own arrays.
void _vorn_matrix_copy(gl_matrix *dst, const gl_matrix *src) {
    if (dst->m != nullptr && src->m != nullptr) std::memcpy(dst->m, src->m, matrix_bytes);
    if (dst->inv != nullptr && src->inv != nullptr) std::memcpy(dst->inv, src->inv, matrix_bytes);
    dst->flags = src->flags;
    dst->type = src->type;
}

void _vorn_matrix_loadf(gl_matrix *mat, const float *m) {
    std::memcpy(mat->m, m, matrix_bytes);
    // Nothing is known about loaded entries, so earlier flags are replaced, the matrix counts as
    // general and everything derived is marked for renewal.
    mat->flags = MATRIX_FLAG_GENERAL | MATRIX_DIRTY_ALL;
}

void _vorn_matrix_set_identity(gl_matrix *mat) {
    set_identity(mat->m);
    if (mat->inv != nullptr) set_identity(mat->inv);
    mat->type = MATRIX_IDENTITY;
    // Type and inverse were just written directly, so there is nothing left for an update to work
    // out.
    mat->flags &= ~MATRIX_DIRTY_ALL;
}

// Computes dst = a * b one row at a time. dst may be a, but not b: every finished row would
// overwrite entries of b that later rows still need.
void _vorn_matrix_mul4x4(float *dst, const float *a, const float *b) {
    for (int i = 0; i < 4; i++) {
        // Read the whole row first: dst may alias a.
        const float a0 = a[i], a1 = a[i + 4], a2 = a[i + 8], a3 = a[i + 12];
        for (int c = 0; c < 4; c++)
            dst[i + 4 * c] = a0 * b[4 * c] + a1 * b[4 * c + 1] + a2 * b[4 * c + 2] + a3 * b[4 * c + 3];
    }
}

// Product for two matrices whose bottom row is 0 0 0 1. Neither bottom row is read, so a
// projective operand would give a wrong result; callers check MATRIX_MASK_NOT_AFFINE first. The
// aliasing rule of the full product applies here too.
void _vorn_matrix_mul3x4(float *dst, const float *a, const float *b) {
    for (int i = 0; i < 3; i++) {
        const float a0 = a[i], a1 = a[i + 4], a2 = a[i + 8], a3 = a[i + 12];
        for (int c = 0; c < 3; c++)
            dst[i + 4 * c] = a0 * b[4 * c] + a1 * b[4 * c + 1] + a2 * b[4 * c + 2];
        // The last column of b has an implied 1 at the bottom, which is why a3 is added without a
        // factor.
        dst[i + 12] = a0 * b[12] + a1 * b[13] + a2 * b[14] + a3;
    }
    dst[3] = dst[7] = dst[11] = 0.0f;
    dst[15] = 1.0f;
}

void _vorn_matrix_mul_floats(gl_matrix *mat, const float *m, uint32_t flags) {
    // Must be worked out from both sets of flags, since one projective factor is enough to need
    // the full product.
    const bool full = ((flags | mat->flags) & MATRIX_MASK_NOT_AFFINE) != 0;
    // The type is marked dirty but MATRIX_DIRTY_FLAGS is not added: the caller's flags describe m,
    // so the update can classify from the gathered bits without scanning all entries.
    mat->flags |= flags | MATRIX_DIRTY_TYPE | MATRIX_DIRTY_INVERSE;
    if (full) _vorn_matrix_mul4x4(mat->m, mat->m, m);
    else _vorn_matrix_mul3x4(mat->m, mat->m, m);
}

void _vorn_matrix_mul_matrices(gl_matrix *dest, const gl_matrix *a, const gl_matrix *b) {
    // Both flag words are read before the store, so dest may be the same object as a or b.
    dest->flags = a->flags | b->flags | MATRIX_DIRTY_TYPE | MATRIX_DIRTY_INVERSE;
    // b's array never aliases dest's: products need an untouched right operand.
    float tmp[16];
    std::memcpy(tmp, b->m, matrix_bytes);
    if (dest->flags & MATRIX_MASK_NOT_AFFINE) _vorn_matrix_mul4x4(dest->m, a->m, tmp);
    else _vorn_matrix_mul3x4(dest->m, a->m, tmp);
}

void _vorn_matrix_mul_general(gl_matrix *mat, const float *m) {
    // The caller gives no description of m, so the general flag is added and everything is marked
    // dirty.
    mat->flags |= MATRIX_FLAG_GENERAL | MATRIX_DIRTY_ALL;
    _vorn_matrix_mul4x4(mat->m, mat->m, m);
}

void _vorn_matrix_rotate(gl_matrix *mat, float angle_degrees, float x, float y, float z) {
    // The conversion runs in double and is rounded to float once at the end.
    const float rad = static_cast<float>(static_cast<double>(angle_degrees) * 3.141592653589793 / 180.0);
    const float s = std::sin(rad);
    const float c = std::cos(rad);
    float n[16];
    set_identity(n);
    // Axis-aligned shortcuts use only the sign of the one non-zero component.
    if (x != 0.0f && y == 0.0f && z == 0.0f) {
        // The axis is not measured in these shortcuts, so (0.00001, 0, 0) still rotates about x,
        // while (0.00001, 0.00001, 0) is refused by the length check below.
        n[5] = n[10] = c;
        if (x < 0.0f) { n[9] = s; n[6] = -s; }
        else { n[6] = s; n[9] = -s; }
    } else if (x == 0.0f && y != 0.0f && z == 0.0f) {
        n[0] = n[10] = c;
        if (y < 0.0f) { n[2] = s; n[8] = -s; }
        else { n[8] = s; n[2] = -s; }
    } else if (x == 0.0f && y == 0.0f && z != 0.0f) {
        n[0] = n[5] = c;
        // A negative axis reverses the turn, so the two sine terms trade signs. For 90 degrees
        // about +z, n[1] = 1 and n[4] = -1, which carries the x axis onto y.
        if (z < 0.0f) { n[4] = s; n[1] = -s; }
        else { n[1] = s; n[4] = -s; }
    } else {
        const float len = std::sqrt(x * x + y * y + z * z);
        if (len <= 1.0e-4f) return;  // too short an axis: nothing changes, not even the flags
        x /= len;
        y /= len;
        z /= len;
        // From here on this is the usual axis-angle formula, which holds only for the unit axis
        // just computed.
        const float t = 1.0f - c;
        n[0] = x * x * t + c;
        n[1] = x * y * t + z * s;
        n[2] = x * z * t - y * s;
        n[4] = x * y * t - z * s;
        n[5] = y * y * t + c;
        n[6] = y * z * t + x * s;
        n[8] = x * z * t + y * s;
        n[9] = y * z * t - x * s;
        n[10] = z * z * t + c;
    }
    _vorn_matrix_mul_floats(mat, n, MATRIX_FLAG_ROTATION);
}

// Needs l != r, b != t and n != f, since each difference is a divisor. With n = 1 and f = 3, m[10]
// = -2 and m[14] = -3: a point at z = -1 gets depth -1 and one at z = -3 gets 3 / 3 = 1.
void _vorn_matrix_frustum(gl_matrix *mat, float l, float r, float b, float t, float n, float f) {
    float m[16] = {};
    m[0] = (2.0f * n) / (r - l);
    m[5] = (2.0f * n) / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    // Copies -z into w, and the later division by w makes distant things smaller.
    m[11] = -1.0f;
    m[14] = -(f * 2.0f * n) / (f - n);
    _vorn_matrix_mul_floats(mat, m, MATRIX_FLAG_PERSPECTIVE);
}

// Maps the box to -1..1 on each axis without touching w, so the affine flags are enough. With n =
// 1 and f = 3, m[10] = -1 and m[14] = -2, which sends z = -1 to -1 and z = -3 to 1. The bounds of
// each pair must differ.
void _vorn_matrix_ortho(gl_matrix *mat, float l, float r, float b, float t, float n, float f) {
    float m[16] = {};
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    m[10] = -2.0f / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    m[15] = 1.0f;
    _vorn_matrix_mul_floats(mat, m, MATRIX_FLAG_TRANSLATION | MATRIX_FLAG_GENERAL_SCALE);
}

void _vorn_matrix_scale(gl_matrix *mat, float x, float y, float z) {
    float *m = mat->m;
    // Multiplying by a scale from the right just scales the first three columns, so it is done in
    // place. The translation column stays as it is.
    for (int i = 0; i < 4; i++) {
        m[i] *= x;
        m[4 + i] *= y;
        m[8 + i] *= z;
    }
    // Nearly equal factors count as uniform, which lets the inverse use a scaled transpose instead
    // of cofactors.
    if (std::fabs(x - y) < 1e-8f && std::fabs(x - z) < 1e-8f)
        mat->flags |= MATRIX_FLAG_UNIFORM_SCALE | MATRIX_DIRTY_TYPE | MATRIX_DIRTY_INVERSE;
    else
        mat->flags |= MATRIX_FLAG_GENERAL_SCALE | MATRIX_DIRTY_TYPE | MATRIX_DIRTY_INVERSE;
}

void _vorn_matrix_translate(gl_matrix *mat, float x, float y, float z) {
    float *m = mat->m;
    // Only the last column changes in a product with a translation. It is moved through the
    // existing axes: after a scale by 2, translating x by 3 adds 6 to m[12]. Row 3 is included so
    // projective matrices stay correct.
    for (int i = 0; i < 4; i++) m[12 + i] = m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i];
    mat->flags |= MATRIX_FLAG_TRANSLATION | MATRIX_DIRTY_TYPE | MATRIX_DIRTY_INVERSE;
}

// Classifies from the entries alone, for matrices whose flags cannot be relied on. The tests run
// from special to general and the first match wins, so reordering them would hide the cheaper
// types.
void _vorn_matrix_scan_entries(gl_matrix *mat) {
    const float *m = mat->m;
    // Compared with squared differences, so it allows an error of about 1e-6 in the values
    // themselves.
    constexpr float eps = 1e-12f;
    // Drops the old geometry bits but keeps the others, including the dirty bits that
    // _vorn_matrix_update still has to read.
    uint32_t flags = mat->flags & ~MATRIX_GEOMETRY_FLAGS;
    if (!(m[12] == 0.0f) || !(m[13] == 0.0f) || !(m[14] == 0.0f)) flags |= MATRIX_FLAG_TRANSLATION;

    bool identity = true;
    for (int i = 0; i < 16; i++) {
        // Indexes 0, 5, 10 and 15 form the diagonal, which are the multiples of 5.
        const float want = (i % 5 == 0) ? 1.0f : 0.0f;
        if (!(m[i] == want)) identity = false;
    }

    if (identity) {
        mat->type = MATRIX_IDENTITY;
    } else if (is_zero_at(m, {1, 2, 3, 4, 6, 7, 8, 9, 11, 14}) && m[10] == 1.0f && m[15] == 1.0f) {
        mat->type = MATRIX_2D_NO_ROT;
        if (!(m[0] == 1.0f && m[5] == 1.0f)) flags |= MATRIX_FLAG_GENERAL_SCALE;
    } else if (is_zero_at(m, {2, 3, 6, 7, 8, 9, 11, 14}) && m[10] == 1.0f && m[15] == 1.0f) {
        mat->type = MATRIX_2D;
        // Both axis columns must have length 1, or the matrix also scales.
        if (sq(m[0] * m[0] + m[1] * m[1] - 1.0f) > eps || sq(m[5] * m[5] + m[4] * m[4] - 1.0f) > eps)
            flags |= MATRIX_FLAG_GENERAL_SCALE;
        // This is the dot product of the two axes. Unless it is about zero they are not
        // perpendicular, and a transpose would not invert the matrix.
        if (sq(m[1] * m[5] + m[0] * m[4]) > eps) flags |= MATRIX_FLAG_GENERAL_3D;
        else flags |= MATRIX_FLAG_ROTATION;
    } else if (is_zero_at(m, {1, 2, 3, 4, 6, 7, 8, 9, 11}) && m[15] == 1.0f) {
        mat->type = MATRIX_3D_NO_ROT;
        if (sq(m[0] - m[5]) < eps && sq(m[0] - m[10]) < eps) {
            // Equal factors of 1 are no scale at all, so a pure translation gets no scale flag.
            if (sq(m[0] - 1.0f) > eps) flags |= MATRIX_FLAG_UNIFORM_SCALE;
        } else {
            flags |= MATRIX_FLAG_GENERAL_SCALE;
        }
    } else if (is_zero_at(m, {3, 7, 11}) && m[15] == 1.0f) {
        mat->type = MATRIX_3D;
        // Squared lengths of the three axis columns. Equal lengths mean uniform scale, and a
        // common value of 1 means none.
        const float l0 = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
        const float l1 = m[4] * m[4] + m[5] * m[5] + m[6] * m[6];
        const float l2 = m[8] * m[8] + m[9] * m[9] + m[10] * m[10];
        if (sq(l0 - l1) < eps && sq(l0 - l2) < eps) {
            if (sq(l0 - 1.0f) > eps) flags |= MATRIX_FLAG_UNIFORM_SCALE;
        } else {
            flags |= MATRIX_FLAG_GENERAL_SCALE;
        }
        const float d = m[0] * m[4] + m[1] * m[5] + m[2] * m[6];
        // Cross product of the first two axes minus the third, which is zero for a right-handed
        // set of unit axes. A mirrored basis fails, and so does a rotation scaled by 2, where the
        // cross product has length 4 against a column length of 2. Both then get the general 3D
        // flag.
        const float cx = m[1] * m[6] - m[2] * m[5] - m[8];
        const float cy = m[2] * m[4] - m[0] * m[6] - m[9];
        const float cz = m[0] * m[5] - m[1] * m[4] - m[10];
        if (d * d < eps && cx * cx + cy * cy + cz * cz < eps) flags |= MATRIX_FLAG_ROTATION;
        else flags |= MATRIX_FLAG_GENERAL_3D;
    } else if (is_zero_at(m, {1, 2, 3, 4, 6, 7, 12, 13, 15}) && m[11] == -1.0f) {
        mat->type = MATRIX_PERSPECTIVE;
        // The type alone records the perspective shape; in the flags it counts as general.
        flags |= MATRIX_FLAG_GENERAL;
    } else {
        mat->type = MATRIX_GENERAL;
        flags |= MATRIX_FLAG_GENERAL;
    }
    mat->flags = flags;
}

// The quick classification, used when the flags are known to describe the matrix. It looks at
// entries only where the flags cannot settle the case.
void _vorn_matrix_pick_type(gl_matrix *mat) {
    const float *m = mat->m;
    const uint32_t g = mat->flags & MATRIX_GEOMETRY_FLAGS;
    if (g == 0) {
        mat->type = MATRIX_IDENTITY;
    } else if ((g & 0xE3u) == 0) {
        // A scale or translation flag does not say which axes it touched, so the z entries decide:
        // only an untouched z allows the 2D type.
        mat->type = (m[10] == 1.0f && m[14] == 0.0f) ? MATRIX_2D_NO_ROT : MATRIX_3D_NO_ROT;
    } else if (g & MATRIX_MASK_NOT_AFFINE) {
        // Products can keep the exact frustum pattern of zeros, or lose it, so the pattern is
        // tested again here.
        const bool persp = is_zero_at(m, {4, 12, 1, 13, 2, 6, 3, 7}) && m[11] == -1.0f && m[15] == 0.0f;
        mat->type = persp ? MATRIX_PERSPECTIVE : MATRIX_GENERAL;
    } else {
        const bool two_d = is_zero_at(m, {8, 9, 2, 6}) && m[10] == 1.0f && m[14] == 0.0f;
        mat->type = two_d ? MATRIX_2D : MATRIX_3D;
    }
}

namespace {

// Gauss-Jordan elimination on the matrix with an identity beside it: once the left half is reduced
// to the identity, the right half is the inverse. Returns false when a pivot column holds only
// zeros, meaning the matrix is singular, and leaves out unwritten in that case.
bool invert_general(const float *m, float *out) {
    float wtmp[4][8];
    float *r0 = wtmp[0], *r1 = wtmp[1], *r2 = wtmp[2], *r3 = wtmp[3];
    auto mat_at = [m](int r, int c) { return m[4 * c + r]; };
    for (int i = 0; i < 4; i++) {
        for (int c = 0; c < 4; c++) wtmp[i][c] = mat_at(i, c);
        for (int c = 0; c < 4; c++) wtmp[i][4 + c] = (i == c) ? 1.0f : 0.0f;
    }
    // Swaps only the row pointers; the rows stay where they are in wtmp.
    auto swap = [](float *&a, float *&b) { float *t = a; a = b; b = t; };

    // These three steps move the row with the largest first entry up to r0. Dividing by the
    // largest candidate keeps the factors at 1 or below and limits rounding error.
    if (std::fabs(r3[0]) > std::fabs(r2[0])) swap(r3, r2);
    if (std::fabs(r2[0]) > std::fabs(r1[0])) swap(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0])) swap(r1, r0);
    if (r0[0] == 0.0f) return false;

    {
        const float k1 = r1[0] / r0[0], k2 = r2[0] / r0[0], k3 = r3[0] / r0[0];
        // Starts at column 1: the entries below the pivot would become zero and are not read
        // again, so they are left stale.
        for (int c = 1; c < 4; c++) {
            r1[c] -= k1 * r0[c];
            r2[c] -= k2 * r0[c];
            r3[c] -= k3 * r0[c];
        }
        for (int c = 4; c < 8; c++) {
            // The right half starts as an identity and is mostly zeros, so those subtractions can
            // be skipped.
            if (r0[c] != 0.0f) {
                r1[c] -= k1 * r0[c];
                r2[c] -= k2 * r0[c];
                r3[c] -= k3 * r0[c];
            }
        }
    }

    if (std::fabs(r3[1]) > std::fabs(r2[1])) swap(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1])) swap(r2, r1);
    if (r1[1] == 0.0f) return false;
    {
        const float k2 = r2[1] / r1[1], k3 = r3[1] / r1[1];
        for (int c = 2; c < 4; c++) {
            r2[c] -= k2 * r1[c];
            r3[c] -= k3 * r1[c];
        }
        for (int c = 4; c < 8; c++) {
            if (r1[c] != 0.0f) {
                r2[c] -= k2 * r1[c];
                r3[c] -= k3 * r1[c];
            }
        }
    }

    if (std::fabs(r3[2]) > std::fabs(r2[2])) swap(r3, r2);
    if (r2[2] == 0.0f) return false;
    {
        const float k3 = r3[2] / r2[2];
        // One loop covers the last left-hand column and the whole right half.
        for (int c = 3; c < 8; c++) r3[c] -= k3 * r2[c];
    }

    if (r3[3] == 0.0f) return false;

    {
        // Back substitution from the bottom row up. Each row has to be finished before the rows
        // above subtract it, so the order r3, r2, r1, r0 cannot change.
        const float s3 = 1.0f / r3[3];
        for (int c = 4; c < 8; c++) r3[c] *= s3;
        const float s2 = 1.0f / r2[2];
        const float m2 = r2[3], m1 = r1[3], m0 = r0[3];
        for (int c = 4; c < 8; c++) {
            r2[c] = (r2[c] - r3[c] * m2) * s2;
            r1[c] -= r3[c] * m1;
            r0[c] -= r3[c] * m0;
        }
        const float s1 = 1.0f / r1[1];
        const float n1 = r1[2], n0 = r0[2];
        for (int c = 4; c < 8; c++) {
            r1[c] = (r1[c] - r2[c] * n1) * s1;
            r0[c] -= r2[c] * n0;
        }
        const float s0 = 1.0f / r0[0];
        const float p0 = r0[1];
        for (int c = 4; c < 8; c++) r0[c] = (r0[c] - r1[c] * p0) * s0;
    }

    // Reads through the pointers, because the swaps changed their order and not that of wtmp.
    const float *rows[4] = {r0, r1, r2, r3};
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < 4; i++) out[4 * c + i] = rows[i][4 + c];
    return true;
}

void affine_translation(const float *m, float *out) {
    // Applies the inverted 3x3 part to the translation and negates it, so that part of out must be
    // complete first. For a scale of 2 with m[12] = 6, out[0] = 0.5 gives out[12] = -3.
    for (int j = 0; j < 3; j++) out[12 + j] = -(m[12] * out[j] + m[13] * out[4 + j] + m[14] * out[8 + j]);
}

// Inverts the upper 3x3 by cofactors divided by the determinant, then derives the translation.
bool invert_general_3d(const float *m, float *out) {
    float pos = 0.0f, neg = 0.0f, t;
    // Positive and negative terms are summed apart and joined once, so they cancel in a single
    // step.
    auto acc = [&](float v) {
        if (v >= 0.0f) pos += v;
        else neg += v;
    };
    t = m[0] * m[5] * m[10]; acc(t);
    t = m[1] * m[6] * m[8]; acc(t);
    t = m[2] * m[4] * m[9]; acc(t);
    t = -m[2] * m[5] * m[8]; acc(t);
    t = -m[4] * m[1] * m[10]; acc(t);
    t = -m[6] * m[0] * m[9]; acc(t);
    const float det = neg + pos;
    // Catches tiny determinants as well as zero: a scale of 1e-9 on all three axes gives 1e-27 and
    // is reported as singular.
    if (std::fabs(det) < 1e-25f) return false;
    const float a = 1.0f / det;
    out[0] = (m[5] * m[10] - m[9] * m[6]) * a;
    out[4] = -(m[4] * m[10] - m[8] * m[6]) * a;
    out[8] = (m[4] * m[9] - m[8] * m[5]) * a;
    out[1] = -(m[1] * m[10] - m[9] * m[2]) * a;
    out[5] = (m[0] * m[10] - m[8] * m[2]) * a;
    out[9] = -(m[0] * m[9] - m[8] * m[1]) * a;
    out[2] = (m[1] * m[6] - m[5] * m[2]) * a;
    out[6] = -(m[0] * m[6] - m[4] * m[2]) * a;
    out[10] = (m[0] * m[5] - m[4] * m[1]) * a;
    affine_translation(m, out);
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
    return true;
}

// Picks the cheapest method the flags permit. The general case is tested first, because a scale or
// rotation flag may be set along with it and the transposes below would then be wrong.
bool invert_affine_3d(const gl_matrix *mat, float *out) {
    const float *m = mat->m;
    const uint32_t f = mat->flags;
    if (f & MATRIX_MASK_GENERAL_3D_INVERSE) return invert_general_3d(m, out);
    if (f & MATRIX_FLAG_UNIFORM_SCALE) {
        // Squared length of the first row, which equals the squared scale factor. The inverse is
        // the transpose divided by it: for a factor of 2, s = 4 and a diagonal entry 2 becomes
        // 0.5.
        const float s = m[0] * m[0] + m[4] * m[4] + m[8] * m[8];
        if (s == 0.0f) return false;
        const float r = 1.0f / s;
        out[0] = r * m[0]; out[1] = r * m[4]; out[2] = r * m[8];
        out[4] = r * m[1]; out[5] = r * m[5]; out[6] = r * m[9];
        out[8] = r * m[2]; out[9] = r * m[6]; out[10] = r * m[10];
    } else if (f & MATRIX_FLAG_ROTATION) {
        // The inverse of a pure rotation is its transpose, so no division is needed.
        out[0] = m[0]; out[1] = m[4]; out[2] = m[8];
        out[4] = m[1]; out[5] = m[5]; out[6] = m[9];
        out[8] = m[2]; out[9] = m[6]; out[10] = m[10];
    } else {
        // Without scale or rotation the matrix only moves points, so negating the offset is
        // enough. set_identity has already written the bottom row, hence the early return.
        set_identity(out);
        out[12] = -m[12];
        out[13] = -m[13];
        out[14] = -m[14];
        return true;
    }
    if (f & MATRIX_FLAG_TRANSLATION) affine_translation(m, out);
    else out[12] = out[13] = out[14] = 0.0f;
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
    return true;
}

// With only a diagonal and an offset, each axis inverts on its own. A zero factor flattens an axis
// and cannot be undone.
bool invert_3d_no_rot(const gl_matrix *mat, float *out) {
    const float *m = mat->m;
    if (m[0] == 0.0f || m[5] == 0.0f || m[10] == 0.0f) return false;
    set_identity(out);
    out[0] = 1.0f / m[0];
    out[5] = 1.0f / m[5];
    out[10] = 1.0f / m[10];
    if (mat->flags & MATRIX_FLAG_TRANSLATION) {
        // The offset is divided by the scale as well, because the inverse undoes the translation
        // before the scale.
        out[12] = -out[0] * m[12];
        out[13] = -out[5] * m[13];
        out[14] = -out[10] * m[14];
    }
    return true;
}

// Relies on the type's promise that z is untouched, so m[10] and m[14] are not looked at.
bool invert_2d_no_rot(const gl_matrix *mat, float *out) {
    const float *m = mat->m;
    if (m[0] == 0.0f || m[5] == 0.0f) return false;
    set_identity(out);
    out[0] = 1.0f / m[0];
    out[5] = 1.0f / m[5];
    if (mat->flags & MATRIX_FLAG_TRANSLATION) {
        out[12] = -out[0] * m[12];
        out[13] = -out[5] * m[13];
    }
    return true;
}

}  // namespace

// Needs a current type and current flags, which is why _vorn_matrix_update classifies first.
// Returns false without an inverse array or for a singular matrix.
bool _vorn_matrix_compute_inverse(gl_matrix *mat) {
    if (mat->inv == nullptr) return false;
    // Work on a scratch copy so that a failed attempt leaves nothing half-written.
    float out[16];
    bool ok;
    switch (mat->type) {
    case MATRIX_IDENTITY: set_identity(out); ok = true; break;
    case MATRIX_3D_NO_ROT: ok = invert_3d_no_rot(mat, out); break;
    case MATRIX_2D_NO_ROT: ok = invert_2d_no_rot(mat, out); break;
    case MATRIX_2D:
    case MATRIX_3D: ok = invert_affine_3d(mat, out); break;
    // Perspective and general matrices both take the full elimination.
    default: ok = invert_general(mat->m, out); break;
    }
    if (ok) {
        std::memcpy(mat->inv, out, matrix_bytes);
        mat->flags &= ~MATRIX_FLAG_SINGULAR;
    } else {
        // A singular matrix gets the identity as its inverse, so readers find defined numbers; the
        // flag tells them it is not a real inverse.
        set_identity(mat->inv);
        mat->flags |= MATRIX_FLAG_SINGULAR;
    }
    return ok;
}

// Call this after changes and before reading the type or the inverse. Without dirty bits it does
// no work.
void _vorn_matrix_update(gl_matrix *mat) {
    if (mat->flags & MATRIX_DIRTY_TYPE) {
        // Entries are scanned only when the flags themselves are in doubt, as after a load.
        if (mat->flags & MATRIX_DIRTY_FLAGS) _vorn_matrix_scan_entries(mat);
        else _vorn_matrix_pick_type(mat);
    }
    if (mat->inv != nullptr && (mat->flags & MATRIX_DIRTY_INVERSE)) {
        _vorn_matrix_compute_inverse(mat);
        mat->flags &= ~MATRIX_DIRTY_ALL;
    } else {
        // Without a refreshed inverse only the classification bits are cleared, so
        // MATRIX_DIRTY_INVERSE is not dropped here.
        mat->flags &= ~(MATRIX_DIRTY_TYPE | MATRIX_DIRTY_FLAGS);
    }
}

// The arrays must not overlap: an in-place call would read entries it had already replaced. The
// double versions have the same rule.
void _vorn_transpose_matrix_float(float to[16], const float from[16]) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) to[4 * i + j] = from[4 * j + i];
}

void _vorn_transpose_matrix_double(double to[16], const double from[16]) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) to[4 * i + j] = from[4 * j + i];
}

void _vorn_transpose_matrix_double_to_float(float to[16], const double from[16]) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) to[4 * i + j] = static_cast<float>(from[4 * j + i]);
}

// Treats the plane as a row vector times m, so moving a plane by a matrix requires passing that
// matrix's inverse. To shift the plane x = 0 by 5, m[12] is -5, and (1, 0, 0, 0) becomes (1, 0, 0,
// -5), which is x = 5.
void _vorn_transform_plane(float out[4], const float in[4], const float m[16]) {
    const float a = in[0], b = in[1], c = in[2], d = in[3];  // out may alias in
    for (int i = 0; i < 4; i++) out[i] = a * m[4 * i] + b * m[4 * i + 1] + c * m[4 * i + 2] + d * m[4 * i + 3];
}

const char *_vorn_matrix_type_name(uint32_t type) {
    // The order must match the numeric values of the MATRIX_* types, because the type is used as
    // the index.
    static const char *const names[] = {"MATRIX_GENERAL", "MATRIX_IDENTITY", "MATRIX_3D_NO_ROT",
                                        "MATRIX_PERSPECTIVE", "MATRIX_2D", "MATRIX_2D_NO_ROT",
                                        "MATRIX_3D"};
    return type < 7 ? names[type] : "MATRIX_GENERAL";
}

void _vorn_matrix_print(const gl_matrix *mat) {
    // The developer trace print writes nothing in this system; the text is formatted and dropped.
    char text[96];
    std::snprintf(text, sizeof text, "Matrix type: %s, flags: %x\n", _vorn_matrix_type_name(mat->type),
                  static_cast<unsigned>(mat->flags));
    (void)text;
}

void _vorn_cross3(float out[3], const float a[3], const float b[3]) {
    // All three results are computed before any is stored, so out may be a or b.
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void _vorn_normalize3(float v[3]) {
    const float len_sq = _vorn_len_sq3(v);
    // A zero vector has no direction and stays as it is, which avoids a division by zero. For (3,
    // 0, 4) the squared length is 25 and the result is (0.6, 0, 0.8).
    if (len_sq != 0.0f) {
        const float inv = 1.0f / std::sqrt(len_sq);
        v[0] *= inv;
        v[1] *= inv;
        v[2] *= inv;
    }
}

int _vorn_round_to_int(float f) {
    // Out-of-range and NaN inputs are clamped: a plain cast would be undefined behaviour.
    if (!(f == f)) return 0;
    // Adding a half away from zero and then truncating sends 2.5 to 3 and -2.5 to -3.
    const float r = f >= 0.0f ? f + 0.5f : f - 0.5f;
    // 2^31 is exact as a float while 2147483647 is not, so the limit is tested with >= against
    // 2^31.
    if (r >= 2147483648.0f) return 2147483647;
    // The minimum is spelled as a subtraction because 2147483648 alone does not fit an int.
    if (r <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(r);
}
