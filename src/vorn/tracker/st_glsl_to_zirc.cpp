// The intermediate form's core: the visitor's life, appending instructions with relative
// addresses and double splitting, typed opcode selection, immediates, temporaries and the
// multiply-add fusions.
#include "vorn/tracker/st_glsl_to_zirc.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gl/vorn_gl.h"
#include "pipe/zirc/zirc_token.h"
#include "util/pool.h"
#include "util/pool_string.h"
#include "vorn/main/limits.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/uniform_params.h"

namespace {

// Turns requests for single operations into instructions appended to the visitor's list, whose
// order is the order of execution. A request passes through st_zirc_emit, which picks the typed
// opcode, loads indirectly addressed operands through helper instructions that it emits by calling
// itself, appends the instruction and finally splits doubles. Instructions, immediates and operand
// copies live in the visitor's pool and end with it. Failures recorded through st_zirc_fail_link
// set a flag and mark the program unlinked, but emission carries on, so callers must look at the
// flag in the end.
constexpr uint32_t NONE = ZIRC_OPCODE_COUNT;

// Typed variants of the arithmetic opcodes, by working kind.
struct typed_row {
    // st_zirc_pick_opcode finds the row by opcode and the column by working kind. NONE, one past
    // the last opcode, marks a missing variant: MOD on floats yields it, and st_zirc_emit then
    // fails the link.
    uint32_t opcode, double_op, int_op, uint_op, float_op;
};
// Signed and unsigned share an opcode where the low 32 bits come out the same, as in ADD and MUL.
// They differ where the sign matters, as in DIV, MAX and the right shift.
constexpr typed_row typed_rows[] = {
    {ZIRC_OPCODE_ADD, ZIRC_OPCODE_DADD, ZIRC_OPCODE_UADD, ZIRC_OPCODE_UADD, ZIRC_OPCODE_ADD},
    {ZIRC_OPCODE_MUL, ZIRC_OPCODE_DMUL, ZIRC_OPCODE_UMUL, ZIRC_OPCODE_UMUL, ZIRC_OPCODE_MUL},
    {ZIRC_OPCODE_MAD, ZIRC_OPCODE_DMAD, ZIRC_OPCODE_UMAD, ZIRC_OPCODE_UMAD, ZIRC_OPCODE_MAD},
    {ZIRC_OPCODE_FMA, ZIRC_OPCODE_DFMA, ZIRC_OPCODE_UMAD, ZIRC_OPCODE_UMAD, ZIRC_OPCODE_FMA},
    {ZIRC_OPCODE_DIV, ZIRC_OPCODE_DIV, ZIRC_OPCODE_IDIV, ZIRC_OPCODE_UDIV, ZIRC_OPCODE_DIV},
    {ZIRC_OPCODE_MAX, ZIRC_OPCODE_DMAX, ZIRC_OPCODE_IMAX, ZIRC_OPCODE_UMAX, ZIRC_OPCODE_MAX},
    {ZIRC_OPCODE_MIN, ZIRC_OPCODE_DMIN, ZIRC_OPCODE_IMIN, ZIRC_OPCODE_UMIN, ZIRC_OPCODE_MIN},
    {ZIRC_OPCODE_MOD, NONE, ZIRC_OPCODE_MOD, ZIRC_OPCODE_UMOD, NONE},
    {ZIRC_OPCODE_ISHR, NONE, ZIRC_OPCODE_ISHR, ZIRC_OPCODE_USHR, NONE},
    {ZIRC_OPCODE_IMUL_HI, NONE, ZIRC_OPCODE_IMUL_HI, ZIRC_OPCODE_UMUL_HI, NONE},
    {ZIRC_OPCODE_IBFE, NONE, ZIRC_OPCODE_IBFE, ZIRC_OPCODE_UBFE, NONE},
    {ZIRC_OPCODE_IMSB, NONE, ZIRC_OPCODE_IMSB, ZIRC_OPCODE_UMSB, NONE},
    {ZIRC_OPCODE_SSG, ZIRC_OPCODE_DSSG, ZIRC_OPCODE_ISSG, ZIRC_OPCODE_ISSG, ZIRC_OPCODE_SSG},
    {ZIRC_OPCODE_ABS, ZIRC_OPCODE_DABS, ZIRC_OPCODE_IABS, ZIRC_OPCODE_IABS, ZIRC_OPCODE_ABS},
    {ZIRC_OPCODE_SQRT, ZIRC_OPCODE_DSQRT, ZIRC_OPCODE_SQRT, ZIRC_OPCODE_SQRT, ZIRC_OPCODE_SQRT},
    {ZIRC_OPCODE_RCP, ZIRC_OPCODE_DRCP, ZIRC_OPCODE_RCP, ZIRC_OPCODE_RCP, ZIRC_OPCODE_RCP},
    {ZIRC_OPCODE_RSQ, ZIRC_OPCODE_DRSQ, ZIRC_OPCODE_RSQ, ZIRC_OPCODE_RSQ, ZIRC_OPCODE_RSQ},
    {ZIRC_OPCODE_FRC, ZIRC_OPCODE_DFRAC, ZIRC_OPCODE_FRC, ZIRC_OPCODE_FRC, ZIRC_OPCODE_FRC},
    {ZIRC_OPCODE_TRUNC, ZIRC_OPCODE_DTRUNC, ZIRC_OPCODE_TRUNC, ZIRC_OPCODE_TRUNC, ZIRC_OPCODE_TRUNC},
    {ZIRC_OPCODE_CEIL, ZIRC_OPCODE_DCEIL, ZIRC_OPCODE_CEIL, ZIRC_OPCODE_CEIL, ZIRC_OPCODE_CEIL},
    {ZIRC_OPCODE_FLR, ZIRC_OPCODE_DFLR, ZIRC_OPCODE_FLR, ZIRC_OPCODE_FLR, ZIRC_OPCODE_FLR},
    {ZIRC_OPCODE_ROUND, ZIRC_OPCODE_DROUND, ZIRC_OPCODE_ROUND, ZIRC_OPCODE_ROUND, ZIRC_OPCODE_ROUND},
};

// The comparisons: subroutine indices count as int; other kinds differ with native integers.
struct compare_row {
    // native_op serves floats when the visitor has native integers and float_op when it has not.
    // Equality needs no signed form, so those rows use one opcode for both integer columns.
    uint32_t opcode, double_op, int_op, uint_op, native_op, float_op;
};
constexpr compare_row compare_rows[] = {
    {ZIRC_OPCODE_SEQ, ZIRC_OPCODE_DSEQ, ZIRC_OPCODE_USEQ, ZIRC_OPCODE_USEQ, ZIRC_OPCODE_FSEQ, ZIRC_OPCODE_SEQ},
    {ZIRC_OPCODE_SNE, ZIRC_OPCODE_DSNE, ZIRC_OPCODE_USNE, ZIRC_OPCODE_USNE, ZIRC_OPCODE_FSNE, ZIRC_OPCODE_SNE},
    {ZIRC_OPCODE_SGE, ZIRC_OPCODE_DSGE, ZIRC_OPCODE_ISGE, ZIRC_OPCODE_USGE, ZIRC_OPCODE_FSGE, ZIRC_OPCODE_SGE},
    {ZIRC_OPCODE_SLT, ZIRC_OPCODE_DSLT, ZIRC_OPCODE_ISLT, ZIRC_OPCODE_USLT, ZIRC_OPCODE_FSLT, ZIRC_OPCODE_SLT},
};

// In this file register 0 carries an operand's first relative address and register 1 its second.
// Each is a single scalar in x.
const st_zirc_dst address_regs[3] = {
    {PROGRAM_ADDR, 0, 0, WRITEMASK_X, GLSL_KIND_FLOAT, nullptr, nullptr, false, 0},
    {PROGRAM_ADDR, 1, 0, WRITEMASK_X, GLSL_KIND_FLOAT, nullptr, nullptr, false, 0},
    {PROGRAM_ADDR, 2, 0, WRITEMASK_X, GLSL_KIND_FLOAT, nullptr, nullptr, false, 0},
};

bool has_links(const st_zirc_src &s) { return s.rel_addr != nullptr || s.rel_addr_2d != nullptr; }
bool has_links(const st_zirc_dst &d) { return d.rel_addr != nullptr || d.rel_addr_2d != nullptr; }
bool is_constant_file(int32_t file) {
    return file == PROGRAM_STATE || file == PROGRAM_CONST || file == PROGRAM_UNIFORM;
}

// Slabs start small for the many short programs and double up to a bound, so the memory
// taken beyond the instructions made stays below one slab.
constexpr uint32_t FIRST_SLAB_INSNS = 16, LAST_SLAB_INSNS = 1024;

st_zirc_insn *new_insn(glsl_to_zirc_visitor *v) {
    // slab_size is 0 until the first slab exists. The slabs then hold 16, 32, 64 and so on up to
    // 1024 instructions, so the first three serve 112. The instruction handed out is in no list
    // until the caller appends it.
    if (v->slab_left == 0) {
        const uint32_t size = v->slab_size == 0 ? FIRST_SLAB_INSNS : std::min(2 * v->slab_size, LAST_SLAB_INSNS);
        void *slab = pool_alloc_array(v->pool, sizeof(st_zirc_insn), size);
        if (slab == nullptr) return nullptr;
        v->slab_next = static_cast<st_zirc_insn *>(slab);
        v->slab_left = size;
        v->slab_size = size;
    }
    --v->slab_left;
    auto *insn = ::new (v->slab_next++) st_zirc_insn();
    insn->dst[0] = insn->dst[1] = st_zirc_dst();
    return insn;
}

// pending counts the operands, destinations included, that still have relative addresses. Only the
// last of them may hold the address registers, as loading them for another operand would overwrite
// the values. With an indirect destination and an indirect src0 the count is 2: src0 is copied to
// a temporary, the count drops to 1, and the destination gets the registers.
void st_zirc_resolve_rel_addr(glsl_to_zirc_visitor *v, ir_instruction *ir, st_zirc_src *operand, int *pending) {
    if (!has_links(*operand)) return;
    if (*pending == 1) {
        if (operand->rel_addr != nullptr) st_zirc_emit_arl(v, ir, address_regs[0], *operand->rel_addr);
        if (operand->rel_addr_2d != nullptr) st_zirc_emit_arl(v, ir, address_regs[1], *operand->rel_addr_2d);
    } else {
        // Another operand still needs the address registers: this one goes through a copy,
        // which loads them for itself.
        st_zirc_src tmp = st_zirc_new_temp(v, &glsl_type_vec4);
        tmp.type = operand->type;
        // The copy applies the operand's swizzle and negation, so the temporary that replaces it
        // is read plainly.
        st_zirc_emit1(v, ir, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(tmp), *operand);
        *operand = tmp;
    }
    --*pending;
}

// A swizzle has three bits per channel with x lowest, so x, y, x, y is 0 + 1*8 + 0*64 + 1*512 =
// 520.
constexpr uint32_t SWIZZLE_XYXY = 520, SWIZZLE_ZWZW = 1690;

// One double per IR component becomes a pair of 32-bit channels: x is r.xy, y r.zw, z
// (r+1).xy, w (r+1).zw. One instruction per written component.
st_zirc_insn *split_double(glsl_to_zirc_visitor *v, st_zirc_insn *first) {
    // An instruction that writes through its second destination alone takes the components from
    // there.
    const int mask = first->dst[0].file == PROGRAM_UNDEFINED ? first->dst[1].write_mask : first->dst[0].write_mask;
    // The originals are saved because the first pass rewrites *first in place, and later passes
    // start from a copy of that rewritten instruction.
    int dst_mask[2], dst_index[2];
    uint32_t src_swizzle[4];
    int src_index[4];
    for (int d = 0; d < 2; ++d) {
        dst_mask[d] = first->dst[d].write_mask;
        dst_index[d] = first->dst[d].index;
    }
    for (int s = 0; s < 4; ++s) {
        src_swizzle[s] = first->src[s].swizzle;
        src_index[s] = first->src[s].index;
    }
    const bool dst_double = first->dst[0].type == GLSL_KIND_DOUBLE;
    st_zirc_insn *insn = first, *last = first;
    bool first_pass = true;
    for (int i = 0; i < 4; ++i) {
        if (!(mask & (1 << i))) continue;
        if (!first_pass) {
            insn = new_insn(v);
            *insn = *first;
            // The assignment also copied the list links of first, which must not be carried into a
            // new node.
            insn->next = insn->prev = nullptr;
            v->insn_list.append_node(insn);
        }
        first_pass = false;
        for (int d = 0; d < 2; ++d) {
            st_zirc_dst &dst = insn->dst[d];
            if (dst.type == GLSL_KIND_DOUBLE) {
                // Writing component z (i = 2) of a double in register 5 becomes register 6 with
                // mask xy; component w becomes register 6 with mask zw.
                dst.write_mask = (i & 1) ? 12 : 3;
                dst.index = dst_index[d] + (i > 1 ? 1 : 0);
            } else {
                // A destination that is not a double keeps its one channel for this component, or
                // none if it did not write it.
                dst.write_mask = dst_mask[d] & (1 << i);
            }
        }
        for (int s = 0; s < 4; ++s) {
            st_zirc_src &src = insn->src[s];
            const uint32_t sel = st_zirc_selector(src_swizzle[s], static_cast<unsigned>(i));
            if (src.type == GLSL_KIND_DOUBLE) {
                // The swizzle chooses which double is read, and the choice becomes a register and
                // a channel pair: selector w of register 2 reads register 3 as zwzw.
                src.index = src_index[s] + (sel > 1 ? 1 : 0);
                if (sel > 1) src.double_high = true;
                src.swizzle = (sel & 1) ? SWIZZLE_ZWZW : SWIZZLE_XYXY;
            } else if (insn->opcode == ZIRC_OPCODE_F2D || insn->opcode == ZIRC_OPCODE_DLDEXP ||
                       (insn->opcode == ZIRC_OPCODE_UCMP && dst_double)) {
                // These opcodes combine a double with a 32-bit scalar, and that scalar belongs to
                // the component at hand. Multiplying by 585 (1 + 8 + 64 + 512) repeats the
                // selector in all four channels, so y gives yyyy.
                src.swizzle = sel * 585;
            }
        }
        last = insn;
    }
    return last;
}

}  // namespace

