// The boards and captions. They keep no state: they read the roster, the standings and the
// origin, and draw white on black character cells over whatever is on the screen.
#include "race/boards.h"

#include <cstdio>

#include "win16/gdi.h"
#include "win16/user.h"
#include "race/arith16.h"
#include "race/field.h"
#include "race/roster.h"
#include "race/sprites.h"

#define CAPTION_X 109  // the captions' place relative to the origin
#define CAPTION_Y (-30)
#define COLUMN_PITCH 190  // from the board's left column to its right column
#define ROW_PITCH 14      // from one board row to the next
#define BOARD_ROWS 16     // rows per column
#define TOP_FIVE 5
#define TOP_FIVE_LABEL_X 130

// Board columns, x from the column's base.
#define COLUMN_FIRSTS 20
#define COLUMN_SECONDS 48
#define COLUMN_THIRDS 76
#define COLUMN_RACES 104
#define COLUMN_RATING 140

// The place labels of the top five, drawn with their fixed counts of characters.
static const struct {
    const char* text;
    int16_t count;
} topFiveLabels[TOP_FIVE] = {
    {"Winner ", 7},  // first place
    {"2nd ", 4},     // second
    {"3rd ", 4},     // third
    {"4th ", 4},     // fourth
    {"5th ", 4},     // fifth
};

// Draws "%3d" of value, three characters, at (x, y).
static void DrawCount(HDC hdc, int16_t x, int16_t y, int16_t value) {
    char text[16];
    wsprintf(text, "%3d", value);
    TextOut(hdc, x, y, text, 3);
}

static HDC BeginBoard(HWND hwnd) {
    HDC hdc = GetDC(hwnd);
    SetBkColor(hdc, RGB(0, 0, 0));
    SetTextColor(hdc, RGB(255, 255, 255));
    return hdc;
}

void ClearScreen(HWND hwnd) {
    HDC hdc = GetDC(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, (HBRUSH)GetStockObject(BLACK_BRUSH));
    ReleaseDC(hwnd, hdc);
}

void DrawCountdown(HWND hwnd, int16_t ticksLeft) {
    HDC hdc = BeginBoard(hwnd);
    char text[40];
    wsprintf(text, "Time before next race %3d  ", ticksLeft);
    TextOut(hdc, Add16(originX, CAPTION_X), Add16(originY, CAPTION_Y), text, 27);
    ReleaseDC(hwnd, hdc);
}

void DrawFinished(HWND hwnd) {
    HDC hdc = BeginBoard(hwnd);
    TextOut(hdc, Add16(originX, CAPTION_X), Add16(originY, CAPTION_Y), "Finished ", 9);
    ReleaseDC(hwnd, hdc);
}

void DrawStandings(HWND hwnd, int16_t yOffset) {
    int16_t order[ROSTER_SIZE];
    ComputeStandings(order);
    HDC hdc = BeginBoard(hwnd);
    HDC markingsDC = CreateCompatibleDC(hdc);
    SelectObject(markingsDC, markingsSheet);

    const int16_t headerY = Add16(originY, yOffset);
    const int16_t bases[2] = {originX, Add16(originX, COLUMN_PITCH)};
    static const int16_t placeColumns[3] = {COLUMN_FIRSTS, COLUMN_SECONDS, COLUMN_THIRDS};
    // The header: for each of the numbers 1, 2, 3 the left column, then the right; then "Num"
    // in both, then "ARPA" in both.
    for (int16_t n = 0; n < 3; n++) {
        for (int16_t base : bases) {
            DrawCount(hdc, Add16(base, placeColumns[n]), headerY, (int16_t)(n + 1));
        }
    }
    for (int16_t base : bases) {
        TextOut(hdc, Add16(base, COLUMN_RACES), headerY, "Num", 3);
    }
    for (int16_t base : bases) {
        TextOut(hdc, Add16(base, COLUMN_RATING), headerY, "ARPA", 4);
    }

    for (int16_t p = 0; p < ROSTER_SIZE; p++) {
        const int16_t racer = order[p];
        const RosterEntry& entry = roster[racer];
        const int16_t column = p < BOARD_ROWS ? 0 : 1;
        const int16_t r = (int16_t)(p - BOARD_ROWS * column);
        const int16_t x = bases[column];
        const int16_t rowY = Add16(headerY, ROW_PITCH * (r + 1));
        BitBlt(hdc, x, Add16(rowY, PATCH_Y), PATCH_WIDTH, PATCH_HEIGHT, markingsDC, 0,
               (int16_t)(racer * PATCH_HEIGHT), SRCCOPY);
        for (int16_t n = 0; n < 3; n++) {
            DrawCount(hdc, Add16(x, placeColumns[n]), rowY, entry.places[n]);
        }
        DrawCount(hdc, Add16(x, COLUMN_RACES), rowY, entry.races);
        // Only the first four characters of the rating are drawn, so 12.34 shows as 12.3.
        char rating[48];
        snprintf(rating, sizeof rating, "%1.2f", (double)entry.rating);
        TextOut(hdc, Add16(x, COLUMN_RATING), rowY, rating, 4);
    }

    DeleteDC(markingsDC);
    ReleaseDC(hwnd, hdc);
}

void DrawSeasonTopFive(HWND hwnd) {
    int16_t order[ROSTER_SIZE];
    ComputeStandings(order);
    HDC hdc = BeginBoard(hwnd);
    HDC gatorDC = CreateCompatibleDC(hdc);
    HDC markingsDC = CreateCompatibleDC(hdc);
    SelectObject(markingsDC, markingsSheet);
    for (int16_t k = 0; k < TOP_FIVE; k++) {
        const int16_t racer = order[k];
        const int16_t spriteY = Add16(originY, LANE_SPACING * k);
        if (SelectObject(gatorDC, gatorsSheet) != 0) {
            BitBlt(hdc, originX, spriteY, SPRITE_WIDTH, SPRITE_HEIGHT, gatorDC, 0, 0, SRCCOPY);
            BitBlt(hdc, Add16(originX, PATCH_OUT_X), Add16(spriteY, PATCH_Y), PATCH_WIDTH,
                   PATCH_HEIGHT, markingsDC, 0, (int16_t)(racer * PATCH_HEIGHT), SRCCOPY);
        }
    }
    for (int16_t k = 0; k < TOP_FIVE; k++) {
        TextOut(hdc, Add16(originX, TOP_FIVE_LABEL_X), Add16(originY, LANE_SPACING * k + PATCH_Y),
                topFiveLabels[k].text, topFiveLabels[k].count);
    }
    DeleteDC(gatorDC);
    DeleteDC(markingsDC);
    ReleaseDC(hwnd, hdc);
}
