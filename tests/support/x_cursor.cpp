// The pointer's shape as the X server shows it (XFixes), for the display tests; kept apart
// because Xlib's macros clash with GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

// The number of pixels of the current cursor image on $DISPLAY that are not transparent;
// -1 when it cannot be read.
int VisibleCursorPixels() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return -1;
    int event = 0, error = 0;
    int visible = -1;
    if (XFixesQueryExtension(display, &event, &error)) {
        if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
            visible = 0;
            for (int i = 0; i < int(image->width) * int(image->height); ++i)
                visible += (image->pixels[i] >> 24) != 0;
            XFree(image);
        }
    }
    XCloseDisplay(display);
    return visible;
}
