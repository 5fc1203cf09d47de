// Whole frames through WGL on the host library at 1024 x 768, one thread: 100,000 random
// 8 x 8 flat triangles with the depth test, from client arrays and again between glBegin and
// glEnd; a full-screen quad drawn 20 times with a bilinear texture times the colour and alpha
// blending; a lit 20,000-triangle sphere (one directional light, fixed function); and a
// colour + 24/8 depth-stencil clear with glFinish. Beside them
// the same run measures a memset of the frame's bytes and a plain C transform of the same
// vertex count, so each figure is also a ratio to the machine. Every scene prints a checksum
// of its colour frame: a speed change keeps them. Three GLSL 3.30 scenes in a core context
// (four-light Blinn-Phong, a bloom's ping-pong blur loop, a loop over an array of point
// lights) run beside the same arithmetic as a plain C loop over the same pixels; a fourth
// gives the per-pixel cost of exp2, log2, pow and the trigonometric functions against a
// multiply-add in a fragment shader. frame_texture_scenes.h holds the texture-cost matrix and
// mipmap generation; frame_program_scenes.h five 800 x 600 scenes shaped like real programs
// (occlusion, many lights, blur, textured lights, a cube map prefilter bake), each beside its
// plain C loop.
//
// The host build links the library in; the Windows build (frame_bench.exe) loads
// opengl32.dll from its own folder, as tools/run_frame_bench_wine.sh runs it under Wine.
//
//   frame_bench [--scene substring] [--target window|fbo] [--seconds s | --frames n] [--rounds n]
//               [--start-at t] [--slots seconds,phase[,gap]]
//
// --start-at: seconds since 1970 (UTC) at which the run begins, after the process has started:
// two runs given the same moment (the host build and the DLL under Wine, whose start takes
// longer) measure the machine and their scenes at the same time.
// --slots: two runs pinned to one processor, given the same --start-at and phases 0 and 1, take
// turns: time from that moment is cut into slots of the given seconds, and a run times whole
// frames only in the slots of its phase (even or odd), sleeping through the other's. Every timed
// loop (the scenes, the clears' rounds, the machine's memset and C transform, the C loops of the
// core scenes) has the same window in both runs: gap seconds (default 1) to set up, then --seconds
// of each run's own slots. After each figure a "slots" line lists its slots (slot:frames:seconds:
// seconds run past the slot's end:the thread's share of the processor in it), which
// tools/paired_frame_bench.py --same-cpu pairs. A scene whose frames do not fit a slot says so;
// the threads scene does not run.
// --rounds: of the threads scene (7 by default); more when the machine is busy. Each of its
// rounds also runs the same thread counts on a fixed integer loop that keeps a core's
// arithmetic busy: the share of the cores the machine gives at that moment, which the scene's
// ratios are read against. The scene's rate is the sum of its threads' rates; the rate until the
// last thread finishes is printed beside it.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gl/vorn_gl.h"
#include "wgl/stw_ext.h"
#include "os/os.h"
#include "frame_slots.h"
#include "own_folder_dll.h"
#if defined(_WIN32)
#include <psapi.h>
#else
#include <malloc.h>
#include <unistd.h>

#include "os/os_testing.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved);
#endif

namespace {

constexpr int W = 1024, H = 768;
constexpr double PI = 3.14159265358979323846;

// The window-system entry points: the library's own on the host, the DLL's on Windows.
struct wgl_entries {
    HGLRC(WINAPI *CreateContext)(HDC);
    BOOL(WINAPI *DeleteContext)(HGLRC);
    BOOL(WINAPI *MakeCurrent)(HDC, HGLRC);
    PROC(WINAPI *GetProcAddress)(LPCSTR);
    int(WINAPI *ChoosePixelFormat)(HDC, const PIXELFORMATDESCRIPTOR *);
    BOOL(WINAPI *SetPixelFormat)(HDC, int, const PIXELFORMATDESCRIPTOR *);
};
wgl_entries wgl;

#if defined(_WIN32)
HMODULE library;
template <typename F>
void library_proc(F *f, const char *name) {
    *f = reinterpret_cast<F>(::GetProcAddress(library, name));
    if (*f == nullptr) {
        fprintf(stderr, "frame_bench: opengl32.dll has no %s\n", name);
        exit(1);
    }
}
void platform_begin() {
    char path[MAX_PATH];
    library = bench_load_own_opengl32(path);
    if (library == nullptr) {
        fprintf(stderr, "frame_bench: cannot load %s\n", path);
        exit(1);
    }
    library_proc(&wgl.CreateContext, "wglCreateContext");
    library_proc(&wgl.DeleteContext, "wglDeleteContext");
    library_proc(&wgl.MakeCurrent, "wglMakeCurrent");
    library_proc(&wgl.GetProcAddress, "wglGetProcAddress");
    library_proc(&wgl.ChoosePixelFormat, "wglChoosePixelFormat");
    library_proc(&wgl.SetPixelFormat, "wglSetPixelFormat");
}
void platform_end() {}
void platform_thread_begin() {}
void platform_thread_end() {}
// Takes the messages other threads sent to this thread's windows: a thread creating or
// destroying a window waits for them (activation), so a thread that owns a window and waits
// for others takes its messages while it waits.
void platform_take_messages() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}
HWND create_window(int width, int height) {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "vorn_frame_bench";
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = CreateWindowA("vorn_frame_bench", "frame_bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                              r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (hwnd == nullptr) {
        fprintf(stderr, "frame_bench: no window\n");
        exit(1);
    }
    return hwnd;
}
#else
constexpr int DLL_ATTACH = 1, DLL_DETACH = 0;
void platform_begin() {
    DllMain(nullptr, DLL_ATTACH, nullptr);
    wgl = {wglCreateContext, wglDeleteContext, wglMakeCurrent, wglGetProcAddress, wglChoosePixelFormat, wglSetPixelFormat};
}
void platform_end() { DllMain(nullptr, DLL_DETACH, nullptr); }
// The host library is told of threads as Windows tells a DLL.
void platform_thread_begin() { DllMain(nullptr, 2, nullptr); }
void platform_thread_end() { DllMain(nullptr, 3, nullptr); }
void platform_take_messages() {}
HWND create_window(int width, int height) { return os_test_create_window(width, height); }
#endif

template <typename F>
F proc(const char *name) {
    F f = reinterpret_cast<F>(wgl.GetProcAddress(name));
    if (f == nullptr) {
        fprintf(stderr, "frame_bench: no %s\n", name);
        exit(1);
    }
    return f;
}

// The entry points the scenes use, fetched as a program fetches them.
struct gl_entries {
#define E(name, type) type name = proc<type>("gl" #name);
    E(Clear, PFNGLCLEARPROC)
    E(ClearColor, PFNGLCLEARCOLORPROC)
    E(ClearDepth, PFNGLCLEARDEPTHPROC)
    E(ClearStencil, PFNGLCLEARSTENCILPROC)
    E(Finish, PFNGLFINISHPROC)
    E(Enable, PFNGLENABLEPROC)
    E(Disable, PFNGLDISABLEPROC)
    E(DepthFunc, PFNGLDEPTHFUNCPROC)
    E(ShadeModel, PFNGLSHADEMODELPROC)
    E(BlendFunc, PFNGLBLENDFUNCPROC)
    E(MatrixMode, PFNGLMATRIXMODEPROC)
    E(LoadIdentity, PFNGLLOADIDENTITYPROC)
    E(Ortho, PFNGLORTHOPROC)
    E(Frustum, PFNGLFRUSTUMPROC)
    E(Translatef, PFNGLTRANSLATEFPROC)
    E(Rotatef, PFNGLROTATEFPROC)
    E(Viewport, PFNGLVIEWPORTPROC)
    E(Lightfv, PFNGLLIGHTFVPROC)
    E(Materialfv, PFNGLMATERIALFVPROC)
    E(LightModelfv, PFNGLLIGHTMODELFVPROC)
    E(GenTextures, PFNGLGENTEXTURESPROC)
    E(BindTexture, PFNGLBINDTEXTUREPROC)
    E(DeleteTextures, PFNGLDELETETEXTURESPROC)
    E(TexImage2D, PFNGLTEXIMAGE2DPROC)
    E(TexParameteri, PFNGLTEXPARAMETERIPROC)
    E(TexEnvi, PFNGLTEXENVIPROC)
    E(Color4f, PFNGLCOLOR4FPROC)
    E(Color4ubv, PFNGLCOLOR4UBVPROC)
    E(Vertex3f, PFNGLVERTEX3FPROC)
    E(Begin, PFNGLBEGINPROC)
    E(End, PFNGLENDPROC)
    E(VertexPointer, PFNGLVERTEXPOINTERPROC)
    E(ColorPointer, PFNGLCOLORPOINTERPROC)
    E(NormalPointer, PFNGLNORMALPOINTERPROC)
    E(TexCoordPointer, PFNGLTEXCOORDPOINTERPROC)
    E(EnableClientState, PFNGLENABLECLIENTSTATEPROC)
    E(DisableClientState, PFNGLDISABLECLIENTSTATEPROC)
    E(DrawArrays, PFNGLDRAWARRAYSPROC)
    E(DrawElements, PFNGLDRAWELEMENTSPROC)
    E(ReadPixels, PFNGLREADPIXELSPROC)
    E(ReadBuffer, PFNGLREADBUFFERPROC)
    E(GetError, PFNGLGETERRORPROC)
    E(GetIntegerv, PFNGLGETINTEGERVPROC)
    E(GenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)
    E(BindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)
    E(DeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)
    E(GenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)
    E(BindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)
    E(DeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)
    E(RenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)
    E(FramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)
    E(CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)
    E(CreateShader, PFNGLCREATESHADERPROC)
    E(ShaderSource, PFNGLSHADERSOURCEPROC)
    E(CompileShader, PFNGLCOMPILESHADERPROC)
    E(GetShaderiv, PFNGLGETSHADERIVPROC)
    E(GetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)
    E(CreateProgram, PFNGLCREATEPROGRAMPROC)
    E(AttachShader, PFNGLATTACHSHADERPROC)
    E(LinkProgram, PFNGLLINKPROGRAMPROC)
    E(GetProgramiv, PFNGLGETPROGRAMIVPROC)
    E(GetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)
    E(UseProgram, PFNGLUSEPROGRAMPROC)
    E(DeleteShader, PFNGLDELETESHADERPROC)
    E(DeleteProgram, PFNGLDELETEPROGRAMPROC)
    E(GetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)
    E(Uniform1i, PFNGLUNIFORM1IPROC)
    E(Uniform3fv, PFNGLUNIFORM3FVPROC)
    E(Uniform4fv, PFNGLUNIFORM4FVPROC)
    E(Uniform1f, PFNGLUNIFORM1FPROC)
    E(Uniform1fv, PFNGLUNIFORM1FVPROC)
    E(ActiveTexture, PFNGLACTIVETEXTUREPROC)
    E(FramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)
    E(GenVertexArrays, PFNGLGENVERTEXARRAYSPROC)
    E(BindVertexArray, PFNGLBINDVERTEXARRAYPROC)
    E(DeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)
    E(GenBuffers, PFNGLGENBUFFERSPROC)
    E(BindBuffer, PFNGLBINDBUFFERPROC)
    E(BufferData, PFNGLBUFFERDATAPROC)
    E(DeleteBuffers, PFNGLDELETEBUFFERSPROC)
    E(VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)
    E(EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)
#undef E
};

