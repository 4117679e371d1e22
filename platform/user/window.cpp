// The window manager's data: classes, windows, their z-order and geometry, the visibility map
// that clips drawing, and the window calls that only read or set window data.
#include <algorithm>
#include <cstring>

#include "display/gdi.h"
#include "platform/core/context.h"
#include "platform/user/window_internal.h"
#include "shell/user.h"

namespace platform {

WindowState& Windows() {
    return Current().Get<WindowState>();
}

Window* LookupWindow(HWND hwnd) {
    return Current().handles().Get<Window>(hwnd, HandleKind::Window);
}

HWND TopLevelOf(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    while (window != nullptr && window->parent != 0) {
        hwnd = window->parent;
        window = LookupWindow(hwnd);
    }
    return window ? hwnd : 0;
}

namespace {

// Frame widths of the non-client area: left/right, top, bottom.
struct Frame {
    int side = 0, top = 0, bottom = 0;
};
Frame FrameOf(const Window& window) {
    Frame frame;
    if ((window.style & WS_DLGFRAME) || (window.exStyle & WS_EX_DLGMODALFRAME))
        frame.side = frame.top = frame.bottom = 4;
    else if (window.style & WS_BORDER)
        frame.side = frame.top = frame.bottom = 1;
    if ((window.style & WS_CAPTION) == WS_CAPTION)
        frame.top += 19;  // an 18-pixel caption and the black line below it
    return frame;
}

// The screen position of a window's client origin's parent space.
void ParentOrigin(const Window& window, int* x, int* y) {
    *x = *y = 0;
    if (window.parent == 0)
        return;
    Rect parentWindow, parentClient;
    if (WindowRects(window.parent, &parentWindow, &parentClient)) {
        *x = parentClient.left;
        *y = parentClient.top;
    }
}

bool IsShown(const Window& window) {
    return (window.style & WS_VISIBLE) != 0;
}

void Paint(std::vector<uint16_t>& map, int width, int height, HWND hwnd, Rect clip) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr || !IsShown(*window))
        return;
    Rect rect, client;
    WindowRects(hwnd, &rect, &client);
    Rect r{std::max({rect.left, clip.left, 0}), std::max({rect.top, clip.top, 0}),
           std::min({rect.right, clip.right, width}), std::min({rect.bottom, clip.bottom, height})};
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(map.begin() + size_t(y) * width + r.left,
                  map.begin() + size_t(y) * width + r.right, hwnd);
    Rect inner{std::max(r.left, client.left), std::max(r.top, client.top),
               std::min(r.right, client.right), std::min(r.bottom, client.bottom)};
    for (auto it = window->children.rbegin(); it != window->children.rend(); ++it)
        Paint(map, width, height, *it, inner);
}

}  // namespace

bool WindowRects(HWND hwnd, Rect* windowRect, Rect* clientRect) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return false;
    int ox, oy;
    ParentOrigin(*window, &ox, &oy);
    Rect r{window->rect.left + ox, window->rect.top + oy, window->rect.right + ox,
           window->rect.bottom + oy};
    if (windowRect != nullptr)
        *windowRect = r;
    if (clientRect != nullptr) {
        Frame frame = FrameOf(*window);
        *clientRect = {r.left + frame.side, r.top + frame.top,
                       std::max(r.left + frame.side, r.right - frame.side),
                       std::max(r.top + frame.top, r.bottom - frame.bottom)};
    }
    return true;
}

void InvalidateVisibility() {
    Windows().visibilityStale = true;
}

const uint16_t* VisibilityMap() {
    WindowState& state = Windows();
    if (state.visibilityStale) {
        int width = ScreenWidth(), height = ScreenHeight();
        state.visibility.assign(size_t(width) * height, 0);
        Rect all{0, 0, width, height};
        for (auto it = state.topLevel.rbegin(); it != state.topLevel.rend(); ++it)
            Paint(state.visibility, width, height, *it, all);
        state.visibilityStale = false;
        ++state.visibilityVersion;
    }
    return state.visibility.data();
}

void MarkAsDialog(HWND hwnd) {
    if (Window* window = LookupWindow(hwnd))
        window->isDialog = true;
}

}  // namespace platform

using namespace platform;

void GetClientRect(HWND hwnd, RECT* rect) {
    Rect client;
    if (rect == nullptr)
        return;
    if (!WindowRects(hwnd, nullptr, &client)) {
        *rect = {0, 0, 0, 0};
        return;
    }
    *rect = {0, 0, int16_t(client.right - client.left), int16_t(client.bottom - client.top)};
}

void GetWindowRect(HWND hwnd, RECT* rect) {
    Rect window;
    if (rect == nullptr)
        return;
    if (!WindowRects(hwnd, &window, nullptr)) {
        *rect = {0, 0, 0, 0};
        return;
    }
    *rect = {int16_t(window.left), int16_t(window.top), int16_t(window.right),
             int16_t(window.bottom)};
}

BOOL IsWindow(HWND hwnd) {
    return LookupWindow(hwnd) != nullptr;
}
