// A window-sized image in System V shared memory that the X server copies into the window by
// itself (the MIT-SHM extension). Sending a rectangle is one small request and no round trip:
// the X server reads the pixels when it gets to the request, so nothing waits for its answer.
// SDL's own window surface on X11 waits for the server (XSync) after every update, which puts
// the program to sleep and wakes it again on each frame.
//
// Writing into the image while the server still reads an earlier rectangle can show newer
// pixels a moment early, never stale ones once the request for the newer pixels is read.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <cstdint>

namespace platform::x11 {

class XShmImage {
  public:
    XShmImage() = default;
    XShmImage(const XShmImage&) = delete;
    XShmImage& operator=(const XShmImage&) = delete;
    ~XShmImage() { Destroy(); }

    // Makes an image of width x height for the window, black (a new segment is zeros). False,
    // with nothing made, when the server cannot share memory with this process (a display on
    // another machine), the segment cannot be had, or the window's pixels are not 32-bit
    // 0x00RRGGBB in this machine's byte order.
    bool Create(Display* display, Window window, int width, int height);
    // The same for a framebuffer that the program draws into (Backend::ScreenStorage): its
    // pixels, rows width apart, or nullptr with nothing made.
    uint32_t* CreateFramebuffer(Display* display, Window window, int width, int height);
    void Destroy();
    bool made() const { return image_ != nullptr; }
    // True when pixels are this image's own (a framebuffer made here).
    bool Holds(const uint32_t* pixels) const {
        return made() && pixels == reinterpret_cast<const uint32_t*>(info_.shmaddr);
    }

    uint8_t* pixels() const { return reinterpret_cast<uint8_t*>(info_.shmaddr); }
    size_t pitch() const { return pitch_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Queues the copy of one rectangle into the window (the same place in both).
    void Put(int x, int y, int width, int height) { PutAt(x, y, x, y, width, height); }
    // Queues the copy of the image's rectangle at x, y to the window's at windowX, windowY.
    void PutAt(int x, int y, int windowX, int windowY, int width, int height);
    // Queues the copy of width x height pixels that lie packed at byte offset in the segment
    // (rows width pixels apart, whatever the image's own width) to the window at windowX,
    // windowY. With notify, the server sends a ShmCompletion event once it has read them.
    void PutPacked(size_t offset, int width, int height, int windowX, int windowY, bool notify);
    size_t bytes() const { return pitch_ * size_t(height_); }
    // Sends what is queued.
    void Flush();

  private:
    Display* display_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    XShmSegmentInfo info_{};
    bool attached_ = false;
    size_t pitch_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace platform::x11
