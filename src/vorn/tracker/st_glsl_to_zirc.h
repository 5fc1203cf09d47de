// The GLSL-to-ZIRC intermediate form: registers, instructions, the visitor that turns one
// linked stage's IR into an instruction list, its clean-up passes and token emission.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "glsl/ir.h"
#include "glsl/ir_visitor.h"
#include "vorn/program/prog_instruction.h"

struct gl_context_record;
struct gl_stage_program;
struct gl_shader;
struct gl_compiler_options;
struct pipe_driver;
struct ureg_builder;

// Register files only the intermediate form uses, in the numbering of gl_program_reg_file.
// ARRAY indices are (array number << 16) | (0x8000 + element offset).
constexpr int32_t ST_ZIRC_FILE_ARRAY = 1;
constexpr int32_t ST_ZIRC_FILE_IMMEDIATE = 12;
constexpr uint32_t ST_ZIRC_ARRAY_BIAS = 0x8000;

constexpr uint32_t ST_ZIRC_MAX_IO_ARRAYS = 80;
constexpr uint32_t ST_ZIRC_MAX_SAMPLERS = 18;

// What translation reads of the program being linked: its info log and link status, its
// sampler uniforms and each stage's uniform blocks. The link driver fills it from the
// program object.
struct st_glsl_link_view {
    void *program;
    // Appends text, unchanged, to the program's info log.
    void (*append_log)(void *program, const char *text);
    void (*set_unlinked)(void *program);
    // The uniform-storage index + 1 of a uniform name; 0 when absent.
    uint32_t (*find_uniform)(void *program, const char *name);
    // Whether uniform-storage record index is active in the stage; *unit its sampler unit there.
    bool (*sampler_unit)(void *program, uint32_t index, uint32_t stage, uint8_t *unit);
    // Copies the stage program's sampler-to-unit map and texture-target masks (may be null).
    void (*update_sampler_units)(void *program, gl_stage_program *stage_program);
    // Uniform blocks of each stage, in block order: their buffer sizes in bytes.
    uint32_t block_count[6];
    const uint32_t *block_sizes[6];
};

struct st_zirc_src {
    int32_t file = PROGRAM_UNDEFINED;
    int32_t index = 0;
    int32_t index_2d = 0;
    uint32_t swizzle = 0;
    int32_t negate = 0;  // 4-bit mask; the whole operand toggles by complementing the word
    int32_t type = GLSL_KIND_ERROR;
    st_zirc_src *rel_addr = nullptr;
    st_zirc_src *rel_addr_2d = nullptr;
    bool has_index_2d = false;
    bool double_high = false;
    uint32_t array_id = 0;
};

struct st_zirc_dst {
    int32_t file = PROGRAM_UNDEFINED;
    int32_t index = 0;
    int32_t index_2d = 0;
    int32_t write_mask = 0;
    int32_t type = GLSL_KIND_ERROR;
    st_zirc_src *rel_addr = nullptr;
    st_zirc_src *rel_addr_2d = nullptr;
    bool has_index_2d = false;
    uint32_t array_id = 0;
};

struct st_zirc_subroutine;

// What a texture instruction names beyond its operands. Few instructions sample, so this
// lives out of line: every other record stays small, and the passes that walk all records
// move that much less memory.
struct st_zirc_tex_operands {
    st_zirc_src sampler;
    int32_t sampler_array_length = 0;
    int32_t texture_target = 0;
    int32_t texture_base_kind = GLSL_KIND_FLOAT;
    bool shadow_compare = false;
    st_zirc_src texel_offsets[4];
    uint32_t texel_offset_count = 0;
};

struct st_zirc_insn : exec_node {
    uint32_t opcode = 0;
    st_zirc_dst dst[2];
    st_zirc_src src[4];
    ir_instruction *ir = nullptr;
    bool saturate = false;
    int32_t dead_channels = 0;
    // Set on the texture instructions, each its own record (st_zirc_give_tex_operands).
    st_zirc_tex_operands *tex = nullptr;
    st_zirc_subroutine *subroutine = nullptr;
};

