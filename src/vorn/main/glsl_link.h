// The link path of GLSL programs and its seam to the shading-language linker.
//
// The shading-language linker's two operations are registered once per process by the
// context set-up (_vorn_one_time_init); a link with none registered fails with a message in
// the program's info log. Tests may register a fixture first that fills the link results.
#pragma once

struct gl_context_record;
struct gl_glsl_program;

struct gl_glsl_linker_ops {
    // Links the attached shaders: sets link_status, fills the link results, logs failures.
    void (*link_program_shaders)(gl_context_record *ctx, gl_glsl_program *prog);
    // Rebuilds the program's resource list after a successful link (may be null).
    void (*build_resource_list)(gl_context_record *ctx, gl_glsl_program *prog);
};

// Registers the linker (null: none). Process-wide; set before contexts link.
void _vorn_set_glsl_linker(const gl_glsl_linker_ops *ops);
const gl_glsl_linker_ops *_vorn_get_glsl_linker();

// Clears the old link results, checks the shaders were compiled, links, runs the driver's
// link hook; the outcome is the program's link status and info log.
void _vorn_link_glsl_program(gl_context_record *ctx, gl_glsl_program *prog);
