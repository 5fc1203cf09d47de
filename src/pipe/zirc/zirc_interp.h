// zirc_interp: the four-lane ZIRC interpreter machine, its sampler interface and its entry points.
#pragma once

#include <cstdint>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "os/os_vector_calls.h"
#include "pipe/zirc/zirc_parse.h"

// One channel of a register: four lanes of 32 bits, one 128-bit unit.
union alignas(16) zirc_channel {
    float f[4];
    uint32_t u[4];
    int32_t i[4];
};

struct alignas(16) zirc_reg {
    zirc_channel c[4];
};

constexpr uint32_t ZIRC_INTERP_PROGRAM_TEMPS = 4096;
// Reserved temporaries after the program's: constants, run state, address and predicate.
constexpr uint32_t ZIRC_INTERP_TEMP_CONST = 4096;
constexpr uint32_t ZIRC_INTERP_TEMP_CONSTF = 4097;
constexpr uint32_t ZIRC_INTERP_TEMP_STATE = 4098;  // x kill_mask, y output_base, z primitive_index
constexpr uint32_t ZIRC_INTERP_TEMP_HALF = 4099;   // y lane_valid
constexpr uint32_t ZIRC_INTERP_TEMP_ADDRESS = 4104;
constexpr uint32_t ZIRC_INTERP_TEMP_PREDICATE = 4105;
// Two more registers past the predicate so that every address register the builder can
// declare (ADDR[0..2]) and ADDR[3] stay inside the array.
constexpr uint32_t ZIRC_INTERP_TEMP_COUNT = 4108;

constexpr uint32_t ZIRC_INTERP_INPUTS = 80;
constexpr uint32_t ZIRC_INTERP_GS_INPUTS = 480;
constexpr uint32_t ZIRC_INTERP_OUTPUTS = 80;
constexpr uint32_t ZIRC_INTERP_GS_OUTPUTS = 12288;
constexpr uint32_t ZIRC_INTERP_SYSTEM_VALUES = 8;
constexpr uint32_t ZIRC_INTERP_CONST_BUFFERS = 32;
constexpr uint32_t ZIRC_INTERP_SAMPLER_VIEWS = 32;
constexpr uint32_t ZIRC_INTERP_STACK = 32;
constexpr uint32_t ZIRC_INTERP_BREAK_STACK = 64;
constexpr uint32_t ZIRC_INTERP_PRIMITIVE_COUNTS = 1024;
// Constant registers a program names directly that are copied, replicated, by the first run
// after a bind or after the constants are set, so that instructions read them in place;
// further ones are read where they are.
constexpr uint32_t ZIRC_INTERP_CONST_STAGE = 256;

struct zirc_plane_coef {
    float a0[4];
    float dadx[4];
    float dady[4];
};

// The four lanes of every channel of a plane over the quad whose first pixel is (x0, y0), by
// the linear rule: v = (a0 + dadx * x0) + dady * y0, then v + dadx, v + dady, (v + dadx) +
// dady, each operation rounded to single precision as written. The _ps forms leave channel c
// in out[c], for callers that keep the lanes in registers.
inline void zirc_plane_lanes_ps(__m128 a0, __m128 dx, __m128 dy, float x0, float y0, __m128 out[4]) {
    __m128 l0 = _mm_add_ps(_mm_add_ps(a0, _mm_mul_ps(dx, _mm_set1_ps(x0))), _mm_mul_ps(dy, _mm_set1_ps(y0)));
    __m128 l1 = _mm_add_ps(l0, dx), l2 = _mm_add_ps(l0, dy);
    __m128 l3 = _mm_add_ps(l1, dy);
    _MM_TRANSPOSE4_PS(l0, l1, l2, l3);  // lane-major to channel-major
    out[0] = l0, out[1] = l1, out[2] = l2, out[3] = l3;
}
inline void zirc_plane_lanes_ps(const zirc_plane_coef &k, float x0, float y0, __m128 out[4]) {
    zirc_plane_lanes_ps(_mm_loadu_ps(k.a0), _mm_loadu_ps(k.dadx), _mm_loadu_ps(k.dady), x0, y0, out);
}
inline void zirc_plane_lanes(const zirc_plane_coef &k, float x0, float y0, zirc_reg *out) {
    __m128 l[4];
    zirc_plane_lanes_ps(k, x0, y0, l);
    for (int c = 0; c < 4; ++c) _mm_store_ps(out->c[c].f, l[c]);
}

