// Tests of the vertex-split front end against a middle end that records its segments.
#include "draw_test_util.h"

namespace {

struct segment {
    enum kind_t { linear, elements, linear_elements } kind;
    uint32_t start, count, flags;
    std::vector<uint32_t> fetch;
    std::vector<uint16_t> elts;
};

struct recording_middle : draw_middle_end {
    uint32_t max_vertices = 1024;
    std::vector<segment> segments;
    int prepares = 0;

    explicit recording_middle(draw_module *d) : draw_middle_end{} {
        draw = d;
        prepare = [](draw_middle_end *me, uint32_t, uint32_t, uint32_t *max) {
            ++self(me)->prepares;
            *max = self(me)->max_vertices;
        };
        bind_parameters = [](draw_middle_end *) {};
        run = [](draw_middle_end *me, const uint32_t *f, uint32_t fc, const uint16_t *e, uint32_t ec, uint32_t flags) {
            self(me)->segments.push_back({segment::elements, 0, fc, flags, {f, f + fc}, {e, e + ec}});
        };
        run_linear = [](draw_middle_end *me, uint32_t start, uint32_t count, uint32_t flags) {
            self(me)->segments.push_back({segment::linear, start, count, flags, {}, {}});
        };
        run_linear_elts = [](draw_middle_end *me, uint32_t start, uint32_t count, const uint16_t *e, uint32_t ec,
                             uint32_t flags) {
            self(me)->segments.push_back({segment::linear_elements, start, count, flags, {}, {e, e + ec}});
            return true;
        };
        finish = [](draw_middle_end *) {};
        destroy = [](draw_middle_end *) {};
    }
    static recording_middle *self(draw_middle_end *me) { return static_cast<recording_middle *>(me); }
};

struct split_fixture {
    draw_fixture f;
    recording_middle me{f.draw};
    draw_frontend *fe = f.draw->frontend;

