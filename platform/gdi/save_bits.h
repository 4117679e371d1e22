// Save-bits: the screen beneath a shown window of a CS_SAVEBITS class (a dialog, a message box,
// a menu), kept while that window covers it and kept current: a drawing call of a window beneath
// that falls under it lands in the kept pixels too. When the window hides or moves, the window
// manager puts back the pixels it uncovers instead of having the windows beneath repaint them,
// so that a program that draws only on its own timer (the saver never repaints) shows at once
// what it drew there, also while it was covered. Windows 3.1 kept such bits only until something
// drew beneath; these never go stale.
//
// Contract: called by the window manager (user/) with visibility maps of the whole screen:
// `beneath` as the map is without the popup, `now` as it is after the popup hid. A kept pixel is
// put back only where the window that owns it now is the one that owned it beneath when it was
// kept (another window there repaints as usual); the pixels put back come back in a Restored, so
// that they are not also invalidated. GDI's drawing asks SavedBitsSurfaces for the extra
// surfaces of a call. Everything works on the current context.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_internal.h"

namespace platform {

// The screen pixels that a restore put back.
struct Restored {
    Rect area;                  // screen pixels
    std::vector<uint8_t> mask;  // per pixel of area, row by row: 1 where put back
    bool Has(int x, int y) const {
        return x >= area.left && x < area.right && y >= area.top && y < area.bottom &&
               mask[size_t(y - area.top) * size_t(area.right - area.left) + size_t(x - area.left)];
    }
};

// Starts keeping the screen beneath the popup at rect (screen pixels): the framebuffer's pixels
// there now, and whose they are. A window over the whole screen keeps nothing.
void SaveBitsUnder(HWND popup, const Rect& rect, const uint16_t* beneath);
// The popup moved to rect: what it still covers stays kept, what it covers anew is taken from
// the framebuffer, and what it uncovered is put back.
Restored MoveSaveBits(HWND popup, const Rect& rect, const uint16_t* beneath);
// The popup hid: what it kept is put back, and no more is kept.
Restored RestoreSaveBits(HWND popup, const uint16_t* now);
// Forgets what is kept for the popup, putting nothing back.
void DropSaveBits(HWND popup);

// For a drawing call into a window's pixels on the screen (surface): one surface for each
// popup's kept pixels that the window owns beneath it, to draw the same into. Empty for other
// surfaces, and while nothing is kept.
void SavedBitsSurfaces(const Surface& surface, std::vector<Surface>* out);

}  // namespace platform
