#include "tools/icons/icon_set.h"

#include "platform/formats/png.h"

namespace icons {

std::vector<uint32_t> Scaled(const platform::IconImage& icon, int side) {
    const platform::PaletteImage& art = icon.colour;
    std::vector<uint32_t> pixels(size_t(side) * size_t(side));
    for (int y = 0; y < side; ++y) {
        // Where a size is no whole multiple, columns take the original pixel under the image
        // pixel's centre and rows the one under its top edge: the phase that keeps the eye and
        // the teeth in the 16 x 16 image. Whole multiples repeat every pixel alike.
        const int sy = y * art.height / side;
        for (int x = 0; x < side; ++x) {
            const int sx = (2 * x + 1) * art.width / (2 * side);
            const size_t at = size_t(sy) * size_t(art.width) + size_t(sx);
            pixels[size_t(y) * size_t(side) + size_t(x)] =
                icon.mask[at] ? 0 : 0xFF000000 | art.palette[art.pixels[at] & 0x0F];
        }
    }
    return pixels;
}

std::vector<uint8_t> IconPng(const platform::IconImage& icon, int side) {
    const std::vector<uint32_t> pixels = Scaled(icon, side);
    return platform::EncodePng(pixels.data(), side, side, true);
}

std::vector<uint8_t> IconFile(const platform::IconImage& icon) {
    std::vector<platform::IconFileImage> images{platform::FourBitIconImage(icon)};
    for (int side : kSides) {
        if (side == 256) {
            images.push_back({side, side, 0, 32, IconPng(icon, side)});
        } else {
            const std::vector<uint32_t> pixels = Scaled(icon, side);
            images.push_back(platform::TrueColourIconImage(pixels.data(), side, side));
        }
    }
    return platform::EncodeIconFile(images);
}

}  // namespace icons