// True unless w is exactly 1.0 in every lane: where it is, the perspective division returns
// its dividend bit for bit (every interpolated value is the result of an addition, so never a
// signalling NaN) and is left out.
inline bool zirc_perspective_divides_ps(__m128 w) {
    const __m128i ones = _mm_set1_epi32(0x3F800000);
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(w), ones)) != 0xFFFF;
}
inline bool zirc_perspective_divides(const zirc_channel &w) { return zirc_perspective_divides_ps(_mm_load_ps(w.f)); }

// The four lanes of every channel of a fragment input over the quad at (x0, y0) by an
// interpolation mode resolved to CONSTANT, LINEAR or PERSPECTIVE (COLOR already chosen):
// constant a0, the linear rule, or the linear values divided by the pixels' w when divide.
inline void zirc_interpolate_lanes_ps(const zirc_plane_coef &k, uint32_t mode, float x0, float y0, __m128 w,
                                      bool divide, __m128 out[4]) {
    if (mode == ZIRC_INTERPOLATE_CONSTANT) {
        const __m128 a0 = _mm_loadu_ps(k.a0);
        out[0] = _mm_shuffle_ps(a0, a0, _MM_SHUFFLE(0, 0, 0, 0));
        out[1] = _mm_shuffle_ps(a0, a0, _MM_SHUFFLE(1, 1, 1, 1));
        out[2] = _mm_shuffle_ps(a0, a0, _MM_SHUFFLE(2, 2, 2, 2));
        out[3] = _mm_shuffle_ps(a0, a0, _MM_SHUFFLE(3, 3, 3, 3));
        return;
    }
    zirc_plane_lanes_ps(k, x0, y0, out);
    if (mode == ZIRC_INTERPOLATE_PERSPECTIVE && divide) {  // written out: the four stay in registers
        out[0] = _mm_div_ps(out[0], w);
        out[1] = _mm_div_ps(out[1], w);
        out[2] = _mm_div_ps(out[2], w);
        out[3] = _mm_div_ps(out[3], w);
    }
}
inline void zirc_interpolate_lanes(const zirc_plane_coef &k, uint32_t mode, float x0, float y0,
                                   const zirc_channel &w, bool divide, zirc_reg *out) {
    __m128 l[4];
    zirc_interpolate_lanes_ps(k, mode, x0, y0, _mm_load_ps(w.f), divide, l);
    for (int c = 0; c < 4; ++c) _mm_store_ps(out->c[c].f, l[c]);
}

struct zirc_switch_state {
    uint32_t mask;
    uint32_t selector[4];
    uint32_t default_mask;
};

struct zirc_call_record {
    int32_t cond_depth;
    int32_t loop_depth;
    int32_t cont_depth;
    int32_t switch_depth;
    int32_t break_depth;
    int32_t return_index;
    int32_t loop_start_depth;  // also restored, so a RET out of a loop leaves no loop entry behind
};

enum zirc_sample_control : uint32_t {
    ZIRC_SAMPLE_IMPLICIT = 0,
    ZIRC_SAMPLE_BIAS = 1,
    ZIRC_SAMPLE_LEVEL = 2,
    ZIRC_SAMPLE_BASE_LEVEL = 3,
    ZIRC_SAMPLE_GRADIENTS = 4,
    ZIRC_SAMPLE_GATHER = 5,
};

