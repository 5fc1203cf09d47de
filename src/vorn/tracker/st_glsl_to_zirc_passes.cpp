// Clean-up passes over the intermediate list: compare-to-move, copy propagation, dead-write
// removal, two-destination merge, temporary merge and renumbering; and the resource pass.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pipe/zirc/zirc_token.h"
#include "util/pool.h"
#include "vorn/main/context.h"
#include "vorn/main/stage_program.h"
#include "vorn/tracker/st_glsl_to_zirc.h"

namespace {

st_zirc_insn *insn_of(exec_node *n) { return static_cast<st_zirc_insn *>(n); }

#define FOR_EACH_INSN(v, insn)                                                                    \
    for (exec_node *node_ = (v)->insn_list.head(), *next_ = node_->next; !node_->is_tail_sentinel(); \
         node_ = next_, next_ = node_->next)                                                      \
        if (st_zirc_insn *insn = insn_of(node_); insn != nullptr)

// A zeroed channel table of 4 entries per temporary, from the visitor's pool.
template <typename T>
struct channel_table {
    T *items;
    uint32_t count;
    channel_table(glsl_to_zirc_visitor *v) : count(4u * static_cast<uint32_t>(v->next_temp_index > 0 ? v->next_temp_index : 1)) {
        items = static_cast<T *>(pool_zalloc(v->pool, sizeof(T) * count));
    }
    ~channel_table() { pool_free(items); }
    channel_table(const channel_table &) = delete;
    channel_table &operator=(const channel_table &) = delete;
    bool ok() const { return items != nullptr; }
    T *at(int temp, unsigned c) {
        const int64_t i = 4 * int64_t{temp} + c;
        return temp >= 0 && i < count ? &items[i] : nullptr;
    }
    void clear() { std::memset(items, 0, sizeof(T) * count); }
};

uint32_t read_mask(const st_zirc_src &s, int write_mask) {
    uint32_t m = 0;
    for (unsigned c = 0; c < 4; ++c) {
        if (!(write_mask & (1 << c))) continue;
        const uint32_t sel = st_zirc_selector(s.swizzle, c);
        if (sel <= 3) m |= 1u << sel;
    }
    return m;
}

bool reads_temp(const st_zirc_insn *insn, int t) {
    const unsigned n = st_zirc_src_count(insn);
    for (unsigned i = 0; i < n && i < 4; ++i)
        if (insn->src[i].file == PROGRAM_TEMP && insn->src[i].index == t) return true;
    if (const st_zirc_tex_operands *x = insn->tex)
        for (unsigned i = 0; i < x->texel_offset_count && i < 4; ++i)
            if (x->texel_offsets[i].file == PROGRAM_TEMP && x->texel_offsets[i].index == t) return true;
    return false;
}

bool writes_temp(const st_zirc_insn *insn, int t) {
    const unsigned n = st_zirc_dst_count(insn);
    for (unsigned i = 0; i < n && i < 2; ++i)
        if (insn->dst[i].file == PROGRAM_TEMP && insn->dst[i].index == t) return true;
    return false;
}

int first_use(glsl_to_zirc_visitor *v, int t, bool (*uses)(const st_zirc_insn *, int)) {
    int depth = 0, loop_start = -1, i = 0;
    FOR_EACH_INSN(v, insn) {
        if (insn->opcode == ZIRC_OPCODE_BGNLOOP) {
            if (depth++ == 0) loop_start = i;
        } else if (insn->opcode == ZIRC_OPCODE_ENDLOOP) {
            if (--depth == 0) loop_start = -1;
        }
        if (uses(insn, t)) return depth == 0 ? i : loop_start;
        ++i;
    }
    return -1;
}

bool has_rel(const st_zirc_dst &d) { return d.rel_addr != nullptr || d.rel_addr_2d != nullptr; }
bool has_rel(const st_zirc_src &s) { return s.rel_addr != nullptr || s.rel_addr_2d != nullptr; }

}  // namespace

int st_zirc_first_temp_read(glsl_to_zirc_visitor *v, int index) { return first_use(v, index, reads_temp); }
int st_zirc_first_temp_write(glsl_to_zirc_visitor *v, int index) { return first_use(v, index, writes_temp); }

int st_zirc_last_temp_read(glsl_to_zirc_visitor *v, int index) {
    int depth = 0, last = -1, i = 0;
    FOR_EACH_INSN(v, insn) {
        if (insn->opcode == ZIRC_OPCODE_BGNLOOP) ++depth;
        else if (insn->opcode == ZIRC_OPCODE_ENDLOOP && --depth == 0 && last == -2) last = i;
        if (reads_temp(insn, index)) last = depth == 0 ? i : -2;
        ++i;
    }
    return last;
}

void st_zirc_rename_temp(glsl_to_zirc_visitor *v, int old_index, int new_index) {
    FOR_EACH_INSN(v, insn) {
        const unsigned ns = st_zirc_src_count(insn), nd = st_zirc_dst_count(insn);
        for (unsigned i = 0; i < ns && i < 4; ++i)
            if (insn->src[i].file == PROGRAM_TEMP && insn->src[i].index == old_index) insn->src[i].index = new_index;
        if (st_zirc_tex_operands *x = insn->tex)
            for (st_zirc_src &o : x->texel_offsets)
                if (o.file == PROGRAM_TEMP && o.index == old_index) o.index = new_index;
        for (unsigned i = 0; i < nd && i < 2; ++i)
            if (insn->dst[i].file == PROGRAM_TEMP && insn->dst[i].index == old_index) insn->dst[i].index = new_index;
    }
}

