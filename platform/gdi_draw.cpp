// The drawing calls: blits, text, lines, pixels and rectangles, into the screen or a bitmap.
#include <algorithm>
#include <cstdlib>

#include "display/gdi.h"
#include "platform/context.h"
#include "platform/gdi_internal.h"

using namespace platform;

namespace {

// Binary raster operations on 0x00RRGGBB pixels, by R2_ code.
uint32_t Combine(int rop, uint32_t dest, uint32_t pen) {
    uint32_t value;
    switch (rop) {
        case 1:
            value = 0;
            break;  // R2_BLACK
        case 2:
            value = ~(dest | pen);
            break;  // R2_NOTMERGEPEN
        case 3:
            value = dest & ~pen;
            break;  // R2_MASKNOTPEN
        case 4:
            value = ~pen;
            break;  // R2_NOTCOPYPEN
        case 5:
            value = pen & ~dest;
            break;  // R2_MASKPENNOT
        case 6:
            value = ~dest;
            break;  // R2_NOT
        case 7:
            value = dest ^ pen;
            break;  // R2_XORPEN
        case 8:
            value = ~(dest & pen);
            break;  // R2_NOTMASKPEN
        case 9:
            value = dest & pen;
            break;  // R2_MASKPEN
        case 10:
            value = ~(dest ^ pen);
            break;  // R2_NOTXORPEN
        case 11:
            value = dest;
            break;  // R2_NOP
        case 12:
            value = dest | ~pen;
            break;  // R2_MERGENOTPEN
        case 14:
            value = pen | ~dest;
            break;  // R2_MERGEPENNOT
        case 15:
            value = dest | pen;
            break;  // R2_MERGEPEN
        case 16:
            value = 0xFFFFFF;
            break;  // R2_WHITE
        // Code 13 lands here, and so does any code outside 1 to 16, so an unknown mode draws plain
        // pen colour.
        default:
            value = pen;
            break;  // R2_COPYPEN
    }
    // The complements above also set the unused top byte; clearing it keeps the 0x00RRGGBB form.
    // Inverting 0x00FF0000 gives 0xFF00FFFF, which leaves here as 0x0000FFFF.
    return value & 0xFFFFFF;
}

// Grows a bounding rectangle of touched surface pixels and marks it on the screen at the end.
struct Touched {
    // Starts inside out, so the first Add sets all four sides: Add(5, 7) gives {5, 7, 6, 8}, with
    // right and bottom exclusive. If nothing is added, left stays greater than right and Commit
    // marks nothing.
    Rect box{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    void Add(int x, int y) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
    }
    void Commit(const Surface& surface) const {
        if (surface.screen != nullptr && box.left < box.right)
            GetScreen().MarkDirty(box);
    }
};

// Fills a rectangle given in surface coordinates, clipped.
void FillSurface(const Surface& surface, Rect r, uint32_t rgb, Touched& touched) {
    r.left = std::max(r.left, surface.clip.left);
    r.top = std::max(r.top, surface.clip.top);
    r.right = std::min(r.right, surface.clip.right);
    r.bottom = std::min(r.bottom, surface.clip.bottom);
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    Surface& s = const_cast<Surface&>(surface);
    for (int y = r.top; y < r.bottom; ++y) {
        // Without an ownership map every pixel inside the clip is visible, so a framebuffer row
        // can be filled as one run. Bitmaps and screen surfaces with a map go pixel by pixel
        // below.
        if (s.screen != nullptr && s.owners == nullptr) {
            std::fill(s.screen + y * s.stride + r.left, s.screen + y * s.stride + r.right, rgb);
            continue;
        }
        for (int x = r.left; x < r.right; ++x)
            if (s.Visible(x, y))
                s.Set(x, y, rgb);
    }
    // Add takes single pixels, so the exclusive right and bottom step back by one. The whole
    // clipped rectangle counts as touched, even where another window owns some of its pixels.
    touched.Add(r.left, r.top);
    touched.Add(r.right - 1, r.bottom - 1);
}

// One drawing call's target. A call opens it, writes through surface and records pixels in
// touched; the destructor then marks the box on the screen, whichever return is taken. After a
// failed Open the box is still empty, so nothing is marked.
struct Drawing {
    DeviceContext* dc = nullptr;
    Surface surface;
    Touched touched;
    bool Open(HDC hdc) {
        dc = LookupDc(hdc);
        return dc != nullptr && ResolveSurface(*dc, &surface);
    }
    ~Drawing() { touched.Commit(surface); }
};

}  // namespace

