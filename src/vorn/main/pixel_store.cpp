// glPixelStore and the pack, unpack and default client layouts.
#include "vorn/main/pixel_store.h"

#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/shared.h"

namespace {

// Which contexts accept a pname.
enum class store_api : uint8_t { all, not_es1, desktop, desktop_es3, pack_invert };
// How a value is checked and stored.
enum class store_kind : uint8_t { flag, count, alignment, low_byte };

// One accepted pname and what glPixelStore does with it. The kind must agree with the type of the
// field at offset, because the setter writes through a raw pointer: flag and low_byte write a
// bool, count and alignment an int32_t.
struct store_row {
    GLenum pname;
    bool pack;  // the pack record, else the unpack record
    store_api api;
    store_kind kind;
    size_t offset;  // of the field inside gl_pixel_packing
};

#define FIELD(f) offsetof(gl_pixel_packing, f)
// Pack and unpack pnames that differ only in direction share a field offset, and the pack column
// picks the record. Each pname appears once; the search in _vorn_PixelStorei does not stop at a
// match, so a later duplicate would win.
constexpr store_row store_rows[] = {
    {GL_UNPACK_SWAP_BYTES, false, store_api::desktop, store_kind::flag, FIELD(swap_bytes)},
    {GL_UNPACK_LSB_FIRST, false, store_api::desktop, store_kind::flag, FIELD(lsb_first)},
    {GL_UNPACK_ROW_LENGTH, false, store_api::not_es1, store_kind::count, FIELD(row_length)},
    {GL_UNPACK_SKIP_ROWS, false, store_api::not_es1, store_kind::count, FIELD(skip_rows)},
    {GL_UNPACK_SKIP_PIXELS, false, store_api::not_es1, store_kind::count, FIELD(skip_pixels)},
    {GL_UNPACK_ALIGNMENT, false, store_api::all, store_kind::alignment, FIELD(alignment)},
    {GL_PACK_SWAP_BYTES, true, store_api::desktop, store_kind::flag, FIELD(swap_bytes)},
    {GL_PACK_LSB_FIRST, true, store_api::desktop, store_kind::flag, FIELD(lsb_first)},
    {GL_PACK_ROW_LENGTH, true, store_api::desktop_es3, store_kind::count, FIELD(row_length)},
    {GL_PACK_SKIP_ROWS, true, store_api::desktop_es3, store_kind::count, FIELD(skip_rows)},
    {GL_PACK_SKIP_PIXELS, true, store_api::desktop_es3, store_kind::count, FIELD(skip_pixels)},
    {GL_PACK_ALIGNMENT, true, store_api::all, store_kind::alignment, FIELD(alignment)},
    {GL_PACK_SKIP_IMAGES, true, store_api::desktop_es3, store_kind::count, FIELD(skip_images)},
    {GL_PACK_IMAGE_HEIGHT, true, store_api::desktop_es3, store_kind::count, FIELD(image_height)},
    {GL_UNPACK_SKIP_IMAGES, false, store_api::desktop_es3, store_kind::count, FIELD(skip_images)},
    {GL_UNPACK_IMAGE_HEIGHT, false, store_api::desktop_es3, store_kind::count, FIELD(image_height)},
    {GL_PACK_INVERT_VORN, true, store_api::pack_invert, store_kind::low_byte, FIELD(invert)},
    {GL_UNPACK_COMPRESSED_BLOCK_WIDTH, false, store_api::desktop, store_kind::count, FIELD(compressed_block_width)},
    {GL_UNPACK_COMPRESSED_BLOCK_HEIGHT, false, store_api::desktop, store_kind::count, FIELD(compressed_block_height)},
    {GL_UNPACK_COMPRESSED_BLOCK_DEPTH, false, store_api::desktop, store_kind::count, FIELD(compressed_block_depth)},
    {GL_UNPACK_COMPRESSED_BLOCK_SIZE, false, store_api::desktop, store_kind::count, FIELD(compressed_block_size)},
    {GL_PACK_COMPRESSED_BLOCK_WIDTH, true, store_api::desktop, store_kind::count, FIELD(compressed_block_width)},
    {GL_PACK_COMPRESSED_BLOCK_HEIGHT, true, store_api::desktop, store_kind::count, FIELD(compressed_block_height)},
    {GL_PACK_COMPRESSED_BLOCK_DEPTH, true, store_api::desktop, store_kind::count, FIELD(compressed_block_depth)},
    {GL_PACK_COMPRESSED_BLOCK_SIZE, true, store_api::desktop, store_kind::count, FIELD(compressed_block_size)},
};
#undef FIELD

bool api_accepts(const gl_context_record *ctx, store_api api) {
    switch (api) {
    case store_api::all: return true;
    case store_api::not_es1: return ctx->api != API_OPENGLES;
    case store_api::desktop: return vorn_is_desktop(ctx);
    // ES 3 contexts carry the ES 2 api value and are told apart by version, where 30 stands for
    // 3.0.
    case store_api::desktop_es3: return vorn_is_desktop(ctx) || (ctx->api == API_OPENGLES2 && ctx->version >= 30);
    case store_api::pack_invert: return vorn_is_desktop(ctx) && ctx->extensions.VORN_pack_invert;
    }
    return false;
}

// Puts one record back to its defaults and moves its buffer reference to the shared null buffer.
// An alignment of 1 also marks the record as the default one, so the value passed here selects
// behaviour as well as layout.
void reset_record(gl_context_record *ctx, gl_pixel_packing *p, int32_t alignment) {
    // The counted pointer has to outlive the wipe of the record. It is put back afterwards so that
    // the set_ref call at the end sees the old buffer in the slot and can release it.
    gl_buffer *buffer = p->buffer_obj;
    const gl_pixel_packing keep_blocks = *p;
    *p = gl_pixel_packing{};
    p->alignment = alignment;
    p->buffer_obj = buffer;
    if (alignment == 1) {  // the default record keeps the block fields it has
        p->compressed_block_width = keep_blocks.compressed_block_width;
        p->compressed_block_height = keep_blocks.compressed_block_height;
        p->compressed_block_depth = keep_blocks.compressed_block_depth;
        p->compressed_block_size = keep_blocks.compressed_block_size;
    }
    _vorn_buffer_object_set_ref(ctx, &p->buffer_obj, ctx->shared->null_buffer_obj);
}

// Nearest integer, halves away from zero; saturates, and NaN gives 0.
GLint round_store_value(GLfloat v) {
    // NaN is the one value that differs from itself. It is caught first because it would fail both
    // range tests below and reach the integer cast, which is undefined for it.
    if (!(v == v)) return 0;
    // Adding half and truncating rounds halves outward: 2.5 becomes 3.0 and gives 3, -2.5 becomes
    // -3.0 and gives -3. The sum is done in double because in float a value just below 0.5 could
    // round up to 1.
    const double r = v >= 0.0f ? static_cast<double>(v) + 0.5 : static_cast<double>(v) - 0.5;
    // The limits are tested before the cast, since converting an out-of-range double to int is
    // undefined.
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<GLint>(r);
}

}  // namespace

