// glPushClientAttrib / glPopClientAttrib: the pixel-store group (pack and unpack records)
// and the vertex-array group.
#include <stdlib.h>
#include <string.h>

#include "vorn/main/attrib.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/vbo/array_element.h"
#include "vorn/vbo/array_object.h"
#include "vorn/vbo/client_attrib.h"

namespace {

// Node kinds of the saved pack and unpack records.
constexpr GLbitfield SAVED_PACK = 0x100000, SAVED_UNPACK = 0x200000;

// A saved pixel-store record: the layout fields and a counted reference to its pixel buffer.
// The compressed-block fields are not part of the group.
struct gl_pixel_packing_save {
    gl_pixel_packing fields;  // buffer_obj holds the saved reference
};

// Copies the whole record, then clears the pointer before taking the reference. Without the
// clearing, setting the reference would treat the copied pointer as one the save already owned and
// release a count it never took.
void pixel_packing_save(gl_context_record *ctx, gl_pixel_packing_save *s, const gl_pixel_packing *src) {
    s->fields = *src;
    s->fields.buffer_obj = nullptr;
    _vorn_buffer_object_set_ref(ctx, &s->fields.buffer_obj, src->buffer_obj);
}

// Copies field by field, so that members outside the group keep their current values in dst. The
// saved reference is dropped at the end and left null, so free_client_chain finds nothing more to
// release for a restored record.
void pixel_packing_restore(gl_context_record *ctx, gl_pixel_packing *dst, gl_pixel_packing_save *s) {
    const gl_pixel_packing &f = s->fields;
    dst->alignment = f.alignment;
    dst->row_length = f.row_length;
    dst->skip_pixels = f.skip_pixels;
    dst->skip_rows = f.skip_rows;
    dst->image_height = f.image_height;
    dst->skip_images = f.skip_images;
    dst->swap_bytes = f.swap_bytes;
    dst->lsb_first = f.lsb_first;
    dst->invert = f.invert;
    if (dst->buffer_obj != f.buffer_obj) _vorn_buffer_object_set_ref(ctx, &dst->buffer_obj, f.buffer_obj);
    _vorn_buffer_object_set_ref(ctx, &s->fields.buffer_obj, nullptr);
}

// Saves one record in front of the chain; false (GL_OUT_OF_MEMORY recorded) when it cannot.
bool push_pixel_packing(gl_context_record *ctx, GLbitfield kind, const gl_pixel_packing *src, gl_attrib_node **head) {
    auto *s = static_cast<gl_pixel_packing_save *>(calloc(1, sizeof(gl_pixel_packing_save)));
    auto *node = static_cast<gl_attrib_node *>(malloc(sizeof(gl_attrib_node)));
    // Both blocks are allocated before either is checked; free accepts null, so one branch cleans
    // up whichever of them was obtained. The chain in *head is unchanged on failure.
    if (s == nullptr || node == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glPushClientAttrib");
        free(s);
        free(node);
        return false;
    }
    pixel_packing_save(ctx, s, src);
    node->kind = kind;
    node->data = s;
    // Nodes go in front, so the chain runs opposite to the order of saving. With both groups in
    // the mask it reads vertex array, unpack, pack, and the pop restores in that order.
    node->next = *head;
    *head = node;
    return true;
}

// The saved vertex-array state of one push.
struct gl_array_state_save {
    gl_array_object *vao;  // private copy; its name is the saved object's name
    uint32_t client_active_texture;
    uint32_t locked_first, locked_count;
    uint8_t restart_enabled, fixed_index_restart, restart_in_effect;
    uint32_t restart_index;
    gl_buffer *array_buffer;  // counted
};

// Copies the contents of one object into another, moving every buffer reference.
void copy_contents(gl_context_record *ctx, gl_array_object *dst, const gl_array_object *src) {
    // The name is not copied: the target keeps its own, which the push gave to the private copy
    // when creating it and which restore uses to bind the right object.
    dst->buffer_only = src->buffer_only;
    for (uint32_t a = 0; a < VBO_ARRAY_ATTRIBS; ++a) {
        _vorn_vao_copy_client_view(ctx, &dst->views[a], &src->views[a]);
        _vorn_vao_copy_attrib_format(&dst->formats[a], &src->formats[a]);
        _vorn_vao_copy_binding(ctx, &dst->bindings[a], &src->bindings[a]);
    }
    dst->enabled_mask = src->enabled_mask;
    dst->changed_mask = src->changed_mask;
    _vorn_buffer_object_set_ref(ctx, &dst->element_buffer, src->element_buffer);
}

// Also accepts a half-built save: the block comes from calloc, so vao and array_buffer are null
// until they are set, and a push that ran out of memory can pass it here.
void destroy_save(gl_context_record *ctx, gl_array_state_save *s) {
    if (s->vao != nullptr) _vorn_vao_delete(ctx, s->vao);
    _vorn_buffer_object_set_ref(ctx, &s->array_buffer, nullptr);
    free(s);
}

void restore(gl_context_record *ctx, const gl_array_state_save *s) {
    const GLuint name = s->vao->name;
    // Only a named, buffer-only object is looked up first. If object 5 was current at the push and
    // has been deleted since, the return below leaves the whole group as it is, including the
    // active texture unit, the locked range and the restart state.
    const bool arb = name != 0 && s->vao->buffer_only;
    // An object made by glGenVertexArrays and deleted since the push is not made again.
    if (arb && _vorn_HashFind(ctx->array.vao_table, name) == nullptr) return;
    // The binding comes first because the copy below writes into whichever object is then current,
    // a.vao, and that must be the one that was current at the push.
    _vorn_bind_vertex_array_core(ctx, name, false);
    gl_array_state &a = ctx->array;
    a.client_active_texture = s->client_active_texture;
    a.locked_first = s->locked_first;
    a.locked_count = s->locked_count;
    a.restart_enabled = s->restart_enabled;
    a.fixed_index_restart = s->fixed_index_restart;
    // The derived restart flag is saved together with the two enables it depends on, so the three
    // can be written back directly and still agree.
    a.restart_in_effect = s->restart_in_effect;
    a.restart_index = s->restart_index;
    if (a.vao == nullptr) return;
    copy_contents(ctx, a.vao, s->vao);
    a.vao->changed_mask = 0;
    // The saved buffer references are counted: the buffers are still there to restore.
    _vorn_buffer_object_set_ref(ctx, &a.array_buffer, s->array_buffer);
    _vorn_array_element_invalidate(ctx, DIRTY_ARRAY);
}

void free_client_chain(gl_context_record *ctx, gl_attrib_node *node) {
    while (node != nullptr) {
        // The link is read before the node is freed, since the node's memory cannot be used
        // afterwards.
        gl_attrib_node *next = node->next;
        if (node->kind == GL_CLIENT_VERTEX_ARRAY_BIT) {
            destroy_save(ctx, static_cast<gl_array_state_save *>(node->data));
        } else {
            // A pixel-store record not restored still holds its buffer reference.
            if (node->kind == SAVED_PACK || node->kind == SAVED_UNPACK)
                _vorn_buffer_object_set_ref(ctx, &static_cast<gl_pixel_packing_save *>(node->data)->fields.buffer_obj,
                                            nullptr);
            free(node->data);
        }
        free(node);
        node = next;
    }
}

}  // namespace

