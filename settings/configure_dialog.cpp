// The configure dialog: the protection check box and the Set Password button.
#include "settings/dialogs.h"
#include "settings/settings.h"
#include "settings/globals.h"
#include "win16/user.h"

namespace {

// Posted at the start when control.ini cannot be read, so that the message stands over the
// dialog once it is shown. Above the dialog manager's own WM_USER messages.
#define WM_SETTINGSUNREADABLE (WM_USER + 0x100)

// Control handles, valid while the dialog exists.
struct ConfigureData {
    HWND setPasswordButton;
    HWND configureOkButton;
};
ConfigureData cfg;

void InitConfigure(HWND dialog) {
    LoadSettingStrings();
    if (!ReadSettings()) {
        PostMessage(dialog, WM_SETTINGSUNREADABLE, 0, 0);
    }
    SendDlgItemMessage(dialog, IDC_CONFIGURE_PROTECTED, BM_SETCHECK, passwordProtected, 0);
    cfg.setPasswordButton = GetDlgItem(dialog, IDC_CONFIGURE_SET_PASSWORD);
    EnableWindow(cfg.setPasswordButton, passwordProtected != 0);
    cfg.configureOkButton = GetDlgItem(dialog, IDOK);
}

void ToggleProtection(HWND dialog) {
    // Only the lowest bit flips: another value from the profile keeps its other bits.
    passwordProtected ^= 1;
    CheckDlgButton(dialog, IDC_CONFIGURE_PROTECTED, passwordProtected);
    // Any nonzero value counts as protected: 2 becomes 3 and the button stays enabled, while 1
    // becomes 0 and disables it.
    EnableWindow(cfg.setPasswordButton, passwordProtected != 0);
}

void SetPassword(HWND dialog) {
    DLGPROC proc = reinterpret_cast<DLGPROC>(
        MakeProcInstance(reinterpret_cast<FARPROC>(DLGCHANGEPASSWORD), appInstance));
    if (proc == nullptr) {
        return;
    }
    // DialogBox returns only when the password dialog has closed, so the procedure instance must
    // not be freed before then. A password stored there is already in the profile, and cancelling
    // this dialog does not take it back.
    DialogBox(appInstance, MAKEINTRESOURCE(DLG_CHANGE_PASSWORD), dialog, proc);
    FreeProcInstance(reinterpret_cast<FARPROC>(proc));
    // The nonzero last argument makes WM_NEXTDLGCTL take a window handle, here the OK button,
    // which gets the focus next.
    SendMessage(dialog, WM_NEXTDLGCTL, cfg.configureOkButton, 1);
}

}  // namespace

void ResetConfigureDialog(void) {
    cfg = ConfigureData{};
}

int16_t PrepareConfigureDialog(HINSTANCE instance) {
    (void)instance;
    return 1;
}

BOOL SCREENSAVERCONFIGUREDIALOG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_INITDIALOG:
            InitConfigure(dialog);
            return TRUE;  // the focus goes to the first tab stop, Cancel

        case WM_COMMAND:
            switch (wParam) {
                case IDOK:
                    passwordProtected = IsDlgButtonChecked(dialog, IDC_CONFIGURE_PROTECTED);
                    // Not stored, the setting is not taken: the dialog stays for another try
                    // or Cancel, as the change-password dialog does.
                    if (!WriteSetting(sectionName, protectedKey, passwordProtected)) {
                        ShowSettingsProblem(dialog, settingNotSavedText);
                        return TRUE;
                    }
                    EndDialog(dialog, 0);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return TRUE;
                case IDC_CONFIGURE_PROTECTED:
                    ToggleProtection(dialog);
                    return FALSE;
                case IDC_CONFIGURE_SET_PASSWORD:
                    SetPassword(dialog);
                    return FALSE;
            }
            return FALSE;

        case WM_SETTINGSUNREADABLE:
            ShowSettingsProblem(dialog, unreadableText);
            return TRUE;
    }
    return FALSE;
}