void st_zirc_fold_cmp_to_mov(glsl_to_zirc_visitor *v) {
    constexpr uint32_t OUTPUTS = 90;
    uint8_t outputs[OUTPUTS] = {};
    uint8_t *temps = nullptr;
    uint32_t temp_size = 0;
    FOR_EACH_INSN(v, insn) {
        const zirc_opcode_info *info = zirc_opcode_info_lookup(insn->opcode);
        if (has_rel(insn->dst[0]) || has_rel(insn->dst[1]) || (info != nullptr && info->is_branch) ||
            insn->opcode == ZIRC_OPCODE_CONT || insn->opcode == ZIRC_OPCODE_BGNSUB ||
            insn->opcode == ZIRC_OPCODE_ENDSUB || insn->opcode == ZIRC_OPCODE_END || insn->opcode == ZIRC_OPCODE_RET)
            break;
        const st_zirc_dst &d = insn->dst[0];
        uint8_t *entry = nullptr;
        if (d.file == PROGRAM_OUTPUT) {
            if (d.index < 0 || d.index >= static_cast<int32_t>(OUTPUTS)) continue;
            entry = &outputs[d.index];
        } else if (d.file == PROGRAM_TEMP) {
            if (d.index < 0) continue;
            if (static_cast<uint32_t>(d.index) >= temp_size) {
                uint32_t size = temp_size;
                while (static_cast<uint32_t>(d.index) >= size) size += 4096;
                auto *grown = static_cast<uint8_t *>(realloc(temps, size));
                if (grown == nullptr) break;
                std::memset(grown + temp_size, 0, size - temp_size);
                temps = grown;
                temp_size = size;
            }
            entry = &temps[d.index];
        } else {
            continue;
        }
        const int prev = *entry;
        *entry = static_cast<uint8_t>(*entry | (d.write_mask & 0xF));
        // A CMP whose "false" operand is its own destination, written here for the first time.
        if (insn->opcode == ZIRC_OPCODE_CMP && (d.write_mask & prev) == 0 && insn->src[2].file == d.file &&
            insn->src[2].index == d.index && static_cast<uint32_t>(d.write_mask) == read_mask(insn->src[2], d.write_mask)) {
            insn->opcode = ZIRC_OPCODE_MOV;
            insn->src[0] = insn->src[1];
        }
    }
    free(temps);
}

namespace {

// The recorded copies of copy propagation, findable again by the if depth they were recorded at
// and by the register channel they read, so that a drop visits only the copies it may drop
// rather than the whole table: the pass stays one walk however many temporaries the program
// has. A reference is stale once its table entry holds another instruction (or none); stale
// references are passed over and discarded when their list is next visited.
class copy_table {
public:
    explicit copy_table(glsl_to_zirc_visitor *v) : copy_(v), level_(v) {}
    bool ok() const { return copy_.ok() && level_.ok(); }
    st_zirc_insn **at(int temp, unsigned c) { return copy_.at(temp, c); }

    // Channel c of temporary t now holds what insn (a MOV) copied, at if depth `depth`.
    void record(int t, unsigned c, st_zirc_insn *insn, int depth) {
        st_zirc_insn **e = copy_.at(t, c);
        if (e == nullptr) return;
        const st_zirc_src &from = insn->src[0];
        const uint32_t sel = st_zirc_selector(from.swizzle, c);
        std::vector<ref> *readers = nullptr;
        if ((from.file == PROGRAM_TEMP || from.file == PROGRAM_OUTPUT) && sel <= 3) {
            // A copy this table could not find again when its source changes is not recorded.
            if (from.index < 0) return;
            readers = &readers_of(from.file, from.index, sel, true);
        }
        const ref r{static_cast<uint32_t>(4 * t + static_cast<int>(c)), insn};
        *e = insn;
        *level_.at(t, c) = depth;
        if (readers != nullptr) readers->push_back(r);
        const size_t d = bucket(depth);
        if (by_depth_.size() <= d) by_depth_.resize(d + 1);
        by_depth_[d].push_back(r);
    }
    // Every copy recorded at an if depth of `depth` or more (all of them for 0 or less).
    void drop_from_depth(int depth) {
        for (size_t d = bucket(depth); d < by_depth_.size(); ++d) {
            for (const ref &r : by_depth_[d])
                if (copy_.items[r.entry] == r.insn && (depth <= 0 || level_.items[r.entry] >= depth)) copy_.items[r.entry] = nullptr;
            by_depth_[d].clear();
        }
    }
    // The copies that read one of the given channels of a TEMP or OUTPUT register.
    void drop_readers(int32_t file, int32_t index, unsigned mask) {
        for (unsigned c = 0; c < 4; ++c) {
            if (!(mask & (1u << c))) continue;
            std::vector<ref> &list = readers_of(file, index, c, false);
            for (const ref &r : list)
                if (copy_.items[r.entry] == r.insn) copy_.items[r.entry] = nullptr;
            list.clear();
        }
    }
    // The copies that read any OUTPUT register.
    void drop_output_readers() {
        for (size_t i = 0; i < outputs_.size(); ++i) drop_readers(PROGRAM_OUTPUT, static_cast<int32_t>(i / 4), 1u << (i % 4));
    }

private:
    struct ref {
        uint32_t entry;
        st_zirc_insn *insn;
    };
    // Copies recorded outside every if (or at the negative depth of an unbalanced list) share
    // the first list.
    static size_t bucket(int depth) { return depth < 0 ? 0 : static_cast<size_t>(depth); }
    std::vector<ref> &readers_of(int32_t file, int32_t index, unsigned c, bool grow) {
        std::vector<std::vector<ref>> &lists = file == PROGRAM_TEMP ? temps_ : outputs_;
        const size_t i = 4 * static_cast<size_t>(index) + c;
        if (i >= lists.size()) {
            if (!grow) return none_;
            lists.resize(i + 1);
        }
        return lists[i];
    }

