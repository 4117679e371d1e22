// The dialog manager: making dialogs from templates, the modal loop, DefDlgProc, the default
// push button, focus moves and the dialog-item calls.
#include "platform/dialogs/dialog.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "display/gdi.h"
#include "platform/core/context.h"
#include "platform/dialogs/controls.h"
#include "platform/dialogs/look.h"
#include "platform/kernel/resources.h"
#include "platform/user/window_internal.h"
#include "shell/user.h"

namespace platform {

namespace {

// The class used when a template names none.
constexpr const char* kDialogClass = "#32770";
// A template style bit that stops the modal loop from sending WM_ENTERIDLE to the owner.
constexpr DWORD kNoIdleMessage = 0x100;  // DS_NOIDLEMSG

// What the manager keeps for a dialog beside its window. It is attached after the window is
// created and erased at WM_NCDESTROY, so a pointer to it must be looked up again after anything
// that can run program code.
struct DialogData {
    DLGPROC proc = nullptr;
    HFONT font = 0;
    WORD defId = 0;
    // Kept beside the id because 0 is a possible id and cannot stand for none.
    bool hasDefId = false;
    // Set by EndDialog. The modal loop leaves when it sees this, and only then is the window
    // destroyed.
    bool ended = false;
    int16_t result = 0;
    // The control that had the focus when the dialog was deactivated or hidden; it gets the focus
    // back on activation.
    HWND savedFocus = 0;
    bool active = false;
    std::vector<HWND> controls;  // template order: the tab order
};

struct Dialogs {
    bool classRegistered = false;
    std::map<HWND, std::unique_ptr<DialogData>> data;
};

Dialogs& State() {
    return Current().Get<Dialogs>();
}

DialogData* Find(HWND hwnd) {
    auto& data = State().data;
    auto it = data.find(hwnd);
    return it == data.end() ? nullptr : it->second.get();
}

// Each context registers the class once; later calls return at the flag.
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
    wc.lpszClassName = kDialogClass;
    RegisterClass(&wc);
}

// The dialog's controls in tab order: the ones it made, then any the program added.
std::vector<HWND> Controls(HWND hdlg) {
    std::vector<HWND> list;
    if (DialogData* data = Find(hdlg))
        for (HWND c : data->controls)
            if (IsWindow(c))
                list.push_back(c);
    if (Window* window = LookupWindow(hdlg))
        for (HWND c : window->children)
            if (std::find(list.begin(), list.end(), c) == list.end())
                list.push_back(c);
    return list;
}

// Tests the control's own bits and not those of its parents, so that controls can be chosen before
// the dialog is shown.
bool Usable(HWND c) {
    DWORD style = WindowStyleOf(c);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

UINT CodeOf(HWND c) {
    return UINT(SendMessage(c, WM_GETDLGCODE, 0, 0));
}

bool IsPushButton(HWND c) {
    return (CodeOf(c) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

void FocusControl(HWND hdlg, HWND target) {
    if (target == 0)
        return;
    if (CodeOf(target) & DLGC_HASSETSEL)
        SendMessage(target, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
    SetFocus(target);
    UpdateDefaultButtonBorder(hdlg, target);
}

HWND FirstTabStop(HWND hdlg) {
    return GetNextDlgTabItem(hdlg, 0, FALSE);
}

// Falls back to the first tab stop when the saved control is gone, hidden or disabled, as it may
// be after the dialog was inactive for a while.
void RestoreFocus(HWND hdlg, DialogData* data) {
    HWND target = data ? data->savedFocus : 0;
    if (target == 0 || !IsChild(hdlg, target) || !Usable(target))
        target = FirstTabStop(hdlg);
    if (target)
        SetFocus(target);
}

void SaveFocus(HWND hdlg, DialogData* data) {
    HWND focus = GetFocus();
    if (data && focus && IsChild(hdlg, focus))
        data->savedFocus = focus;
}

void PaintFrame(HWND hdlg) {
    DialogData* data = Find(hdlg);
    Window* window = LookupWindow(hdlg);
    if (window == nullptr)
        return;
    const DWORD style = window->style;
    if (!(style & WS_DLGFRAME) && !(window->exStyle & WS_EX_DLGMODALFRAME))
        return;
    RECT rect;
    GetWindowRect(hdlg, &rect);
    HDC dc = GetWindowDC(hdlg);
    DrawCaptionedFrame(dc, rect.right - rect.left, rect.bottom - rect.top, window->text,
                       data && data->active ? Activation::Active : Activation::Inactive,
                       (style & WS_CAPTION) != WS_CAPTION        ? Caption::None
                       : (window->exStyle & WS_EX_DLGMODALFRAME) ? Caption::ModalBar
                                                                 : Caption::Bar,
                       (style & WS_SYSMENU) != 0);
    ReleaseDC(hdlg, dc);
}

// Switching to the next or previous top-level window, as Alt+Esc and Alt+Tab ask.
void SwitchWindow(HWND hdlg, bool previous) {
    const std::vector<HWND>& order = Windows().topLevel;
    std::vector<HWND> candidates;
    for (HWND w : order)
        if (w != hdlg && IsWindowVisible(w) && IsWindowEnabled(w))
            candidates.push_back(w);
    if (candidates.empty())
        return;
    SetActiveWindow(previous ? candidates.back() : candidates.front());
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
        case WM_NCPAINT:
            PaintFrame(hdlg);
            return 0;
        case WM_SETTEXT: {
            LRESULT result = DefWindowProc(hdlg, message, wParam, lParam);
            if (IsWindowVisible(hdlg))
                PaintFrame(hdlg);  // the caption shows the new title at once
            return result;
        }
        case WM_NCACTIVATE:
            if (data)
                data->active = wParam != 0;
            PaintFrame(hdlg);
            return TRUE;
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
            // The close request becomes an IDCANCEL command for the procedure, posted so that it
            // runs after the current message. A disabled Cancel button refuses it.
            HWND cancel = GetDlgItem(hdlg, IDCANCEL);
            if (cancel && !IsWindowEnabled(cancel)) {
                MessageBeep(0);
                return 0;
            }
            PostMessage(hdlg, WM_COMMAND, IDCANCEL, MAKELONG(cancel, BN_CLICKED));
            return 0;
        }
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    if (SystemMenuCloseEnabled(hdlg))
                        SendMessage(hdlg, WM_CLOSE, 0, 0);
                    return 0;
                case SC_NEXTWINDOW:
                case SC_PREVWINDOW:
                    SwitchWindow(hdlg, (wParam & 0xFFF0) == SC_PREVWINDOW);
                    return 0;
                default:
                    return DefWindowProc(hdlg, message, wParam, lParam);
            }
        case WM_NEXTDLGCTL: {
            HWND target;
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
            ForgetSystemMenu(hdlg);
            // Any pointer to this dialog's data is invalid from here on, so only the window itself
            // is used below.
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

// Builds a dialog from its template in a fixed order: the hidden window, its data, the font, the
// controls, the z-order, WM_INITDIALOG and the first focus, then showing. Returns 0 when the
// dialog or one of its controls cannot be made.
HWND CreateDialogWindow(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc,
                        LPARAM initParam, Units units) {
    RegisterDialogClass();
    RegisterControlClasses();
    const bool setFont = (t.style & DS_SETFONT) != 0;
    // The units must come from the same font the controls will get, or texts would not fit the
    // sizes the template gives.
    const BaseUnits base = DialogBaseUnits(setFont);
    auto px = [&](int16_t v) { return units == Units::Pixels ? v : DialogUnitsToPixelsX(v, base); };
    auto py = [&](int16_t v) { return units == Units::Pixels ? v : DialogUnitsToPixelsY(v, base); };

    DWORD style = t.style;
    DWORD exStyle = (style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0;
    int left = px(t.x), top = py(t.y);
    int right = left + px(t.cx), bottom = top + py(t.cy);
    // A top-level dialog is placed relative to its owner's client area. Child dialogs and those
    // with DS_ABSALIGN keep the template's position.
    if (!(style & WS_CHILD) && !(style & DS_ABSALIGN) && owner) {
        Rect ownerWindow, ownerClient;
        if (WindowRects(owner, &ownerWindow, &ownerClient)) {
            left += ownerClient.left, right += ownerClient.left;
            top += ownerClient.top, bottom += ownerClient.top;
        }
    }
    // The template gives the client area; this grows it outwards to the window's outer edges, so
    // the screen checks below see the full size.
    AdjustDialogRect(style, exStyle, &left, &top, &right, &bottom);
    if (!(style & WS_CHILD)) {
        const int sw = ScreenWidth(), sh = ScreenHeight();
        const int frame = GetSystemMetrics(SM_CXDLGFRAME);
        // Moves the dialog back onto the screen without resizing it. On a screen 640 wide with a
        // frame of 4, a dialog from 500 to 660 is 24 too far right and becomes 476 to 636.
        if (right + frame > sw) {
            left -= right + frame - sw;
            right = sw - frame;
        }
        if (bottom + frame > sh) {
            top -= bottom + frame - sh;
            bottom = sh - frame;
        }
        // Tested after the right edge, so a dialog wider than the screen keeps its left edge
        // visible. Going from -10..200 to 0..210 keeps the width.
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
    // WS_VISIBLE is held back so that the dialog does not appear before its controls exist and
    // WM_INITDIALOG has filled them.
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
    State().data[hdlg] = std::move(data);

    HFONT font = 0;
    // The dialog is told its font before any control is made, and each control gets the same
    // handle right after its creation.
    if (setFont) {
        font = HFONT(FontHandle(kDialogFont));
        SendMessage(hdlg, WM_SETFONT, font, 0);
    }
    for (const DialogItemTemplate& item : t.items) {
        int16_t cx = px(item.cx), cy = py(item.cy);
        const bool isIcon =
            lstrcmpi(item.className.c_str(), "static") == 0 && (item.style & 0x0F) == SS_ICON;
        // An icon has a fixed size in pixels, whatever size the template gives.
        if (isIcon)
            cx = cy = 32;
        HWND control =
            CreateWindowEx(0, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
                           px(item.x), py(item.y), cx, cy, hdlg, HMENU(item.id), instance, 0);
        // One control that cannot be made fails the whole dialog; destroying the window takes the
        // controls already made with it.
        if (control == 0) {
            DestroyWindow(hdlg);
            return 0;
        }
        // Looked up again for each control, because creating one runs its window procedure and may
        // notify the dialog procedure, which can destroy the dialog.
        d = Find(hdlg);
        if (d == nullptr)
            return 0;
        d->controls.push_back(control);
        if (font)
            SendMessage(control, WM_SETFONT, font, 0);
        // Only an icon named by number is loaded here; a negative ordinal means that the template
        // gave none.
        if (isIcon && item.textOrdinal >= 0) {
            HICON icon = LoadIcon(instance, MAKEINTRESOURCE(item.textOrdinal));
            if (icon)
                SendMessage(control, STM_SETICON, icon, 0);
        }
        // The control is asked for its code instead of having its style tested, so a push button
        // of the program's own class can be the default too.
        if (CodeOf(control) & DLGC_DEFPUSHBUTTON) {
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
        // The children that are not group boxes move to the front and both parts keep their order:
        // group 1, edit, button, group 2 becomes edit, button, group 1, group 2. The tab order
        // does not change, since it comes from the list of controls in the data.
        std::stable_partition(window->children.begin(), window->children.end(), [](HWND c) {
            Window* child = LookupWindow(c);
            return !(child &&
                     lstrcmpi(child->windowClass ? child->windowClass->name.c_str() : "",
                              "button") == 0 &&
                     (child->style & 0x0F) == BS_GROUPBOX);
        });
        InvalidateVisibility();
    }

    // WM_INITDIALOG carries the control that is about to get the focus. Without a tab stop the
    // first usable control is named instead.
    HWND first = FirstTabStop(hdlg);
    if (first == 0)
        for (HWND c : Controls(hdlg))
            if (Usable(c)) {
                first = c;
                break;
            }
    // A nonzero answer asks for the default focus. The tab stop is searched again because the
    // procedure may have enabled, disabled or hidden controls. Zero means that the procedure has
    // placed the focus itself.
    if (SendMessage(hdlg, WM_INITDIALOG, first, initParam)) {
        d = Find(hdlg);
        if (d && !d->ended)
            FocusControl(hdlg, FirstTabStop(hdlg));
    }
    d = Find(hdlg);
    // A procedure may end the dialog during WM_INITDIALOG, and such a dialog is never shown.
    if (d && !d->ended && (t.style & WS_VISIBLE))
        ShowWindow(hdlg, SW_SHOWNORMAL);
    return hdlg;
}

// The procedure first gets an ordinary Cancel command, so that it can tidy up and choose its own
// result. If it does not end the dialog, it is ended here, so the modal loop is sure to leave.
void EndAsCancel(HWND hdlg) {
    SendMessage(hdlg, WM_COMMAND, IDCANCEL, MAKELONG(GetDlgItem(hdlg, IDCANCEL), BN_CLICKED));
    if (DialogData* d = Find(hdlg); d && !d->ended)
        EndDialog(hdlg, IDCANCEL);
}

}  // namespace

// Computes value * numerator / denominator through 64 bits, so the product cannot overflow. A zero
// denominator gives -1.
int32_t MulDivRound(int32_t value, int32_t numerator, int32_t denominator) {
    if (denominator == 0)
        return -1;
    int64_t product = int64_t(value) * numerator;
    int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
    // Round half away from zero.
    bool negative = (product < 0) != (denominator < 0);
    // Half the divisor is added to the magnitude before dividing: 2 * 7 / 4 is (14 + 2) / 4 = 4,
    // and -2 gives -4. The sign is put back last.
    int64_t magnitude = (product < 0 ? -product : product) + half;
    int64_t q = magnitude / (denominator < 0 ? -denominator : denominator);
    return int32_t(negative ? -q : q);
}

BaseUnits DialogBaseUnits(bool setFont) {
    const BitmapFont& font = GetFont(setFont ? kDialogFont : FontId::System);
    return {font.AverageCharWidth(), font.height()};
}

// A horizontal unit is a quarter of the average character width: with a width of 6, 10 units are
// 60 / 4 = 15 pixels.
int16_t DialogUnitsToPixelsX(int16_t units, const BaseUnits& base) {
    return int16_t(MulDivRound(units, base.x, 4));
}

// A vertical unit is an eighth of the font height: with a height of 13, 10 units are 130 / 8,
// rounded to 16 pixels.
int16_t DialogUnitsToPixelsY(int16_t units, const BaseUnits& base) {
    return int16_t(MulDivRound(units, base.y, 8));
}

bool IsDialogWindow(HWND hwnd) {
    return Find(hwnd) != nullptr;
}

std::vector<HWND> DialogControls(HWND hdlg) {
    return Controls(hdlg);
}

bool BelongsToDialog(HWND hdlg, HWND hwnd) {
    return hwnd != 0 && (hwnd == hdlg || IsChild(hdlg, hwnd));
}

// Turns a client rectangle into the window rectangle around it, moving each edge outwards by the
// frame width for these styles.
void AdjustDialogRect(DWORD style, DWORD exStyle, int* left, int* top, int* right, int* bottom) {
    const FrameWidths widths = FrameOf(style, exStyle);
    *left -= widths.side;
    *right += widths.side;
    *top -= widths.top;
    *bottom += widths.bottom;
}

// At most one kind of claim counts: a push button with the focus wins, otherwise the button with
// the default id gets the border. Buttons that already look right get no message, which avoids
// needless repaints.
void UpdateDefaultButtonBorder(HWND hdlg, HWND focus) {
    DialogData* data = Find(hdlg);
    if (data == nullptr)
        return;
    const bool focusIsPush = focus && IsChild(hdlg, focus) && IsPushButton(focus);
    const WORD defId = data->defId;
    const bool hasDefId = data->hasDefId;
    for (HWND c : Controls(hdlg)) {
        UINT code = CodeOf(c);
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
            continue;
        bool want = focusIsPush ? c == focus : (hasDefId && GetDlgCtrlID(c) == int16_t(defId));
        bool is = (code & DLGC_DEFPUSHBUTTON) != 0;
        if (want != is)
            SendMessage(c, BM_SETSTYLE, want ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

// Runs a dialog to its end and returns the result given to EndDialog, or -1 when it could not be
// made. Messages for other windows are dispatched here as well, so the rest of the program keeps
// working meanwhile.
int16_t RunModalDialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc,
                       LPARAM initParam, int16_t filterCode, Units units) {
    if (owner && !IsWindow(owner))
        owner = 0;
    // A control or child window may be passed as the owner; the whole top-level window has to be
    // disabled, not just that part.
    if (owner)
        owner = TopLevelOf(owner);
    // The owner is disabled before the dialog is made, so that it loses the focus first.
    const bool ownerWasDisabled = owner ? EnableWindow(owner, FALSE) != 0 : false;
    HWND hdlg = CreateDialogWindow(instance, t, owner, proc, initParam, units);
    if (hdlg == 0) {
        // An owner that was already disabled, for instance by an outer modal dialog, must stay so.
        if (owner && !ownerWasDisabled)
            EnableWindow(owner, TRUE);
        return -1;
    }
    // Shown as the loop starts, as Windows 3.x did (later versions wait for the first idle
    // moment): a headless run's scripted input would otherwise keep the queue from ever
    // looking idle before it is looked at.
    if (DialogData* d = Find(hdlg); d && !d->ended) {
        if (!IsWindowVisible(hdlg))
            ShowWindow(hdlg, SW_SHOWNORMAL);
        if (GetActiveWindow() != hdlg)
            SetActiveWindow(hdlg);
    }
    MSG msg{};
    for (;;) {
        // Looked up on each turn, because any message handled below may end the dialog or destroy
        // it.
        DialogData* d = Find(hdlg);
        if (d == nullptr || d->ended)
            break;
        // Asked before waiting for a message, so that the dialog can end without one. The loop
        // then goes back to the test at its top.
        if (TerminationRequested()) {
            EndAsCancel(hdlg);
            continue;
        }
        // The owner hears of the idle dialog only when the queue is empty, just before the loop
        // waits.
        if (owner && !(t.style & kNoIdleMessage) && !PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE))
            SendMessage(owner, WM_ENTERIDLE, WPARAM(filterCode), hdlg);
        if (!GetMessage(&msg, 0, 0, 0)) {
            // The quit message was meant for the program's main loop, so it is posted again with
            // its exit code after this loop has taken it.
            PostQuitMessage(int16_t(msg.wParam));
            EndAsCancel(hdlg);
            continue;
        }
        // A message filter sees the message before the dialog does, and what it takes goes no
        // further.
        if (CallMessageFilter(msg, filterCode))
            continue;
        // Keys that move the focus or press buttons are used up here; translating and dispatching
        // them as well would handle them twice.
        if (!IsDialogMessage(hdlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    DialogData* d = Find(hdlg);
    // A dialog destroyed without EndDialog has lost its data and counts as cancelled.
    int16_t result = d ? d->result : int16_t(IDCANCEL);
    // The owner is enabled before the dialog disappears, so that the activation can return to it
    // and not to some other window.
    if (owner && !ownerWasDisabled)
        EnableWindow(owner, TRUE);
    if (IsWindow(hdlg)) {
        ShowWindow(hdlg, SW_HIDE);
        DestroyWindow(hdlg);
    }
    // The owner may have been destroyed while the dialog ran, or may still be disabled by someone
    // else; it is not activated then.
    if (owner && IsWindow(owner) && IsWindowEnabled(owner))
        SetActiveWindow(owner);
    return result;
}

}  // namespace platform

using namespace platform;

// A missing resource, a template that cannot be parsed and a failed creation all give -1, so the
// caller cannot tell them apart.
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

BOOL EndDialog(HWND hdlg, int16_t result) {
    DialogData* data = Find(hdlg);
    if (data == nullptr)
        return FALSE;
    data->result = result;
    // The modal loop tests this after the current message is done, so the code following EndDialog
    // in the procedure still runs with a live window.
    data->ended = true;
    return TRUE;
}

LRESULT DefDlgProc(HWND hdlg, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogData* data = Find(hdlg);
    if (data != nullptr && data->proc != nullptr) {
        // Messages the procedure sends to its own dialog come through here and clear the slot
        // again, so the result it wants to return has to be set after them.
        SetWindowLong(hdlg, DWL_MSGRESULT, 0);
        BOOL handled = data->proc(hdlg, message, wParam, lParam);
        if (PassesThrough(message))
            return handled;
        // Not handled means that the default handling below runs, with the data looked up afresh,
        // since the procedure may have changed it.
        if (handled)
            return IsWindow(hdlg) ? GetWindowLong(hdlg, DWL_MSGRESULT) : 0;
    }
    return DefaultHandling(hdlg, message, wParam, lParam);
}

// Searches the tab order, so of several controls with one id the first made from the template is
// found.
HWND GetDlgItem(HWND hdlg, int16_t id) {
    for (HWND c : Controls(hdlg))
        if (GetDlgCtrlID(c) == id)
            return c;
    return 0;
}

// A window without a parent is not a control and gives 0.
int16_t GetDlgCtrlID(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    return window && window->parent ? int16_t(window->id) : 0;
}

void SetDlgItemText(HWND hdlg, int16_t id, LPCSTR text) {
    // A null text clears the control.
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

// Gives the stored check value as it is, which need not be 0 or 1; a missing control gives 0.
UINT IsDlgButtonChecked(HWND hdlg, int16_t id) {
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
    // An unknown or zero control starts the search just outside the list: with n = 5, forwards
    // begins at (4 + 1) % 5 = 0 and backwards at (0 - 1 + 10) % 5 = 4.
    if (start < 0)
        start = previous ? 0 : n - 1;  // so that the first step lands on either end
    for (int step = 1; step <= n; ++step) {
        int i = previous ? (start - step + n * 2) % n : (start + step) % n;
        HWND c = list[size_t(i)];
        if ((WindowStyleOf(c) & WS_TABSTOP) && Usable(c))
            return c;
    }
    return control;
}
