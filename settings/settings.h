// The saver's two profile settings and the texts that name them: the protection flag in the
// program's own section and the password in the section shared by every screen saver.
#pragma once

#include "win16/wintypes.h"

// The string-table texts, each in a buffer of the capacity its string is loaded with.
extern char protectedKey[22];          // 1000: key of the protection setting
extern char profileFile[13];           // 1001: the profile file, in the Windows directory
extern char passwordSection[22];       // 1002: section of the password entry
extern char passwordKey[16];           // 1003: key of the password entry
extern char mismatchText[255];         // 1004: new and retype differ
extern char changeCaption[30];         // 1005: caption of the change-password messages
extern char wrongOldText[255];         // 1006: old password wrong
extern char noHelpText[255];           // 1008: the help engine refused
extern char helpFile[13];              // 1009: help file of the change-password dialog
extern char notSavedText[255];         // 1010: the new password could not be written
extern char settingNotSavedText[255];  // 1011: the protection setting could not be written (%s)
extern char unreadableText[255];       // 1012: control.ini cannot be read, in the dialog (%s)
extern char uncheckedText[255];        // 1013: control.ini cannot be read, at wake-up (%s)

// Why control.ini could not be read or written, as the platform said it, for the messages.
extern char settingsError[160];

// The protection setting as last read or as the configure dialog's check box holds it.
extern WORD passwordProtected;
// Caption of the wake-up dialogs and of the help failure message.
extern char titleText[16];

// Buffer capacities of the password texts: at most 20 characters and the terminating zero.
#define PASSWORD_MAX_CHARS 20
#define PASSWORD_BUFFER 21

// Loads strings 1000 to 1006, 1009, 1008 and 1010 to 1013 into their buffers; a failed load is
// not noticed.
void LoadSettingStrings(void);
// passwordProtected = the "PWProtected" value of the program's section, 0 when absent. FALSE
// (passwordProtected 0, settingsError saying why) when control.ini is there but cannot be read:
// then nobody can tell whether the saver is protected.
BOOL ReadSettings(void);
// Writes value as unsigned decimal under section and key of the profile file; FALSE, with
// settingsError saying why, when it could not be written (the file is then as it was).
BOOL WriteSetting(LPCSTR section, LPCSTR key, WORD value);
// A message box owned by window: the text, a string with one %s, given settingsError.
void ShowSettingsProblem(HWND window, LPCSTR text);

// Clears a buffer that held a typed password so that nothing of it stays in memory.
void ClearPasswordBuffer(char* buffer, size_t size);

// Puts every buffer and flag of this module back to its start value (for tests).
void ResetSettings(void);
