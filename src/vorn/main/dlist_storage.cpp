// List storage: records, the instruction allocator over 1,024-byte node blocks, extension
// opcodes, trimming, destruction and the image and array copies a list owns.
#include <stdlib.h>

#include <new>

#include "vorn/main/client_formats.h"
#include "vorn/main/context.h"
#include "vorn/main/dlist.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/pbo.h"
#include "vorn/main/shared.h"
#include "vorn/main/stipple.h"

// A LIST_OP_CONTINUE needs three nodes; every block keeps them free for it (and for the end
// marker, which needs one), so a list can always be closed.
constexpr uint32_t CONTINUE_NODES = 3;

// The node array is malloc'ed and left unset apart from the end marker in node 0, so nodes must be
// at least 1. With that marker a new list is already a valid empty one that can be walked or
// destroyed. The caller receives the single initial reference.
gl_list_record *_vorn_make_list(GLuint name, uint32_t nodes) {
    void *mem = calloc(1, sizeof(gl_list_record));
    auto *head = static_cast<gl_list_node *>(malloc(nodes * sizeof(gl_list_node)));
    // Either allocation may have failed alone. free accepts null, so both pointers are released
    // without testing which one it was.
    if (mem == nullptr || head == nullptr) {
        free(mem);
        free(head);
        return nullptr;
    }
    auto *list = new (mem) gl_list_record{};
    list->name = name;
    list->head = head;
    list->refs.store(1, std::memory_order_relaxed);
    head[0].opcode = LIST_OP_END_OF_LIST;
    return list;
}

// Takes no reference, so the result can disappear when a context sharing the table deletes the
// name. Code that needs the list to stay alive uses _vorn_acquire_list.
gl_list_record *_vorn_lookup_list(gl_context_record *ctx, GLuint name) {
    return static_cast<gl_list_record *>(_vorn_HashFind(ctx->shared->display_lists, name));
}

// A reserved name counts as a list even before a record exists for it. Both tests run under one
// lock, so they see the same state of the table.
bool _vorn_is_list(gl_context_record *ctx, GLuint name) {
    if (name == 0) return false;
    gl_shared_objects *shared = ctx->shared;
    _vorn_HashLock(shared->display_lists);
    const bool is = _vorn_HashFindUnlocked(shared->display_lists, name) != nullptr ||
                    list_names_reserved(&shared->list_names, name);
    _vorn_HashUnlock(shared->display_lists);
    return is;
}

// Turns a reserved name into a real one-node list on first use. Lookup, creation and store share
// one lock, so two contexts cannot each create a record for the same name. Null means name 0, a
// name that is not reserved, or no memory.
gl_list_record *_vorn_lookup_or_make_list(gl_context_record *ctx, GLuint name) {
    if (name == 0) return nullptr;
    gl_shared_objects *shared = ctx->shared;
    gl_name_table *table = shared->display_lists;
    _vorn_HashLock(table);
    auto *list = static_cast<gl_list_record *>(_vorn_HashFindUnlocked(table, name));
    if (list == nullptr && list_names_reserved(&shared->list_names, name) && (list = _vorn_make_list(name, 1)) != nullptr)
        _vorn_HashStoreUnlocked(table, name, list);
    _vorn_HashUnlock(table);
    return list;
}

gl_list_record *_vorn_acquire_list(gl_context_record *ctx, GLuint name) {
    gl_name_table *table = ctx->shared->display_lists;
    _vorn_HashLock(table);
    auto *list = static_cast<gl_list_record *>(_vorn_HashFindUnlocked(table, name));
    // The count is raised while the table lock is held. After unlocking, _vorn_delete_list could
    // remove the name and drop the last reference before the increment.
    if (list != nullptr) list->refs.fetch_add(1, std::memory_order_relaxed);
    _vorn_HashUnlock(table);
    return list;
}

void _vorn_unref_list(gl_context_record *ctx, gl_list_record *list) {
    // fetch_sub returns the old value, so 1 means this was the last reference. The acquire-release
    // order makes other threads' earlier use of the list visible before it is freed.
    if (list->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) _vorn_destroy_display_list(ctx, list);
}

