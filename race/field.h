// The field of five lanes and the race step that moves and draws the racers.
#pragma once

#include <cstdint>

#include "win16/wintypes.h"

#define LANE_COUNT 5

// One lane of the current race; stored in the data file field by field.
struct Lane {
    int16_t frame;      // sprite frame 0..5 (0..2 walking, 3..5 jaws open)
    int16_t racer;      // racer number 0..31, -1 while StartField has not filled the lane
    int16_t direction;  // +1 running out (rightwards), -1 running home
    int16_t burst;      // range of the random extra step
    int16_t place;      // 0 while running, the finishing place 1..5 afterwards
    int16_t y;          // top of the lane's sprite row on the screen
    int16_t x;          // left edge of the racer's sprite on the screen
};

extern Lane field[LANE_COUNT];
extern int16_t nextPlace;  // the place the next finisher gets: 1 + lanes finished
extern int16_t originX;    // the start line's x
extern int16_t originY;    // the top of lane 0

// Track geometry relative to the origin.
#define TRACK_WIDTH 368   // lines from originX to originX + 367
#define LANE_SPACING 30   // from one lane's sprite row to the next
#define TURN_OFFSET 250   // a racer turns home once x > originX + 250
#define SPRITE_WIDTH 117  // one frame of the alligator sheets
#define SPRITE_HEIGHT 18
#define FRAME_PITCH 19  // frame k starts at row 19k of its sheet
#define PATCH_WIDTH 14  // one racer's patch on The_Markings
#define PATCH_HEIGHT 11
#define PATCH_OUT_X 64   // patch offset on the sprite running out
#define PATCH_HOME_X 38  // and running home
#define PATCH_Y 2
#define PLACE_DIGIT_OFFSET (-20)  // place digits stand left of the start line
#define CAPTION_OFFSET (-30)      // the race caption stands above lane 0
#define LINE_OFFSET (-6)          // each track line lies 6 pixels above a lane's sprite row

// Sets up a new field at the origin with five distinct racers; draws nothing.
void StartField(void);
// One tick of the running race: the track, then every running lane moved and drawn.
void StepRace(HWND hwnd);

// The race step's parts, each drawing on contexts that StepRace provides.
void DrawTrack(HDC hdc, HDC markingsDC);
void DrawPlaceDigit(HDC hdc, Lane* lane);
void DrawRacer(HDC hdc, HDC gatorDC, HDC markingsDC, const Lane* lane);

// Tests: the field, nextPlace and the origin as at process start.
void ResetFieldModule(void);
