// The screen framebuffer: its size, its changed rectangles, presenting it and writing it as PNG.
#ifdef FENDASH_HAVE_PNG
#include <png.h>
#endif

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/core/context.h"
#include "platform/gdi/gdi_internal.h"
#ifndef FENDASH_HAVE_PNG
#include "platform/formats/png_stored.h"
#endif

namespace platform {

namespace {
// Past this many separate rectangles a present costs more than the area the merges add.
constexpr size_t kMaxDirtyRects = 32;
// A merge that sends no more unchanged pixels than this costs less than another rectangle;
// past it, scaling and sending the extra pixels costs more (at 2x, 16 bytes written apiece).
constexpr int64_t kCheapWaste = 256;

bool Overlaps(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
Rect Union(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}
int64_t Area(const Rect& r) {
    return int64_t(r.right - r.left) * (r.bottom - r.top);
}
}  // namespace

void Screen::MarkDirty(const Rect& rect) {
    Rect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width),
           std::min(rect.bottom, height)};
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    // The rectangle joins one it overlaps; else the one whose union with it adds the fewest
    // unchanged pixels, when those are few (no more than the two hold and kCheapWaste: a tick
    // mark on a short line, not the racers of neighbouring lanes) or the list is full. One
    // bounding box around everything would send a frame's scattered drawings with the whole
    // stretch between them.
    for (Rect& d : dirty) {
        if (Overlaps(d, r)) {
            d = Union(d, r);
            return;
        }
    }
    Rect* closest = nullptr;
    int64_t closestWaste = 0, closestParts = 0;
    for (Rect& d : dirty) {
        int64_t parts = Area(d) + Area(r);
        int64_t waste = Area(Union(d, r)) - parts;
        if (closest == nullptr || waste < closestWaste) {
            closest = &d;
            closestWaste = waste;
            closestParts = parts;
        }
    }
    if (closest != nullptr && ((closestWaste <= closestParts && closestWaste <= kCheapWaste) ||
                               dirty.size() >= kMaxDirtyRects)) {
        *closest = Union(*closest, r);
        return;
    }
    dirty.push_back(r);
}

Screen& GetScreen() {
    Context& context = Current();
    Screen& screen = context.Get<Screen>();
    if (screen.pixels.empty()) {
        screen.width = ScreenWidth();
        screen.height = ScreenHeight();
        screen.desktop = context.options().desktopColour;
        screen.pixels.assign(size_t(screen.width) * screen.height, screen.desktop);
    }
    return screen;
}

void PresentScreen() {
    Screen& screen = GetScreen();
    if (screen.dirty.empty())
        return;
    Current().backend().Present(screen.pixels.data(), screen.width, screen.height, screen.dirty);
    screen.dirty.clear();
}

COLORREF ScreenPixel(int x, int y) {
    const Screen& screen = GetScreen();
    if (x < 0 || y < 0 || x >= screen.width || y >= screen.height)
        return 0xFFFFFFFF;
    return ToColorref(screen.pixels[size_t(y) * screen.width + x]);
}

namespace {
#ifdef FENDASH_HAVE_PNG
// Kept apart so that nothing the error jump could skip lives in this frame after setjmp.
bool WritePng(FILE* file, const Screen& screen, std::vector<uint8_t>& row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, screen.width, screen.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < screen.height; ++y) {
        const uint32_t* line = &screen.pixels[size_t(y) * screen.width];
        for (int x = 0; x < screen.width; ++x) {
            row[x * 3] = uint8_t(line[x] >> 16);
            row[x * 3 + 1] = uint8_t(line[x] >> 8);
            row[x * 3 + 2] = uint8_t(line[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
#else
// Without libpng (the web build) the image goes uncompressed, in stored deflate blocks.
bool WritePng(FILE* file, const Screen& screen, std::vector<uint8_t>&) {
    std::vector<uint8_t> bytes = EncodeStoredPng(screen.pixels.data(), screen.width, screen.height);
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}
#endif
}  // namespace

bool WriteScreenPng(const std::string& path) {
    const Screen& screen = GetScreen();
    // Written beside the target and renamed, so a failed write leaves nothing behind.
    std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::vector<uint8_t> row(size_t(screen.width) * 3);
    bool ok = WritePng(file, screen, row);
    ok = (std::fclose(file) == 0) && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