// A unit's quads read by a function of the sampler's own, for the runs of one batch: rgba as
// sample_quad(unit, unit, s, t, zeros, no derivatives, no offsets, implicit control) gives it.
// Its functions and sample_quad below run per quad from the instruction handlers, and
// take their convention (OS_VECTOR_CALLS).
struct zirc_quad_fetch {
    void (OS_VECTOR_CALLS *fetch)(const void *level, const float s[4], const float t[4], float rgba[4][4]);
    const void *level;  // the sampler's record of what fetch reads
    // Two quads at once (the two machines of a pair), each as fetch gives it; null: fetch twice.
    void (OS_VECTOR_CALLS *fetch_pair)(const void *level, const float sa[4], const float ta[4], float ra[4][4],
                                       const float sb[4], const float tb[4], float rb[4][4]);
    // count quads at once (a convolution's taps), quad q at s[q], t[q] into rgba[q], each as
    // fetch gives it; null: fetch them one by one.
    void (OS_VECTOR_CALLS *fetch_many)(const void *level, uint32_t count, const float (*s)[4], const float (*t)[4],
                                       float (*rgba)[4][4]);
    // The quads of a TEX or TXL of three coordinates (a cube map's direction, an array's layer in
    // p), with a shadow view's reference in c0 and TXL's level in c1 (zeros where the instruction
    // gives none): rgba as sample_quad(unit, unit, s, t, p, c0, c1, no derivatives, no offsets,
    // control) gives it, control ZIRC_SAMPLE_IMPLICIT or ZIRC_SAMPLE_LEVEL; null: the sample hook
    // reads those quads. In the sampling chain's convention (os_vector_calls.h), as its callers are.
    void(OS_VECTOR_CALLS *fetch_dir)(const void *level, const float s[4], const float t[4], const float p[4], const float c0[4],
                                     const float c1[4], zirc_sample_control control, float rgba[4][4]);
    // Two such quads at once (the two machines of a pair), each as fetch_dir gives it, their
    // coordinates and results in the order s, t, p, c0, c1 of the first, then of the second;
    // null: fetch_dir twice.
    void(OS_VECTOR_CALLS *fetch_dir_pair)(const void *level, const float *const coords[2][5], zirc_sample_control control,
                                          float rgba[2][4][4]);
};

// Texture access for the texture instructions; an implementation puts this record first in
// its own per-stage object. Every hook writes all of its outputs on every call.
struct zirc_sampler {
    void (OS_VECTOR_CALLS *sample_quad)(zirc_sampler *sampler, uint32_t view_unit, uint32_t sampler_unit,
                                        const float s[4], const float t[4], const float p[4], const float c0[4],
                                        const float c1[4], const float (*derivatives)[2][4], const int8_t offsets[3],
                                        zirc_sample_control control, float rgba[4][4]);
    void (*query_dimensions)(zirc_sampler *sampler, uint32_t view_unit, int32_t level, int32_t dims[4]);
    void (*fetch_texels)(zirc_sampler *sampler, uint32_t view_unit, const int32_t i[4], const int32_t j[4],
                         const int32_t k[4], const int32_t level[4], const int8_t offsets[3], float rgba[4][4]);
    // Bit u: direct[u] reads unit u's quads. Set by the sampler's owner around a batch of runs
    // of a program whose zirc_interp::direct_units has bit u, and cleared after it; direct is
    // the owner's array of ZIRC_INTERP_SAMPLER_VIEWS records.
    uint32_t direct_mask = 0;
    const zirc_quad_fetch *direct = nullptr;
    // Counted up by the owner whenever what query_dimensions gives for a unit may change (a
    // view bound or replaced): values a program computes once from sizes follow it.
    uint32_t serial = 0;
};

struct zirc_mask_stack {
    uint32_t values[ZIRC_INTERP_STACK];
    int32_t depth;
};
struct zirc_switch_stack {
    zirc_switch_state values[ZIRC_INTERP_STACK];
    int32_t depth;
};
struct zirc_break_stack {
    uint32_t values[ZIRC_INTERP_BREAK_STACK];
    int32_t depth;
};
struct zirc_call_stack {
    zirc_call_record values[ZIRC_INTERP_STACK];
    int32_t depth;
};

struct zirc_exec_insn;   // the bind-time preparation of one instruction (internal)
struct zirc_input_fill;  // the bind-time preparation of one fragment input declaration (internal)