glsl_to_zirc_visitor::glsl_to_zirc_visitor() : pool(pool_new_context()) {}

// The array sizes come from malloc or realloc and are not part of the pool, so they need a free of
// their own.
glsl_to_zirc_visitor::~glsl_to_zirc_visitor() {
    free(temp_array_sizes);
    pool_free(pool);
}

// The index must be 0, 1 or 2; it is not checked.
const st_zirc_dst &st_zirc_address_reg(int index) { return address_regs[index]; }

st_zirc_src st_zirc_undef_src() {
    st_zirc_src s;
    s.swizzle = ST_ZIRC_SWIZZLE_XYZW;
    return s;
}

st_zirc_dst st_zirc_undef_dst() {
    st_zirc_dst d;
    d.write_mask = 0x688;  // the identity-swizzle value, as absent destinations carry it
    return d;
}

// A destination has no swizzle or negation, so both are dropped, and the mask covers all four
// channels until the caller narrows it. The address operands are shared with the source, not
// copied.
st_zirc_dst st_zirc_dst_from_src(const st_zirc_src &s) {
    st_zirc_dst d;
    d.file = s.file;
    d.index = s.index;
    d.index_2d = s.index_2d;
    d.write_mask = WRITEMASK_XYZW;
    d.type = s.type;
    d.rel_addr = s.rel_addr;
    d.rel_addr_2d = s.rel_addr_2d;
    d.has_index_2d = s.has_index_2d;
    d.array_id = s.array_id;
    return d;
}

