// Evaluators: map state and API, Bezier kernels, and evaluation into immediate mode.
#pragma once
#include <stddef.h>

#include "vorn/vbo/vbo_types.h"

// Process-wide reciprocals 1/i (i = 1-29), filled once.
extern float eval_reciprocal_table[30];
void eval_init_reciprocals();

void eval_bezier_curve(const float *p, float *out, float t, uint32_t dim, uint32_t order);
void eval_bezier_surface(const float *p, float *out, float u, float v, uint32_t dim, uint32_t uorder,
                         uint32_t vorder);
void eval_bezier_surface_derivs(const float *p, float *out, float *du, float *dv, float u, float v, uint32_t dim,
                                uint32_t uorder, uint32_t vorder);
void vec3_cross(float *out, const float *a, const float *b);
float vec3_dot(const float *a, const float *b);
float vec3_length_squared(const float *a);
void vec3_normalize(float *v);

void vbo_eval_refresh_maps(vbo_immediate_state *exec);
void vbo_eval_coord1(vbo_immediate_state *exec, float u);
void vbo_eval_coord2(vbo_immediate_state *exec, float u, float v);

// Map state of the context (context creation and teardown).
void _vorn_evaluator_state_init(gl_context_record *ctx);
void _vorn_evaluator_state_free(gl_context_record *ctx);
// Components of a map target (0: not a map target).
uint32_t _vorn_eval_map_component_count(GLenum target);
gl_eval_curve_map *_vorn_get_1d_map(gl_context_record *ctx, GLenum target);
gl_eval_surface_map *_vorn_get_2d_map(gl_context_record *ctx, GLenum target);
float *_vorn_pack_map1_points_f(GLenum target, GLint stride, GLint order, const GLfloat *points);
float *_vorn_pack_map1_points_d(GLenum target, GLint stride, GLint order, const GLdouble *points);
float *_vorn_pack_map2_points_f(GLenum target, GLint ustride, GLint uorder, GLint vstride, GLint vorder,
                                const GLfloat *points);
float *_vorn_pack_map2_points_d(GLenum target, GLint ustride, GLint uorder, GLint vstride, GLint vorder,
                                const GLdouble *points);
int32_t _vorn_nearest_int(float x);
// Floats of a packed surface net with its scratch area; components of a map record.
size_t _vorn_eval_surface_floats(uint32_t uorder, uint32_t vorder, uint32_t n);
uint32_t _vorn_eval_record_components(uint32_t record);
