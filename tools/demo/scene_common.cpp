// Shader building, error reporting and buffers for the scenes.
#include <math.h>
#include <stdio.h>

#include "scene.h"

namespace {

// Whether a shader's compile status or a program's link status is true; prints the object's
// log if not. get_status is glGetShaderiv or glGetProgramiv, get_log the matching info log.
template <typename Get, typename Log>
bool status_ok(GLuint object, GLenum status, Get get_status, Log get_log, const char *failure) {
    GLint ok = 0;
    get_status(object, status, &ok);
    if (ok != 0) return true;
    char log[2048] = {};
    get_log(object, sizeof log, nullptr, log);
    fprintf(stderr, "demo: %s:\n%s\n", failure, log);
    return false;
}

GLuint compile(const gl_api &gl, GLenum stage, const char *source) {
    GLuint shader = gl.CreateShader(stage);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    if (status_ok(shader, GL_COMPILE_STATUS, gl.GetShaderiv, gl.GetShaderInfoLog,
                  stage == GL_VERTEX_SHADER ? "the vertex shader does not compile"
                                            : "the fragment shader does not compile"))
        return shader;
    gl.DeleteShader(shader);
    return 0;
}

}  // namespace

GLuint build_program(const gl_api &gl, const char *vertex_source, const char *fragment_source,
                     const char *const *attribute_names) {
    const GLuint vs = compile(gl, GL_VERTEX_SHADER, vertex_source);
    const GLuint fs = compile(gl, GL_FRAGMENT_SHADER, fragment_source);
    if (vs == 0 || fs == 0) {
        if (vs != 0) gl.DeleteShader(vs);
        if (fs != 0) gl.DeleteShader(fs);
        return 0;
    }
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    for (GLuint i = 0; attribute_names[i] != nullptr; ++i) gl.BindAttribLocation(program, i, attribute_names[i]);
    gl.LinkProgram(program);
    // The program keeps its shaders' code; the shader objects go when it goes.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    if (status_ok(program, GL_LINK_STATUS, gl.GetProgramiv, gl.GetProgramInfoLog, "the program does not link"))
        return program;
    gl.DeleteProgram(program);
    return 0;
}

bool no_gl_error(const gl_api &gl, const char *where) {
    const GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) fprintf(stderr, "demo: GL error 0x%04X in %s\n", error, where);
    return error == GL_NO_ERROR;
}

GLuint make_array_buffer(const gl_api &gl, const std::vector<float> &data) {
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    return buffer;
}

int to_unorm8(float c) {
    const float clamped = c < 0 ? 0 : c > 1 ? 1 : c;
    return static_cast<int>(lrintf(clamped * 255));
}