// The write mask is lost here: the source reads all four channels in order, and a caller that
// wants fewer must set the swizzle.
st_zirc_src st_zirc_src_from_dst(const st_zirc_dst &d) {
    st_zirc_src s;
    s.file = d.file;
    s.index = d.index;
    s.index_2d = d.index_2d;
    s.swizzle = ST_ZIRC_SWIZZLE_XYZW;
    s.type = d.type;
    s.rel_addr = d.rel_addr;
    s.rel_addr_2d = d.rel_addr_2d;
    s.has_index_2d = d.has_index_2d;
    s.array_id = d.array_id;
    return s;
}

// The last valid component is repeated, so a read wider than the value does not touch foreign
// channels: 2 gives x, y, y, y and 3 gives x, y, z, z. Sizes outside 1 to 4 are clamped.
uint32_t st_zirc_size_swizzle(unsigned n) {
    constexpr uint32_t table[4] = {0x000, 0x248, 0x488, 0x688};
    return table[(n < 1 ? 1 : n > 4 ? 4 : n) - 1];
}

// Numeric types get a swizzle for their row count. Other types, and a null type, keep the identity
// swizzle, and with a null type the kind stays at its default.
st_zirc_src st_zirc_src_for_type(int32_t file, int32_t index, const glsl_type_desc *t) {
    st_zirc_src s;
    s.file = file;
    s.index = index;
    s.swizzle = ST_ZIRC_SWIZZLE_XYZW;
    if (t == nullptr) return s;
    if (t->is_numeric() && t->rows >= 1) s.swizzle = st_zirc_size_swizzle(t->rows);
    s.type = static_cast<int32_t>(t->base_kind);
    return s;
}

