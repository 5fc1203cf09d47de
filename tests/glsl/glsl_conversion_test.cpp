// Conversion of shaders into IR through the compile driver: info log, status and IR.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "front_fixture.h"
#include "gl/vorn_gl.h"
#include "glsl/ast_to_ir.h"
#include "glsl/glsl_compile.h"
#include "glsl/ir.h"
#include "glsl/ir_print_visitor.h"
#include "glsl/ir_validate.h"
#include "util/hash_table.h"
#include "util/pool.h"
#include "glsl/glsl_shader_object.h"

namespace {

// Runs the compile driver once on a shader text and keeps the resulting gl_shader alive while a
// test reads its status, log and IR. The object owns the shader through a raw pointer that its
// destructor frees, so it is built in place and not copied: two copies would free the same block
// twice. Pointers returned by variable() and signature() lead into that shader's IR and must not
// be used after the object is gone.
struct compiled {
    gl_shader *shader;
    compiled(glsl_compiler_context *ctx, GLenum type, const char *text) {
        // The block is zero-filled, so fields the constructor does not set start as zero or null;
        // log() relies on that for a shader that produced no messages. Tests also pass this shader
        // as the memory context for constants they build later, for example in trace_of.
        shader = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
        shader->type = type;
        // The stage is derived from the GL enum before the compile starts, so the two fields agree
        // when the driver reads them. Tests that use this struct pass GL enums such as
        // GL_VERTEX_SHADER, while unoptimized takes a STAGE_ value directly.
        shader->stage = _vorn_shader_stage_from_type(type);
        shader->ref_count = 1;
        // The field points to non-const characters, hence the cast. The text still belongs to the
        // caller and is only lent for the compile call that follows.
        shader->source = const_cast<char *>(text);
        glsl_compile_shader_source(ctx, shader);
        // The borrowed pointer is dropped before the constructor returns. Callers often pass
        // c_str() of a temporary string, which dies at the end of the declaration while this
        // object lives on, so a kept pointer would dangle.
        shader->source = nullptr;
        // Every converted shader is well-formed IR (the validator aborts otherwise).
        if (shader->compile_status) ir_validate_tree(shader->ir);
    }
    ~compiled() { pool_free(shader); }
    // A shader without messages may have a null info log; it reads as an empty string here, so
    // callers can search or compare the result without testing for null.
    std::string log() const { return shader->info_log ? shader->info_log : ""; }
    // The IR printer writes to a FILE, so the text takes a detour through a temporary file: print,
    // rewind, read back, close. Without the rewind the read would start at the end and yield
    // nothing. The whole shader is printed as the compile left it, that is after the optimisation
    // passes, unlike the text that unoptimized collects.
    std::string ir() const {
        FILE *f = tmpfile();
        ir_print_with_types(f, shader->ir, nullptr);
        std::string s;
        rewind(f);
        // The character is held in an int so that EOF stays distinct from every byte value; it is
        // narrowed to char only once it is known to be data.
        for (int ch; (ch = fgetc(f)) != EOF;) s += static_cast<char>(ch);
        fclose(f);
        return s;
    }
    // Searches the top level of the IR only, so it finds globals, interface variables and
    // built-ins but not parameters or locals of a function. The first match wins, and null means
    // that no such variable is left after the passes. Several tests use that null as the expected
    // result, for example for a gl_Position that the shader never touches.
    ir_variable *variable(const char *name) const {
        for (exec_node *n = shader->ir->head(); !n->is_tail_sentinel(); n = n->next) {
            ir_variable *v = ir_instruction::from_link(n)->as_variable();
            if (v && strcmp(v->name, name) == 0) return v;
        }
        return nullptr;
    }
    // Finds a signature by function name and position. The index runs on across the signatures of
    // all functions of that name and is not restarted per function: index 0 gives the first
    // signature met, index 1 skips that one. It is counted down and tested before each step, so it
    // reaches zero exactly at the wanted signature and does not wrap before the return.
    ir_function_signature *signature(const char *name, unsigned index = 0) const {
        for (exec_node *n = shader->ir->head(); !n->is_tail_sentinel(); n = n->next) {
            ir_function *f = ir_instruction::from_link(n)->as_function();
            if (!f || strcmp(f->name, name) != 0) continue;
            for (exec_node *s = f->signatures.head(); !s->is_tail_sentinel(); s = s->next, --index)
                if (index == 0) return ir_instruction::from_link(s)->as_function_signature();
        }
        return nullptr;
    }
};

// The body of main as the conversion leaves it, before the optimisation passes run, with the
// info log; empty when the shader does not parse or convert.
struct unoptimized {
    // Both strings are filled by the constructor and stand alone afterwards, so a test can use
    // them without holding on to the IR they were printed from.
    std::string log, ir;
    // Goes around the compile driver: the fixture parses the text into a state, and the AST
    // conversion is called directly on it. That is why the temporaries and copies made by the
    // conversion can still be seen here, while the IR held by compiled has already been folded and
    // simplified.
    unoptimized(front_context &fx, int32_t stage, const char *text) {
        glsl_compile_state *st = nullptr;
        log = fx.parse(text, stage, &st);
        // The list is allocated from the parse state, and the conversion appends the shader's
        // top-level instructions to it. After a parse error it simply stays unused.
        exec_node_list *list = exec_node_list_alloc(st);
        // After a parse error there is no usable tree to convert, so ir stays empty. The helpers
        // check ir for content before they search or cut it, which turns such a shader into a test
        // failure with its text and log.
        if (!st->error) {
            ast_translation_unit_to_ir(list, st);
            for (exec_node *n = list->head(); !n->is_tail_sentinel(); n = n->next) {
                ir_function *f = ir_instruction::from_link(n)->as_function();
                if (!f || strcmp(f->name, "main") != 0) continue;
                // Takes the first signature of main. The test shaders define main once with a
                // body, so this is the one to print.
                ir_function_signature *sig = ir_instruction::from_link(f->signatures.head())->as_function_signature();
                FILE *out = tmpfile();
                // Prints the instruction list of the body and not the function around it, so the
                // text begins and ends with the parentheses of a list. expect_bodies depends on
                // this shape when it cuts off the first and last lines.
                ir_print_with_types(out, &sig->body, nullptr);
                rewind(out);
                for (int ch; (ch = fgetc(out)) != EOF;) ir += static_cast<char>(ch);
                fclose(out);
            }
        }
        // The log is read again because the conversion adds its own messages to the state after
        // the parse. For a shader that failed to parse, this is still the parser's log, and a null
        // log becomes an empty string.
        log = st->info_log ? st->info_log : "";
        pool_free(st->symbols);
    }
};

// One row of an expect_outcomes table. The message decides the kind of row: null means the shader
// must be accepted, and then present and absent apply; otherwise it must be rejected, and the two
// fragment lists are not looked at. The pointers and lists refer to data that lives until the end
// of the calling expression, so rows are written directly in the call.
struct staged_case {
    GLenum stage;
    const char *text, *message;  // message null: accepted, and converted completely
    // Fragments the accepted shader's IR (after the passes) holds and lacks.
    std::initializer_list<const char *> present = {}, absent = {};
};
// Each shader (head, then its text) is accepted and converted, or fails with the message and
// keeps no IR.
void expect_outcomes(glsl_compiler_context *ctx, std::initializer_list<staged_case> cases, const char *head = "") {
    // The cases are independent and the checks do not end the loop, so one run shows every row
    // that fails. A row tests one message only; where a shader must give two messages, the same
    // text appears in two rows.
    for (const staged_case &e : cases) {
        // The joined text needs a name because compiled takes a plain pointer to it, and the
        // failure messages below print it as well. The head lets a table share a version line and
        // declarations; it also shifts line numbers, which matters for rows that expect a
        // position.
        const std::string text = std::string(head) + e.text;
        compiled s(ctx, e.stage, text.c_str());
        if (!e.message) {
            EXPECT_TRUE(s.shader->compile_status) << text << "\n" << s.log();
            EXPECT_FALSE(s.shader->ir->is_empty()) << text;
            // A shader that was wrongly rejected has already been reported, and searching its IR
            // for fragments would only add misleading failures.
            if (!s.shader->compile_status) continue;
            const std::string ir = s.ir();
            // Fragments are compared with the printer's output as plain text, down to its double
            // spaces and the blanks before closing parentheses. A change in the printer's layout
            // therefore breaks these rows even when the IR itself is unchanged.
            for (const char *f : e.present) EXPECT_NE(ir.find(f), std::string::npos) << text << "\nwants " << f << "\n" << ir;
            for (const char *f : e.absent) EXPECT_EQ(ir.find(f), std::string::npos) << text << "\nlacks " << f << "\n" << ir;
            continue;
        }
        EXPECT_FALSE(s.shader->compile_status) << text;
        // A rejected shader must still have an instruction list, only an empty one. The list is
        // dereferenced here, so a null list would crash and not merely fail the check.
        EXPECT_TRUE(s.shader->ir->is_empty()) << text;
        // The message is searched as a part of the log, so a row may leave out the position and
        // the word error, or include them to pin them down. The wording is matched letter for
        // letter, so a message changed in the compiler has to be changed in the table too.
        EXPECT_NE(s.log().find(e.message), std::string::npos) << text << "\n" << s.log();
    }
}

// A number or flag a converted variable carries.
int64_t location_of(const ir_variable *v) { return v->location; }
// The meaning of length follows the type: the element count for an array, the member count for a
// structure. An array that is still unsized gives 0, which several tables expect together with
// max_access_of.
int64_t length_of(const ir_variable *v) { return v->type->length; }
// Only for arrays, since it reads through the element type. For float b[][2] sized to six
// vertices, length_of gives 6 and this gives 2.
int64_t inner_length_of(const ir_variable *v) { return v->type->element->length; }
// The highest element known to be accessed, not a count: u[3] on an unsized array gives 3. A
// run-time index into a sized array counts as reaching its last element, so w[i] on float w[5]
// gives 4.
int64_t max_access_of(const ir_variable *v) { return v->max_access; }
int64_t binding_of(const ir_variable *v) { return v->binding; }
int64_t mode_of(const ir_variable *v) { return v->mode(); }
int64_t interpolation_of(const ir_variable *v) { return v->interpolation(); }
int64_t dual_source_index_of(const ir_variable *v) { return v->dual_source_index(); }
// The offset is in bytes within the counter buffer; a counter takes four of them, as the table in
// AtomicCounterOffsets shows.
int64_t counter_offset_of(const ir_variable *v) { return v->counter_offset; }
int64_t is_invariant(const ir_variable *v) { return v->has_bit(ir_var_bits::invariant); }
int64_t has_explicit_binding(const ir_variable *v) { return v->has_bit(ir_var_bits::explicit_binding); }
int64_t has_initializer(const ir_variable *v) { return v->has_bit(ir_var_bits::has_initializer); }
// The first component of a constant's int value (INT64_MIN when the variable holds no constant).
int64_t constant_int_of(const ir_variable *v) { return v->constant_val ? v->constant_val->value.i[0] : INT64_MIN; }
// One expectation about one variable: its name, a reader for the property and the value. Keeping
// the reader as a function pointer lets a table mix locations, lengths, modes and flags, and a
// lambda without captures can be used for a property that has no reader above. Values are widened
// to int64_t so that enums, flags and signed numbers compare alike.
struct variable_value {
    const char *name;
    int64_t (*read)(const ir_variable *);
    int64_t expected;
};
// One row of an expect_variables table. The same variable may appear in several values to check
// more than one property. There is no message field, since each shader in such a table must be
// accepted.
struct variables_case {
    GLenum stage;
    const char *text;
    std::initializer_list<variable_value> values;
    std::initializer_list<const char *> present = {};  // fragments of the IR (after the passes)
};
// Each shader is accepted and converted completely; its variables carry the values and its IR
// holds the fragments.
void expect_variables(glsl_compiler_context *ctx, std::initializer_list<variables_case> cases) {
    for (const variables_case &e : cases) {
        compiled s(ctx, e.stage, e.text);
        EXPECT_TRUE(s.shader->compile_status) << e.text << "\n" << s.log();
        // Without a successful compile there are no variables to look up, so the loop goes on with
        // the next shader after the status failure was reported.
        if (!s.shader->compile_status) continue;
        EXPECT_FALSE(s.shader->ir->is_empty()) << e.text;
        const std::string ir = s.ir();
        for (const char *f : e.present) EXPECT_NE(ir.find(f), std::string::npos) << e.text << "\nwants " << f << "\n" << ir;
        for (const variable_value &v : e.values) {
            // The lookup covers top-level variables that survive the passes, so the shaders in
            // these tables use the variables they ask about or declare them in a way that keeps
            // them.
            const ir_variable *var = s.variable(v.name);
            // The null check does not end the function, so the values that follow are still
            // tested; the if below keeps the reader from being called with a null variable.
            EXPECT_NE(var, nullptr) << v.name << " in\n" << e.text << "\n" << ir;
            if (var) {
                EXPECT_EQ(v.read(var), v.expected) << v.name << " in\n" << e.text;
            }
        }
    }
}

TEST(GlslConversion, InitializerConversionByVersion) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    expect_outcomes(fx.ctx.get(), {
        {GL_VERTEX_SHADER, "void main() { float f = 1; }\n",
         "error: initializer of type int cannot be assigned to variable of type float"},
        {GL_VERTEX_SHADER, "#version 120\nuniform int i;\nvoid main() { float f = i; gl_Position = vec4(f); }\n", nullptr,
         {"(expression float i2f (var_ref i) )"}},
    });
}

// A variable's location is stored with an offset that depends on its kind, not as the number in
// the shader: location 2 of a vertex input is expected as 19, location 1 of a fragment output as
// 5. The geometry input a[] has no size of its own and takes 3 from the triangles layout declared
// before it, which is what makes a[2] valid.
TEST(GlslConversion, ExplicitLocationsAndGeometryInputSize) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    expect_variables(fx.ctx.get(), {
        {GL_VERTEX_SHADER, "#version 330\nlayout(location = 2) in vec4 v;\nvoid main() { gl_Position = v; }\n",
         {{"v", location_of, 19}}},
        {GL_FRAGMENT_SHADER, "#version 330\nuniform vec4 u;\nlayout(location = 1) out vec4 c;\nvoid main() { c = u.wzyx; }\n",
         {{"c", location_of, 5}}},
        {GL_GEOMETRY_SHADER,
         "#version 150\nlayout(triangles) in;\nlayout(points, max_vertices = 1) out;\n"
         "in vec4 a[];\nvoid main() { vec4 x = a[2]; }\n",
         {{"a", length_of, 3}}},
    });

    // The element count of the whole array must fit 32 bits.
    fx.flags()[EXT_ARB_arrays_of_arrays] = 1;
    // Both dimensions are acceptable by themselves, but 65536 times 65536 is 4294967296, one more
    // than the largest 32-bit count. A check of each dimension alone, or a product taken in 32
    // bits, which would wrap to 0, would let this declaration through.
    compiled big(fx.ctx.get(), GL_VERTEX_SHADER,
                 "#version 430\n#extension GL_ARB_arrays_of_arrays : enable\nvoid main() { float a[65536][65536]; }\n");
    EXPECT_FALSE(big.shader->compile_status);
    EXPECT_NE(big.log().find("error: array size too large"), std::string::npos) << big.log();
}

// GLSL ES 1.00 has no gl_FragDepth and gives float no default precision in fragment shaders, so
// the first shader fails on the name and the last on the declaration. The middle one shows that a
// precision statement is enough. The desktop part repeats the first text and expects it to
// compile.
TEST(GlslConversion, FragDepthByProfile) {
    front_context es(API_OPENGLES2, 100, 20);
    expect_outcomes(es.ctx.get(), {
        {GL_FRAGMENT_SHADER, "void main() { gl_FragDepth = 0.5; }\n", "error: `gl_FragDepth' undeclared"},
        // A float declaration needs a default precision in scope.
        {GL_FRAGMENT_SHADER, "precision mediump float;\nvoid main() { float x = 0.5; gl_FragColor = vec4(x); }\n", nullptr},
        {GL_FRAGMENT_SHADER, "void main() { float x = 0.5; }\n", "error: no precision specified this scope for type `float'"},
    });

    front_context desktop(API_OPENGL_COMPAT, 450, 45);
    compiled dfs(desktop.ctx.get(), GL_FRAGMENT_SHADER, "void main() { gl_FragDepth = 0.5; }\n");
    ASSERT_TRUE(dfs.shader->compile_status) << dfs.log();
    // The passes keep gl_FragDepth because the shader writes it; an unused built-in would not be a
    // fair test of the declaration.
    EXPECT_NE(dfs.variable("gl_FragDepth"), nullptr);
}

TEST(GlslConversion, VectorConstructors) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    // Constant arguments fold, so the value can initialize a const variable.
    compiled k(fx.ctx.get(), GL_VERTEX_SHADER,
               "#version 130\nconst ivec3 c = ivec3(1.5, true, 7u);\nvoid main() { gl_Position = vec4(c, 2); }\n");
    // These three checks end the test on failure because the lines after them follow the pointers
    // they test. A null constant_val would mean that the constructor was converted but not folded.
    ASSERT_TRUE(k.shader->compile_status) << k.log();
    ASSERT_NE(k.variable("c"), nullptr);
    ASSERT_NE(k.variable("c")->constant_val, nullptr);
    EXPECT_EQ(k.variable("c")->constant_val->value.i[0], 1);
    EXPECT_EQ(k.variable("c")->constant_val->value.i[1], 1);
    EXPECT_EQ(k.variable("c")->constant_val->value.i[2], 7);

    // The rows show both ends of the count rule. Two scalars cannot fill a vec3, and three scalars
    // for a vec2 leave the last argument wholly unused, which is an error too. In the accepted
    // shader p covers x and y, so its assignment must carry the xy mask.
    expect_outcomes(fx.ctx.get(), {
        // Variable arguments fill a temporary through write masks.
        {GL_VERTEX_SHADER, "#version 130\nin vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n", nullptr,
         {"(assign  (xy)"}},
        {GL_VERTEX_SHADER, "void main() { vec3 v = vec3(1.0, 2.0); }", "too few components to construct `vec3'"},
        {GL_VERTEX_SHADER, "void main() { vec2 v = vec2(1.0, 2.0, 3.0); }", "too many parameters to `vec2' constructor"},
    });
}

// Covers the two ways to build a matrix from scalars and vectors, then indexing and the array
// length in one expression. Indices known at compile time are checked against the type: a mat2 has
// columns 0 and 1 and a vec2 has components 0 and 1, so index 2 is out of range for both.
TEST(GlslConversion, MatricesIndexingAndLength) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    compiled k(fx.ctx.get(), GL_VERTEX_SHADER,
               "#version 130\nconst mat2 d = mat2(3.0);\nconst mat2 f = mat2(1, 2, vec2(3, 4));\n"
               "void main() { }\n");
    ASSERT_TRUE(k.shader->compile_status) << k.log();
    // Values are listed column by column. One scalar goes on the diagonal, so mat2(3.0) is 3, 0,
    // 0, 3; separate arguments fill in order, so mat2(1, 2, vec2(3, 4)) is 1, 2, 3, 4, with the
    // ints converted to float.
    const float diagonal[4] = {3, 0, 0, 3}, filled[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(k.variable("d")->constant_val->value.f[i], diagonal[i]) << i;
        EXPECT_EQ(k.variable("f")->constant_val->value.f[i], filled[i]) << i;
    }

    // In the first shader w.length() is the constant 5 and p[2] with a constant index becomes a
    // swizzle of z. The expected fragment is the product of those two, which shows that neither
    // needed an array access at run time.
    expect_outcomes(fx.ctx.get(), {
        // Non-constant matrices, constant column and component indexing, the array length.
        {GL_VERTEX_SHADER,
         "#version 130\nin vec3 p;\nin float s;\nuniform float w[5];\n"
         "void main() { mat3 m = mat3(s); mat2x3 n = mat2x3(p, p.zyx);\n"
         "  gl_Position = vec4(m[1] + n[0], p[2] * float(w.length())); }\n",
         nullptr, {"(swiz z (var_ref p) )(constant float (5.000000))"}},
        {GL_VERTEX_SHADER, "#version 130\nvoid main() { mat2 m = mat2(1.0); vec2 c = m[2]; }", "matrix index must be < 2"},
        {GL_VERTEX_SHADER, "#version 130\nvoid main() { vec2 v = vec2(1.0); float c = v[2]; }", "vector index must be < 2"},
    });
}

// Follows a structure that contains another one: first its type as found on the uniform, then
// reads and writes through nested members, then the declarations and interfaces that must be
// refused.
TEST(GlslConversion, Structures) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    compiled ok(fx.ctx.get(), GL_VERTEX_SHADER,
                "#version 130\nstruct L { vec3 dir; float w[2]; };\nstruct M { L light; int n; };\n"
                "uniform M u;\nvoid main() { M m = u; m.light.w[1] = 2.0; gl_Position = vec4(m.light.dir, m.light.w[1]); }\n");
    ASSERT_TRUE(ok.shader->compile_status) << ok.log();
    ASSERT_NE(ok.variable("u"), nullptr) << ok.ir();
    const glsl_type_desc *m = ok.variable("u")->type;
    ASSERT_TRUE(m->is_struct());
    EXPECT_STREQ(m->name, "M");
    // Walks the types by member name, from M to light to w, and checks that the inner array kept
    // its size of 2.
    EXPECT_EQ(glsl_type_field_type(glsl_type_field_type(m, "light"), "w")->length, 2u);
    // m.light.w[1] must appear as an element access around two member accesses around the
    // variable, the order in which the source names them. The index stays a constant node.
    EXPECT_NE(ok.ir().find("(array_ref (record_ref (record_ref (var_ref m)  light)  w) (constant int (1)) )"), std::string::npos) << ok.ir();

    // The rows cover a member that does not exist, a structure name defined twice in one scope,
    // and a constant index below zero.
    expect_outcomes(fx.ctx.get(), {
        {GL_VERTEX_SHADER, "struct S { float a; };\nvoid main() { S s; s.b = 1.0; }", "cannot access field `b' of structure"},
        {GL_VERTEX_SHADER, "struct S { float a; };\nstruct S { int b; };\nvoid main() { }", "struct `S' previously defined"},
        {GL_VERTEX_SHADER, "#version 130\nvoid main() { float a[2]; a[-1] = 1.0; }", "error index must be >= 0"},
    });

    // Structures between stages: desktop outputs and fragment inputs take them, vertex
    // attributes and fragment outputs do not; ES forbids nested arrays and structures.
    const char *head = "struct S { vec4 a; float b[2]; };\n";
    // S holds an array, which is what triggers the ES limits further down, while desktop 3.30
    // passes it between stages. The fragment output of type S appears twice because that
    // declaration yields two messages and a row looks for one. A bool output is refused as well.
    expect_outcomes(fx.ctx.get(), {
        {GL_VERTEX_SHADER, "out S s[2];\nvoid main() { s[1].b[1] = 2.0; gl_Position = s[1].a; }\n", nullptr},
        {GL_FRAGMENT_SHADER, "in S s;\nout vec4 c;\nvoid main() { c = s.a * s.b[0]; }\n", nullptr},
        {GL_GEOMETRY_SHADER, "layout(points) in;\nlayout(points, max_vertices = 1) out;\nin S s[];\nout S o;\n"
                             "void main() { o = s[0]; EmitVertex(); }\n", nullptr},
        {GL_VERTEX_SHADER, "in S s;\nvoid main() { gl_Position = s.a; }\n", "vertex shader input / attribute cannot have type `S'"},
        {GL_VERTEX_SHADER, "in S s[2];\nvoid main() {}\n", "vertex shader input / attribute cannot have type array of `S'"},
        {GL_FRAGMENT_SHADER, "out S s;\nvoid main() {}\n", "fragment shader output cannot have struct or matrix type"},
        {GL_FRAGMENT_SHADER, "out S s;\nvoid main() {}\n", "fragment shader output cannot have type S"},
        {GL_VERTEX_SHADER, "out bool b;\nvoid main() {}\n", "vertex shader output cannot have type bool"},
    }, (std::string("#version 330\n") + head).c_str());
    // T has a single vec4 and no array inside, so ES 3.00 accepts it as a vertex output. S fails
    // alone because of its array member and fails as S s[2] because arrays of structures are
    // refused, with separate wording for vertex outputs and fragment inputs.
    front_context es(API_OPENGLES2, 300, 30);
    expect_outcomes(es.ctx.get(), {
        {GL_VERTEX_SHADER, "struct T { vec4 a; };\nout T t;\nvoid main() { t.a = vec4(1.0); gl_Position = t.a; }\n", nullptr},
        {GL_VERTEX_SHADER, "out S s;\nvoid main() {}\n", "vertex shader output cannot have a struct that contains an array or struct"},
        {GL_VERTEX_SHADER, "out S s[2];\nvoid main() {}\n", "vertex shader output cannot have an array of structs"},
        {GL_FRAGMENT_SHADER, "in S s[2];\nout vec4 c;\nvoid main() {}\n", "fragment shader input cannot have an array of structs"},
        {GL_FRAGMENT_SHADER, "in S s;\nout vec4 c;\nvoid main() {}\n", "fragement shader input cannot have a struct that contains an array or struct"},
    }, (std::string("#version 300 es\nprecision mediump float;\n") + head).c_str());
    // The output is written in main so that it is still there after the passes, and its type must
    // be the structure itself and not its members split into separate variables.
    compiled vs(fx.ctx.get(), GL_VERTEX_SHADER, (std::string("#version 330\n") + head + "out S s;\nvoid main() { s.a = vec4(1.0); }\n").c_str());
    ASSERT_NE(vs.variable("s"), nullptr) << vs.log();
    EXPECT_EQ(vs.variable("s")->mode(), ir_var_shader_out);
    EXPECT_STREQ(vs.variable("s")->type->name, "S");
}

