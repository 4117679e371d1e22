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

#include "platform/backends/x11/x_shm_image.h"

namespace platform::x11embed {

namespace {

constexpr int kMinWidth = 640, kMinHeight = 480;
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

// Area averaging along one axis, for a screen shown smaller than it is: window pixel i covers
// source pixels [i * source / shown, (i + 1) * source / shown), and each source pixel counts
// by how much of it lies inside, in units of 1 / shown (so a window pixel's weights add up to
// source). Thin lines and the digits' strokes then come out as lighter lines, never dropped.
struct Taps {
    struct Tap {
        int source;
        uint32_t weight;
    };
    std::vector<Tap> taps;
    std::vector<uint32_t> first;  // per window pixel: its first tap; one more at the end
    uint32_t total = 1;           // what each window pixel's weights add up to

    void Make(int source, int shown) {
        taps.clear();
        first.assign(1, 0);
        total = uint32_t(source);
        for (int i = 0; i < shown; ++i) {
            const int64_t from = int64_t(i) * source, to = int64_t(i + 1) * source;
            for (int64_t s = from / shown; s * shown < to && s < source; ++s) {
                const int64_t overlap = std::min(to, (s + 1) * shown) - std::max(from, s * shown);
                if (overlap > 0)
                    taps.push_back(Tap{int(s), uint32_t(overlap)});
            }
            first.push_back(uint32_t(taps.size()));
        }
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

    bool Open(int scale, unsigned long windowId, std::string* error) {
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
        Geometry g = ChooseGeometry(attributes.width, attributes.height, scale);
        screenWidth_ = g.screenWidth;
        screenHeight_ = g.screenHeight;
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
        place_ = PlaceScreen(screenWidth_, screenHeight_, width, height);
        shrunk_ = place_.width < screenWidth_ || place_.height < screenHeight_;
        if (shrunk_) {
            tapsX_.Make(screenWidth_, place_.width);
            tapsY_.Make(screenHeight_, place_.height);
        }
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
        const Placement& p = place_;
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

    // The window pixel (x, y) of a shrunk screen: the area average of what it covers.
    uint32_t Averaged(int x, int y) const {
        uint64_t red = 0, green = 0, blue = 0;
        for (uint32_t ty = tapsY_.first[size_t(y)]; ty < tapsY_.first[size_t(y) + 1]; ++ty) {
            const Taps::Tap& row = tapsY_.taps[ty];
            const uint32_t* from = &frame_[size_t(row.source) * size_t(screenWidth_)];
            uint64_t r = 0, g = 0, b = 0;
            for (uint32_t tx = tapsX_.first[size_t(x)]; tx < tapsX_.first[size_t(x) + 1]; ++tx) {
                const uint32_t pixel = from[tapsX_.taps[tx].source];
                const uint32_t w = tapsX_.taps[tx].weight;
                r += uint64_t(pixel >> 16 & 0xFF) * w;
                g += uint64_t(pixel >> 8 & 0xFF) * w;
                b += uint64_t(pixel & 0xFF) * w;
            }
            red += r * row.weight;
            green += g * row.weight;
            blue += b * row.weight;
        }
        const uint64_t total = uint64_t(tapsX_.total) * tapsY_.total, half = total / 2;
        return uint32_t((red + half) / total) << 16 | uint32_t((green + half) / total) << 8 |
               uint32_t((blue + half) / total);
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
        const Placement& p = place_;
        auto destStart = [](int source, int destSize, int sourceSize) {
            return int((int64_t(source) * destSize + sourceSize - 1) / sourceSize);
        };
        int x0 = destStart(r.left, p.width, screenWidth_);
        int x1 = destStart(r.right, p.width, screenWidth_);
        int y0 = destStart(r.top, p.height, screenHeight_);
        int y1 = destStart(r.bottom, p.height, screenHeight_);
        if (shrunk_) {
            // Every window pixel that any changed screen pixel falls into.
            x0 = int(int64_t(r.left) * p.width / screenWidth_);
            y0 = int(int64_t(r.top) * p.height / screenHeight_);
        }
        if (x0 >= x1 || y0 >= y1)
            return;
        std::vector<int> sourceX(size_t(x1 - x0));
        for (int dx = x0; dx < x1; ++dx)
            sourceX[size_t(dx - x0)] = int(int64_t(dx) * screenWidth_ / p.width);
        // The screen's 0x00RRGGBB is the window's own pixel on the usual 24-bit visuals.
        const bool samePixels =
            red_.mask == 0xFF0000 && green_.mask == 0xFF00 && blue_.mask == 0xFF;
        for (int chunk = y0; chunk < y1; chunk += kBandRows) {
            const int rows = std::min(kBandRows, y1 - chunk);
            const int at = BandRowsFor(rows);
            int previousSy = -1;
            for (int i = 0; i < rows; ++i) {
                const int dy = chunk + i, row = at + i;
                if (shrunk_) {
                    for (int dx = x0; dx < x1; ++dx)
                        PutBandPixel(row, p.x + dx, Averaged(dx, dy), samePixels);
                    continue;
                }
                const int sy = int(int64_t(dy) * screenHeight_ / p.height);
                const uint32_t* from = &frame_[size_t(sy) * size_t(screenWidth_)];
                if (fast_ && sy == previousSy) {
                    // Scaled up: this window row shows the same screen row as the one above.
                    std::memcpy(BandRow(row) + p.x + x0, BandRow(row - 1) + p.x + x0,
                                size_t(x1 - x0) * sizeof(uint32_t));
                } else {
                    for (int dx = x0; dx < x1; ++dx)
                        PutBandPixel(row, p.x + dx, from[sourceX[size_t(dx - x0)]], samePixels);
                }
                previousSy = sy;
            }
            if (band_.made())
                band_.PutAt(p.x + x0, at, p.x + x0, p.y + chunk, x1 - x0, rows);
            else
                XPutImage(display_, window_, gc_, bandImage_, p.x + x0, at, p.x + x0, p.y + chunk,
                          unsigned(x1 - x0), unsigned(rows));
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
    Placement place_;
    bool shrunk_ = false;  // the screen is shown smaller than it is, through the taps
    Taps tapsX_, tapsY_;
    const uint32_t* frame_ = nullptr;  // the platform's screen, as last presented
    bool viewable_ = false, gone_ = false, quitPending_ = false;
    std::chrono::steady_clock::time_point start_;
    uint64_t nextCheckMs_ = 0, nextRefreshMs_ = 0;
};

}  // namespace

Geometry ChooseGeometry(int windowWidth, int windowHeight, int scale) {
    windowWidth = std::max(windowWidth, 1);
    windowHeight = std::max(windowHeight, 1);
    Geometry g;
    if (windowWidth < kMinWidth || windowHeight < kMinHeight) {
        // A preview pane: the race needs 640 x 480, so the screen is the smallest of the
        // window's shape that holds it, shown scaled down; a very thin window gets a screen
        // of a shape of its own, shown with black bars.
        constexpr int kMaxSide = 4 * kMinWidth;
        g.scale = 1;
        if (int64_t(windowWidth) * kMinHeight >= int64_t(windowHeight) * kMinWidth) {
            g.screenHeight = kMinHeight;
            g.screenWidth = int(std::min<int64_t>(
                kMaxSide, (int64_t(kMinHeight) * windowWidth + windowHeight - 1) / windowHeight));
        } else {
            g.screenWidth = kMinWidth;
            g.screenHeight = int(std::min<int64_t>(
                kMaxSide, (int64_t(kMinWidth) * windowHeight + windowWidth - 1) / windowWidth));
        }
        return g;
    }
    g.scale = scale > 0 ? scale
                        : std::max(1, std::min(windowWidth / kMinWidth, windowHeight / kMinHeight));
    g.screenWidth = std::max(windowWidth / g.scale, 1);
    g.screenHeight = std::max(windowHeight / g.scale, 1);
    return g;
}

Placement PlaceScreen(int screenWidth, int screenHeight, int windowWidth, int windowHeight) {
    screenWidth = std::max(screenWidth, 1);
    screenHeight = std::max(screenHeight, 1);
    windowWidth = std::max(windowWidth, 1);
    windowHeight = std::max(windowHeight, 1);
    Placement p;
    int scale = std::min(windowWidth / screenWidth, windowHeight / screenHeight);
    if (scale >= 1) {
        p.width = screenWidth * scale;
        p.height = screenHeight * scale;
    } else if (int64_t(windowWidth) * screenHeight <= int64_t(windowHeight) * screenWidth) {
        p.width = windowWidth;  // the width is what limits
        p.height = std::max(1, int(int64_t(screenHeight) * windowWidth / screenWidth));
    } else {
        p.height = windowHeight;
        p.width = std::max(1, int(int64_t(screenWidth) * windowHeight / screenHeight));
    }
    p.x = (windowWidth - p.width) / 2;
    p.y = (windowHeight - p.height) / 2;
    return p;
}

std::unique_ptr<Backend> CreateBackend(const DisplayRequest& request, std::string* error) {
    auto backend = std::make_unique<EmbedBackend>();
    if (!backend->Open(request.scale, request.hostWindow, error))
        return nullptr;
    return backend;
}

}  // namespace platform::x11embed
