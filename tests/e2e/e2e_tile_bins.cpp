// Large draws, whose triangles a renderer may gather by screen tile and draw tile by tile: the
// frame must still be the one GL's order gives. Rectangles of whole pixels overlap across the
// 64-pixel tile edges, small and large (some span every tile), in an order the blend makes
// visible (GL_ONE, GL_ONE_MINUS_SRC_ALPHA with alpha 1 replaces, with alpha 0 adds), at depth
// levels tested with GL_LEQUAL (ties pass), under a scissor rectangle off the tile grid, with
// small draws between large ones, with queries that count samples and primitives, and with a
// start in order tile by tile, which may draw the rest otherwise, and with half the rectangles
// crowded into one tile, whose triangles outgrow any even share of the draw's, and flat shaded
// under either provoking-vertex convention, the other vertices of each triangle given other
// colours, alone and with a fog coordinate that is interpolated whatever the shading, and
// drawn through indices into each rectangle's four corners, and between glBegin and glEnd as
// one primitive over several fills of the immediate-mode vertex store. The expected pixels
// and counts follow from the rules: a pixel is covered when its centre lies inside a
// rectangle, two triangles sharing the diagonal cover each pixel once, a flat triangle takes
// its provoking vertex's colour, and linear fog from 0 to 1 keeps the colour at a fog
// coordinate of 0 and gives the fog colour at 1.
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 200, H = 150;  // tiles of 64: three partial at the right and top edges
constexpr int RECTS = 1500;

struct rect {
    int x0, y0, x1, y1;
    float z;  // object z; window depth (1 - z) / 2 under glOrtho(..., -1, 1)
    uint8_t rgba[4];
    float fog;  // the fog coordinate of every vertex: 0 or 1
};

// How the rectangles are placed: at random; the first ones a hundred at a time into one tile
// after another, as a mesh drawn in order does, before the random ones; or every other one
// inside tile (1, 1), all of them adding to the frame.
enum class placed { random, coherent_start, crowded };

std::vector<rect> make_rects(placed where) {
    uint32_t seed = 0x2545F491u;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    std::vector<rect> out;
    for (int i = 0; i < RECTS; ++i) {
        rect r;
        const bool large = next(16) == 0;
        const int w = 1 + int(next(large ? W : 24)), h = 1 + int(next(large ? H : 24));
        r.x0 = int(next(uint32_t(W - w + 1)));
        r.y0 = int(next(uint32_t(H - h + 1)));
        if (where == placed::coherent_start && i < 600) {
            const int tile = i / 100, w_in = 1 + int(next(24)), h_in = 1 + int(next(24));
            r.x0 = (tile % 3) * 64 + int(next(40)), r.y0 = (tile / 3) * 64 + int(next(40));
            r.x1 = r.x0 + w_in, r.y1 = r.y0 + h_in;
        } else if (where == placed::crowded && (i & 1)) {
            r.x0 = 64 + int(next(40)), r.y0 = 64 + int(next(40));
            r.x1 = r.x0 + 1 + int(next(24)), r.y1 = r.y0 + 1 + int(next(24));
        } else {
            r.x1 = r.x0 + w, r.y1 = r.y0 + h;
        }
        r.z = 0.5f * float(int(next(3)) - 1);
        // Crowded: every rectangle adds a little (alpha 0, far from saturation), so each
        // triangle shows in the frame.
        for (int k = 0; k < 3; ++k) r.rgba[k] = uint8_t(where == placed::crowded ? next(4) : next(100));
        r.rgba[3] = (i & 1) || where == placed::crowded ? 0 : 255;
        r.fog = float(next(2));
        out.push_back(r);
    }
    return out;
}

enum class counted { none, samples, primitives };

// Smooth shading (every vertex of a rectangle its colour), or flat under the last or the
// first vertex convention (only the provoking vertices of its two triangles have it); fogged:
// flat, last vertex, with linear fog from the fog coordinate; replaced: flat, last vertex,
// without blending (each passing pixel takes the colour as it is).
enum class shading { smooth, flat_last, flat_first, flat_fogged, flat_replaced };
constexpr uint8_t FOG[4] = {200, 150, 250, 128};
struct bins_case {
    const char *name;
    GLenum mode;  // GL_TRIANGLES or GL_QUADS
    bool depth;
    bool scissor;
    bool split;  // a large draw, five rectangles on their own, a large draw
    counted query;
    placed where;
    shading shade;
    bool indexed = false;  // glDrawElements over the four corners of each rectangle (smooth shading)
};

