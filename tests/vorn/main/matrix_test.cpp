// Tests of the matrix module: classification, inverses against a double reference, builders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "vorn/main/matrix.h"

namespace {

// Tests the matrix functions directly, with no GL context. A matrix is filled by a load or by a
// builder such as rotate or scale, which records flags, and _vorn_matrix_update then derives its
// type and inverse. Checks on the raw flags therefore come before the update, and checks on type
// or inverse after it. Inverses are compared with an independent double-precision calculation, and
// this holder pairs init with free for the matrices under test.
struct matrix_holder {
    gl_matrix mat{};
    matrix_holder() { _vorn_matrix_init(&mat); }
    ~matrix_holder() { _vorn_matrix_free(&mat); }
    // A copied holder would run _vorn_matrix_free a second time on the same contents, so copying
    // is ruled out.
    matrix_holder(const matrix_holder &) = delete;
    matrix_holder &operator=(const matrix_holder &) = delete;
};

// Double-precision reference inverse by cofactor expansion; false when singular.
bool reference_inverse(const float *mf, double *out) {
    // The entries are widened first so that the products below are formed in double and the
    // reference is more exact than the float result it judges.
    double m[16];
    for (int i = 0; i < 16; i++) m[i] = mf[i];
    double inv[16];
    // The sixteen sums are signed 3x3 determinants, already in transposed places, so dividing by
    // the determinant is all that remains. For a diagonal of 2, 3, 1, 1 this entry is 3*1*1 = 3,
    // the determinant is 6, and 3/6 gives the expected 0.5.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Multiplying the first stored column by the matching cofactors gives the determinant without
    // new products. Those cofactors sit at 0, 4, 8 and 12 because inv is column-major too.
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // The limit is absolute, not relative to the size of the entries. On this return out has not
    // been written, so a caller must test the result before reading it.
    if (std::fabs(det) < 1e-12) return false;
    for (int i = 0; i < 16; i++) out[i] = inv[i] / det;
    return true;
}

// The type and the singular mark are independent: a matrix without an inverse is still classified,
// as the zero-column row shows with MATRIX_3D. The name also becomes part of the test's name.
struct classify_case {
    const char *name;
    float m[16];
    uint32_t type;
    bool singular;
};

// Column-major rows of the table: each matrix is given as its 16 stored floats.
const classify_case kClassifyCases[] = {
    {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, MATRIX_IDENTITY, false},
    {"2d_no_rot_scale_translate", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 5, -7, 0, 1}, MATRIX_2D_NO_ROT, false},
    {"2d_rotation", {0.6f, 0.8f, 0, 0, -0.8f, 0.6f, 0, 0, 0, 0, 1, 0, 4, 1, 0, 1}, MATRIX_2D, false},
    {"2d_shear", {1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, MATRIX_2D, false},
    {"3d_no_rot", {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1}, MATRIX_3D_NO_ROT, false},
    {"3d_rotation", {0.36f, 0.48f, -0.8f, 0, -0.8f, 0.6f, 0, 0, 0.48f, 0.64f, 0.6f, 0, 1, 2, 3, 1},
     MATRIX_3D, false},
    {"3d_general_affine", {1, 2, 3, 0, 0, 1, 4, 0, 5, 6, 0, 0, -1, -2, -3, 1}, MATRIX_3D, false},
    {"perspective", {1.5f, 0, 0, 0, 0, 2, 0, 0, 0.25f, -0.5f, -1.2f, -1, 0, 0, -2.2f, 0},
     MATRIX_PERSPECTIVE, false},
    {"general", {2, 1, 0, 0.5f, 1, 3, 1, 0, 0, 1, 4, 1, 0.25f, 0, 1, 5}, MATRIX_GENERAL, false},
    {"general_needs_pivot", {0, 1, 2, 3, 4, 0, 1, 7, 2, 5, 0, 1, 1, 3, 2, 0}, MATRIX_GENERAL, false},
    {"singular_zero_column", {1, 2, 3, 0, 0, 0, 0, 0, 5, 6, 7, 0, 1, 1, 1, 1}, MATRIX_3D, true},
    {"singular_general", {1, 2, 3, 4, 2, 4, 6, 8, 1, 0, 1, 0, 0, 1, 0, 1}, MATRIX_GENERAL, true},
    {"singular_2d_no_rot", {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, MATRIX_2D_NO_ROT, true},
};

class MatrixClassify : public ::testing::TestWithParam<classify_case> {};

TEST_P(MatrixClassify, TypeAndInverseMatchReference) {
    const classify_case &c = GetParam();
    matrix_holder h;
    _vorn_matrix_loadf(&h.mat, c.m);
    // A load does not inspect the values, so even the identity row gets the same flags, and the
    // classification is left to the update.
    EXPECT_EQ(h.mat.flags, 0x701u);
    _vorn_matrix_update(&h.mat);
    EXPECT_EQ(h.mat.type, c.type) << _vorn_matrix_type_name(h.mat.type);
    EXPECT_FALSE(_vorn_matrix_is_dirty(&h.mat));

    double ref[16];
    const bool invertible = reference_inverse(c.m, ref);
    // The table's own singular mark is checked against the reference first, so that a wrong row is
    // not mistaken for a fault in the library.
    EXPECT_EQ(!invertible, c.singular);
    EXPECT_EQ((h.mat.flags & MATRIX_FLAG_SINGULAR) != 0, c.singular);
    if (c.singular) {
        // A singular matrix must end up with the identity as its inverse. The return matters
        // because ref was never filled in this case.
        for (int i = 0; i < 16; i++) EXPECT_EQ(h.mat.inv[i], vorn_identity_matrix[i]) << i;
        return;
    }
    // The tolerance is absolute for small entries and relative for large ones: a reference of 100
    // allows about 0.001, while one of 0 allows 0.00001.
    for (int i = 0; i < 16; i++) EXPECT_NEAR(h.mat.inv[i], ref[i], 1e-5 * (1.0 + std::fabs(ref[i]))) << i;
}

// Test names are taken from the rows, so the names must be unique and made of letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Table, MatrixClassify, ::testing::ValuesIn(kClassifyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Both operands are column-major, so row r of a meets column c of b. For d[1] the sum is 1*1 +
// 3*(-2) + 1*0.5 + 0*0 = -4.5.
TEST(Matrix, ProductsMatchDoubleReference) {
    const float a[16] = {2, 1, 0, 0.5f, 1, 3, 1, 0, 0, 1, 4, 1, 0.25f, 0, 1, 5};
    const float b[16] = {1, -2, 0.5f, 0, 3, 1, 0, 2, 0, 0, 1, 1, 7, 8, 9, 1};
    float d[16];
    _vorn_matrix_mul4x4(d, a, b);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            double s = 0;
            for (int k = 0; k < 4; k++) s += double(a[4 * k + r]) * double(b[4 * c + k]);
            EXPECT_NEAR(d[4 * c + r], s, 1e-5);
        }
    // The result may overwrite the left operand.
    float aa[16];
    std::memcpy(aa, a, sizeof aa);
    // The comparison is exact and relies on d still holding the full product, so it has to come
    // before the affine product overwrites d.
    _vorn_matrix_mul4x4(aa, aa, b);
    for (int i = 0; i < 16; i++) EXPECT_EQ(aa[i], d[i]);
    // The affine product ignores the bottom rows and writes (0, 0, 0, 1).
    _vorn_matrix_mul3x4(d, a, b);
    // With the real bottom rows this entry would be 0.5*1 + 0*(-2) + 1*0.5 + 5*0 = 1, so the 0
    // shows that they were left out.
    EXPECT_EQ(d[3], 0.0f);
    EXPECT_EQ(d[7], 0.0f);
    EXPECT_EQ(d[11], 0.0f);
    EXPECT_EQ(d[15], 1.0f);
}

// An axis of length zero cannot be normalised, so the call has to do nothing. Flags of 0 show that
// the matrix was not even marked as needing an update.
TEST(Matrix, RotateZeroAxisChangesNothing) {
    matrix_holder h;
    _vorn_matrix_rotate(&h.mat, 45.0f, 0, 0, 0);
    EXPECT_EQ(h.mat.flags, 0u);
    for (int i = 0; i < 16; i++) EXPECT_EQ(h.mat.m[i], vorn_identity_matrix[i]);
}

// An axis along z takes a shortcut in which -2 and -1 give exactly equal entries: the length is
// dropped and the sign decides the direction. A turn about z stays in the plane, hence the 2D
// type.
TEST(Matrix, RotateAxisShortcutUsesSignOnly) {
    matrix_holder a, b;
    _vorn_matrix_rotate(&a.mat, 30.0f, 0, 0, -2);
    _vorn_matrix_rotate(&b.mat, 30.0f, 0, 0, -1);
    for (int i = 0; i < 16; i++) EXPECT_EQ(a.mat.m[i], b.mat.m[i]);
    EXPECT_EQ(a.mat.flags, 0x502u);
    _vorn_matrix_update(&a.mat);
    EXPECT_EQ(a.mat.type, MATRIX_2D);
}

// The axis (1, 2, 3) lies along no coordinate axis and is not of unit length, so the shortcut
// above does not apply. The result is judged through its inverse, which must agree with the
// reference.
TEST(Matrix, RotateGeneralAxisIsOrthonormal) {
    matrix_holder h;
    _vorn_matrix_rotate(&h.mat, 73.0f, 1, 2, 3);
    _vorn_matrix_update(&h.mat);
    EXPECT_EQ(h.mat.type, MATRIX_3D);
    double ref[16];
    ASSERT_TRUE(reference_inverse(h.mat.m, ref));
    for (int i = 0; i < 16; i++) EXPECT_NEAR(h.mat.inv[i], ref[i], 1e-5);
}

// Equal factors and unequal ones set different flags, 0x508 against 0x510. A difference of about
// 0.00001 in one factor is already enough to count as unequal.
TEST(Matrix, ScaleFlags) {
    matrix_holder u, g;
    _vorn_matrix_scale(&u.mat, 2, 2, 2);
    EXPECT_EQ(u.mat.flags, 0x508u);
    _vorn_matrix_scale(&g.mat, 2, 2, 2.00001f);
    EXPECT_EQ(g.mat.flags, 0x510u);
    _vorn_matrix_update(&u.mat);
    EXPECT_EQ(u.mat.type, MATRIX_3D_NO_ROT);  // picked from the flags: m[10] is 2
}

// With near 1 and far 10, m[0] = 2*1/2 = 1, m[5] = 2*1/4 = 0.5, m[10] = -(10+1)/(10-1) and m[14] =
// -2*10*1/(10-1). The -1 in m[11] makes w depend on z, which is why m[15] must be 0.
TEST(Matrix, FrustumAndOrthoEntries) {
    matrix_holder f, o;
    _vorn_matrix_frustum(&f.mat, -1, 1, -2, 2, 1, 10);
    EXPECT_EQ(f.mat.flags, 0x540u);
    EXPECT_FLOAT_EQ(f.mat.m[0], 1.0f);
    EXPECT_FLOAT_EQ(f.mat.m[5], 0.5f);
    EXPECT_FLOAT_EQ(f.mat.m[10], -11.0f / 9.0f);
    EXPECT_EQ(f.mat.m[11], -1.0f);
    EXPECT_FLOAT_EQ(f.mat.m[14], -20.0f / 9.0f);
    EXPECT_EQ(f.mat.m[15], 0.0f);
    _vorn_matrix_update(&f.mat);
    EXPECT_EQ(f.mat.type, MATRIX_PERSPECTIVE);
    double ref[16];
    ASSERT_TRUE(reference_inverse(f.mat.m, ref));
    for (int i = 0; i < 16; i++) EXPECT_NEAR(f.mat.inv[i], ref[i], 1e-5);

    // The box gives m[0] = 2/100 = 0.02, and the offsets are -(100+0)/100 and -(50+0)/50, both -1.
    // Depth runs from -1 to 1, so m[10] = -2/2 = -1.
    _vorn_matrix_ortho(&o.mat, 0, 100, 0, 50, -1, 1);
    EXPECT_EQ(o.mat.flags, 0x514u);
    EXPECT_FLOAT_EQ(o.mat.m[0], 0.02f);
    EXPECT_FLOAT_EQ(o.mat.m[12], -1.0f);
    EXPECT_FLOAT_EQ(o.mat.m[13], -1.0f);
    EXPECT_FLOAT_EQ(o.mat.m[10], -1.0f);
    _vorn_matrix_update(&o.mat);
    EXPECT_EQ(o.mat.type, MATRIX_3D_NO_ROT);
}

// The inverse of a pure translation is its negation, so the values are compared exactly and
// without a tolerance.
TEST(Matrix, TranslateThenInverse) {
    matrix_holder h;
    _vorn_matrix_translate(&h.mat, 3, -4, 5);
    EXPECT_EQ(h.mat.flags, 0x504u);
    _vorn_matrix_update(&h.mat);
    EXPECT_EQ(h.mat.type, MATRIX_3D_NO_ROT);
    EXPECT_EQ(h.mat.inv[12], -3.0f);
    EXPECT_EQ(h.mat.inv[13], 4.0f);
    EXPECT_EQ(h.mat.inv[14], -5.0f);
}

// The singular flag belongs to the last update, not to the matrix for good. Were it to stay set,
// the second load would be treated as having no inverse although 1/2 is correct.
TEST(Matrix, SingularFlagClearsOnLaterInvertibleLoad) {
    matrix_holder h;
    const float zero_col[16] = {1, 2, 3, 0, 0, 0, 0, 0, 5, 6, 7, 0, 1, 1, 1, 1};
    _vorn_matrix_loadf(&h.mat, zero_col);
    _vorn_matrix_update(&h.mat);
    EXPECT_TRUE(h.mat.flags & MATRIX_FLAG_SINGULAR);
    const float ok[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    _vorn_matrix_loadf(&h.mat, ok);
    _vorn_matrix_update(&h.mat);
    EXPECT_FALSE(h.mat.flags & MATRIX_FLAG_SINGULAR);
    EXPECT_EQ(h.mat.inv[0], 0.5f);
}

// The general matrix first leaves arbitrary values in the inverse's bottom row. The update after
// the affine load must write 0, 0, 0, 1 there itself, or those old values would remain.
TEST(Matrix, RotationAfterGeneralHasAffineInverseBottomRow) {
    matrix_holder h;
    const float gen[16] = {2, 1, 0, 0.5f, 1, 3, 1, 0, 0, 1, 4, 1, 0.25f, 0, 1, 5};
    _vorn_matrix_loadf(&h.mat, gen);
    _vorn_matrix_update(&h.mat);
    const float rot[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    _vorn_matrix_loadf(&h.mat, rot);
    _vorn_matrix_update(&h.mat);
    EXPECT_EQ(h.mat.inv[3], 0.0f);
    EXPECT_EQ(h.mat.inv[7], 0.0f);
    EXPECT_EQ(h.mat.inv[11], 0.0f);
    EXPECT_EQ(h.mat.inv[15], 1.0f);
}

// Setting the identity resets the type but not the general flag. The following translation is then
// classified from the flags gathered so far, so the result is MATRIX_GENERAL, where a fresh matrix
// would give MATRIX_3D_NO_ROT.
TEST(Matrix, SetIdentityKeepsGeometryFlags) {
    matrix_holder h;
    const float gen[16] = {2, 1, 0, 0.5f, 1, 3, 1, 0, 0, 1, 4, 1, 0.25f, 0, 1, 5};
    _vorn_matrix_loadf(&h.mat, gen);
    _vorn_matrix_update(&h.mat);
    _vorn_matrix_set_identity(&h.mat);
    EXPECT_EQ(h.mat.type, MATRIX_IDENTITY);
    EXPECT_TRUE(h.mat.flags & MATRIX_FLAG_GENERAL);
    _vorn_matrix_translate(&h.mat, 1, 2, 3);
    _vorn_matrix_update(&h.mat);
    EXPECT_EQ(h.mat.type, MATRIX_GENERAL);
}

// The product's flags combine those of the operands: 0x504 for the translation and 0x510 for the
// scale give 0x514. The translation stands on the left, so it is not scaled and m[12] stays 1.
TEST(Matrix, MulMatricesReplacesFlags) {
    matrix_holder a, b, d;
    _vorn_matrix_translate(&a.mat, 1, 0, 0);
    _vorn_matrix_scale(&b.mat, 2, 3, 4);
    _vorn_matrix_mul_matrices(&d.mat, &a.mat, &b.mat);
    EXPECT_EQ(d.mat.flags, 0x514u);
    EXPECT_EQ(d.mat.m[0], 2.0f);
    EXPECT_EQ(d.mat.m[12], 1.0f);
}

// The plane is multiplied as a row vector from the left, so its last value gathers the
// translation: 1*5 + 2*6 + 3*7 + 4*1 = 42.
TEST(Matrix, TransformPlaneAndVectors) {
    const float plane[4] = {1, 2, 3, 4};
    float out[4];
    _vorn_transform_plane(out, plane, vorn_identity_matrix);
    for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], plane[i]);
    const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    _vorn_transform_plane(out, plane, t);
    EXPECT_EQ(out[3], 5 + 12 + 21 + 4.0f);

    // A zero vector has no direction and must come back unchanged instead of being divided by its
    // length. The vector (3, 0, 4) has length 5, which gives 3/5 = 0.6.
    float v[3] = {0, 0, 0};
    _vorn_normalize3(v);
    EXPECT_EQ(v[0], 0.0f);
    float w[3] = {3, 0, 4};
    _vorn_normalize3(w);
    EXPECT_FLOAT_EQ(w[0], 0.6f);
    // Halves round away from zero in both directions. A value too large for an int is held at the
    // largest int, and NaN becomes 0, so no undefined float conversion shows through.
    EXPECT_EQ(_vorn_round_to_int(2.5f), 3);
    EXPECT_EQ(_vorn_round_to_int(-2.5f), -3);
    EXPECT_EQ(_vorn_round_to_int(1e20f), 2147483647);
    EXPECT_EQ(_vorn_round_to_int(std::nanf("")), 0);

    double dm[16], dt[16];
    // With entry i equal to i, a transposed entry names its source: position 1 must hold 4, and
    // position 4 must hold 1.
    for (int i = 0; i < 16; i++) dm[i] = i;
    _vorn_transpose_matrix_double(dt, dm);
    EXPECT_EQ(dt[1], 4.0);
    float ft[16];
    _vorn_transpose_matrix_double_to_float(ft, dm);
    EXPECT_EQ(ft[4], 1.0f);
}

}  // namespace
