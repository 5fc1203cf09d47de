// The ZIRC token program builder: operand handles, declarations, instructions and finalizing.
#pragma once

#include <cstdint>

#include "pipe/zirc/zirc_token.h"

// Collects a shader program in a ureg_builder, which keeps declarations and instructions in two
// separate token buffers. The declaring functions mostly return a small operand handle; callers
// adjust a handle by value with the modifier functions and pass it to the instruction functions.
// Registers, constants and immediates are tracked in fixed-size tables inside the builder, so a
// repeated request can be checked against what is already there. ureg_finalize comes last and
// gives the token program, or null on failure, as ureg_make_shader expects.
struct pipe_driver;
struct pipe_context;
struct pipe_stream_output_info;

struct ureg_src_ref {
    uint32_t file : 4;
    // Two bits select one of four source channels, 0 to 3, separately for each position.
    uint32_t swizzle_x : 2;
    uint32_t swizzle_y : 2;
    uint32_t swizzle_z : 2;
    uint32_t swizzle_w : 2;
    uint32_t indirect : 1;
    uint32_t dim_indirect : 1;
    uint32_t dimension : 1;
    uint32_t absolute : 1;
    uint32_t negate : 1;
    // The register that supplies a run-time offset is kept as file, index and one channel, so a
    // single component of it takes part and it cannot carry modifiers or an offset of its own.
    uint32_t indirect_file : 4;
    uint32_t indirect_swizzle : 2;
    uint32_t dim_indirect_file : 4;
    uint32_t dim_indirect_swizzle : 2;
    // Signed 16 bits, so -32768 to 32767. A larger value is cut silently on assignment: 40000
    // would read back as -25536.
    int32_t index : 16;
    int32_t indirect_index : 16;
    int32_t dimension_index : 16;
    int32_t dim_indirect_index : 16;
    uint32_t array_id : 10;
};

struct ureg_dst_ref {
    uint32_t file : 4;
    // One bit per channel, unlike the two-bit selectors of a source: a mask of 5 (binary 0101)
    // writes channels 0 and 2.
    uint32_t write_mask : 4;
    uint32_t indirect : 1;
    uint32_t dim_indirect : 1;
    uint32_t dimension : 1;
    // Saturation and predication travel on the destination although the instruction header encodes
    // them: ureg_add_instruction has no parameters for them, while ureg_put_insn_header does.
    uint32_t saturate : 1;
    uint32_t predicate : 1;
    uint32_t pred_negate : 1;
    uint32_t pred_swizzle_x : 2;
    uint32_t pred_swizzle_y : 2;
    uint32_t pred_swizzle_z : 2;
    uint32_t pred_swizzle_w : 2;
    int32_t index : 16;
    int32_t indirect_index : 16;
    uint32_t indirect_file : 4;
    uint32_t indirect_swizzle : 2;
    uint32_t dim_indirect_file : 4;
    uint32_t dim_indirect_swizzle : 2;
    int32_t dimension_index : 16;
    int32_t dim_indirect_index : 16;
    uint32_t array_id : 10;
};

// A growable set of bit indices; every bit below `filled` is known to be set.
struct bit_pool {
    uint32_t *words;
    uint32_t size;  // in bits
    // With filled at 5, bits 0 to 4 are set and bit 5 may be either, so a search for a clear bit
    // can begin at 5.
    uint32_t filled;
};

bit_pool *bit_pool_create();
void bit_pool_destroy(bit_pool *pool);
bool bit_pool_reserve(bit_pool *pool, int32_t index);
int32_t bit_pool_set(bit_pool *pool, int32_t index);
// Clearing a bit below filled has to bring filled down to that bit, or the rule on filled breaks:
// after clearing bit 3 it may be at most 3.
void bit_pool_clear(bit_pool *pool, int32_t index);
bool bit_pool_test(bit_pool *pool, int32_t index);
int32_t bit_pool_next_set(bit_pool *pool, int32_t index);
int32_t bit_pool_add(bit_pool *pool);

// The limits down to UREG_MAX_TEMP_ARRAYS are array lengths in ureg_builder, so each matching
// count must be checked before an entry is appended.
constexpr uint32_t UREG_MAX_INPUTS = 80;
constexpr uint32_t UREG_MAX_OUTPUTS = 80;
constexpr uint32_t UREG_MAX_SYSTEM_VALUES = 32;
constexpr uint32_t UREG_MAX_IMMEDIATES = 4096;
constexpr uint32_t UREG_MAX_SAMPLERS = 18;
constexpr uint32_t UREG_MAX_SAMPLER_VIEWS = 32;
constexpr uint32_t UREG_MAX_CONST_RANGES = 32;
constexpr uint32_t UREG_MAX_CONST_BUFFERS = 32;
constexpr uint32_t UREG_MAX_TEMP_ARRAYS = 256;
constexpr uint32_t UREG_MAX_ADDRESS = 3;