// Returns the full size of an instruction, opcode node included. The result 0 marks an unknown
// opcode: a walk must stop there, since adding 0 would never advance.
uint32_t list_instruction_nodes(const gl_context_record *ctx, const gl_list_node *n) {
    const int32_t op = n->opcode;
    if (op >= LIST_OP_EXT_FIRST) {
        const uint32_t index = static_cast<uint32_t>(op - LIST_OP_EXT_FIRST);
        const gl_list_ext_opcodes *ext = ctx->list.ext;
        return ext != nullptr && index < ext->count ? ext->info[index].node_count : 0;
    }
    return op >= 0 ? list_node_counts[op] : 0;
}

gl_list_node *_vorn_list_alloc_instruction(gl_context_record *ctx, int32_t opcode, uint32_t bytes, bool align8) {
    gl_list_compile_state &s = ctx->list;
    // Bytes are rounded up to whole 4-byte nodes, plus one for the opcode: 10 bytes give 3 + 1 = 4
    // nodes.
    const uint32_t nodes = (bytes + 3) / 4 + 1;
    // The payload starts one node after the opcode, so the opcode must sit at an odd position for
    // 8-byte alignment. At position 4 a one-node filler moves it to 5 and the payload to 6.
    uint32_t pad = align8 && (s.current_pos & 1u) == 0 ? 1 : 0;
    // With 5 nodes and no padding, position 248 still fits, as 248 + 5 + 3 = 256, while 249 opens
    // a new block. An instruction cannot span blocks, so padding and nodes together may not exceed
    // 253.
    if (s.current_pos + pad + nodes + CONTINUE_NODES > LIST_BLOCK_NODES) {
        gl_list_node *here = s.current_block + s.current_pos;
        auto *block = static_cast<gl_list_node *>(s.block_alloc(LIST_BLOCK_NODES * sizeof(gl_list_node)));
        // Nothing has been written yet at this point, so after a failure the list still ends where
        // it did and can be closed normally.
        if (block == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", "Building display list");
            return nullptr;
        }
        here[0].opcode = LIST_OP_CONTINUE;
        list_set_ptr(here + 1, block);
        s.current_block = block;
        s.current_pos = 0;
        // Position 0 of the new block is even, so the padding worked out for the old position no
        // longer applies.
        pad = align8 ? 1 : 0;
    }
    if (pad) s.current_block[s.current_pos++].opcode = LIST_OP_NOP;
    gl_list_node *n = s.current_block + s.current_pos;
    n->opcode = opcode;
    s.current_pos += nodes;
    return n;
}

int32_t _vorn_list_register_ext_opcode(gl_context_record *ctx, uint32_t bytes,
                                       void (*execute)(gl_context_record *, gl_list_node *),
                                       void (*destroy)(gl_context_record *, gl_list_node *),
                                       void (*print)(gl_context_record *, gl_list_node *, FILE *)) {
    gl_list_ext_opcodes *ext = ctx->list.ext;
    if (ext == nullptr || ext->count >= LIST_MAX_EXT_OPCODES) return -1;
    const uint32_t index = ext->count++;
    // The size uses the same rounding as _vorn_list_alloc_instruction. Both must agree, because
    // walks step over an extension instruction by this count.
    ext->info[index] = {(bytes + 3) / 4 + 1, execute, destroy, print};
    return LIST_OP_EXT_FIRST + static_cast<int32_t>(index);
}

void _vorn_trim_list(gl_context_record *ctx) {
    gl_list_compile_state &s = ctx->list;
    gl_list_record *list = s.current_list;
    // Only a list that still fits in its first block is shrunk. In a longer one, current_block is
    // no longer the head.
    if (list == nullptr || s.current_block != list->head || s.current_pos >= LIST_BLOCK_NODES) return;
    void *shrunk = realloc(list->head, s.current_pos * sizeof(gl_list_node));
    if (shrunk == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", "glEndList");
        return;
    }
    // realloc may move the block, so the record and the compile state must both take the new
    // address.
    list->head = s.current_block = static_cast<gl_list_node *>(shrunk);
}

