// Primitive setup: post-transform points, lines and triangles into 2x2 quads with coverage
// masks and the plane equations the fragment stage interpolates from.
#pragma once
#include <stdint.h>

#include "os/os_vector_calls.h"
#include "pipe/rastello/rastello_quad.h"
#include "pipe/zirc/zirc_interp.h"

struct rastello_context;

// Interpolation of one setup attribute.
enum rastello_interp_mode : uint8_t {
    RASTELLO_INTERP_NONE = 0,
    RASTELLO_INTERP_POS = 1,
    RASTELLO_INTERP_CONSTANT = 2,
    RASTELLO_INTERP_LINEAR = 3,
    RASTELLO_INTERP_PERSPECTIVE = 4,
};

constexpr uint32_t RASTELLO_SETUP_MAX_INPUTS = 80;
constexpr uint32_t RASTELLO_SETUP_QUADS = 32;
// Consecutive triangles of a list tested at once for being hidden (rastello_setup_hidden_run).
constexpr uint32_t RASTELLO_SETUP_RUN = 8;

// How the setup reads a vertex: per fragment-shader input its interpolation and the vertex
// attribute (4 floats each; attribute 0 is the window position) it comes from.
struct rastello_vertex_info {
    uint32_t count;
    uint8_t interp[RASTELLO_SETUP_MAX_INPUTS];
    uint8_t src[RASTELLO_SETUP_MAX_INPUTS];
    int32_t psize_slot;  // -1 without
    int32_t layer_slot;  // -1 without
};

using rastello_vertex = const float (*)[4];

struct rastello_setup_edge {
    float dx, dy, dxdy;
    float sx, sy;
    int32_t lines;
};

// How a triangle sets the coefficients of one input, read from the setup layout and the
// fragment shader once for the triangles after a prepare.
struct rastello_tri_input {
    uint8_t interp;  // rastello_interp_mode
    uint8_t src;
    uint8_t wrap;  // cylindrical-wrap channels
    uint8_t face;  // the FACE input
    uint8_t index;  // of the input
};

struct rastello_setup_context {
    rastello_context *ctx;
    rastello_vertex vmax, vmid, vmin, vprovoke;
    rastello_setup_edge ebot, etop, emaj;
    float oneoverarea;
    uint32_t facing;
    float pixel_offset;
    uint32_t max_layer;
    uint32_t layer;
    rastello_quad quads[RASTELLO_SETUP_QUADS];
    rastello_quad *quad_ptrs[RASTELLO_SETUP_QUADS];
    uint32_t quad_count;
    uint32_t batch_tile;  // tile column | row << 16 of the quads gathered, all ones without
    uint32_t quads_layer, quads_facing;  // what every quad record holds; facing 2: records differ
    alignas(16) zirc_plane_coef coef[RASTELLO_SETUP_MAX_INPUTS];
    alignas(16) zirc_plane_coef pos_coef;
    struct {
        int32_t left[2];
        int32_t right[2];
        int32_t y;
    } span;
    uint32_t cull_mode;
    uint32_t attribs;
    // Read of the state at the first triangle after a prepare or a new setup layout (stale).
    rastello_tri_input tri_inputs[RASTELLO_SETUP_MAX_INPUTS];
    uint32_t tri_input_count;
    uint32_t tri_plain_inputs;  // the first inputs, interpolated without wrapping and not the face
    uint32_t tri_flags;         // the rasterizer's
    bool tri_no_raster;
    bool tri_inputs_stale;
    float clip_cols[2];  // the clip rectangle's minx and maxx
    // The hidden-triangle test's clamps of its box (x, y of the low corner, then of the high one),
    // in the order applied: low, high, low again.
    alignas(16) float box_clamps[3][4];
    bool avx2;  // the AVX2 builds of its box read and of the scan of short triangles are used
    // Near the last triangle named to the prefetch: one whose bounds (x, y, -x, -y of its
    // lower and upper corners) are below all four is next to it.
    alignas(16) float last_near[4];
    // The hidden-triangle test and its second try, each by facing: the triangles left before the
    // next, and that count after one that found a pixel that may pass. It grows while they
    // fail, so triangles seldom hidden (random ones, the front faces of a closed mesh) pay for
    // few, and the back faces that follow the front ones of a mesh are tested from the first.
    struct hidden_backoff {
        uint32_t skip, wait;
    } hidden_tests[2], hidden_pixels[2];
    // The test of runs of triangles: the triangles left before the next try, and the runs a
    // failure waits (doubling while tries fail).
    uint32_t run_skip, run_wait;
    // The vertices of the run to test (rastello_setup_hidden_run), three a triangle, in order:
    // kept here rather than in the caller's frame, where MinGW GCC 12 fails on the walk's entries.
    rastello_vertex run_vertices[3 * RASTELLO_SETUP_RUN];
};

rastello_setup_context *rastello_setup_create(rastello_context *ctx);
void rastello_setup_destroy(rastello_setup_context *setup);
// Before each batch of primitives.
void rastello_setup_prepare(rastello_setup_context *setup);
OS_VECTOR_CALLS void rastello_setup_tri(rastello_setup_context *setup, rastello_vertex v0, rastello_vertex v1, rastello_vertex v2);
// Starts fetching the tile rows a triangle about to be drawn will touch.
OS_VECTOR_CALLS void rastello_setup_prefetch_tri(rastello_setup_context *setup, rastello_vertex v0, rastello_vertex v1,
                                                 rastello_vertex v2);
// Whether the test of a run of triangles is due at the next triangle of a list (else that
// triangle is counted off).
inline bool rastello_setup_run_due(rastello_setup_context *setup) {
    if (!setup->run_skip) return true;
    --setup->run_skip;
    return false;
}
// Of the RASTELLO_SETUP_RUN triangles of a list in run_vertices: how many of the first leave
// every pixel as they are, so that they need not be drawn (the next one, if any, is to be drawn
// on its own).
OS_VECTOR_CALLS uint32_t rastello_setup_hidden_run(rastello_setup_context *setup);
OS_VECTOR_CALLS void rastello_setup_line(rastello_setup_context *setup, rastello_vertex v0, rastello_vertex v1);
OS_VECTOR_CALLS void rastello_setup_point(rastello_setup_context *setup, rastello_vertex v0);
