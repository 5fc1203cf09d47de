// ir_to_vorn_visitor: linked GLSL IR to a pending instruction list, copy propagation, the
// conversion into gl_program_instruction records and the branch targets.
#include "vorn/program/ir_to_vorn.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gl/vorn_gl.h"
#include "glsl/ir.h"
#include "glsl/glsl_version.h"
#include "glsl/ir_operations.h"
#include "glsl/ir_print_visitor.h"
#include "glsl/ir_visitor.h"
#include "util/pool.h"
#include "util/pool_string.h"
#include "vorn/main/limits.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/glsl_link_view.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_print.h"
#include "vorn/tracker/st_glsl_to_zirc.h"

namespace {

// A source operand before conversion. The swizzle packs one three-bit selector per channel, x
// lowest; negate holds one bit per channel. A non-null rel points to the operand whose value is
// added to index at run time.
struct pending_src {
    uint32_t file = PROGRAM_UNDEFINED;
    int32_t index = 0;
    uint32_t swizzle = SWIZZLE_NOOP;
    uint32_t negate = 0;
    pending_src *rel = nullptr;
};

// A destination operand before conversion. It has a write mask where a source has a swizzle, and
// the same rel pointer for run-time indexing.
struct pending_dst {
    uint32_t file = PROGRAM_UNDEFINED;
    int32_t index = 0;
    uint32_t write_mask = WRITEMASK_XYZW;
    uint32_t cond_mask = COND_TR;
    pending_src *rel = nullptr;
};

// One instruction of the pending list, linked through its exec_node base. The ir pointer is the
// node it was made for and serves the annotated listing.
struct pending_instruction : exec_node {
    uint32_t opcode = OPCODE_NOP;
    pending_dst dst;
    pending_src src[3];
    ir_instruction *ir = nullptr;
    bool cond_update = false, saturate = false;
    int32_t sampler = 0;
    uint32_t tex_target = 0;
    bool shadow = false;
    int32_t branch_target = -1;
};

// Records which register file and first index hold a variable, so that later dereferences of it
// reach the same storage.
struct variable_slot : exec_node {
    uint32_t file = 0;
    int32_t index = 0;
    ir_variable *var = nullptr;
};

// The swizzle that reads an n-component value and repeats its last component in the remaining
// channels: n = 2 gives 0x248, selectors 0, 1, 1, 1 from the lowest bits up. Sizes outside 1 to 4
// are clamped. For n = 1 the x component is replicated, which lets a scalar stand beside a vector
// in a per-component instruction.
uint32_t size_swizzle(unsigned n) {
    constexpr uint32_t table[4] = {0x000, 0x248, 0x488, 0x688};
    return table[(n < 1 ? 1 : n > 4 ? 4 : n) - 1];
}

// Registers a value of the type occupies.
int vec4_slots(const glsl_type_desc *t) {
    // A scalar takes a whole register, like a vector. A struct of a vec3, a mat4 and a float takes
    // 1 + 4 + 1 = 6, and an array of three such structs 18.
    if (t->is_matrix()) return t->columns;
    if (t->is_struct()) {
        int n = 0;
        for (uint32_t i = 0; i < t->length; ++i) n += vec4_slots(t->members[i].type);
        return n;
    }
    if (t->is_array()) return static_cast<int>(t->length) * vec4_slots(t->element);
    return 1;
}

uint32_t swizzle_for(const glsl_type_desc *t) {
    return t->is_numeric() ? size_swizzle(t->rows) : SWIZZLE_NOOP;
}

// Walks the IR and appends pending instructions. Visitors of values leave their operand in result,
// with PROGRAM_UNDEFINED meaning there is none; visitors of statements only append. Nested visits
// overwrite result, so a visitor copies an operand out through value() before it visits the next
// one. An error sets failed and the walk may go on, so the caller must test failed before it uses
// the list.
class ir_to_vorn_visitor : public ir_visitor {
public:
    gl_context_record *ctx;
    gl_stage_program *prog;
    st_glsl_link_view *glsl_program;
    const gl_compiler_options *options;
    // The next free temporary. Numbering starts at 1 and a register is not handed out twice, so at
    // the end this is also the temporary count, with the unused index 0 included.
    int32_t next_register = 1;
    pending_src result;
    exec_node_list variables;
    exec_node_list instructions;
    // Pending operands, instructions and variable slots are allocated from this pool, so they are
    // not freed one by one and must not be used after the visitor.
    pool_owner pool{pool_new_context()};
    bool failed = false;

    ir_to_vorn_visitor(gl_context_record *c, gl_stage_program *p, st_glsl_link_view *g, const gl_compiler_options *o)
        : ctx(c), prog(p), glsl_program(g), options(o) {}

    // The format attribute counts the implicit this as argument 1, which makes the format string
    // argument 3. If the text cannot be formatted, the prefix is still logged.
    void log(const char *prefix, const char *format, ...) __attribute__((format(printf, 3, 4))) {
        if (glsl_program == nullptr || glsl_program->append_log == nullptr) return;
        va_list args;
        va_start(args, format);
        char *text = pool_vasprintf(pool.get(), format, args);
        va_end(args);
        glsl_program->append_log(glsl_program->program, prefix);
        if (text != nullptr) glsl_program->append_log(glsl_program->program, text);
        pool_free(text);
    }
    template <typename... Args>
    void fail(const char *format, Args... args) {
        // Logging, the failed flag and the link status go together here: the flag stops this
        // translation, while set_unlinked makes the failure visible on the program object.
        log("error: ", format, args...);
        failed = true;
        if (glsl_program != nullptr && glsl_program->set_unlinked != nullptr) glsl_program->set_unlinked(glsl_program->program);
    }

    // Moves an operand into the pool so that a rel pointer to it stays valid after the visitor
    // function that computed it returns.
    pending_src *copy(const pending_src &s) { return ::new (pool_zalloc(pool.get(), sizeof(pending_src))) pending_src(s); }

    // Reserves consecutive registers for the type and returns the first as an operand. With
    // next_register at 5, a mat4 gets 5 to 8 and the next value starts at 9.
    pending_src new_temporary(const glsl_type_desc *t) {
        pending_src s;
        s.file = PROGRAM_TEMP;
        s.index = next_register;
        next_register += vec4_slots(t);
        s.swizzle = t->is_struct() || t->is_array() ? SWIZZLE_NOOP : size_swizzle(t->rows);
        return s;
    }
    // The swizzle and negation of the source are dropped, since a destination has neither; the
    // relative address is kept.
    static pending_dst dst_of(const pending_src &s, uint32_t mask = WRITEMASK_XYZW) {
        pending_dst d;
        d.file = s.file;
        d.index = s.index;
        d.write_mask = mask;
        d.rel = s.rel;
        return d;
    }
    static pending_src src_of(const pending_dst &d) {
        pending_src s;
        s.file = d.file;
        s.index = d.index;
        s.rel = d.rel;
        return s;
    }
    // The parameter list chooses where the scalar is stored and reports the component through the
    // swizzle, so the returned swizzle has to be used with the index.
    pending_src float_constant_operand(float v) {
        pending_src s;
        s.file = PROGRAM_CONST;
        uint32_t swizzle = SWIZZLE_NOOP;
        s.index = _vorn_parameter_list_add_constant(prog->parameters, &v, 1, GL_FLOAT, &swizzle);
        s.swizzle = swizzle;
        return s;
    }

    // There is a single address register, so just one relative operand can remain in the final
    // instruction. While others are still pending, this one is read into a temporary by a MOV,
    // which also applies its swizzle and negation. That MOV has one relative operand itself, so
    // the nested call loads the address and makes no further temporary.
    void load_relative_address(ir_instruction *ir, pending_src *s, int *pending) {
        if (s->rel == nullptr) return;
        pending_dst address;
        address.file = PROGRAM_ADDR;
        address.write_mask = WRITEMASK_X;
        append_instruction(ir, OPCODE_ARL, address, *s->rel);
        if (*pending != 1) {
            const pending_src t = new_temporary(&glsl_type_vec4);
            append_instruction(ir, OPCODE_MOV, dst_of(t), *s);
            *s = t;
        }
        --*pending;
    }

