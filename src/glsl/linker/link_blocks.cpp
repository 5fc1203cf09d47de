// Uniform blocks: the blocks a stage uses, their members' names and std140 offsets, and the
// merge of the stages' blocks into the program's list.
#include <string.h>

#include <algorithm>
#include <vector>

#include "glsl/ir_visitor.h"
#include "glsl/linker/link_internal.h"
#include "glsl/linker/link_resource_walk.h"
#include "util/pool.h"
#include "util/pool_string.h"

namespace {

// Finds the uniform and buffer blocks that a set of shaders uses, lays out their members by std140
// rules and merges block lists. link_uniform_blocks first walks the shaders with
// link_uniform_block_active_visitor, which fills a shared usage list, then counts blocks and
// leaves to size two arrays, and finally fills them through ubo_visitor. The counting and filling
// walks must meet the same leaves, since the member array is sized by the first and written by the
// second. link_merge_uniform_block stands apart: it adds one finished block to a growing list or
// finds its equal there.
struct link_block_usage {
    const glsl_type_desc *type;
    std::vector<uint32_t> used_elements;
    uint32_t binding;
    bool has_instance_name, has_binding, is_buffer_block;
    const char *name;
};

class link_uniform_block_active_visitor : public ir_hierarchical_visitor {
public:
    bool success = true;
    gl_glsl_program *prog;
    std::vector<link_block_usage> *blocks;
    link_uniform_block_active_visitor(gl_glsl_program *p, std::vector<link_block_usage> *b) : prog(p), blocks(b) {}

    // Blocks are matched by name across all shaders that share the list. A known name with another
    // type, or with an instance name on one side alone, gives null, which callers turn into a
    // mismatch error. For instances the type is the variable's own, so arrays of different lengths
    // disagree as well. The returned pointer goes stale once a later call grows the vector.
    link_block_usage *find_or_add(ir_variable *v) {
        const bool instance = v->is_interface_instance();
        const glsl_type_desc *type = instance ? v->type : v->iface_type;
        const char *name = v->iface_type->name;
        for (link_block_usage &b : *blocks) {
            if (strcmp(b.name, name) != 0) continue;
            return b.type == type && b.has_instance_name == instance ? &b : nullptr;
        }
        const bool bound = v->has_bit(ir_var_bits::explicit_binding);
        blocks->push_back({type,
                           {},
                           bound ? static_cast<uint32_t>(v->binding) : 0u,
                           instance,
                           bound,
                           v->mode() == ir_var_buffer,
                           name});
        return &blocks->back();
    }
    // link_report_error clears link_status, which is how the failure outlives the visitor;
    // walk_stop ends the walk of this shader.
    ir_visitor_status mismatch(ir_variable *v) {
        link_report_error(prog, LM_BLOCK_MISMATCH_ACTIVE, v->iface_type->name);
        success = false;
        return walk_stop;
    }
    static bool in_block(ir_variable *v) {
        return v && v->iface_type && (v->mode() == ir_var_uniform || v->mode() == ir_var_buffer);
    }
    // A block that is not packed is active by its declaration alone. A packed one is left out here
    // and enters the list when code refers to it.
    ir_visitor_status visit_variable(ir_variable *v) override {
        if (!in_block(v) || v->iface_type->block_packing == GLSL_PACKING_PACKED) return walk_continue;
        return find_or_add(v) ? walk_continue : mismatch(v);
    }
    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        if (!in_block(d->var)) return walk_continue;
        return find_or_add(d->var) ? walk_continue : mismatch(d->var);
    }
    ir_visitor_status enter_dereference_array(ir_dereference_array *d) override {
        ir_dereference_variable *base = d->array->as_dereference_variable();
        ir_variable *v = base ? base->var : nullptr;
        if (!in_block(v) || !v->is_interface_instance() || !v->type->is_array()) return walk_continue;
        link_block_usage *b = find_or_add(v);
        if (!b) return mismatch(v);
        // A constant subscript marks one element, and a repeated one adds nothing: b[2], b[0],
        // b[2] leaves {2, 0}. That order of discovery is also the order of the resulting blocks.
        if (ir_constant *k = d->index->evaluate_constant(nullptr)) {
            const uint32_t i = k->value.u[0];
            if (std::find(b->used_elements.begin(), b->used_elements.end(), i) == b->used_elements.end())
                b->used_elements.push_back(i);
        } else {
            // A subscript unknown at link time may reach any element, so the list is rebuilt as 0
            // to length - 1. Clearing first avoids duplicates of elements found earlier through
            // constants.
            b->used_elements.clear();
            for (uint32_t i = 0; i < v->type->length; i++) b->used_elements.push_back(i);
        }
        return walk_continue_with_parent;
    }
};

