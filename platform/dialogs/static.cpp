// The "static" class: left-aligned and centred wrapped texts, and icons (SS_ICON, 32 x 32,
// named by the window text or set with STM_SETICON). Disabled texts are drawn grey.
#include <map>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/dialogs/controls.h"
#include "platform/user/look.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

namespace {

// Keeps the icon handle of static controls in a map held by the current context and keyed by
// window, while fonts go through SetControlFont and ControlFont. StaticProc fills the map on
// WM_CREATE or STM_SETICON, and PaintStatic reads it back through IconOf when WM_PAINT arrives.
// Messages that change the text, icon or enabled state only invalidate the window, so the new look
// appears with the next paint. WM_NCDESTROY drops the icon entry and resets the font, so a later
// window with the same handle value does not inherit them.
struct Statics {
    std::map<HWND, HICON> icons;
};

HICON IconOf(HWND hwnd) {
    auto& icons = Current().Get<Statics>().icons;
    auto it = icons.find(hwnd);
    return it == icons.end() ? 0 : it->second;
}

void PaintStatic(HWND hwnd, HDC hdc) {
    const DWORD style = WindowStyleOf(hwnd);
    const DWORD type = style & 0x0F;
    RECT client;
    GetClientRect(hwnd, &client);
    if (HFONT font = ControlFont(hwnd))
        SelectObject(hdc, font);
    // This has to come before the type is looked at: WM_ERASEBKGND draws nothing here, so icons
    // and texts alike rely on this fill to cover what was there before.
    PaintControlBackground(hwnd, hdc, kCtlColorStatic, client.right, client.bottom);
    if (type == SS_ICON) {
        if (HICON icon = IconOf(hwnd))
            DrawIcon(hdc, 0, 0, icon);
        return;
    }
    if (style & WS_DISABLED)
        SetTextColor(hdc, look::kGrayText);
    TextAlign align = type == SS_CENTER  ? TextAlign::Center
                      : type == SS_RIGHT ? TextAlign::Right
                                         : TextAlign::Left;
    // Text that runs on past the parent's client area is wrapped where the parent still shows
    // it, a few pixels clear of its border, instead of at the control's own (cut) edge.
    int16_t wrapWidth = client.right;
    if (HWND parent = GetParent(hwnd); parent != 0 && type == SS_LEFT) {
        constexpr int16_t kClearance = 3;
        RECT mine, room;
        GetWindowRect(hwnd, &mine);
        GetClientRect(parent, &room);
        POINT corner{mine.left, mine.top};
        ScreenToClient(parent, &corner);
        // With a parent client area 200 wide and a control 80 wide at x = 150, this gives 200 -
        // 150 - 3 = 47, so the text wraps at 47. A control that starts at or beyond the parent's
        // edge gives zero or less and keeps its own width.
        const int16_t visible = int16_t(room.right - corner.x - kClearance);
        if (visible > 0 && visible < wrapWidth)
            wrapWidth = visible;
    }
    DrawWrappedText(hdc, 0, 0, wrapWidth, client.bottom, WindowTextOf(hwnd), align,
                    (style & SS_NOPREFIX) ? Prefix::Plain : Prefix::Mnemonics);
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            if ((WindowStyleOf(hwnd) & 0x0F) == SS_ICON) {
                std::string name = WindowTextOf(hwnd);
                // An icon that is unnamed or fails to load gets no map entry; the control then
                // paints only its background until STM_SETICON supplies one.
                if (!name.empty()) {
                    HICON icon =
                        LoadIcon(HINSTANCE(GetWindowWord(hwnd, GWW_HINSTANCE)), name.c_str());
                    if (icon)
                        Current().Get<Statics>().icons[hwnd] = icon;
                }
            }
            return 0;
        case WM_NCDESTROY:
            Current().Get<Statics>().icons.erase(hwnd);
            SetControlFont(hwnd, 0);
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_SETFONT:
            SetControlFont(hwnd, HFONT(wParam));
            if (LOWORD(lParam))
                InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_GETFONT:
            return ControlFont(hwnd);
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(hwnd, &ps);
            PaintStatic(hwnd, hdc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_SETTEXT:
        case WM_ENABLE: {
            // The default handler runs first so that the new text or enabled state is in place
            // before the repaint is requested.
            LRESULT result = DefWindowProc(hwnd, message, wParam, lParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return result;
        }
        case STM_SETICON: {
            // The previous icon is read before the map changes, because it is the message's
            // result. A zero wParam removes the entry instead of storing a zero handle.
            HICON old = IconOf(hwnd);
            if (wParam)
                Current().Get<Statics>().icons[hwnd] = HICON(wParam);
            else
                Current().Get<Statics>().icons.erase(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            return old;
        }
        case STM_GETICON:
            return IconOf(hwnd);
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform
