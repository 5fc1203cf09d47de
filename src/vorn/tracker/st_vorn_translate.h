// Translation of programs in the core's instruction form (assembly, fixed-function and pixel
// programs) into ZIRC tokens through the builder.
#pragma once
#include <cstdint>

#include "pipe/zirc/zirc_ureg.h"

struct gl_context_record;
struct gl_stage_program;
struct gl_fragment_stage_program;
struct pipe_driver;

// The pipe-level out-of-memory code: the translation failed and the builder is discarded.
constexpr int ST_TRANSLATE_OUT_OF_MEMORY = -3;

// Emits the declarations and instructions of program into the builder. Vertex programs
// pass null semantic and interpolation arrays. The window-position code asks the driver for
// its origin and pixel-centre capabilities (null: upper-left origin, half-integer centres).
// 0 on success; ST_TRANSLATE_OUT_OF_MEMORY when a table cannot be allocated or grown, or an
// operand names a register beyond the translator's tables (reported).
int st_translate_vorn_program(gl_context_record *ctx, uint32_t processor, ureg_builder *ureg,
                              gl_stage_program *program, uint32_t num_inputs, const uint32_t *input_mapping,
                              const uint32_t *input_semantic_name, const uint32_t *input_semantic_index,
                              const uint32_t *interp_mode, uint32_t num_outputs, const uint32_t *output_mapping,
                              const uint32_t *output_semantic_name, const uint32_t *output_semantic_index,
                              bool passthrough_edgeflags, bool clamp_color, pipe_driver *driver = nullptr);

// The ZIRC semantic of each of the core's system values.
constexpr uint32_t ST_SYSTEM_VALUE_COUNT = 14;
extern const uint32_t st_system_value_semantics[ST_SYSTEM_VALUE_COUNT];

// The window position with the driver's origin and pixel-centre conventions (null driver:
// upper-left origin, half-integer centres) matched to the program's, through the
// y-transform constant; returns the register holding the adjusted position.
ureg_src_ref st_emit_wpos_fixup(ureg_builder *ureg, const gl_fragment_stage_program *fp, pipe_driver *driver,
                                ureg_src_ref transform, ureg_src_ref position);
