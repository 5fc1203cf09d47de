// What the link driver's uniform bridge and the state tracker's link hook use of the
// program-object API and of the shading-language linker: the link driver, the leaf walk over a uniform's
// members, the slots a stage's code reads and writes, the stage layout copy, and the driver
// copies of uniform values. Weak defaults in link_services.cpp stand in until those
// subsystems provide theirs.
#pragma once
#include <stdint.h>

#include "glsl/ir.h"
#include "vorn/main/glsl_program.h"

struct gl_context_record;
struct gl_stage_program;

// Names every leaf member of a variable the way the API knows it (s.a, a[2].b) and hands it
// to visit_leaf; arrays of numeric, sampler and image types are one leaf.
class program_resource_visitor {
public:
    virtual ~program_resource_visitor() = default;
    virtual void noop_hook() {}
    virtual void visit_leaf(const glsl_type_desc *type, const char *name, bool row_major) = 0;
    virtual void visit_leaf_detailed(const glsl_type_desc *type, const char *name, bool row_major,
                                     const glsl_type_desc *record, bool last) {
        (void)record;
        (void)last;
        visit_leaf(type, name, row_major);
    }
    virtual void enter_struct(const glsl_type_desc *, const char *, bool) {}
    virtual void leave_struct(const glsl_type_desc *, const char *, bool) {}

    void walk_variable(const ir_variable *var);
};

// Records the slots the stage's code reads and writes in its program record.
void ir_record_program_inouts(exec_node_list *instructions, gl_stage_program *program, uint32_t stage);
// Copies the stage's layout results of the link into the stage program.
void _vorn_copy_stage_layout_to_program(uint32_t stage, const gl_glsl_program *prog, gl_stage_program *sp);
// The stage program's sampler-to-unit map and texture-target masks from the link results.
void _vorn_update_program_sampler_units(gl_glsl_program *prog, gl_stage_program *sp);
// Appends a driver copy of the uniform's values; copies elements [element, element + count).
void _vorn_add_uniform_driver_storage(gl_uniform_storage_entry *u, uint32_t element_stride, uint32_t vector_stride,
                                      gl_uniform_store_format format, void *data);
void _vorn_copy_uniform_to_driver_storage(gl_uniform_storage_entry *u, uint32_t element, uint32_t count);
// The link driver: clears the old results, checks the shaders were compiled, runs the linker
// and the driver's link hook; the outcome is the program's link status and info log.
void _vorn_link_glsl_program(gl_context_record *ctx, gl_glsl_program *prog);