    channel_table<st_zirc_insn *> copy_;
    channel_table<int> level_;
    std::vector<std::vector<ref>> by_depth_, temps_, outputs_;
    std::vector<ref> none_;
};

// At the loop beginning at `begin`: drops the copies into or from a channel the loop stores into
// (all of them when it calls a subroutine or stores through an address; those reading an output
// when it stores one).
// `written` is a zeroed scratch table, left zeroed.
void keep_loop_invariant_copies(exec_node *begin, copy_table &copy, channel_table<uint8_t> &written,
                                std::vector<uint32_t> &touched) {
    if (!written.ok()) return copy.drop_from_depth(0);
    touched.clear();
    auto clean = [&] {
        for (uint32_t e : touched) written.items[e] = 0;
    };
    bool outputs = false;
    int nesting = 0;
    for (exec_node *n = begin->next; !n->is_tail_sentinel(); n = n->next) {
        const st_zirc_insn *insn = insn_of(n);
        if (insn->opcode == ZIRC_OPCODE_BGNLOOP) ++nesting;
        else if (insn->opcode == ZIRC_OPCODE_ENDLOOP && nesting-- == 0) break;
        if (insn->opcode == ZIRC_OPCODE_CAL) return clean(), copy.drop_from_depth(0);
        for (unsigned d = 0; d < st_zirc_dst_count(insn) && d < 2; ++d) {
            const st_zirc_dst &dst = insn->dst[d];
            if (dst.file == PROGRAM_OUTPUT) outputs = true;
            if (dst.file != PROGRAM_TEMP) continue;
            if (has_rel(dst) || dst.index < 0) return clean(), copy.drop_from_depth(0);
            for (unsigned c = 0; c < 4; ++c)
                if (dst.write_mask & (1 << c))
                    if (uint8_t *w = written.at(dst.index, c); w != nullptr && *w == 0)
                        *w = 1, touched.push_back(4u * static_cast<uint32_t>(dst.index) + c);
        }
    }
    if (outputs) copy.drop_output_readers();
    for (uint32_t i : touched) {
        const int t = static_cast<int>(i / 4);
        const unsigned c = i % 4;
        if (st_zirc_insn **e = copy.at(t, c)) *e = nullptr;
        copy.drop_readers(PROGRAM_TEMP, t, 1u << c);
    }
    clean();
}

}  // namespace

void st_zirc_propagate_copies(glsl_to_zirc_visitor *v) {
    copy_table copy(v);
    if (!copy.ok()) return;
    channel_table<uint8_t> loop_writes(v);
    std::vector<uint32_t> loop_touched;
    int depth = 0;
    FOR_EACH_INSN(v, insn) {
        for (int i = 0; i < 3; ++i) {
            st_zirc_src &s = insn->src[i];
            if (s.file != PROGRAM_TEMP || has_rel(s)) continue;
            st_zirc_insn *first = nullptr;
            bool good = true;
            for (unsigned c = 0; c < 4 && good; ++c) {
                st_zirc_insn **e = copy.at(s.index, st_zirc_selector(s.swizzle, c) & 3);
                if (e == nullptr || *e == nullptr) {
                    good = false;
                    break;
                }
                if (first == nullptr) first = *e;
                const st_zirc_src &a = first->src[0], &b = (*e)->src[0];
                if (a.file != b.file || a.index != b.index || a.double_high != b.double_high || a.index_2d != b.index_2d)
                    good = false;
            }
            if (!good || first == nullptr) continue;
            uint32_t swizzle = 0;
            for (unsigned c = 0; c < 4; ++c) {
                const uint32_t sel = st_zirc_selector(s.swizzle, c) & 3;
                st_zirc_insn *e = *copy.at(s.index, sel);
                swizzle |= st_zirc_selector(e->src[0].swizzle, sel) << (3 * c);
            }
            const st_zirc_src &from = first->src[0];
            s.file = from.file;
            s.index = from.index;
            s.index_2d = from.index_2d;
            s.has_index_2d = from.has_index_2d;
            s.double_high = from.double_high;
            s.array_id = from.array_id;
            s.swizzle = swizzle;
        }
        switch (insn->opcode) {
        case ZIRC_OPCODE_IF:
        case ZIRC_OPCODE_UIF: ++depth; break;
        case ZIRC_OPCODE_ELSE:
        case ZIRC_OPCODE_ENDIF:
            copy.drop_from_depth(depth);
            if (insn->opcode == ZIRC_OPCODE_ENDIF) --depth;
            break;
        case ZIRC_OPCODE_BGNLOOP:
            // The copies whose channels no iteration stores into hold through the loop and
            // after it; those made inside it hold only inside, as a condition's do.
            keep_loop_invariant_copies(node_, copy, loop_writes, loop_touched);
            ++depth;
            break;
        case ZIRC_OPCODE_ENDLOOP:
            copy.drop_from_depth(depth);
            --depth;
            break;
        // A call may change any temporary, and a subroutine body runs after any caller.
        case ZIRC_OPCODE_CAL:
        case ZIRC_OPCODE_BGNSUB:
        case ZIRC_OPCODE_ENDSUB:
        case ZIRC_OPCODE_RET: copy.drop_from_depth(0); break;
        default:
            for (int d = 0; d < 2; ++d) {
                const st_zirc_dst &dst = insn->dst[d];
                if (dst.file != PROGRAM_TEMP && dst.file != PROGRAM_OUTPUT) continue;
                if (dst.rel_addr != nullptr) {
                    if (dst.file == PROGRAM_TEMP) copy.drop_from_depth(0);
                    else copy.drop_output_readers();
                    continue;
                }
                if (dst.file == PROGRAM_TEMP)
                    for (unsigned c = 0; c < 4; ++c)
                        if (dst.write_mask & (1 << c))
                            if (st_zirc_insn **e = copy.at(dst.index, c)) *e = nullptr;
                if (dst.index >= 0) copy.drop_readers(dst.file, dst.index, static_cast<unsigned>(dst.write_mask) & 0xFu);
            }
            break;
        }
        const st_zirc_dst &d0 = insn->dst[0];
        const st_zirc_src &s0 = insn->src[0];
        if (insn->opcode == ZIRC_OPCODE_MOV && d0.file == PROGRAM_TEMP && !has_rel(d0) && !has_rel(s0) &&
            !(s0.file == PROGRAM_TEMP && s0.index == d0.index) && !insn->saturate && s0.file != ST_ZIRC_FILE_ARRAY &&
            s0.negate == 0) {
            for (unsigned c = 0; c < 4; ++c) {
                if (!(d0.write_mask & (1 << c))) continue;
                copy.record(d0.index, c, insn, depth);
            }
        }
    }
}

