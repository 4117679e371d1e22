// The embedding backend: the launcher's embedding options, and under a private X
// server what the host's window shows, how it follows a resize and what it leaves alone.
#include "platform/backends/x11embed/x11embed_backend.h"

#include "platform/backends/screen_fit/screen_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/launcher.h"
#include "platform/platform.h"
#include "tests/support/x11embed_support.h"
#ifdef FENDASH_HAVE_REQUEST_LOG
#include "tests/support/x_request_log.h"
#endif

namespace {

using platform::LaunchOptions;
using platform::Placement;
using platform::PlaceScreen;
using platform::Rect;

TEST(X11EmbedOptionsTest, RootAndWindowIdInBothSpellings) {
    // arguments; expected root, window id text, command line, or an error
    struct Case {
        std::vector<std::string> args;
        bool ok, root;
        std::string windowId, commandLine;
    };
    static const Case kCases[] = {
        {{"-root"}, true, true, "", ""},
        {{"--root", "/s"}, true, true, "", "/s"},
        {{"-window-id", "0x2a00007"}, true, false, "0x2a00007", ""},
        {{"--window-id=41943047"}, true, false, "41943047", ""},
        {{"-root", "-window-id", "0X1f"}, true, true, "0X1f", ""},
        {{"--window-id", "0x"}, false, false, "", ""},
        {{"--window-id", "0"}, false, false, "", ""},
        {{"--window-id", "12ab"}, false, false, "", ""},
        {{"--window-id", "-5"}, false, false, "", ""},
        {{"--window-id", "0x100000000"}, false, false, "", ""},
        {{"-window-id"}, false, false, "", ""},
        {{"-rooted"}, true, false, "", "-rooted"},  // not an option: WinMain's text
    };
    for (const Case& c : kCases) {
        std::vector<std::string> storage = {"fendash"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& s : storage)
            argv.push_back(s.data());
        LaunchOptions options;
        std::string error;
        bool ok = platform::ParseLaunchOptions(int(argv.size()), argv.data(), &options, &error);
        SCOPED_TRACE(storage.back());
        ASSERT_EQ(ok, c.ok) << error;
        if (!ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(options.root, c.root);
        EXPECT_EQ(options.windowId, c.windowId);
        EXPECT_EQ(options.commandLine, c.commandLine);
    }
}

// Waits in the backend for at least ms of its real clock.
void WaitIn(platform::Backend& backend, uint64_t ms) {
    std::vector<platform::InputEvent> events;
    uint64_t end = backend.NowMs() + ms;
    while (backend.NowMs() < end)
        backend.WaitEvents(end, events);
    EXPECT_TRUE(events.empty()) << "the host's window gives no input";
}

// The host's request for its window (0: the root window).
platform::DisplayRequest Embedding(unsigned long hostWindow) {
    platform::DisplayRequest request;
    request.hostWindow = hostWindow;
    return request;
}

uint32_t At(const std::vector<uint32_t>& pixels, int width, int x, int y) {
    return pixels[size_t(y) * size_t(width) + size_t(x)];
}

// The window's pixels once done holds for them, or after five seconds. A present waits for no
// answer: its requests reach the server on the backend's own connection, which the test's own
// round trip does not wait for, so the picture is read until it has arrived.
template <class Done>
std::vector<uint32_t> PixelsOnce(xtest::Client& client, unsigned long window, int* w, int* h,
                                 Done&& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        client.Sync();
        std::vector<uint32_t> shown = client.Pixels(window, w, h);
        if (done(shown) || std::chrono::steady_clock::now() > until)
            return shown;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// On a server with shared memory and on one without (a display on another machine), which
// the backend sends to in different ways.
void DrawsScaledFollowsAResizeAndLeavesTheWindowAlone(int number, bool sharedMemory) {
    xtest::Server server(number, 1600, 1200, sharedMemory);
    if (!server.ok())
        GTEST_SKIP() << "Xvfb is not available";
    xtest::Client client;
    ASSERT_TRUE(client.ok());
    unsigned long host = client.MakeWindow(1280, 960);
    std::vector<unsigned long> before = client.TopLevels();

    std::string error;
    std::unique_ptr<platform::Backend> made =
        platform::x11embed::CreateBackend(Embedding(host), &error);
    ASSERT_NE(made, nullptr) << error;
    platform::Backend& backend = *made;
    int width = 0, height = 0;
    ASSERT_TRUE(backend.ScreenSize(&width, &height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    // A screen of four coloured quadrants, sent whole, then one changed rectangle.
    std::vector<uint32_t> screen(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            screen[size_t(y) * 640 + size_t(x)] =
                x < 320 ? (y < 240 ? 0xFF0000u : 0x00FF00u) : (y < 240 ? 0x0000FFu : 0xFFFF00u);
    backend.Present(screen.data(), 640, 480, {Rect{0, 0, 640, 480}});
    for (int y = 100; y < 110; ++y)
        for (int x = 50; x < 60; ++x)
            screen[size_t(y) * 640 + size_t(x)] = 0x123456;
    screen[0] = 0xABCDEF;  // changed but outside the dirty rectangle: not sent yet
    backend.Present(screen.data(), 640, 480, {Rect{50, 100, 60, 110}});
    int w = 0, h = 0;
    std::vector<uint32_t> shown = PixelsOnce(client, host, &w, &h, [&](const auto& p) {
        return p.size() == size_t(1280 * 960) && At(p, 1280, 119, 219) == 0x123456;
    });
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 960);
    // window point, expected colour
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    static const Probe kAtScale2[] = {
        {0, 0, 0xFF0000},     {639, 479, 0xFF0000},  {640, 479, 0x0000FF},
        {639, 480, 0x00FF00}, {1279, 959, 0xFFFF00}, {100, 200, 0x123456},
        {119, 219, 0x123456}, {120, 219, 0xFF0000},  {99, 200, 0xFF0000},
    };
    for (const Probe& p : kAtScale2)
        EXPECT_EQ(At(shown, w, p.x, p.y), p.colour) << "at " << p.x << "," << p.y;

    // The host shrinks its window: the same screen, at scale 1 with black margins around it.
    client.Resize(host, 700, 500);
    WaitIn(backend, 1100);
    client.Sync();
    shown = client.Pixels(host, &w, &h);
    ASSERT_EQ(w, 700);
    ASSERT_EQ(h, 500);
    static const Probe kAfterResize[] = {
        // The whole picture is drawn again from the screen, which holds the later change too.
        {29, 9, 0x000000},    {30, 10, 0xABCDEF},   {31, 10, 0xFF0000},
        {669, 489, 0xFFFF00}, {670, 489, 0x000000}, {669, 490, 0x000000},
        {80, 110, 0x123456},  {350, 10, 0x0000FF},  {349, 250, 0x00FF00},
    };
    for (const Probe& p : kAfterResize)
        EXPECT_EQ(At(shown, w, p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    int programW = 0, programH = 0;
    ASSERT_TRUE(backend.ScreenSize(&programW, &programH));
    EXPECT_EQ(programW, 640) << "the program's screen keeps its size";

    // Nothing selected input on the host's window, and no window of the backend's appeared.
    EXPECT_EQ(client.InputEventMasks(host), 0);
    EXPECT_EQ(client.TopLevels(), before);
    backend.WarpCursor(10, 10);  // must not move the host's pointer or fail
    backend.SetCursorVisible(false);
}

TEST(X11EmbedBackendTest, DrawsScaledFollowsAResizeAndLeavesTheWindowAlone) {
    {
        SCOPED_TRACE("shared memory");
        DrawsScaledFollowsAResizeAndLeavesTheWindowAlone(173, true);
    }
    {
        SCOPED_TRACE("no shared memory");
        DrawsScaledFollowsAResizeAndLeavesTheWindowAlone(181, false);
    }
}

// A screen of black with a white frame around it and one-pixel white lines across it, every
// 37 rows and every 53 columns (so that they fall anywhere within the window's pixels).
std::vector<uint32_t> Lines(int width, int height) {
    std::vector<uint32_t> screen(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1 || y % 37 == 18 ||
                x % 53 == 26)
                screen[size_t(y) * size_t(width) + size_t(x)] = 0xFFFFFF;
    return screen;
}

// What a window shows of Lines scaled down into placement p: black margins, the frame on all
// four sides (nothing cut off), and every line there with its whole brightness, spread over
// the window rows or columns it falls into (area averaging keeps it; dropping rows loses it).
void ExpectAllLinesShrunk(const std::vector<uint32_t>& shown, int w, int h, int screenW,
                          int screenH, const Placement& p) {
    int margin = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < p.x || x >= p.x + p.width || y < p.y || y >= p.y + p.height)
                margin += At(shown, w, x, y) != 0;
    EXPECT_EQ(margin, 0) << "the margins are black";
    auto red = [&](int x, int y) { return int(At(shown, w, x, y) >> 16); };
    // The sum of the red channel along a window column (or row) over what one screen row (or
    // column) covers: about 255 times the window's share of a screen pixel.
    auto across = [&](int line, int screenSize, int shownSize, int at, bool rows) {
        int from = int(int64_t(line) * shownSize / screenSize);
        int to = int((int64_t(line + 1) * shownSize + screenSize - 1) / screenSize);
        int sum = 0;
        for (int i = from; i < to; ++i)
            sum += rows ? red(at, (rows ? p.y : p.x) + i) : red((rows ? p.y : p.x) + i, at);
        return sum;
    };
    const double rowShare = 255.0 * p.height / screenH, columnShare = 255.0 * p.width / screenW;
    // Away from the crossing lines: the middle of the gaps between them.
    const int quietX = p.x + int(int64_t(53) * p.width / screenW);
    const int quietY = p.y + int(int64_t(37) * p.height / screenH);
    for (int y = 18; y < screenH; y += 37)
        EXPECT_NEAR(across(y, screenH, p.height, quietX, true), rowShare, 4) << "row " << y;
    for (int x = 26; x < screenW; x += 53)
        EXPECT_NEAR(across(x, screenW, p.width, quietY, false), columnShare, 4) << "column " << x;
    EXPECT_NEAR(across(0, screenH, p.height, quietX, true), rowShare, 4) << "top edge";
    EXPECT_NEAR(across(screenH - 1, screenH, p.height, quietX, true), rowShare, 4) << "bottom";
    EXPECT_NEAR(across(0, screenW, p.width, quietY, false), columnShare, 4) << "left edge";
    EXPECT_NEAR(across(screenW - 1, screenW, p.width, quietY, false), columnShare, 4) << "right";
}

TEST(X11EmbedBackendTest, APreviewPaneShowsTheWholeScreenScaledDown) {
    xtest::Server server(183, 1600, 1200);
    if (!server.ok())
        GTEST_SKIP() << "Xvfb is not available";
    xtest::Client client;
    ASSERT_TRUE(client.ok());
    // window size at start; the screen it gets; a size the host then shrinks it to
    struct Case {
        int windowW, windowH, screenW, screenH, resizeW, resizeH;
    };
    static const Case kCases[] = {
        {320, 240, 640, 480, 200, 150},
        {634, 356, 855, 480, 320, 240},
    };
    int x = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.windowW) + "x" + std::to_string(c.windowH));
        unsigned long host = client.MakeWindow(c.windowW, c.windowH, x, 0);
        x += c.windowW + 10;
        std::string error;
        std::unique_ptr<platform::Backend> backend =
            platform::x11embed::CreateBackend(Embedding(host), &error);
        ASSERT_NE(backend, nullptr) << error;
        int width = 0, height = 0;
        ASSERT_TRUE(backend->ScreenSize(&width, &height));
        ASSERT_EQ(width, c.screenW);
        ASSERT_EQ(height, c.screenH);
        std::vector<uint32_t> screen = Lines(width, height);
        backend->Present(screen.data(), width, height, {Rect{0, 0, width, height}});
        // The frame's bottom line is in the last piece sent.
        const Placement place = PlaceScreen(width, height, c.windowW, c.windowH);
        int w = 0, h = 0;
        std::vector<uint32_t> shown = PixelsOnce(client, host, &w, &h, [&](const auto& p) {
            return w == c.windowW &&
                   At(p, w, place.x + place.width / 2, place.y + place.height - 1) != 0;
        });
        ASSERT_EQ(w, c.windowW);
        ExpectAllLinesShrunk(shown, w, h, width, height,
                             PlaceScreen(width, height, c.windowW, c.windowH));

        // Only the changed part is sent again, averaged like the rest.
        for (int i = 0; i < width; ++i)
            screen[size_t(18) * size_t(width) + size_t(i)] = 0;
        backend->Present(screen.data(), width, height, {Rect{0, 18, width, 19}});
        screen = Lines(width, height);
        backend->Present(screen.data(), width, height, {Rect{0, 18, width, 19}});
        EXPECT_EQ(PixelsOnce(client, host, &w, &h, [&](const auto& p) { return p == shown; }),
                  shown)
            << "a partial present differs";

        client.Resize(host, c.resizeW, c.resizeH);
        WaitIn(*backend, 1100);
        client.Sync();
        shown = client.Pixels(host, &w, &h);
        ASSERT_EQ(w, c.resizeW);
        SCOPED_TRACE("after a resize");
        ExpectAllLinesShrunk(shown, w, h, width, height,
                             PlaceScreen(width, height, c.resizeW, c.resizeH));
    }
}

// What the window should show of a screen drawn at an integer scale from its top-left corner.
std::vector<uint32_t> Scaled(const std::vector<uint32_t>& screen, int width, int height,
                             int scale) {
    std::vector<uint32_t> shown(size_t(width) * size_t(height) * size_t(scale) * size_t(scale));
    for (int y = 0; y < height * scale; ++y)
        for (int x = 0; x < width * scale; ++x)
            shown[size_t(y) * size_t(width * scale) + size_t(x)] =
                At(screen, width, x / scale, y / scale);
    return shown;
}

// "" when the window shows what it should, else where it first differs.
std::string FirstDifference(xtest::Client& client, unsigned long window,
                            const std::vector<uint32_t>& expected, int expectedWidth) {
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = client.Pixels(window, &w, &h);
    if (w != expectedWidth || shown.size() != expected.size())
        return "the window is " + std::to_string(w) + "x" + std::to_string(h);
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != expected[i])
            return "at " + std::to_string(i % size_t(w)) + "," + std::to_string(i / size_t(w)) +
                   ": " + std::to_string(shown[i]) + " for " + std::to_string(expected[i]);
    return "";
}

#ifdef FENDASH_HAVE_REQUEST_LOG
// Counted by the server: the race's presents cost no round trip and send each changed
// rectangle once, nothing is sent again unasked, and what the server exposes is drawn again.
TEST(X11EmbedBackendTest, PresentsWaitForNothingAndExposuresAreDrawnAgain) {
    xtest::Server server(188, 1600, 1200);
    if (!server.ok())
        GTEST_SKIP() << "Xvfb is not available";
    xtest::Client client;
    ASSERT_TRUE(client.ok());
    unsigned long host = client.MakeWindow(1280, 960);
    xtest::RequestLog log;  // records the backend, which connects after it
    ASSERT_TRUE(log.ok()) << "the server has no RECORD extension";
    const int shm = log.ExtensionMajor("MIT-SHM");
    ASSERT_GT(shm, 0);

    std::string error;
    std::unique_ptr<platform::Backend> backend =
        platform::x11embed::CreateBackend(Embedding(host), &error);
    ASSERT_NE(backend, nullptr) << error;
    std::vector<uint32_t> screen = Lines(640, 480);
    backend->Present(screen.data(), 640, 480, {Rect{0, 0, 640, 480}});
    WaitIn(*backend, 500);
    ASSERT_TRUE(log.Mark());

    // Six seconds of ticks, each changing three racer-sized rectangles: more than a ring's
    // worth of pixels in all, and past the time of any periodic redraw.
    constexpr int kTicks = 30, kPerTick = 3;
    for (int tick = 0; tick < kTicks; ++tick) {
        std::vector<Rect> dirty;
        for (int k = 0; k < kPerTick; ++k) {
            const Rect r{(tick * 17 + k * 200) % 500, 40 + k * 150, 0, 0};
            const Rect d{r.left, r.top, r.left + 117, r.top + 18};
            for (int y = d.top; y < d.bottom; ++y)
                for (int x = d.left; x < d.right; ++x)
                    screen[size_t(y) * 640 + size_t(x)] =
                        uint32_t(tick * 0x0A0B0C + x * 3 + y) & 0xFFFFFF;
            dirty.push_back(d);
        }
        backend->Present(screen.data(), 640, 480, dirty);
        WaitIn(*backend, 200);
    }
    ASSERT_TRUE(log.Mark());
    // request, minor opcode (-1: a core request), how many are expected between the marks
    struct Expected {
        const char* what;
        int major, minor, count;
    };
    const Expected kDuringTicks[] = {
        {"round trips (XSync)", xtest::kGetInputFocus, -1, 0},
        {"window attribute reads", xtest::kGetWindowAttributes, -1, 0},
        {"geometry reads", xtest::kGetGeometry, -1, 0},
        {"images through the connection", xtest::kPutImage, -1, 0},
        {"shared-memory images", shm, xtest::kShmPutImage, kTicks * kPerTick},
    };
    for (const Expected& e : kDuringTicks)
        EXPECT_EQ(log.Between(0, 1, e.major, e.minor), e.count) << e.what;
    const std::vector<uint32_t> expected = Scaled(screen, 640, 480, 2);
    int w = 0, h = 0;
    auto arrived = [&](const std::vector<uint32_t>& p) { return p == expected; };
    PixelsOnce(client, host, &w, &h, arrived);
    EXPECT_EQ(FirstDifference(client, host, expected, 1280), "");

    // The server loses part of the window, then all of it: the backend draws them again, the
    // small part without waiting for the server.
    client.ExposeArea(host, 301, 207, 90, 41);
    WaitIn(*backend, 300);
    ASSERT_TRUE(log.Mark());
    EXPECT_EQ(log.Between(1, 2, xtest::kGetInputFocus), 0);
    EXPECT_EQ(log.Between(1, 2, shm, xtest::kShmPutImage), 1);
    PixelsOnce(client, host, &w, &h, arrived);
    EXPECT_EQ(FirstDifference(client, host, expected, 1280), "");
    client.ExposeArea(host, 0, 0, 1280, 960);
    WaitIn(*backend, 500);
    PixelsOnce(client, host, &w, &h, arrived);
    EXPECT_EQ(FirstDifference(client, host, expected, 1280), "");
}

// At scale 1 the framebuffer can lie in the backend's storage: its rectangles then go to the
// window from there, one shared-memory image each, and the window shows what the ring would
// have sent, margins and exposures included.
TEST(X11EmbedBackendTest, AFramebufferInTheBackendsStorageIsSentFromThere) {
    xtest::Server server(191, 1600, 1200);
    if (!server.ok())
        GTEST_SKIP() << "Xvfb is not available";
    xtest::Client client;
    ASSERT_TRUE(client.ok());
    constexpr int kWindowW = 700, kWindowH = 500;
    unsigned long host = client.MakeWindow(kWindowW, kWindowH);
    xtest::RequestLog log;
    ASSERT_TRUE(log.ok()) << "the server has no RECORD extension";
    const int shm = log.ExtensionMajor("MIT-SHM");
    ASSERT_GT(shm, 0);

    std::string error;
    std::unique_ptr<platform::Backend> backend =
        platform::x11embed::CreateBackend(Embedding(host), &error);
    ASSERT_NE(backend, nullptr) << error;
    int width = 0, height = 0;
    ASSERT_TRUE(backend->ScreenSize(&width, &height));
    const Placement p = PlaceScreen(width, height, kWindowW, kWindowH);
    ASSERT_EQ(p.scale, 1);
    uint32_t* storage = backend->ScreenStorage(width, height);
    ASSERT_NE(storage, nullptr);
    const size_t count = size_t(width) * size_t(height);
    EXPECT_TRUE(std::all_of(storage, storage + count, [](uint32_t v) { return v == 0; }));
    EXPECT_EQ(backend->ScreenStorage(width, height), nullptr) << "only one framebuffer";

    std::vector<uint32_t> screen = Lines(width, height);
    std::copy(screen.begin(), screen.end(), storage);
    backend->Present(storage, width, height, {Rect{0, 0, width, height}});
    WaitIn(*backend, 300);
    ASSERT_TRUE(log.Mark());
    constexpr int kTicks = 10, kPerTick = 3;
    for (int tick = 0; tick < kTicks; ++tick) {
        std::vector<Rect> dirty;
        for (int k = 0; k < kPerTick; ++k) {
            const Rect d{(tick * 17 + k * 200) % (width - 117), 40 + k * 150, 0, 0};
            for (int y = d.top; y < d.top + 18; ++y)
                for (int x = d.left; x < d.left + 117; ++x)
                    storage[size_t(y) * size_t(width) + size_t(x)] =
                        uint32_t(tick * 0x0A0B0C + x * 3 + y) & 0xFFFFFF;
            dirty.push_back(Rect{d.left, d.top, d.left + 117, d.top + 18});
        }
        backend->Present(storage, width, height, dirty);
        WaitIn(*backend, 100);
    }
    ASSERT_TRUE(log.Mark());
    EXPECT_EQ(log.Between(0, 1, xtest::kGetInputFocus), 0) << "round trips (XSync)";
    EXPECT_EQ(log.Between(0, 1, xtest::kPutImage), 0) << "images through the connection";
    EXPECT_EQ(log.Between(0, 1, shm, xtest::kShmPutImage), kTicks * kPerTick);

    std::vector<uint32_t> expected(size_t(kWindowW) * kWindowH, 0);
    for (int y = 0; y < height; ++y)
        std::copy_n(storage + size_t(y) * size_t(width), width,
                    expected.begin() + ptrdiff_t(size_t(y + p.y) * kWindowW + size_t(p.x)));
    int w = 0, h = 0;
    auto arrived = [&](const std::vector<uint32_t>& shown) { return shown == expected; };
    PixelsOnce(client, host, &w, &h, arrived);
    EXPECT_EQ(FirstDifference(client, host, expected, kWindowW), "");
    // Lost by the server, part and whole, and drawn again from the storage.
    client.ExposeArea(host, 301, 207, 90, 41);
    WaitIn(*backend, 300);
    PixelsOnce(client, host, &w, &h, arrived);
    EXPECT_EQ(FirstDifference(client, host, expected, kWindowW), "");
    client.Clear(host);
    client.ExposeArea(host, 0, 0, kWindowW, kWindowH);
    WaitIn(*backend, 300);
    PixelsOnce(client, host, &w, &h, arrived);
    EXPECT_EQ(FirstDifference(client, host, expected, kWindowW), "");
}
#endif

TEST(X11EmbedBackendTest, AWindowThatGoesAsksTheProgramToTerminate) {
    xtest::Server server(174, 800, 600);
    if (!server.ok())
        GTEST_SKIP() << "Xvfb is not available";
    xtest::Client client;
    ASSERT_TRUE(client.ok());
    unsigned long host = client.MakeWindow(640, 480);
    std::string error;
    std::unique_ptr<platform::Backend> backend =
        platform::x11embed::CreateBackend(Embedding(host), &error);
    ASSERT_NE(backend, nullptr) << error;
    platform::Backend& shown = *backend;
    platform::ScopedContext context(platform::Options{}, std::move(backend));
    // Through the platform's loop, which takes the backend's Quit as a termination request.
    platform::AdvanceTime(600);
    EXPECT_FALSE(platform::TerminationRequested());
    client.Destroy(host);
    platform::AdvanceTime(1100);
    EXPECT_TRUE(platform::TerminationRequested());
    std::vector<uint32_t> black(640 * 480, 0xFFFFFF);
    shown.Present(black.data(), 640, 480, {Rect{0, 0, 640, 480}});  // harmless once gone
}

TEST(X11EmbedBackendTest, RefusesAWindowThatDoesNotExist) {
    xtest::Server server(175, 800, 600);
    if (!server.ok())
        GTEST_SKIP() << "Xvfb is not available";
    std::string error;
    EXPECT_EQ(platform::x11embed::CreateBackend(Embedding(0x7ffff0), &error), nullptr);
    EXPECT_NE(error.find("no such window"), std::string::npos) << error;
    // The root window (0) is always there, and its size is the screen's.
    std::unique_ptr<platform::Backend> root =
        platform::x11embed::CreateBackend(Embedding(0), &error);
    ASSERT_NE(root, nullptr) << error;
    int width = 0, height = 0;
    ASSERT_TRUE(root->ScreenSize(&width, &height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
}

}  // namespace
