// Tests of the generated-code converter: every layout it takes writes the same bytes as
// the generic converter for the same buffers, indices and instances; layouts it does not
// take, and systems without SSE or executable pages, get the generic converter.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "os/os_testing.h"
#include "pipe/draw/translate.h"
#include "pipe/util/u_cpu_detect.h"
#include "pipe/util/cpu_test_util.h"

namespace {

struct element_case {
    pipe_format in, out;
    uint32_t buffer = 0, input_offset = 0, divisor = 0, output_offset = 0;
    bool instance_id = false;
};

struct layout {
    std::vector<element_case> elements;
    uint32_t output_stride;
    uint32_t strides[3];  // per buffer
};

translate_desc make_desc(const layout &l) {
    translate_desc d{};
    d.output_stride = l.output_stride;
    d.nr_elements = static_cast<uint32_t>(l.elements.size());
    for (size_t i = 0; i < l.elements.size(); ++i) {
        const element_case &e = l.elements[i];
        translate_element &te = d.element[i];
        te.kind = e.instance_id ? TRANSLATE_ELEMENT_INSTANCE_ID : TRANSLATE_ELEMENT_ATTRIBUTE;
        te.input_format = e.instance_id ? PIPE_FORMAT_R32_USCALED : e.in;
        te.output_format = e.out;
        te.input_buffer = e.buffer;
        te.input_offset = e.input_offset;
        te.instance_divisor = e.divisor;
        te.output_offset = e.output_offset;
    }
    return d;
}

// Buffers sized exactly to their last vertex, so that AddressSanitizer sees any read past it.
struct buffers {
    std::vector<std::vector<uint8_t>> data;
    std::vector<uint32_t> max_index;
};

buffers make_buffers(const layout &l, std::mt19937 &rng) {
    buffers b;
    b.data.resize(3);
    b.max_index = {9, 4, 2};
    for (uint32_t k = 0; k < 3; ++k) {
        uint32_t extent = 0;
        for (const element_case &e : l.elements) {
            if (e.instance_id || e.buffer != k) continue;
            extent = std::max(extent, e.input_offset + util_format_get_blocksize(e.in));
        }
        if (extent == 0) continue;
        b.data[k].resize(size_t{b.max_index[k]} * l.strides[k] + extent);
        for (uint8_t &byte : b.data[k]) byte = static_cast<uint8_t>(rng());
    }
    return b;
}

void bind(translate *t, const layout &l, const buffers &b) {
    for (uint32_t k = 0; k < 3; ++k) {
        // Per-vertex indices are bounded below the buffer's end (a draw's vertex range),
        // per-instance ones by the buffer alone.
        if (!b.data[k].empty()) t->set_buffer(t, k, b.data[k].data(), l.strides[k], b.max_index[k] / 2, b.max_index[k]);
    }
}

enum class run_kind { linear, i32, i16, i8 };

std::vector<uint8_t> run(translate *t, run_kind kind, const std::vector<uint32_t> &indices, uint32_t start,
                         uint32_t start_instance, uint32_t instance_id, uint32_t output_stride) {
    const uint32_t count = static_cast<uint32_t>(indices.size());
    std::vector<uint8_t> out(size_t{count} * output_stride + 64, 0xA5);
    std::vector<uint16_t> i16(indices.begin(), indices.end());
    std::vector<uint8_t> i8(indices.begin(), indices.end());
    switch (kind) {
    case run_kind::linear: t->run_linear(t, start, count, start_instance, instance_id, out.data()); break;
    case run_kind::i32: t->run_indexed32(t, indices.data(), count, start_instance, instance_id, out.data()); break;
    case run_kind::i16: t->run_indexed16(t, i16.data(), count, start_instance, instance_id, out.data()); break;
    case run_kind::i8: t->run_indexed8(t, i8.data(), count, start_instance, instance_id, out.data()); break;
    }
    return out;
}

// Runs the layout through both converters with every index form and a few instances.
// Returns whether the generator took it.
bool compare_with_generic(const layout &l, uint32_t seed) {
    const translate_desc d = make_desc(l);
    translate *sse = translate_sse_create(&d);
    translate *generic = translate_generic_create(&d);
    EXPECT_NE(generic, nullptr);
    if (!sse || !generic) {
        if (generic) generic->release(generic);
        return false;
    }
    std::mt19937 rng(seed);
    const buffers b = make_buffers(l, rng);
    bind(sse, l, b);
    bind(generic, l, b);
    // Indices past max index are held at it; 255 fits every index size.
    const std::vector<uint32_t> indices = {0, 3, 9, 12, 255, 1, 7, 2};
    for (run_kind kind : {run_kind::linear, run_kind::i32, run_kind::i16, run_kind::i8}) {
        for (const auto &[start_instance, instance_id] :
             {std::pair{0u, 0u}, {0u, 2u}, {5u, 3u}, {1u, 7u}, {0xFFFFFFF0u, 20u}}) {
            // A linear run from 6 crosses max index 9 of buffer 0.
            const uint32_t start = 6;
            EXPECT_EQ(run(sse, kind, indices, start, start_instance, instance_id, l.output_stride),
                      run(generic, kind, indices, start, start_instance, instance_id, l.output_stride))
                << "run " << static_cast<int>(kind) << " instance " << start_instance << "+" << instance_id;
        }
    }
    sse->release(sse);
    generic->release(generic);
    return true;
}

using F = pipe_format;

TEST(TranslateSse, LayoutsMatchTheGenericConverter) {
    const struct {
        const char *name;
        layout l;
        bool generated;
    } cases[] = {
        {"position and colour to float4",
         {{{PIPE_FORMAT_R32G32B32_FLOAT, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 0},
           {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 12, 0, 16}},
          32, {16, 0, 0}},
         true},
        {"float outputs of 1 to 4 channels",
         {{{PIPE_FORMAT_R16G16_UNORM, PIPE_FORMAT_R32_FLOAT, 0, 0},
           {PIPE_FORMAT_R8G8B8_SNORM, PIPE_FORMAT_R32G32_FLOAT, 0, 4, 0, 4},
           {PIPE_FORMAT_R16G16B16A16_SNORM, PIPE_FORMAT_R32G32B32_FLOAT, 0, 8, 0, 12},
           {PIPE_FORMAT_R16_USCALED, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 16, 0, 24},
           {PIPE_FORMAT_R8G8_SSCALED, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 18, 0, 40},
           {PIPE_FORMAT_R32G32_SSCALED, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 20, 0, 56},
           {PIPE_FORMAT_R8_USCALED, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 28, 0, 72}},
          88, {29, 0, 0}},
         true},
        {"swizzled and constant channels",
         {{{PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 0},
           {PIPE_FORMAT_A8_UNORM, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 4, 0, 16},
           {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_B8G8R8A8_UNORM, 0, 0, 0, 32},
           {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_A8R8G8B8_UNORM, 0, 0, 0, 36},
           {PIPE_FORMAT_A8B8G8R8_UNORM, PIPE_FORMAT_R8G8B8A8_UNORM, 0, 0, 0, 72},
           {PIPE_FORMAT_R8G8B8_UNORM, PIPE_FORMAT_R8G8B8A8_UNORM, 0, 0, 0, 40},
           {PIPE_FORMAT_R16G16_SSCALED, PIPE_FORMAT_R16G16B16A16_SSCALED, 0, 6, 0, 44},
           {PIPE_FORMAT_R8G8_UINT, PIPE_FORMAT_R8G8B8A8_UINT, 0, 2, 0, 52},
           {PIPE_FORMAT_R32G32_SINT, PIPE_FORMAT_R32G32B32A32_SINT, 0, 8, 0, 56}},
          76, {16, 0, 0}},
         true},
        {"copies of every size",
         {{{PIPE_FORMAT_R8_UNORM, PIPE_FORMAT_R8_UNORM, 0, 0},
           {PIPE_FORMAT_R8G8_UNORM, PIPE_FORMAT_R8G8_UNORM, 0, 1, 0, 1},
           {PIPE_FORMAT_R8G8B8_UNORM, PIPE_FORMAT_R8G8B8_UNORM, 0, 3, 0, 3},
           {PIPE_FORMAT_R32_FLOAT, PIPE_FORMAT_R32_FLOAT, 0, 6, 0, 6},
           {PIPE_FORMAT_R16G16B16_UNORM, PIPE_FORMAT_R16G16B16_UNORM, 0, 10, 0, 10},
           {PIPE_FORMAT_R32G32_FLOAT, PIPE_FORMAT_R32G32_FLOAT, 0, 16, 0, 16},
           {PIPE_FORMAT_R32G32B32_FLOAT, PIPE_FORMAT_R32G32B32_FLOAT, 0, 24, 0, 24},
           {PIPE_FORMAT_R32G32B32A32_FLOAT, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 36, 0, 36},
           {PIPE_FORMAT_R64G64B64_FLOAT, PIPE_FORMAT_R64G64B64_FLOAT, 0, 52, 0, 52},
           {PIPE_FORMAT_R64G64B64A64_FLOAT, PIPE_FORMAT_R64G64B64A64_FLOAT, 0, 76, 0, 76}},
          108, {108, 0, 0}},
         true},
        {"instancing over three buffers and the instance id",
         {{{PIPE_FORMAT_R32G32B32_FLOAT, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 0},
           {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_R32G32B32A32_FLOAT, 1, 0, 1, 16},
           {PIPE_FORMAT_R32G32_FLOAT, PIPE_FORMAT_R32G32_FLOAT, 2, 4, 3, 32},
           {PIPE_FORMAT_R16G16_UNORM, PIPE_FORMAT_R32G32_FLOAT, 1, 4, 1, 40},
           {PIPE_FORMAT_R32_USCALED, PIPE_FORMAT_R32_USCALED, 0, 0, 0, 48, true},
           {PIPE_FORMAT_R32_USCALED, PIPE_FORMAT_R32_FLOAT, 0, 0, 0, 52, true},
           {PIPE_FORMAT_R8_UNORM, PIPE_FORMAT_R32_FLOAT, 0, 12, 0, 56}},
          60, {13, 8, 12}},
         true},
        {"a constant attribute (stride 0)",
         {{{PIPE_FORMAT_R32G32B32A32_FLOAT, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 0}}, 16, {0, 0, 0}},
         true},
        // Conversions the generic converter rounds differently stay with it.
        {"packed 10/10/10/2 input", {{{PIPE_FORMAT_R10G10B10A2_UNORM, PIPE_FORMAT_R32G32B32A32_FLOAT}}, 16, {4}}, false},
        {"half-float input", {{{PIPE_FORMAT_R16G16_FLOAT, PIPE_FORMAT_R32G32_FLOAT}}, 8, {4}}, false},
        {"float to bytes", {{{PIPE_FORMAT_R32G32B32A32_FLOAT, PIPE_FORMAT_R8G8B8A8_UNORM}}, 4, {16}}, false},
        {"unsigned 32-bit to float", {{{PIPE_FORMAT_R32_UNORM, PIPE_FORMAT_R32_FLOAT}}, 4, {4}}, false},
        {"16-bit normalized widening", {{{PIPE_FORMAT_R16G16_UNORM, PIPE_FORMAT_R16G16B16A16_UNORM}}, 8, {4}}, false},
        {"instance id to half floats",
         {{{PIPE_FORMAT_R32_USCALED, PIPE_FORMAT_R16_FLOAT, 0, 0, 0, 0, true}}, 4, {0}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compare_with_generic(c.l, 7), c.generated);
        // The cache hands out the generated converter exactly when the generator takes it.
        const translate_desc d = make_desc(c.l);
        translate *t = translate_create(&d);
        ASSERT_NE(t, nullptr);
        translate *generic = translate_generic_create(&d);
        ASSERT_NE(generic, nullptr);
        EXPECT_EQ(t->release != generic->release, c.generated);
        generic->release(generic);
        t->release(t);
    }
}

TEST(TranslateSse, RandomLayoutsMatchTheGenericConverter) {
    const std::pair<F, F> pairs[] = {
        {PIPE_FORMAT_R32G32B32_FLOAT, PIPE_FORMAT_R32G32B32A32_FLOAT},
        {PIPE_FORMAT_R32G32_FLOAT, PIPE_FORMAT_R32G32B32A32_FLOAT},
        {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_R32G32B32A32_FLOAT},
        {PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_R32G32B32_FLOAT},
        {PIPE_FORMAT_R16G16B16_SNORM, PIPE_FORMAT_R32G32B32A32_FLOAT},
        {PIPE_FORMAT_R8G8_SNORM, PIPE_FORMAT_R32G32_FLOAT},
        {PIPE_FORMAT_R16G16B16A16_UNORM, PIPE_FORMAT_R32G32B32A32_FLOAT},
        {PIPE_FORMAT_R32G32B32A32_SSCALED, PIPE_FORMAT_R32G32B32A32_FLOAT},
        {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_B8G8R8A8_UNORM},
        {PIPE_FORMAT_R16G16B16A16_UINT, PIPE_FORMAT_R16G16B16A16_UINT},
        {PIPE_FORMAT_R8G8B8_USCALED, PIPE_FORMAT_R8G8B8A8_USCALED},
        {PIPE_FORMAT_R32_FLOAT, PIPE_FORMAT_R32G32B32A32_FLOAT},
        {PIPE_FORMAT_R16G16_FLOAT, PIPE_FORMAT_R32G32_FLOAT},  // refused: the whole layout goes generic
    };
    std::mt19937 rng(1234);
    int generated = 0;
    for (int round = 0; round < 60; ++round) {
        layout l{};
        const uint32_t n = 1 + rng() % 5;
        uint32_t out_offset = 0;
        uint32_t extent[3] = {0, 0, 0};
        for (uint32_t i = 0; i < n; ++i) {
            const auto &[in, out] = pairs[rng() % std::size(pairs)];
            element_case e{in, out};
            e.buffer = rng() % 3;
            e.input_offset = extent[e.buffer] + rng() % 3;
            extent[e.buffer] = e.input_offset + util_format_get_blocksize(in);
            e.divisor = rng() % 4 == 0 ? 1 + rng() % 3 : 0;
            e.output_offset = out_offset;
            out_offset += util_format_get_blocksize(out);
            l.elements.push_back(e);
        }
        l.output_stride = out_offset + rng() % 8;
        for (uint32_t k = 0; k < 3; ++k) l.strides[k] = rng() % 5 == 0 ? 0 : extent[k] + rng() % 9;
        SCOPED_TRACE(round);
        generated += compare_with_generic(l, round) ? 1 : 0;
    }
    EXPECT_GT(generated, 0);

    // The most elements a description holds: routines past the first code-buffer size and
    // loops too long for a short backward jump.
    layout full{};
    uint32_t extent[3] = {0, 0, 0};
    for (uint32_t i = 0; i < TRANSLATE_MAX_ELEMENTS; ++i) {
        const auto &[in, out] = pairs[i % (std::size(pairs) - 1)];
        element_case e{in, out, i % 3, extent[i % 3], i % 7 == 6 ? 2u : 0u, full.output_stride};
        extent[i % 3] += util_format_get_blocksize(in);
        full.output_stride += util_format_get_blocksize(out);
        full.elements.push_back(e);
    }
    for (uint32_t k = 0; k < 3; ++k) full.strides[k] = extent[k];
    EXPECT_TRUE(compare_with_generic(full, 99));
}

layout position_colour() {
    return {{{PIPE_FORMAT_R32G32B32_FLOAT, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 0},
             {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 12, 0, 16}},
            32,
            {16, 0, 0}};
}

TEST(TranslateSse, ValuesOfTheCommonConversions) {
    const translate_desc d = make_desc(position_colour());
    translate *t = translate_sse_create(&d);
    ASSERT_NE(t, nullptr);
    const float position[3] = {1.5f, -2.0f, 3.25f};
    uint8_t vertex[16];
    memcpy(vertex, position, 12);
    vertex[12] = 255, vertex[13] = 0, vertex[14] = 51, vertex[15] = 128;
    t->set_buffer(t, 0, vertex, 16, 0, 0);
    float out[8];
    t->run_linear(t, 0, 1, 0, 0, out);
    EXPECT_EQ(out[0], 1.5f);
    EXPECT_EQ(out[2], 3.25f);
    EXPECT_EQ(out[3], 1.0f);  // w of a three-channel position
    EXPECT_EQ(out[4], 1.0f);  // 255 x 1/255 in single precision
    EXPECT_EQ(out[5], 0.0f);
    EXPECT_EQ(out[6], 51.0f * std::bit_cast<float>(0x3b808081u));
    // Count 0 touches nothing.
    float untouched[8];
    memset(untouched, 0x5A, sizeof(untouched));
    t->run_linear(t, 0, 0, 0, 0, untouched);
    t->run_indexed16(t, nullptr, 0, 0, 0, untouched);
    for (float f : untouched) EXPECT_EQ(std::bit_cast<uint32_t>(f), 0x5A5A5A5Au);
    t->release(t);
}

// Signed normalized inputs: the most negative value and the one above it convert to exactly
// -1, the largest to 1, in the generated routine and the generic converter alike.
TEST(TranslateSse, SignedNormalizedExtremes) {
    const layout l = {{{PIPE_FORMAT_R8G8B8A8_SNORM, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 0},
                       {PIPE_FORMAT_R16G16B16A16_SNORM, PIPE_FORMAT_R32G32B32A32_FLOAT, 0, 4, 0, 16}},
                      32,
                      {12, 0, 0}};
    const translate_desc d = make_desc(l);
    const int8_t b[4] = {-128, -127, 127, 0};
    const int16_t h[4] = {-32768, -32767, 32767, 0};
    uint8_t vertex[12];
    memcpy(vertex, b, 4);
    memcpy(vertex + 4, h, 8);
    for (translate *t : {translate_sse_create(&d), translate_generic_create(&d)}) {
        ASSERT_NE(t, nullptr);
        t->set_buffer(t, 0, vertex, 12, 0, 0);
        float out[8];
        t->run_linear(t, 0, 1, 0, 0, out);
        for (int block : {0, 4}) {
            EXPECT_EQ(out[block + 0], -1.0f) << block;
            EXPECT_EQ(out[block + 1], -1.0f) << block;
            EXPECT_EQ(out[block + 2], 1.0f) << block;
            EXPECT_EQ(out[block + 3], 0.0f) << block;
        }
        t->release(t);
    }
}

TEST(TranslateSse, RunsBeforeEveryBufferIsSetSkipTheMissingElements) {
    const layout l = {{{PIPE_FORMAT_R32G32_FLOAT, PIPE_FORMAT_R32G32_FLOAT, 0, 0},
                       {PIPE_FORMAT_R32G32_FLOAT, PIPE_FORMAT_R32G32_FLOAT, 1, 0, 0, 8}},
                      16,
                      {8, 8, 0}};
    const translate_desc d = make_desc(l);
    translate *t = translate_sse_create(&d);
    ASSERT_NE(t, nullptr);
    const float a[2] = {1.0f, 2.0f};
    t->set_buffer(t, 0, a, 8, 0, 0);
    float out[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    t->run_linear(t, 0, 1, 0, 0, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[2], -1.0f);
    t->release(t);
}

TEST(TranslateSse, WithoutSseOrExecutablePagesTheGenericConverterIsUsed) {
    const translate_desc d = make_desc(position_colour());
    os_test_set_exec_pages_refused(true);
    EXPECT_EQ(translate_sse_create(&d), nullptr);
    translate *t = translate_create(&d);
    ASSERT_NE(t, nullptr);
    os_test_set_exec_pages_refused(false);
    const float v[4] = {1.0f, 2.0f, 3.0f, 0.0f};
    t->set_buffer(t, 0, v, 16, 0, 0);
    float out[8];
    t->run_linear(t, 0, 1, 0, 0, out);
    EXPECT_EQ(out[3], 1.0f);
    t->release(t);

    util_cpu_features_reset_for_testing(featureless_cpuid_source());
    EXPECT_EQ(translate_sse_create(&d), nullptr);
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
    translate *again = translate_sse_create(&d);
    EXPECT_NE(again, nullptr);
    if (again) again->release(again);
}

}  // namespace
