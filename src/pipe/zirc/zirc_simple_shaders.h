// Ready-made shaders for the pipe utilities and the state tracker: pass-through, layer,
// texture sampling, copying, fetching and resolving programs.
#pragma once

#include <cstdint>

// Declares functions that take a pipe context and hand back a shader as an untyped pointer, so the
// compiler cannot tell a vertex program from a geometry or fragment one; the vs, gs or fs in the
// function's name is the only hint here. Targets, return types, semantics and interpolation modes
// travel as plain uint32_t, so swapped arguments compile without an error. Forward declarations
// are enough because both structs are used only through pointers.
struct pipe_context;
struct pipe_stream_output_info;

void *util_shader_vs_set_layer(pipe_context *pipe);
void *util_shader_vs_pass_instance(pipe_context *pipe);
void *util_shader_gs_set_layer(pipe_context *pipe);
void *util_shader_fs_passthrough(pipe_context *pipe, uint32_t semantic, bool write_all_cbufs);
void *util_shader_fs_fetch_msaa(pipe_context *pipe, uint32_t target, const char *return_type,
                                const char *output, const char *write_mask);
// Takes the return type as a number, where util_shader_fs_fetch_msaa takes it as a string; the
// depth and stencil variants take none.
void *util_shader_fs_fetch_msaa_color(pipe_context *pipe, uint32_t target, uint32_t return_type);
void *util_shader_fs_fetch_msaa_depth(pipe_context *pipe, uint32_t target);
void *util_shader_fs_fetch_msaa_stencil(pipe_context *pipe, uint32_t target);
void *util_shader_fs_fetch_msaa_depth_stencil(pipe_context *pipe, uint32_t target);

void *util_shader_vs_passthrough(pipe_context *pipe, uint32_t count, const uint32_t *names,
                                 const uint32_t *indices, const pipe_stream_output_info *so);
// Same parameters as util_shader_vs_passthrough without the stream output description.
void *util_shader_vs_passthrough_plain(pipe_context *pipe, uint32_t count, const uint32_t *names,
                                       const uint32_t *indices);
void *util_shader_fs_sample_texture(pipe_context *pipe, uint32_t target, uint32_t return_type);
void *util_shader_fs_sample_texture_interp(pipe_context *pipe, uint32_t target,
                                           uint32_t interpolation, uint32_t return_type);
void *util_shader_fs_copy_depth(pipe_context *pipe, uint32_t target);
void *util_shader_fs_copy_depth_stencil(pipe_context *pipe, uint32_t target);
void *util_shader_fs_copy_stencil(pipe_context *pipe, uint32_t target);
void *util_shader_fs_empty(pipe_context *pipe);
void *util_shader_fs_clone_input(pipe_context *pipe, uint32_t count, uint32_t semantic,
                                 uint32_t interpolation);
// The sample count sits between target and return_type, all of one type, so the order needs care.
void *util_shader_fs_resolve_msaa(pipe_context *pipe, uint32_t target, uint32_t samples,
                                  uint32_t return_type);
void *util_shader_fs_resolve_msaa_linear(pipe_context *pipe, uint32_t target, uint32_t samples,
                                         uint32_t return_type);
