// Reading and writing 4-bit (16-colour) BMP files, the form the program's bitmaps and icons
// take in its resources. Field by field, little-endian, with every size checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct PaletteImage {
    int width = 0, height = 0;
    std::array<uint32_t, 16> palette{};  // 0x00RRGGBB
    std::vector<uint8_t> pixels;         // width x height palette indices, top row first
    uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Decodes a BMP file (with its BITMAPFILEHEADER) of 4 bits per pixel, uncompressed, bottom-up
// or top-down. On failure returns nothing and sets *error.
std::optional<PaletteImage> DecodeBmp(const uint8_t* data, size_t size, std::string* error);
// Encodes a 4-bit bottom-up BMP file with a 16-entry palette.
std::vector<uint8_t> EncodeBmp(const PaletteImage& image);

// An icon: a 32 x 32 (or other size) colour image with its transparency mask, from an .ico
// file's 4-bit image.
struct IconImage {
    PaletteImage colour;
    std::vector<uint8_t> mask;  // width x height, 1 where the icon is transparent
};
std::optional<IconImage> DecodeIco(const uint8_t* data, size_t size, std::string* error);
std::vector<uint8_t> EncodeIco(const IconImage& icon);

}  // namespace platform