BOOL BitBlt(HDC dest, int16_t x, int16_t y, int16_t width, int16_t height, HDC source,
            int16_t sourceX, int16_t sourceY, DWORD rop) {
    if (rop != SRCCOPY)
        return FALSE;
    Drawing to;
    DeviceContext* from = LookupDc(source);
    Surface src;
    if (!to.Open(dest) || from == nullptr || !ResolveSurface(*from, &src))
        return FALSE;
    if (width <= 0 || height <= 0)
        return TRUE;
    Surface& d = to.surface;
    // Both origins are in surface coordinates, and the limits below are offsets from them, shared
    // by source and destination. With width 10, dx0 = -3, a destination clip starting at 0 and a
    // source clip ending 8 past sx0, left is 3 and right is 8, so five columns are copied.
    int dx0 = x + d.originX, dy0 = y + d.originY;
    int sx0 = sourceX + src.originX, sy0 = sourceY + src.originY;
    // Clip in source space and destination space at once.
    int left = std::max({0, d.clip.left - dx0, src.clip.left - sx0});
    int top = std::max({0, d.clip.top - dy0, src.clip.top - sy0});
    int right = std::min({int(width), d.clip.right - dx0, src.clip.right - sx0});
    int bottom = std::min({int(height), d.clip.bottom - dy0, src.clip.bottom - sy0});
    if (left >= right || top >= bottom)
        return TRUE;
    bool overlapping = src.screen != nullptr && d.screen != nullptr;
    std::vector<uint32_t> copy;
    if (overlapping) {
        // Screen to screen: read everything first so overlapping rectangles copy correctly.
        copy.reserve(size_t(right - left) * (bottom - top));
        // A hidden source pixel is stored as 0 rather than skipped, so the copy has exactly one
        // entry for each position of the clipped rectangle.
        for (int j = top; j < bottom; ++j)
            for (int i = left; i < right; ++i)
                copy.push_back(src.Visible(sx0 + i, sy0 + j) ? src.Get(sx0 + i, sy0 + j) : 0);
    }
    // k steps in the loop header, so it still advances when a hidden destination pixel is skipped
    // and stays in line with the order in which copy was filled.
    size_t k = 0;
    for (int j = top; j < bottom; ++j) {
        for (int i = left; i < right; ++i, ++k) {
            if (!d.Visible(dx0 + i, dy0 + j))
                continue;
            if (overlapping)
                d.Set(dx0 + i, dy0 + j, copy[k]);
            else if (src.Visible(sx0 + i, sy0 + j))
                d.Set(dx0 + i, dy0 + j, src.Get(sx0 + i, sy0 + j));
        }
    }
    to.touched.Add(dx0 + left, dy0 + top);
    to.touched.Add(dx0 + right - 1, dy0 + bottom - 1);
    return TRUE;
}

// Here (x, y) is the top left of the first character cell, and each glyph's advance moves the next
// cell right. The context's own pen position is neither read nor moved.
BOOL TextOut(HDC hdc, int16_t x, int16_t y, LPCSTR text, int16_t count) {
    Drawing draw;
    if (!draw.Open(hdc) || count < 0 || (count > 0 && text == nullptr))
        return FALSE;
    // A font handle that doesn't resolve falls back to the system font; GetTextExtent does the
    // same, so measured and drawn text use the same font.
    const FontObject* fontObject =
        Current().handles().Get<FontObject>(draw.dc->font, HandleKind::Font);
    const BitmapFont& font = GetFont(fontObject ? fontObject->id : FontId::System);
    Surface& s = draw.surface;
    uint32_t ink = ToScreen(draw.dc->textColour);
    uint32_t paper = ToScreen(draw.dc->bkColour);
    int penX = x + s.originX;
    int top = y + s.originY;
    int baseline = top + font.ascent();
    for (int16_t n = 0; n < count; ++n) {
        // The cast keeps characters above 127 from becoming negative indexes where char is signed.
        const Glyph& glyph = font.glyph(uint8_t(text[n]));
        // The cell's background must go down before the ink, or it would cover the glyph. In any
        // other background mode the pixels between the strokes keep what was there.
        if (draw.dc->bkMode == OPAQUE)
            FillSurface(s, {penX, top, penX + glyph.advance, top + font.height()}, paper,
                        draw.touched);
        // offsetY lifts the bottom of the glyph box above the baseline, and a negative value drops
        // it below. With baseline 20, offsetY -2 and height 9, the rows run from 13 to 21.
        int boxTop = baseline - glyph.offsetY - glyph.height;
        for (int row = 0; row < glyph.height; ++row) {
            for (int col = 0; col < glyph.width; ++col) {
                if (!glyph.bits[size_t(row) * glyph.width + col])
                    continue;
                int px = penX + glyph.offsetX + col, py = boxTop + row;
                if (s.Visible(px, py)) {
                    s.Set(px, py, ink);
                    draw.touched.Add(px, py);
                }
            }
        }
        penX += glyph.advance;
    }
    return TRUE;
}

// Packs the width into the low word and the height into the high word. No surface is resolved, as
// measuring needs only the context's font.
DWORD GetTextExtent(HDC hdc, LPCSTR text, int16_t count) {
    DeviceContext* dc = LookupDc(hdc);
    if (dc == nullptr || count < 0 || (count > 0 && text == nullptr))
        return 0;
    const FontObject* fontObject = Current().handles().Get<FontObject>(dc->font, HandleKind::Font);
    const BitmapFont& font = GetFont(fontObject ? fontObject->id : FontId::System);
    return DWORD(MAKELONG(font.TextWidth(text, count), font.height()));
}

