// The row-wise drawing paths against the plain pixel-by-pixel ones: random scenes of
// overlapping windows, clipped contexts, bitmaps and drawing calls must leave every screen
// pixel, every bitmap pixel, every changed rectangle and every result the same both ways.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "win16/gdi.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/platform.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace {

// Beyond setting the screen size in RunScene, these serve as the row stride and clamping limits
// wherever the tests index a screen-sized array, so the screen must be created with exactly these
// values.
constexpr int kWidth = 96, kHeight = 72;
// Seeds run from 1 to this number, and each seed plays twice, once per drawing path.
constexpr uint32_t kScenes = 120;

// The windows paint nothing of their own, so what a scene shows comes from the default handling
// and from the random calls.
LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// What a scene leaves behind, compared field by field.
struct Outcome {
    std::vector<uint32_t> screen;
    std::vector<std::vector<uint8_t>> bitmaps;
    // Each inner list is flat, four numbers to a rectangle, so two rectangles make eight.
    // Comparing the lists therefore also compares the order of the rectangles.
    std::vector<std::vector<int>> presents;  // the changed rectangles at each present
    std::vector<uint32_t> results;           // every call's answer, in order
    int mixedRows = 0;  // window rows partly covered by another window: the split-run case
};

// The two runs of a seed are comparable because every choice comes from one random stream and no
// choice looks at a drawing result or at perPixel. A branch that used up random numbers on one
// path alone would shift everything after it and make the outcomes differ for no drawing reason.
class Scene {
  public:
    Scene(uint32_t seed, bool perPixel) : random_(seed) {
        // Set before any window exists, so whatever creating and showing the windows draws already
        // goes through the chosen path.
        platform::GetScreen().perPixel = perPixel;
        WNDCLASS wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "PixelScene";
        RegisterClass(&wc);
        // The order matters: the contexts are made from the windows and select the bitmaps, so
        // both must exist first.
        MakeWindows();
        MakeBitmaps();
        MakeContexts();
    }

    Outcome Run(int operations) {
        Outcome outcome;
        // Counted before the first operation, since operations may hide or move windows.
        outcome.mixedRows = MixedRows();
        for (int n = 0; n < operations; ++n) {
            Operation(outcome.results);
            // About one operation in eight is followed by a present, so 150 operations give some
            // 19 of them, and changed rectangles pile up over runs of varying length.
            if (Below(8) == 0) {
                // Read before PresentScreen, so that the list is the one this present is about to
                // handle.
                outcome.presents.push_back(Changed());
                platform::PresentScreen();
            }
        }
        // Rectangles gathered since the last present are recorded too, though no present follows.
        outcome.presents.push_back(Changed());
        outcome.screen = platform::GetScreen().pixels.Copy();
        for (HBITMAP bitmap : bitmaps_)
            outcome.bitmaps.push_back(platform::LookupBitmap(bitmap)->image.pixels);
        return outcome;
    }

  private:
    static std::vector<int> Changed() {
        std::vector<int> sides;
        for (const platform::Rect& r : platform::GetScreen().dirty)
            sides.insert(sides.end(), {r.left, r.top, r.right, r.bottom});
        return sides;
    }
    // Gives 0 to n - 1. n must be above zero, as it is the divisor.
    int Below(int n) { return int(random_() % uint32_t(n)); }
    // Both ends are included: Between(-1, 1) is -1 + Below(3), so -1, 0 or 1. high must not be
    // less than low.
    int Between(int low, int high) { return low + Below(high - low + 1); }
    COLORREF Colour() {
        // Mostly colours that bitmaps' palettes hold, so nearest-colour ties come up.
        static const COLORREF kColours[] = {
            RGB(0, 0, 0),   RGB(255, 255, 255), RGB(128, 128, 128), RGB(192, 192, 192),
            RGB(255, 0, 0), RGB(0, 128, 0),     RGB(0, 0, 255),     RGB(128, 128, 0)};
        // One colour in four is any 24-bit value, which mostly matches no palette entry exactly.
        if (Below(4) == 0)
            return COLORREF(random_() & 0xFFFFFF);
        // The 8 is the length of kColours and must change with it.
        return kColours[Below(8)];
    }

