// The vertex fallback through the binder, on a mock driver that lacks vertex formats,
// unaligned offsets or strides, or caller memory: what the driver is given must read as the
// same attribute values the caller bound.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "mock_pipe.h"
#include "pipe/format/u_format.h"
#include "pipe/p_refcount.h"
#include "pipe/rastello/rastello_driver.h"
#include "pipe/util/cso_binder.h"
#include "pipe/util/u_draw.h"
#include "pipe/util/u_vertex_fallback.h"
#include "util/half_float.h"

namespace {

// The value channel c of attribute a holds at element n: exact in half floats.
float value(uint32_t a, uint32_t n, uint32_t c) { return static_cast<float>(a * 16 + n % 128) + c * 0.25f; }

// Formats not listed count as four channels, which in this file's rows means R32G32B32A32_FLOAT.
// put() writes this many values and driver_reads() reads this many, so a format with fewer
// channels needs its own case before a row can use it.
uint32_t channels(pipe_format f) {
    switch (f) {
    case PIPE_FORMAT_R32_FLOAT: return 1;
    case PIPE_FORMAT_R32G32_FLOAT: case PIPE_FORMAT_R16G16_FLOAT: return 2;
    case PIPE_FORMAT_R32G32B32_FLOAT: case PIPE_FORMAT_R16G16B16_FLOAT: return 3;
    default: return 4;
    }
}
bool is_half(pipe_format f) { return f == PIPE_FORMAT_R16G16_FLOAT || f == PIPE_FORMAT_R16G16B16_FLOAT; }

// Writes element n of attribute a at p, with numbers from value(): for attribute 1, element 5, the
// third channel holds 16 + 5 + 0.5 = 21.5. The bytes go through memcpy because p can be unaligned,
// as with floats at a 10-byte stride and offset 2.
void put(uint8_t *p, pipe_format f, uint32_t a, uint32_t n) {
    for (uint32_t c = 0; c < channels(f); ++c) {
        if (is_half(f)) {
            const uint16_t h = util_half_from_float(value(a, n, c));
            memcpy(p + 2 * c, &h, 2);
        } else {
            const float v = value(a, n, c);
            memcpy(p + 4 * c, &v, 4);
        }
    }
}

// One buffer slot of a case: in caller memory or a resource.
struct slot_desc {
    uint32_t stride, offset;
    bool user;
};

// One row: what the mock lacks, what the caller binds and draws, and whether the driver's draw is
// still indexed. An attribute's position in the list is also the a given to value().
struct fallback_case {
    const char *name;
    std::vector<std::pair<uint32_t, int32_t>> caps;
    std::vector<pipe_format> missing;
    std::vector<slot_desc> slots;
    std::vector<pipe_vertex_attribute> attributes;
    pipe_draw_request draw;  // instances, start and count
    std::vector<uint32_t> indices;  // an indexed draw when not empty
    bool expect_indexed;  // what the driver is asked to draw
};

void PrintTo(const fallback_case &c, std::ostream *os) { *os << c.name; }

pipe_draw_request request(uint32_t start, uint32_t count, uint32_t first_instance = 0,
                          uint32_t instances = 1) {
    pipe_draw_request r;
    util_draw_init_request(&r);
    r.mode = PIPE_PRIM_TRIANGLES;
    r.start = start;
    r.count = count;
    r.start_instance = first_instance;
    r.instance_count = instances;
    return r;
}

// Elements stored per slot with a nonzero stride. Indices in the rows must stay below it; the
// sparse rows reach 99, the last one.
constexpr uint32_t kVertices = 100;

// A test calls make_binder(), then bind(), then draws. The vertex bytes and the resource
// references live in the fixture so that they outlast the draw and the checks after it.
struct Fallback : ::testing::Test {
    mock_pipe m;
    cso_binder *b = nullptr;
    std::vector<std::vector<uint8_t>> memory;  // the caller's vertices per slot
    std::vector<pipe_resource *> resources;