constexpr bins_case CASES[] = {
    // First: the bins' storage has not yet grown for other draws.
    {"triangles, half in one tile", GL_TRIANGLES, true, false, false, counted::none, placed::crowded, shading::smooth},
    {"quads, half in one tile, split draws", GL_QUADS, false, false, true, counted::none, placed::crowded, shading::smooth},
    {"triangles, blend order", GL_TRIANGLES, false, false, true, counted::none, placed::random, shading::smooth},
    {"triangles, depth LEQUAL levels", GL_TRIANGLES, true, false, true, counted::none, placed::random, shading::smooth},
    {"quads, blend order", GL_QUADS, false, false, false, counted::none, placed::random, shading::smooth},
    {"triangles, scissor off the tiles", GL_TRIANGLES, false, true, false, counted::none, placed::random, shading::smooth},
    {"triangles, samples passed with depth", GL_TRIANGLES, true, false, false, counted::samples, placed::random, shading::smooth},
    {"triangles, clipping output primitives", GL_TRIANGLES, false, false, false, counted::primitives, placed::random,
     shading::smooth},
    {"triangles, in order within tiles first", GL_TRIANGLES, true, false, false, counted::none, placed::coherent_start,
     shading::smooth},
    {"triangles, flat, last vertex", GL_TRIANGLES, true, false, true, counted::none, placed::random, shading::flat_last},
    {"triangles, flat, first vertex, half in one tile", GL_TRIANGLES, false, false, false, counted::none, placed::crowded,
     shading::flat_first},
    {"triangles, flat, fog coordinates", GL_TRIANGLES, true, false, false, counted::none, placed::random, shading::flat_fogged},
    {"triangles, flat, depth LEQUAL levels, no blending", GL_TRIANGLES, true, false, false, counted::none, placed::random,
     shading::flat_replaced},
    {"triangles, indexed corners, depth LEQUAL levels", GL_TRIANGLES, true, false, true, counted::none, placed::random,
     shading::smooth, true},
};

constexpr int SCISSOR[4] = {37, 21, 101, 77};  // x, y, width, height
constexpr uint8_t CLEAR[4] = {10, 20, 30, 40};

// The frame GL's rules give (rows from the bottom, RGBA8) and the samples that pass.
std::vector<uint8_t> expected(const bins_case &k, const std::vector<rect> &rects, uint64_t *samples) {
    std::vector<uint8_t> px(size_t(W) * H * 4);
    std::vector<float> depth(size_t(W) * H, 1.0f);
    for (size_t i = 0; i < px.size(); ++i) px[i] = CLEAR[i % 4];
    int lo[2] = {0, 0}, hi[2] = {W, H};
    if (k.scissor) lo[0] = SCISSOR[0], lo[1] = SCISSOR[1], hi[0] = SCISSOR[0] + SCISSOR[2], hi[1] = SCISSOR[1] + SCISSOR[3];
    *samples = 0;
    for (const rect &r : rects)
        for (int y = r.y0 > lo[1] ? r.y0 : lo[1]; y < r.y1 && y < hi[1]; ++y)
            for (int x = r.x0 > lo[0] ? r.x0 : lo[0]; x < r.x1 && x < hi[0]; ++x) {
                const size_t at = size_t(y) * W + x;
                const float d = (1.0f - r.z) * 0.5f;
                if (k.depth) {
                    if (!(d <= depth[at])) continue;
                    depth[at] = d;
                }
                ++*samples;
                uint8_t *p = &px[at * 4];
                // Fog replaces red, green and blue; alpha stays.
                uint8_t src[4] = {r.rgba[0], r.rgba[1], r.rgba[2], r.rgba[3]};
                if (k.shade == shading::flat_fogged && r.fog == 1.0f) src[0] = FOG[0], src[1] = FOG[1], src[2] = FOG[2];
                for (int c = 0; c < 4; ++c) {
                    const int v = r.rgba[3] == 255 || k.shade == shading::flat_replaced ? src[c] : src[c] + p[c];
                    p[c] = uint8_t(v > 255 ? 255 : v);
                }
            }
    return px;
}