// Double wins over float and float over the integer kinds. Among integers src0 alone decides, so
// MAX of an int and a uint becomes IMAX. A bool counts as int, and without native integers all
// kinds but double are worked on as floats. The third and fourth sources have no say.
uint32_t st_zirc_pick_opcode(const glsl_to_zirc_visitor *v, uint32_t opcode, const st_zirc_src &src0,
                             const st_zirc_src &src1) {
    int kind;
    if (src0.type == GLSL_KIND_DOUBLE || src1.type == GLSL_KIND_DOUBLE) kind = GLSL_KIND_DOUBLE;
    else if (src0.type == GLSL_KIND_FLOAT || src1.type == GLSL_KIND_FLOAT) kind = GLSL_KIND_FLOAT;
    else if (v->has_native_integers) kind = src0.type == GLSL_KIND_BOOL ? static_cast<int>(GLSL_KIND_INT) : src0.type;
    else kind = GLSL_KIND_FLOAT;
    for (const typed_row &r : typed_rows) {
        if (r.opcode != opcode) continue;
        switch (kind) {
        case GLSL_KIND_DOUBLE: return r.double_op;
        case GLSL_KIND_INT: return r.int_op;
        case GLSL_KIND_UINT: return r.uint_op;
        default: return r.float_op;
        }
    }
    for (const compare_row &r : compare_rows) {
        if (r.opcode != opcode) continue;
        if (kind == GLSL_KIND_DOUBLE) return r.double_op;
        if (kind == GLSL_KIND_INT || kind == GLSL_KIND_SUBROUTINE) return r.int_op;
        if (kind == GLSL_KIND_UINT) return r.uint_op;
        return v->has_native_integers ? r.native_op : r.float_op;
    }
    // An opcode in neither table, such as a texture or flow opcode, has no typed forms and passes
    // through.
    return opcode;
}