// Dry run that yields the number of members one copy of a block needs.
class count_block_size : public program_resource_visitor {
public:
    uint32_t leaves = 0;
    void visit_leaf(const glsl_type_desc *, const char *, bool) override { leaves++; }
};

// Writes members in walk order from the given slice. offset is the next free byte, while size is
// that end rounded up to 16.
class ubo_visitor : public program_resource_visitor {
public:
    uint32_t index = 0, offset = 0, size = 0;
    gl_uniform_block_member *members;
    void *mem;
    bool is_array_element;
    ubo_visitor(gl_uniform_block_member *m, void *mc, bool element) : members(m), mem(mc), is_array_element(element) {}

    void visit_leaf(const glsl_type_desc *, const char *, bool) override {}
    void visit_leaf_detailed(const glsl_type_desc *type, const char *name, bool row_major, const glsl_type_desc *,
                             bool) override {
        gl_uniform_block_member &m = members[index++];
        m.name = pool_strdup(mem, name);
        m.type = type;
        m.row_major = link_is_matrix_leaf(type) && row_major;
        m.index_name = m.name;
        // Elements of an instance array share one index name, made by cutting out the first
        // subscript: "Block[2].color" becomes "Block.color". Otherwise index_name is the same
        // pointer as name, which link_merge_uniform_block relies on.
        if (is_array_element && m.name) {
            const char *open = strchr(m.name, '[');
            const char *close = open ? strchr(open, ']') : nullptr;
            if (close) {
                m.index_name = pool_strndup(mem, m.name, static_cast<uint64_t>(open - m.name));
                pool_strcat(&m.index_name, close + 1);
            }
        }
        // For a float followed by a vec3, the float sits at 0 and ends at 4. The vec3 aligns to
        // 16, ends at 28, and size becomes 32; a further float would go to 28.
        m.offset = link_align_to(offset, glsl_type_std140_alignment(type, m.row_major));
        offset = m.offset + glsl_type_std140_size(type, m.row_major);
        size = link_align_to(offset, 16);
    }
    void enter_struct(const glsl_type_desc *t, const char *, bool row_major) override {
        offset = link_align_to(offset, glsl_type_std140_alignment(t, row_major));
    }
    // Padding the end as well as the start keeps the member after a structure from sliding into
    // its tail: a structure ending at 20 with alignment 16 moves the next offset to 32.
    void leave_struct(const glsl_type_desc *t, const char *, bool row_major) override {
        offset = link_align_to(offset, glsl_type_std140_alignment(t, row_major));
    }
};

// Types are compared by pointer, so equal types must share one descriptor. Offsets need no test of
// their own, as they follow from the types, the matrix order and the member order.
bool link_blocks_compatible(const gl_uniform_block_entry *a, const gl_uniform_block_entry *b) {
    if (a->member_count != b->member_count || a->packing != b->packing) return false;
    for (uint32_t i = 0; i < a->member_count; i++) {
        const gl_uniform_block_member &x = a->members[i], &y = b->members[i];
        if (strcmp(x.name, y.name) != 0 || x.type != y.type || x.row_major != y.row_major) return false;
    }
    return true;
}

}  // namespace

