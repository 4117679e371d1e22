// The PNG writer's files as libpng, a reader of its own, sees them: opaque RGB, and RGBA with
// every opacity (an icon's transparent ground and its soft edges).
#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/formats/png.h"

namespace {

TEST(PngInterop, LibpngReadsTheSamePixels) {
    const int width = 97, height = 41;
    std::vector<uint32_t> pixels;
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(x % 13 == 0 ? uint32_t(random()) : uint32_t(y) * 0x05030201u);
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "RGBA" : "RGB");
        const std::vector<uint8_t> file = platform::EncodePng(pixels.data(), width, height, alpha);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
        EXPECT_EQ((image.format & PNG_FORMAT_FLAG_ALPHA) != 0, alpha);
        image.format = PNG_FORMAT_BGRA;  // little-endian words of 0xAARRGGBB
        std::vector<uint32_t> read(size_t(width) * height);
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
        EXPECT_EQ(int(image.width), width);
        EXPECT_EQ(int(image.height), height);
        std::vector<uint32_t> expected = pixels;
        for (uint32_t& p : expected)
            p = alpha ? p : (p | 0xFF000000);  // without alpha every pixel is opaque
        EXPECT_EQ(read, expected);
    }
}

}  // namespace
