// The program's dialogs: the wake-up password check with its notice, the change-password
// dialog and the configure dialog. The upper-case procedures are called back by the dialog
// manager.
#pragma once

#include "shell/wintypes.h"

// Dialog template numbers.
#define DLG_CHANGE_PASSWORD 2000
#define DLG_GET_PASSWORD 2001
#define DLG_INVALID_PASSWORD 2002
#define DLG_CONFIGURE 2003

// Control ids of the templates.
#define IDC_OLD_LABEL 100
#define IDC_NEW_LABEL 101
#define IDC_RETYPE_LABEL 102
#define IDC_PASSWORD_LABEL 103
#define IDC_OLD_EDIT 104
#define IDC_NEW_EDIT 105
#define IDC_RETYPE_EDIT 106
#define IDC_PASSWORD_EDIT 107
#define IDC_ICON 108
#define IDC_PROTECTED 108
#define IDC_HELP_BUTTON 109
#define IDC_SET_PASSWORD 109

// Help context of the change-password dialog in its help file.
#define PASSWORD_HELP_CONTEXT 9000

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
