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
// An icon file of the one 4-bit image.
std::vector<uint8_t> EncodeIco(const IconImage& icon);

// One image of an icon file as it is stored after the directory: a DIB (header, palette,
// colour bits and mask), or a whole PNG file (read by Windows Vista and later).
struct IconFileImage {
    int width = 0, height = 0;  // 1 to 256
    int colourCount = 0;        // 16 for a 4-bit image, 0 for more colours than 255
    int bitsPerPixel = 0;
    std::vector<uint8_t> data;
};
// The 4-bit image of an icon, as EncodeIco stores it.
IconFileImage FourBitIconImage(const IconImage& icon);
// A 32-bit image with its opacity, from width x height pixels 0xAARRGGBB, top row first (at
// most 256 each way); its mask is set where a pixel is wholly transparent.
IconFileImage TrueColourIconImage(const uint32_t* pixels, int width, int height);
// An icon file of the images, in their order.
std::vector<uint8_t> EncodeIconFile(const std::vector<IconFileImage>& images);

}  // namespace platform
