// st_translate_program: ZIRC declarations and instructions from a finished intermediate list,
// with the window-position and facing fix-ups, system values, constants, immediates,
// samplers and branch labels.
#include <cstdlib>
#include <cstring>
#include <new>

#include "gl/vorn_gl.h"
#include "glsl/glsl_shader_object.h"
#include "pipe/p_defines.h"
#include "pipe/p_driver.h"
#include "pipe/zirc/zirc_ureg.h"
#include "vorn/main/context.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/tracker/st_glsl_to_zirc.h"
#include "vorn/tracker/st_vorn_translate.h"

namespace {

// Turns a finished instruction list into builder calls: registers are declared first, fix-up
// instructions go in next, then the list is walked and labels are patched at the end. One
// st_zirc_emit_state carries the tables from source slots to builder registers. Declarations fill
// those tables, and final_dst and final_src read them through map_dst and map_src for the operands
// of emit_insn. Mapping faults set a shared error flag and translation carries on, so the flag is
// looked at once, after the last label. A separate dry run on a scratch builder counts the
// immediates a program would take.
constexpr uint32_t MAX_IO = 80;
constexpr uint32_t MAX_SYSTEM_VALUES = ST_SYSTEM_VALUE_COUNT;
// Growth step of the temporary table, in entries.
constexpr uint32_t TEMP_STEP = 4096;
// The high bit keeps a call to subroutine 0 (0x80000000) apart from the plain 0 that the other
// labels store.
constexpr uint32_t CALL_LABEL = 0x80000000u;  // label target: a subroutine id


// One label waiting to be patched. branch_target is a subroutine id with CALL_LABEL set, or 0;
// label_word is the position the builder gave for the label and is handed back to
// ureg_patch_label.
struct label_record {
    uint32_t branch_target, label_word;
};

// Working state of one st_translate_program call. It owns the six tables its destructor frees,
// which must therefore come from malloc, calloc or realloc. The builder, the slot maps and the
// array declarations are borrowed and must outlive it. In temps, arrays and samplers, an entry
// whose file is ZIRC_FILE_NULL has not been declared yet.
struct st_zirc_emit_state {
    ureg_builder *builder = nullptr;
    uint32_t temp_capacity = 0;
    ureg_dst_ref *temps = nullptr;
    ureg_dst_ref *arrays = nullptr;
    uint32_t array_count = 0;
    ureg_src_ref *constants = nullptr;
    uint32_t constant_count = 0;
    ureg_src_ref *immediates = nullptr;
    uint32_t immediate_count = 0;
    ureg_dst_ref outputs[MAX_IO] = {};
    ureg_src_ref inputs[MAX_IO] = {};
    // Each address register has a fixed job: 0 indexes a register, 1 the second dimension, and 2
    // the sampler.
    ureg_dst_ref address[3] = {};
    ureg_src_ref samplers[ST_ZIRC_MAX_SAMPLERS] = {};
    ureg_src_ref system_values[MAX_SYSTEM_VALUES] = {};
    const uint32_t *temp_array_sizes = nullptr;
    const st_zirc_array_decl *input_array_decls = nullptr;
    const st_zirc_array_decl *output_array_decls = nullptr;
    uint32_t input_array_count = 0, output_array_count = 0;
    const uint32_t *input_map = nullptr;
    const uint32_t *output_map = nullptr;
    uint32_t input_count = 0, output_count = 0;
    label_record *labels = nullptr;
    uint32_t label_capacity = 0, label_count = 0;
    // Builder instruction number at which each list entry starts; the non-call labels use entry 0.
    uint32_t *insn_starts = nullptr;
    uint32_t insn_start_capacity = 0, insn_start_count = 0;
    uint32_t processor = 0;
    bool clamp_colors = false;
    bool error = false;  // a table could not grow, or a register lies beyond the tables