struct st_zirc_storage : exec_node {
    int32_t file = 0;
    int32_t index = 0;
    ir_variable *var = nullptr;
    uint32_t array_id = 0;
};

struct st_zirc_immediate : exec_node {
    uint32_t values[4] = {0, 0, 0, 0};
    int32_t word_count = 0;
    uint32_t data_type = 0;
};

struct st_zirc_array_decl {
    uint32_t first_slot;
    uint32_t array_id;
    uint32_t slot_count;
};

struct st_zirc_subroutine : exec_node {
    ir_function_signature *signature = nullptr;
    int32_t id = 0;
    st_zirc_insn *first_insn = nullptr;
    st_zirc_src return_reg;
};

class glsl_to_zirc_visitor : public ir_visitor {
public:
    st_zirc_subroutine *current_subroutine = nullptr;
    gl_context_record *ctx = nullptr;
    gl_stage_program *stage_program = nullptr;
    st_glsl_link_view *glsl_program = nullptr;
    gl_shader *linked_shader = nullptr;
    const gl_compiler_options *compiler_options = nullptr;
    int32_t next_temp_index = 1;
    uint32_t *temp_array_sizes = nullptr;
    uint32_t temp_array_capacity = 0;
    uint32_t temp_array_count = 0;
    st_zirc_array_decl input_array_decls[ST_ZIRC_MAX_IO_ARRAYS] = {};
    uint32_t input_array_count = 0;
    st_zirc_array_decl output_array_decls[ST_ZIRC_MAX_IO_ARRAYS] = {};
    uint32_t output_array_count = 0;
    int32_t address_reg_count = 0;
    int32_t sampler_mask = 0;
    int32_t sampler_base_kinds[ST_ZIRC_MAX_SAMPLERS] = {};
    int32_t sampler_zirc_targets[ST_ZIRC_MAX_SAMPLERS] = {};
    bool has_indirect_constants = false;
    int32_t wpos_transform_param = -1;
    int32_t glsl_version = 0;
    bool has_native_integers = false;
    bool has_sqrt = false;
    bool has_fma = false;
    st_zirc_src last_result;
    exec_node_list storage_list;
    // The first entry of storage_list for each variable, which st_zirc_find_storage answers.
    std::unordered_map<const ir_variable *, st_zirc_storage *> storage_of;
    exec_node_list immediate_list;
    uint32_t immediate_count = 0;
    // The immediates in list order, and their positions by the hash of one entry's type and
    // words: st_zirc_add_immediate finds an equal entry without walking the list.
    std::vector<const st_zirc_immediate *> immediates;
    std::unordered_multimap<uint64_t, int32_t> immediate_positions;
    exec_node_list subroutine_list;
    int32_t next_subroutine_id = 1;
    exec_node_list insn_list;
    void *pool = nullptr;
    // The instructions are carved from slabs of the pool, so a long program costs a block per
    // slab rather than one per instruction; an unlinked instruction stays until the pool goes.
    st_zirc_insn *slab_next = nullptr;
    uint32_t slab_left = 0;
    uint32_t slab_size = 0;
    // Nesting of array constants being translated: their elements become CONST parameters.
    int32_t array_constant_depth = 0;
    // Set by every translation fault (a table overflow, an operand without a value, an opcode
    // without a variant); each also fails the link with its message.
    bool failed = false;

    glsl_to_zirc_visitor();
    ~glsl_to_zirc_visitor() override;
    glsl_to_zirc_visitor(const glsl_to_zirc_visitor &) = delete;
    glsl_to_zirc_visitor &operator=(const glsl_to_zirc_visitor &) = delete;

