// Object labels: glObjectLabel, glGetObjectLabel, glObjectPtrLabel, glGetObjectPtrLabel.
#pragma once
#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_sampler;
struct gl_sync_object;

constexpr GLsizei VORN_MAX_LABEL_LENGTH = 256;

// The label slot of one object, with the reference that keeps a shared object alive while a
// label call runs (another context may delete it meanwhile); the destructor drops it.
struct gl_shader;
struct gl_glsl_program;

class vorn_label_ref {
public:
    explicit vorn_label_ref(gl_context_record *ctx) : ctx(ctx) {}
    ~vorn_label_ref();
    vorn_label_ref(const vorn_label_ref &) = delete;
    vorn_label_ref &operator=(const vorn_label_ref &) = delete;

    gl_context_record *ctx;
    char **slot = nullptr;
    gl_sampler *sampler = nullptr;
    gl_sync_object *sync = nullptr;
    gl_shader *shader = nullptr;        // counted
    gl_glsl_program *program = nullptr; // counted
};

// Finds the object's label slot into ref; false after recording the error.
bool _vorn_find_label(gl_context_record *ctx, GLenum identifier, GLuint name, const char *caller,
                      vorn_label_ref *ref);
// Replaces the label (null text removes it); errors leave the label unchanged. The slot is
// read and written under the shared lock, so a reader on another thread sees the old text or
// the new, never a freed one.
void _vorn_store_label(gl_context_record *ctx, char **label, const GLchar *text, GLsizei length,
                       const char *caller);
// Copies the label out under the shared lock, truncated to the buffer.
void _vorn_read_label(gl_context_record *ctx, char *const *label, GLchar *buffer, GLsizei *length,
                      GLsizei buf_size);

void GLAPIENTRY _vorn_ObjectLabel(GLenum identifier, GLuint name, GLsizei length, const GLchar *label);
void GLAPIENTRY _vorn_GetObjectLabel(GLenum identifier, GLuint name, GLsizei buf_size,
                                     GLsizei *length, GLchar *label);
void GLAPIENTRY _vorn_ObjectPtrLabel(const void *ptr, GLsizei length, const GLchar *label);
void GLAPIENTRY _vorn_GetObjectPtrLabel(const void *ptr, GLsizei buf_size, GLsizei *length,
                                        GLchar *label);