    ~st_zirc_emit_state() {
        free(temps);
        free(arrays);
        free(constants);
        free(immediates);
        free(labels);
        free(insn_starts);
    }
};

// Appends to a growable table through realloc, so T must be trivially copyable. On failure it
// returns false and leaves the items, count and capacity as they were, so the caller's table can
// still be freed.
template <typename T>
bool push(T **items, uint32_t *count, uint32_t *capacity, T value) {
    // Growth happens one entry early. A new table goes from capacity 0 to 2 on the first push, and
    // to 4 on the second, because 1 + 1 >= 2.
    if (*count + 1 >= *capacity) {
        uint32_t c = 2;
        while (c <= *capacity) c *= 2;
        T *grown = static_cast<T *>(realloc(*items, sizeof(T) * c));
        if (grown == nullptr) return false;
        *items = grown;
        *capacity = c;
    }
    (*items)[(*count)++] = value;
    return true;
}

ureg_src_ref zero_imm(st_zirc_emit_state *t) { return ureg_imm4f(t->builder, 0.0f, 0.0f, 0.0f, 0.0f); }

// Declares up to four 32-bit words as an immediate of the given GL type. Bools are stored as
// unsigned integers, and an unknown type yields a null register without setting an error.
ureg_src_ref immediate_of(ureg_builder *b, const uint32_t *values, uint32_t words, uint32_t data_type) {
    switch (data_type) {
    case GL_FLOAT: {
        float f[4];
        std::memcpy(f, values, sizeof(uint32_t) * words);
        return ureg_declare_immediate_f32(b, f, words);
    }
    case GL_DOUBLE: {
        double d[2];
        // A double takes two words, so an odd last word is dropped: 3 words copy 8 bytes and
        // declare one double.
        std::memcpy(d, values, sizeof(uint32_t) * (words & ~1u));
        return ureg_declare_immediate_f64(b, d, words / 2);
    }
    case GL_INT: return ureg_declare_immediate_typed(b, values, words, ZIRC_IMM_INT32);
    case GL_UNSIGNED_INT:
    case GL_BOOL: return ureg_declare_immediate_typed(b, values, words, ZIRC_IMM_UINT32);
    default: return ureg_src_ref{};
    }
}

// Slot-to-register mapping; an unmapped slot is a fault of the variant's maps.
bool mapped(st_zirc_emit_state *t, const uint32_t *map, uint32_t count, int32_t slot, uint32_t *reg) {
    // An entry at or above the register count means the slot has no register. The slot limit of 64
    // is the extent the maps are read to, so a map must have an entry for each slot asked about.
    // On failure reg is left unwritten.
    if (map == nullptr || slot < 0 || slot >= 64 || map[slot] >= count || map[slot] >= MAX_IO) {
        t->error = true;
        return false;
    }
    *reg = map[slot];
    return true;
}

// Finds the builder register for a program register, declaring temporaries and temporary arrays on
// first use. Source operands in these files come through here too, so reads and writes of one
// index meet in the same register. A null register is returned for anything that can't be mapped;
// of those, a negative temporary, a bad address index and an unknown file don't set the error
// flag.
ureg_dst_ref map_dst(st_zirc_emit_state *t, int32_t file, int32_t index, uint32_t array_id) {
    switch (file) {
    case PROGRAM_TEMP: {
        if (index < 0) break;
        const auto i = static_cast<uint32_t>(index);
        if (i >= t->temp_capacity) {
            // Capacity grows in whole steps until the index fits: index 5000 in an empty table
            // gives 8192 entries.
            uint32_t capacity = t->temp_capacity;
            while (i >= capacity) capacity += TEMP_STEP;
            auto *grown = static_cast<ureg_dst_ref *>(realloc(t->temps, sizeof(ureg_dst_ref) * capacity));
            // After a failed realloc the old block is still valid and still held by t->temps, so
            // the destructor frees it.
            if (grown == nullptr) {
                t->error = true;
                break;
            }
            // realloc leaves the added entries undefined. Zeroing them makes them read as
            // undeclared in the check below.
            std::memset(grown + t->temp_capacity, 0, sizeof(ureg_dst_ref) * (capacity - t->temp_capacity));
            t->temps = grown;
            t->temp_capacity = capacity;
        }
        if (t->temps[i].file == ZIRC_FILE_NULL) t->temps[i] = ureg_declare_temp(t->builder, true);
        return t->temps[i];
    }
    case ST_ZIRC_FILE_ARRAY: {
        // The array number is in the upper 16 bits and the biased element in the lower 16. The
        // unsigned cast turns a negative index into a large array number, which the range check
        // rejects.
        const uint32_t n = static_cast<uint32_t>(index) >> 16;
        if (n >= t->array_count) {
            t->error = true;
            break;
        }
        if (t->arrays[n].file == ZIRC_FILE_NULL) t->arrays[n] = ureg_declare_temp_array(t->builder, t->temp_array_sizes[n]);
        ureg_dst_ref d = t->arrays[n];
        // Taking the bias off allows element offsets below zero. With array 2 based at register
        // 10, a low half of ST_ZIRC_ARRAY_BIAS + 3 gives register 13, and ST_ZIRC_ARRAY_BIAS - 1
        // gives 9.
        d.index = d.index + (index & 0xFFFF) - static_cast<int32_t>(ST_ZIRC_ARRAY_BIAS);
        return d;
    }
    case PROGRAM_OUTPUT: {
        int32_t first = index;
        // Array ids start at 1, and 0 means a plain output. For an array the first slot is what
        // gets mapped, because declare_io stores a register for the start of the run and not for
        // its other elements.
        if (array_id != 0) {
            if (array_id > t->output_array_count) {
                t->error = true;
                break;
            }
            first = static_cast<int32_t>(t->output_array_decls[array_id - 1].first_slot);
        }
        uint32_t reg;
        if (!mapped(t, t->output_map, t->output_count, first, &reg)) break;
        ureg_dst_ref d = t->outputs[reg];
        // Adds the element's distance from the array start. If the array starts at slot 20 and
        // slot 22 is written, the result is the register of slot 20 plus 2; a plain output adds 0.
        d.index = d.index + index - first;
        return d;
    }
    case PROGRAM_ADDR:
        if (index >= 0 && index < 3) return t->address[index];
        break;
    default: break;
    }
    return ureg_dst_ref{};
}

// Tells which outputs are clamped when clamp_colors is set. The index is the program's own output
// slot, before output_map is applied, and stages other than vertex and fragment have none.
bool saturated_color(const st_zirc_emit_state *t, int32_t index) {
    if (t->processor == ZIRC_PROCESSOR_FRAGMENT) return index == 2 || index >= 4;
    if (t->processor == ZIRC_PROCESSOR_VERTEX) return index == 1 || index == 2 || index == 13 || index == 14;
    return false;
}

ureg_src_ref address_src(st_zirc_emit_state *t, int i) { return ureg_src_of_dst(t->address[i]); }

// Completes a destination: the mapped register, then write mask, saturation and indirect
// addressing. Saturation comes from the instruction or from colour clamping.
ureg_dst_ref final_dst(st_zirc_emit_state *t, const st_zirc_dst &d, bool saturate) {
    ureg_dst_ref r = map_dst(t, d.file, d.index, d.array_id);
    // A null register is passed on bare, without modifiers.
    if (r.file == ZIRC_FILE_NULL) return r;
    r = ureg_dst_masked(r, static_cast<uint32_t>(d.write_mask) & 0xF);
    if (saturate || (t->clamp_colors && d.file == PROGRAM_OUTPUT && saturated_color(t, d.index)))
        r = ureg_dst_saturated(r);
    if (d.rel_addr != nullptr) r = ureg_dst_indirect(r, address_src(t, 0));
    if (d.has_index_2d) {
        // The second dimension keeps its constant part in dimension_index, and a relative part is
        // read from the x channel of address register 1.
        r.dimension = 1;
        r.dimension_index = d.index_2d;
        if (d.rel_addr_2d != nullptr) {
            r.dim_indirect = 1;
            r.dim_indirect_file = ZIRC_FILE_ADDRESS;
            r.dim_indirect_index = t->address[1].index;
            r.dim_indirect_swizzle = 0;
        }
    }
    return r;
}

// Finds the register for a source operand, before swizzle, negation and indirection. Input
// registers must already hold any fix-up, since this returns whatever the inputs table has at the
// time of the call.
ureg_src_ref map_src(st_zirc_emit_state *t, const st_zirc_src &s) {
    switch (s.file) {
    case PROGRAM_UNDEFINED: return zero_imm(t);
    case PROGRAM_TEMP:
    case ST_ZIRC_FILE_ARRAY:
    case PROGRAM_OUTPUT: return ureg_src_of_dst(map_dst(t, s.file, s.index, s.array_id));
    case PROGRAM_INPUT: {
        // The high half of a double input carries an index one past its slot, so index 5 with
        // double_high reads slot 4, the same register as the low half.
        const int32_t index = s.double_high ? s.index - 1 : s.index;
        int32_t first = index;
        if (s.array_id != 0) {
            if (s.array_id > t->input_array_count) {
                t->error = true;
                return ureg_src_ref{};
            }
            first = static_cast<int32_t>(t->input_array_decls[s.array_id - 1].first_slot);
        }
        uint32_t reg;
        if (!mapped(t, t->input_map, t->input_count, first, &reg)) return ureg_src_ref{};
        ureg_src_ref r = t->inputs[reg];
        // As with outputs, an array element is reached by its distance from the array's first
        // slot.
        r.index = r.index + index - first;
        return r;
    }
    case PROGRAM_STATE:
    case PROGRAM_CONST:
        // A two-dimensional constant lives in a uniform block, so its index is already the
        // register within that buffer and must not go through the parameter table. final_src adds
        // the buffer number.
        if (s.has_index_2d) return ureg_src_ref_make(ZIRC_FILE_CONSTANT, s.index);
        if (s.index < 0) return zero_imm(t);
        [[fallthrough]];
    // A parameter index outside the table reads as zero and is no error, whereas an immediate or
    // system value out of range fails the translation.
    case PROGRAM_UNIFORM:
        if (s.index >= 0 && static_cast<uint32_t>(s.index) < t->constant_count) return t->constants[s.index];
        return zero_imm(t);
    case ST_ZIRC_FILE_IMMEDIATE:
        if (s.index >= 0 && static_cast<uint32_t>(s.index) < t->immediate_count) return t->immediates[s.index];
        t->error = true;
        return ureg_src_ref{};
    case PROGRAM_ADDR: return s.index >= 0 && s.index < 3 ? address_src(t, s.index) : ureg_src_ref{};
    case PROGRAM_SYSVAL:
        if (s.index >= 0 && static_cast<uint32_t>(s.index) < MAX_SYSTEM_VALUES) return t->system_values[s.index];
        t->error = true;
        return ureg_src_ref{};
    default: return ureg_src_ref{};
    }
}

// Completes a source: the second dimension, swizzle, negation, and the indirect index from address
// register 0.
ureg_src_ref final_src(st_zirc_emit_state *t, const st_zirc_src &s) {
    ureg_src_ref r = map_src(t, s);
    if (s.has_index_2d) {
        r = ureg_src_dimension(r, s.index_2d);
        if (s.rel_addr_2d != nullptr) {
            r.dim_indirect = 1;
            r.dim_indirect_file = ZIRC_FILE_ADDRESS;
            r.dim_indirect_index = t->address[1].index;
            r.dim_indirect_swizzle = 0;
        }
    }
    // Masking with 3 keeps the selectors within x, y, z and w, as the builder's swizzle takes
    // them.
    const uint32_t sel[4] = {st_zirc_selector(s.swizzle, 0) & 3, st_zirc_selector(s.swizzle, 1) & 3,
                             st_zirc_selector(s.swizzle, 2) & 3, st_zirc_selector(s.swizzle, 3) & 3};
    r = ureg_src_swizzled(r, sel[0], sel[1], sel[2], sel[3]);
    // Only a whole-operand negation exists in the tokens; a partial mask is not produced.
    if ((s.negate & 0xF) == 0xF) r = ureg_src_negated(r);
    if (s.rel_addr != nullptr) r = ureg_src_indirect(r, address_src(t, 0));
    return r;
}

// Packs one texel offset operand into a token. Immediates, temporaries and temporary arrays are
// resolved to a register; other files leave the default register with index 0.
zirc_token texel_offset(st_zirc_emit_state *t, const st_zirc_src &s) {
    zirc_token w = 0;
    ureg_src_ref r{};
    int32_t index = 0;
    switch (s.file) {
    case ST_ZIRC_FILE_IMMEDIATE: r = map_src(t, s); index = r.index; break;
    case PROGRAM_TEMP:
    case ST_ZIRC_FILE_ARRAY: r = ureg_src_of_dst(map_dst(t, s.file, s.index, 0)); index = r.index; break;
    default: break;
    }
    // The operand's swizzle is applied on top of the register's own. If an immediate sits in y and
    // its register has swizzle yyyy, selector 0 picks base[0], which is y.
    const uint32_t base[4] = {r.swizzle_x, r.swizzle_y, r.swizzle_z, r.swizzle_w};
    w = zirc_set(w, ZIRC_OFFSET_INDEX, static_cast<uint32_t>(index) & 0xFFFF);
    w = zirc_set(w, ZIRC_OFFSET_FILE, r.file);
    w = zirc_set(w, ZIRC_OFFSET_SWIZZLE_X, base[st_zirc_selector(s.swizzle, 0) & 3]);
    w = zirc_set(w, ZIRC_OFFSET_SWIZZLE_Y, base[st_zirc_selector(s.swizzle, 1) & 3]);
    w = zirc_set(w, ZIRC_OFFSET_SWIZZLE_Z, base[st_zirc_selector(s.swizzle, 2) & 3]);
    return w;
}

// Emits one list entry. Operands are resolved first, which may declare temporaries, and the opcode
// then decides between a label, a texture or a plain instruction.
void emit_insn(st_zirc_emit_state *t, const st_zirc_insn *insn) {
    const zirc_opcode_info *info = zirc_opcode_info_lookup(insn->opcode);
    if (info == nullptr) {
        t->error = true;
        return;
    }
    ureg_dst_ref dst[2] = {};
    ureg_src_ref src[5] = {};
    const unsigned nd = info->num_dst < 2 ? info->num_dst : 2;
    for (unsigned i = 0; i < nd; ++i) dst[i] = final_dst(t, insn->dst[i], insn->saturate);
    // At most four operands are taken, so the fifth element of src stays free for the sampler of a
    // texture instruction.
    const unsigned ns = st_zirc_src_count(insn) < 4 ? st_zirc_src_count(insn) : 4;
    for (unsigned i = 0; i < ns; ++i) src[i] = final_src(t, insn->src[i]);
    ureg_builder *b = t->builder;
    switch (insn->opcode) {
    case ZIRC_OPCODE_IF:
    case ZIRC_OPCODE_UIF:
    case ZIRC_OPCODE_ELSE:
    case ZIRC_OPCODE_BGNLOOP:
    case ZIRC_OPCODE_ENDLOOP:
    case ZIRC_OPCODE_CAL: {
        uint32_t position = 0;
        ureg_add_label_instruction(b, insn->opcode, src, ns, &position);
        // A CAL goes to its subroutine's BGNSUB, found by the subroutine's id once every
        // instruction is placed; the other labels resolve to the start of instruction 0.
        const uint32_t target = insn->opcode == ZIRC_OPCODE_CAL && insn->subroutine != nullptr
                                    ? static_cast<uint32_t>(insn->subroutine->id) | CALL_LABEL
                                    : 0;
        if (!push(&t->labels, &t->label_count, &t->label_capacity, label_record{target, position})) t->error = true;
        return;
    }
    case ZIRC_OPCODE_TEX:
    case ZIRC_OPCODE_TXD:
    case ZIRC_OPCODE_TXP:
    case ZIRC_OPCODE_TXB:
    case ZIRC_OPCODE_TXL:
    case ZIRC_OPCODE_TXF:
    case ZIRC_OPCODE_TXQ:
    case ZIRC_OPCODE_TEX2:
    case ZIRC_OPCODE_TXB2:
    case ZIRC_OPCODE_TXL2:
    case ZIRC_OPCODE_TG4:
    case ZIRC_OPCODE_LODQ: {
        const st_zirc_tex_operands *x = insn->tex;
        if (x == nullptr) {
            t->error = true;
            return;
        }
        // The unit must have been declared by the sampler loop of st_translate_program. A unit
        // outside the program's sampler mask is still null here and fails the translation.
        const int32_t unit = x->sampler.index;
        if (unit < 0 || unit >= static_cast<int32_t>(ST_ZIRC_MAX_SAMPLERS) || t->samplers[unit].file == ZIRC_FILE_NULL) {
            t->error = true;
            return;
        }
        ureg_src_ref sampler = t->samplers[unit];
        if (x->sampler.rel_addr != nullptr) sampler = ureg_src_indirect(sampler, address_src(t, 2));
        // The sampler goes after the ordinary operands, hence the ns + 1 sources passed below.
        src[ns] = sampler;
        zirc_token offsets[4];
        const unsigned no = x->texel_offset_count < 4 ? x->texel_offset_count : 4;
        for (unsigned i = 0; i < no; ++i) offsets[i] = texel_offset(t, x->texel_offsets[i]);
        ureg_add_tex_instruction(b, insn->opcode, dst, nd,
                                 st_zirc_zirc_texture_target(x->texture_target, x->shadow_compare), offsets,
                                 no, src, ns + 1);
        return;
    }
    // SCS yields results in x and y alone, so the other channels are masked off.
    case ZIRC_OPCODE_SCS: dst[0] = ureg_dst_masked(dst[0], WRITEMASK_X | WRITEMASK_Y); break;
    default: break;
    }
    ureg_add_instruction(b, insn->opcode, dst, nd, src, ns);
}

// Inputs or outputs of one register walk: a slot that starts a declared array covers its run.
template <typename Declare>
void declare_io(uint32_t count, const uint32_t *slots, const st_zirc_array_decl *decls, uint32_t decl_count,
                Declare declare) {
    // Suppose the slots are 0, 1, 2, 3, 10 and an array of 3 starts at slot 1. The walk declares
    // register 0 alone, registers 1 to 3 as one array, then register 4 alone. This needs the slots
    // of an array to take consecutive registers.
    for (uint32_t i = 0; i < count && i < MAX_IO;) {
        const st_zirc_array_decl *found = nullptr;
        for (uint32_t k = 0; k < decl_count; ++k)
            if (decls[k].first_slot == slots[i]) {
                found = &decls[k];
                break;
            }
        // An empty array is declared as a single register, which also keeps the walk moving
        // forward.
        if (found != nullptr && found->slot_count > 0) {
            declare(i, found->array_id, found->slot_count);
            i += found->slot_count;
        } else {
            declare(i, 0u, 1u);
            ++i;
        }
    }
}

}  // namespace

