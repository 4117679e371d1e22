// SCREENSAVERPROC: the saver window's own handling of creation, ticks, erasing and destruction;
// everything goes on to the saver's default handling.
#include "shell/saver_window.h"

#include "win16/gdi.h"
#include "race/race_cycle.h"
#include "race/race_file.h"
#include "race/roster.h"
#include "race/sprites.h"
#include "settings/settings.h"
#include "settings/globals.h"
#include "shell/saver_input.h"
#include "win16/user.h"

namespace {

// Sets the race engine up; FALSE when the user gave up on getting a timer.
BOOL StartSaver(HWND hwnd) {
    LoadSettingStrings();
    if (!ReadSettings()) {
        char line[300];
        wsprintf(line,
                 "cannot read the settings in %s (%s); the saver cannot check a password, so "
                 "input does not close it until the file can be read",
                 (LPSTR)profileFile, (LPSTR)settingsError);
        LogProblem(line);
    }
    RECT client;
    GetClientRect(hwnd, &client);
    clientWidth = client.right;
    clientHeight = client.bottom;
    raceState = RACE_RESUME;
    CentreOrigin();
    SeedRandom(static_cast<WORD>(GetUnixTime() & 0xFFFF));
    LoadRaceFile();
    LoadSpriteSheets(appInstance);
    while (SetTimer(hwnd, RACE_TIMER_ID, RACE_TIMER_MS, nullptr) == 0) {
        if (MessageBox(hwnd, "Too Many of them Clocks!", "Fendash",
                       MB_ICONEXCLAMATION | MB_RETRYCANCEL) != IDRETRY) {
            return FALSE;
        }
    }
    return TRUE;
}

}  // namespace

LRESULT SCREENSAVERPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // Without a timer the window stays black and runs no races; input still ends it.
            if (!StartSaver(hwnd)) {
                return 0;
            }
            break;

        case WM_DESTROY:
            FreeSpriteSheets();
            SaveRaceFile();
            break;

        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(hwnd, &client);
            FillRect(static_cast<HDC>(wParam), &client,
                     static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return 0;
        }

        case WM_TIMER:
            RaceTick(hwnd);
            break;
    }
    return SaverDefaultProc(hwnd, message, wParam, lParam);
}
