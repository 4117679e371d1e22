// PNG files over zlib: the screenshots the platform writes and the images its tests read.
// Written: 8-bit RGB or RGBA, not interlaced, each row's filter chosen by the usual smallest-sum
// rule, deflated at the best level, so the same pixels give the same bytes on every system.
// Read: 8-bit grey, RGB, grey with alpha and RGBA, not interlaced (what this project writes
// and what common tools write for such pictures); anything else is refused with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB (0xAARRGGBB when read with alpha), top row first
};

// Encodes width x height pixels of 0x00RRGGBB (the top byte is ignored), or with alpha of
// 0xAARRGGBB (the top byte the opacity, written as RGBA).
std::vector<uint8_t> EncodePng(const uint32_t* pixels, int width, int height, bool alpha = false);
// Decodes a PNG file; every chunk's CRC and the image data's size are checked.
std::optional<RgbImage> DecodePng(const uint8_t* data, size_t size, std::string* error);

}  // namespace platform
