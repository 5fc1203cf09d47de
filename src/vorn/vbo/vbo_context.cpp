// The module context: current-value views, input maps, creation and teardown.
#include "vorn/vbo/vbo_context.h"

#include <stdlib.h>

#include "util/aligned_memory.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/dlist.h"
#include "vorn/main/errors.h"
#include "vorn/vbo/array_element.h"
#include "vorn/vbo/array_object.h"
#include "vorn/vbo/eval.h"
#include "vorn/vbo/vbo_save.h"

namespace {

// Size of a fixed-function current value: the last component that differs from (0, 0, 0, 1).
int32_t value_size(const float *v) {
    // Tested from the last component down, so (1, 0, 0.5, 1) has size 3 although its second
    // component is 0.
    if (v[3] != 1.0f) return 4;
    if (v[2] != 0.0f) return 3;
    if (v[1] != 0.0f) return 2;
    return 1;
}

// Points the views straight at the context's current values, so later changes to the values are
// seen without rebuilding the views; the sizes are fixed here. The stride stays 0 from the cleared
// view, which makes every vertex read the same value.
void init_current_views(gl_context_record *ctx, vbo_module_context *vbo) {
    for (uint32_t k = 0; k < VBO_ATTRIBS; ++k) {
        gl_client_array_view &v = vbo->current[k];
        v = gl_client_array_view{};
        v.type = GL_FLOAT;
        v.format = GL_RGBA;
        v.enabled = 1;
        if (k < VBO_ATTRIB_GENERIC0) {
            v.pointer = reinterpret_cast<const uint8_t *>(ctx->current_attribs[k]);
            v.size = value_size(ctx->current_attribs[k]);
        } else if (k < VBO_ARRAY_ATTRIBS) {
            v.pointer = reinterpret_cast<const uint8_t *>(ctx->current_attribs[k]);
            v.size = 1;
        } else {
            const uint32_t m = k - VBO_ATTRIB_MAT0;
            v.pointer = reinterpret_cast<const uint8_t *>(ctx->light.material.attrib[m]);
            // Material slots are ordered by kind: four-component colours first, then the
            // one-component shininess, then the three-component indexes.
            v.size = m < MAT_ATTRIB_FRONT_SHININESS ? 4 : m < MAT_ATTRIB_FRONT_INDEXES ? 1 : 3;
        }
        v.element_size = static_cast<uint32_t>(v.size) * 4;
        // Takes a counted reference, which vbo_context_destroy drops for every view.
        _vorn_buffer_object_set_ref(ctx, &v.buffer, vbo_null_buffer(ctx));
    }
}

}  // namespace

// Attaches the zeroed record to the context first, because vbo_context_destroy finds it there and
// serves as the cleanup for each later failure. A step that has not run yet has left null fields,
// which the teardown accepts.
bool vbo_context_create(gl_context_record *ctx) {
    auto *vbo = static_cast<vbo_module_context *>(calloc(1, sizeof(vbo_module_context)));
    if (vbo == nullptr) return false;
    ctx->vbo_context = vbo;
    if (!_vorn_array_element_create(ctx)) {
        vbo_context_destroy(ctx);
        return false;
    }
    init_current_views(ctx, vbo);
    for (uint32_t i = 0; i < VBO_ARRAY_ATTRIBS; ++i) vbo->ff_map[i] = vbo->prog_map[i] = i;
    // Without a user vertex program the first 12 generic slots carry the material attributes, so
    // fixed-function drawing reads them there; prog_map keeps the identity mapping.
    for (uint32_t i = 0; i < 12; ++i) vbo->ff_map[VBO_ATTRIB_GENERIC0 + i] = VBO_ATTRIB_MAT0 + i;

    // The immediate-mode part.
    vbo_immediate_state &exec = vbo->exec;
    // A non-null ctx also tells vbo_context_destroy that the store was set up and has to be
    // destroyed.
    exec.ctx = ctx;
    vbo_exec_store_init(&exec);
    if (exec.map == nullptr) {
        vbo_context_destroy(ctx);
        return false;
    }
    ctx->driver.pending_flush[0] = 0;
    ctx->driver.BeginVertices = vbo_exec_begin_vertices;
    ctx->driver.FlushVertices = vbo_exec_flush_vertices;
    ctx->driver.exec_primitive[0] = VORN_OUTSIDE_BEGIN_END;
    if (!exec.validating) exec.recompute_inputs = 1;
    exec.eval_maps_changed = 1;
    _vorn_array_element_invalidate(ctx, DIRTY_ARRAY | DIRTY_PROGRAM);
    // The list entry table's calls without a compile function run as in immediate mode.
    _vorn_fill_list_entry_gaps(&ctx->list.entry_table, &exec.entries);
    // Contexts of other APIs get the vertex-list opcode but no capture state, so vbo_save returns
    // null for them.
    if (ctx->api != API_OPENGL_COMPAT) {
        vbo_save_register_opcode(ctx);
    } else if (!vbo_save_context_init(ctx)) {
        vbo_context_destroy(ctx);
        return false;
    }
    eval_init_reciprocals();
    return true;
}

// Also handles a partly built record, and releases the view references before the memory holding
// them is freed.
void vbo_context_destroy(gl_context_record *ctx) {
    _vorn_array_element_destroy(ctx);
    vbo_module_context *vbo = ctx->vbo_context;
    if (vbo == nullptr) return;
    for (gl_client_array_view &v : vbo->current) _vorn_buffer_object_set_ref(ctx, &v.buffer, nullptr);
    if (vbo->exec.ctx != nullptr) vbo_exec_store_destroy(&vbo->exec);
    vbo_save_context_destroy(ctx);
    free(vbo);
    ctx->vbo_context = nullptr;
    // The hooks are cleared only while they still belong to this module, so hooks installed by
    // something else survive.
    if (ctx->driver.FlushVertices == vbo_exec_flush_vertices) {
        ctx->driver.FlushVertices = nullptr;
        ctx->driver.BeginVertices = nullptr;
        ctx->driver.pending_flush[0] = 0;
    }
}

const immediate_entry_table *vbo_immediate_entries(const gl_context_record *ctx) {
    return &ctx->vbo_context->exec.entries;
}

// Frees the client memory and clears every pointer into it before asking for the buffer object. If
// the driver cannot create one, the store is left without memory and with room for no vertices.
void vbo_exec_attach_stream_buffer(gl_context_record *ctx) {
    vbo_immediate_state &exec = ctx->vbo_context->exec;
    util_aligned_free(exec.client_store);
    exec.client_store = nullptr;
    exec.map = exec.cursor = nullptr;
    exec.max_vert = 0;
    exec.slot_written = VBO_SLOT_UNKNOWN;
    _vorn_buffer_object_set_ref(ctx, &exec.store_buffer, nullptr);
    if (ctx->driver.NewBufferObject == nullptr) return;
    exec.store_buffer = ctx->driver.NewBufferObject(ctx, VBO_STREAM_BUFFER_NAME);
    if (exec.store_buffer == nullptr ||
        !ctx->driver.BufferData(ctx, GL_ARRAY_BUFFER, VBO_STORE_SIZE, nullptr, GL_STREAM_DRAW, 0x302,
                                exec.store_buffer))
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "VBO allocation");
}