// Walks the instructions to release what they own, freeing each block once the walk leaves it.
// Extension instructions need the opcode table in ctx, which therefore has to outlive the lists.
void _vorn_destroy_display_list(gl_context_record *ctx, gl_list_record *list) {
    gl_list_node *block = list->head;
    gl_list_node *n = block;
    while (n != nullptr) {
        const int32_t op = n->opcode;
        if (op >= LIST_OP_EXT_FIRST) {
            const uint32_t index = static_cast<uint32_t>(op - LIST_OP_EXT_FIRST);
            const gl_list_ext_opcodes *ext = ctx->list.ext;
            if (ext == nullptr || index >= ext->count) break;  // cannot occur: a walk stops here
            if (ext->info[index].destroy != nullptr) ext->info[index].destroy(ctx, n + 1);
            n += ext->info[index].node_count;
            continue;
        }
        switch (op) {
        case LIST_OP_CONTINUE: {
            // The link lies inside the block about to be freed, so it is read first.
            gl_list_node *next = static_cast<gl_list_node *>(list_get_ptr(n + 1));
            free(block);
            block = n = next;
            continue;
        }
        case LIST_OP_END_OF_LIST: n = nullptr; continue;
#include "vorn/main/dlist_destroy.inc"
        default: break;
        }
        const uint32_t count = op >= 0 ? list_node_counts[op] : 0;
        if (count == 0) break;  // an opcode no compile function writes: stop the walk
        n += count;
    }
    free(block);
    free(list->label);
    // The record was built with placement new in calloc memory, so it is destroyed explicitly and
    // then passed to free.
    list->~gl_list_record();
    free(list);
}

void _vorn_delete_list(gl_context_record *ctx, GLuint name) {
    if (name == 0) return;
    gl_name_table *table = ctx->shared->display_lists;
    _vorn_HashLock(table);
    auto *list = static_cast<gl_list_record *>(_vorn_HashFindUnlocked(table, name));
    if (list != nullptr) _vorn_HashRemoveUnlocked(table, name);
    _vorn_HashUnlock(table);
    // The table's reference is dropped after unlocking, so a long destruction does not hold the
    // table. A list acquired elsewhere survives until its last user releases it.
    if (list != nullptr) _vorn_unref_list(ctx, list);
}

void *list_memdup(const void *source, int64_t n) {
    if (n < 0 || n > INT32_MAX) return nullptr;
    // An empty copy still gets one byte, so a null result means only a bad size or a failed
    // allocation.
    void *copy = malloc(n > 0 ? static_cast<size_t>(n) : 1);
    if (copy != nullptr && n > 0) memcpy(copy, source, static_cast<size_t>(n));
    return copy;
}

void *_vorn_unpack_list_image(gl_context_record *ctx, GLuint dimensions, GLsizei width, GLsizei height,
                              GLsizei depth, GLenum format, GLenum type, const void *pixels,
                              const gl_pixel_packing *unpack) {
    // An empty image or an unusable format and type pair gives null without recording an error
    // here.
    if (width <= 0 || height <= 0 || depth <= 0 || _vorn_gl_bytes_per_pixel(format, type) < 0) return nullptr;
    if (_vorn_packing_has_buffer(unpack)) {
        // With a pixel buffer bound, pixels is an offset into that buffer, so the range is checked
        // before anything is mapped.
        if (!_vorn_pbo_access_in_bounds(dimensions, unpack, width, height, depth, format, type, INT32_MAX, pixels)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", "invalid PBO access");
            return nullptr;
        }
        const void *source = _vorn_pbo_map_for_unpack(ctx, unpack, pixels);
        if (source == nullptr) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", "unable to map PBO");
            return nullptr;
        }
        void *image = _vorn_client_image_to_packed_copy(dimensions, width, height, depth, format, type, source, unpack);
        // The buffer is unmapped before the copy is tested, so the failure path leaves no mapping
        // behind.
        _vorn_pbo_unmap_for_unpack(ctx, unpack);
        if (image == nullptr) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", "display list construction");
        return image;
    }
    if (pixels == nullptr) return nullptr;
    void *image = _vorn_client_image_to_packed_copy(dimensions, width, height, depth, format, type, pixels, unpack);
    if (image == nullptr) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", "display list construction");
    return image;
}
