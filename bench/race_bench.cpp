// The race engine's costs on a 1920 x 1080 headless screen: one race tick with all five racers
// running, one standings board, and a whole season of 40 races with its intermissions.
#include <benchmark/benchmark.h>

#include "race/boards.h"
#include "win16/gdi.h"
#include "platform/platform.h"
#include "platform/formats/resource_module.h"
#include "race/field.h"
#include "race/race_cycle.h"
#include "race/race_file.h"
#include "race/roster.h"
#include "race/sprites.h"
#include "win16/user.h"

const platform::ResourceModule& FendashResources();

namespace {

LRESULT PlainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A saver-like set-up: a full-screen window, the program's sheets, a fresh roster and field.
class Saver {
  public:
    Saver() : context_(Options()) {
        instance_ = platform::LoadModule(FendashResources());
        WNDCLASS windowClass{};
        windowClass.lpfnWndProc = PlainWindowProc;
        windowClass.hInstance = instance_;
        windowClass.lpszClassName = "RaceBenchClass";
        RegisterClass(&windowClass);
        window = CreateWindowEx(WS_EX_TOPMOST, "RaceBenchClass", "", WS_POPUP | WS_VISIBLE, 0, 0,
                                1920, 1080, 0, 0, instance_, 0);
        clientWidth = 1920;
        clientHeight = 1080;
        raceState = RACE_RESUME;
        CentreOrigin();
        SeedRandom(1);
        ResetRoster();
        StartField();
        LoadSpriteSheets(instance_);
    }
    ~Saver() {
        FreeSpriteSheets();
        DestroyWindow(window);
    }
    HWND window = 0;

  private:
    static platform::Options Options() {
        platform::Options options;
        options.screenWidth = 1920;
        options.screenHeight = 1080;
        return options;
    }
    platform::ScopedContext context_;
    HINSTANCE instance_ = 0;
};

void BM_RaceTickFiveRunning(benchmark::State& state) {
    Saver saver;
    for (auto _ : state) {
        // A field is run until its first racer is about to finish, then set up afresh, so
        // every measured tick moves and draws all five.
        bool homeSoon = false;
        for (const Lane& lane : field) {
            homeSoon = homeSoon || (lane.direction == -1 && lane.x < originX + 8);
        }
        if (homeSoon) {
            StartField();
        }
        StepRace(saver.window);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaceTickFiveRunning);

void BM_StandingsBoard(benchmark::State& state) {
    Saver saver;
    for (int16_t r = 0; r < ROSTER_SIZE; ++r) {
        roster[r].races = int16_t(r % 7);
        roster[r].places[r % 5] = roster[r].races;
    }
    for (auto _ : state) {
        DrawStandings(saver.window, BOARD_OFFSET);
    }
}
BENCHMARK(BM_StandingsBoard);

void BM_WholeSeason(benchmark::State& state) {
    Saver saver;
    int64_t ticks = 0;
    for (auto _ : state) {
        ResetRoster();
        raceState = RACE_NEW;
        do {
            RaceTick(saver.window);
            ++ticks;
        } while (raceState != RACE_SEASON_END);
    }
    state.counters["ticks_per_season"] =
        benchmark::Counter(double(ticks), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeSeason)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
