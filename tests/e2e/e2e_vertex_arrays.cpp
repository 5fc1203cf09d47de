// Array changes between draws reach the next draw: new pointers, newly bound buffers and
// re-pointed element draws through the fixed-function path, and ImGui's way of drawing many
// lists from client memory (20-byte vertices, 16-bit indices, buffers that grow and move).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 32, H = 32;

// Window-pixel squares, drawn with glOrtho(0, W, 0, H): left and right half of the window.
constexpr float kLeftSquare[8] = {0, 0, 16, 0, 16, 32, 0, 32};
constexpr float kRightSquare[8] = {16, 0, 32, 0, 32, 32, 16, 32};
constexpr GLubyte kReds[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
constexpr GLubyte kGreens[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};

void pixel_space(const e2e::gl_api &gl, int w, int h) {
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, w, 0, h, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
}

void check_left_right(const e2e::context &c, const uint8_t (&left)[3], const uint8_t (&right)[3], const char *what) {
    for (int y : {1, H / 2, H - 2}) {
        for (int x : {1, W / 2 - 2}) E2E_CHECK_PIXEL(c, x, y, left[0], left[1], left[2], 255) << what;
        for (int x : {W / 2 + 1, W - 2}) E2E_CHECK_PIXEL(c, x, y, right[0], right[1], right[2], 255) << what;
    }
}

constexpr uint8_t kRed[3] = {255, 0, 0}, kGreen[3] = {0, 255, 0}, kBlack[3] = {0, 0, 0};

}  // namespace

// Two squares from two client arrays, then from two VBOs: each draw uses its own arrays.
E2E_CASE(two_draws_from_two_client_arrays_and_two_vbos) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    pixel_space(gl, W, H);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.VertexPointer(2, GL_FLOAT, 0, kLeftSquare);
    gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, kReds);
    gl.DrawArrays(GL_QUADS, 0, 4);
    gl.VertexPointer(2, GL_FLOAT, 0, kRightSquare);
    gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, kGreens);
    gl.DrawArrays(GL_QUADS, 0, 4);
    check_left_right(c, kRed, kGreen, "client arrays");

    gl.Clear(GL_COLOR_BUFFER_BIT);
    GLuint vbo[2] = {};
    gl.GenBuffers(2, vbo);
    const struct {
        const float *square;
        const GLubyte *colours;
    } squares[2] = {{kLeftSquare, kGreens}, {kRightSquare, kReds}};
    for (int i = 0; i < 2; ++i) {
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo[i]);
        gl.BufferData(GL_ARRAY_BUFFER, 48, nullptr, GL_STATIC_DRAW);
        gl.BufferSubData(GL_ARRAY_BUFFER, 0, 32, squares[i].square);
        gl.BufferSubData(GL_ARRAY_BUFFER, 32, 16, squares[i].colours);
    }
    for (int i = 0; i < 2; ++i) {
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo[i]);
        gl.VertexPointer(2, GL_FLOAT, 0, nullptr);
        gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, reinterpret_cast<const void *>(32));
        gl.DrawArrays(GL_QUADS, 0, 4);
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    check_left_right(c, kGreen, kRed, "VBOs");
    // New storage for the first buffer, the arrays still pointing into it: the right square
    // in green.
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo[0]);
    gl.BufferData(GL_ARRAY_BUFFER, 48, nullptr, GL_STREAM_DRAW);
    gl.BufferSubData(GL_ARRAY_BUFFER, 0, 32, kRightSquare);
    gl.BufferSubData(GL_ARRAY_BUFFER, 32, 16, kGreens);
    gl.VertexPointer(2, GL_FLOAT, 0, nullptr);
    gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, reinterpret_cast<const void *>(32));
    gl.DrawArrays(GL_QUADS, 0, 4);
    gl.BufferData(GL_ARRAY_BUFFER, 48, nullptr, GL_STREAM_DRAW);
    gl.BufferSubData(GL_ARRAY_BUFFER, 0, 32, kLeftSquare);
    gl.BufferSubData(GL_ARRAY_BUFFER, 32, 16, kReds);
    gl.DrawArrays(GL_QUADS, 0, 4);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    check_left_right(c, kRed, kGreen, "re-specified buffer");
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.DeleteBuffers(2, vbo);
}