    void visit_barrier(ir_barrier *) override;
    void visit_end_primitive(ir_end_primitive *) override;
    void visit_emit_vertex(ir_emit_vertex *) override;
    void visit_loop_jump(ir_loop_jump *) override;
    void visit_loop(ir_loop *) override;
    void visit_if(ir_if *) override;
    void visit_discard(ir_discard *) override;
    void visit_return(ir_return *) override;
    void visit_call(ir_call *) override;
    void visit_constant(ir_constant *) override;
    void visit_assignment(ir_assignment *) override;
    void visit_dereference_record(ir_dereference_record *) override;
    void visit_dereference_array(ir_dereference_array *) override;
    void visit_dereference_variable(ir_dereference_variable *) override;
    void visit_swizzle(ir_swizzle *) override;
    void visit_texture(ir_texture *) override;
    void visit_expression(ir_expression *) override;
    void visit_function(ir_function *) override;
    void visit_function_signature(ir_function_signature *) override;
    void visit_variable(ir_variable *) override;
};

// Operands.
constexpr uint32_t ST_ZIRC_SWIZZLE_XYZW = 0x688;
st_zirc_src st_zirc_undef_src();
st_zirc_dst st_zirc_undef_dst();
st_zirc_dst st_zirc_dst_from_src(const st_zirc_src &s);
st_zirc_src st_zirc_src_from_dst(const st_zirc_dst &d);
// The swizzle that repeats the last of n components (n 1-4).
uint32_t st_zirc_size_swizzle(unsigned n);
// A source of (file, index) typed by t: size swizzle for numeric values, else identity.
st_zirc_src st_zirc_src_for_type(int32_t file, int32_t index, const glsl_type_desc *t);
inline uint32_t st_zirc_selector(uint32_t swizzle, unsigned c) { return (swizzle >> (3 * c)) & 7; }

// Appending instructions.
st_zirc_insn *st_zirc_emit(glsl_to_zirc_visitor *v, ir_instruction *ir, uint32_t opcode, st_zirc_dst dst,
                           st_zirc_dst dst2, st_zirc_src src0, st_zirc_src src1, st_zirc_src src2,
                           st_zirc_src src3);
st_zirc_insn *st_zirc_emit1(glsl_to_zirc_visitor *v, ir_instruction *ir, uint32_t opcode, st_zirc_dst dst,
                            st_zirc_src src0 = st_zirc_undef_src(), st_zirc_src src1 = st_zirc_undef_src(),
                            st_zirc_src src2 = st_zirc_undef_src(), st_zirc_src src3 = st_zirc_undef_src());
// The typed variant of an opcode; ZIRC_OPCODE_COUNT when the kind has none.
uint32_t st_zirc_pick_opcode(const glsl_to_zirc_visitor *v, uint32_t opcode, const st_zirc_src &src0,
                             const st_zirc_src &src1);
void st_zirc_emit_dot(glsl_to_zirc_visitor *v, ir_instruction *ir, st_zirc_dst dst, st_zirc_src a,
                      st_zirc_src b, unsigned n);
void st_zirc_emit_per_channel(glsl_to_zirc_visitor *v, ir_instruction *ir, uint32_t opcode, st_zirc_dst dst,
                              st_zirc_src src0, st_zirc_src src1);
void st_zirc_emit_per_channel(glsl_to_zirc_visitor *v, ir_instruction *ir, uint32_t opcode, st_zirc_dst dst,
                              st_zirc_src src0);
void st_zirc_emit_arl(glsl_to_zirc_visitor *v, ir_instruction *ir, st_zirc_dst address_dst,
                      const st_zirc_src &value);
const st_zirc_dst &st_zirc_address_reg(int index);  // 0 first index, 1 second dimension, 2 sampler

// Immediates, temporaries, storage.
int32_t st_zirc_add_immediate(glsl_to_zirc_visitor *v, int32_t file, const uint32_t *values, unsigned count,
                              uint32_t data_type, uint32_t *swizzle);
