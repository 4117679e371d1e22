// The screen framebuffer: its size, its changed rectangles, presenting it and writing it as PNG.
#include <algorithm>
#include <string>

#include "platform/core/context.h"
#include "platform/formats/png.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/formats/png_stored.h"
#include "platform/os/os.h"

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
    if (changedBox.left >= changedBox.right)
        changedBox = r;
    else
        changedBox = Union(changedBox, r);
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
        screen.pixels.Make(size_t(screen.width) * screen.height, screen.desktop,
                           context.backend().ScreenStorage(screen.width, screen.height));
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

bool WriteScreenPng(const std::string& path) {
    const Screen& screen = GetScreen();
#ifdef FENDASH_HAVE_ZLIB
    std::vector<uint8_t> png = EncodePng(screen.pixels.data(), screen.width, screen.height);
#else
    // Without zlib (the web build) the image goes uncompressed, in stored deflate blocks.
    std::vector<uint8_t> png = EncodeStoredPng(screen.pixels.data(), screen.width, screen.height);
#endif
    // Replaced whole, so a failed write leaves nothing behind and an old picture as it was.
    std::string error;
    return !png.empty() && os::ReplaceFile(path, png.data(), png.size(), &error);
}

}  // namespace platform
