// Clipping to the pixel: triangles whose vertices lie outside two or three planes of the view
// volume at once, and several gl_ClipDistance planes, against a model of the clipped
// coverage at each pixel centre.
#include <math.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "exact_draw.h"

namespace {

constexpr int kSize = 64;
const float kWhite[4] = {1, 1, 1, 1};

std::vector<uint8_t> read_frame(const e2e::gl_api &gl) {
    std::vector<uint8_t> px(size_t(kSize) * kSize * 4);
    gl.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

double ndc(int pixel) { return (pixel + 0.5) / (kSize / 2.0) - 1.0; }

// Compares the lit pixels with a model giving, per pixel centre in normalized device
// coordinates, a signed distance to the nearest boundary (positive inside); centres within
// `margin` of a boundary are not held to either side.
template <typename Model>
std::string coverage_diff(const std::vector<uint8_t> &px, Model inside, double margin) {
    std::ostringstream out;
    int total = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double d = inside(ndc(x), ndc(y));
            if (fabs(d) < margin) continue;
            const bool want = d > 0, got = px[(size_t(y) * kSize + size_t(x)) * 4] > 127;
            if (want != got && total++ < 6)
                out << "(" << x << "," << y << (want ? " missing) " : " extra) ");
        }
    if (total == 0) return std::string();
    std::ostringstream msg;
    msg << total << " pixels differ: " << out.str();
    return msg.str();
}

struct tri {
    const char *name;
    float v[3][3];  // x, y, z with w = 1
};
// One vertex outside -y and -z, one outside -x, -y and +z; a vertex outside a different pair
// of planes each.
const tri kTriangles[] = {
    {"-y -z", {{-0.5f, -1.6f, -1.8f}, {0.9f, 0.2f, 0.3f}, {-0.8f, 0.7f, 0.5f}}},
    {"-x -y +z", {{-1.5f, -1.4f, 1.7f}, {0.8f, -0.3f, -0.2f}, {0.1f, 0.9f, 0.4f}}},
    {"a vertex on each side", {{-1.6f, 0.1f, 1.5f}, {0.2f, 1.7f, -1.4f}, {1.5f, -1.5f, 0.2f}}},
    {"-y -z and +x +z", {{-0.2f, -1.7f, -1.6f}, {1.6f, 0.3f, 1.9f}, {-0.6f, 0.8f, 0.1f}}},
};

}  // namespace

// The pixels drawn are those of the unclipped triangle whose depth lies in [-1, 1] (w is 1,
// so depth is linear across the window), inside the viewport.
E2E_CASE(triangles_clipped_by_two_and_three_planes) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = kSize, .height = kSize});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        e2e_exact::drawer d(c);
        for (const tri &t : kTriangles) {
            gl.ClearColor(0, 0, 0, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            float v[12];
            for (int i = 0; i < 3; ++i) {
                v[4 * i] = t.v[i][0];
                v[4 * i + 1] = t.v[i][1];
                v[4 * i + 2] = t.v[i][2];
                v[4 * i + 3] = 1;
            }
            d.draw(GL_TRIANGLES, v, 3, kWhite);
            auto inside = [&](double x, double y) {
                // Edge functions (signed distances) of the triangle and the depth at (x, y).
                double m = 1e9;
                const double area = (t.v[1][0] - t.v[0][0]) * (t.v[2][1] - t.v[0][1]) -
                                    (t.v[2][0] - t.v[0][0]) * (t.v[1][1] - t.v[0][1]);
                double b[3];
                for (int i = 0; i < 3; ++i) {
                    const float *p = t.v[(i + 1) % 3], *q = t.v[(i + 2) % 3];
                    const double ex = q[0] - p[0], ey = q[1] - p[1];
                    const double e = (ex * (y - p[1]) - ey * (x - p[0])) / sqrt(ex * ex + ey * ey);
                    m = fmin(m, area > 0 ? e : -e);
                    b[i] = (ex * (y - p[1]) - ey * (x - p[0])) / area;
                }
                const double z = b[0] * t.v[0][2] + b[1] * t.v[1][2] + b[2] * t.v[2][2];
                return fmin(m, 1.0 - fabs(z));
            };
            const std::string diff = coverage_diff(read_frame(gl), inside, 0.02);
            E2E_CHECK(diff.empty()) << e2e::kind_name(k) << " triangle " << t.name << ": " << diff;
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// gl_ClipDistance with several planes: a full-window quad keeps the pixels where every
// enabled plane's distance is at least 0; a written distance of a disabled plane clips
// nothing.
E2E_CASE(clip_distances_of_several_planes) {
    const float planes[4][4] = {
        {1, 0, 0, 0.5f},      // x >= -0.5
        {-1, 0, 0, 0.625f},   // x <= 0.625
        {0, 1, 0, 0.25f},     // y >= -0.25
        {-1, -1, 0, 0.875f},  // x + y <= 0.875
    };
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = kSize, .height = kSize});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const char *head = k == e2e::kind::core33 ? "#version 330 core\n" : "#version 130\n";
        const std::string vs = std::string(head) +
                               "in vec4 position;\nuniform vec4 planes[4];\n"
                               "out float gl_ClipDistance[4];\n"
                               "void main() {\n"
                               "    gl_Position = position;\n"
                               "    for (int i = 0; i < 4; ++i) gl_ClipDistance[i] = dot(position, planes[i]);\n"
                               "}\n";
        const std::string fs = std::string(head) + "out vec4 frag;\nvoid main() { frag = vec4(1.0); }\n";
        const GLuint prog = c.program(vs.c_str(), fs.c_str());
        E2E_REQUIRE(prog != 0);
        gl.UseProgram(prog);
        gl.Uniform4fv(gl.GetUniformLocation(prog, "planes"), 4, &planes[0][0]);
        GLuint vao = 0, buf = 0;
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.GenBuffers(1, &buf);
        gl.BindBuffer(GL_ARRAY_BUFFER, buf);
        const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
        gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        const GLint at = gl.GetAttribLocation(prog, "position");
        gl.EnableVertexAttribArray(GLuint(at));
        gl.VertexAttribPointer(GLuint(at), 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        for (unsigned enabled : {0x1u, 0x3u, 0x7u, 0xFu, 0xAu, 0xCu, 0x0u}) {
            for (unsigned i = 0; i < 4; ++i) {
                if (enabled & (1u << i)) gl.Enable(GL_CLIP_DISTANCE0 + i);
                else gl.Disable(GL_CLIP_DISTANCE0 + i);
            }
            gl.ClearColor(0, 0, 0, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            auto inside = [&](double x, double y) {
                double m = 1e9;
                for (unsigned i = 0; i < 4; ++i)
                    if (enabled & (1u << i)) {
                        const float *p = planes[i];
                        m = fmin(m, (p[0] * x + p[1] * y + p[3]) / sqrt(p[0] * p[0] + p[1] * p[1]));
                    }
                return m;
            };
            const std::string diff = coverage_diff(read_frame(gl), inside, 0.01);
            E2E_CHECK(diff.empty()) << e2e::kind_name(k) << " planes enabled " << enabled << ": " << diff;
        }
        for (unsigned i = 0; i < 4; ++i) gl.Disable(GL_CLIP_DISTANCE0 + i);
        gl.BindVertexArray(0);
        gl.DeleteBuffers(1, &buf);
        gl.DeleteVertexArrays(1, &vao);
        gl.UseProgram(0);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}