    // Positions and sizes are large against a 96 x 72 screen, so windows overlap and hang over the
    // edges, and the styles vary how far the client area lies inside the window.
    void MakeWindows() {
        static const DWORD kStyles[] = {WS_POPUP, WS_POPUP | WS_CAPTION, WS_POPUP | WS_BORDER,
                                        WS_POPUP | WS_DLGFRAME};
        for (int i = 0; i < 4; ++i) {
            HWND hwnd =
                CreateWindowEx(0, "PixelScene", "", kStyles[Below(4)] | WS_VISIBLE,
                               int16_t(Between(-20, 70)), int16_t(Between(-20, 50)),
                               int16_t(Between(10, 90)), int16_t(Between(10, 70)), 0, 0, 0, 0);
            windows_.push_back(hwnd);
        }
        for (int i = 0; i < 2; ++i) {
            // Entries 0 to 3 are the top-level windows made above, so a child is never the parent
            // of another child.
            HWND parent = windows_[size_t(Below(4))];
            windows_.push_back(CreateWindow("PixelScene", "", WS_CHILD | WS_VISIBLE,
                                            int16_t(Between(-5, 30)), int16_t(Between(-5, 30)),
                                            int16_t(Between(5, 30)), int16_t(Between(5, 30)),
                                            parent, 0, 0, 0));
        }
    }

    void MakeBitmaps() {
        for (int i = 0; i < 3; ++i) {
            platform::PaletteImage image;
            image.width = Between(1, 40);
            image.height = Between(1, 30);
            // With eight favoured colours, the same colour often fills several entries, which
            // makes equally near matches common.
            for (uint32_t& entry : image.palette)
                entry = platform::ToScreen(Colour());
            // One index per pixel, row after row without padding. Indices stay within 0 to 15
            // because CreateBitmapFromImage refuses 16 and above, as the last test checks.
            for (int p = 0; p < image.width * image.height; ++p)
                image.pixels.push_back(uint8_t(Below(16)));
            bitmaps_.push_back(platform::CreateBitmapFromImage(image));
        }
    }

    // The contexts live for the whole scene, so a drawing mode, font or colour set by one
    // operation is still in force when a later one picks the same context.
    void MakeContexts() {
        contexts_.push_back(GetDC(0));
        for (HWND hwnd : windows_) {
            // Each window gets both a client and a whole-window context, so two contexts with
            // different origins can draw on the same pixels.
            contexts_.push_back(GetDC(hwnd));
            contexts_.push_back(GetWindowDC(hwnd));
        }
        for (HBITMAP bitmap : bitmaps_) {
            HDC memory = CreateCompatibleDC(0);
            SelectObject(memory, bitmap);
            contexts_.push_back(memory);
        }
        contexts_.push_back(CreateCompatibleDC(0));  // with its 1 x 1 bitmap
        // Some contexts draw only inside an update rectangle, as BeginPaint's do.
        for (HDC hdc : contexts_) {
            if (Below(3) == 0) {
                platform::DeviceContext* dc = platform::LookupDc(hdc);
                dc->clipped = true;
                // The sides are chosen independently, so a clip can be inside out, such as a left
                // of 40 with a right of 0. Both paths must agree on that case as well.
                dc->clip = {Between(-10, 40), Between(-10, 30), Between(0, 90), Between(0, 70)};
            }
        }
    }

    HDC AnyContext() { return contexts_[size_t(Below(int(contexts_.size())))]; }

    // Rows of a window's rectangle where it owns some but not all pixels.
    int MixedRows() {
        // The map holds the owning window's handle for each screen pixel, in rows of kWidth.
        const uint16_t* owners = platform::VisibilityMap();
        int rows = 0;
        for (HWND hwnd : windows_) {
            platform::Rect r;
            platform::WindowRects(hwnd, &r, nullptr);
            // Windows may reach off the screen, so both loops are cut to it; an unclamped row or
            // column would index outside the map.
            for (int y = std::max(r.top, 0); y < std::min(r.bottom, kHeight); ++y) {
                std::set<bool> seen;
                for (int x = std::max(r.left, 0); x < std::min(r.right, kWidth); ++x)
                    seen.insert(owners[y * kWidth + x] == hwnd);
                // The set holds at most true and false, so a size of 2 means the row has pixels of
                // this window and pixels of another owner. Rows wholly owned, wholly covered or
                // off the screen add nothing.
                rows += seen.size() == 2 ? 1 : 0;
            }
        }
        return rows;
    }

    // Width and height can be zero or negative: left 10 with a width of -5 gives right 5.
    // Rectangles can also start past any edge of the screen.
    RECT AnyRect() {
        int left = Between(-20, 100), top = Between(-20, 80);
        return {int16_t(left), int16_t(top), int16_t(left + Between(-5, 60)),
                int16_t(top + Between(-5, 50))};
    }