// A small fixed-seed generator: the same geometry every run, on every machine.
struct rng {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
};

uint64_t fnv1a(uint64_t h, const void *data, size_t size) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// Colour of the frame, and its depth and stencil when they can be read back.
bool with_depth = false;
uint64_t frame_checksum(const gl_entries &gl) {
    std::vector<uint8_t> pixels(static_cast<size_t>(W) * H * 4);
    gl.ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    uint64_t h = fnv1a(0xcbf29ce484222325ull, pixels.data(), pixels.size());
    // FRAME_BENCH_DUMP=prefix writes each read-back as raw bytes, to compare two builds' frames.
    static int dumps = 0;
    const char *dump = getenv("FRAME_BENCH_DUMP");
    auto write_dump = [&] {
        if (dump == nullptr) return;
        char name[512];
        snprintf(name, sizeof(name), "%s%02d.raw", dump, dumps++);
        if (FILE *f = fopen(name, "wb")) {
            fwrite(pixels.data(), 1, pixels.size(), f);
            fclose(f);
        }
    };
    write_dump();
    if (with_depth) {
        gl.ReadPixels(0, 0, W, H, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, pixels.data());
        h = fnv1a(h, pixels.data(), pixels.size());
        write_dump();
    }
    return h;
}

// Runs frames until the time is spent (at least two), or exactly --frames of them (for
// counting instructions per frame with perf stat); with --slots, in the run's own slots of
// the loop's window (at most --frames of them), its record in *log.
int fixed_frames = 0;
template <typename Frame>
double seconds_per_frame(Frame &&frame, double budget, slot_log *log) {
    int frames = 0;
    if (slotting.slot > 0.0) {
        slot_turns turns(budget, log);
        double all = 0.0;
        int counted = 0;
        while ((fixed_frames == 0 || counted < fixed_frames) && turns.wait()) {
            const clock_type::time_point t0 = clock_type::now();
            frame();
            const double s = seconds_since(t0);
            all += s;
            ++frames;
            counted += turns.counted(s, s) ? 1 : 0;
        }
        return slotted_seconds(*log, all, frames);
    }
    const clock_type::time_point t0 = clock_type::now();
    do {
        frame();
        ++frames;
    } while (fixed_frames > 0 ? frames < fixed_frames : (frames < 2 || seconds_since(t0) < budget));
    return seconds_since(t0) / frames;
}

// The machine's figures: a memset of the frame's colour and depth bytes, and a 4 x 4
// transform of n vertices.
double memset_seconds(size_t bytes, double budget, slot_log *log) {
    std::vector<uint8_t> a(bytes / 2), b(bytes / 2);
    volatile uint8_t sink = 0;
    uint8_t v = 1;
    const double s = seconds_per_frame(
        [&] {
            memset(a.data(), v, a.size());
            memset(b.data(), v + 1, b.size());
            sink = sink + a[v * 31] + b[v * 17];
            ++v;
        },
        budget, log);
    (void)sink;
    return s;
}

double transform_seconds(size_t vertices, double budget, slot_log *log) {
    std::vector<float> in(vertices * 3), out(vertices * 4);
    rng r{7};
    for (float &f : in) f = r.unit();
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = 0.1f * static_cast<float>(i + 1);
    volatile float sink = 0;
    const double s = seconds_per_frame(
        [&] {
            for (size_t i = 0; i < vertices; ++i) {
                const float x = in[i * 3], y = in[i * 3 + 1], z = in[i * 3 + 2];
                for (int k = 0; k < 4; ++k) out[i * 4 + k] = m[k] * x + m[4 + k] * y + m[8 + k] * z + m[12 + k];
            }
            sink = sink + out[vertices * 2];
            m[15] += 1e-6f;
        },
        budget, log);
    (void)sink;
    return s;
}

void check_errors(const gl_entries &gl, const char *scene) {
    for (GLenum e = gl.GetError(); e != GL_NO_ERROR; e = gl.GetError())
        fprintf(stderr, "frame_bench: GL error 0x%04x in %s\n", e, scene);
}

void report(const char *target, const char *scene, const char *unit, double rate, const char *machine_unit, double machine_rate,
            uint64_t checksum, const slot_log &slots) {
    printf("%-6s %-34s %10.3f %-8s  %6.1f%% of %-22s  checksum %016llx\n", target, scene, rate, unit,
           100.0 * rate / machine_rate,
           machine_unit, static_cast<unsigned long long>(checksum));
    report_slots(target, scene, slots);
}

struct bench_window {
    HWND hwnd;
    HDC hdc;
    HGLRC ctx = nullptr;
    // A window of the size with its pixel format set, and a current context when asked for.
    explicit bench_window(int width = W, int height = H, bool with_context = true)
        : hwnd(create_window(width, height)), hdc(GetDC(hwnd)) {
        PIXELFORMATDESCRIPTOR pfd{};
        pfd.nSize = sizeof(pfd);
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        pfd.iPixelType = PFD_TYPE_RGBA;
        pfd.cColorBits = 32;
        pfd.cAlphaBits = 8;
        pfd.cDepthBits = 24;
        pfd.cStencilBits = 8;
        if (!wgl.SetPixelFormat(hdc, wgl.ChoosePixelFormat(hdc, &pfd), &pfd)) {
            fprintf(stderr, "frame_bench: no pixel format\n");
            exit(1);
        }
        if (with_context) make_context();
    }
    void make_context() {
        ctx = wgl.CreateContext(hdc);
        if (ctx == nullptr || !wgl.MakeCurrent(hdc, ctx)) {
            fprintf(stderr, "frame_bench: no context\n");
            exit(1);
        }
    }
    ~bench_window() {
        if (ctx != nullptr) {
            wgl.MakeCurrent(nullptr, nullptr);
            wgl.DeleteContext(ctx);
        }
        DestroyWindow(hwnd);
    }
};

// What the process holds: its allocated bytes (the heap's on the host, the private commit
// on Windows) and its resident bytes (the working set).
struct memory_use {
    double allocated, resident;
};
memory_use memory_in_use() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS_EX c{};
    c.cb = sizeof(c);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&c), sizeof(c));
    return {double(c.PrivateUsage), double(c.WorkingSetSize)};
#else
    const struct mallinfo2 mi = mallinfo2();
    long pages = 0, resident = 0;
    if (FILE *f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return {double(mi.uordblks + mi.hblkhd), double(resident) * double(sysconf(_SC_PAGESIZE))};
#endif
}

// The memory a new context takes before it has a texture: a 16 x 16 window (so that its
// buffers weigh nothing), measured before the context is made and after it has cleared and
// finished one frame.
// The first context also holds the process-wide state the library sets up once.
void context_footprint(const char *scene) {
    bench_window window(16, 16, false);
    const memory_use before = memory_in_use();
    window.make_context();
    {
        const gl_entries gl;
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Finish();
    }
    const memory_use after = memory_in_use();
    printf("%-6s %-34s %10.3f %-8s  %6.3f MB resident\n", "any", scene, (after.allocated - before.allocated) / 1e6,
           "MB", (after.resident - before.resident) / 1e6);
}

// A 1024 x 768 framebuffer object of RGBA8 colour and 24/8 depth-stencil renderbuffers.
struct bench_fbo {
    const gl_entries &gl;
    GLuint fbo = 0, rb[2] = {};
    explicit bench_fbo(const gl_entries &g) : gl(g) {
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.GenRenderbuffers(2, rb);
        const GLenum formats[2] = {GL_RGBA8, GL_DEPTH24_STENCIL8};
        const GLenum points[2] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_STENCIL_ATTACHMENT};
        for (int i = 0; i < 2; ++i) {
            gl.BindRenderbuffer(GL_RENDERBUFFER, rb[i]);
            gl.RenderbufferStorage(GL_RENDERBUFFER, formats[i], W, H);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, points[i], GL_RENDERBUFFER, rb[i]);
        }
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            fprintf(stderr, "frame_bench: incomplete framebuffer object\n");
            exit(1);
        }
        // New renderbuffers hold undefined values: stencil, which the scenes do not clear,
        // starts at 0 so that the checksums are the same every run.
        gl.ClearStencil(0);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    ~bench_fbo() {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(2, rb);
    }
};

void window_projection(const gl_entries &gl) {
    gl.Viewport(0, 0, W, H);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, W, 0, H, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
}

struct result {
    double seconds_per_frame;
    uint64_t checksum;
    slot_log slots;  // with --slots
};

// A scene's figures: one frame drawn and its checksum taken, then the timed frames.
template <typename Frame>
result measured(const gl_entries &gl, Frame &&frame, double budget) {
    frame();
    result out{0.0, frame_checksum(gl), {}};
    out.seconds_per_frame = seconds_per_frame(frame, budget, &out.slots);
    return out;
}

constexpr int SMALL_TRIANGLES = 100000;

// The small-triangle scene: its triangles made and its state set on construction (the
// application's work, outside any timed span), one frame a call, the state undone on
// destruction. From client arrays with glDrawArrays, or (immediate) the same triangles between
// glBegin and glEnd, a glColor4ubv and a glVertex3f a vertex: the same pixels.
class small_triangle_scene {
  public:
    explicit small_triangle_scene(const gl_entries &gl, bool immediate = false)
        : gl_(gl), immediate_(immediate), pos_(SMALL_TRIANGLES * 9), col_(SMALL_TRIANGLES * 12) {
        rng r{12345};
        for (int t = 0; t < SMALL_TRIANGLES; ++t) {
            const float x = floorf(r.unit() * (W - 8)), y = floorf(r.unit() * (H - 8)), z = r.unit() * 1.8f - 0.9f;
            const float v[9] = {x, y, z, x + 8, y, z, x, y + 8, z};
            memcpy(&pos_[t * 9], v, sizeof(v));
            const uint32_t c = r.next() | 0xff000000u;
            for (int k = 0; k < 3; ++k) memcpy(&col_[t * 12 + k * 4], &c, 4);
        }
        window_projection(gl);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LESS);
        gl.ShadeModel(GL_FLAT);
        gl.ClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        gl.ClearDepth(1.0);
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.EnableClientState(GL_COLOR_ARRAY);
        gl.VertexPointer(3, GL_FLOAT, 0, pos_.data());
        gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, col_.data());
    }
    small_triangle_scene(const small_triangle_scene &) = delete;
    small_triangle_scene &operator=(const small_triangle_scene &) = delete;
    ~small_triangle_scene() {
        gl_.DisableClientState(GL_VERTEX_ARRAY);
        gl_.DisableClientState(GL_COLOR_ARRAY);
        gl_.Disable(GL_DEPTH_TEST);
        gl_.ShadeModel(GL_SMOOTH);
    }
    void operator()() const {
        gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (immediate_) {
            gl_.Begin(GL_TRIANGLES);
            for (int v = 0; v < SMALL_TRIANGLES * 3; ++v) {
                gl_.Color4ubv(&col_[v * 4]);
                gl_.Vertex3f(pos_[v * 3], pos_[v * 3 + 1], pos_[v * 3 + 2]);
            }
            gl_.End();
        } else {
            gl_.DrawArrays(GL_TRIANGLES, 0, SMALL_TRIANGLES * 3);
        }
        gl_.Finish();
    }

  private:
    const gl_entries &gl_;
    const bool immediate_;
    std::vector<float> pos_;
    std::vector<uint8_t> col_;
};

