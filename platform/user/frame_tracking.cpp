// The system commands that change where a window is: moving and sizing with the dotted outline
// (by the mouse on the caption or the border, or by the keyboard from the window menu),
// maximising, minimising to an icon and restoring; and the window menu's opening. DefWindowProc
// hands these commands here.
#include <algorithm>
#include <vector>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/gdi/font.h"
#include "platform/platform.h"
#include "platform/user/look.h"
#include "platform/user/menu.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

namespace {

constexpr int kOutline = frame::kDialogFrame;  // the outline is as thick as a frame
constexpr int kKeyStep = 8;                    // pixels per arrow key
constexpr int kMinWidth = 3 * frame::kCaption + 2 * frame::kDialogFrame + 24;
constexpr int kMinHeight = frame::kCaptionArea + 2 * frame::kDialogFrame + 8;
constexpr int kIconCell = 75;  // the width of an icon's place at the bottom of the screen
constexpr int kIcon = 32;
constexpr const char* kIconClass = "#32772";

// The dotted outline: every other pixel (a checkerboard) of a band kOutline wide inside the
// rectangle, inverted on the screen. It stays on the screen while other windows paint (the
// race goes on under a dragged password dialog): each pixel's inverted value is kept, so that
// what a window painted over it is inverted afresh (Refresh) and left alone when the outline
// goes (Hide), while the rest gets back what was under it.
class Outline {
  public:
    void Show(const Rect& r) {
        Hide();
        HDC dc = GetDC(0);
        const int t = std::min({kOutline, (r.right - r.left) / 2, (r.bottom - r.top) / 2});
        auto add = [&](int x, int y) {
            if (((x + y) & 1) != 0)
                return;
            COLORREF c = GetPixel(dc, int16_t(x), int16_t(y));
            if (c == CLR_INVALID)
                return;  // off the screen
            SetPixel(dc, int16_t(x), int16_t(y), c ^ kInvert);
            pixels_.push_back({int16_t(x), int16_t(y), c ^ kInvert});
        };
        for (int y = r.top; y < r.bottom; ++y) {
            if (y < r.top + t || y >= r.bottom - t) {
                for (int x = r.left; x < r.right; ++x)
                    add(x, y);
                continue;
            }
            for (int x = r.left; x < r.left + t; ++x)
                add(x, y);
            for (int x = r.right - t; x < r.right; ++x)
                add(x, y);
        }
        ReleaseDC(0, dc);
    }
    void Refresh() {
        HDC dc = GetDC(0);
        for (Pixel& p : pixels_) {
            COLORREF c = GetPixel(dc, p.x, p.y);
            if (c != p.shown && c != CLR_INVALID) {
                SetPixel(dc, p.x, p.y, c ^ kInvert);
                p.shown = c ^ kInvert;
            }
        }
        ReleaseDC(0, dc);
    }
    void Hide() {
        HDC dc = GetDC(0);
        for (const Pixel& p : pixels_)
            if (GetPixel(dc, p.x, p.y) == p.shown)
                SetPixel(dc, p.x, p.y, p.shown ^ kInvert);
        ReleaseDC(0, dc);
        pixels_.clear();
    }

  private:
    static constexpr COLORREF kInvert = 0x00FFFFFF;
    struct Pixel {
        int16_t x, y;
        COLORREF shown;
    };
    std::vector<Pixel> pixels_;
};

bool Has(int edges, int which) {
    // edges: 0 moves; 1..8 are WMSZ_LEFT, RIGHT, TOP, TOPLEFT, TOPRIGHT, BOTTOM, BOTTOMLEFT,
    // BOTTOMRIGHT.
    static const int kLeft[] = {1, 4, 7}, kRight[] = {2, 5, 8}, kTop[] = {3, 4, 5},
                     kBottom[] = {6, 7, 8};
    const int* set = which == 0 ? kLeft : which == 1 ? kRight : which == 2 ? kTop : kBottom;
    return edges == set[0] || edges == set[1] || edges == set[2];
}

// The rectangle the outline shows once the cursor has moved by (dx, dy) from the start.
Rect Tracked(const Rect& start, int edges, int dx, int dy) {
    if (edges == 0)
        return {start.left + dx, start.top + dy, start.right + dx, start.bottom + dy};
    Rect r = start;
    if (Has(edges, 0))
        r.left = std::min(start.left + dx, start.right - kMinWidth);
    if (Has(edges, 1))
        r.right = std::max(start.right + dx, start.left + kMinWidth);
    if (Has(edges, 2))
        r.top = std::min(start.top + dy, start.bottom - kMinHeight);
    if (Has(edges, 3))
        r.bottom = std::max(start.bottom + dy, start.top + kMinHeight);
    return r;
}

// The first arrow of a keyboard size picks the edge it moves.
int EdgeOfKey(WPARAM key) {
    switch (key) {
        case VK_LEFT:
            return 1;
        case VK_RIGHT:
            return 2;
        case VK_UP:
            return 3;
        case VK_DOWN:
            return 6;
        default:
            return 0;
    }
}

// Where the cursor goes when a keyboard size picks an edge (or a move starts): the middle of
// that edge, or of the caption.
POINT CursorFor(const Rect& r, int edges, HWND hwnd) {
    POINT p{int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2)};
    if (edges == 0) {
        Window* window = LookupWindow(hwnd);
        FrameParts parts =
            window ? PartsOf(window->style, window->exStyle, r.right - r.left, r.bottom - r.top)
                   : FrameParts{};
        if (parts.caption.left < parts.caption.right)
            p.y = int16_t(r.top + (parts.caption.top + parts.caption.bottom) / 2);
        return p;
    }
    if (Has(edges, 0))
        p.x = int16_t(r.left);
    if (Has(edges, 1))
        p.x = int16_t(r.right - 1);
    if (Has(edges, 2))
        p.y = int16_t(r.top);
    if (Has(edges, 3))
        p.y = int16_t(r.bottom - 1);
    return p;
}