namespace {

// Marks dead the channels of the stores into temporaries that no instruction of the program
// reads, wherever they stand: the walk of st_zirc_remove_dead_writes keeps every store a loop
// or a call may carry on (a store pending at a loop's start, which the loop may read), so a
// copy left in a loop body that nothing reads (the rest of a texture result of which one
// channel is used, the fourth channel of a projected position) goes only by this. An indirect
// read of a temporary may read any of them, and then nothing goes. A double's source swizzle
// names the words it reads (one pair per instruction, .xyxy or .zwzw, once split), so its
// channels count as those of any other source; its stores keep their channels in pairs.
void mark_unread_writes(glsl_to_zirc_visitor *v) {
    channel_table<uint8_t> read(v);
    if (!read.ok()) return;
    bool addressed = false;
    auto mark = [&](const st_zirc_src *s) {
        if (s == nullptr || s->file != PROGRAM_TEMP) return;
        if (has_rel(*s) || s->index < 0) {
            addressed = true;
            return;
        }
        for (unsigned c = 0; c < 4; ++c)
            if (const uint32_t sel = st_zirc_selector(s->swizzle, c); sel <= 3)
                if (uint8_t *r = read.at(s->index, sel)) *r = 1;
    };
    auto mark_operand = [&](const st_zirc_src &s) {
        mark(&s);
        mark(s.rel_addr);
        mark(s.rel_addr_2d);
    };
    FOR_EACH_INSN(v, insn) {
        for (const st_zirc_src &s : insn->src) mark_operand(s);
        for (const st_zirc_dst &d : insn->dst) {
            mark(d.rel_addr);
            mark(d.rel_addr_2d);
        }
        if (const st_zirc_tex_operands *x = insn->tex) {
            mark_operand(x->sampler);
            for (unsigned i = 0; i < x->texel_offset_count && i < 4; ++i) mark_operand(x->texel_offsets[i]);
        }
        if (addressed) return;
    }
    FOR_EACH_INSN(v, insn) {
        const st_zirc_dst &d = insn->dst[0];
        if (insn->saturate || st_zirc_dst_count(insn) != 1 || d.file != PROGRAM_TEMP || has_rel(d)) continue;
        for (unsigned c = 0; c < 4; ++c)
            if (d.write_mask & (1 << c))
                if (const uint8_t *r = read.at(d.index, c); r != nullptr && *r == 0) insn->dead_channels |= 1 << c;
    }
}

}  // namespace

int st_zirc_remove_dead_writes(glsl_to_zirc_visitor *v) {
    channel_table<st_zirc_insn *> write(v);
    channel_table<int> level(v);
    if (!write.ok() || !level.ok()) return 0;
    int depth = 0;
    // The entries set since the last clear, and per if depth the entries recorded at it (both
    // may name an entry again or one since emptied): clears and block ends touch only those,
    // so the walk stays linear however many temporaries the program has.
    std::vector<uint32_t> touched;
    std::vector<std::vector<uint32_t>> at_level;
    auto clear_all = [&]() {
        for (uint32_t e : touched) write.items[e] = nullptr;
        touched.clear();
        for (std::vector<uint32_t> &l : at_level) l.clear();
    };
    auto set = [&](int index, unsigned c, st_zirc_insn *insn) {
        const uint32_t e = 4u * static_cast<uint32_t>(index) + c;
        if (write.items[e] == nullptr) touched.push_back(e);
        write.items[e] = insn;
        level.items[e] = depth;
        if (depth > 0) {
            if (at_level.size() <= static_cast<size_t>(depth)) at_level.resize(static_cast<size_t>(depth) + 1);
            at_level[static_cast<size_t>(depth)].push_back(e);
        }
    };
    // Every entry recorded in the block that ends now belongs to the enclosing one.
    auto close_level = [&]() {
        if (depth <= 0) {
            for (uint32_t i = 0; i < level.count; ++i)
                if (level.items[i] == depth) level.items[i] = depth - 1;
            return;
        }
        if (at_level.size() <= static_cast<size_t>(depth)) return;
        std::vector<uint32_t> ended;
        ended.swap(at_level[static_cast<size_t>(depth)]);
        for (uint32_t e : ended) {
            if (write.items[e] == nullptr || level.items[e] != depth) continue;
            level.items[e] = depth - 1;
            if (depth - 1 > 0) at_level[static_cast<size_t>(depth - 1)].push_back(e);
        }
    };
    auto read_source = [&](const st_zirc_src &s) {
        if (s.file != PROGRAM_TEMP) return;
        if (s.rel_addr != nullptr) {
            clear_all();
            return;
        }
        for (unsigned c = 0; c < 4; ++c)
            if (st_zirc_insn **e = write.at(s.index, st_zirc_selector(s.swizzle, c) & 3)) *e = nullptr;
    };
    FOR_EACH_INSN(v, insn) {
        switch (insn->opcode) {
        case ZIRC_OPCODE_BRK:
        case ZIRC_OPCODE_CONT:
        case ZIRC_OPCODE_BGNLOOP:
        case ZIRC_OPCODE_ENDLOOP:
        // Arguments are read by the callee and results by the caller after it returns.
        case ZIRC_OPCODE_CAL:
        case ZIRC_OPCODE_BGNSUB:
        case ZIRC_OPCODE_ENDSUB:
        case ZIRC_OPCODE_RET: clear_all(); continue;
        case ZIRC_OPCODE_ELSE:
        case ZIRC_OPCODE_ENDIF:
            close_level();
            if (insn->opcode == ZIRC_OPCODE_ENDIF) --depth;
            continue;
        case ZIRC_OPCODE_IF:
        case ZIRC_OPCODE_UIF: ++depth; break;
        default: break;
        }
        for (const st_zirc_src &s : insn->src) read_source(s);
        if (const st_zirc_tex_operands *x = insn->tex)
            for (unsigned i = 0; i < x->texel_offset_count && i < 4; ++i) read_source(x->texel_offsets[i]);
        if (insn->saturate) continue;
        for (int d = 0; d < 2; ++d) {
            const st_zirc_dst &dst = insn->dst[d];
            if (dst.file != PROGRAM_TEMP || dst.rel_addr != nullptr) continue;
            for (unsigned c = 0; c < 4; ++c) {
                if (!(dst.write_mask & (1 << c))) continue;
                st_zirc_insn **e = write.at(dst.index, c);
                if (e == nullptr) continue;
                if (*e == nullptr) {
                    set(dst.index, c, insn);
                } else if (*level.at(dst.index, c) >= depth) {
                    (*e)->dead_channels |= 1 << c;
                    set(dst.index, c, insn);
                }
            }
        }
    }
    for (uint32_t e : touched)
        if (write.items[e] != nullptr) write.items[e]->dead_channels |= 1 << (e % 4);
    mark_unread_writes(v);
    int removed = 0;
    FOR_EACH_INSN(v, insn) {
        if (insn->dead_channels == 0 || insn->dst[0].write_mask == 0) continue;
        if ((insn->dst[0].write_mask & ~insn->dead_channels) == 0) {
            insn->unlink();
            ++removed;
        } else if (insn->dst[0].type != GLSL_KIND_DOUBLE) {
            insn->dst[0].write_mask &= ~insn->dead_channels;
        } else if (insn->dead_channels == 3 || insn->dead_channels == 12) {
            insn->dst[0].write_mask &= ~insn->dead_channels;
        }
    }
    return removed;
}

