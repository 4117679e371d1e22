// The GIF player of the recorder's tests, through giflib.
#include "tests/support/gif_play.h"

#include <gif_lib.h>

namespace gif {

// Decodes the whole file through giflib, then paints the frames in file order onto one picture
// that persists through the loop. After each frame a copy of that picture goes to out, so an entry
// shows everything painted so far. Entries are appended without clearing out, and on failure none
// of the outputs is touched.
bool Play(const std::string& path, int* width, int* height, std::vector<Played>* out) {
    int error = 0;
    GifFileType* file = DGifOpenFileName(path.c_str(), &error);
    if (file == nullptr)
        return false;
    if (DGifSlurp(file) != GIF_OK || file->SColorMap == nullptr) {
        DGifCloseFile(file, &error);
        return false;
    }
    *width = file->SWidth;
    *height = file->SHeight;
    std::vector<uint32_t> picture(size_t(file->SWidth) * file->SHeight, 0xFFFFFFFF);
    for (int i = 0; i < file->ImageCount; ++i) {
        const SavedImage& image = file->SavedImages[i];
        GraphicsControlBlock control{};
        // A zeroed block would make colour 0 transparent; this default stays for a frame without a
        // graphics control extension.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(file, i, &control);
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : file->SColorMap;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                int index = image.RasterBits[size_t(y) * d.Width + x];
                if (index == control.TransparentColor || index >= map->ColorCount)
                    continue;
                const GifColorType& c = map->Colors[index];
                // Frame coordinates are shifted to the screen: on a 10-wide picture, Left 2, Top
                // 3, x 1, y 0 gives 3 * 10 + 2 + 1 = 33.
                picture[size_t(d.Top + y) * file->SWidth + d.Left + x] =
                    (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
            }
        out->push_back(Played{d.Left, d.Top, d.Width, d.Height, control.DelayTime,
                              control.DisposalMode, control.TransparentColor, picture});
    }
    DGifCloseFile(file, &error);
    return true;
}

}  // namespace gif
