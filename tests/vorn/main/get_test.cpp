// The state queries as tables over the value table: every pname through every glGet form,
// in every kind of context, and the conversion examples of the queries.
#include <cmath>
#include <cstring>

#include "dispatch/dispatch_protos.h"
#include "object_fixture.h"
#include "vorn/main/enums.h"
#include "vorn/main/get_convert.h"
#include "vorn/main/get_string.h"
#include "vorn/main/get_values.h"
#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_data.h"
#include "vorn/main/enable.h"
#include "vorn/main/formats.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/texcompress.h"
#include "vorn/main/texture_buffer.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/texture_state.h"

namespace {

// Checks the glGet entry points by calling them directly and comparing what they write and which
// error they record. One parameterized suite walks the value table for a list of context kinds and
// holds the six forms of a pname against each other, with the double result as the reference. A
// second suite switches extension flags off and on, and the remaining tests pin single rows with
// hand-set context fields. Output buffers are filled with marker values first, so that a missing
// or surplus write can be seen, and errors are read back between queries so that one does not hide
// the next.
constexpr int kSlots = 20;

// The api goes to make(), the version then overrides the context's own, and kind picks the bit to
// test in the table masks. The expected kind is written out here instead of being read from the
// context.
struct kind_case {
    const char *name;
    uint32_t api;
    uint32_t version;  // 0: as settled
    gl_get_table_kind kind;
};
// The es2, es30 and es31 rows share one api value and differ in version alone, so the version must
// be set for them to select different tables.
const kind_case kKinds[] = {
    {"compat", API_OPENGL_COMPAT, 0, GET_TABLE_COMPAT}, {"es1", API_OPENGLES, 0, GET_TABLE_ES1},
    {"es2", API_OPENGLES2, 20, GET_TABLE_ES2},          {"core", API_OPENGL_CORE, 0, GET_TABLE_CORE},
    {"es30", API_OPENGLES2, 30, GET_TABLE_ES30},        {"es31", API_OPENGLES2, 31, GET_TABLE_ES31},
};
// googletest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// kind_case. Without it a failing case would be printed as raw bytes.
void PrintTo(const kind_case &c, std::ostream *os) { *os << c.name; }

// All six forms of one pname, with untouched slots marked.
struct all_forms {
    // A value has to stay shorter than kSlots, because the table test also reads the slot after
    // the last one. A matrix of 16 leaves four marked slots.
    GLboolean b[kSlots];
    GLint i[kSlots];
    GLint64 i64[kSlots];
    GLfloat f[kSlots];
    GLdouble d[kSlots];
    GLfixed x[kSlots];
    GLenum errors[6];
};

// The order of the calls fixes the meaning of errors[]: 0 is Boolean, 1 Integer, 2 Integer64, 3
// Float, 4 Double and 5 Fixed. The refusal test relies on the same order when it picks the second
// message.
all_forms query_all(GLenum pname) {
    all_forms r;
    // The byte 0xAB is neither GL_FALSE nor GL_TRUE, so a written boolean differs from the marker.
    std::memset(r.b, 0xAB, sizeof r.b);
    for (int k = 0; k < kSlots; k++) {
        r.i[k] = 0x5A5A5A5A;
        r.i64[k] = 0x5A5A5A5A5A5Aull;
        // The marker -12345.5 has an exact binary form in both float and double, which lets
        // written() compare it with plain equality.
        r.f[k] = -12345.5f;
        r.d[k] = -12345.5;
        r.x[k] = 0x5A5A5A5A;
    }
    _vorn_GetBooleanv(pname, r.b);
    // GL keeps a recorded error until it is read, so the error is fetched after each call.
    // Fetching it once at the end could not tell which form failed.
    r.errors[0] = _vorn_GetError();
    _vorn_GetIntegerv(pname, r.i);
    r.errors[1] = _vorn_GetError();
    _vorn_GetInteger64v(pname, r.i64);
    r.errors[2] = _vorn_GetError();
    _vorn_GetFloatv(pname, r.f);
    r.errors[3] = _vorn_GetError();
    _vorn_GetDoublev(pname, r.d);
    r.errors[4] = _vorn_GetError();
    _vorn_GetFixedv(pname, r.x);
    r.errors[5] = _vorn_GetError();
    return r;
}

// Counts from the front up to the first double slot that still holds the marker. A state value of
// exactly -12345.5 would therefore count as unwritten, and a gap ends the count.
int written(const all_forms &r) {
    int n = 0;
    while (n < kSlots && r.d[n] != -12345.5) n++;
    return n;
}

// Types whose integer forms scale the value so that 1.0 becomes 2147483647, instead of rounding
// it. The range test needs GETV_FLOATN to GETV_FLOATN_4 to stay contiguous in the enum.
bool is_floatn(uint8_t t) {
    return (t >= GETV_FLOATN && t <= GETV_FLOATN_4) || t == GETV_MATRIX || t == GETV_MATRIX_T ||
           t == GETV_DOUBLEN || t == GETV_DOUBLEN_2;
}
// Types whose integer forms round the value to a whole number. This too depends on the enumerators
// being contiguous.
bool is_float(uint8_t t) { return t >= GETV_FLOAT && t <= GETV_FLOAT_4; }

class ValueTable : public ObjectTest, public ::testing::WithParamInterface<kind_case> {
protected:
    // The version is written after make(), which settles one of its own; a 0 in the case keeps
    // that one.
    void SetUp() override {
        make(GetParam().api);
        if (GetParam().version != 0) ctx->version = GetParam().version;
    }
};

// Every descriptor of the kind's table answers all six forms alike: either each writes the
// type's number of values, converted from one stored value by the query conversion rules, or
// each records the same error and writes nothing.
TEST_P(ValueTable, EveryPnameAnswersEveryForm) {
    const gl_get_table_kind kind = GetParam().kind;
    int answered = 0;
    // The same n indexes the descriptors and the table masks, which run in parallel.
    for (uint32_t n = 1; n < _vorn_get_value_count; n++) {
        const gl_get_value_desc &d = _vorn_get_value_descs[n];
        // A mask has one bit for each table kind, so a descriptor can belong to several tables at
        // once.
        if (!(_vorn_get_value_tables[n] & (1u << kind))) continue;
        SCOPED_TRACE(_vorn_lookup_enum_name(d.pname));
        all_forms r = query_all(d.pname);
        for (GLenum e : r.errors) EXPECT_EQ(e, r.errors[0]);
        const int count = written(r);
        // Being in the table does not guarantee an answer, since a version or an extension may
        // still be required. GL_CONTEXT_FLAGS, for example, is refused in a 2.1 compat context and
        // answered in a 3.0 one. A GETV_INVALID row has no value to write, so it takes this branch
        // even without an error.
        if (r.errors[0] != GL_NO_ERROR || d.type == GETV_INVALID) {
            EXPECT_EQ(count, 0);
            EXPECT_EQ(r.i[0], 0x5A5A5A5A);
            continue;
        }
        answered++;
        // A constant row is held to the rules of a single int, for its count as well as its
        // conversions.
        const uint8_t type = d.type == GETV_CONST ? static_cast<uint8_t>(GETV_INT) : d.type;
        // A list writes as many values as its count pname reports.
        GLint list_length = 0;
        if (type == GETV_INT_LIST) _vorn_GetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &list_length);
        EXPECT_EQ(count, type == GETV_INT_LIST ? list_length : get_value_count(type));
        EXPECT_EQ(r.i[count], 0x5A5A5A5A);  // nothing past the value
        for (int k = 0; k < count; k++) {
            // The double result is the reference because it holds floats and 32-bit integers
            // exactly. Integers beyond 2^53 may be rounded in it.
            const double v = r.d[k];
            EXPECT_EQ(r.b[k], static_cast<GLboolean>(v != 0.0)) << k;
            EXPECT_EQ(r.f[k], static_cast<float>(v)) << k;
            if (is_floatn(type)) {
                // Both integer widths are compared with the same helper, because glGetInteger64v
                // keeps the 32-bit scale for normalized values.
                EXPECT_EQ(r.i[k], get_normalized_to_int(v)) << k;
                EXPECT_EQ(r.i64[k], get_normalized_to_int(v)) << k;
            } else if (is_float(type)) {
                // Each width needs its own rounding helper: 1e10 fits into 64 bits but not into
                // 32.
                EXPECT_EQ(r.i[k], vorn_round_float_to_int(static_cast<float>(v))) << k;
                EXPECT_EQ(r.i64[k], vorn_round_float_to_int64(static_cast<float>(v))) << k;
                EXPECT_EQ(r.x[k], get_float_to_fixed(static_cast<float>(v))) << k;
            } else {
                // The 64-bit result is converted to double before comparing, so a value beyond
                // 2^53 is rounded alike on both sides.
                EXPECT_EQ(static_cast<double>(r.i64[k]), v) << k;
                // The expected value comes from the 64-bit result and not from v, which may have
                // lost low bits.
                EXPECT_EQ(r.i[k], get_out_int::from_int(r.i64[k])) << k;
                // In 16.16 fixed point a true boolean or a set bit is 1.0, which is 65536. Other
                // integers go through the integer-to-fixed helper.
                EXPECT_EQ(r.x[k], type == GETV_BOOLEAN || (type >= GETV_BIT_0 && type <= GETV_BIT_7)
                                      ? (v != 0.0 ? 65536 : 0)
                                      : get_int_to_fixed(r.i64[k]))
                    << k;
            }
        }
    }
    // Without this floor the test would also pass if the queries refused every descriptor.
    EXPECT_GT(answered, 40);
}