st_zirc_insn *st_zirc_emit(glsl_to_zirc_visitor *v, ir_instruction *ir, uint32_t opcode, st_zirc_dst dst,
                           st_zirc_dst dst2, st_zirc_src src0, st_zirc_src src1, st_zirc_src src2,
                           st_zirc_src src3) {
    // Helper instructions emitted below take later places in the slab but are appended earlier.
    // The order of execution comes from the list, not from the position in memory.
    st_zirc_insn *insn = new_insn(v);
    if (opcode != ZIRC_OPCODE_MOV) {
        const uint32_t typed = st_zirc_pick_opcode(v, opcode, src0, src1);
        if (typed >= ZIRC_OPCODE_COUNT) {
            st_zirc_fail_link(v, "error: %s has no variant for these operand types\n", zirc_opcode_mnemonic(opcode));
            // The request goes on as a NOP, so the caller still gets an instruction to work with
            // although the link has failed.
            opcode = ZIRC_OPCODE_NOP;
        } else {
            opcode = typed;
        }
    }
    // An element of a constant array at a run-time index is loaded whole into a temporary
    // first, unless this instruction is that load: the instruction itself then reads plain
    // registers, and later reads of the same element can take the temporary (see
    // st_zirc_reuse_indirect_loads).
    const bool whole_load = opcode == ZIRC_OPCODE_MOV && dst.file == PROGRAM_TEMP && !has_links(dst) &&
                            dst.write_mask == WRITEMASK_XYZW && src0.swizzle == ST_ZIRC_SWIZZLE_XYZW &&
                            src0.negate == 0 && src0.type != GLSL_KIND_DOUBLE;
    // The load emitted below meets the conditions of whole_load itself. That ends the recursion;
    // without the test each load would ask for another one.
    if (!whole_load) {
        for (st_zirc_src *s : {&src0, &src1, &src2, &src3}) {
            // Doubles and operands with a second relative address are left to the address register
            // path further down.
            if (s->rel_addr == nullptr || s->rel_addr_2d != nullptr || !is_constant_file(s->file) ||
                s->type == GLSL_KIND_DOUBLE)
                continue;
            st_zirc_src element = *s;
            // The temporary holds the element unchanged. Swizzle and negation are applied where it
            // is read, so differing reads of one element can share the load.
            element.swizzle = ST_ZIRC_SWIZZLE_XYZW;
            element.negate = 0;
            st_zirc_src tmp = st_zirc_new_temp(v, &glsl_type_vec4);
            tmp.type = s->type;
            st_zirc_emit1(v, ir, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(tmp), element);
            tmp.swizzle = s->swizzle;
            tmp.negate = s->negate;
            *s = tmp;
        }
    }
    // The count must be complete before the first operand is resolved. The order below then leaves
    // the registers to the destination if it is indirect, and otherwise to the lowest-numbered
    // indirect source.
    int pending = (has_links(dst) ? 1 : 0) + (has_links(dst2) ? 1 : 0) + (has_links(src0) ? 1 : 0) +
                  (has_links(src1) ? 1 : 0) + (has_links(src2) ? 1 : 0) + (has_links(src3) ? 1 : 0);
    st_zirc_resolve_rel_addr(v, ir, &src3, &pending);
    st_zirc_resolve_rel_addr(v, ir, &src2, &pending);
    st_zirc_resolve_rel_addr(v, ir, &src1, &pending);
    st_zirc_resolve_rel_addr(v, ir, &src0, &pending);
    // The addresses of the destination are loaded after all source copies, since each copy loads
    // the same registers for itself.
    if (has_links(dst)) {
        if (dst.rel_addr != nullptr) st_zirc_emit_arl(v, ir, address_regs[0], *dst.rel_addr);
        if (dst.rel_addr_2d != nullptr) st_zirc_emit_arl(v, ir, address_regs[1], *dst.rel_addr_2d);
    }
    if (dst2.rel_addr != nullptr) st_zirc_emit_arl(v, ir, address_regs[0], *dst2.rel_addr);

    insn->opcode = opcode;
    insn->dst[0] = dst;
    insn->dst[1] = dst2;
    insn->src[0] = src0;
    insn->src[1] = src1;
    insn->src[2] = src2;
    insn->src[3] = src3;
    insn->ir = ir;
    // With an indirect destination the sources have all been moved to temporaries or were plain
    // already, so its own file is the one to check.
    if (has_links(dst)) {
        if (is_constant_file(dst.file)) v->has_indirect_constants = true;
    } else {
        for (const st_zirc_src &s : insn->src)
            if (s.rel_addr != nullptr && is_constant_file(s.file)) v->has_indirect_constants = true;
    }
    v->insn_list.append_node(insn);
    // The third and fourth sources are not tested here. After a split the result is the last of
    // the instructions made, so a change made through the returned pointer reaches that one alone.
    if (insn->dst[0].type == GLSL_KIND_DOUBLE || insn->dst[1].type == GLSL_KIND_DOUBLE ||
        insn->src[0].type == GLSL_KIND_DOUBLE)
        return split_double(v, insn);
    return insn;
}

