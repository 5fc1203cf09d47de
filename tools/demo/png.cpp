// PNG files without compression: a zlib stream of stored deflate blocks (at most 65,535 bytes
// each) holds the filtered rows, each row led by filter type 0 (none).
#include "png.h"

#include <stdio.h>
#include <string.h>

#include <memory>

namespace {

// Writes an RGB image as a PNG file and reads back the narrow kind of PNG that the writer makes.
// png_write builds the filtered rows, wraps them in a zlib stream and puts that into a single IDAT
// chunk; png_read undoes these steps in reverse and checks each length and checksum on the way.
// Both directions share the CRC-32 and Adler-32 routines, and png_checksums_ok tests those against
// known values. The whole file is held in memory in both directions.
const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The largest length that a stored block's 16-bit field can hold.
constexpr size_t kStoredBlockMax = 65535;
// A limit on the image size the reader accepts, well above the demo's windows.
constexpr uint32_t kMaxSide = 16384;

// CRC-32 of ISO 3309 (polynomial 0xEDB88320, reflected), as PNG chunks carry it.
uint32_t crc32_update(uint32_t crc, const uint8_t *data, size_t n) {
    // Built once, on the first call. Entry i is the effect of shifting the byte i through the
    // register, eight bits at a time.
    static const auto table = [] {
        struct table_type {
            uint32_t v[256];
        } t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t.v[i] = c;
        }
        return t;
    }();
    // The caller passes 0xFFFFFFFF to start and inverts the result, so a run could be continued
    // over several pieces.
    for (size_t i = 0; i < n; ++i) crc = table.v[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Adler-32 of RFC 1950, over the uncompressed data.
uint32_t adler32(const uint8_t *data, size_t n) {
    // a starts at 1, so empty data gives 1; the single byte 1 gives a = 2, b = 2 and the result
    // 0x00020002.
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < n; ++i) {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// Most significant byte first, as PNG and the zlib trailer want it.
void put_u32(std::vector<uint8_t> *out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t get_u32(const uint8_t *p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void put_chunk(std::vector<uint8_t> *file, const char type[4], const std::vector<uint8_t> &data) {
    put_u32(file, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because the CRC covers the type and the data but not the
    // length.
    const size_t start = file->size();
    file->insert(file->end(), type, type + 4);
    file->insert(file->end(), data.begin(), data.end());
    put_u32(file, crc32_update(0xFFFFFFFFu, file->data() + start, file->size() - start) ^ 0xFFFFFFFFu);
}

struct file_closer {
    void operator()(FILE *f) const { fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

}  // namespace

// image.pixels must hold width * height * 3 bytes; the rows are copied without a check.
bool png_write(const char *path, const rgb_image &image) {
    const size_t row = static_cast<size_t>(image.width) * 3;
    std::vector<uint8_t> raw;
    raw.reserve((row + 1) * image.height);
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);  // filter type: none
        const uint8_t *src = image.pixels.data() + y * row;
        raw.insert(raw.end(), src, src + row);
    }

    std::vector<uint8_t> zlib = {0x78, 0x01};  // deflate, 32 KB window, no dictionary, check bits
    size_t done = 0;
    // A do loop, so that even empty data gets its one final block. A 640x480 frame is 1921 * 480 =
    // 922,080 bytes: 14 full blocks and a last one of 4,590.
    do {
        const size_t n = raw.size() - done < kStoredBlockMax ? raw.size() - done : kStoredBlockMax;
        const bool last = done + n == raw.size();
        zlib.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00: stored
        // The length and its complement go low byte first, unlike the other numbers in the file:
        // 4,590 is 0x11EE, written EE 11 and then 11 EE.
        zlib.push_back(static_cast<uint8_t>(n));
        zlib.push_back(static_cast<uint8_t>(n >> 8));
        zlib.push_back(static_cast<uint8_t>(~n));
        zlib.push_back(static_cast<uint8_t>(~n >> 8));
        zlib.insert(zlib.end(), raw.begin() + done, raw.begin() + done + n);
        done += n;
    } while (done < raw.size());
    put_u32(&zlib, adler32(raw.data(), raw.size()));

    std::vector<uint8_t> header;
    put_u32(&header, static_cast<uint32_t>(image.width));
    put_u32(&header, static_cast<uint32_t>(image.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace

    std::vector<uint8_t> file(kSignature, kSignature + 8);
    put_chunk(&file, "IHDR", header);
    put_chunk(&file, "IDAT", zlib);
    put_chunk(&file, "IEND", {});
    file_ptr f(fopen(path, "wb"));
    if (!f) return false;
    if (fwrite(file.data(), 1, file.size(), f.get()) != file.size()) return false;
    // Buffered bytes may reach the disk only on closing, so the result of fclose counts. release()
    // keeps the deleter from closing the file a second time.
    return fclose(f.release()) == 0;
}

// A wrong checksum routine would cancel out when this reader checks this writer's file; fixed
// answers do not depend on either.
bool png_checksums_ok() {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const uint8_t word[] = {'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'};
    return (crc32_update(0xFFFFFFFFu, digits, sizeof digits) ^ 0xFFFFFFFFu) == 0xCBF43926u &&
           adler32(word, sizeof word) == 0x11E60398u;
}

// On false, *error says why and *image may be only partly filled, so use it only after true.
bool png_read(const char *path, rgb_image *image, std::string *error) {
    file_ptr f(fopen(path, "rb"));
    if (!f) return *error = "cannot open the file", false;
    std::vector<uint8_t> file;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f.get())) > 0) file.insert(file.end(), buffer, buffer + n);
    if (file.size() < 8 || memcmp(file.data(), kSignature, 8) != 0) return *error = "no PNG signature", false;

    uint32_t width = 0, height = 0;
    bool have_header = false, have_end = false;
    std::vector<uint8_t> zlib;
    for (size_t at = 8; !have_end;) {
        // at never passes the end of the file, so the subtraction cannot wrap. The 12 bytes are
        // length, type and CRC.
        if (file.size() - at < 12) return *error = "truncated chunk", false;
        const uint32_t length = get_u32(&file[at]);
        // Comparing with what is left, instead of adding to length, keeps a huge length from
        // overflowing.
        if (length > file.size() - at - 12) return *error = "chunk longer than the file", false;
        const uint8_t *type = &file[at + 4];
        const uint8_t *data = type + 4;
        const uint32_t crc = crc32_update(0xFFFFFFFFu, type, length + 4) ^ 0xFFFFFFFFu;
        if (crc != get_u32(data + length)) return *error = "chunk CRC-32 mismatch", false;
        if (memcmp(type, "IHDR", 4) == 0) {
            if (length != 13) return *error = "bad IHDR length", false;
            width = get_u32(data);
            height = get_u32(data + 4);
            const uint8_t expected[5] = {8, 2, 0, 0, 0};
            if (memcmp(data + 8, expected, 5) != 0) return *error = "not 8-bit RGB without interlace", false;
            // The limit also bounds the later products: (16384 * 3 + 1) * 16384 = 805,322,752
            // still fits in 32 bits.
            if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
                return *error = "image size out of range", false;
            have_header = true;
        } else if (memcmp(type, "IDAT", 4) == 0) {
            // The zlib stream may be split over several IDAT chunks at any byte, so it is joined
            // before decoding.
            zlib.insert(zlib.end(), data, data + length);
        } else if (memcmp(type, "IEND", 4) == 0) {
            have_end = true;
        }
        // Chunks of other types are passed over once their CRC has matched.
        at += 12 + length;
    }
    if (!have_header) return *error = "no IHDR chunk", false;

    // The two header bytes, read as one number, must divide by 31: 0x7801 is 30,721 = 31 * 991.
    // Bit 0x20 would announce a preset dictionary.
    if (zlib.size() < 6 || zlib[0] != 0x78 || (zlib[0] * 256 + zlib[1]) % 31 != 0 || (zlib[1] & 0x20) != 0)
        return *error = "bad zlib header", false;
    std::vector<uint8_t> raw;
    size_t at = 2;
    for (bool last = false; !last;) {
        if (zlib.size() - at < 5) return *error = "truncated deflate block", false;
        // Stored data ends on a byte boundary, so each block header starts at bit 0 of a byte: bit
        // 0 marks the last block, bits 1 and 2 give the type.
        if ((zlib[at] & 0x06) != 0) return *error = "a deflate block that is not stored", false;
        last = (zlib[at] & 1) != 0;
        const size_t len = zlib[at + 1] | (zlib[at + 2] << 8);
        const size_t nlen = zlib[at + 3] | (zlib[at + 4] << 8);
        if ((len ^ 0xFFFF) != nlen) return *error = "stored block length check fails", false;
        at += 5;
        if (zlib.size() - at < len) return *error = "stored block past the data", false;
        raw.insert(raw.end(), zlib.begin() + at, zlib.begin() + at + len);
        at += len;
    }
    // Exactly the four checksum bytes must remain; testing that first keeps get_u32 within the
    // data.
    if (zlib.size() - at != 4 || get_u32(&zlib[at]) != adler32(raw.data(), raw.size()))
        return *error = "Adler-32 mismatch", false;

    const size_t row = static_cast<size_t>(width) * 3;
    // With this equality settled, the row loop can index raw without further checks.
    if (raw.size() != (row + 1) * height) return *error = "image data of the wrong size", false;
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->pixels.clear();
    image->pixels.reserve(row * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *line = &raw[y * (row + 1)];
        if (line[0] != 0) return *error = "a row filter other than none", false;
        image->pixels.insert(image->pixels.end(), line + 1, line + 1 + row);
    }
    return true;
}