// A pname outside the kind's table is refused by every form with the pname's name.
TEST_P(ValueTable, PnamesOfOtherKindsAreRefused) {
    const gl_get_table_kind kind = GetParam().kind;
    for (uint32_t n = 1; n < _vorn_get_value_count; n++) {
        const gl_get_value_desc &d = _vorn_get_value_descs[n];
        // This is the complement of the filter in the previous test, so the two together visit
        // each descriptor from index 1 on for a given kind.
        if (_vorn_get_value_tables[n] & (1u << kind)) continue;
        SCOPED_TRACE(_vorn_lookup_enum_name(d.pname));
        // The result is dropped on purpose: this empties the message log, so that the six queries
        // below account for all the texts counted.
        messages();
        all_forms r = query_all(d.pname);
        for (GLenum e : r.errors) EXPECT_EQ(e, static_cast<GLenum>(GL_INVALID_ENUM));
        EXPECT_EQ(written(r), 0);
        EXPECT_EQ(r.i[0], 0x5A5A5A5A);
        std::vector<std::string> texts = messages();
        // This has to be an ASSERT, because texts[1] is read next and would be out of range in a
        // shorter list.
        ASSERT_EQ(texts.size(), 6u);
        // Index 1 is the glGetIntegerv call, the second one made by query_all.
        EXPECT_EQ(texts[1], std::string("glGetIntegerv(pname=") + _vorn_lookup_enum_name(d.pname) + ")");
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, ValueTable, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<kind_case> &i) { return i.param.name; });

