// Draw-texture rectangles: the core that every glDrawTex*OES form reaches.
#pragma once
#include "gl/vorn_gl.h"

struct gl_context_record;

// Checks the extension and the size, then has the driver draw the rectangle.
void _vorn_draw_texture_rect(gl_context_record *ctx, GLfloat x, GLfloat y, GLfloat z, GLfloat width, GLfloat height);
