// The screen's changed rectangles: every changed pixel is in one, a frame of scattered small
// drawings stays a few small rectangles rather than one box around them all, and pixels drawn
// again with the value they hold mark nothing.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "win16/gdi.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/gdi/gdi_internal.h"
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
        std::vector<uint32_t> before = screen.pixels.Copy();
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

// A race-like frame, no part drawn over another: a filled panel, opaque text, a level and a
// slanted line, a pixel, a sprite
// from a bitmap (moved right by shift) and a copy of part of the screen. (A pixel drawn over
// within a frame and back changes twice and is marked.)
void DrawFrame(HDC dc, HDC sprite, int shift) {
    HBRUSH brush = CreateSolidBrush(RGB(0, 128, 0));
    RECT panel{10, 10, 150, 60};
    FillRect(dc, &panel, brush);
    DeleteObject(brush);
    SetBkColor(dc, RGB(255, 255, 255));
    TextOut(dc, 150, 75, "Lane 3", 6);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveTo(dc, 10, 70);
    LineTo(dc, 190, 70);
    MoveTo(dc, 160, 95);
    LineTo(dc, 195, 120);
    SetPixel(dc, 5, 5, RGB(128, 128, 128));
    BitBlt(dc, int16_t(20 + shift), 90, 30, 20, sprite, 0, 0, SRCCOPY);
    BitBlt(dc, 100, 90, 40, 20, dc, 10, 10, SRCCOPY);
}