namespace {

bool same_operand(const st_zirc_src &a, const st_zirc_src &b) {
    return a.file == b.file && a.index == b.index && a.index_2d == b.index_2d && a.swizzle == b.swizzle &&
           a.negate == b.negate && a.type == b.type && a.rel_addr == nullptr && b.rel_addr == nullptr &&
           a.rel_addr_2d == nullptr && b.rel_addr_2d == nullptr && a.has_index_2d == b.has_index_2d &&
           a.double_high == b.double_high;
}

bool is_address_load(uint32_t opcode) {
    return opcode == ZIRC_OPCODE_ARL || opcode == ZIRC_OPCODE_UARL || opcode == ZIRC_OPCODE_ARR;
}

// Labels, jumps and calls: what follows may be reached by another path.
bool ends_straight_run(uint32_t opcode) {
    const zirc_opcode_info *info = zirc_opcode_info_lookup(opcode);
    if (info == nullptr || info->is_branch || info->pre_dedent != 0 || info->post_indent != 0) return true;
    switch (opcode) {
    case ZIRC_OPCODE_BRK:
    case ZIRC_OPCODE_CONT:
    case ZIRC_OPCODE_RET:
    case ZIRC_OPCODE_SWITCH:
    case ZIRC_OPCODE_CASE:
    case ZIRC_OPCODE_DEFAULT:
    case ZIRC_OPCODE_ENDSWITCH:
    case ZIRC_OPCODE_END: return true;
    default: return false;
    }
}

}  // namespace

void st_zirc_reuse_indirect_loads(glsl_to_zirc_visitor *v) {
    // What the current run of straight-line code has loaded: the last load of each address
    // register (with a count of its loads, so that equal counts mean equal values), and the
    // temporaries holding a whole constant-array element read through address register 0.
    struct address_load {
        const st_zirc_insn *insn = nullptr;
        uint32_t generation = 0;
    } loads[3];
    struct element_load {
        int32_t file, index, index_2d;
        bool has_index_2d;
        uint32_t generation;
        int32_t temp;
    };
    std::vector<element_load> elements;
    auto forget_all = [&] {
        for (address_load &l : loads) {
            l.insn = nullptr;
            ++l.generation;
        }
        elements.clear();
    };
    auto indirect_element = [](const st_zirc_src &s) {
        return s.rel_addr != nullptr && s.rel_addr_2d == nullptr &&
               (s.file == PROGRAM_STATE || s.file == PROGRAM_CONST || s.file == PROGRAM_UNIFORM);
    };
    FOR_EACH_INSN(v, insn) {
        if (ends_straight_run(insn->opcode)) {
            forget_all();
            continue;
        }
        const st_zirc_dst &d0 = insn->dst[0];
        if (is_address_load(insn->opcode) && d0.file == PROGRAM_ADDR && d0.index >= 0 && d0.index < 3 &&
            !has_rel(d0) && !has_rel(insn->src[0]) && insn->dst[1].file == PROGRAM_UNDEFINED) {
            address_load &l = loads[d0.index];
            if (l.insn != nullptr && l.insn->opcode == insn->opcode && l.insn->dst[0].write_mask == d0.write_mask &&
                same_operand(l.insn->src[0], insn->src[0])) {
                insn->unlink();
                continue;
            }
            l.insn = insn;
            ++l.generation;
            continue;
        }
        // Reads of an element already loaded whole read its temporary.
        const unsigned ns = st_zirc_src_count(insn);
        const bool whole_load = insn->opcode == ZIRC_OPCODE_MOV && d0.file == PROGRAM_TEMP && !has_rel(d0) &&
                                d0.write_mask == WRITEMASK_XYZW && !insn->saturate &&
                                // A load already marked dead gave way to one straight into its
                                // variable: that one holds the element.
                                insn->dead_channels == 0 &&
                                insn->src[0].swizzle == ST_ZIRC_SWIZZLE_XYZW && insn->src[0].negate == 0 &&
                                insn->src[0].type != GLSL_KIND_DOUBLE && indirect_element(insn->src[0]);
        for (unsigned i = 0; i < ns && i < 4; ++i) {
            st_zirc_src &s = insn->src[i];
            if (!indirect_element(s)) continue;
            for (const element_load &e : elements) {
                if (e.file != s.file || e.index != s.index || e.index_2d != s.index_2d ||
                    e.has_index_2d != s.has_index_2d || e.generation != loads[0].generation)
                    continue;
                s.file = PROGRAM_TEMP;
                s.index = e.temp;
                s.index_2d = 0;
                s.has_index_2d = false;
                s.rel_addr = nullptr;
                s.array_id = 0;
                break;
            }
        }
        // Any other write: to an address register, to what a remembered load read, or to a
        // temporary holding an element.
        const unsigned nd = st_zirc_dst_count(insn);
        for (unsigned i = 0; i < nd && i < 2; ++i) {
            const st_zirc_dst &d = insn->dst[i];
            if (d.file == PROGRAM_UNDEFINED) continue;
            for (int k = 0; k < 3; ++k) {
                address_load &l = loads[k];
                const bool address = d.file == PROGRAM_ADDR && (d.index == k || has_rel(d));
                const bool source = l.insn != nullptr && d.file == l.insn->src[0].file &&
                                    (d.index == l.insn->src[0].index || has_rel(d));
                if (address || source) {
                    l.insn = nullptr;
                    ++l.generation;
                }
            }
            if (d.file == PROGRAM_TEMP)
                std::erase_if(elements, [&](const element_load &e) { return e.temp == d.index || has_rel(d); });
        }
        if (whole_load && insn->src[0].rel_addr != nullptr)
            elements.push_back({insn->src[0].file, insn->src[0].index, insn->src[0].index_2d, insn->src[0].has_index_2d,
                                loads[0].generation, d0.index});
    }
}

