// The shared-memory ring: stretches of one segment, given back by completion events.
#include "platform/backends/x11/x_shm_ring.h"

#include <X11/extensions/XShm.h>

namespace platform::x11 {

bool XShmRing::Create(Display* display, Window window, int width, int rows) {
    Destroy();
    if (!segment_.Create(display, window, width, rows))
        return false;
    display_ = display;
    completionType_ = XShmGetEventBase(display) + ShmCompletion;
    capacity_ = segment_.bytes() / 4;
    return true;
}

void XShmRing::Destroy() {
    segment_.Destroy();
    display_ = nullptr;
    areas_.clear();
    capacity_ = 0;
    takenWidth_ = takenHeight_ = 0;
}

// Where pixels fit after the newest area (or, past the end, at the start) without reaching
// the oldest one still read.
bool XShmRing::Fits(size_t pixels, size_t* at) const {
    if (areas_.empty()) {
        *at = 0;
        return pixels <= capacity_;
    }
    const size_t oldest = areas_.front().begin, next = areas_.back().end;
    if (next > oldest) {  // the areas in flight lie in one piece: room after and before them
        if (next + pixels <= capacity_) {
            *at = next;
            return true;
        }
        *at = 0;
        return pixels <= oldest;
    }
    *at = next;
    return next + pixels <= oldest;
}

uint32_t* XShmRing::Take(int width, int height) {
    if (!made() || width <= 0 || height <= 0)
        return nullptr;
    const size_t pixels = size_t(width) * size_t(height);
    if (pixels > capacity_)
        return nullptr;
    size_t at = 0;
    if (!Fits(pixels, &at)) {
        // Completions that have come in already, then, if still full, the server's answer to
        // a round trip: it has read every area sent before it.
        XEvent event;
        while (!Fits(pixels, &at) && XCheckTypedEvent(display_, completionType_, &event))
            Release(event);
        if (!Fits(pixels, &at)) {
            XSync(display_, False);
            ++waits_;
            areas_.clear();
            at = 0;
        }
    }
    takenAt_ = at;
    takenWidth_ = width;
    takenHeight_ = height;
    return reinterpret_cast<uint32_t*>(segment_.pixels()) + at;
}

void XShmRing::Put(int windowX, int windowY) {
    if (takenWidth_ <= 0)
        return;
    const unsigned long request = NextRequest(display_);
    segment_.PutPacked(takenAt_ * 4, takenWidth_, takenHeight_, windowX, windowY, true);
    areas_.push_back(
        Area{takenAt_, takenAt_ + size_t(takenWidth_) * size_t(takenHeight_), request});
    takenWidth_ = takenHeight_ = 0;
}

bool XShmRing::Release(const XEvent& event) {
    if (!made() || event.type != completionType_)
        return false;
    ReleaseUpTo(reinterpret_cast<const XShmCompletionEvent&>(event).serial);
    return true;
}

// Requests are read in order: a completion for one means every earlier area was read too.
void XShmRing::ReleaseUpTo(unsigned long request) {
    while (!areas_.empty() && long(areas_.front().request - request) <= 0)
        areas_.pop_front();
}

}  // namespace platform::x11
