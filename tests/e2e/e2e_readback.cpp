// Texture read-back as programs use it: depth, depth-stencil and stencil textures through
// glGetTexImage in the client types, sRGB textures read back as stored, and colour-index
// uploads built through the pixel maps.
#include <string.h>

#include <vector>

#include "e2e.h"

namespace {

// Eight texels, one for each entry of kDepth16. Four texels in a row make 8 bytes as ushort and 16
// as float or uint, both multiples of the default pack alignment of 4, so rows have no padding and
// texel i sits at i times the element size.
constexpr int W = 4, H = 2;

// Depth values exact in 16 bits: k / 65535 scaled to each stored width.
constexpr uint32_t kDepth16[W * H] = {0, 65535, 32768, 1, 4660, 65534, 30000, 12345};

// Used both for the upload and for the expected value, so the rounding of the float division is
// the same on each side. The ends are exact: 0 gives 0.0 and 65535 gives 1.0.
float depth_of(int i) { return static_cast<float>(kDepth16[i]) / 65535.0f; }

// One row of the read-back table: what the texture stores, the client type it is read in and how
// far a texel may stray. The upload is float in each case, so GL does the conversion to the stored
// width.
struct depth_case {
    const char *name;
    GLenum internal_format;
    GLenum type;   // the read-back type
    double tolerance;  // in units of the read-back (1.0 for a float read)
};

// The tolerances follow the coarsest step on the way. One 16-bit step is 4294967295 / 65535 =
// 65537 in a uint read, hence 70000; one 24-bit step is about 256, hence 300. The 32-bit format
// gets 300 too, because floats just below 1.0 are 2^-24 apart, which is again 256. For float reads
// of depth16, 1e-6 is well under a 16-bit step of about 1.5e-5, so the stored code itself must be
// right.
const depth_case kDepthCases[] = {
    {"depth16 as float", GL_DEPTH_COMPONENT16, GL_FLOAT, 1e-6},
    {"depth24 as float", GL_DEPTH_COMPONENT24, GL_FLOAT, 1e-6},
    {"depth32 as float", GL_DEPTH_COMPONENT32, GL_FLOAT, 1e-6},
    {"depth32f as float", GL_DEPTH_COMPONENT32F, GL_FLOAT, 1e-7},
    {"depth16 as uint", GL_DEPTH_COMPONENT16, GL_UNSIGNED_INT, 70000.0},
    {"depth24 as uint", GL_DEPTH_COMPONENT24, GL_UNSIGNED_INT, 300.0},
    {"depth32 as uint", GL_DEPTH_COMPONENT32, GL_UNSIGNED_INT, 300.0},
    {"depth24 as ushort", GL_DEPTH_COMPONENT24, GL_UNSIGNED_SHORT, 1.0},
};

}  // namespace

