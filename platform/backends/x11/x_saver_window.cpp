// The saver window's full-screen request and its hold on the keyboard and the pointer.
#include "platform/backends/x11/x_saver_window.h"

namespace platform::x11 {

void RequestFullScreen(Display* display, Window window) {
    if (display == nullptr || window == 0)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
    event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;  // from an ordinary application
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

void InputGrab::Start(Display* display, Window window, uint64_t nowMs) {
    Release();
    display_ = display;
    window_ = window;
    if (display_ == nullptr || window_ == 0)
        return;
    wanted_ = kKeyboard | kPointer;
    startMs_ = lastTryMs_ = nowMs;
    Grab(wanted_);
}

void InputGrab::Grab(unsigned devices) {
    // Events keep going to the window as they would without the grab (owner events), and the
    // pointer keeps the window's own cursor (or none, when the window hides it).
    if ((devices & kKeyboard) != 0 && XGrabKeyboard(display_, window_, True, GrabModeAsync,
                                                    GrabModeAsync, CurrentTime) == GrabSuccess)
        held_ |= kKeyboard;
    constexpr unsigned kPointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    if ((devices & kPointer) != 0 &&
        XGrabPointer(display_, window_, True, kPointerEvents, GrabModeAsync, GrabModeAsync, None,
                     None, CurrentTime) == GrabSuccess)
        held_ |= kPointer;
}

void InputGrab::Retry(uint64_t nowMs) {
    const unsigned missing = wanted_ & ~held_;
    if (missing == 0 || nowMs < lastTryMs_ + kGrabRetryMs)
        return;
    lastTryMs_ = nowMs;
    Grab(missing);
    const unsigned still = wanted_ & ~held_;
    if (still != 0 && nowMs >= startMs_ + kGrabGiveUpMs) {
        wanted_ &= ~still;
        givenUp_ |= still;
    }
}

uint64_t InputGrab::NextTryMs() const {
    return (wanted_ & ~held_) != 0 ? lastTryMs_ + kGrabRetryMs : UINT64_MAX;
}

void InputGrab::Renew(uint64_t nowMs) {
    if (display_ == nullptr || held_ == 0)
        return;
    const unsigned again = held_;
    held_ = 0;
    Grab(again);
    // What another client took in between is tried again on the same terms as at the start.
    if ((again & ~held_) != 0)
        startMs_ = lastTryMs_ = nowMs;
}

unsigned InputGrab::TakeGivenUp() {
    const unsigned given = givenUp_;
    givenUp_ = 0;
    return given;
}

void InputGrab::Release() {
    if (display_ != nullptr && held_ != 0) {
        if ((held_ & kKeyboard) != 0)
            XUngrabKeyboard(display_, CurrentTime);
        if ((held_ & kPointer) != 0)
            XUngrabPointer(display_, CurrentTime);
        XFlush(display_);
    }
    held_ = wanted_ = 0;
}

}  // namespace platform::x11
