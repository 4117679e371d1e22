// The Win32 backend's choices: the program's screen and where it is drawn, and Windows' screen-
// saver command line in the launcher's terms.
#include "platform/backends/win32/win32_backend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::win32::ChooseSaverGeometry;
using platform::win32::PlaceScreen;
using platform::win32::TranslateSaverArguments;

TEST(Win32Backend, TheSaverScreenIsTheDisplayOverTheLargestScaleLeaving640x480) {
    // display, scale and screen asked for, the whole size the program needs (0: none given);
    // the screen and scale chosen
    const struct {
        int displayWidth, displayHeight, scale, width, height, wholeW, wholeH;
        int screenWidth, screenHeight, chosenScale;
    } cases[] = {
        {1280, 1024, 0, 0, 0, 0, 0, 640, 512, 2},
        {3840, 1080, 0, 0, 0, 0, 0, 1920, 540, 2},  // two monitors side by side
        {800, 600, 0, 0, 0, 0, 0, 800, 600, 1},
        {600, 400, 0, 0, 0, 0, 0, 600, 400, 1},
        {1920, 1080, 3, 0, 0, 0, 0, 640, 360, 3},
        {1920, 1080, 0, 640, 480, 0, 0, 640, 480, 2},
        // The standings board needs 646 lines: a 1024-line display stays at scale 1.
        {1280, 1024, 0, 0, 0, 640, 646, 1280, 1024, 1},
        {2560, 1440, 0, 0, 0, 640, 646, 1280, 720, 2},
        {3840, 2160, 0, 0, 0, 640, 646, 1280, 720, 3},
    };
    for (const auto& c : cases) {
        auto g = ChooseSaverGeometry(c.displayWidth, c.displayHeight, c.scale, c.width, c.height,
                                     c.wholeW, c.wholeH);
        EXPECT_EQ(g.screenWidth, c.screenWidth) << c.displayWidth << "x" << c.displayHeight;
        EXPECT_EQ(g.screenHeight, c.screenHeight) << c.displayWidth << "x" << c.displayHeight;
        EXPECT_EQ(g.scale, c.chosenScale) << c.displayWidth << "x" << c.displayHeight;
    }
}

TEST(Win32Backend, TheScreenIsCentredAtAWholeScaleOrShrunkWithItsAspect) {
    const struct {
        int clientWidth, clientHeight;
        int x, y, width, height, scale;
    } cases[] = {
        {1280, 1024, 0, 32, 1280, 960, 2},  // black bands above and below
        {640, 480, 0, 0, 640, 480, 1},     {700, 500, 30, 10, 640, 480, 1},
        {152, 112, 1, 0, 149, 112, 0},  // the Display settings' preview: shrunk
        {320, 120, 80, 0, 160, 120, 0},
    };
    for (const auto& c : cases) {
        auto p = PlaceScreen(640, 480, c.clientWidth, c.clientHeight);
        EXPECT_EQ(p.x, c.x) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ(p.y, c.y) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ(p.width, c.width) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ(p.height, c.height) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ(p.scale, c.scale) << c.clientWidth << "x" << c.clientHeight;
    }
}

TEST(Win32Backend, WindowsScreenSaverCommandLinesBecomeTheLaunchersArguments) {
    using Args = std::vector<std::string>;
    const struct {
        Args given, launched;
        uintptr_t owner;
    } cases[] = {
        {{"/s"}, {"/s"}, 0},
        {{"/S"}, {"/S"}, 0},
        {{}, {}, 0},
        {{"/c"}, {"/c"}, 0},
        {{"/c:4242"}, {"/c"}, 4242},
        {{"-C:77"}, {"/c"}, 77},
        {{"/p", "1234"}, {"--window-id", "1234"}, 0},
        {{"/P:99"}, {"--window-id", "99"}, 0},
        {{"--windir", "D:/x", "/p", "5"}, {"--windir", "D:/x", "--window-id", "5"}, 0},
        {{"/a", "31"}, {"/c"}, 31},
        // Not a window's number: left for the program, which then configures without an owner.
        {{"/p"}, {"/p"}, 0},
        {{"/p", "x"}, {"/p", "x"}, 0},
        {{"/c:"}, {"/c:"}, 0},
        {{"/cx"}, {"/cx"}, 0},
    };
    for (const auto& c : cases) {
        uintptr_t owner = 1;
        EXPECT_EQ(TranslateSaverArguments(c.given, &owner), c.launched)
            << (c.given.empty() ? "(empty)" : c.given[0]);
        EXPECT_EQ(owner, c.owner) << (c.given.empty() ? "(empty)" : c.given[0]);
    }
}

}  // namespace
