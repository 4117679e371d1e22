// Making dialogs: the dialog class, a dialog window and its controls from a template, the
// dialog units, and the modal loop of DialogBox and the message box.
#include <algorithm>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/dialogs/controls.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/kernel/resources.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

namespace {

// The flag in the shared state makes this run once; later dialogs return at the test above the
// registration.
void RegisterDialogClass() {
    Dialogs& state = State();
    if (state.classRegistered)
        return;
    state.classRegistered = true;
    WNDCLASS wc{};
    wc.style = CS_SAVEBITS | CS_DBLCLKS;
    wc.lpfnWndProc = DefDlgProc;
    wc.cbWndExtra = 30;  // DLGWINDOWEXTRA
    wc.hInstance = 0;
    // The arrow over a dialog and its controls, whatever the window beneath showed (a saver
    // shows none).
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.lpszClassName = kDialogClass;
    RegisterClass(&wc);
}

// Builds the window hidden, then the controls, then sends WM_INITDIALOG, and shows it last.
// Messages sent on the way can run the program's code, which may end or destroy the dialog, so its
// data is looked up again with Find instead of trusting an old pointer. Returns 0 when a window
// cannot be made.
HWND CreateDialogWindow(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc,
                        LPARAM initParam, Units units) {
    RegisterDialogClass();
    RegisterControlClasses();
    const bool setFont = (t.style & DS_SETFONT) != 0;
    const BaseUnits base = DialogBaseUnits(setFont);
    auto px = [&](int16_t v) { return units == Units::Pixels ? v : DialogUnitsToPixelsX(v, base); };
    auto py = [&](int16_t v) { return units == Units::Pixels ? v : DialogUnitsToPixelsY(v, base); };

    DWORD style = t.style;
    DWORD exStyle = (style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0;
    int left = px(t.x), top = py(t.y);
    int right = left + px(t.cx), bottom = top + py(t.cy);
    // A popup's template position counts from the owner's client corner, so it is moved to screen
    // coordinates. DS_ABSALIGN positions are screen coordinates already, and a child's stay
    // relative to its parent.
    if (!(style & WS_CHILD) && !(style & DS_ABSALIGN) && owner) {
        Rect ownerWindow, ownerClient;
        if (WindowRects(owner, &ownerWindow, &ownerClient)) {
            left += ownerClient.left, right += ownerClient.left;
            top += ownerClient.top, bottom += ownerClient.top;
        }
    }
    // The template gives the client size. The frame is added before the screen check below, which
    // needs the outer rectangle.
    AdjustDialogRect(style, exStyle, &left, &top, &right, &bottom);
    if (!(style & WS_CHILD)) {
        const int sw = ScreenWidth(), sh = ScreenHeight();
        const int frame = GetSystemMetrics(SM_CXDLGFRAME);
        // Moves the dialog without resizing it: on a 640-pixel screen with a frame of 4, a right
        // edge of 650 shifts both edges by 14, to end at 636.
        if (right + frame > sw) {
            left -= right + frame - sw;
            right = sw - frame;
        }
        if (bottom + frame > sh) {
            top -= bottom + frame - sh;
            bottom = sh - frame;
        }
        // Checked after the right and bottom edges, so a dialog larger than the screen keeps its
        // top left corner in view.
        if (left < 0) {
            right -= left;
            left = 0;
        }
        if (top < 0) {
            bottom -= top;
            top = 0;
        }
    }
    const char* className = t.className.empty() ? kDialogClass : t.className.c_str();
    // WS_VISIBLE is held back so that the window does not appear before its controls exist and
    // WM_INITDIALOG has run.
    HWND hdlg = CreateWindowEx(exStyle, className, t.caption.c_str(), style & ~WS_VISIBLE,
                               int16_t(left), int16_t(top), int16_t(right - left),
                               int16_t(bottom - top), owner, 0, instance, 0);
    if (hdlg == 0)
        return 0;
    MarkAsDialog(hdlg);
    // The dialog procedure is attached only now: it never sees WM_NCCREATE or WM_CREATE.
    auto data = std::make_unique<DialogData>();
    data->proc = proc;
    DialogData* d = data.get();
    // The map owns the data from here on; d is a borrowed pointer, good only while the entry
    // exists.
    State().data[hdlg] = std::move(data);

    HFONT font = 0;
    if (setFont) {
        font = HFONT(FontHandle(kDialogFont));
        SendMessage(hdlg, WM_SETFONT, font, 0);
    }
    for (const DialogItemTemplate& item : t.items) {
        int16_t cx = px(item.cx), cy = py(item.cy);
        const bool isIcon =
            lstrcmpi(item.className.c_str(), "static") == 0 && (item.style & 0x0F) == SS_ICON;
        // An icon control is 32 by 32 pixels whatever size the template gives, in either kind of
        // units.
        if (isIcon)
            cx = cy = 32;
        HWND control =
            CreateWindowEx(0, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
                           px(item.x), py(item.y), cx, cy, hdlg, HMENU(item.id), instance, 0);
        // One control that cannot be made fails the whole dialog, and the half-built window goes
        // with it.
        if (control == 0) {
            DestroyWindow(hdlg);
            return 0;
        }
        d = Find(hdlg);
        if (d == nullptr)
            return 0;
        // This list keeps the tab order, so the z-order change below does not affect it.
        d->controls.push_back(control);
        if (font)
            SendMessage(control, WM_SETFONT, font, 0);
        if (isIcon && item.textOrdinal >= 0) {
            HICON icon = LoadIcon(instance, MAKEINTRESOURCE(item.textOrdinal));
            if (icon)
                SendMessage(control, STM_SETICON, icon, 0);
        }
        // With default buttons 1 and 5 in that order, making 5 turns 1 into a plain button and
        // leaves defId at 5.
        if (DialogCode(control) & DLGC_DEFPUSHBUTTON) {
            // The last default push button wins; an earlier one becomes a plain push button.
            if (d->hasDefId)
                if (HWND old = GetDlgItem(hdlg, int16_t(d->defId)); old && old != control)
                    SendMessage(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            d->defId = item.id;
            d->hasDefId = true;
        }
    }

    // Group boxes go to the bottom of the z-order: they enclose other controls, which must
    // stay visible and take the clicks inside the frame (Windows lets siblings overlap).
    if (Window* window = LookupWindow(hdlg)) {
        // The partition is stable: the other controls keep their order among themselves, and so do
        // the group boxes behind them.
        std::stable_partition(window->children.begin(), window->children.end(), [](HWND c) {
            Window* child = LookupWindow(c);
            return !(child &&
                     lstrcmpi(child->windowClass ? child->windowClass->name.c_str() : "",
                              "button") == 0 &&
                     (child->style & 0x0F) == BS_GROUPBOX);
        });
        InvalidateVisibility();
    }

    // Without a usable tab stop the first usable control is named to WM_INITDIALOG instead, or 0
    // if there is none.
    HWND first = FirstTabStop(hdlg);
    if (first == 0)
        for (HWND c : Controls(hdlg))
            if (ControlUsable(c)) {
                first = c;
                break;
            }
    // A nonzero answer leaves the focus to the dialog manager; zero means the procedure has set
    // it. The tab stop is searched for again because the procedure may have disabled or hidden
    // controls.
    if (SendMessage(hdlg, WM_INITDIALOG, first, initParam)) {
        d = Find(hdlg);
        if (d && !d->ended)
            FocusControl(hdlg, FirstTabStop(hdlg));
    }
    // A dialog ended during WM_INITDIALOG is not shown, but its handle is still returned so that
    // the modal loop can pick up the result.
    d = Find(hdlg);
    if (d && !d->ended && (t.style & WS_VISIBLE))
        ShowWindow(hdlg, SW_SHOWNORMAL);
    return hdlg;
}

// The program gets the chance to answer the cancel itself; if it does not, EndDialog is forced, so
// the modal loop is sure to stop.
void EndAsCancel(HWND hdlg) {
    SendMessage(hdlg, WM_COMMAND, IDCANCEL, MAKELONG(GetDlgItem(hdlg, IDCANCEL), BN_CLICKED));
    if (DialogData* d = Find(hdlg); d && !d->ended)
        EndDialog(hdlg, IDCANCEL);
}

}  // namespace

// Works in 64 bits so the product cannot overflow, and on magnitudes so both signs round alike: -3
// * 7 / 2 is 21 + 1 over 2, giving -11. A zero denominator gives -1.
int32_t MulDivRound(int32_t value, int32_t numerator, int32_t denominator) {
    if (denominator == 0)
        return -1;
    int64_t product = int64_t(value) * numerator;
    int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
    // Round half away from zero.
    bool negative = (product < 0) != (denominator < 0);
    int64_t magnitude = (product < 0 ? -product : product) + half;
    int64_t q = magnitude / (denominator < 0 ? -denominator : denominator);
    return int32_t(negative ? -q : q);
}

BaseUnits DialogBaseUnits(bool setFont) {
    const BitmapFont& font = GetFont(setFont ? kDialogFont : FontId::System);
    return {font.AverageCharWidth(), font.height()};
}

// With a base width of 7, 10 units are 70 / 4 = 17.5, rounded to 18 pixels.
int16_t DialogUnitsToPixelsX(int16_t units, const BaseUnits& base) {
    return int16_t(MulDivRound(units, base.x, 4));
}

// With a base height of 13, 5 units are 65 / 8 = 8.125, rounded to 8 pixels.
int16_t DialogUnitsToPixelsY(int16_t units, const BaseUnits& base) {
    return int16_t(MulDivRound(units, base.y, 8));
}

void AdjustDialogRect(DWORD style, DWORD exStyle, int* left, int* top, int* right, int* bottom) {
    const FrameWidths widths = FrameOf(style, exStyle);
    *left -= widths.side;
    *right += widths.side;
    *top -= widths.top;
    *bottom += widths.bottom;
}

int16_t RunModalDialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc,
                       LPARAM initParam, int16_t filterCode, Units units) {
    if (owner && !IsWindow(owner))
        owner = 0;
    if (owner)
        owner = TopLevelOf(owner);
    // The owner is disabled before the dialog is made, so that it loses the focus first.
    const bool ownerWasDisabled = owner ? EnableWindow(owner, FALSE) != 0 : false;
    HWND hdlg = CreateDialogWindow(instance, t, owner, proc, initParam, units);
    if (hdlg == 0) {
        // An owner that was already disabled stays so, since whoever disabled it still relies on
        // that.
        if (owner && !ownerWasDisabled)
            EnableWindow(owner, TRUE);
        return -1;
    }
    // Shown as the loop starts, as Windows 3.x did (later versions wait for the first idle
    // moment): a headless run's scripted input would otherwise keep the queue from ever
    // looking idle before it is looked at.
    if (DialogData* d = Find(hdlg); d && !d->ended) {
        // This also shows a dialog whose template lacks WS_VISIBLE, which creation left hidden.
        if (!IsWindowVisible(hdlg))
            ShowWindow(hdlg, SW_SHOWNORMAL);
        if (GetActiveWindow() != hdlg)
            SetActiveWindow(hdlg);
    }
    MSG msg{};
    for (;;) {
        // Looked up on every round, because any message handled below may end or destroy the
        // dialog.
        DialogData* d = Find(hdlg);
        if (d == nullptr || d->ended)
            break;
        if (TerminationRequested()) {
            EndAsCancel(hdlg);
            continue;
        }
        // The owner hears of idleness just before GetMessage would wait. PM_NOREMOVE leaves a
        // waiting message in the queue for GetMessage to fetch.
        if (owner && !(t.style & kNoIdleMessage) && !PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE))
            SendMessage(owner, WM_ENTERIDLE, WPARAM(filterCode), hdlg);
        if (!GetMessage(&msg, 0, 0, 0)) {
            // Posted again with the same exit code, so that the program's outer message loop sees
            // the quit as well.
            PostQuitMessage(int16_t(msg.wParam));
            EndAsCancel(hdlg);
            continue;
        }
        if (CallMessageFilter(msg, filterCode))
            continue;
        if (!IsDialogMessage(hdlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // Read before the window is destroyed; if the data is already gone, the dialog counts as
    // cancelled.
    DialogData* d = Find(hdlg);
    int16_t result = d ? d->result : int16_t(IDCANCEL);
    // The owner is enabled before the dialog disappears, because a disabled window cannot take
    // over the activation.
    if (owner && !ownerWasDisabled)
        EnableWindow(owner, TRUE);
    if (IsWindow(hdlg)) {
        ShowWindow(hdlg, SW_HIDE);
        DestroyWindow(hdlg);
    }
    // The owner may have been destroyed during the loop, or still be disabled from before it; then
    // it is not activated.
    if (owner && IsWindow(owner) && IsWindowEnabled(owner))
        SetActiveWindow(owner);
    return result;
}

}  // namespace platform

using namespace platform;

// A template that is missing or does not parse gives -1, the same answer as a dialog that cannot
// be made.
int16_t DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
    std::optional<ResourceData> resource =
        FindResource(instance, ResourceType::Dialog, templateName);
    if (!resource)
        return -1;
    std::optional<DialogTemplate> parsed = ParseDialogTemplate(resource->data, resource->size);
    if (!parsed)
        return -1;
    return RunModalDialog(instance, *parsed, owner, proc, 0, MSGF_DIALOGBOX, Units::DialogUnits);
}