struct alignas(16) zirc_interp {
    zirc_reg temps[ZIRC_INTERP_TEMP_COUNT];
    zirc_reg *inputs;
    zirc_reg *outputs;
    uint32_t input_capacity;   // registers in inputs: 80, or 480 with geometry buffers
    uint32_t output_capacity;  // registers in outputs: 80, or 12,288 with geometry buffers
    uint32_t system_value_slot[ZIRC_SEMANTIC_COUNT];
    zirc_channel system_values[ZIRC_INTERP_SYSTEM_VALUES];
    zirc_reg *address_reg;
    zirc_reg *predicate_reg;
    zirc_sampler *sampler;
    // The bound program's immediates, each value replicated in its channel's lanes: as many
    // as the program declares, in one array made by the bind (16-byte aligned).
    zirc_reg *immediates;
    uint32_t immediate_count;
    const void *const_buffers[ZIRC_INTERP_CONST_BUFFERS];
    uint32_t const_sizes[ZIRC_INTERP_CONST_BUFFERS];
    const zirc_token *tokens;
    uint32_t processor;
    uint32_t *primitive_counts;
    uint32_t primitive_count_capacity;  // entries of primitive_counts; 0: the documented 1,024
    uint32_t vertex_output_count;
    uint32_t max_geometry_outputs;
    uint32_t max_output_vertices;
    const zirc_plane_coef *plane_coefs;
    uint32_t plane_coef_count;  // records in plane_coefs; 0: one per input register (80)
    zirc_reg quad_pos;
    float face;
    uint8_t flat_color_interp;

    uint32_t cond_mask, loop_mask, cont_mask, func_mask, exec_mask;
    zirc_switch_state switch_state;
    uint32_t break_kind;
    zirc_mask_stack cond_stack;
    zirc_mask_stack loop_stack;
    zirc_mask_stack loop_start_stack;
    zirc_mask_stack cont_stack;
    zirc_switch_stack switch_stack;
    zirc_break_stack break_stack;
    zirc_mask_stack func_stack;
    zirc_call_stack subroutine_stack;
    bool aborted;  // a stack would have overflowed: the run stops
    // Iterations the innermost open loop may still make (a quad's iteration counts once). Each
    // loop starts with ZIRC_LOOP_BUDGET when it is entered; the enclosing loop's count waits in
    // loop_budget_saved at the entered loop's slot of loop_start_stack. A loop that spends its
    // count ends (for the lanes still in it) and marks the machine, which the draw reports
    // (zirc_interp_take_budget_spent); the run's other loops and the other runs keep theirs.
    uint32_t loop_budget;
    uint32_t loop_budget_saved[ZIRC_INTERP_STACK];
    uint8_t loop_budget_spent;

