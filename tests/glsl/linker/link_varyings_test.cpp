// Vertex input locations, varying slots and packing, transform feedback and the record of the
// slots a stage reads and writes.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>

#include "glsl/glsl_stage_program.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/ir_visitor.h"
#include "glsl/linker/linker.h"
#include "link_fixture.h"

namespace {

// One expected position: the slot of a variable and the component of that slot where it starts.
struct placed {
    const char *name;
    int32_t location;
    unsigned component;
};

void expect_placed(gl_shader *sh, const std::vector<placed> &rows) {
    for (const placed &p : rows) {
        SCOPED_TRACE(p.name);
        ir_variable *v = link_fixture::find(sh, p.name);
        // A failed ASSERT leaves this helper only: the remaining rows are skipped, but the calling
        // test goes on.
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->location, p.location);
        EXPECT_EQ(v->location_component(), p.component);
    }
}

// The names of the packed variables of a stage, by slot.
std::string packed_names(gl_shader *sh) {
    // Ordered by slot, so the text does not depend on where the packed variables stand in the IR.
    std::map<int32_t, std::string> by_slot;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*sh->ir)) {
        ir_variable *v = ir->as_variable();
        // 7 is the length of "packed:", so this compares the prefix alone.
        if (v && strncmp(v->name, "packed:", 7) == 0) by_slot[v->location] = v->name;
    }
    std::string out;
    // Every entry ends in a space, the last one too, and the expected strings do the same.
    for (const auto &[slot, name] : by_slot) out += std::to_string(slot) + "=" + name + " ";
    return out;
}

TEST(LinkVaryings, SmallVaryingsShareSlotsByPackingClass) {
    link_fixture lf;
    lf.attach(GL_VERTEX_SHADER,
              "#version 330\nsmooth out vec2 a;\nsmooth out float b;\nsmooth out float c;\nflat out int i;\n"
              "out vec2 p;\nout vec3 v;\n"
              "void main() { a = vec2(1.0); b = 2.0; c = 3.0; i = 4; p = vec2(5.0); v = vec3(6.0);\n"
              "gl_Position = vec4(0.0); }\n");
    lf.attach(GL_FRAGMENT_SHADER,
              "#version 330\nsmooth in vec2 a;\nsmooth in float b;\nsmooth in float c;\nflat in int i;\n"
              "in vec2 p;\nin vec3 v;\nout vec4 o;\n"
              "void main() { o = vec4(a, b, c) + vec4(float(i)) + vec4(p, v.xy); }\n");
    ASSERT_TRUE(lf.link()) << lf.log();
    // Class none (p, v) comes first: p at 26.0-1, v from 26.2 splits into .xy and .z; smooth
    // a, b, c share 28; flat i starts a slot of its own.
    const std::vector<placed> rows = {{"p", 26, 0}, {"v", 26, 2}, {"a", 28, 0},
                                      {"b", 28, 2}, {"c", 28, 3}, {"i", 29, 0}};
    // The original variables are still found by name after packing, with the slot and component
    // where each one starts. For v that is 26.2, even though its z lies in the next slot.
    expect_placed(lf.linked(0), rows);
    expect_placed(lf.linked(4), rows);
    // p takes two components of 26 and leaves two for v.xy, so v.z goes to 27. The smooth group
    // starts at 28 and fills it exactly, 2 + 1 + 1.
    EXPECT_EQ(packed_names(lf.linked(0)), "26=packed:p,v.xy 27=packed:v.z 28=packed:a,b,c 29=packed:i ");
    // Once packed, a is an ordinary variable inside the stage; the packed variable is what crosses
    // to the next one.
    EXPECT_EQ(link_fixture::find(lf.linked(0), "a")->mode(), ir_var_auto);
    // The packed variable has four components even though i needs one of them.
    EXPECT_EQ(link_fixture::find(lf.linked(4), "packed:i")->type, &glsl_type_ivec4);

    // The same program linked again gives the same slots.
    ASSERT_TRUE(lf.link()) << lf.log();
    expect_placed(lf.linked(4), rows);
}

