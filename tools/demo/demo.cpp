// The Vorn demo: opens a window and draws three scenes in turn, each in a context of its own
// kind (fixed function in wglCreateContext's, GLSL 3.30 in a 3.3 core profile, OpenGL ES 3.0),
// prints each scene's frames per second and saves its last frame as a PNG file.
//
//   vorn_demo.exe [--seconds S | --frames N] [--out FOLDER] [--check]
//
// --seconds: how long each scene runs (default 3); --frames: a number of frames a scene instead
// (the animation then steps 1/30 s a frame, so a run repeats exactly); --out: the folder for the
// pictures (default demo-output, made if missing); --check: compares pixels of each saved frame,
// as drawn and as read back from its file, with the colours the GL rules give them, and exits
// with 1 on a mismatch.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "check.h"
#include "demo_window.h"
#include "png.h"
#include "scene.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr double kMaxSeconds = 3600;
constexpr long kMaxFrames = 1000000;

struct options {
    double seconds = 3;
    long frames = 0;  // 0: run for `seconds`
    std::string out = "demo-output";
    bool check = false;
};

void usage(FILE *to) {
    fprintf(to,
            "usage: demo [--seconds S | --frames N] [--out FOLDER] [--check]\n"
            "  --seconds S   run each scene S seconds (0 < S <= %.0f; default 3)\n"
            "  --frames N    draw N frames of each scene instead (1 <= N <= %ld)\n"
            "  --out FOLDER  where the pictures go (default demo-output)\n"
            "  --check       compare pixels of each picture with the colours GL gives them\n",
            kMaxSeconds, kMaxFrames);
}

bool parse_seconds(const char *text, double *out) {
    char *end = nullptr;
    errno = 0;
    const double v = strtod(text, &end);
    if (end == text || *end != 0 || errno != 0 || !isfinite(v) || v <= 0 || v > kMaxSeconds) return false;
    *out = v;
    return true;
}

bool parse_frames(const char *text, long *out) {
    char *end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text || *end != 0 || errno != 0 || v < 1 || v > kMaxFrames) return false;
    *out = v;
    return true;
}

// 0: parsed; 1: --help printed; 2: a bad command line (reported).
int parse_options(int argc, char **argv, options *o) {
    bool have_seconds = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        const bool has_value = i + 1 < argc;
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            usage(stdout);
            return 1;
        } else if (strcmp(a, "--check") == 0) {
            o->check = true;
        } else if (strcmp(a, "--seconds") == 0 && has_value) {
            if (!parse_seconds(argv[++i], &o->seconds)) {
                fprintf(stderr, "demo: --seconds wants a number of seconds above 0, at most %.0f: %s\n", kMaxSeconds,
                        argv[i]);
                return 2;
            }
            have_seconds = true;
        } else if (strcmp(a, "--frames") == 0 && has_value) {
            if (!parse_frames(argv[++i], &o->frames)) {
                fprintf(stderr, "demo: --frames wants a whole number from 1 to %ld: %s\n", kMaxFrames, argv[i]);
                return 2;
            }
        } else if (strcmp(a, "--out") == 0 && has_value) {
            o->out = argv[++i];
            if (o->out.empty()) {
                fprintf(stderr, "demo: --out wants a folder name\n");
                return 2;
            }
        } else {
            fprintf(stderr, "demo: unknown option or missing value: %s\n", a);
            usage(stderr);
            return 2;
        }
    }
    if (have_seconds && o->frames != 0) {
        fprintf(stderr, "demo: give --seconds or --frames, not both\n");
        return 2;
    }
    return 0;
}

double now_seconds() {
    static const double period = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1.0 / static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * period;
}

// The back buffer as an RGB image, rows from the top.
bool read_frame(const gl_api &gl, int width, int height, rgb_image *image) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (!no_gl_error(gl, "glReadPixels")) return false;
    image->width = width;
    image->height = height;
    image->pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t *src = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
            uint8_t *dst = &image->pixels[(static_cast<size_t>(y) * width + x) * 3];
            dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
        }
    return true;
}

enum class outcome { ok, mismatch, failed };

// Draws the scene until its time or frame count is up, reads the last frame back before it is
// shown, prints the frame rate and saves the picture.
outcome run_scene(demo_window &window, scene &s, const options &o) {
    gl_api gl;
    window.set_title(s.title());
    if (!window.make_context(s.kind(), &gl) || !s.setup(gl, window.width(), window.height())) {
        fprintf(stderr, "demo: the %s scene cannot be set up\n", s.name());
        return outcome::failed;
    }
    const double start = now_seconds();
    rgb_image frame;
    float last_time = 0;
    long frames = 0;
    bool read = false;
    for (;;) {
        const double elapsed = now_seconds() - start;
        const bool last = o.frames != 0 ? frames + 1 == o.frames : elapsed >= o.seconds;
        last_time = o.frames != 0 ? static_cast<float>(frames) / 30 : static_cast<float>(elapsed);
        s.draw(gl, last_time);
        if (last) read = read_frame(gl, window.width(), window.height(), &frame);
        ++frames;
        if (!window.swap() || !window.pump()) {
            fprintf(stderr, "demo: the window is gone\n");
            s.release(gl);
            return outcome::failed;
        }
        if (last) break;
    }
    const double elapsed = now_seconds() - start;
    const bool drew = no_gl_error(gl, s.name());
    const std::vector<probe> probes = s.probes(last_time);
    s.release(gl);
    window.delete_context();
    printf("%-15s %5ld frames in %6.2f s: %7.1f frames per second\n", s.name(), frames, elapsed, frames / elapsed);
    if (!drew || !read) return outcome::failed;

    const std::string path = o.out + "/" + s.name() + ".png";
    if (!png_write(path.c_str(), frame)) {
        fprintf(stderr, "demo: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return outcome::failed;
    }
    printf("%-15s saved as %s\n", "", path.c_str());
    if (o.check && !check_frame(probes, frame, path.c_str())) return outcome::mismatch;
    return outcome::ok;
}

}  // namespace

int main(int argc, char **argv) {
    options o;
    const int parsed = parse_options(argc, argv, &o);
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    if (!CreateDirectoryA(o.out.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        fprintf(stderr, "demo: cannot make the folder %s (error %lu)\n", o.out.c_str(), GetLastError());
        return 2;
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    demo_window window;
    if (!window.open(kWidth, kHeight)) return 2;
    std::unique_ptr<scene> scenes[] = {make_fixed_function_scene(), make_glsl330_scene(), make_es30_scene()};
    bool mismatch = false;
    for (auto &s : scenes) {
        const outcome r = run_scene(window, *s, o);
        if (r == outcome::failed) return 2;
        mismatch = mismatch || r == outcome::mismatch;
    }
    if (o.check) printf(mismatch ? "check: a scene drew wrong\n" : "check: every scene drew as GL says\n");
    return mismatch ? 1 : 0;
}
