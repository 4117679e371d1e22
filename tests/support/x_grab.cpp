// Grabs asked for by a client of the test's own.
#include "tests/support/x_grab.h"

#include <X11/Xlib.h>

namespace xtest {

namespace {

// Asks the server for the keyboard and then the pointer, both on the root window, and hands back
// the two raw answers. The one-off probe closes its connection straight away, which gives up the
// grabs, while the holder keeps its connection open, because the grabs last only as long as that
// does.
GrabAnswers Grab(Display* display) {
    const Window root = DefaultRootWindow(display);
    GrabAnswers answers;
    answers.keyboard =
        XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    answers.pointer = XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync,
                                   GrabModeAsync, None, None, CurrentTime);
    return answers;
}

}  // namespace

GrabAnswers TryGrabs() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return GrabAnswers{};
    const GrabAnswers answers = Grab(display);
    XCloseDisplay(display);  // lets go of whatever it got
    return answers;
}

bool HeldGrabs::Take() {
    // A repeated Take first drops the old connection, so grabs it still held cannot refuse the new
    // ones.
    Release();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    display_ = display;
    const GrabAnswers answers = Grab(display);
    XSync(display, False);
    return answers.keyboard == GrabSuccess && answers.pointer == GrabSuccess;
}

void HeldGrabs::Release() {
    if (display_ != nullptr)
        XCloseDisplay(static_cast<Display*>(display_));
    display_ = nullptr;
}

}  // namespace xtest