    // Sources are resolved from last to first and the destination at the end, so that the address
    // register holds the right value when the instruction runs. For a[i] = b[j] + c[k], the c and
    // b operands go through temporaries and the final ARL loads i. The returned node is the last
    // one in the list, so a caller may still set its saturate or texture fields.
    pending_instruction *append_instruction(ir_instruction *ir, uint32_t opcode, pending_dst dst = pending_dst(),
                                            pending_src s0 = pending_src(), pending_src s1 = pending_src(),
                                            pending_src s2 = pending_src()) {
        if (dst.file == PROGRAM_UNDEFINED && opcode != OPCODE_ARL) dst = pending_dst();
        // The destination counts as pending as well. With a relative destination, even the last
        // relative source sees a count of 2 and is copied out before the destination's ARL
        // replaces the address.
        int pending = (dst.rel ? 1 : 0) + (s0.rel ? 1 : 0) + (s1.rel ? 1 : 0) + (s2.rel ? 1 : 0);
        load_relative_address(ir, &s2, &pending);
        load_relative_address(ir, &s1, &pending);
        load_relative_address(ir, &s0, &pending);
        if (dst.rel != nullptr) {
            pending_dst address;
            address.file = PROGRAM_ADDR;
            address.write_mask = WRITEMASK_X;
            append_instruction(ir, OPCODE_ARL, address, *dst.rel);
        }
        auto *insn = ::new (pool_zalloc(pool.get(), sizeof(pending_instruction))) pending_instruction();
        insn->opcode = opcode;
        insn->dst = dst;
        insn->src[0] = s0;
        insn->src[1] = s1;
        insn->src[2] = s2;
        insn->ir = ir;
        instructions.append_node(insn);
        return insn;
    }

    void append_dot(ir_instruction *ir, pending_dst d, pending_src a, pending_src b, unsigned n) {
        // A one-component dot product is a product.
        constexpr uint32_t opcodes[4] = {OPCODE_MUL, OPCODE_DP2, OPCODE_DP3, OPCODE_DP4};
        append_instruction(ir, opcodes[(n < 1 ? 1 : n > 4 ? 4 : n) - 1], d, a, b);
    }

    // For opcodes that compute one scalar and replicate it. Channels whose selectors agree in both
    // operands share an instruction: with mask xyz and both operands selecting x, y, x, the first
    // instruction writes xz and the second writes y.
    void append_per_channel(ir_instruction *ir, uint32_t opcode, pending_dst d, pending_src a, pending_src b) {
        // Channels outside the write mask start as done, so no instruction is made for them.
        uint32_t done = ~d.write_mask & 0xF;
        for (unsigned c = 0; c < 4; ++c) {
            if (done & (1u << c)) continue;
            const uint32_t sa = swizzle_selector(a.swizzle, c), sb = swizzle_selector(b.swizzle, c);
            uint32_t mask = 1u << c;
            for (unsigned e = c + 1; e < 4; ++e)
                if (!(done & (1u << e)) && swizzle_selector(a.swizzle, e) == sa && swizzle_selector(b.swizzle, e) == sb)
                    mask |= 1u << e;
            pending_dst dd = d;
            dd.write_mask = mask;
            pending_src aa = a, bb = b;
            aa.swizzle = swizzle_replicate(sa);
            bb.swizzle = swizzle_replicate(sb);
            append_instruction(ir, opcode, dd, aa, bb);
            done |= mask;
        }
    }

    // The value of an rvalue; false after a failed link.
    bool value(ir_rvalue *r, pending_src *out) {
        // Clearing the file first is what makes a missing result detectable; otherwise the operand
        // of an earlier visit would pass for this one's.
        result.file = PROGRAM_UNDEFINED;
        r->accept(this);
        if (result.file == PROGRAM_UNDEFINED) {
            // One message per fault: an operand whose own translation failed already said why.
            if (!failed) fail("failed to get tree for expression operand\n");
            return false;
        }
        *out = result;
        return true;
    }

    // Variables are matched by node address, not by name, so two variables of the same name in
    // different scopes keep separate storage.
    variable_slot *find_variable_slot(const ir_variable *var) {
        for (exec_node *n = variables.head(); !n->is_tail_sentinel(); n = n->next)
            if (static_cast<variable_slot *>(n)->var == var) return static_cast<variable_slot *>(n);
        return nullptr;
    }
    variable_slot *add_slot(uint32_t file, int32_t index, ir_variable *var) {
        auto *s = ::new (pool_zalloc(pool.get(), sizeof(variable_slot))) variable_slot();
        s->file = file;
        s->index = index;
        s->var = var;
        variables.append_node(s);
        return s;
    }

    // Turns an add whose operand m is a product into a MAD. False means the pattern does not match
    // and nothing was emitted. True is also returned when an operand failed: the error is already
    // logged and result stays undefined, so the caller must not translate the operands a second
    // time.
    bool try_fused_multiply_add(ir_expression *e, int m) {
        ir_expression *product = e->operands[m]->as_expression();
        if (product == nullptr || product->operation != ir_op_mul) return false;
        pending_src a, b, c;
        if (!value(product->operands[0], &a) || !value(product->operands[1], &b) || !value(e->operands[1 - m], &c))
            return true;
        const pending_src r = new_temporary(e->type);
        append_instruction(e, OPCODE_MAD, dst_of(r, (1u << e->type->rows) - 1), a, b, c);
        result = r;
        return true;
    }

    // Folds a && !b into one MAD. Booleans are the floats 0 and 1, so a + a * (-b) is 1 for a = 1,
    // b = 0 and is 0 for the other three pairs. The return value follows the same rule as in
    // try_fused_multiply_add.
    bool try_and_not(ir_expression *e, int t) {
        ir_expression *inverted = e->operands[t]->as_expression();
        if (inverted == nullptr || inverted->operation != ir_op_logic_not) return false;
        pending_src a, b;
        if (!value(e->operands[1 - t], &a) || !value(inverted->operands[0], &b)) return true;
        b.negate = ~b.negate & 0xF;
        const pending_src r = new_temporary(e->type);
        append_instruction(e, OPCODE_MAD, dst_of(r, (1u << e->type->rows) - 1), a, b, a);  // a * (1 - b)
        result = r;
        return true;
    }

    // Prepares a condition for CMP, which picks its second operand where the first is below zero
    // and its third elsewhere. A comparison with zero needs no instruction of its own, as the sign
    // of the other side decides. The return value says whether the caller must swap the two
    // choices; it is also false on failure, so failed has to be tested.
    bool prepare_move_condition(ir_rvalue *cond, pending_src *out) {
        ir_expression *e = cond->as_expression();
        bool negate = true, swap = false;
        ir_rvalue *visit = cond;
        if (e != nullptr && ir_expression_operand_count(e) == 2) {
            const int zero = e->operands[0]->all_zero() ? 0 : e->operands[1]->all_zero() ? 1 : -1;
            const bool left = zero == 0;
            bool known = true;
            // Strict comparisons map directly: x > 0 becomes -x < 0. The inclusive ones are tested
            // through their opposite with the choices swapped: x >= 0 takes the value when x < 0
            // does not hold, so x = 0 counts as true.
            switch (e->operation) {
            case ir_op_less: negate = left; swap = false; break;
            case ir_op_greater: negate = !left; swap = false; break;
            case ir_op_lequal: negate = !left; swap = true; break;
            case ir_op_gequal: negate = left; swap = true; break;
            default: known = false; break;
            }
            if (zero >= 0 && known) {
                visit = e->operands[1 - zero];
            } else {
                // Any other condition is evaluated to 0 or 1 and negated, so true becomes -1 and
                // passes the below-zero test.
                negate = true;
                swap = false;
            }
        }
        if (!value(visit, out)) return false;
        if (negate) out->negate = ~out->negate & 0xF;
        return swap;
    }

