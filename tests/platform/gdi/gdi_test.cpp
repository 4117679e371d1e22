// Pixel tests of the drawing calls on the screen and on bitmaps, and of handle checking.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "win16/gdi.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/platform.h"
#include "platform/formats/bmp.h"
#include "platform/formats/png.h"
#include "platform/formats/resource_module.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Differs from black, white and the numbered image's colours (their green is a multiple of 16,
// this one is 2), so a pixel still holding it was not drawn.
constexpr COLORREF kSentinel = RGB(1, 2, 3);

// The tests write 64 and 48 out again as loop bounds, clip positions and PNG offsets, so a change
// of size here has to be carried through to them.
platform::Options SmallScreen() {
    platform::Options options;
    options.screenWidth = 64;
    options.screenHeight = 48;
    return options;
}

// Needs a live ScopedContext. It takes and gives back its own device context, so the live counts
// checked later are unaffected. A RECT excludes its right and bottom edges, so width and height
// reach the last column and row.
void FillScreen(COLORREF colour) {
    HDC dc = GetDC(0);
    RECT all{0, 0, int16_t(platform::ScreenWidth()), int16_t(platform::ScreenHeight())};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(0, dc);
}

// The set of screen pixels that are not the given colour, as "x,y" strings.
std::vector<std::string> PixelsNot(COLORREF colour) {
    // Scans row by row from the top, so the result is ordered by y and then x. An empty result
    // means the whole screen has the given colour.
    std::vector<std::string> found;
    for (int y = 0; y < platform::ScreenHeight(); ++y)
        for (int x = 0; x < platform::ScreenWidth(); ++x)
            if (platform::ScreenPixel(x, y) != colour)
                found.push_back(std::to_string(x) + "," + std::to_string(y));
    return found;
}

// A 4 x 3 image whose pixel (x, y) has palette index y * 4 + x, palette entry i = grey level i.
platform::PaletteImage NumberedImage() {
    // Twelve pixels use indices 0 to 11, so each pixel has a colour of its own and a misplaced
    // copy shows. The extra step in red also makes swapped red and blue visible: entry 3 is
    // 0x313030, not 0x303031.
    platform::PaletteImage image;
    image.width = 4;
    image.height = 3;
    for (int i = 0; i < 16; ++i)
        image.palette[i] = uint32_t(i * 0x101010 + 0x010000);  // red channel one above
    for (int i = 0; i < 12; ++i)
        image.pixels.push_back(uint8_t(i));
    return image;
}
// Must repeat the index and palette formulas of NumberedImage. Pixel (1, 2) is index 9, palette
// value 0x919090, which ToColorref turns into the form GetPixel and ScreenPixel return. Valid for
// x from 0 to 3 and y from 0 to 2.
COLORREF NumberedColour(int x, int y) {
    int i = y * 4 + x;
    return platform::ToColorref(uint32_t(i * 0x101010 + 0x010000));
}