// Runs a converted body with integer and bool values: assignments of whole variables, ifs,
// loops and breaks; a call appends the callee's first letter to the trace.
struct body_runner {
    // Maps a variable, by the address of its ir_variable, to the ir_constant it holds now. The
    // same table is given to evaluate_constant, which looks up the variables an expression reads.
    // Note the argument order of hash_table_insert as used here: table, value, key.
    hash_table *values = hash_table_create(16, hash_table_hash_pointer, hash_table_pointers_differ);
    // One letter per executed call, in order. Functions in the test shaders therefore need names
    // with different first letters.
    std::string trace;
    // A jump sets one of these, and run() then stops in each enclosing list until the nearest loop
    // clears the flag. At most one of them is set at a time, because nothing more is executed
    // after a jump.
    bool breaking = false, continuing = false;
    bool runaway = false;  // a loop ran into the iteration guard
    ~body_runner() { hash_table_destroy(values); }

    // Executes a list in order and calls itself for branches and loop bodies. It returns void
    // because the ASSERT macros need that; a failed ASSERT leaves only the current call, so the
    // callers carry on, but the test is already marked as failed. Instructions of other kinds,
    // such as declarations, are passed over without effect.
    void run(exec_node_list *list) {
        for (exec_node *n = list->head(); !n->is_tail_sentinel() && !breaking && !continuing; n = n->next) {
            ir_instruction *ir = ir_instruction::from_link(n);
            if (ir_assignment *a = ir->as_assignment()) {
                // An assignment may carry a condition of its own; a null one means it is
                // unconditional. When the condition is false the variable keeps its old value and
                // execution goes on with the next instruction.
                if (a->condition) {
                    ir_constant *taken = a->condition->evaluate_constant(values);
                    ASSERT_NE(taken, nullptr);
                    if (!taken->value.b[0]) continue;
                }
                // The new value is computed before the old one is removed from the table: an
                // assignment such as i = i + 1 still has to read the old i. A null result means
                // that the expression uses something without a known value, which this runner
                // cannot handle.
                ir_constant *k = a->rhs->evaluate_constant(values);
                ASSERT_NE(k, nullptr);
                // Only assignments that replace a whole variable are supported, since the table
                // stores one constant per variable. A write to a single vector component would
                // need a merge and ends the run as a test failure.
                ASSERT_NE(a->whole_variable_written(), nullptr);
                // The old entry goes first so that the table holds one value per variable; on the
                // first assignment there is none to remove.
                hash_table_remove(values, a->whole_variable_written());
                hash_table_insert(values, k, a->whole_variable_written());
            } else if (ir_if *i = ir->as_if()) {
                ir_constant *k = i->condition->evaluate_constant(values);
                ASSERT_NE(k, nullptr);
                // Only the chosen branch runs. A break or continue inside it sets a flag that the
                // loop over the current list tests before its next step, so the instructions after
                // the if are skipped as well.
                run(k->value.b[0] ? &i->then_list : &i->else_list);
            } else if (ir_loop *l = ir->as_loop()) {
                // An IR loop carries no condition that this code reads: it ends through a break in
                // its body. The guard keeps a loop that fails to end from hanging the test. It
                // counts passes, and a break in pass number 100 is flagged too, so shaders run
                // here must leave a loop within 99 passes.
                int guard = 0;
                for (; !breaking && guard < 100; guard++) {
                    run(&l->body);
                    // A continue ends only the current pass, so the flag is cleared before the
                    // body starts again. If it stayed set, run() would return at once on each
                    // further pass and the loop would end up at the guard.
                    continuing = false;
                }
                // Joined with |= so that a well-behaved loop that runs later does not erase the
                // mark left by an earlier or inner one.
                runaway |= guard == 100;
                // The break has been used up by this loop; the enclosing list and any outer loop
                // must go on normally.
                breaking = false;
            } else if (ir_loop_jump *j = ir->as_loop_jump()) {
                (j->is_break() ? breaking : continuing) = true;
            } else if (ir_call *c = ir->as_call()) {
                // The callee is not entered, so it may be a mere prototype. Return values and out
                // parameters are not produced either, which is why the traced shaders call
                // functions without arguments that return void.
                trace += c->callee_name()[0];
            }
        }
    }
};

// The calls the shader's function makes when its first parameter (an int) holds the value.
std::string trace_of(const compiled &s, const char *function, int32_t argument) {
    // Looks the function up in the IR after the passes and runs its body directly, without going
    // through main. The first signature of that name is taken, and it must have at least one
    // parameter, since the head of its parameter list is read below.
    ir_function_signature *sig = s.signature(function);
    if (!sig) {
        // The function returns a string, so ASSERT cannot be used here. The failure is recorded by
        // hand, with the IR for diagnosis, and an empty trace is returned.
        ADD_FAILURE() << "no function " << function << "\n" << s.ir();
        return "";
    }
    body_runner r;
    // The parameter gets its value under the address of its own ir_variable, the key under which
    // the expressions of the body look it up. No other variable has a value at the start, so the
    // body must assign its locals before it reads them.
    hash_table_insert(r.values, ir_constant::from_int(s.shader, argument),
                      ir_instruction::from_link(sig->parameters.head())->as_variable());
    r.run(&sig->body);
    // A trace cut short by the guard would compare in a confusing way, so the runaway loop is
    // reported by itself together with the IR.
    EXPECT_FALSE(r.runaway) << s.ir();
    return r.trace;
}

// The default label stands before case 1. For n = 1 control enters at case 1 and calls only a; for
// 0 and 7 it enters at default, calls d and falls through into case 1, which gives da. A
// conversion that treated default as the last label would produce a different trace.
TEST(GlslConversion, SwitchFallsThroughFromDefault) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    compiled vs(fx.ctx.get(), GL_VERTEX_SHADER,
                "#version 130\nvoid a();\nvoid d();\n"
                "void run(int n) { switch (n) { default: d(); case 1: a(); } }\n"
                "void main() { run(1); }\n");
    ASSERT_TRUE(vs.shader->compile_status) << vs.log();
    for (int value : {1, 0, 7}) EXPECT_EQ(trace_of(vs, "run", value), value == 1 ? "a" : "da") << "n = " << value;

    // A switch needs a scalar integer, so a float test must be refused by message and not
    // converted to int.
    compiled bad(fx.ctx.get(), GL_VERTEX_SHADER,
                 "#version 130\nvoid main() { float x = 1.0; switch (x) { case 1: break; } }\n");
    EXPECT_FALSE(bad.shader->compile_status);
    EXPECT_NE(bad.log().find("error: switch-statement expression must be scalar integer"), std::string::npos)
        << bad.log();
}

// Three outcomes of overload resolution for a call whose argument has no exact match: one best
// candidate, a tie that is reported as no match, and a name that is not known at all.
TEST(GlslConversion, OverloadsAndCandidateListing) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    compiled pick(fx.ctx.get(), GL_VERTEX_SHADER,
                  "#version 400\nfloat f(float x) { return x; }\ndouble f(double x) { return x; }\n"
                  "uniform int i;\nvoid main() { float r = f(i); gl_Position = vec4(r); }\n");
    ASSERT_TRUE(pick.shader->compile_status) << pick.log();
    ir_function_signature *main_sig = pick.signature("main");
    ASSERT_NE(main_sig, nullptr);
    ir_call *call = nullptr;
    // Keeps the last call found directly in the body of main. The shader makes just one, and calls
    // inside branches or loops would not be seen.
    for (exec_node *n = main_sig->body.head(); !n->is_tail_sentinel(); n = n->next)
        if (ir_instruction::from_link(n)->as_call()) call = ir_instruction::from_link(n)->as_call();
    ASSERT_NE(call, nullptr) << pick.ir();
    // Compares the addresses of the signatures, so it proves which overload was chosen. An int
    // converts to both float and double in 4.00, and the conversion to float is the better one;
    // f(float) is defined first, hence index 0. The i2f in the IR shows that the argument was
    // converted.
    EXPECT_EQ(call->callee, pick.signature("f", 0));
    EXPECT_NE(pick.ir().find("i2f"), std::string::npos);

    // The int 1 converts to float and to uint in 4.00 and neither conversion ranks above the
    // other, so there is no best match. The message must name the argument type, and the next
    // checks look for both overloads in the list of candidates.
    compiled none(fx.ctx.get(), GL_VERTEX_SHADER,
                  "#version 400\nfloat f(float x) { return x; }\nfloat f(uint x) { return 1.0; }\n"
                  "void main() { float r = f(1); }\n");
    EXPECT_FALSE(none.shader->compile_status);
    EXPECT_NE(none.log().find("error: no matching function for call to `f(int)'; candidates are:\n"),
              std::string::npos)
        << none.log();
    EXPECT_NE(none.log().find("error:    float f(float)\n"), std::string::npos) << none.log();
    EXPECT_NE(none.log().find("error:    float f(uint)\n"), std::string::npos) << none.log();

    // With no function of that name at all the wording differs and there are no candidates to
    // list.
    compiled missing(fx.ctx.get(), GL_VERTEX_SHADER, "#version 400\nvoid main() { g(1); }\n");
    EXPECT_FALSE(missing.shader->compile_status);
    EXPECT_NE(missing.log().find("error: no function with name 'g'"), std::string::npos) << missing.log();
}

// Checks how a block appears in the IR in its two forms, how its size and built-in members are
// settled, and which declarations are refused. The vertex shader vs is used again further down as
// the example of a shader that does write gl_Position.
TEST(GlslConversion, InterfaceBlocks) {
    front_context fc(API_OPENGL_CORE, 450, 45);
    glsl_compiler_context *ctx = fc.ctx.get();
    // A named output block: the instance carries the block type; members are reached through it.
    compiled vs(ctx, GL_VERTEX_SHADER,
                "#version 330\nout Data { vec4 c; flat int k; } d;\nvoid main() { d.c = vec4(1.0); d.k = 2; gl_Position = d.c; }\n");
    ASSERT_TRUE(vs.shader->compile_status) << vs.log();
    ir_variable *d = vs.variable("d");
    ASSERT_NE(d, nullptr);
    // iface_type ties the variable to its block. The tests read the block's name, packing and
    // member layouts from it, and for a variable outside of a block the reader in
    // BlockLayoutGroups expects it to be null.
    ASSERT_NE(d->iface_type, nullptr);
    EXPECT_EQ(std::string(d->iface_type->name), "Data");
    EXPECT_EQ(d->mode(), ir_var_shader_out);
    // Access to a member is a record access on the instance variable d, so no separate variable
    // for c should be needed.
    EXPECT_NE(vs.ir().find("(record_ref (var_ref d)  c)"), std::string::npos) << vs.ir();
    // Without an instance name the members are variables of their own.
    compiled fs(ctx, GL_FRAGMENT_SHADER,
                "#version 330\nin Data { vec4 c; };\nout vec4 o;\nuniform U { mat4 m; float s; };\n"
                "void main() { o = m * c * s; }\n");
    // Block U has no instance name, so m and s are found as variables of their own. They keep the
    // uniform mode and carry the read-only flag. Since m is member 0 and s is member 1, the
    // location of s is 1.
    ASSERT_TRUE(fs.shader->compile_status) << fs.log();
    ASSERT_NE(fs.variable("c"), nullptr);
    EXPECT_EQ(fs.variable("s")->mode(), ir_var_uniform);
    EXPECT_TRUE(fs.variable("s")->has_bit(ir_var_bits::read_only));
    EXPECT_EQ(fs.variable("s")->location, 1);  // the member's number in the block
    // A block that the tessellation evaluation stage declares unsized gets gl_MaxPatchVertices elements.
    compiled tes(ctx, GL_TESS_EVALUATION_SHADER,
                 "#version 400\nlayout(triangles) in;\nin V { vec4 p; } v[];\nvoid main() { gl_Position = v[0].p; }\n");
    ASSERT_TRUE(tes.shader->compile_status) << tes.log();
    // The array v[] takes its length from the patch size limit of the context, which is 32 here,
    // and not from the highest element used, which is 0.
    EXPECT_EQ(tes.variable("v")->type->length, 32u);
    // An untouched built-in per-vertex block is taken away; a used one stays.
    compiled plain(ctx, GL_VERTEX_SHADER, "#version 330\nvoid main() { }\n");
    EXPECT_EQ(plain.variable("gl_Position"), nullptr);
    // Refers back to the first shader, which writes gl_Position; together with the line above it
    // shows that removal depends on use and not on the stage.
    EXPECT_NE(vs.variable("gl_Position"), nullptr);

    // The rows group the rules for arrays of blocks, for names and for gl_PerVertex. Redeclaring
    // gl_PerVertex hides the built-in members it leaves out, so gl_PointSize becomes undeclared;
    // it may not add new members, and as a geometry input it must keep the form gl_in[]. Block
    // names are kept apart by interface, so uniform B and in B can live together while two uniform
    // blocks named U collide.
    expect_outcomes(ctx, {
        {GL_VERTEX_SHADER, "#version 330\nvoid main() { }\nuniform U { float a; } u[];\n",
         "unsized uniform block arrays not allowed in vertex shader"},
        {GL_VERTEX_SHADER, "#version 330\nuniform U { float a; };\nuniform U { float b; };\nvoid main() { }\n",
         "interface block `U' with type `uniform' already taken in the current scope"},
        {GL_TESS_EVALUATION_SHADER, "#version 400\nlayout(triangles) in;\nin V { vec4 p; } v;\nvoid main() { }\n",
         "per-vertex tessellation shader inputs must be arrays"},
        {GL_GEOMETRY_SHADER, "#version 400\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\nin V { vec4 p; } v;\nvoid main() { }\n",
         "geometry shader inputs must be arrays"},
        {GL_VERTEX_SHADER, "#version 330\nout gl_PerVertex { vec4 gl_Position; };\nvoid main() { gl_PointSize = 1.0; }\n",
         "`gl_PointSize' undeclared"},
        {GL_GEOMETRY_SHADER,
         "#version 400\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\nin gl_PerVertex { vec4 gl_Position; } gl_in;\nvoid main() { }\n",
         "gl_PerVertex input must be redeclared as gl_in[]"},
        {GL_VERTEX_SHADER, "#version 330\nout gl_PerVertex { vec4 foo; };\nvoid main() { }\n",
         "redeclaration of gl_PerVertex must be a subset of the built-in members of gl_PerVertex"},
        {GL_VERTEX_SHADER, "#version 330\nuniform gl_X { float a; };\nvoid main() { }\n",
         "identifier `gl_X' uses reserved `gl_' prefix"},
        // A uniform block and an input block may share a block name.
        {GL_FRAGMENT_SHADER, "#version 330\nuniform B { float a; };\nin B { float b; };\nout vec4 o;\nvoid main() { o = vec4(a + b); }\n",
         nullptr},
    });
}

// A structure constructor takes one argument per member and an array constructor one per element.
// Unlike vector constructors they do not take an argument apart: L(1.0, 1.0) fails on its vec3
// member and float[1](vec2(1.0)) fails on its element, though enough components are there.
TEST(GlslConversion, StructureAndArrayConstructors) {
    front_context fc(API_OPENGL_CORE, 450, 45);
    glsl_compiler_context *ctx = fc.ctx.get();
    compiled ok(ctx, GL_VERTEX_SHADER,
                "#version 450\nstruct L { vec3 d; float k; };\nconst L key = L(vec3(0.0, -1.0, 0.0), 1);\n"
                "uniform float u;\nconst float a[3] = float[3](1.0, 2.0, 3.0);\n"
                "void main() { L v = L(vec3(u), u); float b[] = float[](u, 2); gl_Position = vec4(key.k + a[2] + v.k + b[1]); }\n");
    ASSERT_TRUE(ok.shader->compile_status) << ok.log();
    ir_variable *key = ok.variable("key");
    ASSERT_NE(key, nullptr);
    ASSERT_NE(key->constant_val, nullptr);  // folded, the int converted to float
    // The non-constant ones fill a temporary member by member and element by element.
    EXPECT_NE(ok.ir().find("(assign  (x) (record_ref (var_ref compiler_temp"), std::string::npos) << ok.ir();
    // key.k + a[2] + b[1] folds to 1 + 3 + 2 once the passes have run (b's element converted from int).
    EXPECT_NE(ok.ir().find("(constant float (6.000000))"), std::string::npos) << ok.ir();
    // The table runs through both count errors for structures, then the mismatch of a member, then
    // the same two kinds of error for arrays. The mismatch message names the member as L.d.
    expect_outcomes(ctx, {
        {GL_VERTEX_SHADER, "struct L { vec3 d; float k; };\nvoid main() { L v = L(vec3(1.0)); }\n", "insufficient parameters to constructor for `L'"},
        {GL_VERTEX_SHADER, "struct L { vec3 d; float k; };\nvoid main() { L v = L(vec3(1.0), 1.0, 2.0); }\n", "too many parameters in constructor for `L'"},
        {GL_VERTEX_SHADER, "struct L { vec3 d; float k; };\nvoid main() { L v = L(1.0, 1.0); }\n",
         "parameter type mismatch in constructor for `L.d' (float vs vec3)"},
        {GL_VERTEX_SHADER, "void main() { float a[2] = float[2](1.0); }\n", "array constructor must have exactly 2 parameters"},
        {GL_VERTEX_SHADER, "void main() { float a[1] = float[1](vec2(1.0)); }\n", "type error in array constructor: expected: float, found vec2"},
    }, "#version 450\n");
}

// An index that is known only at run time cannot become a write mask or a swizzle. Writing a[i]
// turns into an assignment of the whole vector made with vector_insert, and reading it uses
// vector_extract. A matrix column stays an array access with the index variable. The read-only
// check must still reach the uniform behind u[i].
TEST(GlslConversion, RunTimeIndicesOfVectorsAndMatrices) {
    front_context fc(API_OPENGL_CORE, 450, 45);
    expect_outcomes(fc.ctx.get(), {
        {GL_VERTEX_SHADER,
         "#version 330\nuniform int i; uniform mat4 m;\n"
         "void main() { vec4 a = vec4(1.0); a[i] = 2.0; a[i] += 1.0; gl_Position = m[i] * a[i]; }\n",
         nullptr, {"vector_insert", "vector_extract", "(array_ref (var_ref m) (var_ref i) )"}},
        {GL_VERTEX_SHADER, "#version 330\nuniform int i; uniform vec4 u;\nvoid main() { u[i] = 1.0; }\n",
         "assignment to read-only variable 'u'"},
    });
}

// The compute built-ins become system values, and the numbers 14 to 18 are the locations expected
// for them. The shader reads each one, since an unused built-in could be removed and then not be
// found. gl_WorkGroupSize is treated differently: it is a constant and vanishes into the folded
// sum.
TEST(GlslConversion, ComputeSystemValuesAndWorkGroupSize) {
    front_context fc(API_OPENGL_CORE, 450, 45);
    expect_variables(fc.ctx.get(), {
        // gl_WorkGroupSize is the constant (64, 1, 1): x + y folds to 65.
        {GL_COMPUTE_SHADER,
         "#version 430\nlayout(local_size_x = 64) in;\n"
         "layout(std140, binding = 0) buffer Data { float values[]; };\n"
         "void main() { uint i = gl_GlobalInvocationID.x + gl_LocalInvocationID.y + gl_WorkGroupID.z + gl_NumWorkGroups.x;\n"
         "  values[i] = float(gl_WorkGroupSize.x + gl_WorkGroupSize.y + gl_LocalInvocationIndex); }\n",
         {{"gl_LocalInvocationID", mode_of, ir_var_system_value}, {"gl_LocalInvocationID", location_of, 14},
          {"gl_WorkGroupID", mode_of, ir_var_system_value}, {"gl_WorkGroupID", location_of, 15},
          {"gl_NumWorkGroups", mode_of, ir_var_system_value}, {"gl_NumWorkGroups", location_of, 16},
          {"gl_GlobalInvocationID", mode_of, ir_var_system_value}, {"gl_GlobalInvocationID", location_of, 17},
          {"gl_LocalInvocationIndex", mode_of, ir_var_system_value}, {"gl_LocalInvocationIndex", location_of, 18}},
         {"(constant uint (65))"}},
    });

    // Without a local_size layout before it there is no value that gl_WorkGroupSize could have, so
    // the name must not exist yet.
    compiled undeclared(fc.ctx.get(), GL_COMPUTE_SHADER,
                        "#version 430\nvoid main() { uvec3 s = gl_WorkGroupSize; }\n");
    EXPECT_FALSE(undeclared.shader->compile_status);
    EXPECT_NE(undeclared.log().find("`gl_WorkGroupSize' undeclared"), std::string::npos) << undeclared.log();
}