void GLAPIENTRY _vorn_PushClientAttrib(GLbitfield mask) {
    gl_context_record *ctx = vorn_current();
    gl_attrib_stack_state &st = ctx->attrib;
    if (st.client_attrib_stack_depth >= VORN_MAX_ATTRIB_STACK_DEPTH) {
        _vorn_record_error(ctx, GL_STACK_OVERFLOW, "glPushClientAttrib");
        return;
    }
    gl_attrib_node *head = nullptr;
    if (mask & GL_CLIENT_PIXEL_STORE_BIT) {
        // When the first record cannot be saved nothing has been pushed yet, so returning leaves
        // the stack depth and its entries untouched.
        if (!push_pixel_packing(ctx, SAVED_PACK, &ctx->pack, &head)) return;
        push_pixel_packing(ctx, SAVED_UNPACK, &ctx->unpack, &head);
    }
    if (mask & GL_CLIENT_VERTEX_ARRAY_BIT) {
        auto *s = static_cast<gl_array_state_save *>(calloc(1, sizeof(gl_array_state_save)));
        auto *node = static_cast<gl_attrib_node *>(malloc(sizeof(gl_attrib_node)));
        // The private copy is created under the current object's name, so the pop can tell which
        // object to bind again.
        if (s != nullptr) s->vao = _vorn_vao_create(ctx, ctx->array.vao->name);
        // One test covers all three allocations. destroy_save releases the object along with the
        // block, and the pixel-store nodes already in head are kept and still pushed.
        if (s == nullptr || s->vao == nullptr || node == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glPushClientAttrib");
            if (s != nullptr) destroy_save(ctx, s);
            free(node);
        } else {
            const gl_array_state &a = ctx->array;
            copy_contents(ctx, s->vao, a.vao);
            s->vao->changed_mask = 0;
            s->client_active_texture = a.client_active_texture;
            s->locked_first = a.locked_first;
            s->locked_count = a.locked_count;
            s->restart_enabled = a.restart_enabled;
            s->fixed_index_restart = a.fixed_index_restart;
            s->restart_in_effect = a.restart_in_effect;
            s->restart_index = a.restart_index;
            // The save takes its own count on the buffer, which keeps it alive if the application
            // deletes it between push and pop.
            _vorn_buffer_object_set_ref(ctx, &s->array_buffer, a.array_buffer);
            node->kind = GL_CLIENT_VERTEX_ARRAY_BIT;
            node->data = s;
            node->next = head;
            head = node;
        }
    }
    if (head != nullptr) st.client_attrib_stack[st.client_attrib_stack_depth++] = head;
}

