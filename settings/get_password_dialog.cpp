// The wake-up password check: the get-password dialog over the saver and the incorrect-password
// notice.
#include "settings/dialogs.h"
#include "settings/password.h"
#include "settings/settings.h"
#include "settings/globals.h"
#include "win16/user.h"

BOOL noticeShowing;
BOOL noticeClosing;

void ResetPasswordCheck(void) {
    noticeShowing = FALSE;
    noticeClosing = FALSE;
}

int16_t CheckPasswordOnWake(HWND window) {
    HINSTANCE instance = GetWindowWord(window, GWW_HINSTANCE);
    // Read afresh each time: protection switched on while the saver runs counts at once. A
    // file that cannot be read may hold protection: the saver says why it cannot ask for the
    // password and goes on, and the next input reads the file again.
    if (!ReadSettings()) {
        ShowSettingsProblem(window, uncheckedText);
        return 0;
    }
    if (passwordProtected == 0) {
        return 1;
    }
    DLGPROC proc = reinterpret_cast<DLGPROC>(
        MakeProcInstance(reinterpret_cast<FARPROC>(DLGGETPASSWORD), instance));
    if (proc == nullptr) {
        return 0;
    }
    int16_t result = DialogBox(instance, MAKEINTRESOURCE(DLG_GET_PASSWORD), window, proc);
    FreeProcInstance(reinterpret_cast<FARPROC>(proc));
    return result == 1 ? 1 : 0;
}

namespace {

void InitGetPassword(HWND dialog) {
    SendDlgItemMessage(dialog, IDC_PASSWORD_ICON, STM_SETICON, LoadIcon(0, IDI_EXCLAMATION), 0);
    SetWindowText(dialog, titleText);
    RECT rect;
    GetWindowRect(dialog, &rect);
    int16_t width = static_cast<int16_t>(rect.right - rect.left);
    int16_t height = static_cast<int16_t>(rect.bottom - rect.top);
    int16_t x = static_cast<int16_t>(GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2);
    int16_t y = static_cast<int16_t>(GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2);
    MoveWindow(dialog, x, y, width, height, FALSE);
    // Posted, so that it reaches the edit once the modal loop runs.
    PostMessage(GetDlgItem(dialog, IDC_PASSWORD_EDIT), EM_LIMITTEXT, PASSWORD_MAX_CHARS, 0);
    ShowWindow(dialog, SW_SHOWNORMAL);
    EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
}

// Compares the typed password, encoded, with the stored one; shows the notice when they differ.
BOOL CheckTypedPassword(HWND dialog) {
    char typed[PASSWORD_BUFFER] = {};
    char stored[PASSWORD_BUFFER] = {};
    GetDlgItemText(dialog, IDC_PASSWORD_EDIT, typed, sizeof typed);
    GetPrivateProfileString(passwordSection, passwordKey, "", stored, sizeof stored, profileFile);
    // A file that could not be read holds no password to compare with: nothing typed is right.
    char why[2];
    BOOL readable = GetLastFileError(why, sizeof why) == 0;
    EncodePassword(typed);
    // Exactly: the encoding has upper-cased the typed text already, and its output holds both
    // cases, so a comparison that ignored case would let other passwords in.
    BOOL right = readable && lstrcmp(stored, typed) == 0;
    ClearPasswordBuffer(typed, sizeof typed);
    ClearPasswordBuffer(stored, sizeof stored);
    if (right) {
        EndDialog(dialog, 1);
        return TRUE;
    }
    noticeShowing = TRUE;
    HINSTANCE instance = GetWindowWord(dialog, GWW_HINSTANCE);
    DLGPROC proc = reinterpret_cast<DLGPROC>(
        MakeProcInstance(reinterpret_cast<FARPROC>(DLGINVALIDPASSWORD), instance));
    if (proc != nullptr) {
        DialogBox(instance, MAKEINTRESOURCE(DLG_INVALID_PASSWORD), dialog, proc);
        FreeProcInstance(reinterpret_cast<FARPROC>(proc));
    }
    noticeShowing = FALSE;
    // No second try in the same dialog: the saver goes on and the next input asks again.
    EndDialog(dialog, 0);
    return FALSE;
}

}  // namespace

BOOL DLGGETPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_INITDIALOG:
            InitGetPassword(dialog);
            return TRUE;

        case WM_ACTIVATE:
        case WM_ACTIVATEAPP:
        case WM_NCACTIVATE:
            // Hold on to the activation, but let the notice have it while it is up.
            return wParam == 0 && !noticeShowing;

        case WM_COMMAND:
            switch (wParam) {
                case IDOK:
                    return CheckTypedPassword(dialog);
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return FALSE;
            }
            return FALSE;

        case WM_SYSCOMMAND:
            switch (wParam) {
                case SC_NEXTWINDOW:
                case SC_PREVWINDOW:
                    return !noticeShowing;
                case SC_CLOSE:
                case SC_TASKLIST:
                case SC_HOTKEY:
                    return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

BOOL DLGINVALIDPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_INITDIALOG:
            noticeClosing = FALSE;
            SendDlgItemMessage(dialog, IDC_PASSWORD_ICON, STM_SETICON, LoadIcon(0, IDI_HAND), 0);
            ShowWindow(dialog, SW_SHOWNORMAL);
            SetWindowText(dialog, titleText);
            return TRUE;

        case WM_COMMAND:
            // Any command closes the notice, whichever control or key it comes from.
            noticeClosing = TRUE;
            EndDialog(dialog, 1);
            return TRUE;

        case WM_NCACTIVATE:
            return wParam == 0 && !noticeClosing;

        case WM_SYSCOMMAND:
            switch (wParam) {
                case SC_NEXTWINDOW:
                case SC_PREVWINDOW:
                case SC_TASKLIST:
                case SC_HOTKEY:
                    return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}
