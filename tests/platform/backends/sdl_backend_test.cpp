// The SDL backend: geometry and key tables, and under a private X server (Xvfb) what the
// screen shows, what input arrives and how the wait sleeps.
#include "platform/backends/sdl/sdl_backend.h"

#include "tests/support/x_server.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// SDL starts a D-Bus connection with the video subsystem and libdbus keeps a buffer for the
// process's life (freed only by dbus_shutdown, which SDL 2.26 never calls): not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

// x_close_request.cpp: kept apart because Xlib's macros clash with GoogleTest's names.
bool SendDeleteWindow(unsigned long window);

namespace {

using platform::DisplayRequest;
using platform::InputEvent;
using platform::Rect;
using platform::sdl::DesktopFill;
using platform::sdl::DisplayOptions;
using platform::sdl::WindowMode;
using xtest::Capture;
using xtest::CaptureRoot;
using xtest::OnPath;
using xtest::XServer;

TEST(SdlGeometryTest, TheRequestChoosesTheWindow) {
    // saver or configure, --window, --scale, --screen; expected window, desktop, scale, size
    struct Case {
        DisplayRequest::Use use;
        bool window;
        int scale, screenW, screenH;
        WindowMode mode;
        DesktopFill desktop;
    };
    using Use = DisplayRequest::Use;
    static const Case kCases[] = {
        {Use::Saver, false, 0, 0, 0, WindowMode::FullScreen, DesktopFill::Black},
        {Use::Saver, false, 3, 0, 0, WindowMode::FullScreen, DesktopFill::Black},
        {Use::Saver, true, 0, 0, 0, WindowMode::Windowed, DesktopFill::Black},
        {Use::Saver, false, 0, 800, 600, WindowMode::FullScreen, DesktopFill::Black},
        {Use::Configure, false, 0, 0, 0, WindowMode::Windowed, DesktopFill::DesktopColour},
        {Use::Configure, true, 2, 0, 0, WindowMode::Windowed, DesktopFill::DesktopColour},
    };
    for (const Case& c : kCases) {
        DisplayRequest request;
        request.use = c.use;
        request.window = c.window;
        request.scale = c.scale;
        request.screenWidth = c.screenW;
        request.screenHeight = c.screenH;
        request.wholeWidth = c.use == Use::Saver ? 640 : 0;
        request.wholeHeight = c.use == Use::Saver ? 646 : 0;
        DisplayOptions o = platform::sdl::ToDisplayOptions(request);
        SCOPED_TRACE(&c - kCases);
        EXPECT_EQ(o.window, c.mode);
        EXPECT_EQ(o.desktop, c.desktop);
        EXPECT_EQ(o.ask.scale, c.scale);
        EXPECT_EQ(o.ask.screenWidth, c.screenW);
        EXPECT_EQ(o.ask.screenHeight, c.screenH);
        // The saver's screen holds its whole board; the dialogs' is their own.
        EXPECT_EQ(o.ask.leastHeight, c.use == Use::Saver ? 646 : 480);
    }
}

TEST(SdlKeysTest, VirtualKeyCodes) {
    // SDL key code, Windows virtual-key code (0: none)
    static const struct {
        int32_t sdl;
        uint16_t vk;
    } kCases[] = {
        {SDLK_a, 0x41},      {SDLK_z, 0x5A},         {SDLK_0, 0x30},      {SDLK_9, 0x39},
        {SDLK_F1, 0x70},     {SDLK_F12, 0x7B},       {SDLK_RETURN, 0x0D}, {SDLK_KP_ENTER, 0x0D},
        {SDLK_ESCAPE, 0x1B}, {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09},    {SDLK_SPACE, 0x20},
        {SDLK_LEFT, 0x25},   {SDLK_DOWN, 0x28},      {SDLK_LSHIFT, 0x10}, {SDLK_RCTRL, 0x11},
        {SDLK_LALT, 0x12},   {SDLK_KP_0, 0x60},      {SDLK_KP_9, 0x69},   {SDLK_DELETE, 0x2E},
        {SDLK_PAGEUP, 0x21}, {SDLK_SEMICOLON, 0xBA}, {SDLK_QUOTE, 0xDE},  {SDLK_LGUI, 0},
        {SDLK_AUDIOPLAY, 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(platform::sdl::VirtualKeyFor(c.sdl), c.vk) << "SDL key " << c.sdl;
}

TEST(SdlKeysTest, TextToAnsi) {
    // UTF-8 text, its cp1252 bytes
    static const struct {
        const char* utf8;
        const char* ansi;
    } kCases[] = {
        {"abc XYZ 09~", "abc XYZ 09~"},
        {"\xC3\xA9\xC3\xBF\xC2\xA0", "\xE9\xFF\xA0"},  // é ÿ no-break space
        {"\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x94\xC5\xB8", "\x80\x93\x97\x9F"},  // € “ — Ÿ
        {"\xC2\x81\xC2\x9F", ""},  // C1 controls: dropped
        {"\xE4\xB8\xAD"
         "a\xF0\x9F\x98\x80"
         "b",
         "ab"},  // CJK and emoji: dropped
        {"\x80"
         "a\xC3"
         "b\xE2\x82",
         "ab"},            // malformed bytes: dropped
        {"\x01\x7F", ""},  // control characters
    };
    for (const auto& c : kCases)
        EXPECT_EQ(platform::sdl::Utf8ToAnsi(c.utf8), std::string(c.ansi)) << c.utf8;
}

// ---- Under Xvfb -------------------------------------------------------------------------

// Display numbers of these tests' own; the other test programs use other bands.
constexpr int kDisplays = 560, kDisplayCount = 200;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// How many times this thread has gone to sleep (each wait in poll that did not end at once).
long Sleeps() {
    FILE* status = std::fopen("/proc/thread-self/status", "r");
    long sleeps = -1;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &sleeps) == 1)
            break;
    if (status != nullptr)
        std::fclose(status);
    return sleeps;
}

// Pumps the backend for a while, so that the X server's answers (map, expose) are handled.
std::vector<InputEvent> Pump(platform::Backend& backend, int ms) {
    std::vector<InputEvent> events;
    const uint64_t end = backend.NowMs() + uint64_t(ms);
    while (backend.NowMs() < end)
        backend.WaitEvents(end, events);
    return events;
}

class SdlDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!OnPath("Xvfb") || !OnPath("xwd") || !OnPath("xdotool"))
            GTEST_SKIP() << "Xvfb, xwd or xdotool is not installed";
        ASSERT_TRUE(server_.Start(1920, 1080, kDisplays, kDisplayCount))
            << "no Xvfb display could be started";
    }
    std::unique_ptr<platform::Backend> Open(const DisplayOptions& options) {
        std::string error;
        auto backend = platform::sdl::CreateBackend(options, &error);
        EXPECT_NE(backend, nullptr)
            << error << (server_.Running() ? "" : " (the X server has gone away)");
        return backend;
    }
    XServer server_;
};

