// The program optimizer: copy propagation, dead-code removal, move merging, conditional-move
// simplification, constant folding and register reallocation over straight-line code.
#pragma once
#include <cstdint>

#include "vorn/program/prog_instruction.h"

struct gl_stage_program;

enum gl_next_use : uint32_t { NEXT_USE_READ = 0, NEXT_USE_WRITE = 1, NEXT_USE_FLOW = 2, NEXT_USE_END = 3 };

// The number of temporaries the passes track; a program with a larger index is left alone.
constexpr uint32_t OPT_MAX_TEMPS = 4095;

// The reads-without-writes pass once, then the loop of the other passes while one changes
// something.
void _vorn_optimize_program(gl_stage_program *prog);

void _vorn_remove_reads_without_writes(gl_stage_program *prog);
void _vorn_remove_extra_move_use(gl_stage_program *prog);
bool _vorn_remove_dead_code_global(gl_stage_program *prog);
bool _vorn_remove_extra_moves(gl_stage_program *prog);
bool _vorn_remove_dead_code_local(gl_stage_program *prog);
void _vorn_reallocate_registers(gl_stage_program *prog);
// Folds arithmetic and comparisons of constants into moves of new constants; true when any
// instruction was folded.
bool _vorn_constant_fold(gl_stage_program *prog);

// The channels of source s that the instruction reads when dst_mask channels are wanted.
uint32_t _vorn_src_read_mask(const gl_program_instruction *inst, uint32_t s, uint32_t dst_mask);
gl_next_use _vorn_find_next_use(const gl_stage_program *prog, uint32_t start, uint32_t index, uint32_t mask);
// Removes the instructions whose flag byte is set; the number removed.
uint32_t _vorn_remove_flagged_instructions(gl_stage_program *prog, const uint8_t *flags);