// Returns the number of blocks, with the array in out_blocks. A result of 0 means either no blocks
// or no memory; the latter also reports an error, so link_status tells them apart.
uint32_t link_uniform_blocks(void *mem, gl_glsl_program *prog, gl_shader **shaders, uint32_t count,
                             gl_uniform_block_entry **out_blocks) {
    *out_blocks = nullptr;
    std::vector<link_block_usage> usage;
    for (uint32_t i = 0; i < count; i++) {
        link_uniform_block_active_visitor v(prog, &usage);
        v.run(shaders[i]->ir);
    }
    // An instance array that no subscript names (active by its declaration alone) is active as
    // a whole: each element is a block named with its subscript, an array of one element as
    // much as any other.
    for (link_block_usage &b : usage)
        if (b.has_instance_name && b.type->is_array() && b.used_elements.empty())
            for (uint32_t i = 0; i < b.type->length; i++) b.used_elements.push_back(i);
    uint32_t num_blocks = 0, num_members = 0;
    for (const link_block_usage &b : usage) {
        count_block_size c;
        c.walk_named_type(b.type->without_array(), "");
        // An empty element list now means a single block. Two used elements of a block with 3
        // leaves add 2 blocks and 6 members.
        const uint32_t copies = b.used_elements.empty() ? 1 : static_cast<uint32_t>(b.used_elements.size());
        num_blocks += copies;
        num_members += copies * c.leaves;
    }
    if (num_blocks == 0) return 0;
    auto *blocks =
        static_cast<gl_uniform_block_entry *>(pool_zalloc_array(mem, sizeof(gl_uniform_block_entry), num_blocks));
    // The members hang from the block array, so freeing blocks releases both. Asking for at least
    // one entry means null can stand for lack of memory.
    auto *members = blocks ? static_cast<gl_uniform_block_member *>(pool_zalloc_array(
                                 blocks, sizeof(gl_uniform_block_member), num_members ? num_members : 1))
                           : nullptr;
    if (!members) {
        pool_free(blocks);
        link_report_error(prog, LM_OUT_OF_MEMORY);
        return 0;
    }
    uint32_t bi = 0, mi = 0;
    auto lay_out = [&](gl_uniform_block_entry &blk, const link_block_usage &b, const char *walk_name, bool element) {
        const glsl_type_desc *bare = b.type->without_array();
        blk.members = &members[mi];
        blk.packing = b.type->is_array() ? 0 : bare->block_packing;
        blk.is_buffer_block = b.is_buffer_block;
        ubo_visitor u(&members[mi], blocks, element);
        u.walk_named_type(bare, walk_name);
        blk.member_count = u.index;
        blk.data_size = u.size;
        // The next block's slice starts where this one ended, so blocks must be laid out one after
        // another.
        mi += u.index;
    };
    for (const link_block_usage &b : usage) {
        const glsl_type_desc *bare = b.type->without_array();
        if (!b.used_elements.empty()) {
            for (uint32_t e : b.used_elements) {
                gl_uniform_block_entry &blk = blocks[bi++];
                blk.name = pool_asprintf(blocks, "%s[%u]", bare->name, e);
                // Elements take consecutive bindings from the declared one: with binding 3,
                // element 2 gets 5.
                blk.binding = b.has_binding ? b.binding + e : 0;
                lay_out(blk, b, blk.name ? blk.name : "", true);
            }
        } else {
            gl_uniform_block_entry &blk = blocks[bi++];
            blk.name = pool_strdup(blocks, bare->name);
            blk.binding = b.has_binding ? b.binding : 0;
            // With an instance name, members are named through the block, as in "Block.member";
            // without one they keep their bare names.
            lay_out(blk, b, b.has_instance_name ? bare->name : "", false);
        }
    }
    *out_blocks = blocks;
    return num_blocks;
}

// Returns the block's index in the list, or -1 if a block of that name differs or memory runs out.
// The list pointer may change on any call that adds a block.
int link_merge_uniform_block(void *mem, gl_uniform_block_entry **blocks, uint32_t *count,
                             const gl_uniform_block_entry *block) {
    for (uint32_t i = 0; i < *count; i++) {
        if (strcmp((*blocks)[i].name, block->name) == 0)
            return link_blocks_compatible(&(*blocks)[i], block) ? static_cast<int>(i) : -1;
    }
    auto *grown = static_cast<gl_uniform_block_entry *>(
        pool_realloc_array(mem, *blocks, sizeof(gl_uniform_block_entry), *count + 1));
    if (!grown) return -1;
    *blocks = grown;
    gl_uniform_block_entry &b = grown[*count];
    // The struct copy still shares name and members with the source, so both are replaced by
    // copies that belong to the new list.
    b = *block;
    b.name = pool_strdup(grown, block->name);
    b.members = static_cast<gl_uniform_block_member *>(
        pool_zalloc_array(grown, sizeof(gl_uniform_block_member), block->member_count ? block->member_count : 1));
    if (!b.members || !b.name) return -1;
    for (uint32_t m = 0; m < block->member_count; m++) {
        b.members[m] = block->members[m];
        b.members[m].name = pool_strdup(b.members, block->members[m].name);
        // Keeps the sharing of one string between the two names where the source had it.
        b.members[m].index_name = block->members[m].index_name == block->members[m].name
                                      ? b.members[m].name
                                      : pool_strdup(b.members, block->members[m].index_name);
    }
    // The count rises last, so a copy that failed halfway stays outside the list.
    return static_cast<int>((*count)++);
}
