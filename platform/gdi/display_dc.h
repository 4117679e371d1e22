// Display contexts: the device contexts that draw on the screen, placed on it by the part that
// owns them (the window manager, for the contexts of windows). GDI keeps each one's origin,
// bounds and visible region as it was last placed, and knows nothing of what they stand for.
// When the places change, the owner says so once (InvalidateDisplayDcs); a context placed
// before that asks its owner's hook to place it again before it next draws, as Windows' GDI
// calls the DC hook that USER sets. So GDI calls nothing of the part above it by name, and a
// drawing call whose context is up to date only compares two numbers.
//
// Contract: all of it works on the current context. A hook must not change what places depend
// on (windows), release its context or make another: it runs inside a drawing call.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backends/backend.h"
#include "win16/wintypes.h"

namespace platform {

// Where on the screen a display context's drawing may land, within its bounds: the pixels whose
// entry in owners is owner. The owners must stay as they are until the next
// InvalidateDisplayDcs; drawing keeps the owner's stretches of rows within span for as long as
// version is the same.
struct VisibleRegion {
    const uint16_t* owners = nullptr;  // one entry per screen pixel, row by row; nullptr: all
    uint16_t owner = 0;
    uint32_t version = 0;
    Rect span;  // screen coordinates: where the owner may own pixels
};

// Places an out-of-date display context again (SetDisplayDc) and answers true, or answers false
// when it has no place any more (its window is gone): the drawing call then fails. data is what
// the context was made with.
using DisplayDcHook = bool (*)(HDC hdc, DWORD data);

// A display context with the default attributes. Without a hook it covers the whole screen for
// good; with one it has no place until SetDisplayDc gives it one, and the hook runs before it
// draws whenever the places have changed since. 0 when no handle is left.
HDC CreateDisplayDc(DisplayDcHook hook, DWORD data);
// The data a display context was made with; false for any other handle.
bool DisplayDcData(HDC hdc, DWORD* data);
// Device (0, 0) goes to screen (originX, originY); drawing stays inside bounds (screen
// coordinates, the screen's edges clipping too) and the region. The context is then up to date.
void SetDisplayDc(HDC hdc, int originX, int originY, const Rect& bounds,
                  const VisibleRegion& region);
// Drawing stays inside clip too (device coordinates, kept across places): BeginPaint's update
// rectangle.
void ClipDisplayDc(HDC hdc, const Rect& clip);
// Frees a display context; false for any other handle (a memory context is deleted with
// DeleteDC).
bool DeleteDisplayDc(HDC hdc);
// The places have changed: every display context with a hook is out of date.
void InvalidateDisplayDcs();

// Save-bits: the owner of display contexts may have GDI keep the screen beneath one of the
// owners of its maps (a popup: a dialog, a message box, a menu) while that owner covers it, and
// kept current: a drawing call of a display context placed with a region lands in the kept
// pixels too wherever the region's owner owned them beneath the popup. When the popup hides or
// moves, the owner has the pixels it uncovers put back instead of having what lies beneath
// repaint them, so that a program that draws only on its own timer shows at once what it drew
// there, also while it was covered. (Windows 3.1 kept such bits only until something drew
// beneath; these never go stale.) A display context without a region (the whole screen's) draws
// over the popup and into no kept pixels.
//
// The maps are owners maps of the whole screen, as VisibleRegion::owners: `beneath` as it is
// without the popup, `now` as it is after the popup hid. A kept pixel is put back only where its
// owner in `now` is the one that owned it beneath when it was kept (another owner there repaints
// as usual); the pixels put back come back in a Restored, so that they are not also repainted.

// The screen pixels that putting back restored.
struct Restored {
    Rect area;                  // screen pixels
    std::vector<uint8_t> mask;  // per pixel of area, row by row: 1 where put back
    bool Has(int x, int y) const {
        return x >= area.left && x < area.right && y >= area.top && y < area.bottom &&
               mask[size_t(y - area.top) * size_t(area.right - area.left) + size_t(x - area.left)];
    }
};

// Starts keeping the screen beneath the popup at rect (screen pixels): the framebuffer's pixels
// there now, and whose they are in beneath. A rectangle over the whole screen keeps nothing, as
// nothing beneath it shows until it goes.
void SaveBitsUnder(uint16_t popup, const Rect& rect, const uint16_t* beneath);
// The popup moved to rect: what it still covers stays kept, what it covers anew is taken from
// the framebuffer, and what it uncovered is put back where beneath still has its owner.
Restored MoveSaveBits(uint16_t popup, const Rect& rect, const uint16_t* beneath);
// The popup hid: what it kept is put back, and no more is kept.
Restored RestoreSaveBits(uint16_t popup, const uint16_t* now);
// Forgets what is kept for the popup, putting nothing back.
void DropSaveBits(uint16_t popup);

}  // namespace platform
