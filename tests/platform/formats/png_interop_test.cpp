// The PNG writer's files as libpng, a reader of its own, sees them.
#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/formats/png.h"

namespace {

// Encodes a picture, has libpng decode it from memory, and compares size and colours once every
// alpha byte has proved opaque.
TEST(PngInterop, LibpngReadsTheSamePixels) {
    const int width = 97, height = 41;
    std::vector<uint32_t> pixels;
    std::mt19937 random(11);
    // Every 13th column is noise, the rest one colour per row; at y = 40 its channels are 120, 80
    // and 40, so no byte carries into the next.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(x % 13 == 0 ? random() & 0xFFFFFF : uint32_t(y * 0x030201));
    const std::vector<uint8_t> file = platform::EncodePng(pixels.data(), width, height);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    image.format = PNG_FORMAT_BGRA;  // little-endian words of 0xAARRGGBB
    std::vector<uint32_t> read(size_t(width) * height);
    // A row stride of 0 means tightly packed rows, matching the buffer's width * height words.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
    EXPECT_EQ(int(image.width), width);
    EXPECT_EQ(int(image.height), height);
    for (uint32_t& p : read) {
        EXPECT_EQ(p >> 24, 0xFFu) << "opaque";
        // The source words have a zero top byte, so alpha must go before the comparison.
        p &= 0xFFFFFF;
    }
    EXPECT_EQ(read, pixels);
}

}  // namespace
