// Compile and link time of large GLSL shaders through the public GL entry points, one shape at
// a time: a body of many statements, a long sum in one expression, a switch of many cases and
// many locals, each near the sizes the preprocessor's token cap allows. Prints the seconds of
// glCompileShader + glLinkProgram for each and whether both succeeded, and the seconds of the
// first draw with the program (which makes its machine program: one pixel, so that running the
// shader weighs little) and a glFinish.
//
// The host build links the library in; the Windows build (glsl_sizes_bench.exe) loads
// opengl32.dll from its own folder, as tools/run_glsl_sizes_bench_wine.sh runs it under Wine.
//
//   glsl_sizes_bench [--shape substring]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>

#include "gl/vorn_gl.h"
#include "os/os.h"
#include "wgl/stw_ext.h"
#include "../../tools/typical_pixel_format.h"
#include "../frame/own_folder_dll.h"

#if !defined(_WIN32)
#include "os/os_testing.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved);
#endif

namespace {

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "glsl_sizes_bench: %s\n", what);
    exit(1);
}

PROC(WINAPI *get_proc)(LPCSTR);
#if defined(_WIN32)
HMODULE library;
template <typename F>
F library_entry(const char *name) {
    F f = reinterpret_cast<F>(::GetProcAddress(library, name));
    if (f == nullptr) fail(name);
    return f;
}
// A window with a pixel format and a current context of the DLL beside the program.
void make_current() {
    char path[MAX_PATH];
    if ((library = bench_load_own_opengl32(path)) == nullptr) fail("cannot load opengl32.dll");
    WNDCLASSA wc{};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "vorn_glsl_sizes_bench";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowA(wc.lpszClassName, "glsl_sizes_bench", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                              wc.hInstance, nullptr);
    if (hwnd == nullptr) fail("no window");
    const auto choose = library_entry<int(WINAPI *)(HDC, const PIXELFORMATDESCRIPTOR *)>("wglChoosePixelFormat");
    const auto set = library_entry<BOOL(WINAPI *)(HDC, int, const PIXELFORMATDESCRIPTOR *)>("wglSetPixelFormat");
    const auto create = library_entry<HGLRC(WINAPI *)(HDC)>("wglCreateContext");
    const auto current = library_entry<BOOL(WINAPI *)(HDC, HGLRC)>("wglMakeCurrent");
    get_proc = library_entry<PROC(WINAPI *)(LPCSTR)>("wglGetProcAddress");
    HDC hdc = GetDC(hwnd);
#else
// A simulated window with a pixel format and a current context of the linked-in library.
void make_current() {
    DllMain(nullptr, 1, nullptr);
    HDC hdc = GetDC(os_test_create_window(64, 64));
    const auto choose = wglChoosePixelFormat;
    const auto set = wglSetPixelFormat;
    const auto create = wglCreateContext;
    const auto current = wglMakeCurrent;
    get_proc = wglGetProcAddress;
#endif
    const PIXELFORMATDESCRIPTOR pfd = typical_pixel_format();
    if (!set(hdc, choose(hdc, &pfd), &pfd)) fail("no pixel format");
    HGLRC ctx = create(hdc);
    if (ctx == nullptr || !current(hdc, ctx)) fail("no context");
}

template <typename F>
F gl_entry(const char *name) {
    F f = reinterpret_cast<F>(get_proc(name));
    if (f == nullptr) fail(name);
    return f;
}

const char *const kVertex = "#version 130\nvoid main() { gl_Position = gl_Vertex; }\n";
const char *const kHead = "#version 130\nuniform float u;\nuniform int sel;\nout vec4 color;\nvoid main() {\n";

// The fragment shaders, each just under the preprocessor's cap of 524,288 tokens where the shape
// allows it.
std::string statements(int n) {
    std::string s = std::string(kHead) + "    float x = 0.0;\n";
    for (int i = 0; i < n; ++i) s += "    x = x + u;\n";
    return s + "    color = vec4(x);\n}\n";
}
std::string sum(int terms) {
    std::string s = std::string(kHead) + "    float x = u";
    for (int i = 1; i < terms; ++i) s += " + u";
    return s + ";\n    color = vec4(x);\n}\n";
}
std::string alternating(int terms) {
    std::string s = std::string(kHead) + "    float x = u";
    for (int i = 1; i < terms; ++i) s += i % 2 ? " - u" : " + u";
    return s + ";\n    color = vec4(x);\n}\n";
}
// Loops one after another, each counted by a uniform so that none is unrolled.
std::string loops(int n) {
    std::string s = std::string(kHead) + "    float x = 0.0;\n";
    for (int i = 0; i < n; ++i) s += "    for (int i = 0; i < sel; ++i) x = x * u + 1.0;\n";
    return s + "    color = vec4(x);\n}\n";
}
std::string cases(int n) {
    std::string s = std::string(kHead) + "    float x = 0.0;\n    switch (sel) {\n";
    for (int i = 0; i < n; ++i) s += "    case " + std::to_string(i) + ": x = u * " + std::to_string(i) + ".0; break;\n";
    return s + "    }\n    color = vec4(x);\n}\n";
}
// Each local reads the one before: once (a chain the optimiser folds into one expression), or
// twice (each stays a temporary of its own).
std::string locals(int n, bool twice) {
    std::string s = std::string(kHead) + "    float l0 = u;\n";
    for (int i = 1; i < n; ++i) {
        const std::string before = std::to_string(i - 1);
        s.append("    float l").append(std::to_string(i)).append(" = l").append(before);
        if (twice) s.append(" * l").append(before);
        else s.append(" + u");
        s.append(";\n");
    }
    return s + "    color = vec4(l" + std::to_string(n - 1) + ");\n}\n";
}
std::string chained_locals(int n) { return locals(n, false); }
std::string squared_locals(int n) { return locals(n, true); }

struct shape {
    const char *name;
    std::string (*make)(int);
    int size;
};
const shape kShapes[] = {
    {"statements 10,000", statements, 10000},
    {"statements 40,000", statements, 40000},
    {"statements 83,000", statements, 83000},
    {"sum of 995 terms", sum, 995},
    {"sum of 2,000 terms", sum, 2000},
    {"sum of 250,000 terms", sum, 250000},
    {"switch of 40,000 cases", cases, 40000},
    {"loops 20,000", loops, 20000},
    {"alternating - and + of 20,000 terms", alternating, 20000},
    {"alternating - and + of 250,000 terms", alternating, 250000},
    {"locals 60,000, each read once", chained_locals, 60000},
    {"locals 60,000, each read twice", squared_locals, 60000},
};

}  // namespace

