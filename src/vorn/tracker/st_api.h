// The window-system interface of the state tracker: the entry table, the records that the
// window-system layer fills (host, context request, buffer configuration, drawable) and the
// public block every tracker context begins with.
#pragma once
#include <stdint.h>

#include "pipe/p_defines.h"
#include "pipe/p_state.h"

struct pipe_driver;
struct pipe_context;
struct pipe_fence_handle;
struct cso_binder;
struct st_context_public;
struct st_entry_table;

// Drawable attachments; bit n of a buffer mask stands for kind n.
enum st_attachment_kind : uint32_t {
    ST_ATTACHMENT_FRONT_LEFT = 0,
    ST_ATTACHMENT_BACK_LEFT = 1,
    ST_ATTACHMENT_FRONT_RIGHT = 2,
    ST_ATTACHMENT_BACK_RIGHT = 3,
    ST_ATTACHMENT_DEPTH_STENCIL = 4,
    ST_ATTACHMENT_ACCUM = 5,
    ST_ATTACHMENT_COUNT = 6,
};

// Profiles of a context request.
enum : int32_t {
    ST_PROFILE_DEFAULT = 0,
    ST_PROFILE_OPENGL_CORE = 1,
    ST_PROFILE_OPENGL_ES1 = 2,
    ST_PROFILE_OPENGL_ES2 = 3,
};

// Flags of a context request.
constexpr uint32_t ST_CONTEXT_FLAG_DEBUG = 1;
constexpr uint32_t ST_CONTEXT_FLAG_FORWARD_COMPATIBLE = 2;
constexpr uint32_t ST_CONTEXT_FLAG_ROBUST_ACCESS = 4;
constexpr uint32_t ST_CONTEXT_FLAG_RESET_NOTIFICATION = 8;

// Errors written by new_context.
enum : int32_t {
    ST_CONTEXT_SUCCESS = 0,
    ST_CONTEXT_ERROR_NO_MEMORY = 1,
    ST_CONTEXT_ERROR_BAD_API = 2,
    ST_CONTEXT_ERROR_BAD_VERSION = 3,
};

// Bits of st_context_public.flush.
constexpr uint32_t ST_FLUSH_FRONT = 1;
constexpr uint32_t ST_FLUSH_END_OF_FRAME = 2;

struct st_buffer_config {
    uint32_t buffer_mask;
    pipe_format color_format;
    pipe_format depth_stencil_format;
    pipe_format accum_format;
    int32_t samples;
    int32_t render_buffer;  // not read by the tracker
};

// Options passed unchanged to the limit and extension set-up.
struct st_config_options {
    uint8_t disable_blend_func_extended;  // 0
    uint8_t compiler_switch_1;            // 1
    uint8_t disable_shader_bit_encoding;  // 2
    uint8_t compiler_switch_3;            // 3
    uint32_t force_glsl_version;          // 4
    uint8_t force_s3tc_enable;            // 8
    uint8_t compiler_switch_9;            // 9
    uint8_t reserved[6];
};
static_assert(sizeof(st_config_options) == 16);

struct st_context_request {
    int32_t profile;
    int32_t major, minor;
    uint32_t flags;
    st_buffer_config visual;
    st_config_options options;
};

struct st_egl_image {
    pipe_resource *texture;  // referenced
    uint32_t level, layer;
};

struct st_host {
    pipe_driver *driver;
    bool (*get_egl_image)(st_host *host, void *image, st_egl_image *out);  // may be null
    int32_t (*get_param)(st_host *host, int32_t param);
};

struct st_drawable {
    int32_t stamp;
    void *reserved;
    const st_buffer_config *visual;
    bool (*show_attachment)(st_context_public *ctx, st_drawable *drawable, st_attachment_kind kind);
    bool (*fetch_attachments)(st_context_public *ctx, st_drawable *drawable,
                              const st_attachment_kind *kinds, uint32_t count, pipe_resource **out);
};

struct st_context_public {
    st_host *host;
    void *window_private;  // the window-system layer's own pointer
    cso_binder *cso;
    pipe_context *pipe;
    void (*destroy)(st_context_public *ctx);
    void (*flush)(st_context_public *ctx, uint32_t flags, pipe_fence_handle **fence);
    bool (*bind_tex_image)(st_context_public *ctx, uint32_t kind, int32_t level, pipe_format format,
                           pipe_resource *texture);
    void (*copy_state)(st_context_public *dst, st_context_public *src, uint32_t mask);
    bool (*share_lists)(st_context_public *ctx, st_context_public *other);
};

struct st_entry_table {
    const char *name;
    uint32_t api;
    uint32_t profile_mask;
    uint32_t feature_mask;
    void (*shutdown)(const st_entry_table *table);
    void (*max_versions)(const st_entry_table *table, st_host *host, const st_config_options *options,
                         int32_t *core, int32_t *compat, int32_t *es1, int32_t *es2);
    void *(*lookup_proc)(const st_entry_table *table, const char *name);
    st_context_public *(*new_context)(const st_entry_table *table, st_host *host,
                                      const st_context_request *request, int32_t *error,
                                      st_context_public *shared);
    bool (*bind_context)(const st_entry_table *table, st_context_public *ctx, st_drawable *draw,
                         st_drawable *read);
    st_context_public *(*current_context)(const st_entry_table *table);
};

const st_entry_table *st_get_entry_table();