// Depth textures read back as floats or normalized integers give the values uploaded.
E2E_CASE(get_tex_image_reads_depth_textures_in_every_client_type) {
    e2e::context c({.width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    float upload[W * H];
    for (int i = 0; i < W * H; ++i) upload[i] = depth_of(i);
    for (const depth_case &k : kDepthCases) {
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexImage2D(GL_TEXTURE_2D, 0, k.internal_format, W, H, 0, GL_DEPTH_COMPONENT, GL_FLOAT, upload);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << k.name << " upload";
        // Sized for the 4-byte types; a ushort read fills just the first half.
        uint8_t out[W * H * 4];
        // A nonzero fill keeps an integer read that writes nothing from passing as the expected 0
        // of texel 0.
        memset(out, 0xA5, sizeof out);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, k.type, out);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << k.name;
        for (int i = 0; i < W * H; ++i) {
            // Compared in double, which holds each 32-bit unsigned value exactly; a float would
            // round large uint depths before the tolerance is applied. The branches below scale
            // want from 0..1 to the full range of the read-back type.
            double got = 0, want = depth_of(i);
            if (k.type == GL_FLOAT) {
                float f;
                // Copied out bytewise because out is a byte array, whose alignment and type do not
                // allow reading it through a float pointer.
                memcpy(&f, out + 4 * i, 4);
                got = f;
            } else if (k.type == GL_UNSIGNED_INT) {
                uint32_t u;
                memcpy(&u, out + 4 * i, 4);
                got = u;
                want *= 4294967295.0;
            } else {
                uint16_t u;
                memcpy(&u, out + 2 * i, 2);
                got = u;
                want *= 65535.0;
            }
            const double diff = got > want ? got - want : want - got;
            E2E_CHECK(diff <= k.tolerance) << k.name << " texel " << i << ": " << got << " vs " << want;
        }
        gl.DeleteTextures(1, &tex);
    }
}

// Depth-stencil textures read back as packed 24/8 words, as float/stencil pairs, and as
// stencil indices alone.
E2E_CASE(get_tex_image_reads_depth_stencil_textures) {
    e2e::context c({.width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    // Depth is in the upper 24 bits and stencil in the lower 8: the last word is 0x1234569A, depth
    // 0x123456 with stencil 0x9A. The set covers both ends of the depth range and four different
    // stencil values, so swapped texels show.
    const uint32_t words[4] = {0x00000000u | 7u, 0xFFFFFF00u | 255u, 0x80000000u | 1u, 0x12345600u | 0x9Au};
    struct zs_case {
        const char *name;
        GLenum internal_format;
    };
    for (const zs_case &k : {zs_case{"depth24 stencil8", GL_DEPTH24_STENCIL8}, zs_case{"depth32f stencil8", GL_DEPTH32F_STENCIL8}}) {
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexImage2D(GL_TEXTURE_2D, 0, k.internal_format, 2, 2, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, words);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << k.name << " upload";
        uint32_t packed[4] = {};
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, packed);
        for (int i = 0; i < 4; ++i) {
            // A float depth may move the 24-bit depth by one step; the stencil is exact.
            const int64_t dz = int64_t{packed[i] >> 8} - int64_t{words[i] >> 8};
            // The difference is taken in signed 64 bits so that a depth one step low gives -1; in
            // uint32_t it would wrap to 4294967295 and fail the range test.
            E2E_CHECK(dz >= -1 && dz <= 1) << k.name << " depth " << i << ": " << e2e::hex(packed[i]);
            E2E_CHECK_EQ(packed[i] & 0xFFu, words[i] & 0xFFu) << k.name << " stencil " << i;
        }
        // Mirrors the 8-byte texel of GL_FLOAT_32_UNSIGNED_INT_24_8_REV: a float depth, then a
        // word with the stencil in its low 8 bits. The other 24 bits carry no defined value, so
        // the check masks them off.
        struct pair {
            float depth;
            uint32_t stencil;
        } pairs[4] = {};
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, pairs);
        for (int i = 0; i < 4; ++i) {
            // 24-bit depth is normalized by 2^24 - 1, not 2^24, so that 0xFFFFFF gives exactly
            // 1.0. The third word, 0x800000, gives about 0.50000003.
            const double want = static_cast<double>(words[i] >> 8) / 16777215.0;
            E2E_CHECK(pairs[i].depth > want - 1e-6 && pairs[i].depth < want + 1e-6) << k.name << " " << pairs[i].depth;
            E2E_CHECK_EQ(pairs[i].stencil & 0xFFu, words[i] & 0xFFu) << k.name;
        }
        uint8_t stencil[4] = {};
        // A row here is two bytes. With the default alignment of 4 the second row would start at
        // offset 4, past the end of stencil; with 1 the four bytes are contiguous. The default is
        // put back straight after, since pixel-store state outlasts the call and the next format
        // runs in the same context.
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        for (int i = 0; i < 4; ++i) E2E_CHECK_EQ(uint32_t{stencil[i]}, words[i] & 0xFFu) << k.name;
        // Depth alone is compared with the depth from the pair read-back, not with the uploaded
        // words, so this checks that the two read paths agree with each other.
        float depth[4] = {};
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
        for (int i = 0; i < 4; ++i)
            E2E_CHECK(depth[i] > pairs[i].depth - 1e-6 && depth[i] < pairs[i].depth + 1e-6) << k.name;
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << k.name;
        gl.DeleteTextures(1, &tex);
    }
}

// A stencil read-back with GL_PACK_SWAP_BYTES into 16-bit indices, and the index shift, which
// does not apply to read-back.
E2E_CASE(get_tex_image_stencil_in_wider_types) {
    e2e::context c({.width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const uint32_t words[2] = {0x00000005u, 0x000000F0u};
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, 2, 1, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, words);
    // Set only after the upload, because the shift does act on stencil indices being uploaded. If
    // it acted on the read-back as well, 5 would come back as 10.
    gl.PixelTransferi(GL_INDEX_SHIFT, 1);
    uint16_t s16[2] = {};
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_STENCIL_INDEX, GL_UNSIGNED_SHORT, s16);
    E2E_CHECK_EQ(s16[0], uint16_t{5});
    E2E_CHECK_EQ(s16[1], uint16_t{0xF0});
    // The shift is still 1 here, so this read checks both at once: 0x0005 becomes 0x0500 and
    // 0x00F0 becomes 0xF000 by the byte swap alone.
    gl.PixelStorei(GL_PACK_SWAP_BYTES, GL_TRUE);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_STENCIL_INDEX, GL_UNSIGNED_SHORT, s16);
    E2E_CHECK_EQ(s16[0], uint16_t{0x0500});
    E2E_CHECK_EQ(s16[1], uint16_t{0xF000});
    gl.PixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    gl.PixelTransferi(GL_INDEX_SHIFT, 0);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.DeleteTextures(1, &tex);
}