st_zirc_insn *st_zirc_emit1(glsl_to_zirc_visitor *v, ir_instruction *ir, uint32_t opcode, st_zirc_dst dst,
                            st_zirc_src src0, st_zirc_src src1, st_zirc_src src2, st_zirc_src src3) {
    return st_zirc_emit(v, ir, opcode, dst, st_zirc_undef_dst(), src0, src1, src2, src3);
}

void st_zirc_emit_dot(glsl_to_zirc_visitor *v, ir_instruction *ir, st_zirc_dst dst, st_zirc_src a,
                      st_zirc_src b, unsigned n) {
    // A one-component dot product is a product.
    constexpr uint32_t opcodes[4] = {ZIRC_OPCODE_MUL, ZIRC_OPCODE_DP2, ZIRC_OPCODE_DP3, ZIRC_OPCODE_DP4};
    st_zirc_emit1(v, ir, opcodes[(n < 1 ? 1 : n > 4 ? 4 : n) - 1], dst, a, b);
}

// Meant for opcodes that compute one scalar and write it to each masked channel. Channels that
// read the same pair of selectors share an instruction: mask xyzw with src0 as xyxy and src1 as
// xxxx gives one for x and z and one for y and w. The destination must not overlap a source, as
// the first instruction would change what the next one reads.
void st_zirc_emit_per_channel(glsl_to_zirc_visitor *v, ir_instruction *ir, uint32_t opcode, st_zirc_dst dst,
                              st_zirc_src src0, st_zirc_src src1) {
    // Channels outside the write mask count as done from the start.
    int done = ~dst.write_mask;
    for (unsigned i = 0; i < 4; ++i) {
        if (done & (1 << i)) continue;
        const uint32_t s0 = st_zirc_selector(src0.swizzle, i), s1 = st_zirc_selector(src1.swizzle, i);
        int pass = 1 << i;
        for (unsigned j = i + 1; j < 4; ++j)
            if (!(done & (1 << j)) && st_zirc_selector(src0.swizzle, j) == s0 &&
                st_zirc_selector(src1.swizzle, j) == s1)
                pass |= 1 << j;
        st_zirc_dst d = dst;
        d.write_mask = pass;
        st_zirc_src a = src0, b = src1;
        a.swizzle = s0 * 585;
        b.swizzle = s1 * 585;
        st_zirc_emit1(v, ir, opcode, d, a, b);
        done |= pass;
    }
}

void st_zirc_emit_per_channel(glsl_to_zirc_visitor *v, ir_instruction *ir, uint32_t opcode, st_zirc_dst dst,
                              st_zirc_src src0) {
    st_zirc_src none = st_zirc_undef_src();
    // The same selector in all channels keeps the absent source from splitting groups; the
    // identity swizzle would force one instruction per channel.
    none.swizzle = 0;
    st_zirc_emit_per_channel(v, ir, opcode, dst, src0, none);
}

// Integer values take UARL and all others ARL. The value may itself be indirect, in which case the
// nested emit loads its address first. The instruction passed in is not recorded.
void st_zirc_emit_arl(glsl_to_zirc_visitor *v, ir_instruction *, st_zirc_dst address_dst, const st_zirc_src &value) {
    const uint32_t op =
        value.type == GLSL_KIND_UINT || value.type == GLSL_KIND_INT ? ZIRC_OPCODE_UARL : ZIRC_OPCODE_ARL;
    // The count is the highest register used plus one: loading register 1 makes it at least 2.
    if (address_dst.index + 1 > v->address_reg_count) v->address_reg_count = address_dst.index + 1;
    st_zirc_emit1(v, nullptr, op, address_dst, value);
}

namespace {
// The index key of one immediate entry: its data type, word count and words.
uint64_t immediate_hash(uint32_t data_type, const uint32_t *words, unsigned count) {
    // The hash merely nominates candidates. st_zirc_add_immediate compares type, length and words,
    // so a collision costs time and not correctness.
    uint64_t h = 1469598103934665603ull ^ (uint64_t{data_type} << 8) ^ count;
    for (unsigned i = 0; i < count; ++i) h = (h ^ words[i]) * 1099511628211ull;
    return h;
}
}  // namespace