st_zirc_src st_zirc_float_src(glsl_to_zirc_visitor *v, float f);
st_zirc_src st_zirc_double_src(glsl_to_zirc_visitor *v, double d);
st_zirc_src st_zirc_int_src(glsl_to_zirc_visitor *v, int32_t i);
st_zirc_src st_zirc_typed_src(glsl_to_zirc_visitor *v, int32_t kind, int32_t i);
int st_zirc_type_slots(const glsl_type_desc *t);
st_zirc_src st_zirc_new_temp(glsl_to_zirc_visitor *v, const glsl_type_desc *t);
st_zirc_storage *st_zirc_find_storage(glsl_to_zirc_visitor *v, const ir_variable *var);
// Appends the entry to the visitor's storage list, where st_zirc_find_storage finds it.
void st_zirc_keep_storage(glsl_to_zirc_visitor *v, st_zirc_storage *s);
st_zirc_src *st_zirc_copy_src(glsl_to_zirc_visitor *v, const st_zirc_src &s);
// Gives the texture instruction a record of its own for what it names beyond its operands
// (a copy of `from` when given, else a default one). Without memory the link fails and this
// returns nullptr.
st_zirc_tex_operands *st_zirc_give_tex_operands(glsl_to_zirc_visitor *v, st_zirc_insn *insn,
                                                const st_zirc_tex_operands *from = nullptr);