// Covers the half-open rule for lines: the start pixel is drawn and the end pixel is not,
// whichever way the line runs. Going left from 6 to 2 therefore leaves 3 to 6 set.
TEST(Gdi, LinesStopBeforeTheirEndPoint) {
    // Columns: start, end, the pixels expected (in drawing order).
    struct Case {
        int x0, y0, x1, y1;
        std::vector<std::string> pixels;
    };
    const Case cases[] = {
        {2, 3, 6, 3, {"2,3", "3,3", "4,3", "5,3"}},  // rightwards
        {6, 3, 2, 3, {"3,3", "4,3", "5,3", "6,3"}},  // leftwards
        {5, 1, 5, 4, {"5,1", "5,2", "5,3"}},         // downwards
        {1, 1, 4, 4, {"1,1", "2,2", "3,3"}},         // diagonal
        {7, 7, 7, 7, {}},                            // zero length draws nothing
        {-2, 0, 2, 0, {"0,0", "1,0"}},               // clipped at the screen's edge
    };
    for (const Case& c : cases) {
        // A new context per case gives a black screen again, which PixelsNot(0) below depends on,
        // and a pen position and settings untouched by the case before.
        platform::ScopedContext context(SmallScreen());
        HDC dc = GetDC(0);
        SelectObject(dc, GetStockObject(WHITE_PEN));
        MoveTo(dc, int16_t(c.x0), int16_t(c.y0));
        ASSERT_TRUE(LineTo(dc, int16_t(c.x1), int16_t(c.y1)));
        // MoveTo returns the previous position with x in the low word and y in the high word, so
        // this second call reads where LineTo left the pen. An end at 6,3 comes back as
        // 0x00030006, and the end is reported even for the line that draws nothing.
        EXPECT_EQ(MoveTo(dc, 0, 0), DWORD(MAKELONG(c.x1, c.y1))) << "the pen moves to the end";
        ReleaseDC(0, dc);
        std::vector<std::string> expected = c.pixels;
        // The table and the scan list pixels in different orders. Sorting both as text makes this
        // a comparison of sets; that "10,1" would sort before "2,1" does no harm, since both sides
        // sort alike.
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> drawn = PixelsNot(0);
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(drawn, expected)
            << "line " << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

// The mode works on each colour channel bit by bit. XOR of pen (255, 255, 0) with red (255, 0, 0)
// gives (0, 255, 0); NOT ignores the pen and turns (0, 255, 16) into (255, 0, 239).
TEST(Gdi, Rop2ModesCombinePenAndScreen) {
    // Columns: mode, pen colour, screen colour before, after.
    struct Case {
        int16_t mode;
        COLORREF pen, before, after;
    };
    const Case cases[] = {
        {R2_WHITE, RGB(0, 0, 0), kRed, kWhite},  // white whatever the pen
        {R2_COPYPEN, RGB(0, 0, 255), kRed, RGB(0, 0, 255)},
        {R2_XORPEN, RGB(255, 255, 0), kRed, RGB(0, 255, 0)},
        {R2_NOT, RGB(0, 0, 0), RGB(0, 255, 16), RGB(255, 0, 239)},
        {R2_BLACK, kWhite, kRed, RGB(0, 0, 0)},
        {R2_NOP, kWhite, kRed, kRed},
    };
    for (const Case& c : cases) {
        platform::ScopedContext context(SmallScreen());
        FillScreen(c.before);
        HDC dc = GetDC(0);
        HPEN pen = CreatePen(PS_SOLID, 1, c.pen);
        // The old pen is kept so that it can be selected again before the new one is deleted: GDI
        // objects are not to be deleted while a context still uses them.
        HGDIOBJ oldPen = SelectObject(dc, pen);
        // SetROP2 returns the mode it replaces, so the one call both sets the case's mode and
        // checks the default.
        EXPECT_EQ(SetROP2(dc, c.mode), R2_COPYPEN) << "a new context starts with R2_COPYPEN";
        MoveTo(dc, 10, 10);
        LineTo(dc, 13, 10);
        EXPECT_EQ(platform::ScreenPixel(11, 10), c.after) << "mode " << c.mode;
        EXPECT_EQ(platform::ScreenPixel(13, 10), c.before) << "end point untouched";
        SelectObject(dc, oldPen);
        EXPECT_TRUE(DeleteObject(pen));
        ReleaseDC(0, dc);
    }
}

// Compares the full screen with a per-pixel model of the copy, so a pixel written outside the
// overlap fails just as a missing one does.
TEST(Gdi, BitBltCopiesOnlyTheOverlapOfSourceAndScreen) {
    // Columns: destination x, y, width, height, source x, y.
    struct Case {
        int x, y, w, h, sx, sy;
    };
    const Case cases[] = {
        {10, 10, 4, 3, 0, 0},    // the whole bitmap
        {10, 10, 9, 9, 0, 0},    // wider than the bitmap: only the bitmap's pixels land
        {-2, -1, 4, 3, 0, 0},    // off the top-left of the screen
        {62, 46, 4, 3, 0, 0},    // off the bottom-right
        {20, 20, 3, 2, 1, 1},    // a sub-rectangle
        {20, 20, 4, 3, -1, -2},  // source before the bitmap's origin
    };
    for (const Case& c : cases) {
        platform::ScopedContext context(SmallScreen());
        FillScreen(kSentinel);
        HDC screen = GetDC(0);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = platform::CreateBitmapFromImage(NumberedImage());
        ASSERT_NE(bitmap, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        // A memory context starts with a default bitmap selected, so a successful first selection
        // returns a handle that is not zero. It is needed again to free the test's bitmap.
        ASSERT_NE(old, 0);
        ASSERT_TRUE(BitBlt(screen, int16_t(c.x), int16_t(c.y), int16_t(c.w), int16_t(c.h), memory,
                           int16_t(c.sx), int16_t(c.sy), SRCCOPY));
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Maps a screen pixel back to the bitmap pixel that should land there. For the
                // blit to -2,-1, screen pixel 0,0 takes bitmap pixel 2,1. For source -1,-2 at
                // 20,20, just screen pixels 21 to 23 of row 22 have a source inside the bitmap.
                int bx = x - c.x + c.sx, by = y - c.y + c.sy;
                bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h && bx >= 0 &&
                              bx < 4 && by >= 0 && by < 3;
                COLORREF expected = inside ? NumberedColour(bx, by) : kSentinel;
                ASSERT_EQ(platform::ScreenPixel(x, y), expected)
                    << "pixel " << x << "," << y << " of blit at " << c.x << "," << c.y;
            }
        }
        // The order matters: a bitmap that is still selected cannot be deleted, so the context
        // lets go of it first. The counts after this show that nothing of the case is left alive.
        SelectObject(memory, old);
        DeleteDC(memory);
        ReleaseDC(0, screen);
        EXPECT_TRUE(DeleteObject(bitmap));
        EXPECT_EQ(platform::LiveBitmaps(), 0);
        EXPECT_EQ(platform::LiveDeviceContexts(), 0);
    }
}

TEST(Gdi, BitBltRefusesOtherRasterOperationsAndBadContexts) {
    platform::ScopedContext context(SmallScreen());
    HDC screen = GetDC(0);
    HDC memory = CreateCompatibleDC(screen);
    // The contexts and the rectangle are valid here, so the raster operation alone is the reason
    // for the refusal.
    EXPECT_FALSE(BitBlt(screen, 0, 0, 1, 1, memory, 0, 0, 0x00660046L /* SRCINVERT */));
    EXPECT_FALSE(BitBlt(screen, 0, 0, 1, 1, 0, 0, 0, SRCCOPY));
    // Deleted early on purpose: the next call passes a handle that was valid a moment ago and must
    // now be recognised as stale.
    DeleteDC(memory);
    EXPECT_FALSE(BitBlt(screen, 0, 0, 1, 1, memory, 0, 0, SRCCOPY)) << "deleted source";
    ReleaseDC(0, screen);
}

// The string is longer than the count, so text drawn up to its terminator instead of the count
// would spill past the two cells and overwrite sentinel pixels there.
TEST(Gdi, TextOutDrawsExactlyCountCellsOfTheBackgroundColour) {
    platform::ScopedContext context(SmallScreen());
    FillScreen(kSentinel);
    const platform::BitmapFont& font = platform::GetFont(platform::FontId::System);
    HDC dc = GetDC(0);
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, kWhite);
    const char text[] = "W8xyz";
    ASSERT_TRUE(TextOut(dc, 3, 5, text, 2));
    int cellsWidth = font.glyph('W').advance + font.glyph('8').advance;
    // The extent packs the width in the low word and the height in the high word. It has to agree
    // with the glyph advances, since the cell area tested below is computed from them.
    EXPECT_EQ(LOWORD(GetTextExtent(dc, text, 2)), cellsWidth);
    EXPECT_EQ(HIWORD(GetTextExtent(dc, text, 2)), font.height());
    ReleaseDC(0, dc);
    int white = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            COLORREF pixel = platform::ScreenPixel(x, y);
            bool inCells = x >= 3 && x < 3 + cellsWidth && y >= 5 && y < 5 + font.height();
            if (inCells) {
                // In the default opaque mode the whole cell is painted, so neither the sentinel
                // nor a blend of the two colours may remain inside it.
                ASSERT_TRUE(pixel == kWhite || pixel == 0) << "cell pixel " << x << "," << y;
                white += pixel == kWhite;
            } else {
                ASSERT_EQ(pixel, kSentinel) << "outside the two cells " << x << "," << y;
            }
        }
    }
    EXPECT_GT(white, 10) << "the glyphs are drawn";
}