    void visit_barrier(ir_barrier *) override { fail("barriers have no program instruction\n"); }
    void visit_end_primitive(ir_end_primitive *) override {}
    void visit_emit_vertex(ir_emit_vertex *) override {}
    void visit_loop_jump(ir_loop_jump *j) override { append_instruction(j, j->is_break() ? OPCODE_BRK : OPCODE_CONT); }
    // The IR loop has no condition of its own; it ends through a loop jump in the body, which
    // becomes BRK. Jump targets are filled in by resolve_branch_targets, once instruction numbers
    // are final.
    void visit_loop(ir_loop *l) override {
        append_instruction(l, OPCODE_BGNLOOP);
        visit_list(&l->body);
        append_instruction(l, OPCODE_ENDLOOP);
    }
    // When the condition cannot be translated neither branch is visited, so no IF is left without
    // its ENDIF. An empty else list makes no ELSE, and the IF then branches straight to the ENDIF.
    void visit_if(ir_if *i) override {
        pending_src c;
        if (!value(i->condition, &c)) return;
        append_instruction(i->condition, OPCODE_IF, pending_dst(), c);
        visit_list(&i->then_list);
        if (!i->else_list.is_empty()) {
            append_instruction(i->condition, OPCODE_ELSE);
            visit_list(&i->else_list);
        }
        append_instruction(i->condition, OPCODE_ENDIF);
    }
    void visit_discard(ir_discard *d) override {
        if (d->condition == nullptr) {
            append_instruction(d, OPCODE_KIL_NV);
            return;
        }
        pending_src c;
        if (!value(d->condition, &c)) return;
        // KIL discards the fragment when a component is below zero. Negation turns a true
        // condition from 1 into -1, while false stays at zero and the fragment survives.
        c.negate = ~c.negate & 0xF;
        append_instruction(d, OPCODE_KIL, pending_dst(), c);
    }
    void visit_return(ir_return *r) override { append_instruction(r, OPCODE_RET); }
    void visit_call(ir_call *) override { fail("calls must be inlined before translation to program instructions\n"); }
    void visit_function_signature(ir_function_signature *) override {}
    // Only the body of a parameterless main is translated. Calls are required to be inlined by
    // then, and visit_call fails on one that is left.
    void visit_function(ir_function *f) override {
        if (std::strcmp(f->name, "main") != 0) return;
        for (exec_node *n = f->signatures.head(); !n->is_tail_sentinel(); n = n->next) {
            auto *sig = static_cast<ir_function_signature *>(ir_instruction::from_link(n));
            if (sig->parameters.is_empty()) {
                visit_list(&sig->body);
                return;
            }
        }
    }
    void visit_list(exec_node_list *list) {
        for (exec_node *n = list->head(); !n->is_tail_sentinel();) {
            // The successor is read before the visit, so a visitor may unlink the current node
            // without ending the walk.
            exec_node *next = n->next;
            ir_instruction::from_link(n)->accept(this);
            n = next;
        }
    }

    // Gives built-in uniforms their storage at the declaration, so this must run before the first
    // dereference; otherwise that dereference would make a plain PROGRAM_UNIFORM slot. Other
    // variables get their storage on first use.
    void visit_variable(ir_variable *var) override {
        if (std::strcmp(var->name, "gl_FragCoord") == 0) return;  // the layout flags come with the stage layout
        if (var->mode() != ir_var_uniform || std::strncmp(var->name, "gl_", 3) != 0) return;
        const unsigned slots = var->state_slot_count;
        bool identity = true;
        for (unsigned i = 0; i < slots; ++i)
            if (static_cast<uint32_t>(var->state_slots[i].swizzle) != SWIZZLE_NOOP) identity = false;
        variable_slot *slot;
        pending_dst d;
        // With identity swizzles throughout, the variable is read in place from the state
        // parameters. If one slot has a swizzle, the whole variable is copied to temporaries
        // instead, because a later relative access could not apply a different swizzle to each
        // register.
        if (identity) {
            slot = add_slot(PROGRAM_STATE, -1, var);
        } else {
            const pending_src t = new_temporary(var->type);
            slot = add_slot(PROGRAM_TEMP, t.index, var);
            d = dst_of(t);
        }
        // In the in-place case only the first parameter index is kept, and element i is later read
        // at that index plus i. This relies on the list placing the variable's states one after
        // another.
        for (unsigned i = 0; i < slots; ++i) {
            const int32_t p = _vorn_parameter_list_add_state(prog->parameters, var->state_slots[i].tokens);
            if (slot->file == PROGRAM_STATE) {
                if (slot->index < 0) slot->index = p;
                continue;
            }
            pending_src s;
            s.file = PROGRAM_STATE;
            s.index = p;
            s.swizzle = static_cast<uint32_t>(var->state_slots[i].swizzle);
            append_instruction(var, OPCODE_MOV, d, s);
            ++d.index;
        }
        // The number of registers written must match the type: for a mat4 at temporary 6, four
        // slots leave d.index at 10, which is 6 + 4. Fewer slots would leave registers that are
        // read without being written.
        if (slot->file == PROGRAM_TEMP && d.index != slot->index + vec4_slots(var->type))
            fail("failed to load builtin uniform `%s' (%d/%d regs loaded)\n", var->name, d.index - slot->index,
                 vec4_slots(var->type));
    }

    // Storage is created on the first dereference and found again afterwards. Function-local
    // variables get new temporaries; uniforms, inputs, outputs and system values use their
    // assigned location as the register index, so locations must be set before translation.
    void visit_dereference_variable(ir_dereference_variable *deref) override {
        ir_variable *var = deref->var;
        variable_slot *slot = find_variable_slot(var);
        if (slot == nullptr) {
            switch (var->mode()) {
            case ir_var_auto:
            case ir_var_temporary: slot = add_slot(PROGRAM_TEMP, new_temporary(var->type).index, var); break;
            case ir_var_uniform: slot = add_slot(PROGRAM_UNIFORM, var->location, var); break;
            case ir_var_shader_in: slot = add_slot(PROGRAM_INPUT, var->location, var); break;
            case ir_var_shader_out: slot = add_slot(PROGRAM_OUTPUT, var->location, var); break;
            case ir_var_system_value: slot = add_slot(PROGRAM_SYSVAL, var->location, var); break;
            default:
                fail("failed to make storage for %s\n", var->name);
                result = pending_src();
                return;
            }
        }
        // Starting from a blank operand removes any negation or relative address left by an
        // earlier visit.
        result = pending_src();
        result.file = slot->file;
        result.index = slot->index;
        result.swizzle = swizzle_for(var->type);
    }

    // Also selects a matrix column, whose element size is one register. The base operand is held
    // in src because visiting the index overwrites result.
    void visit_dereference_array(ir_dereference_array *deref) override {
        const int size = vec4_slots(deref->type);
        pending_src src;
        if (!value(deref->array, &src)) return;
        if (ir_constant *k = deref->index->as_constant()) {
            // A constant index is folded into the register number: element 2 of an array of mat4
            // adds 2 * 4 = 8 and needs no address register.
            src.index += k->get_int_component(0) * size;
        } else {
            pending_src index;
            if (!value(deref->index, &index)) return;
            // A run-time index counts elements while the address counts registers, so it is
            // multiplied by the element size. The arithmetic is done in floats, as for other
            // integer values here.
            if (size != 1) {
                const pending_src scaled = new_temporary(&glsl_type_float);
                append_instruction(deref, OPCODE_MUL, dst_of(scaled), index, float_constant_operand(static_cast<float>(size)));
                index = scaled;
            }
            // An outer dereference may already have made the base relative, as in a[i][j]. An
            // operand holds one address, so the two scaled indices are added into a new one.
            if (src.rel != nullptr) {
                const pending_src sum = new_temporary(&glsl_type_float);
                append_instruction(deref, OPCODE_ADD, dst_of(sum), index, *src.rel);
                index = sum;
            }
            src.rel = copy(index);
        }
        src.swizzle = deref->type->is_numeric() && deref->type->columns == 1 ? size_swizzle(deref->type->rows) : SWIZZLE_NOOP;
        result = src;
    }

