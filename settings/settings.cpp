// The profile settings and their texts: loading the string table, reading and writing the
// protection flag.
#include "settings/settings.h"

#include <cstring>

#include "settings/globals.h"
#include "win16/user.h"

// Settings data: the string-table texts and the protection flag, all static for the process.
char protectedKey[22];
char profileFile[13];
char passwordSection[22];
char passwordKey[16];
char mismatchText[255];
char changeCaption[30];
char wrongOldText[255];
char noHelpText[255];
char helpFile[13];
char notSavedText[255];
char settingNotSavedText[255];
char unreadableText[255];
char uncheckedText[255];
char settingsError[160];
WORD passwordProtected;
// The saver's name: no string is loaded into it, it is the program's own constant caption.
char titleText[16] = "Fendash";

namespace {

struct SettingString {
    UINT id;
    char* buffer;
    int16_t capacity;
};

// The order in which LoadSettingStrings loads them; 1007 is the entry point's.
const SettingString settingStrings[] = {
    {1000, protectedKey, sizeof protectedKey},                // "PWProtected"
    {1001, profileFile, sizeof profileFile},                  // "control.ini"
    {1002, passwordSection, sizeof passwordSection},          // "ScreenSaver"
    {1003, passwordKey, sizeof passwordKey},                  // "Password"
    {1004, mismatchText, sizeof mismatchText},                // new and retype differ
    {1005, changeCaption, sizeof changeCaption},              // "Change Password"
    {1006, wrongOldText, sizeof wrongOldText},                // old password wrong
    {1009, helpFile, sizeof helpFile},                        // "control.hlp"
    {1008, noHelpText, sizeof noHelpText},                    // help engine refused
    {1010, notSavedText, sizeof notSavedText},                // the new password was not written
    {1011, settingNotSavedText, sizeof settingNotSavedText},  // the setting was not written
    {1012, unreadableText, sizeof unreadableText},            // control.ini unreadable
    {1013, uncheckedText, sizeof uncheckedText},              // the password cannot be checked
};

}  // namespace

void LoadSettingStrings(void) {
    for (const SettingString& s : settingStrings) {
        LoadString(appInstance, s.id, s.buffer, s.capacity);
    }
}

BOOL ReadSettings(void) {
    passwordProtected = GetPrivateProfileInt(sectionName, protectedKey, 0, profileFile);
    return GetLastFileError(settingsError, sizeof settingsError) == 0;
}

BOOL WriteSetting(LPCSTR section, LPCSTR key, WORD value) {
    char text[40];
    wsprintf(text, "%u", value);
    BOOL written = WritePrivateProfileString(section, key, text, profileFile);
    GetLastFileError(settingsError, sizeof settingsError);
    return written;
}

void ShowSettingsProblem(HWND window, LPCSTR text) {
    char message[512];
    wsprintf(message, text, (LPSTR)settingsError);
    MessageBox(window, message, titleText, MB_ICONHAND | MB_OK);
}

void ClearPasswordBuffer(char* buffer, size_t size) {
    // A volatile store cannot be dropped as dead by the optimiser.
    volatile char* p = buffer;
    for (size_t i = 0; i < size; ++i) {
        p[i] = 0;
    }
}

void ResetSettings(void) {
    for (const SettingString& s : settingStrings) {
        std::memset(s.buffer, 0, static_cast<size_t>(s.capacity));
    }
    std::memset(settingsError, 0, sizeof settingsError);
    passwordProtected = 0;
}
