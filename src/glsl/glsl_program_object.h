// The GLSL program object and the link results it carries.
//
// A program is a parentless pool block, zero-filled at creation. The linker fills the link
// results; _vorn_clear_program_link_results empties them before a relink and at deletion.
// Shaders and programs share one name space; the first field tells them apart (a shader's
// GL type, or VORN_GLSL_PROGRAM_TAG).
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "util/name_index_map.h"

struct gl_shader;
struct gl_stage_program;
struct glsl_type_desc;

constexpr uint32_t VORN_GLSL_PROGRAM_TAG = 0x9999;
constexpr uint32_t VORN_SHADER_STAGES = 6;  // vertex, tess control, tess eval, geometry, fragment, compute

// Value format of a driver-side uniform copy.
enum gl_uniform_store_format : uint32_t {
    UNIFORM_STORE_NATIVE = 0,        // values copied as they are
    UNIFORM_STORE_INT_TO_FLOAT = 1,  // each 32-bit integer component written as a float
};

// One driver-side copy of a uniform's values (owned by the driver side, described here).
struct gl_uniform_driver_slot {
    uint8_t element_stride;  // bytes between array elements
    uint8_t vector_stride;   // bytes between the columns of one element
    gl_uniform_store_format format;
    void *data;              // element 0 of the driver's copy
};

// Per-stage opaque index of a uniform: first sampler/image/subroutine slot and its use.
struct gl_opaque_slot {
    uint8_t index;   // 255: none
    uint8_t active;
};

// One active uniform leaf.
struct gl_uniform_storage_entry {
    char *name;                   // full API name (s.a[2].b, Block.member)
    const glsl_type_desc *type;   // element type (one array level removed)
    uint32_t array_elements;      // 0 for a non-array
    uint8_t initialized;
    gl_opaque_slot sampler_slot[VORN_SHADER_STAGES];
    gl_opaque_slot image_slot[VORN_SHADER_STAGES];
    gl_opaque_slot subroutine_slot[VORN_SHADER_STAGES];
    uint32_t driver_storage_count;
    gl_uniform_driver_slot *driver_storage;  // owned by the entry
    uint32_t *storage;            // first 32-bit value; null for built-in uniforms
    int32_t block_index;          // -1 in the default block
    int32_t offset;               // byte offset in the block, -1 outside blocks
    int32_t matrix_stride;        // 0 for non-matrices, -1 outside blocks
    int32_t array_stride;         // 0 for non-arrays, -1 outside blocks
    uint8_t row_major;
    int32_t atomic_buffer_index;  // -1 for non-counters
    int32_t remap_location;       // base location; -1 until assigned
    uint32_t compatible_subroutine_count;
    uint8_t hidden;
    uint8_t builtin;              // the name begins with "gl_"
};

// Marker of the uniform remap table: an explicit location whose uniform is inactive.
#define VORN_INACTIVE_UNIFORM_EXPLICIT_LOCATION \
    (reinterpret_cast<gl_uniform_storage_entry *>(~static_cast<uintptr_t>(0)))

struct gl_uniform_block_member {
    char *name;        // Block.member, Block[2].member, or the bare member name
    char *index_name;  // the name with its first subscript removed
    const glsl_type_desc *type;
    uint32_t offset;   // bytes from the start of the block
    uint8_t row_major;
};

struct gl_uniform_block_entry {
    char *name;  // "%s[%u]" for an element of a block array
    gl_uniform_block_member *members;
    uint32_t member_count;
    uint32_t binding;    // written by glUniformBlockBinding
    uint32_t data_size;  // minimum buffer size in bytes
    uint8_t is_buffer_block;
    uint32_t packing;    // 0 std140, 1 shared, 2 packed
};

struct gl_atomic_buffer_entry {
    uint32_t *uniform_indices;  // storage indices of the counters, by increasing offset
    uint32_t uniform_count;
    uint32_t binding;
    uint32_t minimum_size;
    uint8_t stage_refs[VORN_SHADER_STAGES];
};