class GetTest : public ObjectTest {};

TEST_F(GetTest, ConversionExamples) {
    float *color = ctx->current_attribs[VERT_ATTRIB_COLOR0];
    color[0] = 1.0f, color[1] = 0.5f, color[2] = 0.0f, color[3] = -1.0f;
    GLint i[4];
    // Colours are normalized, so the integer form scales by 2147483647. 0.5 gives 1073741823.5,
    // which is cut to 1073741823, and -1.0 gives -2147483647, not INT32_MIN.
    _vorn_GetIntegerv(GL_CURRENT_COLOR, i);
    EXPECT_EQ(i[0], 2147483647);
    EXPECT_EQ(i[1], 1073741823);
    EXPECT_EQ(i[2], 0);
    EXPECT_EQ(i[3], -2147483647);
    GLint64 l[4];
    _vorn_GetInteger64v(GL_CURRENT_COLOR, l);
    // The same scale as glGetIntegerv, not the 64-bit range.
    EXPECT_EQ(l[0], 2147483647);
    EXPECT_EQ(l[1], 1073741823);
    EXPECT_EQ(l[3], -2147483647);

    struct line_case { float width; GLint as_int; GLfixed as_fixed; };
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The fixed form multiplies by
    // 65536, so 2.5 becomes 163840 and 1.5 becomes 98304. 1e10 fits neither form; the integer
    // query then yields INT32_MIN while the fixed one stops at INT32_MAX.
    const line_case lines[] = {{2.5f, 3, 163840}, {-2.5f, -3, -163840}, {1.5f, 2, 98304}, {1e10f, INT32_MIN, INT32_MAX}};
    for (const line_case &c : lines) {
        // The field is set directly because glLineWidth rejects widths that are not positive, and
        // the table needs a negative one.
        ctx->line.line_width = c.width;
        GLint v;
        GLfixed x;
        _vorn_GetIntegerv(GL_LINE_WIDTH, &v);
        _vorn_GetFixedv(GL_LINE_WIDTH, &x);
        EXPECT_EQ(v, c.as_int) << c.width;
        EXPECT_EQ(x, c.as_fixed) << c.width;
    }
    GLboolean b;
    ctx->depth.depth_clear = 0.0;
    _vorn_GetBooleanv(GL_DEPTH_CLEAR_VALUE, &b);
    EXPECT_EQ(b, GL_FALSE);
    // 0.25 would round to 0 as an integer, so GL_TRUE shows that the boolean form tests the stored
    // value itself for being non-zero.
    ctx->depth.depth_clear = 0.25;
    _vorn_GetBooleanv(GL_DEPTH_CLEAR_VALUE, &b);
    EXPECT_EQ(b, GL_TRUE);
    // 40000 * 65536 is 2621440000, more than a 32-bit fixed value can hold, so the query is
    // expected to saturate.
    ctx->stencil.clear = 40000;
    GLfixed x;
    _vorn_GetFixedv(GL_STENCIL_CLEAR_VALUE, &x);
    EXPECT_EQ(x, INT32_MAX);
    GLint v;
    // The depth counts the current matrix, so a stack on which nothing was pushed reports 1 and
    // not 0.
    _vorn_GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &v);
    EXPECT_EQ(v, 1);
    // The size follows from the level count: 15 levels run from 1 up to 1 << 14, which is 16384.
    ctx->limits.max_texture_levels = 15;
    _vorn_GetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    EXPECT_EQ(v, 16384);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GetTest, StencilReferenceIsClampedToTheStencilBits) {
    gl_visual_config visual = test_visual(24, 8);
    gl_frame_buffer *fb = test_new_winsys_framebuffer(16, 16, visual);
    // The stencil bit count belongs to the framebuffer's visual, so the framebuffer must be
    // current before the clamp can be observed.
    ASSERT_TRUE(_vorn_make_current(ctx, fb, fb));
    struct row { GLint ref; GLint want; };
    // Eight stencil bits allow 0 to 255, so 300 comes back as 255, -5 as 0, and 17 unchanged.
    for (const row &r : {row{300, 255}, row{-5, 0}, row{17, 17}}) {
        // The raw reference goes into the state unclamped, which leaves the clamping to the query.
        ctx->stencil.ref[ctx->stencil.active_face] = r.ref;
        GLint v = -1;
        _vorn_GetIntegerv(GL_STENCIL_REF, &v);
        EXPECT_EQ(v, r.want) << r.ref;
    }
    GLint bits = 0;
    _vorn_GetIntegerv(GL_STENCIL_BITS, &bits);
    EXPECT_EQ(bits, 8);
}

