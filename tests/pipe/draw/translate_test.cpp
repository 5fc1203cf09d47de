// Tests of vertex translation: conversions per format pair, refused pairs, index bounds,
// instancing and the cache keyed by the whole description.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "pipe/draw/translate.h"

namespace {

translate_desc one_element(pipe_format in, pipe_format out, uint32_t stride = 16) {
    translate_desc d{};
    d.output_stride = stride;
    d.nr_elements = 1;
    d.element[0].kind = TRANSLATE_ELEMENT_ATTRIBUTE;
    d.element[0].input_format = in;
    d.element[0].output_format = out;
    return d;
}

struct converted {
    std::vector<uint8_t> bytes;
    bool made = false;
};

converted convert(pipe_format in, pipe_format out, const void *src, uint32_t src_size) {
    converted r;
    translate_desc d = one_element(in, out);
    translate *t = translate_generic_create(&d);
    if (!t) return r;
    r.made = true;
    std::vector<uint8_t> input(src_size + 16);
    memcpy(input.data(), src, src_size);
    r.bytes.assign(16, 0xAB);
    t->set_buffer(t, 0, input.data(), 0, 0, 0);
    t->run_linear(t, 0, 1, 0, 0, r.bytes.data());
    t->release(t);
    return r;
}

struct pair_case {
    pipe_format in, out;
    std::vector<uint8_t> src;
    std::vector<uint8_t> expected;  // bytes written; the rest must keep 0xAB
};

std::vector<uint8_t> floats(std::initializer_list<float> v) {
    std::vector<uint8_t> b(v.size() * 4);
    memcpy(b.data(), v.begin(), b.size());
    return b;
}

TEST(TranslateGeneric, FormatPairsConvertExactly) {
    const pair_case cases[] = {
        // 2.0 x 255 = 510: the low byte, no clamping.
        {PIPE_FORMAT_R32_FLOAT, PIPE_FORMAT_R8_UNORM, floats({2.0f}), {254}},
        {PIPE_FORMAT_R32G32B32A32_FLOAT, PIPE_FORMAT_R8G8B8A8_UNORM, floats({1.0f, 0.5f, 0.0f, 0.25f}),
         {255, 127, 0, 63}},
        {PIPE_FORMAT_R32G32B32A32_FLOAT, PIPE_FORMAT_B8G8R8A8_UNORM, floats({1.0f, 0.5f, 0.0f, 0.25f}),
         {0, 127, 255, 63}},
        {PIPE_FORMAT_R32G32B32A32_FLOAT, PIPE_FORMAT_A8R8G8B8_UNORM, floats({1.0f, 0.5f, 0.0f, 0.25f}),
         {63, 255, 127, 0}},
        {PIPE_FORMAT_R32G32_FLOAT, PIPE_FORMAT_R16G16_SNORM, floats({-1.0f, 0.5f}), {0x01, 0x80, 0xFF, 0x3F}},
        {PIPE_FORMAT_R32_FLOAT, PIPE_FORMAT_R16_FLOAT, floats({65520.0f}), {0x00, 0x7C}},
        {PIPE_FORMAT_R32_FLOAT, PIPE_FORMAT_R16_FLOAT, floats({1.0f}), {0x00, 0x3C}},
        {PIPE_FORMAT_R32_FLOAT, PIPE_FORMAT_R64_FLOAT, floats({0.5f}), {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}},
        {PIPE_FORMAT_R32_FLOAT, PIPE_FORMAT_R32_UNORM, floats({1.0f}), {0xFF, 0xFF, 0xFF, 0xFF}},
        {PIPE_FORMAT_R32_FLOAT, PIPE_FORMAT_R8_SSCALED, floats({-3.7f}), {0xFD}},
        // Same format in and out: a byte copy of the block.
        {PIPE_FORMAT_R8G8B8_UNORM, PIPE_FORMAT_R8G8B8_UNORM, {1, 2, 3}, {1, 2, 3}},
        // Pure integers pass as integers, widened.
        {PIPE_FORMAT_R16G16_UINT, PIPE_FORMAT_R32G32_UINT, {0x34, 0x12, 0xFF, 0xFF},
         {0x34, 0x12, 0, 0, 0xFF, 0xFF, 0, 0}},
        {PIPE_FORMAT_R32G32B32A32_FLOAT, PIPE_FORMAT_R10G10B10A2_SNORM, floats({0.0f, 0.0f, 0.0f, -1.0f}),
         {0, 0, 0, 0xC0}},
        {PIPE_FORMAT_R32G32B32A32_FLOAT, PIPE_FORMAT_R10G10B10A2_SNORM, floats({0.0f, 0.0f, 0.0f, 0.5f}),
         {0, 0, 0, 0}},
        {PIPE_FORMAT_R32G32B32A32_FLOAT, PIPE_FORMAT_R10G10B10A2_UNORM, floats({1.0f, 0.0f, 2.0f, 1.0f}),
         {0xFF, 0x03, 0xF0, 0xFF}},
        // An output without an emit function writes nothing.
        {PIPE_FORMAT_R32_FLOAT, PIPE_FORMAT_R32_FIXED, floats({1.0f}), {}},
    };
    for (const pair_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "in " << c.in << " out " << c.out);
        const converted r = convert(c.in, c.out, c.src.data(), static_cast<uint32_t>(c.src.size()));
        ASSERT_TRUE(r.made);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(r.bytes[i], i < c.expected.size() ? c.expected[i] : 0xAB) << "byte " << i;
    }
}

