// The link hook on programs linked by hand: each stage becomes a tracker program carrying its
// translation, uniforms reach the translated constants, a refused stage fails the link, and
// the source dump and stream-output description follow their layouts.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../program/link_fixture.h"
#include "glsl/glsl_types.h"
#include "pipe/p_state.h"
#include "pipe/zirc/zirc_ureg.h"
#include "st_glsl_to_zirc_fixture.h"
#include "util/pool.h"
#include "vorn/main/context.h"
#include "vorn/main/program_pipeline.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/glsl_link_view.h"
#include "vorn/program/link_services.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"
#include "vorn/tracker/st_glsl_link.h"
#include "vorn/tracker/st_glsl_to_zirc.h"
#include "vorn/tracker/st_program.h"

namespace {

// Adds compiled shaders and uniforms to a link_fixture program, calls the link hook, and inspects
// the stage programs, return value, link status and log it leaves. A hook_case has to install the
// driver hooks beforehand, because the link goes through the context's driver table; visitor_of
// then finds a stage's translation. The first test carries that translation on to tokens and runs
// them. The last two tests leave the hook out and call the source dump and the stream-output fill
// directly on records filled in by hand.
const char *const vertex_source =
    "#version 330\n"
    "in vec4 pos;\n"
    "void main() { gl_Position = pos; }\n";

const char *const fragment_source =
    "#version 330\n"
    "uniform vec4 c;\n"
    "out vec4 color;\n"
    "void main() { color = c * 2.0; }\n";

struct hook_case : link_fixture {
    // The base constructor has already made the context when this body fills its driver table. A
    // test may replace single entries afterwards, as the refusal test does.
    hook_case() { st_install_program_hooks(&ctx()->driver); }
};

// Gives null in three cases: the shader has no program, the program has no slot for a visitor, or
// the slot is empty. A test that cares which one it is must check shader->program itself.
glsl_to_zirc_visitor *visitor_of(gl_shader *shader) {
    if (shader == nullptr || shader->program == nullptr) return nullptr;
    glsl_to_zirc_visitor **slot = st_program_glsl_to_zirc(shader->program);
    return slot != nullptr ? *slot : nullptr;
}

TEST(GlslLinkHook, EachStageGetsATrackerProgramAndUniformsReachItsConstants) {
    hook_case f;
    gl_uniform_storage_entry *c = f.add_uniform("c", &glsl_type_vec4);
    // The second argument is the stage number: 0 is vertex and 4 is fragment.
    gl_shader *vs = f.add_shader(vertex_source, 0);
    gl_shader *fs = f.add_shader(fragment_source, 4);
    ASSERT_TRUE(vs != nullptr && fs != nullptr);
    ASSERT_TRUE(st_glsl_link_hook(f.ctx(), f.prog)) << f.prog->info_log;
    EXPECT_STREQ(f.prog->info_log, "");
    for (gl_shader *s : {vs, fs}) {
        ASSERT_NE(visitor_of(s), nullptr);
        EXPECT_EQ(s->program->ref_count, 1);  // only the shader holds it
        // The translation is held by the visitor, so the program's own instruction list stays
        // null.
        EXPECT_EQ(s->program->instructions, nullptr);
    }
    EXPECT_EQ(vs->program->target, static_cast<GLenum>(GL_VERTEX_PROGRAM_ARB));
    EXPECT_EQ(fs->program->target, static_cast<GLenum>(GL_FRAGMENT_PROGRAM_ARB));
    // User vertex attributes start at slot 17, so the single input pos sets bit 17. User fragment
    // outputs start at slot 4 in the same way.
    EXPECT_EQ(vs->program->inputs_read, uint64_t{1} << 17);
    EXPECT_EQ(fs->program->outputs_written, uint64_t{1} << 4);
    // -1 says that the shader does not read the window position and so needed no transform
    // parameter.
    EXPECT_EQ(visitor_of(fs)->wpos_transform_param, -1);

    // A uniform call after the link: the storage changes and is copied to the driver slots.
    const float value[4] = {0.25f, 0.5f, 1.0f, -1.0f};
    memcpy(c->storage, value, sizeof value);
    // Writing the storage alone does not change what the shader reads. This call copies element 0,
    // one element in all, into the program's parameter values, so it has to come before the run.
    _vorn_copy_uniform_to_driver_storage(c, 0, 1);
    std::vector<uint32_t> in, out;
    zirc_token *tokens = zirc_make_stage_tokens(f.ctx(), visitor_of(fs), fs->program, &in, &out);
    ASSERT_NE(tokens, nullptr);
    zirc_run run;
    run.bind(tokens, fs->program);
    run.run();
    // Output slot 4 is the only one written, so it becomes register 0. For the first component,
    // 0.25 must come out as 0.5.
    for (unsigned k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(run.out(0, k), 2.0f * value[k]);
    // The tokens belong to the caller and are released only after the last result has been read.
    ureg_free_tokens(tokens);
}

TEST(GlslLinkHook, WindowPositionReadGetsTheTransformParameterOnce) {
    hook_case f;
    gl_shader *fs = f.add_shader("#version 330\nout vec4 color;\nvoid main() { color = gl_FragCoord; }\n", 4);
    ASSERT_NE(fs, nullptr);
    ASSERT_TRUE(st_glsl_link_hook(f.ctx(), f.prog)) << f.prog->info_log;
    const glsl_to_zirc_visitor *v = visitor_of(fs);
    ASSERT_NE(v, nullptr);
    ASSERT_GE(v->wpos_transform_param, 0);
    const gl_param_entry &e = fs->program->parameters->entries[v->wpos_transform_param];
    EXPECT_EQ(e.file, static_cast<uint32_t>(PROGRAM_STATE));
    EXPECT_EQ(e.state_tokens[0], STATEVAR_INTERNAL);
    EXPECT_EQ(e.state_tokens[1], STATEVAR_FB_WPOS_Y_TRANSFORM);
    // The index in the visitor could not reveal a second copy of the parameter, so the whole list
    // is counted.
    uint32_t matches = 0;
    for (uint32_t i = 0; i < fs->program->parameters->count; ++i)
        matches += fs->program->parameters->entries[i].state_tokens[1] == STATEVAR_FB_WPOS_Y_TRANSFORM;
    EXPECT_EQ(matches, 1u);
}

// VORN_GLSL "dump": each translated stage's lowered IR goes to the log under a header naming
// the stage and the program. (CTest runs each case in its own process, so VORN_DEBUG set here
// is read when the log opens.)
TEST(GlslLinkHook, DumpFlagLogsTheLinkedIrOfEachStage) {
    setenv("VORN_DEBUG", "1", 1);
    hook_case f;
    f.prog->name = 7;
    // The flag is set on the context directly, so this test does not depend on the VORN_GLSL
    // variable.
    f.ctx()->glsl.own.flags |= GLSL_DUMP;
    ASSERT_NE(f.add_shader(fragment_source, 4), nullptr);
    f.add_uniform("c", &glsl_type_vec4);
    // Capture covers the hook call alone and ends before the next assertion, since an ASSERT that
    // returned early would leave stderr captured.
    testing::internal::CaptureStderr();
    const bool linked = st_glsl_link_hook(f.ctx(), f.prog);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(linked) << f.prog->info_log;
    const size_t header = log.find("GLSL IR for linked fragment program 7:\n");
    ASSERT_NE(header, std::string::npos) << log;
    // The search starts at the header, so only IR printed after it counts.
    EXPECT_NE(log.find("function main", header), std::string::npos) << log;
}

TEST(GlslLinkHook, ARefusedStageFailsTheLinkAndStopsTranslation) {
    hook_case f;
    gl_shader *vs = f.add_shader(vertex_source, 0);
    gl_shader *fs = f.add_shader(fragment_source, 4);
    f.add_uniform("c", &glsl_type_vec4);
    ASSERT_TRUE(vs != nullptr && fs != nullptr);
    // Replaces the entry that hook_case installed, so the first stage to be announced is turned
    // down.
    f.ctx()->driver.NotifyProgramString = [](gl_context_record *, GLenum, gl_stage_program *) -> GLboolean {
        return GL_FALSE;
    };
    EXPECT_FALSE(st_glsl_link_hook(f.ctx(), f.prog));
    // The vertex stage loses the program it was refused for, and the fragment stage, which comes
    // later, ends without one.
    EXPECT_EQ(vs->program, nullptr);
    EXPECT_EQ(fs->program, nullptr);
}

TEST(GlslLinkHook, AStageFailingTranslationLeavesNoVisitorAndTheOthersGoOn) {
    hook_case f;
    // A sampler unit past the limit fails the fragment stage's link.
    f.add_uniform("s", &glsl_type_sampler2D, 0, 40);
    gl_shader *vs = f.add_shader(vertex_source, 0);
    gl_shader *fs = f.add_shader(
        "#version 330\nuniform sampler2D s;\nout vec4 color;\nvoid main() { color = texture(s, vec2(0.5)); }\n", 4);
    ASSERT_TRUE(vs != nullptr && fs != nullptr);
    // The hook returns true even though the link failed. Unlike a refused stage, a translation
    // error shows only in link_status and the info log, so a caller has to look at those too.
    EXPECT_TRUE(st_glsl_link_hook(f.ctx(), f.prog));
    EXPECT_FALSE(f.prog->link_status);
    EXPECT_NE(std::string(f.prog->info_log).find("error: "), std::string::npos) << f.prog->info_log;
    EXPECT_NE(visitor_of(vs), nullptr);
    ASSERT_NE(fs->program, nullptr);  // the shader keeps the program, without a translation
    EXPECT_EQ(visitor_of(fs), nullptr);
    EXPECT_EQ(fs->program->ref_count, 1);
}

struct dump_row {
    const char *insert;    // ST_DUMP_INSERT, or null
    uint32_t forced;       // forced shading-language version
    GLuint program_name;
    const char *source;
    const char *expected;
};

TEST(GlslLinkedSourceDump, WritesTheLayoutsAsAsked) {
    // An insert or a forced version replaces the source's own version line: "#version 120" becomes
    // 330 with only an insert, or the forced 140. The insert follows that line, then the rest of
    // the source and one extra newline. In the third row nothing is left after the version line,
    // so the text ends with the insert. Program name 0 writes nothing.
    const dump_row rows[] = {
        {nullptr, 0, 7, "#version 330\nvoid main() {}\n",
         "GLSL fragment shader 0 source for linked program 7:\n#version 330\nvoid main() {}\n\n"},
        {"#define X 1", 0, 7, "#version 120\nvoid main() {}\n",
         "GLSL fragment shader 0 source for linked program 7:\n#version 330\n#define X 1\nvoid main() {}\n\n"},
        {"#define X 1", 0, 7, "#version 120",
         "GLSL fragment shader 0 source for linked program 7:\n#version 330\n#define X 1\n"},
        {nullptr, 140, 7, "#version 120\nvoid main() {}\n",
         "GLSL fragment shader 0 source for linked program 7:\n#version 140\nvoid main() {}\n\n"},
        {"#define X 1", 140, 7, "void main() {}",
         "GLSL fragment shader 0 source for linked program 7:\n#version 140\n#define X 1\nvoid main() {}\n"},
        {nullptr, 0, 0, "void main() {}", ""},
    };
    // mkstemp writes the final name into this array, so it cannot be a string literal. The
    // descriptor is closed at once because the dump finds the file by name.
    char path[] = "/tmp/st_dump_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("ST_DUMP_SHADERS", path, 1);
    for (const dump_row &r : rows) {
        link_fixture f;
        f.ctx()->limits.force_glsl_version = r.forced;
        f.prog->name = r.program_name;
        // Type, stage and source text are all that is filled in. The shader is not compiled here.
        auto *shader = static_cast<gl_shader *>(pool_zalloc(f.prog, sizeof(gl_shader)));
        shader->type = GL_FRAGMENT_SHADER;
        shader->stage = 4;
        shader->source = const_cast<char *>(r.source);
        // The dump goes through the attached shaders, so no linked stage is needed.
        f.prog->attached[f.prog->num_attached++] = shader;
        if (r.insert != nullptr)
            setenv("ST_DUMP_INSERT", r.insert, 1);
        else
            unsetenv("ST_DUMP_INSERT");
        // Empties the file so that only this row's text is compared. The last row, which expects
        // no output, relies on it.
        truncate(path, 0);
        st_dump_linked_sources(f.ctx(), f.prog);
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), r.expected) << r.source;
    }
    // The environment belongs to the whole process, so the variables are removed before another
    // test can see them.
    unsetenv("ST_DUMP_SHADERS");
    unsetenv("ST_DUMP_INSERT");
    remove(path);
}