TEST(Gdi, TransparentTextLeavesTheBackground) {
    platform::ScopedContext context(SmallScreen());
    FillScreen(kSentinel);
    HDC dc = GetDC(0);
    SetTextColor(dc, kWhite);
    // SetBkMode returns the mode it replaces, which shows that a new context starts out opaque.
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    TextOut(dc, 0, 0, "H", 1);
    ReleaseDC(0, dc);
    for (const std::string& where : PixelsNot(kSentinel)) {
        // std::stoi stops at the comma, so "12,5" gives 12 for x, and the text after the comma
        // gives 5 for y.
        int x = std::stoi(where), y = std::stoi(where.substr(where.find(',') + 1));
        EXPECT_EQ(platform::ScreenPixel(x, y), kWhite) << where;
    }
    // Without this the loop above would pass when no text was drawn at all.
    EXPECT_FALSE(PixelsNot(kSentinel).empty());
}

TEST(Gdi, PixelsRectanglesAndFrames) {
    platform::ScopedContext context(SmallScreen());
    HDC dc = GetDC(0);
    EXPECT_EQ(SetPixel(dc, 5, 6, RGB(128, 128, 128)), RGB(128, 128, 128));
    EXPECT_EQ(GetPixel(dc, 5, 6), RGB(128, 128, 128));
    EXPECT_EQ(SetPixel(dc, 64, 0, kWhite), CLR_INVALID) << "outside the screen";
    EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);
    RECT fill{10, 10, 13, 12};
    EXPECT_EQ(FillRect(dc, &fill, HBRUSH(GetStockObject(WHITE_BRUSH))), 1);
    RECT frame{20, 20, 24, 24};
    EXPECT_EQ(FrameRect(dc, &frame, HBRUSH(GetStockObject(LTGRAY_BRUSH))), 1);
    EXPECT_EQ(FillRect(dc, &fill, 0), 0) << "bad brush";
    ReleaseDC(0, dc);
    // Fill: right and bottom edges excluded.
    EXPECT_EQ(platform::ScreenPixel(12, 11), kWhite);
    EXPECT_EQ(platform::ScreenPixel(13, 11), 0u);
    EXPECT_EQ(platform::ScreenPixel(12, 12), 0u);
    // Frame: the outline only, inside the rectangle.
    EXPECT_EQ(platform::ScreenPixel(20, 20), RGB(192, 192, 192));
    EXPECT_EQ(platform::ScreenPixel(23, 23), RGB(192, 192, 192));
    EXPECT_EQ(platform::ScreenPixel(21, 21), 0u);
    EXPECT_EQ(platform::ScreenPixel(24, 23), 0u);
    // One pixel, a 3 x 2 fill and the outline of a 4 x 4 frame (16 less the 4 inside). The exact
    // total also shows that the refused calls left no stray pixels.
    EXPECT_EQ(PixelsNot(0).size(), 1u + 6u + 12u);
}

