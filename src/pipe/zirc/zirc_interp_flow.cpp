// Interpreter flow control with lane masks, kill, and geometry output.
#include <emmintrin.h>

#include "pipe/zirc/zirc_interp_internal.h"

namespace {

uint32_t default_lanes(const zirc_interp *m) { return m->processor == ZIRC_PROCESSOR_GEOMETRY ? 0x1u : 0xFu; }

// Pushes stop the run instead of writing past a stack: a program nested deeper than the
// machine's stacks ends there, keeping what it computed so far.
template <typename Stack, typename T>
void push(zirc_interp *m, Stack &stack, const T &value) {
    constexpr int32_t capacity = sizeof(stack.values) / sizeof(stack.values[0]);
    if (stack.depth < 0 || stack.depth >= capacity) {
        m->aborted = true;
        return;
    }
    stack.values[stack.depth++] = value;
}

// Pops and tops of an empty stack (an unmatched ENDIF, ENDLOOP or ENDSWITCH) give the value
// a run starts with.
template <typename Stack, typename T>
T pop(Stack &stack, const T &fallback) {
    return stack.depth > 0 ? stack.values[--stack.depth] : fallback;
}

template <typename Stack, typename T>
T top(const Stack &stack, const T &fallback) {
    return stack.depth > 0 ? stack.values[stack.depth - 1] : fallback;
}

zirc_switch_state initial_switch(const zirc_interp *m) {
    zirc_switch_state s{};
    s.mask = default_lanes(m);
    return s;
}

void read_condition(zirc_interp *m, const zirc_exec_insn &e, bool integer, zirc_channel *v) {
    zirc_interp_read_source(m, e.src[0], 0, integer, v);
}

void return_from_call(zirc_interp *m, int32_t *next) {
    const zirc_call_record rec = m->subroutine_stack.values[--m->subroutine_stack.depth];
    // The depths recorded at the CAL are restored and the masks the CAL pushed read back.
    m->cond_stack.depth = rec.cond_depth;
    m->cond_mask = m->cond_stack.values[rec.cond_depth];
    m->loop_stack.depth = rec.loop_depth;
    m->loop_mask = m->loop_stack.values[rec.loop_depth];
    m->cont_stack.depth = rec.cont_depth;
    m->cont_mask = m->cont_stack.values[rec.cont_depth];
    m->switch_stack.depth = rec.switch_depth;
    m->switch_state = m->switch_stack.values[rec.switch_depth];
    m->break_stack.depth = rec.break_depth;
    m->break_kind = m->break_stack.values[rec.break_depth];
    // Loops the subroutine left open: the loop enclosing the call counts on.
    if (m->loop_start_stack.depth > rec.loop_start_depth) m->loop_budget = m->loop_budget_saved[rec.loop_start_depth];
    m->loop_start_stack.depth = rec.loop_start_depth;
    m->func_mask = pop(m->func_stack, default_lanes(m));
    *next = rec.return_index;
    zirc_interp_update_exec(m);
}

void end_primitive(zirc_interp *m) {
    uint32_t &index = zirc_interp_primitive_index(m);
    // The count array bounds the primitives: once it is full the index stops at its size
    // (the number of primitives), nothing is written past it and later EMITs are ignored.
    if (!m->primitive_counts || index >= zirc_primitive_capacity(m)) return;
    ++index;
    if (index < zirc_primitive_capacity(m)) m->primitive_counts[index] = 0;
}

void emit_vertex(zirc_interp *m) {
    if (m->exec_mask == 0 || !m->primitive_counts) return;
    const uint32_t index = zirc_interp_primitive_index(m);
    if (index >= zirc_primitive_capacity(m) || m->primitive_counts[index] >= m->max_output_vertices) return;
    uint32_t &base = zirc_interp_output_base(m);
    // The vertex being emitted must lie wholly inside the output buffer.
    if (static_cast<uint64_t>(base) + m->vertex_output_count > m->output_capacity) return;
    base += m->vertex_output_count;
    ++m->primitive_counts[index];
}

void kill_if(zirc_interp *m, const zirc_exec_insn &e) {
    uint32_t tested = 0, collected = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t sel = e.src[0].swizzle[c];
        if (tested & (1u << sel)) continue;
        tested |= 1u << sel;
        zirc_channel v;
        zirc_interp_read_source(m, e.src[0], c, false, &v);
        for (int l = 0; l < 4; ++l)
            if (v.f[l] < 0.0f) collected |= 1u << l;
    }
    zirc_interp_kill_mask(m) |= collected & m->exec_mask;
}

}  // namespace

