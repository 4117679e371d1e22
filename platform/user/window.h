// What the window manager shows the parts above it (the dialog manager, help): the frame's
// widths, window geometry, and the visibility map that the contexts of windows clip to
// (user/dce.cpp places them in GDI, which sees nothing of user/).
//
// Contract: all of it works on the current context; a bad handle gives false or 0.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backends/backend.h"
#include "win16/wintypes.h"

namespace platform {

// The non-client geometry of Windows 3.1 on a VGA screen, in pixels. Every measure of a frame
// (the client rectangle, the hit test, the dialog's window rectangle, GetSystemMetrics, the
// drawing of the frame) comes from here.
namespace frame {
constexpr int kBorder = 1;                  // WS_BORDER: one black line
constexpr int kDialogFrame = 4;             // a modal frame: 1 black line and a 3-pixel band
constexpr int kCaption = 18;                // the caption bar, without the line below it
constexpr int kCaptionArea = kCaption + 1;  // the caption bar and the black line below it
}  // namespace frame

// How far the client area lies inside the window on each side.
struct FrameWidths {
    int side = 0, top = 0, bottom = 0;
};
FrameWidths FrameOf(DWORD style, DWORD exStyle);

// The window's rectangle and its client rectangle in screen pixels; false for a bad handle.
bool WindowRects(HWND hwnd, Rect* window, Rect* client);

// Where the parts of a frame lie, in window coordinates, for a window of width x height with
// these styles; an empty rectangle for a part the window lacks. The caption's buttons are the
// window-menu box at the left and, on a top-level window that asks for them, the minimise and
// maximise boxes at the right, each kCaption wide with a black line on the caption's side.
struct FrameParts {
    Rect caption, systemBox, minimizeBox, maximizeBox;
    bool sizing = false;  // WS_THICKFRAME: the frame's band resizes the window
};
FrameParts PartsOf(DWORD style, DWORD exStyle, int width, int height);
// The hit-test code (HTCLIENT, HTCAPTION, HTSYSMENU, HTLEFT...) of a screen point on a window;
// HTNOWHERE outside it or for a bad handle.
WORD FrameHitTest(HWND hwnd, int x, int y);

// For every screen pixel, the visible window there (0: none), topmost first, children over
// parents. Rebuilt on demand when windows change; version counts the rebuilds, so that what
// drawing keeps of the map knows when it is out of date.
struct VisibilityState {
    std::vector<uint16_t> owners;
    bool stale = true;
    uint32_t version = 0;
};
VisibilityState& Visibility();
// The map, rebuilt first when stale; the pointer is valid until windows change.
const uint16_t* VisibilityMap();
// Called when a window is shown, hidden, moved, raised or destroyed or its frame changes; the
// contexts of windows are placed again before they next draw.
void InvalidateVisibility();

}  // namespace platform
