// Another client's view of the keyboard and pointer grabs on $DISPLAY: what a grab asked for now
// gets, and a client that holds both, as an open menu does. Xlib stays in x_grab.cpp, because
// its macros clash with GoogleTest's names.
#pragma once

namespace xtest {

// X's answers to a grab: GrabSuccess 0, AlreadyGrabbed 1, GrabInvalidTime 2, GrabNotViewable 3,
// GrabFrozen 4; kNoDisplay when DISPLAY cannot be opened.
constexpr int kGrabSuccess = 0, kAlreadyGrabbed = 1, kNoDisplay = -1;
struct GrabAnswers {
    int keyboard = kNoDisplay, pointer = kNoDisplay;
};

// Asks for both on the root window from a connection of its own, and lets go of what it got.
GrabAnswers TryGrabs();

// A client that holds both grabs from Take until Release (or its end).
class HeldGrabs {
  public:
    HeldGrabs() = default;
    HeldGrabs(const HeldGrabs&) = delete;
    HeldGrabs& operator=(const HeldGrabs&) = delete;
    ~HeldGrabs() { Release(); }
    // True when both were had.
    bool Take();
    void Release();

  private:
    void* display_ = nullptr;
};

}  // namespace xtest