// The modal loop of a move (edges 0) or a size, with the outline on the screen until the user
// lets go (the mouse button, Enter) or cancels (Esc). Keyboard tracking (mouse false) ends with
// Enter or a click. Other messages are dispatched as they come, the outline kept over what
// they paint.
void TrackFrame(HWND hwnd, int edges, bool mouse) {
    Rect start;
    if (!WindowRects(hwnd, &start, nullptr))
        return;
    POINT anchor;
    GetCursorPos(&anchor);
    if (!mouse) {
        anchor = CursorFor(start, edges, hwnd);
        SetCursorPos(anchor.x, anchor.y);
    }
    Rect shown = start;
    Outline outline;
    outline.Show(shown);
    HWND previousCapture = SetCapture(hwnd);
    bool commit = false;
    const int16_t filter = int16_t(edges == 0 ? MSGF_MOVE : MSGF_SIZE);
    MSG msg{};
    auto show = [&](const Rect& r) {
        if (r.left == shown.left && r.top == shown.top && r.right == shown.right &&
            r.bottom == shown.bottom)
            return;
        shown = r;
        outline.Show(shown);
    };
    auto follow = [&](POINT p) { show(Tracked(start, edges, p.x - anchor.x, p.y - anchor.y)); };
    for (bool done = false; !done;) {
        if (TerminationRequested() || !IsWindow(hwnd))
            break;
        if (!GetMessage(&msg, 0, 0, 0)) {
            PostQuitMessage(int16_t(msg.wParam));
            break;
        }
        if (CallMessageFilter(msg, filter))
            continue;
        switch (msg.message) {
            case WM_MOUSEMOVE:
            case WM_NCMOUSEMOVE:
                follow(msg.pt);
                break;
            case WM_LBUTTONUP:
            case WM_NCLBUTTONUP:
                if (mouse) {
                    follow(msg.pt);
                    commit = done = true;
                }
                break;
            case WM_LBUTTONDOWN:
            case WM_NCLBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
            case WM_NCLBUTTONDBLCLK:
                if (!mouse)
                    commit = done = true;
                break;
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
                switch (msg.wParam) {
                    case VK_RETURN:
                        commit = done = true;
                        break;
                    case VK_ESCAPE:
                        done = true;
                        break;
                    case VK_LEFT:
                    case VK_RIGHT:
                    case VK_UP:
                    case VK_DOWN: {
                        POINT p;
                        GetCursorPos(&p);
                        const int dx = msg.wParam == VK_LEFT    ? -kKeyStep
                                       : msg.wParam == VK_RIGHT ? kKeyStep
                                                                : 0;
                        const int dy = msg.wParam == VK_UP     ? -kKeyStep
                                       : msg.wParam == VK_DOWN ? kKeyStep
                                                               : 0;
                        SetCursorPos(int16_t(p.x + dx), int16_t(p.y + dy));
                        GetCursorPos(&p);
                        follow(p);
                        break;
                    }
                    default:
                        break;
                }
                break;
            default:
                if ((msg.message >= WM_KEYDOWN && msg.message <= 0x0108) ||
                    (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MBUTTONDBLCLK) ||
                    (msg.message >= WM_NCMOUSEMOVE && msg.message <= 0x00A9))
                    break;  // the rest of the input is the loop's
                TranslateMessage(&msg);
                DispatchMessage(&msg);
                if (!IsWindow(hwnd)) {
                    outline.Hide();
                    return;
                }
                outline.Refresh();
                break;
        }
    }
    outline.Hide();
    if (GetCapture() == hwnd)
        SetCapture(IsWindow(previousCapture) ? previousCapture : 0);
    if (!commit || !IsWindow(hwnd))
        return;
    if (shown.left == start.left && shown.top == start.top && shown.right == start.right &&
        shown.bottom == start.bottom)
        return;
    // Top-level windows are placed in screen pixels; a child in its parent's client area.
    int ox = 0, oy = 0;
    if (Window* window = LookupWindow(hwnd); window && window->parent != 0) {
        Rect parentClient;
        WindowRects(window->parent, nullptr, &parentClient);
        ox = parentClient.left;
        oy = parentClient.top;
    }
    MoveWindow(hwnd, int16_t(shown.left - ox), int16_t(shown.top - oy),
               int16_t(shown.right - shown.left), int16_t(shown.bottom - shown.top), TRUE);
}