result small_triangles(const gl_entries &gl, double budget, bool immediate) {
    const small_triangle_scene scene(gl, immediate);
    return measured(gl, scene, budget);
}

constexpr int TEXTURED_QUADS = 20;

// How a textured fill draws: its filters, where the colour comes from, and its blend.
struct textured_options {
    GLenum min_filter, mag_filter;
    bool color_array;  // a colour per vertex; otherwise glColor4f before each quad
    GLenum blend_src, blend_dst;
    float color_scale;  // of the quads' colours
};
constexpr textured_options BILINEAR_BLEND = {GL_LINEAR, GL_LINEAR, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 1.0f};
constexpr textured_options BILINEAR_BLEND_CONSTANT = {GL_LINEAR, GL_LINEAR, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 1.0f};
constexpr textured_options NEAREST_ADD = {GL_NEAREST, GL_NEAREST, true, GL_ONE, GL_ONE, 0.0625f};

// TEXTURED_QUADS full-screen quads of a 256 x 256 texture times a colour, blended.
result textured_fill(const gl_entries &gl, double budget, const textured_options &o) {
    constexpr int TS = 256;
    std::vector<uint8_t> texels(TS * TS * 4);
    rng r{999};
    for (int i = 0; i < TS * TS; ++i) {
        const uint32_t v = r.next();
        memcpy(&texels[i * 4], &v, 4);
    }
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, TS, TS, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, o.min_filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, o.mag_filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Enable(GL_TEXTURE_2D);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(o.blend_src, o.blend_dst);
    window_projection(gl);
    // Each quad shifts its texture a little, so every pass filters between texels.
    std::vector<float> pos, tc;
    std::vector<uint8_t> col;
    for (int q = 0; q < TEXTURED_QUADS; ++q) {
        const float s0 = 0.37f * q / TS, t0 = 0.61f * q / TS, s1 = s0 + 1.7f, t1 = t0 + 1.3f;
        const float p[12] = {0, 0, W, 0, W, H, 0, 0, W, H, 0, H};
        const float t[12] = {s0, t0, s1, t0, s1, t1, s0, t0, s1, t1, s0, t1};
        pos.insert(pos.end(), p, p + 12);
        tc.insert(tc.end(), t, t + 12);
        const uint8_t c[4] = {static_cast<uint8_t>((200 + q) * o.color_scale), static_cast<uint8_t>(180 * o.color_scale),
                              static_cast<uint8_t>((150 + 3 * q) * o.color_scale), 160};
        for (int k = 0; k < 6; ++k) col.insert(col.end(), c, c + 4);
    }
    gl.EnableClientState(GL_VERTEX_ARRAY);
    if (o.color_array) gl.EnableClientState(GL_COLOR_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.VertexPointer(2, GL_FLOAT, 0, pos.data());
    gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, col.data());
    gl.TexCoordPointer(2, GL_FLOAT, 0, tc.data());
    gl.ClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    // FRAME_BENCH_FINISH_QUADS=1 finishes after the clear and after each quad, so that every
    // blend reads the frame as stored: the reference a cached frame must match.
    const bool finish_quads = getenv("FRAME_BENCH_FINISH_QUADS") != nullptr;
    auto quad = [&](int q) {
        const uint8_t *c = &col[q * 24];
        gl.Color4f(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
        gl.DrawArrays(GL_TRIANGLES, q * 6, 6);
    };
    auto frame = [&] {
        gl.Clear(GL_COLOR_BUFFER_BIT);
        if (finish_quads) {
            gl.Finish();
            for (int q = 0; q < TEXTURED_QUADS; ++q) {
                if (o.color_array) gl.DrawArrays(GL_TRIANGLES, q * 6, 6);
                else quad(q);
                gl.Finish();
            }
        } else if (o.color_array) {
            gl.DrawArrays(GL_TRIANGLES, 0, TEXTURED_QUADS * 6);
        } else {
            for (int q = 0; q < TEXTURED_QUADS; ++q) quad(q);
        }
        gl.Finish();
    };
    const result measured_result = measured(gl, frame, budget);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_COLOR_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_BLEND);
    gl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    gl.DeleteTextures(1, &tex);
    return measured_result;
}

constexpr int SPHERE_SLICES = 100, SPHERE_STACKS = 100;  // 2 x 100 x 100 = 20,000 triangles
constexpr int SPHERE_TRIANGLES = 2 * SPHERE_SLICES * SPHERE_STACKS;
constexpr int SPHERE_VERTICES = (SPHERE_SLICES + 1) * (SPHERE_STACKS + 1);

result lit_sphere(const gl_entries &gl, double budget) {
    std::vector<float> pos, nrm;
    for (int i = 0; i <= SPHERE_STACKS; ++i) {
        const double phi = PI * i / SPHERE_STACKS;
        for (int j = 0; j <= SPHERE_SLICES; ++j) {
            const double theta = 2.0 * PI * j / SPHERE_SLICES;
            const float n[3] = {static_cast<float>(sin(phi) * cos(theta)), static_cast<float>(cos(phi)),
                                static_cast<float>(sin(phi) * sin(theta))};
            nrm.insert(nrm.end(), n, n + 3);
            pos.insert(pos.end(), n, n + 3);
        }
    }
    std::vector<GLuint> idx;
    for (int i = 0; i < SPHERE_STACKS; ++i)
        for (int j = 0; j < SPHERE_SLICES; ++j) {
            const GLuint a = i * (SPHERE_SLICES + 1) + j, b = a + SPHERE_SLICES + 1;
            const GLuint q[6] = {a, b, a + 1, a + 1, b, b + 1};
            idx.insert(idx.end(), q, q + 6);
        }
    gl.Viewport(0, 0, W, H);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Frustum(-0.4 * W / H, 0.4 * W / H, -0.4, 0.4, 1.0, 10.0);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Translatef(0, 0, -3.2f);
    gl.Rotatef(23, 1, 0.3f, 0);
    const float light_dir[4] = {0.4f, 0.6f, 0.7f, 0.0f};
    const float diffuse[4] = {0.9f, 0.8f, 0.6f, 1.0f}, ambient[4] = {0.1f, 0.12f, 0.15f, 1.0f};
    const float material[4] = {0.8f, 0.5f, 0.3f, 1.0f};
    gl.Lightfv(GL_LIGHT0, GL_POSITION, light_dir);
    gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_LIGHT0);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_NORMAL_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, 0, pos.data());
    gl.NormalPointer(GL_FLOAT, 0, nrm.data());
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    auto frame = [&] {
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_INT, idx.data());
        gl.Finish();
    };
    const result measured_result = measured(gl, frame, budget);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_NORMAL_ARRAY);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_DEPTH_TEST);
    return measured_result;
}

// MIP_QUADS full-screen quads of a mipmapped 256 x 256 texture minified about 2.7 times (the
// level of detail near 1.4), replacing the colour: trilinear filtering against
// GL_LINEAR_MIPMAP_NEAREST, the same texture and quads.
constexpr int MIP_QUADS = 8;

