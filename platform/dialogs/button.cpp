// The "button" class: push buttons (normal and default), check boxes (plain and automatic) and
// group boxes, drawn in the Windows 3.1 look. The check state keeps exactly the value it is
// given by BM_SETCHECK (the program stores its setting there, 0/1 or not); a click toggles it
// between zero and one.
#include <algorithm>
#include <map>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/dialogs/controls.h"
#include "platform/dialogs/dialog.h"
#include "platform/user/look.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

namespace {

// Runs a button as one window procedure over a small per-window record. ButtonProc turns mouse,
// focus and Space messages into changes of that record, and SetPushed and Redraw invalidate the
// window so that PaintButton draws the new state at the next WM_PAINT. A finished press goes
// through Click, which toggles an automatic check box and then notifies the parent. The type is
// read from the window's style when a message arrives, since the dialog switches push buttons
// between normal and default with BM_SETSTYLE.
struct ButtonData {
    WORD check = 0;
    bool pushed = false;    // drawn pressed (mouse down inside, or Space held)
    bool tracking = false;  // a mouse press is being followed with the capture
    bool spaceDown = false;
    bool focused = false;
};

struct Buttons {
    std::map<HWND, ButtonData> data;
};

// Makes a fresh record when the window has none, so it must not be called once WM_NCDESTROY has
// erased it. Map nodes stay put, so a reference survives the adding of other buttons but not the
// erasing of its own.
ButtonData& DataOf(HWND hwnd) {
    return Current().Get<Buttons>().data[hwnd];
}

DWORD TypeOf(HWND hwnd) {
    return WindowStyleOf(hwnd) & 0x0F;
}

bool IsPushType(DWORD type) {
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

bool IsCheckType(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
}

void SelectTextAttributes(HWND hwnd, HDC hdc, COLORREF colour) {
    if (HFONT font = ControlFont(hwnd))
        SelectObject(hdc, font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, colour);
}

void PaintButton(HWND hwnd, HDC hdc) {
    const ButtonData& data = DataOf(hwnd);
    const DWORD style = WindowStyleOf(hwnd);
    const DWORD type = style & 0x0F;
    const bool enabled = (style & WS_DISABLED) == 0;
    RECT client;
    GetClientRect(hwnd, &client);
    const int w = client.right, h = client.bottom;
    const std::string text = WindowTextOf(hwnd);
    const MnemonicText shown = StripMnemonic(text);

    if (IsPushType(type)) {
        DrawPushButtonFace(hdc, w, h,
                           type == BS_DEFPUSHBUTTON ? ButtonKind::Default : ButtonKind::Normal,
                           data.pushed ? ButtonPress::Down : ButtonPress::Up);
        SelectTextAttributes(hwnd, hdc, enabled ? look::kButtonText : look::kGrayText);
        int tw = TextWidth(hdc, shown.text), th = TextHeight(hdc);
        int shift = data.pushed ? 2 : 0;
        // Pressed text moves two pixels right and down: a button 100 wide with text 40 wide has x
        // 30 when up and 32 when down. The stripped text is measured, but the full text is drawn,
        // as it carries the mnemonic mark.
        int x = (w - tw) / 2 + shift, y = (h - th) / 2 + shift;
        DrawMnemonicLine(hdc, x, y, text, Prefix::Mnemonics);
        if (data.focused && tw > 0)
            DrawFocusRect(hdc, x - 2, y, x + tw + 2, y + th);
        return;
    }
    if (HFONT font = ControlFont(hwnd))
        SelectObject(hdc, font);
    PaintControlBackground(hwnd, hdc, kCtlColorButton, w, h);
    if (!enabled)
        SetTextColor(hdc, look::kGrayText);
    const int th = TextHeight(hdc);
    if (type == BS_GROUPBOX) {
        // The frame's top line runs through the middle of the text line and stops short of
        // the text, which stands on the background.
        const int top = th / 2;
        const int tw = shown.text.empty() ? 0 : TextWidth(hdc, shown.text);
        // With text 50 wide, the line stops at 8 and resumes at 62, leaving two pixels on either
        // side of the text drawn at 10. Without text both are w, so the first fill draws the whole
        // line and the second is empty.
        const int gapLeft = tw ? 8 : w, gapRight = tw ? 8 + tw + 4 : w;
        FillSolid(hdc, 0, top, std::min(gapLeft, w), top + 1, look::kWindowFrame);
        FillSolid(hdc, std::min(gapRight, w), top, w, top + 1, look::kWindowFrame);
        FillSolid(hdc, 0, h - 1, w, h, look::kWindowFrame);
        FillSolid(hdc, 0, top, 1, h, look::kWindowFrame);
        FillSolid(hdc, w - 1, top, w, h, look::kWindowFrame);
        if (tw)
            DrawMnemonicLine(hdc, 10, 0, text, Prefix::Mnemonics);
        return;
    }
    if (IsCheckType(type)) {
        int boxY = (h - look::kCheckBox) / 2;
        DrawCheckSquare(hdc, 0, boxY, data.check != 0);
        if (data.pushed)  // pressed: the square's frame is doubled
            FrameSolid(hdc, 1, boxY + 1, look::kCheckBox - 1, boxY + look::kCheckBox - 1,
                       look::kWindowFrame);
        int x = look::kCheckBox + look::kCheckBoxGap;
        int y = (h - th) / 2;
        DrawMnemonicLine(hdc, x, y, text, Prefix::Mnemonics);
        int tw = TextWidth(hdc, shown.text);
        if (data.focused && tw > 0)
            DrawFocusRect(hdc, x - 1, y, x + tw + 1, y + th);
    }
}

void Redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
}

void SetPushed(HWND hwnd, bool pushed) {
    ButtonData& data = DataOf(hwnd);
    if (data.pushed != pushed) {
        data.pushed = pushed;
        Redraw(hwnd);
    }
}

// The end of a press: an automatic check box toggles, then the parent hears of the click.
void Click(HWND hwnd) {
    // The new value is set first, so that a parent reading BM_GETCHECK on the click gets it. A
    // stored 5 goes to 0, and the next click gives 1. A plain check box keeps its value until the
    // program sets it.
    if (TypeOf(hwnd) == BS_AUTOCHECKBOX)
        SendMessage(hwnd, BM_SETCHECK, DataOf(hwnd).check ? 0 : 1, 0);
    NotifyParent(hwnd, BN_CLICKED);
}

bool Inside(HWND hwnd, LPARAM lParam) {
    RECT client;
    GetClientRect(hwnd, &client);
    // While the mouse is captured the pointer can lie left of or above the window, so the words
    // are read as signed: 0xFFFE is -2, outside, not 65534.
    int x = int16_t(LOWORD(lParam)), y = int16_t(HIWORD(lParam));
    return x >= 0 && y >= 0 && x < client.right && y < client.bottom;
}

}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const DWORD type = TypeOf(hwnd);
    switch (message) {
        case WM_CREATE:
            DataOf(hwnd) = ButtonData{};
            return 0;
        case WM_NCDESTROY:
            Current().Get<Buttons>().data.erase(hwnd);
            // A zero font drops the entry, so that a later window with the same number does not
            // inherit this one's font.
            SetControlFont(hwnd, 0);
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_GETDLGCODE:
            switch (type) {
                case BS_PUSHBUTTON:
                    return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
                case BS_DEFPUSHBUTTON:
                    return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
                case BS_GROUPBOX:
                    return DLGC_STATIC;
                default:
                    return DLGC_BUTTON;
            }
        case WM_SETFONT:
            SetControlFont(hwnd, HFONT(wParam));
            if (LOWORD(lParam))
                Redraw(hwnd);
            return 0;
        case WM_GETFONT:
            return ControlFont(hwnd);
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(hwnd, &ps);
            PaintButton(hwnd, hdc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // the paint covers the whole client area
        case WM_SETTEXT: {
            LRESULT result = DefWindowProc(hwnd, message, wParam, lParam);
            Redraw(hwnd);
            return result;
        }
        case WM_ENABLE:
            Redraw(hwnd);
            return 0;
        case WM_SETFOCUS:
            if (type == BS_GROUPBOX)
                return 0;
            DataOf(hwnd).focused = true;
            // A focused push button takes the default border from the others. This may send
            // BM_SETSTYLE back to this window, so type can be out of date afterwards.
            if (IsPushType(type))
                UpdateDefaultButtonBorder(GetParent(hwnd), hwnd);
            Redraw(hwnd);
            return 0;
        case WM_KILLFOCUS: {
            ButtonData& data = DataOf(hwnd);
            data.focused = false;
            data.spaceDown = false;
            if (data.tracking) {
                // Cleared before the capture is released, so that any message this causes finds no
                // press under way. Losing the focus abandons the press without a click.
                data.tracking = false;
                if (GetCapture() == hwnd)
                    ReleaseCapture();
            }
            SetPushed(hwnd, false);
            if (IsPushType(type))
                UpdateDefaultButtonBorder(GetParent(hwnd), HWND(wParam));
            Redraw(hwnd);
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_SPACE && type != BS_GROUPBOX) {
                DataOf(hwnd).spaceDown = true;
                SetPushed(hwnd, true);
                return 0;
            }
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_KEYUP:
            if (wParam == VK_SPACE && DataOf(hwnd).spaceDown) {
                DataOf(hwnd).spaceDown = false;
                // Read before SetPushed clears it; a button no longer drawn pressed, as after
                // BM_SETSTATE with 0, is not clicked.
                bool wasPushed = DataOf(hwnd).pushed;
                SetPushed(hwnd, false);
                if (wasPushed)
                    Click(hwnd);
                return 0;
            }
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_CHAR:
            return 0;  // Space is handled at its key-down and key-up
        case WM_LBUTTONDOWN:
        // The class asks for double clicks, so the second of two quick presses comes as this
        // message and must count as a press of its own.
        case WM_LBUTTONDBLCLK:
            if (type == BS_GROUPBOX)
                return 0;
            SetFocus(hwnd);
            DataOf(hwnd).tracking = true;
            SetCapture(hwnd);
            SetPushed(hwnd, true);
            return 0;
        case WM_MOUSEMOVE:
            if (DataOf(hwnd).tracking)
                SetPushed(hwnd, Inside(hwnd, lParam));
            return 0;
        case WM_LBUTTONUP: {
            ButtonData& data = DataOf(hwnd);
            if (!data.tracking)
                return 0;
            data.tracking = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            bool inside = Inside(hwnd, lParam);
            SetPushed(hwnd, false);
            // The last step, with the press already undone, because the parent's answer to the
            // click may destroy this window.
            if (inside)
                Click(hwnd);
            return 0;
        }
        case BM_GETCHECK:
            return IsCheckType(type) ? DataOf(hwnd).check : 0;
        case BM_SETCHECK:
            if (IsCheckType(type) && DataOf(hwnd).check != wParam) {
                DataOf(hwnd).check = wParam;
                Redraw(hwnd);
            }
            return 0;
        case BM_GETSTATE: {
            const ButtonData& data = DataOf(hwnd);
            // Check 1, pressed and focused gives 1 + 4 + 8 = 13. Only the low two bits of the
            // check fit here, so a stored 4 shows as 0.
            return (data.check & 3) | (data.pushed ? 4 : 0) | (data.focused ? 8 : 0);
        }
        case BM_SETSTATE:
            SetPushed(hwnd, wParam != 0);
            return 0;
        case BM_SETSTYLE:
            if (Window* window = LookupWindow(hwnd)) {
                DWORD old = window->style;
                // Only the low four bits are the type; the rest, such as WS_TABSTOP and
                // WS_DISABLED, must survive the change.
                window->style = (old & ~DWORD(0x0F)) | (wParam & 0x0F);
                if (window->style != old && LOWORD(lParam))
                    Redraw(hwnd);
            }
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform
