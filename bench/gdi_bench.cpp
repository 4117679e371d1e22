// What one race tick costs the drawing services on a large screen: a full-screen topmost
// window, six track lines in R2_WHITE, a caption and five sprite-sized fills.
#include <benchmark/benchmark.h>

#include "display/gdi.h"
#include "platform/platform.h"
#include "shell/user.h"

namespace {

void RaceTickOnFullHd(benchmark::State& state) {
    platform::Options options;
    options.screenWidth = 1920;
    options.screenHeight = 1080;
    platform::ScopedContext context(options);
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Saver";
    RegisterClass(&wc);
    HWND saver = CreateWindowEx(WS_EX_TOPMOST, "Saver", "", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080,
                                0, 0, 0, 0);
    int tick = 0;
    for (auto _ : state) {
        HDC dc = GetDC(saver);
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
        ReleaseDC(saver, dc);
        ++tick;
    }
}
BENCHMARK(RaceTickOnFullHd);

}  // namespace

BENCHMARK_MAIN();
