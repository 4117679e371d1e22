// A PNG writer that needs no zlib: 24-bit RGB, every row filter 0, the image data in stored
// (uncompressed) deflate blocks. Readers take it like any PNG; for builds without libpng.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// The whole file for width x height pixels in 0x00RRGGBB, top row first.
std::vector<uint8_t> EncodeStoredPng(const uint32_t* pixels, int width, int height);

}  // namespace platform
