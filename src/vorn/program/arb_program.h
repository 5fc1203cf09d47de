// Assembly vertex and fragment programs: the front ends that turn program text into the
// instructions and parameters of a stage program, and the shared parse driver.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_stage_program;
struct arb_parse_state;

// Parses the text into the bound program; failures are recorded on the context (its program
// error position and string) and leave the program as it was.
void _vorn_arb_vertex_program_from_string(gl_context_record *ctx, GLenum target, const GLvoid *text,
                                          GLsizei length, gl_stage_program *program);
void _vorn_arb_fragment_program_from_string(gl_context_record *ctx, GLenum target, const GLvoid *text,
                                            GLsizei length, gl_stage_program *program);
// Runs the whole parse into state->prog (a zero-filled temporary program); true when the text
// was accepted and its instruction array built.
bool _vorn_arb_program_parse(gl_context_record *ctx, GLenum target, const char *text, uint32_t length,
                             arb_parse_state *state);
// Frees what a parse left in a temporary program record (text, instructions, parameters).
void _vorn_arb_free_temporary_program(gl_stage_program *prog);
