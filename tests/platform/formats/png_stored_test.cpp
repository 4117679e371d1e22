// The stored PNG writer, read back by libpng: the same pixels for sizes around the 64 KB limit
// of a stored deflate block and for one-pixel images; a damaged CRC is refused.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "platform/formats/png_stored.h"

namespace {

// The pixels libpng reads from the file, as 0x00RRGGBB; empty when it refuses the file.
std::vector<uint32_t> Decode(const std::vector<uint8_t>& file, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return {};
    image.format = PNG_FORMAT_BGRA;  // little-endian words of 0xAARRGGBB
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    *width = int(image.width);
    *height = int(image.height);
    for (uint32_t& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

TEST(StoredPng, LibpngReadsBackTheSamePixels) {
    struct Case {
        int width, height;
    };
    // One pixel; the image data just under one stored block of 65535 bytes (151 x 144), just
    // over it (152 x 144, and in one long row), and many blocks.
    const Case cases[] = {{1, 1}, {21845, 1}, {151, 144}, {152, 144}, {640, 480}, {3, 40000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<uint32_t> pixels(size_t(c.width) * c.height);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
        int width = 0, height = 0;
        EXPECT_EQ(
            Decode(platform::EncodeStoredPng(pixels.data(), c.width, c.height), &width, &height),
            pixels);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST(StoredPng, DamagedImageDataIsRefused) {
    const uint32_t pixels[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    std::vector<uint8_t> file = platform::EncodeStoredPng(pixels, 2, 2);
    int width = 0, height = 0;
    ASSERT_FALSE(Decode(file, &width, &height).empty());
    // The last pixel byte (before the Adler-32, IDAT's CRC and IEND): the CRC no longer holds.
    file[file.size() - 21] ^= 0x01;
    EXPECT_TRUE(Decode(file, &width, &height).empty());
}

}  // namespace
