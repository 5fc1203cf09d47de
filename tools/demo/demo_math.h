// The little vector and matrix arithmetic the scenes share: column-major 4x4 matrices as GL
// takes them, and the lighting terms the checks evaluate.
#pragma once
#include <math.h>

struct vec3 {
    float x = 0, y = 0, z = 0;
};
inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator*(vec3 a, vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline vec3 operator*(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 normalize(vec3 a) { return a * (1.0f / sqrtf(dot(a, a))); }

constexpr float kPi = 3.14159265358979f;

struct mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major, identity
};

inline mat4 operator*(const mat4 &a, const mat4 &b) {
    mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

// The matrix glFrustum makes.
inline mat4 frustum(float l, float r, float b, float t, float n, float f) {
    mat4 p;
    p.m[0] = 2 * n / (r - l);
    p.m[5] = 2 * n / (t - b);
    p.m[8] = (r + l) / (r - l);
    p.m[9] = (t + b) / (t - b);
    p.m[10] = -(f + n) / (f - n);
    p.m[11] = -1;
    p.m[14] = -2 * f * n / (f - n);
    p.m[15] = 0;
    return p;
}

// The matrix glOrtho makes.
inline mat4 ortho(float l, float r, float b, float t, float n, float f) {
    mat4 p;
    p.m[0] = 2 / (r - l);
    p.m[5] = 2 / (t - b);
    p.m[10] = -2 / (f - n);
    p.m[12] = -(r + l) / (r - l);
    p.m[13] = -(t + b) / (t - b);
    p.m[14] = -(f + n) / (f - n);
    return p;
}

inline mat4 translate(float x, float y, float z) {
    mat4 t;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    return t;
}

// The matrix glRotatef makes: degrees about the (normalized) axis.
inline mat4 rotate(float degrees, vec3 axis) {
    const vec3 u = normalize(axis);
    const float a = degrees * kPi / 180, c = cosf(a), s = sinf(a), k = 1 - c;
    mat4 r;
    r.m[0] = u.x * u.x * k + c, r.m[1] = u.y * u.x * k + u.z * s, r.m[2] = u.x * u.z * k - u.y * s;
    r.m[4] = u.x * u.y * k - u.z * s, r.m[5] = u.y * u.y * k + c, r.m[6] = u.y * u.z * k + u.x * s;
    r.m[8] = u.x * u.z * k + u.y * s, r.m[9] = u.y * u.z * k - u.x * s, r.m[10] = u.z * u.z * k + c;
    return r;
}

inline mat4 scale(float s) {
    mat4 r;
    r.m[0] = r.m[5] = r.m[10] = s;
    return r;
}

// The view the perspective scenes share: a symmetric frustum with near plane 1 whose half
// height there is 0.5, for a window of the given aspect ratio.
struct camera {
    float half_width, half_height = 0.5f, near_plane = 1, far_plane = 40;
    explicit camera(float aspect) : half_width(0.5f * aspect) {}
    mat4 projection() const {
        return frustum(-half_width, half_width, -half_height, half_height, near_plane, far_plane);
    }
    // The eye-space point of the plane z = plane_z seen at the centre of window pixel (px, py)
    // of a width x height viewport.
    vec3 on_plane(int px, int py, int width, int height, float plane_z) const {
        const float nx = 2 * (px + 0.5f) / width - 1, ny = 2 * (py + 0.5f) / height - 1;
        const float d = -plane_z / near_plane;
        return {nx * half_width * d, ny * half_height * d, plane_z};
    }
    // The window pixel whose centre is nearest to where the eye-space point is seen.
    void pixel_of(vec3 p, int width, int height, int *px, int *py) const {
        const float d = -p.z / near_plane;
        const float nx = p.x / (half_width * d), ny = p.y / (half_height * d);
        *px = static_cast<int>(floorf((nx + 1) * 0.5f * width));
        *py = static_cast<int>(floorf((ny + 1) * 0.5f * height));
    }
};