    zirc_decoded_insn *instructions;
    uint32_t instruction_count;
    zirc_decoded_decl *declarations;
    uint32_t declaration_count;
    // The declarations a run applies (fragment inputs, interpolated per quad), decoded; the
    // others (sampler views, system values) are applied once when the program is bound.
    zirc_input_fill *input_fills;
    uint32_t input_fill_count;
    zirc_exec_insn *prepared;  // one per instruction
    // Programs with flow: the fast forms of the instructions of its blocks (runs of
    // instructions without flow), one record per instruction; null when there are none.
    zirc_exec_insn *fast;
    // No instruction of the program changes the lane masks or jumps: a run steps through
    // instructions 0 .. straight_end - 1 (up to the first END) with every lane live.
    uint8_t straight;
    uint32_t straight_end;
    uint32_t view_targets[ZIRC_INTERP_SAMPLER_VIEWS];
    zirc_reg const_stage[ZIRC_INTERP_CONST_STAGE];
    uint32_t const_stage_buffer[ZIRC_INTERP_CONST_STAGE];
    int32_t const_stage_index[ZIRC_INTERP_CONST_STAGE];
    uint32_t const_stage_count;
    uint8_t const_stage_dirty;  // a bind or new constants: the next run stages them first
    uint8_t has_geometry_buffers;
    // Counted up by every bind and every zirc_interp_set_constants: the twin (below) follows
    // them when the counts it took differ.
    uint32_t bind_serial;
    uint32_t const_serial;
    // A second machine running the same program beside this one (zirc_interp_twin), made at
    // its first use, with the counts of the bind and the constants it copied.
    zirc_interp *twin;
    uint32_t twin_bind_serial;
    uint32_t twin_const_serial;
    // Last, where it moves none of the register arrays off their cache-line places.
    // Bit u: the program samples unit u only by TEX of one or two coordinates from a register
    // without offsets, and nothing else it runs samples or fetches texels (so a sampler's
    // level stays mapped through a batch); zirc_sampler::direct may serve those TEX.
    uint32_t direct_units;
    // Fragment programs: the instructions whose operands are the same in every lane of every
    // run (immediates, constants, sizes of bound textures and values computed from them only),
    // as records storing into hoist_regs, one register each, which their readers read instead;
    // computed by the first run after a bind, new constants, or a change of sampler->serial
    // from the count they were computed at.
    zirc_exec_insn *hoisted;
    zirc_reg *hoist_regs;
    uint32_t hoisted_count;
    uint32_t hoist_sampler_serial;
    // Fragment programs with flow: the counted loops whose exit tests read only values the same
    // in every lane of every quad (zirc_exec_insn::lane_uniform); with one or more, the program
    // runs four quads at a time (zirc_interp_run_pairs) and such a loop's flow once for the four.
    uint32_t uniform_loops;
    struct zirc_uniform_copy *uniform_copies;  // zirc_exec_insn::copy_first
    struct zirc_uniform_trace *uniform_traces;  // one per uniform loop (zirc_exec_insn::trace)
    // The words a loop records into (room for the largest loop's trace, one loop recording at a
    // time: uniform loops are never nested); a trace recorded whole is moved into its own words.
    uint32_t *uniform_trace_words;
    // The words the traces' own areas hold together (zirc_uniform_trace::room), at most
    // ZIRC_TRACE_KEPT_WORDS.
    uint64_t uniform_trace_kept;
    struct zirc_uniform_step *uniform_steps;  // zirc_uniform_trace::steps_first
    uint32_t uniform_step_count;
    // Set when the main program up to its END is only blocks and uniform loops: a batch steps
    // through them without the general loop (zirc_interp_run_pairs).
    uint8_t uniform_only;
    // Fragment programs run four quads at a time: the compact records the straight run steps
    // through, or (a program with uniform loops) one for each replay step of those loops and
    // those of the blocks (null: none made), made for the machines wide_machines (this one
    // first) at the binds counted by wide_binds.
    struct zirc_wide_insn *wide;
    uint32_t wide_count;
    // A program with uniform loops: at the first instruction of each block, the index in wide
    // of the compact record of the block's first record, the block's others after it in their
    // order (made with wide).
    uint32_t *wide_blocks;
    zirc_interp *wide_machines[4];
    uint32_t wide_binds[4];
};

zirc_interp *zirc_interp_new();
void zirc_interp_free(zirc_interp *m);
void zirc_interp_bind_program(zirc_interp *m, const zirc_token *tokens, zirc_sampler *sampler);
// Records the constant buffers; the next run stages the registers the program names from them,
// so a change of a buffer's contents reaches the runs through the next call.
void zirc_interp_set_constants(zirc_interp *m, const void *const *buffers, const uint32_t *sizes);
// The plane coefficients of a fragment batch: one record per input register, count records.
void zirc_interp_set_plane_coefs(zirc_interp *m, const zirc_plane_coef *coefs, uint32_t count);
// The geometry primitive-count array the caller owns, with its number of entries.
void zirc_interp_set_primitive_counts(zirc_interp *m, uint32_t *counts, uint32_t capacity);
// The runs take OS_VECTOR_CALLS as the instruction handlers they call do: a function of the
// build's own convention that calls them saves the vector registers each time it is entered,
// so a loop over quads that calls them pays that once.
OS_VECTOR_CALLS uint32_t zirc_interp_run(zirc_interp *m);

