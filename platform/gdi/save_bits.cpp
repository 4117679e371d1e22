// Save-bits (display_dc.h): the pixels kept beneath popups, the surfaces that keep them current,
// and putting them back.
#include <algorithm>

#include "platform/gdi/display_dc.h"
#include "platform/gdi/gdi_internal.h"

namespace platform {

namespace {

KeptPixels* Find(Screen& screen, uint16_t popup) {
    for (KeptPixels& k : screen.kept)
        if (k.popup == popup)
            return &k;
    return nullptr;
}

bool Inside(const Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The kept pixels beneath an area: from `from` where it kept them, else the framebuffer's.
KeptPixels Take(const Screen& screen, uint16_t popup, const Rect& rect, const uint16_t* beneath,
                const KeptPixels* from) {
    KeptPixels k;
    k.popup = popup;
    k.rect = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, screen.width),
              std::min(rect.bottom, screen.height)};
    if (k.rect.left >= k.rect.right || k.rect.top >= k.rect.bottom) {
        k.rect = {};
        return k;
    }
    const size_t count = size_t(k.width()) * size_t(k.rect.bottom - k.rect.top);
    k.pixels.resize(count);
    k.owners.resize(count);
    for (int y = k.rect.top; y < k.rect.bottom; ++y)
        for (int x = k.rect.left; x < k.rect.right; ++x) {
            const size_t i = k.At(x, y);
            const size_t s = size_t(y) * size_t(screen.width) + size_t(x);
            k.owners[i] = beneath[s];
            k.pixels[i] = from != nullptr && Inside(from->rect, x, y) ? from->pixels[from->At(x, y)]
                                                                      : screen.pixels[s];
        }
    return k;
}

// Puts back the kept pixels outside `except` whose owner in `now` is the one they had when they
// were kept.
Restored PutBack(Screen& screen, const KeptPixels& k, const uint16_t* now, const Rect& except) {
    Restored restored;
    restored.area = k.rect;
    restored.mask.assign(k.pixels.size(), 0);
    Rect touched{k.rect.right, k.rect.bottom, k.rect.left, k.rect.top};
    for (int y = k.rect.top; y < k.rect.bottom; ++y)
        for (int x = k.rect.left; x < k.rect.right; ++x) {
            const size_t i = k.At(x, y);
            const size_t s = size_t(y) * size_t(screen.width) + size_t(x);
            if (Inside(except, x, y) || now[s] != k.owners[i])
                continue;
            restored.mask[i] = 1;
            if (screen.pixels[s] == k.pixels[i])
                continue;
            screen.pixels[s] = k.pixels[i];
            touched = {std::min(touched.left, x), std::min(touched.top, y),
                       std::max(touched.right, x + 1), std::max(touched.bottom, y + 1)};
        }
    screen.MarkDirty(touched);
    return restored;
}

}  // namespace

void SaveBitsUnder(uint16_t popup, const Rect& rect, const uint16_t* beneath) {
    DropSaveBits(popup);
    // As a display driver kept room for a popup's bits, not a screen's: a window over the whole
    // screen (the saver's own) keeps nothing, as nothing beneath it shows until it goes.
    Screen& screen = GetScreen();
    if (rect.left <= 0 && rect.top <= 0 && rect.right >= screen.width &&
        rect.bottom >= screen.height)
        return;
    KeptPixels k = Take(screen, popup, rect, beneath, nullptr);
    if (!k.pixels.empty())
        screen.kept.push_back(std::move(k));
}

Restored MoveSaveBits(uint16_t popup, const Rect& rect, const uint16_t* beneath) {
    Screen& screen = GetScreen();
    KeptPixels* old = Find(screen, popup);
    if (old == nullptr)
        return {};
    KeptPixels moved = Take(screen, popup, rect, beneath, old);
    // What the popup no longer covers: for it the map without the popup is the map as it is.
    Restored restored = PutBack(screen, *old, beneath, moved.rect);
    *old = std::move(moved);
    return restored;
}

Restored RestoreSaveBits(uint16_t popup, const uint16_t* now) {
    Screen& screen = GetScreen();
    KeptPixels* k = Find(screen, popup);
    if (k == nullptr)
        return {};
    Restored restored = PutBack(screen, *k, now, Rect{});
    DropSaveBits(popup);
    return restored;
}

void DropSaveBits(uint16_t popup) {
    std::erase_if(GetScreen().kept, [popup](const KeptPixels& k) { return k.popup == popup; });
}

void KeptSurfaces(const Surface& surface, std::vector<Surface>* out) {
    out->clear();
    if (surface.screen == nullptr || surface.owners == nullptr)
        return;  // a bitmap, or the whole screen's context, which draws over every window
    for (KeptPixels& k : surface.frame->kept) {
        if (k.popup == surface.owner)
            continue;
        const Rect clip{std::max(surface.clip.left, k.rect.left),
                        std::max(surface.clip.top, k.rect.top),
                        std::min(surface.clip.right, k.rect.right),
                        std::min(surface.clip.bottom, k.rect.bottom)};
        if (clip.left >= clip.right || clip.top >= clip.bottom)
            continue;
        // The kept pixels as a surface of their own, at the same place on the screen.
        Surface kept = surface;
        kept.screen = k.pixels.data();
        kept.stride = k.width();
        kept.originX = surface.originX - k.rect.left;
        kept.originY = surface.originY - k.rect.top;
        kept.clip = {clip.left - k.rect.left, clip.top - k.rect.top, clip.right - k.rect.left,
                     clip.bottom - k.rect.top};
        kept.owners = k.owners.data();
        kept.ownedRows = nullptr;
        out->push_back(kept);
    }
}

}  // namespace platform
