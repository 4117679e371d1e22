// The "edit" class, single-line: caret, typing, Backspace and Delete, Left and Right (with
// Shift to select), Home and End, EM_SETSEL/EM_GETSEL, EM_LIMITTEXT (what the user types only),
// ES_PASSWORD (shown as '*', or EM_SETPASSWORDCHAR's character), and the EN_ notifications.
// The text itself is the window text, so SetWindowText and GetWindowText see the same thing.
// The view scrolls sideways to keep the caret in sight even without ES_AUTOHSCROLL: refusing
// characters that do not fit would cut short the 20-character passwords of the program.
#include <algorithm>
#include <map>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/dialogs/controls.h"
#include "platform/os/os.h"
#include "platform/user/look.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

namespace {

constexpr int kMargin = 2;  // between the border and the text
constexpr int kDefaultLimit = 30000;

struct EditData {
    int anchor = 0, caret = 0;  // the selection runs between them; the caret is where typing goes
    int limit = kDefaultLimit;
    int scroll = 0;  // pixels of text scrolled off to the left
    char passwordChar = '*';
    bool focused = false;
    bool holdsSecret = false;  // an ES_PASSWORD edit: core dumps stay off while it lives
};

struct Edits {
    std::map<HWND, EditData> data;
};

EditData& DataOf(HWND hwnd) {
    return Current().Get<Edits>().data[hwnd];
}

std::string& TextRef(HWND hwnd) {
    static std::string none;
    Window* window = LookupWindow(hwnd);
    return window ? window->text : none;
}

void Clamp(HWND hwnd) {
    EditData& d = DataOf(hwnd);
    int len = int(TextRef(hwnd).size());
    d.anchor = std::clamp(d.anchor, 0, len);
    d.caret = std::clamp(d.caret, 0, len);
}

// The text as shown: the password character for every character when ES_PASSWORD is set.
std::string Shown(HWND hwnd) {
    const std::string& text = TextRef(hwnd);
    const EditData& d = DataOf(hwnd);
    if ((WindowStyleOf(hwnd) & ES_PASSWORD) && d.passwordChar != 0)
        return std::string(text.size(), d.passwordChar);
    return text;
}

void SelectFont(HWND hwnd, HDC hdc) {
    if (HFONT font = ControlFont(hwnd))
        SelectObject(hdc, font);
}

// Keeps the caret inside the visible width.
void ScrollToCaret(HWND hwnd) {
    EditData& d = DataOf(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    HDC hdc = GetDC(hwnd);
    SelectFont(hwnd, hdc);
    std::string shown = Shown(hwnd);
    int caretX = TextWidth(hdc, shown.substr(0, size_t(d.caret)));
    ReleaseDC(hwnd, hdc);
    int visible = client.right - 2 * kMargin;
    if (visible < 1)
        visible = 1;
    if (caretX - d.scroll > visible)
        d.scroll = caretX - visible;
    if (caretX - d.scroll < 0)
        d.scroll = std::max(0, caretX - visible / 3);
}

void Redraw(HWND hwnd) {
    ScrollToCaret(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void PaintEdit(HWND hwnd, HDC hdc) {
    Clamp(hwnd);
    const EditData& d = DataOf(hwnd);
    const DWORD style = WindowStyleOf(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    const int w = client.right, h = client.bottom;
    SelectFont(hwnd, hdc);
    PaintControlBackground(hwnd, hdc, kCtlColorEdit, w, h);
    const COLORREF textColour = SetTextColor(hdc, look::kWindowText);
    // The border, if any, lies outside the client area (drawn at WM_NCPAINT).
    const std::string shown = Shown(hwnd);
    const int th = TextHeight(hdc);
    const int x0 = kMargin - d.scroll;
    const int y = (h - th) / 2;
    // Clip by hand to the inside of the border: draw character by character.
    const int clipLeft = 1, clipRight = w - 1;
    const int selStart = std::min(d.anchor, d.caret), selEnd = std::max(d.anchor, d.caret);
    const bool enabled = (style & WS_DISABLED) == 0;
    int x = x0;
    for (int i = 0; i < int(shown.size()); ++i) {
        int cw = TextWidth(hdc, shown.substr(size_t(i), 1));
        if (x >= clipLeft && x + cw <= clipRight) {
            bool selected = d.focused && i >= selStart && i < selEnd;
            if (selected)
                FillSolid(hdc, x, y, x + cw, y + th, look::kHighlight);
            SetTextColor(hdc, !enabled   ? look::kGrayText
                              : selected ? look::kHighlightText
                                         : textColour);
            TextOut(hdc, int16_t(x), int16_t(y), &shown[size_t(i)], 1);
        }
        x += cw;
    }
    if (d.focused) {
        int caretX = x0 + TextWidth(hdc, shown.substr(0, size_t(d.caret)));
        if (caretX >= clipLeft - 1 && caretX < clipRight)
            FillSolid(hdc, caretX, y, caretX + 1, y + th, look::kWindowText);
    }
}

// A change by the user: EN_UPDATE before the new text shows, EN_CHANGE after.
void Changed(HWND hwnd) {
    NotifyParent(hwnd, EN_UPDATE);
    Redraw(hwnd);
    UpdateWindow(hwnd);
    NotifyParent(hwnd, EN_CHANGE);
}

// Removes the selection; true when there was one.
bool DeleteSelection(HWND hwnd) {
    EditData& d = DataOf(hwnd);
    int a = std::min(d.anchor, d.caret), b = std::max(d.anchor, d.caret);
    if (a == b)
        return false;
    TextRef(hwnd).erase(size_t(a), size_t(b - a));
    d.anchor = d.caret = a;
    return true;
}

void TypeCharacter(HWND hwnd, char c) {
    Clamp(hwnd);
    EditData& d = DataOf(hwnd);
    int selected = std::abs(d.anchor - d.caret);
    int newLength = int(TextRef(hwnd).size()) - selected + 1;
    if (newLength > d.limit) {
        MessageBeep(0);
        NotifyParent(hwnd, EN_MAXTEXT);
        return;
    }
    DeleteSelection(hwnd);
    TextRef(hwnd).insert(size_t(d.caret), 1, c);
    d.caret += 1;
    d.anchor = d.caret;
    Changed(hwnd);
}

void MoveCaret(HWND hwnd, int to, bool extend) {
    EditData& d = DataOf(hwnd);
    d.caret = to;
    if (!extend)
        d.anchor = to;
    Clamp(hwnd);
    Redraw(hwnd);
}

void KeyDown(HWND hwnd, WPARAM key) {
    Clamp(hwnd);
    EditData& d = DataOf(hwnd);
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const int len = int(TextRef(hwnd).size());
    switch (key) {
        case VK_LEFT:
            if (!shift && d.anchor != d.caret)
                MoveCaret(hwnd, std::min(d.anchor, d.caret), false);
            else
                MoveCaret(hwnd, d.caret - 1, shift);
            break;
        case VK_RIGHT:
            if (!shift && d.anchor != d.caret)
                MoveCaret(hwnd, std::max(d.anchor, d.caret), false);
            else
                MoveCaret(hwnd, d.caret + 1, shift);
            break;
        case VK_HOME:
            MoveCaret(hwnd, 0, shift);
            break;
        case VK_END:
            MoveCaret(hwnd, len, shift);
            break;
        case VK_DELETE:
            if (DeleteSelection(hwnd)) {
                Changed(hwnd);
            } else if (d.caret < len) {
                TextRef(hwnd).erase(size_t(d.caret), 1);
                Changed(hwnd);
            }
            break;
        case VK_BACK:
            if (DeleteSelection(hwnd)) {
                Changed(hwnd);
            } else if (d.caret > 0) {
                TextRef(hwnd).erase(size_t(d.caret - 1), 1);
                d.caret -= 1;
                d.anchor = d.caret;
                Changed(hwnd);
            }
            break;
        default:
            break;
    }
}

int CharacterAt(HWND hwnd, int x) {
    HDC hdc = GetDC(hwnd);
    SelectFont(hwnd, hdc);
    std::string shown = Shown(hwnd);
    const EditData& d = DataOf(hwnd);
    int pos = x - kMargin + d.scroll;
    int best = int(shown.size());
    int acc = 0;
    for (int i = 0; i < int(shown.size()); ++i) {
        int cw = TextWidth(hdc, shown.substr(size_t(i), 1));
        if (pos < acc + cw / 2) {
            best = i;
            break;
        }
        acc += cw;
    }
    ReleaseDC(hwnd, hdc);
    return best;
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            DataOf(hwnd) = EditData{};
            // A password edit holds a secret for its whole life: no core dump may show it.
            if (WindowStyleOf(hwnd) & ES_PASSWORD) {
                DataOf(hwnd).holdsSecret = true;
                os::HoldSecret();
            }
            return 0;
        case WM_NCDESTROY:
            if (DataOf(hwnd).holdsSecret) {
                std::string& text = TextRef(hwnd);
                std::fill(text.begin(), text.end(), '\0');
                text.clear();
                os::ReleaseSecret();
            }
            Current().Get<Edits>().data.erase(hwnd);
            SetControlFont(hwnd, 0);
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_GETDLGCODE:
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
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
            PaintEdit(hwnd, hdc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_SETTEXT: {
            LRESULT result = DefWindowProc(hwnd, message, wParam, lParam);
            EditData& d = DataOf(hwnd);
            d.anchor = d.caret = 0;
            d.scroll = 0;
            // The parent hears of a text set by the program as of one typed, so that a rule it
            // keeps on the text (enable what needs it) holds after a reset too.
            Changed(hwnd);
            return result;
        }
        case WM_ENABLE:
            Redraw(hwnd);
            return 0;
        case WM_SETFOCUS:
            DataOf(hwnd).focused = true;
            Redraw(hwnd);
            NotifyParent(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            DataOf(hwnd).focused = false;
            Redraw(hwnd);
            NotifyParent(hwnd, EN_KILLFOCUS);
            return 0;
        case WM_KEYDOWN:
            KeyDown(hwnd, wParam);
            return 0;
        case WM_CHAR: {
            uint8_t c = uint8_t(wParam);
            // Control characters (Backspace included, handled at its key-down) are not text.
            if (c >= 0x20 && c != 0x7F)
                TypeCharacter(hwnd, char(c));
            return 0;
        }
        case WM_LBUTTONDOWN:
            SetFocus(hwnd);
            MoveCaret(hwnd, CharacterAt(hwnd, int16_t(LOWORD(lParam))), false);
            return 0;
        case EM_GETSEL: {
            Clamp(hwnd);
            const EditData& d = DataOf(hwnd);
            return MAKELONG(std::min(d.anchor, d.caret), std::max(d.anchor, d.caret));
        }
        case EM_SETSEL: {
            EditData& d = DataOf(hwnd);
            int len = int(TextRef(hwnd).size());
            int start = LOWORD(lParam), end = HIWORD(lParam);
            if (start > len)
                start = len;
            if (end > len)  // 0xFFFF (-1) means the end of the text
                end = len;
            d.anchor = start;
            d.caret = end;
            Redraw(hwnd);
            return 0;
        }
        case EM_LIMITTEXT:
            DataOf(hwnd).limit = wParam == 0 ? 65535 : wParam;
            return 0;
        case EM_SETPASSWORDCHAR:
            DataOf(hwnd).passwordChar = char(wParam);
            Redraw(hwnd);
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform
