// Uniform storage, locations, std140 blocks, bindings, initialisers, atomic counters and the
// resource list, read from the program record after a link.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "glsl/glsl_symbol_registry.h"
#include "glsl/ir_builder.h"
#include "glsl/linker/linker.h"
#include "glsl/linker/link_resource_walk.h"
#include "link_fixture.h"
#include "util/pool.h"

namespace {

const char *const fs_min = "#version 130\nvoid main() { gl_FragColor = vec4(1.0); }\n";

// main's body of a compiled shader: hand-built IR goes at its start.
exec_node_list &main_body(gl_shader *sh) { return glsl_find_main_signature(sh->symbols)->body; }

// A uniform variable declared at the head of the shader and read into gl_Position through
// the value the caller builds from it.
ir_variable *add_uniform(gl_shader *sh, const glsl_type_desc *t, const char *name) {
    ir_variable *v = ir_new<ir_variable>(sh->ir, t, name, ir_var_uniform);
    // The declaration goes ahead of the functions that will refer to it, and into the symbol table
    // as well, so that a lookup by name finds the same variable as a walk of the IR.
    sh->ir->prepend_node(v);
    sh->symbols->add_variable(v);
    return v;
}

// gl_Position.x = value, at the start of main.
void use_in_position(gl_shader *sh, ir_rvalue *value) {
    ir_variable *pos = link_fixture::find(sh, "gl_Position");
    ir_dereference_variable *lhs = ir_new<ir_dereference_variable>(sh->ir, pos);
    // The write mask 1u selects x, so value has to be a scalar float. Because each statement is
    // prepended, the last call made ends up first in main; tests that depend on the order of use
    // must count backwards.
    main_body(sh).prepend_node(ir_new<ir_assignment>(sh->ir, lhs, value, nullptr, 1u));
}

ir_rvalue *member(gl_shader *sh, ir_rvalue *record, const char *field) {
    return ir_new<ir_dereference_record>(sh->ir, record, field);
}
ir_rvalue *element(gl_shader *sh, ir_rvalue *array, int i) {
    return ir_new<ir_dereference_array>(sh->ir, array, ir_constant::from_int(sh->ir, i));
}
ir_rvalue *ref(gl_shader *sh, ir_variable *v) { return ir_new<ir_dereference_variable>(sh->ir, v); }
ir_rvalue *first_float(gl_shader *sh, ir_rvalue *v) {
    // Each step feeds the next, so the order matters: a matrix becomes its first column, an array
    // its first element, a vector its x, and a double is converted last, once it is a scalar. A
    // dmat2x3 goes from a dvec3 column to a double and then to a float. A plain float passes
    // through unchanged.
    if (v->type->is_matrix()) v = element(sh, v, 0);
    if (v->type->is_array()) v = element(sh, v, 0);
    if (v->type->components() > 1) v = ir_new<ir_swizzle>(sh->ir, v, 0u, 0u, 0u, 0u, 1u);
    if (v->type->is_double()) v = ir_new<ir_expression>(sh->ir, ir_op_d2f, &glsl_type_float, v);
    return v;
}

const char *const vs_pos = "#version 430\nvoid main() { gl_Position = vec4(0.0); }\n";

glsl_struct_field field(const glsl_type_desc *t, const char *name, unsigned layout = GLSL_MATRIX_LAYOUT_INHERITED) {
    glsl_struct_field f{};
    f.type = t;
    f.name = name;
    // The zeroed struct would leave 0 here and in stream, which reads as a real location or stream
    // number, so both are set to -1.
    f.location = -1;
    f.matrix_layout = layout;
    f.stream = -1;
    return f;
}

TEST(LinkUniforms, Std140OffsetsStridesAndSizes) {
    link_fixture lf;
    gl_shader *vs = lf.attach(GL_VERTEX_SHADER, vs_pos);
    lf.attach(GL_FRAGMENT_SHADER, fs_min);
    const glsl_struct_field fields[] = {field(&glsl_type_float, "a"),
                                        field(&glsl_type_vec3, "b"),
                                        field(&glsl_type_float, "c"),
                                        field(glsl_type_lookup_array(&glsl_type_float, 3), "d"),
                                        field(&glsl_type_mat3, "m", GLSL_MATRIX_LAYOUT_ROW_MAJOR),
                                        field(&glsl_type_dmat2x3, "dm", GLSL_MATRIX_LAYOUT_COLUMN_MAJOR)};
    const glsl_type_desc *block = glsl_type_lookup_interface(fields, 6, GLSL_PACKING_STD140, "B");
    ir_variable *b = add_uniform(vs, block, "inst");
    // Set by hand because the variable is built without the compiler. For a single instance it is
    // the same type as the variable's own.
    b->iface_type = block;
    // Reads one float out of each member, whatever its type, so that all six are referenced from
    // main when the link runs.
    for (const glsl_struct_field &f : fields) use_in_position(vs, first_float(vs, member(vs, ref(vs, b), f.name)));
    ASSERT_TRUE(lf.link()) << lf.log();

    ASSERT_EQ(lf.prog->num_uniform_blocks, 1u);
    const gl_uniform_block_entry &blk = lf.prog->uniform_blocks[0];
    EXPECT_STREQ(blk.name, "B");
    struct row {
        const char *name;
        int offset, array_stride, matrix_stride;
        bool row_major;
    };
    // a, b, c pack as 0, 16, 28; the float[3] takes 48 bytes from 32; the row-major mat3 has
    // rows of 16 bytes; the column-major dmat2x3 has columns of 32.
    const row rows[] = {{"B.a", 0, 0, 0, false},   {"B.b", 16, 0, 0, false}, {"B.c", 28, 0, 0, false},
                        {"B.d", 32, 16, 0, false}, {"B.m", 80, 0, 16, true}, {"B.dm", 128, 0, 32, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Members are found under the block's name B, not under the instance name inst.
        const gl_uniform_storage_entry *u = lf.uniform(r.name);
        // ASSERT rather than EXPECT, because the lines below dereference the entry.
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->block_index, 0);
        EXPECT_EQ(u->offset, r.offset);
        EXPECT_EQ(u->array_stride, r.array_stride);
        EXPECT_EQ(u->matrix_stride, r.matrix_stride);
        EXPECT_EQ(u->row_major != 0, r.row_major);
    }
    // The last member, dm, starts at 128, which is where the three 16-byte rows of m end (80 +
    // 48). Its two columns of 32 bytes bring the end of the block to 192.
    EXPECT_EQ(blk.data_size, 192u);

    // The first three members alone end at 32 bytes.
    link_fixture small;
    gl_shader *v2 = small.attach(GL_VERTEX_SHADER, vs_pos);
    const glsl_type_desc *abc = glsl_type_lookup_interface(fields, 3, GLSL_PACKING_STD140, "S");
    ir_variable *s = add_uniform(v2, abc, "s");
    s->iface_type = abc;
    // Only a is read here; b and c stay unreferenced.
    use_in_position(v2, member(v2, ref(v2, s), "a"));
    ASSERT_TRUE(small.link()) << small.log();
    ASSERT_EQ(small.prog->num_uniform_blocks, 1u);
    // The size still covers all three members, since a std140 block keeps its full layout whether
    // or not each member is used. The end, 28 + 4 = 32, is already a multiple of 16, so no padding
    // is added.
    EXPECT_EQ(small.prog->uniform_blocks[0].data_size, 32u);
}

TEST(LinkUniforms, BlockArrayElementsInUseWithTheirBindings) {
    link_fixture lf;
    gl_shader *vs = lf.attach(GL_VERTEX_SHADER, vs_pos);
    const glsl_struct_field fields[] = {field(&glsl_type_vec4, "v")};
    const glsl_type_desc *block = glsl_type_lookup_interface(fields, 1, GLSL_PACKING_STD140, "B");
    ir_variable *b = add_uniform(vs, glsl_type_lookup_array(block, 4), "b");
    // The interface type is the block itself, without the array dimension that the variable's type
    // has.
    b->iface_type = block;
    b->set_bit(ir_var_bits::explicit_binding, true);
    // The binding belongs to element 0; element i is expected at 5 + i, counted by its index in
    // the array and not by its place among the elements in use.
    b->binding = 5;
    use_in_position(vs, first_float(vs, member(vs, element(vs, ref(vs, b), 0), "v")));
    use_in_position(vs, first_float(vs, member(vs, element(vs, ref(vs, b), 2), "v")));
    ASSERT_TRUE(lf.link()) << lf.log();
    // Elements 1 and 3 are not referenced, so two of the four become blocks.
    ASSERT_EQ(lf.prog->num_uniform_blocks, 2u);
    // Elements in order of first use: main's statements were put at its head, so b[2] first.
    EXPECT_STREQ(lf.prog->uniform_blocks[0].name, "B[2]");
    EXPECT_STREQ(lf.prog->uniform_blocks[1].name, "B[0]");
    gl_shader *linked = lf.linked(0);
    ASSERT_EQ(linked->linked.num_uniform_blocks, 2u);
    // The stage's list has the same order as the program's here: entry 0 is B[2] with binding 5 +
    // 2 = 7, and entry 1 is B[0] with binding 5.
    EXPECT_EQ(linked->linked.uniform_blocks[0]->binding, 7u);
    EXPECT_EQ(linked->linked.uniform_blocks[1]->binding, 5u);
    EXPECT_STREQ(lf.prog->uniform_blocks[0].members[0].name, "B[2].v");
    // index_name drops the element's subscript, so it does not tell B[2] from another element,
    // whereas name does.
    EXPECT_STREQ(lf.prog->uniform_blocks[0].members[0].index_name, "B.v");
}

TEST(LinkUniforms, StructLeavesLocationsAndArrayElements) {
    link_fixture lf;
    gl_shader *vs = lf.attach(GL_VERTEX_SHADER,
                              "#version 430\nstruct S { vec4 a; float b[2]; };\nuniform S s;\nuniform float arr[4];\n"
                              "void main() { gl_Position = s.a + vec4(s.b[1]) + vec4(arr[3]); }\n");
    lf.attach(GL_FRAGMENT_SHADER,
              "#version 430\nuniform float arr[4];\nout vec4 c;\nvoid main() { c = vec4(arr[1]); }\n");
    ir_variable *s = link_fixture::find(vs, "s");
    ir_variable *arr = link_fixture::find(vs, "arr");
    ASSERT_TRUE(s && arr);
    // The locations are put on the vertex shader's variables alone. The fragment shader's arr
    // stays without one, yet both declarations have to end up as the single entry checked below.
    s->set_bit(ir_var_bits::explicit_location, true);
    s->location = 9;
    arr->set_bit(ir_var_bits::explicit_location, true);
    arr->location = 5;
    ASSERT_TRUE(lf.link()) << lf.log();

    const gl_uniform_storage_entry *a = lf.uniform("s.a"), *b = lf.uniform("s.b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->array_elements, 0u);
    EXPECT_EQ(b->array_elements, 2u);
    // The vec4 s.a takes four storage slots, and s.b follows it directly.
    EXPECT_EQ(b->storage - a->storage, 4);
    EXPECT_EQ(lf.location("s.a"), 9);
    // The struct starts at 9 and its leaves take locations in declaration order: s.a takes 9, and
    // the two elements of s.b take 10 and 11.
    EXPECT_EQ(lf.location("s.b"), 10);
    EXPECT_EQ(lf.location("s.b[1]"), 11);
    EXPECT_EQ(lf.location("arr[2]"), 7);
    // Location 7 is arr[2], from 5 + 2. Its slot in the remap table points to the entry of the
    // whole array, not to one for the element.
    EXPECT_EQ(lf.prog->uniform_remap[7], lf.uniform("arr"));

    // One entry for both stages; the resource list names both stages.
    const gl_program_resource *res = nullptr;
    // Resources are matched by pointer: for a uniform, data is the address of its storage entry.
    for (uint32_t i = 0; i < lf.prog->num_resources; i++)
        if (lf.prog->resources[i].data == lf.uniform("arr")) res = &lf.prog->resources[i];
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->type, static_cast<GLenum>(GL_UNIFORM));
    // One bit per stage: bit 0 for the vertex stage and bit 4 for the fragment stage, the same
    // numbers that linked() takes.
    EXPECT_EQ(res->stage_references, 0x11);

    // A second link gives the same locations and storage layout.
    ASSERT_TRUE(lf.link()) << lf.log();
    // The relink freed the storage and the resource list, so a, b and res no longer point to
    // anything valid; everything is looked up by name again.
    EXPECT_EQ(lf.location("s.b[1]"), 11);
    EXPECT_EQ(lf.location("arr[2]"), 7);
}

TEST(LinkUniforms, ExplicitLocationOverlapIsReported) {
    link_fixture lf;
    gl_shader *vs =
        lf.attach(GL_VERTEX_SHADER,
                  "#version 430\nuniform vec4 a[2];\nuniform vec4 b;\nvoid main() { gl_Position = a[1] + b; }\n");
    link_fixture::find(vs, "a")->set_bit(ir_var_bits::explicit_location, true);
    link_fixture::find(vs, "a")->location = 3;
    link_fixture::find(vs, "b")->set_bit(ir_var_bits::explicit_location, true);
    // The array a covers locations 3 and 4, one per element, so b at 4 meets its second element.
    link_fixture::find(vs, "b")->location = 4;
    EXPECT_FALSE(lf.link());
    const std::string log = lf.log();
    // Either uniform may be the one reported, depending on which the linker places first, so both
    // messages are accepted.
    EXPECT_TRUE(log == "error: location qualifier for uniform b overlaps previously used location\n" ||
                log == "error: location qualifier for uniform a overlaps previously used location\n")
        << log;
}

TEST(LinkUniforms, SamplerBindingsReachEveryStage) {
    link_fixture lf;
    gl_shader *vs =
        lf.attach(GL_VERTEX_SHADER,
                  "#version 430\nuniform sampler2D t[2];\nvoid main() { gl_Position = texture(t[1], vec2(0.0)); }\n");
    gl_shader *fs = lf.attach(GL_FRAGMENT_SHADER,
                              "#version 430\nuniform sampler2D u;\nuniform sampler2D t[2];\nout vec4 c;\n"
                              "void main() { c = texture(t[0], vec2(0.0)) + texture(u, vec2(1.0)); }\n");
    // Both stages declare t, so the binding is set on both copies and they agree. The sampler u
    // gets no binding.
    for (gl_shader *sh : {vs, fs}) {
        ir_variable *t = link_fixture::find(sh, "t");
        t->set_bit(ir_var_bits::explicit_binding, true);
        t->binding = 3;
    }
    ASSERT_TRUE(lf.link()) << lf.log();
    const gl_uniform_storage_entry *t = lf.uniform("t");
    ASSERT_NE(t, nullptr);
    // The binding is that of element 0 and each further element takes the next unit, so t[0] is 3
    // and t[1] is 4.
    EXPECT_EQ(t->storage[0], 3u);
    EXPECT_EQ(t->storage[1], 4u);
    EXPECT_TRUE(t->initialized);
    for (uint32_t s : {0u, 4u}) {
        SCOPED_TRACE(s);
        ASSERT_TRUE(t->sampler_slot[s].active);
        // Where the array begins among a stage's samplers can differ between the stages, since the
        // fragment shader also has u. The start is therefore read from the slot instead of being
        // assumed, and the elements follow one another from there.
        const uint8_t first = t->sampler_slot[s].index;
        EXPECT_EQ(lf.linked(s)->linked.sampler_units[first], 3);
        EXPECT_EQ(lf.linked(s)->linked.sampler_units[first + 1], 4);
    }
    // One for u and two for t. The fragment shader reads t[0] alone, yet the whole array counts,
    // which also gives the mask its three low bits.
    EXPECT_EQ(lf.linked(4)->linked.num_samplers, 3u);
    EXPECT_EQ(lf.linked(4)->linked.active_samplers, 0x7u);
}

TEST(LinkUniforms, AtomicCounterBuffersAndOverlaps) {
    link_fixture lf;
    // The limits are set ahead of the compile and the link. Four buffer bindings allow 0 to 3,
    // which the last case below relies on.
    lf.ctx()->limits.max_atomic_buffer_bindings = 4;
    lf.ctx()->limits.max_combined_atomic_counters = 8;
    lf.ctx()->limits.max_combined_atomic_buffers = 4;
    for (auto &p : lf.ctx()->limits.program) p.max_atomic_counters = 8, p.max_atomic_buffers = 4;
    gl_shader *vs = lf.attach(GL_VERTEX_SHADER,
                              "#version 430\nlayout(binding = 0) uniform atomic_uint a;\nlayout(binding = 0) uniform atomic_uint b[2];\n"
                              "void main() { gl_Position = vec4(float(atomicCounterIncrement(a) + "
                              "atomicCounter(b[1])));\n}\n");
    ir_variable *b = link_fixture::find(vs, "b");
    ASSERT_NE(b, nullptr);
    // Both counters are on binding 0. A counter takes 4 bytes, so a fills bytes 0 to 3 and b has
    // to start at 4.
    b->counter_offset = 4;
    ASSERT_TRUE(lf.link()) << lf.log();
    ASSERT_EQ(lf.prog->num_atomic_buffers, 1u);
    const gl_atomic_buffer_entry &buf = lf.prog->atomic_buffers[0];
    // b[2] runs from byte 4 to byte 11, so the buffer needs 12 bytes. An array counts as one
    // uniform, which makes two with a.
    EXPECT_EQ(buf.minimum_size, 12u);
    EXPECT_EQ(buf.uniform_count, 2u);
    EXPECT_TRUE(buf.stage_refs[0]);
    EXPECT_EQ(lf.uniform("b")->array_stride, 4);
    EXPECT_EQ(lf.uniform("b")->atomic_buffer_index, 0);
    EXPECT_EQ(lf.uniform("a")->offset, 0);

    // The edits go to the attached shader and the next link picks them up. Now a fills bytes 4 to
    // 7 and b starts at 6, inside it.
    link_fixture::find(vs, "a")->counter_offset = 4;
    b->counter_offset = 6;
    EXPECT_FALSE(lf.link());
    EXPECT_NE(lf.log().find("error: Atomic counter b declared at offset 6 which is already in use."), std::string::npos)
        << lf.log();

    // A binding past the limit is a link error instead of an index past the buffers.
    link_fixture::find(vs, "a")->counter_offset = 0;
    // Both offsets are valid again, so the binding is the one thing left that can fail.
    b->counter_offset = 4;
    b->binding = 9;
    EXPECT_FALSE(lf.link());
    EXPECT_NE(lf.log().find("error: Atomic counter b uses binding 9"), std::string::npos) << lf.log();
}

TEST(LinkUniforms, InitializersBooleansAndHiddenOrder) {
    link_fixture lf;
    gl_shader *vs = lf.attach(GL_VERTEX_SHADER,
                              "#version 430\nuniform bool flag;\nuniform dvec2 d;\nuniform vec4 z;\n"
                              "void main() { gl_Position = vec4(flag ? 1.0 : 0.0) + vec4(float(d.y)) + z; }\n");
    link_fixture::find(vs, "flag")->constant_init = ir_constant::from_bool(vs->ir, true);
    ir_constant_data two{};
    // Both values have an exact binary form, so the comparisons below can demand equality.
    two.d[0] = 1.5;
    two.d[1] = -2.0;
    link_fixture::find(vs, "d")->constant_init = ir_new<ir_constant>(vs->ir, &glsl_type_dvec2, &two);
    // flag is the one uniform given a declaration origin by hand, and the one expected to count as
    // hidden below.
    link_fixture::find(vs, "flag")->set_declaration_origin(3);
    // The constants are attached by hand, so the bit that says an initialiser is present has to be
    // set by hand too.
    for (const char *name : {"flag", "d"}) link_fixture::find(vs, name)->set_bit(ir_var_bits::has_initializer, true);
    lf.ctx()->limits.native_integers = 1;
    ASSERT_TRUE(lf.link()) << lf.log();
    const gl_uniform_storage_entry *flag = lf.uniform("flag"), *d = lf.uniform("d");
    ASSERT_TRUE(flag && d);
    // With native integers switched on before the link, true is expected in storage as a word with
    // all bits set, not as 1 or 1.0.
    EXPECT_EQ(flag->storage[0], 0xFFFFFFFFu);
    double back[2];
    // A double spans two 32-bit storage slots, so the four slots of the dvec2 are copied out as
    // bytes instead of being read one by one.
    memcpy(back, d->storage, sizeof back);
    EXPECT_EQ(back[0], 1.5);
    EXPECT_EQ(back[1], -2.0);
    EXPECT_EQ(lf.prog->num_hidden_uniforms, 1u);
    // The hidden uniform goes behind the visible ones although it is declared first: it holds the
    // last storage entry and, on the next line, the last location.
    EXPECT_EQ(flag, &lf.prog->uniform_storage[lf.prog->num_uniform_storage - 1]);
    EXPECT_EQ(flag->remap_location, static_cast<int>(lf.prog->num_uniform_remap) - 1);
}

}  // namespace