    // Caps and missing formats go into the mock before cso_binder_new(), since the fallback is
    // either present or absent once that call returns. Every row used with this fixture lacks
    // something, so a null fallback means a failed setup.
    void make_binder(const fallback_case &c) {
        // driver_reads() looks into m.slots after the draw, so the buffers bound there have to
        // stay alive until TearDown() releases them.
        m.hold_slots = true;
        for (auto [cap, v] : c.caps) m.caps[cap] = v;
        for (pipe_format f : c.missing) m.missing_vertex_formats.insert(f);
        b = cso_binder_new(&m.ctx);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->fallback, nullptr);
    }
    // Drops the binder's references, then the fixture's, then those in the mock's slots, and only
    // then counts what is left. A nonzero count means that an object, a resource or a mapping was
    // kept somewhere.
    void TearDown() override {
        cso_binder_free(b);
        for (pipe_resource *&r : resources) pipe_resource_set_ref(&r, nullptr);
        for (auto &slot : m.slots) pipe_resource_set_ref(&slot.buffer, nullptr);
        EXPECT_EQ(m.live_objects, 0);
        EXPECT_EQ(m.live_resources, 0);
        EXPECT_EQ(m.live_mappings, 0);
    }

    // Fills every slot with kVertices elements and binds them and the attributes.
    void bind(const fallback_case &c) {
        memory.assign(c.slots.size(), {});
        std::vector<pipe_vertex_buffer_binding> bindings(c.slots.size());
        for (size_t s = 0; s < c.slots.size(); ++s) {
            const slot_desc &d = c.slots[s];
            // Room for the offset, 100 elements and 16 spare bytes: stride 10 at offset 2 gives 2
            // + 1000 + 16 = 1018. Stride 0 reserves 16 bytes per element. The 0xCD filling makes a
            // fetch from padding differ from the expected floats.
            memory[s].assign(d.offset + (d.stride ? d.stride : 16) * kVertices + 16, 0xCD);
            for (size_t i = 0; i < c.attributes.size(); ++i) {
                const pipe_vertex_attribute &a = c.attributes[i];
                if (a.vertex_buffer_index != s) continue;
                // With stride 0 all elements share one address, so a loop over 100 would leave
                // element 99 where the checks expect element 0.
                for (uint32_t n = 0; n < (d.stride ? kVertices : 1); ++n)
                    put(memory[s].data() + d.offset + a.src_offset + n * d.stride, a.src_format,
                        static_cast<uint32_t>(i), n);
            }
            bindings[s].stride = d.stride;
            if (d.user) {
                // The pointer already includes the offset, so buffer_offset stays 0 here; a
                // resource gets the full copy and carries the offset separately.
                bindings[s].user_buffer = memory[s].data() + d.offset;
            } else {
                pipe_resource *r = m.buffer(static_cast<uint32_t>(memory[s].size()));
                memcpy(m.storage(r), memory[s].data(), memory[s].size());
                resources.push_back(r);
                bindings[s].buffer = r;
                bindings[s].buffer_offset = d.offset;
            }
        }
        cso_bind_vertex_buffers(b, 0, static_cast<uint32_t>(bindings.size()), bindings.data());
        ASSERT_EQ(cso_bind_vertex_elements(b, static_cast<uint32_t>(c.attributes.size()), c.attributes.data()), 0);
    }

    // Attribute i of draw vertex v and instance k as the driver fetches it.
    std::vector<float> driver_reads(const pipe_draw_request &r, const std::vector<uint32_t> &indices,
                                    size_t i, uint32_t v, uint32_t k) {
        // Takes the layout of the latest draw but the slots as they stand now, so it must run
        // before anything else is bound or drawn.
        const pipe_vertex_attribute &a = m.draw_layouts.back().at(i);
        const pipe_vertex_buffer_binding &slot = m.slots[a.vertex_buffer_index];
        EXPECT_EQ(slot.user_buffer, nullptr);
        EXPECT_NE(slot.buffer, nullptr);
        // EXPECT_NE does not leave the function. The empty vector avoids a read through null and
        // never equals the expected values, so the caller's ASSERT_EQ fails too.
        if (slot.buffer == nullptr) return {};
        // The element follows the draw the driver saw. A divisor steps from start_instance: start
        // 1, divisor 2 and k = 3 give 1 + 3 / 2 = 2. An indexed draw adds the driver's own
        // index_bias, which may differ from the caller's. With stride 0 the element drops out of
        // the address.
        const uint32_t n = a.instance_divisor ? r.start_instance + k / a.instance_divisor
                           : r.indexed        ? indices.at(r.start + v) + r.index_bias
                                              : r.start + v;
        const uint8_t *p = m.storage(slot.buffer) + slot.buffer_offset + a.src_offset + n * slot.stride;
        std::vector<float> out(channels(a.src_format));
        memcpy(out.data(), p, 4 * out.size());
        return out;
    }
};

