// A minimal PNG writer and the reader the checks use to read its files back: 8-bit RGB, no
// interlace, the image data in stored (uncompressed) deflate blocks.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// An RGB image, 3 bytes a pixel, rows from the top.
struct rgb_image {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Writes the image; false (with errno set by the C library) if the file cannot be written.
bool png_write(const char *path, const rgb_image &image);
// Reads a file png_write wrote: the signature, every chunk's CRC-32, the header, the stored
// deflate blocks and the Adler-32 of the data are checked. On failure *error says what is wrong.
bool png_read(const char *path, rgb_image *image, std::string *error);
// Whether the writer's checksums give the published check values: CRC-32 0xCBF43926 of
// "123456789" and Adler-32 0x11E60398 of "Wikipedia" (a file read back with png_read cannot
// show a fault both share).
bool png_checksums_ok();