// Constants go to the parameter list, which fills in the swizzle. Immediates are split into
// entries of up to four words, and the index of the first entry is returned; swizzle is not
// written then. An equal run already present is reused.
int32_t st_zirc_add_immediate(glsl_to_zirc_visitor *v, int32_t file, const uint32_t *values, unsigned count,
                              uint32_t data_type, uint32_t *swizzle) {
    if (file == PROGRAM_CONST) {
        float f[4];
        std::memcpy(f, values, sizeof(uint32_t) * (count > 4 ? 4 : count));
        return _vorn_parameter_list_add_constant(v->stage_program->parameters, f, count, data_type, swizzle);
    }
    // A double takes two words, so three doubles make six words, stored as one entry of four and
    // one of two.
    const unsigned words = data_type == GL_DOUBLE ? count * 2 : count;
    if (words == 0) return 0;  // matches the first entry, or stands at the start of an empty list
    // Reuse whole entries of the same chunking: a scalar is never found inside a wider entry.
    // The first equal run of entries, found through the index of its first entry.
    const unsigned head = words < 4 ? words : 4;
    int32_t found = -1;
    auto [from, to] = v->immediate_positions.equal_range(immediate_hash(data_type, values, head));
    for (auto it = from; it != to; ++it) {
        const int32_t position = it->second;
        // The index may offer equal runs in any order; keeping the lowest position makes the
        // result independent of that order.
        if (found >= 0 && position > found) continue;
        bool match = true;
        for (unsigned done = 0, e = static_cast<unsigned>(position); done < words && match; done += 4, ++e) {
            const unsigned chunk = words - done < 4 ? words - done : 4;
            // The run must fit in the entries present; a match cut off by the end of the list does
            // not count.
            if (e >= v->immediates.size()) {
                match = false;
                break;
            }
            const st_zirc_immediate *imm = v->immediates[e];
            // Words are compared bit by bit, so 0.0 and -0.0 are different immediates.
            match = imm->data_type == data_type && imm->word_count == static_cast<int32_t>(chunk) &&
                    std::memcmp(imm->values, values + done, chunk * sizeof(uint32_t)) == 0;
        }
        if (match) found = position;
    }
    if (found >= 0) return found;
    const auto first = static_cast<int32_t>(v->immediate_count);
    for (unsigned done = 0; done < words; done += 4) {
        const unsigned chunk = words - done < 4 ? words - done : 4;
        auto *imm = ::new (pool_zalloc(v->pool, sizeof(st_zirc_immediate))) st_zirc_immediate();
        std::memcpy(imm->values, values + done, chunk * sizeof(uint32_t));
        imm->word_count = static_cast<int32_t>(chunk);
        imm->data_type = data_type;
        v->immediate_list.append_node(imm);
        // Each chunk is indexed on its own, so a later request can also match starting in the
        // middle of a longer value.
        v->immediate_positions.emplace(immediate_hash(data_type, imm->values, chunk), static_cast<int32_t>(v->immediates.size()));
        v->immediates.push_back(imm);
        ++v->immediate_count;
    }
    return first;
}

namespace {
// The count is 1 in elements, not words: for GL_DOUBLE two words are read from the pointer.
st_zirc_src immediate_src(glsl_to_zirc_visitor *v, const uint32_t *words, uint32_t data_type, int32_t kind) {
    st_zirc_src s;
    s.file = ST_ZIRC_FILE_IMMEDIATE;
    s.index = st_zirc_add_immediate(v, ST_ZIRC_FILE_IMMEDIATE, words, 1, data_type, nullptr);
    s.swizzle = ST_ZIRC_SWIZZLE_XYZW;
    s.type = kind;
    return s;
}
}  // namespace

st_zirc_src st_zirc_float_src(glsl_to_zirc_visitor *v, float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return immediate_src(v, &w, GL_FLOAT, GLSL_KIND_FLOAT);
}

st_zirc_src st_zirc_double_src(glsl_to_zirc_visitor *v, double d) {
    uint32_t w[2];
    std::memcpy(w, &d, 8);
    return immediate_src(v, w, GL_DOUBLE, GLSL_KIND_DOUBLE);
}

st_zirc_src st_zirc_int_src(glsl_to_zirc_visitor *v, int32_t i) {
    uint32_t w;
    std::memcpy(&w, &i, 4);
    return immediate_src(v, &w, GL_INT, GLSL_KIND_INT);
}

// Without native integers an integer is represented as a float, so 3 becomes 3.0f, in line with
// the kind st_zirc_new_temp gives its temporaries.
st_zirc_src st_zirc_typed_src(glsl_to_zirc_visitor *v, int32_t kind, int32_t i) {
    if (!v->has_native_integers || kind == GLSL_KIND_FLOAT) return st_zirc_float_src(v, static_cast<float>(i));
    return st_zirc_int_src(v, i);
}

int st_zirc_type_slots(const glsl_type_desc *t) { return static_cast<int>(type_vec4_slots(t)); }