TEST(LinkVaryings, DoublesSplitAtSlotBoundaries) {
    link_fixture lf;
    lf.attach(GL_VERTEX_SHADER,
              "#version 400\nflat out vec2 a;\nflat out dvec3 d;\n"
              "void main() { a = vec2(1.0); d = dvec3(2.0); gl_Position = vec4(0.0); }\n");
    lf.attach(GL_FRAGMENT_SHADER,
              "#version 400\nflat in vec2 a;\nflat in dvec3 d;\nout vec4 o;\n"
              "void main() { o = vec4(a, float(d.x), float(d.z)); }\n");
    ASSERT_TRUE(lf.link()) << lf.log();
    // One double fits after a; the other two take the next slot.
    expect_placed(lf.linked(4), {{"a", 26, 0}, {"d", 26, 2}});
    // The dvec3 needs six components. Slot 26 has two left after a, which hold d.x, and the four
    // of d.yz fill slot 27. The fragment shader does not read d.y, yet it is carried along with
    // the others.
    EXPECT_EQ(packed_names(lf.linked(0)), "26=packed:a,d.x 27=packed:d.yz ");
    // The slot carries integers although its contents are doubles: each double goes across as two
    // 32-bit halves, so two of them fill an ivec4.
    EXPECT_EQ(link_fixture::find(lf.linked(4), "packed:d.yz")->type, &glsl_type_ivec4);
}

