// Rastello's pipe_driver: names, capabilities, format support, presentation, clock and fences.
#include "pipe/rastello/rastello_driver.h"

#include <array>
#include <mutex>

#include "pipe/format/u_format.h"
#include "pipe/format/u_format_s3tc.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_resource.h"
#include "pipe/util/os_misc.h"
#include "pipe/util/os_time.h"
#include "util/debug_options.h"
#include "util/unique_buf.h"

namespace {

// Answers what the rasterizer can do from two constant tables and a few computed cases, and passes
// window output on to the display target table. rastello_create_driver fills a zeroed record with
// function pointers, and the static functions here are reached through those slots. They get the
// record back from the pipe_driver pointer. The targets pointer may be null, so the functions that
// use it test it first. Creation also settles the codegen option and loads S3TC support before the
// driver is handed out.
constexpr uint32_t CAP_COUNT = 102;  // numbers 0-101; higher numbers answer 0

// One row per answer that is not 1; the table is filled from these rows at compile time.
struct cap_row {
    // The list only refers to its numbers, so a row is usable only inside the function that
    // declares it; the finished tables hold plain copies of value.
    int32_t value;
    std::initializer_list<uint32_t> caps;
};

// Every number starts at 1 and the rows then overwrite it: number 16 ends as 4, while number 2 is
// in no row and stays 1. If a number stood in two rows, the later row would win. A number of
// CAP_COUNT or more in a row fails to compile, because the table is evaluated as a constant.
constexpr std::array<int32_t, CAP_COUNT> make_cap_table() {
    std::array<int32_t, CAP_COUNT> t{};
    for (auto &v : t) v = 1;
    const cap_row rows[] = {
        {0, {30, 36, 40, 44, 46, 47, 48, 49, 55, 59, 60, 61, 63, 66, 73, 75, 78, 79, 83, 86, 88, 93, 94, 95, 96,
             97, 98, 101}},
        {4, {16, 71}},
        {7, {34}},
        {8, {5}},
        {9, {11}},
        {13, {12}},
        {15, {10}},
        {16, {52}},
        {31, {77}},
        {64, {37, 38, 56}},
        {256, {20}},
        {330, {43}},
        {1024, {69, 70}},
        {2048, {90}},
        {65536, {64}},
        {-8, {33}},
        {-32, {76}},
        {-1, {84, 85}},
    };
    for (const cap_row &r : rows)
        for (uint32_t c : r.caps) t[c] = r.value;
    return t;
}
constexpr std::array<int32_t, CAP_COUNT> cap_table = make_cap_table();

constexpr uint32_t SHADER_CAP_COUNT = 28;
// Unlike the table above, this one starts from 0, so the rows must also list the answers that are
// 1. Numbers in no row, such as 19, 23 and 25, answer 0.
constexpr std::array<int32_t, SHADER_CAP_COUNT> make_shader_cap_table() {
    std::array<int32_t, SHADER_CAP_COUNT> t{};
    const cap_row rows[] = {
        {2147483647, {0, 1, 2, 3}},
        {32, {4, 5, 6, 8, 21, 27}},
        {65536, {7}},
        {4096, {9}},
        {18, {18}},
        {1, {10, 11, 12, 13, 14, 15, 16, 17, 20, 22, 24, 26}},
    };
    for (const cap_row &r : rows)
        for (uint32_t c : r.caps) t[c] = r.value;
    return t;
}
constexpr std::array<int32_t, SHADER_CAP_COUNT> shader_cap_table = make_shader_cap_table();

// Answered at run time, before the table is read; the 1 that the table holds at this number is
// never returned.
constexpr uint32_t CAP_MEMORY_SIZE_MIB = 87;

// The option value is read once per process and kept for every later driver.
std::once_flag g_option_once;
bool g_use_codegen = false;

void rastello_destroy_driver(pipe_driver *d) {
    rastello_driver *rd = rastello_driver_of(d);
    // Must come before the free, since the pointer is read from the record.
    if (rd->targets && rd->targets->destroy) rd->targets->destroy(rd->targets);
    free(rd);
}

const char *rastello_name(pipe_driver *) { return "rastello"; }
const char *rastello_vendor(pipe_driver *) { return "Korvel, Inc."; }

int32_t rastello_query_cap(pipe_driver *, pipe_cap cap) {
    if (cap >= CAP_COUNT) return 0;
    if (cap == CAP_MEMORY_SIZE_MIB) {
        uint64_t bytes = 0;
        if (!os_physical_memory_bytes(&bytes)) return 0;
        // Bytes to MiB, rounding down: 8 GiB is 8589934592 bytes and gives 8192. The next line
        // caps the result so that it cannot turn negative as an int32_t.
        const uint64_t mib = bytes >> 20;
        return mib > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(mib);
    }
    return cap_table[cap];
}

float rastello_query_capf(pipe_driver *, pipe_capf cap) {
    switch (static_cast<uint32_t>(cap)) {
    case PIPE_CAPF_MAX_LINE_WIDTH: case PIPE_CAPF_MAX_LINE_WIDTH_AA: return RASTELLO_MAX_LINE_WIDTH;
    case PIPE_CAPF_MAX_POINT_SIZE: case PIPE_CAPF_MAX_POINT_SIZE_AA: return RASTELLO_MAX_POINT_SIZE;
    case PIPE_CAPF_MAX_TEXTURE_ANISOTROPY: return 16.0f;
    case PIPE_CAPF_MAX_TEXTURE_LOD_BIAS: return RASTELLO_MAX_LOD_BIAS;
    default: return 0.0f;
    }
}

int32_t rastello_query_shader_cap(pipe_driver *, pipe_shader_stage stage, pipe_shader_cap cap) {
    if (stage != PIPE_SHADER_VERTEX && stage != PIPE_SHADER_FRAGMENT && stage != PIPE_SHADER_GEOMETRY) return 0;
    return cap < SHADER_CAP_COUNT ? shader_cap_table[cap] : 0;
}

uint64_t rastello_read_clock_ns(pipe_driver *) {
    // os_clock_ns scales whole seconds and the remainder separately, so nothing overflows.
    return static_cast<uint64_t>(os_clock_ns());
}

// The texture target plays no part in the answer. Sample counts 0 and 1 both mean a single sample
// here. Each bind flag can only rule a format out; what passes them all is decided by its layout.
bool rastello_supports_format(pipe_driver *d, pipe_format format, pipe_texture_target, uint32_t samples,
                              uint32_t bind) {
    const util_format_desc *desc = util_format_get_desc(format);
    if (!desc || samples > 1) return false;
    rastello_driver *rd = rastello_driver_of(d);
    // A window-system bind needs the display side's consent, so without a targets table or its
    // format_supported slot the answer is no.
    if (bind & PIPE_BIND_WINDOW_SYSTEM_MASK) {
        if (!rd->targets || !rd->targets->format_supported ||
            !rd->targets->format_supported(rd->targets, bind, format))
            return false;
    }
    const bool zs = desc->colorspace == UTIL_FORMAT_COLORSPACE_ZS;
    // Colour rendering needs single-pixel blocks, which rules out formats with larger blocks, such
    // as 4x4 compressed ones.
    if ((bind & PIPE_BIND_RENDER_TARGET) && (zs || desc->block_width != 1 || desc->block_height != 1)) return false;
    if ((bind & PIPE_BIND_DEPTH_STENCIL) && !zs) return false;
    switch (desc->layout) {
    case UTIL_FORMAT_LAYOUT_BPTC: return false;
    case UTIL_FORMAT_LAYOUT_ETC: return format == PIPE_FORMAT_ETC1_RGB8;
    case UTIL_FORMAT_LAYOUT_S3TC: return util_format_s3tc_available.load(std::memory_order_acquire);
    default: return true;
    }
}

void rastello_present(pipe_driver *d, pipe_resource *resource, uint32_t, uint32_t, void *window_private,
                      const pipe_region *sub_rect) {
    rastello_driver *rd = rastello_driver_of(d);
    rastello_resource *r = resource ? rastello_resource_of(resource) : nullptr;
    // A resource without a display target has nothing to show, so the call returns silently.
    if (!r || !r->target || !rd->targets || !rd->targets->show_target) return;
    rd->targets->show_target(rd->targets, r->target, window_private, sub_rect);
}

void rastello_assign_fence(pipe_driver *, pipe_fence_handle **dst, pipe_fence_handle *src) {
    // A plain copy without reference counting: fences are the constant token from
    // rastello_fence_token, so there is nothing to release.
    if (dst) *dst = src;
}
// The timeout is ignored because work is already finished when a flush returns.
bool rastello_wait_fence(pipe_driver *, pipe_fence_handle *, uint64_t) { return true; }

}  // namespace