// Several layout groups before a block or a default layout declaration (4.20, or
// GL_ARB_shading_language_420pack): all of them apply, a later group's values over an earlier
// one's; without the 4.20 rules a second group is an error, as on variables.
TEST(GlslConversion, BlockLayoutGroups) {
    // Four accepted texts, three refused ones and two shaders with default layouts. The packing of
    // a block sits on its interface type and not on the variable, so the test brings its own
    // reader.
    front_context fc(API_OPENGL_CORE, 450, 45);
    // The lambda captures nothing, so it converts to the plain function pointer that a
    // variable_value holds. The value -1 stands for a variable outside of a block and cannot be
    // mistaken for a packing mode.
    int64_t (*packing_of)(const ir_variable *) = [](const ir_variable *v) -> int64_t {
        return v->iface_type != nullptr ? v->iface_type->block_packing : -1;
    };
    // The common end of the fragment shaders. It reads k so that the block member is still present
    // after the passes, where the table looks it up.
    const char *main_c = "out vec4 o;\nvoid main() { o = k; }\n";
    // The texts are named strings because the table keeps plain pointers to them. The first pair
    // joins a packing and a binding, which must both apply. The next two name two packings in
    // either order, and the last names two bindings, so the later group can be seen to win in
    // each.
    const std::string std140_binding = std::string("#version 420\nlayout(std140) layout(binding = 2) uniform B { vec4 k; };\n") + main_c;
    const std::string shared_then_std140 = std::string("#version 420\nlayout(shared) layout(std140) uniform B { vec4 k; };\n") + main_c;
    const std::string std140_then_shared = std::string("#version 420\nlayout(std140) layout(shared) uniform B { vec4 k; };\n") + main_c;
    const std::string two_bindings = std::string("#version 420\nlayout(binding = 1) layout(binding = 3) uniform B { vec4 k; };\n") + main_c;
    expect_variables(fc.ctx.get(), {
        {GL_FRAGMENT_SHADER, std140_binding.c_str(), {{"k", binding_of, 2}, {"k", packing_of, GLSL_PACKING_STD140}}},
        {GL_FRAGMENT_SHADER, shared_then_std140.c_str(), {{"k", packing_of, GLSL_PACKING_STD140}}},
        {GL_FRAGMENT_SHADER, std140_then_shared.c_str(), {{"k", packing_of, GLSL_PACKING_SHARED}}},
        {GL_FRAGMENT_SHADER, two_bindings.c_str(), {{"k", binding_of, 3}}},
    });
    // In 3.30 a second group is an error for a block and for a geometry input layout. The middle
    // row is a 4.20 shader: there a location given twice over the groups of a block is still
    // refused, with different wording from the rule for a second group.
    expect_outcomes(fc.ctx.get(), {
        {GL_FRAGMENT_SHADER, "#version 330\nlayout(std140) layout(shared) uniform B { vec4 k; };\nout vec4 o;\nvoid main() { o = k; }\n",
         "error: duplicate layout(...) qualifiers"},
        {GL_FRAGMENT_SHADER, "#version 420\nlayout(location = 1) layout(location = 2) uniform B { vec4 k; };\nout vec4 o;\nvoid main() { o = k; }\n",
         "error: duplicate layout qualifiers used"},
        {GL_GEOMETRY_SHADER, "#version 330\nlayout(triangles) layout(invocations = 2) in;\nlayout(points, max_vertices = 1) out;\nvoid main() { }\n",
         "error: duplicate layout(...) qualifiers"},
    });
    // The default layouts take several groups too: a stage's input layout and the defaults of
    // later uniform blocks.
    compiled gs(fc.ctx.get(), GL_GEOMETRY_SHADER,
                "#version 420\nlayout(triangles) layout(invocations = 2) in;\nlayout(points) layout(max_vertices = 4) out;\n"
                "void main() { }\n");
    ASSERT_TRUE(gs.shader->compile_status) << gs.log();
    // Default layouts of a stage are stored on the shader and not on a variable. Each of these
    // values comes from a different group, so a group that replaced the earlier one entirely would
    // lose the input type or the invocation count.
    EXPECT_EQ(gs.shader->layout.gs_input_type, uint32_t(GL_TRIANGLES));
    EXPECT_EQ(gs.shader->layout.gs_invocations, 2u);
    EXPECT_EQ(gs.shader->layout.gs_vertices_out, 4u);
    compiled fs(fc.ctx.get(), GL_FRAGMENT_SHADER,
                "#version 420\nlayout(shared) layout(row_major) uniform;\nuniform B { mat4 m; };\nout vec4 o;\nvoid main() { o = m[0]; }\n");
    ASSERT_TRUE(fs.shader->compile_status) << fs.log();
    // The statement without a block sets defaults for uniform blocks declared after it. B names no
    // layout itself, so both its packing and the row-major order of its matrix member must have
    // come from the two groups of that statement.
    const ir_variable *m = fs.variable("m");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->iface_type, nullptr);
    EXPECT_EQ(m->iface_type->block_packing, uint32_t(GLSL_PACKING_SHARED));
    EXPECT_EQ(m->iface_type->members[0].matrix_layout, uint32_t(GLSL_MATRIX_LAYOUT_ROW_MAJOR));
}

// A binding counts for the whole array: the first number plus the element count must stay within
// the limit. Each error names the limit, so the test sets its own small ones and does not depend
// on the defaults of the context.
TEST(GlslConversion, BindingValidation) {
    front_context fc(API_OPENGL_CORE, 450, 45);
    glsl_compiler_context *ctx = fc.ctx.get();
    // The limits have to be in place before the first compile below. They belong to this test's
    // own context, so other tests are not affected.
    ctx->limits.max_combined_texture_image_units = 16;
    ctx->limits.max_uniform_buffer_bindings = 4;
    ctx->limits.max_shader_storage_buffer_bindings = 2;
    ctx->limits.max_atomic_buffer_bindings = 1;
    ctx->limits.max_image_units = 8;
    // The highest bindings that still fit: four samplers from 12 take 12 to 15 out of 16, and
    // block binding 3 is the last of 4. The binding of a block without an instance name is found
    // on its member k.
    expect_variables(ctx, {
        {GL_FRAGMENT_SHADER,
         "#version 450\nlayout(binding = 12) uniform sampler2D s[4];\nout vec4 c;\n"
         "layout(binding = 3, std140) uniform B { vec4 k; };\nvoid main() { c = texture(s[1], k.xy); }\n",
         {{"s", has_explicit_binding, 1}, {"s", binding_of, 12}, {"k", binding_of, 3}}},
    });

    // Each row goes just over its limit: samplers 15 to 18 of 16, blocks 3 and 4 of 4, storage
    // block 2 of 2, counter buffer 1 of 1, images 6 to 8 of 8. The image message names the last
    // binding, 8, and not the first. The final row puts a binding on a plain vec4, which cannot
    // have one.
    expect_outcomes(ctx, {
        {GL_FRAGMENT_SHADER, "layout(binding = 15) uniform sampler2D s[4];\nvoid main() {}\n",
         "layout(binding = 15) for 4 samplers exceeds the maximum number of texture image units (16)"},
        {GL_FRAGMENT_SHADER, "layout(binding = 3, std140) uniform B { vec4 k; } b[2];\nvoid main() {}\n",
         "layout(binding = 3) for 2 UBOs exceeds the maximum number of UBO binding points (4)"},
        {GL_FRAGMENT_SHADER, "layout(binding = 2, std140) buffer S { vec4 k; };\nvoid main() {}\n",
         "layout(binding = 2) for 1 SSBOs exceeds the maximum number of SSBO binding points (2)"},
        {GL_FRAGMENT_SHADER, "layout(binding = 1, offset = 0) uniform atomic_uint a;\nvoid main() {}\n",
         "layout(binding = 1) exceeds the  maximum number of atomic counter buffer bindings(1)"},
        {GL_FRAGMENT_SHADER, "layout(binding = 6, r32f) uniform image2D i[3];\nvoid main() {}\n", "Image binding 8 exceeds the  maximum number of image units (8)"},
        {GL_FRAGMENT_SHADER, "layout(binding = 0) uniform vec4 u;\nvoid main() {}\n",
         "the \"binding\" qualifier only applies to uniform blocks, opaque variables, or arrays thereof"},
    }, "#version 450\n");
}

// The conflict is about writes found anywhere in the shader, so it has no single place in the
// source and is reported at position 0:0(0). A write to one component, as in c.x = 1.0, counts as
// a write of the output, while reading c does not.
TEST(GlslConversion, FragmentOutputConflicts) {
    front_context fc(API_OPENGL_COMPAT, 450, 45);
    expect_outcomes(fc.ctx.get(), {
        {GL_FRAGMENT_SHADER, "#version 130\nvoid main() { gl_FragColor = vec4(1.0); gl_FragData[0] = vec4(0.0); }\n",
         "0:0(0): error: fragment shader writes to both `gl_FragColor' and `gl_FragData'"},
        {GL_FRAGMENT_SHADER, "#version 130\nout vec4 c;\nvoid main() { gl_FragColor = vec4(1.0); c.x = 1.0; }\n",
         "fragment shader writes to both `gl_FragColor' and `c'"},
        {GL_FRAGMENT_SHADER, "#version 130\nout vec4 c;\nvoid main() { gl_FragData[1] = vec4(1.0); c = vec4(0.0); }\n",
         "fragment shader writes to both `gl_FragData' and `c'"},
        // Declaring an output without writing it is no conflict.
        {GL_FRAGMENT_SHADER, "#version 130\nout vec4 c;\nvoid main() { gl_FragColor = vec4(c.x); }\n", nullptr},
    });
}

// Statements that add a qualifier to a variable that already exists. precise may be applied to a
// local, while invariant belongs to the interface between stages and to global scope. Both must
// come before the first use of the variable, because code converted earlier would not know the
// qualifier.
TEST(GlslConversion, InvariantAndPreciseStatements) {
    front_context fc(API_OPENGL_COMPAT, 450, 45);
    // The flag is read from the variables themselves: o is declared by the shader and gl_Position
    // is built in, and both must accept the statement.
    expect_variables(fc.ctx.get(), {
        {GL_VERTEX_SHADER,
         "#version 400\nout vec4 o;\ninvariant o;\ninvariant gl_Position;\n"
         "void main() { float p; precise p; p = 1.0; o = vec4(p); gl_Position = o; }\n",
         {{"o", is_invariant, 1}, {"gl_Position", is_invariant, 1}}},
    });
    // The rows pair up: an unknown name, a variable of the wrong kind or scope, and a use before
    // the statement, for invariant and for precise. In the precise case g exists but belongs to
    // the outer scope, which is refused just like a late redeclaration.
    expect_outcomes(fc.ctx.get(), {
        {GL_VERTEX_SHADER, "#version 400\ninvariant nothing;\nvoid main() {}\n",
         "undeclared variable `nothing' cannot be marked invariant"},
        {GL_VERTEX_SHADER, "#version 400\nuniform vec4 u;\ninvariant u;\nvoid main() {}\n",
         "`u' cannot be marked invariant; interfaces between shader stages only."},
        {GL_VERTEX_SHADER, "#version 400\nout vec4 o;\nvoid f() { o = vec4(1.0); }\ninvariant o;\nvoid main() {}\n",
         "variable `o' may not be redeclared `invariant' after being used"},
        {GL_VERTEX_SHADER, "#version 400\nout vec4 o;\nvoid main() { invariant o; }\n",
         "all uses of `invariant' keyword must be at global scope"},
        {GL_VERTEX_SHADER, "#version 400\nvoid main() { precise q; }\n", "undeclared variable `q' cannot be marked precise"},
        {GL_VERTEX_SHADER, "#version 400\nfloat g;\nvoid main() { precise g; }\n",
         "variable `g' from an outer scope may not be redeclared `precise' in this scope"},
        {GL_VERTEX_SHADER, "#version 400\nvoid main() { float p = 1.0; float q = p; precise p; }\n",
         "variable `p' may not be redeclared `precise' after being used"},
        {GL_FRAGMENT_SHADER, "#version 400\ninvariant uniform float k;\nvoid main() {}\n",
         "`k' cannot be marked invariant; interfaces between shader stages only"},
    });
}

// A table of qualifiers in places where they do not belong, mixed with a few accepted shaders that
// mark the border of a rule. The first two rows hold the same text, because a flat vertex input
// breaks two rules and gives two messages.
TEST(GlslConversion, QualifierRules) {
    front_context fc(API_OPENGL_COMPAT, 450, 45);
    // The context must offer the extension, or the #extension line of the depth layout row would
    // be the thing that fails.
    fc.flags()[EXT_ARB_conservative_depth] = 1;
    // Several rows differ from an accepted one by a single word: in int i needs flat, uniform
    // image2D i needs writeonly or a format. Rows with 1.20 shaders show the older wording for out
    // and for integer varyings. The location rows depend on the version as well: a uniform
    // location is refused in 3.30 and accepted in 4.30.
    expect_outcomes(fc.ctx.get(), {
        {GL_VERTEX_SHADER, "#version 130\nflat in vec4 v;\nvoid main() { gl_Position = v; }\n",
         "interpolation qualifier `flat' cannot be applied to vertex shader inputs or fragment shader outputs"},
        {GL_VERTEX_SHADER, "#version 130\nflat in vec4 v;\nvoid main() { gl_Position = v; }\n",
         "qualifier 'flat' cannot be applied to vertex shader inputs"},
        {GL_FRAGMENT_SHADER, "#version 130\nin int i;\nvoid main() { gl_FragColor = vec4(i); }\n",
         "if a fragment input is (or contains) an integer, then it must be qualified with 'flat'"},
        {GL_FRAGMENT_SHADER, "#version 130\nflat in int i;\nvoid main() { gl_FragColor = vec4(i); }\n", nullptr},
        {GL_FRAGMENT_SHADER, "#version 120\nvarying int i;\nvoid main() {}\n",
         "varying variables must be of base type float in GLSL 1.20"},
        {GL_FRAGMENT_SHADER, "#version 120\nout vec4 c;\nvoid main() {}\n",
         "`out' qualifier in declaration of `c' only valid for function parameters in GLSL 1.20"},
        {GL_FRAGMENT_SHADER, "#version 130\nattribute vec4 a;\nvoid main() {}\n",
         "`attribute' variables may not be declared in the fragment shader"},
        {GL_VERTEX_SHADER, "#version 330\nvoid main() { uniform float u; }\n",
         "uniform variable `u' must be declared at global scope"},
        {GL_VERTEX_SHADER, "#version 330\nvoid main() { in float u; }\n",
         "in variable `u' must be declared at global scope or in function parameter list"},
        {GL_VERTEX_SHADER, "#version 330\nvoid main() { sampler2D s; }\n", "opaque variables must be declared uniform"},
        {GL_VERTEX_SHADER, "#version 400\npatch out vec4 p;\nvoid main() {}\n",
         "'patch out' can only be used in a tessellation control shader"},
        {GL_VERTEX_SHADER, "#version 400\nsample in vec4 s;\nvoid main() {}\n",
         "sample qualifier may only be used on `in` or `out` variables between shader stages"},
        {GL_FRAGMENT_SHADER, "#version 330\ncentroid out vec4 c;\nvoid main() {}\n",
         "centroid qualifier may only be used with `in', `out' or `varying' variables between shader stages"},
        {GL_VERTEX_SHADER, "#version 130\nlowp bool b;\nvoid main() {}\n",
         "precision qualifiers apply only to floating point, integer and opaque types"},
        {GL_VERTEX_SHADER, "#version 330\nlayout(std140) uniform vec4 u;\nvoid main() {}\n",
         "uniform block layout qualifiers std140, packed, and shared can only be applied to uniform blocks, not members"},
        {GL_VERTEX_SHADER, "#version 330\nlayout(row_major) uniform mat4 m;\nvoid main() {}\n",
         "uniform block layout qualifiers row_major and column_major may not be applied to variables outside of uniform blocks"},
        {GL_FRAGMENT_SHADER, "#version 420\n#extension GL_ARB_conservative_depth : enable\nlayout(depth_greater) out float d;\nvoid main() {}\n",
         "depth layout qualifiers can be applied only to gl_FragDepth"},
        {GL_FRAGMENT_SHADER, "#version 420\nuniform image2D i;\nvoid main() {}\n",
         "image uniforms not qualified with `writeonly' must have a format layout qualifier"},
        {GL_FRAGMENT_SHADER, "#version 420\nlayout(r32i) uniform image2D i;\nvoid main() {}\n",
         "format qualifier doesn't match the base data type of the image"},
        {GL_FRAGMENT_SHADER, "#version 420\nwriteonly uniform image2D i;\nvoid main() {}\n", nullptr},
        {GL_FRAGMENT_SHADER, "#version 420\nreadonly uniform vec4 u;\nvoid main() {}\n",
         "memory qualifiers may only be applied to images"},
        // Explicit locations by stage, mode and version.
        {GL_VERTEX_SHADER, "#version 330\nlayout(location = 1) out vec4 o;\nvoid main() {}\n",
         "shader output explicit location requires GL_ARB_separate_shader_objects extension or GLSL 4.20"},
        {GL_FRAGMENT_SHADER, "#version 330\nlayout(location = 0, index = 2) out vec4 c;\nvoid main() {}\n",
         "explicit index may only be 0 or 1"},
        {GL_FRAGMENT_SHADER, "#version 330\nlayout(index = 1) out vec4 c;\nvoid main() {}\n",
         "explicit index requires explicit location"},
        {GL_VERTEX_SHADER, "#version 330\nlayout(location = 0) uniform vec4 u;\nvoid main() {}\n",
         "uniform explicit location requires GL_ARB_explicit_uniform_location and either GL_ARB_explicit_attrib_location or GLSL 3.30."},
        {GL_COMPUTE_SHADER, "#version 430\nlayout(local_size_x = 1) in;\nlayout(location = 0) uniform vec4 u;\nvoid main() {}\n",
         nullptr},
    });
    // The dual source index is kept apart from the location: c at location 1 is still 5, as
    // without an index. An input varying uses yet another offset than outputs and vertex inputs,
    // so location 3 is expected as 29.
    expect_variables(fc.ctx.get(), {
        {GL_FRAGMENT_SHADER,
         "#version 410\nlayout(location = 1, index = 1) out vec4 c;\nlayout(location = 3) in vec4 v;\nvoid main() { c = v; }\n",
         {{"c", location_of, 5}, {"c", dual_source_index_of, 1}, {"v", location_of, 29}}},
    });
}

TEST(GlslConversion, InitializerLists) {
    front_context fc(API_OPENGL_CORE, 450, 45);
    fc.flags()[EXT_ARB_shading_language_420pack] = 1;
    // A list must match exactly: no component may be left over, and nothing is split or spread.
    // mat3x2 has three columns, so two are too few even though their vec3 values hold enough
    // numbers. An int converts to float, but a bool does not. The last row gets the feature in
    // 1.30 through the extension, the second is refused in 3.30 without it.
    expect_outcomes(fc.ctx.get(), {
        // k folds (the int converted) and the unsized array takes three elements: 3 + 3.
        {GL_VERTEX_SHADER,
         "#version 420\nconst vec3 k = {1.0, 2.0, 3};\nstruct S { float a; vec2 b; };\nuniform float u;\n"
         "void main() { float a[] = {u, 2.0, 3.0}; S s = {u, {1.0, u}}; mat2 m = {{u, 0.0}, vec2(0.0, 5.0)};\n"
         "  gl_Position = vec4(k.z + a.length(), s.b.y, m[1][1], m[0][0]); }\n",
         nullptr, {"(constant float (6.000000))", "(constant float (5.000000))"}},
        {GL_VERTEX_SHADER, "#version 330\nvoid main() { vec2 v = {1.0, 2.0}; }\n",
         "C-style initialization requires the GL_ARB_shading_language_420pack extension"},
        {GL_VERTEX_SHADER, "#version 420\nvoid main() { float f = {1.0}; }\n",
         "aggregates can only initialize vectors, matrices, arrays, and structs"},
        {GL_VERTEX_SHADER, "#version 420\nvoid main() { vec2 v = {1.0, 2.0, 3.0}; }\n", "vector constructor must have 2 parameters"},
        {GL_VERTEX_SHADER, "#version 420\nvoid main() { mat3x2 m = {vec3(1.0), vec3(1.0)}; }\n",
         "matrix constructor must have 3 parameters"},
        {GL_VERTEX_SHADER, "#version 420\nvoid main() { vec2 v = {true, 1.0}; }\n",
         "type error in vector constructor: expected: float, found bool"},
        {GL_VERTEX_SHADER, "#version 420\nvoid main() { mat2 m = {vec3(1.0), vec2(1.0)}; }\n",
         "type error in matrix constructor: expected: vec2, found vec3"},
        {GL_VERTEX_SHADER, "#version 420\nstruct S { float a; };\nvoid main() { S s = {1.0, {2.0}}; }\n",
         "type of C-style initializer unknown"},
        {GL_VERTEX_SHADER, "#version 420\nvoid main() { float a[2] = {1.0}; }\n", "array constructor must have exactly 2 parameters"},
        {GL_VERTEX_SHADER, "#version 130\n#extension GL_ARB_shading_language_420pack : enable\nvoid main() { ivec2 v = {1, 2}; }\n",
         nullptr},
    });
}

// Follows subroutines through the whole driver: the uniforms that select a function, the calls
// made through them and the declarations that carry the type. The fragment shader calls both a
// single uniform and an element of an array picked at run time.
TEST(GlslConversion, Subroutines) {
    front_context fc(API_OPENGL_CORE, 450, 45);
    compiled fs(fc.ctx.get(), GL_FRAGMENT_SHADER,
                "#version 400\nsubroutine vec4 colour_t(float k);\nsubroutine uniform colour_t pick;\n"
                "subroutine uniform colour_t picks[2];\n"
                "subroutine(colour_t) vec4 red(float k) { return vec4(k, 0.0, 0.0, 1.0); }\n"
                "subroutine(colour_t) vec4 green(float k) { return vec4(0.0, k, 0.0, 1.0); }\n"
                "out vec4 c;\nuniform int i;\nvoid main() { c = pick(1.0) + picks[i](0.5); }\n");
    ASSERT_TRUE(fs.shader->compile_status) << fs.log();
    ASSERT_FALSE(fs.shader->ir->is_empty());
    // The uniforms are renamed on the way, so the test looks for the prefixed names. Stripping the
    // array from the type lets one loop serve both pick and picks.
    for (const char *name : {"__subu_f_pick", "__subu_f_picks"}) {
        ir_variable *v = fs.variable(name);
        ASSERT_NE(v, nullptr) << name << "\n" << fs.ir();
        EXPECT_EQ(v->mode(), ir_var_uniform);
        EXPECT_EQ(v->declaration_origin(), 3u);
        EXPECT_TRUE(v->type->without_array()->is_subroutine());
    }
    EXPECT_EQ(fs.variable("__subu_f_picks")->type->length, 2u);
    // Each call became a choice between the two functions by the uniform's index.
    const std::string ir = fs.ir();
    // The value of the uniform is turned into an int and compared, and the IR contains direct
    // calls of both functions that have the subroutine type. After that no call through the
    // uniform itself is needed.
    EXPECT_NE(ir.find("subroutine_to_int"), std::string::npos) << ir;
    EXPECT_NE(ir.find("(call red"), std::string::npos) << ir;
    EXPECT_NE(ir.find("(call green"), std::string::npos) << ir;
    // red belongs to one subroutine type, which its function records. The type colour_t remains as
    // a function of its own, marked as a subroutine, so that calls can be matched against its
    // parameters.
    ir_function_signature *red = fs.signature("red");
    ASSERT_NE(red, nullptr) << ir;
    EXPECT_EQ(red->function->subroutine_type_count, 1);
    ASSERT_NE(fs.signature("colour_t"), nullptr) << ir;
    EXPECT_TRUE(fs.signature("colour_t")->function->is_subroutine);

    const char *head = "#version 400\nsubroutine vec4 colour_t(float k);\n";
    // The rows cover the keyword on things that cannot be subroutines, an unknown type, a
    // prototype with a type list, a call with the wrong argument type, a local declaration and a
    // uniform of an ordinary type. A call that does not match is worded as if no function of that
    // name existed. An unsized array of such uniforms can only take constant indices.
    expect_outcomes(fc.ctx.get(), {
        {GL_FRAGMENT_SHADER, "subroutine float x;\nvoid main() {}\n",
         "`subroutine' may only be applied to uniforms, subroutine type declarations, or function definitions"},
        {GL_FRAGMENT_SHADER, "subroutine(nothing) vec4 f(float k) { return vec4(k); }\nvoid main() {}\n",
         "unknown type 'nothing' in subroutine function definition"},
        {GL_FRAGMENT_SHADER, "subroutine(colour_t) vec4 f(float k);\nvoid main() {}\n", "function declaration `f' cannot have subroutine prepended"},
        {GL_FRAGMENT_SHADER, "subroutine uniform colour_t pick;\nvoid main() { vec4 v = pick(vec2(1.0)); }\n", "no function with name 'pick'"},
        {GL_FRAGMENT_SHADER, "void main() { subroutine uniform colour_t pick; }\n",
         "subroutine uniform variable `pick' must be declared at global scope"},
        {GL_FRAGMENT_SHADER, "subroutine uniform float pick;\nvoid main() {}\n", "invalid type in declaration of `pick'"},
        {GL_FRAGMENT_SHADER, "subroutine uniform colour_t picks[];\nuniform int i;\nout vec4 c;\nvoid main() { c = picks[i](1.0); }\n",
         "unsized array index must be constant"},
    }, head);
    // The array stays unsized, with length 0, and records the highest index used, 2. The smaller
    // index 0 in the second call must not lower it.
    expect_variables(fc.ctx.get(), {
        {GL_FRAGMENT_SHADER,
         (std::string(head) + "subroutine uniform colour_t picks[];\n"
                              "subroutine(colour_t) vec4 red(float k) { return vec4(k); }\n"
                              "out vec4 c;\nvoid main() { c = picks[2](1.0) + picks[0](0.5); }\n").c_str(),
         {{"__subu_f_picks", length_of, 0}, {"__subu_f_picks", max_access_of, 2}}},
    });
}