// The number of root pixels that differ from the program's picture shown at the scale with
// black margins of the given width and height on each side; the first such pixel in *x, *y.
int WrongPixels(const Capture& root, const std::vector<uint32_t>& shown, int w, int h, int scale,
                int marginX, int marginY, int* firstX, int* firstY) {
    int wrong = 0;
    for (int y = 0; y < root.height; ++y)
        for (int x = 0; x < root.width; ++x) {
            const int sx = (x - marginX) / scale, sy = (y - marginY) / scale;
            const bool inside = x >= marginX && y >= marginY && sx < w && sy < h;
            const uint32_t expected = inside ? shown[size_t(sy) * w + sx] : 0;
            if (root.at(x, y) != expected && wrong++ == 0) {
                *firstX = x;
                *firstY = y;
            }
        }
    return wrong;
}

uint32_t Pattern(int x, int y) {
    return (uint32_t(x * 37 + y) & 0xFF) << 16 | (uint32_t(y * 11 + x) & 0xFF) << 8 |
           (uint32_t(x ^ y) & 0xFF);
}

// A screen of the pattern, presented whole on a backend just opened, from a copy in the
// backend's own storage when one is given. The switch to full screen after the first frame
// draws everything again from the framebuffer (the platform presents before it takes events,
// so that is what was shown): it happens in the second pump, before the caller changes pixels
// that no present is meant to show.
std::vector<uint32_t> ShowPattern(platform::Backend& backend, int w, int h,
                                  uint32_t* storage = nullptr) {
    std::vector<uint32_t> screen(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            screen[size_t(y) * w + x] = Pattern(x, y);
    Pump(backend, 200);
    if (storage != nullptr)
        std::copy(screen.begin(), screen.end(), storage);
    backend.Present(storage != nullptr ? storage : screen.data(), w, h, {Rect{0, 0, w, h}});
    Pump(backend, 200);
    return screen;
}

TEST_F(SdlDisplayTest, FullScreenShowsEachPixelAsASquareAndOnlyDirtyRectangles) {
    auto backend = Open(DisplayOptions{});
    ASSERT_NE(backend, nullptr);
    int w = 0, h = 0;
    ASSERT_TRUE(backend->ScreenSize(&w, &h));
    ASSERT_EQ(w, 960);
    ASSERT_EQ(h, 540);
    std::vector<uint32_t> screen = ShowPattern(*backend, w, h);

    // A later present of one rectangle: a pixel changed outside it must not show.
    for (int y = 100; y < 120; ++y)
        for (int x = 500; x < 540; ++x)
            screen[size_t(y) * w + x] = 0xFF00FF;
    screen[0] = 0x00FF00;
    std::vector<uint32_t> shown = screen;
    shown[0] = Pattern(0, 0);
    backend->Present(screen.data(), w, h, {Rect{500, 100, 540, 120}});
    Pump(*backend, 100);

    Capture root;
    ASSERT_TRUE(CaptureRoot(&root));
    ASSERT_EQ(root.width, 1920);
    ASSERT_EQ(root.height, 1080);
    int wrong = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            if (root.at(x, y) != shown[size_t(y / 2) * w + x / 2] && wrong++ == 0) {
                firstX = x;
                firstY = y;
            }
    EXPECT_EQ(wrong, 0) << "first wrong pixel at " << firstX << "," << firstY;
}

// Every scale's path (a plain copy at 1, widened columns and copied rows above it, black
// margins where the display does not divide evenly; at 1 also the framebuffer in the
// backend's storage, sent from there), through presents that change scattered pixels: single
// ones at a rectangle's edges, short runs, rows left alone between changed ones, and changes
// outside the dirty rectangles, which must not show yet.
TEST_F(SdlDisplayTest, PresentsAtEachScaleShowExactlyTheDirtyPixels) {
    struct Case {
        int scale;
        int marginX, marginY;  // black columns and rows on each side
        bool storage;          // the framebuffer in the backend's ScreenStorage
    };
    static const Case kCases[] = {
        {1, 0, 0, false},  // 1920 x 1080 program pixels
        {1, 0, 0, true},
        {3, 0, 0, false},  // 640 x 360
        {7, 1, 1, false},  // 274 x 154 leaves 2 columns and 2 rows over
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + (c.storage ? ", storage" : ""));
        DisplayOptions options;
        options.ask.scale = c.scale;
        auto backend = Open(options);
        ASSERT_NE(backend, nullptr);
        int w = 0, h = 0;
        ASSERT_TRUE(backend->ScreenSize(&w, &h));
        ASSERT_EQ(w, 1920 / c.scale);
        ASSERT_EQ(h, 1080 / c.scale);
        uint32_t* storage = c.storage ? backend->ScreenStorage(w, h) : nullptr;
        if (c.storage) {
            ASSERT_NE(storage, nullptr);
            EXPECT_TRUE(
                std::all_of(storage, storage + size_t(w) * h, [](uint32_t p) { return p == 0; }));
            EXPECT_EQ(backend->ScreenStorage(w, h), nullptr) << "only one framebuffer";
        }
        std::vector<uint32_t> screen = ShowPattern(*backend, w, h, storage);
        std::vector<uint32_t> shown = screen;

        std::mt19937 random(uint32_t(c.scale));
        auto below = [&random](int n) { return int(random() % uint32_t(n)); };
        for (int round = 0; round < 3; ++round) {
            std::vector<Rect> dirty;
            for (int k = 0; k < 3; ++k) {
                const int left = below(w - 40), top = below(h - 30);
                const Rect r{left, top, left + 5 + below(35), top + 5 + below(25)};
                dirty.push_back(r);
                // The corners, then a run in every third row.
                const int corners[4][2] = {{r.left, r.top},
                                           {r.right - 1, r.top},
                                           {r.left, r.bottom - 1},
                                           {r.right - 1, r.bottom - 1}};
                for (const auto& at : corners)
                    screen[size_t(at[1]) * w + at[0]] ^= 0x808080;
                for (int y = r.top + 1; y < r.bottom; y += 3) {
                    const int x0 = r.left + below(r.right - r.left);
                    const int x1 = std::min(r.right, x0 + 1 + below(6));
                    for (int x = x0; x < x1; ++x)
                        screen[size_t(y) * w + x] = uint32_t(random()) & 0xFFFFFF;
                }
            }
            // Outside every rectangle: the last row's first pixel (none of them reach it).
            screen[size_t(h - 1) * w] ^= 0xFFFFFF;
            if (storage != nullptr)
                std::copy(screen.begin(), screen.end(), storage);
            backend->Present(storage != nullptr ? storage : screen.data(), w, h, dirty);
            for (const Rect& r : dirty)
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x)
                        shown[size_t(y) * w + x] = screen[size_t(y) * w + x];
            Pump(*backend, 50);

            Capture root;
            ASSERT_TRUE(CaptureRoot(&root));
            ASSERT_EQ(root.width, 1920);
            ASSERT_EQ(root.height, 1080);
            int firstX = -1, firstY = -1;
            const int wrong =
                WrongPixels(root, shown, w, h, c.scale, c.marginX, c.marginY, &firstX, &firstY);
            EXPECT_EQ(wrong, 0) << "round " << round << ": first wrong pixel at " << firstX << ","
                                << firstY;
        }
    }
}

