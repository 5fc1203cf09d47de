// A recording vbuf back end, a recording final stage and a module fixture for the
// vertex-pipeline tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pipe/draw/draw_context.h"
#include "pipe/draw/draw_private.h"
#include "pipe/format/u_format.h"
#include "pipe/zirc/zirc_test_util.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Without SSE the mode reads as 0 everywhere, so code that records it still builds and runs.
inline uint32_t test_read_mxcsr() {
#if defined(__SSE__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

// One back-end call. A draw carries the vertices it draws, expanded in drawing order.
struct vbuf_call {
    enum kind_t { set_prim, reserve, map, unmap, draw_indexed, draw_sequential, release, stats } kind;
    // The meaning depends on kind: vertex size and count for reserve, first and last vertex for
    // unmap, first and count for draw_sequential. set_prim and draw_indexed use only a, for the
    // primitive type and the index count.
    uint32_t a = 0, b = 0;
    std::vector<uint16_t> indices;
    std::vector<std::vector<float>> vertices;  // per drawn vertex, the layout's floats
    uint32_t mxcsr = 0;
};

// Fills the callback table of vbuf_backend with lambdas that capture nothing and find their object
// through self(). Vertices are copied out at draw time because the next reserve overwrites
// storage.
struct recording_backend : vbuf_backend {
    draw_emit_layout layout{};
    std::vector<uint8_t> storage;
    std::vector<vbuf_call> calls;
    uint32_t converted = 0;  // highest unmapped index + 1 of the last buffer
    bool refuse_map = false;
    bool *destroyed = nullptr;
    draw_pipeline_statistics last_stats{};
    uint32_t so_written = 0, so_generated = 0, so_reports = 0;  // stream-output counts received

    // Attributes: each (emit format, source slot).
    explicit recording_backend(std::initializer_list<std::pair<draw_emit_format, uint32_t>> attribs,
                               uint32_t byte_limit = 4096, uint32_t index_limit = 1024) {
        max_indices = index_limit;
        max_vertex_buffer_bytes = byte_limit;
        for (auto [fmt, slot] : attribs) layout.attrib[layout.count++] = draw_emit_attrib(0, fmt, slot);
        // Must follow the loop, once count and the attributes are in place: vertex() takes its
        // stride from layout.size.
        draw_emit_layout_size(&layout);
        needs_pipeline = nullptr;
        emit_layout = [](vbuf_backend *b) -> const draw_emit_layout * { return &self(b)->layout; };
        reserve_vertices = [](vbuf_backend *b, uint16_t size, uint16_t count) {
            // Widening to size_t first keeps the product of two 16-bit values from overflowing
            // int. The 0xCD fill makes bytes that were never written stand out from zeros and from
            // the previous buffer's contents.
            self(b)->storage.assign(size_t{size} * count + 64, 0xCD);
            self(b)->push(vbuf_call::reserve, size, count);
            return true;
        };
        map_vertices = [](vbuf_backend *b) -> void * {
            // The call is recorded even when refuse_map makes it fail, so a test can still see the
            // attempt.
            self(b)->push(vbuf_call::map, 0, 0);
            return self(b)->refuse_map ? nullptr : self(b)->storage.data();
        };
        unmap_vertices = [](vbuf_backend *b, uint16_t first, uint16_t last) {
            self(b)->push(vbuf_call::unmap, first, last);
            // last is inclusive: unmapping 0 to 5 leaves six converted vertices.
            self(b)->converted = uint32_t{last} + 1;
        };
        set_primitive_type = [](vbuf_backend *b, uint32_t prim) { self(b)->push(vbuf_call::set_prim, prim, 0); };
        draw_indexed = [](vbuf_backend *b, const uint16_t *idx, uint32_t count) {
            // The reference points into calls and holds only until the next push. vertex() pushes
            // nothing, so filling it in the loop is fine.
            vbuf_call &c = self(b)->push(vbuf_call::draw_indexed, count, 0);
            c.indices.assign(idx, idx + count);
            for (uint32_t i = 0; i < count; ++i) c.vertices.push_back(self(b)->vertex(idx[i]));
        };
        draw_sequential = [](vbuf_backend *b, uint32_t first, uint32_t count) {
            vbuf_call &c = self(b)->push(vbuf_call::draw_sequential, first, count);
            for (uint32_t i = 0; i < count; ++i) c.vertices.push_back(self(b)->vertex(first + i));
        };
        release_vertices = [](vbuf_backend *b) { self(b)->push(vbuf_call::release, 0, 0); };
        destroy_backend = [](vbuf_backend *b) {
            // The flag belongs to the test and outlives this object. It is set first, since
            // destroyed can't be read after the delete.
            if (self(b)->destroyed) *self(b)->destroyed = true;
            delete self(b);
        };
        add_stream_output_counts = [](vbuf_backend *b, uint32_t written, uint32_t generated) {
            // Totals build up over all reports and no call is recorded, so so_reports is the only
            // trace of how many arrived.
            self(b)->so_written += written;
            self(b)->so_generated += generated;
            ++self(b)->so_reports;
        };
        add_pipeline_statistics = [](vbuf_backend *b, const draw_pipeline_statistics *s) {
            // Only the latest statistics are kept; the stats entry pushed next shows where among
            // the calls they came.
            self(b)->last_stats = *s;
            self(b)->push(vbuf_call::stats, 0, 0);
        };
    }
    static recording_backend *self(vbuf_backend *b) { return static_cast<recording_backend *>(b); }
    vbuf_call &push(vbuf_call::kind_t k, uint32_t a, uint32_t b) {
        vbuf_call c;
        c.kind = k;
        c.a = a;
        c.b = b;
        // Read inside the callback, so it is the floating-point mode the draw code was running
        // under at that moment.
        c.mxcsr = test_read_mxcsr();
        calls.push_back(std::move(c));
        return calls.back();
    }
    std::vector<float> vertex(uint32_t i) const {
        // layout.size counts floats, not bytes. With two four-float attributes it is 8, so vertex
        // 3 starts at byte 3 * 8 * 4 = 96. The index is not checked against storage.
        std::vector<float> v(layout.size);
        memcpy(v.data(), storage.data() + size_t{i} * layout.size * 4, layout.size * 4);
        return v;
    }
    std::vector<const vbuf_call *> draws() const {
        // The pointers lead into calls, so a further draw or flush that records a call can leave
        // them dangling.
        std::vector<const vbuf_call *> out;
        for (const vbuf_call &c : calls)
            if (c.kind == vbuf_call::draw_indexed || c.kind == vbuf_call::draw_sequential) out.push_back(&c);
        return out;
    }
    // Every drawn vertex of every draw, in order.
    std::vector<std::vector<float>> drawn() const {
        std::vector<std::vector<float>> out;
        // Shared vertices are repeated: indices 0, 1, 2, 2, 1, 3 give six entries, not four.
        for (const vbuf_call *c : draws()) out.insert(out.end(), c->vertices.begin(), c->vertices.end());
        return out;
    }
};

// A final stage that keeps a copy of every primitive it receives.
struct recorded_prim {
    // Doubles as the number of vertices, which is how keep() and recorded_generic_x() use it.
    int kind;  // 1 point, 2 line, 3 triangle
    uint16_t flags;
    std::vector<std::vector<float>> slots[3];  // per vertex, per output slot four floats
    // Addresses as received, useful for telling whether two primitives share a vertex. The values
    // to compare are the copies in slots; entries from kind upward stay null.
    const draw_vertex *ptr[3];
    uint32_t header[3];
};

// Ends the chain: primitives are copied into prims and passed to no further stage.
struct recording_stage : draw_prim_stage {
    std::vector<recorded_prim> prims;
    // How many output slots keep() copies from each vertex, so the vertices must carry at least
    // this many.
    uint32_t slots = 0;
    int flushes = 0;

    recording_stage(draw_module *d, uint32_t slot_count) : draw_prim_stage{} {
        draw = d;
        name = "record";
        slots = slot_count;
        emit_point = [](draw_prim_stage *s, draw_prim_header *h) { self(s)->keep(1, h); };
        emit_line = [](draw_prim_stage *s, draw_prim_header *h) { self(s)->keep(2, h); };
        emit_triangle = [](draw_prim_stage *s, draw_prim_header *h) { self(s)->keep(3, h); };
        flush_stage = [](draw_prim_stage *s, uint32_t) { ++self(s)->flushes; };
        restart_line_stipple = [](draw_prim_stage *) {};
        destroy_stage = [](draw_prim_stage *s) { delete self(s); };
    }
    static recording_stage *self(draw_prim_stage *s) { return static_cast<recording_stage *>(s); }
    void keep(int kind, const draw_prim_header *h) {
        recorded_prim p{};
        p.kind = kind;
        p.flags = h->flags;
        for (int i = 0; i < kind; ++i) {
            p.ptr[i] = h->v[i];
            p.header[i] = h->v[i]->header;
            for (uint32_t s = 0; s < slots; ++s) {
                // A slot is four consecutive floats, copied now so that later changes to the
                // vertex don't alter the record.
                const float *f = draw_vertex_slot(h->v[i], s);
                p.slots[i].emplace_back(f, f + 4);
            }
        }
        prims.push_back(std::move(p));
    }
};

// The generic x (output slot 1) of every vertex of every primitive a recording stage kept.
inline std::vector<std::vector<float>> recorded_generic_x(const recording_stage *rec) {
    std::vector<std::vector<float>> out;
    for (const recorded_prim &p : rec->prims) {
        std::vector<float> v;
        // Reads slot 1, so the stage must have been created with at least two slots.
        for (int i = 0; i < p.kind; ++i) v.push_back(p.slots[i][1][0]);
        out.push_back(v);
    }
    return out;
}

// A module over a pipe context without driver, with a vertex program and float buffers.
struct draw_fixture {
    // The module is given this object's address, so the fixture must stay where it was built.
    pipe_context pipe{};
    draw_module *draw = nullptr;
    recording_backend *backend = nullptr;
    recording_stage *record = nullptr;
    draw_vertex_program *vs = nullptr;
    pipe_raster_desc raster{};
    // The draw module is handed raw pointers into this vector and index_bytes. Neither may be
    // resized or freed while draws can still read it, except through the helpers that pass the new
    // pointer on.
    std::vector<float> vertices;
    std::vector<uint8_t> index_bytes;

    draw_fixture() {
        draw = draw_new_module(&pipe);
        raster.flags = PIPE_RASTER_DEPTH_CLIP | PIPE_RASTER_CLIP_HALFZ;
        raster.line_width = 1.0f;
        raster.point_size = 1.0f;
        draw_use_raster_state(draw, &raster, nullptr);
        // Scale 1 and offset 0 leave positions unchanged after the divide by w, so tests can
        // compare them directly.
        const pipe_viewport_transform identity{{1, 1, 1}, {0, 0, 0}};
        draw_set_viewports(draw, 0, 1, &identity);
    }
    ~draw_fixture() {
        // The program is deleted through the module and so must go first. The back end and the
        // recording stage are not deleted here; each frees itself in its destroy callback.
        if (vs) draw_delete_vertex_shader(draw, vs);
        draw_free_module(draw);
    }
    // The back end behind a vbuf stage as the final stage.
    recording_backend *use_backend(recording_backend *be) {
        backend = be;
        draw_set_vbuf_backend(draw, be);
        // The module and its final stage get the same back end, so draws end up in one call list
        // whichever way they go.
        draw_set_final_stage(draw, draw_new_vbuf_stage(draw, be));
        return be;
    }
    // A recording stage as the final stage and no back end: every draw takes the stages.
    recording_stage *use_recording_stage(uint32_t slots) {
        record = new recording_stage(draw, slots);
        draw_set_final_stage(draw, record);
        return record;
    }
    void use_program(const char *text) {
        bool ok = false;
        std::vector<zirc_token> tokens = zirc_test_assemble(text, &ok);
        // A failed ASSERT returns from this method only; the test goes on with whatever program
        // was bound before.
        ASSERT_TRUE(ok) << text;
        pipe_shader_desc desc{};
        desc.tokens = tokens.data();
        if (vs) {
            // Unbinds the old program before deleting it, so the module is not left with a deleted
            // one.
            draw_use_vertex_shader(draw, nullptr);
            draw_delete_vertex_shader(draw, vs);
        }
        vs = draw_new_vertex_shader(draw, &desc);
        ASSERT_NE(vs, nullptr);
        draw_use_vertex_shader(draw, vs);
    }
    // Vertex buffer 0 with `floats_per_vertex` floats per vertex, one attribute per group of four.
    void use_vertices(std::vector<float> data, uint32_t floats_per_vertex, uint32_t attributes) {
        // The move comes first because the pointers passed below must be those of the member, not
        // of the parameter.
        vertices = std::move(data);
        pipe_vertex_buffer_binding vb{};
        vb.stride = floats_per_vertex * 4;
        vb.user_buffer = vertices.data();
        draw_bind_vertex_buffers(draw, 0, 1, &vb);
        // The size in bytes goes along with the pointer, so that fetches can be bounded by it.
        draw_set_vertex_data(draw, 0, vertices.data(), static_cast<uint32_t>(vertices.size() * 4));
        std::vector<pipe_vertex_attribute> attrs(attributes);
        // Attribute i starts at byte 16 * i of the vertex, so floats_per_vertex must be at least
        // four times attributes. Extra floats are skipped by the stride.
        for (uint32_t i = 0; i < attributes; ++i) attrs[i] = {16 * i, 0, 0, PIPE_FORMAT_R32G32B32A32_FLOAT};
        draw_set_vertex_layout(draw, attributes, attrs.data());
    }
    template <typename T>
    void use_indices(std::initializer_list<T> elements) {
        // The resize may move the bytes, so the pointer is set again below on each call. The
        // element size follows from T.
        index_bytes.resize(elements.size() * sizeof(T));
        memcpy(index_bytes.data(), elements.begin(), index_bytes.size());
        draw_set_index_data(draw, index_bytes.data(), sizeof(T), static_cast<uint32_t>(index_bytes.size()));
    }
    void run(uint32_t prim, uint32_t start, uint32_t count, bool indexed = false, uint32_t instances = 1) {
        pipe_draw_request r{};
        r.mode = static_cast<pipe_prim>(prim);
        r.start = start;
        r.count = count;
        r.instance_count = instances;
        r.indexed = indexed;
        // All ones puts no upper bound on the indices, and min_index stays 0.
        r.max_index = 0xFFFFFFFFu;
        draw_vbo(draw, &r);
    }
    void flush() { draw_flush_module(draw, DRAW_FLUSH_STATE_CHANGE); }
};

// The pass-through program the tests draw with: position and one generic attribute.
inline const char *const k_passthrough_vs =
    "VERT\nDCL IN[0]\nDCL IN[1]\nDCL OUT[0], POSITION\nDCL OUT[1], GENERIC[0]\n"
    "MOV OUT[0], IN[0]\nMOV OUT[1], IN[1]\nEND";

// Vertex i of a generated run: position (x, y, 0, 1) and generic (i, 0, 0, 1).
inline std::vector<float> grid_vertices(uint32_t count) {
    std::vector<float> v;
    for (uint32_t i = 0; i < count; ++i) {
        // Both coordinates stay within -0.5 and 0.5, so nothing here is clipped. Vertex 20 has x =
        // 3/17 - 0.5 and y = 7/13 - 0.5. Positions repeat every 221 vertices, so tests tell
        // vertices apart by the generic x.
        const float x = static_cast<float>(i % 17) / 17.0f - 0.5f, y = static_cast<float>(i % 13) / 13.0f - 0.5f;
        v.insert(v.end(), {x, y, 0.0f, 1.0f, static_cast<float>(i), 0.0f, 0.0f, 1.0f});
    }
    return v;
}
