// Loopback entries: conversion of every argument kind, the canonical call they make, and the
// table they reach it through.
#include <gtest/gtest.h>

#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string>

#include "dispatch/loopback_convert.h"
#include "recorder.h"

namespace {

// Calls loopback entries directly and checks the canonical call that comes out the other end. The
// fixture builds a no-op table, replaces the canonical slots used here with recorders and makes it
// the thread's current table. A loopback entry converts its arguments and calls through that
// table, and the recorder appends slot and arguments to one global list. Tests drain the list
// after each step, because a call left in it would be counted in the next check. Materials need
// their own probe, since a recorder keeps a pointer argument but not the floats behind it.
const float k255 = 1.0f / 255.0f;
const float k65535 = 1.0f / 65535.0f;

// A current table whose canonical entries record their calls.
class LoopbackTest : public ::testing::Test {
protected:
    // The remap pass and the allocation come before the recorders are stored, and the table
    // becomes current only once it is filled. If the allocation assertion fails, gtest skips the
    // test body but still runs TearDown.
    void SetUp() override {
        dispatch_remap_once();
        table_ = dispatch_new_noop_table(DISPATCH_TABLE_SIZE);
        ASSERT_NE(table_, nullptr);
        RECORD_SLOT(table_, Color4f);
        RECORD_SLOT(table_, SecondaryColor3fEXT);
        RECORD_SLOT(table_, Normal3f);
        RECORD_SLOT(table_, Indexf);
        RECORD_SLOT(table_, EdgeFlag);
        RECORD_SLOT(table_, FogCoordfEXT);
        RECORD_SLOT(table_, TexCoord2f);
        RECORD_SLOT(table_, Vertex2f);
        RECORD_SLOT(table_, Vertex4f);
        RECORD_SLOT(table_, MultiTexCoord4fARB);
        RECORD_SLOT(table_, EvalCoord2f);
        RECORD_SLOT(table_, Rectf);
        RECORD_SLOT(table_, Materialfv);
        RECORD_SLOT(table_, VertexAttrib2fNV);
        RECORD_SLOT(table_, VertexAttrib4fNV);
        RECORD_SLOT(table_, VertexAttrib3fARB);
        RECORD_SLOT(table_, VertexAttrib4fARB);
        RECORD_SLOT(table_, VertexAttribI1iEXT);
        RECORD_SLOT(table_, VertexAttribI4iEXT);
        RECORD_SLOT(table_, VertexAttribI4uiEXT);
        RECORD_SLOT(table_, VertexAttribL3d);
        dispatch_set_current_table(table_);
        // The call list is global and outlives a fixture, so anything an earlier test left behind
        // is dropped here.
        take_calls();
    }
    void TearDown() override {
        // The thread must let go of the table before it is freed, or its current table would point
        // at released memory.
        dispatch_set_current_table(nullptr);
        free(table_);
    }
    // The single call made since the last check.
    static recorded_call one_call() {
        // Draining the list is what makes the next check start from zero. With no call recorded,
        // the result has slot -1 and no arguments, so the comparisons that follow fail instead of
        // reading an empty vector. The count uses EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        std::vector<recorded_call> calls = take_calls();
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? recorded_call{-1, {}, nullptr} : calls[0];
    }
    dispatch_table *table_ = nullptr;
};

TEST(LoopbackConvert, NormalisedRules) {
    // The comparisons are exact, with no tolerance. Signed types divide by their positive maximum
    // and stop at -1: -127 / 127 is -1, and -128 / 127, about -1.008, is also held at -1. Zero
    // therefore stays exactly 0. For the narrowing cases, floats next to FLT_MAX lie 2^104 apart,
    // so an excess of 2^100 is under half a step and rounds back to FLT_MAX, while 1e300 becomes
    // infinity.
    struct { float got, want; const char *what; } cases[] = {
        {loopback_norm_byte(-128), -1.0f, "byte min"},
        {loopback_norm_byte(127), 1.0f, "byte max"},
        {loopback_norm_byte(-127), -1.0f, "byte min + 1"},
        {loopback_norm_byte(0), 0.0f, "byte zero"},
        {loopback_norm_byte(1), 1.0f / 127.0f, "byte one"},
        {loopback_norm_short(-32768), -1.0f, "short min"},
        {loopback_norm_short(32767), 1.0f, "short max"},
        {loopback_norm_short(-32767), -1.0f, "short min + 1"},
        {loopback_norm_short(0), 0.0f, "short zero"},
        {loopback_norm_int(INT_MIN), -1.0f, "int min"},
        {loopback_norm_int(INT_MAX), 1.0f, "int max"},
        {loopback_norm_int(INT_MIN + 1), -1.0f, "int min + 1"},
        {loopback_norm_int(0), 0.0f, "int zero"},
        {loopback_norm_int(1), static_cast<float>(1.0 / 2147483647.0), "int one"},
        {loopback_norm_ubyte(0), 0.0f, "ubyte zero"},
        {loopback_norm_ubyte(255), 1.0f, "ubyte max"},
        {loopback_norm_ubyte(128), 128.0f / 255.0f, "ubyte 128"},
        {loopback_norm_ushort(0), 0.0f, "ushort zero"},
        {loopback_norm_ushort(65535), 1.0f, "ushort max"},
        {loopback_norm_uint(0), 0.0f, "uint zero"},
        {loopback_norm_uint(UINT_MAX), 1.0f, "uint max"},
        {loopback_narrow(1e300), INFINITY, "double beyond float"},
        {loopback_narrow(-1e300), -INFINITY, "negative double beyond float"},
        {loopback_narrow(static_cast<double>(FLT_MAX) + 0x1p100), FLT_MAX, "just above FLT_MAX"},
        {loopback_narrow(0.1), 0.1f, "nearest float"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // NaN compares unequal to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(isnan(loopback_narrow(NAN)));
}

TEST_F(LoopbackTest, ColorForms) {
    loopback_Color3ub(255, 0, 128);
    // The three-component form supplies alpha 1. The expected 128 / 255 is computed in float,
    // because the recorder widens the float it received and a quotient computed in double would
    // differ in the low bits.
    EXPECT_EQ(one_call().args, values({1.0, 0.0, 128.0f / 255.0f, 1.0}));
    loopback_Color3b(-128, 127, 0);
    recorded_call c = one_call();
    EXPECT_EQ(c.slot, DISPATCH_SLOT_Color4f);
    EXPECT_EQ(c.args, values({-1.0, 1.0, 0.0, 1.0}));
    const GLshort s[4] = {-32768, 32767, 0, 32767};
    loopback_Color4sv(s);
    EXPECT_EQ(one_call().args, values({-1.0, 1.0, 0.0, 1.0}));
    const GLuint ui[3] = {0, UINT_MAX, 0};
    loopback_SecondaryColor3uiv(ui);
    c = one_call();
    EXPECT_EQ(c.slot, DISPATCH_SLOT_SecondaryColor3fEXT);
    EXPECT_EQ(c.args, values({0.0, 1.0, 0.0}));
    loopback_Normal3i(INT_MIN, INT_MAX, 0);
    EXPECT_EQ(one_call().args, values({-1.0, 1.0, 0.0}));
    // Floating-point colours are narrowed but not clamped: 2.0 and -1.0 pass as they are, and 0.1
    // arrives as the nearest float.
    loopback_Color4d(0.5, 2.0, -1.0, 0.1);
    EXPECT_EQ(one_call().args, values({0.5, 2.0, -1.0, 0.1f}));
}

TEST_F(LoopbackTest, CoordinatesAreNotNormalised) {
    // A normalising conversion would turn -1 into -1 / 32767 and 3 into 3 / 32767; coordinates
    // must keep their integer value.
    loopback_TexCoord2s(-1, 3);
    EXPECT_EQ(one_call().args, values({-1.0, 3.0}));
    loopback_Vertex2i(-1, 3);
    recorded_call c = one_call();
    EXPECT_EQ(c.slot, DISPATCH_SLOT_Vertex2f);
    EXPECT_EQ(c.args, values({-1.0, 3.0}));
    loopback_Indexub(200);
    EXPECT_EQ(one_call().args, values({200.0}));
    const GLdouble v[4] = {1.5, 1e300, -2.0, 0.25};
    loopback_Vertex4dv(v);
    EXPECT_EQ(one_call().args, values({1.5, INFINITY, -2.0, 0.25}));
    // The texture target is passed on as the first argument, ahead of the four converted
    // coordinates.
    loopback_MultiTexCoord4s(GL_TEXTURE3, -5, 6, 7, 8);
    EXPECT_EQ(one_call().args, values({GL_TEXTURE3, -5.0, 6.0, 7.0, 8.0}));
    const GLfloat uv[2] = {0.25f, 0.75f};
    loopback_EvalCoord2fv(uv);
    EXPECT_EQ(one_call().args, values({0.25, 0.75}));
    loopback_FogCoordd(0.5);
    EXPECT_EQ(one_call().args, values({0.5}));
    const GLboolean flag = GL_TRUE;
    loopback_EdgeFlagv(&flag);
    EXPECT_EQ(one_call().args, values({1.0}));
}

TEST_F(LoopbackTest, RectForms) {
    const GLshort c1[2] = {1, 2}, c2[2] = {-3, 4};
    // The two corner arrays are flattened into x1, y1, x2, y2 in that order.
    loopback_Rectsv(c1, c2);
    recorded_call c = one_call();
    EXPECT_EQ(c.slot, DISPATCH_SLOT_Rectf);
    EXPECT_EQ(c.args, values({1.0, 2.0, -3.0, 4.0}));
    loopback_Recti(5, 6, 7, 8);
    EXPECT_EQ(one_call().args, values({5.0, 6.0, 7.0, 8.0}));
}

TEST_F(LoopbackTest, GenericAttributes) {
    const GLubyte full[4] = {255, 255, 255, 255};
    // The same bytes give 255.0 here and 1.0 through the N form below. The ubNV form normalises
    // too, although its name has no N before the type.
    loopback_VertexAttrib4ubv(2, full);
    EXPECT_EQ(one_call().args, values({2.0, 255.0, 255.0, 255.0, 255.0}));
    loopback_VertexAttrib4Nubv(2, full);
    EXPECT_EQ(one_call().args, values({2.0, 1.0, 1.0, 1.0, 1.0}));
    loopback_VertexAttrib4ubNV(3, 255, 255, 255, 255);
    recorded_call c = one_call();
    EXPECT_EQ(c.slot, DISPATCH_SLOT_VertexAttrib4fNV);
    EXPECT_EQ(c.args, values({3.0, 1.0, 1.0, 1.0, 1.0}));
    const GLuint big[4] = {UINT_MAX, 0, 1, 2};
    loopback_VertexAttrib4uiv(1, big);
    // A float has 24 significant bits, so UINT_MAX, 4294967295, rounds up to 2^32. The expected
    // value is the rounded one.
    EXPECT_EQ(one_call().args, values({1.0, 4294967296.0, 0.0, 1.0, 2.0}));
    // The three-component double forms reach a four-component entry with w filled in as 1, ARB and
    // NV each through their own slot. The short form further down uses the three-component entry
    // instead and adds no w.
    loopback_VertexAttrib3d(4, 1.0, 2.0, 3.0);
    c = one_call();
    EXPECT_EQ(c.slot, DISPATCH_SLOT_VertexAttrib4fARB);
    EXPECT_EQ(c.args, values({4.0, 1.0, 2.0, 3.0, 1.0}));
    loopback_VertexAttrib3dNV(4, 1.0, 2.0, 3.0);
    c = one_call();
    EXPECT_EQ(c.slot, DISPATCH_SLOT_VertexAttrib4fNV);
    EXPECT_EQ(c.args, values({4.0, 1.0, 2.0, 3.0, 1.0}));
    loopback_VertexAttrib3s(4, 1, 2, 3);
    c = one_call();
    EXPECT_EQ(c.slot, DISPATCH_SLOT_VertexAttrib3fARB);
    EXPECT_EQ(c.args, values({4.0, 1.0, 2.0, 3.0}));
}

TEST_F(LoopbackTest, IntegerAndDoubleAttributesKeepTheirValues) {
    const GLbyte b[4] = {-1, -128, 127, 0};
    loopback_VertexAttribI4bv(1, b);
    recorded_call c = one_call();
    EXPECT_EQ(c.slot, DISPATCH_SLOT_VertexAttribI4iEXT);
    // Doubles hold 32-bit integers exactly, so comparing recorded doubles loses nothing here.
    // Signed input goes to the signed entry and unsigned input to the unsigned one, both without
    // normalising.
    EXPECT_EQ(c.args, values({1.0, -1.0, -128.0, 127.0, 0.0}));
    const GLubyte ub[4] = {255, 0, 1, 128};
    loopback_VertexAttribI4ubv(1, ub);
    c = one_call();
    EXPECT_EQ(c.slot, DISPATCH_SLOT_VertexAttribI4uiEXT);
    EXPECT_EQ(c.args, values({1.0, 255.0, 0.0, 1.0, 128.0}));
    const GLint i1 = INT_MIN;
    loopback_VertexAttribI1iv(9, &i1);
    EXPECT_EQ(one_call().args, values({9.0, static_cast<double>(INT_MIN)}));
    // Passing through float would turn 1e300 into infinity and 1e-300 into 0, so these values show
    // that the L forms stay in double throughout.
    const GLdouble d[3] = {1e300, 1e-300, -0.1};
    loopback_VertexAttribL3dv(0, d);
    EXPECT_EQ(one_call().args, values({0.0, 1e300, 1e-300, -0.1}));
}

TEST_F(LoopbackTest, AttributeArraysGoLastGroupFirst) {
    const GLshort v[6] = {10, 11, 12, 13, 14, 15};
    // Group k takes elements 2k and 2k + 1 and goes to attribute 5 + k, with k running from 2 down
    // to 0, so attribute 7 receives 14 and 15 first. Under NV_vertex_program a write to attribute
    // 0 completes the vertex, so a descending order leaves that write until the others are done.
    loopback_VertexAttribs2svNV(5, 3, v);
    std::vector<recorded_call> calls = take_calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args, values({7.0, 14.0, 15.0}));
    EXPECT_EQ(calls[1].args, values({6.0, 12.0, 13.0}));
    EXPECT_EQ(calls[2].args, values({5.0, 10.0, 11.0}));
    loopback_VertexAttribs2svNV(5, 0, v);
    loopback_VertexAttribs2svNV(5, -1, v);
    // Zero and negative counts make no call. INT_MIN is included because computing count - 1 from
    // it would overflow.
    loopback_VertexAttribs2svNV(5, INT_MIN, v);
    EXPECT_TRUE(take_calls().empty());
    const GLubyte u[4] = {255, 0, 255, 0};
    loopback_VertexAttribs4ubvNV(0, 1, u);
    EXPECT_EQ(one_call().args, values({0.0, 1.0, 0.0, 1.0, 0.0}));
}

// The material buffer's four floats as the canonical entry saw them.
struct material_seen {
    GLenum face, pname;
    GLfloat v[4];
};
// Kept at namespace scope because the probe is a plain function pointer with no place for a
// context argument.
material_seen seen;
int material_calls;
void GLAPIENTRY material_probe(GLenum face, GLenum pname, const GLfloat *params) {
    seen.face = face;
    seen.pname = pname;
    // Four floats are copied during the call whatever the pname, so the array passed in must hold
    // four even when the parameter has a single value. The tests look only at the elements that
    // the parameter defines.
    for (int i = 0; i < 4; ++i) seen.v[i] = params[i];
    ++material_calls;
}

TEST_F(LoopbackTest, MaterialForms) {
    // Replaces the recorder that SetUp stored, so material calls go to the probe and do not appear
    // in take_calls().
    dispatch_set_Materialfv(table_, material_probe);
    const GLint ambient[4] = {INT_MAX, INT_MIN, 0, INT_MAX};
    loopback_Materialiv(GL_FRONT, GL_AMBIENT, ambient);
    EXPECT_EQ(seen.face, static_cast<GLenum>(GL_FRONT));
    EXPECT_EQ(seen.v[0], 1.0f);
    EXPECT_EQ(seen.v[1], -1.0f);
    // Material colours follow (2c + 1) / (2^32 - 1), unlike loopback_norm_int, which maps 0 to 0.
    // Here 0 gives 1 / (2^32 - 1), which is 2^-32 as a float, while INT_MAX and INT_MIN give
    // exactly 1 and -1.
    EXPECT_EQ(seen.v[2], ldexpf(1.0f, -32));
    const GLint shininess = 64;
    // Only one int stands behind this pointer, so the conversion may read no more than one element
    // for this pname.
    loopback_Materialiv(GL_BACK, GL_SHININESS, &shininess);
    EXPECT_EQ(seen.v[0], 64.0f);
    // Indexes are converted by value and not scaled as colours are: 70000 stays 70000.
    const GLint indexes[3] = {3, 70000, -2};
    loopback_Materialiv(GL_FRONT, GL_COLOR_INDEXES, indexes);
    EXPECT_EQ(seen.v[0], 3.0f);
    EXPECT_EQ(seen.v[1], 70000.0f);
    EXPECT_EQ(seen.v[2], -2.0f);
    // An unknown pname reads nothing from the array and still reaches the canonical entry.
    material_calls = 0;
    loopback_Materialiv(GL_FRONT, GL_TEXTURE_2D, nullptr);
    EXPECT_EQ(material_calls, 1);
    EXPECT_EQ(seen.pname, static_cast<GLenum>(GL_TEXTURE_2D));
    loopback_Materiali(GL_FRONT, GL_SHININESS, 12);
    EXPECT_EQ(seen.v[0], 12.0f);
    loopback_Materialf(GL_FRONT, GL_SHININESS, 2.5f);
    EXPECT_EQ(seen.v[0], 2.5f);
}

std::vector<std::string> noop_names;
void record_noop(const char *name) { noop_names.push_back(name); }

TEST_F(LoopbackTest, CallsThroughTheCurrentTableNotTheirOwn) {
    // A table that does not hold the canonical entry answers with its no-op entry.
    dispatch_set_current_table(nullptr);
    noop_names.clear();
    dispatch_set_noop_handler(record_noop);
    // The recorders are still stored in table_, but it is no longer current, so neither call may
    // reach them. The handler sees the canonical name without its gl prefix, not the name of the
    // loopback entry.
    loopback_Recti(1, 2, 3, 4);
    loopback_Color3b(1, 2, 3);
    // The handler is removed before the checks, so later tests do not append to the list.
    dispatch_set_noop_handler(nullptr);
    EXPECT_EQ(noop_names, (std::vector<std::string>{"Rectf", "Color4f"}));
    EXPECT_TRUE(take_calls().empty());
}

}  // namespace
