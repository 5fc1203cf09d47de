// The view GLSL translators read of a linked program object: info log, link status, uniform
// names, sampler units and each stage's uniform-block sizes.
#pragma once

struct gl_glsl_program;
struct st_glsl_link_view;

// A view of the program made in pool, living as long as the pool; its program member is the
// gl_glsl_program. Block sizes are copied when the view is made. Null when memory runs out.
st_glsl_link_view *_vorn_make_glsl_link_view(void *pool, gl_glsl_program *program);
