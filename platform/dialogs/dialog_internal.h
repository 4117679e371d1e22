// Inside the dialog manager: the per-dialog data that creation (dialog_create.cpp), DefDlgProc
// (defdlg.cpp) and the keyboard interface (dialog_input.cpp) share.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/dialogs/dialog.h"

namespace platform {

constexpr const char* kDialogClass = "#32770";
constexpr DWORD kNoIdleMessage = 0x100;  // DS_NOIDLEMSG

struct DialogData {
    DLGPROC proc = nullptr;
    HFONT font = 0;
    WORD defId = 0;
    bool hasDefId = false;
    bool ended = false;
    int16_t result = 0;
    HWND savedFocus = 0;
    std::vector<HWND> controls;  // template order: the tab order
};

struct Dialogs {
    bool classRegistered = false;
    std::map<HWND, std::unique_ptr<DialogData>> data;
};

Dialogs& State();
// The dialog's data, nullptr for a window that is not a dialog (or no longer one).
DialogData* Find(HWND hwnd);
// The dialog's controls in tab order.
std::vector<HWND> Controls(HWND hdlg);
// Visible and enabled: a control that may take the focus or a mnemonic.
bool ControlUsable(HWND c);
// The control's WM_GETDLGCODE answer, 0 for no control.
UINT DialogCode(HWND c);
// Moves the focus to a control, selecting an edit's text, as DefDlgProc does.
void FocusControl(HWND hdlg, HWND target);
// The first control with WS_TABSTOP that may take the focus, or 0.
HWND FirstTabStop(HWND hdlg);

}  // namespace platform