// The keyboard size: the first arrow picks the edge, then the outline follows as in a move.
void TrackSizeByKeyboard(HWND hwnd) {
    Rect start;
    if (!WindowRects(hwnd, &start, nullptr))
        return;
    POINT centre{int16_t((start.left + start.right) / 2), int16_t((start.top + start.bottom) / 2)};
    SetCursorPos(centre.x, centre.y);
    Outline outline;
    outline.Show(start);
    MSG msg{};
    int edges = 0;
    for (;;) {
        if (TerminationRequested() || !IsWindow(hwnd) || !GetMessage(&msg, 0, 0, 0))
            break;
        if (CallMessageFilter(msg, MSGF_SIZE))
            continue;
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            if (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN)
                break;
            edges = EdgeOfKey(msg.wParam);
            if (edges != 0)
                break;
            continue;
        }
        if ((msg.message >= WM_KEYDOWN && msg.message <= 0x0108) ||
            (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MBUTTONDBLCLK) ||
            (msg.message >= WM_NCMOUSEMOVE && msg.message <= 0x00A9))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        outline.Refresh();
    }
    outline.Hide();
    if (edges == 0 || !IsWindow(hwnd))
        return;
    TrackFrame(hwnd, edges, false);
}

// The icon of a minimised window: a small window picture with the title under it.
struct Icons {
    bool registered = false;
};

HWND IconOwner(HWND icon) {
    return HWND(GetWindowLong(icon, 0));
}

void PaintIcon(HWND icon, HDC hdc) {
    using namespace look;
    RECT client;
    GetClientRect(icon, &client);
    HWND owner = IconOwner(icon);
    const bool active = GetActiveWindow() == icon;
    FillSolid(hdc, 0, 0, client.right, client.bottom, kButtonFace);
    const int x = (client.right - kIcon) / 2;
    // A window: frame, caption and a white inside.
    FillSolid(hdc, x, 0, x + kIcon, kIcon, kWindow);
    FrameSolid(hdc, x, 0, x + kIcon, kIcon, kWindowFrame);
    FillSolid(hdc, x + 1, 1, x + kIcon - 1, 8, kActiveCaption);
    FillSolid(hdc, x + 1, 8, x + kIcon - 1, 9, kWindowFrame);
    for (int line = 0; line < 4; ++line)
        FillSolid(hdc, x + 5, 13 + line * 4, x + kIcon - 5 - (line % 2) * 6, 14 + line * 4,
                  kWindowText);
    char title[80] = "";
    GetWindowText(owner, title, sizeof title);
    SelectObject(hdc, HFONT(FontHandle(FontId::Dialog)));
    SetBkMode(hdc, TRANSPARENT);
    std::string text = title;
    while (text.size() > 1 && TextWidth(hdc, text) > client.right - 2)
        text.pop_back();
    const int w = TextWidth(hdc, text), h = TextHeight(hdc);
    const int tx = (client.right - w) / 2, ty = kIcon + 2;
    if (active)
        FillSolid(hdc, tx - 1, ty, tx + w + 1, ty + h, kActiveCaption);
    SetTextColor(hdc, active ? kCaptionText : kWindowText);
    TextOut(hdc, int16_t(tx), int16_t(ty), text.data(), int16_t(text.size()));
}

