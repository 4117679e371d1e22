// Update regions and WM_PAINT: what needs painting, which window paints next, and the paint
// device context that clips to the update rectangle.
#include <algorithm>
#include <map>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/display_dc.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

namespace {

// Keeps one bounding update rectangle per window, in client coordinates, with flags for erasing
// and for the frame. The invalidating calls widen it through MarkUpdate, NextWindowToPaint walks
// the window tree for a marked window, and BeginPaint takes the rectangle and clips the device
// context to it. InvalidateScreenArea starts from the visibility map instead and turns screen
// pixels into a box for the window that owns them. BeginPaint clears the marks before the caller
// draws, so an invalidation made while painting stays for the next WM_PAINT.
void MarkUpdate(Window& window, const Rect& clientArea, bool erase, bool frame) {
    Rect client;
    WindowRects(window.hwnd, nullptr, &client);
    int width = client.right - client.left, height = client.bottom - client.top;
    Rect r{std::max(clientArea.left, 0), std::max(clientArea.top, 0),
           std::min(clientArea.right, width), std::min(clientArea.bottom, height)};
    bool any = r.left < r.right && r.top < r.bottom;
    // A frame-only change goes on with an empty client part: hasUpdate is still set, so the window
    // is found for WM_PAINT and BeginPaint then sends WM_NCPAINT.
    if (!any && !frame)
        return;
    if (any) {
        if (window.hasUpdate && window.update.left < window.update.right &&
            window.update.top < window.update.bottom) {
            // The union is a bounding box: {0, 0, 10, 10} and {50, 50, 60, 60} give {0, 0, 60,
            // 60}, so the space between is painted too.
            window.update = {
                std::min(window.update.left, r.left), std::min(window.update.top, r.top),
                std::max(window.update.right, r.right), std::max(window.update.bottom, r.bottom)};
        } else {
            window.update = r;
        }
    }
    window.hasUpdate = true;
    // Requests add up: a later call without erase does not cancel an earlier one that asked for
    // it.
    window.updateErase = window.updateErase || erase;
    window.ncDirty = window.ncDirty || frame;
}

}  // namespace

// A whole window and its descendants need painting.
void InvalidateTree(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    // 1 << 15 is past any 16-bit client extent; MarkUpdate cuts it down to the real size.
    MarkUpdate(*window, {0, 0, 1 << 15, 1 << 15}, true, true);
    for (HWND child : std::vector<HWND>(window->children))
        InvalidateTree(child);
}

bool AnyWindowShown() {
    for (HWND top : Windows().topLevel)
        if (Window* w = LookupWindow(top); w != nullptr && (w->style & WS_VISIBLE))
            return true;
    return false;
}

// The map must already show the new arrangement, so InvalidateVisibility has to come before this
// call when windows have changed; otherwise the pixels are charged to their former owners.
void InvalidateScreenArea(const Rect& area, const Restored* restored) {
    const uint16_t* map = VisibilityMap();
    int width = ScreenWidth(), height = ScreenHeight();
    std::map<HWND, Rect> boxes;
    Screen& screen = GetScreen();
    // The desktop shows again where a window uncovers it, while the program shows any window:
    // once the last one has gone the screen keeps the program's last picture (a screenshot at
    // the end shows it).
    const bool anyShown = AnyWindowShown();
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, height); ++y) {
        const uint16_t* row = map + size_t(y) * width;
        uint32_t* pixels = screen.pixels.data() + size_t(y) * size_t(screen.width);
        for (int x = std::max(area.left, 0); x < std::min(area.right, width); ++x) {
            if (restored != nullptr && restored->Has(x, y))
                continue;  // shows what its window drew there already
            if (row[x] == 0) {
                // No window here: nothing else would paint it.
                if (anyShown && pixels[x] != screen.desktop) {
                    pixels[x] = screen.desktop;
                    screen.MarkDirty({x, y, x + 1, y + 1});
                }
                continue;
            }
            // The first pixel of an owner opens a box of one pixel. Rows come from top to bottom,
            // so the top edge is final at once and the other three can still grow: pixels (5, 2)
            // and (3, 4) give {3, 2, 6, 5}.
            auto [it, fresh] = boxes.try_emplace(row[x], Rect{x, y, x + 1, y + 1});
            if (!fresh) {
                Rect& box = it->second;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.bottom = y + 1;
            }
        }
    }
    for (const auto& [hwnd, box] : boxes) {
        Window* window = LookupWindow(hwnd);
        Rect outer, client;
        if (window == nullptr || !WindowRects(hwnd, &outer, &client))
            continue;
        // The boxes are in screen coordinates. One that reaches past the client area touches the
        // frame, and MarkUpdate clips that part away after the shift to client coordinates.
        bool frame = box.left < client.left || box.top < client.top || box.right > client.right ||
                     box.bottom > client.bottom;
        MarkUpdate(*window,
                   {box.left - client.left, box.top - client.top, box.right - client.left,
                    box.bottom - client.top},
                   true, frame);
    }
}

// Which window WM_PAINT goes to next (topmost first, a parent before its children), or 0.
HWND NextWindowToPaint(HWND filter) {
    // The vector serves as a stack with the next window at its back, hence the reversal here and
    // the reverse walk over the children below. A hidden window is dropped before its children are
    // pushed, which leaves out its whole subtree.
    std::vector<HWND> pending(Windows().topLevel);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        HWND hwnd = pending.back();
        pending.pop_back();
        Window* window = LookupWindow(hwnd);
        if (window == nullptr || !(window->style & WS_VISIBLE))
            continue;
        // A window that fails the filter is still descended into, since the filter window may lie
        // below it.
        if (window->hasUpdate && (filter == 0 || filter == hwnd || IsChild(filter, hwnd)))
            return hwnd;
        for (auto it = window->children.rbegin(); it != window->children.rend(); ++it)
            pending.push_back(*it);
    }
    return 0;
}

}  // namespace platform

using namespace platform;

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (hwnd == 0) {
        for (HWND top : std::vector<HWND>(Windows().topLevel))
            InvalidateTree(top);
        return;
    }
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    Rect area = rect ? Rect{rect->left, rect->top, rect->right, rect->bottom}
                     : Rect{0, 0, 1 << 15, 1 << 15};
    MarkUpdate(*window, area, erase != 0, false);
}

void ValidateRect(HWND hwnd, const RECT* rect) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    // The update region is kept as one rectangle: it goes when the rectangle covers it.
    if (rect == nullptr ||
        (rect->left <= window->update.left && rect->top <= window->update.top &&
         rect->right >= window->update.right && rect->bottom >= window->update.bottom)) {
        window->hasUpdate = false;
        window->updateErase = false;
        window->ncDirty = false;
        window->update = {};
    }
}

// Sends WM_PAINT straight to the procedure, so the painting is done when this returns. Nothing is
// sent without a pending update or under a hidden ancestor.
void UpdateWindow(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window != nullptr && window->hasUpdate && ShownWithAncestors(hwnd))
        SendMessage(hwnd, WM_PAINT, 0, 0);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr || paint == nullptr)
        return 0;
    if (window->ncDirty) {
        // Cleared before the call so that a frame invalidated during WM_NCPAINT is marked anew.
        // The procedure may destroy the window, so the pointer is looked up again afterwards.
        window->ncDirty = false;
        CallProc(hwnd, WM_NCPAINT, 1, 0);
        window = LookupWindow(hwnd);
        if (window == nullptr)
            return 0;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    // Rectangle and flags are taken and reset before WM_ERASEBKGND goes out, so what that handler
    // invalidates is kept. With nothing pending the area is empty.
    Rect area = window->hasUpdate ? window->update : Rect{};
    bool erase = window->updateErase;
    window->hasUpdate = false;
    window->updateErase = false;
    window->update = {};
    HDC hdc = GetDC(hwnd);
    ClipDisplayDc(hdc, area);
    paint->hdc = hdc;
    paint->fErase = FALSE;
    paint->rcPaint = {int16_t(area.left), int16_t(area.top), int16_t(area.right),
                      int16_t(area.bottom)};
    // A zero result means the procedure did not erase, and fErase then tells the caller to do it.
    if (erase)
        paint->fErase = SendMessage(hwnd, WM_ERASEBKGND, hdc, 0) == 0 ? TRUE : FALSE;
    return hdc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (paint != nullptr)
        ReleaseDC(hwnd, paint->hdc);
}
