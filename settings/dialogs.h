// The program's dialogs: the wake-up password check with its notice, the change-password
// dialog and the configure dialog. The upper-case procedures are called back by the dialog
// manager.
#pragma once

#include "win16/wintypes.h"

// The template and control numbers, shared with the resource script.
#include "resources/resource.h"

// Wake-up check: 1 when the saver may close, 0 when it goes on. May run the get-password dialog.
int16_t CheckPasswordOnWake(HWND window);
BOOL DLGGETPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DLGINVALIDPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern BOOL noticeShowing;  // the incorrect-password notice is on screen
extern BOOL noticeClosing;  // a command has closed the notice

BOOL DLGCHANGEPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern BOOL helpOpened;  // the help engine's last answer to an open request

BOOL SCREENSAVERCONFIGUREDIALOG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Always 1: the configure dialog may be shown.
int16_t PrepareConfigureDialog(HINSTANCE instance);

// Put each dialog module's statics back to their start (for tests).
void ResetPasswordCheck(void);
void ResetChangePassword(void);
void ResetConfigureDialog(void);
