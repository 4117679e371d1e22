// What the drawing services cost on a large screen: one race tick's worth of calls (a
// full-screen topmost window, six track lines in R2_WHITE, a caption and five sprite-sized
// fills), and the calls one by one. Each runs the row-wise paths (perPixel:0) and the plain
// pixel-by-pixel ones (perPixel:1) that they must match.
#include <benchmark/benchmark.h>

#include "win16/gdi.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/platform.h"
#include "win16/user.h"

namespace {

// A 1920 x 1080 headless screen with the saver's full-screen window, and optionally a
// dialog-sized window over part of it.
class FullHd {
  public:
    explicit FullHd(const benchmark::State& state, bool dialog = false) : context_(Options()) {
        platform::GetScreen().perPixel = state.range(0) != 0;
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "Saver";
        RegisterClass(&wc);
        saver = CreateWindowEx(WS_EX_TOPMOST, "Saver", "", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080,
                               0, 0, 0, 0);
        if (dialog)
            CreateWindowEx(WS_EX_TOPMOST, "Saver", "", WS_POPUP | WS_CAPTION | WS_VISIBLE, 740, 405,
                           300, 200, 0, 0, 0, 0);
    }
    HWND saver = 0;

  private:
    static platform::Options Options() {
        platform::Options options;
        options.screenWidth = 1920;
        options.screenHeight = 1080;
        return options;
    }
    platform::ScopedContext context_;
};

// A sprite-sized 4-bit bitmap of stripes in a memory context.
class Sprite {
  public:
    Sprite() {
        platform::PaletteImage image;
        image.width = 117;
        image.height = 18;
        for (int i = 0; i < 16; ++i)
            image.palette[i] = uint32_t(i) * 0x111111;
        for (int p = 0; p < image.width * image.height; ++p)
            image.pixels.push_back(uint8_t(p % 7));
        bitmap_ = platform::CreateBitmapFromImage(image);
        dc = CreateCompatibleDC(0);
        SelectObject(dc, bitmap_);
    }
    ~Sprite() {
        DeleteDC(dc);
        DeleteObject(bitmap_);
    }
    HDC dc = 0;

  private:
    HBITMAP bitmap_ = 0;
};

void RaceTickOnFullHd(benchmark::State& state) {
    FullHd screen(state);
    int tick = 0;
    for (auto _ : state) {
        HDC dc = GetDC(screen.saver);
        SetROP2(dc, R2_WHITE);
        for (int line = 0; line < 6; ++line) {
            MoveTo(dc, 700, int16_t(400 + 30 * line));
            LineTo(dc, 1067, int16_t(400 + 30 * line));
        }
        SetBkColor(dc, 0);
        SetTextColor(dc, RGB(255, 255, 255));
        TextOut(dc, 700, 380, "Race 12 of 40", 13);
        for (int lane = 0; lane < 5; ++lane) {
            RECT sprite{int16_t(700 + tick % 300), int16_t(410 + 30 * lane),
                        int16_t(760 + tick % 300), int16_t(428 + 30 * lane)};
            FillRect(dc, &sprite, HBRUSH(GetStockObject(GRAY_BRUSH)));
        }
        ReleaseDC(screen.saver, dc);
        ++tick;
    }
}
BENCHMARK(RaceTickOnFullHd)->ArgName("perPixel")->Arg(0)->Arg(1);

// Five sprites a tick, into the window alone or under a dialog that covers some of their rows.
void SpriteBlits(benchmark::State& state, bool dialog) {
    FullHd screen(state, dialog);
    Sprite sprite;
    HDC dc = GetDC(screen.saver);
    int tick = 0;
    for (auto _ : state) {
        for (int lane = 0; lane < 5; ++lane)
            BitBlt(dc, int16_t(700 + tick % 300), int16_t(410 + 30 * lane), 117, 18, sprite.dc, 0,
                   0, SRCCOPY);
        ++tick;
    }
    ReleaseDC(screen.saver, dc);
    state.SetItemsProcessed(state.iterations() * 5);
}
void FiveSpriteBlits(benchmark::State& state) {
    SpriteBlits(state, false);
}
void FiveSpriteBlitsUnderADialog(benchmark::State& state) {
    SpriteBlits(state, true);
}
BENCHMARK(FiveSpriteBlits)->ArgName("perPixel")->Arg(0)->Arg(1);
BENCHMARK(FiveSpriteBlitsUnderADialog)->ArgName("perPixel")->Arg(0)->Arg(1);

// The standings board's caption: 27 cells, opaque.
void Caption(benchmark::State& state) {
    FullHd screen(state);
    HDC dc = GetDC(screen.saver);
    SetBkColor(dc, 0);
    SetTextColor(dc, RGB(255, 255, 255));
    for (auto _ : state)
        TextOut(dc, 700, 380, "Standings after 12 races   ", 27);
    ReleaseDC(screen.saver, dc);
}
BENCHMARK(Caption)->ArgName("perPixel")->Arg(0)->Arg(1);

// The race track's distance ticks: sixty single pixels, each a call of its own.
void SixtyTickMarks(benchmark::State& state) {
    FullHd screen(state);
    HDC dc = GetDC(screen.saver);
    for (auto _ : state)
        for (int line = 0; line < 6; ++line)
            for (int mark = 0; mark < 5; ++mark) {
                SetPixel(dc, int16_t(700 + 91 * mark), int16_t(401 + 30 * line),
                         RGB(128, 128, 128));
                SetPixel(dc, int16_t(700 + 91 * mark), int16_t(399 + 30 * line),
                         RGB(128, 128, 128));
            }
    ReleaseDC(screen.saver, dc);
}
BENCHMARK(SixtyTickMarks)->ArgName("perPixel")->Arg(0)->Arg(1);

// Blanking the whole screen, as the saver does when it starts and between boards.
void FullScreenFill(benchmark::State& state) {
    FullHd screen(state);
    HDC dc = GetDC(screen.saver);
    RECT all{0, 0, 1920, 1080};
    for (auto _ : state)
        FillRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(screen.saver, dc);
}
BENCHMARK(FullScreenFill)->ArgName("perPixel")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