TEST(LinkVaryings, UnwrittenInputsAndMismatches) {
    struct row {
        const char *what;
        const char *vs, *fs;
        const char *log;
    };
    // The first two rows differ only in whether the fragment shader reads x: an input without a
    // matching output is an error when it is read, and is accepted when it is merely declared.
    const row rows[] = {
        {"1.30 input nobody writes", "#version 130\nvoid main() { gl_Position = vec4(0.0); }\n",
         "#version 130\nin float x;\nvoid main() { gl_FragColor = vec4(x); }\n",
         "error: fragment shader input `x' has no matching output in the previous stage\n"},
        {"1.30 input nobody writes nor reads", "#version 130\nvoid main() { gl_Position = vec4(0.0); }\n",
         "#version 130\nin float x;\nvoid main() { gl_FragColor = vec4(1.0); }\n", ""},
        {"centroid on one side only",
         "#version 130\ncentroid out float x;\nvoid main() { x = 1.0; gl_Position = vec4(0.0); }\n",
         "#version 130\nin float x;\nvoid main() { gl_FragColor = vec4(x); }\n",
         "error: vertex shader output `x' has centroid qualifier, but fragment shader input lacks centroid "
         "qualifier\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // A new fixture for each row, since attached shaders stay with their program.
        link_fixture lf;
        lf.attach(GL_VERTEX_SHADER, r.vs);
        lf.attach(GL_FRAGMENT_SHADER, r.fs);
        // The row's message decides the outcome: a row with one expects the link to fail, a row
        // without one expects it to pass.
        EXPECT_EQ(lf.link(), r.log[0] == '\0');
        EXPECT_EQ(lf.log(), r.log);
    }
}

TEST(LinkVaryings, VertexInputsPlacedLargestFirst) {
    link_fixture lf;
    lf.attach(GL_VERTEX_SHADER,
              "#version 330\nin mat4 m;\nin float f;\nin mat2 n;\n"
              "void main() { gl_Position = m[0] + vec4(f) + vec4(n[1], 0.0, 0.0); }\n");
    ASSERT_TRUE(lf.link()) << lf.log();
    // A matrix takes one location per column: m takes 17 to 20, n takes 21 and 22, and f gets 23
    // even though it is declared before n.
    expect_placed(lf.linked(0), {{"m", 17, 0}, {"n", 21, 0}, {"f", 23, 0}});

    // A stage that reads gl_Vertex keeps generic location 0 for it.
    link_fixture legacy;
    gl_shader *vs =
        legacy.attach(GL_VERTEX_SHADER, "#version 120\nattribute vec4 a;\nvoid main() { gl_Position = a; }\n");
    ir_variable *vertex = ir_new<ir_variable>(vs->ir, &glsl_type_vec4, "gl_Vertex", ir_var_shader_in);
    // gl_Vertex has its own conventional location, 0, which is not one of the generic locations
    // that start at 17.
    vertex->location = 0;
    vs->ir->prepend_node(vertex);
    ir_variable *pos = link_fixture::find(vs, "gl_Position");
    // The write to gl_Position.x makes main really read gl_Vertex, instead of only declaring it.
    glsl_find_main_signature(vs->symbols)
        ->body.append_node(ir_new<ir_assignment>(
            vs->ir, ir_new<ir_dereference_variable>(vs->ir, pos),
            ir_new<ir_swizzle>(vs->ir, ir_new<ir_dereference_variable>(vs->ir, vertex), 0u, 0u, 0u, 0u, 1u), nullptr,
            1u));
    ASSERT_TRUE(legacy.link()) << legacy.log();
    // Generic location 0 is stored as 17. It is kept free for gl_Vertex, so a moves on to 18.
    expect_placed(legacy.linked(0), {{"a", 18, 0}});

    // Two explicit inputs at one location: a warning on the desktop.
    link_fixture twice;
    twice.attach(GL_VERTEX_SHADER,
                 "#version 330\nlayout(location = 2) in vec4 a;\nlayout(location = 2) in vec4 b;\n"
                 "void main() { gl_Position = a + b; }\n");
    EXPECT_TRUE(twice.link()) << twice.log();
    // The link succeeds and the warning is searched for in the log, so other messages may stand
    // beside it.
    EXPECT_NE(twice.log().find("warning: overlapping location 2 is assigned to vertex shader input `a'"),
              std::string::npos)
        << twice.log();
}

TEST(LinkVaryings, BoundLocationsAreTakenAsStored) {
    // The binding maps hold glBindAttribLocation's index + 17 and glBindFragDataLocation's
    // draw buffer + 4; the variable takes exactly that location.
    link_fixture lf;
    lf.attach(GL_VERTEX_SHADER,
              "#version 130\nin vec4 p;\nin vec4 q;\nin vec4 r;\n"
              "void main() { gl_Position = p + q + r; }\n");
    lf.attach(GL_FRAGMENT_SHADER,
              "#version 130\nout vec4 c;\nout vec4 d;\nvoid main() { c = vec4(1.0); d = vec4(0.0); }\n");
    // q and r take the first and the last generic location, 17 and 17 + 15 = 32. p has no binding
    // and gets the lowest one still free, 18.
    lf.prog->attrib_bindings->put(17 + 0, "q");
    lf.prog->attrib_bindings->put(17 + 15, "r");
    // The draw buffers are bound in the reverse of declaration order, so an assignment that
    // ignored the bindings would show up below.
    lf.prog->frag_data_bindings->put(4 + 0, "d");
    lf.prog->frag_data_bindings->put(4 + 1, "c");
    ASSERT_TRUE(lf.link()) << lf.log();
    expect_placed(lf.linked(0), {{"q", 17, 0}, {"r", 32, 0}, {"p", 18, 0}});
    expect_placed(lf.linked(4), {{"d", 4, 0}, {"c", 5, 0}});

    // A bound dual-source index 1 reaches the variable.
    link_fixture dual;
    // The limit has to allow a dual-source draw buffer before an output with index 1 can link.
    dual.ctx()->limits.max_dual_source_draw_buffers = 1;
    dual.attach(GL_FRAGMENT_SHADER, "#version 130\nout vec4 c;\nout vec4 s;\nvoid main() { c = s = vec4(1.0); }\n");
    // Both outputs are bound to the same draw buffer; the index bound below is all that tells them
    // apart.
    dual.prog->frag_data_bindings->put(4 + 0, "c");
    dual.prog->frag_data_bindings->put(4 + 0, "s");
    dual.prog->frag_data_index_bindings->put(0, "c");
    dual.prog->frag_data_index_bindings->put(1, "s");
    ASSERT_TRUE(dual.link()) << dual.log();
    EXPECT_EQ(link_fixture::find(dual.linked(4), "s")->dual_source_index(), 1u);
    EXPECT_EQ(link_fixture::find(dual.linked(4), "c")->dual_source_index(), 0u);

    // A two-slot input bound to the last generic location does not fit: the message names
    // the location the program asked for.
    link_fixture wide;
    wide.attach(GL_VERTEX_SHADER, "#version 130\nin mat2 m;\nvoid main() { gl_Position = vec4(m[0], m[1]); }\n");
    // The mat2 needs two locations in a row, but 17 + 15 is the last one. The message takes the 17
    // off again and prints 15.
    wide.prog->attrib_bindings->put(17 + 15, "m");
    EXPECT_FALSE(wide.link());
    EXPECT_EQ(wide.log(), "error: insufficient contiguous locations available for vertex shader input `m' at location 15\n");
}

TEST(LinkVaryings, TransformFeedbackBuffersAndRecords) {
    link_fixture lf;
    lf.attach(GL_VERTEX_SHADER,
              "#version 330\nout vec4 a;\nout vec4 b;\nout float arr[4];\n"
              "void main() { a = vec4(1.0); b = vec4(2.0); arr[0] = 1.0; arr[1] = 1.0; arr[2] = 1.0; arr[3] = 1.0;\n"
              "gl_Position = vec4(0.0); }\n");
    // The two gl_ names are markers, not outputs: the first leaves a gap of two components in
    // buffer 0, the second moves on to the next buffer.
    lf.set_xfb({"a", "gl_SkipComponents2", "gl_NextBuffer", "b"});
    ASSERT_TRUE(lf.link()) << lf.log();
    const gl_linked_xfb_info &x = lf.prog->linked_xfb;
    EXPECT_EQ(x.buffer_count, 2u);
    // Strides are in components: 4 for a and 2 skipped make 6, while buffer 1 holds b alone.
    EXPECT_EQ(x.buffer_stride[0], 6u);
    EXPECT_EQ(x.buffer_stride[1], 4u);
    // Four names were given, but the markers add neither an output nor a varying, so both counts
    // are 2.
    ASSERT_EQ(x.output_count, 2u);
    EXPECT_EQ(x.outputs[0].buffer, 0u);
    EXPECT_EQ(x.outputs[0].component_count, 4u);
    EXPECT_EQ(x.outputs[1].buffer, 1u);
    // Offsets start again at 0 in each buffer.
    EXPECT_EQ(x.outputs[1].destination_offset, 0u);
    ASSERT_EQ(x.varying_count, 2);
    EXPECT_STREQ(x.varyings[1].name, "b");
    EXPECT_EQ(x.varyings[1].gl_type, static_cast<GLenum>(GL_FLOAT_VEC4));

    struct failing {
        std::vector<const char *> names;
        const char *message;
    };
    const failing fails[] = {
        {{"arr[5]"}, "error: Transform feedback varying arr[5] has index 5, but the array size is 4."},
        {{"a[1]"}, "error: Transform feedback varying a[1] requested, but a is not an array."},
        {{"nothing"}, "error: Transform feedback varying nothing undeclared."},
        {{"b", "b"}, "error: Transform feedback varying b specified more than once."},
    };
    for (const failing &f : fails) {
        // Replaces the names of the round before. The shaders stay attached, so each case is a
        // relink of the same program.
        lf.set_xfb(f.names);
        EXPECT_FALSE(lf.link());
        // The whole log is compared, and these messages end without a newline, unlike the other
        // linker errors checked here.
        EXPECT_EQ(lf.log(), f.message);
    }
}

TEST(LinkVaryings, CaptureOfASplitVaryingTakesTwoRecords) {
    link_fixture lf;
    lf.attach(GL_VERTEX_SHADER,
              "#version 330\nout vec2 p;\nout vec3 v;\nvoid main() { p = vec2(1.0); v = vec3(2.0); gl_Position = "
              "vec4(0.0); }\n");
    lf.attach(GL_FRAGMENT_SHADER,
              "#version 330\nin vec2 p;\nin vec3 v;\nout vec4 o;\nvoid main() { o = vec4(p, v.xy); }\n");
    // The capture asks for all of v, although the fragment shader reads v.xy only.
    lf.set_xfb({"v"});
    ASSERT_TRUE(lf.link()) << lf.log();
    const gl_linked_xfb_info &x = lf.prog->linked_xfb;
    // p fills components 0 and 1 of slot 26, so v.xy sits at 26.2 and v.z at 27.0. A record covers
    // one slot, hence two of them.
    ASSERT_EQ(x.output_count, 2u);
    EXPECT_EQ(x.outputs[0].output_slot, 26u);
    EXPECT_EQ(x.outputs[0].first_component, 2u);
    EXPECT_EQ(x.outputs[0].component_count, 2u);
    EXPECT_EQ(x.outputs[1].output_slot, 27u);
    EXPECT_EQ(x.outputs[1].first_component, 0u);
    EXPECT_EQ(x.outputs[1].component_count, 1u);
    // Counted in components: z is written right behind the two that the first record puts in the
    // buffer, so the capture stays contiguous.
    EXPECT_EQ(x.outputs[1].destination_offset, 2u);
}

TEST(LinkVaryings, RecordedInputsAndOutputs) {
    link_fixture lf;
    lf.attach(GL_VERTEX_SHADER, "#version 330\nout vec4 v;\nvoid main() { v = vec4(1.0); gl_Position = vec4(0.0); }\n");
    lf.attach(GL_FRAGMENT_SHADER,
              "#version 330\nin vec4 v;\nout vec4 o;\nvoid main() { if (v.x > 0.5) discard; o = v; }\n");
    ASSERT_TRUE(lf.link()) << lf.log();
    // Zero-initialised, so that the masks hold nothing but what the recording adds.
    gl_vertex_stage_program vp{};
    ir_record_program_inouts(lf.linked(0)->ir, &vp, 0);
    // Bit n stands for slot n: slot 0 is gl_Position and slot 26 is v, which the linker placed
    // there.
    EXPECT_EQ(vp.outputs_written, (1ull << 0) | (1ull << 26));
    gl_fragment_stage_program fp{};
    ir_record_program_inouts(lf.linked(4)->ir, &fp, 4);
    EXPECT_EQ(fp.inputs_read, 1ull << 26);
    // Comes from the discard, even though it sits inside a condition.
    EXPECT_EQ(fp.uses_kill, 1);
}

}  // namespace