class FallbackCases : public Fallback, public ::testing::WithParamInterface<fallback_case> {};

// Binds a row, draws once, then works out each vertex and instance twice: from the mock's slots
// with the driver's layout, and from value() with the caller's. Comparing values and not addresses
// leaves the fallback free to place its copies anywhere.
TEST_P(FallbackCases, DriverReadsTheCallersValuesInFormsItTakes) {
    const fallback_case &c = GetParam();
    make_binder(c);
    bind(c);
    pipe_index_binding ib{4, 0, nullptr, c.indices.data()};
    pipe_draw_request r = c.draw;
    if (!c.indices.empty()) {
        cso_bind_index_buffer(b, &ib);
        r.indexed = 1;
    }
    void *caller_layout = b->fallback->elements->driver_layout;
    m.clear();
    cso_draw(b, &r);
    ASSERT_EQ(m.draws.size(), 1u);
    const pipe_draw_request &seen = m.draws[0];
    EXPECT_EQ(seen.indexed != 0, c.expect_indexed);
    // Unrolling replaces each index by one vertex, so the count stays the same.
    EXPECT_EQ(seen.count, r.count);
    ASSERT_EQ(m.draw_layouts[0].size(), c.attributes.size());
    for (size_t i = 0; i < c.attributes.size(); ++i) {
        const pipe_vertex_attribute &a = m.draw_layouts[0][i];
        const pipe_vertex_buffer_binding &slot = m.slots[a.vertex_buffer_index];
        // Half formats must arrive widened and float formats unchanged, so the channel count alone
        // decides the expected format. No row has a one-channel attribute.
        EXPECT_EQ(a.src_format, channels(c.attributes[i].src_format) == 2 ? PIPE_FORMAT_R32G32_FLOAT
                                : channels(c.attributes[i].src_format) == 3 ? PIPE_FORMAT_R32G32B32_FLOAT
                                                                            : PIPE_FORMAT_R32G32B32A32_FLOAT)
            << i;
        EXPECT_EQ(slot.stride % 4, 0u) << i;
        EXPECT_EQ(slot.buffer_offset % 4, 0u) << i;
        EXPECT_EQ(a.src_offset % 4, 0u) << i;
        for (uint32_t k = 0; k < r.instance_count; ++k) {
            for (uint32_t v = 0; v < r.count; ++v) {
                // What the caller's draw reads for this vertex and instance.
                const pipe_vertex_attribute &ca = c.attributes[i];
                // The caller's element, worked out without the fallback. For the divided attribute
                // of the first row, instances 0 to 3 from start_instance 1 read elements 1, 1, 2,
                // 2.
                const uint32_t n = c.slots[ca.vertex_buffer_index].stride == 0 ? 0
                                   : ca.instance_divisor ? r.start_instance + k / ca.instance_divisor
                                   : r.indexed           ? c.indices[r.start + v]
                                                         : r.start + v;
                std::vector<float> want(channels(ca.src_format));
                for (uint32_t ch = 0; ch < want.size(); ++ch) want[ch] = value(static_cast<uint32_t>(i), n, ch);
                ASSERT_EQ(driver_reads(seen, c.indices, i, v, k), want) << "attribute " << i << " vertex " << v
                                                                         << " instance " << k;
            }
        }
    }
    // With start 1, count 5 and indices 3, 99, 50, 4, 98, 5, the copy holds vertices 99, 50, 4,
    // 98, 5, drawn from 0 with max_index 4.
    if (!c.indices.empty() && !c.expect_indexed) {
        EXPECT_EQ(seen.start, 0u);  // unrolled: the copy holds the draw's vertices in order
        EXPECT_EQ(seen.max_index, r.count - 1);
    }
    // Afterwards the driver draws with the caller's layout again, the spare slots given back.
    EXPECT_EQ(m.layout, caller_layout);
    for (uint32_t slot : b->fallback->kind_slots) EXPECT_EQ(slot, 0xFFFFFFFFu);
}