// Counters without an explicit offset follow one another within a binding: a takes bytes 0 to 3,
// so b begins at 4 and its two elements reach up to 11. The declaration without a name sets the
// next offset to 16, so c lands there and not at 12.
TEST(GlslConversion, AtomicCounterOffsets) {
    front_context fc(API_OPENGL_CORE, 450, 45);
    expect_variables(fc.ctx.get(), {
        {GL_FRAGMENT_SHADER,
         "#version 420\nlayout(binding = 0) uniform atomic_uint a;\nlayout(binding = 0) uniform atomic_uint b[2];\n"
         "layout(binding = 0, offset = 16) uniform atomic_uint;\nlayout(binding = 0) uniform atomic_uint c;\n"
         "out vec4 o;\nvoid main() { o = vec4(atomicCounter(a) + atomicCounter(b[1]) + atomicCounter(c)); }\n",
         {{"a", counter_offset_of, 0}, {"b", counter_offset_of, 4}, {"c", counter_offset_of, 16}}},
    });
    // An offset of 2 is not a multiple of the four bytes of a counter. The second row shows that a
    // counter cannot be declared without a binding.
    expect_outcomes(fc.ctx.get(), {
        {GL_FRAGMENT_SHADER, "#version 420\nlayout(binding = 0, offset = 2) uniform atomic_uint;\n"
                             "layout(binding = 0) uniform atomic_uint c;\nvoid main() {}\n",
         "misaligned atomic counter offset"},
        {GL_FRAGMENT_SHADER, "#version 420\nuniform atomic_uint c;\nvoid main() {}\n", "atomic counters require explicit binding point"},
    });
}

// Redeclaring a built-in changes the existing variable: its size, its interpolation, its layout or
// its initial value. The order matters, because some of these changes are refused once the
// variable has been used. The same table also covers user variables, whose unsized arrays follow
// similar rules.
TEST(GlslConversion, BuiltInRedeclarations) {
    front_context fc(API_OPENGL_COMPAT, 450, 45);
    glsl_compiler_context *ctx = fc.ctx.get();
    fc.flags()[EXT_ARB_conservative_depth] = 1;
    expect_variables(ctx, {
        {GL_FRAGMENT_SHADER, "#version 130\nvarying vec4 gl_TexCoord[4];\nvoid main() { gl_FragColor = gl_TexCoord[3]; }\n",
         {{"gl_TexCoord", length_of, 4}}},
        {GL_VERTEX_SHADER, "#version 130\nflat out vec4 gl_FrontColor;\nvoid main() { gl_FrontColor = vec4(1.0); }\n",
         {{"gl_FrontColor", interpolation_of, ir_interp_flat}}},
        {GL_VERTEX_SHADER, "#version 130\nflat out vec4 gl_FrontColor = vec4(0.5);\nvoid main() {}\n",
         {{"gl_FrontColor", has_initializer, 1}}, {"(assign  (xyzw) (var_ref gl_FrontColor)"}},
        // A user array declared unsized takes its size from constant indices or a redeclaration.
        {GL_VERTEX_SHADER, "#version 130\nuniform vec4 u[];\nfloat a[];\nvoid main() { gl_Position = u[3]; }\nfloat a[2];\n",
         {{"u", length_of, 0}, {"u", max_access_of, 3}, {"a", length_of, 2}}},
    });
    compiled coord(ctx, GL_FRAGMENT_SHADER,
                   "#version 150\nlayout(origin_upper_left) in vec4 gl_FragCoord;\nout vec4 c;\nvoid main() { c = gl_FragCoord; }\n");
    // The two flags are stored on the shader's layout and not on gl_FragCoord. One keeps the
    // chosen origin, the other records that the shader redeclared the variable at all.
    ASSERT_TRUE(coord.shader->compile_status) << coord.log();
    EXPECT_TRUE(coord.shader->layout.origin_upper_left);
    EXPECT_TRUE(coord.shader->layout.redeclares_frag_coord);

    // The limit is put into the expected message from the context, so the row keeps working when
    // the default number of texture coordinates changes.
    const std::string limit = std::to_string(ctx->limits.max_texture_coord_units);
    const std::string too_many = "`gl_TexCoord' array size cannot be larger than gl_MaxTextureCoords (" + limit + ")";
    // An earlier access limits a later size: element 5 was read, so a size of 4 is refused and at
    // least 6 is needed. For a[3] with size 3 the same rule fails by one, while a[1] fits.
    // gl_FragCoord and gl_FragDepth must be redeclared before their first use, and a second
    // redeclaration must agree with the first. A new scope may reuse the name x, the same scope
    // may not.
    expect_outcomes(ctx, {
        {GL_FRAGMENT_SHADER, "#version 130\nvarying vec4 gl_TexCoord[100];\nvoid main() {}\n", too_many.c_str()},
        {GL_FRAGMENT_SHADER, "#version 130\nvarying vec4 gl_TexCoord[1] = vec4[1](vec4(0.0));\nvoid main() {}\n",
         "cannot initialize fragment shader input / varying"},
        {GL_VERTEX_SHADER, "#version 130\nflat out vec4 gl_FrontColor = 1.0;\nvoid main() {}\n",
         "initializer of type float cannot be assigned to variable of type vec4"},
        {GL_FRAGMENT_SHADER, "#version 130\nvec4 f() { return gl_TexCoord[5]; }\nvarying vec4 gl_TexCoord[4];\nvoid main() {}\n",
         "array size must be > 5 due to previous access"},
        {GL_FRAGMENT_SHADER, "#version 150\nvec4 f() { return gl_FragCoord; }\nlayout(origin_upper_left) in vec4 gl_FragCoord;\nvoid main() {}\n",
         "gl_FragCoord used before its first redeclaration in fragment shader"},
        {GL_FRAGMENT_SHADER,
         "#version 150\nlayout(origin_upper_left) in vec4 gl_FragCoord;\nlayout(pixel_center_integer) in vec4 gl_FragCoord;\nvoid main() {}\n",
         "gl_FragCoord redeclared with different layout qualifiers (origin_upper_left) and (pixel_center_integer) "},
        {GL_FRAGMENT_SHADER,
         "#version 420\n#extension GL_ARB_conservative_depth : enable\nlayout(depth_less) out float gl_FragDepth;\n"
         "layout(depth_greater) out float gl_FragDepth;\nvoid main() {}\n",
         "gl_FragDepth: depth layout is declared here as 'depth_greater, but it was previously declared as 'depth_less'"},
        {GL_FRAGMENT_SHADER,
         "#version 420\n#extension GL_ARB_conservative_depth : enable\nlayout(depth_greater, depth_less) out float gl_FragDepth;\nvoid main() {}\n",
         "at most one depth layout qualifier can be applied to gl_FragDepth"},
        {GL_FRAGMENT_SHADER,
         "#version 420\n#extension GL_ARB_conservative_depth : enable\nvoid f() { gl_FragDepth = 0.5; }\nlayout(depth_any) out float gl_FragDepth;\nvoid main() {}\n",
         "the first redeclaration of gl_FragDepth must appear before any use of gl_FragDepth"},
        {GL_VERTEX_SHADER, "#version 130\nfloat x;\nfloat x;\nvoid main() {}\n", "`x' redeclared"},
        {GL_VERTEX_SHADER, "#version 130\nfloat gl_Mine;\nvoid main() {}\n", "identifier `gl_Mine' uses reserved `gl_' prefix"},
        {GL_VERTEX_SHADER, "#version 130\nvoid main() { float x = 1.0; { float x = 2.0; } }\n", nullptr},
        // A user array declared unsized takes its size from constant indices or a redeclaration.
        {GL_VERTEX_SHADER, "#version 130\nuniform vec4 u[];\nvoid main() { gl_Position = u[3] + u[1]; }\n", nullptr},
        {GL_VERTEX_SHADER, "#version 130\nfloat a[];\nvoid main() { a[1] = 2.0; }\nfloat a[3];\n", nullptr},
        {GL_VERTEX_SHADER, "#version 130\nfloat a[];\nvoid main() { a[3] = 2.0; }\nfloat a[3];\n",
         "array size must be > 3 due to previous access"},
        {GL_VERTEX_SHADER, "#version 130\nuniform vec4 u[];\nuniform int i;\nvoid main() { gl_Position = u[i]; }\n",
         "unsized array index must be constant"},
        {GL_VERTEX_SHADER, "#version 130\nfloat a[];\nvoid main() { float n = float(a.length()); }\n", "length called on unsized array"},
        {GL_TESS_CONTROL_SHADER, "#version 400\nlayout(vertices = 3) out;\nout vec4 o[];\n"
                                 "void main() { o[gl_InvocationID] = vec4(1.0); }\n", nullptr},
    });
    // GLSL ES 3.00 refuses the unsized declaration itself, so the constant index that would settle
    // its size on desktop does not help.
    front_context es(API_OPENGLES2, 300, 30);
    expect_outcomes(es.ctx.get(), {
        {GL_VERTEX_SHADER, "#version 300 es\nuniform vec4 u[];\nvoid main() { gl_Position = u[0]; }\n",
         "unsized array declarations are not allowed in GLSL ES"},
    });
}

// Rules for a function's parameter list and result, from the special meaning of void to memory
// qualifiers of images. Most refused functions have an empty body, so the declaration alone must
// raise the error; the two image rows with f(img) fail at the call, where an argument's coherent
// or readonly would be lost in the parameter.
TEST(GlslConversion, FunctionParameterRules) {
    front_context fc(API_OPENGL_COMPAT, 450, 45);
    expect_outcomes(fc.ctx.get(), {
        {GL_VERTEX_SHADER, "#version 130\nvoid f(void) {}\nvoid main() { f(); }\n", nullptr},
        {GL_VERTEX_SHADER, "#version 130\nvoid f(void x) {}\nvoid main() {}\n", "named parameter cannot have type `void'"},
        {GL_VERTEX_SHADER, "#version 130\nvoid f(float a, void) {}\nvoid main() {}\n", "`void' parameter must be only parameter"},
        {GL_VERTEX_SHADER, "#version 130\nvoid f(float) {}\nvoid main() { f(1.0); }\n", nullptr},
        {GL_VERTEX_SHADER, "#version 130\nvoid f(float a[]) {}\nvoid main() {}\n", "arrays passed as parameters must have a declared size"},
        {GL_VERTEX_SHADER, "#version 130\nvoid f(const out float a) {}\nvoid main() {}\n",
         "`const' may not be applied to `out' or `inout' function parameters"},
        {GL_VERTEX_SHADER, "#version 130\nvoid f(out sampler2D s) {}\nvoid main() {}\n",
         "out and inout parameters cannot contain opaque variables"},
        {GL_VERTEX_SHADER, "#version 110\nvoid f(out float a[2]) {}\nvoid main() {}\n",
         "arrays cannot be out or inout parameters in GLSL 1.10 (GLSL 1.20 or GLSL ES 1.00 required)"},
        {GL_VERTEX_SHADER, "#version 130\nsampler2D f() { }\nvoid main() {}\n", "function `f' return type can't contain an opaque type"},
        {GL_VERTEX_SHADER, "#version 130\nvoid f(in float x);\nvoid f(out float x) { x = 1.0; }\nvoid main() {}\n",
         "function `f' parameter `x' qualifiers don't match prototype"},
        // Memory qualifiers on image parameters; an argument keeps its own.
        {GL_FRAGMENT_SHADER, "#version 420\nlayout(rgba8) coherent readonly uniform image2D img;\n"
                             "vec4 f(coherent readonly restrict image2D i) { return imageLoad(i, ivec2(0)); }\n"
                             "out vec4 c;\nvoid main() { c = f(img); }\n", nullptr},
        {GL_FRAGMENT_SHADER, "#version 420\nlayout(rgba8) coherent uniform image2D img;\nvoid f(image2D i) {}\nvoid main() { f(img); }\n",
         "function call parameter `i' drops `coherent' qualifier"},
        {GL_FRAGMENT_SHADER, "#version 420\nlayout(rgba8) readonly uniform image2D img;\nvoid f(volatile image2D i) {}\nvoid main() { f(img); }\n",
         "function call parameter `i' drops `readonly' qualifier"},
        {GL_FRAGMENT_SHADER, "#version 420\nvoid f(readonly float x) {}\nvoid main() {}\n", "memory qualifiers may only be applied to images"},
        {GL_FRAGMENT_SHADER, "#version 420\nvoid f(out image2D i) {}\nvoid main() {}\n",
         "image variables may only be declared as function parameters or uniform-qualified global variables"},
    });
    // The two ES versions differ. In 3.00 a shader may not define a function with a built-in's
    // name at all, not even an overload. In 1.00 it may add a signature, such as sin(int), but may
    // not replace the existing sin(float).
    front_context es(API_OPENGLES2, 300, 30);
    expect_outcomes(es.ctx.get(), {
        {GL_VERTEX_SHADER, "#version 300 es\nfloat sin(float x) { return x; }\nvoid main() {}\n",
         "A shader cannot redefine or overload built-in function `sin' in GLSL ES 3.00"},
        {GL_VERTEX_SHADER, "#version 100\nfloat sin(int x) { return 1.0; }\nvoid main() { gl_Position = vec4(sin(1)); }\n", nullptr},
        {GL_VERTEX_SHADER, "#version 100\nfloat sin(float x) { return x; }\nvoid main() { gl_Position = vec4(sin(1.0)); }\n",
         "A shader cannot redefine built-in function `sin' in GLSL ES 1.00"},
    });
}

// A shader's const parameter is a read-only function input: it takes any argument (an atomic
// counter too), the body may not write it, and it differs from a non-const prototype.
TEST(GlslConversion, ConstParameters) {
    // twice gets a uniform, so its const parameter cannot stand for a compile-time constant, and
    // count takes an opaque counter. Both functions are called from main with such arguments to
    // show that the calls are accepted.
    front_context fc(API_OPENGL_COMPAT, 450, 45);
    compiled s(fc.ctx.get(), GL_FRAGMENT_SHADER,
               "#version 430\nlayout(binding = 0) uniform atomic_uint counter;\n"
               "uint count(const atomic_uint c) { return atomicCounter(c); }\n"
               "float twice(const float x) { return 2.0 * x; }\nuniform float u;\nout vec4 o;\n"
               "void main() { o = vec4(float(count(counter)), twice(u), 0.0, 0.0); }\n");
    ASSERT_TRUE(s.shader->compile_status) << s.log();
    for (const char *name : {"count", "twice"}) {
        ir_function_signature *sig = s.signature(name);
        ASSERT_NE(sig, nullptr) << name;
        ir_variable *p = ir_instruction::from_link(sig->parameters.head())->as_variable();
        // const must not turn the parameter into a constant variable: the mode stays that of an in
        // parameter and only the read-only property is added.
        EXPECT_EQ(p->mode(), ir_var_function_in) << name;
        EXPECT_TRUE(p->read_only()) << name;
    }
    // Writing the parameter directly and passing it on to an out parameter both count as writes. A
    // prototype and its definition must agree on const, whereas const and const in mean the same
    // thing.
    expect_outcomes(fc.ctx.get(), {
        {GL_VERTEX_SHADER, "float f(const float x) { x = 1.0; return x; }\nvoid main() { gl_Position = vec4(f(1.0)); }\n",
         "assignment to read-only variable 'x'"},
        {GL_VERTEX_SHADER, "void g(out float y) { y = 1.0; }\nfloat f(const float x) { g(x); return x; }\n"
                           "void main() { gl_Position = vec4(f(1.0)); }\n",
         "function parameter 'out y' references the read-only variable 'x'"},
        {GL_VERTEX_SHADER, "float f(const float x);\nfloat f(float x) { return x; }\nvoid main() { gl_Position = vec4(f(1.0)); }\n",
         "function `f' parameter `x' qualifiers don't match prototype"},
        {GL_VERTEX_SHADER, "float f(const float x);\nfloat f(const in float x) { return x; }\nuniform float u;\n"
                           "void main() { gl_Position = vec4(f(u)); }\n",
         nullptr},
    }, "#version 130\n");
}

