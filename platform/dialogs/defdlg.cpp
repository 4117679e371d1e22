// DefDlgProc, the dialog's own data, the default push button, focus moves and the dialog-item
// calls. Dialogs are made and run by dialog_create.cpp.
#include "platform/dialogs/dialog_internal.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/dialogs/controls.h"
#include "platform/kernel/resources.h"
#include "platform/user/look.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

// Answers a dialog's messages and moves its focus. DefDlgProc offers a message to the program's
// dialog procedure first and falls back on DefaultHandling when that declines it. Both work on the
// DialogData found by window handle, which holds the saved focus, the default id, the font and the
// result. Item calls and Tab moves go over the list from Controls, so they agree on the order.
// UpdateDefaultButtonBorder keeps the default border in step with the focus. EndDialog only marks
// the dialog as ended and does not destroy its window.
Dialogs& State() {
    return Current().Get<Dialogs>();
}

DialogData* Find(HWND hwnd) {
    auto& data = State().data;
    auto it = data.find(hwnd);
    return it == data.end() ? nullptr : it->second.get();
}

// The dialog's controls in tab order: the ones it made, then any the program added.
std::vector<HWND> Controls(HWND hdlg) {
    std::vector<HWND> list;
    // The list may still name controls destroyed since the dialog was made, so each is checked.
    if (DialogData* data = Find(hdlg))
        for (HWND c : data->controls)
            if (IsWindow(c))
                list.push_back(c);
    // A child already listed is skipped, or Tab would stop at it twice: listed A, B and children
    // B, A, C give A, B, C.
    if (Window* window = LookupWindow(hdlg))
        for (HWND c : window->children)
            if (std::find(list.begin(), list.end(), c) == list.end())
                list.push_back(c);
    return list;
}