pipe_driver *rastello_create_driver(display_target_ops *targets) {
    auto *rd = static_cast<rastello_driver *>(util_zalloc(sizeof(rastello_driver)));
    if (!rd) return nullptr;
    pipe_driver &b = rd->base;
    b.destroy_driver = rastello_destroy_driver;
    b.name_string = rastello_name;
    b.vendor_string = rastello_vendor;
    b.device_vendor_string = rastello_vendor;
    b.query_cap = rastello_query_cap;
    b.query_capf = rastello_query_capf;
    b.query_shader_cap = rastello_query_shader_cap;
    b.read_clock_ns = rastello_read_clock_ns;
    b.new_context = rastello_new_context;
    b.supports_format = rastello_supports_format;
    b.resource_fits = rastello_resource_fits;
    b.new_resource = rastello_new_resource;
    b.wrap_display_target = rastello_wrap_display_target;
    b.export_display_target = rastello_export_display_target;
    b.free_resource = rastello_free_resource;
    b.present = rastello_present;
    b.assign_fence = rastello_assign_fence;
    b.wait_fence = rastello_wait_fence;
    rd->targets = targets;
    // Concurrent creators wait here until the first has stored the option, so the plain bool is
    // always written before the next line reads it.
    std::call_once(g_option_once, [] { g_use_codegen = debug_get_bool_option("RASTELLO_USE_LLVM"); });
    rd->use_codegen = g_use_codegen;
    util_format_s3tc_load_library();
    return &rd->base;
}