// A display too small for the screen the program needs whole (800 x 600 for the saver's 646
// lines) shows that screen shrunk, each display pixel the area average of what it covers: the
// first present whole, a later one only where its rectangle reaches, through shared memory and
// through SDL's own surface alike.
TEST_F(SdlDisplayTest, ASmallDisplayShowsTheWholeScreenAreaAveraged) {
    for (bool sharedMemory : {true, false}) {
        SCOPED_TRACE(sharedMemory ? "shared memory" : "SDL's surface");
        server_.Stop();
        ASSERT_TRUE(server_.Start(800, 600, kDisplays, kDisplayCount, sharedMemory))
            << "no Xvfb display could be started";
        DisplayOptions options;
        options.ask.leastWidth = 640;
        options.ask.leastHeight = 646;
        auto backend = Open(options);
        ASSERT_NE(backend, nullptr);
        int w = 0, h = 0;
        ASSERT_TRUE(backend->ScreenSize(&w, &h));
        ASSERT_EQ(w, 862);
        ASSERT_EQ(h, 646);
        std::vector<uint32_t> screen = ShowPattern(*backend, w, h);
        std::vector<uint32_t> shown = screen;
        // A change inside a rectangle, shown; one outside it, not yet.
        const Rect changed{400, 300, 431, 317};
        for (int y = changed.top; y < changed.bottom; ++y)
            for (int x = changed.left; x < changed.right; ++x)
                shown[size_t(y) * w + x] = screen[size_t(y) * w + x] = 0xFFFFFF;
        screen[size_t(10) * w + 10] = 0xFFFFFF;
        backend->Present(screen.data(), w, h, {changed});
        Pump(*backend, 100);

        platform::ScaledPicture picture;
        picture.Set(w, h, platform::PlaceScreen(w, h, 800, 600));
        ASSERT_TRUE(picture.shrunk());
        const platform::Placement& p = picture.placement();
        Capture root;
        ASSERT_TRUE(CaptureRoot(&root));
        ASSERT_EQ(root.width, 800);
        std::vector<uint32_t> row(800);
        int wrong = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < 600; ++y) {
            const bool inside = y >= p.y && y < p.y + p.height;
            if (inside)
                picture.Row(shown.data(), w, y, p.x, p.x + p.width, row.data() + p.x);
            for (int x = 0; x < 800; ++x) {
                const bool in = inside && x >= p.x && x < p.x + p.width;
                if (root.at(x, y) != (in ? row[size_t(x)] : 0u) && wrong++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "first wrong pixel at " << firstX << "," << firstY;
    }
}

// A present hands the rectangles over and goes on: it does not wait for the server to draw
// them, which would put the program to sleep and wake it again on every frame.
TEST_F(SdlDisplayTest, APresentDoesNotWaitForTheServer) {
    auto backend = Open(DisplayOptions{});
    ASSERT_NE(backend, nullptr);
    int w = 0, h = 0;
    ASSERT_TRUE(backend->ScreenSize(&w, &h));
    std::vector<uint32_t> screen(size_t(w) * h, 0x203040);
    Pump(*backend, 200);
    backend->Present(screen.data(), w, h, {Rect{0, 0, w, h}});
    Pump(*backend, 200);

    server_.Pause();
    // Runs the server again after a second whatever happens, so that a present that waits
    // fails the test rather than hanging it.
    std::thread resume([this] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        server_.Resume();
    });
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 5; ++frame) {
        for (int x = 0; x < 40; ++x)
            screen[size_t(100) * w + 100 + x + frame] = 0xFF0000;
        backend->Present(screen.data(), w, h, {Rect{100 + frame, 100, 140 + frame, 101}});
    }
    const auto took = std::chrono::steady_clock::now() - start;
    resume.join();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 500);

    // And what was handed over arrives once the server runs again.
    Pump(*backend, 100);
    Capture root;
    ASSERT_TRUE(CaptureRoot(&root));
    EXPECT_EQ(root.at(2 * 100, 2 * 100), 0xFF0000u);
    EXPECT_EQ(root.at(2 * 143 + 1, 2 * 100 + 1), 0xFF0000u);
    EXPECT_EQ(root.at(2 * 99, 2 * 100), 0x203040u);
}