// Without a vertex program, generic attribute array 0 is the position (the "hello triangle"
// drawn with glVertexAttribPointer(0, ...) and no shader): it takes the place of the
// conventional vertex array, enabled or not, through glDrawArrays and glDrawElements.
E2E_CASE(generic_attribute_zero_array_is_the_fixed_function_position) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    pixel_space(gl, W, H);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Color4ub(0, 255, 0, 255);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kLeftSquare);
    gl.EnableVertexAttribArray(0);
    gl.DrawArrays(GL_QUADS, 0, 4);
    check_left_right(c, kGreen, kBlack, "generic array 0 alone");
    // With the conventional array pointing at the right square, generic 0 still decides.
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.VertexPointer(2, GL_FLOAT, 0, kRightSquare);
    const GLubyte quad[4] = {0, 1, 2, 3};
    gl.Color4ub(255, 0, 0, 255);
    gl.DrawElements(GL_QUADS, 4, GL_UNSIGNED_BYTE, quad);
    check_left_right(c, kRed, kBlack, "generic array 0 over the vertex array");
    // Generic 0 disabled: the conventional array draws again.
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.DisableVertexAttribArray(0);
    gl.DrawArrays(GL_QUADS, 0, 4);
    check_left_right(c, kBlack, kRed, "vertex array");
    gl.DisableClientState(GL_VERTEX_ARRAY);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// glDrawElements after both arrays are pointed somewhere else draws from the new arrays.
E2E_CASE(repointed_arrays_reach_draw_elements) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    pixel_space(gl, W, H);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    const GLushort indices[6] = {0, 1, 2, 0, 2, 3};
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.VertexPointer(2, GL_FLOAT, 0, kLeftSquare);
    gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, kReds);
    gl.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
    check_left_right(c, kRed, kBlack, "first arrays");
    // Other arrays, of another layout: three floats a vertex and float colours.
    const float right3[12] = {16, 0, 0, 32, 0, 0, 32, 32, 0, 16, 32, 0};
    const float greens[16] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    gl.VertexPointer(3, GL_FLOAT, 0, right3);
    gl.ColorPointer(4, GL_FLOAT, 0, greens);
    gl.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
    check_left_right(c, kRed, kGreen, "re-pointed arrays");
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// ImGui's vertex: position, texture coordinate, packed colour (20 bytes).
struct imgui_vertex {
    float pos[2];
    float uv[2];
    uint32_t col;
};
static_assert(sizeof(imgui_vertex) == 20);

// One draw list: four vertices and six 16-bit indices per quad.
struct draw_list {
    std::vector<imgui_vertex> vertices;
    std::vector<uint16_t> indices;
};

// A copy of some bytes that ends where an inaccessible page begins: a read past the end of
// the data faults at once.
class guarded_copy {
public:
    guarded_copy(const void *data, size_t size) {
        const size_t pages = (size + kPage - 1) / kPage;
        base_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, (pages + 1) * kPage, MEM_COMMIT | MEM_RESERVE,
                                                    PAGE_READWRITE));
        if (base_ == nullptr) return;
        DWORD old = 0;
        if (!VirtualProtect(base_ + pages * kPage, kPage, PAGE_NOACCESS, &old)) return;
        bytes_ = base_ + pages * kPage - size;
        memcpy(bytes_, data, size);
    }
    ~guarded_copy() {
        if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
    }
    guarded_copy(const guarded_copy &) = delete;
    guarded_copy &operator=(const guarded_copy &) = delete;
    const uint8_t *bytes() const { return bytes_; }  // null when the pages could not be set up

private:
    static constexpr size_t kPage = 4096;
    uint8_t *base_ = nullptr;
    uint8_t *bytes_ = nullptr;
};

constexpr int QW = 160, QH = 125;  // one quad per pixel: 20,000 quads
constexpr int LIST_QUADS = 16000;  // at most 64,000 vertices: 16-bit indices reach them