// Appends the formatted message, unchanged, to the info log and fails the link; translation
// goes on.
void st_zirc_fail_link(glsl_to_zirc_visitor *v, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
unsigned st_zirc_src_count(const st_zirc_insn *insn);
unsigned st_zirc_dst_count(const st_zirc_insn *insn);
bool st_zirc_try_emit_mad(glsl_to_zirc_visitor *v, ir_expression *expr, int mul_operand);
bool st_zirc_try_emit_and_not(glsl_to_zirc_visitor *v, ir_expression *expr, int not_operand);
// A select of 1.0 and 0.0 by a float compare as the compare storing 1.0 or 0.0; false for any
// other expression.
bool st_zirc_try_emit_set(glsl_to_zirc_visitor *v, ir_expression *expr);

// Storage and moves.
bool st_zirc_is_inout_array(int stage, const ir_variable *var, bool *is_2d);
st_zirc_dst st_zirc_assignment_lhs(glsl_to_zirc_visitor *v, ir_dereference *lhs);
bool st_zirc_process_move_condition(glsl_to_zirc_visitor *v, ir_rvalue *cond);
void st_zirc_emit_block_move(glsl_to_zirc_visitor *v, ir_instruction *ir, const glsl_type_desc *type,
                             st_zirc_dst *l, st_zirc_src *r, const st_zirc_src *cond, bool swap);

// Calls and samplers.
st_zirc_subroutine *st_zirc_find_subroutine(glsl_to_zirc_visitor *v, ir_function_signature *sig);
// The texture-target index of a sampler type.
int32_t st_zirc_texture_target_of(const glsl_type_desc *sampler);
// The ZIRC texture target of a texture-target index, shadow or not.
uint32_t st_zirc_zirc_texture_target(int32_t target, bool shadow);
// The texture unit a sampler dereference names, plus its constant outermost index; 0 after
// an error in the program's info log.
int _vorn_sampler_unit_for_deref(ir_dereference *sampler, st_glsl_link_view *program,
                                 const gl_stage_program *stage_program);
// The stage number (0-5) of a stage program's target, or -1.
int st_zirc_stage_of_target(uint32_t target);

// Clean-up passes and the resource pass.
void st_zirc_fold_cmp_to_mov(glsl_to_zirc_visitor *v);
void st_zirc_propagate_copies(glsl_to_zirc_visitor *v);
// Drops the stores (narrows the write masks) into temporary channels that are stored again before
// any read, and those into channels no instruction reads at all, loops and calls included; the
// count of instructions dropped whole (each may leave what it read unread: run it until 0).
int st_zirc_remove_dead_writes(glsl_to_zirc_visitor *v);
// Drops the channels of lane-wise results into temporaries that no later instruction reads on
// any path through the program's conditions and loops (st_glsl_to_zirc_live.cpp); nothing in a
// program with calls, switches or temporaries addressed by a register. The count of
// instructions changed.
int st_zirc_remove_dead_channels(glsl_to_zirc_visitor *v);
// In each run of straight-line code: drops a load of an address register that repeats the
// register's last load, nothing having written what it reads in between; and makes reads of a
// constant-array element at a run-time index that the run has already loaded whole into a
// temporary read that temporary.
void st_zirc_reuse_indirect_loads(glsl_to_zirc_visitor *v);
void st_zirc_merge_two_dst(glsl_to_zirc_visitor *v);
// Operations whose result in a lane is a function of their sources in that lane alone, with no
// effect besides their one destination and no fault on any value: computed early, for lanes
// that left a loop, or not at all when nothing reads them, they change nothing else.
bool st_zirc_lanewise_opcode(uint32_t opcode);
// Makes each lane-wise operation that repeats one made before it on every path, no source or
// result stored into since, copy that one's result, then propagates the copies; rounds until
// none is found (st_glsl_to_zirc_values.cpp).
void st_zirc_reuse_repeated_values(glsl_to_zirc_visitor *v, int stage);
// Drops the copies of a temporary's channels into themselves that merging temporaries leaves.
void st_zirc_remove_self_copies(glsl_to_zirc_visitor *v);
// Moves the lane-wise operations whose sources a loop's iterations leave unchanged in front of
// the loop (st_glsl_to_zirc_hoist.cpp).
void st_zirc_hoist_loop_invariants(glsl_to_zirc_visitor *v);
void st_zirc_merge_temps(glsl_to_zirc_visitor *v);
void st_zirc_renumber_temps(glsl_to_zirc_visitor *v);
void st_zirc_rename_temp(glsl_to_zirc_visitor *v, int old_index, int new_index);
int st_zirc_first_temp_read(glsl_to_zirc_visitor *v, int index);
int st_zirc_first_temp_write(glsl_to_zirc_visitor *v, int index);
int st_zirc_last_temp_read(glsl_to_zirc_visitor *v, int index);
void st_zirc_record_samplers(glsl_to_zirc_visitor *v, gl_stage_program *program);

// Visits a stage's top-level IR (only "main" produces code), then the called functions as
// subroutines, runs the clean-up passes in their fixed order and appends END. False when the
// translation failed the link.
bool st_glsl_translate_ir(glsl_to_zirc_visitor *v, exec_node_list *ir, int stage);

// Fragment variants of a translated GLSL fragment shader for glDrawPixels (the drawn colour
// from unit 0, optionally scaled and biased and mapped through the pixel maps of unit 1, in
// place of the primary colour) and glBitmap (fragments of clear bits of the bitmap at `unit`
// killed). P is a new fragment program of the tracker; the variant's visitor and parameters
// go into it, and the variant keeps nothing of the shader visitor. False when memory runs out.
bool st_glsl_drawpix_variant(gl_stage_program *P, const glsl_to_zirc_visitor *shader, bool scale_and_bias,
                             bool pixel_maps);
bool st_glsl_bitmap_variant(gl_stage_program *P, const glsl_to_zirc_visitor *shader, uint32_t unit,
                            uint32_t bitmap_format);

// The immediates the builder makes of a translated stage: its constants and the emission's
// own, packed by the builder's rules; UREG_MAX_IMMEDIATES + 1 when they do not fit, 0 when
// memory runs out.
uint32_t st_zirc_builder_immediates(const glsl_to_zirc_visitor *v, const gl_stage_program *program);

constexpr int ST_TRANSLATE_BAD_OUTPUT = -2;

// Emits the declarations and instructions of a translated stage into the builder. 0 on
// success, -2 for a fragment output a fragment stage cannot write, -3 when memory runs out or
// a register lies beyond the translator's tables. The driver answers the window-position
// capabilities (null: upper-left origin, half-integer centres).
int st_translate_program(gl_context_record *ctx, uint32_t processor, ureg_builder *ureg,
                         const glsl_to_zirc_visitor *v, const gl_stage_program *program, uint32_t num_inputs,
                         const uint32_t *input_map, const uint32_t *input_slots,
                         const uint8_t *input_semantic_names, const uint8_t *input_semantic_indices,
                         const uint32_t *interp_modes, const uint32_t *interp_locations, uint32_t num_outputs,
                         const uint32_t *output_map, const uint32_t *output_slots,
                         const uint8_t *output_semantic_names, const uint8_t *output_semantic_indices,
                         bool pass_edge_flags, bool clamp_colors, pipe_driver *driver = nullptr);