    void linear(uint32_t prim, uint32_t start, uint32_t count) {
        f.draw->draw_elt_size = 0;
        fe->prepare(fe, prim, &me, DRAW_PATH_SHADE);
        fe->run(fe, start, count);
    }
    template <typename T>
    void indexed(uint32_t prim, std::initializer_list<T> elements, uint32_t min = 0, uint32_t max = 0xFFFFFFFFu,
                 int32_t bias = 0) {
        f.use_indices<T>(elements);
        f.draw->draw_elt_size = sizeof(T);
        f.draw->min_index = min;
        f.draw->max_index = max;
        f.draw->index_bias = bias;
        fe->prepare(fe, prim, &me, DRAW_PATH_SHADE);
        fe->run(fe, 0, static_cast<uint32_t>(elements.size()));
    }
};

TEST(DrawSplit, LinearRunsAreCutIntoOverlappingSegments) {
    const struct {
        uint32_t prim, count, max_vertices;
        std::vector<std::array<uint32_t, 3>> segments;  // start, count, flags
    } cases[] = {
        {PIPE_PRIM_TRIANGLE_STRIP, 2000, 1024, {{0, 1024, 2}, {1022, 978, 1}}},
        // The parity rule keeps an even number of triangles in every full segment.
        {PIPE_PRIM_TRIANGLE_STRIP, 2000, 1025, {{0, 1024, 2}, {1022, 978, 1}}},
        {PIPE_PRIM_TRIANGLES, 2000, 1024, {{0, 1023, 2}, {1023, 975, 1}}},
        {PIPE_PRIM_LINE_STRIP, 2500, 1024, {{0, 1024, 2}, {1023, 1024, 3}, {2046, 454, 1}}},
        {PIPE_PRIM_TRIANGLE_STRIP, 1024, 1024, {{0, 1024, 0}}},
    };
    for (const auto &c : cases) {
        split_fixture s;
        s.me.max_vertices = c.max_vertices;
        s.linear(c.prim, 0, c.count);
        SCOPED_TRACE(testing::Message() << "prim " << c.prim << " count " << c.count);
        ASSERT_EQ(s.me.segments.size(), c.segments.size());
        for (size_t i = 0; i < c.segments.size(); ++i) {
            EXPECT_EQ(s.me.segments[i].kind, segment::linear);
            EXPECT_EQ(s.me.segments[i].start, c.segments[i][0]);
            EXPECT_EQ(s.me.segments[i].count, c.segments[i][1]);
            EXPECT_EQ(s.me.segments[i].flags, c.segments[i][2]);
        }
    }
}

TEST(DrawSplit, SplitLoopsAreClosedOnlyByTheirLastPieceAndFansKeepTheirCentre) {
    split_fixture loop;
    loop.linear(PIPE_PRIM_LINE_LOOP, 100, 3000);
    const auto &ls = loop.me.segments;
    ASSERT_EQ(ls.size(), 3u);
    EXPECT_EQ(ls[0].kind, segment::linear);
    EXPECT_EQ(ls[0].start, 100u);
    EXPECT_EQ(ls[0].count, 1023u);
    EXPECT_EQ(ls[0].flags, 2u);
    EXPECT_EQ(ls[1].kind, segment::linear);
    EXPECT_EQ(ls[1].start, 1122u);
    EXPECT_EQ(ls[1].flags, 3u);
    // The last piece: its vertices, then the loop's first vertex.
    EXPECT_EQ(ls[2].kind, segment::elements);
    EXPECT_EQ(ls[2].flags, 1u);
    ASSERT_EQ(ls[2].fetch.size(), 3000u - 2044u + 1u);
    EXPECT_EQ(ls[2].fetch.front(), 2144u);
    EXPECT_EQ(ls[2].fetch.back(), 100u);
    EXPECT_EQ(ls[2].elts.size(), ls[2].fetch.size());

    split_fixture fan;
    fan.linear(PIPE_PRIM_TRIANGLE_FAN, 10, 1500);
    const auto &fs = fan.me.segments;
    ASSERT_EQ(fs.size(), 2u);
    EXPECT_EQ(fs[0].kind, segment::linear);
    EXPECT_EQ(fs[1].kind, segment::elements);
    EXPECT_EQ(fs[1].fetch[0], 10u);  // the fan centre replaces the piece's own first vertex
    EXPECT_EQ(fs[1].fetch[1], 10u + 1022u + 1u);

    // Indexed loops split the same way: only the last piece carries the closing element.
    split_fixture iloop;
    std::vector<uint16_t> big(2100);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint16_t>(i + 7);
    iloop.f.index_bytes.resize(big.size() * 2);
    memcpy(iloop.f.index_bytes.data(), big.data(), big.size() * 2);
    draw_set_index_data(iloop.f.draw, iloop.f.index_bytes.data(), 2, static_cast<uint32_t>(big.size() * 2));
    iloop.f.draw->draw_elt_size = 2;
    iloop.f.draw->max_index = 0xFFFFFFFFu;
    iloop.fe->prepare(iloop.fe, PIPE_PRIM_LINE_LOOP, &iloop.me, DRAW_PATH_SHADE);
    iloop.fe->run(iloop.fe, 0, 2100);
    ASSERT_EQ(iloop.me.segments.size(), 3u);
    for (size_t i = 0; i < 2; ++i) EXPECT_NE(iloop.me.segments[i].fetch.back(), 7u) << i;
    EXPECT_EQ(iloop.me.segments[2].fetch.back(), 7u);
    EXPECT_EQ(iloop.me.segments[2].flags, 1u);
}

TEST(DrawSplit, IndexedSegmentsFetchEachIndexOnce) {
    split_fixture s;
    s.indexed<uint8_t>(PIPE_PRIM_TRIANGLES, {0, 1, 2, 2, 1, 0});
    ASSERT_EQ(s.me.segments.size(), 1u);
    // The declared range (all of 0..~0) is larger than the elements: the segment builder runs.
    EXPECT_EQ(s.me.segments[0].fetch, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(s.me.segments[0].elts, (std::vector<uint16_t>{0, 1, 2, 2, 1, 0}));

    split_fixture slot;
    slot.indexed<uint16_t>(PIPE_PRIM_TRIANGLES, {0, 256, 0, 256, 1, 0xFFFF});
    EXPECT_EQ(slot.me.segments[0].fetch, (std::vector<uint32_t>{0, 256, 0, 256, 1, 0xFFFF}));
    EXPECT_EQ(slot.me.segments[0].elts, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));

    // All ones is a legal index, not an empty cache slot; bias is added to each element.
    split_fixture ones;
    ones.indexed<uint32_t>(PIPE_PRIM_TRIANGLES, {0xFFFFFFFFu, 0xFFFFFFFFu, 3});
    EXPECT_EQ(ones.me.segments[0].fetch, (std::vector<uint32_t>{0xFFFFFFFFu, 3}));
    EXPECT_EQ(ones.me.segments[0].elts, (std::vector<uint16_t>{0, 0, 1}));
    split_fixture bias;
    bias.indexed<uint16_t>(PIPE_PRIM_TRIANGLES, {1, 2, 3}, 0, 0xFFFFFFFFu, 100);
    EXPECT_EQ(bias.me.segments[0].fetch, (std::vector<uint32_t>{101, 102, 103}));
}

TEST(DrawSplit, DirectRangeOnlyForElementsInsideTheDeclaredRange) {
    split_fixture s;
    s.indexed<uint16_t>(PIPE_PRIM_TRIANGLES, {5, 6, 7}, 5, 7, 10);
    ASSERT_EQ(s.me.segments.size(), 1u);
    EXPECT_EQ(s.me.segments[0].kind, segment::linear_elements);
    EXPECT_EQ(s.me.segments[0].start, 15u);
    EXPECT_EQ(s.me.segments[0].count, 3u);
    EXPECT_EQ(s.me.segments[0].elts, (std::vector<uint16_t>{0, 1, 2}));

    // An element past the declared maximum would index beyond the fetched range.
    split_fixture lie;
    lie.indexed<uint16_t>(PIPE_PRIM_TRIANGLES, {5, 6, 9}, 5, 7);
    EXPECT_EQ(lie.me.segments[0].kind, segment::elements);
    EXPECT_EQ(lie.me.segments[0].fetch, (std::vector<uint32_t>{5, 6, 9}));

    // A negative bias and an instanced attribute never take the direct range.
    split_fixture neg;
    neg.indexed<uint16_t>(PIPE_PRIM_TRIANGLES, {5, 6, 7}, 5, 7, -2);
    EXPECT_EQ(neg.me.segments[0].kind, segment::elements);
    EXPECT_EQ(neg.me.segments[0].fetch, (std::vector<uint32_t>{3, 4, 5}));
    split_fixture inst;
    inst.f.draw->layout_count = 1;
    inst.f.draw->layout[0] = {0, 1, 0, PIPE_FORMAT_R32_FLOAT};
    inst.indexed<uint16_t>(PIPE_PRIM_TRIANGLES, {5, 6, 7}, 5, 7);
    EXPECT_EQ(inst.me.segments[0].kind, segment::elements);

    // Elements past the index data read as 0 in the segment builder.
    split_fixture past;
    past.f.use_indices<uint16_t>({4, 5});
    past.f.draw->draw_elt_size = 2;
    past.f.draw->max_index = 0xFFFFFFFFu;
    past.fe->prepare(past.fe, PIPE_PRIM_TRIANGLES, &past.me, DRAW_PATH_SHADE);
    past.fe->run(past.fe, 0, 3);
    EXPECT_EQ(past.me.segments[0].fetch, (std::vector<uint32_t>{4, 5, 0}));
}

}  // namespace
