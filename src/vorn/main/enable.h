// glEnable, glDisable, glIsEnabled and their indexed forms over one capability table.
#pragma once
#include "gl/vorn_gl.h"

struct gl_context_record;

void _vorn_switch_capability(gl_context_record *ctx, GLenum cap, GLboolean state);
void _vorn_switch_capability_indexed(gl_context_record *ctx, GLenum cap, GLuint index, GLboolean state);
// Whether glIsEnabled accepts the capability in this context.
bool _vorn_capability_allowed(const gl_context_record *ctx, GLenum cap);
// The multisample and sRGB setters shared with the attribute stack.
void _vorn_update_multisample_enable(gl_context_record *ctx, GLboolean state);
void _vorn_update_srgb_enable(gl_context_record *ctx, GLboolean state);

void GLAPIENTRY _vorn_Enable(GLenum cap);
void GLAPIENTRY _vorn_Disable(GLenum cap);
GLboolean GLAPIENTRY _vorn_IsEnabled(GLenum cap);
void GLAPIENTRY _vorn_Enablei(GLenum target, GLuint index);
void GLAPIENTRY _vorn_Disablei(GLenum target, GLuint index);
GLboolean GLAPIENTRY _vorn_IsEnabledi(GLenum target, GLuint index);