void zirc_interp_update_exec(zirc_interp *m) {
    m->exec_mask = m->cond_mask & m->loop_mask & m->cont_mask & m->switch_state.mask & m->func_mask;
}

namespace {

// The flow instructions of loops and conditions, each in a function of its own: the run loop
// calls them through their handlers, and a small function saves only the registers it uses
// (where the callee saves them, as on Windows x64, the one large switch saved them all on
// every call).
// The lanes whose condition of an IF (integer false) or UIF (integer true) holds, as bits.
ZIRC_INLINE uint32_t true_lanes(zirc_interp *m, const zirc_exec_insn &e, bool integer) {
    zirc_channel v;
    zirc_interp_read_source(m, e.src[0], 0, integer, &v);
    const __m128i bits = _mm_load_si128(reinterpret_cast<const __m128i *>(v.u));
    // Integer: zero bits are false. Float: +0 and -0 are false, NaN is true.
    const __m128i zero = integer ? _mm_cmpeq_epi32(bits, _mm_setzero_si128())
                                 : _mm_castps_si128(_mm_cmpeq_ps(_mm_castsi128_ps(bits), _mm_setzero_ps()));
    return ~static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(zero))) & 0xFu;
}
ZIRC_INLINE void flow_if(zirc_interp *m, const zirc_exec_insn &e, bool integer) {
    push(m, m->cond_stack, m->cond_mask);
    m->cond_mask &= true_lanes(m, e, integer) | ~0xFu;
    zirc_interp_update_exec(m);
}
ZIRC_INLINE void flow_else(zirc_interp *m) {
    m->cond_mask = ~m->cond_mask & top(m->cond_stack, default_lanes(m)) & 0xFu;
    zirc_interp_update_exec(m);
}
ZIRC_INLINE void flow_endif(zirc_interp *m) {
    m->cond_mask = pop(m->cond_stack, default_lanes(m));
    zirc_interp_update_exec(m);
}
// The loop counts its iterations from `budget`; the enclosing loop's count is kept beside the
// loop's start.
ZIRC_INLINE void flow_bgnloop(zirc_interp *m, int32_t current, uint32_t budget) {
    push(m, m->loop_stack, m->loop_mask);
    push(m, m->cont_stack, m->cont_mask);
    const int32_t depth = m->loop_start_stack.depth;
    push(m, m->loop_start_stack, static_cast<uint32_t>(current));
    if (m->loop_start_stack.depth > depth) {
        m->loop_budget_saved[depth] = m->loop_budget;
        m->loop_budget = budget;
    }
    push(m, m->break_stack, m->break_kind);
    m->break_kind = 0;
}
ZIRC_INLINE void flow_endloop(zirc_interp *m, int32_t *next) {
    if (m->loop_start_stack.depth <= 0) return;  // no open loop: nothing to repeat or close
    const uint32_t lanes = default_lanes(m);
    m->cont_mask = top(m->cont_stack, lanes);
    zirc_interp_update_exec(m);
    if (m->exec_mask != 0 && m->loop_budget != 0) {
        --m->loop_budget;
        *next = static_cast<int32_t>(top(m->loop_start_stack, 0u)) + 1;
    } else {
        // Lanes still in the loop with the budget spent: the loop ends for them too.
        if (m->exec_mask != 0) m->loop_budget_spent = 1;
        m->loop_mask = pop(m->loop_stack, lanes);
        m->cont_mask = pop(m->cont_stack, lanes);
        pop(m->loop_start_stack, 0u);
        m->loop_budget = m->loop_budget_saved[m->loop_start_stack.depth];  // the enclosing loop's count
        m->break_kind = pop(m->break_stack, 0u);
    }
    zirc_interp_update_exec(m);
}
ZIRC_INLINE void flow_brk(zirc_interp *m) {
    if (m->break_kind == 0) {
        m->loop_mask &= ~m->exec_mask;
        zirc_interp_update_exec(m);
    } else {
        m->switch_state.mask = 0;
        m->exec_mask = 0;
    }
}

