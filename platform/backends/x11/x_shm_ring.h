// A ring of shared memory (MIT-SHM) through which areas of pixels go to a window without the
// program waiting for the X server: each area is written into the next free stretch of the
// segment, packed (rows its own width apart), and sent with one ShmPutImage that asks for a
// completion event. The event gives the stretch back. Only when every stretch is still being
// read (a large redraw) does Take wait for the server: one round trip, after which all is free.
//
// Contract: the owner passes every event it reads from the display to Release, so that the
// completions reach the ring; Take and Put alternate (one Put per Take, before the next Take).
// A put the server refuses (a window that has gone) sends no completion: its stretch comes back
// with a later completion or with the next wait, as requests are read in order.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/backends/x11/x_shm_image.h"

namespace platform::x11 {

class XShmRing {
  public:
    // Makes a ring of at least width x rows pixels for the window; false, with nothing made,
    // where XShmImage::Create is false.
    bool Create(Display* display, Window window, int width, int rows);
    void Destroy();
    bool made() const { return segment_.made(); }
    // The most pixels one area may hold.
    size_t capacity() const { return capacity_; }

    // A stretch for width x height pixels (width * height <= capacity), rows width apart, that
    // the server no longer reads.
    uint32_t* Take(int width, int height);
    // Queues the copy of the area last taken to the window at x, y.
    void Put(int windowX, int windowY);
    // Given each event read from the display: true when it was this ring's completion.
    bool Release(const XEvent& event);
    // Areas sent and not yet given back; waits for the server (round trips) so far.
    size_t inFlight() const { return areas_.size(); }
    uint64_t waits() const { return waits_; }

  private:
    struct Area {
        size_t begin, end;      // in pixels of the segment
        unsigned long request;  // the serial of its ShmPutImage
    };
    bool Fits(size_t pixels, size_t* at) const;
    void ReleaseUpTo(unsigned long request);

    Display* display_ = nullptr;
    XShmImage segment_;
    int completionType_ = -1;
    size_t capacity_ = 0;
    std::deque<Area> areas_;  // in flight, oldest first
    size_t takenAt_ = 0;
    int takenWidth_ = 0, takenHeight_ = 0;
    uint64_t waits_ = 0;
};

}  // namespace platform::x11