// The vertices of rectangles [first, last) in the case's mode: positions (x, y, z), colours
// (flat: the vertices that do not provoke their triangle another colour, of the same alpha),
// fog coordinates; indexed, each corner once and the triangles' indices into them.
void append(const bins_case &k, const std::vector<rect> &rects, size_t first, size_t last, std::vector<float> &pos,
            std::vector<uint8_t> &col, std::vector<float> &fog, std::vector<uint32_t> &indices) {
    pos.clear(), col.clear(), fog.clear(), indices.clear();
    for (size_t i = first; i < last; ++i) {
        const rect &r = rects[i];
        const float x0 = float(r.x0), y0 = float(r.y0), x1 = float(r.x1), y1 = float(r.y1);
        const float quad[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        if (k.indexed) {
            const uint32_t base = uint32_t(pos.size() / 3);
            for (const float *corner : quad) {
                pos.insert(pos.end(), {corner[0], corner[1], r.z});
                col.insert(col.end(), r.rgba, r.rgba + 4);
                fog.push_back(r.fog);
            }
            for (uint32_t v : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + v);
            continue;
        }
        static const int tri_order[6] = {0, 1, 2, 0, 2, 3}, quad_order[4] = {0, 1, 2, 3};
        const int *order = k.mode == GL_QUADS ? quad_order : tri_order;
        for (int v = 0; v < (k.mode == GL_QUADS ? 4 : 6); ++v) {
            pos.insert(pos.end(), {quad[order[v]][0], quad[order[v]][1], r.z});
            const bool provoking = k.shade == shading::smooth || (k.shade == shading::flat_first ? v % 3 == 0 : v % 3 == 2);
            if (provoking) col.insert(col.end(), r.rgba, r.rgba + 4);
            else col.insert(col.end(), {uint8_t(r.rgba[0] + 101 + v), uint8_t(r.rgba[1] + 67), uint8_t(r.rgba[2] + 31 * v), r.rgba[3]});
            fog.push_back(r.fog);
        }
    }
}

// Object coordinates as window coordinates of a w x h window (depth (1 - z) / 2), with the
// vertex and colour arrays on.
void window_coordinates(const e2e::gl_api &gl, int w, int h) {
    e2e::pixel_ortho(gl, w, h);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
}

// Checks a frame read back (RGBA8, rows of width pixels) against the expected one, naming the
// first few pixels that differ.
void check_frame(const std::vector<uint8_t> &got, const std::vector<uint8_t> &want, int width, const char *name) {
    int differ = 0;
    for (size_t i = 0; i < got.size(); i += 4) {
        const auto at = ptrdiff_t(i);
        const bool same = std::equal(got.begin() + at, got.begin() + at + 4, want.begin() + at);
        if (!same && differ++ < 4) {
            E2E_CHECK(same) << name << ": pixel (" << (i / 4) % width << ", " << (i / 4) / width << ") " << +got[i]
                            << " " << +got[i + 1] << " " << +got[i + 2] << " " << +got[i + 3] << ", expected "
                            << +want[i] << " " << +want[i + 1] << " " << +want[i + 2] << " " << +want[i + 3];
        }
    }
    E2E_CHECK_EQ(differ, 0) << name;
}

}  // namespace

