// The screen's changed rectangles: every changed pixel is in one, and a frame of scattered
// small drawings stays a few small rectangles rather than one box around them all.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "display/gdi.h"
#include "platform/gdi_internal.h"
#include "platform/platform.h"

namespace {

bool Covered(const std::vector<platform::Rect>& rects, int x, int y) {
    for (const platform::Rect& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

TEST(GdiScreen, EveryChangedPixelIsInAChangedRectangle) {
    platform::Options options;
    options.screenWidth = 200;
    options.screenHeight = 150;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        platform::ScopedContext context(options);
        std::mt19937 random(seed);
        platform::Screen& screen = platform::GetScreen();
        std::vector<uint32_t> before = screen.pixels;
        HDC dc = GetDC(0);
        // Enough separate drawings to fill the list, so that merging is exercised.
        for (int n = 0; n < 120; ++n) {
            int x = int(random() % 220) - 10, y = int(random() % 170) - 10;
            COLORREF colour = RGB(random() % 255 + 1, 0, 0);
            if (n % 3 == 0) {
                RECT rect{int16_t(x), int16_t(y), int16_t(x + int(random() % 12)),
                          int16_t(y + int(random() % 6))};
                HBRUSH brush = CreateSolidBrush(colour);
                FillRect(dc, &rect, brush);
                DeleteObject(brush);
            } else {
                SetPixel(dc, int16_t(x), int16_t(y), colour);
            }
            ASSERT_LE(screen.dirty.size(), 32u) << "seed " << seed;
        }
        ReleaseDC(0, dc);
        int changed = 0;
        for (int y = 0; y < screen.height; ++y) {
            for (int x = 0; x < screen.width; ++x) {
                if (screen.pixels[size_t(y) * screen.width + x] ==
                    before[size_t(y) * screen.width + x])
                    continue;
                ++changed;
                ASSERT_TRUE(Covered(screen.dirty, x, y))
                    << "seed " << seed << ": pixel " << x << "," << y << " changed unmarked";
            }
        }
        EXPECT_GT(changed, 60) << "seed " << seed;
    }
}

TEST(GdiScreen, ATracksLinesAndTicksStayNarrowRectangles) {
    platform::Options options;
    options.screenWidth = 640;
    options.screenHeight = 480;
    platform::ScopedContext context(options);
    HDC dc = GetDC(0);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    // Six level lines 30 apart with five ticks above and below each: 66 drawings in all.
    for (int line = 0; line < 6; ++line) {
        int y = 100 + 30 * line;
        MoveTo(dc, 100, int16_t(y));
        LineTo(dc, 468, int16_t(y));
        for (int tick = 0; tick < 5; ++tick) {
            SetPixel(dc, int16_t(100 + 91 * tick), int16_t(y - 1), RGB(128, 128, 128));
            SetPixel(dc, int16_t(100 + 91 * tick), int16_t(y + 1), RGB(128, 128, 128));
        }
    }
    ReleaseDC(0, dc);
    int64_t area = 0;
    for (const platform::Rect& r : platform::GetScreen().dirty)
        area += int64_t(r.right - r.left) * (r.bottom - r.top);
    // At most three rows of each line; one box around them all would be 368 x 153.
    EXPECT_LE(area, 6 * 368 * 3);
    EXPECT_GE(area, 6 * 368 + 60);
}

}  // namespace
