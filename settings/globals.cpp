// The shell globals: static for the whole process.
#include "settings/globals.h"

#include <cstring>

HINSTANCE appInstance;
char sectionName[40];
UINT helpMessage;
HOOKPROC hookProcInstance;
HOOKPROC previousHook;
HWND saverWindow;

void ResetShellGlobals(void) {
    appInstance = 0;
    std::memset(sectionName, 0, sizeof sectionName);
    helpMessage = 0;
    hookProcInstance = nullptr;
    previousHook = nullptr;
    saverWindow = 0;
}
