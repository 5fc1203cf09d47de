// The server and client attribute stacks: glPushAttrib/glPopAttrib and their node chains.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;

constexpr uint32_t VORN_MAX_ATTRIB_STACK_DEPTH = 16;
constexpr uint32_t VORN_ATTRIB_KIND_EMPTY_MASK = 1u << 28;

// One saved group; `next` is the group saved before it in the same entry.
struct gl_attrib_node {
    uint32_t kind;          // the GL attribute bit, or an internal kind
    void *data;             // owned saved copy
    gl_attrib_node *next;   // owned
};

struct gl_attrib_stack_state {
    uint32_t attrib_stack_depth;                              // GL_ATTRIB_STACK_DEPTH
    gl_attrib_node *attrib_stack[VORN_MAX_ATTRIB_STACK_DEPTH];
    uint32_t client_attrib_stack_depth;                       // GL_CLIENT_ATTRIB_STACK_DEPTH
    gl_attrib_node *client_attrib_stack[VORN_MAX_ATTRIB_STACK_DEPTH];
};

void _vorn_attrib_stack_release(gl_context_record *ctx);
bool _vorn_attrib_node_prepend_copy(gl_context_record *ctx, gl_attrib_node **head, uint32_t kind,
                                    size_t bytes, const void *src, void *dst);