std::vector<pipe_vertex_attribute> attrs(std::initializer_list<pipe_vertex_attribute> list) { return list; }

// The lambda names the tests, and GoogleTest needs those names unique. The index rows lie on both
// sides of a choice: six indices spanning 97 vertices are unrolled, five spanning vertices 8 to 12
// stay indexed.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FallbackCases,
    ::testing::Values(
        // Half-float positions at a 6-byte stride on a driver that takes neither; a float pair
        // at a 10-byte stride; an untouched float buffer; a constant and an instanced half.
        fallback_case{"MissingFormatUnalignedStrides",
                      {{PIPE_CAP_VERTEX_BUFFER_STRIDE_4BYTE_ALIGNED_ONLY, 1}},
                      {PIPE_FORMAT_R16G16B16_FLOAT},
                      {{6, 0, false}, {10, 2, false}, {16, 0, false}, {0, 0, false}, {6, 0, false}},
                      attrs({{0, 0, 0, PIPE_FORMAT_R16G16B16_FLOAT},
                             {0, 0, 1, PIPE_FORMAT_R32G32_FLOAT},
                             {4, 0, 2, PIPE_FORMAT_R32G32B32_FLOAT},
                             {0, 0, 3, PIPE_FORMAT_R16G16B16_FLOAT},
                             {0, 2, 4, PIPE_FORMAT_R16G16B16_FLOAT}}),
                      request(2, 3, 1, 4),
                      {},
                      false},
        // Caller memory on a driver that reads only buffers: per vertex, per instance, constant.
        fallback_case{"UserMemoryIsUploaded",
                      {{PIPE_CAP_USER_VERTEX_BUFFERS, 0}},
                      {},
                      {{16, 0, true}, {8, 0, true}, {0, 0, true}},
                      attrs({{0, 0, 0, PIPE_FORMAT_R32G32B32A32_FLOAT},
                             {0, 1, 1, PIPE_FORMAT_R32G32_FLOAT},
                             {0, 0, 2, PIPE_FORMAT_R32G32B32_FLOAT}}),
                      request(5, 3, 2, 3),
                      {},
                      false},
        // A resource at offset 2 on a driver that needs aligned offsets.
        fallback_case{"UnalignedOffsetIsTranslated",
                      {{PIPE_CAP_VERTEX_BUFFER_OFFSET_4BYTE_ALIGNED_ONLY, 1}},
                      {},
                      {{8, 2, false}, {16, 0, false}},
                      attrs({{0, 0, 0, PIPE_FORMAT_R32G32_FLOAT}, {0, 0, 1, PIPE_FORMAT_R32G32B32A32_FLOAT}}),
                      request(0, 4),
                      {},
                      false},
        // Six indices over vertices 3 to 99 in caller memory: unrolled into six vertices.
        fallback_case{"SparseIndicesAreUnrolled",
                      {{PIPE_CAP_USER_VERTEX_BUFFERS, 0}},
                      {},
                      {{12, 0, true}},
                      attrs({{0, 0, 0, PIPE_FORMAT_R32G32B32_FLOAT}}),
                      request(0, 6),
                      {3, 99, 50, 4, 98, 5},
                      false},
        // The same from a buffer whose half floats the driver cannot fetch.
        fallback_case{"SparseIndicesOverAConvertedBuffer",
                      {},
                      {PIPE_FORMAT_R16G16B16_FLOAT},
                      {{6, 4, false}},
                      attrs({{0, 0, 0, PIPE_FORMAT_R16G16B16_FLOAT}}),
                      request(1, 5),
                      {3, 99, 50, 4, 98, 5},
                      false},
        // Close indices stay indexed: only the range they touch is uploaded.
        fallback_case{"DenseIndicesUploadTheirRange",
                      {{PIPE_CAP_USER_VERTEX_BUFFERS, 0}},
                      {PIPE_FORMAT_R16G16_FLOAT},
                      {{12, 0, true}, {4, 0, true}},
                      attrs({{0, 0, 0, PIPE_FORMAT_R32G32B32_FLOAT}, {0, 0, 1, PIPE_FORMAT_R16G16_FLOAT}}),
                      request(1, 5),
                      {7, 9, 8, 12, 10, 11},
                      true}),
    [](const ::testing::TestParamInfo<fallback_case> &info) { return std::string(info.param.name); });