// A vertex program whose straight run is one matrix transform and whole-register copies: a
// MUL and three MADs (one handler's chain), step s multiplying channel s of input `input`
// (src0, read .ssss) by a fixed register (src1, a staged constant or an immediate) and adding
// the step before, the last step storing into output `output`, the others into temporaries;
// and plain MOVs of whole input registers into other outputs. Every output it writes is
// written once. rows[s].f[c] is the word step s multiplies by in channel c.
struct zirc_vertex_transform {
    zirc_channel rows[4];
    uint32_t input;
    uint32_t output;
    uint32_t copy_count;
    uint8_t copy_input[ZIRC_INTERP_OUTPUTS];
    uint8_t copy_output[ZIRC_INTERP_OUTPUTS];
};
// Whether the bound program has that form; when it has, form is filled from the current
// constants (staged first when they changed), and a run of the program stores, for each lane
// and channel c, output = in.w * r3 + (in.z * r2 + (in.y * r1 + in.x * r0)) with rs = rows[s].f[c]
// (each product the first operand of its sum, the input the first of its product), and
// copy_output[k] = copy_input[k] as it is; its temporaries are not observable after it.
bool zirc_interp_vertex_transform(zirc_interp *m, zirc_vertex_transform *form);
// The second machine of a fragment program: bound to the same program, sampler, constants
// and planes as m, made at the first call (null for other stages or when there is no memory
// for it). The caller sets the twin's quad_pos and face, then zirc_interp_run_pair runs both
// quads.
zirc_interp *zirc_interp_twin(zirc_interp *m);
// Runs m and its twin (from zirc_interp_twin, no bind in between) over their quads with the
// instructions interleaved, one of m then the same one of the twin while both are at the same
// instruction, so that the processor overlaps the two quads' dependency chains; where their
// flow parts, each finishes alone. Each machine gives what zirc_interp_run would: alive[0]
// for m, alive[1] for the twin. A loop budget either of them spends marks m.
OS_VECTOR_CALLS void zirc_interp_run_pair(zirc_interp *m, zirc_interp *twin, uint32_t alive[2]);
// Runs two pairs: ms[0] and its twin ms[1], and ms[2] and ms[3] made the same way (ms[2] the
// twin of ms[1], ms[3] the twin of ms[2]), all bound to one program. A straight program runs
// each instruction on the four quads in turn, the pairs' forms on ms[0] and ms[1] then on ms[2]
// and ms[3], so that the processor overlaps four quads' dependency chains; a program with flow
// and uniform loops (zirc_interp::uniform_loops) steps the four together while they are at one
// instruction, such a loop's flow and uniform stores done once for the four; another program
// with flow runs the pairs one after the other. Each machine gives what zirc_interp_run would (alive[k]
// for ms[k]); a loop budget any of them spends marks ms[0].
OS_VECTOR_CALLS void zirc_interp_run_pairs(zirc_interp *const ms[4], uint32_t alive[4]);

// Iterations one loop may make each time a run enters it (a nested loop counts its own, from
// each entry): 16,777,216, far more than any loop that finishes on graphics hardware in a draw
// of more than a few fragments (at a nanosecond a step, 16 ms per fragment), few enough that a
// quad which never leaves its loop costs a fraction of a second in a Release build.
constexpr uint32_t ZIRC_LOOP_BUDGET = 1u << 24;
// The most words one uniform loop's trace keeps (256 KB): a loop that records more is not
// replayed.
constexpr uint32_t ZIRC_TRACE_WORDS = 1u << 16;
// The most words all of a program's traces keep together (16 MB): a loop whose trace would pass
// it is not replayed, so that memory follows what the loops record, within a bound, and not
// their number.
constexpr uint64_t ZIRC_TRACE_KEPT_WORDS = uint64_t{1} << 22;
// Whether a run since the last call spent its loop budget; clears the mark.
inline bool zirc_interp_take_budget_spent(zirc_interp *m) {
    const bool spent = m != nullptr && m->loop_budget_spent != 0;
    if (spent) m->loop_budget_spent = 0;
    return spent;
}

// Run state kept in the reserved temporary 4098 (lane 0) and the lane-valid words of 4099.
inline uint32_t &zirc_interp_kill_mask(zirc_interp *m) { return m->temps[ZIRC_INTERP_TEMP_STATE].c[0].u[0]; }
inline uint32_t &zirc_interp_output_base(zirc_interp *m) { return m->temps[ZIRC_INTERP_TEMP_STATE].c[1].u[0]; }
inline uint32_t &zirc_interp_primitive_index(zirc_interp *m) { return m->temps[ZIRC_INTERP_TEMP_STATE].c[2].u[0]; }
inline zirc_channel &zirc_interp_lane_valid(zirc_interp *m) { return m->temps[ZIRC_INTERP_TEMP_HALF].c[1]; }

// Operand access (also used by the tests).
void zirc_interp_read_channel(zirc_interp *m, uint32_t file, uint32_t channel, const int32_t first[4],
                              const int32_t second[4], zirc_channel *out);
bool zirc_check_channel_overlap(const zirc_decoded_insn *insn);