    // The field's offset is the sum of the registers of the fields before it. In a struct of vec3,
    // mat4 and float, the float lies 1 + 4 = 5 registers after the start.
    void visit_dereference_record(ir_dereference_record *deref) override {
        pending_src src;
        if (!value(deref->record, &src)) return;
        const glsl_type_desc *rt = deref->record->type;
        const glsl_type_desc *field = &glsl_type_error;
        for (uint32_t i = 0; i < rt->length; ++i) {
            if (std::strcmp(rt->members[i].name, deref->field_name) == 0) {
                field = rt->members[i].type;
                break;
            }
            src.index += vec4_slots(rt->members[i].type);
        }
        src.swizzle = field->is_numeric() && field->columns == 1 ? size_swizzle(field->rows) : SWIZZLE_NOOP;
        result = src;
    }

    // Composes the new selection with the operand's own swizzle, so no instruction is needed.
    // Taking .yx of an operand that selects w, z, y, x gives z, w, and the last selector is
    // repeated for z, w, w, w.
    void visit_swizzle(ir_swizzle *swz) override {
        pending_src src;
        if (!value(swz->val, &src)) return;
        uint32_t swizzle = 0, last = 0;
        for (unsigned i = 0; i < 4; ++i) {
            if (i < swz->count()) last = swizzle_selector(src.swizzle, swz->component(i));
            swizzle |= last << (3 * i);
        }
        src.swizzle = swizzle;
        result = src;
    }

    void visit_constant(ir_constant *c) override {
        const glsl_type_desc *t = c->type;
        if (t->is_struct() || t->is_array()) {
            // An aggregate constant is built in consecutive temporaries so that it can be indexed
            // like a variable. Members may be aggregates too: value() recurses, and the moves then
            // copy the member's registers one by one.
            const pending_src temp = new_temporary(t);
            pending_dst d = dst_of(temp);
            auto move = [&](ir_constant *member) {
                pending_src s;
                if (!value(member, &s)) return;
                for (int i = 0; i < vec4_slots(member->type); ++i, ++d.index, ++s.index) append_instruction(c, OPCODE_MOV, d, s);
            };
            if (t->is_struct()) {
                for (exec_node *n = c->members.head(); !n->is_tail_sentinel(); n = n->next)
                    move(static_cast<ir_constant *>(ir_instruction::from_link(n)));
            } else {
                for (uint32_t i = 0; i < t->length; ++i) move(c->elements[i]);
            }
            // Set after the members, since translating each of them overwrites result.
            result = temp;
            return;
        }
        // Tested before the matrix branch, which reads float storage and would misread a double
        // matrix.
        if (t->is_double()) {
            fail("double-precision constants have no program instruction\n");
            result = pending_src();
            return;
        }
        if (t->is_matrix()) {
            const pending_src temp = new_temporary(t);
            pending_dst d = dst_of(temp);
            // Values are stored column by column, so in a mat3 column 1 starts at element 3. Each
            // column becomes a constant of its own and is moved into its own register.
            for (unsigned col = 0; col < t->columns; ++col, ++d.index) {
                pending_src s;
                s.file = PROGRAM_CONST;
                s.index = _vorn_parameter_list_add(prog->parameters, PROGRAM_CONST, nullptr, t->rows, GL_FLOAT,
                                                   &c->value.f[col * t->rows], nullptr);
                s.swizzle = size_swizzle(t->rows);
                append_instruction(c, OPCODE_MOV, d, s);
            }
            result = temp;
            return;
        }
        // The program works in floats, so every scalar kind is converted: true becomes 1.0, and
        // integers beyond 24 bits are rounded, as 16777217 becomes 16777216.
        float values[4] = {0, 0, 0, 0};
        for (unsigned i = 0; i < t->rows && i < 4; ++i) {
            switch (t->base_kind) {
            case GLSL_KIND_FLOAT: values[i] = c->value.f[i]; break;
            case GLSL_KIND_UINT: values[i] = static_cast<float>(c->value.u[i]); break;
            case GLSL_KIND_INT: values[i] = static_cast<float>(c->value.i[i]); break;
            case GLSL_KIND_BOOL: values[i] = c->value.b[i] ? 1.0f : 0.0f; break;
            default: break;
            }
        }
        pending_src s;
        s.file = PROGRAM_CONST;
        // The swizzle goes in as the one for the vector's size and may come back changed when the
        // list places the values in other components.
        uint32_t swizzle = size_swizzle(t->rows);
        s.index = _vorn_parameter_list_add_constant(prog->parameters, values, t->rows, GL_FLOAT, &swizzle);
        s.swizzle = swizzle;
        result = s;
    }

    // The right side is evaluated before the target's address. A failed operand ends the
    // assignment before a move is emitted, though instructions of the parts already translated
    // stay in the list.
    void visit_assignment(ir_assignment *a) override {
        pending_src r;
        if (!value(a->rhs, &r)) return;
        pending_src l_src;
        if (!value(a->lhs, &l_src)) return;
        pending_dst l = dst_of(l_src);
        const glsl_type_desc *lt = a->lhs->type;
        // The right side is packed while the target channels may have gaps. For mask yw and a
        // source selecting x, y, y, y, the new swizzle is y, x, y, y: target y takes the first
        // source component, w the second, and unwritten channels take a filler. A scalar target or
        // a zero mask keeps the full write mask.
        if (a->write_mask != 0 && !lt->is_scalar()) {
            l.write_mask = a->write_mask & 0xF;
            unsigned lowest = 0;
            while (lowest < 4 && !(l.write_mask & (1u << lowest))) ++lowest;
            const uint32_t first = swizzle_selector(r.swizzle, lowest);
            uint32_t swizzle = 0;
            unsigned next = 0;
            for (unsigned ch = 0; ch < 4; ++ch)
                swizzle |= ((l.write_mask & (1u << ch)) ? swizzle_selector(r.swizzle, next++) : first) << (3 * ch);
            r.swizzle = swizzle;
        }
        pending_src cond;
        bool swap = false;
        if (a->condition != nullptr) {
            // A false return may mean either no swap or a failed condition, so failed is checked
            // before cond is used.
            swap = prepare_move_condition(a->condition, &cond);
            if (failed) return;
        }
        // Matrices, arrays and structs are moved one register at a time, with both indices
        // advancing together.
        for (int i = 0; i < vec4_slots(lt); ++i, ++l.index, ++r.index) {
            if (a->condition == nullptr) {
                append_instruction(a, OPCODE_MOV, l, r);
            } else {
                // There is no predicated move here, so the target is always written and receives
                // its own old value where the condition is false. The swap exchanges new and old
                // value to match the test made by prepare_move_condition.
                pending_src ls = src_of(l);
                append_instruction(a, OPCODE_CMP, l, cond, swap ? ls : r, swap ? r : ls);
            }
        }
    }