E2E_CASE(tile_bins_large_draws_keep_gl_order) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(c.ok());
    const bool statistics = e2e::has_extension(gl, "GL_ARB_pipeline_statistics_query");
    window_coordinates(gl, W, H);
    std::vector<float> pos, fog;
    std::vector<uint8_t> col;
    std::vector<uint32_t> indices;
    const float fog_colour[4] = {FOG[0] / 255.0f, FOG[1] / 255.0f, FOG[2] / 255.0f, FOG[3] / 255.0f};
    gl.Fogi(GL_FOG_MODE, GL_LINEAR);
    gl.Fogf(GL_FOG_START, 0.0f);
    gl.Fogf(GL_FOG_END, 1.0f);
    gl.Fogfv(GL_FOG_COLOR, fog_colour);
    gl.Fogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
    for (const bins_case &k : CASES) {
        if (k.query == counted::primitives && !statistics) continue;
        const std::vector<rect> rects = make_rects(k.where);
        gl.Disable(GL_SCISSOR_TEST);
        gl.ClearColor(CLEAR[0] / 255.0f, CLEAR[1] / 255.0f, CLEAR[2] / 255.0f, CLEAR[3] / 255.0f);
        gl.ClearDepth(1.0);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (k.shade == shading::flat_replaced) gl.Disable(GL_BLEND);
        else gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        if (k.depth) gl.Enable(GL_DEPTH_TEST);
        else gl.Disable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LEQUAL);
        gl.ShadeModel(k.shade == shading::smooth ? GL_SMOOTH : GL_FLAT);
        gl.ProvokingVertex(k.shade == shading::flat_first ? GL_FIRST_VERTEX_CONVENTION : GL_LAST_VERTEX_CONVENTION);
        if (k.shade == shading::flat_fogged) {
            gl.Enable(GL_FOG);
            gl.EnableClientState(GL_FOG_COORD_ARRAY);
        } else {
            gl.Disable(GL_FOG);
            gl.DisableClientState(GL_FOG_COORD_ARRAY);
        }
        if (k.scissor) {
            gl.Enable(GL_SCISSOR_TEST);
            gl.Scissor(SCISSOR[0], SCISSOR[1], SCISSOR[2], SCISSOR[3]);
        }
        GLuint q = 0;
        const GLenum target = k.query == counted::samples ? GL_SAMPLES_PASSED : GL_CLIPPING_OUTPUT_PRIMITIVES_ARB;
        if (k.query != counted::none) {
            gl.GenQueries(1, &q);
            gl.BeginQuery(target, q);
        }
        const size_t first_end = k.split ? RECTS / 2 : RECTS, second_end = k.split ? first_end + 5 : RECTS;
        for (auto [first, last] : {std::pair{size_t(0), first_end}, {first_end, second_end}, {second_end, size_t(RECTS)}}) {
            if (first == last) continue;
            append(k, rects, first, last, pos, col, fog, indices);
            gl.VertexPointer(3, GL_FLOAT, 0, pos.data());
            gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, col.data());
            gl.FogCoordPointer(GL_FLOAT, 0, fog.data());
            if (k.indexed) gl.DrawElements(k.mode, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
            else gl.DrawArrays(k.mode, 0, GLsizei(pos.size() / 3));
        }
        uint64_t want_samples = 0;
        const std::vector<uint8_t> want = expected(k, rects, &want_samples);
        if (k.query != counted::none) {
            gl.EndQuery(target);
            GLuint got = 0;
            gl.GetQueryObjectuiv(q, GL_QUERY_RESULT, &got);
            gl.DeleteQueries(1, &q);
            // Every rectangle lies inside the window: two triangles each, none clipped.
            const uint64_t count = k.query == counted::samples ? want_samples : uint64_t(2 * RECTS);
            E2E_CHECK_EQ(uint64_t(got), count) << k.name;
        }
        std::vector<uint8_t> got(want.size());
        gl.ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        check_frame(got, want, W, k.name);
    }
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_COLOR_ARRAY);
    gl.DisableClientState(GL_FOG_COORD_ARRAY);
    gl.Disable(GL_FOG);
    gl.ShadeModel(GL_SMOOTH);
    gl.ProvokingVertex(GL_LAST_VERTEX_CONVENTION);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_SCISSOR_TEST);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// Triangles of a large draw over the borders of the 64-pixel tiles: over two tiles side by