void st_zirc_merge_two_dst(glsl_to_zirc_visitor *v) {
    for (exec_node *n = v->insn_list.head(); !n->is_tail_sentinel(); n = n->next) {
        st_zirc_insn *insn = insn_of(n);
        if (st_zirc_dst_count(insn) != 2) continue;
        if (insn->dst[0].file != PROGRAM_UNDEFINED && insn->dst[1].file != PROGRAM_UNDEFINED) continue;
        for (exec_node *m = n->next; !m->is_tail_sentinel(); m = m->next) {
            st_zirc_insn *other = insn_of(m);
            const st_zirc_src &a = insn->src[0], &b = other->src[0];
            if (other->opcode != insn->opcode || a.file != b.file || a.index != b.index || a.type != b.type ||
                a.swizzle != b.swizzle)
                continue;
            if (insn->dst[0].file == PROGRAM_UNDEFINED) insn->dst[0] = other->dst[0];
            else insn->dst[1] = other->dst[1];
            other->unlink();
            break;
        }
    }
}

namespace {

// The live range of every temporary below n, as list positions. A temporary lives from its
// first to its last access, widened over a whole loop in two cases: when an access lies
// inside the loop and another outside it (a value that enters the loop, or one the loop leaves
// behind, lives through all of its iterations), and when a read inside the loop may see a value
// from an earlier iteration. A read sees only its own iteration's value when, for each channel
// it reads, a write of that channel comes before it in a block that is still open at the read
// (the loop body itself or a branch that holds the read): no path reaches the read without
// passing that write. Any other read lives through every loop around it. A temporary both
// defined and last used inside one iteration keeps its plain range, so the temporaries of one
// part of a loop body may share registers with those of another.
// first_read and first_write are the start of the range for a temporary that is read or
// written (else -1), last_read its end for one that is read (else -1). False when memory runs
// out.
bool compute_lifetimes(glsl_to_zirc_visitor *v, int n, int *first_read, int *first_write, int *last_read) {
    for (int t = 0; t < n; ++t) first_read[t] = first_write[t] = last_read[t] = -1;
    uint32_t count = 0;
    FOR_EACH_INSN(v, insn) {
        (void)insn;
        ++count;
    }
    // Per temporary: range start and end, and the outermost loop around a read that may see an
    // earlier iteration (-1: none); per channel the open block of its dominating write. Per
    // instruction slot: the loops' first and last positions, the open blocks and open loops,
    // each loop's enclosing loop and depth, and the innermost loop at each position.
    const uint64_t ints = 3ull * static_cast<uint64_t>(n) + 8ull * static_cast<uint64_t>(n) + 7ull * (count + 1u);
    int *block = static_cast<int *>(pool_zalloc(v->pool, sizeof(int) * ints));
    if (block == nullptr) return false;
    int *range_start = block, *range_end = range_start + n, *carried = range_end + n;
    int *def_block = carried + n, *def_depth = def_block + 4 * n;
    int *loop_first = def_depth + 4 * n, *loop_last = loop_first + (count + 1u);
    int *open_blocks = loop_last + (count + 1u), *open_loops = open_blocks + (count + 1u);
    int *loop_parent = open_loops + (count + 1u), *loop_depth = loop_parent + (count + 1u);
    int *inner_at = loop_depth + (count + 1u);
    for (int t = 0; t < n; ++t) {
        range_start[t] = range_end[t] = carried[t] = -1;
        for (int c = 0; c < 4; ++c) def_block[4 * t + c] = -1;
    }
    int blocks = 1, next_block = 1, loops = 0, open_loop_count = 0, i = 0;
    open_blocks[0] = 0;  // the program
    auto open_block = [&]() { open_blocks[blocks++] = next_block++; };
    auto close_block = [&]() {
        if (blocks > 1) --blocks;
    };
    auto access = [&](int32_t index) {
        if (range_start[index] < 0) range_start[index] = i;
        range_end[index] = i;
    };
    auto read = [&](const st_zirc_src &s) {
        if (s.file != PROGRAM_TEMP || s.index < 0 || s.index >= n) return;
        access(s.index);
        if (first_read[s.index] < 0) first_read[s.index] = i;
        last_read[s.index] = i;
        if (open_loop_count == 0 || carried[s.index] >= 0) return;
        for (unsigned c = 0; c < 4; ++c) {
            const int e = 4 * s.index + static_cast<int>(st_zirc_selector(s.swizzle, c) & 3);
            const int d = def_depth[e];
            if (def_block[e] < 0 || d >= blocks || open_blocks[d] != def_block[e]) {
                carried[s.index] = open_loops[0];
                return;
            }
        }
    };
    auto write = [&](const st_zirc_dst &d) {
        if (d.file != PROGRAM_TEMP || d.index < 0 || d.index >= n) return;
        access(d.index);
        if (first_write[d.index] < 0) first_write[d.index] = i;
        // A relative write may store elsewhere: it defines nothing.
        if (d.rel_addr != nullptr || d.rel_addr_2d != nullptr) return;
        for (int c = 0; c < 4; ++c) {
            if (!(d.write_mask & (1 << c))) continue;
            const int e = 4 * d.index + c;
            // An earlier write in a block still open dominates more than this one.
            const bool kept = def_block[e] >= 0 && def_depth[e] < blocks && open_blocks[def_depth[e]] == def_block[e];
            if (!kept) {
                def_block[e] = open_blocks[blocks - 1];
                def_depth[e] = blocks - 1;
            }
        }
    };
    FOR_EACH_INSN(v, insn) {
        switch (insn->opcode) {
        case ZIRC_OPCODE_ELSE:
            close_block();
            open_block();
            break;
        case ZIRC_OPCODE_ENDIF: close_block(); break;
        case ZIRC_OPCODE_ENDLOOP:
            close_block();
            // The loop ending here still holds this position.
            inner_at[i] = open_loop_count > 0 ? open_loops[open_loop_count - 1] : -1;
            if (open_loop_count > 0) loop_last[open_loops[--open_loop_count]] = i;
            break;
        default: break;
        }
        const unsigned ns = st_zirc_src_count(insn), nd = st_zirc_dst_count(insn);
        for (unsigned k = 0; k < ns && k < 4; ++k) read(insn->src[k]);
        if (const st_zirc_tex_operands *x = insn->tex)
            for (unsigned k = 0; k < x->texel_offset_count && k < 4; ++k) read(x->texel_offsets[k]);
        for (unsigned k = 0; k < nd && k < 2; ++k) write(insn->dst[k]);
        switch (insn->opcode) {
        case ZIRC_OPCODE_IF:
        case ZIRC_OPCODE_UIF: open_block(); break;
        case ZIRC_OPCODE_BGNLOOP:
            open_block();
            loop_first[loops] = i;
            loop_last[loops] = static_cast<int>(count);  // an unclosed loop runs to the end
            loop_parent[loops] = open_loop_count > 0 ? open_loops[open_loop_count - 1] : -1;
            loop_depth[loops] = open_loop_count;
            open_loops[open_loop_count++] = loops++;
            break;
        default: break;
        }
        if (insn->opcode != ZIRC_OPCODE_ENDLOOP) inner_at[i] = open_loop_count > 0 ? open_loops[open_loop_count - 1] : -1;
        ++i;
    }
    inner_at[count] = open_loop_count > 0 ? open_loops[open_loop_count - 1] : -1;
    for (int t = 0; t < n; ++t) {
        int s = range_start[t], e = range_end[t];
        if (s < 0) continue;
        if (carried[t] >= 0) {
            s = s < loop_first[carried[t]] ? s : loop_first[carried[t]];
            e = e > loop_last[carried[t]] ? e : loop_last[carried[t]];
        }
        // A range that crosses a loop's bounds covers the loop; that may make it cross an
        // enclosing one. The loops nest, so those holding a position are the innermost one
        // there and its enclosing ones: the loops holding one end but not the other lie below
        // the innermost loop holding both, and the outermost of them on each side sets that
        // end. Then each loop holding both ends is covered too unless the range lies strictly
        // inside it, and so are the ones around a covered loop.
        int a = inner_at[s], c = inner_at[e], outer_a = -1, outer_c = -1;
        while (a != c) {
            if (c < 0 || (a >= 0 && loop_depth[a] >= loop_depth[c])) {
                outer_a = a;
                a = loop_parent[a];
            } else {
                outer_c = c;
                c = loop_parent[c];
            }
        }
        if (outer_a >= 0) s = loop_first[outer_a];
        if (outer_c >= 0) e = loop_last[outer_c];
        for (int l = a; l >= 0 && !(s > loop_first[l] && e < loop_last[l]); l = loop_parent[l]) {
            s = loop_first[l];
            e = loop_last[l];
        }
        if (first_read[t] >= 0) {
            first_read[t] = s;
            last_read[t] = e;
        }
        if (first_write[t] >= 0) first_write[t] = s;
    }
    pool_free(block);
    return true;
}

// Keys at positions 0..n-1 (-1: none) and the first position at or after a given one whose key
// reaches a bound, in log n steps: a tree of the largest key below each node.
class first_at_least_tree {
public:
    explicit first_at_least_tree(int n) {
        while (leaves_ < n) leaves_ *= 2;
        max_.assign(2 * static_cast<size_t>(leaves_), -1);
    }
    void set(int i, int key) {
        size_t k = static_cast<size_t>(leaves_ + i);
        max_[k] = key;
        for (k /= 2; k >= 1; k /= 2) max_[k] = std::max(max_[2 * k], max_[2 * k + 1]);
    }
    // -1 when no position from `from` on has a key of `bound` or more.
    int find(int from, int bound) const {
        if (from >= leaves_) return -1;
        return find_in(1, 0, leaves_, from, bound);
    }

private:
    // The depth of this descent is the tree's height.
    int find_in(size_t k, int lo, int hi, int from, int bound) const {
        if (hi <= from || max_[k] < bound) return -1;
        if (hi - lo == 1) return lo;
        const int mid = lo + (hi - lo) / 2;
        const int left = find_in(2 * k, lo, mid, from, bound);
        return left >= 0 ? left : find_in(2 * k + 1, mid, hi, from, bound);
    }
    int leaves_ = 1;
    std::vector<int> max_;
};

// st_zirc_rename_temp for every temporary at once: t becomes map[t] (t itself where map[t] < 0).
void apply_temp_map(glsl_to_zirc_visitor *v, const int *map, int n) {
    auto renamed = [&](int32_t index) { return index >= 0 && index < n && map[index] >= 0 ? map[index] : index; };
    FOR_EACH_INSN(v, insn) {
        const unsigned ns = st_zirc_src_count(insn), nd = st_zirc_dst_count(insn);
        for (unsigned i = 0; i < ns && i < 4; ++i)
            if (insn->src[i].file == PROGRAM_TEMP) insn->src[i].index = renamed(insn->src[i].index);
        if (st_zirc_tex_operands *x = insn->tex)
            for (st_zirc_src &o : x->texel_offsets)
                if (o.file == PROGRAM_TEMP) o.index = renamed(o.index);
        for (unsigned i = 0; i < nd && i < 2; ++i)
            if (insn->dst[i].file == PROGRAM_TEMP) insn->dst[i].index = renamed(insn->dst[i].index);
    }
}

}  // namespace