// A display that cannot share memory with the program (one on another machine) gets the same
// picture through SDL's window surface: the first frame, a later rectangle, the margins.
TEST_F(SdlDisplayTest, WithoutSharedMemoryTheSamePictureArrives) {
    server_.Stop();
    ASSERT_TRUE(server_.Start(1920, 1080, kDisplays, kDisplayCount, false))
        << "no Xvfb display could be started";
    for (int scale : {2, 7}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        DisplayOptions options;
        options.ask.scale = scale;
        auto backend = Open(options);
        ASSERT_NE(backend, nullptr);
        int w = 0, h = 0;
        ASSERT_TRUE(backend->ScreenSize(&w, &h));
        std::vector<uint32_t> screen = ShowPattern(*backend, w, h);
        std::vector<uint32_t> shown = screen;
        const Rect changed{w / 3, h / 4, w / 3 + 20, h / 4 + 10};
        for (int y = changed.top; y < changed.bottom; ++y)
            for (int x = changed.left; x < changed.right; ++x)
                shown[size_t(y) * w + x] = screen[size_t(y) * w + x] = 0x00FF7F;
        screen[0] ^= 0xFFFFFF;  // outside the rectangle: must not show
        backend->Present(screen.data(), w, h, {changed});
        Pump(*backend, 50);

        Capture root;
        ASSERT_TRUE(CaptureRoot(&root));
        const int marginX = (1920 - w * scale) / 2, marginY = (1080 - h * scale) / 2;
        int firstX = -1, firstY = -1;
        EXPECT_EQ(WrongPixels(root, shown, w, h, scale, marginX, marginY, &firstX, &firstY), 0)
            << "first wrong pixel at " << firstX << "," << firstY;
    }
}