TEST(Gdi, DrawingIntoABitmapUsesItsPalette) {
    platform::ScopedContext context(SmallScreen());
    HDC memory = CreateCompatibleDC(0);
    HBITMAP bitmap = platform::CreateBitmapFromImage(NumberedImage());
    HGDIOBJ old = SelectObject(memory, bitmap);
    // The nearest palette entry is taken.
    EXPECT_EQ(SetPixel(memory, 0, 0, RGB(0x31, 0x30, 0x30)), NumberedColour(3, 0));
    // Pixel (3, 2) has index 11 and was not drawn on, so it still reads as 0xB1B0B0 from the
    // image's palette.
    EXPECT_EQ(GetPixel(memory, 3, 2), NumberedColour(3, 2));
    EXPECT_EQ(GetPixel(memory, 4, 0), CLR_INVALID) << "outside the bitmap";
    SelectObject(memory, old);
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(0, 0, 0)) << "back to the 1 x 1 default bitmap";
    DeleteDC(memory);
    DeleteObject(bitmap);
}

// The steps build on one another: the bitmap stays in the first context until that is deleted, and
// the handles of deleted objects are then used again to see them refused.
TEST(Gdi, HandlesAreCheckedAndCounted) {
    platform::ScopedContext context(SmallScreen());
    HDC screen = GetDC(0);
    HDC first = CreateCompatibleDC(screen);
    HDC second = CreateCompatibleDC(screen);
    // Screen and memory contexts count alike. The bitmap count below is 1 although two memory
    // contexts exist, so their default bitmaps are not included.
    EXPECT_EQ(platform::LiveDeviceContexts(), 3);
    HBITMAP bitmap = platform::CreateBitmapFromImage(NumberedImage());
    EXPECT_EQ(platform::LiveBitmaps(), 1);
    ASSERT_NE(SelectObject(first, bitmap), 0);
    EXPECT_EQ(SelectObject(second, bitmap), 0) << "already selected into another context";
    EXPECT_EQ(SelectObject(screen, bitmap), 0) << "bitmaps go into memory contexts only";
    EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";
    EXPECT_EQ(SelectObject(first, screen), 0) << "a context is not an object";
    EXPECT_FALSE(DeleteDC(screen)) << "a screen context is released, not deleted";
    // Deleting the context also frees the bitmap selected into it, which is why DeleteObject
    // succeeds further down without another SelectObject.
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_FALSE(DeleteDC(first)) << "stale";
    EXPECT_EQ(SetTextColor(first, 0), CLR_INVALID);
    EXPECT_FALSE(TextOut(first, 0, 0, "a", 1));
    EXPECT_FALSE(LineTo(first, 1, 1));
    EXPECT_EQ(ReleaseDC(0, second), 0) << "memory contexts are deleted, not released";
    EXPECT_TRUE(DeleteObject(bitmap)) << "free once its context is gone";
    EXPECT_FALSE(DeleteObject(bitmap)) << "stale";
    // For a stock object the call reports success but removes nothing, as the next line confirms.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH))) << "stock objects stay";
    EXPECT_NE(GetStockObject(BLACK_BRUSH), 0);
    EXPECT_EQ(GetStockObject(SYSTEM_FONT), platform::FontHandle(platform::FontId::System));
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_EQ(ReleaseDC(0, screen), 1);
    EXPECT_EQ(platform::LiveDeviceContexts(), 0);
    EXPECT_EQ(platform::LiveBitmaps(), 0);
}

