// The default window procedure: what a window gets for the messages its own procedure hands on.
#include <algorithm>
#include <cstring>
#include <vector>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/core/lparam_pointers.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/user/menu.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

using namespace platform;

namespace {

// A press on a frame part: the system command it asks for, 0 for none.
WPARAM CommandOfPress(WORD hit) {
    switch (hit) {
        case HTCAPTION:
            return SC_MOVE | HTCAPTION;
        case HTSYSMENU:
            return SC_MOUSEMENU | HTSYSMENU;
        case HTREDUCE:
            return SC_MINIMIZE;
        case HTZOOM:
            return SC_MAXIMIZE;  // the handler restores a maximised window instead
        default:
            if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)
                return SC_SIZE | (hit - HTLEFT + 1);  // WMSZ_LEFT...WMSZ_BOTTOMRIGHT
            return 0;
    }
}

// The next or previous top-level window takes the activation, as Alt+Esc and Alt+Tab ask.
void SwitchWindow(HWND from, bool previous) {
    std::vector<HWND> candidates;
    for (HWND w : Windows().topLevel)
        if (w != from && IsWindowVisible(w) && IsWindowEnabled(w))
            candidates.push_back(w);
    if (candidates.empty())
        return;
    SetActiveWindow(previous ? candidates.back() : candidates.front());
}

}  // namespace

namespace platform {

WPARAM AltKeyCommand(HWND hwnd, WPARAM key, LPARAM lParam) {
    if (!(lParam & (1L << 29)))
        return 0;  // not with Alt
    switch (key) {
        case VK_F4:
            return SC_CLOSE;
        case VK_SPACE:
        case VK_DOWN:
            return (GetWindowLong(TopLevelOf(hwnd), GWL_STYLE) & WS_SYSMENU) ? SC_KEYMENU : 0;
        case VK_TAB:
        case VK_ESCAPE:
            return GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW;
        default:
            return 0;
    }
}

}  // namespace platform

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return 0;
    switch (message) {
        case WM_NCCREATE:
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                if (SystemMenuCloseEnabled(hwnd))  // not while the program greys Close
                    SendMessage(hwnd, WM_CLOSE, 0, 0);
                return 0;
            }
            if ((wParam & 0xFFF0) == SC_NEXTWINDOW || (wParam & 0xFFF0) == SC_PREVWINDOW)
                SwitchWindow(hwnd, (wParam & 0xFFF0) == SC_PREVWINDOW);
            else
                FrameCommand(hwnd, wParam, lParam);
            return 0;
        case WM_NCHITTEST:
            return FrameHitTest(hwnd, int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam)));
        case WM_NCLBUTTONDOWN:
            if (WPARAM command = CommandOfPress(WORD(wParam)))
                SendMessage(hwnd, WM_SYSCOMMAND, command, lParam);
            return 0;
        case WM_NCLBUTTONDBLCLK:
            // The window-menu box closes; a sizable window's caption maximises or restores.
            if (wParam == HTSYSMENU)
                SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
            else if (wParam == HTCAPTION && (window->style & WS_MAXIMIZEBOX) &&
                     (window->style & WS_THICKFRAME) && !(window->style & WS_CHILD))
                SendMessage(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, lParam);
            return 0;
        case WM_SYSCHAR:
            return 0;  // Alt+Space has opened the window menu at its key-down
        case WM_NCPAINT:
            PaintFrame(hwnd);
            return 0;
        case WM_NCACTIVATE:
            window->frameActive = wParam != 0;
            PaintFrame(hwnd);
            return TRUE;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE)
                SetFocus(hwnd);
            return 0;
        case WM_SETCURSOR: {
            // The parent may decide first; otherwise the class cursor, when it has one, in the
            // client area.
            if (window->parent != 0 && SendMessage(window->parent, WM_SETCURSOR, wParam, lParam))
                return TRUE;
            HCURSOR cursor = window->windowClass->wc.hCursor;
            const WORD hit = LOWORD(lParam);
            if (hit == 1 && cursor != 0) {
                SetCursor(cursor);
                return TRUE;
            }
            // A frame or caption shows the arrow (not an error or nowhere: those keep theirs).
            if (hit != 1 && hit != 0 && hit != 0xFFFE && window->parent == 0 &&
                (window->style & (WS_CAPTION | WS_BORDER | WS_DLGFRAME)) != 0)
                SetCursor(LoadCursor(0, IDC_ARROW));
            return FALSE;
        }
        case WM_MOUSEACTIVATE:
            return 1;  // MA_ACTIVATE
        case WM_ERASEBKGND: {
            COLORREF colour;
            HBRUSH brush = window->windowClass->wc.hbrBackground;
            if (!BrushColour(brush, &colour))
                return 0;
            RECT client;
            GetClientRect(hwnd, &client);
            FillRect(HDC(wParam), &client, brush);
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(hwnd, &paint);
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_SETTEXT: {
            const char* text = static_cast<const char*>(ParamPointer(lParam));
            window->text = text != nullptr ? text : "";
            if ((window->style & WS_CAPTION) == WS_CAPTION && IsWindowVisible(hwnd))
                CallProc(hwnd, WM_NCPAINT, 1, 0);  // the caption shows the new text
            return TRUE;
        }
        case WM_GETTEXT: {
            char* buffer = static_cast<char*>(ParamPointer(lParam));
            if (buffer == nullptr || wParam == 0)
                return 0;
            size_t count = std::min(window->text.size(), size_t(wParam) - 1);
            std::memcpy(buffer, window->text.data(), count);
            buffer[count] = '\0';
            return LRESULT(count);
        }
        case WM_GETTEXTLENGTH:
            return LRESULT(window->text.size());
        case WM_SYSKEYDOWN:
            // The command goes to the top-level window, whichever of its children has the focus.
            if (WPARAM command = AltKeyCommand(hwnd, wParam, lParam))
                SendMessage(TopLevelOf(hwnd), WM_SYSCOMMAND, command,
                            command == SC_KEYMENU ? ' ' : 0);
            return 0;
        default:
            return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (proc == nullptr || !IsWindow(hwnd))
        return 0;
    return proc(hwnd, message, wParam, lParam);
}