TEST_F(SdlDisplayTest, InputArrivesAsWindowsEvents) {
    auto backend = Open(DisplayOptions{});
    ASSERT_NE(backend, nullptr);
    Pump(*backend, 300);
    ASSERT_EQ(std::system("xdotool mousemove 301 201"), 0);
    Pump(*backend, 200);  // the pointer's first position, whatever comes of entering the window

    using K = InputEvent::Kind;
    // xdotool arguments; the events that must arrive, in order (other kinds are ignored)
    struct Expected {
        K kind;
        int code;  // virtual key, character or button
        bool alt;
        int x, y;
    };
    struct Case {
        const char* command;
        std::vector<Expected> events;
    };
    const Case kCases[] = {
        {"mousemove 641 361", {{K::MouseMove, 0, false, 320, 180}}},
        {"key a",
         {{K::KeyDown, 0x41, false, 0, 0},
          {K::Char, 'a', false, 0, 0},
          {K::KeyUp, 0x41, false, 0, 0}}},
        {"key shift+b",
         {{K::KeyDown, 0x10, false, 0, 0},
          {K::KeyDown, 0x42, false, 0, 0},
          {K::Char, 'B', false, 0, 0}}},
        {"key alt+x",
         {{K::KeyDown, 0x12, true, 0, 0},
          {K::KeyDown, 0x58, true, 0, 0},
          {K::Char, 'x', true, 0, 0}}},
        {"key alt+shift+p", {{K::KeyDown, 0x50, true, 0, 0}, {K::Char, 'P', true, 0, 0}}},
        {"key BackSpace", {{K::KeyDown, 0x08, false, 0, 0}, {K::Char, 0x08, false, 0, 0}}},
        {"key ctrl+c",
         {{K::KeyDown, 0x11, false, 0, 0},
          {K::KeyDown, 0x43, false, 0, 0},
          {K::Char, 0x03, false, 0, 0}}},
        {"key F1", {{K::KeyDown, 0x70, false, 0, 0}, {K::KeyUp, 0x70, false, 0, 0}}},
        {"click 3", {{K::ButtonDown, 1, false, 320, 180}, {K::ButtonUp, 1, false, 320, 180}}},
        {"mousemove 1919 1079 click 1",
         {{K::MouseMove, 0, false, 959, 539}, {K::ButtonDown, 0, false, 959, 539}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(std::system((std::string("xdotool ") + c.command).c_str()), 0);
        std::vector<InputEvent> got = Pump(*backend, 250);
        size_t next = 0;
        std::string seen;
        for (const InputEvent& e : got) {
            seen += std::to_string(int(e.kind)) + ":" +
                    std::to_string(e.kind == K::Char ? e.character : e.virtualKey) + " ";
            if (next == c.events.size() || e.kind != c.events[next].kind)
                continue;
            const Expected& x = c.events[next];
            const bool keyish = e.kind == K::KeyDown || e.kind == K::KeyUp;
            const bool match = (keyish && e.virtualKey == x.code && e.alt == x.alt) ||
                               (e.kind == K::Char && e.character == x.code && e.alt == x.alt) ||
                               (e.kind == K::MouseMove && e.x == x.x && e.y == x.y) ||
                               ((e.kind == K::ButtonDown || e.kind == K::ButtonUp) &&
                                e.button == x.code && e.x == x.x && e.y == x.y);
            if (match)
                ++next;
        }
        EXPECT_EQ(next, c.events.size()) << "events seen (kind:code): " << seen;
    }

    // The backend puts the pointer where the program asks, in the program's pixels.
    backend->WarpCursor(100, 50);
    std::vector<InputEvent> got = Pump(*backend, 200);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().kind, K::MouseMove);
    EXPECT_EQ(got.back().x, 100);
    EXPECT_EQ(got.back().y, 50);
    FILE* location = popen("xdotool getmouselocation --shell", "r");
    ASSERT_NE(location, nullptr);
    char text[256] = {};
    size_t n = fread(text, 1, sizeof text - 1, location);
    pclose(location);
    EXPECT_NE(std::string(text, n).find("X=200\nY=100\n"), std::string::npos) << text;
}

TEST_F(SdlDisplayTest, WaitingUsesNoCpuAndASignalEndsTheWait) {
    auto backend = Open(DisplayOptions{});
    ASSERT_NE(backend, nullptr);
    Pump(*backend, 200);

    const double cpu = CpuSeconds();
    const uint64_t start = backend->NowMs();
    std::vector<InputEvent> events;
    backend->WaitEvents(start + 500, events);
    while (backend->NowMs() < start + 500)
        backend->WaitEvents(start + 500, events);
    const uint64_t waited = backend->NowMs() - start;
    const double used = CpuSeconds() - cpu;
    EXPECT_GE(waited, 500u);
    EXPECT_LT(waited, 700u);
    EXPECT_LT(used, 0.02) << "CPU seconds used while waiting 500 ms";

    // A signal ends the wait at once, so that the launcher's handler is seen without delay.
    struct sigaction action {};
    action.sa_handler = [](int) {};
    struct sigaction previous {};
    sigaction(SIGUSR1, &action, &previous);
    const uint64_t before = backend->NowMs();
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(getpid(), SIGUSR1);
    }).detach();
    backend->WaitEvents(before + 2000, events);
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_LT(backend->NowMs() - before, 1000u);
}

