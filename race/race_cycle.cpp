// The race cycle's state machine: races, intermissions and season ends, without end.
#include "race/race_cycle.h"

#include "race/boards.h"
#include "race/field.h"
#include "race/roster.h"

// Module state: the cycle's state, its countdown and the client size it places races in.
int16_t raceState;
int16_t countdown;
int16_t clientWidth;
int16_t clientHeight;

void ResetRaceCycleModule(void) {
    raceState = RACE_RESUME;
    countdown = 0;
    clientWidth = 0;
    clientHeight = 0;
}

#define CENTRE_LEFT 183  // half the track's width, rounded down
#define CENTRE_UP 75     // half the five lanes' height
#define CAPTION_ROOM 30  // the race caption stands this far above the track

void CentreOrigin(void) {
    originX = (int16_t)(clientWidth / 2 - CENTRE_LEFT);
    originY = (int16_t)(clientHeight / 2 - CENTRE_UP);
}

// One coordinate of a new race's origin: random below the bound when the screen leaves room,
// otherwise the centred coordinate, kept at least at the lowest value that keeps the track
// and its caption on screen. The random value is drawn either way, so the draws of a new race
// are the same on every screen size.
static int16_t PlaceCoordinate(int16_t bound, int16_t offset, int16_t centred, int16_t lowest) {
    int16_t value = NextRandom();
    if (bound > 0) {
        return (int16_t)(value % bound + offset);
    }
    return centred < lowest ? lowest : centred;
}

static void NewRace(HWND hwnd) {
    raceState = RACE_RUNNING;
    ClearScreen(hwnd);
    int16_t widthBound = (int16_t)(clientWidth - PLACEMENT_WIDTH);
    int16_t heightBound = (int16_t)(clientHeight - PLACEMENT_HEIGHT);
    originX = PlaceCoordinate(widthBound, 0, (int16_t)(clientWidth / 2 - CENTRE_LEFT), 0);
    originY = PlaceCoordinate(heightBound, PLACEMENT_TOP, (int16_t)(clientHeight / 2 - CENTRE_UP),
                              CAPTION_ROOM);
    StartField();
    DrawStandings(hwnd, BOARD_OFFSET);
}

static void SeasonEnd(HWND hwnd) {
    raceState = RACE_SEASON_END;
    CentreOrigin();
    ClearScreen(hwnd);
    DrawFinished(hwnd);
    DrawStandings(hwnd, BOARD_OFFSET);
    DrawSeasonTopFive(hwnd);
    // The boards above showed the final figures; the field set up now is the one a saver
    // closed during the display continues.
    ResetRoster();
    StartField();
}

void RaceTick(HWND hwnd) {
    switch (raceState) {
        case RACE_RUNNING:
            StepRace(hwnd);
            if (nextPlace <= LANE_COUNT) {
                break;
            }
            RecordResults();
            countdown = 0;
            if (raceCount % SEASON_RACES != 0) {
                raceState = RACE_INTERMISSION;
            } else {
                SeasonEnd(hwnd);
            }
            break;
        case RACE_INTERMISSION:
            if (countdown == 0) {
                DrawStandings(hwnd, BOARD_OFFSET);
            }
            DrawCountdown(hwnd, (int16_t)(DISPLAY_TICKS - countdown));
            countdown = (int16_t)(countdown + 1);
            if (countdown > DISPLAY_TICKS) {
                NewRace(hwnd);
            }
            break;
        case RACE_NEW:
            NewRace(hwnd);
            break;
        case RACE_RESUME:
            // The field, nextPlace and the origin stay; the screen is not cleared.
            raceState = RACE_RUNNING;
            DrawStandings(hwnd, BOARD_OFFSET);
            break;
        case RACE_SEASON_END:
            countdown = (int16_t)(countdown + 1);
            if (countdown > DISPLAY_TICKS) {
                NewRace(hwnd);
            }
            break;
        default:
            break;  // a state no run produces: nothing happens
    }
}