// An IF or UIF whose next two instructions are BRK and ENDIF (a loop's exit test), done as one
// step: the same masks as the three in turn (the condition pushed, the break under it, the
// condition popped), then on past the ENDIF. With the condition stack full, the IF alone,
// as it would run (the run ends there).
template <bool Integer>
OS_VECTOR_CALLS void flow_break_if(zirc_interp *m, const zirc_exec_insn &e, int32_t *next, int32_t current) {
    constexpr int32_t capacity = sizeof(m->cond_stack.values) / sizeof(m->cond_stack.values[0]);
    if (m->cond_stack.depth < 0 || m->cond_stack.depth >= capacity) return flow_if(m, e, Integer);
    const uint32_t saved = m->cond_mask;
    flow_if(m, e, Integer);
    flow_brk(m);
    --m->cond_stack.depth;
    m->cond_mask = saved;
    zirc_interp_update_exec(m);
    *next = current + 3;
}

}  // namespace

uint32_t zirc_interp_test_lanes(zirc_interp *m, const zirc_exec_insn &e) {
    return true_lanes(m, e, e.opcode == ZIRC_OPCODE_UIF);
}

bool zirc_interp_loop_room(const zirc_interp *m) {
    constexpr int32_t stack = ZIRC_INTERP_STACK, breaks = ZIRC_INTERP_BREAK_STACK;
    const auto fits = [](int32_t depth, int32_t capacity) { return depth >= 0 && depth < capacity; };
    return fits(m->loop_stack.depth, stack) && fits(m->cont_stack.depth, stack) && fits(m->loop_start_stack.depth, stack) &&
           fits(m->break_stack.depth, breaks) && fits(m->cond_stack.depth, stack);
}

void zirc_interp_enter_loop(zirc_interp *m, int32_t current, uint32_t budget) { flow_bgnloop(m, current, budget); }

zirc_exec_handler zirc_interp_break_if_handler(uint32_t opcode) {
    return opcode == ZIRC_OPCODE_UIF ? flow_break_if<true> : flow_break_if<false>;
}

zirc_exec_handler zirc_interp_flow_handler(uint32_t opcode) {
    switch (opcode) {
    case ZIRC_OPCODE_IF: return [](zirc_interp *m, const zirc_exec_insn &e, int32_t *, int32_t) OS_VECTOR_CALLS { flow_if(m, e, false); };
    case ZIRC_OPCODE_UIF: return [](zirc_interp *m, const zirc_exec_insn &e, int32_t *, int32_t) OS_VECTOR_CALLS { flow_if(m, e, true); };
    case ZIRC_OPCODE_ELSE: return [](zirc_interp *m, const zirc_exec_insn &, int32_t *, int32_t) OS_VECTOR_CALLS { flow_else(m); };
    case ZIRC_OPCODE_ENDIF: return [](zirc_interp *m, const zirc_exec_insn &, int32_t *, int32_t) OS_VECTOR_CALLS { flow_endif(m); };
    case ZIRC_OPCODE_BGNLOOP:
        return [](zirc_interp *m, const zirc_exec_insn &, int32_t *, int32_t current) OS_VECTOR_CALLS {
            flow_bgnloop(m, current, ZIRC_LOOP_BUDGET);
        };
    case ZIRC_OPCODE_ENDLOOP:
        return [](zirc_interp *m, const zirc_exec_insn &, int32_t *next, int32_t) OS_VECTOR_CALLS { flow_endloop(m, next); };
    case ZIRC_OPCODE_BRK: return [](zirc_interp *m, const zirc_exec_insn &, int32_t *, int32_t) OS_VECTOR_CALLS { flow_brk(m); };
    default: return zirc_interp_flow;
    }
}

