// Inside the drawing services: the screen framebuffer, the objects behind GDI handles and the
// surfaces that drawing calls write to. Used by platform/gdi*.cpp and by other platform code that
// draws (the window manager's erase, the dialog manager's frames) or presents the screen.
//
// Contract: everything here works on the current context. Framebuffer pixels are 0x00RRGGBB;
// colours at the Windows-style interface are 0x00BBGGRR, converted with ToScreen/ToColorref.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/formats/bmp.h"
#include "platform/gdi/display_dc.h"
#include "platform/gdi/font.h"
#include "win16/wintypes.h"

namespace platform {

inline uint32_t ToScreen(COLORREF colour) {
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}
inline COLORREF ToColorref(uint32_t pixel) {
    return ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
}

// Where one owner of a visible region (display_dc.h) owns the pixels of its span (clipped to the
// screen) in one version of the owners, as stretches of each row, worked out row by row when
// drawing first reaches it. Drawing then goes by the stretches and looks at the owners no more.
struct OwnedRows {
    struct Row {
        int first = 0, count = -1;  // its stretches in runs; count -1: not yet worked out
    };
    uint32_t version = 0;
    Rect span;
    std::vector<Row> rows;                  // per row from span.top
    std::vector<std::pair<int, int>> runs;  // [left, right) of each owned stretch
};

// What lies beneath one popup while it keeps its bits (display_dc.h): its rectangle on the
// screen (clipped to it), the pixels there and the owner of each of them without the popup.
struct KeptPixels {
    uint16_t popup = 0;
    Rect rect;
    std::vector<uint32_t> pixels;
    std::vector<uint16_t> owners;
    int width() const { return rect.right - rect.left; }
    size_t At(int x, int y) const {
        return size_t(y - rect.top) * size_t(width()) + size_t(x - rect.left);
    }
};

// The framebuffer's pixels: the backend's memory when it can show them from there as they are
// (Backend::ScreenStorage), else memory of its own.
class ScreenPixels {
  public:
    // count pixels of fill, in shown (count zeros, the backend's) when it is given.
    void Make(size_t count, uint32_t fill, uint32_t* shown) {
        if (shown != nullptr) {
            own_.clear();
            data_ = shown;
            if (fill != 0)
                std::fill_n(shown, count, fill);  // else untouched, its pages not yet resident
        } else {
            own_.assign(count, fill);
            data_ = own_.data();
        }
        size_ = count;
    }
    uint32_t* data() { return data_; }
    const uint32_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint32_t& operator[](size_t i) { return data_[i]; }
    uint32_t operator[](size_t i) const { return data_[i]; }
    std::vector<uint32_t> Copy() const { return std::vector<uint32_t>(data_, data_ + size_); }

