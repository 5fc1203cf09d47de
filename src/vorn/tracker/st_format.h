// Format choice and mapping: core formats and pipe formats of the same memory layout, and the
// pipe format the driver supports for a GL internal format, in a fixed order of preference.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "pipe/p_defines.h"
#include "vorn/main/format_ids.h"

struct gl_context_record;
struct gl_driver_hooks;
struct pipe_driver;
struct st_tracker_context;

// One row of the candidate table: zero-ended internal formats and candidates.
struct st_format_candidates {
    GLenum internal[18];
    pipe_format candidates[13];
};

// The pipe format of a core format; ETC formats the driver cannot sample become the
// uncompressed formats they are decoded to. PIPE_FORMAT_NONE without a partner.
pipe_format st_vorn_format_to_pipe(st_tracker_context *st, vorn_format_id format);
vorn_format_id st_pipe_format_to_vorn(pipe_format format);
pipe_format st_first_supported_format(pipe_driver *driver, const pipe_format *candidates, pipe_texture_target target,
                                      uint32_t samples, uint32_t bind, bool allow_s3tc);
// The pipe format storing (format, type) data of these internal formats byte for byte, or 0.
pipe_format st_exact_upload_format(GLenum internal, GLenum format, GLenum type);
pipe_format st_choose_pipe_format(st_tracker_context *st, GLenum internal, GLenum format, GLenum type,
                                  pipe_texture_target target, uint32_t samples, uint32_t bind, bool allow_s3tc);
pipe_format st_choose_rb_format(st_tracker_context *st, GLenum internal, uint32_t samples);
pipe_format st_find_layout_match_format(st_tracker_context *st, uint32_t bind, GLenum format, GLenum type,
                                        bool swap_bytes);

void st_install_format_hooks(gl_driver_hooks *hooks);