// The vertices lie in caller memory, so the fallback has to know which range to upload. Given
// min_index 4 and max_index 6, it must rely on them and leave the index buffer unmapped.
TEST_F(Fallback, ExplicitBoundsSkipTheIndexScan) {
    fallback_case c{"", {{PIPE_CAP_USER_VERTEX_BUFFERS, 0}}, {}, {{16, 0, true}},
                    attrs({{0, 0, 0, PIPE_FORMAT_R32G32B32A32_FLOAT}}), request(0, 3), {}, false};
    make_binder(c);
    bind(c);
    pipe_resource *indices = m.buffer(12, PIPE_BIND_INDEX_BUFFER);
    resources.push_back(indices);
    const uint32_t data[3] = {4, 6, 5};
    memcpy(m.storage(indices), data, sizeof data);
    pipe_index_binding ib{4, 0, indices, nullptr};
    cso_bind_index_buffer(b, &ib);
    pipe_draw_request r = request(0, 3);
    r.indexed = 1;
    r.min_index = 4;
    r.max_index = 6;
    m.clear();
    cso_draw(b, &r);
    EXPECT_EQ(m.count("map_resource(" + m.name(indices)), 0u);
    ASSERT_EQ(m.draws.size(), 1u);
    EXPECT_EQ(m.draws[0].indexed, 1);
    // Without bounds the indices are read to find them.
    r.max_index = 0xFFFFFFFFu;
    // The log is not cleared between the draws, so the counts below cover both: the one mapping
    // and the second entry in draws come from this call.
    cso_draw(b, &r);
    EXPECT_EQ(m.count("map_resource(" + m.name(indices)), 1u);
    EXPECT_EQ(m.draws.size(), 2u);
}

// The missing format forces the fallback to map the resource, and the mock refuses. The dropped
// draw must still put the layout back and free its spare slot, or the same request could not
// succeed next.
TEST_F(Fallback, FailedMappingDropsTheDrawAndTheNextOneWorks) {
    fallback_case c{"", {}, {PIPE_FORMAT_R16G16B16_FLOAT}, {{6, 0, false}},
                    attrs({{0, 0, 0, PIPE_FORMAT_R16G16B16_FLOAT}}), request(0, 3), {}, false};
    make_binder(c);
    bind(c);
    void *caller_layout = b->fallback->elements->driver_layout;
    pipe_draw_request r = request(0, 3);
    // Set once and not reset; the second draw goes through, so it affects the first one only.
    m.fail_map = 1;
    cso_draw(b, &r);
    EXPECT_TRUE(m.draws.empty());
    EXPECT_EQ(m.layout, caller_layout);
    EXPECT_EQ(b->fallback->kind_slots[0], 0xFFFFFFFFu);
    cso_draw(b, &r);
    EXPECT_EQ(m.draws.size(), 1u);
}