// Counts the immediates by declaring them on a scratch builder, so the builder's own packing
// decides the number. The program may be null. A result of 0 can also mean that the scratch
// builder could not be created.
uint32_t st_zirc_builder_immediates(const glsl_to_zirc_visitor *v, const gl_stage_program *program) {
    ureg_builder *b = ureg_builder_new_plain(ZIRC_PROCESSOR_FRAGMENT);
    if (b == nullptr) return 0;
    // The emission's own constants, then the program's in the emission's order.
    ureg_imm4f(b, 0.0f, 0.0f, 0.0f, 0.0f);
    ureg_imm4f(b, 0.0f, 0.0f, 0.0f, 1.0f);
    if (const gl_param_list *params = program != nullptr ? program->parameters : nullptr;
        params != nullptr && !v->has_indirect_constants) {
        for (uint32_t i = 0; i < params->count; ++i) {
            const gl_param_entry &p = params->entries[i];
            // Literals become immediates only when constants are not indexed indirectly; the test
            // above skips them otherwise, matching st_translate_program.
            if (p.file != PROGRAM_CONST) continue;
            uint32_t words[4];
            std::memcpy(words, params->values[i], sizeof(words));
            immediate_of(b, words, 4, p.data_type != 0 ? p.data_type : GL_FLOAT);
        }
    }
    for (const exec_node *n = v->immediate_list.head(); !n->is_tail_sentinel() && !b->decls.failed; n = n->next) {
        const auto *imm = static_cast<const st_zirc_immediate *>(n);
        immediate_of(b, imm->values, static_cast<uint32_t>(imm->word_count), imm->data_type);
    }
    // A failed builder reports one more than the limit, so that a comparison with
    // UREG_MAX_IMMEDIATES sees too many.
    const uint32_t count = b->decls.failed ? UREG_MAX_IMMEDIATES + 1 : b->immediate_count;
    ureg_builder_free(b);
    return count;
}