    // One draw from 0 to 7 picks the call. Blits hold two of the eight numbers, and 7 falls to the
    // default, a frame. The context is chosen first even where a case ends up not using it.
    void Operation(std::vector<uint32_t>& results) {
        HDC hdc = AnyContext();
        switch (Below(8)) {
            case 0: {
                RECT rect = AnyRect();
                HBRUSH brush = CreateSolidBrush(Colour());
                results.push_back(uint32_t(FillRect(hdc, &rect, brush)));
                DeleteObject(brush);
                break;
            }
            case 1:
            case 2: {
                // The source may be the destination itself or another context of the same window,
                // so a copy can overlap its own source. It can also go between screen and bitmap
                // in either direction.
                HDC source = AnyContext();
                // Sizes start at -2 and source positions at -20, which brings in empty and
                // negative copies and reads from outside the source.
                results.push_back(uint32_t(
                    BitBlt(hdc, int16_t(Between(-30, 100)), int16_t(Between(-30, 80)),
                           int16_t(Between(-2, 70)), int16_t(Between(-2, 50)), source,
                           int16_t(Between(-20, 60)), int16_t(Between(-20, 50)), SRCCOPY)));
                break;
            }
            case 3: {
                // New text, or the last text again: over itself (what the race's caption does
                // every tick), with one character changed, or a pixel aside.
                TextCall call;
                // A zero context means no text has been drawn yet, so the first text is always a
                // new one.
                if (lastText_.hdc != 0 && Below(2) == 0) {
                    call = lastText_;
                    // 0 repeats the text unchanged, 1 replaces one character, and 2 shifts it by
                    // -1, 0 or 1. An empty text has no character to replace and is repeated as it
                    // is.
                    const int how = Below(3);
                    if (how == 1 && !call.text.empty())
                        call.text[size_t(Below(int(call.text.size())))] = char(Between(32, 126));
                    else if (how == 2)
                        call.x = int16_t(call.x + Between(-1, 1));
                } else {
                    // A repeated text keeps its own context instead; the one picked for this
                    // operation is used for new text.
                    call.hdc = hdc;
                    // Now and then a line longer than the cells kept at hand.
                    for (int n = Below(12) == 0 ? 70 : Below(9); n > 0; --n)
                        call.text += char(Below(2) ? Between(32, 126) : Between(128, 255));
                    call.font = Below(3);
                    call.mode = int16_t(Below(2) ? OPAQUE : TRANSPARENT);
                    call.paper = Colour();
                    call.ink = Colour();
                    call.x = int16_t(Between(-20, 90));
                    call.y = int16_t(Between(-15, 70));
                }
                // The altered call is stored, so changes add up over successive repeats.
                lastText_ = call;
                // Font, mode and colours are set again each time, because other text may have
                // changed them on this context since, and a repeat has to match the earlier call
                // in all of them.
                SelectObject(call.hdc, platform::FontHandle(platform::FontId(call.font)));
                SetBkMode(call.hdc, call.mode);
                SetBkColor(call.hdc, call.paper);
                SetTextColor(call.hdc, call.ink);
                results.push_back(uint32_t(TextOut(call.hdc, call.x, call.y, call.text.data(),
                                                   int16_t(call.text.size()))));
                break;
            }
            case 4: {
                static const int16_t kStyles[] = {PS_SOLID, PS_DOT, PS_NULL};
                HPEN pen = CreatePen(kStyles[Below(3)], 1, Colour());
                HGDIOBJ old = SelectObject(hdc, pen);
                // Covers all sixteen raster operations. The mode is not put back, so it stays with
                // the context until the next line drawn there.
                SetROP2(hdc, int16_t(Between(R2_BLACK, R2_WHITE)));
                int x0 = Between(-20, 110), y0 = Between(-20, 85);
                int x1 = Between(-20, 110), y1 = Between(-20, 85);
                // 0 to 2 give a level line, 3 an upright one, and 4 or 5 leave both end points
                // free, mostly a slope.
                int shape = Below(6);  // level lines most, as the track's, then upright ones
                if (shape < 3)
                    y1 = y0;
                else if (shape == 3)
                    x1 = x0;
                MoveTo(hdc, int16_t(x0), int16_t(y0));
                results.push_back(uint32_t(LineTo(hdc, int16_t(x1), int16_t(y1))));
                // The old pen goes back in before the new one is deleted, as a pen must not be
                // deleted while a context has it selected.
                SelectObject(hdc, old);
                DeleteObject(pen);
                break;
            }
            case 5: {
                int16_t x = int16_t(Between(-5, 100)), y = int16_t(Between(-5, 75));
                results.push_back(SetPixel(hdc, x, y, Colour()));
                // Reads the same row at another column, so the answer often shows what earlier
                // operations left there. Both columns can lie outside the screen.
                results.push_back(GetPixel(hdc, int16_t(Between(-5, 100)), y));
                break;
            }
            case 6: {
                // The windows change under the contexts now and then: what drawing kept of
                // the visibility map must follow.
                if (Below(4) != 0)
                    break;
                // Neither call adds to the results; its effect shows in the screen, the changed
                // rectangles and the answers of later calls.
                HWND hwnd = windows_[size_t(Below(int(windows_.size())))];
                if (Below(3) == 0)
                    ShowWindow(hwnd, int16_t(Below(2) ? SW_HIDE : SW_SHOW));
                else
                    MoveWindow(hwnd, int16_t(Between(-20, 70)), int16_t(Between(-20, 50)),
                               int16_t(Between(10, 90)), int16_t(Between(10, 70)), FALSE);
                break;
            }
            default: {
                RECT rect = AnyRect();
                // Stock objects 0 to 5 are the brushes from white to the null brush, so a frame
                // may also have nothing to paint with.
                results.push_back(
                    uint32_t(FrameRect(hdc, &rect, HBRUSH(GetStockObject(int16_t(Below(6)))))));
                break;
            }
        }
    }

