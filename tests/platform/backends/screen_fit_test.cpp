// The screen rule that every backend follows: the program's screen for an area, its window on a
// work area, where a screen is shown after the area changes, and the shown pixels themselves.
#include "platform/backends/screen_fit/screen_fit.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using platform::DisplayRequest;
using platform::FitScreen;
using platform::FitWindow;
using platform::Placement;
using platform::PlaceScreen;
using platform::Rect;
using platform::ScaledPicture;
using platform::ScreenAsk;

// The saver's ask: its standings board whole below a centred track.
ScreenAsk Saver(int scale = 0, int screenW = 0, int screenH = 0) {
    ScreenAsk ask;
    ask.scale = scale;
    ask.screenWidth = screenW;
    ask.screenHeight = screenH;
    ask.leastWidth = 640;
    ask.leastHeight = 646;
    return ask;
}

std::string Name(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

TEST(ScreenFitTest, TheScreenAndHowItIsShownForEachArea) {
    // area; --scale, --screen; expected screen; expected placement (scale 0: shrunk)
    struct Case {
        int areaW, areaH, scale, screenW, screenH;
        int expectW, expectH;
        Placement place;
    };
    static const Case kCases[] = {
        // Displays that hold the board: the largest whole scale that leaves 640 x 646.
        {1920, 1080, 0, 0, 0, 1920, 1080, {0, 0, 1920, 1080, 1}},
        {2560, 1440, 0, 0, 0, 1280, 720, {0, 0, 2560, 1440, 2}},
        {3840, 2160, 0, 0, 0, 1280, 720, {0, 0, 3840, 2160, 3}},
        {1280, 1024, 0, 0, 0, 1280, 1024, {0, 0, 1280, 1024, 1}},
        {1024, 768, 0, 0, 0, 1024, 768, {0, 0, 1024, 768, 1}},
        {1292, 1292, 0, 0, 0, 646, 646, {0, 0, 1292, 1292, 2}},
        {1921, 1293, 0, 0, 0, 960, 646, {0, 0, 1920, 1292, 2}},  // a margin of one pixel
        {640, 646, 0, 0, 0, 640, 646, {0, 0, 640, 646, 1}},      // exactly the board
        // Smaller: the smallest screen of the area's shape that holds it, shrunk to the area.
        {639, 646, 0, 0, 0, 640, 648, {0, 0, 638, 646, 0}},
        {640, 645, 0, 0, 0, 641, 646, {0, 0, 640, 645, 0}},
        {800, 600, 0, 0, 0, 862, 646, {0, 0, 800, 600, 0}},
        {1024, 600, 0, 0, 0, 1103, 646, {0, 0, 1024, 600, 0}},
        {634, 356, 0, 0, 0, 1151, 646, {0, 0, 634, 356, 0}},  // preview panes
        {695, 390, 0, 0, 0, 1152, 646, {0, 0, 695, 390, 0}},
        {320, 240, 0, 0, 0, 862, 646, {0, 0, 320, 240, 0}},
        {390, 844, 0, 0, 0, 640, 1386, {0, 0, 390, 844, 0}},  // a phone held upright
        {1, 1, 0, 0, 0, 646, 646, {0, 0, 1, 1, 0}},
        // Very thin areas: the long side stops at four least sizes, with black beside it.
        {10000, 100, 0, 0, 0, 2560, 646, {4802, 0, 396, 100, 0}},
        {100, 10000, 0, 0, 0, 640, 2584, {0, 4798, 100, 404, 0}},
        // The user's --scale and --screen, cut board or not.
        {1920, 1080, 2, 0, 0, 960, 540, {0, 0, 1920, 1080, 2}},
        {1920, 1080, 7, 0, 0, 274, 154, {1, 1, 1918, 1078, 7}},
        {320, 240, 3, 0, 0, 106, 80, {1, 0, 318, 240, 3}},
        {1920, 1080, 0, 640, 480, 640, 480, {320, 60, 1280, 960, 2}},
        {1920, 1080, 1, 640, 480, 640, 480, {640, 300, 640, 480, 1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Name(c.areaW, c.areaH) + " scale " + std::to_string(c.scale) + " screen " +
                     Name(c.screenW, c.screenH));
        const platform::Extent s =
            FitScreen(c.areaW, c.areaH, Saver(c.scale, c.screenW, c.screenH));
        EXPECT_EQ(Name(s.width, s.height), Name(c.expectW, c.expectH));
        const Placement p = PlaceScreen(s.width, s.height, c.areaW, c.areaH, c.scale);
        EXPECT_EQ(p.scale, c.place.scale);
        EXPECT_EQ(Name(p.x, p.y), Name(c.place.x, c.place.y)) << "the placement's corner";
        EXPECT_EQ(Name(p.width, p.height), Name(c.place.width, c.place.height));
        // Whatever the area, the picture lies inside it.
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.x + p.width, c.areaW);
        EXPECT_LE(p.y + p.height, c.areaH);
    }
}

TEST(ScreenFitTest, AScreenKeptWhileTheAreaChangesIsPlacedAgain) {
    // the screen; the new area; --scale (0: none); expected placement
    struct Case {
        int screenW, screenH, areaW, areaH, scale;
        Placement expect;
    };
    static const Case kCases[] = {
        {960, 720, 1920, 1440, 0, {0, 0, 1920, 1440, 2}},
        {960, 720, 1300, 1000, 0, {170, 140, 960, 720, 1}},  // centred on black
        {1920, 1080, 3840, 2160, 0, {0, 0, 3840, 2160, 2}},
        {1920, 1080, 3840, 2160, 1, {960, 540, 1920, 1080, 1}},  // --scale 1 stays 1
        {1920, 1080, 1280, 1024, 0, {0, 152, 1280, 720, 0}},     // a smaller mode: shrunk
        {862, 646, 1600, 1200, 0, {369, 277, 862, 646, 1}},      // never enlarged but whole
        {640, 480, 1300, 1000, 0, {10, 20, 1280, 960, 2}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Name(c.screenW, c.screenH) + " in " + Name(c.areaW, c.areaH));
        const Placement p = PlaceScreen(c.screenW, c.screenH, c.areaW, c.areaH, c.scale);
        EXPECT_EQ(p.scale, c.expect.scale);
        EXPECT_EQ(Name(p.x, p.y), Name(c.expect.x, c.expect.y));
        EXPECT_EQ(Name(p.width, p.height), Name(c.expect.width, c.expect.height));
    }
}

TEST(ScreenFitTest, AWindowOfItsOwnIsTheScreenAtTheLargestScaleThatFits) {
    // work area; least screen; --scale, --screen; preferred scale (a DPI's); expected screen
    // and client size
    struct Case {
        int workW, workH, leastW, leastH, scale, screenW, screenH, preferred;
        int expectW, expectH, clientW, clientH;
    };
    static const Case kCases[] = {
        // The windowed saver: the board whole.
        {1920, 1050, 640, 646, 0, 0, 0, 0, 640, 646, 640, 646},
        {2560, 1400, 640, 646, 0, 0, 0, 0, 640, 646, 1280, 1292},
        {3840, 2100, 640, 646, 0, 0, 0, 0, 640, 646, 1920, 1938},
        {800, 560, 640, 646, 0, 0, 0, 0, 640, 646, 555, 560},      // shrunk into a small desktop
        {1920, 1050, 640, 646, 2, 0, 0, 0, 640, 646, 1280, 1292},  // --scale: the user's
        // The configure dialog: by the monitor's DPI when given, never beyond the work area.
        {1920, 1080, 640, 480, 0, 0, 0, 0, 640, 480, 1280, 960},
        {1920, 1080, 640, 480, 0, 0, 0, 1, 640, 480, 640, 480},
        {1920, 1080, 640, 480, 0, 0, 0, 2, 640, 480, 1280, 960},
        {1920, 1080, 640, 480, 0, 0, 0, 3, 640, 480, 1280, 960},
        {3840, 2160, 640, 480, 0, 800, 600, 2, 800, 600, 1600, 1200},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Name(c.workW, c.workH) + " least " + Name(c.leastW, c.leastH) + " scale " +
                     std::to_string(c.scale) + " preferred " + std::to_string(c.preferred));
        ScreenAsk ask;
        ask.leastWidth = c.leastW;
        ask.leastHeight = c.leastH;
        ask.scale = c.scale;
        ask.screenWidth = c.screenW;
        ask.screenHeight = c.screenH;
        const platform::WindowFit fit = FitWindow(c.workW, c.workH, ask, c.preferred);
        EXPECT_EQ(Name(fit.screen.width, fit.screen.height), Name(c.expectW, c.expectH));
        EXPECT_EQ(Name(fit.clientWidth, fit.clientHeight), Name(c.clientW, c.clientH));
    }
}