TEST_F(SdlDisplayTest, AWaitForATimerTickSleepsOnce) {
    // The saver's tick: were the wait's clock not the one its sleep counts in, a sleep would
    // now and then end just short of the deadline, and the tick cost a second wake-up.
    auto backend = Open(DisplayOptions{});
    ASSERT_NE(backend, nullptr);
    Pump(*backend, 200);
    std::vector<InputEvent> events;
    constexpr int kTicks = 10;
    const long before = Sleeps();
    ASSERT_GE(before, 0);
    for (int i = 0; i < kTicks; ++i) {
        const uint64_t deadline = backend->NowMs() + 200;
        backend->WaitEvents(deadline, events);
        EXPECT_GE(backend->NowMs(), deadline);
    }
    EXPECT_TRUE(events.empty());
    EXPECT_LE(Sleeps() - before, kTicks) << "sleeps for " << kTicks << " ticks";
}

// Asks the window to close as a window manager does (WM_DELETE_WINDOW).
bool SendCloseRequest() {
    FILE* search = popen("xdotool search --name Fendash", "r");
    if (search == nullptr)
        return false;
    unsigned long window = 0;
    const bool found = std::fscanf(search, "%lu", &window) == 1;
    pclose(search);
    return found && SendDeleteWindow(window);
}

