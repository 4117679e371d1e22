// The frame's drawing: what DefWindowProc paints at WM_NCPAINT and WM_NCACTIVATE, from the same
// geometry (FrameOf, PartsOf) that the hit test and the client rectangle use.
#include "win16/gdi.h"
#include "platform/user/look.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

// Paints nothing for a window without side borders, one outline in the window frame colour where
// the side is kBorder wide, and otherwise a captioned frame whose buttons follow the rectangles
// from PartsOf. Drawing starts at 0, 0 because the window device context has its origin at the
// window's top left corner, not the client's.
void PaintFrame(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    Rect outer;
    if (window == nullptr || !WindowRects(hwnd, &outer, nullptr))
        return;
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    const DWORD style = window->style, exStyle = window->exStyle;
    const FrameWidths widths = FrameOf(style, exStyle);
    if (widths.side == 0)
        return;
    HDC dc = GetWindowDC(hwnd);
    if (widths.side == frame::kBorder) {
        FrameSolid(dc, 0, 0, width, height, look::kWindowFrame);
    } else {
        const FrameParts parts = PartsOf(style, exStyle, width, height);
        // A box counts as present when its rectangle has some width; PartsOf leaves it untouched
        // for a box the window lacks.
        auto has = [](const Rect& r) { return r.left < r.right; };
        FrameExtras extras;
        extras.sizing = parts.sizing;
        extras.minimizeBox = has(parts.minimizeBox);
        extras.maximizeBox = has(parts.maximizeBox);
        extras.maximized = window->maximized;
        // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so both must be set.
        const Caption caption = (style & WS_CAPTION) != WS_CAPTION ? Caption::None
                                : (exStyle & WS_EX_DLGMODALFRAME)  ? Caption::ModalBar
                                                                   : Caption::Bar;
        DrawCaptionedFrame(dc, width, height, window->text,
                           window->frameActive ? Activation::Active : Activation::Inactive, caption,
                           has(parts.systemBox), extras);
    }
    ReleaseDC(hwnd, dc);
}

}  // namespace platform
