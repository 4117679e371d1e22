// The change-password dialog: sets, changes or clears the stored screen-saver password.
#include <cstring>

#include "settings/dialogs.h"
#include "settings/password.h"
#include "settings/settings.h"
#include "settings/globals.h"
#include "win16/user.h"

// Serves as the dialog procedure that replaces the password entry in the profile file.
// Initialisation fills cp, which the other handlers read, so WM_INITDIALOG has to come before the
// commands. Whether cp holds a stored password selects one of two modes: either old text must be
// typed before the new fields open, or the old field is disabled and OK waits for new text. OK
// leads to ChangePassword, which compares, encodes and writes, and closes the dialog only after a
// successful write.
BOOL helpOpened;

namespace {

// The dialog's controls and the password stored when it opened.
struct ChangePasswordData {
    HWND oldEdit;
    HWND newEdit;
    HWND retypeEdit;
    HWND okButton;
    HWND oldLabel;
    HWND newLabel;
    HWND retypeLabel;
    char storedPassword[PASSWORD_BUFFER];
};
ChangePasswordData cp;

// Whether a password was stored when the dialog opened; fixes the dialog's mode.
BOOL PasswordStored(void) {
    return cp.storedPassword[0] != 0;
}

BOOL EditIsEmpty(HWND edit) {
    char text[PASSWORD_BUFFER] = {};
    GetWindowText(edit, text, sizeof text);
    BOOL empty = text[0] == 0;
    ClearPasswordBuffer(text, sizeof text);
    return empty;
}

void EnableNewFields(BOOL enable) {
    EnableWindow(cp.newEdit, enable);
    EnableWindow(cp.newLabel, enable);
    EnableWindow(cp.retypeEdit, enable);
    EnableWindow(cp.retypeLabel, enable);
}

void InitChangePassword(HWND dialog) {
    cp.oldEdit = GetDlgItem(dialog, IDC_OLD_EDIT);
    cp.newEdit = GetDlgItem(dialog, IDC_NEW_EDIT);
    cp.retypeEdit = GetDlgItem(dialog, IDC_RETYPE_EDIT);
    cp.okButton = GetDlgItem(dialog, IDOK);
    cp.oldLabel = GetDlgItem(dialog, IDC_OLD_LABEL);
    cp.newLabel = GetDlgItem(dialog, IDC_NEW_LABEL);
    cp.retypeLabel = GetDlgItem(dialog, IDC_RETYPE_LABEL);
    // The limit of 20 characters plus the terminating zero fills a PASSWORD_BUFFER of 21 exactly,
    // so reading an edit cuts nothing off.
    PostMessage(cp.oldEdit, EM_LIMITTEXT, PASSWORD_MAX_CHARS, 0);
    PostMessage(cp.newEdit, EM_LIMITTEXT, PASSWORD_MAX_CHARS, 0);
    PostMessage(cp.retypeEdit, EM_LIMITTEXT, PASSWORD_MAX_CHARS, 0);
    // The section, key and file names are globals that must be loaded before the dialog opens. A
    // missing entry gives the empty default, which selects the mode without an old password.
    GetPrivateProfileString(passwordSection, passwordKey, "", cp.storedPassword,
                            sizeof cp.storedPassword, profileFile);
    if (PasswordStored()) {
        EnableNewFields(FALSE);
        SetFocus(cp.oldEdit);
    } else {
        EnableWindow(cp.oldEdit, FALSE);
        EnableWindow(cp.oldLabel, FALSE);
        // With nothing to store yet, Enter has to mean Cancel; NewTextChanged moves the default to
        // OK once there is text.
        SendMessage(dialog, DM_SETDEFID, IDCANCEL, 0);
        EnableWindow(cp.okButton, FALSE);
        SetFocus(cp.newEdit);
    }
}

void OldTextChanged(void) {
    // Only emptiness counts here; whether the old password is right is not tested until OK.
    EnableNewFields(!EditIsEmpty(cp.oldEdit));
}

void NewTextChanged(HWND dialog) {
    if (PasswordStored()) {
        // An empty new password is accepted in this mode, since storing it clears the old one.
        EnableWindow(cp.okButton, TRUE);
        return;
    }
    BOOL empty = EditIsEmpty(cp.newEdit);
    SendMessage(dialog, DM_SETDEFID, empty ? IDCANCEL : IDOK, 0);
    EnableWindow(cp.okButton, !empty);
}

void QuitHelpIfOpened(HWND dialog) {
    if (helpOpened) {
        WinHelp(dialog, helpFile, HELP_QUIT, 0);
    }
}

// Checks the old password and the two new texts; stores the new password when they agree.
BOOL ChangePassword(HWND dialog) {
    char oldText[PASSWORD_BUFFER] = {};
    char newText[PASSWORD_BUFFER] = {};
    char retypeText[PASSWORD_BUFFER] = {};
    GetWindowText(cp.oldEdit, oldText, sizeof oldText);
    EncodePassword(oldText);
    GetWindowText(cp.newEdit, newText, sizeof newText);
    GetWindowText(cp.retypeEdit, retypeText, sizeof retypeText);
    // The encodings are compared exactly, as at wake-up.
    BOOL oldWrong = PasswordStored() && lstrcmp(oldText, cp.storedPassword) != 0;
    // Case is ignored because EncodePassword upper-cases first: abc and ABC would be stored as the
    // same bytes.
    BOOL mismatch = lstrcmpi(newText, retypeText) != 0;
    ClearPasswordBuffer(oldText, sizeof oldText);
    ClearPasswordBuffer(retypeText, sizeof retypeText);
    BOOL stored = FALSE;
    if (oldWrong) {
        MessageBox(dialog, wrongOldText, changeCaption, MB_ICONHAND | MB_OK);
        SetDlgItemText(dialog, IDC_NEW_EDIT, "");
        SetDlgItemText(dialog, IDC_RETYPE_EDIT, "");
        // Emptying this edit makes it notify the dialog, and OldTextChanged then disables the new
        // fields again.
        SetDlgItemText(dialog, IDC_OLD_EDIT, "");
        SetFocus(cp.oldEdit);
    } else if (mismatch) {
        MessageBox(dialog, mismatchText, changeCaption, MB_ICONHAND | MB_OK);
        SetDlgItemText(dialog, IDC_NEW_EDIT, "");
        SetDlgItemText(dialog, IDC_RETYPE_EDIT, "");
        SetFocus(cp.newEdit);
    } else {
        char storedForm[PASSWORD_STORED_BUFFER] = {};
        EncodePassword(newText);
        // Quotes are added after encoding so that they are not scrambled. An encoded text of 20
        // characters that begins and ends with the same quote grows to 22, and the zero fills the
        // 23 bytes.
        StoredPasswordForm(newText, storedForm);
        stored = WritePrivateProfileString(passwordSection, passwordKey, storedForm, profileFile);
        ClearPasswordBuffer(storedForm, sizeof storedForm);
        if (stored) {
            EndDialog(dialog, 1);
            // EndDialog only marks the dialog for closing, so its handle is still valid for
            // WinHelp.
            QuitHelpIfOpened(dialog);
        } else {
            // The old entry is whole (a write replaces the file or leaves it); the dialog stays
            // open so that the user can try again or cancel.
            MessageBox(dialog, notSavedText, changeCaption, MB_ICONHAND | MB_OK);
        }
    }
    // Cleared last because the storing branch still needs this text; every branch passes here.
    ClearPasswordBuffer(newText, sizeof newText);
    return stored;
}

void OpenHelp(HWND dialog) {
    // A refused request resets the flag, so closing sends HELP_QUIT only when the latest request
    // succeeded.
    helpOpened = WinHelp(dialog, helpFile, HELP_CONTEXT, PASSWORD_HELP_CONTEXT);
    if (!helpOpened) {
        MessageBox(dialog, noHelpText, titleText, MB_OK);
    }
}

}  // namespace

void ResetChangePassword(void) {
    std::memset(&cp, 0, sizeof cp);
    helpOpened = FALSE;
}

BOOL DLGCHANGEPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    if (message == WM_INITDIALOG) {
        InitChangePassword(dialog);
        return FALSE;  // the focus has been set
    }
    if (message == WM_COMMAND) {
        switch (wParam) {
            case IDOK:
                return ChangePassword(dialog);
            case IDCANCEL:
                EndDialog(dialog, 0);
                QuitHelpIfOpened(dialog);
                return FALSE;
            case IDC_OLD_EDIT:
                OldTextChanged();
                return FALSE;
            case IDC_NEW_EDIT:
                NewTextChanged(dialog);
                return FALSE;
            case IDC_CHANGE_HELP:
                OpenHelp(dialog);
                return FALSE;
        }
        return FALSE;
    }
    // The registered help message is not a constant, so it cannot be a case label.
    if (helpMessage != 0 && message == helpMessage) {
        OpenHelp(dialog);
        return FALSE;
    }
    return FALSE;
}