// side, over two one above the other, over the four around a tile corner, thin ones across a
// border, ones with a corner on a tile edge, and ones anywhere; each its own colour and its own
// depth band, its depth a plane over the triangle, drawn with GL_LESS. A renderer that sets up
// such a triangle once for several tiles, or several triangles at once, must give each tile's
// pixels the triangle's own edges and planes. The expected frame follows from the rules: a
// pixel is covered when its centre lies inside the triangle (every centre lies at least 1/64 of
// a pixel from every edge's line, so no rounding and no tie decides), its depth is the plane
// through the vertices' window depths at the centre, and the nearest triangle there shows (the
// bands lie far enough apart that no rounding decides either).
constexpr int BW = 256, BH = 128;  // 4 x 2 tiles; object coordinates are window coordinates
constexpr int BORDER_TRIANGLES = 1600;

struct border_tri {
    double x[3], y[3], depth[3];  // window coordinates and depths
    uint8_t rgb[3];
};

// The edge function of edge (a, b) at (px, py), and whether every centre of the triangle's box
// lies 1/64 of a pixel or more from each edge's line.
double edge_at(const border_tri &t, int a, int b, double px, double py) {
    return (t.x[b] - t.x[a]) * (py - t.y[a]) - (t.y[b] - t.y[a]) * (px - t.x[a]);
}
bool clear_of_centres(const border_tri &t) {
    const double area = edge_at(t, 0, 1, t.x[2], t.y[2]);
    if (area == 0.0) return false;
    for (int e = 0; e < 3; ++e) {
        const int a = e, b = (e + 1) % 3;
        const double length = std::hypot(t.x[b] - t.x[a], t.y[b] - t.y[a]);
        for (int y = int(std::floor(std::min({t.y[0], t.y[1], t.y[2]}))) - 1; y <= int(std::max({t.y[0], t.y[1], t.y[2]})) + 1; ++y)
            for (int x = int(std::floor(std::min({t.x[0], t.x[1], t.x[2]}))) - 1; x <= int(std::max({t.x[0], t.x[1], t.x[2]})) + 1; ++x)
                if (std::fabs(edge_at(t, a, b, x + 0.5, y + 0.5)) < length / 64.0) return false;
    }
    return true;
}
bool covers(const border_tri &t, double px, double py) {
    const double area = edge_at(t, 0, 1, t.x[2], t.y[2]);
    for (int e = 0; e < 3; ++e)
        if (edge_at(t, e, (e + 1) % 3, px, py) * area <= 0.0) return false;
    return true;
}

std::vector<border_tri> border_triangles() {
    uint32_t seed = 0x9E3779B9u;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto sixteenths = [&](double lo, double hi) { return lo + double(next(uint32_t((hi - lo) * 16) + 1)) / 16.0; };
    // Bands of depth, one a triangle in a shuffled order, each 1/2048 of the range apart; a
    // triangle's depths stay within a tenth of its band.
    std::vector<int> band(BORDER_TRIANGLES);
    for (int i = 0; i < BORDER_TRIANGLES; ++i) band[i] = i;
    for (int i = BORDER_TRIANGLES - 1; i > 0; --i) std::swap(band[i], band[next(uint32_t(i + 1))]);
    std::vector<border_tri> out;
    for (int i = 0; i < BORDER_TRIANGLES; ++i) {
        const int kind = i % 6;
        border_tri t;
        do {
            // Where the triangle lies: around a point on a column border, a row border, a tile
            // corner, anywhere.
            const double bx = 64.0 * (1 + next(3)), by = 64.0;
            double cx = sixteenths(6, BW - 6), cy = sixteenths(6, BH - 6);
            if (kind == 0 || kind == 3) cx = bx + sixteenths(-3, 3);
            if (kind == 1) cy = by + sixteenths(-3, 3);
            if (kind == 2 || kind == 4) cx = bx + sixteenths(-2, 2), cy = by + sixteenths(-2, 2);
            const double reach = kind == 5 ? 12.0 : 6.0;
            for (int k = 0; k < 3; ++k) {
                t.x[k] = cx + sixteenths(-reach, reach);
                t.y[k] = cy + sixteenths(-reach, reach);
                if (kind == 3) t.x[k] = cx + sixteenths(-0.375, 0.375), t.y[k] = cy + sixteenths(-10, 10);  // thin, across
            }
            if (kind == 4) t.x[0] = bx, t.y[1] = by;  // corners on a tile column's edge and a tile row's
        } while (!clear_of_centres(t));
        const double base = (band[i] + 1) / 2048.0;
        for (double &d : t.depth) d = base + double(next(64)) / (64.0 * 20480.0);
        t.rgb[0] = uint8_t(i & 255), t.rgb[1] = uint8_t(i >> 8), t.rgb[2] = uint8_t(next(200) + 50);
        out.push_back(t);
    }
    return out;
}

