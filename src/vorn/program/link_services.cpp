// Weak stand-ins for the linker's and the program-object API's services the link hook uses;
// the subsystems' own definitions take their place.
#include "vorn/program/link_services.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "util/pool_string.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/uniform_params.h"

#if defined(__GNUC__)
// Fallback bodies for the link path. A recursive walk hands a visitor each leaf of a variable's
// type under its full name, and a scan of declarations fills a stage's input and output slot
// masks. Each uniform keeps a list of driver slots, and the copy converts stored words into the
// buffers those slots point at. A slot has to be added before a copy can reach it. The link entry
// itself only reports failure.
#define VORN_WEAK __attribute__((weak))
#else
#define VORN_WEAK
#endif

namespace {

// All levels share one name buffer: each appends its suffix, recurses and cuts the string back to
// its old length, so siblings start from the same prefix. A struct s whose member a is an array of
// two structs holding x yields s.a[0].x and s.a[1].x.
void walk_type(program_resource_visitor *v, const glsl_type_desc *t, std::string *name) {
    if (t->is_struct()) {
        v->enter_struct(t, name->c_str(), false);
        for (uint32_t i = 0; i < t->length; ++i) {
            const size_t keep = name->size();
            *name += '.';
            *name += t->members[i].name;
            walk_type(v, t->members[i].type, name);
            name->resize(keep);
        }
        v->leave_struct(t, name->c_str(), false);
        return;
    }
    // Only arrays that end in a struct are split by element. An array of plain values falls
    // through and is visited once, as a single leaf.
    if (t->is_array() && t->without_array()->is_struct()) {
        for (uint32_t i = 0; i < t->length; ++i) {
            const size_t keep = name->size();
            *name += '[' + std::to_string(i) + ']';
            walk_type(v, t->element, name);
            name->resize(keep);
        }
        return;
    }
    v->visit_leaf_detailed(t, name->c_str(), false, nullptr, false);
}

}  // namespace

VORN_WEAK void program_resource_visitor::walk_variable(const ir_variable *var) {
    std::string name = var->name;
    walk_type(this, var->type, &name);
}

VORN_WEAK void ir_record_program_inouts(exec_node_list *instructions, gl_stage_program *program, uint32_t) {
    program->inputs_read = program->outputs_written = 0;
    for (exec_node *n = instructions->head(); !n->is_tail_sentinel(); n = n->next) {
        const ir_variable *var = ir_instruction::from_link(n)->as_variable();
        // The masks have 64 bits, so a location outside 0 to 63 has no bit, and shifting by it
        // would be undefined.
        if (var == nullptr || var->location < 0 || var->location >= 64) continue;
        uint64_t *mask = var->mode() == ir_var_shader_in    ? &program->inputs_read
                         : var->mode() == ir_var_shader_out ? &program->outputs_written
                                                            : nullptr;
        if (mask == nullptr) continue;
        // A type that reports no slots still takes one. A variable at location 3 with two slots
        // sets bits 3 and 4, adding 0x18 to the mask.
        const uint32_t slots = type_vec4_slots(var->type) == 0 ? 1 : type_vec4_slots(var->type);
        for (uint32_t s = 0; s < slots && var->location + s < 64; ++s) *mask |= uint64_t{1} << (var->location + s);
    }
}

VORN_WEAK void _vorn_copy_stage_layout_to_program(uint32_t, const gl_glsl_program *, gl_stage_program *) {}

VORN_WEAK void _vorn_update_program_sampler_units(gl_glsl_program *, gl_stage_program *) {}

VORN_WEAK void _vorn_add_uniform_driver_storage(gl_uniform_storage_entry *u, uint32_t element_stride,
                                                uint32_t vector_stride, gl_uniform_store_format format, void *data) {
    // The result goes to a separate pointer because a failed realloc leaves the old block alive;
    // the uniform then keeps its slots and count as they were.
    void *grown = realloc(u->driver_storage, sizeof(gl_uniform_driver_slot) * (u->driver_storage_count + 1));
    if (grown == nullptr) return;
    u->driver_storage = static_cast<gl_uniform_driver_slot *>(grown);
    u->driver_storage[u->driver_storage_count++] = {static_cast<uint8_t>(element_stride),
                                                    static_cast<uint8_t>(vector_stride), format, data};
}

// Offsets into storage count 32-bit words, offsets into the driver buffer count bytes. With 3
// rows, 2 columns and single-word values, element 1 column 1 starts at word 6 + 3 = 9; with
// strides 32 and 16 it lands at byte 48.
VORN_WEAK void _vorn_copy_uniform_to_driver_storage(gl_uniform_storage_entry *u, uint32_t element, uint32_t count) {
    if (u->storage == nullptr || u->type == nullptr) return;
    const glsl_type_desc *t = u->type;
    const uint32_t word_size = t->is_double() ? 2 : 1;
    const uint32_t column_words = t->rows * word_size;
    const uint32_t element_words = column_words * t->columns;
    for (uint32_t i = 0; i < u->driver_storage_count; ++i) {
        const gl_uniform_driver_slot &d = u->driver_storage[i];
        for (uint32_t e = element; e < element + count; ++e) {
            for (uint32_t c = 0; c < t->columns; ++c) {
                const uint32_t *src = u->storage + e * element_words + c * column_words;
                auto *dst = static_cast<uint8_t *>(d.data) + e * d.element_stride + c * d.vector_stride;
                for (uint32_t w = 0; w < column_words; ++w) {
                    uint32_t bits = src[w];
                    // The word is read as signed before conversion, so 0xFFFFFFFF becomes -1.0f.
                    // Other formats pass the bits through unchanged.
                    if (d.format == UNIFORM_STORE_INT_TO_FLOAT) {
                        const float f = static_cast<float>(static_cast<int32_t>(bits));
                        memcpy(&bits, &f, 4);
                    }
                    memcpy(dst + 4 * w, &bits, 4);
                }
            }
        }
    }
}

// Without the program-object API's link driver no program links.
VORN_WEAK void _vorn_link_glsl_program(gl_context_record *, gl_glsl_program *prog) {
    prog->link_status = 0;
    pool_strcat(&prog->info_log, "error: no shading-language linker is available\n");
}