struct ureg_token_buffer {
    zirc_token *words;
    uint32_t capacity;
    // An order of 6 stands for 64 tokens. Change it together with capacity.
    uint32_t order;  // capacity == 1 << order once allocated
    uint32_t count;
    // Functions such as ureg_put_src_operand return nothing, so a failure while adding tokens is
    // kept here instead of reaching the caller directly.
    bool failed;
};

struct ureg_input_entry {
    uint32_t semantic_name, semantic_index, interpolate, location, first, last, array_id;
};
struct ureg_output_entry {
    uint32_t semantic_name, semantic_index, usage_mask, first, last, array_id;
};
struct ureg_system_value_entry {
    uint32_t index, semantic_name, semantic_index;
};
struct ureg_immediate_entry {
    // Raw 32-bit patterns whatever the type. The first nr are in use: an entry with nr at 2 can
    // still take two more channels of its type.
    uint32_t value[4];
    uint32_t nr;
    uint32_t type;
};
// One value of the immediates' index: the first entry holding it, plus one (0: an empty slot).
struct ureg_immediate_slot {
    uint32_t value;
    // Equal bits of different types are different immediates: float 1.0 and the unsigned
    // 1065353216 share a pattern but must not share a slot.
    uint32_t type;
    // Entry 0 is stored as 1 and entry 4095 as 4096, which lets a zero-filled table start out
    // empty.
    uint32_t entry_plus_one;
};
// The index's slots: twice as many as the immediates have channels, so that a probe is short.
constexpr uint32_t UREG_IMMEDIATE_SLOTS = 8 * UREG_MAX_IMMEDIATES;
struct ureg_sampler_view_entry {
    uint32_t index, target, return_type[4];
};
struct ureg_const_range {
    uint32_t first, last;
};

// The immediates' index alone takes 32768 slots of 12 bytes, 384 KiB, so a builder belongs on the
// heap; get one from ureg_builder_new and release it with ureg_builder_free.
struct ureg_builder {
    uint32_t processor;
    bool ranged_io;

    ureg_input_entry inputs[UREG_MAX_INPUTS];
    uint32_t input_count;
    uint32_t next_input;
    uint32_t vs_inputs;

    ureg_system_value_entry system_values[UREG_MAX_SYSTEM_VALUES];
    uint32_t system_value_count;

    ureg_output_entry outputs[UREG_MAX_OUTPUTS];
    uint32_t output_count;
    uint32_t next_output;

    // At most 4096 entries of four channels, 16384 values, reach the index of 32768 slots. It
    // stays at least half empty, so a probe for an absent value meets an empty slot and ends.
    ureg_immediate_entry immediates[UREG_MAX_IMMEDIATES];
    uint32_t immediate_count;
    // A scalar's search without a walk of every entry: the first entry holding each value (an
    // open-addressed table), and per type the entry from which on one may have a free channel
    // (an entry's channels only fill up, and entries are only added at the end).
    ureg_immediate_slot immediate_index[UREG_IMMEDIATE_SLOTS];
    uint32_t immediate_room_from[ZIRC_IMM_TYPE_COUNT];

    ureg_src_ref samplers[UREG_MAX_SAMPLERS];
    uint32_t sampler_count;

    ureg_sampler_view_entry sampler_views[UREG_MAX_SAMPLER_VIEWS];
    uint32_t sampler_view_count;

    ureg_const_range const_ranges[UREG_MAX_CONST_RANGES];
    uint32_t const_range_count;
    // One row of ranges per constant buffer, with its own length in const_2d_range_count; the
    // buffer number must be below UREG_MAX_CONST_BUFFERS.
    ureg_const_range const_2d_ranges[UREG_MAX_CONST_BUFFERS][UREG_MAX_CONST_RANGES];
    uint32_t const_2d_range_count[UREG_MAX_CONST_BUFFERS];

    uint32_t temp_count;
    bit_pool *free_temps;
    bit_pool *local_temps;
    bit_pool *decl_temps;
    uint32_t temp_arrays[UREG_MAX_TEMP_ARRAYS];
    uint32_t temp_array_count;

    uint32_t address_count;
    uint32_t predicate_count;
    // One slot per property, so there is room for a single value of each, and the property number
    // must be below ZIRC_PROPERTY_COUNT.
    int32_t properties[ZIRC_PROPERTY_COUNT];
    // Counts instructions, whereas insns.count counts tokens; an instruction with operands takes
    // several tokens but adds one here.
    uint32_t instruction_count;