// The shared state with its null buffer must exist before this runs, as each record takes a
// reference to that buffer.
void _vorn_reset_pixel_store_state(gl_context_record *ctx) {
    reset_record(ctx, &ctx->pack, 4);
    reset_record(ctx, &ctx->unpack, 4);
    reset_record(ctx, &ctx->default_packing, 1);
}

void _vorn_free_pixel_store_state(gl_context_record *ctx) {
    _vorn_buffer_object_set_ref(ctx, &ctx->pack.buffer_obj, nullptr);
    _vorn_buffer_object_set_ref(ctx, &ctx->unpack.buffer_obj, nullptr);
    _vorn_buffer_object_set_ref(ctx, &ctx->default_packing.buffer_obj, nullptr);
}

void GLAPIENTRY _vorn_PixelStorei(GLenum pname, GLint param) {
    gl_context_record *ctx = vorn_current();
    const store_row *row = nullptr;
    for (const store_row &r : store_rows)
        if (r.pname == pname) row = &r;
    // An unknown pname and one that this context's API does not accept give the same error, and
    // nothing is stored.
    if (row == nullptr || !api_accepts(ctx, row->api)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glPixelStore");
        return;
    }
    // Counts may be zero but not negative, which keeps negative skip values set through here out
    // of the remainder tests in _vorn_check_compressed_pixel_store. Flags take any value.
    const bool bad = (row->kind == store_kind::count && param < 0) ||
                     (row->kind == store_kind::alignment && param != 1 && param != 2 && param != 4 && param != 8);
    if (bad) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glPixelStore(param)");
        return;
    }
    auto *base = reinterpret_cast<unsigned char *>(row->pack ? &ctx->pack : &ctx->unpack);
    switch (row->kind) {
    case store_kind::flag: *reinterpret_cast<bool *>(base + row->offset) = param != 0; break;
    // Only the low eight bits decide, so 256 stores false while 257 stores true; a plain flag
    // would store true for both.
    case store_kind::low_byte: *reinterpret_cast<bool *>(base + row->offset) = (param & 0xFF) != 0; break;
    case store_kind::count:
    case store_kind::alignment: *reinterpret_cast<int32_t *>(base + row->offset) = param; break;
    }
}

// Rounding comes before the checks of the integer form, so 3.6 is accepted as an alignment of 4
// and 3.2 is refused as 3.
void GLAPIENTRY _vorn_PixelStoref(GLenum pname, GLfloat param) { _vorn_PixelStorei(pname, round_store_value(param)); }

// Returns true when the transfer may go on; otherwise the error is already recorded under the
// caller's name and the caller only has to stop. A block size of 0 means no block layout was
// given, so the skips are not tested.
bool _vorn_check_compressed_pixel_store(gl_context_record *ctx, GLuint dims, const gl_pixel_packing *packing,
                                        const char *caller) {
    if (!vorn_is_desktop(ctx) || packing->compressed_block_size == 0) return true;
    // The zero test guards the remainder against division by zero. With a block width of 4, a skip
    // of 8 passes and a skip of 6 fails.
    if (packing->compressed_block_width != 0 && packing->skip_pixels % packing->compressed_block_width != 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(skip-pixels %% block-width)", caller);
        return false;
    }
    // Rows matter from two dimensions up and images from three, so leftover skip values in unused
    // dimensions do not fail a transfer.
    if (dims > 1 && packing->compressed_block_height != 0 &&
        packing->skip_rows % packing->compressed_block_height != 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(skip-rows %% block-height)", caller);
        return false;
    }
    if (dims > 2 && packing->compressed_block_depth != 0 &&
        packing->skip_images % packing->compressed_block_depth != 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(skip-images %% block-depth)", caller);
        return false;
    }
    return true;
}
