// Renders the race engine on a headless screen and writes three pictures: a race in progress,
// an intermission (the standings board and the countdown) and a season's end (the finished
// caption, the top five and the final board).
//
//   render_race OUTPUT_DIRECTORY [SEED] [WIDTHxHEIGHT]
//
// The run is the saver's own from a fresh start: the same seed and screen size give the same
// pictures.
#include <cstdio>
#include <cstdlib>
#include <string>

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

// A black window over the whole screen, as the saver's.
HWND MakeWindow(HINSTANCE instance, int width, int height) {
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    windowClass.lpszClassName = "RenderRaceClass";
    RegisterClass(&windowClass);
    return CreateWindowEx(WS_EX_TOPMOST, "RenderRaceClass", "", WS_POPUP | WS_VISIBLE, 0, 0,
                          int16_t(width), int16_t(height), 0, 0, instance, 0);
}

bool Write(const std::string& directory, const char* name) {
    std::string path = directory + "/" + name;
    if (!platform::WriteScreenPng(path)) {
        std::fprintf(stderr, "render_race: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

// Ticks until the condition holds; false when it does not within the limit.
template <class Condition>
bool TickUntil(HWND window, Condition condition, int limit = 100000) {
    for (int tick = 0; tick < limit; ++tick) {
        if (condition()) {
            return true;
        }
        RaceTick(window);
    }
    return condition();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_race OUTPUT_DIRECTORY [SEED] [WIDTHxHEIGHT]\n");
        return 2;
    }
    const std::string directory = argv[1];
    const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1;
    platform::Options options;
    if (argc > 3 &&
        std::sscanf(argv[3], "%dx%d", &options.screenWidth, &options.screenHeight) != 2) {
        std::fprintf(stderr, "render_race: the size reads WIDTHxHEIGHT, e.g. 1024x768\n");
        return 2;
    }
    platform::ScopedContext context(options);
    HINSTANCE instance = platform::LoadModule(FendashResources());
    HWND window = MakeWindow(instance, options.screenWidth, options.screenHeight);
    if (window == 0) {
        std::fprintf(stderr, "render_race: no window\n");
        return 1;
    }

    // The saver's start without a data file (no Windows directory: nothing read or written).
    RECT client;
    GetClientRect(window, &client);
    clientWidth = client.right;
    clientHeight = client.bottom;
    raceState = RACE_RESUME;
    CentreOrigin();
    SeedRandom(uint16_t(seed));
    LoadRaceFile();
    LoadSpriteSheets(instance);

    // A race in progress: the 13th of the season, two racers home, the rest on their way back.
    bool ok = TickUntil(window, [] { return raceCount == 12 && raceState == RACE_RUNNING; }) &&
              TickUntil(window, [] { return nextPlace == 3; });
    ok = ok && Write(directory, "race.png");
    // Its intermission, 40 ticks into the countdown.
    ok = ok && TickUntil(window, [] { return raceState == RACE_INTERMISSION && countdown == 40; });
    ok = ok && Write(directory, "intermission.png");
    // The season's end, on the tick of the 40th race's last finisher.
    ok = ok && TickUntil(window, [] { return raceState == RACE_SEASON_END; });
    ok = ok && Write(directory, "season_end.png");

    FreeSpriteSheets();
    DestroyWindow(window);
    return ok ? 0 : 1;
}