TEST(TranslateGeneric, RefusesMismatchedPureIntegerPairs) {
    const struct {
        pipe_format in, out;
        bool accepted;
    } cases[] = {
        {PIPE_FORMAT_R16G16_UINT, PIPE_FORMAT_R32G32_UINT, true},
        {PIPE_FORMAT_R16G16_UINT, PIPE_FORMAT_R8G8_UINT, false},  // narrower
        {PIPE_FORMAT_R8_UINT, PIPE_FORMAT_R32_FLOAT, false},  // channel type differs
        {PIPE_FORMAT_R16G16_SINT, PIPE_FORMAT_R32G32B32A32_SINT, true},
        {static_cast<pipe_format>(0xFFFFu), PIPE_FORMAT_R32_FLOAT, false},  // no input description
    };
    for (const auto &c : cases) {
        translate_desc d = one_element(c.in, c.out);
        translate *t = translate_generic_create(&d);
        EXPECT_EQ(t != nullptr, c.accepted) << c.in << " -> " << c.out;
        if (t) t->release(t);
    }
}

TEST(TranslateGeneric, HalfFloatRounding) {
    const struct {
        float in;
        uint16_t out;
    } cases[] = {
        {1.0f, 0x3C00}, {0.1f, 0x2E66}, {65519.0f, 0x7BFF}, {65520.0f, 0x7C00}, {65536.0f, 0x7BFF},
        {std::bit_cast<float>(0x33800000u), 0x0001},  // 2^-24, the smallest half denormal
        {-2.0f, 0xC000}, {std::bit_cast<float>(0x7F800000u), 0x7C00}, {std::bit_cast<float>(0xFFC00000u), 0xFE00},
    };
    for (const auto &c : cases) EXPECT_EQ(translate_float_to_half16(c.in), c.out) << c.in;
}

