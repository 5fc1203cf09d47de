// A small model of GL's triangle rasterization for the cases' expected frames: pixel centres
// inside a triangle's window-space edges, depth linear in window space, attributes interpolated
// with perspective correction (or the provoking vertex's under flat shading), the depth test
// against what the pixel holds. Pixels whose outcome a rasterizer may decide either way (a
// centre on an edge within the sub-pixel precision, two different triangles at nearly one depth)
// are marked uncertain, and cases check only the certain ones.
#pragma once
#include <math.h>

#include <algorithm>
#include <vector>

#include "e2e.h"

namespace e2e::model {

constexpr int max_attributes = 8;

struct vertex {
    float clip[4];
    float attr[max_attributes];
};

struct pixel {
    bool certain = true;
    int triangle = -1;  // -1: the clear value
    float depth = 1.0f, depth_high = 1.0f;  // the stored depth, or the range it may lie in
    float attr[max_attributes] = {};
};

// Clip coordinates of (x, y, z, 1) through a column-major 4x4 matrix.
inline void transform(const float m[16], float x, float y, float z, float out[4]) {
    for (int r = 0; r < 4; ++r) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

// glFrustum's matrix (column-major).
inline void frustum(float l, float r, float b, float t, float n, float f, float m[16]) {
    std::fill(m, m + 16, 0.0f);
    m[0] = 2 * n / (r - l);
    m[5] = 2 * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1;
    m[14] = -2 * f * n / (f - n);
}

// glOrtho's matrix (column-major).
inline void ortho(float l, float r, float b, float t, float n, float f, float m[16]) {
    std::fill(m, m + 16, 0.0f);
    m[0] = 2 / (r - l);
    m[5] = 2 / (t - b);
    m[10] = -2 / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    m[15] = 1;
}

class frame {
public:
    frame(int width, int height, float clear_depth) : w_(width), h_(height), px_(size_t(width) * height) {
        for (pixel &p : px_) p.depth = p.depth_high = clear_depth;
    }
    int width() const { return w_; }
    int height() const { return h_; }
    const pixel &at(int x, int y) const { return px_[size_t(y) * w_ + x]; }

    // One triangle (viewport the whole frame, depth range [0, 1]); depth_func GL_LESS or
    // GL_LEQUAL, or 0 for no depth test. Every vertex must have w > 0 and a window depth in
    // [0, 1] (the case's geometry needs no clipping). flat: the last vertex's attributes.
    void triangle(const vertex &a, const vertex &b, const vertex &c, int id, GLenum depth_func, bool flat) {
        const vertex *v[3] = {&a, &b, &c};
        float sx[3], sy[3], sz[3], iw[3];
        for (int i = 0; i < 3; ++i) {
            iw[i] = 1.0f / v[i]->clip[3];
            sx[i] = (v[i]->clip[0] * iw[i] + 1.0f) * 0.5f * float(w_);
            sy[i] = (v[i]->clip[1] * iw[i] + 1.0f) * 0.5f * float(h_);
            sz[i] = (v[i]->clip[2] * iw[i] + 1.0f) * 0.5f;
        }
        const double area = double(sx[1] - sx[0]) * (sy[2] - sy[0]) - double(sx[2] - sx[0]) * (sy[1] - sy[0]);
        if (fabs(area) < 1e-6) return;  // no area: no fragments
        const int x0 = std::max(0, int(floorf(std::min({sx[0], sx[1], sx[2]})))),
                  x1 = std::min(w_ - 1, int(ceilf(std::max({sx[0], sx[1], sx[2]})))),
                  y0 = std::max(0, int(floorf(std::min({sy[0], sy[1], sy[2]})))),
                  y1 = std::min(h_ - 1, int(ceilf(std::max({sy[0], sy[1], sy[2]}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                double bary[3];
                bool edge = false, outside = false;
                for (int i = 0; i < 3; ++i) {
                    const int j = (i + 1) % 3, k = (i + 2) % 3;
                    const double e = (double(sx[k]) - sx[j]) * (py - sy[j]) - (double(sy[k]) - sy[j]) * (px - sx[j]);
                    bary[i] = e / area;
                    const double len = hypot(double(sx[k]) - sx[j], double(sy[k]) - sy[j]);
                    const double dist = e / len * (area > 0 ? 1 : -1);  // in pixels, inside positive
                    if (dist < -edge_pixels) outside = true;
                    else if (dist < edge_pixels) edge = true;
                }
                if (outside) continue;
                fragment(x, y, bary, sz, iw, v, id, depth_func, flat, edge);
            }
    }

private:
    static constexpr double edge_pixels = 0.02;  // beyond any sub-pixel snapping of the vertices
    static constexpr float depth_tie = 2e-5f;     // beyond 24-bit depth's steps

    void fragment(int x, int y, const double bary[3], const float sz[3], const float iw[3], const vertex *const v[3],
                  int id, GLenum func, bool flat, bool edge) {
        pixel &p = px_[size_t(y) * w_ + x];
        const float d = float(bary[0] * sz[0] + bary[1] * sz[1] + bary[2] * sz[2]);
        if (func != 0) {
            if (p.certain && p.triangle == id && fabsf(d - p.depth) < depth_tie) return;  // the same fragment again
            const bool always_fails = func == GL_LESS ? d >= p.depth_high + depth_tie : d > p.depth_high + depth_tie;
            if (always_fails) return;
            const bool always_passes = d < p.depth - depth_tie;
            if (!always_passes || edge) {
                p.certain = false;
                p.depth = std::min(p.depth, d);
                if (!edge) p.depth_high = std::min(p.depth_high, d);
                return;
            }
        } else if (edge) {
            p.certain = false;
            return;
        }
        p.certain = true;
        p.triangle = id;
        p.depth = p.depth_high = d;
        const double q = bary[0] * iw[0] + bary[1] * iw[1] + bary[2] * iw[2];
        for (int k = 0; k < max_attributes; ++k)
            p.attr[k] = flat ? v[2]->attr[k]
                             : float((bary[0] * iw[0] * v[0]->attr[k] + bary[1] * iw[1] * v[1]->attr[k] +
                                      bary[2] * iw[2] * v[2]->attr[k]) / q);
    }

    int w_, h_;
    std::vector<pixel> px_;
};

// A colour component in [0, 1] as an 8-bit buffer stores it (round to nearest).
inline int unorm8(float c) { return int(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Compares a read-back RGBA8 frame with the model's certain pixels; colour(p, rgba) gives the
// expected 8-bit values of a pixel, or false for a pixel the case leaves out. Returns the number of pixels compared and records the first
// few mismatches beyond the tolerance.
template <typename Colour>
int check_frame(const char *file, int line, const frame &m, const std::vector<uint8_t> &got, int tolerance,
                const std::string &what, Colour colour) {
    int compared = 0, reported = 0;
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x) {
            const pixel &p = m.at(x, y);
            if (!p.certain) continue;
            int want[4];
            if (!colour(p, want)) continue;
            const uint8_t *g = &got[(size_t(y) * m.width() + x) * 4];
            ++compared;
            bool bad = false;
            for (int k = 0; k < 4; ++k) bad |= abs(int(g[k]) - want[k]) > tolerance;
            if (bad && reported++ < 4) {
                std::ostringstream s;
                s << what << ": pixel (" << x << ", " << y << ") is " << +g[0] << " " << +g[1] << " " << +g[2] << " "
                  << +g[3] << ", the rules give " << want[0] << " " << want[1] << " " << want[2] << " " << want[3];
                record_failure(file, line, s.str());
            }
        }
    return compared;
}

}  // namespace e2e::model