// Stores the position in device coordinates without the surface origin, which LineTo adds when it
// draws. The old position comes back with x in the low word.
DWORD MoveTo(HDC hdc, int16_t x, int16_t y) {
    DeviceContext* dc = LookupDc(hdc);
    if (dc == nullptr)
        return 0;
    DWORD old = DWORD(MAKELONG(dc->penX, dc->penY));
    dc->penX = x;
    dc->penY = y;
    return old;
}

BOOL LineTo(HDC hdc, int16_t x, int16_t y) {
    Drawing draw;
    if (!draw.Open(hdc))
        return FALSE;
    DeviceContext& dc = *draw.dc;
    const PenObject* pen = Current().handles().Get<PenObject>(dc.pen, HandleKind::Pen);
    // The start is saved before the position moves to the end point. The move comes ahead of the
    // pen check, so a line with a null pen still moves it.
    int x0 = dc.penX, y0 = dc.penY;
    dc.penX = x;
    dc.penY = y;
    if (pen == nullptr || pen->style == PS_NULL)
        return TRUE;
    Surface& s = draw.surface;
    uint32_t colour = ToScreen(pen->colour);
    // Bresenham from the start up to, not including, the end point.
    int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    int stepX = x0 < x ? 1 : -1, stepY = y0 < y ? 1 : -1;
    // From (0, 0) to (3, 1), dx is 3, dy is -1 and error starts at 2. The loop draws (0, 0), (1,
    // 0) and (2, 1), then stops on reaching (3, 1). Leaving out the end lets a following LineTo
    // start there without drawing the joint twice, which would undo it under R2_XORPEN.
    int error = dx + dy;
    int n = 0;
    while (x0 != x || y0 != y) {
        int px = x0 + s.originX, py = y0 + s.originY;
        // Steps 0 and 1 draw, 2 and 3 are a gap, and so on. n also counts clipped steps, so the
        // pattern doesn't shift when part of the line is hidden.
        bool dotted = pen->style == PS_DOT && (n / 2) % 2 == 1;
        if (!dotted && s.Visible(px, py)) {
            s.Set(px, py, Combine(dc.rop2, s.Get(px, py), colour));
            draw.touched.Add(px, py);
        }
        ++n;
        // Taken once before either test, because the first branch changes error and both must
        // judge the same value. When both pass, the step is diagonal.
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int16_t x, int16_t y, COLORREF colour) {
    Drawing draw;
    if (!draw.Open(hdc))
        return CLR_INVALID;
    Surface& s = draw.surface;
    int px = x + s.originX, py = y + s.originY;
    if (!s.Visible(px, py))
        return CLR_INVALID;
    s.Set(px, py, ToScreen(colour));
    draw.touched.Add(px, py);
    // Read back from the surface, so the caller gets the colour it now holds, not merely the one
    // asked for.
    return ToColorref(s.Get(px, py));
}

// Uses a bare Surface instead of Drawing because reading changes nothing that needs marking.
COLORREF GetPixel(HDC hdc, int16_t x, int16_t y) {
    DeviceContext* dc = LookupDc(hdc);
    Surface s;
    if (dc == nullptr || !ResolveSurface(*dc, &s))
        return CLR_INVALID;
    int px = x + s.originX, py = y + s.originY;
    if (!s.Visible(px, py))
        return CLR_INVALID;
    return ToColorref(s.Get(px, py));
}

int16_t FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    Drawing draw;
    COLORREF colour;
    if (rect == nullptr || !draw.Open(hdc))
        return 0;
    // BrushColour fails for hollow and bad brushes alike, so the handle's kind tells them apart: a
    // hollow brush succeeds without painting, a bad handle returns 0.
    if (!BrushColour(brush, &colour))
        return Current().handles().KindOf(brush) == HandleKind::Brush ? 1 : 0;  // hollow
    Surface& s = draw.surface;
    FillSurface(s,
                {rect->left + s.originX, rect->top + s.originY, rect->right + s.originX,
                 rect->bottom + s.originY},
                ToScreen(colour), draw.touched);
    return 1;
}

int16_t FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    Drawing draw;
    COLORREF colour;
    if (rect == nullptr || !draw.Open(hdc))
        return 0;
    if (!BrushColour(brush, &colour))
        return Current().handles().KindOf(brush) == HandleKind::Brush ? 1 : 0;
    // An empty rectangle has to stop here, since the edge strips below are one pixel thick
    // whatever its size and would still paint.
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return 1;
    Surface& s = draw.surface;
    int l = rect->left + s.originX, t = rect->top + s.originY;
    int r = rect->right + s.originX, b = rect->bottom + s.originY;
    uint32_t rgb = ToScreen(colour);
    // Four strips just inside the rectangle, overlapping at the corners. For {2, 3, 6, 7} they
    // leave {3, 4, 5, 6} untouched.
    FillSurface(s, {l, t, r, t + 1}, rgb, draw.touched);
    FillSurface(s, {l, b - 1, r, b}, rgb, draw.touched);
    FillSurface(s, {l, t, l + 1, b}, rgb, draw.touched);
    FillSurface(s, {r - 1, t, r, b}, rgb, draw.touched);
    return 1;
}
