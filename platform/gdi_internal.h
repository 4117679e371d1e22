// Inside the drawing services: the screen framebuffer, the objects behind GDI handles and the
// surfaces that drawing calls write to. Used by platform/gdi*.cpp and by other platform code that
// draws (the window manager's erase, the dialog manager's frames) or presents the screen.
//
// Contract: everything here works on the current context. Framebuffer pixels are 0x00RRGGBB;
// colours at the Windows-style interface are 0x00BBGGRR, converted with ToScreen/ToColorref.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/bmp.h"
#include "platform/font.h"
#include "shell/wintypes.h"

namespace platform {

inline uint32_t ToScreen(COLORREF colour) {
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}
inline COLORREF ToColorref(uint32_t pixel) {
    return ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
}

// The screen: a framebuffer of the context's size and the rectangles changed since the last
// Present.
struct Screen {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::vector<Rect> dirty;
    void MarkDirty(const Rect& rect);
};
Screen& GetScreen();
// Hands the changed rectangles to the backend and forgets them.
void PresentScreen();

struct BitmapObject {
    PaletteImage image;
    HDC selectedInto = 0;
    bool stock = false;
};
struct BrushObject {
    COLORREF colour = 0;
    bool hollow = false;
    bool stock = false;
};
struct PenObject {
    COLORREF colour = 0;
    int style = 0;
    bool stock = false;
};
struct FontObject {
    FontId id = FontId::System;
};

enum class DcKind { Screen, Client, Window, Memory };
struct DeviceContext {
    DcKind kind = DcKind::Screen;
    HWND hwnd = 0;
    HBITMAP bitmap = 0;  // memory contexts: the selected bitmap (the stock 1 x 1 one at first)
    HBRUSH brush = 0;
    HPEN pen = 0;
    HFONT font = 0;
    COLORREF bkColour = 0xFFFFFF;
    COLORREF textColour = 0;
    int bkMode = 2;  // OPAQUE
    int rop2 = 13;   // R2_COPYPEN
    int penX = 0, penY = 0;
    bool clipped = false;  // BeginPaint's contexts draw only in the update rectangle
    Rect clip;             // device coordinates
};

// Where a context's drawing lands, resolved afresh for each call: device coordinates plus
// (originX, originY) give surface coordinates, clipped to clip and, on the screen, to the pixels
// that the window owns in the visibility map.
struct Surface {
    uint32_t* screen = nullptr;  // the framebuffer, or nullptr for a bitmap
    int stride = 0;
    PaletteImage* image = nullptr;
    int originX = 0, originY = 0;
    Rect clip;
    const uint16_t* owners = nullptr;  // per-pixel owning window, nullptr: no window check
    HWND owner = 0;
    bool Visible(int sx, int sy) const {
        return sx >= clip.left && sx < clip.right && sy >= clip.top && sy < clip.bottom &&
               (owners == nullptr || owners[sy * stride + sx] == owner);
    }
    uint32_t Get(int sx, int sy) const;  // 0x00RRGGBB
    void Set(int sx, int sy, uint32_t rgb);
};
// The context behind a handle, or nullptr.
DeviceContext* LookupDc(HDC hdc);
// False for a context whose window or bitmap is gone.
bool ResolveSurface(const DeviceContext& dc, Surface* surface);
// The bitmap behind a handle, or nullptr.
BitmapObject* LookupBitmap(HBITMAP bitmap);
// A bitmap handle for an image (LoadBitmap's path after decoding; icons and tests use it too).
HBITMAP CreateBitmapFromImage(const PaletteImage& image);
// The colour of a brush handle; false for a bad or hollow brush.
bool BrushColour(HBRUSH brush, COLORREF* colour);

}  // namespace platform