LRESULT IconProc(HWND icon, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(icon, &ps);
            PaintIcon(icon, hdc);
            EndPaint(icon, &ps);
            return 0;
        }
        case WM_NCACTIVATE:
            InvalidateRect(icon, nullptr, FALSE);
            return TRUE;
        case WM_LBUTTONDBLCLK:
        case WM_KEYDOWN:
            if (message == WM_LBUTTONDBLCLK || wParam == VK_RETURN)
                SendMessage(IconOwner(icon), WM_SYSCOMMAND, SC_RESTORE, 0);
            return 0;
        case WM_LBUTTONDOWN: {
            // A click on an icon opens its window menu, as in Windows.
            Rect place;
            WindowRects(icon, &place, nullptr);
            RunSystemMenu(IconOwner(icon), false, GetTickCount(), &place);
            return 0;
        }
        case WM_SYSKEYDOWN:
        case WM_SYSCHAR:
        case WM_SYSCOMMAND:
            // The icon stands for its window: Alt+F4, Alt+Space and the commands go there.
            if (message == WM_SYSCOMMAND)
                return SendMessage(IconOwner(icon), message, wParam, lParam);
            if (message == WM_SYSKEYDOWN && wParam == VK_F4) {
                SendMessage(IconOwner(icon), WM_SYSCOMMAND, SC_CLOSE, 0);
            } else if (message == WM_SYSKEYDOWN && wParam == VK_SPACE) {
                Rect place;
                WindowRects(icon, &place, nullptr);
                RunSystemMenu(IconOwner(icon), true, 0, &place);
            }
            return 0;
        default:
            return DefWindowProc(icon, message, wParam, lParam);
    }
}

HWND IconOf(HWND hwnd) {
    for (HWND top : Windows().topLevel) {
        Window* w = LookupWindow(top);
        if (w && w->windowClass && w->windowClass->name == kIconClass && IconOwner(top) == hwnd)
            return top;
    }
    return 0;
}

void Minimize(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr || window->minimized)
        return;
    if (!Current().Get<Icons>().registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = IconProc;
        wc.lpszClassName = kIconClass;
        wc.style = CS_DBLCLKS;
        wc.cbWndExtra = 4;
        RegisterClass(&wc);
        Current().Get<Icons>().registered = true;
    }
    const int h = kIcon + 4 + GetFont(FontId::Dialog).height();
    HWND icon = CreateWindowEx(0, kIconClass, "", WS_POPUP, 0, int16_t(ScreenHeight() - h - 4),
                               kIconCell, int16_t(h), hwnd, 0, 0, 0);
    if (icon == 0)
        return;
    SetWindowLong(icon, 0, LONG(hwnd));
    window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    window->minimized = true;
    ShowWindow(hwnd, SW_HIDE);
    ShowWindow(icon, SW_SHOW);
    SetActiveWindow(icon);
    SetFocus(icon);
}

void Restore(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    if (window->minimized) {
        window->minimized = false;
        HWND icon = IconOf(hwnd);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        if (icon)
            DestroyWindow(icon);
        SetActiveWindow(hwnd);
        return;
    }
    if (!window->maximized)
        return;
    window->maximized = false;
    const Rect r = window->restore;
    MoveWindow(hwnd, int16_t(r.left), int16_t(r.top), int16_t(r.right - r.left),
               int16_t(r.bottom - r.top), TRUE);
}

void Maximize(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr || window->maximized || window->parent != 0)
        return;
    if (window->minimized)
        Restore(hwnd);
    window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    window->restore = window->rect;
    window->maximized = true;
    // The frame's sides go off the screen: the caption and the client area fill it.
    const int side = FrameOf(window->style, window->exStyle).side;
    MoveWindow(hwnd, int16_t(-side), int16_t(-side), int16_t(ScreenWidth() + 2 * side),
               int16_t(ScreenHeight() + 2 * side), TRUE);
}

bool Enabled(HWND hwnd, UINT command) {
    for (const MenuItem& item : SystemMenuItems(hwnd))
        if (item.command == command)
            return !item.grayed;
    return false;
}

}  // namespace

bool FrameCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    const UINT command = wParam & 0xFFF0;
    switch (command) {
        case SC_KEYMENU:
            if (lParam != ' ')
                return false;  // a menu bar's letter: the window's own business
            RunSystemMenu(hwnd, true, 0);
            return true;
        case SC_MOUSEMENU:
            RunSystemMenu(hwnd, false, GetTickCount());
            return true;
        case SC_MOVE:
            if (Enabled(hwnd, SC_MOVE))
                TrackFrame(hwnd, 0, (wParam & 0x0F) == HTCAPTION);
            return true;
        case SC_SIZE:
            if (!Enabled(hwnd, SC_SIZE))
                return true;
            if ((wParam & 0x0F) != 0)
                TrackFrame(hwnd, int(wParam & 0x0F), true);
            else
                TrackSizeByKeyboard(hwnd);
            return true;
        case SC_MAXIMIZE:
            if (Window* window = LookupWindow(hwnd); window && window->maximized)
                Restore(hwnd);  // the maximise box of a maximised window restores it
            else if (Enabled(hwnd, SC_MAXIMIZE))
                Maximize(hwnd);
            return true;
        case SC_MINIMIZE:
            if (Enabled(hwnd, SC_MINIMIZE))
                Minimize(hwnd);
            return true;
        case SC_RESTORE:
            Restore(hwnd);
            return true;
        default:
            return false;
    }
}

}  // namespace platform