    struct TextCall {
        HDC hdc = 0;
        int16_t x = 0, y = 0;
        std::string text;
        int font = 0;
        int16_t mode = OPAQUE;
        COLORREF paper = 0, ink = 0;
    };

    std::mt19937 random_;
    TextCall lastText_;
    std::vector<HWND> windows_;
    std::vector<HBITMAP> bitmaps_;
    std::vector<HDC> contexts_;
};

Outcome RunScene(uint32_t seed, bool perPixel) {
    platform::Options options;
    options.screenWidth = kWidth;
    options.screenHeight = kHeight;
    // Must be in place before the Scene is built and outlive it. The returned Outcome holds
    // copies, so it stays valid after the context has ended.
    platform::ScopedContext context(options);
    return Scene(seed, perPixel).Run(150);
}

// Where two pixel lists first differ, as "x,y" for a screen or an index for a bitmap.
template <class T>
std::string FirstDifference(const std::vector<T>& a, const std::vector<T>& b, int width) {
    // Different sizes are reported first, which also keeps the loop below inside both lists. With
    // a width of 96, index 100 reads as "4,1"; a width of 0 gives the bare index.
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return width > 0 ? std::to_string(i % width) + "," + std::to_string(i / width)
                             : std::to_string(i);
    return "none";
}

TEST(GdiPixels, RowWiseDrawingMatchesPixelByPixelOnRandomScenes) {
    int mixedRows = 0;
    int changedPixels = 0;
    for (uint32_t seed = 1; seed <= kScenes; ++seed) {
        Outcome fast = RunScene(seed, false);
        Outcome plain = RunScene(seed, true);
        EXPECT_EQ(fast.results, plain.results) << "seed " << seed;
        EXPECT_TRUE(fast.screen == plain.screen)
            << "seed " << seed << ": first different pixel "
            << FirstDifference(fast.screen, plain.screen, kWidth);
        // Stops the test on a mismatch, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(fast.bitmaps.size(), plain.bitmaps.size());
        for (size_t b = 0; b < fast.bitmaps.size(); ++b)
            EXPECT_TRUE(fast.bitmaps[b] == plain.bitmaps[b])
                << "seed " << seed << ", bitmap " << b << ": first different index "
                << FirstDifference(fast.bitmaps[b], plain.bitmaps[b], 0);
        EXPECT_TRUE(fast.presents == plain.presents) << "seed " << seed << ": changed rectangles";
        mixedRows += plain.mixedRows;
        for (uint32_t pixel : plain.screen)
            changedPixels += pixel != 0 ? 1 : 0;
    }
    // The scenes must reach the cases that matter: rows a window only partly owns, and a
    // screen that the calls drew on.
    EXPECT_GT(mixedRows, 100) << mixedRows;
    // 120 x 96 x 72 / 20 is 41472, so more than one pixel in twenty, over all scenes, must end up
    // other than zero.
    EXPECT_GT(changedPixels, int(kScenes) * kWidth * kHeight / 20);
}