// Building one matrix from another copies the part they share and fills the rest from the identity
// matrix. The functions cover growing, shrinking, a change of both dimensions and a change to
// double, as well as vectors filled from a matrix. main calls them all with uniforms, so they are
// not reduced to constants there.
TEST(GlslConversion, ConstructorsFromMatrices) {
    front_context fc(API_OPENGL_COMPAT, 450, 45);
    // Each function's body runs on a constant argument through the evaluator of built-in
    // bodies (the test lends the signature an availability check for that); the result is
    // compared component by component, column-major.
    compiled vs(fc.ctx.get(), GL_VERTEX_SHADER,
                "#version 400\nmat3 widen(mat2 m) { return mat3(m); }\nmat2 narrow(mat3 m) { return mat2(m); }\n"
                "mat4 tall(mat3x2 m) { return mat4(m); }\ndmat3 wide_double(mat2 m) { return dmat3(m); }\n"
                "vec4 spread(mat2 m) { return vec4(m); }\nvec3 part(mat2 m, float x) { return vec3(m[1], x) + vec3(m); }\n"
                "uniform mat2 u2; uniform mat3 u3; uniform mat3x2 u32;\n"
                "void main() { gl_Position = vec4(widen(u2)[2] + vec3(narrow(u3)[0], 0.0) + vec3(tall(u32)[3]) + vec3(wide_double(u2)[0])\n"
                "  + vec3(spread(u2)) + part(u2, 1.0), 1.0); }\n");
    ASSERT_TRUE(vs.shader->compile_status) << vs.log();
    // Runs one function of the shader on an argument filled with 1, 2, 3 and so on and returns the
    // components of the result as doubles. Only float types suit the first argument, since the
    // values are written through the float array. Extra values become further scalar float
    // arguments, in order.
    auto run = [&](const char *name, const glsl_type_desc *arg_type, std::initializer_list<double> extra = {}) {
        ir_function_signature *sig = vs.signature(name);
        EXPECT_NE(sig, nullptr) << name << "\n" << vs.ir();
        // The lambda returns a value, so the test cannot be ended from here. It gives back an
        // empty vector, and the comparison in the caller then fails as well.
        if (!sig) return std::vector<double>{};
        sig->availability = [](const glsl_language_state *) { return true; };
        ir_constant_data d{};
        for (unsigned i = 0; i < arg_type->components(); ++i) d.f[i] = float(i + 1);  // 1, 2, 3, ...
        exec_node_list actuals;
        actuals.append_node(ir_new<ir_constant>(vs.shader, arg_type, &d));
        for (double x : extra) actuals.append_node(ir_constant::from_float(vs.shader, float(x)));
        // The argument nodes are passed in the order of the parameters. A null result means that
        // the body could not be evaluated; it is reported, and the empty vector that follows does
        // not match an expected list.
        ir_constant *k = sig->evaluate_constant_call(&actuals, nullptr);
        EXPECT_NE(k, nullptr) << name;
        std::vector<double> out;
        if (k)
            for (unsigned i = 0; i < k->type->components(); ++i) out.push_back(k->get_double_component(i));
        return out;
    };
    // The 2x2 input has the columns (1, 2) and (3, 4). Widened, each column gets a 0 in its third
    // row, and the third column is (0, 0, 1) from the identity. Narrowing a mat3 with the columns
    // (1, 2, 3), (4, 5, 6), (7, 8, 9) keeps the first two rows of the first two columns: 1, 2, 4,
    // 5.
    EXPECT_EQ(run("widen", &glsl_type_mat2), (std::vector<double>{1, 2, 0, 3, 4, 0, 0, 0, 1}));
    // The next call passes 2 and 3 to the type lookup, rows before columns, which is the type GLSL
    // writes as mat3x2. Its columns (1, 2), (3, 4), (5, 6) grow to four rows, where the third gets
    // a 1 on the diagonal, and a fourth column (0, 0, 0, 1) is added.
    EXPECT_EQ(run("narrow", &glsl_type_mat3), (std::vector<double>{1, 2, 4, 5}));
    EXPECT_EQ(run("tall", glsl_type_lookup_numeric(GLSL_KIND_FLOAT, 2, 3)),
              (std::vector<double>{1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(run("wide_double", &glsl_type_mat2), (std::vector<double>{1, 2, 0, 3, 4, 0, 0, 0, 1}));
    EXPECT_EQ(run("spread", &glsl_type_mat2), (std::vector<double>{1, 2, 3, 4}));
    // vec3(m[1], x) is (3, 4, 9) and vec3(m) takes the first three values in column order, (1, 2,
    // 3). The sums are written out so that both parts can be seen.
    EXPECT_EQ(run("part", &glsl_type_mat2, {9.0}), (std::vector<double>{3 + 1, 4 + 2, 9 + 3}));

    // The constant case must fold all the way: column 2 of the widened matrix is (5, 6) from the
    // source and (1, 0) from the identity. A matrix argument may not be joined by others when the
    // result is a matrix, and GLSL 1.10 does not build a matrix from a matrix at all.
    expect_outcomes(fc.ctx.get(), {
        {GL_VERTEX_SHADER, "#version 400\nconst mat4 k = mat4(mat3x2(1.0, 2.0, 3.0, 4.0, 5.0, 6.0));\nvoid main() { gl_Position = k[2]; }\n",
         nullptr, {"(constant vec4 (5.000000 6.000000 1.000000 0.000000))"}},
        {GL_VERTEX_SHADER, "#version 400\nvoid main() { mat3 m = mat3(mat2(1.0), 1.0); }\n",
         "for matrix `mat3' constructor, matrix must be only parameter"},
        {GL_VERTEX_SHADER, "#version 110\nuniform mat3 u;\nvoid main() { mat2 m = mat2(u); }\n",
         "cannot construct `mat2' from a matrix in GLSL 1.10"},
    });
}

// Fragments that the unoptimized body of main holds (present) or lacks (absent).
struct ir_case {
    // The text is complete, version line included, because expect_ir adds no head. Both lists must
    // be written out in a row, even when one of them is empty.
    const char *text;
    std::initializer_list<const char *> present, absent;
};
void expect_ir(front_context &fx, int32_t stage, std::initializer_list<ir_case> cases) {
    for (const ir_case &e : cases) {
        unoptimized u(fx, stage, e.text);
        // The log has to be exactly empty, so a mere warning fails the row too.
        EXPECT_EQ(u.log, "") << e.text;
        // An empty body would make the fragments in absent pass without meaning anything, so the
        // function stops at the first such shader.
        ASSERT_FALSE(u.ir.empty()) << e.text << "\n" << u.log;
        for (const char *f : e.present) EXPECT_NE(u.ir.find(f), std::string::npos) << e.text << "\nwants " << f << "\n" << u.ir;
        for (const char *f : e.absent) EXPECT_EQ(u.ir.find(f), std::string::npos) << e.text << "\nlacks " << f << "\n" << u.ir;
    }
}

// Collects which types can be constructed, which arguments they take and how components are
// counted. A local variable S hides the structure S, so the first row reports an unknown function
// and not a bad constructor.
TEST(GlslConversion, ConstructorArgumentRules) {
    front_context fc(API_OPENGL_COMPAT, 450, 45);
    // Counting stops when the result is full: vec4(v, w) has 3 + 2 components and uses the first
    // of w, which is allowed, but vec2(vec2(1.0), 1.0) does not touch its second argument, which
    // is an error. One scalar is spread over a vector, while vec4(vec2(1.0)) is short by two
    // components. Arrays and structures are not taken apart for numbers.
    expect_outcomes(fc.ctx.get(), {
        {GL_VERTEX_SHADER, "struct S { float a; };\nvoid main() { float S = 1.0; S(2.0); }\n",
         "no function with name 'S'"},
        {GL_VERTEX_SHADER, "uniform sampler2D t;\nvoid main() { sampler2D(t); }\n", "cannot construct opaque type `sampler2D'"},
        {GL_VERTEX_SHADER, "struct T { sampler2D s; };\nuniform sampler2D t;\nvoid main() { T(t); }\n", "cannot construct opaque type `T'"},
        {GL_VERTEX_SHADER, "void main() { void(); }\n", "cannot construct type `void'"},
        {GL_VERTEX_SHADER, "subroutine vec4 colour_t(float k);\nvoid main() { vec4 v = colour_t(1.0); }\n", "cannot construct type `colour_t'"},
        {GL_VERTEX_SHADER, "uniform float a[2];\nvoid main() { vec2 v = vec2(a); }\n", "cannot construct `vec2' from a non-numeric data type"},
        {GL_VERTEX_SHADER, "struct S { float a; };\nuniform S s;\nvoid main() { float f = float(s); }\n",
         "cannot construct `float' from a non-numeric data type"},
        {GL_VERTEX_SHADER, "void main() { vec4 v = vec4(); }\n", "too few components to construct `vec4'"},
        {GL_VERTEX_SHADER, "void main() { vec4 v = vec4(vec2(1.0)); }\n", "too few components to construct `vec4'"},
        {GL_VERTEX_SHADER, "void main() { mat2 m = mat2(vec3(1.0)); }\n", "too few components to construct `mat2'"},
        {GL_VERTEX_SHADER, "void main() { vec2 v = vec2(vec2(1.0), 1.0); }\n", "too many parameters to `vec2' constructor"},
        {GL_VERTEX_SHADER, "uniform mat2 m;\nvoid main() { vec4 v = vec4(m, 1.0); }\n", "too many parameters to `vec4' constructor"},
        // An argument may end partly unused; a matrix may feed a vector or scalar.
        {GL_VERTEX_SHADER, "uniform vec3 v; uniform vec2 w;\nvoid main() { gl_Position = vec4(v, w); }\n", nullptr},
        {GL_VERTEX_SHADER, "uniform mat3 m;\nvoid main() { gl_Position = vec4(vec2(m), float(m), 1.0); }\n", nullptr},
        {GL_VERTEX_SHADER, "uniform bvec2 b;\nvoid main() { gl_Position = vec4(ivec2(b), uvec2(b)); }\n", nullptr},
    }, "#version 400\n");
    // Array constructors begin with 1.20, where the ints 1 and 3 also convert to float next to the
    // uniform u.
    expect_outcomes(fc.ctx.get(), {
        {GL_VERTEX_SHADER, "#version 110\nvoid main() { float a[2] = float[2](1.0, 2.0); }\n",
         "array constructors forbidden in GLSL 1.10 (GLSL 1.20 or GLSL ES 3.00 required)"},
        {GL_VERTEX_SHADER, "#version 120\nuniform float u;\nvoid main() { float a[] = float[](1, u, 3); gl_Position = vec4(a[1]); }\n",
         nullptr},
    });
    // ES has no implicit conversions, so the int elements that desktop 1.20 accepts are a type
    // error here. Building a mat2 from a mat3 works even in ES 1.00, unlike in desktop 1.10.
    front_context es(API_OPENGLES2, 300, 30);
    expect_outcomes(es.ctx.get(), {
        {GL_VERTEX_SHADER, "#version 300 es\nvoid main() { float a[] = float[](1, 2, 3); }\n",
         "type error in array constructor: expected: float, found int"},
        {GL_VERTEX_SHADER, "#version 100\nuniform mat3 m;\nvoid main() { gl_Position = vec4(mat2(m)[1], 0.0, 1.0); }\n", nullptr},
    });
}

// Checks folding by value: a const declaration needs a constant, so the result can be read from
// constant_val without running any code.
TEST(GlslConversion, ConstantConstructors) {
    front_context fc(API_OPENGL_COMPAT, 450, 45);
    struct constant_case {
        const char *declaration;
        std::vector<double> components;
    };
    // Conversions to bool test against zero, so 2.5 gives 1 and ivec2(0, 3) gives 0, 1.
    // vec2(mat3(5.0)) reads the first column (5, 0, 0) and takes 5, 0. In the dmat3 row the 2.0
    // fills the diagonal of the mat2, and the third diagonal element is the identity's 1.
    const constant_case cases[] = {
        {"const int k = int(true);", {1}},
        {"const bool k = bool(2.5);", {1}},
        {"const uvec2 k = uvec2(bvec2(true, false));", {1, 0}},
        {"const bvec2 k = bvec2(ivec2(0, 3));", {0, 1}},
        {"const vec4 k = vec4(1.0);", {1, 1, 1, 1}},
        {"const vec3 k = vec3(ivec2(4, 5), 6u);", {4, 5, 6}},
        // Matrix arguments of vectors are read column by column.
        {"const vec4 k = vec4(mat2(1.0, 2.0, 3.0, 4.0));", {1, 2, 3, 4}},
        {"const vec2 k = vec2(mat3(5.0));", {5, 0}},
        {"const mat3 k = mat3(2.0);", {2, 0, 0, 0, 2, 0, 0, 0, 2}},
        {"const mat2x3 k = mat2x3(1.0, vec3(2.0, 3.0, 4.0), vec2(5.0, 6.0));", {1, 2, 3, 4, 5, 6}},
        // A matrix from a matrix: the overlap, the identity elsewhere.
        {"const mat3 k = mat3(mat3x2(1.0, 2.0, 3.0, 4.0, 5.0, 6.0));", {1, 2, 0, 3, 4, 0, 5, 6, 1}},
        {"const mat2 k = mat2(mat3(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0));", {1, 2, 4, 5}},
        {"const dmat3 k = dmat3(mat2(2.0));", {2, 0, 0, 0, 2, 0, 0, 0, 1}},
    };
    for (const constant_case &e : cases) {
        // Every declaration is compiled as 4.00, the version in which the double matrices of the
        // last row exist. The constant has the name k in all rows, which is what the lookup below
        // relies on.
        const std::string text = std::string("#version 400\n") + e.declaration + "\nvoid main() { }\n";
        compiled s(fc.ctx.get(), GL_VERTEX_SHADER, text.c_str());
        ASSERT_TRUE(s.shader->compile_status) << text << "\n" << s.log();
        ir_variable *k = s.variable("k");
        ASSERT_NE(k, nullptr) << text;
        ASSERT_NE(k->constant_val, nullptr) << text;
        std::vector<double> got;
        // The accessor converts whatever the base type is to double, so int, uint, bool, float and
        // double constants can be compared with one kind of list. Matrices come out column by
        // column.
        for (unsigned i = 0; i < k->type->components(); ++i) got.push_back(k->constant_val->get_double_component(i));
        EXPECT_EQ(got, e.components) << text;
    }
}

// Looks at the IR straight from the conversion, where the temporaries of a constructor are still
// visible. The fragments include write masks and swizzles, which show where each argument lands.
TEST(GlslConversion, ConstructorTemporaries) {
    front_context fc(API_OPENGL_COMPAT, 450, 45);
    // For mat3(s) a zero vec4 gets s in x, and the columns are swizzles of it: xyy is (s, 0, 0),
    // yxy is (0, s, 0), yyx is (0, 0, s). For mat2x3(f, v, vec2(f)) the first column takes f and
    // v.xy, the second v.z and the last vec2. For vec4(1.0, s, 2.0, 3) the constants 1, 2, 3 are
    // packed into one vec3 and written to xzw, which leaves y for s.
    expect_ir(fc, STAGE_VERTEX, {
        // A scalar lands on the diagonal through x of a zero vector.
        {"#version 400\nuniform float s;\nvoid main() { mat3 m = mat3(s); }\n",
         {"(constant vec4 (0.000000 0.000000 0.000000 0.000000))", "(assign  (x) (var_ref compiler_temp)  (var_ref s) )",
          "(constant uint (0)) )  (swiz xyy", "(constant uint (1)) )  (swiz yxy", "(constant uint (2)) )  (swiz yyx"},
         {}},
        // Column-major fill: the vec3 spans both columns.
        {"#version 400\nuniform vec3 v; uniform float f;\nvoid main() { mat2x3 m = mat2x3(f, v, vec2(f)); }\n",
         {"(assign  (x) (array_ref (var_ref compiler_temp) (constant uint (0)) )  (var_ref compiler_temp",
          "(assign  (yz) (array_ref (var_ref compiler_temp) (constant uint (0)) )  (swiz xy (var_ref compiler_temp",
          "(assign  (x) (array_ref (var_ref compiler_temp) (constant uint (1)) )  (swiz z (var_ref compiler_temp",
          "(assign  (yz) (array_ref (var_ref compiler_temp) (constant uint (1)) )  (var_ref compiler_temp"},
         {}},
        // A wider matrix: identity columns first, then the copied part.
        {"#version 400\nuniform mat2 u;\nvoid main() { mat3 m = mat3(u); }\n",
         {"(constant uint (0)) )  (constant vec3 (1.000000 0.000000 0.000000))",
          "(constant uint (2)) )  (constant vec3 (0.000000 0.000000 1.000000))",
          "(assign  (xy) (array_ref (var_ref compiler_temp) (constant uint (1)) )  (swiz xy (array_ref"},
         {}},
        {"#version 400\nuniform mat3 u;\nvoid main() { mat2 m = mat2(u); }\n",
         {"(assign  (xy) (array_ref (var_ref compiler_temp) (constant uint (1)) )  (swiz xy (array_ref"},
         {"(constant vec2"}},
        // Constant components in one assignment, the others each through their mask.
        {"#version 400\nuniform float s;\nvoid main() { vec4 v = vec4(1.0, s, 2.0, 3); }\n",
         {"(assign  (xzw) (var_ref compiler_temp)  (constant vec3 (1.000000 2.000000 3.000000)) )",
          "(assign  (y) (var_ref compiler_temp)  (swiz x (var_ref s) ))"},
         {}},
        // A matrix argument of a vector goes through a temporary, column by column; columns
        // past the vector's end are not read.
        {"#version 400\nuniform mat2 u;\nvoid main() { vec4 v = vec4(u); }\n",
         {"(assign  () (var_ref compiler_temp)  (var_ref u) )", "(assign  (zw) (var_ref compiler_temp)  (swiz xy (array_ref"},
         {}},
        {"#version 400\nuniform mat3 u;\nvoid main() { vec2 v = vec2(u); }\n",
         {"(assign  (xy) (var_ref compiler_temp)  (swiz xy (array_ref"},
         {"(constant int (1))"}},
        {"#version 400\nuniform vec3 u;\nvoid main() { float f = float(u); }\n", {"(assign  (x) (var_ref f)  (swiz x (var_ref u) ))"}, {}},
    });
}

// Where an initializer ends up depends on the storage of the variable. The first shader checks a
// uniform in detail, and the tables after it check which kinds of variable can have an initializer
// and when it must be constant.
TEST(GlslConversion, InitializersByStorage) {
    front_context fc(API_OPENGL_COMPAT, 450, 45);
    glsl_compiler_context *ctx = fc.ctx.get();
    compiled vs(ctx, GL_VERTEX_SHADER, "#version 120\nuniform float u = 2.0;\nvoid main() { gl_Position = vec4(u); }\n");
    ASSERT_TRUE(vs.shader->compile_status) << vs.log();
    ir_variable *u = vs.variable("u");
    ASSERT_NE(u, nullptr) << vs.ir();
    // The starting value is kept in constant_init, apart from constant_val, which is what
    // expressions would fold. No assignment may appear in the IR either, since the shader does not
    // set the uniform itself.
    ASSERT_NE(u->constant_init, nullptr);
    EXPECT_EQ(u->constant_init->value.f[0], 2.0f);
    EXPECT_EQ(u->constant_val, nullptr);  // a uniform's value can change: nothing folds it
    EXPECT_TRUE(u->has_bit(ir_var_bits::has_initializer));
    EXPECT_EQ(vs.ir().find("(assign  (x) (var_ref u)"), std::string::npos) << vs.ir();

    front_context es(API_OPENGLES2, 300, 30);
    // The last two rows hold the same comma expression under two versions. In 4.20 it still counts
    // as a constant, and from 4.30 on a sequence is no constant expression, even if its operands
    // are literals. The uniform b fails because it is initialized from another uniform.
    expect_outcomes(ctx, {
        {GL_VERTEX_SHADER, "#version 110\nuniform float u = 1.0;\nvoid main() {}\n", "cannot initialize uniforms in GLSL 1.10"},
        {GL_VERTEX_SHADER, "#version 120\nuniform float a;\nuniform float b = a;\nvoid main() {}\n",
         "initializer of uniform variable `b' must be a constant expression"},
        {GL_VERTEX_SHADER, "#version 130\nin vec4 a = vec4(1.0);\nvoid main() {}\n", "cannot initialize vertex shader input / attribute"},
        {GL_FRAGMENT_SHADER, "#version 130\nin vec4 a = vec4(1.0);\nvoid main() {}\n", "cannot initialize fragment shader input / varying"},
        {GL_VERTEX_SHADER, "#version 430\nconst float c = (1.0, 2.0);\nvoid main() {}\n",
         "initializer of const variable `c' must be a constant expression"},
        {GL_VERTEX_SHADER, "#version 420\nconst float c = (1.0, 2.0);\nvoid main() { gl_Position = vec4(c); }\n", nullptr},
    });
    // In GLSL ES 1.00 an ordinary global needs a constant initializer, so a uniform is refused as
    // the source and a literal is accepted.
    expect_outcomes(es.ctx.get(), {
        {GL_VERTEX_SHADER, "#version 100\nuniform float u;\nfloat g = u;\nvoid main() {}\n",
         "initializer of global variable `g' must be a constant expression"},
        {GL_VERTEX_SHADER, "#version 100\nfloat g = 2.0;\nvoid main() { gl_Position = vec4(g); }\n", nullptr},
    });
}

// An argument for an out or inout parameter must be something that can be written. Literals,
// read-only variables and the result of y++ are refused with the parameter and the reason in the
// message. The last row applies the same idea to a plain assignment.
TEST(GlslConversion, OutArguments) {
    front_context fc(API_OPENGL_COMPAT, 450, 45);
    // Two arguments in the first shader cannot be passed directly: y is a float where the
    // parameter is an int, and v[i] is a component chosen at run time. Both have to go through
    // temporaries and be copied back, and the i2f in the IR is the conversion on the way back.
    expect_outcomes(fc.ctx.get(), {
        // The int result comes back converted; the run-time component is written back whole.
        {GL_VERTEX_SHADER,
         "uniform int i;\nvoid three(out int x) { x = 3; }\nvoid bump(inout float x) { x += 1.0; }\n"
         "void main() { float y; three(y); vec4 v = vec4(y); bump(v[i]); gl_Position = v; }\n",
         nullptr, {"(expression float i2f (var_ref compiler_temp", "(call bump"}},
        {GL_VERTEX_SHADER, "void f(out float x) { x = 1.0; }\nvoid main() { f(1.0); }\n", "function parameter 'out x' is not an lvalue"},
        {GL_VERTEX_SHADER, "uniform float u;\nvoid f(inout float x) {}\nvoid main() { f(u); }\n",
         "function parameter 'inout x' references the read-only variable 'u'"},
        {GL_VERTEX_SHADER, "void f(out float x) { x = 1.0; }\nvoid main() { float y; f(y++); }\n",
         "function parameter 'out x' references a post-increment operation"},
        {GL_VERTEX_SHADER, "void main() { float y = 1.0; ++y = 2.0; }\n", "assignment to pre-increment operation"},
    }, "#version 400\n");
}

// Rules that depend on the particular parameter or callee: constant expressions for offsets,
// shader inputs for interpolation functions, indices on subroutine uniforms, and which functions
// are visible under a name.
TEST(GlslConversion, CallArgumentRules) {
    front_context fc(API_OPENGL_COMPAT, 450, 45);
    // Declarations shared by the rows that index subroutine uniforms: pick is a single one, picks
    // an array of two. The rows add their main to a copy of this text; that temporary string lives
    // until the call of expect_outcomes is over.
    const char *subroutines = "subroutine vec4 colour_t(float k);\nsubroutine uniform colour_t pick;\n"
                              "subroutine uniform colour_t picks[2];\n"
                              "subroutine(colour_t) vec4 red(float k) { return vec4(k); }\nout vec4 c;\n";
    // textureOffset needs a constant offset, so a uniform is refused and ivec2(1) accepted,
    // although a shader's own const parameter takes a uniform. The interpolation function needs an
    // input variable itself, without a swizzle. An index on a function f or on the single uniform
    // pick is an error of indexing, and the array takes int and uint scalars but neither a float
    // nor a vector.
    expect_outcomes(fc.ctx.get(), {
        {GL_FRAGMENT_SHADER, "uniform sampler2D t; uniform ivec2 k;\nout vec4 o;\nvoid main() { o = textureOffset(t, vec2(0.0), k); }\n",
         "parameter `in offset' must be a constant expression"},
        {GL_FRAGMENT_SHADER, "uniform sampler2D t;\nout vec4 o;\nvoid main() { o = textureOffset(t, vec2(0.0), ivec2(1)); }\n", nullptr},
        // A shader's own const parameter is a read-only input.
        {GL_FRAGMENT_SHADER, "float f(const in float x) { return x; }\nuniform float u;\nout vec4 o;\nvoid main() { o = vec4(f(u)); }\n",
         nullptr},
        {GL_FRAGMENT_SHADER, "uniform vec4 p;\nout vec4 o;\nvoid main() { o = interpolateAtCentroid(p); }\n",
         "parameter `interpolant` must be a shader input"},
        {GL_FRAGMENT_SHADER, "in vec4 p;\nout vec4 o;\nvoid main() { o = interpolateAtCentroid(p.xy).xyxy; }\n",
         "parameter `interpolant` must not be swizzled"},
        {GL_FRAGMENT_SHADER, "in vec4 p;\nout vec4 o;\nvoid main() { o = interpolateAtCentroid(p); }\n", nullptr},
        // Structures and arrays pass to out and inout parameters as they are.
        {GL_FRAGMENT_SHADER, "struct S { float a; };\nvoid f(inout S s) { s.a += 1.0; }\nvoid g(out float a[2]) { a[0] = 1.0; a[1] = 2.0; }\n"
                             "out vec4 o;\nvoid main() { S s = S(1.0); f(s); float a[2]; g(a); o = vec4(s.a, a[0], a[1], 0.0); }\n",
         nullptr},
        // Only an element of an array of subroutine uniforms is called with an index.
        {GL_FRAGMENT_SHADER, "float f(float x) { return x; }\nvoid main() { float v = f[0](1.0); }\n",
         "cannot dereference non-array / non-matrix / non-vector"},
        {GL_FRAGMENT_SHADER, std::string(subroutines).append("void main() { c = pick[0](1.0); }\n").c_str(),
         "cannot dereference non-array / non-matrix / non-vector"},
        {GL_FRAGMENT_SHADER, std::string(subroutines).append("void main() { c = picks[1.0](1.0); }\n").c_str(),
         "array index must be integer type"},
        {GL_FRAGMENT_SHADER, std::string(subroutines).append("void main() { c = picks[ivec2(0)](1.0); }\n").c_str(),
         "array index must be scalar"},
        {GL_FRAGMENT_SHADER, std::string(subroutines).append("void main() { c = picks[1u](1.0) + pick(2.0); }\n").c_str(), nullptr},
        // A variable hides a function of the same name.
        {GL_FRAGMENT_SHADER, "float f(float x) { return x; }\nvoid main() { float f = 1.0; f(2.0); }\n", "no function with name 'f'"},
    }, "#version 400\n");

    // On desktop a shader's own sin hides the built-in ones, which are listed only once the
    // shader has looked a built-in up; in ES the shader's sin adds an overload.
    compiled own(fc.ctx.get(), GL_VERTEX_SHADER,
                 "#version 400\nfloat sin(float x) { return x; }\nvoid main() { gl_Position = vec4(sin(vec2(1.0)), 0.0, 1.0); }\n");
    // The shader's sin takes a float and the call passes a vec2, so nothing matches. The list must
    // show the shader's own function and must not offer the built-in vec2 version, because no
    // built-in has been looked up in this shader.
    EXPECT_FALSE(own.shader->compile_status);
    EXPECT_NE(own.log().find("error: no matching function for call to `sin(vec2)'; candidates are:\n"), std::string::npos) << own.log();
    EXPECT_NE(own.log().find("error:    float sin(float)\n"), std::string::npos) << own.log();
    EXPECT_EQ(own.log().find("vec2 sin(vec2)"), std::string::npos) << own.log();
    compiled used(fc.ctx.get(), GL_VERTEX_SHADER,
                  "#version 400\nfloat sin(float x) { return x; }\nvoid main() { gl_Position = vec4(cos(1.0)); float s = sin(vec2(1.0)); }\n");
    EXPECT_FALSE(used.shader->compile_status);
    // The call of cos before the failing one is the only relevant difference from the shader
    // above. It causes a built-in lookup, and from then on the built-in overloads of sin appear
    // among the candidates.
    EXPECT_NE(used.log().find("error:    vec2 sin(vec2)\n"), std::string::npos) << used.log();
    // In ES 1.00 the shader's sin(int) stands beside the built-in ones, so sin(vec2) still finds
    // the built-in function and the shader compiles.
    front_context es(API_OPENGLES2, 100, 20);
    expect_outcomes(es.ctx.get(), {
        {GL_VERTEX_SHADER, "#version 100\nfloat sin(int x) { return 1.0; }\nvoid main() { gl_Position = vec4(sin(vec2(1.0)), 0.0, 1.0); }\n",
         nullptr},
    });
}

// Looks at the order of the copies around a call, which the fragment tables cannot express, and
// then at when a built-in call with constant arguments is folded.
TEST(GlslConversion, CallCopyBackAndFolding) {
    front_context fc(API_OPENGL_COMPAT, 450, 45);
    // A run-time component goes through a temporary and is written back whole; an int result
    // for a float variable comes back converted. Both copy-backs follow the call.
    const char *text = "#version 400\nuniform int i;\nvoid bump(inout float x) { x += 1.0; }\nvoid three(out int x) { x = 3; }\n"
                       "void main() { vec4 v = vec4(1.0); bump(v[i]); float y; three(y); }\n";
    unoptimized u(fc, STAGE_VERTEX, text);
    ASSERT_EQ(u.log, "");
    const std::string &ir = u.ir;
    // The positions of the expected steps are found first and compared afterwards. Before bump,
    // the component v[i] is read into a temporary; after it, the temporary is put back with
    // vector_insert into the whole of v. For three there is only a copy back, because an out
    // parameter brings no value in.
    const size_t set = ir.find("(assign  (x) (var_ref compiler_temp)  (expression float vector_extract (var_ref v) (var_ref i) ) )");
    const size_t bump = ir.find("(call bump  ((var_ref compiler_temp");
    const size_t insert = ir.find("(assign  (xyzw) (var_ref v)  (expression vec4 vector_insert (var_ref v) (var_ref compiler_temp");
    const size_t three = ir.find("(call three  ((var_ref compiler_temp");
    const size_t back = ir.find("(assign  (x) (var_ref y)  (expression float i2f (var_ref compiler_temp");
    // All of the fragments must be there before their order means anything: npos is the largest
    // value and would make some of the comparisons true by accident.
    for (size_t at : {set, bump, insert, three, back}) ASSERT_NE(at, std::string::npos) << ir;
    EXPECT_LT(set, bump);
    EXPECT_LT(bump, insert);
    EXPECT_LT(three, back);
    // The temporary for three has the type of the parameter, int, and not that of the variable y;
    // the conversion belongs to the copy back.
    EXPECT_NE(ir.find("(declare (temporary ) int compiler_temp)"), std::string::npos) << ir;

    // A built-in call on constants folds from 1.20 (and in every ES version), not in 1.10.
    expect_ir(fc, STAGE_VERTEX, {
        {"#version 110\nuniform float u;\nvoid main() { float x = sin(0.5) + u; }\n", {"(call sin"}, {}},
        {"#version 120\nuniform float u;\nvoid main() { float x = sin(0.5) + u; }\n", {"(constant float (0.479426))"}, {"(call"}},
        {"#version 400\nuniform float u;\nvoid main() { float x = sin(u); }\n", {"(call sin"}, {}},
    });
    // ES 1.00 folds the call like desktop 1.20 does, so the sine of 0.5 appears as the constant
    // 0.479426 and no call is left.
    front_context es(API_OPENGLES2, 100, 20);
    expect_ir(es, STAGE_VERTEX, {{"#version 100\nuniform float u;\nvoid main() { float x = sin(0.5) + u; }\n", {"(constant float (0.479426))"}, {"(call"}}});
}

// A continue must still reach the test of a do-while and the step of a for loop, even from inside
// a switch. If either were skipped, the loops would not end and the guard of the runner would
// report it.
TEST(GlslConversion, ContinueInDoWhileAndSwitch) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    compiled vs(fx.ctx.get(), GL_VERTEX_SHADER,
                "#version 130\nvoid a();\nvoid b();\n"
                "void run(int n) {\n"
                "  int i = 0;\n"
                "  do { i++; if (i == 2) continue; a(); } while (i < n);\n"
                "  do { continue; } while (n > 100);\n"
                "  for (int k = 0; k < n; k++) { switch (k) { case 1: continue; default: b(); } a(); }\n"
                "}\nvoid main() { run(3); }\n");
    ASSERT_TRUE(vs.shader->compile_status) << vs.log();
    // The continue runs the do-while test (so the second loop ends) and the for loop's step.
    EXPECT_EQ(trace_of(vs, "run", 3), "aababa") << vs.ir();
}

// Comparing structures has no single IR operation, so it is built from its members. The first
// shader counts those pieces, and the table then covers arrays, opaque types, void operands and
// the conditional operator, with the versions from which they are allowed.
TEST(GlslConversion, WholeValueComparisonsAndConditionals) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    // Structures compare member by member, joined from the left with && (|| for !=).
    compiled st(fx.ctx.get(), GL_VERTEX_SHADER,
                "#version 120\nstruct S { float a; vec2 b; float c; };\nuniform S x, y;\n"
                "void main() { gl_Position = vec4(x == y ? 1.0 : 0.0, x != y ? 1.0 : 0.0, 0.0, 1.0); }\n");
    ASSERT_TRUE(st.shader->compile_status) << st.log();
    const std::string ir = st.ir();
    // Counts the places where a fragment begins in the printed IR. The search goes on one
    // character after each hit.
    auto count = [&](const char *what) {
        size_t n = 0;
        for (size_t at = ir.find(what); at != std::string::npos; at = ir.find(what, at + 1)) ++n;
        return n;
    };
    // S has the scalars a and c and the vector b. For x == y that makes two scalar comparisons and
    // one all_equal. Three member results need two joins, so there are two && for == and two ||
    // for !=.
    EXPECT_EQ(count("(expression bool == "), 2u) << ir;  // the scalar members
    EXPECT_EQ(count("all_equal"), 1u) << ir;            // the vector member
    EXPECT_EQ(count("(expression bool && "), 2u) << ir;
    EXPECT_EQ(count("(expression bool || "), 2u) << ir;
    // Shaders without a version line are 1.10 and show that comparing or choosing whole arrays
    // begins with 1.20. In the last row the constant true selects p directly, so no
    // conditional_tmp may be left in the IR.
    expect_outcomes(fx.ctx.get(),
                    {
                        {GL_VERTEX_SHADER, "#version 120\nuniform float a[3], b[3];\n"
                                           "void main() { gl_Position = vec4(a == b ? 1.0 : 0.0); }\n",
                         nullptr},
                        {GL_VERTEX_SHADER, "uniform float a[3], b[3];\n"
                                           "void main() { gl_Position = vec4(a == b ? 1.0 : 0.0); }\n",
                         "array comparisons forbidden"},
                        {GL_FRAGMENT_SHADER, "#version 130\nuniform sampler2D s, t;\nout vec4 c;\n"
                                             "void main() { c = vec4(s == t ? 1.0 : 0.0); }\n",
                         "opaque type comparisons forbidden"},
                        {GL_VERTEX_SHADER, "#version 120\nvoid f() {}\nvoid main() { bool b = f() == f(); }\n",
                         "wrong operand types: no operation `==' exists that takes a left-hand operand of type "
                         "'void'"},
                        // Conditionals of arrays from 1.20; never of opaque types.
                        {GL_VERTEX_SHADER, "#version 120\nuniform float a[2], b[2];\nuniform bool k;\n"
                                           "void main() { float c[2] = k ? a : b; gl_Position = vec4(c[1]); }\n",
                         nullptr},
                        {GL_VERTEX_SHADER, "uniform float a[2], b[2];\nuniform bool k;\n"
                                           "void main() { float x = (k ? a : b)[0]; gl_Position = vec4(x); }\n",
                         "second and third operands of ?: operator cannot be arrays"},
                        {GL_FRAGMENT_SHADER, "#version 130\nuniform sampler2D s, t;\nuniform bool k;\nout vec4 c;\n"
                                             "void main() { c = texture(k ? s : t, vec2(0.0)); }\n",
                         "opaque variables cannot be operands of the ?: operator"},
                        // Fields of matrices and arrays do not exist.
                        {GL_VERTEX_SHADER, "#version 120\nuniform mat2 m;\nvoid main() { gl_Position = vec4(m.x); }\n",
                         "cannot access field `x' of non-structure / non-vector"},
                        // A constant condition over plain operands picks one without a branch.
                        {GL_VERTEX_SHADER, "#version 120\nuniform vec4 p, q;\nvoid main() { gl_Position = true ? p : q; }\n",
                         nullptr, {}, {"conditional_tmp"}},
                    });
}

// Integer operators arrive with 1.30. The first table checks their operand rules there, and the
// second checks that 1.20 refuses % and shifts and how a vector shifted by a scalar appears in the
// IR.
TEST(GlslConversion, IntegerOperators) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    // Shared declarations: a has two components and b three, i and u differ in signedness, and f
    // is no integer. Most of the rejected rows combine two of these that do not fit together.
    const char *v130 = "#version 130\nuniform int i; uniform uint u; uniform ivec2 a; uniform ivec3 b; uniform float f;\n";
    // The accepted row mixes a signed value with an unsigned shift count, which a shift allows,
    // while i & u is refused because both sides need the same base type. A vector may be shifted
    // by a scalar but not the other way round. In the & row two statements are valid, and only the
    // last one, with two and three components, is at fault.
    expect_outcomes(fx.ctx.get(),
                    {
                        {GL_VERTEX_SHADER,
                         "void main() { int x = i % 3 + (i << 2) + (i >> u) + (i & 7) + (i | 8) + (i ^ 9) + ~i;\n"
                         "  ivec2 y = a << u; y %= 2; y <<= 1; y >>= 1; y &= a; y |= 3; y ^= y;\n"
                         "  gl_Position = vec4(float(x + y.x)); }\n",
                         nullptr},
                        {GL_VERTEX_SHADER, "void main() { float x = f % 2.0; gl_Position = vec4(x); }\n",
                         "LHS of operator % must be an integer"},
                        {GL_VERTEX_SHADER, "void main() { ivec2 x = a & b.xy; ivec3 y = b & a.xxy; int z = (a & b).x; }\n",
                         "operands of `&' cannot be vectors of different sizes"},
                        {GL_VERTEX_SHADER, "void main() { int x = i << a; }\n",
                         "if the first operand of << is scalar, the second must be scalar as well"},
                        {GL_VERTEX_SHADER, "void main() { int x = i & u; }\n",
                         "operands of `&' must have the same base type"},
                        {GL_VERTEX_SHADER, "void main() { float x = ~f; }\n", "operand of `~' must be an integer"},
                    },
                    v130);
    expect_outcomes(fx.ctx.get(),
                    {
                        {GL_VERTEX_SHADER, "#version 120\nuniform int i;\nvoid main() { int x = i % 2; }\n",
                         "operator '%' is reserved"},
                        {GL_VERTEX_SHADER, "#version 120\nuniform int i;\nvoid main() { int x = i << 1; }\n",
                         "bit-wise operations are forbidden"},
                        {GL_VERTEX_SHADER,
                         "#version 130\nuniform ivec2 a; uniform uint u;\nvoid main() { gl_Position = vec4(vec2(a << u), 0.0, 1.0); }\n",
                         nullptr, {"(expression ivec2 << "}},
                    });
}