void st_zirc_merge_temps(glsl_to_zirc_visitor *v) {
    const int n = v->next_temp_index;
    // List positions are no lifetimes once subroutines run out of order: a temporary of main
    // that lives across a call would be shared with one of the callee. A relative access may
    // reach any temporary, so none is merged either.
    if (n <= 0 || !v->subroutine_list.is_empty()) return;
    FOR_EACH_INSN(v, insn) {
        for (const st_zirc_src &s : insn->src)
            if (s.file == PROGRAM_TEMP && has_rel(s)) return;
        for (const st_zirc_dst &d : insn->dst)
            if (d.file == PROGRAM_TEMP && has_rel(d)) return;
    }
    int *first_read = static_cast<int *>(pool_zalloc(v->pool, sizeof(int) * 4 * static_cast<uint32_t>(n)));
    if (first_read == nullptr) return;
    int *first_write = first_read + n, *last_read = first_write + n, *map = last_read + n;
    if (!compute_lifetimes(v, n, first_read, first_write, last_read)) {
        pool_free(first_read);
        return;
    }
    for (int t = 0; t < n; ++t) map[t] = -1;
    // Each temporary i in turn takes every later-starting temporary j, in index order, that
    // begins once i's range (grown by the ones it took) has ended. The tree finds the next such
    // j at once, so the merge costs n log n rather than n * n.
    first_at_least_tree starts(n);
    for (int t = 0; t < n; ++t) starts.set(t, last_read[t] < 0 ? -1 : first_write[t]);
    bool renamed = false;
    for (int i = 0; i < n; ++i) {
        if (last_read[i] < 0 || first_write[i] < 0) continue;
        for (int j = starts.find(0, std::max(first_write[i], last_read[i])); j >= 0;
             j = starts.find(j + 1, std::max(first_write[i], last_read[i]))) {
            // Merging a temporary with itself would end its life and fold every later one in.
            if (j == i) continue;
            map[j] = i;
            renamed = true;
            last_read[i] = last_read[j];
            first_write[j] = -1;
            last_read[j] = -1;
            starts.set(j, -1);
        }
    }
    if (renamed) {
        // A temporary that absorbed others may itself be merged later: follow the chain, and
        // point every temporary met on the way at its end.
        for (int t = 0; t < n; ++t) {
            int to = map[t];
            while (to >= 0 && map[to] >= 0) to = map[to];
            for (int k = t; map[k] >= 0 && map[k] != to;) {
                const int next = map[k];
                map[k] = to;
                k = next;
            }
        }
        apply_temp_map(v, map, n);
    }
    pool_free(first_read);
}

