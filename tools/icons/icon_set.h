// The program's icon at the sizes today's desktops show: the 16-colour 32 x 32 original, and
// the same art as 32-bit images with their opacity at 16, 32, 48 and 256 pixels, for the Windows
// icon resource and the Linux desktop's icon theme. The art is never redrawn: each pixel of a
// larger or smaller image is the original's pixel beneath it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/formats/bmp.h"

namespace icons {

// The sides of the 32-bit images, smallest first.
constexpr int kSides[] = {16, 32, 48, 256};

// The icon at side x side as pixels 0xAARRGGBB, top row first: opaque where the original is,
// wholly transparent where its mask is set.
std::vector<uint32_t> Scaled(const platform::IconImage& icon, int side);

// The icon file: the 16-colour original first, then the 32-bit images (the 256 one as a PNG,
// as Windows keeps its large icons).
std::vector<uint8_t> IconFile(const platform::IconImage& icon);

// One 32-bit image as a PNG file with its opacity.
std::vector<uint8_t> IconPng(const platform::IconImage& icon, int side);

}  // namespace icons
