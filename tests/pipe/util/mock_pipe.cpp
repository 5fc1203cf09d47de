// The recording mock driver and context used by the pipe-utility tests.
#include "mock_pipe.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_refcount.h"
#include "pipe/zirc/zirc_parse.h"
#include "pipe/zirc/zirc_print.h"

namespace {

// Holds the mock constructed last. With two mocks alive, driver calls for either reach the newer
// one. The destructor resets it only if it still points at the dying mock.
mock_pipe *g_current = nullptr;  // the driver hooks find their mock through it

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut off by vsnprintf. Hooks that log lists therefore append each
// entry to a std::string instead of formatting the whole line at once.
std::string fmt(const char *f, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// Copies the description bytes into the object, so tests and draw can inspect them after the
// caller's struct has gone. A null description still yields a counted, named object, with empty
// bytes.
void *make(pipe_context *ctx, const char *kind, const void *desc, size_t bytes) {
    mock_pipe *m = mock_pipe::of(ctx);
    auto *o = new mock_object{kind, m->next_id, {}};
    m->remember(o, kind);
    if (desc != nullptr) o->desc.assign(static_cast<const uint8_t *>(desc),
                                        static_cast<const uint8_t *>(desc) + bytes);
    ++m->live_objects;
    m->log.push_back(fmt("new_%s -> %s", kind, m->name(o).c_str()));
    return o;
}

void use(pipe_context *ctx, const char *hook, void *o) {
    mock_pipe *m = mock_pipe::of(ctx);
    m->log.push_back(fmt("%s(%s)", hook, m->name(o).c_str()));
}

// A null object is logged but leaves the live count alone. Anything else must come from make,
// since it is deleted as a mock_object.
void destroy(pipe_context *ctx, const char *hook, void *o) {
    mock_pipe *m = mock_pipe::of(ctx);
    m->log.push_back(fmt("%s(%s)", hook, m->name(o).c_str()));
    if (o != nullptr) {
        --m->live_objects;
        delete static_cast<mock_object *>(o);
    }
}

// Each use defines the new, use and free hooks for one kind. The kind is also turned into text, so
// its spelling decides the log prefix: blend_state logs as "new_blend_state", "use_blend_state("
// and "free_blend_state(".
#define OBJECT_HOOKS(kind, desc_type)                                                       \
    void *new_##kind(pipe_context *ctx, const desc_type *d) {                               \
        return make(ctx, #kind, d, sizeof *d);                                              \
    }                                                                                       \
    void use_##kind(pipe_context *ctx, void *o) { use(ctx, "use_" #kind, o); }              \
    void free_##kind(pipe_context *ctx, void *o) { destroy(ctx, "free_" #kind, o); }
OBJECT_HOOKS(blend_state, pipe_blend_desc)
OBJECT_HOOKS(raster_state, pipe_raster_desc)
OBJECT_HOOKS(depth_stencil_alpha_state, pipe_depth_stencil_alpha_desc)
#undef OBJECT_HOOKS

#define SHADER_HOOKS(kind)                                                                  \
    void *new_##kind(pipe_context *ctx, const pipe_shader_desc *d) {                        \
        uint32_t words = d && d->tokens ? zirc_token_count(reinterpret_cast<const zirc_token *>(d->tokens)) : 0; \
        return make(ctx, #kind, d ? d->tokens : nullptr, words * 4);                         \
    }                                                                                       \
    void use_##kind(pipe_context *ctx, void *o) { use(ctx, "use_" #kind, o); }              \
    void free_##kind(pipe_context *ctx, void *o) { destroy(ctx, "free_" #kind, o); }
SHADER_HOOKS(fragment_shader)
SHADER_HOOKS(vertex_shader)
SHADER_HOOKS(geometry_shader)
SHADER_HOOKS(tess_control_shader)
SHADER_HOOKS(tess_eval_shader)
#undef SHADER_HOOKS

void *new_sampler_state(pipe_context *ctx, const pipe_sampler_desc *d) {
    return make(ctx, "sampler_state", d, sizeof *d);
}
void free_sampler_state(pipe_context *ctx, void *o) { destroy(ctx, "free_sampler_state", o); }
// Samplers are bound as an array per stage, which is why they don't go through OBJECT_HOOKS. A
// null entry is logged as "null"; the array itself must exist whenever count is above zero.
void use_sampler_states(pipe_context *ctx, pipe_shader_stage stage, uint32_t first,
                        uint32_t count, void **states) {
    mock_pipe *m = mock_pipe::of(ctx);
    std::string s = fmt("use_sampler_states(%u,%u,%u", stage, first, count);
    for (uint32_t i = 0; i < count; ++i) s.append(",").append(m->name(states[i]));
    m->log.push_back(s + ")");
}

// The whole attribute array becomes the object's bytes. draw divides that size by
// sizeof(pipe_vertex_attribute) to recover the count, so nothing else may be stored in them.
void *new_vertex_layout(pipe_context *ctx, uint32_t count, const pipe_vertex_attribute *a) {
    return make(ctx, "vertex_layout", a, sizeof *a * count);
}
void use_vertex_layout(pipe_context *ctx, void *o) {
    mock_pipe::of(ctx)->layout = o;
    use(ctx, "use_vertex_layout", o);
}
void free_vertex_layout(pipe_context *ctx, void *o) { destroy(ctx, "free_vertex_layout", o); }

// Each call adds exactly one entry to draws, draw_vertices and draw_layouts, even when there is
// nothing to capture. Index i therefore means the same draw in all three, and an empty entry means
// no data was found.
void draw(pipe_context *ctx, const pipe_draw_request *r) {
    mock_pipe *m = mock_pipe::of(ctx);
    m->draws.push_back(*r);
    m->log.push_back(fmt("draw(mode=%u,start=%u,count=%u,instances=%u,max=%u)", r->mode, r->start,
                         r->count, r->instance_count, r->max_index));
    std::vector<float> v;
    const pipe_vertex_buffer_binding &b = m->slot0;
    if (b.buffer != nullptr) {
        auto *res = reinterpret_cast<mock_resource *>(b.buffer);
        // Captures 32 floats, which take 128 bytes, from the bound offset. In a 256-byte buffer an
        // offset of 128 just fits; at 132 the end would be 260, so the entry stays empty rather
        // than reading past the storage.
        if (b.buffer_offset + 128 <= res->storage.size()) {
            v.resize(32);
            memcpy(v.data(), res->storage.data() + b.buffer_offset, 128);
        }
    }
    m->draw_vertices.push_back(v);
    std::vector<pipe_vertex_attribute> layout;
    // Copying the attributes here fixes the layout as it was at this draw, whatever is bound or
    // freed afterwards.
    if (const auto *o = static_cast<const mock_object *>(m->layout); o != nullptr && o->kind == "vertex_layout") {
        layout.resize(o->desc.size() / sizeof(pipe_vertex_attribute));
        if (!layout.empty()) memcpy(layout.data(), o->desc.data(), o->desc.size());
    }
    m->draw_layouts.push_back(layout);
}

void set_conditional_render(pipe_context *ctx, pipe_query *q, bool cond, uint32_t mode) {
    mock_pipe *m = mock_pipe::of(ctx);
    m->log.push_back(fmt("set_conditional_render(%s,%d,%u)", q ? "query" : "null", cond, mode));
}

void set_blend_constant(pipe_context *ctx, const float c[4]) {
    mock_pipe::of(ctx)->log.push_back(fmt("set_blend_constant(%g,%g,%g,%g)", c[0], c[1], c[2], c[3]));
}
void set_stencil_refs(pipe_context *ctx, const uint8_t r[2]) {
    mock_pipe::of(ctx)->log.push_back(fmt("set_stencil_refs(%u,%u)", r[0], r[1]));
}
// With %#x a mask of 65535 prints as 0xffff, but zero prints as plain 0 without the prefix.
// Expected strings have to follow that.
void set_coverage_mask(pipe_context *ctx, uint32_t mask) {
    mock_pipe::of(ctx)->log.push_back(fmt("set_coverage_mask(%#x)", mask));
}
void set_min_shading_samples(pipe_context *ctx, uint32_t n) {
    mock_pipe::of(ctx)->log.push_back(fmt("set_min_shading_samples(%u)", n));
}
// A null binding and a binding whose buffer is null both log as "null", so the log cannot tell
// unbinding from a binding that carries no buffer.
void bind_constant_buffer(pipe_context *ctx, pipe_shader_stage stage, uint32_t index,
                          const pipe_constant_binding *b) {
    mock_pipe *m = mock_pipe::of(ctx);
    m->log.push_back(fmt("bind_constant_buffer(%u,%u,%s)", stage, index,
                         b ? m->name(b->buffer).c_str() : "null"));
}
void set_render_targets(pipe_context *ctx, const pipe_framebuffer_desc *fb) {
    mock_pipe *m = mock_pipe::of(ctx);
    std::string s = fmt("set_render_targets(%ux%u,%u", fb->width, fb->height, fb->nr_cbufs);
    // The logged count is the caller's, but at most eight attachments are listed after it.
    for (uint32_t i = 0; i < fb->nr_cbufs && i < 8; ++i) s.append(",").append(m->name(fb->cbufs[i]));
    s.append(",zs=").append(m->name(fb->zsbuf));
    m->log.push_back(s + ")");
}
// Logs the first rectangle only, whatever count says, so r must point at one even for a count of
// zero.
void set_scissor_rects(pipe_context *ctx, uint32_t first, uint32_t count,
                       const pipe_scissor_rect *r) {
    mock_pipe::of(ctx)->log.push_back(
        fmt("set_scissor_rects(%u,%u,%u,%u,%u,%u)", first, count, r->minx, r->miny, r->maxx, r->maxy));
}
void set_viewport_transforms(pipe_context *ctx, uint32_t first, uint32_t count,
                             const pipe_viewport_transform *v) {
    mock_pipe *m = mock_pipe::of(ctx);
    // Keeps the first transform of each call as raw floats, since %g in the log rounds to six
    // significant digits.
    m->viewports.push_back(*v);
    m->log.push_back(fmt("set_viewport_transforms(%u,%u,%g,%g,%g,%g,%g,%g)", first, count,
                         v->scale[0], v->scale[1], v->scale[2], v->translate[0], v->translate[1],
                         v->translate[2]));
}
void bind_sampler_views(pipe_context *ctx, pipe_shader_stage stage, uint32_t first,
                        uint32_t count, pipe_sampler_view **views) {
    mock_pipe *m = mock_pipe::of(ctx);
    std::string s = fmt("bind_sampler_views(%u,%u,%u", stage, first, count);
    for (uint32_t i = 0; i < count; ++i) s.append(",").append(views ? m->name(views[i]) : std::string("null"));
    m->log.push_back(s + ")");
    // Other stages are only logged. For fragment views, slot i takes views[i - first]: with first
    // = 1 and count = 2, slots 1 and 2 take views[0] and views[1], and the rest keep what they
    // had. A null array clears the range.
    if (stage == PIPE_SHADER_FRAGMENT) {
        // The driver keeps its own references, as a real one does.
        for (uint32_t i = 0; i < 32; ++i)
            if (i >= first && i < first + count)
                pipe_sampler_view_set_ref(&m->bound_fs_views[i], views ? views[i - first] : nullptr);
        m->bound_fs_view_count = count;
    }
}
void bind_vertex_buffers(pipe_context *ctx, uint32_t first, uint32_t count,
                         const pipe_vertex_buffer_binding *b) {
    mock_pipe *m = mock_pipe::of(ctx);
    std::string s = fmt("bind_vertex_buffers(%u,%u", first, count);
    for (uint32_t i = 0; b && i < count; ++i)
        s += fmt(",{%u,%u,%s%s}", b[i].stride, b[i].buffer_offset, m->name(b[i].buffer).c_str(),
                 b[i].user_buffer ? ",user" : "");
    if (!b) s += ",null";
    m->log.push_back(s + ")");
    // Full slot tracking is opt-in through hold_slots. It takes a reference on each buffer, which
    // tests that count references would notice. Slots from 32 upwards are logged but not stored.
    for (uint32_t i = 0; m->hold_slots && i < count && first + i < 32; ++i) {
        pipe_vertex_buffer_binding &slot = m->slots[first + i];
        pipe_resource_set_ref(&slot.buffer, b ? b[i].buffer : nullptr);
        slot.user_buffer = b ? b[i].user_buffer : nullptr;
        slot.buffer_offset = b ? b[i].buffer_offset : 0;
        slot.stride = b ? b[i].stride : 0;
    }
    // Slot 0 is tracked regardless of hold_slots, because draw reads its vertices from there. The
    // reference keeps the buffer alive until the next rebind or the mock's destruction.
    if (first == 0 && count > 0) {
        pipe_resource_set_ref(&m->slot0.buffer, b ? b[0].buffer : nullptr);
        m->slot0.buffer_offset = b ? b[0].buffer_offset : 0;
        m->slot0.stride = b ? b[0].stride : 0;
    }
}
void bind_index_buffer(pipe_context *ctx, const pipe_index_binding *b) {
    mock_pipe::of(ctx)->log.push_back(fmt("bind_index_buffer(%s)", b ? "binding" : "null"));
}

pipe_stream_output_target *new_stream_output_target(pipe_context *ctx, pipe_resource *buffer,
                                                    uint32_t offset, uint32_t size) {
    mock_pipe *m = mock_pipe::of(ctx);
    // Value-initialisation matters: set_ref releases whatever the field held before, so buffer
    // must start out null. The target begins with one reference, which belongs to the caller.
    auto *t = new pipe_stream_output_target{};
    t->reference = 1;
    pipe_resource_set_ref(&t->buffer, buffer);
    t->context = ctx;
    t->buffer_offset = offset;
    t->buffer_size = size;
    m->remember(t, "so");
    ++m->live_targets;
    m->log.push_back(fmt("new_stream_output_target(%u,%u)", offset, size));
    return t;
}
void free_stream_output_target(pipe_context *ctx, pipe_stream_output_target *t) {
    mock_pipe *m = mock_pipe::of(ctx);
    m->log.push_back("free_stream_output_target");
    // Gives back the reference taken at creation; deleting the target alone would leave the buffer
    // counted forever.
    pipe_resource_set_ref(&t->buffer, nullptr);
    delete t;
    --m->live_targets;
}
void bind_stream_output_targets(pipe_context *ctx, uint32_t count, pipe_stream_output_target **t,
                                const uint32_t *offsets) {
    std::string s = fmt("bind_stream_output_targets(%u", count);
    // Offsets are printed as signed, so 0xffffffff appears as -1.
    for (uint32_t i = 0; i < count; ++i) s += fmt(",%d", static_cast<int32_t>(offsets[i]));
    mock_pipe::of(ctx)->log.push_back(s + ")");
}

// Records the call without moving any data. The destination position and the box size are logged;
// the source level and origin are not, so a test cannot check them through the log.
void copy_resource_region(pipe_context *ctx, pipe_resource *dst, uint32_t dl, uint32_t x,
                          uint32_t y, uint32_t z, pipe_resource *src, uint32_t sl,
                          const pipe_region *box) {
    mock_pipe::of(ctx)->log.push_back(fmt("copy_resource_region(%u,%u,%u,%u,%d,%d,%d)", dl, x, y,
                                          z, box->width, box->height, box->depth));
}
void blit(pipe_context *ctx, const pipe_blit_desc *b) {
    mock_pipe::of(ctx)->log.push_back(fmt("blit(%u:%dx%dx%d -> %u:%dx%dx%d,mask=%u,filter=%u)",
                                          b->src.level, b->src.box.width, b->src.box.height,
                                          b->src.box.depth, b->dst.level, b->dst.box.width,
                                          b->dst.box.height, b->dst.box.depth, b->mask, b->filter));
}

pipe_sampler_view *new_sampler_view(pipe_context *ctx, pipe_resource *r, const pipe_sampler_view *t) {
    mock_pipe *m = mock_pipe::of(ctx);
    auto *v = new pipe_sampler_view(*t);
    v->reference = 1;
    // The template was copied whole, including a texture pointer for which this view holds no
    // reference. It must be nulled first, or set_ref would release a reference that was never
    // taken.
    v->texture = nullptr;
    pipe_resource_set_ref(&v->texture, r);
    v->context = ctx;
    m->remember(v, "view");
    ++m->live_views;
    m->log.push_back(fmt("new_sampler_view(fmt=%u,levels=%u-%u,layers=%u-%u) -> %s", t->format,
                         t->u.tex.first_level, t->u.tex.last_level, t->u.tex.first_layer,
                         t->u.tex.last_layer, m->name(v).c_str()));
    return v;
}
void free_sampler_view(pipe_context *ctx, pipe_sampler_view *v) {
    mock_pipe *m = mock_pipe::of(ctx);
    m->log.push_back("free_sampler_view(" + m->name(v) + ")");
    pipe_resource_set_ref(&v->texture, nullptr);
    delete v;
    --m->live_views;
}
pipe_surface *new_surface(pipe_context *ctx, pipe_resource *r, const pipe_surface *t) {
    mock_pipe *m = mock_pipe::of(ctx);
    auto *s = new pipe_surface(*t);
    s->reference = 1;
    // Nulled before set_ref for the same reason as in new_sampler_view.
    s->texture = nullptr;
    pipe_resource_set_ref(&s->texture, r);
    s->context = ctx;
    uint32_t level = r->target == PIPE_TARGET_BUFFER ? 0 : t->u.tex.level;
    // Each level halves the size, rounded down, with a floor of 1: a width of 5 gives 2 at level 1
    // and 1 at level 3, where the shift alone would give 0. Buffers are treated as level 0.
    s->width = r->width >> level ? r->width >> level : 1;
    s->height = r->height >> level ? r->height >> level : 1;
    m->remember(s, "surf");
    ++m->live_surfaces;
    m->log.push_back(fmt("new_surface(fmt=%u,level=%u,layers=%u-%u) -> %s", t->format,
                         t->u.tex.level, t->u.tex.first_layer, t->u.tex.last_layer,
                         m->name(s).c_str()));
    return s;
}
void free_surface(pipe_context *ctx, pipe_surface *s) {
    mock_pipe *m = mock_pipe::of(ctx);
    m->log.push_back("free_surface(" + m->name(s) + ")");
    pipe_resource_set_ref(&s->texture, nullptr);
    delete s;
    --m->live_surfaces;
}

void *map_resource(pipe_context *ctx, pipe_resource *r, uint32_t level, uint32_t usage,
                   const pipe_region *box, pipe_mapping **out) {
    mock_pipe *m = mock_pipe::of(ctx);
    m->log.push_back(fmt("map_resource(%s,%u,%#x,%d,%d,%d,%d,%d,%d)", m->name(r).c_str(), level,
                         usage, box->x, box->y, box->z, box->width, box->height, box->depth));
    // A test sets fail_map to the number of coming maps that should fail. The failed call is
    // already in the log, but *out is not written and no mapping is counted.
    if (m->fail_map > 0) {
        --m->fail_map;
        return nullptr;
    }
    auto *res = reinterpret_cast<mock_resource *>(r);
    auto *map = new mock_mapping{};
    pipe_resource_set_ref(&map->base.resource, r);
    map->base.level = level;
    map->base.usage = usage;
    map->base.box = *box;
    map->base.stride = res->stride;
    map->base.layer_stride = res->layer_stride;
    *out = &map->base;
    ++m->live_mappings;
    // The pointer leads straight into the storage, so writes through it are visible without
    // waiting for the unmap. For a buffer, box->x is a byte offset.
    if (r->target == PIPE_TARGET_BUFFER) return res->storage.data() + box->x;
    const util_format_desc *d = util_format_get_desc(r->format);
    uint32_t bw = d ? d->block_width : 1, bh = d ? d->block_height : 1;
    // Box coordinates are in texels while storage is laid out in blocks. With 4x4 blocks, y = 8
    // skips two block rows and x = 4 skips one block; formats without a description count as 1x1.
    return res->storage.data() + static_cast<size_t>(box->z) * res->layer_stride +
           static_cast<size_t>(box->y / bh) * res->stride +
           static_cast<size_t>(box->x / bw) * util_format_get_blocksize(r->format);
}
void flush_mapped_range(pipe_context *ctx, pipe_mapping *map, const pipe_region *box) {
    mock_pipe::of(ctx)->log.push_back(fmt("flush_mapped_range(%d,%d)", box->x, box->width));
}
void unmap_resource(pipe_context *ctx, pipe_mapping *map) {
    mock_pipe *m = mock_pipe::of(ctx);
    // The name has to be read before set_ref, which clears map->resource and would turn it into
    // "null".
    m->log.push_back("unmap_resource(" + m->name(map->resource) + ")");
    pipe_resource_set_ref(&map->resource, nullptr);
    delete reinterpret_cast<mock_mapping *>(map);
    --m->live_mappings;
}
void write_resource(pipe_context *ctx, pipe_resource *r, uint32_t level, uint32_t usage,
                    const pipe_region *box, const void *data, uint32_t stride, uint32_t ls) {
    mock_pipe *m = mock_pipe::of(ctx);
    m->log.push_back(fmt("write_resource(%#x,%d)", usage, box->width));
    // Buffer writes really land in the storage, with box->x and box->width taken as bytes. Texture
    // writes leave only the log line.
    if (r->target == PIPE_TARGET_BUFFER)
        memcpy(reinterpret_cast<mock_resource *>(r)->storage.data() + box->x, data, box->width);
}

int32_t query_cap(pipe_driver *d, pipe_cap cap) {
    auto &caps = mock_pipe::of(d)->caps;
    // A cap that was never set answers 0. Using find instead of operator[] keeps a query from
    // adding entries to the map.
    auto it = caps.find(cap);
    return it == caps.end() ? 0 : it->second;
}
int32_t query_shader_cap(pipe_driver *d, pipe_shader_stage stage, pipe_shader_cap cap) {
    auto &caps = mock_pipe::of(d)->shader_caps;
    auto it = caps.find({stage, cap});
    return it == caps.end() ? 0 : it->second;
}
bool supports_format(pipe_driver *d, pipe_format f, pipe_texture_target t, uint32_t samples,
                     uint32_t bind) {
    mock_pipe *m = mock_pipe::of(d);
    // missing_vertex_formats applies only when the vertex-buffer bind flag is asked for; the same
    // format is still accepted for other uses. Sample counts 0 and 1 both pass, anything higher is
    // refused.
    if ((bind & PIPE_BIND_VERTEX_BUFFER) && m->missing_vertex_formats.count(f)) return false;
    return m->supports_all_formats && samples <= 1;
}

pipe_resource *new_resource(pipe_driver *d, const pipe_resource *t) {
    mock_pipe *m = mock_pipe::of(d);
    m->log.push_back(fmt("new_resource(target=%u,width=%u)", t->target, t->width));
    // Counts down like fail_map: a value of 2 makes the next two creations log their line and
    // return null, and the third succeeds.
    if (m->fail_new_resource > 0) {
        --m->fail_new_resource;
        return nullptr;
    }
    auto *r = new mock_resource{};
    r->base = *t;
    // These fields must be set after the template copy, which would otherwise overwrite them. The
    // single reference belongs to the caller.
    r->base.reference = 1;
    r->base.driver = d;
    r->id = m->next_id;
    m->remember(r, "res");
    const util_format_desc *desc = util_format_get_desc(t->format);
    uint32_t bw = desc ? desc->block_width : 1, bh = desc ? desc->block_height : 1;
    uint32_t bs = util_format_get_blocksize(t->format);
    if (t->target == PIPE_TARGET_BUFFER) {
        r->stride = t->width;
        r->layer_stride = t->width;
        r->storage.assign(t->width, 0);
    } else {
        // Partial blocks round up. For 4x4 blocks of 8 bytes, a 5x5 texture has (5 + 3) / 4 = 2
        // blocks per row, giving a stride of 16, and two block rows, giving a layer stride of 32.
        r->stride = (t->width + bw - 1) / bw * bs;
        r->layer_stride = r->stride * ((t->height + bh - 1) / bh);
        // Slices of a 3D texture and layers of an array share one layout, each layer_stride apart.
        // A count of zero is treated as one, so the storage still holds a layer.
        uint32_t layers = t->target == PIPE_TARGET_3D ? t->depth : t->array_size;
        r->storage.assign(static_cast<size_t>(r->layer_stride) * (layers ? layers : 1), 0);
    }
    ++m->live_resources;
    // Callers see only the base, and the other hooks cast it back to mock_resource, so base has to
    // stay at the very start of that struct.
    return &r->base;
}
void free_resource(pipe_driver *d, pipe_resource *r) {
    mock_pipe *m = mock_pipe::of(d);
    m->log.push_back("free_resource(" + m->name(r) + ")");
    delete reinterpret_cast<mock_resource *>(r);
    --m->live_resources;
}

}  // namespace

// The argument is ignored; the answer is null when no mock is alive, and the driver hooks do not
// check for that.
mock_pipe *mock_pipe::of(pipe_driver *) {
    return g_current;
}

mock_pipe::mock_pipe() {
    g_current = this;
    driver.query_cap = query_cap;
    driver.query_shader_cap = query_shader_cap;
    driver.supports_format = supports_format;
    driver.new_resource = new_resource;
    driver.free_resource = free_resource;
    ctx.driver = &driver;
    ctx.priv = this;
    // The :: prefix starts the lookup at global scope, past any mock_pipe member of the same name,
    // and still finds the hooks in the unnamed namespace.
    ctx.draw = ::draw;
    ctx.set_conditional_render = ::set_conditional_render;
// Fills three context fields from one kind name, so the kind must be spelled alike in pipe_context
// and in the hook definitions above.
#define HOOK3(k) ctx.new_##k = new_##k; ctx.use_##k = use_##k; ctx.free_##k = free_##k;
    HOOK3(blend_state) HOOK3(raster_state) HOOK3(depth_stencil_alpha_state)
    HOOK3(fragment_shader) HOOK3(vertex_shader) HOOK3(geometry_shader)
    HOOK3(tess_control_shader) HOOK3(tess_eval_shader) HOOK3(vertex_layout)
#undef HOOK3
    ctx.new_sampler_state = new_sampler_state;
    ctx.use_sampler_states = use_sampler_states;
    ctx.free_sampler_state = free_sampler_state;
    ctx.set_blend_constant = ::set_blend_constant;
    ctx.set_stencil_refs = ::set_stencil_refs;
    ctx.set_coverage_mask = ::set_coverage_mask;
    ctx.set_min_shading_samples = ::set_min_shading_samples;
    ctx.bind_constant_buffer = ::bind_constant_buffer;
    ctx.set_render_targets = ::set_render_targets;
    ctx.set_scissor_rects = ::set_scissor_rects;
    ctx.set_viewport_transforms = ::set_viewport_transforms;
    ctx.bind_sampler_views = ::bind_sampler_views;
    ctx.bind_vertex_buffers = ::bind_vertex_buffers;
    ctx.bind_index_buffer = ::bind_index_buffer;
    ctx.new_stream_output_target = ::new_stream_output_target;
    ctx.free_stream_output_target = ::free_stream_output_target;
    ctx.bind_stream_output_targets = ::bind_stream_output_targets;
    ctx.copy_resource_region = ::copy_resource_region;
    ctx.blit = ::blit;
    ctx.new_sampler_view = ::new_sampler_view;
    ctx.free_sampler_view = ::free_sampler_view;
    ctx.new_surface = ::new_surface;
    ctx.free_surface = ::free_surface;
    ctx.map_resource = ::map_resource;
    ctx.flush_mapped_range = ::flush_mapped_range;
    ctx.unmap_resource = ::unmap_resource;
    ctx.write_resource = ::write_resource;
    // Rastello's answers for what the utilities ask.
    caps[PIPE_CAP_MAX_STREAM_OUTPUT_BUFFERS] = 4;
    // Caps not listed here read as 0 through query_cap. Tests can change the map after
    // construction, as it is consulted on every query.
    caps[PIPE_CAP_MAX_TEXTURE_ARRAY_LAYERS] = 256;
    caps[PIPE_CAP_SHADER_STENCIL_EXPORT] = 1;
    caps[PIPE_CAP_INSTANCE_ID] = 1;
    caps[PIPE_CAP_VS_LAYER_VIEWPORT] = 1;
    caps[PIPE_CAP_CUBE_MAP_ARRAYS] = 1;
    caps[PIPE_CAP_USER_VERTEX_BUFFERS] = 1;
    // Stages numbered 3 and above get no entries, so they report 0 for every shader cap unless a
    // test adds some.
    for (uint32_t stage = 0; stage < 3; ++stage) {
        shader_caps[{stage, PIPE_SHADER_CAP_MAX_INSTRUCTIONS}] = 65536;
        shader_caps[{stage, PIPE_SHADER_CAP_MAX_INPUTS}] = 32;
        shader_caps[{stage, PIPE_SHADER_CAP_MAX_SAMPLERS}] = 18;
        shader_caps[{stage, PIPE_SHADER_CAP_MAX_SAMPLER_VIEWS}] = 32;
    }
}

mock_pipe::~mock_pipe() {
    // References go before g_current is reset: if one of them is the last, free_resource finds its
    // mock through that pointer. The log and counters still exist here, because members are
    // destroyed after this body.
    pipe_resource_set_ref(&slot0.buffer, nullptr);
    for (auto &slot : slots) pipe_resource_set_ref(&slot.buffer, nullptr);
    for (auto &v : bound_fs_views) pipe_sampler_view_set_ref(&v, nullptr);
    if (g_current == this) g_current = nullptr;
}

// "null" stands for a null pointer and "?" for one that was never remembered, so a "?" in the log
// means the object did not come from this mock.
std::string mock_pipe::name(const void *p) const {
    if (p == nullptr) return "null";
    auto it = names.find(p);
    return it == names.end() ? std::string("?") : it->second;
}

// Matches the start of each line, so a short prefix can catch several hooks: "new_s" counts
// sampler states, sampler views, surfaces and stream-output targets. Including the bracket, as in
// "draw(", narrows it to one call.
size_t mock_pipe::count(const std::string &prefix) const {
    size_t n = 0;
    for (const std::string &line : log)
        if (line.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

std::vector<std::string> mock_pipe::calls(const std::string &prefix) const {
    std::vector<std::string> out;
    for (const std::string &line : log)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

// Goes through the new_resource hook, so it shows up in the log and obeys fail_new_resource. The
// one-byte format makes width a byte count. The caller owns the returned reference.
pipe_resource *mock_pipe::buffer(uint32_t bytes, uint32_t bind) {
    pipe_resource t{};
    t.target = PIPE_TARGET_BUFFER;
    t.format = PIPE_FORMAT_R8_UNORM;
    t.width = bytes;
    t.height = t.depth = t.array_size = 1;
    t.bind = bind;
    return new_resource(&driver, &t);
}

pipe_resource *mock_pipe::texture(pipe_texture_target target, pipe_format format, uint32_t width,
                                  uint32_t height, uint32_t depth, uint32_t array_size,
                                  uint32_t samples, uint32_t last_level) {
    pipe_resource t{};
    t.target = target;
    t.format = format;
    t.width = width;
    t.height = height;
    t.depth = depth;
    t.array_size = array_size;
    // Samples and last_level are narrowed to eight bits, so values above 255 would wrap.
    t.nr_samples = static_cast<uint8_t>(samples);
    t.last_level = static_cast<uint8_t>(last_level);
    t.bind = PIPE_BIND_SAMPLER_VIEW | PIPE_BIND_RENDER_TARGET;
    return new_resource(&driver, &t);
}

// Expects an object from one of the shader hooks, whose bytes are the token stream itself; another
// kind's description would be misread as tokens. A null shader or one without tokens gives an
// empty string, and the printer gets a buffer of 16384 characters.
std::string mock_pipe::shader_text(const void *shader) const {
    const auto *o = static_cast<const mock_object *>(shader);
    if (o == nullptr || o->desc.empty()) return "";
    std::vector<char> text(16384);
    zirc_print_tokens_to_string(reinterpret_cast<const zirc_token *>(o->desc.data()), text.data(),
                                static_cast<uint32_t>(text.size()));
    return text.data();
}