namespace {

TEST(LinkTrim, FragmentDataElementsBecomeOutputsOfTheirOwn) {
    for (uint32_t api : {API_OPENGL_COMPAT, API_OPENGL_CORE}) {
        SCOPED_TRACE(api);
        link_fixture lf(api);
        lf.attach(GL_VERTEX_SHADER, "#version 130\nvoid main() { gl_Position = vec4(0.0); }\n");
        lf.attach(GL_FRAGMENT_SHADER, "#version 130\nvoid main() { gl_FragData[1] = vec4(1.0); }\n");
        ASSERT_TRUE(lf.link()) << lf.log();
        ir_variable *out = link_fixture::find(lf.linked(4), "gl_out_FragData1");
        ASSERT_NE(out, nullptr);
        // Colour outputs start at location 4, so element 1 lands at 4 + 1 = 5.
        EXPECT_EQ(out->location, 5);
        EXPECT_EQ(out->mode(), ir_var_shader_out);
        // With its one constant index split off, nothing refers to the array any more and it is
        // gone from the linked stage.
        EXPECT_EQ(link_fixture::find(lf.linked(4), "gl_FragData"), nullptr);
    }

    // A variable index keeps the array whole.
    link_fixture whole;
    whole.attach(GL_VERTEX_SHADER, "#version 130\nvoid main() { gl_Position = vec4(0.0); }\n");
    // k is a uniform, so the element is unknown at link time and any of them may be written.
    whole.attach(GL_FRAGMENT_SHADER, "#version 130\nuniform int k;\nvoid main() { gl_FragData[k] = vec4(1.0); }\n");
    ASSERT_TRUE(whole.link()) << whole.log();
    EXPECT_NE(link_fixture::find(whole.linked(4), "gl_FragData"), nullptr);
}

}  // namespace

