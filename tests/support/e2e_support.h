// What the tests that run the executable share: files and screenshots read back, and the stored
// form of a password.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "settings/password.h"

namespace e2e {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stored form of a password, as the dialogs write it.
inline std::string Encoded(const std::string& typed) {
    platform::ScopedContext context;  // the upper-casing is the platform's
    char buffer[64] = {};
    std::memcpy(buffer, typed.data(), typed.size());
    EncodePassword(buffer);
    return buffer;
}

// A picture's pixels, 0x00RRGGBB, row by row; width 0 when it could not be read.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    // How many pixels of the rectangle are not the colour.
    int CountNot(uint32_t colour, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += At(x, y) != colour;
        return n;
    }
};

inline Image ReadPng(const std::filesystem::path& path) {
    Image image;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return image;
    png.format = PNG_FORMAT_BGRA;  // little-endian words of 0xAARRGGBB
    std::vector<uint32_t> pixels(static_cast<size_t>(png.width) * png.height);
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr))
        return image;
    for (uint32_t& p : pixels)
        p &= 0x00FFFFFF;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels = std::move(pixels);
    return image;
}

}  // namespace e2e