    // Kept apart from insns so that a temporary or immediate first requested midway through the
    // program does not land between two instructions.
    ureg_token_buffer decls;
    ureg_token_buffer insns;
};

ureg_builder *ureg_builder_new(uint32_t processor, pipe_driver *driver);
ureg_builder *ureg_builder_new_plain(uint32_t processor);
void ureg_builder_free(ureg_builder *b);
uint32_t ureg_output_count(const ureg_builder *b);
uint32_t ureg_stage_of_processor(uint32_t processor);

// The result is borrowed: ureg_make_shader passes it on without freeing it, and it must not be
// used after the builder is freed.
const zirc_token *ureg_finalize(ureg_builder *b);
zirc_token *ureg_take_tokens(ureg_builder *b);
void ureg_free_tokens(zirc_token *tokens);
void *ureg_make_shader(ureg_builder *b, pipe_context *pipe, const pipe_stream_output_info *so);
void *ureg_make_shader_and_free(ureg_builder *b, pipe_context *pipe,
                                const pipe_stream_output_info *so);

// Handles.
ureg_src_ref ureg_src_ref_make(uint32_t file, int32_t index, uint32_t array_id = 0);
ureg_dst_ref ureg_dst_ref_make(uint32_t file, int32_t index, uint32_t array_id = 0);
// This and the other modifiers take the handle by value and return a changed copy, so a call whose
// result is dropped has no effect.
ureg_src_ref ureg_src_swizzled(ureg_src_ref src, uint32_t x, uint32_t y, uint32_t z, uint32_t w);
ureg_src_ref ureg_src_scalar(ureg_src_ref src, uint32_t channel);
ureg_dst_ref ureg_dst_masked(ureg_dst_ref dst, uint32_t mask);
ureg_src_ref ureg_src_of_dst(ureg_dst_ref dst);
bool ureg_dst_mask_empty(ureg_dst_ref dst);
ureg_src_ref ureg_src_negated(ureg_src_ref src);
ureg_src_ref ureg_src_absolute(ureg_src_ref src);
ureg_dst_ref ureg_dst_saturated(ureg_dst_ref dst);
ureg_src_ref ureg_src_indirect(ureg_src_ref src, ureg_src_ref addr);
ureg_dst_ref ureg_dst_indirect(ureg_dst_ref dst, ureg_src_ref addr);
ureg_src_ref ureg_src_dimension(ureg_src_ref src, int32_t index);

// Declarations.
ureg_src_ref ureg_declare_fs_input(ureg_builder *b, uint32_t name, uint32_t index,
                                   uint32_t interpolate, uint32_t location, uint32_t array_id,
                                   uint32_t array_size);
ureg_src_ref ureg_declare_fs_input_simple(ureg_builder *b, uint32_t name, uint32_t index,
                                          uint32_t interpolate);
ureg_src_ref ureg_declare_input(ureg_builder *b, uint32_t name, uint32_t index, uint32_t array_id,
                                uint32_t array_size);
ureg_src_ref ureg_declare_vs_input(ureg_builder *b, uint32_t index);
// Takes index before name, the reverse of the input and output declarations. Both are uint32_t, so
// swapped arguments still compile.
ureg_src_ref ureg_declare_system_value(ureg_builder *b, uint32_t index, uint32_t name);
ureg_dst_ref ureg_declare_output(ureg_builder *b, uint32_t name, uint32_t index, uint32_t array_id,
                                 uint32_t array_size);
ureg_dst_ref ureg_declare_output_single(ureg_builder *b, uint32_t name, uint32_t index);
ureg_dst_ref ureg_declare_output_array(ureg_builder *b, uint32_t name, uint32_t index,
                                       uint32_t array_id, uint32_t array_size);
ureg_src_ref ureg_declare_constant(ureg_builder *b, uint32_t index);
// Returns no handle; a source operand gets its buffer number through ureg_src_dimension.
void ureg_declare_constant_2d(ureg_builder *b, uint32_t last, uint32_t buffer);
ureg_dst_ref ureg_declare_temp(ureg_builder *b, bool local);
ureg_dst_ref ureg_declare_temporary(ureg_builder *b);
ureg_dst_ref ureg_declare_local_temporary(ureg_builder *b);
ureg_dst_ref ureg_declare_temp_array(ureg_builder *b, uint32_t size);
// The caller's copy of the handle still names the register afterwards. Stop using it, since a
// later declaration may be given the same index.
void ureg_release_temp(ureg_builder *b, ureg_dst_ref tmp);
ureg_src_ref ureg_declare_sampler(ureg_builder *b, uint32_t index);
ureg_src_ref ureg_declare_sampler_view(ureg_builder *b, uint32_t index, uint32_t target,
                                       uint32_t rx, uint32_t ry, uint32_t rz, uint32_t rw);
