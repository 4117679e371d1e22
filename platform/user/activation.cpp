// Activation and the input focus, with the messages Windows 3.1 sends in its order:
// the old window's WM_NCACTIVATE(FALSE) (whose answer 0 abandons the change) and
// WM_ACTIVATE(WA_INACTIVE), the new window's WM_NCACTIVATE(TRUE) and WM_ACTIVATE, then the focus
// change (WM_KILLFOCUS to the old focus, WM_SETFOCUS to the new) that DefWindowProc's
// WM_ACTIVATE makes. All top-level windows of the program are one task: WM_ACTIVATEAPP goes to
// them only when the program as a whole gains or loses activation.
#include <algorithm>

#include "platform/core/context.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

namespace {

void SendToTopLevels(UINT message, WPARAM wParam, LPARAM lParam) {
    for (HWND hwnd : std::vector<HWND>(Windows().topLevel))
        if (IsWindow(hwnd))
            CallProc(hwnd, message, wParam, lParam);
}

bool Activatable(HWND hwnd, HWND leaving) {
    Window* window = LookupWindow(hwnd);
    return window != nullptr && hwnd != leaving && window->parent == 0 && !window->destroying &&
           (window->style & WS_VISIBLE) && !(window->style & WS_DISABLED);
}

}  // namespace

bool ActivateWindow(HWND hwnd, WORD how, Refusal refusal) {
    WindowState& state = Windows();
    HWND top = TopLevelOf(hwnd);
    if (hwnd != 0 && top == 0)
        return false;
    HWND old = state.active;
    if (top == old)
        return true;
    if (old != 0 && IsWindow(old)) {
        if (CallProc(old, WM_NCACTIVATE, FALSE, 0) == 0 && refusal == Refusal::Honoured)
            return false;
        CallProc(old, WM_ACTIVATE, WA_INACTIVE, MAKELONG(top, 0));
    }
    state.active = top;
    if (top == 0) {
        if (state.focus != 0)
            SetFocus(0);
        return true;
    }
    BringToTop(top);
    if (!state.appActive) {
        state.appActive = true;
        SendToTopLevels(WM_ACTIVATEAPP, TRUE, 0);
    }
    CallProc(top, WM_NCACTIVATE, TRUE, 0);
    CallProc(top, WM_ACTIVATE, how, MAKELONG(old, 0));
    // A window procedure that keeps WM_ACTIVATE from DefWindowProc still gets the focus.
    if (state.active == top && IsWindow(top) && TopLevelOf(state.focus) != top)
        SetFocus(top);
    return true;
}

void ActivateOther(HWND leaving) {
    Window* window = LookupWindow(leaving);
    HWND next = 0;
    if (window != nullptr && Activatable(window->owner, leaving))
        next = window->owner;
    for (size_t i = 0; next == 0 && i < Windows().topLevel.size(); ++i)
        if (Activatable(Windows().topLevel[i], leaving))
            next = Windows().topLevel[i];
    ActivateWindow(next, WA_ACTIVE, Refusal::Ignored);
}

void DeactivateApp() {
    // The display gave the input focus to another program. That cannot be refused, and the
    // program's windows keep their activation and focus among themselves: only the task
    // change is told, as Windows tells it to every top-level window of the task it leaves.
    WindowState& state = Windows();
    if (!state.appActive)
        return;
    state.appActive = false;
    SendToTopLevels(WM_ACTIVATEAPP, FALSE, 0);
}

void ReactivateApp() {
    WindowState& state = Windows();
    if (state.appActive || state.active == 0)
        return;
    state.appActive = true;
    SendToTopLevels(WM_ACTIVATEAPP, TRUE, 0);
}

}  // namespace platform

using namespace platform;

HWND SetActiveWindow(HWND hwnd) {
    HWND old = Windows().active;
    Window* window = LookupWindow(hwnd);
    if (window == nullptr || window->parent != 0 || (window->style & WS_DISABLED))
        return 0;
    return ActivateWindow(hwnd, WA_ACTIVE, Refusal::Honoured) ? old : 0;
}

HWND GetActiveWindow(void) {
    return Windows().active;
}

HWND SetFocus(HWND hwnd) {
    WindowState& state = Windows();
    HWND old = state.focus;
    if (hwnd == 0) {
        state.focus = 0;
        if (old != 0)
            CallProc(old, WM_KILLFOCUS, 0, 0);
        return old;
    }
    Window* window = LookupWindow(hwnd);
    if (window == nullptr || (window->style & WS_DISABLED) || window->destroying)
        return 0;
    if (hwnd == old)
        return old;
    HWND top = TopLevelOf(hwnd);
    if (top != state.active) {
        if (!ActivateWindow(top, WA_ACTIVE, Refusal::Honoured))
            return 0;
        old = state.focus;
        if (hwnd == old)
            return old;
    }
    state.focus = hwnd;
    if (old != 0)
        CallProc(old, WM_KILLFOCUS, hwnd, 0);
    if (state.focus == hwnd && IsWindow(hwnd))
        CallProc(hwnd, WM_SETFOCUS, old, 0);
    return old;
}

HWND GetFocus(void) {
    return Windows().focus;
}
