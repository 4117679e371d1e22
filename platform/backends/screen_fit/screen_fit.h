// The program's screen on any display, and how it is shown there: one rule for every backend
// (a display's full screen or window, a host's window, the page, Windows' saver, preview and
// dialogs), so that the same area gives the same screen and the same picture everywhere.
//
// Contract:
// - FitScreen chooses the program's screen for an area it covers, in the area's device pixels
//   (a monitor, a host's window, the page, a preview pane). The screen is chosen once, when the
//   backend opens: the program lays out its race by it.
// - FitWindow chooses the screen and the client size of a window of the program's own (a
//   windowed saver, the configure dialog) on a desktop's work area.
// - PlaceScreen says where a screen is shown in an area of any size: at the largest whole scale
//   that fits, sharp, or shrunk with its shape kept when even scale 1 does not fit; centred on
//   black either way. A backend places its screen again whenever its area changes size.
// - ScaledPicture turns a placement into pixels: which device pixels a changed rectangle of
//   the screen covers, which program pixel a device pixel shows (for the mouse), and the device
//   pixels themselves (repeated at a whole scale, area-averaged when shrunk, so that thin lines
//   and digits stay legible).
// Everything here is a pure function of its arguments: no backend's state, no display, no I/O.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backends/backend.h"

namespace platform {

// What the rule is asked for: the user's --scale and --screen, and the least screen on which
// the program shows all it draws (the saver: its standings board below a centred track).
struct ScreenAsk {
    int scale = 0;                          // --scale N; 0 chooses
    int screenWidth = 0, screenHeight = 0;  // --screen WxH; 0 chooses
    int leastWidth = 640, leastHeight = 480;
};

// A request's ask; a least size of 0 is 640 x 480, the dialogs' own screen.
ScreenAsk ScreenAskFor(const DisplayRequest& request);

// A size in pixels.
struct Extent {
    int width = 1, height = 1;
};

// The program's screen for an area of areaWidth x areaHeight device pixels:
// - --screen given: that screen;
// - --scale N given: the area over N;
// - an area that holds the least screen: the area over the largest whole scale that still
//   leaves a screen of at least the least size (shown sharp at that scale);
// - a smaller area: the smallest screen of the area's shape that holds the least screen (shown
//   shrunk); in a very thin area its long side stops at four times the least size.
// Always at least 1 x 1.
Extent FitScreen(int areaWidth, int areaHeight, const ScreenAsk& ask);

// A window of the program's own on a work area of workWidth x workHeight: its screen (--screen,
// else the least screen) and its client size: the screen at --scale when given, else at
// preferredScale (a monitor's DPI) or the largest whole scale that fits the work area, whichever
// is smaller; when even scale 1 does not fit, the largest client of the screen's shape that does.
struct WindowFit {
    Extent screen;
    int clientWidth = 1, clientHeight = 1;
};
WindowFit FitWindow(int workWidth, int workHeight, const ScreenAsk& ask, int preferredScale = 0);

// Where a screen is shown in an area, in the area's pixels.
struct Placement {
    int x = 0, y = 0, width = 1, height = 1;
    int scale = 1;  // device pixels per program pixel; 0 when shrunk
};
// At the largest whole scale that fits (at most mostScale when it is not 0), centred; when even
// scale 1 does not fit, shrunk to the largest size of the screen's shape that fits, centred.
Placement PlaceScreen(int screenWidth, int screenHeight, int areaWidth, int areaHeight,
                      int mostScale = 0);

// A screen shown by a placement, in the pixels of whatever holds it (a window, a canvas, a
// band of rows): the placement may lie anywhere in it, the caller adding an area's own origin.
class ScaledPicture {
  public:
    void Set(int screenWidth, int screenHeight, const Placement& placement);
    const Placement& placement() const { return placement_; }
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    bool shrunk() const { return placement_.scale == 0; }

    // The device rectangle that shows a rectangle of the screen: every device pixel that any of
    // its program pixels counts in; empty (all zero) when none does.
    Rect Covered(const Rect& screenRect) const;
    // The program pixel shown at a device pixel; outside the picture, the nearest edge's.
    void ScreenPoint(int x, int y, int* screenX, int* screenY) const;
    // The device pixel at a program pixel's top-left corner.
    void DevicePoint(int screenX, int screenY, int* x, int* y) const;
    // Device row y, columns x0 to x1 (excluded), all inside the picture, into out (x1 - x0
    // pixels): the screen (0x00RRGGBB, stride pixels a row) repeated at a whole scale, or area
    // averages when shrunk.
    void Row(const uint32_t* screen, int stride, int y, int x0, int x1, uint32_t* out) const;

  private:
    // Area averaging along one axis: device pixel i covers source pixels [i * source / shown,
    // (i + 1) * source / shown), each counting by how much of it lies inside, in units of
    // 1 / shown, so that one device pixel's weights add up to source.
    struct Taps {
        struct Tap {
            int source;
            uint32_t weight;
        };
        std::vector<Tap> taps;
        std::vector<uint32_t> first;  // per device pixel its first tap, and one more at the end
        uint32_t total = 1;
        void Make(int source, int shown);
    };

    int screenWidth_ = 1, screenHeight_ = 1;
    Placement placement_;
    Taps tapsX_, tapsY_;  // when shrunk
};

// The pointer over a picture that may be placed again. A display change moves the picture, not
// the pointer, and the display then reports the pointer where it already was (crossing into the
// resized window); read through the new placement it would be a movement of many program
// pixels, which wakes a saver. Moved tells a report of another device pixel from such a one.
class PointerTrack {
  public:
    // True for the first report and for one at another device pixel than the last.
    bool Moved(int x, int y);

  private:
    bool known_ = false;
    int x_ = 0, y_ = 0;
};

}  // namespace platform