ureg_dst_ref ureg_declare_address(ureg_builder *b);
ureg_dst_ref ureg_declare_predicate(ureg_builder *b);
// Immediates can share an entry, so a value need not start at the first channel: a scalar added to
// an entry with nr at 2 lies in value[2], and the returned swizzle has to select it.
ureg_src_ref ureg_declare_immediate_typed(ureg_builder *b, const uint32_t *values, uint32_t count,
                                          uint32_t type);
ureg_src_ref ureg_declare_immediate_f32(ureg_builder *b, const float *values, uint32_t count);
ureg_src_ref ureg_declare_immediate_u32(ureg_builder *b, const uint32_t *values, uint32_t count);
ureg_src_ref ureg_declare_immediate_i32(ureg_builder *b, const int32_t *values, uint32_t count);
// A double fills two 32-bit channels, so one entry holds at most two.
ureg_src_ref ureg_declare_immediate_f64(ureg_builder *b, const double *values, uint32_t count);
ureg_src_ref ureg_declare_immediate_block(ureg_builder *b, const uint32_t *values, uint32_t count);
ureg_src_ref ureg_imm1f(ureg_builder *b, float v);
ureg_src_ref ureg_imm4f(ureg_builder *b, float x, float y, float z, float w);
ureg_src_ref ureg_imm1u(ureg_builder *b, uint32_t v);
ureg_src_ref ureg_imm2u(ureg_builder *b, uint32_t x, uint32_t y);
void ureg_set_property(ureg_builder *b, uint32_t property, int32_t value);

// Instructions.
void ureg_add_instruction(ureg_builder *b, uint32_t opcode, const ureg_dst_ref *dst,
                          uint32_t nr_dst, const ureg_src_ref *src, uint32_t nr_src);
void ureg_add_tex_instruction(ureg_builder *b, uint32_t opcode, const ureg_dst_ref *dst,
                              uint32_t nr_dst, uint32_t target, const zirc_token *offsets,
                              uint32_t nr_offsets, const ureg_src_ref *src, uint32_t nr_src);
// For branches whose target is not known yet: keep the position written to label_position, emit up
// to the target, then pass it with the target's instruction number to ureg_patch_label.
void ureg_add_label_instruction(ureg_builder *b, uint32_t opcode, const ureg_src_ref *src,
                                uint32_t nr_src, uint32_t *label_position);
// Returns a token position, not a pointer, because a growing buffer may move its words. The
// operand calls that follow must match nr_dst and nr_src.
uint32_t ureg_put_insn_header(ureg_builder *b, uint32_t opcode, bool saturate, bool predicate,
                              bool pred_negate, uint32_t px, uint32_t py, uint32_t pz, uint32_t pw,
                              uint32_t nr_dst, uint32_t nr_src);
void ureg_put_dst_operand(ureg_builder *b, ureg_dst_ref dst);
void ureg_put_src_operand(ureg_builder *b, ureg_src_ref src);
void ureg_put_label(ureg_builder *b, uint32_t insn_position, uint32_t *label_position);
void ureg_put_texture(ureg_builder *b, uint32_t insn_position, uint32_t target,
                      uint32_t nr_offsets);
void ureg_put_texel_offset(ureg_builder *b, zirc_token offset);
// Call it after the instruction's last operand: operands with indirect or dimension parts need
// extra tokens, so the size is not known when the header is written.
void ureg_fix_insn_size(ureg_builder *b, uint32_t insn_position);
void ureg_put_end(ureg_builder *b);
uint32_t ureg_instruction_number(const ureg_builder *b);
// The two numbers use different units: label_position counts tokens, instruction_number counts
// instructions.
void ureg_patch_label(ureg_builder *b, uint32_t label_position, uint32_t instruction_number);

// One-instruction shorthands.
void ureg_MOV(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a);
void ureg_MUL(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a, ureg_src_ref c);
void ureg_ADD(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a, ureg_src_ref c);
void ureg_LRP(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a, ureg_src_ref c, ureg_src_ref e);
void ureg_FRC(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a);
void ureg_TEX(ureg_builder *b, ureg_dst_ref d, uint32_t target, ureg_src_ref coord,
              ureg_src_ref sampler);
void ureg_TXF(ureg_builder *b, ureg_dst_ref d, uint32_t target, ureg_src_ref coord,
              ureg_src_ref sampler);
void ureg_I2F(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a);
void ureg_F2I(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a);
void ureg_F2U(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a);
void ureg_U2F(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a);
void ureg_UADD(ureg_builder *b, ureg_dst_ref d, ureg_src_ref a, ureg_src_ref c);