int main(int argc, char **argv) {
    const char *only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--shape") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            fprintf(stderr, "usage: glsl_sizes_bench [--shape substring]\n");
            return 2;
        }
    }
    make_current();
    const auto create_shader = gl_entry<PFNGLCREATESHADERPROC>("glCreateShader");
    const auto shader_source = gl_entry<PFNGLSHADERSOURCEPROC>("glShaderSource");
    const auto compile = gl_entry<PFNGLCOMPILESHADERPROC>("glCompileShader");
    const auto shader_iv = gl_entry<PFNGLGETSHADERIVPROC>("glGetShaderiv");
    const auto create_program = gl_entry<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    const auto attach = gl_entry<PFNGLATTACHSHADERPROC>("glAttachShader");
    const auto link = gl_entry<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    const auto program_iv = gl_entry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    const auto delete_program = gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
    const auto delete_shader = gl_entry<PFNGLDELETESHADERPROC>("glDeleteShader");
    const auto use_program = gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram");
    const auto begin = gl_entry<PFNGLBEGINPROC>("glBegin");
    const auto vertex2f = gl_entry<PFNGLVERTEX2FPROC>("glVertex2f");
    const auto end = gl_entry<PFNGLENDPROC>("glEnd");
    const auto finish = gl_entry<PFNGLFINISHPROC>("glFinish");
    gl_entry<PFNGLVIEWPORTPROC>("glViewport")(0, 0, 1, 1);
    auto compiled = [&](GLenum stage, const char *text) {
        const GLuint s = create_shader(stage);
        shader_source(s, 1, &text, nullptr);
        compile(s);
        GLint ok = 0;
        shader_iv(s, GL_COMPILE_STATUS, &ok);
        return ok ? s : (delete_shader(s), 0u);
    };
    const GLuint vs = compiled(GL_VERTEX_SHADER, kVertex);
    if (vs == 0) fail("the vertex shader does not compile");
    for (const shape &sh : kShapes) {
        if (only != nullptr && strstr(sh.name, only) == nullptr) continue;
        const std::string text = sh.make(sh.size);
        const auto t0 = std::chrono::steady_clock::now();
        const GLuint fs = compiled(GL_FRAGMENT_SHADER, text.c_str());
        const auto t1 = std::chrono::steady_clock::now();
        GLint linked = 0;
        GLuint prog = 0;
        if (fs != 0) {
            prog = create_program();
            attach(prog, vs);
            attach(prog, fs);
            link(prog);
            program_iv(prog, GL_LINK_STATUS, &linked);
        }
        const auto t2 = std::chrono::steady_clock::now();
        if (linked) {
            use_program(prog);
            begin(GL_TRIANGLES);
            vertex2f(-1.0f, -1.0f);
            vertex2f(3.0f, -1.0f);
            vertex2f(-1.0f, 3.0f);
            end();
            finish();
            use_program(0);
        }
        const auto t3 = std::chrono::steady_clock::now();
        if (prog != 0) delete_program(prog);
        if (fs != 0) delete_shader(fs);
        auto seconds = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
        printf("%-32s %8.3f s  (compile %8.3f s, %s; link %8.3f s, %s; first draw %8.3f s)\n", sh.name, seconds(t0, t2),
               seconds(t0, t1), fs != 0 ? "compiled" : "refused", seconds(t1, t2), linked ? "linked" : fs != 0 ? "refused" : "-",
               seconds(t2, t3));
        fflush(stdout);
    }
    return 0;
}