// Saves the elements and the auxiliary slot, overwrites both and restores them. The cache limit of
// 2 is far below the eight other lists, each with its own src_offset, so trimming happens while
// mine is saved.
TEST_F(Fallback, SavedElementsAndAuxBufferComeBack) {
    fallback_case c{"", {{PIPE_CAP_USER_VERTEX_BUFFERS, 0}}, {}, {{16, 0, false}},
                    attrs({{0, 0, 0, PIPE_FORMAT_R32G32B32A32_FLOAT}}), request(0, 3), {}, false};
    make_binder(c);
    bind(c);
    cso_state_cache_set_max_size(b->fallback->element_cache, 2);
    u_vertex_fallback_elements *mine = b->fallback->elements;
    cso_save_vertex_elements(b);
    cso_save_aux_vertex_buffer(b);
    // Many other lists force trims: the saved one must survive them.
    for (uint32_t i = 1; i <= 8; ++i) {
        const pipe_vertex_attribute other{4 * i, 0, 0, PIPE_FORMAT_R32_FLOAT};
        cso_bind_vertex_elements(b, 1, &other);
    }
    float quad[4][4] = {};
    const pipe_vertex_buffer_binding user{16, 0, nullptr, quad};
    cso_bind_vertex_buffers(b, cso_aux_vertex_buffer_slot(b), 1, &user);
    cso_restore_vertex_elements(b);
    cso_restore_aux_vertex_buffer(b);
    EXPECT_EQ(b->fallback->elements, mine);
    EXPECT_EQ(m.layout, mine->driver_layout);
    EXPECT_EQ(b->fallback->caller_slots[0].buffer, resources[0]);
    EXPECT_EQ(b->fallback->user_mask, 0u);
    pipe_draw_request r = request(0, 3);
    m.clear();
    cso_draw(b, &r);
    // Nothing here needs translating, so the driver must get the caller's resource itself and not
    // a copy.
    EXPECT_EQ(m.slots[0].buffer, resources[0]);
}

// Each row sets one thing on a mock that otherwise takes everything; the first is the control
// where nothing is lacking. The probe's answer and the presence of a fallback in the binder must
// agree.
TEST(FallbackProbe, EachMissingCapabilityAsksForOne) {
    struct probe_case {
        uint32_t cap;
        int32_t value;
        bool missing_half;
        bool needed;
    } cases[] = {
        {PIPE_CAP_USER_VERTEX_BUFFERS, 1, false, false},
        {PIPE_CAP_USER_VERTEX_BUFFERS, 0, false, true},
        {PIPE_CAP_VERTEX_BUFFER_OFFSET_4BYTE_ALIGNED_ONLY, 1, false, true},
        {PIPE_CAP_VERTEX_BUFFER_STRIDE_4BYTE_ALIGNED_ONLY, 1, false, true},
        {PIPE_CAP_VERTEX_ELEMENT_SRC_OFFSET_4BYTE_ALIGNED_ONLY, 1, false, true},
        {PIPE_CAP_USER_VERTEX_BUFFERS, 1, true, true},
    };
    for (const probe_case &c : cases) {
        mock_pipe m;
        m.caps[c.cap] = c.value;
        if (c.missing_half) m.missing_vertex_formats.insert(PIPE_FORMAT_R16G16B16_FLOAT);
        u_vertex_fallback_caps caps;
        EXPECT_EQ(u_vertex_fallback_probe_caps(&m.driver, &caps), c.needed) << c.cap << " " << c.value;
        // The half format maps to itself unless the mock lacks it, even in rows where another cap
        // calls for the fallback.
        EXPECT_EQ(caps.format_map[PIPE_FORMAT_R16G16B16_FLOAT],
                  c.missing_half ? PIPE_FORMAT_R32G32B32_FLOAT : PIPE_FORMAT_R16G16B16_FLOAT);
        cso_binder *b = cso_binder_new(&m.ctx);
        EXPECT_EQ(b->fallback != nullptr, c.needed);
        cso_binder_free(b);
        EXPECT_EQ(m.live_objects, 0);
        EXPECT_EQ(m.live_resources, 0);
    }
}

// Asks the same of a real driver. Destruction runs in reverse order of creation, since the binder
// was made from the context and the context from the driver.
TEST(FallbackProbe, RastelloNeedsNone) {
    pipe_driver *driver = rastello_create_driver(nullptr);
    u_vertex_fallback_caps caps;
    EXPECT_FALSE(u_vertex_fallback_probe_caps(driver, &caps));
    pipe_context *pipe = driver->new_context(driver, nullptr);
    cso_binder *b = cso_binder_new(pipe);
    EXPECT_EQ(b->fallback, nullptr);
    cso_binder_free(b);
    pipe->destroy_context(pipe);
    driver->destroy_driver(driver);
}

}  // namespace