TEST(Gdi, LoadBitmapDecodesTheModulesBitmaps) {
    platform::ScopedContext context(SmallScreen());
    // Static, like the tables below, because the entries and the module hold plain pointers into
    // this data. It must be defined before the entries that take its address and size.
    static const std::vector<uint8_t> bmp = platform::EncodeBmp(NumberedImage());
    // Has the "BM" signature but ends long before a complete header, so the resource is found and
    // it is the decoding that fails.
    static const uint8_t broken[] = {'B', 'M', 0, 0};
    static const platform::ResourceEntry entries[] = {
        {platform::ResourceType::Bitmap, "NUMBERS", 0, bmp.data(), uint32_t(bmp.size())},
        {platform::ResourceType::Bitmap, nullptr, 7, bmp.data(), uint32_t(bmp.size())},
        {platform::ResourceType::Bitmap, "BROKEN", 0, broken, sizeof broken},
    };
    // The last number is the length of the entries table and has to change with it.
    static const platform::ResourceModule module = {"TEST", "test module", nullptr, 0, entries, 3};
    HINSTANCE instance = platform::LoadModule(module);
    ASSERT_NE(instance, 0);
    // Found although the entry is spelt "NUMBERS": names are matched without regard to case. The
    // second entry has no name and is reached by its number, 7.
    HBITMAP byName = LoadBitmap(instance, "Numbers");
    HBITMAP byNumber = LoadBitmap(instance, MAKEINTRESOURCE(7));
    ASSERT_NE(byName, 0);
    ASSERT_NE(byNumber, 0);
    EXPECT_NE(byName, byNumber) << "each load is a bitmap of its own";
    EXPECT_EQ(LoadBitmap(instance, "Missing"), 0);
    EXPECT_EQ(LoadBitmap(instance, "Broken"), 0);
    EXPECT_EQ(LoadBitmap(0, "Numbers"), 0);
    // The three failed loads must leave no bitmap behind, so just the two good ones count.
    EXPECT_EQ(platform::LiveBitmaps(), 2);
    HDC memory = CreateCompatibleDC(0);
    SelectObject(memory, byName);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(GetPixel(memory, int16_t(x), int16_t(y)), NumberedColour(x, y));
    DeleteDC(memory);
    DeleteObject(byName);
    DeleteObject(byNumber);
    EXPECT_EQ(platform::LiveBitmaps(), 0);
}

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Gdi, ScreenPngHoldsTheFramebuffer) {
    std::string path = std::string(FENDASH_TEST_OUTPUT) + "/gdi_screen.png";
    std::vector<uint8_t> first;
    // Both runs write the same path from a fresh context. The first run's bytes are kept in
    // memory, since the second run overwrites the file before the comparison.
    for (int run = 0; run < 2; ++run) {
        platform::ScopedContext context(SmallScreen());
        HDC dc = GetDC(0);
        SetPixel(dc, 3, 4, RGB(10, 20, 30));
        ReleaseDC(0, dc);
        ASSERT_TRUE(platform::WriteScreenPng(path));
        if (run == 0)
            first = ReadFile(path);
        else
            EXPECT_EQ(ReadFile(path), first) << "the same screen gives the same bytes";
        EXPECT_FALSE(platform::WriteScreenPng("/nonexistent-dir/x.png"));
    }
    std::string error;
    std::optional<platform::RgbImage> image =
        platform::DecodePng(first.data(), first.size(), &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 48);
    // Row 4, column 3 of a 64-wide image. Decoded pixels hold red in the high byte, so RGB(10, 20,
    // 30) reads 0x0A141E.
    EXPECT_EQ(image->pixels[4 * 64 + 3], 0x0A141Eu);
    EXPECT_EQ(image->pixels[0], 0u);
}

TEST(Gdi, ChangedRectanglesAreTracked) {
    platform::ScopedContext context(SmallScreen());
    platform::Screen& screen = platform::GetScreen();
    HDC dc = GetDC(0);
    SetPixel(dc, 5, 5, kWhite);
    RECT fill{20, 20, 30, 25};
    FillRect(dc, &fill, HBRUSH(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(0, dc);
    // The two drawings lie far apart and stay separate rectangles, in drawing order. Stopping here
    // on another size keeps the indexing below within the list.
    ASSERT_EQ(screen.dirty.size(), 2u);
    EXPECT_EQ(screen.dirty[0].left, 5);
    // Right and bottom are exclusive, so the single pixel at 5 spans 5 to 6.
    EXPECT_EQ(screen.dirty[0].right, 6);
    EXPECT_EQ(screen.dirty[1].left, 20);
    EXPECT_EQ(screen.dirty[1].bottom, 25);
    // Presenting empties the list, so the next frame's rectangles start from nothing.
    platform::PresentScreen();
    EXPECT_TRUE(screen.dirty.empty());
}

}  // namespace