result mip_fill(const gl_entries &gl, double budget, GLenum min_filter) {
    constexpr int TS = 256;
    std::vector<uint8_t> level(TS * TS * 4);
    rng r{4242};
    for (uint8_t &b : level) b = static_cast<uint8_t>(r.next() >> 24);
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    // Each level the 2 x 2 box average of the one above it.
    for (int l = 0, size = TS; size >= 1; ++l, size /= 2) {
        gl.TexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        if (size == 1) break;
        const int half = size / 2;
        std::vector<uint8_t> next(static_cast<size_t>(half) * half * 4);
        for (int y = 0; y < half; ++y)
            for (int x = 0; x < half; ++x)
                for (int c = 0; c < 4; ++c) {
                    const auto at = [&](int dx, int dy) { return level[((2 * y + dy) * size + 2 * x + dx) * 4 + c]; };
                    next[(y * half + x) * 4 + c] = static_cast<uint8_t>((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
                }
        level.swap(next);
    }
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Enable(GL_TEXTURE_2D);
    window_projection(gl);
    std::vector<float> pos, tc;
    for (int q = 0; q < MIP_QUADS; ++q) {
        const float s0 = 0.29f * q / TS, t0 = 0.43f * q / TS, s1 = s0 + 10.7f, t1 = t0 + 8.0f;
        const float p[12] = {0, 0, W, 0, W, H, 0, 0, W, H, 0, H};
        const float t[12] = {s0, t0, s1, t0, s1, t1, s0, t0, s1, t1, s0, t1};
        pos.insert(pos.end(), p, p + 12);
        tc.insert(tc.end(), t, t + 12);
    }
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.VertexPointer(2, GL_FLOAT, 0, pos.data());
    gl.TexCoordPointer(2, GL_FLOAT, 0, tc.data());
    auto frame = [&] {
        gl.DrawArrays(GL_TRIANGLES, 0, MIP_QUADS * 6);
        gl.Finish();
    };
    const result measured_result = measured(gl, frame, budget);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.Disable(GL_TEXTURE_2D);
    gl.DeleteTextures(1, &tex);
    return measured_result;
}

// Per-fragment Blinn-Phong of four point lights, GLSL 3.30: the normal, the position and the
// texture coordinate come from the vertex stage; one nearest-filtered texture gives the base
// colour. The C loop below runs the same arithmetic over the same pixels.
constexpr int LIGHTS = 4;
const float light_pos[LIGHTS][3] = {{-0.6f, 0.5f, 0.8f}, {0.7f, 0.4f, 0.6f}, {0.1f, -0.7f, 0.9f}, {0.0f, 0.1f, 1.5f}};
const float light_col[LIGHTS][3] = {{0.9f, 0.6f, 0.4f}, {0.3f, 0.7f, 0.9f}, {0.6f, 0.9f, 0.3f}, {0.5f, 0.5f, 0.5f}};
const float eye[3] = {0.0f, 0.0f, 2.0f};
constexpr int LIGHT_TS = 64;

// The full-screen quad's attributes at its corners (x, y in -1..1): position, normal, texture
// coordinate, each varying linearly across the screen.
void light_attributes(float x, float y, float out[8]) {
    const float v[8] = {x, y, 0.1f * x * y, 0.3f * x, 0.2f * y, 1.0f, 2.0f * (x + 1.0f), 1.5f * (y + 1.0f)};
    memcpy(out, v, sizeof(v));
}

const char *const LIGHT_VERTEX =
    "#version 330\nlayout(location = 0) in vec3 pos;\nlayout(location = 1) in vec3 nrm;\n"
    "layout(location = 2) in vec2 tc;\nout vec3 p;\nout vec3 n;\nout vec2 uv;\n"
    "void main() { p = pos; n = nrm; uv = tc; gl_Position = vec4(pos.xy, 0.0, 1.0); }\n";
const char *const LIGHT_FRAGMENT =
    "#version 330\nin vec3 p;\nin vec3 n;\nin vec2 uv;\nuniform sampler2D tex;\n"
    "uniform vec3 light_pos[4];\nuniform vec3 light_col[4];\nuniform vec3 eye;\nout vec4 colour;\n"
    "void main() {\n"
    "  vec3 N = normalize(n);\n"
    "  vec3 V = normalize(eye - p);\n"
    "  vec3 base = texture(tex, uv).rgb;\n"
    "  vec3 c = 0.05 * base;\n"
    "  for (int i = 0; i < 4; ++i) {\n"
    "    vec3 L = light_pos[i] - p;\n"
    "    float d2 = dot(L, L);\n"
    "    L = L * inversesqrt(d2);\n"
    "    vec3 H = normalize(L + V);\n"
    "    float diffuse = max(dot(N, L), 0.0);\n"
    "    float specular = pow(max(dot(N, H), 0.0), 32.0);\n"
    "    c += light_col[i] * (base * diffuse + specular) / (1.0 + 0.5 * d2);\n"
    "  }\n"
    "  colour = vec4(c, 1.0);\n"
    "}\n";

// Stops the program with the object's log unless its status (compile or link) is true.
template <typename Getiv, typename GetLog>
void require(GLuint object, GLenum status, Getiv getiv, GetLog get_log, const char *what) {
    GLint ok = 0;
    getiv(object, status, &ok);
    if (ok) return;
    char log[2048] = {};
    get_log(object, sizeof(log), nullptr, log);
    fprintf(stderr, "frame_bench: %s: %s\n", what, log);
    exit(1);
}

GLuint compile(const gl_entries &gl, GLenum stage, const char *source) {
    const GLuint sh = gl.CreateShader(stage);
    gl.ShaderSource(sh, 1, &source, nullptr);
    gl.CompileShader(sh);
    require(sh, GL_COMPILE_STATUS, gl.GetShaderiv, gl.GetShaderInfoLog, "shader");
    return sh;
}

std::vector<uint8_t> light_texture() {
    std::vector<uint8_t> texels(LIGHT_TS * LIGHT_TS * 4);
    rng r{77};
    for (uint8_t &b : texels) b = static_cast<uint8_t>(128 + (r.next() >> 25));
    return texels;
}

// Measures frames of one full-screen quad of the light scenes' attributes (position, normal,
// texture coordinate) drawn with the program in use, the maps bound to units 0 to count - 1
// with nearest filtering and repeat; what it made is deleted again.
result lit_quad_frames(const gl_entries &gl, double budget, const std::vector<uint8_t> *maps, int count) {
    GLuint tex[2] = {}, vao = 0, buffer = 0;
    gl.GenTextures(count, tex);
    for (int k = 0; k < count; ++k) {
        gl.ActiveTexture(GL_TEXTURE0 + k);
        gl.BindTexture(GL_TEXTURE_2D, tex[k]);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, LIGHT_TS, LIGHT_TS, 0, GL_RGBA, GL_UNSIGNED_BYTE, maps[k].data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    gl.ActiveTexture(GL_TEXTURE0);
    float quad[6][8];
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 6; ++k) light_attributes(corners[k][0], corners[k][1], quad[k]);
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    for (GLuint a = 0; a < 3; ++a) {
        gl.VertexAttribPointer(a, a == 2 ? 2 : 3, GL_FLOAT, GL_FALSE, sizeof(quad[0]),
                               reinterpret_cast<const void *>(static_cast<uintptr_t>(a * 3 * sizeof(float))));
        gl.EnableVertexAttribArray(a);
    }
    gl.Viewport(0, 0, W, H);
    auto frame = [&] {
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
        gl.Finish();
    };
    const result measured_result = measured(gl, frame, budget);
    gl.UseProgram(0);
    gl.DeleteBuffers(1, &buffer);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteTextures(count, tex);
    return measured_result;
}

result glsl_lights(const gl_entries &gl, double budget) {
    const GLuint vs = compile(gl, GL_VERTEX_SHADER, LIGHT_VERTEX), fs = compile(gl, GL_FRAGMENT_SHADER, LIGHT_FRAGMENT);
    const GLuint prog = gl.CreateProgram();
    gl.AttachShader(prog, vs);
    gl.AttachShader(prog, fs);
    gl.LinkProgram(prog);
    require(prog, GL_LINK_STATUS, gl.GetProgramiv, gl.GetProgramInfoLog, "program");
    gl.UseProgram(prog);
    gl.Uniform3fv(gl.GetUniformLocation(prog, "light_pos"), LIGHTS, &light_pos[0][0]);
    gl.Uniform3fv(gl.GetUniformLocation(prog, "light_col"), LIGHTS, &light_col[0][0]);
    gl.Uniform3fv(gl.GetUniformLocation(prog, "eye"), 1, eye);
    gl.Uniform1i(gl.GetUniformLocation(prog, "tex"), 0);
    const std::vector<uint8_t> maps[1] = {light_texture()};
    const result measured_result = lit_quad_frames(gl, budget, maps, 1);
    gl.DeleteProgram(prog);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    return measured_result;
}

// The fragment shader's arithmetic as a C loop over the same pixels (the attributes
// interpolated at each pixel centre, the texel read nearest), in single precision.
// A C loop's colour as the scenes' 8-bit targets store it: clamped to 1, rounded, opaque.
inline void store_colour8(uint8_t *o, const float c[3]) {
    for (int k = 0; k < 3; ++k) o[k] = static_cast<uint8_t>(fminf(c[k], 1.0f) * 255.0f + 0.5f);
    o[3] = 255;
}

inline void normalize3(float *v) {
    const float k = 1.0f / sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] *= k;
}

// Seconds per frame of a C loop over the light scenes' pixels, in single precision: the
// attributes interpolated at each pixel centre, the normal and the direction to the eye
// normalized, then shade(a, N, V, texel, c) gives the colour from the index of the nearest
// texel; the colour is stored as 8-bit channels.
template <typename Shade>
double lit_c_seconds(double budget, slot_log *log, Shade shade) {
    std::vector<uint8_t> out(static_cast<size_t>(W) * H * 4);
    float a00[8], a10[8], a01[8];
    light_attributes(-1, -1, a00);
    light_attributes(1, -1, a10);
    light_attributes(-1, 1, a01);
    volatile uint8_t sink = 0;
    const double s = seconds_per_frame(
        [&] {
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const float fx = (x + 0.5f) / W, fy = (y + 0.5f) / H;
                    float a[8];
                    for (int i = 0; i < 8; ++i) a[i] = a00[i] + fx * (a10[i] - a00[i]) + fy * (a01[i] - a00[i]);
                    float N[3] = {a[3], a[4], a[5]}, V[3] = {eye[0] - a[0], eye[1] - a[1], eye[2] - a[2]};
                    normalize3(N);
                    normalize3(V);
                    const int tx = static_cast<int>(floorf(a[6] * LIGHT_TS)) & (LIGHT_TS - 1);
                    const int ty = static_cast<int>(floorf(a[7] * LIGHT_TS)) & (LIGHT_TS - 1);
                    float c[3];
                    shade(a, N, V, (ty * LIGHT_TS + tx) * 4, c);
                    store_colour8(&out[(static_cast<size_t>(y) * W + x) * 4], c);
                }
            sink = sink + out[(H / 2 * W + W / 2) * 4];
        },
        budget, log);
    (void)sink;
    return s;
}

double lights_c_seconds(double budget, slot_log *log) {
    const std::vector<uint8_t> texels = light_texture();
    return lit_c_seconds(budget, log, [&](const float *a, const float *N, const float *V, int texel, float c[3]) {
        const uint8_t *t = &texels[texel];
        const float base[3] = {t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f};
        for (int i = 0; i < 3; ++i) c[i] = 0.05f * base[i];
        for (int l = 0; l < LIGHTS; ++l) {
            float L[3] = {light_pos[l][0] - a[0], light_pos[l][1] - a[1], light_pos[l][2] - a[2]};
            const float d2 = L[0] * L[0] + L[1] * L[1] + L[2] * L[2];
            const float k = 1.0f / sqrtf(d2);
            for (int i = 0; i < 3; ++i) L[i] *= k;
            float Hv[3] = {L[0] + V[0], L[1] + V[1], L[2] + V[2]};
            normalize3(Hv);
            const float diffuse = fmaxf(N[0] * L[0] + N[1] * L[1] + N[2] * L[2], 0.0f);
            const float specular = powf(fmaxf(N[0] * Hv[0] + N[1] * Hv[1] + N[2] * Hv[2], 0.0f), 32.0f);
            for (int i = 0; i < 3; ++i) c[i] += light_col[l][i] * (base[i] * diffuse + specular) / (1.0f + 0.5f * d2);
        }
    });
}

// A two-pass Gaussian blur as a bloom's ping-pong runs it, GLSL 3.30: each pass reads the
// texture the pass before wrote (the first one a source image) through five taps each way,
// weighted from a uniform float array in a loop, horizontally or vertically by a uniform bool;
// BLUR_PASSES passes, alternating, into two full-screen framebuffer objects. Nearest filtering
// and clamped edges, so that the C loop below reads the same texels.
constexpr int BLUR_PASSES = 4;
const float blur_weight[5] = {0.2270270270f, 0.1945945946f, 0.1216216216f, 0.0540540541f, 0.0162162162f};

const char *const BLUR_VERTEX =
    "#version 330\nlayout(location = 0) in vec2 pos;\nout vec2 uv;\n"
    "void main() { uv = pos * 0.5 + 0.5; gl_Position = vec4(pos, 0.0, 1.0); }\n";
const char *const BLUR_FRAGMENT =
    "#version 330\nin vec2 uv;\nuniform sampler2D image;\nuniform bool horizontal;\nuniform float weight[5];\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  vec2 offset = 1.0 / vec2(textureSize(image, 0));\n"
    "  vec3 result = texture(image, uv).rgb * weight[0];\n"
    "  if (horizontal) {\n"
    "    for (int i = 1; i < 5; ++i) {\n"
    "      result += texture(image, uv + vec2(offset.x * float(i), 0.0)).rgb * weight[i];\n"
    "      result += texture(image, uv - vec2(offset.x * float(i), 0.0)).rgb * weight[i];\n"
    "    }\n"
    "  } else {\n"
    "    for (int i = 1; i < 5; ++i) {\n"
    "      result += texture(image, uv + vec2(0.0, offset.y * float(i))).rgb * weight[i];\n"
    "      result += texture(image, uv - vec2(0.0, offset.y * float(i))).rgb * weight[i];\n"
    "    }\n"
    "  }\n"
    "  colour = vec4(result, 1.0);\n"
    "}\n";