TEST(TranslateGeneric, IndicesAreHeldInsideTheBuffer) {
    float data[10];
    for (int i = 0; i < 10; ++i) data[i] = static_cast<float>(i);
    translate_desc d = one_element(PIPE_FORMAT_R32_FLOAT, PIPE_FORMAT_R32_FLOAT, 4);
    translate *t = translate_generic_create(&d);
    ASSERT_NE(t, nullptr);
    t->set_buffer(t, 0, data, 4, 5, 5);
    const uint32_t idx32[3] = {0, 5, 9};
    const uint16_t idx16[3] = {0, 5, 9};
    const uint8_t idx8[3] = {0, 5, 9};
    float out[3];
    t->run_indexed32(t, idx32, 3, 0, 0, out);
    EXPECT_EQ(out[0], 0.0f); EXPECT_EQ(out[1], 5.0f); EXPECT_EQ(out[2], 5.0f);
    t->run_indexed16(t, idx16, 3, 0, 0, out);
    EXPECT_EQ(out[2], 5.0f);
    t->run_indexed8(t, idx8, 3, 0, 0, out);
    EXPECT_EQ(out[2], 5.0f);
    t->release(t);

    // Per-instance elements: divisor 3 steps once every three instances, and their index
    // is held inside the buffer at the instance bound, whatever the bound of vertex indices
    // (here 0); a base instance near the top of the range does not wrap to the start.
    d.element[0].instance_divisor = 3;
    t = translate_generic_create(&d);
    ASSERT_NE(t, nullptr);
    t->set_buffer(t, 0, data, 4, 0, 5);
    const struct {
        uint32_t start_instance, instance;
        float expected;
    } inst[] = {{0, 0, 0}, {0, 2, 0}, {0, 3, 1}, {2, 4, 3}, {4, 9, 5}, {0, 300, 5}, {0xFFFFFFFFu, 3, 5}};
    for (const auto &c : inst) {
        float o[2] = {-1, -1};
        t->run_linear(t, 0, 2, c.start_instance, c.instance, o);
        EXPECT_EQ(o[0], c.expected) << c.start_instance << "/" << c.instance;
        EXPECT_EQ(o[1], c.expected);
    }
    t->release(t);
}

TEST(TranslateGeneric, InstanceIdElements) {
    translate_desc d{};
    d.output_stride = 8;
    d.nr_elements = 2;
    d.element[0] = {TRANSLATE_ELEMENT_INSTANCE_ID, PIPE_FORMAT_R32_USCALED, PIPE_FORMAT_R32_USCALED, 0, 0, 0, 0};
    d.element[1] = {TRANSLATE_ELEMENT_INSTANCE_ID, PIPE_FORMAT_R32_USCALED, PIPE_FORMAT_R32_FLOAT, 0, 0, 0, 4};
    translate *t = translate_generic_create(&d);
    ASSERT_NE(t, nullptr);
    uint32_t out[2] = {};
    t->run_linear(t, 0, 1, 0, 7, out);
    EXPECT_EQ(out[0], 7u);
    EXPECT_EQ(out[1], std::bit_cast<uint32_t>(7.0f));
    // A run of zero vertices writes nothing and reads no index.
    out[0] = 99;
    t->run_indexed32(t, nullptr, 0, 0, 7, out);
    EXPECT_EQ(out[0], 99u);
    t->release(t);
}

TEST(TranslateCache, KeyedByTheWholeDescription) {
    translate_cache *cache = translate_cache_create();
    ASSERT_NE(cache, nullptr);
    translate_desc a = one_element(PIPE_FORMAT_R32G32_FLOAT, PIPE_FORMAT_R32G32_FLOAT, 8);
    translate *ta = translate_cache_find(cache, &a);
    ASSERT_NE(ta, nullptr);
    EXPECT_EQ(translate_cache_find(cache, &a), ta);
    EXPECT_EQ(translate_desc_hash(a), a.output_stride ^ a.nr_elements ^ a.element[0].kind ^ a.element[0].input_format ^
                                          a.element[0].output_format ^ 0u ^ 0u ^ 0u);
    // Equal key bytes with a non-zero tail are another entry: the tail is the caller's to zero.
    translate_desc tail = a;
    reinterpret_cast<uint8_t *>(&tail)[799] = 1;
    translate *tt = translate_cache_find(cache, &tail);
    ASSERT_NE(tt, nullptr);
    EXPECT_NE(tt, ta);
    // An empty description hashes to its two header words and is cached like any other.
    translate_desc empty{};
    empty.output_stride = 12;
    EXPECT_EQ(translate_desc_hash(empty), 12u);
    translate *te = translate_cache_find(cache, &empty);
    EXPECT_NE(te, nullptr);
    EXPECT_EQ(translate_cache_find(cache, &empty), te);
    // A pair no implementation can translate is not cached.
    translate_desc bad = one_element(PIPE_FORMAT_R8_UINT, PIPE_FORMAT_R32_FLOAT);
    EXPECT_EQ(translate_cache_find(cache, &bad), nullptr);
    translate_cache_free(cache);
    translate_cache_free(translate_cache_create());  // an empty cache frees its table only
}

}  // namespace
