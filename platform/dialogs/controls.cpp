// What the three control classes share: their texts, fonts, notifications and painting.
#include "platform/dialogs/controls.h"

#include <map>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/user/look.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

namespace {
// Looks up what a control needs by its window handle and falls back quietly: no window gives empty
// text or style 0, and no font entry gives 0. Notifications and colour questions go to the parent
// as sent messages, so they are answered before the caller goes on.
struct ControlFonts {
    std::map<HWND, HFONT> fonts;  // set by WM_SETFONT; absent means the system font
};
}  // namespace

std::string WindowTextOf(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    return window ? window->text : std::string();
}

DWORD WindowStyleOf(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    return window ? window->style : 0;
}

void NotifyParent(HWND control, WORD code) {
    Window* window = LookupWindow(control);
    if (window == nullptr || window->parent == 0)
        return;
    SendMessage(window->parent, WM_COMMAND, window->id, MAKELONG(control, code));
}

void PaintControlBackground(HWND hwnd, HDC hdc, WORD kind, int width, int height) {
    SetTextColor(hdc, look::kWindowText);
    SetBkColor(hdc, look::kWindow);
    SetBkMode(hdc, TRANSPARENT);
    Window* window = LookupWindow(hwnd);
    HBRUSH brush = 0;
    // The device context goes along as wParam, so the parent can change the colours just set; they
    // stay in force for the text the control draws next.
    if (window != nullptr && window->parent != 0)
        brush = HBRUSH(SendMessage(window->parent, WM_CTLCOLOR, hdc, MAKELONG(hwnd, kind)));
    RECT rect{0, 0, int16_t(width), int16_t(height)};
    // FillRect gives 0 when it fails, for instance on a brush the parent has since deleted.
    if (brush == 0 || FillRect(hdc, &rect, brush) == 0)
        FillSolid(hdc, 0, 0, width, height, look::kWindow);
}

HFONT ControlFont(HWND hwnd) {
    auto& fonts = Current().Get<ControlFonts>().fonts;
    auto it = fonts.find(hwnd);
    return it == fonts.end() ? 0 : it->second;
}

void SetControlFont(HWND hwnd, HFONT font) {
    auto& fonts = Current().Get<ControlFonts>().fonts;
    if (font == 0)
        fonts.erase(hwnd);
    else
        fonts[hwnd] = font;
}

}  // namespace platform
