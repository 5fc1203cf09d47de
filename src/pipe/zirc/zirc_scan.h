// The ZIRC scanner: one pass over a program into a summary, and the pass-through test.
#pragma once

#include <cstdint>

#include "pipe/zirc/zirc_token.h"

// Defines the summary that zirc_scan_shader fills in one pass, along with the table sizes that
// bound its per-register, per-buffer and per-sampler arrays. The scan resets and rewrites the
// whole structure, so one summary can be reused for another program. zirc_is_passthrough_shader
// works from the tokens alone and needs no summary.
constexpr uint32_t ZIRC_SCAN_MAX_IO = 80;
constexpr uint32_t ZIRC_SCAN_MAX_CONST_BUFFERS = 32;
constexpr uint32_t ZIRC_SCAN_MAX_SAMPLERS = 18;

struct zirc_shader_summary {
    uint32_t item_count;
    uint8_t input_count;
    uint8_t output_count;
    uint8_t input_names[ZIRC_SCAN_MAX_IO];
    uint8_t input_name_indices[ZIRC_SCAN_MAX_IO];
    uint8_t input_interp[ZIRC_SCAN_MAX_IO];
    uint8_t input_interp_location[ZIRC_SCAN_MAX_IO];
    uint8_t input_channels_read[ZIRC_SCAN_MAX_IO];
    uint8_t input_cyl_wrap[ZIRC_SCAN_MAX_IO];
    uint8_t output_names[ZIRC_SCAN_MAX_IO];
    uint8_t output_name_indices[ZIRC_SCAN_MAX_IO];
    uint8_t system_value_count;
    uint8_t system_value_names[ZIRC_SCAN_MAX_IO];
    uint8_t processor;
    // Bit n stands for the registers whose index is n modulo 32.
    uint32_t declared_mask[ZIRC_FILE_COUNT];
    uint32_t declared_count[ZIRC_FILE_COUNT];
    int32_t highest_index[ZIRC_FILE_COUNT];
    int32_t highest_const_index[ZIRC_SCAN_MAX_CONST_BUFFERS];
    // Indexed by array ID, not by register; the end is inclusive.
    uint8_t input_array_start[ZIRC_SCAN_MAX_IO];
    uint8_t input_array_end[ZIRC_SCAN_MAX_IO];
    uint8_t output_array_start[ZIRC_SCAN_MAX_IO];
    uint8_t output_array_end[ZIRC_SCAN_MAX_IO];
    uint32_t highest_array_id[ZIRC_FILE_COUNT];
    uint32_t immediate_total;
    uint32_t instruction_total;
    uint32_t opcode_uses[ZIRC_OPCODE_COUNT];
    uint8_t fs_reads_position;
    uint8_t fs_reads_depth;
    uint8_t fs_writes_depth;
    uint8_t fs_writes_stencil;
    uint8_t vs_writes_edge_flag;
    uint8_t has_kill;
    uint8_t has_centroid_input;
    uint8_t reads_instance_id;
    uint8_t reads_vertex_id;
    uint8_t reads_vertex_id_nobase;
    uint8_t reads_base_vertex;
    uint8_t reads_primitive_id;
    uint8_t fs_reads_face;
    uint8_t reads_invocation_id;
    uint8_t writes_point_size;
    uint8_t writes_clip_vertex;
    uint8_t writes_viewport_index;
    uint8_t writes_layer;
    uint8_t msaa_samplers[ZIRC_SCAN_MAX_SAMPLERS];
    // Four bits per distance register, one per channel, starting at bit 0 for semantic index 0.
    uint32_t clip_distance_mask;
    uint32_t cull_distance_mask;
    uint32_t cull_distance_count;
    uint32_t clip_distance_count;
    // Union of the read and written masks below, with bit n for register file n.
    uint32_t relative_files;
    uint32_t relative_files_read;
    uint32_t relative_files_written;
    // Zero for a property the program does not state, except GS_INVOCATIONS, which is then 1.
    uint32_t property_values[ZIRC_PROPERTY_COUNT];
};

// Indices beyond the summary's arrays are counted but not recorded per register.
void zirc_scan_shader(const zirc_token *tokens, zirc_shader_summary *summary);
bool zirc_is_passthrough_shader(const zirc_token *tokens);
