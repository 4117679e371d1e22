// The field and the race step: logic and drawing in one pass, lane by lane, straight into the
// saver window. Nothing is erased: each opaque copy of a sprite covers the previous one.
#include "race/field.h"

#include "win16/gdi.h"
#include "win16/user.h"
#include "race/arith16.h"
#include "race/roster.h"
#include "race/sprites.h"

// Module state: the field, the next place to award, and the origin of the track (which the
// race cycle chooses).
Lane field[LANE_COUNT];
int16_t nextPlace;
int16_t originX;
int16_t originY;

void ResetFieldModule(void) {
    for (Lane& lane : field) {
        lane = Lane{0, -1, 1, 4, 0, 0, 0};
    }
    nextPlace = 1;
    originX = 0;
    originY = 0;
}

#define TRACK_LINES 6
#define GREY_TICK_COLOUR RGB(128, 128, 128)

// The distance ticks along each line, from the start line.
static const int16_t tickOffsets[] = {
    0,    // the start and finish line
    91,   // a quarter of the track
    183,  // half way
    275,  // three quarters
    367,  // the far end
};

void StartField(void) {
    nextPlace = 1;
    for (int16_t k = 0; k < LANE_COUNT; k++) {
        Lane& lane = field[k];
        lane.frame = 0;
        lane.racer = -1;
        lane.direction = 1;
        lane.burst = 4;
        lane.place = 0;
        lane.y = Add16(originY, LANE_SPACING * k);
        lane.x = originX;
    }
    // All lanes hold -1 first, so each pick sees exactly the racers of the lanes above it.
    for (Lane& lane : field) {
        lane.racer = PickRacer();
    }
}

void DrawTrack(HDC hdc, HDC markingsDC) {
    char caption[24];
    wsprintf(caption, "Race #%3d  ", raceCount);
    TextOut(hdc, originX, Add16(originY, CAPTION_OFFSET), caption, 11);
    // The boards' patches come from this context; its selection is not tested.
    SelectObject(markingsDC, markingsSheet);
    SetROP2(hdc, R2_WHITE);
    for (int m = 0; m < TRACK_LINES; m++) {
        int16_t lineY = Add16(originY, LINE_OFFSET + LANE_SPACING * m);
        MoveTo(hdc, originX, lineY);
        LineTo(hdc, Add16(originX, TRACK_WIDTH - 1), lineY);
        for (int16_t offset : tickOffsets) {
            SetPixel(hdc, Add16(originX, offset), Add16(lineY, 1), GREY_TICK_COLOUR);
            SetPixel(hdc, Add16(originX, offset), Add16(lineY, -1), GREY_TICK_COLOUR);
        }
    }
}

void DrawPlaceDigit(HDC hdc, Lane* lane) {
    char digit = (char)('0' + nextPlace);
    TextOut(hdc, Add16(originX, PLACE_DIGIT_OFFSET), Add16(lane->y, 2), &digit, 1);
    lane->place = nextPlace;
    nextPlace = Add16(nextPlace, 1);
}

void DrawRacer(HDC hdc, HDC gatorDC, HDC markingsDC, const Lane* lane) {
    bool out = lane->direction == 1;
    if (SelectObject(gatorDC, out ? gatorsSheet : gatorsBackSheet) == 0) {
        return;  // no sheet to copy from: this lane is left as it stands for this tick
    }
    BitBlt(hdc, lane->x, lane->y, SPRITE_WIDTH, SPRITE_HEIGHT, gatorDC, 0,
           (int16_t)(lane->frame * FRAME_PITCH), SRCCOPY);
    int16_t patchRow = (int16_t)(lane->racer * PATCH_HEIGHT);
    if (out) {
        BitBlt(hdc, Add16(lane->x, PATCH_OUT_X), Add16(lane->y, PATCH_Y), PATCH_WIDTH, PATCH_HEIGHT,
               markingsDC, 0, patchRow, SRCCOPY);
    } else {
        BitBlt(hdc, Add16(lane->x, PATCH_HOME_X), Add16(lane->y, PATCH_Y), PATCH_WIDTH,
               PATCH_HEIGHT, markingsDC, PATCH_WIDTH, patchRow, SRCCOPY);
    }
}

// Moves one running lane by a tick: the step, the finish, the turn and the frame. The random
// draws come in this order: the four-in-six test, the extra step when it passed, the snapping
// test when the walking cycle wraps.
static void MoveLane(HDC hdc, Lane* lane) {
    lane->x = Add16(lane->x, lane->direction);
    if (RandomBelow(6) > 1) {
        lane->x = Add16(lane->x, RandomBelow(lane->burst) * lane->direction);
    }
    if (lane->x < originX) {
        DrawPlaceDigit(hdc, lane);
    }
    if (lane->x > Add16(originX, TURN_OFFSET)) {
        lane->direction = -1;
    }
    lane->frame = Add16(lane->frame, 1);
    if (lane->frame == 3) {
        lane->frame = 0;
        if (RandomBelow(4) == 3) {
            lane->frame = 3;
        }
    } else if (lane->frame > 5) {
        lane->frame = 0;
    }
}

void StepRace(HWND hwnd) {
    HDC hdc = GetDC(hwnd);
    HDC gatorDC = CreateCompatibleDC(hdc);
    HDC markingsDC = CreateCompatibleDC(hdc);
    SetBkColor(hdc, RGB(0, 0, 0));
    SetTextColor(hdc, RGB(255, 255, 255));
    DrawTrack(hdc, markingsDC);
    for (Lane& lane : field) {
        if (lane.place != 0) {
            continue;  // a finished racer is neither moved nor drawn again
        }
        MoveLane(hdc, &lane);
        DrawRacer(hdc, gatorDC, markingsDC, &lane);
    }
    DeleteDC(gatorDC);
    DeleteDC(markingsDC);
    ReleaseDC(hwnd, hdc);
}