    void visit_texture(ir_texture *t) override;
    void visit_expression(ir_expression *e) override;
};

// Gathers the coordinate, projector, comparator and level of a lookup into the channels of one
// temporary, then emits the texture instruction. The order of the moves matters because these
// values share the register, and w is used for more than one of them.
void ir_to_vorn_visitor::visit_texture(ir_texture *t) {
    const glsl_type_desc *T = t->sampler->type->without_array();
    pending_src coord;
    if (t->op == ir_txs) coord = float_constant_operand(0.0f);
    else if (t->coordinate == nullptr || !value(t->coordinate, &coord)) return;
    // The coordinate is copied even when it is already in a register, since the steps below write
    // into its other channels and must not change the variable it came from.
    const pending_src c = new_temporary(&glsl_type_vec4);
    const unsigned width = t->coordinate != nullptr ? t->coordinate->type->rows : 1;
    append_instruction(t, OPCODE_MOV, dst_of(c, (1u << width) - 1), coord);
    pending_src q, lod, dx, dy;
    if (t->projector != nullptr && !value(t->projector, &q)) return;
    const pending_src r = new_temporary(&glsl_type_vec4);
    uint32_t opcode = OPCODE_NOP;
    switch (t->op) {
    case ir_tex:
    case ir_txs: opcode = OPCODE_TEX; break;
    case ir_txb: opcode = OPCODE_TXB; if (!value(t->level_info, &lod)) return; break;
    case ir_txl:
    case ir_txf: opcode = OPCODE_TXL; if (!value(t->level_info, &lod)) return; break;
    case ir_txd:
        opcode = OPCODE_TXD;
        if (!value(t->level_info, &dx) || !value(t->derivative_y, &dy)) return;
        break;
    default: break;
    }
    pending_src coordinate = c;
    if (t->projector != nullptr) {
        // A plain lookup has a projective opcode that divides by w itself, so the projector just
        // goes into w. The other opcodes have none, so the division is done by hand below.
        if (opcode == OPCODE_TEX) {
            append_instruction(t, OPCODE_MOV, dst_of(c, WRITEMASK_W), q);
            opcode = OPCODE_TXP;
        } else {
            // The reciprocal is kept in w for the multiply that follows. A comparator has to be
            // divided as well, so it is placed in z next to the xy coordinate first. With
            // coordinate (2, 4), comparator 1 and projector 2, the register ends with xyz = (1, 2,
            // 0.5).
            append_instruction(t, OPCODE_RCP, dst_of(c, WRITEMASK_W), q);
            pending_src p = c;
            if (t->shadow_comparator != nullptr) {
                pending_src ref;
                if (!value(t->shadow_comparator, &ref)) return;
                p = new_temporary(&glsl_type_vec4);
                append_instruction(t, OPCODE_MOV, dst_of(p, 4), ref);
                append_instruction(t, OPCODE_MOV, dst_of(p, 3), c);
            }
            pending_src w = c;
            w.swizzle = swizzle_replicate(3);
            append_instruction(t, OPCODE_MUL, dst_of(c, WRITEMASK_XYZ), p, w);
        }
    }
    // Skipped when the manual projection has already put the divided comparator into z. For TXP
    // the raw value is right, because the instruction divides it along with the coordinate. A 2D
    // array uses z for the layer, so its comparator goes into w.
    if (t->shadow_comparator != nullptr && (t->projector == nullptr || opcode == OPCODE_TXP)) {
        pending_src ref;
        if (!value(t->shadow_comparator, &ref)) return;
        const bool in_w = T->sampler_dim == GLSL_SAMPLER_DIM_2D && T->is_arrayed;
        append_instruction(t, OPCODE_MOV, dst_of(c, in_w ? WRITEMASK_W : 4), ref);
    }
    // The level or bias comes last, because w may have held the reciprocal of the projector until
    // the multiply above.
    if (opcode == OPCODE_TXL || opcode == OPCODE_TXB) append_instruction(t, OPCODE_MOV, dst_of(c, WRITEMASK_W), lod);
    // Explicit derivatives do not fit in the coordinate register and take the second and third
    // source operands.
    pending_instruction *n = opcode == OPCODE_TXD ? append_instruction(t, opcode, dst_of(r), coordinate, dx, dy)
                                                  : append_instruction(t, opcode, dst_of(r), coordinate);
    n->shadow = t->shadow_comparator != nullptr;
    n->sampler = _vorn_sampler_unit_for_deref(t->sampler, glsl_program, prog);
    n->tex_target = T->sampler_dim == GLSL_SAMPLER_DIM_BUF ? 0u : static_cast<uint32_t>(st_zirc_texture_target_of(T));
    result = r;
}

// Expression rows: how each IR operation becomes instructions.
struct expr_state {
    ir_to_vorn_visitor *v;
    ir_expression *e;
    pending_src a[3];
    pending_src r;
    pending_dst d;
    uint32_t opcode;
};
using expr_handler = void (*)(expr_state &);
struct expr_row {
    expr_handler handler;
    uint32_t opcode;
};

bool fragment(const expr_state &x) { return x.v->prog->target == GL_FRAGMENT_PROGRAM_ARB; }
// Flips the sign of all four channels, so negating an already negated operand cancels out.
pending_src negated(pending_src s) {
    s.negate = ~s.negate & 0xF;
    return s;
}
// Valid only directly after an append, when the last node is the instruction just emitted.
pending_instruction *last(expr_state &x) {
    return static_cast<pending_instruction *>(x.v->instructions.last_node());
}
// Saturate the boolean sum in a fragment program, else turn it into 0 or 1 with SLT.
void to_boolean(expr_state &x) {
    // The input is a sum of 0 and 1 values, so it is not negative. A sum of 2 saturates to 1; on
    // the other path -2 < 0 gives 1 and a zero sum gives 0.
    if (fragment(x)) last(x)->saturate = true;
    else x.v->append_instruction(x.e, OPCODE_SLT, x.d, negated(x.r), x.v->float_constant_operand(0.0f));
}

void h_nothing(expr_state &) {}
void h_plain(expr_state &x) { x.v->append_instruction(x.e, x.opcode, x.d, x.a[0], x.a[1], x.a[2]); }
void h_per_channel(expr_state &x) { x.v->append_per_channel(x.e, x.opcode, x.d, x.a[0], x.a[1]); }
// Bools and integers are held as floats, so these conversions change nothing and the operand is
// passed on. The temporary reserved for the result stays unused.
void h_pass(expr_state &x) { x.r = x.a[0]; }
void h_neg(expr_state &x) { x.r = negated(x.a[0]); }
void h_not(expr_state &x) { x.v->append_instruction(x.e, OPCODE_ADD, x.d, negated(x.a[0]), x.v->float_constant_operand(1.0f)); }
// Computes a * (1 / sqrt(a)) and then selects the product only where -a < 0. For a = 4 that is 4 *
// 0.5 = 2. For a = 0 the reciprocal root is not finite, and the final CMP replaces the product
// with 0.
void h_sqrt(expr_state &x) {
    x.v->append_per_channel(x.e, OPCODE_RSQ, x.d, x.a[0], x.a[0]);
    x.v->append_instruction(x.e, OPCODE_MUL, x.d, x.r, x.a[0]);
    x.v->append_instruction(x.e, OPCODE_CMP, x.d, negated(x.a[0]), x.r, x.v->float_constant_operand(0.0f));
}
void h_sat(expr_state &x) { x.v->append_instruction(x.e, OPCODE_MOV, x.d, x.a[0])->saturate = true; }
// Adds the operand's size to OPCODE_NOISE1, so the four noise opcodes must stay consecutive.
void h_noise(expr_state &x) {
    const unsigned n = x.e->operands[0]->type->rows;
    x.v->append_instruction(x.e, OPCODE_NOISE1 + (n < 1 ? 0 : n > 4 ? 3 : n - 1), x.d, x.a[0]);
}
void h_to_bool(expr_state &x) { x.v->append_instruction(x.e, OPCODE_SNE, x.d, x.a[0], x.v->float_constant_operand(0.0f)); }
// Uses ceil(x) = -floor(-x): for 1.2 the floor of -1.2 is -2, and the negated result is 2. The
// outer negation is a source modifier on r, so it costs no instruction.
void h_ceil(expr_state &x) {
    x.v->append_instruction(x.e, OPCODE_FLR, x.d, negated(x.a[0]));
    x.r = negated(x.r);
}
// LRP takes the weight first and the value for weight 1 second, so the IR operands are passed in
// reverse. Mixing 4 and 8 with weight 0.25 gives 0.25 * 8 + 0.75 * 4 = 5.
void h_lrp(expr_state &x) { x.v->append_instruction(x.e, OPCODE_LRP, x.d, x.a[2], x.a[1], x.a[0]); }
void h_dot(expr_state &x) {
    const unsigned n0 = x.e->operands[0]->type->rows, n1 = x.e->operands[1]->type->rows;
    x.v->append_dot(x.e, x.d, x.a[0], x.a[1], n0 > n1 ? n0 : n1);
}
// The dot product of a boolean vector with itself counts its true components: (1, 1, 0) gives 2,
// which to_boolean reduces to 1.
void h_any(expr_state &x) {
    x.v->append_dot(x.e, x.d, x.a[0], x.a[0], x.e->operands[0]->type->rows);
    to_boolean(x);
}
void h_logic_or(expr_state &x) {
    x.v->append_instruction(x.e, OPCODE_ADD, x.d, x.a[0], x.a[1]);
    to_boolean(x);
}
bool is_vector(const ir_rvalue *r) { return r->type->is_vector(); }
// Scalars are compared directly. For vectors, SNE marks each differing component with 1 and a dot
// product counts them. Any-not-equal reduces the count to 0 or 1; all-equal tests -count >= 0,
// which holds only for a count of 0. Two differing components give -2 >= 0, so the vectors are not
// equal.
void h_vector_compare(expr_state &x) {
    const bool all = x.opcode == OPCODE_SEQ;
    if (!is_vector(x.e->operands[0]) && !is_vector(x.e->operands[1])) {
        x.v->append_instruction(x.e, x.opcode, x.d, x.a[0], x.a[1]);
        return;
    }
    const pending_src t = x.v->new_temporary(&glsl_type_vec4);
    x.v->append_instruction(x.e, OPCODE_SNE, ir_to_vorn_visitor::dst_of(t), x.a[0], x.a[1]);
    const unsigned n0 = x.e->operands[0]->type->rows, n1 = x.e->operands[1]->type->rows;
    x.v->append_dot(x.e, x.d, t, t, n0 > n1 ? n0 : n1);
    if (all) x.v->append_instruction(x.e, OPCODE_SGE, x.d, negated(x.r), x.v->float_constant_operand(0.0f));
    else to_boolean(x);
}
// After this failure the expression still yields its temporary, so the walk goes on and later
// errors are logged too.
void h_integer_bits(expr_state &x) { x.v->fail("integer bit operations have no program instruction\n"); }
// tan x as sin x times the reciprocal of cos x.
void h_tan(expr_state &x) {
    // Sine and cosine need separate temporaries because both are live until the final multiply.
    // The reciprocal can overwrite c in place, as each RCP reads the one channel it writes.
    const pending_src s = x.v->new_temporary(&glsl_type_vec4), c = x.v->new_temporary(&glsl_type_vec4);
    x.v->append_per_channel(x.e, OPCODE_SIN, ir_to_vorn_visitor::dst_of(s), x.a[0], x.a[1]);
    x.v->append_per_channel(x.e, OPCODE_COS, ir_to_vorn_visitor::dst_of(c), x.a[0], x.a[1]);
    x.v->append_per_channel(x.e, OPCODE_RCP, ir_to_vorn_visitor::dst_of(c), c, c);
    x.v->append_instruction(x.e, OPCODE_MUL, x.d, s, c);
}
void h_inverse_trigonometry(expr_state &x) { x.v->fail("asin, acos and atan have no program instruction\n"); }

struct expr_entry {
    int op;
    expr_handler handler;
    uint32_t opcode;
};
// Operations not listed produce no instruction; their result is the unwritten temporary.
constexpr expr_entry expr_entries[] = {
    {ir_op_logic_not, h_not, OPCODE_NOP},
    {ir_op_neg, h_neg, OPCODE_NOP},
    {ir_op_abs, h_plain, OPCODE_ABS},
    {ir_op_sign, h_plain, OPCODE_SSG},
    {ir_op_rcp, h_per_channel, OPCODE_RCP},
    {ir_op_rsq, h_per_channel, OPCODE_RSQ},
    {ir_op_exp2, h_per_channel, OPCODE_EX2},
    {ir_op_log2, h_per_channel, OPCODE_LG2},
    {ir_op_sin, h_per_channel, OPCODE_SIN},
    {ir_op_cos, h_per_channel, OPCODE_COS},
    {ir_op_tan, h_tan, OPCODE_NOP},
    {ir_op_asin, h_inverse_trigonometry, OPCODE_NOP},
    {ir_op_acos, h_inverse_trigonometry, OPCODE_NOP},
    {ir_op_atan, h_inverse_trigonometry, OPCODE_NOP},
    {ir_op_atan2, h_inverse_trigonometry, OPCODE_NOP},
    {ir_op_sqrt, h_sqrt, OPCODE_NOP},
    {ir_op_dFdx, h_plain, OPCODE_DDX},
    {ir_op_dFdy, h_plain, OPCODE_DDY},
    {ir_op_saturate, h_sat, OPCODE_NOP},
    {ir_op_noise, h_noise, OPCODE_NOP},
    {ir_op_add, h_plain, OPCODE_ADD},
    {ir_op_sub, h_plain, OPCODE_SUB},
    {ir_op_mul, h_plain, OPCODE_MUL},
    {ir_op_mod, h_plain, OPCODE_MUL},
    {ir_op_less, h_plain, OPCODE_SLT},
    {ir_op_greater, h_plain, OPCODE_SGT},
    {ir_op_lequal, h_plain, OPCODE_SLE},
    {ir_op_gequal, h_plain, OPCODE_SGE},
    {ir_op_equal, h_plain, OPCODE_SEQ},
    {ir_op_nequal, h_plain, OPCODE_SNE},
    {ir_op_logic_xor, h_plain, OPCODE_SNE},
    {ir_op_all_equal, h_vector_compare, OPCODE_SEQ},
    {ir_op_any_nequal, h_vector_compare, OPCODE_SNE},
    {ir_op_any, h_any, OPCODE_NOP},
    {ir_op_logic_or, h_logic_or, OPCODE_NOP},
    {ir_op_logic_and, h_plain, OPCODE_MUL},
    {ir_op_dot, h_dot, OPCODE_NOP},
    {ir_op_i2f, h_pass, OPCODE_NOP},
    {ir_op_b2f, h_pass, OPCODE_NOP},
    {ir_op_b2i, h_pass, OPCODE_NOP},
    {ir_op_u2f, h_pass, OPCODE_NOP},
    {ir_op_i2u, h_pass, OPCODE_NOP},
    {ir_op_u2i, h_pass, OPCODE_NOP},
    {ir_op_f2i, h_plain, OPCODE_TRUNC},
    {ir_op_f2u, h_plain, OPCODE_TRUNC},
    {ir_op_trunc, h_plain, OPCODE_TRUNC},
    {ir_op_f2b, h_to_bool, OPCODE_NOP},
    {ir_op_i2b, h_to_bool, OPCODE_NOP},
    {ir_op_ceil, h_ceil, OPCODE_NOP},
    {ir_op_floor, h_plain, OPCODE_FLR},
    {ir_op_fract, h_plain, OPCODE_FRC},
    {ir_op_min, h_plain, OPCODE_MIN},
    {ir_op_max, h_plain, OPCODE_MAX},
    {ir_op_pow, h_per_channel, OPCODE_POW},
    {ir_op_lshift, h_integer_bits, OPCODE_NOP},
    {ir_op_rshift, h_integer_bits, OPCODE_NOP},
    {ir_op_bit_and, h_integer_bits, OPCODE_NOP},
    {ir_op_bit_xor, h_integer_bits, OPCODE_NOP},
    {ir_op_bit_or, h_integer_bits, OPCODE_NOP},
    {ir_op_bit_not, h_integer_bits, OPCODE_NOP},
    {ir_op_round_even, h_plain, OPCODE_MOV},
    {ir_op_lrp, h_lrp, OPCODE_NOP},
};

// The table of every operation, built once from the rows above.
struct expr_table {
    // Indexed directly by operation number. Every row is first set to h_nothing and then the
    // listed ones are overwritten, so a repeated entry would take the later row. The constexpr
    // object is built at compile time, where an operation number outside the array is a compile
    // error.
    expr_row rows[ir_expression_operation_count];
    constexpr expr_table() : rows() {
        for (expr_row &r : rows) r = {h_nothing, OPCODE_NOP};
        for (const expr_entry &e : expr_entries) rows[e.op] = {e.handler, e.opcode};
    }
};
constexpr expr_table expression_table;

void ir_to_vorn_visitor::visit_expression(ir_expression *e) {
    // The fused forms are tried before the operands are translated, as they translate the inner
    // operands themselves; doing it later would emit the product or the inverted value twice.
    // Operand 1 is tested first, so in a * b + c * d the second product is fused and the first is
    // computed separately.
    if (e->operation == ir_op_add && (try_fused_multiply_add(e, 1) || try_fused_multiply_add(e, 0))) return;
    if (e->operation == ir_op_logic_and && (try_and_not(e, 1) || try_and_not(e, 0))) return;
    if (e->operation == ir_op_vector) {
        fail("vector constructors must be lowered before translation\n");
        result = pending_src();
        return;
    }
    expr_state x{};
    x.v = this;
    x.e = e;
    const unsigned n = ir_expression_operand_count(e);
    for (unsigned i = 0; i < n && i < 3; ++i) {
        // A failed operand leaves result undefined, so each enclosing value() call fails too
        // without logging again.
        if (!value(e->operands[i], &x.a[i])) {
            result = pending_src();
            return;
        }
    }
    x.r = new_temporary(e->type);
    // One mask bit per component: a vec3 result gives (1 << 3) - 1 = 7, that is xyz.
    x.d = dst_of(x.r, (1u << e->type->rows) - 1);
    if (e->operation < 0 || e->operation >= ir_expression_operation_count) {
        result = x.r;
        return;
    }
    const expr_row &row = expression_table.rows[e->operation];
    x.opcode = row.opcode;
    row.handler(x);
    result = x.r;
}

// Swizzle, negation and relative address are ignored, so callers have to check those themselves.
bool same_register(const pending_src &a, const pending_src &b) { return a.file == b.file && a.index == b.index; }

// Replaces reads of a temporary by reads of the register it was copied from. For register r and
// channel c, copy[4 * r + c] holds the MOV that last set the channel while its source is
// unchanged, and level holds the IF depth of that MOV. Each instruction first has its sources
// rewritten, then drops the entries its write makes stale, and then may record itself. The MOVs
// themselves stay in the list.
void propagate_copies(ir_to_vorn_visitor *v) {
    const auto count = static_cast<uint32_t>(4 * (v->next_register > 0 ? v->next_register : 1));
    auto *copy = static_cast<pending_instruction **>(pool_zalloc(v->pool.get(), sizeof(void *) * count));
    auto *level = static_cast<int *>(pool_zalloc(v->pool.get(), sizeof(int) * count));
    // The pass is an optimization, so without memory the list is left as it is and remains
    // correct.
    if (copy == nullptr || level == nullptr) return;
    int depth = 0;
    auto forget = [&](auto pred) {
        for (uint32_t i = 0; i < count; ++i)
            if (copy[i] != nullptr && pred(i)) copy[i] = nullptr;
    };
    auto entry = [&](int32_t reg, uint32_t c) -> pending_instruction ** {
        const int64_t i = 4 * int64_t{reg} + c;
        return reg >= 0 && i < count ? &copy[i] : nullptr;
    };
    for (exec_node *node = v->instructions.head(); !node->is_tail_sentinel(); node = node->next) {
        auto *insn = static_cast<pending_instruction *>(node);
        for (pending_src &s : insn->src) {
            if (s.file != PROGRAM_TEMP || s.rel != nullptr) continue;
            pending_instruction *first = nullptr;
            bool good = true;
            // An operand has one file and index, so it can be replaced only if all four selected
            // channels were copied from the same register. One unknown channel keeps the old
            // operand.
            for (unsigned c = 0; c < 4 && good; ++c) {
                pending_instruction **e = entry(s.index, swizzle_selector(s.swizzle, c) & 3);
                if (e == nullptr || *e == nullptr) good = false;
                else if (first == nullptr) first = *e;
                else if (!same_register(first->src[0], (*e)->src[0])) good = false;
            }
            if (!good || first == nullptr) continue;
            uint32_t swizzle = 0;
            for (unsigned c = 0; c < 4; ++c) {
                // The copy's swizzle is looked up through the operand's own. After a MOV of source
                // yx into t3.xy, a read of t3.yyyy selects channel 1 of the MOV, which is x, and
                // becomes xxxx of the source.
                const uint32_t sel = swizzle_selector(s.swizzle, c) & 3;
                swizzle |= swizzle_selector((*entry(s.index, sel))->src[0].swizzle, sel) << (3 * c);
            }
            // Negation is left alone: recorded copies have none, so the operand's own sign still
            // applies.
            s.file = first->src[0].file;
            s.index = first->src[0].index;
            s.swizzle = swizzle;
        }
        switch (insn->opcode) {
        // The start of a loop is reached again from its end and the end also from any BRK, so what
        // held on the straight path need not hold there.
        case OPCODE_BGNLOOP:
        case OPCODE_ENDLOOP: forget([](uint32_t) { return true; }); break;
        case OPCODE_IF: ++depth; break;
        case OPCODE_ELSE:
        case OPCODE_ENDIF:
            // Drops copies made inside the branch that just ended, since the other path did not
            // run them. A copy from before the IF has a lower level and survives, unless a write
            // in the branch has already removed it.
            forget([&](uint32_t i) { return level[i] >= depth; });
            if (insn->opcode == OPCODE_ENDIF) --depth;
            break;
        default: {
            const pending_dst &d = insn->dst;
            // A relative write to a temporary may hit any register, so no entry can be kept.
            // Through a relative output only copies whose source is an output can become stale.
            if (d.file == PROGRAM_TEMP && d.rel != nullptr) {
                forget([](uint32_t) { return true; });
            } else if (d.file == PROGRAM_OUTPUT && d.rel != nullptr) {
                forget([&](uint32_t i) { return copy[i]->src[0].file == PROGRAM_OUTPUT; });
            } else if (d.file == PROGRAM_TEMP || d.file == PROGRAM_OUTPUT) {
                if (d.file == PROGRAM_TEMP)
                    for (unsigned c = 0; c < 4; ++c)
                        if (d.write_mask & (1u << c))
                            if (pending_instruction **e = entry(d.index, c)) *e = nullptr;
                // The entries of other registers that read from the overwritten channels go too.
                // After MOV t5, t2, a write to t2.y removes only the entry for t5.y.
                forget([&](uint32_t i) {
                    const pending_src &from = copy[i]->src[0];
                    return from.file == d.file && from.index == d.index &&
                           (d.write_mask & (1u << swizzle_selector(from.swizzle, i % 4))) != 0;
                });
            }
            break;
        }
        }
        // Only a plain direct move is recorded, as a replaced operand cannot carry saturation or
        // an address. A register moved to itself is excluded because the write has changed the
        // source. This must follow the invalidation above, which would otherwise erase the new
        // entry. The source may have been rewritten in this same step, so chains of copies shorten
        // to their origin.
        const pending_src &s0 = insn->src[0];
        if (insn->opcode == OPCODE_MOV && insn->dst.file == PROGRAM_TEMP && insn->dst.rel == nullptr && s0.rel == nullptr &&
            !same_register(s0, ir_to_vorn_visitor::src_of(insn->dst)) && !insn->saturate && s0.negate == 0) {
            for (unsigned c = 0; c < 4; ++c) {
                if (!(insn->dst.write_mask & (1u << c))) continue;
                if (pending_instruction **e = entry(insn->dst.index, c)) {
                    *e = insn;
                    level[e - copy] = depth;
                }
            }
        }
    }
    pool_free(copy);
    pool_free(level);
}

}  // namespace


