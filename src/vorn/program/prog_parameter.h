// Program parameter lists: the constants, state references and uniforms a program reads.
#pragma once
#include <cstdint>

#include "vorn/program/prog_instruction.h"

constexpr uint32_t STATE_TOKEN_COUNT = 5;

struct gl_param_entry {
    char *name;          // owned, may be null
    uint32_t file;       // PROGRAM_STATE, PROGRAM_CONST, PROGRAM_UNIFORM or PROGRAM_SAMPLER
    uint32_t data_type;  // GL type enum, 0 when none
    uint32_t size;       // components; the rest of a run of entries for sizes above 4
    uint8_t initialized;
    int32_t state_tokens[STATE_TOKEN_COUNT];
};

struct gl_param_list {
    uint32_t capacity;
    uint32_t count;
    gl_param_entry *entries;
    float (*values)[4];    // 16-byte aligned, one slot per entry
    uint32_t state_flags;  // new-state bits of every state entry
};

// A list with room for n entries; null when an allocation fails.
gl_param_list *_vorn_parameter_list_create(uint32_t n);
void _vorn_parameter_list_free(gl_param_list *list);
// Appends ceil(size / 4) entries; the index of the first, or -1 when the list cannot grow
// (the list is then emptied).
int32_t _vorn_parameter_list_add(gl_param_list *list, uint32_t file, const char *name, uint32_t size,
                                 uint32_t data_type, const float *values, const int32_t *state_tokens);
// The entry holding the constant, reused or packed where possible; *swizzle (when given)
// receives the swizzle that reads it. -1 when the list cannot grow.
int32_t _vorn_parameter_list_add_constant(gl_param_list *list, const float *values, uint32_t size,
                                          uint32_t data_type, uint32_t *swizzle);
// An existing constant entry that supplies the values (bit-exact); false with *index = -1.
bool _vorn_parameter_list_find_constant(const gl_param_list *list, const float *values, uint32_t size,
                                        int32_t *index, uint32_t *swizzle);
// The state entry of the reference, added when absent; -1 when the list cannot grow.
int32_t _vorn_parameter_list_add_state(gl_param_list *list, const int32_t tokens[STATE_TOKEN_COUNT]);
gl_param_list *_vorn_parameter_list_clone(const gl_param_list *list);
// A's entries, then B's; the state flags of both. Null when both are null.
gl_param_list *_vorn_parameter_list_combine(const gl_param_list *a, const gl_param_list *b);
// The first entry whose name equals the text, or -1.
int32_t _vorn_parameter_list_find_name(const gl_param_list *list, const char *name);