// Arrays and matrices become a numbered array when indirect temporaries are allowed, so that they
// can be indexed at run time. Everything else takes consecutive plain registers: a type of four
// slots at next index 7 gets 7 to 10, and the next temporary starts at 11. Indices are not given
// back here.
st_zirc_src st_zirc_new_temp(glsl_to_zirc_visitor *v, const glsl_type_desc *t) {
    st_zirc_src s;
    s.type = v->has_native_integers ? static_cast<int32_t>(t->base_kind) : static_cast<int32_t>(GLSL_KIND_FLOAT);
    // Missing compiler options count as no support for indirect temporaries.
    const bool indirect_ok = v->compiler_options != nullptr && !v->compiler_options->emit_no_indirect_temp;
    if (indirect_ok && (t->is_array() || t->is_matrix())) {
        if (v->temp_array_count == v->temp_array_capacity) {
            const uint32_t capacity = v->temp_array_capacity + 32;
            auto *grown = static_cast<uint32_t *>(realloc(v->temp_array_sizes, capacity * sizeof(uint32_t)));
            // A failed realloc leaves the old table in place and owned by the visitor. Temporary 0
            // is returned so the caller can go on while the link is marked as failed.
            if (grown == nullptr) {
                st_zirc_fail_link(v, "error: out of memory for temporary arrays\n");
                s.file = PROGRAM_TEMP;
                s.index = 0;
                return s;
            }
            v->temp_array_sizes = grown;
            v->temp_array_capacity = capacity;
        }
        s.file = ST_ZIRC_FILE_ARRAY;
        // The array's number sits above bit 16, so the third array has 2 << 16 combined with the
        // bias. The same number is its position in temp_array_sizes, which is why the count is
        // raised after both uses.
        s.index = static_cast<int32_t>((v->temp_array_count << 16) | ST_ZIRC_ARRAY_BIAS);
        v->temp_array_sizes[v->temp_array_count++] = static_cast<uint32_t>(st_zirc_type_slots(t));
    } else {
        s.file = PROGRAM_TEMP;
        s.index = v->next_temp_index;
        v->next_temp_index += st_zirc_type_slots(t);
    }
    s.swizzle = t->is_record() || t->is_array() ? ST_ZIRC_SWIZZLE_XYZW : st_zirc_size_swizzle(t->rows);
    return s;
}

// Null means that the variable has no storage yet.
st_zirc_storage *st_zirc_find_storage(glsl_to_zirc_visitor *v, const ir_variable *var) {
    const auto found = v->storage_of.find(var);
    return found != v->storage_of.end() ? found->second : nullptr;
}

void st_zirc_keep_storage(glsl_to_zirc_visitor *v, st_zirc_storage *s) {
    v->storage_list.append_node(s);
    v->storage_of.emplace(s->var, s);  // an earlier entry of the variable stays the one found
}

// The copy is shallow: address operands that s points to are shared with it.
st_zirc_src *st_zirc_copy_src(glsl_to_zirc_visitor *v, const st_zirc_src &s) {
    return ::new (pool_zalloc(v->pool, sizeof(st_zirc_src))) st_zirc_src(s);
}

// Without a record to copy from, the instruction gets a default one. On failure insn->tex is
// cleared, so callers must test the result before they fill it in.
st_zirc_tex_operands *st_zirc_give_tex_operands(glsl_to_zirc_visitor *v, st_zirc_insn *insn,
                                                const st_zirc_tex_operands *from) {
    void *place = pool_zalloc(v->pool, sizeof(st_zirc_tex_operands));
    if (place == nullptr) {
        st_zirc_fail_link(v, "error: out of memory for a texture instruction\n");
        insn->tex = nullptr;
        return nullptr;
    }
    insn->tex = from != nullptr ? ::new (place) st_zirc_tex_operands(*from) : ::new (place) st_zirc_tex_operands();
    return insn->tex;
}

// The failed flag is set even when there is no program to report to. The function returns
// normally, so the caller must leave its own state usable, and the program is marked unlinked even
// if no message could be built.
void st_zirc_fail_link(glsl_to_zirc_visitor *v, const char *format, ...) {
    v->failed = true;
    st_glsl_link_view *p = v->glsl_program;
    if (p == nullptr) return;
    va_list args;
    va_start(args, format);
    char *text = pool_vasprintf(v->pool, format, args);
    va_end(args);
    if (text != nullptr && p->append_log != nullptr) p->append_log(p->program, text);
    pool_free(text);
    if (p->set_unlinked != nullptr) p->set_unlinked(p->program);
}

unsigned st_zirc_src_count(const st_zirc_insn *insn) {
    const zirc_opcode_info *info = zirc_opcode_info_lookup(insn->opcode);
    if (info == nullptr) return 0;
    // For texture opcodes the table counts the sampler as a source, while here it lives in the
    // texture record; num_src 2 therefore means one entry of src. The test for zero keeps the
    // subtraction from wrapping.
    return info->is_tex && info->num_src > 0 ? info->num_src - 1u : info->num_src;
}

unsigned st_zirc_dst_count(const st_zirc_insn *insn) {
    const zirc_opcode_info *info = zirc_opcode_info_lookup(insn->opcode);
    return info == nullptr ? 0 : info->num_dst;
}
