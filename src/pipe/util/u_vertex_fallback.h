// The vertex fallback: sits between the binder and a pipe driver that cannot fetch every
// vertex layout, and before each draw rewrites what the driver cannot take. Formats it lacks
// become 32-bit float copies, buffers or elements at offsets and strides it cannot align to
// are converted the same way, and caller memory it cannot read is uploaded into buffers.
#pragma once
#include <stdint.h>

#include "pipe/format/u_format.h"
#include "pipe/p_defines.h"
#include "pipe/p_state.h"

struct cso_state_cache;
struct translate_cache;
struct util_uploader;

// Capability bits of u_vertex_fallback_caps.flags.
constexpr uint32_t U_VERTEX_UNALIGNED_BUFFER_OFFSETS = 1u << 0;
constexpr uint32_t U_VERTEX_UNALIGNED_STRIDES = 1u << 1;
constexpr uint32_t U_VERTEX_UNALIGNED_ELEMENT_OFFSETS = 1u << 2;
constexpr uint32_t U_VERTEX_USER_BUFFERS = 1u << 3;
constexpr uint32_t U_VERTEX_ALL_CAPS = 0xFu;

struct u_vertex_fallback_caps {
    pipe_format format_map[PIPE_FORMAT_COUNT];  // what each format is fetched as
    uint32_t flags;
};

// One distinct attribute list, owned by the fallback's element cache.
struct u_vertex_fallback_elements {
    uint32_t count;
    pipe_vertex_attribute attributes[PIPE_MAX_ATTRIBS];
    uint32_t source_sizes[PIPE_MAX_ATTRIBS];
    pipe_format native_formats[PIPE_MAX_ATTRIBS];
    uint32_t native_sizes[PIPE_MAX_ATTRIBS];
    uint32_t used_mask;  // slots any attribute reads
    uint32_t incompatible_elements;  // by attribute index
    uint32_t incompatible_any, incompatible_all;  // slots with some, with only such attributes
    uint32_t compatible_any, compatible_all;
    uint32_t per_vertex_mask;  // slots with an attribute of divisor 0
    void *driver_layout;
};

enum u_vertex_fallback_kind : uint32_t {
    U_VERTEX_KIND_VERTEX = 0,
    U_VERTEX_KIND_INSTANCE = 1,
    U_VERTEX_KIND_CONSTANT = 2,
    U_VERTEX_KIND_COUNT = 3,
};

struct u_vertex_fallback {
    u_vertex_fallback_caps caps;
    pipe_context *context;
    translate_cache *translators;
    cso_state_cache *element_cache;
    util_uploader *uploader;
    pipe_vertex_buffer_binding caller_slots[PIPE_MAX_VERTEX_BUFFERS];  // as the binder set them
    uint32_t enabled_mask;  // slots with a resource or caller memory
    uint32_t aux_slot;
    pipe_vertex_buffer_binding saved_aux;
    pipe_vertex_buffer_binding driver_slots[PIPE_MAX_VERTEX_BUFFERS];  // what the driver is given
    uint32_t dirty_mask;  // driver slots changed since last sent
    pipe_index_binding index;
    u_vertex_fallback_elements *elements, *saved_elements;
    pipe_vertex_attribute substitute[PIPE_MAX_ATTRIBS];  // the list drawn while translating
    bool translating;
    uint32_t kind_slots[U_VERTEX_KIND_COUNT];  // all bits set when the kind holds nothing
    uint32_t user_mask;  // enabled slots in caller memory the driver cannot read
    uint32_t misaligned_mask;  // enabled slots whose offset or stride the driver cannot take
    uint32_t nonzero_stride_mask;
};

// Fills the caps from the driver; true when the driver needs a fallback.
bool u_vertex_fallback_probe_caps(pipe_driver *driver, u_vertex_fallback_caps *caps);
// Null when the record or one of its parts cannot be allocated.
u_vertex_fallback *u_vertex_fallback_new(pipe_context *context, const u_vertex_fallback_caps *caps,
                                         uint32_t aux_slot);
void u_vertex_fallback_free(u_vertex_fallback *fallback);

// Finds or makes the record for the list and binds its layout when it differs from the
// current one, without making it current; null when it cannot be made.
u_vertex_fallback_elements *u_vertex_fallback_find_elements(u_vertex_fallback *fallback,
                                                            uint32_t count,
                                                            const pipe_vertex_attribute *attributes);
// Status 0, or -3 when the list could not be cached (the current one stays).
int u_vertex_fallback_set_elements(u_vertex_fallback *fallback, uint32_t count,
                                   const pipe_vertex_attribute *attributes);
void u_vertex_fallback_save_elements(u_vertex_fallback *fallback);
void u_vertex_fallback_restore_elements(u_vertex_fallback *fallback);

void u_vertex_fallback_set_vertex_buffers(u_vertex_fallback *fallback, uint32_t first,
                                          uint32_t count,
                                          const pipe_vertex_buffer_binding *bindings);
void u_vertex_fallback_set_index_buffer(u_vertex_fallback *fallback,
                                        const pipe_index_binding *binding);
void u_vertex_fallback_save_aux_buffer(u_vertex_fallback *fallback);
void u_vertex_fallback_restore_aux_buffer(u_vertex_fallback *fallback);

// Draws; a draw whose data cannot be converted or uploaded is dropped.
void u_vertex_fallback_draw(u_vertex_fallback *fallback, const pipe_draw_request *request);
