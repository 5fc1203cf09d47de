// Uniform parameters of linked GLSL stages: register counts, the leaf visitor and storage binding.
#include "vorn/program/uniform_params.h"

#include <string.h>

#include "glsl/glsl_program_object.h"
#include "glsl/glsl_shader_object.h"
#include "glsl/ir.h"
#include "vorn/main/context.h"
#include "vorn/program/prog_parameter.h"

// Turns the uniforms of a linked stage into entries of a parameter list, then ties those entries
// to the uniform storage. _vorn_add_shader_uniforms_to_parameters walks the stage's IR, and
// visit_leaf adds an entry for a leaf name not yet listed, sized with type_vec4_slots.
// _vorn_bind_uniform_storage_to_parameters visits only entries already in the list, so it must run
// after the adding. Both find a uniform's storage by name through find_storage. Slots are
// registers of four 32-bit components: a mat4 takes 4, a dvec3 takes 2, and an array of three
// dmat3 takes 3 * 6 = 18.
unsigned type_vec4_slots(const glsl_type_desc *t) {
    switch (t->base_kind) {
    case GLSL_KIND_UINT:
    case GLSL_KIND_INT:
    case GLSL_KIND_BOOL: return 1;
    case GLSL_KIND_FLOAT: return t->columns > 1 ? t->columns : 1;
    case GLSL_KIND_DOUBLE:
        if (t->columns > 1) return t->rows > 2 ? 2u * t->columns : t->columns;
        return t->rows > 2 ? 2 : 1;
    case GLSL_KIND_SAMPLER:
    case GLSL_KIND_IMAGE:
    case GLSL_KIND_SUBROUTINE: return 1;
    case GLSL_KIND_STRUCT: {
        unsigned n = 0;
        for (uint32_t i = 0; i < t->length; ++i) n += type_vec4_slots(t->members[i].type);
        return n;
    }
    case GLSL_KIND_ARRAY: return t->length * type_vec4_slots(t->element);
    default: return 0;
    }
}

namespace {

bool is_plain_value(const glsl_type_desc *t) {
    const bool scalar_or_vector = t->rows == 1 || (t->rows > 1 && t->columns == 1);
    return scalar_or_vector && t->base_kind <= GLSL_KIND_BOOL;
}

// The map holds index + 1, so a stored 1 means entry 0 and a stored 0 means no entry. A null name,
// absent map, unknown name or number above num_uniform_storage gives null and leaves *index
// untouched.
const gl_uniform_storage_entry *find_storage(const gl_glsl_program *program, const char *name, uint32_t *index) {
    uint32_t plus_one = 0;
    if (name == nullptr || program->uniform_names == nullptr || !program->uniform_names->get(plus_one, name) ||
        plus_one == 0 || plus_one > program->num_uniform_storage)
        return nullptr;
    *index = plus_one - 1;
    return &program->uniform_storage[plus_one - 1];
}

}  // namespace

void add_uniform_to_shader::visit_leaf(const glsl_type_desc *type, const char *name, bool) {
    // Scalars and vectors count their own components, so a vec3 asks for 3; a float mat3 asks for
    // whole registers, 3 * 4 = 12.
    const unsigned count =
        is_plain_value(type) ? type->rows * (type->is_double() ? 2u : 1u) : type_vec4_slots(type) * 4;
    const uint32_t file = type->without_array()->is_sampler() ? PROGRAM_SAMPLER : PROGRAM_UNIFORM;
    int index = -1;
    // A name already listed keeps its entry and values; only its index is taken, for first_index.
    for (uint32_t i = 0; i < parameters->count; ++i) {
        const char *entry = parameters->entries[i].name;
        if (entry != nullptr && strcmp(entry, name) == 0) {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index < 0) {
        index = _vorn_parameter_list_add(parameters, file, name, count, type->gl_type_enum, nullptr, nullptr);
        if (index < 0) return;
        if (file == PROGRAM_SAMPLER) {
            uint32_t storage_index = 0;
            const gl_uniform_storage_entry *u = find_storage(program, parameters->entries[index].name, &storage_index);
            if (u == nullptr) return;
            // Array elements take consecutive units: with slot index 5 and three samplers, count
            // is 12 and the rows from index on hold 5, 6 and 7 as floats.
            const unsigned unit = u->sampler_slot[stage].index;
            for (unsigned j = 0; j < count / 4; ++j)
                parameters->values[index + static_cast<int>(j)][0] = static_cast<float>(unit + j);
        }
    }
    // Later leaves of the same variable must not move its location, so the first index stays.
    if (first_index < 0) first_index = index;
}

void _vorn_add_shader_uniforms_to_parameters(gl_glsl_program *program, gl_shader *shader, gl_param_list *list) {
    add_uniform_to_shader add(program, list, static_cast<int>(shader->stage));
    for (exec_node *n = shader->ir->head(); !n->is_tail_sentinel(); n = n->next) {
        ir_variable *var = ir_instruction::from_link(n)->as_variable();
        if (var == nullptr || var->mode() != ir_var_uniform || var->iface_type != nullptr ||
            strncmp(var->name, "gl_", 3) == 0)
            continue;
        // Without this reset a variable would inherit the location of the one before it. It stays
        // -1 if no leaf yields an index.
        add.first_index = -1;
        add.walk_variable(var);
        var->location = add.first_index;
    }
}

namespace {

struct storage_layout {
    uint32_t columns, vector_stride;
    gl_uniform_store_format format;
};

storage_layout layout_of(const gl_context_record *ctx, const glsl_type_desc *t) {
    switch (t->base_kind) {
    case GLSL_KIND_UINT:
    case GLSL_KIND_BOOL:
    case GLSL_KIND_SAMPLER:
    case GLSL_KIND_IMAGE:
    case GLSL_KIND_SUBROUTINE: return {1, 16, UNIFORM_STORE_NATIVE};
    case GLSL_KIND_INT:
        return {1, 16, ctx->limits.native_integers ? UNIFORM_STORE_NATIVE : UNIFORM_STORE_INT_TO_FLOAT};
    case GLSL_KIND_FLOAT: return {t->columns, 16, UNIFORM_STORE_NATIVE};
    // A column of three or four doubles needs 24 or 32 bytes, hence two registers; a dmat3 element
    // then spans 3 * 32 = 96 bytes.
    case GLSL_KIND_DOUBLE: return {t->columns, t->rows > 2 ? 32u : 16u, UNIFORM_STORE_NATIVE};
    default: return {0, 16, UNIFORM_STORE_NATIVE};
    }
}

}  // namespace

void _vorn_bind_uniform_storage_to_parameters(gl_context_record *ctx, gl_glsl_program *program,
                                              gl_param_list *list) {
    // No valid index can equal this start value, so the first match is not skipped.
    uint32_t last_location = ~0u;
    for (uint32_t i = 0; i < list->count; ++i) {
        const gl_param_entry &entry = list->entries[i];
        if (entry.file != PROGRAM_UNIFORM) continue;
        uint32_t index = 0;
        if (find_storage(program, entry.name, &index) == nullptr) continue;
        gl_uniform_storage_entry *u = &program->uniform_storage[index];
        // Neighbouring entries that resolve to the same uniform attach its storage once, at the
        // first entry's row.
        if (u->builtin || index == last_location || u->type == nullptr) continue;
        const storage_layout l = layout_of(ctx, u->type);
        _vorn_add_uniform_driver_storage(u, l.columns * l.vector_stride, l.vector_stride, l.format, list->values[i]);
        _vorn_copy_uniform_to_driver_storage(u, 0, u->array_elements > 1 ? u->array_elements : 1);
        last_location = index;
    }
}
