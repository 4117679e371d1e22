// The shell globals: set by the entry point at start and read across the program.
#pragma once

#include "win16/wintypes.h"

extern HINSTANCE appInstance;      // the module instance, for resources and dialogs
extern char sectionName[40];       // string 1007: the program's own profile section
extern UINT helpMessage;           // registered under sectionName; 0 when refused
extern HOOKPROC hookProcInstance;  // the help key hook's procedure instance
extern HOOKPROC previousHook;      // the message-filter hook in place before ours
extern HWND saverWindow;           // the full-screen saver window; 0 in configure mode

// Puts the shell globals back to their start values (for tests).
void ResetShellGlobals(void);