  private:
    uint32_t* data_ = nullptr;
    size_t size_ = 0;
    std::vector<uint32_t> own_;
};

// The screen: a framebuffer of the context's size, the desktop (Options::desktopColour) until
// windows cover it, the rectangles changed since the last Present, and the pixels kept beneath
// popups.
struct Screen {
    int width = 0, height = 0;
    ScreenPixels pixels;
    std::vector<Rect> dirty;
    // The bounding box of every change since the recorder last took it (whatever was presented
    // in between); empty when nothing changed.
    Rect changedBox;
    uint32_t desktop = 0;  // 0x00RRGGBB
    // Set by tests and benchmarks: the drawing calls take their plain pixel-by-pixel paths,
    // which the row-wise paths must match exactly.
    bool perPixel = false;
    // For the owners drawn into lately. A map, so that an entry stays where it is while a blit
    // resolves its second surface.
    std::map<uint16_t, OwnedRows> owned;
    std::vector<KeptPixels> kept;  // empty unless a popup keeps its bits
    void MarkDirty(const Rect& rect);
};
Screen& GetScreen();
// Hands the changed rectangles to the backend and forgets them.
void PresentScreen();

struct BitmapObject {
    PaletteImage image;
    HDC selectedInto = 0;
    bool stock = false;
    // The image as screen pixels, made when a blit to the screen first needs it and made again
    // after anything drew into the bitmap (every drawing call into a memory context marks it).
    std::vector<uint32_t> screenPixels;
    bool screenPixelsStale = true;
    const uint32_t* ScreenPixels();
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

// The number of the display contexts' places: InvalidateDisplayDcs counts it up, and a context
// placed under another number is placed again before it draws.
struct DisplayPlaces {
    uint32_t generation = 1;
};

enum class DcKind { Display, Memory };
struct DeviceContext {
    DcKind kind = DcKind::Display;
    HDC handle = 0;
    // The context's screen and places, kept so that a drawing call need not look them up by
    // type again.
    Screen* screen = nullptr;
    const DisplayPlaces* places = nullptr;
    // Display contexts (display_dc.h): who places them, and where they were placed.
    DisplayDcHook hook = nullptr;
    DWORD hookData = 0;
    uint32_t placed = 0;  // the generation of places it was placed in; 0: never
    int originX = 0, originY = 0;
    Rect bounds;  // screen coordinates
    VisibleRegion region;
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
// of the context's visible region.
struct Surface {
    Screen* frame = nullptr;     // the screen (always set), whose changed rectangles grow
    uint32_t* screen = nullptr;  // the framebuffer, or nullptr for a bitmap
    int stride = 0;
    PaletteImage* image = nullptr;
    BitmapObject* bitmap = nullptr;  // the bitmap behind image
    int originX = 0, originY = 0;
    Rect clip;
    const uint16_t* owners = nullptr;  // per-pixel owner, nullptr: no owner check
    uint16_t owner = 0;
    OwnedRows* ownedRows = nullptr;  // the owner's rows, when owners is set
    bool Visible(int sx, int sy) const {
        return sx >= clip.left && sx < clip.right && sy >= clip.top && sy < clip.bottom &&
               (owners == nullptr || owners[sy * stride + sx] == owner);
    }
    uint32_t Get(int sx, int sy) const;  // 0x00RRGGBB
    void Set(int sx, int sy, uint32_t rgb);
};
// The palette index of a 4-bit image nearest to a colour (the lowest index among equals).
int NearestIndex(const PaletteImage& image, uint32_t rgb);

// A bounding rectangle of the screen pixels a call changed (written with another value than
// they held: a redraw of the same picture changes nothing); Commit marks it changed on the
// screen, so that a present sends only what differs from what was presented (nothing for a
// bitmap).
struct Touched {
    Rect box{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    void Add(int x, int y) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
    }
    void Commit(const Surface& surface) const {
        if (surface.screen != nullptr && box.left < box.right)
            surface.frame->MarkDirty(box);
    }
};

// The pixel work of the drawing calls, in surface coordinates. Each goes row by row, checking
// the owners once per row (or per run of pixels one owner owns) rather than per pixel,
// unless the screen's perPixel is set; both ways draw the same pixels and grow the box by the
// same changed pixels. Row-wise, each stretch is compared first and only the part between its
// first and last changed pixel is written.
//
// Fills rect (clipped here) with one colour.
void FillSurface(const Surface& surface, Rect rect, uint32_t rgb, Touched& touched);
// Copies area (relative to destX, destY on dest and sourceX, sourceY on source; already inside
// both clips), opaque. Screen to screen reads everything first, so overlapping rectangles copy
// correctly, and takes black where the source's region leaves pixels out; into a bitmap, colours
// become the nearest palette entry; bitmap to itself copies pixel by pixel in reading order.
void CopySurface(const Surface& dest, const Surface& source, int destX, int destY, int sourceX,
                 int sourceY, const Rect& area, Touched& touched);
// Sets the glyph's ink pixels, its bits' top-left at (left, top), to one colour.
void DrawGlyph(const Surface& surface, const Glyph& glyph, int left, int top, uint32_t ink,
               Touched& touched);
// Room for count values: the array at hand when they fit, else the vector, made that large.
// Drawing calls keep their scratch rows and cells this way, on the stack in the usual case.
template <class T, size_t N>
T* Scratch(T (&small)[N], std::vector<T>& large, size_t count) {
    if (count <= N)
        return small;
    large.resize(count);
    return large.data();
}

// One opaque character cell of a line of text: columns [left, right) of the line's rows, its
// glyph's bits' top-left at (glyphLeft, glyphTop), its ink inside the cell.
struct TextCell {
    int left = 0, right = 0;
    const Glyph* glyph = nullptr;
    int glyphLeft = 0, glyphTop = 0;
};
// Sets every pixel of the cells (side by side from left to right, rows [top, bottom), clipped
// here) to ink where a cell's glyph has ink and to paper elsewhere: opaque text in one pass, so
// that ink drawn again over its own paper is no change.
void DrawCells(const Surface& surface, const TextCell* cells, int count, int top, int bottom,
               uint32_t ink, uint32_t paper, Touched& touched);
// Sets one pixel, when the surface shows it (false if not), and gives the value it then holds
// in *now (0x00RRGGBB: into a bitmap, the nearest palette colour).
bool DrawPixel(const Surface& surface, int x, int y, uint32_t rgb, uint32_t* now, Touched& touched);
// A one-pixel line from (x0, y0) up to but not including (x1, y1), Bresenham's steps, the
// colour combined with the pixels by the R2_ mode; a dotted pen leaves every second pair out.
void DrawLine(const Surface& surface, int x0, int y0, int x1, int y1, bool dotted, int rop,
              uint32_t colour, Touched& touched);

// For a drawing call into a display context's region on the screen (surface): one surface for
// each popup's kept pixels (Screen::kept) that the region's owner owns beneath it, to draw the
// same into (save_bits.cpp). Empty for a bitmap and for the whole screen's context.
void KeptSurfaces(const Surface& surface, std::vector<Surface>* out);

// The context behind a handle, or nullptr.
DeviceContext* LookupDc(HDC hdc);
// False for a context whose bitmap is gone or that has no place (display_dc.h); places an
// out-of-date display context first.
bool ResolveSurface(DeviceContext& dc, Surface* surface);
// The bitmap behind a handle, or nullptr.
BitmapObject* LookupBitmap(HBITMAP bitmap);
// A bitmap handle for an image (LoadBitmap's path after decoding; icons and tests use it too);
// 0 for an image whose size does not match its pixels or with an index past the palette.
HBITMAP CreateBitmapFromImage(const PaletteImage& image);
// The colour of a brush handle; false for a bad or hollow brush.
bool BrushColour(HBRUSH brush, COLORREF* colour);

}  // namespace platform
