// The embedding backend: host window, its structure and exposure events, scaled presents.
#include "platform/backends/x11embed/x11embed_backend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backends/screen_fit/screen_fit.h"
#include "platform/backends/x11/poll_clock.h"
#include "platform/backends/x11/x_shm_image.h"
#include "platform/backends/x11/x_shm_ring.h"

namespace platform::x11embed {

namespace {

// Errors come from a window the host may destroy at any time; Xlib's default handler would
// end the process, so they are ignored and the window's state is read back instead.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

// How one colour channel of 8 bits goes into a visual's pixel.
struct Channel {
    int shift = 0;  // of the channel's highest bit above bit 7 (negative: below)
    unsigned long mask = 0;
    static Channel From(unsigned long mask) {
        Channel c;
        c.mask = mask;
        int high = 63;
        while (high >= 0 && !(mask & (1UL << high)))
            --high;
        c.shift = high - 7;
        return c;
    }
    unsigned long Put(uint32_t value) const {
        unsigned long v = value & 0xFF;
        return (shift >= 0 ? v << shift : v >> -shift) & mask;
    }
};

class EmbedBackend : public Backend {
  public:
    ~EmbedBackend() override {
        ring_.Destroy();  // while the display is still open
        screenShm_.Destroy();
        if (bandImage_ != nullptr)
            XDestroyImage(bandImage_);  // frees its data too
        if (gc_ != nullptr)
            XFreeGC(display_, gc_);
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }

    bool Open(const DisplayRequest& request, std::string* error) {
        const unsigned long windowId = request.hostWindow;
        XSetErrorHandler(IgnoreError);
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            *error = "cannot open the X display";
            return false;
        }
        window_ = windowId != 0 ? Window(windowId) : DefaultRootWindow(display_);
        // Asked before the size is read, so that no change after it goes unseen. Any number
        // of clients may ask these of a window; none of them is input.
        XSelectInput(display_, window_, ExposureMask | StructureNotifyMask | VisibilityChangeMask);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window_, &attributes)) {
            *error = "there is no such window";  // the caller names it as it was given
            return false;
        }
        Visual* visual = attributes.visual;
        if (visual == nullptr || (visual->c_class != TrueColor && visual->c_class != DirectColor)) {
            *error = "the window's visual is not true colour";
            return false;
        }
        visual_ = visual;
        depth_ = attributes.depth;
        red_ = Channel::From(visual->red_mask);
        green_ = Channel::From(visual->green_mask);
        blue_ = Channel::From(visual->blue_mask);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        XSetForeground(display_, gc_, PixelFor(0));
        const ScreenAsk ask = ScreenAskFor(request);
        const Extent screen = FitScreen(attributes.width, attributes.height, ask);
        screenWidth_ = screen.width;
        screenHeight_ = screen.height;
        scale_ = ask.scale;
        clock_ = x11::PollClock{};
        if (!Resize(attributes.width, attributes.height)) {
            *error = "cannot make an image of the window's width";
            return false;
        }
        DrawAll();  // the window is black until the program draws
        return true;
    }

    uint64_t NowMs() override { return clock_.NowMs(); }

    void WaitEvents(uint64_t deadlineMs, std::vector<InputEvent>& out) override {
        // The host handles all input; the one event of ours is the end of its window.
        Drain();
        const uint64_t now = NowMs();
        if (!quitPending_ && now < deadlineMs) {
            // The server wakes the poll for what concerns the window (its events), so the
            // sleep lasts to the deadline.
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            const int timeout =
                deadlineMs == UINT64_MAX ? -1 : int(std::min<uint64_t>(deadlineMs - now, INT_MAX));
            // A signal interrupts the poll; the caller then sees what its handler asked for.
            if (poll(&fd, 1, timeout) < 0 && errno == EINTR)
                return;
            Drain();
        }
        if (quitPending_) {
            quitPending_ = false;
            InputEvent quit;
            quit.kind = InputEvent::Kind::Quit;
            out.push_back(quit);
        }
    }

    void Present(const uint32_t* pixels, int width, int height,
                 const std::vector<Rect>& dirty) override {
        if (width != screenWidth_ || height != screenHeight_)
            return;       // the platform's screen is made with the size this backend gave
        frame_ = pixels;  // it stays in place: redrawn from there after a resize
        if (hidden_) {
            missed_ = true;  // drawn whole when the window shows again
            return;
        }
        for (const Rect& d : dirty) {
            Rect r{std::max(d.left, 0), std::max(d.top, 0), std::min(d.right, width),
                   std::min(d.bottom, height)};
            if (r.left < r.right && r.top < r.bottom)
                DrawRect(r);
        }
        XFlush(display_);
    }

    uint32_t* ScreenStorage(int width, int height) override {
        // Where the ring works (shared memory, 0x00RRGGBB words), the framebuffer itself can be
        // shared: at scale 1 its rectangles then go from where they are drawn, copied nowhere.
        if (!ring_.made() || !SamePixels() || screenShm_.made() || width != screenWidth_ ||
            height != screenHeight_)
            return nullptr;
        return screenShm_.CreateFramebuffer(display_, window_, width, height);
    }

    void SetCursorVisible(bool) override {}  // the host's pointer is the host's
    bool ShownBesideOtherCopies() const override { return true; }  // one copy per monitor
    void WarpCursor(int, int) override {}

    bool ScreenSize(int* width, int* height) const override {
        *width = screenWidth_;
        *height = screenHeight_;
        return true;
    }

  private:
    // Window rows in the band of a client-side image, and of the ring in shared memory: the
    // window's picture goes to the server a piece at a time, so that nothing of the window's
    // size (8 MB at 1920 x 1080) is kept in this process. The ring holds a few ticks of the
    // race, so that its pieces come back before they are needed again.
    static constexpr int kBandRows = 32;
    static constexpr int kRingRows = 64;

    // Takes what the server sent: the ring's completions, and what the window's owner or the
    // server did to the window. Redraws once at the end for all of it.
    void Drain() {
        bool all = false;
        Rect exposed{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (ring_.Release(event))
                continue;
            switch (event.type) {
                case Expose: {
                    // Parts of the window the server lost (it keeps no copy): those are drawn
                    // again, from the screen that stays in place.
                    const XExposeEvent& e = event.xexpose;
                    exposed.left = std::min(exposed.left, e.x);
                    exposed.top = std::min(exposed.top, e.y);
                    exposed.right = std::max(exposed.right, e.x + e.width);
                    exposed.bottom = std::max(exposed.bottom, e.y + e.height);
                    break;
                }
                case ConfigureNotify:
                    // A host resizing its window, a new mode of the display under the root window.
                    if (event.xconfigure.window == window_ &&
                        (event.xconfigure.width != windowWidth_ ||
                         event.xconfigure.height != windowHeight_) &&
                        Resize(event.xconfigure.width, event.xconfigure.height))
                        all = true;
                    break;
                case UnmapNotify:
                    Hide(event.xunmap.window == window_, &all);
                    break;
                case MapNotify:
                    Hide(event.xmap.window == window_ ? false : hidden_, &all);
                    break;
                case VisibilityNotify:
                    Hide(event.xvisibility.state == VisibilityFullyObscured, &all);
                    break;
                case DestroyNotify:
                    if (event.xdestroywindow.window == window_) {
                        gone_ = true;
                        quitPending_ = true;  // nothing to draw on: close in order, saving the race
                    }
                    break;
                default:
                    break;  // nothing else is asked for
            }
        }
        if (all)
            DrawAll();
        else if (exposed.left < exposed.right && !hidden_)
            DrawWindowArea(exposed);
        else
            return;
        XFlush(display_);
    }

    // While the window cannot be seen, presents are skipped; it is drawn whole when it can.
    void Hide(bool hidden, bool* all) {
        if (hidden_ && !hidden && missed_)
            *all = true;
        if (!hidden)
            missed_ = false;
        hidden_ = hidden;
    }

    bool Resize(int width, int height) {
        width = std::max(width, 1);
        height = std::max(height, 1);
        if (width != bandWidth_ || !HasBand()) {
            // Shared memory when the server has it (and the window's pixels are 0x00RRGGBB
            // words): the server copies the pixels itself. Else an image of our own that
            // XPutImage sends.
            ring_.Destroy();
            if (bandImage_ != nullptr)
                XDestroyImage(bandImage_);
            bandImage_ = nullptr;
            bandWidth_ = 0;
            if (!ring_.Create(display_, window_, width, kRingRows)) {
                bandImage_ = MakeClientImage(width, kBandRows);
                if (bandImage_ == nullptr)
                    return false;
            }
            bandWidth_ = width;
            const uint16_t probe = 1;
            fast_ = ring_.made() ||
                    (bandImage_->bits_per_pixel == 32 &&
                     bandImage_->byte_order ==
                         (*reinterpret_cast<const uint8_t*>(&probe) ? LSBFirst : MSBFirst));
        }
        windowWidth_ = width;
        windowHeight_ = height;
        picture_.Set(screenWidth_, screenHeight_,
                     PlaceScreen(screenWidth_, screenHeight_, width, height, scale_));
        return true;
    }

    // False after a resize that could make no band at all.
    bool HasBand() const { return ring_.made() || bandImage_ != nullptr; }

    // The screen's 0x00RRGGBB is the window's own pixel on the usual 24-bit visuals.
    bool SamePixels() const {
        return red_.mask == 0xFF0000 && green_.mask == 0xFF00 && blue_.mask == 0xFF;
    }

    XImage* MakeClientImage(int width, int height) {
        int bytesPerPixel = 4;  // what Xlib pads 24- and 32-bit pixels to, and room for less
        char* data = static_cast<char*>(std::calloc(size_t(width) * size_t(height), bytesPerPixel));
        if (data == nullptr)
            return nullptr;
        XImage* image = XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0, data,
                                     unsigned(width), unsigned(height), 32, 0);
        if (image == nullptr) {
            std::free(data);
            return nullptr;
        }
        if (size_t(image->bytes_per_line) * size_t(height) > size_t(width) * size_t(height) * 4) {
            XDestroyImage(image);
            return nullptr;
        }
        return image;
    }

    unsigned long PixelFor(uint32_t rgb) const {
        return red_.Put(rgb >> 16) | green_.Put(rgb >> 8) | blue_.Put(rgb);
    }

    // Sends the whole window: black margins and the scaled screen.
    void DrawAll() {
        if (gone_ || !HasBand())
            return;
        if (frame_ == nullptr) {
            XFillRectangle(display_, window_, gc_, 0, 0, unsigned(windowWidth_),
                           unsigned(windowHeight_));
            return;
        }
        FillMargins();
        DrawRect(Rect{0, 0, screenWidth_, screenHeight_});
    }

    void FillMargins() {
        const Placement& p = picture_.placement();
        const XRectangle margins[] = {
            {0, 0, uint16_t(windowWidth_), uint16_t(p.y)},
            {0, int16_t(p.y + p.height), uint16_t(windowWidth_),
             uint16_t(windowHeight_ - p.y - p.height)},
            {0, int16_t(p.y), uint16_t(p.x), uint16_t(p.height)},
            {int16_t(p.x + p.width), int16_t(p.y), uint16_t(windowWidth_ - p.x - p.width),
             uint16_t(p.height)},
        };
        XFillRectangles(display_, window_, gc_, const_cast<XRectangle*>(margins), 4);
    }

    // Sends what the window shows in an area of its own (an exposure): the margins, which the
    // server fills, and the screen's pixels that reach into the area.
    void DrawWindowArea(const Rect& area) {
        const Placement& p = picture_.placement();
        if (gone_ || !HasBand() || frame_ == nullptr) {
            DrawAll();
            return;
        }
        if (area.left < p.x || area.top < p.y || area.right > p.x + p.width ||
            area.bottom > p.y + p.height)
            FillMargins();
        const int left = std::max(area.left, p.x), top = std::max(area.top, p.y);
        const int right = std::min(area.right, p.x + p.width);
        const int bottom = std::min(area.bottom, p.y + p.height);
        if (left >= right || top >= bottom)
            return;
        // The screen pixels shown at the area's corners, and all between.
        Rect r;
        picture_.ScreenPoint(left, top, &r.left, &r.top);
        picture_.ScreenPoint(right - 1, bottom - 1, &r.right, &r.bottom);
        ++r.right;
        ++r.bottom;
        DrawRect(r);
    }

    // Scales one rectangle of the screen into the ring (or the band) and sends it, as few
    // pieces as fit.
    void DrawRect(const Rect& r) {
        if (gone_ || !HasBand() || frame_ == nullptr)
            return;
        const Rect d = picture_.Covered(r);
        if (d.left >= d.right || d.top >= d.bottom)
            return;
        const int width = d.right - d.left;
        const Placement& p = picture_.placement();
        if (p.scale == 1 && screenShm_.Holds(frame_)) {
            // The window's pixels are the framebuffer's, where they lie (ScreenStorage).
            screenShm_.PutAt(d.left - p.x, d.top - p.y, d.left, d.top, width, d.bottom - d.top);
            return;
        }
        const bool direct = fast_ && SamePixels();
        if (!direct)
            row_.resize(size_t(width));
        const int pieceRows = ring_.made()
                                  ? int(std::min<size_t>(ring_.capacity() / size_t(width), INT_MAX))
                                  : kBandRows;
        for (int piece = d.top; piece < d.bottom; piece += pieceRows) {
            const int rows = std::min(pieceRows, d.bottom - piece);
            // Where the piece's rows go: packed in the ring, or at the window's own x in the
            // band of a client-side image.
            uint32_t* base = nullptr;
            size_t pitch = 0;
            if (ring_.made()) {
                base = ring_.Take(width, rows);
                pitch = size_t(width);
                if (base == nullptr)
                    return;
            } else if (fast_) {
                pitch = size_t(bandImage_->bytes_per_line) / 4;
                base = reinterpret_cast<uint32_t*>(bandImage_->data) + d.left;
            }
            for (int i = 0; i < rows; ++i) {
                const int y = piece + i;
                uint32_t* row = base != nullptr ? base + size_t(i) * pitch : nullptr;
                if (row != nullptr && i > 0 && p.scale > 0 &&
                    (y - p.y) / p.scale == (y - 1 - p.y) / p.scale) {
                    // Scaled up: this window row shows the same screen row as the one above.
                    std::memcpy(row, row - pitch, size_t(width) * sizeof(uint32_t));
                    continue;
                }
                picture_.Row(frame_, screenWidth_, y, d.left, d.right, direct ? row : row_.data());
                if (direct)
                    continue;
                for (int x = 0; x < width; ++x) {
                    const unsigned long pixel = PixelFor(row_[size_t(x)]);
                    if (row != nullptr)
                        row[x] = uint32_t(pixel);
                    else
                        XPutPixel(bandImage_, d.left + x, i, pixel);
                }
            }
            if (ring_.made())
                ring_.Put(d.left, piece);
            else
                XPutImage(display_, window_, gc_, bandImage_, d.left, 0, d.left, piece,
                          unsigned(width), unsigned(rows));
        }
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 24;
    Channel red_, green_, blue_;
    GC gc_ = nullptr;              // its foreground is black, for the margins
    x11::XShmRing ring_;           // the pieces, when in shared memory
    x11::XShmImage screenShm_;     // the framebuffer, when the platform keeps it here
    XImage* bandImage_ = nullptr;  // the band, when not
    int bandWidth_ = 0;
    bool fast_ = false;
    int screenWidth_ = 0, screenHeight_ = 0;
    int windowWidth_ = 0, windowHeight_ = 0;
    int scale_ = 0;                    // --scale: the most a placement scales up; 0 no limit
    ScaledPicture picture_;            // the screen in the window
    std::vector<uint32_t> row_;        // one window row, when the band needs its pixels converted
    const uint32_t* frame_ = nullptr;  // the platform's screen, as last presented
    bool gone_ = false, quitPending_ = false;
    bool hidden_ = false;  // unmapped or fully covered, as the server last said
    bool missed_ = false;  // a present came while hidden
    x11::PollClock clock_;
};

}  // namespace

std::unique_ptr<Backend> CreateBackend(const DisplayRequest& request, std::string* error) {
    auto backend = std::make_unique<EmbedBackend>();
    if (!backend->Open(request, error))
        return nullptr;
    return backend;
}

}  // namespace platform::x11embed