struct gl_xfb_output_entry {
    uint32_t output_slot;
    uint32_t buffer;
    uint32_t component_count;  // 1-4
    uint32_t stream;
    uint32_t destination_offset;  // components from the start of the buffer's vertex record
    uint32_t first_component;     // 0-3
};

struct gl_xfb_varying_entry {
    char *name;
    GLenum gl_type;
    int32_t size;  // elements
};

struct gl_linked_xfb_info {
    uint32_t output_count;
    uint32_t buffer_count;
    gl_xfb_output_entry *outputs;
    gl_xfb_varying_entry *varyings;
    int32_t varying_count;
    uint32_t buffer_stride[4];  // components per vertex of each buffer
    uint32_t buffer_stream[4];
};

// A subroutine function of a linked stage.
struct gl_subroutine_function {
    char *name;
    int32_t num_compat_types;
    const glsl_type_desc **types;
};

// One program interface resource.
struct gl_program_resource {
    GLenum type;       // GL_UNIFORM, GL_PROGRAM_INPUT, ...
    const void *data;  // the describing record
    uint8_t stage_references;  // bit i: stage i refers to it
};

// Per-stage layout and clip results of a link.
struct gl_program_stage_results {
    GLenum fragment_depth_layout;
    uint32_t tcs_vertices_out;
    GLenum tes_primitive_mode, tes_spacing, tes_vertex_order;
    uint8_t tes_point_mode;
    uint8_t tes_uses_clip_distance;
    uint32_t tes_clip_distance_array_size;
    uint32_t gs_vertices_in, gs_vertices_out, gs_invocations;
    GLenum gs_input_type, gs_output_type;
    uint8_t gs_uses_clip_distance;
    uint32_t gs_clip_distance_array_size;
    uint8_t gs_uses_end_primitive, gs_uses_streams;
    uint8_t vs_uses_clip_distance;
    uint32_t vs_clip_distance_array_size;
    uint32_t cs_local_size[3];
};

struct gl_glsl_program {
    uint32_t tag;  // VORN_GLSL_PROGRAM_TAG
    GLuint name;
    char *label;
    int32_t ref_count;
    uint8_t delete_pending;
    uint8_t binary_retrievable_hint;
    uint8_t separable;
    uint32_t num_attached;
    gl_shader **attached;  // heap array of references, in order of attachment
    name_index_map *attrib_bindings;         // glBindAttribLocation (value = location + 1)
    name_index_map *frag_data_bindings;      // glBindFragDataLocation
    name_index_map *frag_data_index_bindings;  // glBindFragDataLocationIndexed
    GLenum xfb_buffer_mode;  // GL_INTERLEAVED_ATTRIBS at creation
    uint32_t xfb_varying_count;
    char **xfb_varying_names;  // heap copies

    // Link results.
    gl_linked_xfb_info linked_xfb;
    gl_program_stage_results stage_results;
    uint32_t language_version;
    uint8_t is_es;
    uint8_t uses_frag_coord_conventions;
    uint32_t last_clip_distance_array_size;
    uint32_t num_uniform_storage;
    uint32_t num_hidden_uniforms;
    gl_uniform_storage_entry *uniform_storage;
    uint32_t num_uniform_remap;
    gl_uniform_storage_entry **uniform_remap;  // by location
    uint32_t num_uniform_blocks;
    gl_uniform_block_entry *uniform_blocks;
    int32_t *stage_block_index[VORN_SHADER_STAGES];  // program block -> stage block, -1 unused
    name_index_map *uniform_names;  // full name -> storage index + 1
    uint32_t num_atomic_buffers;
    gl_atomic_buffer_entry *atomic_buffers;

    uint8_t link_status;
    uint8_t validate_status;
    uint8_t samplers_valid;
    char *info_log;  // pool child; "" at creation and after clearing
    gl_shader *linked_shaders[VORN_SHADER_STAGES];  // owned, unnamed
    gl_program_resource *resources;
    uint32_t num_resources;
};

// A name of the shared shader table names a program.
inline bool vorn_is_glsl_program(const void *object) {
    return object != nullptr && *static_cast<const uint32_t *>(object) == VORN_GLSL_PROGRAM_TAG;
}