namespace {

// Program instructions keep 13-bit signed source and 12-bit destination indices.
bool fits_src(int32_t index) { return index >= -4096 && index < 4096; }
bool fits_dst(int32_t index) { return index >= 0 && index < 4096; }

// Writes one pending instruction into its packed record. A register index that does not fit its
// bit field fails the link here, where it would otherwise be cut to another register. It also
// notes on the program which register files are addressed relatively, one bit per file.
bool convert(ir_to_vorn_visitor *v, const pending_instruction &p, gl_program_instruction *out) {
    out->opcode = p.opcode;
    out->flags.cond_update = p.cond_update;
    out->flags.saturate = p.saturate;
    if (!fits_dst(p.dst.file == PROGRAM_UNDEFINED ? 0 : p.dst.index)) {
        v->fail("register index %d is out of range\n", p.dst.index);
        return false;
    }
    out->dst.file = p.dst.file;
    out->dst.index = static_cast<uint32_t>(p.dst.file == PROGRAM_UNDEFINED ? 0 : p.dst.index);
    out->dst.write_mask = p.dst.write_mask;
    out->dst.cond_mask = p.dst.cond_mask;
    out->dst.rel_addr = p.dst.rel != nullptr;
    if (p.dst.rel != nullptr) v->prog->indirect_register_files |= 1u << p.dst.file;
    for (int i = 0; i < 3; ++i) {
        const pending_src &s = p.src[i];
        if (!fits_src(s.index)) {
            v->fail("register index %d is out of range\n", s.index);
            return false;
        }
        out->src[i].file = s.file;
        out->src[i].index = s.index;
        out->src[i].swizzle = s.swizzle;
        out->src[i].negate = s.negate;
        out->src[i].rel_addr = s.rel != nullptr;
        if (s.rel != nullptr) v->prog->indirect_register_files |= 1u << s.file;
    }
    out->flags.tex_unit = static_cast<uint32_t>(p.sampler) & 31;
    out->flags.tex_target = p.tex_target & 15;
    out->flags.tex_shadow = p.shadow;
    // -1 marks a target not yet set; resolve_branch_targets relies on it to recognize jumps that
    // still need one.
    out->branch_target = -1;
    switch (p.opcode) {
    case OPCODE_ARL: v->prog->num_address_regs = 1; break;
    // The remaining cases only log a warning about the compiler options; translation continues and
    // the link status is kept.
    case OPCODE_IF:
        if (v->options != nullptr && v->options->max_if_depth == 0)
            v->log("warning: ", "Couldn't flatten if-statement.  This will likely result in software rasterization.\n");
        break;
    case OPCODE_BGNLOOP:
        if (v->options != nullptr && v->options->emit_no_loops)
            v->log("warning: ", "Couldn't unroll loop.  This will likely result in software rasterization.\n");
        break;
    case OPCODE_CONT:
        if (v->options != nullptr && v->options->emit_no_cont)
            v->log("warning: ", "Couldn't lower continue-statement.  This will likely result in software rasterization.\n");
        break;
    default: break;
    }
    return true;
}

// IF goes to its ELSE or ENDIF, ELSE to its ENDIF, BRK and CONT to the loop's ENDLOOP, and
// BGNLOOP and ENDLOOP to each other.
void resolve_branch_targets(gl_program_instruction *insts, uint32_t n) {
    // Each stack holds the instruction numbers of the open constructs. Nesting deeper than 64 is
    // still counted, so that the closing instructions pair up correctly, but it is not recorded
    // and those targets stay at -1.
    uint32_t ifs[64], loops[64];
    uint32_t if_depth = 0, loop_depth = 0;
    for (uint32_t i = 0; i < n; ++i) {
        gl_program_instruction &inst = insts[i];
        switch (inst.opcode) {
        case OPCODE_IF:
            if (if_depth < 64) ifs[if_depth] = i;
            ++if_depth;
            break;
        case OPCODE_ELSE:
            if (if_depth > 0 && if_depth <= 64) {
                insts[ifs[if_depth - 1]].branch_target = static_cast<int32_t>(i);
                // The ELSE takes the place of its IF on the stack, so the ENDIF patches whichever
                // came last. With IF at 4, ELSE at 9 and ENDIF at 12, instruction 4 gets target 9
                // and instruction 9 gets 12.
                ifs[if_depth - 1] = i;
            }
            break;
        case OPCODE_ENDIF:
            if (if_depth > 0 && if_depth <= 64) insts[ifs[if_depth - 1]].branch_target = static_cast<int32_t>(i);
            if (if_depth > 0) --if_depth;
            break;
        case OPCODE_BGNLOOP:
            if (loop_depth < 64) loops[loop_depth] = i;
            ++loop_depth;
            break;
        case OPCODE_ENDLOOP:
            if (loop_depth > 0 && loop_depth <= 64) {
                const uint32_t begin = loops[loop_depth - 1];
                // Inner loops close first and have set their own jumps, so a target still at -1
                // between the two ends belongs to this loop.
                for (uint32_t j = begin + 1; j < i; ++j)
                    if ((insts[j].opcode == OPCODE_BRK || insts[j].opcode == OPCODE_CONT) && insts[j].branch_target == -1)
                        insts[j].branch_target = static_cast<int32_t>(i);
                insts[begin].branch_target = static_cast<int32_t>(i);
                inst.branch_target = static_cast<int32_t>(begin);
            }
            if (loop_depth > 0) --loop_depth;
            break;
        default: break;
        }
    }
}

// The stage (0 vertex ... 5 compute) whose program target the program has; 0 when none.
int32_t stage_of_target(GLenum target) {
    for (uint32_t s = 0; s < 6; ++s)
        if (_vorn_glsl_stage_target(s) == target) return static_cast<int32_t>(s);
    return 0;
}

// Each instruction after its number, under the IR node it was made for when that node differs
// from the one printed last; the indent follows the flow-control nesting.
void print_annotated_listing(const gl_program_instruction *insts, const ir_instruction *const *nodes, uint32_t n,
                             const gl_stage_program *program) {
    const ir_instruction *last = nullptr;
    int indent = 0;
    for (uint32_t i = 0; i < n; ++i) {
        fprintf(stdout, "%3d: ", static_cast<int>(i));
        // Several instructions often come from one IR node; it is printed once, above the first of
        // them.
        if (nodes[i] != nullptr && nodes[i] != last) {
            for (int k = 0; k < indent; ++k) fputc(' ', stdout);
            ir_print_visitor printer(stdout);
            // The visitor interface takes non-const nodes, although printing is all that is done
            // here.
            const_cast<ir_instruction *>(nodes[i])->accept(&printer);
            fprintf(stdout, "\n     ");
            last = nodes[i];
        }
        indent = _vorn_write_instruction_text(stdout, &insts[i], indent, LISTING_DEBUG, program);
    }
}

}  // namespace