namespace {

std::string numbered(const char *format, int n) {
    std::string out;
    char line[96];
    for (int i = 0; i < n; i++) {
        // The index is passed twice, so a format may use it once or twice; surplus arguments are
        // ignored. A format must not hold more than two conversions, nor expand past the 95
        // characters that fit in line.
        snprintf(line, sizeof line, format, i, i);
        out += line;
    }
    return out;
}

TEST(LinkVaryings, MoreThanFitsIsAnErrorNotAnOverrun) {
    // Seventeen inputs waiting for a location: the one past the list is refused by name.
    link_fixture inputs;
    // Every input is added into the sum, so all of them are read and none can be dropped. The
    // closing 0.0 completes the last "+ ". The seventeen scalars need a location each, and there
    // are sixteen generic ones, 17 to 32.
    const std::string vs = "#version 330\n" + numbered("in float a%d;\n", 17) + "void main() { gl_Position = vec4(" +
                           numbered("a%d + ", 17) + "0.0); }\n";
    inputs.attach(GL_VERTEX_SHADER, vs.c_str());
    EXPECT_FALSE(inputs.link());
    EXPECT_NE(inputs.log().find("error: insufficient contiguous locations available for vertex shader input `"),
              std::string::npos)
        << inputs.log();

    // Thirty-three vec4 varyings need more than the 32 generic slots.
    link_fixture varyings;
    // Each vec4 fills a slot by itself, so packing cannot bring the number down. Both stages use
    // all 33, which keeps them from being trimmed as unused.
    const std::string out = "#version 330\n" + numbered("out vec4 v%d;\n", 33) + "void main() {\n" +
                            numbered("v%d = vec4(%d.0);\n", 33) + "gl_Position = vec4(0.0); }\n";
    const std::string in = "#version 330\n" + numbered("in vec4 v%d;\n", 33) +
                           "out vec4 c;\nvoid main() { c = " + numbered("v%d + ", 33) + "vec4(0.0); }\n";
    varyings.attach(GL_VERTEX_SHADER, out.c_str());
    varyings.attach(GL_FRAGMENT_SHADER, in.c_str());
    EXPECT_FALSE(varyings.link());
    EXPECT_EQ(varyings.log(), "error: vertex shader uses too many varyings (33 slots > 32)\n");
}

}  // namespace

