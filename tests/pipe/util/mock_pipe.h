// A recording pipe driver and context: every hook call is logged so tests check them in order.
#pragma once
#include <stdint.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_state.h"

// A driver object made by one of the new_ hooks; the log names it kind#id.
struct mock_object {
    std::string kind;
    int id;
    std::vector<uint8_t> desc;  // the description as the driver received it
};

// A resource with backing store; every level has the level-0 size (enough for tests).
struct mock_resource {
    pipe_resource base;
    std::vector<uint8_t> storage;
    uint32_t stride;
    uint32_t layer_stride;
    int id;
};

struct mock_mapping {
    pipe_mapping base;
};

struct mock_pipe {
    mock_pipe();
    ~mock_pipe();

    pipe_driver driver{};
    pipe_context ctx{};
    std::vector<std::string> log;
    std::map<uint32_t, int32_t> caps;
    std::map<std::pair<uint32_t, uint32_t>, int32_t> shader_caps;
    bool supports_all_formats = true;
    std::set<pipe_format> missing_vertex_formats;  // refused for vertex-buffer binding
    int fail_new_resource = 0;  // the next n creations fail
    int fail_map = 0;  // the next n mappings fail

    // Draw requests as received.
    std::vector<pipe_draw_request> draws;
    // Every viewport, scissor and stencil-ref sent, and the last coverage mask.
    std::vector<pipe_viewport_transform> viewports;
    // Vertex buffers bound at slot 0 when each draw was issued (copied bytes of 128).
    std::vector<std::vector<float>> draw_vertices;
    pipe_vertex_buffer_binding slot0{};
    // With hold_slots, every vertex-buffer slot as last bound (references held); the layout
    // each draw used.
    bool hold_slots = false;
    pipe_vertex_buffer_binding slots[32] = {};
    void *layout = nullptr;
    std::vector<std::vector<pipe_vertex_attribute>> draw_layouts;
    pipe_sampler_view *bound_fs_views[32] = {};
    uint32_t bound_fs_view_count = 0;

    int next_id = 1;
    std::map<const void *, std::string> names;
    void remember(const void *p, const std::string &kind) { names[p] = kind + "#" + std::to_string(next_id++); }
    int live_objects = 0;
    int live_resources = 0;
    int live_surfaces = 0;
    int live_views = 0;
    int live_targets = 0;
    int live_mappings = 0;

    mock_object *object(void *p) { return static_cast<mock_object *>(p); }
    std::string name(const void *p) const;
    size_t count(const std::string &prefix) const;
    // A shader made by this mock, printed as ZIRC text.
    std::string shader_text(const void *shader) const;
    std::vector<std::string> calls(const std::string &prefix) const;
    void clear() { log.clear(); draws.clear(); draw_vertices.clear(); viewports.clear(); draw_layouts.clear(); }

    pipe_resource *buffer(uint32_t bytes, uint32_t bind = PIPE_BIND_VERTEX_BUFFER);
    pipe_resource *texture(pipe_texture_target target, pipe_format format, uint32_t width,
                           uint32_t height, uint32_t depth, uint32_t array_size,
                           uint32_t samples = 0, uint32_t last_level = 0);
    uint8_t *storage(pipe_resource *r) { return reinterpret_cast<mock_resource *>(r)->storage.data(); }
    static mock_pipe *of(pipe_context *ctx) { return static_cast<mock_pipe *>(ctx->priv); }
    static mock_pipe *of(pipe_driver *driver);
};
