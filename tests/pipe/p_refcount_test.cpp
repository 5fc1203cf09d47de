// Reference assignment of the counted pipe objects and the layout of the hook tables.
#include "pipe/p_refcount.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "pipe/p_context.h"
#include "pipe/p_driver.h"

namespace {

// Puts recording functions into the free hooks, so that dropping a last reference adds an address
// to g_freed and releases no memory. That lets the tests use objects on the stack and check what
// was freed and in which order. The fixture wires the hooks into one driver and one context; the
// PipeInterface tests need neither and check only table offsets and the primitive mapping.
std::vector<const void *> g_freed;

void record_free_resource(pipe_driver *, pipe_resource *r) { g_freed.push_back(r); }
void record_free_surface(pipe_context *, pipe_surface *s) { g_freed.push_back(s); }
void record_free_view(pipe_context *, pipe_sampler_view *v) { g_freed.push_back(v); }
void record_free_target(pipe_context *, pipe_stream_output_target *t) { g_freed.push_back(t); }

struct PipeRefcount : ::testing::Test {
    pipe_driver driver{};
    pipe_context context{};
    void SetUp() override {
        // The list is global and would otherwise still hold addresses from the test before.
        g_freed.clear();
        driver.free_resource = record_free_resource;
        context.driver = &driver;
        context.free_surface = record_free_surface;
        context.free_sampler_view = record_free_view;
        context.free_stream_output_target = record_free_target;
    }
    // The count of 1 stands for the creator's own reference. The driver pointer is needed because
    // the free hook is found through the object.
    pipe_resource make_resource() {
        pipe_resource r{};
        r.reference = 1;
        r.driver = &driver;
        return r;
    }
};

TEST_F(PipeRefcount, NewReferenceIsTakenBeforeOldIsDropped) {
    pipe_resource a = make_resource(), b = make_resource();
    pipe_resource *slot = nullptr;
    pipe_resource_set_ref(&slot, &a);
    EXPECT_EQ(a.reference, 2);
    // Same object: nothing changes, even when the slot holds its only reference.
    a.reference = 1;
    // Dropping the old reference first would take the count to zero here and free an object the
    // slot still points to.
    pipe_resource_set_ref(&slot, &a);
    EXPECT_EQ(a.reference, 1);
    EXPECT_TRUE(g_freed.empty());
    // The slot's last reference goes when it is replaced: freed through the driver.
    pipe_resource_set_ref(&slot, &b);
    EXPECT_EQ(b.reference, 2);
    ASSERT_EQ(g_freed.size(), 1u);
    EXPECT_EQ(g_freed[0], &a);
    pipe_resource_set_ref(&slot, nullptr);
    EXPECT_EQ(slot, nullptr);
    // The creator's reference remains (2 - 1 = 1), so b is not freed and the list keeps its one
    // entry.
    EXPECT_EQ(b.reference, 1);
    EXPECT_EQ(g_freed.size(), 1u);
    pipe_resource_set_ref(&slot, nullptr);  // null to null
    EXPECT_EQ(g_freed.size(), 1u);
}

TEST_F(PipeRefcount, ContextObjectsAreFreedThroughTheirCreator) {
    pipe_surface surf{};
    surf.reference = 1;
    surf.context = &context;
    pipe_sampler_view view{};
    view.reference = 1;
    view.context = &context;
    pipe_stream_output_target target{};
    target.reference = 1;
    target.context = &context;

    pipe_surface *s = &surf;
    pipe_sampler_view *v = &view;
    pipe_stream_output_target *t = &target;
    // Each pointer takes over the object's single reference without raising the count, so clearing
    // it reaches zero and calls the context's hook.
    pipe_surface_set_ref(&s, nullptr);
    pipe_sampler_view_set_ref(&v, nullptr);
    pipe_stream_output_target_set_ref(&t, nullptr);
    EXPECT_EQ(g_freed, (std::vector<const void *>{&surf, &view, &target}));
}

TEST(PipeInterface, HookSlotsKeepTheirOrder) {
    EXPECT_EQ(offsetof(pipe_driver, free_resource), 18 * sizeof(void *));
    EXPECT_EQ(offsetof(pipe_driver, enumerate_driver_query_groups), 23 * sizeof(void *));
    // Three pointer-sized members come before the first hook. A hook added, removed or moved ahead
    // of a checked one shifts its offset: new_sampler_view is at 3 + 64 = 67 pointers, byte 536
    // with 8-byte pointers.
    constexpr size_t base = 3 * sizeof(void *);
    EXPECT_EQ(offsetof(pipe_context, destroy_context), base);
    EXPECT_EQ(offsetof(pipe_context, new_blend_state), base + 8 * sizeof(void *));
    EXPECT_EQ(offsetof(pipe_context, bind_vertex_buffers), base + 52 * sizeof(void *));
    EXPECT_EQ(offsetof(pipe_context, new_sampler_view), base + 64 * sizeof(void *));
    EXPECT_EQ(offsetof(pipe_context, map_resource), base + 70 * sizeof(void *));
    EXPECT_EQ(offsetof(pipe_context, get_sample_position), base + 84 * sizeof(void *));
    EXPECT_EQ(offsetof(pipe_context, query_reset_status), base + 87 * sizeof(void *));
}

TEST(PipeInterface, ReducedPrimitive) {
    // Indexed by primitive number: 0 stays points, 1 to 3 and 10 to 11 reduce to lines, the rest
    // to triangles.
    const pipe_prim expected[] = {PIPE_PRIM_POINTS,    PIPE_PRIM_LINES,     PIPE_PRIM_LINES,
                                  PIPE_PRIM_LINES,     PIPE_PRIM_TRIANGLES, PIPE_PRIM_TRIANGLES,
                                  PIPE_PRIM_TRIANGLES, PIPE_PRIM_TRIANGLES, PIPE_PRIM_TRIANGLES,
                                  PIPE_PRIM_TRIANGLES, PIPE_PRIM_LINES,     PIPE_PRIM_LINES,
                                  PIPE_PRIM_TRIANGLES, PIPE_PRIM_TRIANGLES, PIPE_PRIM_TRIANGLES,
                                  PIPE_PRIM_TRIANGLES};
    for (uint32_t p = 0; p < 16; ++p) EXPECT_EQ(pipe_reduced_prim(p), expected[p]) << p;
}

}  // namespace
