// The full-screen saver window's procedure: sets the race up, drives it on a 200 ms timer and
// stores it when the window goes.
#pragma once

#include "win16/wintypes.h"

#define RACE_TIMER_ID 1
#define RACE_TIMER_MS 200

LRESULT SCREENSAVERPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
