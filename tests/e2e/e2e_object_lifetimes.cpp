// Objects an application leaves behind when it deletes its context: every kind, holding
// references to one another, goes with the last context of its share group (the suite's leak
// check at exit sees anything left over).
#include <memory>
#include <string>

#include "e2e.h"

namespace {

const char *const kVertex = "#version 130\nin vec4 p; void main() { gl_Position = p; }\n";
const char *const kFragment =
    "#version 130\nuniform sampler2D t; out vec4 c; void main() { c = texture(t, vec2(0.5)); }\n";

// Creates objects of every kind in the current context, bound to and referencing one another,
// and deletes none of them. Draws once so the objects in use get their derived state.
void leave_objects_of_every_kind(e2e::context &c) {
    const e2e::gl_api &gl = c.gl;
    GLuint tex[2], bufs[3], rb, fb, sampler, query, vao, xfb, pipeline, arb_program;
    gl.GenTextures(2, tex);
    gl.BindTexture(GL_TEXTURE_2D, tex[0]);
    const uint8_t texel[4 * 4 * 4] = {};
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);  // complete with one level
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, tex[1]);  // only bound, no image
    gl.GenBuffers(3, bufs);
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, bufs[0]);
    gl.BufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STATIC_DRAW);

    gl.GenRenderbuffers(1, &rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 4, 4);
    gl.GenFramebuffers(1, &fb);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[0], 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    GLuint reserved_fb = 0, reserved_rb = 0;  // names only reserved: never bound
    gl.GenFramebuffers(1, &reserved_fb);
    gl.GenRenderbuffers(1, &reserved_rb);

    gl.GenSamplers(1, &sampler);
    gl.BindSampler(0, sampler);
    gl.GenQueries(1, &query);
    gl.BeginQuery(GL_SAMPLES_PASSED, query);
    gl.EndQuery(GL_SAMPLES_PASSED);

    const GLuint prog = c.program(kVertex, kFragment);
    const GLuint loose_shader = c.shader(GL_FRAGMENT_SHADER, kFragment);  // never attached
    GLuint attached[2] = {};
    GLsizei count = 0;
    gl.GetAttachedShaders(prog, 2, &count, attached);
    for (GLsizei i = 0; i < count; ++i) gl.DeleteShader(attached[i]);  // pending on the program
    (void)loose_shader;
    gl.UseProgram(prog);

    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, bufs[1]);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufs[2]);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    gl.MapBufferRange(GL_ELEMENT_ARRAY_BUFFER, 0, 16, GL_MAP_WRITE_BIT);  // left mapped
    gl.BindTexture(GL_TEXTURE_2D, tex[0]);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    gl.GenTransformFeedbacks(1, &xfb);
    gl.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, xfb);
    gl.GenProgramPipelines(1, &pipeline);
    gl.BindProgramPipeline(pipeline);
    gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);  // never waited on or deleted

    const GLuint list = gl.GenLists(2);
    gl.NewList(list, GL_COMPILE);
    gl.BindTexture(GL_TEXTURE_2D, tex[0]);
    gl.CallList(list + 1);
    gl.EndList();

    gl.GenProgramsARB(1, &arb_program);
    gl.BindProgramARB(GL_VERTEX_PROGRAM_ARB, arb_program);
    const char arb_text[] = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
    gl.ProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, sizeof arb_text - 1, arb_text);
    GLuint reserved_arb = 0;
    gl.GenProgramsARB(1, &reserved_arb);

    gl.PushAttrib(GL_ALL_ATTRIB_BITS);  // saved texture bindings, never popped
    gl.PushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

}  // namespace

E2E_CASE(object_lifetimes_context_deleted_with_objects_of_every_kind) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    if (!c.ok()) return;
    leave_objects_of_every_kind(c);
}

