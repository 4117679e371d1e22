// DrawIcon: an icon's colour image drawn where its mask is opaque.
#include "win16/gdi.h"
#include "platform/kernel/resources.h"

// Finds the icon by its handle and plots its colour image pixel by pixel through SetPixel, with
// (x, y) as the top-left corner, skipping pixels whose mask byte is nonzero; an unknown handle
// draws nothing and returns FALSE.
BOOL DrawIcon(HDC hdc, int16_t x, int16_t y, HICON icon) {
    const platform::IconImage* image = platform::GetIconImage(icon);
    if (image == nullptr)
        return FALSE;
    const platform::PaletteImage& colour = image->colour;
    // A mask of any other size is ignored: the icon is then drawn as a full rectangle, and
    // mask[index] never reads past the end.
    const bool hasMask = image->mask.size() == size_t(colour.width) * colour.height;
    for (int row = 0; row < colour.height; ++row) {
        for (int col = 0; col < colour.width; ++col) {
            size_t index = size_t(row) * colour.width + col;
            if (hasMask && image->mask[index])
                continue;
            uint32_t rgb = colour.palette[colour.at(col, row) & 0x0F];  // 0x00RRGGBB
            COLORREF c = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
            SetPixel(hdc, int16_t(x + col), int16_t(y + row), c);
        }
    }
    return TRUE;
}
