// The root window's own background, for the tests that look for the desktop showing beside the
// saver (kept apart because Xlib's macros clash with GoogleTest's names).
#include <X11/Xlib.h>

#include <cstdint>

// Gives the root window of $DISPLAY a solid background of 0x00RRGGBB (on a 24-bit true-colour
// screen, the pixel itself), shown wherever no window covers it.
bool PaintRootBackground(uint32_t rgb) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, rgb);
    XClearWindow(display, root);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
