// A tracker context on Rastello for the display-list tests: GL calls go through the calling
// thread's current dispatch table (the save table while a list is open), and the debug
// output keeps the text of the last error.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tracker/st_fixture.h"
#include "dispatch/dispatch_accessors.h"
#include "vorn/main/debug_output.h"
#include "vorn/main/dlist.h"

#define GL(Name) dispatch_get_##Name(dispatch_current_table())

struct list_context : st_bound_context {
    std::string last_message;
    gl_context_record *ctx;

    list_context();
    GLenum error() { return GL(GetError)(); }
    GLint get_int(GLenum pname) {
        GLint v = 0;
        GL(GetIntegerv)(pname, &v);
        return v;
    }
    // The nodes of a list from its first block (a test list fits in one).
    const gl_list_node *nodes(GLuint name) { return _vorn_lookup_list(ctx, name)->head; }
    // Every draw that reaches the draw callback after a flush: per primitive its mode, then
    // position and colour of each vertex of the triangles it draws.
    std::vector<float> draws();
};