void GLAPIENTRY _vorn_PopClientAttrib(void) {
    gl_context_record *ctx = vorn_current();
    // Runs ahead of the depth check, so the flush happens even when the call then reports a stack
    // underflow.
    vorn_flush_stored_vertices(ctx);
    gl_attrib_stack_state &st = ctx->attrib;
    if (st.client_attrib_stack_depth == 0) {
        _vorn_record_error(ctx, GL_STACK_UNDERFLOW, "glPopClientAttrib");
        return;
    }
    gl_attrib_node *chain = st.client_attrib_stack[--st.client_attrib_stack_depth];
    // The slot is cleared as soon as the chain is taken off, so the stack no longer refers to
    // nodes that are freed at the end of this call.
    st.client_attrib_stack[st.client_attrib_stack_depth] = nullptr;
    for (gl_attrib_node *n = chain; n != nullptr; n = n->next) {
        if (n->kind == GL_CLIENT_VERTEX_ARRAY_BIT) {
            restore(ctx, static_cast<const gl_array_state_save *>(n->data));
            ctx->new_state |= DIRTY_ARRAY;
        } else if (n->kind == SAVED_PACK || n->kind == SAVED_UNPACK) {
            pixel_packing_restore(ctx, n->kind == SAVED_PACK ? &ctx->pack : &ctx->unpack,
                                  static_cast<gl_pixel_packing_save *>(n->data));
        } else {
            _vorn_report_implementation_error(ctx, "Bad attrib flag in PopClientAttrib");
        }
    }
    // Freed only after the loop, which still follows the next links and reads the saved data of
    // each node.
    free_client_chain(ctx, chain);
}

void vbo_client_attrib_release(gl_context_record *ctx) {
    gl_attrib_stack_state &st = ctx->attrib;
    while (st.client_attrib_stack_depth > 0) {
        --st.client_attrib_stack_depth;
        // Entries are dropped without being restored, so the references they still hold are
        // released in free_client_chain. Both buffer and array-object releases need ctx to be
        // still usable at this point.
        free_client_chain(ctx, st.client_attrib_stack[st.client_attrib_stack_depth]);
        st.client_attrib_stack[st.client_attrib_stack_depth] = nullptr;
    }
}
