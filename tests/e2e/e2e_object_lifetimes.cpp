// Objects an application leaves behind when it deletes its context: every kind, holding
// references to one another, goes with the last context of its share group (the suite's leak
// check at exit sees anything left over).
#include <memory>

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