// The blur's source: soft bands with noise on them, the same every run.
std::vector<uint8_t> blur_source() {
    std::vector<uint8_t> texels(static_cast<size_t>(W) * H * 4);
    rng r{31};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *t = &texels[(static_cast<size_t>(y) * W + x) * 4];
            t[0] = static_cast<uint8_t>(((x / 16) & 1) ? 200 : 40);
            t[1] = static_cast<uint8_t>(((y / 24) & 1) ? 180 : 60);
            t[2] = static_cast<uint8_t>(r.next() >> 24);
            t[3] = 255;
        }
    return texels;
}

GLuint link_program(const gl_entries &gl, const char *vertex, const char *fragment, GLuint shaders[2]);

result glsl_blur(const gl_entries &gl, double budget) {
    GLuint shaders[2];
    const GLuint prog = link_program(gl, BLUR_VERTEX, BLUR_FRAGMENT, shaders);
    gl.UseProgram(prog);
    gl.Uniform1fv(gl.GetUniformLocation(prog, "weight"), 5, blur_weight);
    gl.Uniform1i(gl.GetUniformLocation(prog, "image"), 0);
    const GLint horizontal = gl.GetUniformLocation(prog, "horizontal");
    const std::vector<uint8_t> texels = blur_source();
    // Texture 0 is the source, 1 and 2 the ping-pong targets of framebuffers 0 and 1.
    GLuint tex[3] = {}, fbo[2] = {}, vao = 0, buffer = 0;
    gl.GenTextures(3, tex);
    for (int k = 0; k < 3; ++k) {
        gl.BindTexture(GL_TEXTURE_2D, tex[k]);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, k == 0 ? texels.data() : nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    gl.GenFramebuffers(2, fbo);
    for (int k = 0; k < 2; ++k) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo[k]);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[k + 1], 0);
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            fprintf(stderr, "frame_bench: incomplete blur framebuffer\n");
            exit(1);
        }
    }
    const float quad[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    gl.Viewport(0, 0, W, H);
    // Horizontal into framebuffer 0, vertical from it into framebuffer 1, and so on; the last
    // pass's framebuffer stays bound for the checksum.
    auto frame = [&] {
        for (int pass = 0; pass < BLUR_PASSES; ++pass) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, fbo[pass & 1]);
            gl.BindTexture(GL_TEXTURE_2D, pass == 0 ? tex[0] : tex[2 - (pass & 1)]);
            gl.Uniform1i(horizontal, (pass & 1) == 0);
            gl.DrawArrays(GL_TRIANGLES, 0, 6);
        }
        gl.Finish();
    };
    const result measured_result = measured(gl, frame, budget);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.UseProgram(0);
    gl.DeleteFramebuffers(2, fbo);
    gl.DeleteBuffers(1, &buffer);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteTextures(3, tex);
    gl.DeleteProgram(prog);
    gl.DeleteShader(shaders[0]);
    gl.DeleteShader(shaders[1]);
    return measured_result;
}

// The blur's passes as a C loop over the same pixels: the same taps, weights and clamped
// edges, each pass stored as 8-bit colour for the next one, in single precision.
double blur_c_seconds(double budget, slot_log *log) {
    const std::vector<uint8_t> source = blur_source();
    std::vector<uint8_t> ping(source.size()), pong(source.size());
    volatile uint8_t sink = 0;
    const double s = seconds_per_frame(
        [&] {
            for (int pass = 0; pass < BLUR_PASSES; ++pass) {
                const std::vector<uint8_t> &in = pass == 0 ? source : ((pass & 1) ? ping : pong);
                std::vector<uint8_t> &out = (pass & 1) ? pong : ping;
                const bool horizontal = (pass & 1) == 0;
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        auto texel = [&](int dx, int dy) {
                            const int tx = std::clamp(x + dx, 0, W - 1), ty = std::clamp(y + dy, 0, H - 1);
                            return &in[(static_cast<size_t>(ty) * W + tx) * 4];
                        };
                        float c[3];
                        const uint8_t *t = texel(0, 0);
                        for (int k = 0; k < 3; ++k) c[k] = t[k] / 255.0f * blur_weight[0];
                        for (int i = 1; i < 5; ++i) {
                            const uint8_t *a = horizontal ? texel(i, 0) : texel(0, i);
                            const uint8_t *b = horizontal ? texel(-i, 0) : texel(0, -i);
                            for (int k = 0; k < 3; ++k) c[k] += a[k] / 255.0f * blur_weight[i];
                            for (int k = 0; k < 3; ++k) c[k] += b[k] / 255.0f * blur_weight[i];
                        }
                        store_colour8(&out[(static_cast<size_t>(y) * W + x) * 4], c);
                    }
            }
            sink = sink + pong[(H / 2 * W + W / 2) * 4];
        },
        budget, log);
    (void)sink;
    return s;
}

// A multiple-lights pass, GLSL 3.30: a loop over a uniform array of point-light records, as
// many as a uniform count says, calling a function per light that returns its diffuse and
// Phong specular term (pow of a uniform shininess) with the light's attenuation; a diffuse
// and a specular map sampled once. The attributes are those of the four-light scene.
struct point_light_record {
    float position[3], colour[3], constant, linear, quadratic;
};
const point_light_record point_lights[LIGHTS] = {
    {{-0.6f, 0.5f, 0.8f}, {0.9f, 0.6f, 0.4f}, 1.0f, 0.35f, 0.44f},
    {{0.7f, 0.4f, 0.6f}, {0.3f, 0.7f, 0.9f}, 1.0f, 0.22f, 0.20f},
    {{0.1f, -0.7f, 0.9f}, {0.6f, 0.9f, 0.3f}, 1.0f, 0.14f, 0.07f},
    {{0.0f, 0.1f, 1.5f}, {0.5f, 0.5f, 0.5f}, 1.0f, 0.09f, 0.032f},
};
constexpr float SHININESS = 32.0f;

const char *const LIGHT_LOOP_FRAGMENT =
    "#version 330\nin vec3 p;\nin vec3 n;\nin vec2 uv;\n"
    "struct point_light { vec3 position; vec3 colour; float constant; float linear; float quadratic; };\n"
    "uniform point_light lights[4];\nuniform int light_count;\nuniform float shininess;\nuniform vec3 eye;\n"
    "uniform sampler2D diffuse_map;\nuniform sampler2D specular_map;\nout vec4 colour;\n"
    "vec3 shade(point_light l, vec3 N, vec3 V, vec3 base, vec3 gloss) {\n"
    "  vec3 L = l.position - p;\n"
    "  float d = length(L);\n"
    "  L = L / d;\n"
    "  float diffuse = max(dot(N, L), 0.0);\n"
    "  vec3 R = reflect(-L, N);\n"
    "  float specular = pow(max(dot(V, R), 0.0), shininess);\n"
    "  float attenuation = 1.0 / (l.constant + l.linear * d + l.quadratic * (d * d));\n"
    "  return l.colour * (base * diffuse + gloss * specular) * attenuation;\n"
    "}\n"
    "void main() {\n"
    "  vec3 N = normalize(n);\n"
    "  vec3 V = normalize(eye - p);\n"
    "  vec3 base = texture(diffuse_map, uv).rgb;\n"
    "  vec3 gloss = texture(specular_map, uv).rgb;\n"
    "  vec3 c = 0.05 * base;\n"
    "  for (int i = 0; i < light_count; ++i) c += shade(lights[i], N, V, base, gloss);\n"
    "  colour = vec4(c, 1.0);\n"
    "}\n";

std::vector<uint8_t> gloss_texture() {
    std::vector<uint8_t> texels(LIGHT_TS * LIGHT_TS * 4);
    rng r{91};
    for (uint8_t &b : texels) b = static_cast<uint8_t>(r.next() >> 24);
    return texels;
}

result glsl_light_loop(const gl_entries &gl, double budget) {
    GLuint shaders[2];
    const GLuint prog = link_program(gl, LIGHT_VERTEX, LIGHT_LOOP_FRAGMENT, shaders);
    gl.UseProgram(prog);
    for (int k = 0; k < LIGHTS; ++k) {
        char name[64];
        const point_light_record &l = point_lights[k];
        snprintf(name, sizeof(name), "lights[%d].position", k);
        gl.Uniform3fv(gl.GetUniformLocation(prog, name), 1, l.position);
        snprintf(name, sizeof(name), "lights[%d].colour", k);
        gl.Uniform3fv(gl.GetUniformLocation(prog, name), 1, l.colour);
        snprintf(name, sizeof(name), "lights[%d].constant", k);
        gl.Uniform1f(gl.GetUniformLocation(prog, name), l.constant);
        snprintf(name, sizeof(name), "lights[%d].linear", k);
        gl.Uniform1f(gl.GetUniformLocation(prog, name), l.linear);
        snprintf(name, sizeof(name), "lights[%d].quadratic", k);
        gl.Uniform1f(gl.GetUniformLocation(prog, name), l.quadratic);
    }
    gl.Uniform1i(gl.GetUniformLocation(prog, "light_count"), LIGHTS);
    gl.Uniform1f(gl.GetUniformLocation(prog, "shininess"), SHININESS);
    gl.Uniform3fv(gl.GetUniformLocation(prog, "eye"), 1, eye);
    gl.Uniform1i(gl.GetUniformLocation(prog, "diffuse_map"), 0);
    gl.Uniform1i(gl.GetUniformLocation(prog, "specular_map"), 1);
    const std::vector<uint8_t> maps[2] = {light_texture(), gloss_texture()};
    const result measured_result = lit_quad_frames(gl, budget, maps, 2);
    gl.DeleteProgram(prog);
    gl.DeleteShader(shaders[0]);
    gl.DeleteShader(shaders[1]);
    return measured_result;
}