// The back-face queries read the separate-face back slot (1) even while two-sided stencil
// draws with the extension's slot (2); the one-face queries read the active face.
TEST_F(GetTest, BackFaceQueriesReadTheSeparateBackSlot) {
    gl_frame_buffer *fb = test_new_winsys_framebuffer(16, 16, test_visual(24, 8));
    ASSERT_TRUE(_vorn_make_current(ctx, fb, fb));
    gl_stencil_state &st = ctx->stencil;
    st.test_two_side = 1;
    st.back_face = 2;
    // The one-face pnames follow active_face, so they must read slot 2 here. Slots 1 and 2 get
    // different values in each field below, so reading the wrong slot fails the row.
    st.active_face = 2;
    st.func[1] = GL_LESS, st.func[2] = GL_GREATER;
    st.fail_op[1] = GL_INCR, st.fail_op[2] = GL_DECR;
    st.zfail_op[1] = GL_INVERT, st.zfail_op[2] = GL_ZERO;
    st.zpass_op[1] = GL_REPLACE, st.zpass_op[2] = GL_INCR_WRAP;
    st.value_mask[1] = 0x0F, st.value_mask[2] = 0xF0;
    st.write_mask[1] = 0x03, st.write_mask[2] = 0x30;
    // Both references fit into the 8 stencil bits, so the clamp leaves them as they are.
    st.ref[1] = 5, st.ref[2] = 6;
    struct row { GLenum pname; GLint want; };
    const row rows[] = {
        {GL_STENCIL_BACK_FUNC, GL_LESS},          {GL_STENCIL_FUNC, GL_GREATER},
        {GL_STENCIL_BACK_FAIL, GL_INCR},          {GL_STENCIL_FAIL, GL_DECR},
        {GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_INVERT}, {GL_STENCIL_PASS_DEPTH_FAIL, GL_ZERO},
        {GL_STENCIL_BACK_PASS_DEPTH_PASS, GL_REPLACE}, {GL_STENCIL_PASS_DEPTH_PASS, GL_INCR_WRAP},
        {GL_STENCIL_BACK_VALUE_MASK, 0x0F},       {GL_STENCIL_VALUE_MASK, 0xF0},
        {GL_STENCIL_BACK_WRITEMASK, 0x03},        {GL_STENCIL_WRITEMASK, 0x30},
        {GL_STENCIL_BACK_REF, 5},                 {GL_STENCIL_REF, 6},
    };
    for (const row &r : rows) {
        GLint v = -1;
        _vorn_GetIntegerv(r.pname, &v);
        EXPECT_EQ(v, r.want) << _vorn_lookup_enum_name(r.pname);
    }
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GetTest, FramebufferBindingsNameTheDrawAndReadFramebuffers) {
    // Two separate framebuffers are needed, since with a single one a mix-up of the draw and read
    // bindings would not show.
    gl_frame_buffer *draw = test_new_winsys_framebuffer(16, 16, test_visual(24, 8));
    gl_frame_buffer *read = test_new_winsys_framebuffer(16, 16, test_visual(24, 8));
    ASSERT_TRUE(_vorn_make_current(ctx, draw, read));
    draw->name = 3;  // stand-ins for application framebuffers
    read->name = 5;
    GLint d = -1, r = -1;
    _vorn_GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &d);
    _vorn_GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &r);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    // Zero is the name of a window-system framebuffer, and both get it back before the fixture is
    // torn down.
    draw->name = read->name = 0;
}

// Goes through several reasons for refusing a pname: it is not in the kind's table, the version is
// too low, or an index lies beyond a limit. A refused query must leave v alone, which is why v is
// set to -1 before several of them.
TEST_F(GetTest, RequirementsAndKinds) {
    make(API_OPENGL_CORE);
    GLint v = -1;
    _vorn_GetIntegerv(GL_LIGHTING, &v);  // the core table has it
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(v, 0);
    v = -1;
    _vorn_GetIntegerv(GL_POINT_SIZE_ARRAY_OES, &v);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(last_message(), "glGetIntegerv(pname=GL_POINT_SIZE_ARRAY_OES)");
    EXPECT_EQ(v, -1);
    _vorn_GetIntegerv(GL_MAX_LABEL_LENGTH, &v);
    EXPECT_EQ(v, 256);

    make(API_OPENGL_COMPAT);
    // Versions are stored as major * 10 + minor, so 21 stands for 2.1 and 30 for 3.0.
    ctx->version = 21;
    v = -1;
    _vorn_GetIntegerv(GL_CONTEXT_FLAGS, &v);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(v, -1);
    ctx->version = 30;
    _vorn_GetIntegerv(GL_CONTEXT_FLAGS, &v);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    // Primitive restart of the desktop form needs version 3.1.
    _vorn_GetIntegerv(GL_PRIMITIVE_RESTART_INDEX, &v);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    ctx->version = 31;
    _vorn_GetIntegerv(GL_PRIMITIVE_RESTART_INDEX, &v);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(v, static_cast<GLint>(ctx->array.restart_index));
    // A clip-distance pname beyond the limit is refused with its own message.
    ctx->limits.max_clip_planes = 6;
    _vorn_GetIntegerv(GL_CLIP_DISTANCE6, &v);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(last_message(), "glGetIntegerv(clip distance 6)");

    make(API_OPENGLES2);
    // The core context above answered this same pname with 256, so the refusal comes from the kind
    // of context.
    _vorn_GetIntegerv(GL_MAX_LABEL_LENGTH, &v);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
}

// Pnames that hang on an extension flag: refused with it off, answered with it on. The
// geometry rows are asked in a 2.1 context, where only the geometry-shader flag admits them.
struct flag_case {
    const char *name;
    GLenum pname;
    uint32_t api;
    uint32_t version;  // 0: as settled
    // A pointer to member lets one test body switch whichever flag the row names.
    uint8_t gl_extensions::*flag;
    // The expected value is a function because some rows compare with limits that exist only once
    // make() has built the context. The lambdas capture nothing, so they convert to this plain
    // pointer.
    GLint (*want)(const gl_context_record *);
};
void PrintTo(const flag_case &c, std::ostream *os) { *os << c.name; }

