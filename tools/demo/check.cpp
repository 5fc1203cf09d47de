// Compares probes with the read-back frame and with the saved file.
#include "check.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

// The pixel at window coordinates (x, y), row 0 at the bottom, of an image stored from the top.
const uint8_t *pixel_at(const rgb_image &image, int x, int y) {
    // Row 0 is the last one stored: in an 8x6 image, (2, 0) is pixel 5 * 8 + 2 = 42, at byte 126.
    // Nothing is checked here, so callers must pass coordinates inside the image.
    return &image.pixels[(static_cast<size_t>(image.height - 1 - y) * image.width + x) * 3];
}

// The tolerance is inclusive and applies to each channel separately.
bool within(const uint8_t *got, const int want[3], int tolerance) {
    for (int c = 0; c < 3; ++c)
        if (abs(got[c] - want[c]) > tolerance) return false;
    return true;
}

}  // namespace

// Apart from an unreadable file, a failure does not end the check, so one run reports every
// mismatch.
bool check_frame(const std::vector<probe> &probes, const rgb_image &frame, const char *png_path) {
    rgb_image saved;
    std::string error;
    if (!png_read(png_path, &saved, &error)) {
        printf("  FAIL  %s does not read back: %s\n", png_path, error.c_str());
        return false;
    }
    bool ok = png_checksums_ok();
    if (!ok) printf("  FAIL  the PNG writer's CRC-32 or Adler-32 misses its check value\n");
    if (saved.width != frame.width || saved.height != frame.height || saved.pixels != frame.pixels) {
        printf("  FAIL  %s (%dx%d) does not hold the frame drawn (%dx%d)\n", png_path, saved.width, saved.height,
               frame.width, frame.height);
        ok = false;
    } else {
        printf("  ok    %s reads back as the frame drawn\n", png_path);
    }
    for (const probe &p : probes) {
        // Must come before pixel_at, which would index outside the pixels.
        if (p.x < 0 || p.y < 0 || p.x >= frame.width || p.y >= frame.height) {
            printf("  FAIL  %s: pixel (%d, %d) is outside the frame\n", p.what.c_str(), p.x, p.y);
            ok = false;
            continue;
        }
        const int want[3] = {to_unorm8(p.r), to_unorm8(p.g), to_unorm8(p.b)};
        const uint8_t *drawn = pixel_at(frame, p.x, p.y);
        const bool drawn_ok = within(drawn, want, p.tolerance);
        // Starts from the drawn result, so a file of another size, already reported above, is not
        // blamed again for each probe.
        bool saved_ok = drawn_ok;
        // The probe was checked against the frame's size only, so the saved image is read just
        // when its size is the same.
        if (saved.width == frame.width && saved.height == frame.height)
            saved_ok = within(pixel_at(saved, p.x, p.y), want, p.tolerance);
        printf("  %s  %s at (%d, %d): expected %d,%d,%d (within %d), drawn %d,%d,%d%s\n",
               drawn_ok && saved_ok ? "ok  " : "FAIL", p.what.c_str(), p.x, p.y, want[0], want[1], want[2], p.tolerance,
               drawn[0], drawn[1], drawn[2], drawn_ok && !saved_ok ? ", but not in the file" : "");
        ok = ok && drawn_ok && saved_ok;
    }
    return ok;
}
