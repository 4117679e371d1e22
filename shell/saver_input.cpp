// Input handling and wake-up for the full-screen saver window.
#include "shell/saver_input.h"

#include "settings/dialogs.h"
#include "settings/globals.h"
#include "win16/user.h"

BOOL firstCursorKnown;
POINT firstCursorPos;
BOOL wakeInProgress;

namespace {

// What a wake event was, for what a refused wake-up forgets.
enum class WakeCause { Movement, Other };

int16_t Abs16(int16_t v) {
    return v < 0 ? static_cast<int16_t>(-v) : v;
}

// Asks whether the saver may close, and closes it or goes back to watching.
LRESULT WakeUp(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, WakeCause cause) {
    // The password dialog's modal loop enters here again; one check at a time.
    if (wakeInProgress) {
        return 0;
    }
    wakeInProgress = TRUE;
    if (CheckPasswordOnWake(saverWindow)) {
        PostMessage(hwnd, WM_CLOSE, 0, 0);
    } else {
        wakeInProgress = FALSE;
        SetFocus(hwnd);
        SetCursor(0);  // the saver alone again: the dialog's arrow goes with it
        if (cause == WakeCause::Movement) {
            firstCursorKnown = FALSE;
        }
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The movement test, shared by mouse moves and deactivation.
LRESULT TestMovement(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, WakeCause cause) {
    POINT pos;
    GetCursorPos(&pos);
    if (!firstCursorKnown) {
        firstCursorPos = pos;
        firstCursorKnown = TRUE;
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    int16_t dx = static_cast<int16_t>(pos.x - firstCursorPos.x);
    int16_t dy = static_cast<int16_t>(pos.y - firstCursorPos.y);
    int16_t distance = static_cast<int16_t>(Abs16(dx) + Abs16(dy));
    if (distance <= WAKE_DISTANCE) {
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    return WakeUp(hwnd, message, wParam, lParam, cause);
}

// Moves the cursor a pixel so that a click also counts as movement.
void NudgeCursor(void) {
    POINT pos;
    GetCursorPos(&pos);
    SetCursorPos(static_cast<int16_t>(pos.x + 1), static_cast<int16_t>(pos.y + 1));
    POINT moved;
    GetCursorPos(&moved);
    if (moved.x != pos.x + 1 && moved.y != pos.y + 1) {
        SetCursorPos(static_cast<int16_t>(pos.x - 1), static_cast<int16_t>(pos.y - 1));
    } else {
        SetCursorPos(static_cast<int16_t>(pos.x + 1), static_cast<int16_t>(pos.y - 1));
    }
}

}  // namespace

void ResetSaverInput(void) {
    firstCursorKnown = FALSE;
    firstCursorPos = POINT{0, 0};
    wakeInProgress = FALSE;
}

LRESULT SaverDefaultProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            break;

        case WM_ACTIVATE:
        case WM_ACTIVATEAPP:
            // Losing the activation counts as movement, but never forgets the position.
            if (wParam == 0) {
                return TestMovement(hwnd, message, wParam, lParam, WakeCause::Other);
            }
            break;

        case WM_SETCURSOR:
            SetCursor(0);
            break;

        case WM_NCACTIVATE:
            // The saver keeps the activation until a wake-up lets a dialog or the close take it.
            // Not yet shown (still inside its creation), it holds nothing: a message box that
            // the creation shows must get the keyboard, or its keys would wake the saver.
            if (wParam == 0 && !wakeInProgress && IsWindowVisible(hwnd)) {
                return 0;
            }
            break;

        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_MOUSEWHEEL:  // a wheel turned is input as much as a key
            return WakeUp(hwnd, message, wParam, lParam, WakeCause::Other);

        case WM_SYSCOMMAND:
            if (wParam == SC_SCREENSAVE || wParam == SC_CLOSE) {
                return 0;
            }
            break;

        case WM_MOUSEMOVE:
            return TestMovement(hwnd, message, wParam, lParam, WakeCause::Movement);

        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            NudgeCursor();
            return WakeUp(hwnd, message, wParam, lParam, WakeCause::Other);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}