TEST_F(SdlDisplayTest, EachCloseRequestIsOneCloseAndNoQuit) {
    auto backend = Open(DisplayOptions{});
    ASSERT_NE(backend, nullptr);
    Pump(*backend, 200);
    for (int request = 0; request < 2; ++request) {
        ASSERT_TRUE(SendCloseRequest());
        std::vector<InputEvent> events = Pump(*backend, 200);
        int closes = 0, quits = 0;
        for (const InputEvent& e : events) {
            closes += e.kind == InputEvent::Kind::Close;
            quits += e.kind == InputEvent::Kind::Quit;
        }
        // A request may be refused (a protected saver), so every one is heard, once; none
        // ends the program by itself.
        EXPECT_EQ(closes, 1) << "request " << request;
        EXPECT_EQ(quits, 0) << "request " << request;
    }
}

TEST_F(SdlDisplayTest, ConfigureWindowShowsTheDesktopAndSurvivesAResize) {
    DisplayOptions options;
    options.window = WindowMode::Windowed;
    options.desktop = DesktopFill::DesktopColour;
    auto backend = Open(options);
    ASSERT_NE(backend, nullptr);
    int w = 0, h = 0;
    ASSERT_TRUE(backend->ScreenSize(&w, &h));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    Pump(*backend, 300);
    // One program pixel in the top-left corner, drawn by the platform.
    std::vector<uint32_t> screen(size_t(w) * h, 0xC0C0C0);
    screen[0] = 0xFF0000;
    backend->Present(screen.data(), w, h, {Rect{0, 0, 1, 1}});
    Pump(*backend, 100);

    // The grey area and the red square at its top-left corner, on the captured root.
    auto check = [](int expectedLeftMargin, int expectedTopMargin) {
        Capture root;
        ASSERT_TRUE(CaptureRoot(&root));
        int grey = 0, left = root.width, top = root.height, right = 0, bottom = 0;
        for (int y = 0; y < root.height; ++y)
            for (int x = 0; x < root.width; ++x) {
                uint32_t p = root.at(x, y);
                if (p != 0xC0C0C0 && p != 0xFF0000)
                    continue;
                grey += p == 0xC0C0C0;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        EXPECT_EQ(right - left, 1280);
        EXPECT_EQ(bottom - top, 960);
        EXPECT_EQ(grey, 1280 * 960 - 4);
        if (right > left) {
            EXPECT_EQ(root.at(left, top), 0xFF0000u);
            EXPECT_EQ(root.at(left + 1, top + 1), 0xFF0000u);
            EXPECT_EQ(root.at(left + 2, top), 0xC0C0C0u);
            // Black margins when the window is larger than the picture.
            if (expectedLeftMargin > 0) {
                EXPECT_EQ(root.at(left - 1, top), 0u);
            }
            if (expectedTopMargin > 0) {
                EXPECT_EQ(root.at(left, top - 1), 0u);
            }
        }
    };
    {
        SCOPED_TRACE("as opened");
        check(0, 0);
    }
    // The window surface is made again at the new size and everything drawn again, centred.
    ASSERT_EQ(std::system("xdotool search --name Fendash windowsize 1400 1000"), 0);
    Pump(*backend, 300);
    {
        SCOPED_TRACE("after a resize");
        check(60, 20);
    }
}

}  // namespace
