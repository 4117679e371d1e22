// The headless backend's virtual clock and presents.
#include "platform/backends/headless/headless_backend.h"

namespace platform {

void HeadlessBackend::WaitEvents(uint64_t deadlineMs, std::vector<InputEvent>& out) {
    (void)out;
    // UINT64_MAX means no deadline and must not become the time; a past deadline, say 50 at time
    // 100, leaves 100, so time never runs back.
    if (deadlineMs != UINT64_MAX && deadlineMs > now_)
        now_ = deadlineMs;
}

void HeadlessBackend::Present(const uint32_t* pixels, int width, int height,
                              const std::vector<Rect>& dirty) {
    (void)pixels;
    (void)width;
    (void)height;
    (void)dirty;
    // Counts every call, even one with an empty dirty list.
    ++presents_;
}

}  // namespace platform
