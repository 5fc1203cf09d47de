// Start-up and the first frame as every program does them: the contexts the library offers,
// their version strings, a clear read back and presented upright, scissored clears.
#include <string.h>

#include <string>

#include "e2e.h"

namespace {

// The cases that loop over context kinds open a fresh context on each pass, draw through its
// function table c.gl and compare the result with values worked out by hand. A context that does
// not open is recorded as a failed check and skipped, so the remaining kinds still run. This table
// drives the first case: one row for each kind, with the text its version string must start with
// and the text it must hold.
struct kind_version {
    e2e::kind kind;
    const char *version_prefix;  // what GL_VERSION starts with
    const char *version_suffix;  // and holds
};

constexpr kind_version kVersions[] = {
    {e2e::kind::legacy30, "3.0 ", "Vorn"},
    {e2e::kind::core33, "3.3 (Core Profile)", "Vorn"},
    {e2e::kind::es11, "OpenGL ES-CM 1.1", "Vorn"},
    {e2e::kind::es30, "OpenGL ES 3.0", "Vorn"},
};

}  // namespace

E2E_CASE(every_context_kind_clears_and_reads_back) {
    for (const kind_version &k : kVersions) {
        e2e::context c({.kind = k.kind, .width = 32, .height = 24});
        E2E_CHECK(c.ok()) << e2e::kind_name(k.kind);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        const char *version = reinterpret_cast<const char *>(gl.GetString(GL_VERSION));
        // The length compared is that of the prefix, so whatever follows it is free to vary. The
        // null test comes first because strncmp may not be given a null pointer.
        E2E_CHECK(version != nullptr && strncmp(version, k.version_prefix, strlen(k.version_prefix)) == 0)
            << e2e::kind_name(k.kind) << ": " << (version ? version : "(null)");
        E2E_CHECK(version != nullptr && strstr(version, k.version_suffix) != nullptr) << version;
        gl.ClearColor(1.0f, 0.5f, 0.25f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // The clear colour is scaled by 255 and rounded: 0.5 gives 127.5, read as 128, and 0.25
        // gives 63.75, read as 64. This pixel and (31, 23) are opposite corners of the 32 x 24
        // window.
        E2E_CHECK_PIXEL(c, 0, 0, 255, 128, 64, 255) << e2e::kind_name(k.kind);
        E2E_CHECK_PIXEL(c, 31, 23, 255, 128, 64, 255) << e2e::kind_name(k.kind);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k.kind);
    }
}

// GL_VERSION through the library's own export, as loaders do when wglGetProcAddress gives
// nothing for a GL 1.1 function.
E2E_CASE(gl_1_1_functions_are_exported_by_name) {
    e2e::context c;
    E2E_REQUIRE(c.ok());
    for (const char *name : {"glGetString", "glClear", "glReadPixels", "glDrawArrays", "glBindTexture"}) {
        // GetModuleHandleA finds a module already loaded in the process and takes no reference, so
        // there is nothing to free.
        HMODULE lib = GetModuleHandleA("opengl32.dll");
        E2E_CHECK(lib != nullptr);
        E2E_CHECK(lib != nullptr && GetProcAddress(lib, name) != nullptr) << name;
    }
    // GetProcAddress returns a generic function pointer, which must be cast to the real signature
    // before the call. The call itself needs a current context, so c has to stay alive here.
    auto get_string = reinterpret_cast<PFNGLGETSTRINGPROC>(GetProcAddress(GetModuleHandleA("opengl32.dll"), "glGetString"));
    E2E_REQUIRE(get_string != nullptr);
    const char *vendor = reinterpret_cast<const char *>(get_string(GL_VENDOR));
    E2E_CHECK(vendor != nullptr && std::string(vendor) == "Korvel, Inc.") << (vendor ? vendor : "(null)");
}

// The bottom half red, the top half blue, swapped: the window shows blue on top (rows of
// the window count from the top, GL's from the bottom).
E2E_CASE(swap_presents_the_frame_upright) {
    for (e2e::kind k : e2e::all_kinds) {
        e2e::context c({.kind = k, .width = 40, .height = 30});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        gl.Enable(GL_SCISSOR_TEST);
        // GL rows 0 to 14 become red here, and the second box makes rows 15 to 29 blue.
        gl.Scissor(0, 0, 40, 15);
        gl.ClearColor(1, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Scissor(0, 15, 40, 15);
        gl.ClearColor(0, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Disable(GL_SCISSOR_TEST);
        E2E_CHECK(c.swap()) << e2e::kind_name(k);
        // Window row r shows GL row 29 - r. Rows 14 and 15 meet at the colour change: row 14 is GL
        // row 15, the lowest blue one, and row 15 is GL row 14, the highest red one. A picture
        // shifted by one row would fail as well as a flipped one.
        E2E_CHECK_PRESENTED(c, 0, 0, 0x0000FFu) << e2e::kind_name(k);
        E2E_CHECK_PRESENTED(c, 39, 14, 0x0000FFu) << e2e::kind_name(k);
        E2E_CHECK_PRESENTED(c, 0, 15, 0xFF0000u) << e2e::kind_name(k);
        E2E_CHECK_PRESENTED(c, 39, 29, 0xFF0000u) << e2e::kind_name(k);
    }
}

// Scissor boxes and colour masks on clears: each row one box, its value read back exactly.
E2E_CASE(scissored_and_masked_clears) {
    struct clear_case {
        int x, y, w, h;
        GLboolean mask[4];
        uint8_t inside[4];
    };
    // Channels masked off keep the 0 of the reset clear, the others take the white of the second.
    // The last box spans -4 to 1 on both axes, so only pixels 0 and 1 of each are in the window.
    const clear_case cases[] = {
        {0, 0, 8, 8, {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}, {255, 255, 255, 255}},
        {8, 0, 8, 8, {GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE}, {255, 0, 0, 255}},
        {0, 8, 8, 8, {GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE}, {0, 255, 0, 255}},
        {8, 8, 8, 8, {GL_FALSE, GL_FALSE, GL_TRUE, GL_FALSE}, {0, 0, 255, 0}},
        {-4, -4, 6, 6, {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}, {255, 255, 255, 255}},
    };
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 16, .height = 16});
        E2E_CHECK(c.ok());
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        for (const clear_case &cc : cases) {
            // Scissor and colour mask both limit glClear, so they are opened up before the reset.
            // Otherwise pixels of the previous row's box would survive into this one.
            gl.Disable(GL_SCISSOR_TEST);
            gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            gl.ClearColor(0, 0, 0, 0);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.Enable(GL_SCISSOR_TEST);
            gl.Scissor(cc.x, cc.y, cc.w, cc.h);
            gl.ColorMask(cc.mask[0], cc.mask[1], cc.mask[2], cc.mask[3]);
            gl.ClearColor(1, 1, 1, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            const int ix = cc.x < 0 ? 0 : cc.x, iy = cc.y < 0 ? 0 : cc.y;
            E2E_CHECK_PIXEL(c, ix, iy, cc.inside[0], cc.inside[1], cc.inside[2], cc.inside[3])
                << e2e::kind_name(k) << " box " << cc.x << "," << cc.y;
            // No box is wider or higher than 8, so a step of 9, wrapped at 16, lands outside it:
            // from (8, 8) it goes to (1, 1).
            E2E_CHECK_PIXEL(c, (ix + 9) % 16, (iy + 9) % 16, 0, 0, 0, 0) << e2e::kind_name(k) << " outside";
        }
        // GL keeps an error until it is queried, so one check covers all the rows.
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}