TEST(GdiPixels, ABitmapDrawnIntoIsBlittedWithItsNewPixels) {
    // Columns: what draws into the bitmap between two blits of it to the screen.
    struct Case {
        const char* what;
        // Lambdas without captures convert to this pointer type, so each case works with just the
        // two contexts: memory holds the black bitmap, other the white one.
        void (*draw)(HDC memory, HDC other);
    };
    const Case cases[] = {
        {"FillRect",
         [](HDC memory, HDC) {
             RECT all{0, 0, 8, 8};
             FillRect(memory, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
         }},
        {"SetPixel", [](HDC memory, HDC) { SetPixel(memory, 3, 4, RGB(255, 255, 255)); }},
        {"LineTo",
         [](HDC memory, HDC) {
             // A context starts with a black pen, which would leave no trace on the black bitmap.
             SelectObject(memory, GetStockObject(WHITE_PEN));
             MoveTo(memory, 0, 4);
             // LineTo leaves out its end point, so ending at 8 fills columns 0 to 7 of row 4,
             // including the probed pixel at 3,4.
             LineTo(memory, 8, 4);
         }},
        {"TextOut",
         [](HDC memory, HDC) {
             // With paper and ink both white, the probed pixel turns white whether a stroke of the
             // letter or its background covers it.
             SetBkColor(memory, RGB(255, 255, 255));
             SetTextColor(memory, RGB(255, 255, 255));
             TextOut(memory, 0, 0, "M", 1);
         }},
        {"BitBlt", [](HDC memory, HDC other) { BitBlt(memory, 0, 0, 8, 8, other, 0, 0, SRCCOPY); }},
    };
    for (const Case& c : cases) {
        platform::Options options;
        options.screenWidth = 32;
        options.screenHeight = 16;
        platform::ScopedContext context(options);
        platform::PaletteImage image;
        image.width = image.height = 8;
        image.palette[0] = 0x000000;
        image.palette[1] = 0xFFFFFF;
        image.pixels.assign(64, 0);
        platform::PaletteImage white = image;
        white.pixels.assign(64, 1);
        HBITMAP bitmap = platform::CreateBitmapFromImage(image);
        HBITMAP whiteBitmap = platform::CreateBitmapFromImage(white);
        HDC screen = GetDC(0);
        HDC memory = CreateCompatibleDC(screen);
        HDC other = CreateCompatibleDC(screen);
        SelectObject(memory, bitmap);
        SelectObject(other, whiteBitmap);
        // This first blit gives the drawing code its chance to keep a converted form of the
        // bitmap; the second blit must not show such a stale form.
        BitBlt(screen, 0, 0, 8, 8, memory, 0, 0, SRCCOPY);
        ASSERT_EQ(platform::ScreenPixel(3, 4), RGB(0, 0, 0)) << c.what;
        c.draw(memory, other);
        // Makes sure the draw took effect. Without it, the comparison below could pass with two
        // black images.
        ASSERT_EQ(GetPixel(memory, 3, 4), RGB(255, 255, 255)) << c.what << " drew into the bitmap";
        // Goes to column 16, clear of the first copy in columns 0 to 7, so leftover pixels cannot
        // pass for a correct result.
        BitBlt(screen, 16, 0, 8, 8, memory, 0, 0, SRCCOPY);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(platform::ScreenPixel(16 + x, y),
                          GetPixel(memory, int16_t(x), int16_t(y)))
                    << c.what << ": pixel " << x << "," << y;
        DeleteDC(memory);
        DeleteDC(other);
        ReleaseDC(0, screen);
    }
}

TEST(GdiPixels, BitmapsHoldOnlyIndicesOfTheirPalette) {
    // Columns: width, height, pixel count, the largest index, whether a bitmap is made.
    struct Case {
        int width, height, count;
        uint8_t index;
        bool made;
    };
    const Case cases[] = {
        {2, 2, 4, 15, true},                         // the last palette entry
        {2, 2, 4, 16, false},                        // one past it
        {2, 2, 4, 255, false}, {2, 2, 3, 0, false},  // fewer pixels than the size
        {0, 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        // A fresh context for each case, so that the count of live bitmaps starts from nothing.
        platform::ScopedContext context;
        platform::PaletteImage image;
        image.width = c.width;
        image.height = c.height;
        image.pixels.assign(size_t(c.count), 0);
        // Just the last pixel gets the tested index, so a check that stopped early would miss it.
        // The guard is needed because back() on an empty list is undefined.
        if (c.count > 0)
            image.pixels.back() = c.index;
        HBITMAP bitmap = platform::CreateBitmapFromImage(image);
        EXPECT_EQ(bitmap != 0, c.made)
            << c.width << " x " << c.height << ", index " << int(c.index);
        // A refused image must also leave no bitmap behind, not merely return a zero handle.
        EXPECT_EQ(platform::LiveBitmaps(), c.made ? 1 : 0);
    }
}

}  // namespace
