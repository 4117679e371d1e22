// MessageBox: a dialog of the platform's own, laid out in pixels (icon at the left, the wrapped
// text beside it, a centred row of equal buttons below), centred on the screen and run by the
// dialog manager's modal loop with the MSGF_MESSAGEBOX filter code. Enter presses the default
// button; Esc gives IDCANCEL where there is a Cancel button and does nothing otherwise, as
// Windows 3.x documents (the window menu's Close is greyed then as well).
#include <algorithm>
#include <map>
#include <vector>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/dialogs/dialog.h"
#include "platform/user/look.h"
#include "win16/user.h"

namespace platform {

namespace {

struct ButtonRow {
    int id;
    const char* label;
};

// The buttons of each type, left to right (index = the style's MB_TYPEMASK part).
const std::vector<ButtonRow> kButtons[] = {
    {{IDOK, "OK"}},                                                     // MB_OK
    {{IDOK, "OK"}, {IDCANCEL, "Cancel"}},                               // MB_OKCANCEL
    {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}},  // MB_ABORTRETRYIGNORE
    {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}},             // MB_YESNOCANCEL
    {{IDYES, "&Yes"}, {IDNO, "&No"}},                                   // MB_YESNO
    {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}},                        // MB_RETRYCANCEL
};

struct IconRow {
    UINT flag;
    LPCSTR stock;
};
const IconRow kIcons[] = {
    {MB_ICONHAND, IDI_HAND},                // stop sign
    {MB_ICONQUESTION, IDI_QUESTION},        // question mark
    {MB_ICONEXCLAMATION, IDI_EXCLAMATION},  // exclamation mark
    {MB_ICONASTERISK, IDI_ASTERISK},        // information
};

constexpr uint16_t kIconId = 0xFFF0;
constexpr uint16_t kTextId = 0xFFFF;
constexpr int kMargin = 16;
constexpr int kBelowButtons = 12;
constexpr int kIconSize = 32;

struct BoxInfo {
    UINT style = 0;
    bool hasCancel = false;
    int defaultId = IDOK;
};

struct Boxes {
    std::vector<BoxInfo> pending;  // the box being made (its WM_INITDIALOG takes it)
    std::map<HWND, BoxInfo> open;
};

