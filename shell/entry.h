// The entry point: start-up shared by both modes, the command line, the saver window and the
// configure dialog, and the clean-up on the way out.
#pragma once

#include "shell/wintypes.h"

// Shell globals set by the entry point and read across the program.
extern HINSTANCE appInstance;      // the module instance, for resources and dialogs
extern char sectionName[40];       // string 1007: the program's own profile section
extern UINT helpMessage;           // registered under sectionName; 0 when refused
extern HOOKPROC hookProcInstance;  // the help key hook's procedure instance
extern HOOKPROC previousHook;      // the message-filter hook in place before ours
extern HWND saverWindow;           // the full-screen saver window; 0 in configure mode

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

// Puts the shell globals back to their start values (for tests).
void ResetEntry(void);