// Rows returning a literal expect the initial state, such as 3 for the patch vertices. Rows
// returning a context field expect whatever that context holds.
const flag_case kFlagCases[] = {
    {"patch_vertices", GL_PATCH_VERTICES, API_OPENGL_CORE, 0, &gl_extensions::ARB_tessellation_shader,
     [](const gl_context_record *) { return GLint{3}; }},
    {"layer_provoking", GL_LAYER_PROVOKING_VERTEX, API_OPENGL_CORE, 0, &gl_extensions::ARB_viewport_array,
     [](const gl_context_record *) { return GLint{GL_UNDEFINED_VERTEX}; }},
    {"viewport_index_provoking", GL_VIEWPORT_INDEX_PROVOKING_VERTEX, API_OPENGL_CORE, 0,
     &gl_extensions::ARB_viewport_array, [](const gl_context_record *) { return GLint{GL_UNDEFINED_VERTEX}; }},
    {"geometry_varying", GL_MAX_GEOMETRY_VARYING_COMPONENTS_ARB, API_OPENGL_COMPAT, 21,
     &gl_extensions::geometry_shader,
     [](const gl_context_record *c) { return c->limits.program[STAGE_GEOMETRY].max_output_components; }},
    {"vertex_varying", GL_MAX_VERTEX_VARYING_COMPONENTS_ARB, API_OPENGL_COMPAT, 21, &gl_extensions::geometry_shader,
     [](const gl_context_record *c) { return c->limits.program[STAGE_VERTEX].max_output_components; }},
    {"geometry_output_vertices", GL_MAX_GEOMETRY_OUTPUT_VERTICES, API_OPENGL_COMPAT, 21,
     &gl_extensions::geometry_shader, [](const gl_context_record *c) { return c->limits.max_geometry_output_vertices; }},
    {"restart_index_nv", GL_PRIMITIVE_RESTART_INDEX_NV, API_OPENGL_COMPAT, 0, &gl_extensions::NV_primitive_restart,
     [](const gl_context_record *c) { return static_cast<GLint>(c->array.restart_index); }},
    {"fixed_index_restart", GL_PRIMITIVE_RESTART_FIXED_INDEX, API_OPENGL_COMPAT, 0,
     &gl_extensions::ARB_ES3_compatibility, [](const gl_context_record *) { return GLint{0}; }},
    // The framebuffer modes read as 0 without a draw framebuffer.
    {"rgba_integer_mode", GL_RGBA_INTEGER_MODE_EXT, API_OPENGL_COMPAT, 0, &gl_extensions::EXT_texture_integer,
     [](const gl_context_record *) { return GLint{0}; }},
    {"rgba_float_mode", GL_RGBA_FLOAT_MODE_ARB, API_OPENGL_COMPAT, 0, &gl_extensions::ARB_color_buffer_float,
     [](const gl_context_record *) { return GLint{0}; }},
    {"srgb_capable", GL_FRAMEBUFFER_SRGB_CAPABLE_EXT, API_OPENGL_COMPAT, 0, &gl_extensions::ARB_framebuffer_sRGB,
     [](const gl_context_record *) { return GLint{0}; }},
};

class FlagGated : public ObjectTest, public ::testing::WithParamInterface<flag_case> {};

