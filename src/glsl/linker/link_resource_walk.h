// The walk that names every leaf of a uniform, block member or output the way the API knows it.
#pragma once
#include <stdint.h>

#include "glsl/ir.h"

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
    // An empty name gives the bare member names.
    void walk_named_type(const glsl_type_desc *type, const char *name);

protected:
    void walk_type(const glsl_type_desc *type, char **name, uint64_t length, bool row_major,
                   const glsl_type_desc *record, bool last);
};
