// VORN_INFO: at a context's first make-current the library prints its version, renderer, vendor
// and extension strings to the log stream (stderr when no log file is named).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "e2e.h"

#ifdef _WIN32
#include <io.h>
#define e2e_dup _dup
#define e2e_dup2 _dup2
#define e2e_fileno _fileno
#define e2e_close _close
#else
#include <unistd.h>
#define e2e_dup dup
#define e2e_dup2 dup2
#define e2e_fileno fileno
#define e2e_close close
#endif

namespace {

// What the process writes to stderr from construction to finish().
class stderr_capture {
public:
    // Output already buffered is flushed first, so it reaches the old stderr and not the capture.
    // The descriptor itself is redirected, not just the FILE object, and saved_ keeps a duplicate
    // of the old one for finish() to put back.
    stderr_capture() {
        fflush(stderr);
        file_ = fopen(kPath, "w+b");
        if (file_ == nullptr) return;
        saved_ = e2e_dup(e2e_fileno(stderr));
        if (saved_ >= 0) e2e_dup2(e2e_fileno(file_), e2e_fileno(stderr));
    }
    // Puts stderr back when the scope is left early; after an explicit finish(), file_ is null and
    // this does nothing.
    ~stderr_capture() { finish(); }
    bool ok() const { return file_ != nullptr && saved_ >= 0; }
    std::string finish() {
        std::string text;
        if (file_ == nullptr) return text;
        // Must come before the descriptor is switched back, or text still buffered would miss the
        // file.
        fflush(stderr);
        if (saved_ >= 0) {
            e2e_dup2(saved_, e2e_fileno(stderr));
            e2e_close(saved_);
            saved_ = -1;
        }
        // The duplicated descriptor shares its file offset with file_, which therefore stands
        // after the captured text.
        fseek(file_, 0, SEEK_SET);
        char buffer[4096];
        // Text longer than the buffer arrives in pieces: 10,000 bytes come as 4096, 4096 and 1808.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
        fclose(file_);
        file_ = nullptr;
        remove(kPath);
        return text;
    }

private:
    static constexpr const char *kPath = "e2e_info_print_capture.txt";
    FILE *file_ = nullptr;
    int saved_ = -1;
};

// Whether text holds line as a whole line.
bool has_line(const std::string &text, const std::string &line) {
    // The capture is read back in binary mode, so either line ending can appear.
    return text.find(line + "\n") != std::string::npos || text.find(line + "\r\n") != std::string::npos;
}

}  // namespace

E2E_CASE(vorn_info_prints_the_context_strings_at_the_first_make_current) {
    if (getenv("VORN_LOG_FILE") != nullptr) return;  // the lines go to that file instead
    struct info_case {
        e2e::kind kind;
        const char *version;
    };
    const info_case cases[] = {
        {e2e::kind::legacy30, "3.0 Vorn 11.0.7"},
        {e2e::kind::es30, "OpenGL ES 3.0 Vorn 11.0.7"},
        {e2e::kind::es11, "OpenGL ES-CM 1.1 Vorn 11.0.7"},
    };
    for (const info_case &k : cases) {
        std::string printed, extensions;
        {
            // Set before the context exists and cleared right after, so the last part of this case
            // runs without it.
            e2e::set_env("VORN_INFO", "1");
            stderr_capture capture;
            E2E_REQUIRE(capture.ok());
            e2e::context c({.kind = k.kind, .width = 8, .height = 8});
            e2e::set_env("VORN_INFO", nullptr);
            // Ends the capture before the checks, so stderr is already restored if one fails.
            printed = capture.finish();
            E2E_REQUIRE(c.ok());
            const char *e = reinterpret_cast<const char *>(c.gl.GetString(GL_EXTENSIONS));
            // Copied because the comparison happens after the context is gone.
            extensions = e != nullptr ? e : "";
            const char *v = reinterpret_cast<const char *>(c.gl.GetString(GL_VERSION));
            E2E_CHECK_EQ(std::string(v != nullptr ? v : ""), std::string(k.version));
        }
        const std::string kind = e2e::kind_name(k.kind);
        E2E_CHECK(has_line(printed, std::string("Vorn GL_VERSION = ") + k.version)) << kind << ":\n" << printed;
        E2E_CHECK(has_line(printed, "Vorn GL_RENDERER = Tarsine 0.4 on rastello")) << kind << ":\n" << printed;
        E2E_CHECK(has_line(printed, "Vorn GL_VENDOR = Korvel, Inc.")) << kind << ":\n" << printed;
        E2E_CHECK(has_line(printed, "Vorn GL_EXTENSIONS = " + extensions)) << kind;
    }
    // Without the variable nothing is printed.
    stderr_capture capture;
    E2E_REQUIRE(capture.ok());
    {
        e2e::context c({.kind = e2e::kind::es30, .width = 8, .height = 8});
        E2E_CHECK(c.ok());
    }
    // The context's scope has closed by now, so output from its destruction is captured too.
    const std::string quiet = capture.finish();
    E2E_CHECK(quiet.find("Vorn GL_") == std::string::npos) << quiet;
}