TEST_P(FlagGated, RefusedWithTheFlagOffAnsweredWithItOn) {
    const flag_case &c = GetParam();
    make(c.api);
    if (c.version != 0) ctx->version = c.version;
    // Off and on are tried in the same context, so the query has to look at the flag when it is
    // called and cannot rely on its value at creation.
    for (uint8_t on : {uint8_t{0}, uint8_t{1}}) {
        ctx->extensions.*c.flag = on;
        GLint v = -1;
        _vorn_GetIntegerv(c.pname, &v);
        if (on) {
            EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
            EXPECT_EQ(v, c.want(ctx));
        } else {
            EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
            EXPECT_EQ(v, -1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FlagGated, ::testing::ValuesIn(kFlagCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GetTest, PatchDefaultLevels) {
    make(API_OPENGL_CORE);
    // Four outer and two inner levels are expected. The extra last element holds -7 and must
    // survive, which shows that nothing is written past the value.
    GLfloat outer[5] = {0, 0, 0, 0, -7}, inner[3] = {0, 0, -7};
    _vorn_GetFloatv(GL_PATCH_DEFAULT_OUTER_LEVEL, outer);
    _vorn_GetFloatv(GL_PATCH_DEFAULT_INNER_LEVEL, inner);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    for (int i = 0; i < 4; i++) EXPECT_EQ(outer[i], 1.0f);
    EXPECT_EQ(outer[4], -7.0f);
    EXPECT_EQ(inner[0], 1.0f);
    EXPECT_EQ(inner[1], 1.0f);
    EXPECT_EQ(inner[2], -7.0f);
}

TEST_F(GetTest, CurrentValuesAreFlushedFirst) {
    // Marks current values as still pending, as they are after immediate-mode calls. A query that
    // read the colour without flushing first could return an outdated one.
    ctx->driver.pending_flush[0] = VORN_FLUSH_UPDATE_CURRENT;
    // The recorder is emptied so that the size of 1 checked below counts the flush of this query
    // alone.
    test_driver.flush_vertices.clear();
    GLfloat c[4];
    _vorn_GetFloatv(GL_CURRENT_COLOR, c);
    ASSERT_EQ(test_driver.flush_vertices.size(), 1u);
    EXPECT_EQ(test_driver.flush_vertices[0], static_cast<uint32_t>(VORN_FLUSH_UPDATE_CURRENT));
}

TEST_F(GetTest, IndexedForms) {
    make(API_OPENGL_CORE);
    // With one viewport, index 0 is valid and index 1 is the first to be refused.
    ctx->limits.max_viewports = 1;
    ctx->viewports[0].x = 1.5f;
    ctx->viewports[0].width = -2.5f;
    GLint v[4] = {9, 9, 9, 9};
    // The integer form rounds viewport floats half away from zero: x 1.5 gives 2 and width -2.5
    // gives -3.
    _vorn_GetIntegeri_v(GL_VIEWPORT, 0, v);
    EXPECT_EQ(v[0], 2);
    EXPECT_EQ(v[2], -3);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    // A bad index gives GL_INVALID_VALUE, while a pname without an indexed form, like GL_LIGHTING
    // further down, gives GL_INVALID_ENUM.
    _vorn_GetIntegeri_v(GL_VIEWPORT, 1, v);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(last_message(), "glGetIntegeri_v(pname=GL_VIEWPORT)");
    GLboolean b[4] = {7, 7, 7, 7};
    _vorn_GetBooleani_v(GL_VIEWPORT, 0, b);  // writes nothing, records nothing
    EXPECT_EQ(b[0], 7);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    GLdouble d[2];
    ctx->viewports[0].far_val = 0.75;
    // The pair is near then far, so the far value of 0.75 lands in d[1].
    _vorn_GetDoublei_v(GL_DEPTH_RANGE, 0, d);
    EXPECT_EQ(d[1], 0.75);
    _vorn_GetIntegeri_v(GL_LIGHTING, 0, v);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    // The sampler binding names its gate first: outside core contexts it is unknown.
    make(API_OPENGL_COMPAT);
    // The index is far too large as well, so getting GL_INVALID_ENUM shows that the gate on the
    // pname is tested before the index.
    _vorn_GetIntegeri_v(GL_SAMPLER_BINDING, 100000, v);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
}

TEST_F(GetTest, TransposedMatrices) {
    GLfloat m[16], t[16];
    ctx->matrix.modelview.top->m[1] = 7.0f;  // row 1, column 0
    _vorn_GetFloatv(GL_MODELVIEW_MATRIX, m);
    // Matrices are stored by columns: row 1 of column 0 sits at 0 * 4 + 1 = 1. After transposing
    // it is row 0 of column 1, at 1 * 4 + 0 = 4.
    _vorn_GetFloatv(GL_TRANSPOSE_MODELVIEW_MATRIX, t);
    EXPECT_EQ(m[1], 7.0f);
    EXPECT_EQ(t[4], 7.0f);
    ctx->matrix.modelview.top->m[1] = 0.0f;
}

// Texture rows: target enables of the active unit, the buffer texture and its store, the
// external binding of ES, the compressed formats and the pack-invert flag.
TEST_F(GetTest, TextureRowsReadTheActiveUnit) {
    // The enable is made on unit 2 and then looked up from unit 0 as well, where it must read as
    // false because target enables belong to a unit.
    _vorn_ActiveTexture(GL_TEXTURE2);
    _vorn_Enable(GL_TEXTURE_3D);
    GLboolean b = GL_FALSE;
    _vorn_GetBooleanv(GL_TEXTURE_3D, &b);
    EXPECT_EQ(b, GL_TRUE);
    _vorn_GetBooleanv(GL_TEXTURE_2D, &b);
    EXPECT_EQ(b, GL_FALSE);
    _vorn_ActiveTexture(GL_TEXTURE0);
    _vorn_GetBooleanv(GL_TEXTURE_3D, &b);
    EXPECT_EQ(b, GL_FALSE);

    GLint v = -1;
    _vorn_GetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &v);
    // A null array asks for the count alone; the second call fills an array of that size. The
    // query must agree with this list in length and order.
    const unsigned n = _vorn_enumerate_compressed_formats(ctx, nullptr);
    EXPECT_EQ(v, static_cast<GLint>(n));
    std::vector<GLenum> expect(n);
    _vorn_enumerate_compressed_formats(ctx, expect.data());
    // One element more than the list needs, kept at -1, catches a write past the end.
    std::vector<GLint> list(n + 1, -1);
    _vorn_GetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, list.data());
    for (unsigned k = 0; k < n; ++k) EXPECT_EQ(list[k], static_cast<GLint>(expect[k])) << k;
    EXPECT_EQ(list[n], -1);

    _vorn_PixelStorei(GL_PACK_INVERT_VORN, 1);
    _vorn_GetBooleanv(GL_PACK_INVERT_VORN, &b);
    EXPECT_EQ(b, GL_TRUE);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));

    make(API_OPENGL_CORE);
    GLuint buffer = 0, texture = 0;
    _vorn_GenBuffers(1, &buffer);
    _vorn_BindBuffer(GL_TEXTURE_BUFFER, buffer);
    _vorn_BufferData(GL_TEXTURE_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    _vorn_GenTextures(1, &texture);
    _vorn_ActiveTexture(GL_TEXTURE1);
    _vorn_BindTexture(GL_TEXTURE_BUFFER, texture);
    // The order above matters. glGenBuffers only reserves a name and the first bind creates the
    // buffer, which glTexBuffer requires. glTexBuffer then acts on the texture bound to the active
    // unit, so unit 1 is selected and the texture bound before it.
    _vorn_TexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, buffer);
    ASSERT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    const struct {
        GLenum pname;
        GLint value;
    } rows[] = {
        {GL_TEXTURE_BUFFER, static_cast<GLint>(buffer)},
        {GL_TEXTURE_BINDING_BUFFER, static_cast<GLint>(texture)},
        {GL_TEXTURE_BUFFER_DATA_STORE_BINDING, static_cast<GLint>(buffer)},
        {GL_TEXTURE_BUFFER_FORMAT_ARB, GL_RGBA32F},
    };
    for (const auto &r : rows) {
        v = -1;
        _vorn_GetIntegerv(r.pname, &v);
        EXPECT_EQ(v, r.value) << _vorn_lookup_enum_name(r.pname);
    }
    _vorn_ActiveTexture(GL_TEXTURE0);
    // Unit 0 had no buffer texture bound, so the query falls to 0, which shows that the rows above
    // followed the active unit.
    _vorn_GetIntegerv(GL_TEXTURE_BUFFER_DATA_STORE_BINDING, &v);
    EXPECT_EQ(v, 0);
    // Core has no target enables: refused with glIsEnabled's message, nothing written.
    messages();
    // 7 is neither GL_FALSE nor GL_TRUE, so an unwanted write of either would show.
    b = 7;
    _vorn_GetBooleanv(GL_TEXTURE_2D, &b);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(messages().back(), "glIsEnabled(GL_TEXTURE_2D)");

    make(API_OPENGLES2);
    // ES lets an application bind a name that glGenTextures did not return, so 5 can be used
    // directly.
    _vorn_BindTexture(GL_TEXTURE_EXTERNAL_OES, 5);
    _vorn_GetIntegerv(GL_TEXTURE_BINDING_EXTERNAL_OES, &v);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each classic array names the buffer that was bound to GL_ARRAY_BUFFER when its pointer was
// set, not the current binding; the texture-coordinate row follows the client-active unit.
TEST_F(GetTest, ArrayBufferBindingsNameTheBufferOfEachArray) {
    struct array_row {
        const char *name;
        // While a buffer is bound to GL_ARRAY_BUFFER, the pointer argument of these calls is a
        // byte offset into it, not an address.
        void (*point)(const void *offset);
        GLenum pname;
    };
    // The texcoord row must stay last, because the buffer expected for unit 0 is later taken from
    // buffers[kRows - 1].
    const array_row rows[] = {
        {"vertex", [](const void *o) { _vorn_VertexPointer(3, GL_FLOAT, 0, o); }, GL_VERTEX_ARRAY_BUFFER_BINDING},
        {"normal", [](const void *o) { _vorn_NormalPointer(GL_FLOAT, 0, o); }, GL_NORMAL_ARRAY_BUFFER_BINDING},
        {"color", [](const void *o) { _vorn_ColorPointer(4, GL_FLOAT, 0, o); }, GL_COLOR_ARRAY_BUFFER_BINDING},
        {"secondary", [](const void *o) { _vorn_SecondaryColorPointer(3, GL_FLOAT, 0, o); },
         GL_SECONDARY_COLOR_ARRAY_BUFFER_BINDING},
        {"fog", [](const void *o) { _vorn_FogCoordPointer(GL_FLOAT, 0, o); }, GL_FOG_COORDINATE_ARRAY_BUFFER_BINDING},
        {"index", [](const void *o) { _vorn_IndexPointer(GL_FLOAT, 0, o); }, GL_INDEX_ARRAY_BUFFER_BINDING},
        {"edge", [](const void *o) { _vorn_EdgeFlagPointer(0, o); }, GL_EDGE_FLAG_ARRAY_BUFFER_BINDING},
        {"texcoord", [](const void *o) { _vorn_TexCoordPointer(2, GL_FLOAT, 0, o); },
         GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING},
    };
    constexpr int kRows = static_cast<int>(sizeof rows / sizeof rows[0]);
    // The extra buffer belongs to no row. It is bound after the loop so that the current binding
    // differs from what each array recorded.
    GLuint buffers[kRows + 1];
    _vorn_GenBuffers(kRows + 1, buffers);
    auto binding = [](GLenum pname) {
        GLint v = -1;
        _vorn_GetIntegerv(pname, &v);
        return v;
    };
    for (int k = 0; k < kRows; k++) {
        EXPECT_EQ(binding(rows[k].pname), 0) << rows[k].name;  // client memory at first
        _vorn_BindBuffer(GL_ARRAY_BUFFER, buffers[k]);
        _vorn_BufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
        // Offset 16 lies inside the 64-byte store. The buffer has to be bound before this call,
        // since that is when the array takes note of it.
        rows[k].point(reinterpret_cast<const void *>(16));
    }
    // From here on, a query that wrongly returned the current binding would give buffers[kRows]
    // for all rows.
    _vorn_BindBuffer(GL_ARRAY_BUFFER, buffers[kRows]);
    ASSERT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    for (int k = 0; k < kRows; k++) EXPECT_EQ(binding(rows[k].pname), static_cast<GLint>(buffers[k])) << rows[k].name;
    EXPECT_EQ(binding(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffers[kRows]));

    // Unit 1 has its own texture-coordinate array: client memory until pointed at a buffer.
    const GLint unit0 = static_cast<GLint>(buffers[kRows - 1]);
    _vorn_ClientActiveTexture(GL_TEXTURE1);
    EXPECT_EQ(binding(GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING), 0);
    // The null pointer means offset 0 in the extra buffer, which is still bound.
    _vorn_TexCoordPointer(2, GL_FLOAT, 0, nullptr);
    EXPECT_EQ(binding(GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffers[kRows]));
    _vorn_ClientActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(binding(GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING), unit0);
    // A pointer into client memory drops the buffer again.
    static const float client_data[4] = {};
    // With a buffer still bound, the address of client_data would be taken as an offset into it,
    // so the binding has to be cleared first.
    _vorn_BindBuffer(GL_ARRAY_BUFFER, 0);
    _vorn_VertexPointer(2, GL_FLOAT, 0, client_data);
    EXPECT_EQ(binding(GL_VERTEX_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));

    make(API_OPENGLES);
    GLuint point_buffer = 0;
    _vorn_GenBuffers(1, &point_buffer);
    _vorn_BindBuffer(GL_ARRAY_BUFFER, point_buffer);
    _vorn_BufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    _vorn_PointSizePointerOES(GL_FLOAT, 0, nullptr);
    EXPECT_EQ(binding(GL_POINT_SIZE_ARRAY_BUFFER_BINDING_OES), static_cast<GLint>(point_buffer));
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// Both colour arrays report GL_BGRA as their size when given in that order.
TEST_F(GetTest, ColourArraySizesReportBgra) {
    static const GLubyte data[8] = {};
    // GL_BGRA stands in the place of the size argument. It describes four components, yet the size
    // query has to give back the enum and not 4.
    _vorn_ColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, 0, data);
    _vorn_SecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, 0, data);
    ASSERT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    for (GLenum pname : {GL_COLOR_ARRAY_SIZE, GL_SECONDARY_COLOR_ARRAY_SIZE}) {
        GLint v = -1;
        _vorn_GetIntegerv(pname, &v);
        EXPECT_EQ(v, GL_BGRA) << _vorn_lookup_enum_name(pname);
    }
    // Setting the pointer again with a plain size must also clear the BGRA order, or the query
    // would go on reporting GL_BGRA.
    _vorn_SecondaryColorPointer(3, GL_UNSIGNED_BYTE, 0, data);
    GLint v = -1;
    _vorn_GetIntegerv(GL_SECONDARY_COLOR_ARRAY_SIZE, &v);
    EXPECT_EQ(v, 3);
}

