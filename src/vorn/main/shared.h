// gl_shared_objects: what the contexts of one share group have in common.
#pragma once
#include <stdint.h>

#include "os/os.h"
#include "vorn/main/dlist_names.h"

struct gl_context_record;
struct gl_name_table;
struct gl_tex_object;
struct gl_buffer;
struct gl_stage_program;
struct gl_ati_fragment_shader;
struct open_hash_set;

// Texture target indexes of the default and placeholder textures.
enum : uint32_t {
    TEXTURE_2D_MULTISAMPLE_INDEX = 0,
    TEXTURE_2D_MULTISAMPLE_ARRAY_INDEX = 1,
    TEXTURE_CUBE_ARRAY_INDEX = 2,
    TEXTURE_BUFFER_INDEX = 3,
    TEXTURE_2D_ARRAY_INDEX = 4,
    TEXTURE_1D_ARRAY_INDEX = 5,
    TEXTURE_EXTERNAL_INDEX = 6,
    TEXTURE_CUBE_INDEX = 7,
    TEXTURE_3D_INDEX = 8,
    TEXTURE_RECT_INDEX = 9,
    TEXTURE_2D_INDEX = 10,
    TEXTURE_1D_INDEX = 11,
    NUM_TEXTURE_TARGETS = 12,
};

struct gl_shared_objects {
    CRITICAL_SECTION lock;  // guards ref_count and sync_objects
    int32_t ref_count;
    gl_name_table *display_lists;
    gl_list_names list_names;  // reserved by glGenLists, under the display_lists table's lock
    gl_name_table *tex_objects;
    gl_tex_object *default_tex[NUM_TEXTURE_TARGETS];
    gl_tex_object *placeholder_tex[NUM_TEXTURE_TARGETS];  // created on first need
    CRITICAL_SECTION tex_mutex;  // held while texture images change and during state updates
    uint32_t texture_stamp;
    gl_buffer *null_buffer_obj;
    gl_name_table *programs;
    gl_stage_program *default_vertex_program;
    gl_stage_program *default_fragment_program;
    gl_name_table *ati_shaders;
    gl_ati_fragment_shader *default_ati_shader;  // owned by the set: made and freed with it
    gl_name_table *buffer_objects;
    gl_name_table *shader_objects;  // GLSL shaders and programs, one name space
    gl_name_table *render_buffers;
    gl_name_table *frame_buffers;
    open_hash_set *sync_objects;  // keyed by object pointer; null until the set can be made
    gl_name_table *sampler_objects;
    uint8_t share_group_reset;
};

// A new set with reference count 0 (the creator takes the first reference), or null.
gl_shared_objects *_vorn_new_shared_objects(gl_context_record *ctx);
// Makes the slot refer to the set (may be null), freeing the old set at its last reference.
void _vorn_reference_shared_objects(gl_context_record *ctx, gl_shared_objects **slot,
                                    gl_shared_objects *set);
void _vorn_free_shared_objects(gl_context_record *ctx, gl_shared_objects *set);