namespace {

TEST(LinkVaryings, GeometryOutputsArePackedBeforeEveryEmission) {
    link_fixture lf;
    lf.attach(GL_VERTEX_SHADER, "#version 150\nout float a;\nvoid main() { a = 1.0; gl_Position = vec4(0.0); }\n");
    lf.attach(GL_GEOMETRY_SHADER,
              "#version 150\nlayout(points) in;\nlayout(points, max_vertices = 2) out;\nin float a[];\n"
              "out float b;\nout float c;\n"
              "void main() { b = a[0]; c = 2.0; EmitVertex(); b = 3.0; EmitVertex(); }\n");
    lf.attach(GL_FRAGMENT_SHADER,
              "#version 150\nin float b;\nin float c;\nvoid main() { gl_FragColor = vec4(b, c, 0.0, 1.0); }\n");
    ASSERT_TRUE(lf.link()) << lf.log();
    gl_shader *gs = lf.linked(3);
    // Two floats with the same qualifiers share one slot, so each emission needs two copies, one
    // for b and one for c.
    EXPECT_EQ(packed_names(gs), "26=packed:b,c ");
    // Each emission is preceded by the two copies into the packed output.
    int emits = 0, copies_before = 0, pending = 0;
    struct walker : ir_hierarchical_visitor {
        // A local struct cannot use the automatic variables of the function around it, so the
        // counters are reached through pointers.
        int *emits, *copies_before, *pending;
        ir_visitor_status enter_assignment(ir_assignment *a) override {
            ir_variable *v = a->lhs->referenced_variable();
            // Counts the writes to packed variables since the last emission.
            if (v && strncmp(v->name, "packed:", 7) == 0) ++*pending;
            return walk_continue;
        }
        ir_visitor_status leave_emit_vertex(ir_emit_vertex *) override {
            ++*emits;
            // The count starts again after each emission, so copies made for the first vertex
            // cannot stand in for those of the second. That second vertex writes b alone, yet c
            // has to be copied again, because output values are undefined after EmitVertex().
            if (*pending == 2) ++*copies_before;
            *pending = 0;
            return walk_continue;
        }
    } w;
    w.emits = &emits;
    w.copies_before = &copies_before;
    w.pending = &pending;
    w.run(gs->ir);
    EXPECT_EQ(emits, 2);
    EXPECT_EQ(copies_before, 2);
}

}  // namespace

