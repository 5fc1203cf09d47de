// One-line text descriptions of pipe objects, written into caller buffers.
#pragma once
#include <stddef.h>

#include "pipe/p_state.h"

// Each writes a NUL-terminated text of at most size - 1 characters (nothing when size is
// 0), cutting the text short rather than writing past the buffer.
void util_describe_object(char *buf, size_t size, const void *object);
void util_describe_resource(char *buf, size_t size, const pipe_resource *resource);
void util_describe_surface(char *buf, size_t size, const pipe_surface *surface);
void util_describe_sampler_view(char *buf, size_t size, const pipe_sampler_view *view);
void util_describe_image_view(char *buf, size_t size, const pipe_image_view *view);
void util_describe_stream_output_target(char *buf, size_t size,
                                        const pipe_stream_output_target *target);
