// The embedding backend: host window, polling of its size, scaled XPutImage presents.
#include "platform/backends/x11embed/x11embed_backend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backends/screen_fit/screen_fit.h"
#include "platform/backends/x11/x_shm_image.h"

namespace platform::x11embed {

namespace {

constexpr uint64_t kCheckMs = 500;     // how often the window's size and state are read
constexpr uint64_t kRefreshMs = 5000;  // how often the whole picture is sent again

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
        band_.Destroy();  // while the display is still open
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
        viewable_ = attributes.map_state == IsViewable;
        start_ = std::chrono::steady_clock::now();
        if (!Resize(attributes.width, attributes.height)) {
            *error = "cannot make an image of the window's width";
            return false;
        }
        DrawAll();  // the window is black until the program draws
        nextCheckMs_ = kCheckMs;
        nextRefreshMs_ = kRefreshMs;
        return true;
    }

    uint64_t NowMs() override {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start_)
                            .count());
    }

    void WaitEvents(uint64_t deadlineMs, std::vector<InputEvent>& out) override {
        // The host handles all input; the one event of ours is the end of its window.
        uint64_t now = NowMs();
        if (now >= nextCheckMs_) {
            CheckWindow();
            nextCheckMs_ = now + kCheckMs;
        }
        if (quitPending_) {
            quitPending_ = false;
            InputEvent quit;
            quit.kind = InputEvent::Kind::Quit;
            out.push_back(quit);
            return;
        }
        if (now >= deadlineMs)
            return;
        // The window is checked when the program wakes anyway (on the saver's ticks), and a
        // sleep is never longer than the check's period; no wake-up is made for it alone.
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        int timeout = int(std::min<uint64_t>(deadlineMs - now, kCheckMs));
        // A signal interrupts the poll; the caller then sees what its handler asked for.
        if (poll(&fd, 1, timeout) < 0 && errno == EINTR)
            return;
        Drain();
    }

    void Present(const uint32_t* pixels, int width, int height,
                 const std::vector<Rect>& dirty) override {
        if (width != screenWidth_ || height != screenHeight_)
            return;       // the platform's screen is made with the size this backend gave
        frame_ = pixels;  // it stays in place: redrawn from there after a resize
        for (const Rect& d : dirty) {
            Rect r{std::max(d.left, 0), std::max(d.top, 0), std::min(d.right, width),
                   std::min(d.bottom, height)};
            if (r.left < r.right && r.top < r.bottom)
                DrawRect(r);
        }
        XFlush(display_);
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
    // Window rows in the band: the window's picture goes to the server a band at a time, so
    // that nothing of the window's size (8 MB at 1920 x 1080) is kept in this process.
    static constexpr int kBandRows = 32;

    void Drain() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);  // nothing is selected: only what the server insists on
        }
    }

    // Reads the window's size and state; redraws when either changed or the refresh is due.
    void CheckWindow() {
        if (gone_)
            return;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window_, &attributes)) {
            gone_ = true;
            quitPending_ = true;  // nothing to draw on: close in order, saving the race
            return;
        }
        bool viewable = attributes.map_state == IsViewable;
        bool redraw = viewable && !viewable_;
        viewable_ = viewable;
        if (attributes.width != windowWidth_ || attributes.height != windowHeight_) {
            if (!Resize(attributes.width, attributes.height))
                return;
            redraw = true;
        }
        uint64_t now = NowMs();
        if (now >= nextRefreshMs_) {
            redraw = true;
            nextRefreshMs_ = now + kRefreshMs;
        }
        if (redraw) {
            DrawAll();
            XFlush(display_);
        }
    }

    bool Resize(int width, int height) {
        width = std::max(width, 1);
        height = std::max(height, 1);
        if (width != bandWidth_ || !HasBand()) {
            // Shared memory when the server has it (and the window's pixels are 0x00RRGGBB
            // words): the server copies the pixels itself. Else an image of our own that
            // XPutImage sends.
            band_.Destroy();
            if (bandImage_ != nullptr)
                XDestroyImage(bandImage_);
            bandImage_ = nullptr;
            bandWidth_ = 0;
            if (!band_.Create(display_, window_, width, kBandRows)) {
                bandImage_ = MakeClientImage(width, kBandRows);
                if (bandImage_ == nullptr)
                    return false;
            }
            bandWidth_ = width;
            bandUsed_ = 0;
            const uint16_t probe = 1;
            fast_ = band_.made() ||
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
    bool HasBand() const { return band_.made() || bandImage_ != nullptr; }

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
        const Placement& p = picture_.placement();
        const XRectangle margins[] = {
            {0, 0, uint16_t(windowWidth_), uint16_t(p.y)},
            {0, int16_t(p.y + p.height), uint16_t(windowWidth_),
             uint16_t(windowHeight_ - p.y - p.height)},
            {0, int16_t(p.y), uint16_t(p.x), uint16_t(p.height)},
            {int16_t(p.x + p.width), int16_t(p.y), uint16_t(windowWidth_ - p.x - p.width),
             uint16_t(p.height)},
        };
        if (frame_ == nullptr) {
            XFillRectangle(display_, window_, gc_, 0, 0, unsigned(windowWidth_),
                           unsigned(windowHeight_));
            return;
        }
        XFillRectangles(display_, window_, gc_, const_cast<XRectangle*>(margins), 4);
        DrawRect(Rect{0, 0, screenWidth_, screenHeight_});
    }

    // Room for rows more rows in the band. The server reads a shared band when it gets to the
    // request, so a band that is full waits for it before it is written again.
    int BandRowsFor(int rows) {
        if (bandUsed_ + rows > kBandRows) {
            if (band_.made())
                XSync(display_, False);
            bandUsed_ = 0;
        }
        const int at = bandUsed_;
        bandUsed_ += rows;
        return at;
    }

    uint32_t* BandRow(int row) {
        return reinterpret_cast<uint32_t*>(
            band_.made() ? band_.pixels() + size_t(row) * band_.pitch()
                         : reinterpret_cast<uint8_t*>(bandImage_->data) +
                               size_t(row) * size_t(bandImage_->bytes_per_line));
    }

    void PutBandPixel(int row, int x, uint32_t rgb, bool samePixels) {
        if (fast_)
            BandRow(row)[x] = samePixels ? rgb : uint32_t(PixelFor(rgb));
        else
            XPutPixel(bandImage_, x, row, PixelFor(rgb));
    }

    // Scales one rectangle of the screen into the band and sends it, a band at a time.
    void DrawRect(const Rect& r) {
        if (gone_ || !HasBand() || frame_ == nullptr)
            return;
        const Rect d = picture_.Covered(r);
        if (d.left >= d.right || d.top >= d.bottom)
            return;
        const int width = d.right - d.left;
        // The screen's 0x00RRGGBB is the window's own pixel on the usual 24-bit visuals.
        const bool samePixels =
            red_.mask == 0xFF0000 && green_.mask == 0xFF00 && blue_.mask == 0xFF;
        const bool direct = fast_ && samePixels;
        if (!direct)
            row_.resize(size_t(width));
        const Placement& p = picture_.placement();
        for (int chunk = d.top; chunk < d.bottom; chunk += kBandRows) {
            const int rows = std::min(kBandRows, d.bottom - chunk);
            const int at = BandRowsFor(rows);
            for (int i = 0; i < rows; ++i) {
                const int y = chunk + i, row = at + i;
                if (fast_ && i > 0 && p.scale > 0 &&
                    (y - p.y) / p.scale == (y - 1 - p.y) / p.scale) {
                    // Scaled up: this window row shows the same screen row as the one above.
                    std::memcpy(BandRow(row) + d.left, BandRow(row - 1) + d.left,
                                size_t(width) * sizeof(uint32_t));
                    continue;
                }
                uint32_t* out = direct ? BandRow(row) + d.left : row_.data();
                picture_.Row(frame_, screenWidth_, y, d.left, d.right, out);
                if (!direct)
                    for (int x = 0; x < width; ++x)
                        PutBandPixel(row, d.left + x, row_[size_t(x)], samePixels);
            }
            if (band_.made())
                band_.PutAt(d.left, at, d.left, chunk, width, rows);
            else
                XPutImage(display_, window_, gc_, bandImage_, d.left, at, d.left, chunk,
                          unsigned(width), unsigned(rows));
        }
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 24;
    Channel red_, green_, blue_;
    GC gc_ = nullptr;              // its foreground is black, for the margins
    x11::XShmImage band_;          // the band, when in shared memory
    XImage* bandImage_ = nullptr;  // the band, when not
    int bandWidth_ = 0, bandUsed_ = 0;
    bool fast_ = false;
    int screenWidth_ = 0, screenHeight_ = 0;
    int windowWidth_ = 0, windowHeight_ = 0;
    int scale_ = 0;                    // --scale: the most a placement scales up; 0 no limit
    ScaledPicture picture_;            // the screen in the window
    std::vector<uint32_t> row_;        // one window row, when the band needs its pixels converted
    const uint32_t* frame_ = nullptr;  // the platform's screen, as last presented
    bool viewable_ = false, gone_ = false, quitPending_ = false;
    std::chrono::steady_clock::time_point start_;
    uint64_t nextCheckMs_ = 0, nextRefreshMs_ = 0;
};

}  // namespace

std::unique_ptr<Backend> CreateBackend(const DisplayRequest& request, std::string* error) {
    auto backend = std::make_unique<EmbedBackend>();
    if (!backend->Open(request, error))
        return nullptr;
    return backend;
}

}  // namespace platform::x11embed