// The light loop's arithmetic as a C loop over the same pixels, in single precision.
double light_loop_c_seconds(double budget, slot_log *log) {
    const std::vector<uint8_t> maps[2] = {light_texture(), gloss_texture()};
    return lit_c_seconds(budget, log, [&](const float *a, const float *N, const float *V, int texel, float c[3]) {
        const uint8_t *t = &maps[0][texel], *g = &maps[1][texel];
        const float base[3] = {t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f};
        const float gloss[3] = {g[0] / 255.0f, g[1] / 255.0f, g[2] / 255.0f};
        for (int i = 0; i < 3; ++i) c[i] = 0.05f * base[i];
        for (int k = 0; k < LIGHTS; ++k) {
            const point_light_record &l = point_lights[k];
            float L[3] = {l.position[0] - a[0], l.position[1] - a[1], l.position[2] - a[2]};
            const float d = sqrtf(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
            for (int i = 0; i < 3; ++i) L[i] /= d;
            const float diffuse = fmaxf(N[0] * L[0] + N[1] * L[1] + N[2] * L[2], 0.0f);
            const float nl = N[0] * L[0] + N[1] * L[1] + N[2] * L[2];
            float R[3];
            for (int i = 0; i < 3; ++i) R[i] = -L[i] - 2.0f * -nl * N[i];
            const float specular = powf(fmaxf(V[0] * R[0] + V[1] * R[1] + V[2] * R[2], 0.0f), SHININESS);
            const float attenuation = 1.0f / (l.constant + l.linear * d + l.quadratic * (d * d));
            for (int i = 0; i < 3; ++i) c[i] += l.colour[i] * (base[i] * diffuse + gloss[i] * specular) * attenuation;
        }
    });
}

GLuint link_program(const gl_entries &gl, const char *vertex, const char *fragment, GLuint shaders[2]) {
    shaders[0] = compile(gl, GL_VERTEX_SHADER, vertex);
    shaders[1] = compile(gl, GL_FRAGMENT_SHADER, fragment);
    const GLuint prog = gl.CreateProgram();
    gl.AttachShader(prog, shaders[0]);
    gl.AttachShader(prog, shaders[1]);
    gl.LinkProgram(prog);
    require(prog, GL_LINK_STATUS, gl.GetProgramiv, gl.GetProgramInfoLog, "program");
    return prog;
}

// The cost of GLSL's transcendentals per pixel against a multiply-add, two ways, on full-screen
// quads whose fragment shader runs dependent steps of one operation on a float from the
// interpolated position. A shader of one step: its frame time over that of the one-step
// multiply-add shader (what a pixel of such a shader costs). OP_STEPS steps: the frame time
// above a stepless shader's, over the steps, against the multiply-add's (what a step adds to
// an expression; each step waits for the one before it, so this counts its latency). The steps
// of the other operations carry an add or a multiplication (to keep the value in range, and so
// that no step folds into the next one), so their figures count that too.
constexpr int OP_STEPS = 16;
struct op_step {
    const char *name, *step;
};
constexpr op_step OP_NONE = {"none", ""};
constexpr op_step OP_STEPS_MEASURED[] = {{"multiply-add", "x = x * k + 0.01;"},
                                         {"exp2", "x = exp2(x) - 1.0;"},
                                         {"log2", "x = log2(x + 1.0);"},
                                         {"pow", "x = pow(x + 0.01, k);"},
                                         {"sin", "x = sin(x) + 0.1;"},
                                         {"cos", "x = cos(x) * 0.9;"},
                                         {"tan", "x = tan(x) * 0.5;"},
                                         {"asin", "x = asin(x) * 0.6;"},
                                         {"acos", "x = acos(x) * 0.6;"},
                                         {"atan", "x = atan(x) + 0.1;"},
                                         {"atan(y, x)", "x = atan(x, k) * 0.6;"}};

// The same multiply-adds reading a uniform vec4[64] (u[i].x the factor, u[i].y the addend):
// written straight with constant indices, in a loop to a uniform count, and in that loop through
// a function call; each step is one multiply-add of two uniform array elements.
struct array_step {
    const char *name, *head, *body;  // head: declarations before main; body: OP_STEPS steps
};
const array_step ARRAY_STEPS[] = {
    {"u[k] written straight", "", nullptr},
    {"u[i] in a loop", "", "  for (int i = 0; i < count; ++i) x = x * u[i].x + u[i].y;\n"},
    {"u[i] in a loop with a call", "float step(float x, vec4 v) { return x * v.x + v.y; }\n",
     "  for (int i = 0; i < count; ++i) x = step(x, u[i]);\n"},
};

result glsl_op_chain(const gl_entries &gl, double budget, const op_step &op, int steps, const array_step *array = nullptr) {
    std::string source = "#version 330\nin vec3 p;\nuniform float k;\nuniform vec4 u[64];\nuniform int count;\nout vec4 colour;\n";
    if (array != nullptr) source += array->head;
    source += "void main() {\n  float x = fract(abs(p.x + 0.37 * p.y) * 0.5 + 0.25);\n";
    if (array != nullptr && array->body != nullptr) {
        source += array->body;
    } else if (array != nullptr) {
        for (int i = 0; i < steps; ++i) source += "  x = x * u[" + std::to_string(i) + "].x + u[" + std::to_string(i) + "].y;\n";
    } else if (op.step[0] != '\0') {
        for (int i = 0; i < steps; ++i) source.append("  ").append(op.step).append("\n");
    }
    source += "  colour = vec4(x, 0.5 * x, 1.0 - x, 1.0);\n}\n";
    GLuint shaders[2];
    const GLuint prog = link_program(gl, LIGHT_VERTEX, source.c_str(), shaders);
    gl.UseProgram(prog);
    gl.Uniform1f(gl.GetUniformLocation(prog, "k"), 0.97f);
    gl.Uniform1i(gl.GetUniformLocation(prog, "count"), steps);
    float u[64][4];
    for (int i = 0; i < 64; ++i) {
        u[i][0] = 0.9f + 0.001f * static_cast<float>(i);
        u[i][1] = 0.01f * static_cast<float>(i % 7);
        u[i][2] = u[i][3] = 0.0f;
    }
    if (const GLint at = gl.GetUniformLocation(prog, "u"); at >= 0) gl.Uniform4fv(at, 64, &u[0][0]);
    const result measured_result = lit_quad_frames(gl, budget, nullptr, 0);
    gl.DeleteProgram(prog);
    gl.DeleteShader(shaders[0]);
    gl.DeleteShader(shaders[1]);
    return measured_result;
}

// A core 3.3 context on the window, made current in place of the window's own.
HGLRC make_core_context(bench_window &window) {
    const auto create = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(wgl.GetProcAddress("wglCreateContextAttribsARB"));
    const int attribs[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 3, WGL_CONTEXT_PROFILE_MASK_ARB,
                           WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
    HGLRC core = create != nullptr ? create(window.hdc, nullptr, attribs) : nullptr;
    if (core == nullptr || !wgl.MakeCurrent(window.hdc, core)) {
        fprintf(stderr, "frame_bench: no core 3.3 context\n");
        exit(1);
    }
    wgl.DeleteContext(window.ctx);
    window.ctx = core;
    return core;
}

#include "frame_texture_scenes.h"
#include "frame_program_scenes.h"

// Starts n threads running body(k, wait): each sets itself up, calls wait() (which returns once
// all n are ready, taking the thread's messages meanwhile) and then does its timed work. Returns
// when the work began; joins them all.
template <typename Body>
clock_type::time_point run_together(int n, Body &&body) {
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    auto wait = [&] {
        ++ready;
        while (!go.load()) {
            platform_take_messages();
            std::this_thread::yield();
        }
    };
    for (int k = 0; k < n; ++k) threads.emplace_back([&, k] { body(k, wait); });
    while (ready.load() < n) std::this_thread::yield();
    const clock_type::time_point t0 = clock_type::now();
    go = true;
    for (std::thread &t : threads) t.join();
    return t0;
}

double seconds_between(clock_type::time_point a, clock_type::time_point b) { return std::chrono::duration<double>(b - a).count(); }
clock_type::time_point latest(const std::vector<clock_type::time_point> &times, clock_type::time_point from) {
    for (const clock_type::time_point t : times) from = t > from ? t : from;
    return from;
}

// N threads drawing the small-triangle scene in contexts of their own, each on its own window:
// each sets up its window, context and triangles, then all start together and each draws
// frames + 1 frames (the first is the new context's: its tiles allocated and touched); the
// read-back for the checksum comes after. The figures: triangles per second of all of them,
// as the sum of the threads' rates, each from the common start to its own end of drawing (a
// thread on a slower processor lowers its own part only), and until the last one finishes
// (the slowest thread sets it); to tell the parts apart, the slowest thread's first frame, the
// later frames' rate per thread (the mean of the threads') and the share of its time from the
// start to its end of drawing a thread ran on a processor (the least of the threads'): below 1,
// it waited (for a lock, the system) or others had its core.
int thread_rounds = 7;  // of the threads scene
struct threads_figures {
    double rate, until_last, first_seconds, timed_rate, running;
    uint64_t checksum;  // 0 when the threads' frames differ
};
threads_figures threads_rate(int n, int frames) {
    // When each thread finished its first frame and its last: a window's destruction is not
    // part of the figure (under Wine it waits for the X server).
    std::vector<clock_type::time_point> first(n), done(n);
    std::vector<double> ran(n);
    std::vector<uint64_t> sums(n);
    const clock_type::time_point t0 = run_together(n, [&](int k, auto &wait) {
        platform_thread_begin();
        {
            bench_window window;
            const gl_entries gl;
            {
                const small_triangle_scene scene(gl);
                wait();
                const double cpu0 = thread_cpu_seconds();
                scene();
                first[k] = clock_type::now();
                for (int f = 0; f < frames; ++f) scene();
                done[k] = clock_type::now();
                ran[k] = thread_cpu_seconds() - cpu0;
            }
            sums[k] = frame_checksum(gl);
        }
        platform_thread_end();
    });
    threads_figures out{0.0, 0.0, 0.0, 0.0, 1.0, sums[0]};
    const double triangles = double(frames + 1) * SMALL_TRIANGLES;
    for (int k = 0; k < n; ++k) {
        out.rate += triangles / seconds_between(t0, done[k]);
        out.first_seconds = std::max(out.first_seconds, seconds_between(t0, first[k]));
        out.timed_rate += double(frames) * SMALL_TRIANGLES / seconds_between(first[k], done[k]) / n;
        out.running = std::min(out.running, ran[k] / seconds_between(t0, done[k]));
        if (sums[k] != sums[0]) out.checksum = 0;
    }
    out.until_last = double(n) * triangles / seconds_between(t0, latest(done, t0));
    return out;
}

// What the machine allows the threads scene at the moment: n threads started as the scene's
// are, each running the same fixed integer loop (no memory, no system calls, no library) of
// eight independent chains, which keeps a core's arithmetic units busy as drawing does (one
// chain alone would run as fast on a core whose twin is busy); steps per second of all of
// them, as the sum of the threads' rates, each from the common start to its own end.
double threads_loop_rate(int n) {
    constexpr uint32_t STEPS = 25000000;  // of each chain
    constexpr int CHAINS = 8;
    std::vector<clock_type::time_point> done(n);
    std::vector<uint32_t> sums(n);
    const clock_type::time_point t0 = run_together(n, [&](int k, auto &wait) {
        wait();
        uint32_t x[CHAINS];
        for (int c = 0; c < CHAINS; ++c) x[c] = 0x9e3779b9u * uint32_t(c + 1) + uint32_t(k);
        for (uint32_t i = 0; i < STEPS; ++i)
            for (int c = 0; c < CHAINS; ++c) {
                x[c] ^= x[c] << 13;
                x[c] ^= x[c] >> 17;
                x[c] ^= x[c] << 5;
                asm volatile("" : "+r"(x[c]));  // each chain in a register of its own, not one vector
            }
        uint32_t sum = 0;
        for (int c = 0; c < CHAINS; ++c) sum ^= x[c];
        sums[k] = sum;
        done[k] = clock_type::now();
    });
    uint32_t sum = 0;
    for (const uint32_t x : sums) sum ^= x;
    volatile uint32_t sink = sum;  // keeps the loops
    (void)sink;
    double rate = 0.0;
    for (int k = 0; k < n; ++k) rate += double(STEPS) * CHAINS / seconds_between(t0, done[k]);
    return rate;
}

// A clear scene's figures: its median frame, and the median memset of the same bytes timed
// in the same rounds, with the quartiles of the per-round ratio (memset time / frame time).
struct clear_result {
    double frame_seconds, memset_seconds;
    double ratio[3];
    uint64_t checksum;
    slot_log frame_slots, memset_slots;  // with --slots
};

// Clears both parts of the depth-stencil buffer, or only depth (the stencil bytes kept). Each
// round times one frame (the clear and glFinish) and then a memset of the frame's bytes in two
// buffers, as the machine's figure takes it: on a shared machine the memory's speed drifts
// within a run, and the ratio is to the memset of the same moments. The rounds alternate
// between two clear colours and depths: a surface that already holds a clear's values is not
// written again, and a frame is seldom cleared over the same cleared frame. Before each round,
// untimed, every line of EVICT_BYTES of other memory is read and written, so that the frame and
// the memset both store into lines the caches do not hold, as a frame is drawn into and a memset
// writes a buffer seldom used: otherwise a clear whose stores pass the caches leaves the memset's
// buffers cached from the round before, and is compared with a memset into the cache. That is the
// benchmark's own loop, the same code in both builds, and not the C runtime's memset: the host's
// memset of this size leaves the frame's lines in the caches (the host's clear measured 1.3 to 1.9
// times as fast after it as after this loop), while Wine's stores through the caches, so the two
// builds' clears were measured from different caches.
constexpr size_t EVICT_BYTES = size_t(96) << 20;  // three times a last-level cache of 32 MiB
void evict_caches(std::vector<uint8_t> &evict, uint8_t v) {
    for (size_t i = 0; i < evict.size(); i += 64) evict[i] = uint8_t(evict[i] + v);
}
clear_result clear_finish(const gl_entries &gl, double budget, bool stencil, size_t frame_bytes) {
    gl.ClearStencil(0x5a);
    bool second = false;
    auto frame = [&] {
        if (second) gl.ClearColor(0.25f, 0.5f, 0.75f, 1.0f), gl.ClearDepth(0.5);
        else gl.ClearColor(0.5f, 0.25f, 0.125f, 1.0f), gl.ClearDepth(0.75);
        second = !second;
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | (stencil ? GL_STENCIL_BUFFER_BIT : 0));
        gl.Finish();
    };
    frame();
    clear_result out{};
    out.checksum = frame_checksum(gl);
    std::vector<uint8_t> a(frame_bytes / 2, 0), b(frame_bytes / 2, 0), evict(EVICT_BYTES, 0);
    volatile uint8_t sink = 0;
    uint8_t v = 1;
    std::vector<double> frames, memsets, ratios;
    // One round: the untimed eviction, the timed frame and memset; the seconds it took.
    auto round = [&] {
        const clock_type::time_point begin = clock_type::now();
        evict_caches(evict, v);
        sink = sink + evict[v * 4099];
        clock_type::time_point t0 = clock_type::now();
        frame();
        frames.push_back(seconds_since(t0));
        t0 = clock_type::now();
        memset(a.data(), v, a.size());
        memset(b.data(), v + 1, b.size());
        memsets.push_back(seconds_since(t0));
        sink = sink + a[v * 31] + b[v * 17];
        ++v;
        ratios.push_back(memsets.back() / frames.back());
        return seconds_since(begin);
    };
    if (slotting.slot > 0.0) {
        // The rounds in own slots; one that ran past its slot's end is dropped. The memset's
        // record is the frame's, with the memset's seconds.
        std::vector<double> memset_sums;
        {
            slot_turns turns(budget, &out.frame_slots);
            while ((fixed_frames == 0 || int(frames.size()) < fixed_frames) && turns.wait()) {
                const double took = round();
                memset_sums.resize(out.frame_slots.entries.size(), 0.0);
                if (turns.counted(took, frames.back())) {
                    memset_sums.back() += memsets.back();
                } else {
                    frames.pop_back();
                    memsets.pop_back();
                    ratios.pop_back();
                }
            }
        }
        out.memset_slots = out.frame_slots;
        for (size_t i = 0; i < memset_sums.size(); ++i) out.memset_slots.entries[i].seconds = memset_sums[i];
        if (frames.empty()) {
            fprintf(stderr, "frame_bench: no clear round fitted a slot of %.3f s\n", slotting.slot);
            round();
        }
    } else {
        const clock_type::time_point start = clock_type::now();
        do {
            round();
        } while (fixed_frames > 0 ? int(frames.size()) < fixed_frames : (frames.size() < 3 || seconds_since(start) < budget));
    }
    (void)sink;
    for (std::vector<double> *list : {&frames, &memsets, &ratios}) std::sort(list->begin(), list->end());
    out.frame_seconds = frames[frames.size() / 2];
    out.memset_seconds = memsets[memsets.size() / 2];
    for (int q = 0; q < 3; ++q) out.ratio[q] = ratios[ratios.size() * (q + 1) / 4];
    return out;
}

// The machine's figures the scenes are measured against.
struct machine_figures {
    double memset_rate;  // MB/s
    double small_xf, sphere_xf;  // triangles/s whose vertices the C loop transforms
    size_t frame_bytes;
};

template <typename Wanted>
void run_scenes(const gl_entries &gl, const char *target, const Wanted &wanted, double budget, const machine_figures &m) {
    const double memset_rate = m.memset_rate, small_xf = m.small_xf, sphere_xf = m.sphere_xf;
    const size_t frame_bytes = m.frame_bytes;
    for (const bool immediate : {false, true}) {
        const char *name = immediate ? "small triangles, immediate mode" : "small triangles, depth test";
        if (!wanted(name)) continue;
        const result r = small_triangles(gl, budget, immediate);
        report(target, name, "M tri/s", SMALL_TRIANGLES / r.seconds_per_frame / 1e6, "C transform (tri/s)", small_xf / 1e6,
               r.checksum, r.slots);
        check_errors(gl, name);
    }
    const struct {
        const char *name;
        const textured_options &options;
    } fills[] = {{"textured fill, bilinear + blend", BILINEAR_BLEND},
                 {"textured fill, glColor4f bilinear", BILINEAR_BLEND_CONSTANT},
                 {"textured fill, nearest + additive", NEAREST_ADD}};
    for (const auto &fill : fills) {
        if (!wanted(fill.name)) continue;
        const result r = textured_fill(gl, budget, fill.options);
        report(target, fill.name, "Mpix/s", TEXTURED_QUADS * double(W) * H / r.seconds_per_frame / 1e6,
               "memset (4-byte pix/s)", memset_rate / 4.0, r.checksum, r.slots);
        check_errors(gl, fill.name);
    }
    if (wanted("lit sphere")) {
        const result r = lit_sphere(gl, budget);
        report(target, "lit sphere, fixed function", "M tri/s", SPHERE_TRIANGLES / r.seconds_per_frame / 1e6,
           "C transform (tri/s)", sphere_xf / 1e6, r.checksum, r.slots);
        check_errors(gl, "lit sphere, fixed function");
    }
    if (wanted("trilinear")) {
        const result tri = mip_fill(gl, budget, GL_LINEAR_MIPMAP_LINEAR);
        const result lmn = mip_fill(gl, budget, GL_LINEAR_MIPMAP_NEAREST);
        const double pixels = MIP_QUADS * double(W) * H;
        report(target, "mip fill, LINEAR_MIPMAP_NEAREST", "Mpix/s", pixels / lmn.seconds_per_frame / 1e6, "memset (4-byte pix/s)",
               memset_rate / 4.0, lmn.checksum, lmn.slots);
        report(target, "mip fill, trilinear", "Mpix/s", pixels / tri.seconds_per_frame / 1e6, "memset (4-byte pix/s)",
               memset_rate / 4.0, tri.checksum, tri.slots);
        printf("%-6s %-34s %10.2f x the cost of LINEAR_MIPMAP_NEAREST\n", target, "mip fill, trilinear",
               tri.seconds_per_frame / lmn.seconds_per_frame);
        check_errors(gl, "mip fill");
    }
    const struct {
        const char *name;
        bool stencil;
    } clears[] = {{"clear colour + D24S8, glFinish", true}, {"clear colour + depth of D24S8", false}};
    for (const auto &clear : clears) {
        if (!wanted(clear.name)) continue;
        const clear_result r = clear_finish(gl, budget, clear.stencil, frame_bytes);
        report(target, clear.name, "MB/s", frame_bytes / r.frame_seconds / 1e6, "memset, same rounds",
               frame_bytes / r.memset_seconds / 1e6, r.checksum, r.frame_slots);
        report_slots(target, (std::string(clear.name) + ", memset").c_str(), r.memset_slots);
        printf("%-6s %-34s %9.1f%% %5.1f%% %5.1f%% of memset per round (quartiles)\n", target, clear.name, 100.0 * r.ratio[0],
               100.0 * r.ratio[1], 100.0 * r.ratio[2]);
        check_errors(gl, clear.name);
    }
}

}  // namespace

