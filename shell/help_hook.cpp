// The message-filter hook that turns F1 in a dialog into the help message.
#include "shell/help_hook.h"

#include "settings/globals.h"
#include "win16/user.h"

LRESULT HELPMESSAGEFILTERHOOKFUNCTION(int16_t code, WPARAM wParam, LPMSG message) {
    if (code < 0) {
        return DefHookProc(code, wParam, message, &previousHook);
    }
    // Message boxes, menus and other modal loops keep their ordinary handling.
    if (code > 0) {
        return 0;
    }
    // F1 with no window has nothing to climb from, so it is handed on, never posted.
    if (message->message != WM_KEYDOWN || message->wParam != VK_F1 || message->hwnd == 0) {
        return DefHookProc(code, wParam, message, &previousHook);
    }
    // Climb from the focused control to the top-level window: the dialog itself.
    HWND target = message->hwnd;
    while (GetWindowLong(target, GWL_STYLE) & WS_CHILD) {
        HWND parent = static_cast<HWND>(GetWindowWord(target, GWW_HWNDPARENT));
        if (parent == 0) {
            break;
        }
        target = parent;
    }
    PostMessage(target, helpMessage, 0, 0);
    return 1;
}
