// The entry point: start-up shared by both modes, the command line, the saver window and the
// configure dialog, and the clean-up on the way out.
#pragma once

#include "settings/globals.h"
#include "win16/wintypes.h"

// The smallest screen on which the saver shows all it draws: 640 pixels wide, and high enough
// for the whole standings board below a track at the centred origin (originY = height / 2 - 75;
// the board's last row of 14-pixel text cells ends 398 pixels below originY).
#define SAVER_WHOLE_WIDTH 640
#define SAVER_WHOLE_HEIGHT 646

// The saver window's class name.
#define SAVER_CLASS_NAME "WindowsScreenSaverClass"

// Whether a command line runs the saver: "/s", "-s" or "s", the whole text, without regard to
// letter case.
BOOL IsSaverCommandLine(LPCSTR commandLine);

// Registers the class and creates the saver window unless another copy runs; 1 when it exists.
BOOL CreateSaverWindow(HINSTANCE instance, HINSTANCE previousInstance);
// Runs the configure dialog, owned by the active window when ownedByActive; 0 when its
// procedure instance cannot be made.
BOOL RunConfigureDialog(HINSTANCE instance, BOOL ownedByActive);
