// A small harness for interpreter tests: assemble, bind, fill inputs, run, read registers.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "pipe/zirc/zirc_interp.h"
#include "zirc_test_util.h"

// Gives interpreter tests one object that owns an interpreter and its token program: load()
// assembles and binds the text, the input calls store lane values, run() executes, and temps or
// outputs are read back as raw 32-bit words. Floats, ints and doubles pass through that bit form,
// so comparisons are exact except where the expected value is the NaN marker.
constexpr uint32_t fb(float f) { return std::bit_cast<uint32_t>(f); }
constexpr uint32_t ib(int32_t i) { return static_cast<uint32_t>(i); }
// Expected-value marker: any NaN.
constexpr uint32_t any_nan = 0x7FC00001u;

struct zirc_machine {
    zirc_interp *m = zirc_interp_new();
    std::vector<zirc_token> tokens;

    ~zirc_machine() { zirc_interp_free(m); }

    bool load(const char *text, zirc_sampler *sampler = nullptr) {
        bool ok = false;
        tokens = zirc_test_assemble(text, &ok);
        EXPECT_TRUE(ok) << text;
        if (!ok) return false;
        // The tokens live in a member, so the pointer handed over here stays valid until the next
        // load() or the destructor.
        zirc_interp_bind_program(m, tokens.data(), sampler);
        return true;
    }
    // Every channel of input register r gets the four lane values.
    void input(uint32_t r, const uint32_t lanes[4]) {
        for (auto &c : m->inputs[r].c)
            for (int l = 0; l < 4; ++l) c.u[l] = lanes[l];
    }
    void input_channel(uint32_t r, uint32_t c, uint32_t a, uint32_t b, uint32_t cc, uint32_t d) {
        const uint32_t v[4] = {a, b, cc, d};
        for (int l = 0; l < 4; ++l) m->inputs[r].c[c].u[l] = v[l];
    }
    void input_double(uint32_t r, uint32_t pair, const double lanes[4]) {
        for (int l = 0; l < 4; ++l) {
            const uint64_t bits = std::bit_cast<uint64_t>(lanes[l]);
            // A double fills two channels, low word first: pair 1 uses channels 2 and 3, and 1.0
            // is stored there as 0 and 0x3FF00000.
            m->inputs[r].c[2 * pair].u[l] = static_cast<uint32_t>(bits);
            m->inputs[r].c[2 * pair + 1].u[l] = static_cast<uint32_t>(bits >> 32);
        }
    }
    uint32_t run() { return zirc_interp_run(m); }
    zirc_channel &temp(uint32_t r, uint32_t c) { return m->temps[r].c[c]; }
    zirc_channel &out(uint32_t r, uint32_t c) { return m->outputs[r].c[c]; }
    double out_double(uint32_t r, uint32_t pair, int lane) {
        const uint64_t bits = (static_cast<uint64_t>(m->outputs[r].c[2 * pair + 1].u[lane]) << 32) |
                              m->outputs[r].c[2 * pair].u[lane];
        return std::bit_cast<double>(bits);
    }
};

inline bool lane_matches(uint32_t got, uint32_t expected) {
    // Bit equality would reject a NaN with another payload or sign, so the marker switches to a
    // class test.
    if (expected == any_nan) return std::isnan(std::bit_cast<float>(got));
    return got == expected;
}