TEST(GlslStreamOutput, DescribesTheCapturedOutputsThroughTheOutputMap) {
    link_fixture f;
    gl_xfb_output_entry outputs[2] = {{26, 0, 4, 0, 0, 0}, {27, 1, 2, 3, 6, 1}};
    gl_linked_xfb_info &xfb = f.prog->linked_xfb;
    xfb.output_count = 2;
    xfb.outputs = outputs;
    xfb.buffer_stride[0] = 4;
    xfb.buffer_stride[1] = 8;
    glsl_to_zirc_visitor v;
    v.glsl_program = _vorn_make_glsl_link_view(v.pool, f.prog);
    // The map turns a varying slot into an output register: slot 26 becomes register 3 and slot 27
    // becomes register 5, the first arguments of the entries expected below.
    uint32_t output_map[64] = {};
    output_map[26] = 3;
    output_map[27] = 5;
    pipe_stream_output_info so;
    // Filling with ones shows which bits get written: the first output's low two bits must turn to
    // 0, while the upper bits of the word must stay set.
    memset(&so, 0xFF, sizeof so);
    st_fill_stream_output_info(&v, output_map, &so);
    EXPECT_EQ(so.num_outputs, 2u);
    // Comparing the packed word checks register, components, buffer and offset together.
    EXPECT_EQ(so.output[0].word, pipe_so_entry(3, 0, 4, 0, 0).word);
    EXPECT_EQ(so.output[1].word, pipe_so_entry(5, 1, 2, 1, 6).word);
    EXPECT_EQ(so.output[0].unused & 3u, 0u);
    EXPECT_EQ(so.output[1].unused & 3u, 3u);
    EXPECT_EQ(so.output[1].unused >> 2, 0xFFFFFFFFu >> 2);  // the rest of the word is kept
    EXPECT_EQ(so.stride[1], 8u);
}

}  // namespace