// Writes the whole program into the caller's builder and returns 0, or an ST_TRANSLATE code on
// failure. The builder stays with the caller and may be partly filled after a failure. The slot
// arrays and semantic arrays are indexed by register, while input_map and output_map are indexed
// by slot.
int st_translate_program(gl_context_record *ctx, uint32_t processor, ureg_builder *ureg,
                         const glsl_to_zirc_visitor *v, const gl_stage_program *program, uint32_t num_inputs,
                         const uint32_t *input_map, const uint32_t *input_slots,
                         const uint8_t *input_semantic_names, const uint8_t *input_semantic_indices,
                         const uint32_t *interp_modes, const uint32_t *interp_locations, uint32_t num_outputs,
                         const uint32_t *output_map, const uint32_t *output_slots,
                         const uint8_t *output_semantic_names, const uint8_t *output_semantic_indices,
                         bool pass_edge_flags, bool clamp_colors, pipe_driver *driver) {
    auto *t = new (std::nothrow) st_zirc_emit_state();
    if (t == nullptr) return ST_TRANSLATE_OUT_OF_MEMORY;
    // Frees the state and its tables on every return from here on.
    struct guard {
        st_zirc_emit_state *t;
        ~guard() { delete t; }
    } owner{t};
    if (num_inputs > MAX_IO || num_outputs > MAX_IO) return ST_TRANSLATE_OUT_OF_MEMORY;
    t->builder = ureg;
    t->processor = processor;
    t->input_map = input_map;
    t->output_map = output_map;
    t->input_count = num_inputs;
    t->output_count = num_outputs;
    t->clamp_colors = clamp_colors;
    if (v->temp_array_count != 0) {
        t->arrays = static_cast<ureg_dst_ref *>(calloc(v->temp_array_count, sizeof(ureg_dst_ref)));
        if (t->arrays == nullptr) return ST_TRANSLATE_OUT_OF_MEMORY;
        t->array_count = v->temp_array_count;
    }
    const bool fragment = processor == ZIRC_PROCESSOR_FRAGMENT;
    // Vertex inputs are declared by number alone. Other stages need semantics and arrays, and a
    // compute program declares no inputs here.
    if (processor == ZIRC_PROCESSOR_VERTEX) {
        for (uint32_t i = 0; i < num_inputs; ++i) t->inputs[i] = ureg_declare_vs_input(ureg, i);
    } else if (processor != ZIRC_PROCESSOR_COMPUTE) {
        declare_io(num_inputs, input_slots, v->input_array_decls, v->input_array_count,
                   [&](uint32_t i, uint32_t id, uint32_t size) {
                       t->inputs[i] = ureg_declare_fs_input(ureg, input_semantic_names[i], input_semantic_indices[i],
                                                            fragment ? interp_modes[i] : 0,
                                                            fragment && interp_locations ? interp_locations[i] : 0,
                                                            id, size);
                   });
    }
    if (processor == ZIRC_PROCESSOR_VERTEX || processor == ZIRC_PROCESSOR_GEOMETRY ||
        processor == ZIRC_PROCESSOR_TESS_CTRL || processor == ZIRC_PROCESSOR_TESS_EVAL) {
        declare_io(num_outputs, output_slots, v->output_array_decls, v->output_array_count,
                   [&](uint32_t i, uint32_t id, uint32_t size) {
                       t->outputs[i] = ureg_declare_output(ureg, output_semantic_names[i], output_semantic_indices[i], id, size);
                   });
    }
    if (fragment) {
        uint32_t reg;
        // Replacing the table entry is enough to redirect later reads of slot 0 to the corrected
        // position, since map_src looks it up there. The fix-up must therefore come after the
        // input declarations and before the instruction walk.
        if ((program->inputs_read & 1) && mapped(t, input_map, num_inputs, 0, &reg)) {
            const int32_t param = v->wpos_transform_param < 0 ? 0 : v->wpos_transform_param;
            t->inputs[reg] = st_emit_wpos_fixup(ureg, static_cast<const gl_fragment_stage_program *>(program), driver,
                                                ureg_declare_constant(ureg, static_cast<uint32_t>(param)), t->inputs[reg]);
        }
        if ((program->inputs_read & (uint64_t{1} << 22)) && mapped(t, input_map, num_inputs, 22, &reg)) {
            const ureg_dst_ref T = ureg_declare_temp(ureg, false);
            // With native integers the facing input is compared with 0.0 to give a truth value.
            // Otherwise saturation does the job: -1.0 becomes 0.0 and 1.0 stays 1.0.
            if (ctx->limits.native_integers) {
                const ureg_src_ref srcs[2] = {t->inputs[reg], ureg_imm1f(ureg, 0.0f)};
                ureg_add_instruction(ureg, ZIRC_OPCODE_FSGE, &T, 1, srcs, 2);
            } else {
                ureg_MOV(ureg, ureg_dst_saturated(T), t->inputs[reg]);
            }
            t->inputs[reg] = ureg_src_of_dst(T);
        }
        // Fragment outputs are declared one by one, without arrays. Depth is written in z, stencil
        // in y and the sample mask in x, so each is masked to its channel.
        for (uint32_t i = 0; i < num_outputs; ++i) {
            ureg_dst_ref out = ureg_declare_output(ureg, output_semantic_names[i], output_semantic_indices[i], 0, 1);
            switch (output_semantic_names[i]) {
            case ZIRC_SEMANTIC_POSITION: out = ureg_dst_masked(out, WRITEMASK_Z); break;
            case ZIRC_SEMANTIC_STENCIL: out = ureg_dst_masked(out, WRITEMASK_Y); break;
            case ZIRC_SEMANTIC_COLOR: break;
            case ZIRC_SEMANTIC_SAMPLEMASK: out = ureg_dst_masked(out, WRITEMASK_X); break;
            // Any other semantic can't be a fragment output here and ends the translation at once.
            default: return ST_TRANSLATE_BAD_OUTPUT;
            }
            t->outputs[i] = out;
        }
    }
    if (processor == ZIRC_PROCESSOR_VERTEX) {
        for (uint32_t i = 0; i < num_outputs; ++i) {
            if (output_semantic_names[i] != ZIRC_SEMANTIC_FOG) continue;
            // The fog output is (f, 0, 0, 1): the program's writes fill only x.
            ureg_MOV(ureg, ureg_dst_masked(t->outputs[i], WRITEMASK_Y | WRITEMASK_Z | WRITEMASK_W),
                     ureg_imm4f(ureg, 0.0f, 0.0f, 0.0f, 1.0f));
            t->outputs[i] = ureg_dst_masked(t->outputs[i], WRITEMASK_X);
        }
        uint32_t out_reg, in_reg;
        // Copies input slot 7 to output slot 15 ahead of the program's instructions. When
        // pass_edge_flags is set both slots must be mapped, because mapped() records an error
        // otherwise.
        if (pass_edge_flags && mapped(t, output_map, num_outputs, 15, &out_reg) &&
            mapped(t, input_map, num_inputs, 7, &in_reg))
            ureg_MOV(ureg, t->outputs[out_reg], t->inputs[in_reg]);
    }
    for (int32_t i = 0; i < v->address_reg_count && i < 3; ++i) t->address[i] = ureg_declare_address(ureg);

    uint32_t declared = 0;
    for (uint32_t i = 0; i < MAX_SYSTEM_VALUES; ++i) {
        if (!(program->system_values_read & (1u << i))) continue;
        const uint32_t semantic = st_system_value_semantics[i];
        // Registers are handed out densely while the table keeps the original numbering: if values
        // 1 and 3 are read, they get registers 0 and 1 but stay at entries 1 and 3.
        t->system_values[i] = ureg_declare_system_value(ureg, declared++, semantic);
        // Without native integers the program computes in floats, so these integer ids are
        // converted once and later reads get the converted copy.
        if ((semantic == ZIRC_SEMANTIC_INSTANCEID || semantic == ZIRC_SEMANTIC_VERTEXID) && !ctx->limits.native_integers) {
            const ureg_dst_ref f = ureg_declare_temp(ureg, true);
            ureg_U2F(ureg, ureg_dst_masked(f, WRITEMASK_X), t->system_values[i]);
            t->system_values[i] = ureg_src_scalar(ureg_src_of_dst(f), 0);
        }
    }
    // The instruction walk needs these for array sizes and first slots, so they must be set before
    // it starts.
    t->temp_array_sizes = v->temp_array_sizes;
    t->input_array_decls = v->input_array_decls;
    t->output_array_decls = v->output_array_decls;
    t->input_array_count = v->input_array_count;
    t->output_array_count = v->output_array_count;

    if (const gl_param_list *params = program->parameters; params != nullptr && params->count > 0) {
        t->constants = static_cast<ureg_src_ref *>(calloc(params->count, sizeof(ureg_src_ref)));
        if (t->constants == nullptr) return ST_TRANSLATE_OUT_OF_MEMORY;
        t->constant_count = params->count;
        // A parameter's position is also its constant register number, so literals that become
        // immediates leave their numbers unused and do not shift the uniforms after them.
        for (uint32_t i = 0; i < params->count; ++i) {
            const gl_param_entry &p = params->entries[i];
            switch (p.file) {
            case PROGRAM_STATE:
            case PROGRAM_UNIFORM: t->constants[i] = ureg_declare_constant(ureg, i); break;
            case PROGRAM_CONST:
                // An indirect read computes a constant register at run time, so the literals have
                // to be in the constant file as well, at their own positions.
                if (v->has_indirect_constants) {
                    t->constants[i] = ureg_declare_constant(ureg, i);
                } else {
                    uint32_t words[4];
                    std::memcpy(words, params->values[i], sizeof(words));
                    t->constants[i] = immediate_of(ureg, words, 4, p.data_type != 0 ? p.data_type : GL_FLOAT);
                }
                break;
            default: break;
            }
        }
    }
    if (v->glsl_program != nullptr && program != nullptr) {
        const int stage = st_zirc_stage_of_target(program->target);
        if (stage >= 0) {
            const uint32_t n = v->glsl_program->block_count[stage];
            for (uint32_t i = 0; i < n && i + 1 < UREG_MAX_CONST_BUFFERS; ++i) {
                const uint32_t size = v->glsl_program->block_sizes[stage][i];
                // Block i is bound to constant buffer i + 1, the same offset the block load
                // applies to its buffer index. The size argument is the last 16-byte register: 40
                // bytes give (40 + 15) / 16 - 1 = 2, that is registers 0 to 2.
                ureg_declare_constant_2d(ureg, size == 0 ? 0 : (size + 15) / 16 - 1, i + 1);
            }
        }
    }
    if (v->immediate_count != 0) {
        t->immediates = static_cast<ureg_src_ref *>(calloc(v->immediate_count, sizeof(ureg_src_ref)));
        if (t->immediates == nullptr) return ST_TRANSLATE_OUT_OF_MEMORY;
        for (const exec_node *n = v->immediate_list.head(); !n->is_tail_sentinel(); n = n->next) {
            const auto *imm = static_cast<const st_zirc_immediate *>(n);
            // Entries follow list order, which is the numbering immediate operands use. The list
            // must not be longer than immediate_count, the size of the table.
            t->immediates[t->immediate_count++] =
                immediate_of(ureg, imm->values, static_cast<uint32_t>(imm->word_count), imm->data_type);
        }
    }
    const int32_t unit_limit = ctx->limits.program[STAGE_FRAGMENT].max_texture_image_units;
    for (uint32_t i = 0; i < ST_ZIRC_MAX_SAMPLERS && static_cast<int32_t>(i) < unit_limit; ++i) {
        if (!(v->sampler_mask & (1 << i))) continue;
        t->samplers[i] = ureg_declare_sampler(ureg, i);
        // The view's return type follows the sampler's base kind, with float for anything that is
        // not an integer kind, and is the same for all four channels.
        const uint32_t rt = v->sampler_base_kinds[i] == GLSL_KIND_UINT  ? ZIRC_RETURN_UINT
                            : v->sampler_base_kinds[i] == GLSL_KIND_INT ? ZIRC_RETURN_SINT
                                                                        : ZIRC_RETURN_FLOAT;
        ureg_declare_sampler_view(ureg, i, static_cast<uint32_t>(v->sampler_zirc_targets[i]), rt, rt, rt, rt);
    }
    // Where each subroutine's BGNSUB lands, by subroutine id.
    uint32_t sub_count = static_cast<uint32_t>(v->next_subroutine_id);
    auto *sub_starts = static_cast<uint32_t *>(calloc(sub_count, sizeof(uint32_t)));
    if (sub_starts == nullptr) return ST_TRANSLATE_OUT_OF_MEMORY;
    for (const exec_node *n = v->insn_list.head(); !n->is_tail_sentinel(); n = n->next) {
        const auto *insn = static_cast<const st_zirc_insn *>(n);
        // The number is taken before emit_insn so that it names this entry's own instruction.
        // Fix-ups emitted earlier count too: after a single fog MOV, the first entry starts at 1.
        if (!push(&t->insn_starts, &t->insn_start_count, &t->insn_start_capacity, ureg_instruction_number(ureg)))
            t->error = true;
        if (insn->opcode == ZIRC_OPCODE_BGNSUB && insn->subroutine != nullptr &&
            static_cast<uint32_t>(insn->subroutine->id) < sub_count)
            sub_starts[insn->subroutine->id] = ureg_instruction_number(ureg);
        emit_insn(t, insn);
    }
    // Labels are patched after the walk because a CAL can come before the BGNSUB it goes to, whose
    // position is not known until then.
    for (uint32_t i = 0; i < t->label_count; ++i) {
        const label_record &l = t->labels[i];
        uint32_t target = 0;
        if (l.branch_target & CALL_LABEL) {
            const uint32_t id = l.branch_target & ~CALL_LABEL;
            // An id outside the table falls back to instruction 0.
            target = id < sub_count ? sub_starts[id] : 0;
        } else if (t->insn_start_count > 0) {
            target = t->insn_starts[0];
        }
        ureg_patch_label(ureg, l.label_word, target);
    }
    free(sub_starts);
    // The flag also covers unmapped slots and bad operands, so the out-of-memory code does not
    // always mean that an allocation failed.
    return t->error ? ST_TRANSLATE_OUT_OF_MEMORY : 0;
}