// Runs the whole translation: walk, copy propagation, conversion, branch targets and the optional
// dump. On false the program keeps its previous instruction array, but its parameter list and
// temporary count may already have changed. On success the program owns the new array.
bool ir_to_vorn_translate_ir(gl_context_record *ctx, gl_stage_program *program, st_glsl_link_view *glsl_program,
                             const gl_compiler_options *options, exec_node_list *ir, bool dump) {
    ir_to_vorn_visitor v(ctx, program, glsl_program, options);
    v.visit_list(ir);
    // The END is appended even after an error, and it guarantees at least one instruction, so the
    // allocation below is never of size zero.
    v.append_instruction(nullptr, OPCODE_END);
    if (v.failed) return false;
    program->num_temporaries = static_cast<uint32_t>(v.next_register);
    // Must run on the pending list, before conversion copies the operands into the records. It
    // neither adds nor removes nodes.
    propagate_copies(&v);
    const uint32_t n = v.instructions.node_count();
    auto *insts = static_cast<gl_program_instruction *>(calloc(n, sizeof(gl_program_instruction)));
    if (insts == nullptr) {
        v.fail("out of memory for %u program instructions\n", n);
        return false;
    }
    uint32_t i = 0;
    for (exec_node *node = v.instructions.head(); !node->is_tail_sentinel(); node = node->next, ++i) {
        if (!convert(&v, *static_cast<pending_instruction *>(node), &insts[i])) {
            free(insts);
            return false;
        }
    }
    // Targets are instruction numbers, so they can be set only when the array is complete and its
    // order final.
    resolve_branch_targets(insts, n);
    if (dump) {
        const char *stage = glsl_stage_display_name(stage_of_target(program->target));
        fprintf(stderr, "\nGLSL IR for linked %s program %d:\n", stage, static_cast<int>(program->id));
        ir_print_with_types(stderr, ir, nullptr);
        fprintf(stderr, "\n\nVorn IR for linked %s program %d:\n", stage, static_cast<int>(program->id));
        auto *nodes = static_cast<const ir_instruction **>(calloc(n, sizeof(ir_instruction *)));
        // Without memory for the node array only the annotated listing is left out; the
        // translation still succeeds.
        if (nodes != nullptr) {
            uint32_t k = 0;
            for (exec_node *node = v.instructions.head(); !node->is_tail_sentinel(); node = node->next, ++k)
                nodes[k] = static_cast<pending_instruction *>(node)->ir;
            print_annotated_listing(insts, nodes, n, program);
            free(nodes);
        }
        fflush(stdout);
        fflush(stderr);
    }
    // The old instructions are freed only here, after the last step that can fail.
    _vorn_instructions_free(program->instructions, program->num_instructions);
    program->instructions = insts;
    program->num_instructions = n;
    return true;
}