OS_VECTOR_CALLS void zirc_interp_flow(zirc_interp *m, const zirc_exec_insn &e, int32_t *next, int32_t current) {
    switch (e.opcode) {
    case ZIRC_OPCODE_IF: flow_if(m, e, false); break;
    case ZIRC_OPCODE_UIF: flow_if(m, e, true); break;
    case ZIRC_OPCODE_ELSE: flow_else(m); break;
    case ZIRC_OPCODE_ENDIF: flow_endif(m); break;
    case ZIRC_OPCODE_BGNLOOP: flow_bgnloop(m, current, ZIRC_LOOP_BUDGET); break;
    case ZIRC_OPCODE_ENDLOOP: flow_endloop(m, next); break;
    case ZIRC_OPCODE_BRK: flow_brk(m); break;
    case ZIRC_OPCODE_CONT:
        m->cont_mask &= ~m->exec_mask;
        zirc_interp_update_exec(m);
        break;
    case ZIRC_OPCODE_BREAKC: {
        zirc_channel v;
        read_condition(m, e, true, &v);
        for (int l = 0; l < 4; ++l)
            if (v.u[l] != 0 && (m->exec_mask & (1u << l))) m->loop_mask &= ~(1u << l);
        zirc_interp_update_exec(m);
        break;
    }
    case ZIRC_OPCODE_SWITCH: {
        push(m, m->switch_stack, m->switch_state);
        zirc_channel v;
        read_condition(m, e, true, &v);
        for (int l = 0; l < 4; ++l) m->switch_state.selector[l] = v.u[l];
        m->switch_state.mask = 0;
        m->switch_state.default_mask = 0;
        push(m, m->break_stack, m->break_kind);
        m->break_kind = 1;
        zirc_interp_update_exec(m);
        break;
    }
    case ZIRC_OPCODE_CASE: {
        const uint32_t prev = top(m->switch_stack, initial_switch(m)).mask;
        zirc_channel v;
        read_condition(m, e, true, &v);
        uint32_t match = 0;
        for (int l = 0; l < 4; ++l)
            if (m->switch_state.selector[l] == v.u[l]) match |= 1u << l;
        m->switch_state.default_mask |= match;
        m->switch_state.mask |= match & prev;
        zirc_interp_update_exec(m);
        break;
    }
    case ZIRC_OPCODE_DEFAULT: {
        const uint32_t prev = top(m->switch_stack, initial_switch(m)).mask;
        m->switch_state.mask |= ~m->switch_state.default_mask & prev & 0xFu;
        zirc_interp_update_exec(m);
        break;
    }
    case ZIRC_OPCODE_ENDSWITCH:
        m->switch_state = pop(m->switch_stack, initial_switch(m));
        m->break_kind = pop(m->break_stack, 0u);
        zirc_interp_update_exec(m);
        break;
    case ZIRC_OPCODE_CAL: {
        if (m->exec_mask == 0) break;
        zirc_call_record rec;
        rec.cond_depth = m->cond_stack.depth;
        rec.loop_depth = m->loop_stack.depth;
        rec.cont_depth = m->cont_stack.depth;
        rec.switch_depth = m->switch_stack.depth;
        rec.break_depth = m->break_stack.depth;
        rec.return_index = current + 1;
        rec.loop_start_depth = m->loop_start_stack.depth;
        push(m, m->subroutine_stack, rec);
        push(m, m->cond_stack, m->cond_mask);
        push(m, m->loop_stack, m->loop_mask);
        push(m, m->cont_stack, m->cont_mask);
        push(m, m->switch_stack, m->switch_state);
        push(m, m->break_stack, m->break_kind);
        push(m, m->func_stack, m->func_mask);
        // A label outside the program ends the run at the loop's bound check.
        *next = static_cast<int32_t>(zirc_get(e.insn->label_word, ZIRC_LABEL));
        break;
    }
    case ZIRC_OPCODE_RET:
        m->func_mask &= ~m->exec_mask;
        zirc_interp_update_exec(m);
        if (m->func_mask != 0) break;
        if (m->subroutine_stack.depth <= 0) {
            *next = -1;  // return from the main program; the run loop empties the stacks
            break;
        }
        return_from_call(m, next);
        break;
    case ZIRC_OPCODE_ENDSUB:
        // Reached without a call (the main program running into a subroutine): nothing to return to.
        if (m->subroutine_stack.depth > 0) return_from_call(m, next);
        break;
    case ZIRC_OPCODE_END:
        if (m->processor == ZIRC_PROCESSOR_GEOMETRY && m->primitive_counts && m->exec_mask != 0) {
            const uint32_t index = zirc_interp_primitive_index(m);
            if (index < zirc_primitive_capacity(m) && m->primitive_counts[index] != 0) end_primitive(m);
        }
        *next = -1;
        break;
    case ZIRC_OPCODE_KILL:
        zirc_interp_kill_mask(m) |= m->exec_mask;
        break;
    case ZIRC_OPCODE_KILL_IF:
        kill_if(m, e);
        break;
    case ZIRC_OPCODE_EMIT:
        emit_vertex(m);
        break;
    case ZIRC_OPCODE_ENDPRIM:
        if (m->exec_mask != 0) end_primitive(m);
        break;
    default: break;
    }
}
