// The default window procedure: what a window gets for the messages its own procedure hands on.
#include <algorithm>
#include <cstring>

#include "display/gdi.h"
#include "platform/core/context.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/core/lparam_pointers.h"
#include "platform/user/window_internal.h"
#include "shell/user.h"

using namespace platform;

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
            if ((wParam & 0xFFF0) == SC_CLOSE)
                SendMessage(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case WM_NCACTIVATE:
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
            if (wParam == VK_F4 && (lParam & (1L << 29)))
                SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4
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
