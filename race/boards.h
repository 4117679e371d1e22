// The boards and captions drawn between and around races: the standings board of all 32
// racers, the season's top five, the countdown to the next race and the finished caption.
#pragma once

#include <cstdint>

#include "win16/wintypes.h"

// Fills the whole client area of hwnd black.
void ClearScreen(HWND hwnd);
// The standings board, its header line yOffset pixels below originY.
void DrawStandings(HWND hwnd, int16_t yOffset);
// The first five of the standings, each with its alligator, patch and place label.
void DrawSeasonTopFive(HWND hwnd);
// "Time before next race %3d  " at the captions' place.
void DrawCountdown(HWND hwnd, int16_t ticksLeft);
// "Finished " at the captions' place.
void DrawFinished(HWND hwnd);
