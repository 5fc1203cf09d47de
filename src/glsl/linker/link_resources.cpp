// The program's interface resource list and the subscript parser of resource names.
#include <stdint.h>
#include <string.h>

#include "glsl/glsl_compiler_context.h"
#include "glsl/linker/link_internal.h"
#include "util/pool.h"

namespace {

// False after an allocation failure; a record already listed is not added again.
bool link_add_resource(gl_glsl_program *prog, GLenum type, const void *data, uint8_t stages) {
    // The data pointer alone identifies a record; type and stages are not compared, so the first
    // entry stays as it was listed.
    for (uint32_t i = 0; i < prog->num_resources; i++)
        if (prog->resources[i].data == data) return true;
    auto *grown = static_cast<gl_program_resource *>(
        pool_realloc_array(prog, prog->resources, sizeof(gl_program_resource), prog->num_resources + 1));
    if (!grown) {
        link_report_error(prog, LM_OUT_OF_MEMORY);
        return false;
    }
    // The list is replaced after the check, so a failed growth leaves the pointer and the count as
    // they were.
    prog->resources = grown;
    grown[prog->num_resources++] = {type, data, stages};
    return true;
}

uint8_t link_resource_stage_mask(gl_glsl_program *prog, const char *name, ir_variable_mode mode) {
    uint8_t mask = 0;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        gl_shader *sh = prog->linked_shaders[s];
        if (!sh) continue;
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*sh->ir)) {
            ir_variable *v = ir->as_variable();
            if (!v || v->mode() != mode) continue;
            const size_t n = strlen(v->name);
            // The match must end at a name boundary: lights[2].pos matches the variable lights,
            // because the character after its 6 letters is a bracket, but not light, where the
            // next character is s.
            if (strncmp(name, v->name, n) == 0 && (name[n] == '\0' || name[n] == '.' || name[n] == '[')) {
                mask |= static_cast<uint8_t>(1u << s);
                break;
            }
        }
    }
    return mask;
}

}  // namespace

uint32_t link_parse_subscript_suffix(const char *name, uint32_t *out_position, uint32_t length) {
    if (length < 2 || name[length - 1] != ']') return LINK_NO_SUBSCRIPT;
    // Steps back over the digits. For a[12] with length 5, i goes from 4 to 2, the bracket is at
    // 1, and the call returns 12 with *out_position 1. On failure *out_position is not written.
    uint32_t i = length - 1;
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') i--;
    // The digits must follow a "[" that follows a base name.
    if (i < 2 || name[i - 1] != '[') return LINK_NO_SUBSCRIPT;
    const uint32_t digits = length - 1 - i;
    // A leading zero is refused, so a[0] parses and a[01] does not. At most 10 digits keep the sum
    // far inside 64 bits; a value such as 4294967295 gets past here and fails the INT32_MAX test.
    if ((digits > 1 && name[i] == '0') || digits > 10) return LINK_NO_SUBSCRIPT;
    uint64_t value = 0;
    for (uint32_t k = i; k < length - 1; k++) value = value * 10 + static_cast<uint64_t>(name[k] - '0');
    if (value > INT32_MAX) return LINK_NO_SUBSCRIPT;
    *out_position = i - 1;
    return static_cast<uint32_t>(value);
}

void link_build_resource_list(glsl_compiler_context *, gl_glsl_program *prog) {
    // Starts from an empty list. Entries hold pointers to IR variables, uniform storage and other
    // arrays of the program, so these must be in place before the call and not move while the list
    // is used.
    pool_free(prog->resources);
    prog->resources = nullptr;
    prog->num_resources = 0;
    // Inputs come from the first linked stage and outputs from the last, the two ends of the
    // pipeline; with one stage both indices are the same.
    int first = -1, last = -1;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        if (!prog->linked_shaders[s]) continue;
        if (first < 0) first = static_cast<int>(s);
        last = static_cast<int>(s);
    }
    if (first < 0) return;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*prog->linked_shaders[first]->ir)) {
        ir_variable *v = ir->as_variable();
        if (!v) continue;
        const bool system_value = v->mode() == ir_var_system_value && v->location <= 2;
        if (v->mode() != ir_var_shader_in && !system_value) continue;
        const uint8_t mask = static_cast<uint8_t>(link_resource_stage_mask(prog, v->name, v->mode()) | (system_value ? 1 : 0));
        if (!link_add_resource(prog, GL_PROGRAM_INPUT, v, mask)) return;
    }
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*prog->linked_shaders[last]->ir)) {
        ir_variable *v = ir->as_variable();
        if (v && v->mode() == ir_var_shader_out &&
            !link_add_resource(prog, GL_PROGRAM_OUTPUT, v, link_resource_stage_mask(prog, v->name, ir_var_shader_out)))
            return;
    }
    for (int32_t i = 0; i < prog->linked_xfb.varying_count; i++)
        if (!link_add_resource(prog, GL_TRANSFORM_FEEDBACK_VARYING, &prog->linked_xfb.varyings[i], 0)) return;
    for (uint32_t i = 0; i < prog->num_uniform_storage; i++) {
        const gl_uniform_storage_entry &u = prog->uniform_storage[i];
        // Subroutine uniforms are left to a later loop, which lists them under a type of their
        // stage.
        if (u.type->is_subroutine()) continue;
        uint8_t mask = link_resource_stage_mask(prog, u.name, ir_var_uniform);
        // A block member may not match a variable by name, so the stages that use its block are
        // added to the mask.
        if (u.block_index >= 0) {
            for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++)
                if (prog->stage_block_index[s] && prog->stage_block_index[s][u.block_index] != -1)
                    mask = static_cast<uint8_t>(mask | (1u << s));
        }
        if (!link_add_resource(prog, GL_UNIFORM, &u, mask)) return;
    }
    for (uint32_t i = 0; i < prog->num_uniform_blocks; i++)
        if (!link_add_resource(prog, GL_UNIFORM_BLOCK, &prog->uniform_blocks[i], 0)) return;
    for (uint32_t i = 0; i < prog->num_atomic_buffers; i++)
        if (!link_add_resource(prog, GL_ATOMIC_COUNTER_BUFFER, &prog->atomic_buffers[i], 0)) return;
    for (uint32_t i = 0; i < prog->num_uniform_storage; i++) {
        const gl_uniform_storage_entry &u = prog->uniform_storage[i];
        if (!u.type->is_subroutine()) continue;
        // The sums with s need the stage order to match the consecutive GL enums for vertex,
        // tessellation control, tessellation evaluation, geometry, fragment and compute.
        for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++)
            if (u.subroutine_slot[s].active && !link_add_resource(prog, GL_VERTEX_SUBROUTINE_UNIFORM + s, &u, 0)) return;
    }
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        gl_shader *sh = prog->linked_shaders[s];
        if (!sh) continue;
        for (uint32_t f = 0; f < sh->linked.num_subroutine_functions; f++)
            if (!link_add_resource(prog, GL_VERTEX_SUBROUTINE + s, &sh->linked.subroutine_functions[f], 0)) return;
    }
}
