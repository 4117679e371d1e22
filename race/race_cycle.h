// The race cycle: each timer tick turns into a race step, an intermission tick or a season-end
// tick, by the cycle's state.
#pragma once

#include <cstdint>

#include "win16/wintypes.h"

// The cycle's states, as stored in the data file.
enum RaceState : int16_t {
    RACE_RUNNING = 0,       // each tick is a race step
    RACE_INTERMISSION = 1,  // the standings board and the countdown are on screen
    RACE_NEW = 2,           // a new race is set up on the next tick
    RACE_RESUME = 3,        // the field in memory goes on from the next tick
    RACE_SEASON_END = 4,    // the season's final standings and top five are on screen
};

extern int16_t raceState;    // a RaceState value
extern int16_t countdown;    // ticks of the current intermission or season-end display
extern int16_t clientWidth;  // the saver window's client size, set at its creation
extern int16_t clientHeight;

#define DISPLAY_TICKS 150     // ticks of an intermission and of a season-end display
#define SEASON_RACES 40       // races in a season
#define BOARD_OFFSET 160      // the standings board's distance below originY
#define PLACEMENT_WIDTH 368   // the random placement's remainders are taken by the client
#define PLACEMENT_HEIGHT 428  //   size less these
#define PLACEMENT_TOP 40      // the lowest originY of a random placement

// originX = clientWidth / 2 - 183, originY = clientHeight / 2 - 75.
void CentreOrigin(void);
// One transition of the cycle, drawing into hwnd.
void RaceTick(HWND hwnd);

// Tests: the cycle's state as at process start.
void ResetRaceCycleModule(void);