BOOL MessageBoxProc(HWND hdlg, UINT message, WPARAM wParam, LPARAM) {
    Boxes& boxes = Current().Get<Boxes>();
    switch (message) {
        case WM_INITDIALOG: {
            BoxInfo info = boxes.pending.back();
            boxes.pending.pop_back();
            boxes.open[hdlg] = info;
            UINT iconFlag = info.style & MB_ICONMASK;
            for (const IconRow& row : kIcons)
                if (row.flag == iconFlag)
                    SendDlgItemMessage(hdlg, int16_t(kIconId), STM_SETICON, LoadIcon(0, row.stock),
                                       0);
            if (!info.hasCancel)
                EnableMenuItem(GetSystemMenu(hdlg, FALSE), SC_CLOSE,
                               MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
            if (HWND button = GetDlgItem(hdlg, int16_t(info.defaultId)))
                SendMessage(hdlg, WM_NEXTDLGCTL, button, TRUE);
            return FALSE;  // the focus is on the default button already
        }
        case WM_COMMAND: {
            auto it = boxes.open.find(hdlg);
            if (it == boxes.open.end())
                return FALSE;
            if (wParam == IDCANCEL && !it->second.hasCancel)
                return TRUE;  // Esc without a Cancel button does nothing
            if (GetDlgItem(hdlg, int16_t(wParam)) != 0)
                EndDialog(hdlg, int16_t(wParam));
            return TRUE;
        }
        case WM_DESTROY:
            boxes.open.erase(hdlg);
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

}  // namespace platform

using namespace platform;

int16_t MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    const UINT type = style & MB_TYPEMASK;
    if (type >= sizeof(kButtons) / sizeof(kButtons[0]))
        return 0;
    const std::vector<ButtonRow>& buttons = kButtons[type];
    const std::string body = text ? text : "";
    const bool hasIcon = std::any_of(std::begin(kIcons), std::end(kIcons), [&](const IconRow& r) {
        return r.flag == (style & MB_ICONMASK);
    });

    const BaseUnits base = DialogBaseUnits(true);
    const BitmapFont& font = GetFont(kDialogFont);
    int widestLabel = 0;
    for (const ButtonRow& b : buttons) {
        std::string label = StripMnemonic(b.label).text;
        widestLabel = std::max(widestLabel, font.TextWidth(label.data(), int(label.size())));
    }
    const int buttonH = DialogUnitsToPixelsY(14, base);
    const int buttonW = std::max<int>(DialogUnitsToPixelsX(40, base), widestLabel + 4 * base.x);
    const int gap = buttonW / 3;
    const int n = int(buttons.size());
    const int rowW = n * buttonW + (n - 1) * gap;

    // Text measured in the dialog font, wrapped at five eighths of the screen.
    int textW = 0, textH = 0;
    {
        HDC hdc = GetDC(0);
        SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
        MeasureWrappedText(hdc, ScreenWidth() * 5 / 8, body, Prefix::Plain, &textH, &textW);
        ReleaseDC(0, hdc);
    }
    const int textX = hasIcon ? kMargin + kIconSize + kMargin : kMargin;
    const int contentH = std::max(hasIcon ? kIconSize : 0, textH);
    const int textY = kMargin + (hasIcon && textH < kIconSize ? (kIconSize - textH) / 2 : 0);
    const int buttonsY = kMargin + contentH + kMargin;
    const int clientW = std::max(textX + textW + kMargin, rowW + 2 * kMargin);
    const int clientH = buttonsY + buttonH + kBelowButtons;

    BoxInfo info;
    info.style = style;
    int defaultIndex = int((style >> 8) & 0x0F);
    if (defaultIndex >= n)
        defaultIndex = 0;
    info.defaultId = buttons[size_t(defaultIndex)].id;
    for (const ButtonRow& b : buttons)
        info.hasCancel = info.hasCancel || b.id == IDCANCEL;

    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_ABSALIGN;
    t.caption = caption ? caption : "Error";
    t.pointSize = 8;
    t.faceName = "Helv";
    // Centred on the screen: the client origin sits inside the frame and caption.
    int left = 0, top = 0, right = clientW, bottom = clientH;
    AdjustDialogRect(t.style, WS_EX_DLGMODALFRAME, &left, &top, &right, &bottom);
    t.x = int16_t((ScreenWidth() - (right - left)) / 2 - left);
    t.y = int16_t((ScreenHeight() - (bottom - top)) / 2 - top);
    t.cx = int16_t(clientW);
    t.cy = int16_t(clientH);
    if (hasIcon) {
        DialogItemTemplate icon;
        icon.x = kMargin, icon.y = kMargin, icon.cx = kIconSize, icon.cy = kIconSize;
        icon.id = kIconId;
        icon.style = WS_CHILD | WS_VISIBLE | SS_ICON;
        icon.className = "static";
        t.items.push_back(icon);
    }
    DialogItemTemplate label;
    label.x = int16_t(textX), label.y = int16_t(textY);
    label.cx = int16_t(textW + 1), label.cy = int16_t(textH);
    label.id = kTextId;
    label.style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
    label.className = "static";
    label.text = body;
    t.items.push_back(label);
    int x = (clientW - rowW) / 2;
    for (int i = 0; i < n; ++i) {
        DialogItemTemplate b;
        b.x = int16_t(x), b.y = int16_t(buttonsY), b.cx = int16_t(buttonW);
        b.cy = int16_t(buttonH);
        b.id = uint16_t(buttons[size_t(i)].id);
        b.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                  (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        b.className = "button";
        b.text = buttons[size_t(i)].label;
        t.items.push_back(b);
        x += buttonW + gap;
    }

    MessageBeep(style & MB_ICONMASK);
    const size_t pendingBefore = Current().Get<Boxes>().pending.size();
    Current().Get<Boxes>().pending.push_back(info);
    HINSTANCE instance = owner ? HINSTANCE(GetWindowWord(owner, GWW_HINSTANCE)) : 0;
    int16_t result =
        RunModalDialog(instance, t, owner, MessageBoxProc, 0, MSGF_MESSAGEBOX, Units::Pixels);
    Boxes& boxes = Current().Get<Boxes>();
    boxes.pending.resize(std::min(boxes.pending.size(), pendingBefore));
    if (result == -1)
        return 0;
    return result;
}