TEST(ScreenFitTest, TheRequestGivesTheAsk) {
    DisplayRequest request;
    ScreenAsk ask = platform::ScreenAskFor(request);
    EXPECT_EQ(Name(ask.leastWidth, ask.leastHeight), "640x480") << "the dialogs' screen";
    EXPECT_EQ(ask.scale, 0);
    request.wholeWidth = 640;
    request.wholeHeight = 646;
    request.scale = 3;
    request.screenWidth = 800;  // half a size is none
    ask = platform::ScreenAskFor(request);
    EXPECT_EQ(Name(ask.leastWidth, ask.leastHeight), "640x646");
    EXPECT_EQ(ask.scale, 3);
    EXPECT_EQ(ask.screenWidth, 0);
    request.screenHeight = 600;
    EXPECT_EQ(platform::ScreenAskFor(request).screenHeight, 600);
}

// A screen of w x h pixels of a pattern, every pixel different from its neighbours.
std::vector<uint32_t> Pattern(int w, int h) {
    std::vector<uint32_t> screen(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            screen[size_t(y) * size_t(w) + size_t(x)] = uint32_t((x * 37 + y * 11) & 0xFF) << 16 |
                                                        uint32_t((x * 5 + y * 53) & 0xFF) << 8 |
                                                        uint32_t((x ^ y) & 0xFF);
    return screen;
}

// Every device pixel of the picture, row by row.
std::vector<uint32_t> Shown(const ScaledPicture& picture, const std::vector<uint32_t>& screen) {
    const Placement& p = picture.placement();
    std::vector<uint32_t> shown(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y)
        picture.Row(screen.data(), picture.screenWidth(), p.y + y, p.x, p.x + p.width,
                    &shown[size_t(y) * size_t(p.width)]);
    return shown;
}

TEST(ScreenFitTest, AtAWholeScaleEveryProgramPixelIsASquare) {
    const int w = 7, h = 5, s = 3;
    ScaledPicture picture;
    picture.Set(w, h, Placement{10, 4, w * s, h * s, s});
    const std::vector<uint32_t> screen = Pattern(w, h);
    const std::vector<uint32_t> shown = Shown(picture, screen);
    for (int y = 0; y < h * s; ++y)
        for (int x = 0; x < w * s; ++x)
            ASSERT_EQ(shown[size_t(y) * size_t(w * s) + size_t(x)],
                      screen[size_t(y / s) * size_t(w) + size_t(x / s)])
                << x << "," << y;
    // Any part of a row at any whole scale, as a backend sends a dirty rectangle: at scale 1 a
    // piece of the screen's row, at larger ones pixels repeated from wherever the part starts.
    for (int scale = 1; scale <= 3; ++scale) {
        ScaledPicture at;
        at.Set(w, h, Placement{10, 4, w * scale, h * scale, scale});
        const int y = 4 + 2 * scale;
        for (int x0 = 10; x0 < 10 + w * scale; ++x0)
            for (int x1 = x0 + 1; x1 <= 10 + w * scale; ++x1) {
                std::vector<uint32_t> got(size_t(x1 - x0)), want;
                at.Row(screen.data(), w, y, x0, x1, got.data());
                for (int x = x0; x < x1; ++x)
                    want.push_back(screen[size_t(2) * size_t(w) + size_t((x - 10) / scale)]);
                ASSERT_EQ(got, want) << "scale " << scale << ", " << x0 << " to " << x1;
            }
    }
    std::vector<uint32_t> part(4);
    picture.Row(screen.data(), w, 4 + 7, 10 + 5, 10 + 9, part.data());
    EXPECT_EQ(part, (std::vector<uint32_t>{screen[2 * w + 1], screen[2 * w + 2], screen[2 * w + 2],
                                           screen[2 * w + 2]}));

    const Rect covered = picture.Covered(Rect{2, 1, 4, 3});
    EXPECT_EQ(Name(covered.left, covered.top), Name(16, 7));
    EXPECT_EQ(Name(covered.right, covered.bottom), Name(22, 13));
    const Rect clipped = picture.Covered(Rect{-5, -5, 100, 1});
    EXPECT_EQ(Name(clipped.left, clipped.top), Name(10, 4));
    EXPECT_EQ(Name(clipped.right, clipped.bottom), Name(31, 7));
    EXPECT_EQ(picture.Covered(Rect{3, 3, 3, 5}).right, 0) << "an empty rectangle covers nothing";

    // Device pixels and program pixels: each device pixel of a square is its program pixel,
    // the margins the nearest edge's.
    // device point; expected program pixel
    static const struct {
        int x, y, sx, sy;
    } kPoints[] = {{10, 4, 0, 0}, {12, 6, 0, 0}, {13, 4, 1, 0},  {30, 18, 6, 4},
                   {0, 0, 0, 0},  {9, 3, 0, 0},  {31, 19, 6, 4}, {500, -7, 6, 0}};
    for (const auto& at : kPoints) {
        int sx = -1, sy = -1;
        picture.ScreenPoint(at.x, at.y, &sx, &sy);
        EXPECT_EQ(Name(sx, sy), Name(at.sx, at.sy)) << "at " << Name(at.x, at.y);
    }
    int x = 0, y = 0;
    picture.DevicePoint(6, 4, &x, &y);
    EXPECT_EQ(Name(x, y), Name(28, 16));
}

TEST(ScreenFitTest, ShrunkEachDevicePixelIsTheAverageOfWhatItCovers) {
    // Two by two into one: plain means.
    {
        ScaledPicture picture;
        picture.Set(4, 2, Placement{0, 0, 2, 1, 0});
        const std::vector<uint32_t> screen = {0x000000, 0x404040, 0x102030, 0x102030,
                                              0x808080, 0xC0C0C0, 0x102030, 0x102030};
        EXPECT_EQ(Shown(picture, screen), (std::vector<uint32_t>{0x606060, 0x102030}));
    }
    // Three into two: the middle pixel counts half in each, so 0, 90, 180 give 30 and 150.
    {
        ScaledPicture picture;
        picture.Set(3, 1, Placement{0, 0, 2, 1, 0});
        const std::vector<uint32_t> screen = {0x000000, 0x00005A, 0x0000B4};
        EXPECT_EQ(Shown(picture, screen), (std::vector<uint32_t>{0x00001E, 0x000096}));
    }
    // The saver's screen in a 320 x 240 preview: a one-pixel white line on black stays a line,
    // lighter, in every column; one colour all over stays exactly that colour.
    {
        const int w = 862, h = 646;
        ScaledPicture picture;
        picture.Set(w, h, PlaceScreen(w, h, 320, 240));
        ASSERT_TRUE(picture.shrunk());
        std::vector<uint32_t> screen(size_t(w) * size_t(h), 0);
        for (int x = 0; x < w; ++x)
            screen[size_t(300) * size_t(w) + size_t(x)] = 0xFFFFFF;
        const std::vector<uint32_t> shown = Shown(picture, screen);
        int lineRows = 0;
        for (int y = 0; y < 240; ++y) {
            const uint32_t p = shown[size_t(y) * 320 + 160];
            if (p != 0) {
                ++lineRows;
                EXPECT_GE(p & 0xFF, 0x30u) << "the line faded away at row " << y;
                for (int x = 0; x < 320; ++x)
                    ASSERT_EQ(shown[size_t(y) * 320 + size_t(x)], p) << x << "," << y;
            }
        }
        EXPECT_GE(lineRows, 1);
        EXPECT_LE(lineRows, 2);
        std::fill(screen.begin(), screen.end(), 0x3C7F11u);
        for (uint32_t p : Shown(picture, screen))
            ASSERT_EQ(p, 0x3C7F11u);
    }
}

// What a backend sends again after a change must hold every device pixel that the change
// altered: a changed program pixel, anywhere, changes no device pixel outside Covered.
TEST(ScreenFitTest, TheCoveredRectangleHoldsEveryDevicePixelAChangeAlters) {
    // screen; placement in a larger target
    struct Case {
        int screenW, screenH;
        Placement place;
    };
    static const Case kCases[] = {
        {862, 646, {3, 5, 320, 240, 0}},
        {1151, 646, {0, 0, 634, 356, 0}},
        {640, 1386, {1, 0, 390, 844, 0}},
        {97, 61, {2, 1, 194, 122, 2}},
    };
    std::mt19937 random(646);
    for (const Case& c : kCases) {
        SCOPED_TRACE(Name(c.screenW, c.screenH) + " shown " + Name(c.place.width, c.place.height));
        ScaledPicture picture;
        picture.Set(c.screenW, c.screenH, c.place);
        std::vector<uint32_t> screen = Pattern(c.screenW, c.screenH);
        const std::vector<uint32_t> before = Shown(picture, screen);
        for (int round = 0; round < 20; ++round) {
            const int sx = int(random() % uint32_t(c.screenW));
            const int sy = int(random() % uint32_t(c.screenH));
            std::vector<uint32_t> changed = screen;
            changed[size_t(sy) * size_t(c.screenW) + size_t(sx)] ^= 0x808080;
            const std::vector<uint32_t> after = Shown(picture, changed);
            const Rect r = picture.Covered(Rect{sx, sy, sx + 1, sy + 1});
            int altered = 0;
            for (int y = 0; y < c.place.height; ++y)
                for (int x = 0; x < c.place.width; ++x) {
                    const size_t at = size_t(y) * size_t(c.place.width) + size_t(x);
                    if (before[at] == after[at])
                        continue;
                    ++altered;
                    const int dx = c.place.x + x, dy = c.place.y + y;
                    ASSERT_TRUE(dx >= r.left && dx < r.right && dy >= r.top && dy < r.bottom)
                        << "device " << Name(dx, dy) << " altered by " << Name(sx, sy);
                }
            EXPECT_GE(altered, 1) << "a changed pixel left no trace at " << Name(sx, sy);
            // And the mouse at the rectangle's corner points at the changed pixel, or just
            // before it, by at most what one device pixel covers.
            int px = -1, py = -1;
            picture.ScreenPoint(r.left, r.top, &px, &py);
            const int reachX = c.screenW / c.place.width + 1;
            const int reachY = c.screenH / c.place.height + 1;
            EXPECT_TRUE(px <= sx && px >= sx - reachX) << px << " for " << sx;
            EXPECT_TRUE(py <= sy && py >= sy - reachY) << py << " for " << sy;
        }
    }
}

}  // namespace