E2E_CASE(object_lifetimes_shared_objects_outlive_their_creator) {
    auto first = std::make_unique<e2e::context>(e2e::context_options{.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    if (!first->ok()) return;
    leave_objects_of_every_kind(*first);
    const GLuint tex = 1;  // the creator's first texture name
    e2e::context second({.kind = e2e::kind::legacy30, .width = 8, .height = 8, .share = first->rc()});
    if (!second.ok()) return;
    first.reset();
    E2E_CHECK(second.make_current());
    // The group lives on with the second context: the texture is still there and draws.
    E2E_CHECK(second.gl.IsTexture(tex));
    second.gl.Enable(GL_TEXTURE_2D);
    second.gl.BindTexture(GL_TEXTURE_2D, tex);
    second.fill(1, 1, 1, 1);
    E2E_CHECK_PIXEL(second, 4, 4, 0, 0, 0, 0);
    E2E_CHECK_GL_ERROR(second, GL_NO_ERROR);
}

E2E_CASE(object_lifetimes_core_and_es_contexts_deleted_with_objects) {
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        GLuint tex[2], buf[2], vao, fb, rb, sampler, query;
        gl.GenTextures(2, tex);
        gl.BindTexture(GL_TEXTURE_2D, tex[0]);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.GenBuffers(2, buf);
        gl.BindBuffer(GL_ARRAY_BUFFER, buf[0]);
        gl.BufferData(GL_ARRAY_BUFFER, 32, nullptr, GL_DYNAMIC_DRAW);
        if (k == e2e::kind::core33) {  // a buffer texture holds its buffer
            gl.BindBuffer(GL_TEXTURE_BUFFER, buf[1]);
            gl.BufferData(GL_TEXTURE_BUFFER, 64, nullptr, GL_STATIC_DRAW);
            gl.BindTexture(GL_TEXTURE_BUFFER, tex[1]);
            gl.TexBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, buf[1]);
        }
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.GenRenderbuffers(1, &rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 2, 2);
        gl.GenFramebuffers(1, &fb);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        gl.GenSamplers(1, &sampler);
        gl.BindSampler(1, sampler);
        gl.GenQueries(1, &query);
        gl.BeginQuery(GL_ANY_SAMPLES_PASSED, query);
        gl.EndQuery(GL_ANY_SAMPLES_PASSED);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

namespace {

// A program drawing attribute 0 as the position in one colour, in the kind's language.
GLuint solid_program(e2e::context &c, e2e::kind k) {
    const char *head = k == e2e::kind::es30     ? "#version 300 es\nprecision highp float;\n"
                       : k == e2e::kind::core33 ? "#version 330 core\n"
                                                : "#version 130\n";
    const std::string vs = std::string(head) + "in vec4 p; void main() { gl_Position = p; }\n";
    const std::string fs = std::string(head) + "out vec4 c; void main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    return c.program(vs.c_str(), fs.c_str());
}

}  // namespace

// After glDelete*, a name is free at once (glIs* answers FALSE) but the object lives on while
// something still refers to it: an attachment of a framebuffer that is not bound keeps the
// image and its contents, a vertex array that is not bound keeps its buffer and the data, a
// current program and the shaders attached to it stay until they are no longer used. Deleting
// an object detaches it from the bindings of the context (and the bound framebuffer), and a
// name only generated is not yet an object.
E2E_CASE(object_lifetimes_deleted_names_and_their_contents) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        const std::string kn = e2e::kind_name(k);

        // Generated names are not objects until bound.
        GLuint tex = 0, rb = 0, fb[2] = {}, buf = 0, vao = 0;
        gl.GenTextures(1, &tex);
        gl.GenRenderbuffers(1, &rb);
        gl.GenFramebuffers(2, fb);
        gl.GenBuffers(1, &buf);
        gl.GenVertexArrays(1, &vao);
        E2E_CHECK(!gl.IsTexture(tex) && !gl.IsRenderbuffer(rb) && !gl.IsFramebuffer(fb[0]) && !gl.IsBuffer(buf) &&
                  !gl.IsVertexArray(vao))
            << kn;

        // A texture and a renderbuffer, each the colour image of a framebuffer that is not
        // bound when they are deleted, filled with a colour of its own: 0x40 = 64 / 255 and
        // 0xC0 = 192 / 255 are exact.
        const uint8_t texels[4 * 4 * 4] = {};
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
        E2E_CHECK(gl.IsTexture(tex) && gl.IsRenderbuffer(rb)) << kn;
        const struct {
            GLenum type;
            GLuint name;
            float colour[4];
            uint8_t want[4];
        } images[2] = {{GL_TEXTURE, tex, {0.25f, 0.75f, 0.0f, 1.0f}, {64, 191, 0, 255}},
                       {GL_RENDERBUFFER, rb, {192 / 255.0f, 0.0f, 64 / 255.0f, 1.0f}, {192, 0, 64, 255}}};
        for (int i = 0; i < 2; ++i) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, fb[i]);
            if (images[i].type == GL_TEXTURE)
                gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
            else
                gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
            E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << kn;
            gl.ClearColor(images[i].colour[0], images[i].colour[1], images[i].colour[2], images[i].colour[3]);
            gl.Clear(GL_COLOR_BUFFER_BIT);
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteTextures(1, &tex);
        gl.DeleteRenderbuffers(1, &rb);
        E2E_CHECK(!gl.IsTexture(tex) && !gl.IsRenderbuffer(rb)) << kn;
        for (int i = 0; i < 2; ++i) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, fb[i]);
            E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << kn << " " << i;
            GLint type = 0;
            gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                   GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            E2E_CHECK_EQ(type, GLint(images[i].type)) << kn;
            uint8_t px[4] = {};
            // 0.75 * 255 = 191.25: 191.
            gl.ReadPixels(1, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            for (int ch = 0; ch < 4; ++ch) E2E_CHECK_EQ(px[ch], images[i].want[ch]) << kn << " image " << i << " " << ch;
        }

        // A texture attached to the bound framebuffer is detached from it by the deletion; a
        // bound texture's binding goes back to 0.
        GLuint bound = 0;
        gl.GenTextures(1, &bound);
        gl.BindTexture(GL_TEXTURE_2D, bound);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bound, 0);
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << kn;
        gl.DeleteTextures(1, &bound);
        GLint type = -1, binding = -1;
        gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        E2E_CHECK_EQ(type, GLint(GL_NONE)) << kn;
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT)) << kn;
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
        E2E_CHECK_EQ(binding, 0) << kn;
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(2, fb);
        E2E_CHECK(!gl.IsFramebuffer(fb[0]) && !gl.IsFramebuffer(fb[1])) << kn;

        // A buffer deleted while a vertex array that is not bound holds it: the array keeps
        // the buffer and its data, and draws the whole window from it.
        const GLuint prog = solid_program(c, k);
        E2E_REQUIRE(prog != 0);
        GLuint vao_other = 0;
        gl.GenVertexArrays(1, &vao_other);
        gl.BindVertexArray(vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, buf);
        const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.EnableVertexAttribArray(0);
        gl.BindVertexArray(vao_other);
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        E2E_CHECK(gl.IsBuffer(buf) && gl.IsVertexArray(vao)) << kn;
        gl.DeleteBuffers(1, &buf);
        E2E_CHECK(!gl.IsBuffer(buf)) << kn;
        gl.BindVertexArray(vao);
        GLint held = 0;
        gl.GetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &held);
        E2E_CHECK_EQ(GLuint(held), buf) << kn;

        // The current program, deleted, stays until it is no longer current; the shaders
        // attached to it (the harness deleted them after the link) go with it.
        GLuint shaders[2] = {};
        GLsizei count = 0;
        gl.GetAttachedShaders(prog, 2, &count, shaders);
        E2E_CHECK_EQ(count, 2) << kn;
        gl.UseProgram(prog);
        gl.DeleteProgram(prog);
        GLint deleted = 0;
        gl.GetProgramiv(prog, GL_DELETE_STATUS, &deleted);
        E2E_CHECK(gl.IsProgram(prog) && deleted == GL_TRUE) << kn;
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        E2E_CHECK_PIXEL(c, 3, 5, 0, 255, 0, 255) << kn;
        for (GLsizei i = 0; i < count; ++i) {
            GLint shader_deleted = 0;
            gl.GetShaderiv(shaders[i], GL_DELETE_STATUS, &shader_deleted);
            E2E_CHECK(gl.IsShader(shaders[i]) && shader_deleted == GL_TRUE) << kn;
        }
        gl.UseProgram(0);
        E2E_CHECK(!gl.IsProgram(prog)) << kn;
        for (GLsizei i = 0; i < count; ++i) E2E_CHECK(!gl.IsShader(shaders[i])) << kn << " shader " << i;

        // Deleting the bound vertex array binds 0.
        gl.DeleteVertexArrays(1, &vao);
        GLint vao_binding = -1;
        gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao_binding);
        E2E_CHECK(vao_binding == 0 && !gl.IsVertexArray(vao)) << kn;
        gl.DeleteVertexArrays(1, &vao_other);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << kn;
    }
}