// The colour of quad q in round r: every quad and every round differ.
uint32_t quad_colour(int q, int round) {
    const uint32_t r = static_cast<uint32_t>(q & 0xFF), g = static_cast<uint32_t>((q >> 8) & 0xFF),
                   b = static_cast<uint32_t>(round * 40 + 20);
    return r | g << 8 | b << 16 | 0xFFu << 24;  // bytes R, G, B, A in memory
}

}  // namespace

// Rounds of 1, 2,500, 9,000, 16,001 and 20,000 one-pixel quads from fresh client memory each
// time (the arrays move), split into lists of at most 16,000 quads as ImGui splits them:
// every pixel shows its own quad's colour, and nothing past the end of an array is read (each
// ends at an inaccessible page).
E2E_CASE(imgui_lists_from_client_memory_growing) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = QW, .height = QH});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    pixel_space(gl, QW, QH);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    const int rounds[] = {1, 2500, 9000, 16001, QW * QH};
    std::vector<uint8_t> shown(static_cast<size_t>(QW) * QH * 4);
    for (int round = 0; round < static_cast<int>(sizeof rounds / sizeof rounds[0]); ++round) {
        const int quads = rounds[round];
        std::vector<draw_list> lists;
        for (int first = 0; first < quads; first += LIST_QUADS) {
            draw_list &l = lists.emplace_back();
            const int n = quads - first < LIST_QUADS ? quads - first : LIST_QUADS;
            // Grown a quad at a time, as ImGui fills its buffers: the storage moves.
            for (int i = 0; i < n; ++i) {
                const int q = first + i;
                const float x = static_cast<float>(q % QW), y = static_cast<float>(q / QW);
                const uint32_t col = quad_colour(q, round);
                const auto base = static_cast<uint16_t>(l.vertices.size());
                l.vertices.push_back({{x, y}, {0, 0}, col});
                l.vertices.push_back({{x + 1, y}, {1, 0}, col});
                l.vertices.push_back({{x + 1, y + 1}, {1, 1}, col});
                l.vertices.push_back({{x, y + 1}, {0, 1}, col});
                for (int k : {0, 1, 2, 0, 2, 3}) l.indices.push_back(static_cast<uint16_t>(base + k));
            }
        }
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        for (const draw_list &l : lists) {
            // The arrays as the draw sees them end at an inaccessible page.
            const guarded_copy vertices(l.vertices.data(), l.vertices.size() * sizeof(imgui_vertex));
            const guarded_copy indices(l.indices.data(), l.indices.size() * sizeof(uint16_t));
            E2E_REQUIRE(vertices.bytes() != nullptr && indices.bytes() != nullptr);
            const uint8_t *v = vertices.bytes();
            const auto *index = reinterpret_cast<const uint16_t *>(indices.bytes());
            gl.VertexPointer(2, GL_FLOAT, sizeof(imgui_vertex), v + offsetof(imgui_vertex, pos));
            gl.TexCoordPointer(2, GL_FLOAT, sizeof(imgui_vertex), v + offsetof(imgui_vertex, uv));
            gl.ColorPointer(4, GL_UNSIGNED_BYTE, sizeof(imgui_vertex), v + offsetof(imgui_vertex, col));
            // ImGui draws each list in commands: here two, each half of the list's indices.
            const size_t half = l.indices.size() / 12 * 6;
            gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(half), GL_UNSIGNED_SHORT, index);
            gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(l.indices.size() - half), GL_UNSIGNED_SHORT,
                            index + half);
        }
        gl.ReadPixels(0, 0, QW, QH, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
        int wrong = 0, first_wrong = -1;
        for (int p = 0; p < QW * QH; ++p) {
            const uint32_t want = p < quads ? quad_colour(p, round) : 0xFF000000u;
            uint32_t got;
            memcpy(&got, &shown[static_cast<size_t>(p) * 4], 4);
            if (got != want && wrong++ == 0) first_wrong = p;
        }
        E2E_CHECK_EQ(wrong, 0) << quads << " quads: first wrong pixel " << first_wrong;
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << quads << " quads";
    }
}