bool ControlUsable(HWND c) {
    // A window that no longer exists has style 0, so it fails the visible test.
    DWORD style = WindowStyleOf(c);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

UINT DialogCode(HWND c) {
    return c ? UINT(SendMessage(c, WM_GETDLGCODE, 0, 0)) : 0;
}

void FocusControl(HWND hdlg, HWND target) {
    if (target == 0)
        return;
    // Start 0 and end 0xFFFF select the whole text, so that typing replaces it.
    if (DialogCode(target) & DLGC_HASSETSEL)
        SendMessage(target, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
    SetFocus(target);
    UpdateDefaultButtonBorder(hdlg, target);
}

HWND FirstTabStop(HWND hdlg) {
    return GetNextDlgTabItem(hdlg, 0, FALSE);
}

namespace {

bool IsPushButton(HWND c) {
    return (DialogCode(c) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

void RestoreFocus(HWND hdlg, DialogData* data) {
    HWND target = data ? data->savedFocus : 0;
    // The saved control may have been destroyed, hidden or disabled in the meantime; then the
    // first tab stop takes over.
    if (target == 0 || !IsChild(hdlg, target) || !ControlUsable(target))
        target = FirstTabStop(hdlg);
    if (target)
        SetFocus(target);
}

void SaveFocus(HWND hdlg, DialogData* data) {
    HWND focus = GetFocus();
    if (data && focus && IsChild(hdlg, focus))
        data->savedFocus = focus;
}

LRESULT DefaultHandling(HWND hdlg, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogData* data = Find(hdlg);
    switch (message) {
        case WM_ERASEBKGND: {
            // The procedure may give the background with WM_CTLCOLOR(CTLCOLOR_DLG).
            RECT client;
            GetClientRect(hdlg, &client);
            HDC hdc = HDC(wParam);
            HBRUSH brush =
                HBRUSH(SendMessage(hdlg, WM_CTLCOLOR, hdc, MAKELONG(hdlg, kCtlColorDialog)));
            if (brush == 0 || FillRect(hdc, &client, brush) == 0)
                FillSolid(hdc, 0, 0, client.right, client.bottom, look::kWindow);
            return 1;
        }
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE)
                SaveFocus(hdlg, data);
            else
                RestoreFocus(hdlg, data);
            return 0;
        case WM_SHOWWINDOW:
            if (!wParam)
                SaveFocus(hdlg, data);
            return DefWindowProc(hdlg, message, wParam, lParam);
        case WM_SETFOCUS:
            RestoreFocus(hdlg, data);
            return 0;
        case WM_SETFONT:
            if (data)
                data->font = HFONT(wParam);
            return 0;
        case WM_GETFONT:
            return data ? data->font : 0;
        case WM_CLOSE: {
            HWND cancel = GetDlgItem(hdlg, IDCANCEL);
            if (cancel && !IsWindowEnabled(cancel)) {
                MessageBeep(0);
                return 0;
            }
            // Closing is only a request: it is posted as a press of Cancel, even when there is no
            // such control, and the dialog procedure decides what to do.
            PostMessage(hdlg, WM_COMMAND, IDCANCEL, MAKELONG(cancel, BN_CLICKED));
            return 0;
        }
        case WM_NEXTDLGCTL: {
            HWND target;
            // A nonzero low word means wParam is the window itself; otherwise wParam is the
            // direction, nonzero for backwards.
            if (LOWORD(lParam))
                target = HWND(wParam);
            else
                target = GetNextDlgTabItem(hdlg, GetFocus(), wParam != 0);
            FocusControl(hdlg, target);
            return 0;
        }
        case DM_GETDEFID:
            if (data == nullptr || data->ended || !data->hasDefId)
                return 0;
            // The flag in the high word tells a default id of 0 from no default at all.
            return MAKELONG(data->defId, DC_HASDEFID);
        case DM_SETDEFID:
            if (data) {
                data->defId = wParam;
                data->hasDefId = true;
                HWND focus = GetFocus();
                UpdateDefaultButtonBorder(hdlg, IsChild(hdlg, focus) ? focus : 0);
            }
            return TRUE;
        case WM_CTLCOLOR:
            return 0;  // the controls' own defaults: black on white
        case WM_NCDESTROY:
            State().data.erase(hdlg);
            return DefWindowProc(hdlg, message, wParam, lParam);
        default:
            return DefWindowProc(hdlg, message, wParam, lParam);
    }
}

// Messages whose answer is the dialog procedure's own value rather than DWL_MSGRESULT.
bool PassesThrough(UINT message) {
    switch (message) {
        case WM_INITDIALOG:
        case WM_CTLCOLOR:
        case 0x0039:  // WM_COMPAREITEM
        case 0x002E:  // WM_VKEYTOITEM
        case 0x002F:  // WM_CHARTOITEM
        case 0x0037:  // WM_QUERYDRAGICON
            return true;
        default:
            return false;
    }
}

}  // namespace

std::vector<HWND> DialogControls(HWND hdlg) {
    return Controls(hdlg);
}

bool BelongsToDialog(HWND hdlg, HWND hwnd) {
    return hwnd != 0 && (hwnd == hdlg || IsChild(hdlg, hwnd));
}

void UpdateDefaultButtonBorder(HWND hdlg, HWND focus) {
    DialogData* data = Find(hdlg);
    if (data == nullptr)
        return;
    const bool focusIsPush = focus && IsChild(hdlg, focus) && IsPushButton(focus);
    // Copied because the messages sent in the loop run window procedures, which could end the
    // dialog and free its data.
    const WORD defId = data->defId;
    const bool hasDefId = data->hasDefId;
    for (HWND c : Controls(hdlg)) {
        UINT code = DialogCode(c);
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
            continue;
        // Both sides are signed 16-bit, so an id of 0xFFFF compares as -1 and matches.
        bool want = focusIsPush ? c == focus : (hasDefId && GetDlgCtrlID(c) == int16_t(defId));
        bool is = (code & DLGC_DEFPUSHBUTTON) != 0;
        if (want != is)
            SendMessage(c, BM_SETSTYLE, want ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

}  // namespace platform

using namespace platform;

BOOL EndDialog(HWND hdlg, int16_t result) {
    DialogData* data = Find(hdlg);
    if (data == nullptr)
        return FALSE;
    data->result = result;
    data->ended = true;
    return TRUE;
}

LRESULT DefDlgProc(HWND hdlg, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogData* data = Find(hdlg);
    if (data != nullptr && data->proc != nullptr) {
        // Cleared so that an answer left by an earlier message is not returned. A message sent to
        // the same dialog from inside the procedure clears it too, so the procedure must set its
        // answer last.
        SetWindowLong(hdlg, DWL_MSGRESULT, 0);
        BOOL handled = data->proc(hdlg, message, wParam, lParam);
        // Returned even when 0, so these do not reach DefaultHandling while the dialog has a
        // procedure.
        if (PassesThrough(message))
            return handled;
        // The procedure may have destroyed the dialog, so data is not used after the call and the
        // window is checked before its answer is read.
        if (handled)
            return IsWindow(hdlg) ? GetWindowLong(hdlg, DWL_MSGRESULT) : 0;
    }
    return DefaultHandling(hdlg, message, wParam, lParam);
}

HWND GetDlgItem(HWND hdlg, int16_t id) {
    // With duplicate ids the first control in tab order wins.
    for (HWND c : Controls(hdlg))
        if (GetDlgCtrlID(c) == id)
            return c;
    return 0;
}

int16_t GetDlgCtrlID(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    return window && window->parent ? int16_t(window->id) : 0;
}

void SetDlgItemText(HWND hdlg, int16_t id, LPCSTR text) {
    if (HWND c = GetDlgItem(hdlg, id))
        SetWindowText(c, text ? text : "");
}

int16_t GetDlgItemText(HWND hdlg, int16_t id, LPSTR buffer, int16_t size) {
    HWND c = GetDlgItem(hdlg, id);
    if (c == 0) {
        if (buffer && size > 0)
            buffer[0] = 0;
        return 0;
    }
    return GetWindowText(c, buffer, size);
}

LRESULT SendDlgItemMessage(HWND hdlg, int16_t id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(hdlg, id);
    return c ? SendMessage(c, message, wParam, lParam) : 0;
}

void CheckDlgButton(HWND hdlg, int16_t id, UINT check) {
    SendDlgItemMessage(hdlg, id, BM_SETCHECK, check, 0);
}

UINT IsDlgButtonChecked(HWND hdlg, int16_t id) {
    // A missing control also gives 0, the same as unchecked.
    return UINT(SendDlgItemMessage(hdlg, id, BM_GETCHECK, 0, 0));
}

HWND GetNextDlgTabItem(HWND hdlg, HWND control, BOOL previous) {
    std::vector<HWND> list = Controls(hdlg);
    const int n = int(list.size());
    if (n == 0)
        return 0;
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (list[size_t(i)] == control)
            start = i;
    if (start < 0)
        start = previous ? 0 : n - 1;  // so that the first step lands on either end
    for (int step = 1; step <= n; ++step) {
        // Adding n * 2 keeps the backward index from going negative: with n 4 and start 0, step 1
        // gives 7 % 4 = 3. Step n returns to the start, so a lone tab stop finds itself.
        int i = previous ? (start - step + n * 2) % n : (start + step) % n;
        HWND c = list[size_t(i)];
        if ((WindowStyleOf(c) & WS_TABSTOP) && ControlUsable(c))
            return c;
    }
    return control;
}
