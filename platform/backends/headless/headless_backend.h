// The headless backend: a screen in memory and a virtual clock. It is the reference backend
// that every test runs on.
//
// Implements: a millisecond clock that only moves when the platform waits (it jumps to the
// wait's deadline), presents (counted, nothing shown), cursor visibility and warps (recorded).
// Does not implement: input of its own; input reaches a headless context through
// platform::InjectInput (tests) or the launcher's input script.
#pragma once

#include <cstdint>

#include "platform/backends/backend.h"

namespace platform {

class HeadlessBackend : public Backend {
  public:
    uint64_t NowMs() override { return now_; }
    // Nothing arrives by itself: the clock jumps to the deadline (unless none is set).
    void WaitEvents(uint64_t deadlineMs, std::vector<InputEvent>& out) override;
    bool ClockIsVirtual() const override { return true; }
    void Present(const uint32_t* pixels, int width, int height,
                 const std::vector<Rect>& dirty) override;
    void SetCursorVisible(bool visible) override { cursorVisible_ = visible; }
    void WarpCursor(int x, int y) override {
        warpX_ = x;
        warpY_ = y;
    }

    bool cursorVisible() const { return cursorVisible_; }
    int presents() const { return presents_; }

  private:
    uint64_t now_ = 0;
    bool cursorVisible_ = true;
    int warpX_ = 0, warpY_ = 0;
    int presents_ = 0;
};

}  // namespace platform