// The frame (rows from the bottom, RGBA8) under the scissor rectangle sc (x, y, width, height).
std::vector<uint8_t> border_frame(const std::vector<border_tri> &tris, const int sc[4]) {
    std::vector<uint8_t> px(size_t(BW) * BH * 4);
    std::vector<double> depth(size_t(BW) * BH, 1.0);
    for (size_t i = 0; i < px.size(); ++i) px[i] = CLEAR[i % 4];
    for (const border_tri &t : tris) {
        // The depth plane: d = d0 + a (x - x0) + b (y - y0).
        const double ux = t.x[1] - t.x[0], uy = t.y[1] - t.y[0], vx = t.x[2] - t.x[0], vy = t.y[2] - t.y[0];
        const double du = t.depth[1] - t.depth[0], dv = t.depth[2] - t.depth[0], det = ux * vy - uy * vx;
        const double a = (du * vy - dv * uy) / det, b = (dv * ux - du * vx) / det;
        for (int y = std::max(sc[1], 0); y < std::min(sc[1] + sc[3], BH); ++y)
            for (int x = std::max(sc[0], 0); x < std::min(sc[0] + sc[2], BW); ++x) {
                if (!covers(t, x + 0.5, y + 0.5)) continue;
                const double d = t.depth[0] + a * (x + 0.5 - t.x[0]) + b * (y + 0.5 - t.y[0]);
                const size_t at = size_t(y) * BW + x;
                if (!(d < depth[at])) continue;
                depth[at] = d;
                px[at * 4] = t.rgb[0], px[at * 4 + 1] = t.rgb[1], px[at * 4 + 2] = t.rgb[2], px[at * 4 + 3] = 255;
            }
    }
    return px;
}

}  // namespace

E2E_CASE(tile_bins_triangles_over_tile_borders) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = BW, .height = BH});
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(c.ok());
    const std::vector<border_tri> tris = border_triangles();
    std::vector<float> pos;
    std::vector<uint8_t> col;
    for (const border_tri &t : tris)
        for (int k = 0; k < 3; ++k) {
            // Object z to window depth (1 - z) / 2 under glOrtho(..., -1, 1): z = 1 - 2 depth.
            pos.insert(pos.end(), {float(t.x[k]), float(t.y[k]), float(1.0 - 2.0 * t.depth[k])});
            col.insert(col.end(), {t.rgb[0], t.rgb[1], t.rgb[2], 255});
        }
    GLuint rb[2] = {}, fbo = 0;
    gl.GenRenderbuffers(2, rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, BW, BH);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, BW, BH);
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    window_coordinates(gl, BW, BH);
    gl.VertexPointer(3, GL_FLOAT, 0, pos.data());
    gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, col.data());
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    gl.ShadeModel(GL_FLAT);
    const struct {
        const char *name;
        GLuint target;  // the window's framebuffer (rows top first) or the framebuffer object
        int scissor[4];
    } targets[] = {{"window", 0, {0, 0, BW, BH}},
                   {"framebuffer object", fbo, {0, 0, BW, BH}},
                   {"window, scissor off the tiles", 0, {37, 21, 161, 77}},
                   {"framebuffer object, scissor along a tile column", fbo, {64, 5, 64, 118}}};
    for (const auto &k : targets) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, k.target);
        gl.Disable(GL_SCISSOR_TEST);
        gl.ClearColor(CLEAR[0] / 255.0f, CLEAR[1] / 255.0f, CLEAR[2] / 255.0f, CLEAR[3] / 255.0f);
        gl.ClearDepth(1.0);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(k.scissor[0], k.scissor[1], k.scissor[2], k.scissor[3]);
        gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(pos.size() / 3));
        const std::vector<uint8_t> want = border_frame(tris, k.scissor);
        std::vector<uint8_t> got(want.size());
        gl.ReadPixels(0, 0, BW, BH, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        check_frame(got, want, BW, k.name);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteRenderbuffers(2, rb);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_COLOR_ARRAY);
    gl.ShadeModel(GL_SMOOTH);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_SCISSOR_TEST);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// Immediate mode: one glBegin/glEnd of many small rectangles fills the vertex store several