// Tests the order and the size of array dimensions and the version rules for more than one of
// them. The flag offers the extension; a shader below 4.30 must also enable it, which the shared
// prefix does.
TEST(GlslConversion, ArrayDimensions) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    fx.flags()[EXT_ARB_arrays_of_arrays] = 1;
    const char *aoa = "#version 330\n#extension GL_ARB_arrays_of_arrays : enable\n";
    // Ten dimensions: the innermost is the last one written.
    compiled deep(fx.ctx.get(), GL_VERTEX_SHADER,
                  (std::string(aoa) + "uniform float u[2][2][2][2][2][2][2][2][2][3];\n"
                                      "void main() { gl_Position = vec4(u[1][1][1][1][1][1][1][1][1][2]); }\n").c_str());
    ASSERT_TRUE(deep.shader->compile_status) << deep.log();
    ASSERT_NE(deep.variable("u"), nullptr) << deep.ir();
    const glsl_type_desc *t = deep.variable("u")->type;
    unsigned dims = 0;
    // Walks from the outermost dimension inward. Nine levels have length 2, and the one whose
    // element is no longer an array must have 3, the last number written in the declaration.
    for (; t->is_array(); t = t->element, ++dims) EXPECT_EQ(t->length, t->element->is_array() ? 2u : 3u);
    EXPECT_EQ(dims, 10u);

    // In the first row a gets two elements from its initializer, each a float[3], so a.length() is
    // 2 and a[0].length() is 3. With the literal 1.0 they form the constant (2, 3, 1) for yzw. In
    // float[3] a[2] the part after the name is the outer dimension, so a[1][2] is in range. Sizes
    // must be positive, integer, scalar and constant.
    expect_outcomes(fx.ctx.get(), {
        // An unsized outer dimension takes its size from the initializer; the inner one stays.
        {GL_VERTEX_SHADER,
         (std::string(aoa) + "void main() { float a[][3] = float[][3](float[3](1.0, 2.0, 3.0), float[3](4.0, 5.0, 6.0));\n"
                             "  gl_Position = vec4(a[1][2], a.length(), a[0].length(), 1.0); }\n").c_str(),
         nullptr, {"(assign  (yzw) (var_ref compiler_temp)  (constant vec3 (2.000000 3.000000 1.000000)) )"}},
        {GL_VERTEX_SHADER, "#version 430\nvoid main() { float[3] a[2]; a[1][2] = 1.0; gl_Position = vec4(a[1][2]); }\n", nullptr},
        {GL_VERTEX_SHADER, "#version 330\nvoid main() { float[3] a[2]; }\n",
         "invalid array of `float[3]'GL_ARB_arrays_of_arrays required for defining arrays of arrays"},
        {GL_VERTEX_SHADER, "#version 430\nvoid main() { float[] a[2]; }\n", "only the outermost array dimension can be unsized"},
        // Dimensions written after the name need the extension below 4.30 / ES 3.10 only.
        {GL_VERTEX_SHADER, "#version 430\nuniform float u[2][3];\nvoid main() { gl_Position = vec4(u[1][2]); }\n", nullptr},
        {GL_VERTEX_SHADER, "#version 420\nuniform float u[2][3];\nvoid main() { gl_Position = vec4(u[1][2]); }\n",
         "GL_ARB_arrays_of_arrays required for defining arrays of arrays"},
        {GL_VERTEX_SHADER, "#version 130\nvoid main() { float a[0]; }\n", "array size must be > 0"},
        {GL_VERTEX_SHADER, "#version 130\nvoid main() { float a[1.0]; }\n", "array size must be integer type"},
        {GL_VERTEX_SHADER, "#version 130\nvoid main() { float a[ivec2(1)]; }\n", "array size must be scalar type"},
        {GL_VERTEX_SHADER, "#version 130\nuniform int n;\nvoid main() { float a[n]; }\n", "array size must be a constant valued expression"},
        // A size that fails leaves the array unsized, which ES then reports as well.
        {GL_VERTEX_SHADER, "#version 130\nuniform int n;\nvoid f(float a[n]) {}\nvoid main() {}\n",
         "arrays passed as parameters must have a declared size"},
    });
    // GLSL ES 3.10 has arrays of arrays in the language itself, while a 3.00 shader in the same
    // context gets the extension message.
    front_context es31(API_OPENGLES2, 310, 31);
    expect_outcomes(es31.ctx.get(), {
        {GL_VERTEX_SHADER, "#version 310 es\nuniform float u[2][3];\nvoid main() { gl_Position = vec4(u[1][2]); }\n", nullptr},
        {GL_VERTEX_SHADER, "#version 300 es\nuniform float u[2][3];\nvoid main() { gl_Position = vec4(u[1][2]); }\n",
         "GL_ARB_arrays_of_arrays required for defining arrays of arrays"},
    });
}

// A structure of n float members m0, m1 ...
std::string many_members(const char *head, unsigned n) {
    // The head brings the keyword, the name and the opening brace. For n = 2 and "struct S {" the
    // result is "struct S { float m0; float m1; }"; the caller adds the semicolon.
    std::string s = head;
    for (unsigned i = 0; i < n; ++i) s += " float m" + std::to_string(i) + ";";
    return s + " }";
}

// Covers how many members a structure or block can have and which qualifiers and types a member
// may carry. Blocks and structures share most of the messages, which is why some of them name
// both.
TEST(GlslConversion, StructureAndBlockMembers) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    // Member lists of any length.
    compiled big(fx.ctx.get(), GL_VERTEX_SHADER,
                 ("#version 150\n" + many_members("struct S {", 70) + ";\nuniform S s;\n" + many_members("uniform B {", 80) +
                  ";\nvoid main() { gl_Position = vec4(s.m69, m79, 0.0, 1.0); }\n").c_str());
    ASSERT_TRUE(big.shader->compile_status) << big.log();
    ASSERT_NE(big.variable("s"), nullptr) << big.ir();
    // For a structure and for a block the length of the type is the number of members, so nothing
    // was cut off at 70 or 80. The member names are the same in both lists without a clash, since
    // those of S are reached through s and those of B are global names.
    EXPECT_EQ(big.variable("s")->type->length, 70u);
    ASSERT_NE(big.variable("m79"), nullptr) << big.ir();
    EXPECT_EQ(big.variable("m79")->iface_type->length, 80u);

    // Each version treats a structure defined within another one in its own way: 1.10 accepts it
    // and 1.20 refuses it. The other rows put something into a member that does not belong there:
    // an unsized array, an opaque type, a storage or interpolation qualifier, or a packing that is
    // meant for the whole block.
    expect_outcomes(fx.ctx.get(), {
        // Nested definitions: allowed in 1.10 only.
        {GL_VERTEX_SHADER, "#version 110\nstruct A { struct B { float x; } b; };\nvoid main() { A a; a.b.x = 1.0; gl_Position = vec4(a.b.x); }\n",
         nullptr},
        {GL_VERTEX_SHADER, "#version 120\nstruct A { struct B { float x; } b; };\nvoid main() {}\n", "embedded structure declarations are not allowed"},
        {GL_VERTEX_SHADER, "#version 130\nstruct S { highp float x; };\nvoid main() { S s; s.x = 1.0; gl_Position = vec4(s.x); }\n", nullptr},
        {GL_VERTEX_SHADER, "#version 430\nstruct S { float a[]; };\nvoid main() {}\n", "structure member `a' must have an explicit array size"},
        {GL_VERTEX_SHADER, "#version 420\nstruct S { atomic_uint c; };\nvoid main() {}\n",
         "atomic counter in structure, shader storage block or uniform block"},
        {GL_VERTEX_SHADER, "#version 420\nstruct S { image2D i; };\nvoid main() {}\n", "image in structure, shader storage block or uniform block"},
        {GL_VERTEX_SHADER, "#version 130\nstruct gl_S { float x; };\nvoid main() {}\n", "identifier `gl_S' uses reserved `gl_' prefix"},
        {GL_VERTEX_SHADER, "#version 150\nuniform B { const float x; };\nvoid main() {}\n",
         "const storage qualifier cannot be applied to struct or interface block members"},
        {GL_VERTEX_SHADER, "#version 150\nuniform B { centroid float x; };\nvoid main() {}\n",
         "auxiliary storage qualifiers cannot be used in uniform blocks or structures."},
        {GL_VERTEX_SHADER, "#version 150\nuniform B { flat float x; };\nvoid main() {}\n",
         "interpolation qualifiers cannot be used with uniform interface blocks"},
        {GL_VERTEX_SHADER, "#version 150\nuniform B { sampler2D s; };\nvoid main() {}\n",
         "uniform/buffer in non-default interface block contains opaque variable"},
        {GL_VERTEX_SHADER, "#version 150\nuniform B { layout(std140) float x; };\nvoid main() {}\n",
         "uniform/shader storage block layout qualifiers std140, packed, and shared can only be applied to uniform/shader storage blocks, not members"},
    });
    compiled warned(fx.ctx.get(), GL_VERTEX_SHADER,
                    "#version 150\nlayout(row_major) uniform B { mat4 m; layout(column_major) vec4 v; };\n"
                    "void main() { gl_Position = m * v; }\n");
    ASSERT_TRUE(warned.shader->compile_status) << warned.log();
    // The column_major on a vec4 has no effect and only earns a warning, so the shader must still
    // compile, as checked just before.
    EXPECT_NE(warned.log().find("warning: uniform block layout qualifiers row_major and column_major applied to non-matrix types may be "
                                "rejected by older compilers"),
              std::string::npos)
        << warned.log();
    ASSERT_NE(warned.variable("m"), nullptr) << warned.ir();
    // The matrix m takes row_major from the block. The vector v stays at inherited, though its own
    // declaration says column_major, because the order of a matrix means nothing for it.
    EXPECT_EQ(warned.variable("m")->iface_type->members[0].matrix_layout, uint32_t(GLSL_MATRIX_LAYOUT_ROW_MAJOR));
    EXPECT_EQ(warned.variable("m")->iface_type->members[1].matrix_layout, uint32_t(GLSL_MATRIX_LAYOUT_INHERITED));

    front_context es(API_OPENGLES2, 300, 30);
    // The precision statement has to come before the structure: its float member needs a default
    // precision at the point where it is declared, and a later statement does not help.
    expect_outcomes(es.ctx.get(), {
        {GL_FRAGMENT_SHADER, "#version 100\nprecision mediump float;\nstruct S { float x; };\nvoid main() { S s; s.x = 1.0; gl_FragColor = vec4(s.x); }\n",
         nullptr},
        {GL_FRAGMENT_SHADER, "#version 100\nstruct S { float x; };\nprecision mediump float;\nvoid main() {}\n",
         "no precision specified this scope for type `float'"},
        {GL_VERTEX_SHADER, "#version 300 es\nstruct A { struct B { float x; } b; };\nvoid main() {}\n",
         "embedded structure definitions are not allowed in GLSL ES 1.00"},
    });
}

// A condition may declare a variable, as in while (bool go = i < n). Its initializer must run
// again before each pass, not just once when the loop is entered.
TEST(GlslConversion, LoopConditionDeclarations) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    // The declared variable is assigned and tested before every pass of the body.
    compiled vs(fx.ctx.get(), GL_VERTEX_SHADER,
                "#version 130\nvoid a();\nvoid b();\n"
                "void run(int n) {\n"
                "  int i = 0;\n"
                "  while (bool go = i < n) { i++; a(); }\n"
                "  for (int k = 0; bool more = k < 2; k++) b();\n"
                "}\nvoid main() { run(3); }\n");
    ASSERT_TRUE(vs.shader->compile_status) << vs.log();
    // With n = 3 the while loop calls a for i = 0, 1 and 2, and the for loop calls b for k = 0 and
    // 1. If the condition variable were set only once, it would stay true and the guard would stop
    // the loop.
    EXPECT_EQ(trace_of(vs, "run", 3), "aaabb") << vs.ir();

    // The type of the declared variable is checked like any other condition, so an int is refused
    // and not compared with zero. After the loop the name b is unknown again.
    expect_outcomes(fx.ctx.get(), {
        {GL_VERTEX_SHADER, "#version 130\nint f();\nvoid main() { while (int v = f()) {} }\n", "loop condition must be scalar boolean"},
        {GL_VERTEX_SHADER, "#version 130\nvoid main() { while (vec2(1.0).x > 0.0) {} }\nvoid f() { for (;1;) {} }\n",
         "loop condition must be scalar boolean"},
        // The variable belongs to the loop.
        {GL_VERTEX_SHADER, "#version 130\nbool f();\nvoid main() { while (bool b = f()) {} b = true; }\n", "`b' undeclared"},
    });
}

// Checks a long switch, the comparison of signed and unsigned labels, and the messages for
// repeated or badly typed labels with their positions.
TEST(GlslConversion, SwitchLabels) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    // Three hundred labels: only the last one calls a, the default calls b.
    std::string text = "#version 130\nvoid a();\nvoid b();\nvoid run(int n) {\n  switch (n) {\n";
    // The labels 0 to 298 each end in a break, so they are expected to leave the trace empty. The
    // value 5 is one of them, 299 is the last label and 300 matches none.
    for (int i = 0; i < 299; ++i) text += "  case " + std::to_string(i) + ": break;\n";
    text += "  case 299: a(); break;\n  default: b();\n  }\n}\nvoid main() { run(1); }\n";
    compiled vs(fx.ctx.get(), GL_VERTEX_SHADER, text.c_str());
    ASSERT_TRUE(vs.shader->compile_status) << vs.log();
    for (const auto &[value, trace] : {std::pair<int, const char *>{299, "a"}, {5, ""}, {300, "b"}})
        EXPECT_EQ(trace_of(vs, "run", value), trace) << value;

    // A uint label meets an int test by the 32-bit pattern where int converts to uint.
    compiled wide(fx.ctx.get(), GL_VERTEX_SHADER,
                  "#version 400\nvoid a();\nvoid run(int n) { switch (n) { case 4294967295u: a(); } }\nvoid main() { run(1); }\n");
    ASSERT_TRUE(wide.shader->compile_status) << wide.log();
    // 4294967295u has all 32 bits set, as has the int -1, so -1 must enter the case. The value 1
    // must not, and with no default the trace is empty.
    EXPECT_EQ(trace_of(wide, "run", -1), "a") << wide.ir();
    EXPECT_EQ(trace_of(wide, "run", 1), "") << wide.ir();

    // A repeated label gives two messages, one at the repetition and one at the first label. For
    // case they point at the value, columns 41 and 33; for default they point at the colon after
    // the word, columns 67 and 58. One row per message checks them separately.
    const char *twice = "#version 130\nvoid main() { switch (1) { case 1: case 1: break; default: default: break; } }\n";
    expect_outcomes(fx.ctx.get(), {
        {GL_VERTEX_SHADER, twice, "0:2(41): error: duplicate case value"},
        {GL_VERTEX_SHADER, twice, "0:2(33): error: this is the previous case label"},
        {GL_VERTEX_SHADER, twice, "0:2(67): error: multiple default labels in one switch"},
        {GL_VERTEX_SHADER, twice, "0:2(58): error: this is the first default label"},
        {GL_VERTEX_SHADER, "#version 130\nvoid main() { switch (1) { case 1u: break; } }\n",
         "type mismatch with switch init-expression and case label (uint != int)"},
        {GL_VERTEX_SHADER, "#version 400\nuniform int n;\nvoid main() { switch (n) { case 1u: gl_Position = vec4(1.0); } }\n", nullptr},
        {GL_VERTEX_SHADER, "#version 130\nvoid main() { switch (1.0) { case 1: break; } }\n", "0:2(23): error: switch-statement expression must be scalar integer"},
    });
}