void st_zirc_renumber_temps(glsl_to_zirc_visitor *v) {
    const int n = v->next_temp_index;
    if (n <= 0) return;
    // Per temporary whether an instruction reads it and whether one writes it: the numbering
    // needs no more than that, so one walk without live ranges gives it.
    auto *seen = static_cast<uint8_t *>(pool_zalloc(v->pool, static_cast<uint32_t>(n)));
    if (seen == nullptr) return;
    int *map = static_cast<int *>(pool_zalloc(v->pool, sizeof(int) * static_cast<uint32_t>(n)));
    if (map == nullptr) {
        pool_free(seen);
        return;
    }
    constexpr uint8_t READ = 1, WRITTEN = 2;
    auto mark = [&](int32_t file, int32_t index, uint8_t how) {
        if (file == PROGRAM_TEMP && index >= 0 && index < n) seen[index] |= how;
    };
    FOR_EACH_INSN(v, insn) {
        const unsigned ns = st_zirc_src_count(insn), nd = st_zirc_dst_count(insn);
        for (unsigned k = 0; k < ns && k < 4; ++k) mark(insn->src[k].file, insn->src[k].index, READ);
        if (const st_zirc_tex_operands *x = insn->tex)
            for (unsigned k = 0; k < x->texel_offset_count && k < 4; ++k)
                mark(x->texel_offsets[k].file, x->texel_offsets[k].index, READ);
        for (unsigned k = 0; k < nd && k < 2; ++k) mark(insn->dst[k].file, insn->dst[k].index, WRITTEN);
    }
    int next = 0;
    for (int t = 0; t < n; ++t) map[t] = (seen[t] & READ) ? next++ : -1;
    // A temporary still written but never read (a saturating or relative write the dead-write
    // pass keeps) follows the read ones instead of keeping a number one of them now holds.
    for (int t = 0; t < n; ++t)
        if (seen[t] == WRITTEN) map[t] = next++;
    apply_temp_map(v, map, n);
    v->next_temp_index = next;
    pool_free(map);
    pool_free(seen);
}

void st_zirc_record_samplers(glsl_to_zirc_visitor *v, gl_stage_program *program) {
    v->sampler_mask = 0;
    int limit = static_cast<int>(ST_ZIRC_MAX_SAMPLERS);
    if (v->ctx != nullptr && v->ctx->limits.program[STAGE_FRAGMENT].max_texture_image_units < limit)
        limit = v->ctx->limits.program[STAGE_FRAGMENT].max_texture_image_units;
    for (exec_node *n = v->insn_list.head(); !n->is_tail_sentinel(); n = n->next) {
        const st_zirc_insn *insn = insn_of(n);
        const zirc_opcode_info *info = zirc_opcode_info_lookup(insn->opcode);
        const st_zirc_tex_operands *x = insn->tex;
        if (info == nullptr || !info->is_tex || x == nullptr) continue;
        for (int i = 0; i < x->sampler_array_length; ++i) {
            const int u = x->sampler.index + i;
            if (u < 0 || u >= limit) {
                st_zirc_fail_link(v, "error: sampler unit %d is beyond the unit limit\n", u);
                continue;
            }
            v->sampler_mask |= 1 << u;
            v->sampler_base_kinds[u] = x->texture_base_kind;
            v->sampler_zirc_targets[u] =
                static_cast<int32_t>(st_zirc_zirc_texture_target(x->texture_target, x->shadow_compare));
            if (x->shadow_compare && program != nullptr) program->shadow_samplers |= 1u << u;
        }
    }
    if (program != nullptr) program->samplers_used = static_cast<uint32_t>(v->sampler_mask);
    st_glsl_link_view *p = v->glsl_program;
    if (p != nullptr && p->update_sampler_units != nullptr && program != nullptr) p->update_sampler_units(p->program, program);
}
