// The saver window's default handling: the input that ends the saver, the password check it
// asks for, and the messages that would close the saver or start another.
#pragma once

#include "win16/wintypes.h"

// Wake-up state, static for the whole process.
extern BOOL firstCursorKnown;  // firstCursorPos holds a recorded position
extern POINT firstCursorPos;   // where movement is measured from, screen pixels
extern BOOL wakeInProgress;    // a wake-up is being decided, or the saver is closing

// Cursor movement beyond this many pixels (|dx| + |dy|) from the recorded position wakes.
#define WAKE_DISTANCE 3

// Handles a message of the saver window after SCREENSAVERPROC; the rest goes to DefWindowProc.
LRESULT SaverDefaultProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Puts the wake-up state back to its start (for tests).
void ResetSaverInput(void);