namespace {

// A built-in array variable at the texture-coordinate slots, declared by hand (the compiler
// does not declare the fixed-function varyings yet).
ir_variable *add_texcoord(gl_shader *sh, ir_variable_mode mode) {
    ir_variable *v = ir_new<ir_variable>(sh->ir, glsl_type_lookup_array(&glsl_type_vec4, 8), "gl_TexCoord", mode);
    // The eight elements take slots 4 to 11, so element i is at 4 + i.
    v->location = 4;
    sh->ir->prepend_node(v);
    return v;
}

void assign_element(gl_shader *sh, ir_variable *array, int i, ir_variable *target) {
    ir_dereference_array *e = ir_new<ir_dereference_array>(sh->ir, ir_new<ir_dereference_variable>(sh->ir, array),
                                                           ir_constant::from_int(sh->ir, i));
    // With a target the element is read into it; without one the element is written with 1.0 in
    // all four components. e is used in just one of the two, so the node ends up in one place in
    // the tree.
    ir_assignment *a =
        target ? ir_new<ir_assignment>(sh->ir, ir_new<ir_dereference_variable>(sh->ir, target), e, nullptr, 0xFu)
               : ir_new<ir_assignment>(sh->ir, e, ir_constant::from_float(sh->ir, 1.0f, 4), nullptr, 0xFu);
    // Appended, so it runs after the shader's own statements. In the fragment shader the value
    // read therefore replaces the constant written to gl_FragColor.
    glsl_find_main_signature(sh->symbols)->body.append_node(a);
}

TEST(LinkTrim, TextureCoordinatesTheNextStageReads) {
    link_fixture lf;
    gl_shader *vs = lf.attach(GL_VERTEX_SHADER, "#version 130\nvoid main() { gl_Position = vec4(0.0); }\n");
    gl_shader *fs = lf.attach(GL_FRAGMENT_SHADER, "#version 130\nvoid main() { gl_FragColor = vec4(0.0); }\n");
    ir_variable *out = add_texcoord(vs, ir_var_shader_out);
    // Both indices are constant, which lets the array be split into separate elements.
    assign_element(vs, out, 0, nullptr);
    assign_element(vs, out, 3, nullptr);
    // The fragment shader reads element 0 and no other, which leaves the write to element 3
    // without a reader.
    assign_element(fs, add_texcoord(fs, ir_var_shader_in), 0, link_fixture::find(fs, "gl_FragColor"));
    ASSERT_TRUE(lf.link()) << lf.log();
    // Element 0 stays an output of its own; element 3, which nobody reads, is gone.
    ir_variable *t0 = link_fixture::find(lf.linked(0), "gl_out_TexCoord0");
    ASSERT_NE(t0, nullptr);
    EXPECT_EQ(t0->mode(), ir_var_shader_out);
    // The separated element keeps the slot it had in the array, 4 + 0.
    EXPECT_EQ(t0->location, 4);
    EXPECT_EQ(link_fixture::find(lf.linked(0), "gl_TexCoord"), nullptr);
    EXPECT_EQ(link_fixture::find(lf.linked(0), "gl_out_TexCoord3"), nullptr);
    // The reading stage is split in the same way, with its own prefix, so the two sides still meet
    // at one slot.
    ir_variable *in0 = link_fixture::find(lf.linked(4), "gl_in_TexCoord0");
    ASSERT_NE(in0, nullptr);
    EXPECT_EQ(in0->mode(), ir_var_shader_in);
}

}  // namespace
