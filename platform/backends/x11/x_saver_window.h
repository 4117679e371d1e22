// What a full-screen saver asks of the X server and the window manager for its own window:
// the window manager's full-screen state, asked for without waiting for an answer, and the
// keyboard and the pointer held for the window while it runs, so that no other client gets
// input past it (the window manager's key bindings, a panel, a menu that another program opens).
//
// Contract:
// - The window is mapped before either is asked for; the caller's display connection is used,
//   and nothing here reads its events.
// - A grab that another client holds (an open menu) fails; InputGrab tries it again every
//   kGrabRetryMs until kGrabGiveUpMs have passed since Start, then gives it up, and says which
//   once through TakeGivenUp. A screen locker does the same.
// - Release lets go of both; the X server also lets go when the window is unmapped or destroyed,
//   or the connection closes (the process ended in any way).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

namespace platform::x11 {

// Asks the window manager (EWMH's _NET_WM_STATE) to show the window full screen, above panels
// and docks. Nothing waits for the answer: without a window manager nothing happens, and the
// window already covers the screen.
void RequestFullScreen(Display* display, Window window);

constexpr uint64_t kGrabRetryMs = 100;
constexpr uint64_t kGrabGiveUpMs = 5000;

class InputGrab {
  public:
    enum Device : unsigned { kKeyboard = 1, kPointer = 2 };

    InputGrab() = default;
    InputGrab(const InputGrab&) = delete;
    InputGrab& operator=(const InputGrab&) = delete;
    ~InputGrab() { Release(); }

    // Takes both for the window; what fails is tried again by Retry.
    void Start(Display* display, Window window, uint64_t nowMs);
    // Tries again, when a try is due, what is wanted and not held; gives up after the time.
    void Retry(uint64_t nowMs);
    // When Retry has work next; UINT64_MAX when it has none.
    uint64_t NextTryMs() const;
    // Asks again for what is held, for when something else on the connection (the toolkit
    // following the focus) may have let it go; what then fails is tried again as after Start.
    // Costs a round trip per device held.
    void Renew(uint64_t nowMs);
    // The devices given up since the last call: each is reported once.
    unsigned TakeGivenUp();
    // Lets go of both and wants neither any more.
    void Release();
    unsigned held() const { return held_; }

  private:
    // Grabs what is in `devices`; the ones that succeed join held_.
    void Grab(unsigned devices);

    Display* display_ = nullptr;
    Window window_ = 0;
    unsigned held_ = 0, wanted_ = 0, givenUp_ = 0;
    uint64_t startMs_ = 0, lastTryMs_ = 0;
};

}  // namespace platform::x11