int main(int argc, char **argv) {
    const char *only = nullptr, *target_only = nullptr;
    double budget = 1.0, start_at = 0.0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--scene") == 0 && i + 1 < argc) only = argv[++i];
        else if (strcmp(argv[i], "--target") == 0 && i + 1 < argc) target_only = argv[++i];
        else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) fixed_frames = atoi(argv[++i]);
        else if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) budget = atof(argv[++i]);
        else if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc && atoi(argv[i + 1]) > 0) thread_rounds = atoi(argv[++i]);
        else if (strcmp(argv[i], "--start-at") == 0 && i + 1 < argc) start_at = atof(argv[++i]);
        else if (strcmp(argv[i], "--slots") == 0 && i + 1 < argc && parse_slots(argv[++i])) {
        } else {
            fprintf(stderr, "usage: frame_bench [--scene substring] [--target window|fbo] [--seconds s | --frames n] [--rounds n]"
                            " [--start-at t] [--slots seconds,phase[,gap]]\n");
            return 2;
        }
    }
    auto wanted = [&](const char *name) { return only == nullptr || strstr(name, only) != nullptr; };
    const std::chrono::duration<double> since_epoch(start_at);
    std::this_thread::sleep_until(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch)));
    // The slots count from the common moment, read once on the wall clock and kept on the
    // steady one (with no --start-at, from now).
    const double behind =
        start_at > 0.0 ? std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - start_at : 0.0;
    slotting.origin = clock_type::now() - std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(behind));

    const size_t frame_bytes = static_cast<size_t>(W) * H * 8;  // 32-bit colour + 24/8 depth-stencil
    slot_log memset_slots, small_xf_slots, sphere_xf_slots;
    const double memset_rate = frame_bytes / memset_seconds(frame_bytes, budget, &memset_slots) / 1e6;
    // Triangles per second whose vertices the C loop transforms.
    const double small_xf = SMALL_TRIANGLES / transform_seconds(3 * SMALL_TRIANGLES, budget, &small_xf_slots);
    const double sphere_xf = SPHERE_TRIANGLES / transform_seconds(SPHERE_VERTICES, budget, &sphere_xf_slots);
    printf("machine: memset %.1f MB/s; C transform %.2f M vertices/s (%d vertices), %.2f M vertices/s (%d)\n",
           memset_rate, 3.0 * small_xf / 1e6, 3 * SMALL_TRIANGLES, sphere_xf * SPHERE_VERTICES / SPHERE_TRIANGLES / 1e6,
           SPHERE_VERTICES);
    report_slots("machine", "memset", memset_slots);
    report_slots("machine", "C transform, small triangles", small_xf_slots);
    report_slots("machine", "C transform, lit sphere", sphere_xf_slots);

    platform_begin();
    const machine_figures machine{memset_rate, small_xf, sphere_xf, frame_bytes};
    if (wanted("new context")) {
        context_footprint("new context, first");
        context_footprint("new context, second");
    }
    // The window's buffers, then a framebuffer object with its own depth-stencil buffer; each
    // in a new window and context, so every pass starts from the default state.
    for (const char *target : {"window", "fbo"}) {
        if (target_only != nullptr && strcmp(target, target_only) != 0) continue;
        bench_window window;
        gl_entries gl;
        bench_fbo *fbo = nullptr;
        if (strcmp(target, "fbo") == 0) {
            fbo = new bench_fbo(gl);
        } else {
            GLint depth_bits = 0, stencil_bits = 0;
            gl.GetIntegerv(GL_DEPTH_BITS, &depth_bits);
            gl.GetIntegerv(GL_STENCIL_BITS, &stencil_bits);
            printf("window: %d x %d, %d depth bits, %d stencil bits\n", W, H, depth_bits, stencil_bits);
        }
        with_depth = fbo != nullptr;
        run_scenes(gl, target, wanted, budget, machine);
        delete fbo;
    }
    // The core-profile shader scenes, each beside its C loop over the same pixels; pixels per frame.
    struct core_scene {
        const char *name, *label;
        double pixels;
        result (*draw)(const gl_entries &, double);
        double (*c_seconds)(double, slot_log *);
    };
    const core_scene core_scenes[] = {
        {"GLSL four lights", "GLSL four lights, Blinn-Phong", double(W) * H, glsl_lights, lights_c_seconds},
        {"GLSL blur loop", "GLSL blur loop, 4 passes", BLUR_PASSES * double(W) * H, glsl_blur, blur_c_seconds},
        {"GLSL light loop", "GLSL light loop, 4 point lights", double(W) * H, glsl_light_loop, light_loop_c_seconds},
    };
    for (const core_scene &scene : core_scenes) {
        if (!wanted(scene.name)) continue;
        bench_window window;
        make_core_context(window);
        const gl_entries gl;
        with_depth = false;
        const result r = scene.draw(gl, budget);
        slot_log c_slots;
        const double c_rate = scene.pixels / scene.c_seconds(budget, &c_slots) / 1e6;
        report("core", scene.label, "Mpix/s", scene.pixels / r.seconds_per_frame / 1e6, "C loop (pix/s)", c_rate,
               r.checksum, r.slots);
        report_slots("core", (std::string(scene.label) + ", C loop").c_str(), c_slots);
        check_errors(gl, scene.name);
    }
    // Each operation's and each array step's label is selectable on its own (as "GLSL uniform
    // array" selects the array steps); the multiply-add step, which the others are measured
    // against, runs whenever any of them does.
    auto op_label = [](char (&label)[64], const char *group, const char *name) {
        snprintf(label, sizeof(label), "GLSL %s, %s", group, name);
        return label;
    };
    bool any_op = false, any_array = false;
    for (const op_step &op : OP_STEPS_MEASURED) {
        char label[64];
        any_op = any_op || wanted(op_label(label, "transcendentals", op.name));
    }
    for (const array_step &a : ARRAY_STEPS) {
        char label[64];
        any_array = any_array || wanted(op_label(label, "uniform array", a.name));
    }
    if (any_op || any_array) {
        bench_window window;
        make_core_context(window);
        const gl_entries gl;
        with_depth = false;
        const double none = glsl_op_chain(gl, budget, OP_NONE, 0).seconds_per_frame;
        double mad_one = 0.0, mad_step = 0.0;
        for (const op_step &op : OP_STEPS_MEASURED) {
            char label[64];
            if (mad_step != 0.0 && !wanted(op_label(label, "transcendentals", op.name))) continue;
            const double one = glsl_op_chain(gl, budget, op, 1).seconds_per_frame;
            const result r = glsl_op_chain(gl, budget, op, OP_STEPS);
            const double step = (r.seconds_per_frame - none) / OP_STEPS;
            if (mad_step == 0.0) mad_one = one, mad_step = step;
            op_label(label, "transcendentals", op.name);
            printf("%-6s %-34s %10.3f ns a pixel a step  %6.2f x a multiply-add step; one step: %5.2f x the frame  checksum %016llx\n",
                   "core", label, 1e9 * step / (double(W) * H), step / mad_step, one / mad_one,
                   static_cast<unsigned long long>(r.checksum));
        }
        // The uniform array's steps: against the multiply-add step, and the loops' against the
        // same steps written straight.
        double straight = 0.0;
        for (const array_step &a : ARRAY_STEPS) {
            char label[64];
            if (!any_array) break;
            if (straight != 0.0 && !wanted(op_label(label, "uniform array", a.name))) continue;
            const result r = glsl_op_chain(gl, budget, OP_NONE, OP_STEPS, &a);
            const double step = (r.seconds_per_frame - none) / OP_STEPS;
            if (straight == 0.0) straight = step;
            op_label(label, "uniform array", a.name);
            printf("%-6s %-34s %10.3f ns a pixel a step  %6.2f x a multiply-add step; the straight steps' rate: %5.2f x"
                   "  checksum %016llx\n",
                   "core", label, 1e9 * step / (double(W) * H), step / mad_step, straight / step,
                   static_cast<unsigned long long>(r.checksum));
        }
        check_errors(gl, "GLSL transcendentals");
    }
    // The texture-cost matrix runs only when --scene selects its cases; mipmap generation always.
    run_texture_cost([&](const char *name) { return only != nullptr && strstr(name, only) != nullptr; }, budget);
    run_mipmap_generation(wanted, budget);
    run_program_scenes(wanted, [&](const char *name) { return only != nullptr && strstr(name, only) != nullptr; }, budget);
    // Several processors' scene: not one that takes turns on one.
    if (wanted("threads") && slotting.slot > 0.0) {
        fprintf(stderr, "frame_bench: the threads scene does not run with --slots\n");
    } else if (wanted("threads")) {
        // The checksum is of the colour, as the window's small-triangle scene's.
        with_depth = false;
        // Frames per thread: at least the budget's worth on one thread.
        const int frames = fixed_frames > 0 ? fixed_frames : 8;
        // One run is short (a third of a second on one thread) and the machine's load moves it:
        // each round runs every thread count in turn, and a round's ratio divides by the one
        // thread's run of the same round. The figures are the medians over the rounds, then the
        // least and greatest of the rounds.
        constexpr int counts[] = {1, 2, 4, 8};
        constexpr int C = sizeof(counts) / sizeof(counts[0]);
        std::vector<double> rate[C], ratio[C], last_ratio[C], first[C], timed[C], running[C], loop_ratio[C], share[C];
        uint64_t checksum = 0;
        bool same = true;
        for (int round = 0; round < thread_rounds; ++round) {
            double one = 0.0, last_one = 0.0, loop_one = 0.0;
            for (int i = 0; i < C; ++i) {
                const threads_figures f = threads_rate(counts[i], frames);
                if (counts[i] == 1) {
                    one = f.rate;
                    last_one = f.until_last;
                }
                if (round == 0 && i == 0) checksum = f.checksum;
                same = same && f.checksum == checksum && checksum != 0;
                rate[i].push_back(f.rate);
                ratio[i].push_back(f.rate / one);
                last_ratio[i].push_back(f.until_last / last_one);
                first[i].push_back(f.first_seconds);
                timed[i].push_back(f.timed_rate);
                running[i].push_back(f.running);
                const double loop = threads_loop_rate(counts[i]);
                if (counts[i] == 1) loop_one = loop;
                loop_ratio[i].push_back(loop / loop_one);
                share[i].push_back(ratio[i].back() / loop_ratio[i].back());
            }
        }
        for (int i = 0; i < C; ++i) {
            for (std::vector<double> *list :
                 {&rate[i], &ratio[i], &last_ratio[i], &first[i], &timed[i], &running[i], &loop_ratio[i], &share[i]})
                std::sort(list->begin(), list->end());
            auto median = [](const std::vector<double> &v) {
                const size_t n = v.size();
                return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
            };
            printf("window %-34s %10.3f M tri/s  %6.2f x one thread's rate (%d threads); until the last one's end %.2f x;"
                   " first frame %.3f s, then %.3f M tri/s a thread; running %.2f of the time; %d rounds: %.3f-%.3f M tri/s,"
                   " %.2f-%.2f x, until the last %.2f-%.2f x, first frame %.3f-%.3f s, running %.2f-%.2f",
                   "threads, small triangles", median(rate[i]) / 1e6, median(ratio[i]), counts[i], median(last_ratio[i]),
                   median(first[i]), median(timed[i]) / 1e6, median(running[i]), thread_rounds, rate[i].front() / 1e6,
                   rate[i].back() / 1e6, ratio[i].front(), ratio[i].back(), last_ratio[i].front(), last_ratio[i].back(),
                   first[i].front(), first[i].back(), running[i].front(), running[i].back());
            if (same) printf("     checksum %016llx\n", static_cast<unsigned long long>(checksum));
            else printf("     checksums differ\n");
            printf("machine %-33s %10s         %6.2f x one thread's rate (%d threads); the scene's ratio of it %.2f;"
                   " %d rounds: %.2f-%.2f x, %.2f-%.2f of it\n",
                   "threads, a fixed integer loop", "", median(loop_ratio[i]), counts[i], median(share[i]), thread_rounds,
                   loop_ratio[i].front(), loop_ratio[i].back(), share[i].front(), share[i].back());
        }
    }
    platform_end();
    return 0;
}
