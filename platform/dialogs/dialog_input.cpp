// IsDialogMessage: the dialog's keyboard interface (Tab, Enter, Esc, mnemonics, the Alt keys
// that become system commands) in front of the controls.

#include <vector>

#include "platform/dialogs/controls.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/kernel/ansi.h"
#include "platform/user/look.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

using namespace platform;

namespace {

void Dispatch(const MSG* msg) {
    TranslateMessage(msg);
    DispatchMessage(msg);
}

// The arrows' target: the next (or previous) usable control of the focus's group, which runs
// from a WS_GROUP control up to the next one, wrapping.
HWND NextInGroup(HWND hdlg, HWND focus, bool previous) {
    std::vector<HWND> controls = DialogControls(hdlg);
    const int n = int(controls.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (controls[size_t(i)] == focus)
            at = i;
    if (at < 0)
        return 0;
    int start = at;
    while (start > 0 && !(WindowStyleOf(controls[size_t(start)]) & WS_GROUP))
        --start;
    int end = at + 1;
    while (end < n && !(WindowStyleOf(controls[size_t(end)]) & WS_GROUP))
        ++end;
    const int size = end - start;
    for (int step = 1; step < size; ++step) {
        int offset = ((at - start) + (previous ? -step : step) + size * 2) % size;
        HWND c = controls[size_t(start + offset)];
        if (ControlUsable(c) && !(DialogCode(c) & DLGC_STATIC))
            return c;
    }
    return 0;
}

// Enter: the focused default-capable push button, else the default id, else IDOK.
void PressEnter(HWND hdlg, HWND focus) {
    WORD id = IDOK;
    HWND control = 0;
    if (focus && (DialogCode(focus) & DLGC_DEFPUSHBUTTON)) {
        id = WORD(GetDlgCtrlID(focus));
        control = focus;
    } else {
        LRESULT def = SendMessage(hdlg, DM_GETDEFID, 0, 0);
        if (HIWORD(def) == DC_HASDEFID) {
            id = LOWORD(def);
            control = GetDlgItem(hdlg, int16_t(id));
            if (control && !IsWindowEnabled(control)) {
                MessageBeep(0);
                return;
            }
        } else {
            control = GetDlgItem(hdlg, IDOK);
        }
    }
    SendMessage(hdlg, WM_COMMAND, id, MAKELONG(control, BN_CLICKED));
}

// The mnemonic search, from the control after the focus and wrapping; true when one was hit.
bool Mnemonic(HWND hdlg, HWND focus, uint8_t key) {
    const char wanted = char(ansi::Upper(key));
    std::vector<HWND> controls = DialogControls(hdlg);
    const int n = int(controls.size());
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (controls[size_t(i)] == focus)
            start = i;
    for (int step = 1; step <= n; ++step) {
        HWND c = controls[size_t((start + step + n) % n)];
        if (!ControlUsable(c))
            continue;
        UINT code = DialogCode(c);
        if (!(code & (DLGC_BUTTON | DLGC_STATIC)))
            continue;
        DWORD style = WindowStyleOf(c);
        if ((code & DLGC_STATIC) && (style & 0x0F) == SS_ICON)
            continue;
        if ((code & DLGC_STATIC) && !(code & DLGC_BUTTON) && (style & SS_NOPREFIX))
            continue;
        if (MnemonicLetter(WindowTextOf(c)) != wanted || wanted == 0)
            continue;
        if (code & DLGC_STATIC) {
            // A label (or group box): the focus goes to the control after it.
            HWND target = GetNextDlgTabItem(hdlg, c, FALSE);
            if (target && target != c)
                SendMessage(hdlg, WM_NEXTDLGCTL, target, TRUE);
        } else if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            SendMessage(hdlg, WM_COMMAND, WORD(GetDlgCtrlID(c)), MAKELONG(c, BN_CLICKED));
        } else {
            // A check box: a simulated click, which also moves the focus to it.
            SendMessage(hdlg, WM_NEXTDLGCTL, c, TRUE);
            SendMessage(c, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            SendMessage(c, WM_LBUTTONUP, 0, 0);
        }
        return true;
    }
    return false;
}

}  // namespace

BOOL IsDialogMessage(HWND hdlg, LPMSG msg) {
    if (msg == nullptr || !IsWindow(hdlg) || !BelongsToDialog(hdlg, msg->hwnd))
        return FALSE;
    HWND focus = GetFocus();
    if (!BelongsToDialog(hdlg, focus))
        focus = 0;
    const UINT code = DialogCode(focus);
    switch (msg->message) {
        case WM_KEYDOWN:
            if (code & DLGC_WANTMESSAGE)
                break;
            switch (msg->wParam) {
                case VK_TAB:
                    if (code & DLGC_WANTTAB)
                        break;
                    SendMessage(hdlg, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
                    return TRUE;
                case VK_RETURN:
                    PressEnter(hdlg, focus);
                    return TRUE;
                case VK_ESCAPE:
                    SendMessage(hdlg, WM_COMMAND, IDCANCEL,
                                MAKELONG(GetDlgItem(hdlg, IDCANCEL), BN_CLICKED));
                    return TRUE;
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN: {
                    if (code & DLGC_WANTARROWS)
                        break;
                    bool previous = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                    if (HWND target = NextInGroup(hdlg, focus, previous))
                        SendMessage(hdlg, WM_NEXTDLGCTL, target, TRUE);
                    return TRUE;
                }
                default:
                    break;
            }
            break;
        case WM_CHAR:
            if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE))
                break;
            // The characters of Tab, Enter and Esc were handled at their key-down.
            if (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 0x1B)
                return TRUE;
            if (Mnemonic(hdlg, focus, uint8_t(msg->wParam)))
                return TRUE;
            break;
        case WM_SYSCHAR:
            if (msg->wParam == ' ')
                return TRUE;  // Alt+Space opened the window menu at its key-down
            if (Mnemonic(hdlg, focus, uint8_t(msg->wParam)))
                return TRUE;
            MessageBeep(0);
            return TRUE;
        case WM_SYSKEYDOWN:
            // Without Alt this is a key that came while no control had the focus (one was
            // disabled under it): Esc still cancels the dialog.
            if (!(msg->lParam & (1L << 29)) && msg->hwnd == hdlg && msg->wParam == VK_ESCAPE) {
                SendMessage(hdlg, WM_COMMAND, IDCANCEL,
                            MAKELONG(GetDlgItem(hdlg, IDCANCEL), BN_CLICKED));
                return TRUE;
            }
            // The Alt keys that the window manager turns into the dialog's system commands,
            // taken here so that they make no character, which would beep as a mnemonic.
            if (WPARAM command = AltKeyCommand(hdlg, msg->wParam, msg->lParam)) {
                SendMessage(hdlg, WM_SYSCOMMAND, command, command == SC_KEYMENU ? ' ' : 0);
                return TRUE;
            }
            break;
        default:
            break;
    }
    Dispatch(msg);
    return TRUE;
}