// Declarations in unusual places: qualifiers on parameters, a prototype within a function body, a
// block within main and the name of a subroutine type used as an ordinary type.
TEST(GlslConversion, DeclarationForms) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    expect_outcomes(fx.ctx.get(), {
        // Parameters: precise and precision apply; the direction stays the mode.
        {GL_VERTEX_SHADER, "#version 400\nvoid f(precise in float x, precise out float y, highp float z) { y = x * z; }\n"
                           "void main() { float y; f(1.0, y, 2.0); gl_Position = vec4(y); }\n", nullptr},
        // 1.10 still takes prototypes inside a function body.
        {GL_VERTEX_SHADER, "#version 110\nvoid main() { float f(float); gl_Position = vec4(f(1.0)); }\nfloat f(float x) { return x; }\n",
         nullptr},
        {GL_VERTEX_SHADER, "#version 120\nvoid main() { float f(float); }\n", "declaration of function `f' not allowed within function body"},
        {GL_VERTEX_SHADER, "#version 130\nvoid gl_f() {}\nvoid main() {}\n", "identifier `gl_f' uses reserved `gl_' prefix"},
        {GL_VERTEX_SHADER, "#version 400\nsubroutine void F();\nsubroutine(F) float x;\nvoid main() {}\n",
         "`subroutine' may only be applied to uniforms, subroutine type declarations, or function definitions"},
        {GL_VERTEX_SHADER, "#version 150\nvoid main() { uniform B { float x; }; }\n", "Interface block `B' must be declared at global scope"},
        // A subroutine type names a type of its own.
        {GL_VERTEX_SHADER, "#version 400\nsubroutine void F();\nF g;\nvoid main() { F l; }\n", nullptr},
    });
    compiled vs(fx.ctx.get(), GL_VERTEX_SHADER, "#version 400\nfloat f(precise float x) { return x; }\nvoid main() { gl_Position = vec4(f(1.0)); }\n");
    ASSERT_TRUE(vs.shader->compile_status) << vs.log();
    ir_function_signature *f = vs.signature("f");
    ASSERT_NE(f, nullptr) << vs.ir();
    // The precise flag has to end up on the parameter variable itself, where the code of the body
    // refers to it.
    EXPECT_TRUE(ir_instruction::from_link(f->parameters.head())->as_variable()->has_bit(ir_var_bits::precise));
}

// The type of a return value, including the step at 4.20, where implicit conversion begins. From
// there on a failed conversion has its own wording, as for true returned as float. A void function
// may not return the result of another void call either.
TEST(GlslConversion, ReturnRules) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    expect_outcomes(fx.ctx.get(), {
        // Return values convert implicitly from 4.20 on only.
        {GL_VERTEX_SHADER, "#version 130\nfloat f() { return 1; }\nvoid main() {}\n", "`return' with wrong type int, in function `f' returning float"},
        {GL_VERTEX_SHADER, "#version 420\nfloat f() { return 1; }\nvoid main() { gl_Position = vec4(f()); }\n", nullptr},
        {GL_VERTEX_SHADER, "#version 420\nfloat f() { return true; }\nvoid main() {}\n", "could not implicitly convert return value to float, in function `f'"},
        {GL_VERTEX_SHADER, "#version 130\nvoid f() { return 1.0; }\nvoid main() {}\n", "`return' with wrong type float, in function `f' returning void"},
        {GL_VERTEX_SHADER, "#version 130\nvoid g();\nvoid f() { return g(); }\nvoid main() {}\n",
         "void functions can only use `return' without a return argument"},
        {GL_VERTEX_SHADER, "#version 130\nfloat f() { return; }\nvoid main() {}\n", "`return' with no value, in function f returning non-void"},
        {GL_VERTEX_SHADER, "#version 130\nvoid main() { discard; }\n", "`discard' may only appear in a fragment shader"},
    });
    // A wrong return is still a return.
    compiled wrong(fx.ctx.get(), GL_VERTEX_SHADER, "#version 130\nfloat f() { return 1; }\nvoid main() {}\n");
    // The shader fails on the type of its return value, and that should be the whole story: a
    // second message saying that f has no return statement would be wrong.
    EXPECT_EQ(wrong.log().find("but no return statement"), std::string::npos) << wrong.log();
}

// Arrays with one element per vertex get their size from a layout that may come before or after
// them. When it comes first, declared sizes must agree with it; when it comes later, sizes and
// earlier constant indices must fit it.
TEST(GlslConversion, PerVertexArrays) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    // The geometry rows share an output layout, so they only vary the input side. The control
    // shader rows need just the version, because their own output layout is what they test.
    const char *gs = "#version 150\nlayout(points, max_vertices = 1) out;\n";
    const char *tcs = "#version 400\n";
    // The lines layout means two vertices, so an earlier a[2] no longer fits, while a[1] does. A
    // run-time index needs a known size, so a[k] is refused before the layout and accepted after
    // it. Two inputs with the sizes 2 and 3 contradict each other even without a layout.
    expect_outcomes(fx.ctx.get(), {
        {GL_GEOMETRY_SHADER, "layout(triangles) in;\nin vec4 a[];\nin vec4 b[4];\nvoid main() {}\n",
         "geometry shader input size contradicts previously declared layout (size is 4, but layout requires a size of 3)"},
        {GL_GEOMETRY_SHADER, "in vec4 a[2];\nin vec4 b[3];\nvoid main() {}\n",
         "geometry shader input sizes are inconsistent (size is 3, but a previous declaration has size 2)"},
        {GL_GEOMETRY_SHADER, "layout(lines) in;\nin vec4 a;\nvoid main() {}\n", "geometry shader inputs must be arrays"},
        // Inputs declared before the input layout: their size is unknown until it comes, then
        // it is the layout's, which earlier constant indices must fit.
        {GL_GEOMETRY_SHADER, "in vec4 a[];\nuniform int k;\nvoid f() { gl_Position = a[k]; }\nlayout(triangles) in;\nvoid main() {}\n",
         "unsized array index must be constant"},
        {GL_GEOMETRY_SHADER, "uniform int k;\nvoid f() { gl_Position = gl_in[k].gl_Position; }\nlayout(triangles) in;\nvoid main() {}\n",
         "unsized array index must be constant"},
        {GL_GEOMETRY_SHADER, "in vec4 a[];\nvoid f() { gl_Position = a[2]; }\nlayout(lines) in;\nvoid main() {}\n",
         "this geometry shader input layout implies 2 vertices, but an access to element 2 of input `a' already exists"},
        {GL_GEOMETRY_SHADER, "in vec4 a[];\nvoid f() { gl_Position = a[1]; }\nlayout(lines) in;\nuniform int k;\n"
                             "void main() { f(); gl_Position += a[k] + gl_in[k].gl_Position; EmitVertex(); }\n",
         nullptr},
    }, gs);
    // For a control shader layout(vertices = 3) plays the part of the input primitive. A patch
    // output is shared by the whole patch and is therefore exempt from the array rule, as the
    // accepted row shows.
    expect_outcomes(fx.ctx.get(), {
        {GL_TESS_CONTROL_SHADER, "layout(vertices = 3) out;\nout vec4 o[4];\nvoid main() {}\n",
         "tessellation control shader output size contradicts previously declared layout (size is 4, but layout requires a size of 3)"},
        {GL_TESS_CONTROL_SHADER, "layout(vertices = 3) out;\nout vec4 o;\nvoid main() {}\n", "tessellation control shader outputs must be arrays"},
        {GL_TESS_CONTROL_SHADER, "layout(vertices = 3) out;\npatch out vec4 p;\nout vec4 o[];\n"
                                 "void main() { p = vec4(1.0); o[gl_InvocationID] = p; }\n", nullptr},
        {GL_TESS_EVALUATION_SHADER, "layout(triangles) in;\nin vec4 a;\nvoid main() {}\n", "per-vertex tessellation shader inputs must be arrays"},
        {GL_TESS_CONTROL_SHADER, "out vec4 o[];\nvoid f() { o[3] = vec4(1.0); }\nlayout(vertices = 3) out;\nvoid main() {}\n",
         "this tessellation control shader output layout specifies 3 vertices, but an access to element 3 of output `o' already exists"},
    }, tcs);
    fx.flags()[EXT_ARB_arrays_of_arrays] = 1;
    // triangles_adjacency has six vertices, so a, b and the built-in gl_in all get length 6, while
    // the inner dimension of b stays 2. In the second row p[4] goes beyond the three vertices
    // without an error because p is a patch output. An evaluation shader input takes the patch
    // limit of the context, not the number of corners of its primitive.
    expect_variables(fx.ctx.get(), {
        // The layout sizes the inputs and outputs declared before it; patch outputs stay as they are.
        {GL_GEOMETRY_SHADER,
         "#version 430\nin vec4 a[];\nin float b[][2];\nlayout(triangles_adjacency) in;\n"
         "layout(points, max_vertices = 1) out;\nuniform int k;\n"
         "void main() { gl_Position = a[k] * b[k][1] + gl_in[k].gl_Position; EmitVertex(); }\n",
         {{"a", length_of, 6}, {"b", length_of, 6}, {"gl_in", length_of, 6}, {"b", inner_length_of, 2}}},
        {GL_TESS_CONTROL_SHADER,
         "#version 400\nout vec4 o[];\npatch out vec4 p[];\nvoid f() { p[4] = o[2]; }\n"
         "layout(vertices = 3) out;\nvoid main() { f(); o[gl_InvocationID] = p[4]; }\n",
         {{"o", length_of, 3}}},
        // Unsized per-vertex arrays take their size from the layout or the patch size limit.
        {GL_TESS_CONTROL_SHADER,
         "#version 400\nlayout(vertices = 4) out;\nout vec4 o[];\nvoid main() { o[gl_InvocationID] = vec4(1.0); }\n",
         {{"o", length_of, 4}}},
        // An array of arrays keeps its inner size.
        {GL_GEOMETRY_SHADER,
         "#version 150\n#extension GL_ARB_arrays_of_arrays : enable\nlayout(lines) in;\nlayout(points, max_vertices = 1) out;\n"
         "in float a[][3];\nvoid main() { gl_Position = vec4(a[1][2]); EmitVertex(); }\n",
         {{"a", length_of, 2}, {"a", inner_length_of, 3}}},
        {GL_TESS_EVALUATION_SHADER, "#version 400\nlayout(triangles) in;\nin vec4 a[];\nvoid main() { gl_Position = a[1]; }\n",
         {{"a", length_of, fx.ctx->limits.max_patch_vertices}}},
    });
}

// Types, functions and variables share one set of names within a scope from 1.20 or later, as the
// 1.30 rows show, while 1.10 keeps functions and variables apart. Its row calls f and reads f in
// the same main.
TEST(GlslConversion, NameTakenInScope) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    expect_outcomes(fx.ctx.get(), {
        {GL_VERTEX_SHADER, "#version 130\nstruct S { float x; };\nfloat S = 1.0;\nvoid main() {}\n", "name `S' already taken in the current scope"},
        {GL_VERTEX_SHADER, "#version 130\nvoid f();\nfloat f;\nvoid main() {}\n", "name `f' already taken in the current scope"},
        // 1.10 lets a variable share a function's name.
        {GL_VERTEX_SHADER, "#version 110\nvoid f() {}\nfloat f = 1.0;\nvoid main() { f(); gl_Position = vec4(f); }\n", nullptr},
    });
}

// A row that brings its own context, so that desktop and ES shaders can stand in one table. The
// outcome and the message are separate fields here, because an accepted shader may still have to
// leave a warning, which a staged_case cannot say.
struct logged_case {
    glsl_compiler_context *ctx;
    GLenum stage;
    const char *text;
    bool accepted;
    const char *message;  // in the log; null: the log has no message at all
};
// Each shader compiles (converted completely) or fails, with the message in its log.
void expect_logged(std::initializer_list<logged_case> cases) {
    for (const logged_case &e : cases) {
        compiled s(e.ctx, e.stage, e.text);
        // Acceptance is compared as a bool against the row, so the check works in both directions.
        EXPECT_EQ(s.shader->compile_status != 0, e.accepted) << e.text << "\n" << s.log();
        if (e.accepted) {
            EXPECT_FALSE(s.shader->ir->is_empty()) << e.text;
        }
        if (e.message) {
            EXPECT_NE(s.log().find(e.message), std::string::npos) << e.text << "\n" << s.log();
        } else {
            // A null message asks for silence: neither an error nor a warning. It is used for
            // versions in which an older warning must no longer appear.
            EXPECT_EQ(s.log(), "") << e.text;
        }
    }
}

TEST(GlslConversion, ArrayIndexChecks) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    // One uniform of each kind that the rows index: a scalar, an array of four, a matrix with
    // three columns and a vector with two components. The bounds in the messages, 4, 3 and 2,
    // follow from these.
    const char *head = "#version 130\nuniform float f; uniform int a[4]; uniform mat3x2 m; uniform vec2 v;\n";
    // The uint 4294967295u is read as a signed -1 and so fails at the lower end, not against the
    // size. gl_TexCoord is unsized and grows with use: element 7 implies a size of 8, which equals
    // the limit, and element 8 would need 9.
    expect_outcomes(fx.ctx.get(),
                    {
                        // The operand and index messages are placed at the index.
                        {GL_VERTEX_SHADER, "void main() { float x = f[1]; }\n",
                         "0:3(27): error: cannot dereference non-array / non-matrix / non-vector"},
                        {GL_VERTEX_SHADER, "void main() { int x = a[1.0]; }\n", "0:3(25): error: array index must be integer type"},
                        {GL_VERTEX_SHADER, "void main() { int x = a[ivec2(1)]; }\n", "0:3(25): error: array index must be scalar"},
                        {GL_VERTEX_SHADER, "void main() { vec2 c = m[3]; }\n", "error: matrix index must be < 3"},
                        {GL_VERTEX_SHADER, "void main() { float c = v[2]; }\n", "error: vector index must be < 2"},
                        {GL_VERTEX_SHADER, "void main() { int x = a[4]; }\n", "error: array index must be < 4"},
                        // Below zero the kind word stays "error"; a uint index reads as signed.
                        {GL_VERTEX_SHADER, "void main() { int x = a[-1]; }\n", "error: error index must be >= 0"},
                        {GL_VERTEX_SHADER, "void main() { vec2 c = m[-2]; }\n", "error: error index must be >= 0"},
                        {GL_VERTEX_SHADER, "void main() { int x = a[4294967295u]; }\n", "error: error index must be >= 0"},
                        // The implied size of a built-in array is held to its limit.
                        {GL_VERTEX_SHADER, "void main() { gl_TexCoord[7] = vec4(0.0); }\n", nullptr},
                        {GL_VERTEX_SHADER, "void main() { gl_TexCoord[8] = vec4(0.0); }\n",
                         "error: `gl_TexCoord' array size cannot be larger than gl_MaxTextureCoords (8)"},
                    },
                    head);

    // A bad index does not end the conversion: every problem of the shader is reported.
    compiled both(fx.ctx.get(), GL_VERTEX_SHADER,
                  (std::string(head) + "void main() { float x = f[1] + float(a[5]); }\n").c_str());
    // The line holds two separate mistakes, f[1] on a scalar and a[5] on four elements, and both
    // messages must be in the log of the one compile.
    EXPECT_FALSE(both.shader->compile_status);
    EXPECT_NE(both.log().find("cannot dereference non-array / non-matrix / non-vector"), std::string::npos) << both.log();
    EXPECT_NE(both.log().find("array index must be < 4"), std::string::npos) << both.log();

    // A vector component picked by a constant is written by every form of assignment and
    // folds in constant expressions.
    expect_outcomes(fx.ctx.get(),
                    {
                        {GL_VERTEX_SHADER, "void main() { vec4 p = vec4(0.0); p[1] = 2.0; p[2] += 1.0; p[3]++; --p[0];\n"
                                           "  mat2 n = mat2(1.0); n[1][0] = 3.0; f(p[1]); gl_Position = p + vec4(n[1], n[0]); }\n",
                         nullptr},
                        {GL_VERTEX_SHADER, "const ivec3 k = ivec3(1, 2, 3);\nfloat w[k[2]];\nconst int n = k[1] + w.length();\n"
                                           "void main() { switch (n) { case k[0] + 4: gl_Position = vec4(w[2]); break; } }\n",
                         nullptr},
                        {GL_VERTEX_SHADER, "const ivec3 k = ivec3(1, 2, 3);\nfloat w[k[2]];\nvoid main() { w[k[2]] = 1.0; }\n",
                         "error: array index must be < 3"},
                    },
                    "#version 130\nvoid f(out float x) { x = 1.0; }\n");

    // A column of a matrix; a run-time index counts every element of a sized array as read.
    expect_variables(fx.ctx.get(), {
        {GL_VERTEX_SHADER,
         "#version 130\nuniform mat3x2 m; uniform float w[5]; uniform int i;\n"
         "void main() { gl_Position = vec4(m[2], w[i], 1.0); }\n",
         {{"w", max_access_of, 4}}, {"(array_ref (var_ref m) (constant int (2)) )"}},
    });
}

// Where an index may vary at run time depends on what is indexed, on the version and on enabled
// extensions. The loop counter in these shaders counts as such an index, even though its range
// could be worked out.
TEST(GlslConversion, RunTimeIndexRules) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    fx.flags()[EXT_ARB_gpu_shader5] = 1;
    // Two ES contexts are needed because the sampler rule changes from a warning to an error
    // between ES 1.00 and 3.00, and the image row needs 3.10.
    front_context es2(API_OPENGLES2, 100, 20), es3(API_OPENGLES2, 310, 31);
    glsl_compiler_context *gl = fx.ctx.get();
    const char *loop = "uniform sampler2D s[2];\nout vec4 c;\n"
                       "void main() { for (int i = 0; i < 2; i++) c += texture(s[i], vec2(0.0)); }\n";
    // The same body under three heads, so the version line or the extension alone decides the
    // outcome. The strings are named because the table stores pointers to them.
    const std::string v130 = std::string("#version 130\n") + loop, v400 = std::string("#version 400\n") + loop,
                      gpu5 = std::string("#version 150\n#extension GL_ARB_gpu_shader5 : enable\n") + loop;
    expect_logged({
        // Sampler arrays: a warning before 1.30 (ES 3.00), an error from there, nothing from
        // 4.00 or with GL_ARB_gpu_shader5.
        {gl, GL_FRAGMENT_SHADER,
         "#version 120\nuniform sampler2D s[2];\n"
         "void main() { for (int i = 0; i < 2; i++) gl_FragColor += texture2D(s[i], vec2(0.0)); }\n",
         true, "warning: sampler arrays indexed with non-constant expressions will be forbidden in GLSL 1.30 and later"},
        {gl, GL_FRAGMENT_SHADER, v130.c_str(), false,
         "error: sampler arrays indexed with non-constant expressions are forbidden in GLSL 1.30 and later"},
        {gl, GL_FRAGMENT_SHADER, v400.c_str(), true, nullptr},
        {gl, GL_FRAGMENT_SHADER, gpu5.c_str(), true, nullptr},
        {es2.ctx.get(), GL_FRAGMENT_SHADER,
         "precision mediump float;\nuniform sampler2D s[2];\n"
         "void main() { for (int i = 0; i < 2; i++) gl_FragColor += texture2D(s[i], vec2(0.0)); }\n",
         true, "warning: sampler arrays indexed with non-constant expressions will be forbidden in GLSL 3.00 and later"},
        {es3.ctx.get(), GL_FRAGMENT_SHADER,
         "#version 300 es\nprecision mediump float;\nuniform sampler2D s[2];\nuniform int i;\nout vec4 c;\n"
         "void main() { c = texture(s[i], vec2(0.0)); }\n",
         false, "error: sampler arrays indexed with non-constant expressions are forbidden in GLSL ES 3.00 and later"},
        {es3.ctx.get(), GL_FRAGMENT_SHADER,
         "#version 310 es\nprecision mediump float;\nlayout(rgba8) readonly uniform highp image2D im[2];\nuniform int i;\n"
         "out vec4 c;\nvoid main() { c = imageLoad(im[i], ivec2(0)); }\n",
         false, "error: image arrays indexed with non-constant expressions are forbidden in GLSL ES."},
        // Uniform block arrays take a run-time index from 4.00 on.
        {gl, GL_VERTEX_SHADER, "#version 330\nuniform B { vec4 v; } b[2];\nuniform int i;\nvoid main() { gl_Position = b[i].v; }\n",
         false, "error: uniform block array index must be constant"},
        {gl, GL_VERTEX_SHADER, "#version 400\nuniform B { vec4 v; } b[2];\nuniform int i;\nvoid main() { gl_Position = b[i].v; }\n",
         true, nullptr},
        // Geometry inputs take one once the input primitive gives them their length.
        {gl, GL_GEOMETRY_SHADER,
         "#version 150\nlayout(points, max_vertices = 1) out;\nuniform int k;\n"
         "void main() { gl_Position = gl_in[k].gl_Position; EmitVertex(); }\n",
         false, "error: unsized array index must be constant"},
        {gl, GL_GEOMETRY_SHADER,
         "#version 150\nlayout(lines) in;\nlayout(points, max_vertices = 1) out;\nuniform int k;\n"
         "void main() { gl_Position = gl_in[k].gl_Position; EmitVertex(); }\n",
         true, nullptr},
    });
}

// A gl_PerVertex redeclaration without an instance name redeclares the built-in members
// themselves: each keeps its type, and an unsized one takes the size the block gives it,
// within the built-in limits.
TEST(GlslConversion, PerVertexRedeclarationChecksTheBuiltInMembers) {
    // The version head is 4.10 for all rows, and the limit of six clip distances is the one of
    // this context.
    front_context fx(API_OPENGL_CORE, 450, 45);
    // The built-in gl_Position is a vec4, so a float is refused. Seven clip distances exceed the
    // limit of 6, for the plain output block and also for the array gl_out[] of a control shader.
    // In the accepted row the built-in array, unsized before, must appear in the IR with the size
    // 2 from the block.
    expect_outcomes(fx.ctx.get(),
                    {
                        {GL_VERTEX_SHADER, "out gl_PerVertex { float gl_Position; };\nvoid main() { }\n",
                         "error: redeclaration of `gl_Position' has incorrect type"},
                        {GL_VERTEX_SHADER, "out gl_PerVertex { vec4 gl_Position; float gl_ClipDistance[7]; };\nvoid main() { }\n",
                         "error: `gl_ClipDistance' array size cannot be larger than gl_MaxClipDistances (6)"},
                        {GL_TESS_CONTROL_SHADER,
                         "layout(vertices = 3) out;\n"
                         "out gl_PerVertex { vec4 gl_Position; float gl_ClipDistance[7]; } gl_out[];\nvoid main() { }\n",
                         "error: `gl_ClipDistance' array size cannot be larger than gl_MaxClipDistances (6)"},
                        {GL_VERTEX_SHADER,
                         "out gl_PerVertex { vec4 gl_Position; float gl_ClipDistance[2]; };\n"
                         "void main() { gl_Position = vec4(0.0); gl_ClipDistance[1] = 1.0; }\n",
                         nullptr,
                         {"shader_out ) (array float 2) gl_ClipDistance)"}},
                    },
                    "#version 410\n");
}

// A block variable keeps the highest index used for each member in an array, next to the single
// number that an ordinary variable has. That is how an unsized member such as x can get its size
// from its own accesses.
TEST(GlslConversion, BlockMemberAccessIsRecordedPerMember) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    compiled vs(fx.ctx.get(), GL_VERTEX_SHADER,
                "#version 150\nout B { vec4 y; float x[]; } b;\n"
                "void main() { b.x[2] = 1.0; b.x[1] = 0.0; gl_Position = b.y; }\n");
    ASSERT_TRUE(vs.shader->compile_status) << vs.log();
    ir_variable *b = vs.variable("b");
    ASSERT_NE(b, nullptr) << vs.ir();
    ASSERT_NE(b->member_max_access, nullptr);
    EXPECT_EQ(b->member_max_access[0], 0);
    // Member 0, the vector y, stays at 0, while member 1 records 2. The later access to x[1] must
    // not lower it, so the order of the accesses does not matter.
    EXPECT_EQ(b->member_max_access[1], 2);
    // Through an element of an instance array too, where the built-in limits hold per member.
    expect_outcomes(fx.ctx.get(),
                    {
                        {GL_GEOMETRY_SHADER, "o = gl_in[0].gl_ClipDistance[5]; EmitVertex(); }\n", nullptr},
                        {GL_GEOMETRY_SHADER, "o = gl_in[0].gl_ClipDistance[6]; EmitVertex(); }\n",
                         "error: `gl_ClipDistance' array size cannot be larger than gl_MaxClipDistances (6)"},
                    },
                    "#version 150\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\nout float o;\nvoid main() {\n");
}

