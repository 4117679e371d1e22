// The device contexts of windows: GetDC, GetWindowDC and ReleaseDC. Each is one of GDI's display
// contexts, placed where its window shows: the origin and bounds of its client area or its whole
// rectangle, and the window's pixels in the visibility map. When windows change, the visibility
// map's invalidation puts every such context out of date, and GDI asks PlaceWindowDc to place it
// again before it next draws.
#include "platform/core/context.h"
#include "platform/gdi/display_dc.h"
#include "platform/user/window_internal.h"
#include "win16/gdi.h"
#include "win16/user.h"

namespace platform {

namespace {

// Which rectangle of its window a context covers: the high word of its data, the window's
// handle being the low one.
enum class DcArea : WORD { Client = 0, Window = 1 };

bool PlaceWindowDc(HDC hdc, DWORD data) {
    const HWND hwnd = LOWORD(data);
    Rect window, client;
    if (!WindowRects(hwnd, &window, &client))
        return false;
    const Rect& bounds = DcArea(HIWORD(data)) == DcArea::Window ? window : client;
    VisibleRegion region;
    region.owners = VisibilityMap();
    region.owner = hwnd;
    region.version = Visibility().version;
    region.span = window;  // the client's and the whole window's contexts share its rows
    SetDisplayDc(hdc, bounds.left, bounds.top, bounds, region);
    return true;
}

HDC WindowDc(HWND hwnd, DcArea area) {
    if (hwnd == 0)
        return CreateDisplayDc(nullptr, 0);  // the whole screen, over every window
    if (LookupWindow(hwnd) == nullptr)
        return 0;
    const DWORD data = MAKELONG(hwnd, WORD(area));
    const HDC hdc = CreateDisplayDc(PlaceWindowDc, data);
    if (hdc != 0)
        PlaceWindowDc(hdc, data);
    return hdc;
}

}  // namespace

}  // namespace platform

using namespace platform;

HDC GetDC(HWND hwnd) {
    return WindowDc(hwnd, DcArea::Client);
}

HDC GetWindowDC(HWND hwnd) {
    return WindowDc(hwnd, DcArea::Window);
}

int16_t ReleaseDC(HWND hwnd, HDC hdc) {
    DWORD data;
    if (!DisplayDcData(hdc, &data) || LOWORD(data) != hwnd)
        return 0;
    DeleteDisplayDc(hdc);
    return 1;
}
