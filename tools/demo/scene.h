// A scene of the demo: what it draws in its context, frame after frame, and the colours the GL
// rules give at a few of its pixels, which --check compares with what was drawn.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "demo_gl.h"
#include "demo_window.h"

// A pixel (window coordinates: column x, row y from the bottom) and the colour it must have,
// each channel in [0, 1], within `tolerance` steps of 1/255 once converted to 8 bits.
struct probe {
    std::string what;
    int x, y;
    float r, g, b;
    int tolerance;
};

class scene {
public:
    virtual ~scene() = default;
    // The stem of the picture's file name and the window title.
    virtual const char *name() const = 0;
    virtual const char *title() const = 0;
    virtual context_kind kind() const = 0;
    // Makes the scene's objects in the current context for a width x height window; false
    // (with a message) if the library refuses one.
    virtual bool setup(const gl_api &gl, int width, int height) = 0;
    // Draws the frame at the given animation time into the window's back buffer.
    virtual void draw(const gl_api &gl, float seconds) = 0;
    // The pixels of the frame at that time whose colours follow from the scene's own inputs.
    virtual std::vector<probe> probes(float seconds) const = 0;
    virtual void release(const gl_api &gl) = 0;
};

std::unique_ptr<scene> make_fixed_function_scene();
std::unique_ptr<scene> make_glsl330_scene();
std::unique_ptr<scene> make_es30_scene();

// Helpers the scenes share (scene_common.cpp).
// A program from vertex and fragment source, with attribute locations bound in order from 0
// (names ends with nullptr); 0 with the compiler's or linker's log printed on failure.
GLuint build_program(const gl_api &gl, const char *vertex_source, const char *fragment_source,
                     const char *const *attribute_names);
// The first GL error since the last call, printed with `where`; true if there was none.
bool no_gl_error(const gl_api &gl, const char *where);
// A buffer object holding the floats, bound to GL_ARRAY_BUFFER.
GLuint make_array_buffer(const gl_api &gl, const std::vector<float> &data);
// Converts a colour channel in [0, 1] to 8 bits as GL stores it in an 8-bit unsigned
// normalized buffer: c * 255 rounded to the nearest integer.
int to_unorm8(float c);