// sRGB textures read back their stored bytes: texel 128 comes back 128 whatever the client
// type; sampling still decodes.
E2E_CASE(get_tex_image_of_srgb_textures_is_unconverted) {
    e2e::context c({.width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    struct srgb_case {
        GLenum internal_format;
        GLenum format, type;
    };
    const srgb_case cases[] = {
        {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE},
        {GL_SRGB8_ALPHA8, GL_RGBA, GL_FLOAT},
        {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE},
        {GL_SRGB8, GL_RGBA, GL_UNSIGNED_SHORT},
    };
    // Two RGBA texels, uploaded the same way for each case. The alphas, 200 and 40, differ from
    // 255 so that a format without alpha can be told from one that keeps it.
    const uint8_t texels[8] = {128, 64, 255, 200, 0, 10, 250, 40};
    for (const srgb_case &k : cases) {
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexImage2D(GL_TEXTURE_2D, 0, k.internal_format, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        // The largest read is two texels of four floats, 32 bytes. The image has a single row, so
        // pack alignment cannot shift any texel, even for the 6-byte GL_RGB row.
        uint8_t out[64] = {};
        gl.GetTexImage(GL_TEXTURE_2D, 0, k.format, k.type, out);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::hex(k.internal_format);
        const int channels = k.format == GL_RGB ? 3 : 4;
        for (int t = 0; t < 2; ++t) {
            for (int ch = 0; ch < channels; ++ch) {
                // Position of RGBA channel ch within the client's texel. For GL_BGRA red is at 2,
                // green at 1 and blue at 0, while alpha stays at 3.
                const int client = k.format == GL_BGRA && ch < 3 ? 2 - ch : ch;
                double got;
                if (k.type == GL_FLOAT) {
                    float f;
                    memcpy(&f, out + 4 * (t * channels + client), 4);
                    // Scaled back to byte units: a stored 128 reads as 128/255, about 0.502, and
                    // returns to 128. Had the read decoded sRGB to linear, it would be about
                    // 0.216, or 55.
                    got = f * 255.0;
                } else if (k.type == GL_UNSIGNED_SHORT) {
                    uint16_t u;
                    memcpy(&u, out + 2 * (t * channels + client), 2);
                    // 65535 / 255 is 257, so a byte widened to 16 bits is the byte times 257: 128
                    // becomes 32896 and divides back exactly.
                    got = u / 257.0;
                } else {
                    got = out[t * channels + client];
                }
                // GL_SRGB8 stores no alpha, so asking for it gives 1.0 and the uploaded 200 or 40
                // is gone. The other channels must equal the uploaded byte.
                const double want = ch == 3 && k.internal_format == GL_SRGB8 ? 255.0 : texels[4 * t + ch];
                // The margin of 0.01 absorbs float rounding only; a value off by a single byte
                // step fails.
                E2E_CHECK(got > want - 0.01 && got < want + 0.01)
                    << e2e::hex(k.internal_format) << " texel " << t << " channel " << ch << ": " << got;
            }
        }
        gl.DeleteTextures(1, &tex);
    }
}

namespace {

// Colour-index data through the index-to-RGBA maps, with the index shift and offset first.
struct index_case {
    const char *name;
    GLenum type;
    // Applied as (index << shift) + offset before the map lookup.
    int shift, offset;
};
const index_case kIndexCases[] = {
    {"ubyte", GL_UNSIGNED_BYTE, 0, 0},
    {"ushort", GL_UNSIGNED_SHORT, 0, 0},
    {"ubyte shifted and offset", GL_UNSIGNED_BYTE, 1, 2},
    {"float", GL_FLOAT, 0, 0},
};

}  // namespace

E2E_CASE(color_index_uploads_build_rgba_through_the_pixel_maps) {
    e2e::context c({.width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    // Map index i to (i/15, 1 - i/15, i odd, 0.5) over 16 entries.
    GLfloat r[16], g[16], b[16], a[16];
    for (int i = 0; i < 16; ++i) {
        r[i] = static_cast<float>(i) / 15.0f;
        g[i] = 1.0f - r[i];
        b[i] = (i & 1) ? 1.0f : 0.0f;
        a[i] = 0.5f;
    }
    // Maps belong to the context, so one load serves all the cases. GL requires the size of an
    // index map to be a power of two, which is what lets the expected index below be wrapped with
    // a mask of 15.
    gl.PixelMapfv(GL_PIXEL_MAP_I_TO_R, 16, r);
    gl.PixelMapfv(GL_PIXEL_MAP_I_TO_G, 16, g);
    gl.PixelMapfv(GL_PIXEL_MAP_I_TO_B, 16, b);
    gl.PixelMapfv(GL_PIXEL_MAP_I_TO_A, 16, a);
    const int indexes[4] = {0, 3, 6, 15};
    for (const index_case &k : kIndexCases) {
        // Pixel transfer acts while TexImage2D runs, so both values must be in place before the
        // upload.
        gl.PixelTransferi(GL_INDEX_SHIFT, k.shift);
        gl.PixelTransferi(GL_INDEX_OFFSET, k.offset);
        // Room for four floats, the widest type; narrower types pack their four indices at the
        // front and leave the rest zero.
        uint8_t data[16] = {};
        for (int i = 0; i < 4; ++i) {
            if (k.type == GL_UNSIGNED_BYTE) data[i] = static_cast<uint8_t>(indexes[i]);
            if (k.type == GL_UNSIGNED_SHORT) {
                const uint16_t v = static_cast<uint16_t>(indexes[i]);
                memcpy(data + 2 * i, &v, 2);
            }
            if (k.type == GL_FLOAT) {
                const float v = static_cast<float>(indexes[i]);
                memcpy(data + 4 * i, &v, 4);
            }
        }
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        // A row of two ubyte indices is 2 bytes. Under the default alignment of 4 the second row
        // would be fetched from offset 4, where data holds zeros, instead of offset 2.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_COLOR_INDEX, k.type, data);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << k.name;
        uint8_t out[16] = {};
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
        for (int i = 0; i < 4; ++i) {
            // The maps wrap the index to their size.
            const int index = ((indexes[i] << k.shift) + k.offset) & 15;
            // Index 3 gives 51, 204, 255, 128. In the shifted case 15 becomes 15 * 2 + 2 = 32,
            // wraps to 0 and gives 0, 255, 0, 128. The 0.5 alpha is 127.5 in bytes, so the check
            // has to allow one step either way.
            const int want[4] = {index * 255 / 15, 255 - index * 255 / 15, (index & 1) ? 255 : 0, 128};
            for (int ch = 0; ch < 4; ++ch) {
                const int diff = out[4 * i + ch] - want[ch];
                E2E_CHECK(diff >= -1 && diff <= 1)
                    << k.name << " texel " << i << " channel " << ch << ": " << +out[4 * i + ch] << " vs " << want[ch];
            }
        }
        gl.DeleteTextures(1, &tex);
    }
    // Transfer state would otherwise carry the last case's values into the depth upload below.
    gl.PixelTransferi(GL_INDEX_SHIFT, 0);
    gl.PixelTransferi(GL_INDEX_OFFSET, 0);
    // Colour-index data for a depth texture is a bad combination.
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    const uint8_t one = 1;
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 1, 1, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &one);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.DeleteTextures(1, &tex);
}

namespace {

// A source layout for the 3-D upload. A row_length or image_height of 0 has GL's meaning: use the
// width or height of the image itself.
struct skip_case {
    const char *name;
    GLenum type;  // GL_FLOAT or the packed GL_UNSIGNED_INT_10F_11F_11F_REV
    int skip_pixels, skip_rows, skip_images, row_length, image_height;
};
const skip_case kSkipCases[] = {
    {"float, no skips", GL_FLOAT, 0, 0, 0, 0, 0},
    {"float, all skips", GL_FLOAT, 1, 2, 1, 5, 4},
    {"packed, no skips", GL_UNSIGNED_INT_10F_11F_11F_REV, 0, 0, 0, 0, 0},
    {"packed, all skips", GL_UNSIGNED_INT_10F_11F_11F_REV, 1, 2, 1, 5, 4},
};

// 11/11/10-bit floats that are exact: small integers and halves.
float texel_value(int x, int y, int z, int c) { return static_cast<float>((x + 2 * y + 3 * z + c) % 8) * 0.5f; }

// The packed 10F_11F_11F word of three exact values (each a multiple of 0.5 below 4).
uint32_t pack_r11g11b10(const float v[3]) {
    uint32_t word = 0;
    // Red takes 11 bits from bit 0, green 11 bits from bit 11 and blue 10 bits from bit 22. Each
    // has a 5-bit exponent and no sign, which leaves 6, 6 and 5 mantissa bits.
    const int mantissa_bits[3] = {6, 6, 5}, shifts[3] = {0, 11, 22};
    for (int c = 0; c < 3; ++c) {
        uint32_t bits = 0;
        // Zero is encoded as all bits clear and must skip the scaling, as doubling 0 would never
        // reach 1. The loops also rely on the input not being negative.
        if (v[c] != 0.0f) {
            int e = 0;
            float m = v[c];
            while (m >= 2.0f) m *= 0.5f, ++e;
            while (m < 1.0f) m *= 2.0f, --e;
            // By now m is in [1, 2) and the leading 1 is implied, so only the fraction is stored.
            // For red 3.5, m = 1.75 and e = 1: the fraction is 0.75 * 64 = 48 and, with the
            // exponent bias of 15, bits = 16 << 6 | 48 = 1072.
            const uint32_t frac = static_cast<uint32_t>((m - 1.0f) * static_cast<float>(1 << mantissa_bits[c]));
            bits = static_cast<uint32_t>(e + 15) << mantissa_bits[c] | frac;
        }
        word |= bits << shifts[c];
    }
    return word;
}

}  // namespace

// A 3-D R11F_G11F_B10F image uploaded through every unpack skip reads back texel for texel.
E2E_CASE(r11g11b10_3d_uploads_honour_the_unpack_skips) {
    e2e::context c({.width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    constexpr int TW = 3, TH = 2, TD = 2;
    for (const skip_case &k : kSkipCases) {
        // The strides of the client array in texels and rows. With all skips they are 5 and 4
        // against an image of 3 by 2, so the array has unused texels around the image.
        const int row = k.row_length ? k.row_length : TW, rows = k.image_height ? k.image_height : TH;
        const int images = k.skip_images + TD;
        // Both arrays start with values texel_value does not make: -1 cannot be held by an
        // unsigned float format, and a word of all ones is NaN in each component. A texel fetched
        // from a wrong address thus picks up a filler or another texel's value.
        std::vector<float> floats(static_cast<size_t>(row) * rows * images * 3, -1.0f);
        std::vector<uint32_t> words(static_cast<size_t>(row) * rows * images, 0xFFFFFFFFu);
        for (int z = 0; z < TD; ++z)
            for (int y = 0; y < TH; ++y)
                for (int x = 0; x < TW; ++x) {
                    // The address GL must compute from the skips. With all skips, texel (0,0,0) is
                    // at (1 * 4 + 2) * 5 + 1 = 31 and the last one, (2,1,1), at (2 * 4 + 1 + 2) *
                    // 5 + 2 + 1 = 58, inside the 60 texels allocated.
                    const size_t at = (static_cast<size_t>(z + k.skip_images) * rows + y + k.skip_rows) * row + x +
                                      k.skip_pixels;
                    float v[3];
                    for (int ch = 0; ch < 3; ++ch) v[ch] = floats[3 * at + ch] = texel_value(x, y, z, ch);
                    words[at] = pack_r11g11b10(v);
                }
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, k.skip_pixels);
        gl.PixelStorei(GL_UNPACK_SKIP_ROWS, k.skip_rows);
        gl.PixelStorei(GL_UNPACK_SKIP_IMAGES, k.skip_images);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, k.row_length);
        gl.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, k.image_height);
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_3D, tex);
        const void *data = k.type == GL_FLOAT ? static_cast<const void *>(floats.data()) : words.data();
        gl.TexImage3D(GL_TEXTURE_3D, 0, GL_R11F_G11F_B10F, TW, TH, TD, 0, GL_RGB, k.type, data);
        for (GLenum p : {GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_IMAGES, GL_UNPACK_ROW_LENGTH,
                         GL_UNPACK_IMAGE_HEIGHT})
            gl.PixelStorei(p, 0);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << k.name << " upload";
        float out[TW * TH * TD * 3] = {};
        // Rows are 36 bytes, a multiple of the default pack alignment, so out is tightly packed.
        // Multiples of 0.5 up to 3.5 fit even blue's 5 mantissa bits, which is why the comparison
        // below can be exact.
        gl.GetTexImage(GL_TEXTURE_3D, 0, GL_RGB, GL_FLOAT, out);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << k.name;
        for (int z = 0; z < TD; ++z)
            for (int y = 0; y < TH; ++y)
                for (int x = 0; x < TW; ++x)
                    for (int ch = 0; ch < 3; ++ch)
                        E2E_CHECK_EQ(out[((z * TH + y) * TW + x) * 3 + ch], texel_value(x, y, z, ch))
                            << k.name << " texel " << x << "," << y << "," << z << " channel " << ch;
        gl.DeleteTextures(1, &tex);
    }
}

// YCbCr images (GL_VORN_ycbcr_texture) store their byte pairs and read them back in the
// client's order: the reversed type swaps the two bytes of each pair, and so does
// GL_PACK_SWAP_BYTES.
E2E_CASE(ycbcr_images_upload_and_read_back_in_either_byte_order) {
    e2e::context c({.width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *extensions = reinterpret_cast<const char *>(gl.GetString(GL_EXTENSIONS));
    E2E_REQUIRE(extensions != nullptr && strstr(extensions, "GL_VORN_ycbcr_texture") != nullptr);
    constexpr GLenum YCBCR = 0x8757;
    const uint16_t pairs[2] = {0x1234, 0xABCD};
    // The expected pairs depend on whether the two types differ and on swap: equal types return
    // 0x1234 as it was, even when both are reversed, while one change of order returns 0x3412.
    struct ycbcr_case {
        GLenum upload_type, read_type;
        bool swap;
        uint16_t expected[2];
    };
    const ycbcr_case cases[] = {
        {GL_UNSIGNED_SHORT_8_8_APPLE, GL_UNSIGNED_SHORT_8_8_APPLE, false, {0x1234, 0xABCD}},
        {GL_UNSIGNED_SHORT_8_8_APPLE, GL_UNSIGNED_SHORT_8_8_REV_APPLE, false, {0x3412, 0xCDAB}},
        {GL_UNSIGNED_SHORT_8_8_REV_APPLE, GL_UNSIGNED_SHORT_8_8_REV_APPLE, false, {0x1234, 0xABCD}},
        {GL_UNSIGNED_SHORT_8_8_APPLE, GL_UNSIGNED_SHORT_8_8_APPLE, true, {0x3412, 0xCDAB}},
    };
    for (const ycbcr_case &k : cases) {
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexImage2D(GL_TEXTURE_2D, 0, YCBCR, 2, 1, 0, YCBCR, k.upload_type, pairs);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::hex(k.upload_type);
        uint16_t out[2] = {};
        // Set after the upload and cleared right after the read; it is pack state, so it affects
        // the read-back alone.
        gl.PixelStorei(GL_PACK_SWAP_BYTES, k.swap);
        gl.GetTexImage(GL_TEXTURE_2D, 0, YCBCR, k.read_type, out);
        gl.PixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::hex(k.read_type);
        E2E_CHECK_EQ(out[0], k.expected[0]) << e2e::hex(k.upload_type) << " " << e2e::hex(k.read_type) << " " << k.swap;
        E2E_CHECK_EQ(out[1], k.expected[1]) << e2e::hex(k.upload_type) << " " << e2e::hex(k.read_type) << " " << k.swap;
        gl.DeleteTextures(1, &tex);
    }
}

// A YCbCr texture (GL_VORN_ycbcr_texture) is one 2-D or rectangle image without a border:
// any other target is GL_INVALID_ENUM, a border GL_INVALID_VALUE, and the refused calls
// leave no image behind. A 2x1 image on GL_TEXTURE_2D is accepted.
E2E_CASE(ycbcr_images_are_two_dimensional_without_border) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(e2e::has_extension(gl, "GL_VORN_ycbcr_texture"));
    constexpr GLenum YCBCR = 0x8757;
    uint16_t texels[16];  // room for the 4x4 of the bordered row
    for (int i = 0; i < 16; ++i) texels[i] = uint16_t(0x1080 + 0x100 * i);
    // One name for the accepted image and one for each refused row. They cannot be shared, because
    // a texture name keeps the target it was first bound to.
    GLuint tex[6] = {};
    gl.GenTextures(6, tex);
    gl.BindTexture(GL_TEXTURE_2D, tex[0]);
    gl.TexImage2D(GL_TEXTURE_2D, 0, YCBCR, 2, 1, 0, YCBCR, GL_UNSIGNED_SHORT_8_8_APPLE, texels);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    GLint width = 0;
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    E2E_CHECK_EQ(width, 2);
    struct row {
        const char *what;
        GLenum bind_target, image_target;
        // dims selects the TexImage1D, 2D or 3D entry point.
        int dims, border;
        GLenum error;
    };
    const row rows[] = {
        {"3D", GL_TEXTURE_3D, GL_TEXTURE_3D, 3, 0, GL_INVALID_ENUM},
        {"2D array", GL_TEXTURE_2D_ARRAY, GL_TEXTURE_2D_ARRAY, 3, 0, GL_INVALID_ENUM},
        {"cube face", GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 2, 0, GL_INVALID_ENUM},
        {"1D", GL_TEXTURE_1D, GL_TEXTURE_1D, 1, 0, GL_INVALID_ENUM},
        {"2D border 1", GL_TEXTURE_2D, GL_TEXTURE_2D, 2, 1, GL_INVALID_VALUE},
    };
    for (int i = 0; i < 5; ++i) {
        const row &r = rows[i];
        gl.BindTexture(r.bind_target, tex[1 + i]);
        // Image sizes include the border on both sides, so a border of 1 makes 4x4 around a 2x2
        // interior and uses all 16 entries of texels.
        const int size = 2 + 2 * r.border;
        if (r.dims == 1)
            gl.TexImage1D(r.image_target, 0, YCBCR, size, r.border, YCBCR, GL_UNSIGNED_SHORT_8_8_APPLE, texels);
        else if (r.dims == 2)
            gl.TexImage2D(r.image_target, 0, YCBCR, size, size, r.border, YCBCR,
                          GL_UNSIGNED_SHORT_8_8_APPLE, texels);
        else
            gl.TexImage3D(r.image_target, 0, YCBCR, size, size, 1, r.border, YCBCR,
                          GL_UNSIGNED_SHORT_8_8_APPLE, texels);
        E2E_CHECK_GL_ERROR(c, r.error) << r.what;
        // Starts at -1 so that a query which writes nothing is not taken for the width 0 of a
        // level without an image. The query uses image_target because a cube map's levels are
        // asked for by face.
        GLint w = -1;
        gl.GetTexLevelParameteriv(r.image_target, 0, GL_TEXTURE_WIDTH, &w);
        E2E_CHECK_EQ(w, 0) << r.what;
        gl.BindTexture(r.bind_target, 0);
    }
    gl.DeleteTextures(6, tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A read-back into a null pointer with no pack buffer bound writes nothing and records no
// error, for every face of a cube map too; the format checks still run first.
E2E_CASE(get_texture_image_into_null_without_a_pack_buffer_does_nothing) {
    e2e::context c({.kind = e2e::kind::core33});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(gl.GetTextureImage != nullptr && gl.GetTextureSubImage != nullptr);
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, tex);
    const uint8_t texels[4 * 4 * 4] = {};
    // The six face enumerants are consecutive, so the loop reaches them all. Each gets an image of
    // the same size and format, which the whole-cube read below needs, as it requires a
    // cube-complete texture.
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
        gl.TexImage2D(face, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    // The size is what the full cube takes: 6 faces of 4x4 texels at 4 bytes, 384 bytes. With a
    // sufficient size, the null pointer is the one unusual thing about the call.
    gl.GetTextureImage(tex, 0, GL_RGBA, GL_UNSIGNED_BYTE, 6 * 4 * 4 * 4, nullptr);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    // For a cube map the z range counts faces: offset 2 and depth 3 take +Y, -Y and +Z, 192 bytes.
    gl.GetTextureSubImage(tex, 0, 0, 0, 2, 4, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, 3 * 4 * 4 * 4, nullptr);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.GetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    // An integer format from a normalized image is still a mismatch.
    gl.GetTextureImage(tex, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 6 * 4 * 4 * 4, nullptr);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.DeleteTextures(1, &tex);
}
