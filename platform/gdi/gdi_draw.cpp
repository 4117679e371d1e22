// The drawing calls: blits, text, lines, pixels and rectangles, into the screen or a bitmap.
#include <algorithm>
#include <vector>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/gdi/gdi_internal.h"

using namespace platform;

namespace {

struct Drawing {
    DeviceContext* dc = nullptr;
    Surface surface;
    Touched touched;
    bool Open(HDC hdc) {
        dc = LookupDc(hdc);
        if (dc == nullptr || !ResolveSurface(*dc, &surface))
            return false;
        if (surface.bitmap != nullptr)
            surface.bitmap->screenPixelsStale = true;  // this call may draw into it
        return true;
    }
    // Draws with paint(surface, touched) into the context's surface, then the same into the
    // pixels kept beneath popups (Beneath). The drawing calls' paints are always inlined: called
    // here and in DrawBeneath, they would otherwise be made functions of their own, and the
    // screen's path would pay a call and lose what it knows of the arguments.
    template <class Paint>
    void Each(Paint&& paint) {
        paint(surface, touched);
        Beneath(paint);
    }
    // Draws with paint into the pixels kept beneath popups that the region's owner owns there
    // (display_dc.h), so that they show what it drew once the popup goes.
    template <class Paint>
    void Beneath(Paint&& paint) {
        if (!surface.frame->kept.empty()) [[unlikely]]
            DrawBeneath(paint);  // no popup keeps its bits: this check is all a call pays
    }
    template <class Paint>
    [[gnu::cold, gnu::noinline]] void DrawBeneath(Paint& paint) {
        std::vector<Surface> kept;
        KeptSurfaces(surface, &kept);
        Touched unseen;  // the kept pixels are not on the screen
        for (const Surface& beneath : kept)
            paint(beneath, unseen);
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
    to.Each([&](const Surface& d, Touched& touched) __attribute__((always_inline)) {
        int dx0 = x + d.originX, dy0 = y + d.originY;
        int sx0 = sourceX + src.originX, sy0 = sourceY + src.originY;
        // Clip in source space and destination space at once.
        int left = std::max({0, d.clip.left - dx0, src.clip.left - sx0});
        int top = std::max({0, d.clip.top - dy0, src.clip.top - sy0});
        int right = std::min({int(width), d.clip.right - dx0, src.clip.right - sx0});
        int bottom = std::min({int(height), d.clip.bottom - dy0, src.clip.bottom - sy0});
        if (left < right && top < bottom)
            CopySurface(d, src, dx0, dy0, sx0, sy0, {left, top, right, bottom}, touched);
    });
    return TRUE;
}

BOOL TextOut(HDC hdc, int16_t x, int16_t y, LPCSTR text, int16_t count) {
    Drawing draw;
    if (!draw.Open(hdc) || count < 0 || (count > 0 && text == nullptr))
        return FALSE;
    const FontObject* fontObject =
        Current().handles().Get<FontObject>(draw.dc->font, HandleKind::Font);
    const BitmapFont& font = GetFont(fontObject ? fontObject->id : FontId::System);
    uint32_t ink = ToScreen(draw.dc->textColour);
    uint32_t paper = ToScreen(draw.dc->bkColour);
    // Cells are filled one by one, each after the glyph before it. When every glyph's ink stays
    // inside its own cell, no fill covers ink, and each cell can be drawn paper and ink at once,
    // so that redrawing the same text changes no pixel.
    bool cellByCell = draw.dc->bkMode == OPAQUE;
    bool inside = cellByCell;
    for (int16_t n = 0; n < count && inside; ++n) {
        const Glyph& glyph = font.glyph(uint8_t(text[n]));
        int boxTop = font.ascent() - glyph.offsetY - glyph.height;
        inside = glyph.advance >= 0 &&
                 (glyph.width <= 0 || glyph.height <= 0 ||
                  (glyph.offsetX >= 0 && glyph.offsetX + glyph.width <= glyph.advance &&
                   boxTop >= 0 && boxTop + glyph.height <= font.height()));
    }
    draw.Each([&](const Surface& s, Touched& touched) __attribute__((always_inline)) {
        int penX = x + s.originX;
        const int top = y + s.originY;
        const int baseline = top + font.ascent();
        if (inside) {
            TextCell small[64];
            std::vector<TextCell> large;
            TextCell* cells = Scratch(small, large, size_t(count));
            for (int16_t n = 0; n < count; ++n) {
                const Glyph& glyph = font.glyph(uint8_t(text[n]));
                cells[n] = TextCell{penX, penX + glyph.advance, &glyph, penX + glyph.offsetX,
                                    baseline - glyph.offsetY - glyph.height};
                penX += glyph.advance;
            }
            DrawCells(s, cells, count, top, top + font.height(), ink, paper, touched);
            return;
        }
        for (int16_t n = 0; n < count; ++n) {
            const Glyph& glyph = font.glyph(uint8_t(text[n]));
            if (cellByCell)
                FillSurface(s, {penX, top, penX + glyph.advance, top + font.height()}, paper,
                            touched);
            DrawGlyph(s, glyph, penX + glyph.offsetX, baseline - glyph.offsetY - glyph.height, ink,
                      touched);
            penX += glyph.advance;
        }
    });
    return TRUE;
}

DWORD GetTextExtent(HDC hdc, LPCSTR text, int16_t count) {
    DeviceContext* dc = LookupDc(hdc);
    if (dc == nullptr || count < 0 || (count > 0 && text == nullptr))
        return 0;
    const FontObject* fontObject = Current().handles().Get<FontObject>(dc->font, HandleKind::Font);
    // The same fallback to the system font as in TextOut, so the measured size matches what is
    // drawn.
    const BitmapFont& font = GetFont(fontObject ? fontObject->id : FontId::System);
    // Width in the low word, height in the high one: 40 by 16 gives 0x00100028.
    return DWORD(MAKELONG(font.TextWidth(text, count), font.height()));
}

DWORD MoveTo(HDC hdc, int16_t x, int16_t y) {
    DeviceContext* dc = LookupDc(hdc);
    if (dc == nullptr)
        return 0;
    // A previous position of (0, 0) also packs to 0, the value returned for a bad handle.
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
    int x0 = dc.penX, y0 = dc.penY;
    dc.penX = x;
    dc.penY = y;
    if (pen == nullptr || pen->style == PS_NULL)
        return TRUE;
    draw.Each([&](const Surface& s, Touched& touched) __attribute__((always_inline)) {
        DrawLine(s, x0 + s.originX, y0 + s.originY, x + s.originX, y + s.originY,
                 pen->style == PS_DOT, dc.rop2, ToScreen(pen->colour), touched);
    });
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int16_t x, int16_t y, COLORREF colour) {
    Drawing draw;
    if (!draw.Open(hdc))
        return CLR_INVALID;
    const Surface& s = draw.surface;
    uint32_t now = 0;
    const bool visible =
        DrawPixel(s, x + s.originX, y + s.originY, ToScreen(colour), &now, draw.touched);
    // Visible or not on the screen, the pixel may lie beneath a popup.
    draw.Beneath([&](Surface beneath, Touched&) {
        const int bx = x + beneath.originX, by = y + beneath.originY;
        if (beneath.Visible(bx, by))
            beneath.Set(bx, by, ToScreen(colour));
    });
    return visible ? ToColorref(now) : CLR_INVALID;
}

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
    if (!BrushColour(brush, &colour))
        return Current().handles().KindOf(brush) == HandleKind::Brush ? 1 : 0;  // hollow
    draw.Each([&](const Surface& s, Touched& touched) __attribute__((always_inline)) {
        FillSurface(s,
                    {rect->left + s.originX, rect->top + s.originY, rect->right + s.originX,
                     rect->bottom + s.originY},
                    ToScreen(colour), touched);
    });
    return 1;
}

int16_t FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    Drawing draw;
    COLORREF colour;
    if (rect == nullptr || !draw.Open(hdc))
        return 0;
    if (!BrushColour(brush, &colour))
        return Current().handles().KindOf(brush) == HandleKind::Brush ? 1 : 0;
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return 1;
    const uint32_t rgb = ToScreen(colour);
    draw.Each([&](const Surface& s, Touched& touched) __attribute__((always_inline)) {
        int l = rect->left + s.originX, t = rect->top + s.originY;
        int r = rect->right + s.originX, b = rect->bottom + s.originY;
        FillSurface(s, {l, t, r, t + 1}, rgb, touched);
        FillSurface(s, {l, b - 1, r, b}, rgb, touched);
        FillSurface(s, {l, t, l + 1, b}, rgb, touched);
        FillSurface(s, {r - 1, t, r, b}, rgb, touched);
    });
    return 1;
}