namespace {

TEST(LinkUniforms, BlocksOfOneNameMustMatchAcrossStages) {
    link_fixture lf;
    gl_shader *vs = lf.attach(GL_VERTEX_SHADER, vs_pos);
    gl_shader *fs = lf.attach(GL_FRAGMENT_SHADER, "#version 430\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    const glsl_struct_field as_float[] = {field(&glsl_type_float, "x")};
    const glsl_struct_field as_int[] = {field(&glsl_type_int, "x")};
    // The two blocks share the name Blk and the member name x and differ in the member's type. No
    // statement reads either of them, so the mismatch has to be found from the declarations alone.
    // The instance names b and d differ too, but the error is about the block.
    ir_variable *b = add_uniform(vs, glsl_type_lookup_interface(as_float, 1, GLSL_PACKING_STD140, "Blk"), "b");
    b->iface_type = b->type;
    ir_variable *d = add_uniform(fs, glsl_type_lookup_interface(as_int, 1, GLSL_PACKING_STD140, "Blk"), "d");
    d->iface_type = d->type;
    EXPECT_FALSE(lf.link());
    EXPECT_EQ(lf.log(), "error: definitions of interface block `Blk' do not match\n");
}

TEST(LinkUniforms, RelinkWithoutClearingReplacesEveryResult) {
    // The linker frees what it replaces: a program linked again and again leaks nothing.
    link_fixture lf;
    lf.ctx()->limits.max_atomic_buffer_bindings = 1;
    // Room for exactly one counter in one buffer, so each round has to fit in the same limits
    // again.
    lf.ctx()->limits.max_combined_atomic_counters = lf.ctx()->limits.max_combined_atomic_buffers = 1;
    lf.ctx()->limits.program[0].max_atomic_counters = lf.ctx()->limits.program[0].max_atomic_buffers = 1;
    lf.attach(GL_VERTEX_SHADER,
              "#version 430\nuniform vec4 a[3];\nlayout(binding = 0) uniform atomic_uint n;\nout vec4 v;\n"
              "void main() { v = a[2] + vec4(float(atomicCounter(n))); gl_Position = a[0]; }\n");
    lf.attach(GL_FRAGMENT_SHADER, "#version 430\nin vec4 v;\nout vec4 c;\nvoid main() { c = v; }\n");
    lf.set_xfb({"v"});
    int first = -1;
    for (int i = 0; i < 3; i++) {
        // Calls the linker directly and not through link(), which would clear the results first
        // and leave nothing to replace.
        link_program_shaders(lf.ctx(), lf.prog);
        ASSERT_TRUE(lf.prog->link_status) << lf.log();
        link_build_resource_list(lf.ctx(), lf.prog);
        // The first round sets the reference that the later rounds must repeat.
        if (i == 0) first = lf.location("a[2]");
        EXPECT_EQ(lf.location("a[2]"), first);
    }
    // a[2] lies two past the start of the array, so any valid location is at least 2; a failed
    // lookup would give -1.
    EXPECT_GE(first, 2);
    // The counts are those of a single link; results that piled up would show 3 after the loop.
    EXPECT_EQ(lf.prog->num_atomic_buffers, 1u);
    EXPECT_EQ(lf.prog->linked_xfb.varying_count, 1);
}

}  // namespace

namespace {

// Records every callback of the name walk as one line.
class walk_recorder : public program_resource_visitor {
public:
    std::string out;
    // Left empty because visit_leaf_detailed receives the struct and the last flag as well, and
    // the lines are built there.
    void visit_leaf(const glsl_type_desc *, const char *, bool) override {}
    void visit_leaf_detailed(const glsl_type_desc *type, const char *name, bool row_major, const glsl_type_desc *record,
                             bool last) override {
        // A line is name:type followed by the marks that apply, as in "s.m:mat2 row last". The
        // struct is named only when the walk passes one.
        out += std::string(name) + ":" + type->name + (row_major ? " row" : "") +
               (record ? std::string(" in ") + record->name : "") + (last ? " last" : "") + "\n";
    }
    void enter_struct(const glsl_type_desc *t, const char *name, bool) override {
        out += std::string("enter ") + t->name + " " + name + "\n";
    }
    void leave_struct(const glsl_type_desc *t, const char *name, bool) override {
        out += std::string("leave ") + t->name + " " + name + "\n";
    }
};

TEST(LinkResourceWalk, LeafNamesAndTheirStructs) {
    const glsl_struct_field inner_fields[] = {field(&glsl_type_float, "c")};
    const glsl_type_desc *inner = glsl_type_lookup_struct(inner_fields, 1, "Inner");
    const glsl_struct_field outer_fields[] = {field(&glsl_type_vec4, "a"), field(inner, "b"),
                                              field(&glsl_type_mat2, "m", GLSL_MATRIX_LAYOUT_ROW_MAJOR)};
    const glsl_type_desc *outer = glsl_type_lookup_struct(outer_fields, 3, "Outer");
    const glsl_struct_field pair_fields[] = {field(&glsl_type_float, "f"), field(&glsl_type_float, "g")};
    const glsl_type_desc *pair = glsl_type_lookup_struct(pair_fields, 2, "Pair");
    pool_owner mem(pool_new_context());
    struct row {
        const glsl_type_desc *type;
        const char *name;
        uint32_t bits;
        const char *walk;
    };
    // In the expected text a struct is named on its first leaf alone: s.a has "in Outer" but s.m
    // does not. "last" marks the final field, so s.b.c, the one field of Inner, carries both
    // marks. An array of structs is walked once per element, with the subscript in the name.
    const row rows[] = {
        {&glsl_type_float, "x", 0, "x:float\n"},
        {outer, "s", 0,
         "enter Outer s\ns.a:vec4 in Outer\nenter Inner s.b\ns.b.c:float in Inner last\nleave Inner s.b\n"
         "s.m:mat2 row last\nleave Outer s\n"},
        {glsl_type_lookup_array(pair, 2), "t", 0,
         "enter Pair t[0]\nt[0].f:float in Pair\nt[0].g:float last\nleave Pair t[0]\n"
         "enter Pair t[1]\nt[1].f:float in Pair\nt[1].g:float last\nleave Pair t[1]\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ir_variable *v = ir_new<ir_variable>(mem.get(), r.type, r.name, ir_var_uniform);
        v->qualifiers |= r.bits;
        // A new recorder for each row, because out only grows.
        walk_recorder w;
        w.walk_variable(v);
        EXPECT_EQ(w.out, r.walk);
    }

    // A member of a block array made into a variable of its own: one leaf per block.
    const glsl_struct_field blk_fields[] = {field(&glsl_type_vec4, "bar")};
    ir_variable *bar =
        ir_new<ir_variable>(mem.get(), glsl_type_lookup_array(&glsl_type_vec4, 3), "bar", ir_var_shader_out);
    bar->iface_type = glsl_type_lookup_interface(blk_fields, 1, GLSL_PACKING_STD140, "Blk");
    // With this bit the array dimension counts blocks, not elements of bar. The names therefore
    // run from Blk[0].bar to Blk[2].bar, while the type reported for each stays the variable's own
    // vec4[3].
    bar->set_bit(ir_var_bits::from_named_ifc_array, true);
    walk_recorder w;
    w.walk_variable(bar);
    EXPECT_EQ(w.out, "Blk[0].bar:vec4[3]\nBlk[1].bar:vec4[3]\nBlk[2].bar:vec4[3]\n");
}

}  // namespace

namespace {

TEST(LinkUniforms, UnsizedBlockMembersTakeTheLargestIndexUsed) {
    link_fixture lf;
    gl_shader *vs = lf.attach(GL_VERTEX_SHADER, vs_pos);
    const glsl_struct_field fields[] = {field(glsl_type_lookup_array(&glsl_type_float, 0), "x")};
    const glsl_type_desc *block = glsl_type_lookup_interface(fields, 1, GLSL_PACKING_STD140, "U");
    ir_variable *u = add_uniform(vs, block, "u");
    u->iface_type = block;
    // One entry per block member, allocated on the variable it belongs to. The largest index is
    // recorded by hand because no compiled code accesses the member.
    u->member_max_access = static_cast<int32_t *>(pool_zalloc(u, sizeof(int32_t)));
    u->member_max_access[0] = 3;
    // This reads x[0], so the size of 4 expected below can only come from the recorded index 3, as
    // 3 + 1.
    use_in_position(vs, first_float(vs, member(vs, ref(vs, u), "x")));
    ASSERT_TRUE(lf.link()) << lf.log();
    const gl_uniform_storage_entry *x = lf.uniform("U.x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->array_elements, 4u);
    // std140 rounds the stride of a float array up to 16 bytes.
    EXPECT_EQ(x->array_stride, 16);
}

}  // namespace

namespace {

TEST(LinkResources, ListOrderAndStageReferences) {
    link_fixture lf;
    lf.attach(GL_VERTEX_SHADER, "#version 430\nin vec4 p;\nvoid main() { gl_Position = p; }\n");
    gl_shader *fs = lf.attach(GL_FRAGMENT_SHADER, "#version 430\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    const glsl_struct_field fields[] = {field(&glsl_type_vec4, "tint")};
    const glsl_type_desc *block = glsl_type_lookup_interface(fields, 1, GLSL_PACKING_STD140, "Colors");
    ir_variable *b = add_uniform(fs, block, "colors");
    b->iface_type = block;
    ir_variable *c = link_fixture::find(fs, "c");
    // Appended, not prepended, so it runs after the shader's own write to c. The mask 0xF covers
    // all four components of tint.
    main_body(fs).append_node(ir_new<ir_assignment>(fs->ir, ir_new<ir_dereference_variable>(fs->ir, c),
                                                    member(fs, ref(fs, b), "tint"), nullptr, 0xFu));
    ASSERT_TRUE(lf.link()) << lf.log();
    std::string kinds;
    for (uint32_t i = 0; i < lf.prog->num_resources; i++) {
        const gl_program_resource &r = lf.prog->resources[i];
        char text[32];
        // Each resource becomes "type:stages " in hex. The closing space matters to the searches
        // below: "92e3:1 " cannot match an entry whose stages are 10.
        snprintf(text, sizeof text, "%x:%x ", r.type, r.stage_references);
        kinds += text;
    }
    // The input p of the vertex stage, the output c of the fragment stage (gl_FragDepth and
    // the other built-ins the fragment stage declares are outputs too), the block's uniform
    // with the fragment stage's bit, then the block itself.
    EXPECT_NE(kinds.find("92e3:1 "), std::string::npos) << kinds;
    EXPECT_NE(kinds.find("92e4:10 "), std::string::npos) << kinds;
    // Searched as one string, so the block has to follow its uniform directly. The block's own
    // entry carries no stage bits.
    EXPECT_NE(kinds.find("92e1:10 92e2:0 "), std::string::npos) << kinds;
    // These compare the first entry of each kind: inputs come before outputs, and outputs before
    // uniforms.
    EXPECT_LT(kinds.find("92e3"), kinds.find("92e4"));
    EXPECT_LT(kinds.find("92e4"), kinds.find("92e1"));
}

}  // namespace

namespace {

TEST(LinkUniforms, UnsizedDeclarationMeetsASizedOne) {
    link_fixture lf;
    gl_shader *a = lf.attach(GL_VERTEX_SHADER, vs_pos);
    lf.attach(GL_VERTEX_SHADER, "#version 430\nuniform float a[2];\nfloat f() { return a[1]; }\n");
    // Both shaders belong to the vertex stage, so the two declarations of a are merged into one,
    // and the sized one gives the length 2.
    ir_variable *unsized = add_uniform(a, glsl_type_lookup_array(&glsl_type_float, 0), "a");
    // Set by hand, as no statement reads a[3]. Index 3 does not fit in two elements, and the
    // message reports both numbers.
    unsized->max_access = 3;
    EXPECT_FALSE(lf.link());
    EXPECT_EQ(lf.log(), "error: uniform `a' declared as type `float[2]' but outermost dimension has an index of `3'\n");
}

}  // namespace