// Selecting by a dot can mean a swizzle or a member. A swizzle may name only components that exist
// and may not mix the sets xyzw and rgba, so xyzw and xr both fail on a vec2.
TEST(GlslConversion, FieldSelection) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    // The flag makes the extension available, but a 1.30 shader still has to enable it. The rows
    // with and without the #extension line show the difference for f.x and f.xxxx on a scalar.
    fx.flags()[EXT_ARB_shading_language_420pack] = 1;
    const char *pack = "#version 130\n#extension GL_ARB_shading_language_420pack : enable\n";
    expect_outcomes(fx.ctx.get(), {
        {GL_VERTEX_SHADER, "#version 130\nuniform vec2 v;\nvoid main() { vec4 x = v.xyzw; }\n", "error: invalid swizzle / mask `xyzw'"},
        {GL_VERTEX_SHADER, "#version 130\nuniform vec2 v;\nvoid main() { vec2 x = v.xr; }\n", "error: invalid swizzle / mask `xr'"},
        // A scalar swizzle needs 420pack (enabled, or version 4.20).
        {GL_VERTEX_SHADER, "#version 130\nuniform float f;\nvoid main() { gl_Position = vec4(f.x); }\n",
         "error: cannot access field `x' of non-structure / non-vector"},
        {GL_VERTEX_SHADER, (std::string(pack) + "uniform float f;\nvoid main() { gl_Position = f.xxxx; }\n").c_str(), nullptr},
        {GL_VERTEX_SHADER, "#version 420\nuniform float f;\nvoid main() { gl_Position = vec4(f.r, f.rr, 1.0); }\n", nullptr},
        {GL_VERTEX_SHADER, "#version 420\nuniform float f;\nvoid main() { gl_Position = vec4(f.y); }\n", "error: invalid swizzle / mask `y'"},
        // A missing member of a block is worded as one of a structure.
        {GL_VERTEX_SHADER, "#version 150\nout B { vec4 p; } b;\nvoid main() { b.q = vec4(1.0); }\n",
         "error: cannot access field `q' of structure"},
    });
}

// length() on arrays begins with 1.20; vectors and matrices gain it with the 420pack extension or
// 4.20. A mat2x4 has two columns of four rows, so its length is 2. The results initialize const
// ints, which shows that they are constant expressions.
TEST(GlslConversion, LengthMethod) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    fx.flags()[EXT_ARB_shading_language_420pack] = 1;
    // With 420pack, vectors give their component count and matrices their column count.
    expect_variables(fx.ctx.get(), {
        {GL_VERTEX_SHADER,
         "#version 130\n#extension GL_ARB_shading_language_420pack : enable\nuniform vec3 v; uniform mat2x4 m; uniform float a[7];\n"
         "const int nv = v.length(), nm = m.length(), na = a.length();\nvoid main() { }\n",
         {{"nv", constant_int_of, 3}, {"nm", constant_int_of, 2}, {"na", constant_int_of, 7}}},
    });
    // The rows go from the version rule to unknown methods, arguments that are not allowed and
    // operands without a length. The vector and the matrix share one message, and a scalar has its
    // own.
    expect_outcomes(fx.ctx.get(), {
        {GL_VERTEX_SHADER, "uniform float a[2];\nvoid main() { int n = a.length(); }\n",
         "error: methods not supported in GLSL 1.10 (GLSL 1.20 or GLSL ES 3.00 required)"},
        {GL_VERTEX_SHADER, "#version 130\nuniform float a[2];\nvoid main() { int n = a.size(); }\n", "error: unknown method: `size'"},
        {GL_VERTEX_SHADER, "#version 130\nuniform float a[2];\nvoid main() { int n = a.length(1); }\n",
         "error: length method takes no arguments"},
        {GL_VERTEX_SHADER, "#version 130\nuniform vec3 v;\nvoid main() { int n = v.length(); }\n",
         "error: length method on matrix only availablewith ARB_shading_language_420pack"},
        {GL_VERTEX_SHADER, "#version 130\nuniform mat3 m;\nvoid main() { int n = m.length(); }\n",
         "error: length method on matrix only availablewith ARB_shading_language_420pack"},
        {GL_VERTEX_SHADER, "#version 420\nuniform vec3 v;\nvoid main() { gl_Position = vec4(float(v.length())); }\n", nullptr},
        {GL_VERTEX_SHADER, "#version 130\nuniform float f;\nvoid main() { int n = f.length(); }\n", "error: length called on scalar."},
    });
}

// The grammar lets any expression stand before the call parentheses, so the conversion has to
// refuse those that name nothing callable: a sum, the result of another call, a literal and a
// post-increment. All of them get the same message.
TEST(GlslConversion, CalleeThatIsNoName) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    const char *message = "error: only functions, constructors, methods and subroutine uniforms can be called";
    expect_outcomes(fx.ctx.get(), {
        {GL_VERTEX_SHADER, "void main() { float x = (a + a)(1.0); }\n", message},
        {GL_VERTEX_SHADER, "void main() { float x = f()(1.0); }\n", message},
        {GL_VERTEX_SHADER, "void main() { float x = 1(2); }\n", message},
        {GL_VERTEX_SHADER, "void main() { float x = a++(2); }\n", message},
    }, "#version 130\nfloat f() { return 1.0; }\nfloat a;\n");
}

}  // namespace

// A stricter row than staged_case: the log must equal the given text, so an extra message fails as
// surely as an absent one. Whether the shader should compile is not stored but read from the
// expected log.
struct log_case {
    GLenum stage;
    const char *text, *log;  // the whole info log; the compile fails when it holds an error
};
// Each shader (head, then its text) leaves exactly the given info log.
void expect_logs(glsl_compiler_context *ctx, std::initializer_list<log_case> cases, const char *head = "") {
    for (const log_case &e : cases) {
        const std::string text = std::string(head) + e.text;
        compiled s(ctx, e.stage, text.c_str());
        EXPECT_EQ(s.log(), e.log) << text;
        // A log with an error line means a failed compile, and one that is empty or holds only
        // warnings means success. The colons and blanks in the searched text match the form in
        // which positions and severities are written, so the word error within a message does not
        // count.
        EXPECT_EQ(s.shader->compile_status != 0, strstr(e.log, ": error: ") == nullptr) << text;
    }
}

// An undeclared name gives a value of an error type. The table fixes what the operators around it
// may add, since a second message would often just repeat the first cause. Comparing the whole log
// is needed for this, as a search would not notice the extra lines.
TEST(GlslConversion, ErrorTypedValuesReportOnce) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    expect_logs(fx.ctx.get(),
                {
                    {GL_VERTEX_SHADER, "void main() { q; }\n", "0:3(15): error: `q' undeclared\n"},
                    // An error-typed operand is no number: the operator reports as well.
                    {GL_VERTEX_SHADER, "void main() { float x = q + 1.0; }\n",
                     "0:3(25): error: `q' undeclared\n0:3(25): error: operands to arithmetic operators must be numeric\n"},
                    {GL_VERTEX_SHADER, "void main() { float x = -q; }\n",
                     "0:3(26): error: `q' undeclared\n0:3(25): error: operands to arithmetic operators must be numeric\n"},
                    {GL_VERTEX_SHADER, "void main() { q++; }\n",
                     "0:3(15): error: `q' undeclared\n0:3(15): error: operands to arithmetic operators must be numeric\n"},
                    {GL_VERTEX_SHADER, "void main() { int x = ~q; }\n",
                     "0:3(24): error: `q' undeclared\n0:3(23): error: operand of `~' must be an integer\n"},
                    {GL_VERTEX_SHADER, "void main() { bool x = q < 1.0; }\n",
                     "0:3(24): error: `q' undeclared\n"
                     "0:3(24): error: operands to relational operators must be scalar and numeric\n"},
                    {GL_VERTEX_SHADER, "void main() { bool x = q == 1.0; }\n",
                     "0:3(24): error: `q' undeclared\n0:3(24): error: operands of `==' must have the same type\n"},
                    // A selection that reports nothing of its own leaves the error type unexplained.
                    {GL_VERTEX_SHADER, "void main() { float x = q.x; }\n",
                     "0:3(25): error: `q' undeclared\n0:3(25): error: type mismatch\n"},
                    // Indexing, assignment and sequences add nothing.
                    {GL_VERTEX_SHADER, "void main() { float x = q[0]; q = 1.0; }\n",
                     "0:3(25): error: `q' undeclared\n0:3(31): error: `q' undeclared\n"},
                    // An operator whose own rule failed reports that rule alone.
                    {GL_VERTEX_SHADER, "void main() { int x = i & u; }\n",
                     "0:3(23): error: operands of `&' must have the same base type\n"},
                    {GL_VERTEX_SHADER, "void main() { int x = i << a; }\n",
                     "0:3(23): error: if the first operand of << is scalar, the second must be scalar as well\n"},
                    {GL_VERTEX_SHADER, "void main() { mat2 x = m + mat3(1.0); }\n", "0:3(24): error: type mismatch\n"},
                    {GL_VERTEX_SHADER, "void main() { vec2 x = m.x; }\n",
                     "0:3(24): error: cannot access field `x' of non-structure / non-vector\n"},
                    // Unary plus checks its operand and yields the operand itself.
                    {GL_VERTEX_SHADER, "void main() { bool x = +k; }\n",
                     "0:3(24): error: operands to arithmetic operators must be numeric\n"},
                    // Only the first bad operand of a logical operator is reported.
                    {GL_VERTEX_SHADER, "void main() { bool x = 1 ^^ 2.0; }\n",
                     "0:3(24): error: LHS of `^^' must be scalar boolean\n"},
                    {GL_VERTEX_SHADER, "void main() { bool x = k && 2.0; }\n",
                     "0:3(29): error: RHS of `&&' must be scalar boolean\n"},
                },
                "#version 130\nuniform int i; uniform uint u; uniform ivec2 a; uniform mat2 m; uniform bool k;\n");
    // Before 1.30 a shift reports the version once; ~ reports the version and its operand.
    expect_logs(fx.ctx.get(),
                {
                    {GL_VERTEX_SHADER, "void main() { int x = i << 1; }\n",
                     "0:3(23): error: bit-wise operations are forbidden in GLSL 1.20 (GLSL 1.30 or GLSL ES 3.00 required)\n"},
                    {GL_VERTEX_SHADER, "void main() { float x = ~f; }\n",
                     "0:3(25): error: bit-wise operations are forbidden in GLSL 1.20 (GLSL 1.30 or GLSL ES 3.00 "
                     "required)\n0:3(25): error: operand of `~' must be an integer\n"},
                },
                "#version 120\nuniform float f; uniform int i;\n");
}

struct body_case {
    // The whole expected body, with the line breaks and indentation of the printer. Unlike a list
    // of fragments it also proves that nothing else was generated and that the order is right.
    const char *text, *body;
};
// The unoptimized body of main of each vertex shader, its local declarations left out, is
// exactly the given text, and the log is empty.
void expect_bodies(front_context &fx, std::initializer_list<body_case> cases) {
    for (const body_case &b : cases) {
        unoptimized u(fx, STAGE_VERTEX, b.text);
        EXPECT_EQ(u.log, "") << b.text;
        // Without the parentheses around the list (its first and last lines).
        const size_t first = u.ir.find('\n'), last = u.ir.rfind(")\n");
        // A body without a complete first and last line cannot be cut, so the function ends here
        // and shows the text it got.
        ASSERT_TRUE(first != std::string::npos && last != std::string::npos && first < last) << b.text << "\n" << u.ir;
        std::string body;
        // Goes line by line between the two parentheses, each line with its newline. Declarations
        // of plain locals have an empty qualifier list and are dropped; those of temporaries read
        // (declare (temporary ) and are kept. The prefix must stand at the start of the line, so
        // an indented declaration within a branch would stay.
        for (size_t at = first + 1, end; at < last && (end = u.ir.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = u.ir.substr(at, end + 1 - at);
            if (line.rfind("(declare () ", 0) != 0) body += line;
        }
        // The printer tells same-named variables apart by a process-wide number after '@':
        // numbered here by first appearance instead.
        std::vector<std::string> seen;
        // Builds the comparable text: each new number gets the next position in seen, and a
        // repeated one gets its earlier position. For example @17, @23, @17 becomes @1, @2, @1, so
        // the result does not depend on the tests that ran before.
        std::string numbered;
        for (size_t at = 0; at < body.size();) {
            const size_t mark = body.find('@', at);
            if (mark == std::string::npos) {
                numbered += body.substr(at);
                break;
            }
            // The number reaches as far as the digits do, and the text up to the mark is copied
            // unchanged. at then moves behind the number, so each mark is handled once.
            size_t end = mark + 1;
            while (end < body.size() && body[end] >= '0' && body[end] <= '9') ++end;
            const std::string id = body.substr(mark, end - mark);
            size_t k = 0;
            while (k < seen.size() && seen[k] != id) ++k;
            if (k == seen.size()) seen.push_back(id);
            numbered += body.substr(at, mark - at) + "@" + std::to_string(k + 1);
            at = end;
        }
        EXPECT_EQ(numbered, b.body) << b.text;
    }
}

// The first part compares complete bodies for chained assignments, increments and run-time
// components. The second fixes which message wins when a left operand is wrong, and the last part
// covers outputs of control shaders.
TEST(GlslConversion, AssignmentValuesAndChecks) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    // The body of main, declarations aside: an assignment whose value is used stores it in a
    // temporary first; a statement's own assignment needs none. A post-increment keeps the
    // old value even as a statement; a double steps by a converted float one.
    expect_bodies(fx, {
        {"void main() { float x, y; x = y = 3.0; }\n",
         "(declare (temporary ) float compiler_temp)\n"
         "(assign  (x) (var_ref compiler_temp)  (constant float (3.000000)) ) \n"
         "(assign  (x) (var_ref y)  (var_ref compiler_temp) ) \n"
         "(assign  (x) (var_ref x)  (var_ref compiler_temp) ) \n"},
        {"void main() { int j; j++; }\n",
         "(declare (temporary ) int compiler_temp)\n"
         "(assign  (x) (var_ref compiler_temp)  (var_ref j) ) \n"
         "(assign  (x) (var_ref j)  (expression int + (var_ref j) (constant int (1)) ) ) \n"},
        {"void main() { int j; int k; k = ++j; }\n",
         "(declare (temporary ) int compiler_temp)\n"
         "(assign  (x) (var_ref compiler_temp)  (expression int + (var_ref j) (constant int (1)) ) ) \n"
         "(assign  (x) (var_ref j)  (var_ref compiler_temp) ) \n"
         "(assign  (x) (var_ref k)  (var_ref compiler_temp) ) \n"},
        {"#version 130\nvoid main() { vec4 v; int j; float y; y = v[j] = 2.0; }\n",
         "(declare (temporary ) vec4 compiler_temp)\n"
         "(assign  (xyzw) (var_ref compiler_temp)  (expression vec4 vector_insert (var_ref v) (constant float "
         "(2.000000)) (var_ref j) ) ) \n"
         "(assign  (xyzw) (var_ref v)  (var_ref compiler_temp) ) \n"
         "(assign  (x) (var_ref y)  (expression float vector_extract (var_ref compiler_temp) (var_ref j) ) ) \n"},
        {"#version 400\nvoid main() { double d; d--; }\n",
         "(declare (temporary ) double compiler_temp)\n"
         "(assign  (x) (var_ref compiler_temp)  (var_ref d) ) \n"
         "(assign  (x) (var_ref d)  (expression double - (var_ref d) (expression double f2d (constant float "
         "(1.000000)) ) ) ) \n"},
    });

    // The checks in their order, at the left operand. A failed assignment still yields its
    // value, so the enclosing + reports nothing more.
    expect_logs(fx.ctx.get(),
                {
                    {GL_VERTEX_SHADER, "void main() { int j; ++j = 1; }\n",
                     "0:3(22): error: assignment to pre-increment operation\n"},
                    {GL_VERTEX_SHADER, "void main() { int j; j-- = 1; }\n",
                     "0:3(22): error: assignment to post-decrement operation\n"},
                    {GL_VERTEX_SHADER, "void main() { float y = (f = 1.0) + 1.0; }\n",
                     "0:3(26): error: assignment to read-only variable 'f'\n"},
                    {GL_VERTEX_SHADER, "void main() { int j; j = 1.0; }\n",
                     "0:3(22): error: value of type float cannot be assigned to variable of type int\n"},
                    {GL_VERTEX_SHADER, "void main() { int j; j += 1.0; }\n",
                     "0:3(22): error: value of type float cannot be assigned to variable of type int\n"},
                    {GL_VERTEX_SHADER, "void main() { float x; x *= k; }\n",
                     "0:3(24): error: operands to arithmetic operators must be numeric\n"},
                    {GL_VERTEX_SHADER, "void main() { float x; (x + 1.0) = 2.0; }\n",
                     "0:3(25): error: non-lvalue in assignment\n"},
                    {GL_VERTEX_SHADER, "void main() { float w[]; w = float[2](1.0, 2.0); }\n",
                     "0:3(26): error: implicitly sized arrays cannot be assigned\n"},
                },
                "#version 120\nuniform float f; uniform bool k;\n");
    // This shader has no version line and is therefore 1.10, where an array cannot be assigned as
    // a whole even when both sides have the same type and size.
    expect_outcomes(fx.ctx.get(), {{GL_VERTEX_SHADER, "uniform float w[2];\nvoid main() { float v[2]; v = w; }\n",
                                    "whole array assignment forbidden"}});

    // Each invocation of a tessellation control shader writes its own per-vertex outputs only.
    const char *tcs = "#version 400\nlayout(vertices = 3) out;\nout vec4 o[];\npatch out vec4 p[3];\n";
    // The per-vertex outputs o and gl_out need gl_InvocationID itself as the index: a constant,
    // the sum gl_InvocationID + 0 and a copy in another variable are all refused, though two of
    // them have the right value. Patch outputs such as p and the tessellation levels take other
    // indices, and so does a component chosen within the invocation's own element.
    expect_outcomes(fx.ctx.get(),
                    {
                        {GL_TESS_CONTROL_SHADER, "void main() { o[gl_InvocationID] = vec4(1.0); p[1].x = 1.0;\n"
                                                 "  gl_out[gl_InvocationID].gl_Position.xy = vec2(0.0);\n"
                                                 "  gl_TessLevelOuter[0] = 1.0; gl_TessLevelInner[1] = 1.0;\n"
                                                 "  int j = 2; o[gl_InvocationID][j] = 1.0; }\n",
                         nullptr},
                        {GL_TESS_CONTROL_SHADER, "void main() { o[0] = vec4(1.0); }\n",
                         "0:5(15): error: Tessellation control shader outputs can only be indexed by gl_InvocationID"},
                        {GL_TESS_CONTROL_SHADER, "void main() { gl_out[gl_InvocationID + 0].gl_Position = vec4(0.0); }\n",
                         "Tessellation control shader outputs can only be indexed by gl_InvocationID"},
                        {GL_TESS_CONTROL_SHADER, "void main() { int i = gl_InvocationID; o[i].y = 1.0; }\n",
                         "Tessellation control shader outputs can only be indexed by gl_InvocationID"},
                    },
                    tcs);
}

TEST(GlslConversion, SequenceAndConditionalMessages) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    // In x, y = 1.0, x the first operand does nothing and is warned about, the second is an
    // assignment and the last is the result, so one warning is expected. The increments and
    // assignments in a for header count as effects. The int 1 against the float 1.0 is an error
    // because 1.10 does not convert.
    expect_logs(fx.ctx.get(),
                {
                    // Every operand but the last that adds no instruction is warned about.
                    {GL_VERTEX_SHADER, "void main() { float x, y; x, y = 1.0, x; }\n",
                     "0:3(27): warning: left-hand operand of comma expression has no effect\n"},
                    {GL_VERTEX_SHADER, "void main() { float x, y; x, 1.0, y = 1.0; }\n",
                     "0:3(27): warning: left-hand operand of comma expression has no effect\n"
                     "0:3(30): warning: left-hand operand of comma expression has no effect\n"},
                    {GL_VERTEX_SHADER, "void main() { float x, y; for (x = 0.0, y = 1.0; x < y; x++, y--) {} }\n", ""},
                    // A sequence adds nothing to its last operand's messages.
                    {GL_VERTEX_SHADER, "void main() { float x; x = (x = 1.0, q); }\n",
                     "0:3(38): error: `q' undeclared\n"},
                    // No conversion before 1.20: the operands' types must match, reported at the second.
                    {GL_VERTEX_SHADER, "void main() { float x = k ? 1.0 : 1; }\n",
                     "0:3(29): error: second and third operands of ?: operator must have matching types\n"},
                    {GL_VERTEX_SHADER, "void main() { float x = 2.0 ? 1.0 : 0.0; }\n",
                     "0:3(25): error: condition of `?:' must be scalar boolean\n"},
                },
                "uniform bool k;\n\n");
}

TEST(GlslConversion, ShortCircuitAndConditionalBodies) {
    // The bodies are compared as a whole, since the point is where an instruction stands: an
    // increment such as j++ must be inside the branch that runs it and not in front of the if.
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    // A right operand with instructions runs only when the left one does not decide; one
    // without is a plain expression. A conditional runs the instructions of the operand it
    // picks; a constant condition over plain operands picks one with no branch.
    expect_bodies(fx, {
        {"void main() { bool a, b; int j; a = b && j++ > 0; }\n",
         "(declare (temporary ) bool compiler_temp)\n"
         "(if (var_ref b) (\n"
         "  (declare (temporary ) int compiler_temp)\n"
         "  (assign  (x) (var_ref compiler_temp)  (var_ref j) ) \n"
         "  (assign  (x) (var_ref j)  (expression int + (var_ref j) (constant int (1)) ) ) \n"
         "  (assign  (x) (var_ref compiler_temp@1)  (expression bool > (var_ref compiler_temp) (constant int (0)) ) ) \n"
         ")\n(\n"
         "  (assign  (x) (var_ref compiler_temp@1)  (constant bool (0)) ) \n"
         "))\n\n"
         "(assign  (x) (var_ref a)  (var_ref compiler_temp) ) \n"},
        {"void main() { bool a, b; int j; a = b || j++ > 0; }\n",
         "(declare (temporary ) bool compiler_temp)\n"
         "(if (var_ref b) (\n"
         "  (assign  (x) (var_ref compiler_temp)  (constant bool (1)) ) \n"
         ")\n(\n"
         "  (declare (temporary ) int compiler_temp@1)\n"
         "  (assign  (x) (var_ref compiler_temp@1)  (var_ref j) ) \n"
         "  (assign  (x) (var_ref j)  (expression int + (var_ref j) (constant int (1)) ) ) \n"
         "  (assign  (x) (var_ref compiler_temp)  (expression bool > (var_ref compiler_temp@1) (constant int (0)) ) ) \n"
         "))\n\n"
         "(assign  (x) (var_ref a)  (var_ref compiler_temp) ) \n"},
        {"void main() { bool a, b; int j; a = b || j > 0; }\n",
         "(assign  (x) (var_ref a)  (expression bool || (var_ref b) (expression bool > (var_ref j) (constant int (0)) ) ) ) \n"},
        {"void main() { bool b; float x, y, z; x = b ? y : z++; }\n",
         "(declare (temporary ) float compiler_temp)\n"
         "(if (var_ref b) (\n"
         "  (assign  (x) (var_ref compiler_temp)  (var_ref y) ) \n"
         ")\n(\n"
         "  (declare (temporary ) float compiler_temp@1)\n"
         "  (assign  (x) (var_ref compiler_temp@1)  (var_ref z) ) \n"
         "  (assign  (x) (var_ref z)  (expression float + (var_ref z) (constant float (1.000000)) ) ) \n"
         "  (assign  (x) (var_ref compiler_temp)  (var_ref compiler_temp@1) ) \n"
         "))\n\n"
         "(assign  (x) (var_ref x)  (var_ref compiler_temp) ) \n"},
        {"void main() { float x, y, z; x = true ? y : z; }\n", "(assign  (x) (var_ref x)  (var_ref y) ) \n"},
    });
}