// times, so the primitive reaches the renderer as several draws, which may be gathered by
// tile as one. The frame and the samples counted around it are GL's order's. And a primitive
// whose store fills at its last vertex (a fresh context's store, a colour and a position a
// vertex, around 780 triangles) ends with no draw of its own after the last wrap: a scissored
// clear and the count that follow must still come after all of its triangles.
struct immediate_case {
    const char *name;
    size_t rects;  // the first of make_rects(placed::random)
    bool clear_after;  // a clear scissored to the lower left quarter after glEnd
};
constexpr immediate_case IMMEDIATE_CASES[] = {
    {"over several stores", RECTS, false},
    {"389 rectangles, then a clear", 389, true},
    {"390 rectangles, then a clear", 390, true},
    {"391 rectangles, then a clear", 391, true},
};
constexpr uint8_t CLEAR_AFTER[4] = {90, 80, 70, 60};

}  // namespace

E2E_CASE(tile_bins_immediate_mode_primitives_keep_gl_order) {
    const bins_case k = {"immediate", GL_TRIANGLES, true, false, false, counted::samples, placed::random,
                         shading::smooth};
    const std::vector<rect> all = make_rects(k.where);
    for (const immediate_case &m : IMMEDIATE_CASES) {
        e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
        const e2e::gl_api &gl = c.gl;
        E2E_REQUIRE(c.ok());
        e2e::pixel_ortho(gl, W, H);
        const std::vector<rect> rects(all.begin(), all.begin() + ptrdiff_t(m.rects));
        gl.ClearColor(CLEAR[0] / 255.0f, CLEAR[1] / 255.0f, CLEAR[2] / 255.0f, CLEAR[3] / 255.0f);
        gl.ClearDepth(1.0);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LEQUAL);
        GLuint q = 0;
        gl.GenQueries(1, &q);
        gl.BeginQuery(GL_SAMPLES_PASSED, q);
        gl.Begin(GL_TRIANGLES);
        for (const rect &r : rects) {
            const float x0 = float(r.x0), y0 = float(r.y0), x1 = float(r.x1), y1 = float(r.y1);
            const float corner[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            for (int v : {0, 1, 2, 0, 2, 3}) {
                gl.Color4ubv(r.rgba);
                gl.Vertex3f(corner[v][0], corner[v][1], r.z);
            }
        }
        gl.End();
        uint64_t want_samples = 0;
        std::vector<uint8_t> want = expected(k, rects, &want_samples);
        gl.EndQuery(GL_SAMPLES_PASSED);
        if (m.clear_after) {
            gl.Enable(GL_SCISSOR_TEST);
            gl.Scissor(0, 0, W / 2, H / 2);
            const float after[4] = {CLEAR_AFTER[0] / 255.0f, CLEAR_AFTER[1] / 255.0f, CLEAR_AFTER[2] / 255.0f,
                                    CLEAR_AFTER[3] / 255.0f};
            gl.ClearColor(after[0], after[1], after[2], after[3]);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.Disable(GL_SCISSOR_TEST);
            for (int y = 0; y < H / 2; ++y)
                for (int x = 0; x < W / 2; ++x) std::copy(CLEAR_AFTER, CLEAR_AFTER + 4, &want[(size_t(y) * W + x) * 4]);
        }
        GLuint got_samples = 0;
        gl.GetQueryObjectuiv(q, GL_QUERY_RESULT, &got_samples);
        gl.DeleteQueries(1, &q);
        E2E_CHECK_EQ(uint64_t(got_samples), want_samples) << m.name;
        std::vector<uint8_t> got(want.size());
        gl.ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        check_frame(got, want, W, m.name);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}
