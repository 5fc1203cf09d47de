// The entry-table fixture over Rastello and the fake drawable.
#include "st_fixture.h"

#include <string.h>

#include "pipe/format/u_format.h"
#include "vorn/tracker/st_atom.h"

namespace {

// Plays the window system and host for tracker tests. A test_drawable makes its textures when they
// are first fetched and counts fetches and shows, while st_fixture owns the driver and the
// contexts made on it. st_bound_context joins the two by binding a new context to one drawable for
// both drawing and reading. Teardown has a fixed order: unbind, destroy the contexts, then destroy
// the driver they use.
bool fetch(st_context_public *, st_drawable *d, const st_attachment_kind *kinds, uint32_t count, pipe_resource **out) {
    auto *td = reinterpret_cast<test_drawable *>(d);
    ++td->fetches;
    // A size change drops every attachment, not just the requested ones, so none survives at the
    // old size. Otherwise repeated fetches return the same textures.
    if (td->made_width != td->width || td->made_height != td->height)
        for (pipe_resource *&t : td->textures) pipe_resource_set_ref(&t, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const st_attachment_kind k = kinds[i];
        if (td->textures[k] == nullptr) {
            pipe_resource templ{};
            templ.target = PIPE_TARGET_2D;
            templ.format = k == ST_ATTACHMENT_DEPTH_STENCIL ? td->config.depth_stencil_format : td->config.color_format;
            templ.width = td->width;
            templ.height = td->height;
            templ.depth = 1;
            templ.array_size = 1;
            templ.bind = k == ST_ATTACHMENT_DEPTH_STENCIL ? PIPE_BIND_DEPTH_STENCIL : PIPE_BIND_RENDER_TARGET;
            td->textures[k] = td->driver->new_resource(td->driver, &templ);
        }
        // Setting a reference releases whatever the slot held, so the slot is nulled first in case
        // the caller left it uninitialised. The caller ends up owning one reference per entry.
        out[i] = nullptr;
        pipe_resource_set_ref(&out[i], td->textures[k]);
    }
    td->made_width = td->width;
    td->made_height = td->height;
    // Makes the drawable look changed while it is being fetched. With a value of 2, the first two
    // fetches raise the stamp and the third leaves it alone.
    if (td->bump_stamp_on_fetch > 0) {
        --td->bump_stamp_on_fetch;
        ++td->base.stamp;
    }
    return true;
}

bool show(st_context_public *, st_drawable *d, st_attachment_kind kind) {
    ++reinterpret_cast<test_drawable *>(d)->shows[kind];
    return true;
}

int32_t get_param(st_host *, int32_t param) { return param == 0 ? 1 : 0; }

}  // namespace

test_drawable::test_drawable(pipe_driver *d, uint32_t mask, pipe_format color, pipe_format depth, uint32_t w,
                             uint32_t h)
    : driver(d), width(w), height(h) {
    // The callbacks cast an st_drawable pointer straight back to test_drawable, which works only
    // while base is the first member.
    static_assert(offsetof(test_drawable, base) == 0);
    config.buffer_mask = mask;
    config.color_format = color;
    config.depth_stencil_format = depth;
    config.accum_format = PIPE_FORMAT_NONE;
    base.stamp = 1;
    // Points into this same object, so a copied drawable would still refer to the original's
    // config.
    base.visual = &config;
    base.fetch_attachments = fetch;
    base.show_attachment = show;
}

test_drawable::~test_drawable() {
    // Releasing the textures may free them through their driver, so a drawable has to go before
    // its driver does.
    for (pipe_resource *&t : textures) pipe_resource_set_ref(&t, nullptr);
}

uint32_t test_drawable::pixel(st_attachment_kind kind, uint32_t x, uint32_t y, pipe_context *pipe) {
    pipe_resource *t = textures[kind];
    // A recognisable value for an attachment that was never fetched; a failed mapping gives 0
    // instead.
    if (t == nullptr) return 0xdeadbeef;
    pipe_region box{};
    box.x = static_cast<int32_t>(x);
    // y counts from the bottom while rows are stored from the top: with height 16, y = 0 reads row
    // 15.
    box.y = static_cast<int32_t>(t->height - 1 - y);
    box.width = box.height = box.depth = 1;
    pipe_mapping *m = nullptr;
    void *p = pipe->map_resource(pipe, t, 0, PIPE_MAP_READ, &box, &m);
    uint32_t v = 0;
    // Copies four bytes, so the attachment's format must have 32-bit pixels, as the formats
    // requested in this fixture do.
    if (p != nullptr) memcpy(&v, p, 4);
    if (m != nullptr) pipe->unmap_resource(pipe, m);
    return v;
}

st_fixture::st_fixture() {
    host.driver = driver;
    host.get_param = get_param;
}

st_fixture::~st_fixture() {
    // No context may still be current when the loop below destroys them.
    st_get_entry_table()->bind_context(st_get_entry_table(), nullptr, nullptr, nullptr);
    for (st_context_public *c : contexts) c->destroy(c);
    driver->destroy_driver(driver);
}

st_context_request st_fixture::request(int32_t profile, bool double_buffer) {
    st_context_request r{};
    r.profile = profile;
    r.visual.buffer_mask = (1u << ST_ATTACHMENT_FRONT_LEFT) | (double_buffer ? 1u << ST_ATTACHMENT_BACK_LEFT : 0u) |
                           (1u << ST_ATTACHMENT_DEPTH_STENCIL);
    r.visual.color_format = PIPE_FORMAT_B8G8R8A8_UNORM;
    r.visual.depth_stencil_format = PIPE_FORMAT_Z24_UNORM_S8_UINT;
    r.visual.accum_format = PIPE_FORMAT_NONE;
    return r;
}

st_context_public *st_fixture::make(const st_context_request &req, st_context_public *shared) {
    // Starts at a value other than success, so a call that never writes it fails the check below.
    int32_t error = -1;
    st_context_public *c = st_get_entry_table()->new_context(st_get_entry_table(), &host, &req, &error, shared);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(error, ST_CONTEXT_SUCCESS);
    // A null context is not kept, because the destructor calls through every entry.
    if (c != nullptr) contexts.push_back(c);
    return c;
}

void st_fixture::destroy(st_context_public *ctx) {
    for (auto it = contexts.begin(); it != contexts.end(); ++it)
        if (*it == ctx) {
            // Removed from the list before it is destroyed, or the fixture's destructor would
            // destroy it a second time.
            contexts.erase(it);
            break;
        }
    ctx->destroy(ctx);
}

namespace {

st_context_request request_with_depth(st_fixture &f, pipe_format zs) {
    st_context_request r = f.request();
    r.visual.depth_stencil_format = zs;
    return r;
}

}  // namespace

// The same depth format goes to the context request and to the drawable, so the two visuals agree.
// The drawable is square, size by size.
st_bound_context::st_bound_context(pipe_format zs, uint32_t size)
    : c(f.make(request_with_depth(f, zs))),
      d(f.driver, (1u << ST_ATTACHMENT_FRONT_LEFT) | (1u << ST_ATTACHMENT_BACK_LEFT) | (1u << ST_ATTACHMENT_DEPTH_STENCIL),
        PIPE_FORMAT_B8G8R8A8_UNORM, zs, size, size),
      st(st_fixture::st(c)) {
    EXPECT_TRUE(st_get_entry_table()->bind_context(st_get_entry_table(), c, &d.base, &d.base));
    st_sync_pipe_state(st);
}