// The signed channels of colour draw buffer 0: luminance counts for red, green and blue,
// intensity for all four; an unsigned buffer reports none.
TEST_F(GetTest, SignedComponentsOfTheColourDrawBuffer) {
    gl_frame_buffer *fb = test_new_winsys_framebuffer(16, 16, test_visual(24, 8));
    gl_render_buffer *rb = _vorn_renderbuffer_new_default(ctx, 0);
    ASSERT_NE(rb, nullptr);
    // The same renderbuffer serves as front and back, so it is colour draw buffer 0 whichever of
    // the two the visual selects for drawing.
    _vorn_framebuffer_attach_renderbuffer(fb, BUFFER_INDEX_FRONT_LEFT, rb);
    _vorn_framebuffer_attach_renderbuffer(fb, BUFFER_INDEX_BACK_LEFT, rb);
    ASSERT_TRUE(_vorn_make_current(ctx, fb, fb));
    // GL_RGBA_SIGNED_COMPONENTS_EXT is defined by this extension, so the flag is turned on before
    // asking.
    ctx->extensions.EXT_packed_float = 1;
    struct row { vorn_format_id format; GLint want[4]; };
    const row rows[] = {
        {VORN_FORMAT_R8G8B8A8_UNORM, {0, 0, 0, 0}},  {VORN_FORMAT_R8G8B8A8_SNORM, {1, 1, 1, 1}},
        {VORN_FORMAT_RGBA_FLOAT32, {1, 1, 1, 1}},    {VORN_FORMAT_L_SNORM8, {1, 1, 1, 0}},
        {VORN_FORMAT_I_SNORM8, {1, 1, 1, 1}},        {VORN_FORMAT_R11G11B10_FLOAT, {0, 0, 0, 0}},
    };
    for (const row &r : rows) {
        // The format is changed in place with no new attachment between rows, so the query must
        // read the renderbuffer's format afresh.
        rb->format = static_cast<uint32_t>(r.format);
        // Four values are expected, and the fifth element must keep its -1.
        GLint v[5] = {-1, -1, -1, -1, -1};
        _vorn_GetIntegerv(GL_RGBA_SIGNED_COMPONENTS_EXT, v);
        EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
        for (int k = 0; k < 4; k++) EXPECT_EQ(v[k], r.want[k]) << r.format << " channel " << k;
        EXPECT_EQ(v[4], -1);
    }
    // The attachments hold the only references: the last detach frees the renderbuffer.
    _vorn_framebuffer_detach_renderbuffer(fb, BUFFER_INDEX_FRONT_LEFT);
    _vorn_framebuffer_detach_renderbuffer(fb, BUFFER_INDEX_BACK_LEFT);
}

}  // namespace
