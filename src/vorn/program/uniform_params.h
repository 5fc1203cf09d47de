// The bridge from a linked program's uniforms to the parameter lists of its stage programs:
// one parameter per leaf member, sampler units as values, and the uniform storage attached
// to the parameters' value slots.
#pragma once
#include <stdint.h>

#include "vorn/program/link_services.h"

struct gl_context_record;
struct gl_glsl_program;
struct gl_shader;
struct gl_param_list;
struct glsl_type_desc;

// Four-component registers a value of the type occupies.
unsigned type_vec4_slots(const glsl_type_desc *type);

// Adds one parameter per leaf of each ordinary uniform (not "gl_", not a block member) of the
// linked stage; a sampler leaf is a SAMPLER parameter holding its texture units. Each
// processed variable's location becomes the index of its first parameter.
class add_uniform_to_shader : public program_resource_visitor {
public:
    add_uniform_to_shader(gl_glsl_program *program, gl_param_list *parameters, int stage)
        : program(program), parameters(parameters), stage(stage) {}
    void visit_leaf(const glsl_type_desc *type, const char *name, bool row_major) override;

    gl_glsl_program *program;
    gl_param_list *parameters;
    int first_index = -1;
    int stage;
};

void _vorn_add_shader_uniforms_to_parameters(gl_glsl_program *program, gl_shader *shader, gl_param_list *list);
// Attaches each UNIFORM parameter's storage record to its value slots and copies the current
// values in, so that uniform calls and initialisers reach the list.
void _vorn_bind_uniform_storage_to_parameters(gl_context_record *ctx, gl_glsl_program *program,
                                              gl_param_list *list);
