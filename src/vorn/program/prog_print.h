// Program listings: register, swizzle, mask and condition texts, instruction printers in the
// assembly and debug syntaxes, program, parameter and summary listings, and shader dumps.
// Text functions return per-thread buffers that the next call of the same function on that
// thread overwrites.
#pragma once
#include <cstdint>
#include <cstdio>

struct gl_context_record;
struct gl_program_instruction;
struct gl_param_list;
struct gl_stage_program;
struct gl_shader;

enum gl_listing_mode : uint32_t {
    LISTING_ASSEMBLY = 0,  // temp3, vertex.color.primary, constant[5]
    LISTING_DEBUG = 1,     // TEMP[3], INPUT[3]
};

const char *_vorn_reg_file_label(uint32_t file);
const char *reg_string(uint32_t file, int32_t index, uint32_t mode, bool relative, const gl_stage_program *program,
                       bool has_index2, bool index2_relative, int32_t index2);
const char *_vorn_swizzle_text(uint32_t swizzle, uint32_t negate, bool extended);
const char *_vorn_write_mask_text(uint32_t mask);
const char *_vorn_condition_text(uint32_t condition);
const char *_vorn_input_name(uint32_t index, uint32_t target);
const char *_vorn_output_name(uint32_t index, uint32_t target);
const char *bit_digits64(uint64_t value);

int _vorn_write_instruction_text(FILE *f, const gl_program_instruction *inst, int indent, uint32_t mode,
                                 const gl_stage_program *program);
int _vorn_print_instruction_text(const gl_program_instruction *inst, int indent, uint32_t mode,
                                 const gl_stage_program *program);
void _vorn_print_instruction_debug(const gl_program_instruction *inst);
void write_alu_text(FILE *f, const gl_program_instruction *inst, const char *mnemonic, uint32_t num_src, uint32_t mode,
                    const gl_stage_program *program);
void print_alu_text(const gl_program_instruction *inst, const char *mnemonic, uint32_t num_src);
void _vorn_write_program_listing(FILE *f, const gl_stage_program *program);
void _vorn_print_program_listing(const gl_stage_program *program);
void _vorn_write_parameter_listing(FILE *f, const gl_param_list *list);
void _vorn_print_parameter_listing(const gl_param_list *list);
void _vorn_print_program_summary(gl_context_record *ctx, gl_stage_program *program);
void _vorn_print_vertex_input_bits(uint64_t mask);
void _vorn_print_fragment_input_bits(uint64_t mask);
void _vorn_print_swizzle_line(uint32_t swizzle);
void _vorn_dump_shader_to_file(const gl_shader *shader);
void _vorn_append_first_draw_parameters(const gl_shader *shader);