// Each rectangle's four edges hold a changed pixel: no row or column of unchanged pixels is
// sent along at a rectangle's side.
void ExpectTight(const std::vector<platform::Rect>& rects, const std::vector<uint32_t>& before,
                 const platform::Screen& screen) {
    auto changed = [&](int x, int y) {
        size_t at = size_t(y) * screen.width + x;
        return screen.pixels[at] != before[at];
    };
    for (const platform::Rect& r : rects) {
        bool left = false, right = false, top = false, bottom = false;
        for (int y = r.top; y < r.bottom; ++y) {
            left = left || changed(r.left, y);
            right = right || changed(r.right - 1, y);
        }
        for (int x = r.left; x < r.right; ++x) {
            top = top || changed(x, r.top);
            bottom = bottom || changed(x, r.bottom - 1);
        }
        EXPECT_TRUE(left && right && top && bottom)
            << "rectangle " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(GdiScreen, ARedrawOfTheSamePixelsMarksNothingAndAChangeMarksOnlyWhatChanged) {
    platform::Options options;
    options.screenWidth = 200;
    options.screenHeight = 150;
    for (bool perPixel : {false, true}) {
        SCOPED_TRACE(perPixel ? "pixel by pixel" : "row by row");
        platform::ScopedContext context(options);
        platform::Screen& screen = platform::GetScreen();
        screen.perPixel = perPixel;
        platform::PaletteImage image;
        image.width = 30;
        image.height = 20;
        image.palette[1] = 0xFF0000;
        image.palette[2] = 0x0000FF;
        for (int p = 0; p < image.width * image.height; ++p)
            image.pixels.push_back(uint8_t(p % 7 == 0 ? 2 : 1));
        HDC sprite = CreateCompatibleDC(0);
        SelectObject(sprite, platform::CreateBitmapFromImage(image));
        HDC dc = GetDC(0);

        DrawFrame(dc, sprite, 0);
        EXPECT_FALSE(screen.dirty.empty());
        platform::PresentScreen();
        DrawFrame(dc, sprite, 0);
        EXPECT_TRUE(screen.dirty.empty()) << screen.dirty.size() << " rectangles";

        // The sprite one pixel to the right: what changed is within its rows and one column
        // wider, and each rectangle is tight around changed pixels.
        std::vector<uint32_t> before = screen.pixels.Copy();
        DrawFrame(dc, sprite, 1);
        ASSERT_FALSE(screen.dirty.empty());
        ExpectTight(screen.dirty, before, screen);
        for (const platform::Rect& r : screen.dirty) {
            EXPECT_GE(r.left, 20);
            EXPECT_LE(r.right, 51);
            EXPECT_GE(r.top, 90);
            EXPECT_LE(r.bottom, 110);
        }
        for (int y = 0; y < screen.height; ++y) {
            for (int x = 0; x < screen.width; ++x) {
                size_t at = size_t(y) * screen.width + x;
                if (screen.pixels[at] != before[at]) {
                    ASSERT_TRUE(Covered(screen.dirty, x, y)) << x << "," << y;
                }
            }
        }
        platform::PresentScreen();

        // A fill over pixels of which only a few differ marks exactly those.
        SetPixel(dc, 160, 130, RGB(1, 2, 3));
        SetPixel(dc, 163, 131, RGB(1, 2, 3));
        platform::PresentScreen();
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        RECT span{150, 125, 190, 140};
        FillRect(dc, &span, black);
        DeleteObject(black);
        ASSERT_EQ(screen.dirty.size(), 1u);
        EXPECT_EQ(screen.dirty[0].left, 160);
        EXPECT_EQ(screen.dirty[0].top, 130);
        EXPECT_EQ(screen.dirty[0].right, 164);
        EXPECT_EQ(screen.dirty[0].bottom, 132);
        ReleaseDC(0, dc);
        DeleteDC(sprite);
    }
}

// A backend that offers memory for the framebuffer (of one size only) and keeps what it was
// asked to show.
class StorageBackend : public platform::HeadlessBackend {
  public:
    StorageBackend(int width, int height) : width_(width), height_(height) {
        storage.assign(size_t(width) * size_t(height), 0);
    }
    uint32_t* ScreenStorage(int width, int height) override {
        return width == width_ && height == height_ ? storage.data() : nullptr;
    }
    void Present(const uint32_t* pixels, int width, int height,
                 const std::vector<platform::Rect>& dirty) override {
        presented = pixels;
        HeadlessBackend::Present(pixels, width, height, dirty);
    }
    std::vector<uint32_t> storage;
    const uint32_t* presented = nullptr;

  private:
    int width_, height_;
};

TEST(GdiScreen, TheFramebufferLiesWhereTheBackendOffersIt) {
    // offered width, the desktop colour; whether the storage is taken
    struct Case {
        int offeredWidth;
        uint32_t desktop;
        bool taken;
    };
    static const Case kCases[] = {
        {200, 0x000000, true},
        {200, 0x123456, true},
        {199, 0x123456, false},  // memory for another size: the platform keeps its own
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE("offered " + std::to_string(c.offeredWidth) + ", desktop " +
                     std::to_string(c.desktop));
        platform::Options options;
        options.screenWidth = 200;
        options.screenHeight = 150;
        options.desktopColour = c.desktop;
        auto made = std::make_unique<StorageBackend>(c.offeredWidth, 150);
        StorageBackend& backend = *made;
        platform::ScopedContext context(options, std::move(made));
        platform::Screen& screen = platform::GetScreen();
        ASSERT_EQ(screen.pixels.size(), size_t(200 * 150));
        EXPECT_EQ(screen.pixels.data() == backend.storage.data(), c.taken);
        for (size_t i = 0; i < screen.pixels.size(); ++i)
            ASSERT_EQ(screen.pixels[i], c.desktop) << "pixel " << i;

        HDC dc = GetDC(0);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT r{10, 20, 30, 40};
        FillRect(dc, &r, red);
        DeleteObject(red);
        ReleaseDC(0, dc);
        platform::PresentScreen();
        EXPECT_EQ(backend.presented, screen.pixels.data());
        EXPECT_EQ(screen.pixels[size_t(25) * 200 + 15], 0xFF0000u);
        if (c.taken)
            EXPECT_EQ(backend.storage[size_t(25) * 200 + 15], 0xFF0000u);
        else
            EXPECT_EQ(backend.storage[size_t(25) * 200 + 15], 0u) << "the offer was not taken";
    }
}

}  // namespace
