// Input: queued backend events become keyboard and mouse messages when the queue reaches them,
// for the focus window (keys) or the window under the cursor or the capture (mouse); the key
// state, the cursor, capture and double clicks.
#include <algorithm>
#include <cstdlib>

#include "platform/core/context.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/user/queue.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

namespace {

constexpr uint64_t kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 4;

// Shifted characters of the digit row and the punctuation keys of a US keyboard.
struct KeyCharacters {
    uint16_t key;
    char plain, shifted;
};
const KeyCharacters kKeyCharacters[] = {
    {'0', '0', ')'},       {'1', '1', '!'},
    {'2', '2', '@'},       {'3', '3', '#'},
    {'4', '4', '$'},       {'5', '5', '%'},
    {'6', '6', '^'},       {'7', '7', '&'},
    {'8', '8', '*'},       {'9', '9', '('},
    {VK_SPACE, ' ', ' '},  {VK_RETURN, '\r', '\r'},  // Enter gives a carriage return
    {VK_BACK, '\b', '\b'}, {VK_TAB, '\t', '\t'},
    {VK_ESCAPE, 27, 27},   {0xBA, ';', ':'},
    {0xBB, '=', '+'},      {0xBC, ',', '<'},
    {0xBD, '-', '_'},      {0xBE, '.', '>'},
    {0xBF, '/', '?'},      {0xC0, '`', '~'},
    {0xDB, '[', '{'},      {0xDC, '\\', '|'},
    {0xDD, ']', '}'},      {0xDE, '\'', '"'},
};

bool Down(uint8_t state) {
    return (state & 0x80) != 0;
}

void SetKey(uint16_t key, bool down) {
    uint8_t& state = Messages().keys[key & 0xFF];
    if (down && !Down(state))
        state ^= 0x01;  // the toggle flips on each press
    state = uint8_t((state & 0x01) | (down ? 0x80 : 0));
}

WPARAM MouseKeys() {
    const uint8_t* keys = Messages().keys;
    WPARAM flags = 0;
    if (Down(keys[VK_LBUTTON]))
        flags |= MK_LBUTTON;
    if (Down(keys[VK_RBUTTON]))
        flags |= MK_RBUTTON;
    if (Down(keys[VK_MBUTTON]))
        flags |= MK_MBUTTON;
    if (Down(keys[VK_SHIFT]))
        flags |= MK_SHIFT;
    if (Down(keys[VK_CONTROL]))
        flags |= MK_CONTROL;
    return flags;
}

void SetModifiers(const InputEvent& event) {
    SetKey(VK_SHIFT, event.shift);
    SetKey(VK_CONTROL, event.ctrl);
    SetKey(VK_MENU, event.alt);
}

LPARAM ClientPoint(HWND hwnd) {
    MessageState& messages = Messages();
    POINT point{int16_t(messages.cursorX), int16_t(messages.cursorY)};
    ScreenToClient(hwnd, &point);
    return MAKELONG(point.x, point.y);
}

// The hit-test code of the cursor on a window: HTCLIENT in its client area without asking,
// else the window's WM_NCHITTEST answer (HTNOWHERE taken as the client area, for a procedure
// that does not answer it).
WORD HitOf(HWND hwnd) {
    MessageState& messages = Messages();
    Rect client;
    if (!WindowRects(hwnd, nullptr, &client))
        return HTCLIENT;
    int x = messages.cursorX, y = messages.cursorY;
    if (x >= client.left && x < client.right && y >= client.top && y < client.bottom)
        return HTCLIENT;
    WORD hit = WORD(CallProc(hwnd, WM_NCHITTEST, 0, MAKELONG(x, y)));
    return hit == HTNOWHERE ? WORD(HTCLIENT) : hit;
}

// Asks the window under the cursor to set the cursor shape, as Windows does before each mouse
// message: wParam the window, lParam MAKELONG(hit-test code, mouse message).
void SendSetCursor(HWND hwnd, WORD hit, UINT mouseMessage) {
    CallProc(hwnd, WM_SETCURSOR, hwnd, MAKELONG(hit, mouseMessage));
}

// The window a mouse event goes to: the capture, else the enabled window under the cursor.
// A disabled window there gets only WM_SETCURSOR (HTERROR for a button), as in Windows.
HWND MouseTarget(UINT mouseMessage, bool button) {
    MessageState& messages = Messages();
    if (HWND capture = Windows().capture; capture != 0 && IsWindow(capture))
        return capture;
    HWND hwnd = WindowFromPoint({int16_t(messages.cursorX), int16_t(messages.cursorY)});
    if (hwnd != 0 && !IsWindowEnabled(hwnd)) {
        constexpr WORD kError = 0xFFFE;  // HTERROR
        CallProc(hwnd, WM_SETCURSOR, hwnd, MAKELONG(button ? kError : 1, mouseMessage));
        return 0;
    }
    return hwnd;
}

// The message a mouse message becomes on a window's frame (hit not HTCLIENT): the non-client
// one, or 0xFFFF for the buttons whose frame messages are not made.
UINT OnFrame(UINT mouseMessage) {
    switch (mouseMessage) {
        case WM_MOUSEMOVE:
            return WM_NCMOUSEMOVE;
        case WM_LBUTTONDOWN:
            return WM_NCLBUTTONDOWN;
        case WM_LBUTTONUP:
            return WM_NCLBUTTONUP;
        case WM_LBUTTONDBLCLK:
            return WM_NCLBUTTONDBLCLK;
        default:
            return 0xFFFF;
    }
}

// The mouse message as it reaches the window: client coordinates in the client area (and for
// the capture), a frame message with the hit code and screen coordinates on the frame.
void StampMouse(HWND target, UINT message, WORD hit, MSG* msg) {
    if (hit == HTCLIENT) {
        *msg = MakeMessage(target, message, MouseKeys(), ClientPoint(target));
        return;
    }
    MessageState& messages = Messages();
    *msg = MakeMessage(target, OnFrame(message), hit, MAKELONG(messages.cursorX, messages.cursorY));
}

void MoveCursor(int x, int y) {
    MessageState& messages = Messages();
    messages.cursorX = std::clamp(x, 0, ScreenWidth() - 1);
    messages.cursorY = std::clamp(y, 0, ScreenHeight() - 1);
}

// Turns one input event into at most one message; false when it makes none.
bool Convert(const InputEvent& event, MSG* msg) {
    MessageState& messages = Messages();
    WindowState& windows = Windows();
    switch (event.kind) {
        case InputEvent::Kind::KeyDown:
        case InputEvent::Kind::KeyUp: {
            bool down = event.kind == InputEvent::Kind::KeyDown;
            if (down)
                ReactivateApp();  // keys come only while the display has the focus
            SetModifiers(event);
            if (event.virtualKey != VK_SHIFT && event.virtualKey != VK_CONTROL &&
                event.virtualKey != VK_MENU)
                SetKey(event.virtualKey, down);
            HWND target = windows.focus;
            bool system = event.alt || event.virtualKey == VK_MENU;
            if (target == 0) {
                target = windows.active;  // no focus: the active window gets system keys
                system = true;
            }
            messages.charTargetSet = down;
            messages.charTarget = down ? target : 0;
            if (target == 0)
                return false;
            LPARAM lParam = 1 | (event.alt ? (1L << 29) : 0) | (down ? 0 : LPARAM(0xC0000000));
            UINT message =
                down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
            *msg = MakeMessage(target, message, event.virtualKey, lParam);
            return true;
        }
        case InputEvent::Kind::Char: {
            // The key's own window, when the character follows its key-down (a window gone
            // since gets nothing); else typing without key events goes to the focus.
            HWND target = messages.charTargetSet ? messages.charTarget : windows.focus;
            if (target == 0 || !IsWindow(target))
                return false;
            // With Alt held, as TranslateMessage makes of WM_SYSKEYDOWN.
            *msg = MakeMessage(target, event.alt ? WM_SYSCHAR : WM_CHAR, event.character,
                               1 | (event.alt ? (1L << 29) : 0));
            return true;
        }
        case InputEvent::Kind::MouseMove: {
            MoveCursor(event.x, event.y);
            HWND target = MouseTarget(WM_MOUSEMOVE, false);
            if (target == 0)
                return false;
            WORD hit = HTCLIENT;
            if (windows.capture == 0) {
                hit = HitOf(target);
                SendSetCursor(target, hit, WM_MOUSEMOVE);
            }
            if (!IsWindow(target))
                return false;
            StampMouse(target, WM_MOUSEMOVE, hit, msg);
            return true;
        }
        case InputEvent::Kind::ButtonDown:
        case InputEvent::Kind::ButtonUp: {
            static const uint16_t kButtonKeys[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
            static const UINT kDownMessages[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
            int button = std::clamp(event.button, 0, 2);
            bool down = event.kind == InputEvent::Kind::ButtonDown;
            MoveCursor(event.x, event.y);
            SetModifiers(event);
            SetKey(kButtonKeys[button], down);
            UINT message = kDownMessages[button] + (down ? 0 : 1);
            HWND target = MouseTarget(message, down);
            if (target == 0)
                return false;
            WORD hit = HTCLIENT;
            if (windows.capture == 0) {
                hit = HitOf(target);
                SendSetCursor(target, hit, message);
            }
            if (!IsWindow(target))
                return false;
            if (down) {
                // A click on an inactive top-level window activates it first.
                ReactivateApp();
                HWND top = TopLevelOf(target);
                if (windows.capture == 0 && top != windows.active) {
                    ActivateWindow(top, WA_CLICKACTIVE, Refusal::Honoured);
                    if (!IsWindow(target))
                        return false;
                }
                uint64_t now = NowMs();
                MessageState::Click& last = messages.lastClick;
                Window* window = LookupWindow(target);
                bool wantsDouble =
                    window && (hit != HTCLIENT || (window->windowClass->wc.style & CS_DBLCLKS));
                if (wantsDouble && last.hwnd == target && last.button == button &&
                    now - last.time <= kDoubleClickMs &&
                    std::abs(messages.cursorX - last.x) <= kDoubleClickDistance &&
                    std::abs(messages.cursorY - last.y) <= kDoubleClickDistance) {
                    message = kDownMessages[button] + 2;  // WM_xBUTTONDBLCLK
                    last = {};
                } else {
                    last = {target, button, now, messages.cursorX, messages.cursorY};
                }
            }
            StampMouse(target, message, hit, msg);
            return msg->message != 0xFFFF;
        }
        case InputEvent::Kind::Deactivate:
            DeactivateApp();
            return false;
        case InputEvent::Kind::Quit:
            RequestTermination();
            return false;
        case InputEvent::Kind::Close:
            return false;  // made into keys as it arrives
        case InputEvent::Kind::Wheel: {
            // To the focus window, as later versions of Windows send it.
            MoveCursor(event.x, event.y);
            HWND target = windows.focus != 0 ? windows.focus : windows.active;
            if (target == 0 || event.wheel == 0)
                return false;
            int16_t turn = int16_t(std::clamp(event.wheel * 120, -32768, 32767));
            *msg = MakeMessage(target, WM_MOUSEWHEEL, WPARAM(turn),
                               MAKELONG(int16_t(messages.cursorX), int16_t(messages.cursorY)));
            return true;
        }
    }
    return false;
}

}  // namespace

bool TakeInputMessage(MSG* msg, bool remove, HWND filter, UINT first, UINT last) {
    MessageState& messages = Messages();
    while (messages.inputMessages.empty() && !messages.input.empty()) {
        InputEvent event = messages.input.front();
        messages.input.pop_front();
        MSG converted;
        if (Convert(event, &converted))
            messages.inputMessages.push_back(converted);
    }
    if (messages.inputMessages.empty() ||
        !PassesFilter(messages.inputMessages.front().hwnd, messages.inputMessages.front().message,
                      filter, first, last))
        return false;
    *msg = messages.inputMessages.front();
    if (remove)
        messages.inputMessages.pop_front();
    return true;
}

int CharacterOfKey(WPARAM virtualKey) {
    const uint8_t* keys = Messages().keys;
    bool shift = Down(keys[VK_SHIFT]), ctrl = Down(keys[VK_CONTROL]);
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        if (ctrl)
            return int(virtualKey - 'A' + 1);
        return shift ? int(virtualKey) : int(virtualKey - 'A' + 'a');
    }
    for (const KeyCharacters& row : kKeyCharacters)
        if (row.key == virtualKey)
            return uint8_t(shift ? row.shifted : row.plain);
    return -1;
}

void InjectInput(const InputEvent& event) {
    if (event.kind == InputEvent::Kind::Quit) {
        RequestTermination();
        return;
    }
    if (event.kind == InputEvent::Kind::Close) {
        // The window manager's close is the user's Alt+F4: input like any other, which the
        // focus window (a saver, a dialog) handles as it handles the keys.
        InputEvent key;
        key.virtualKey = VK_F4;
        key.alt = true;
        key.kind = InputEvent::Kind::KeyDown;
        Messages().input.push_back(key);
        key.kind = InputEvent::Kind::KeyUp;
        Messages().input.push_back(key);
        return;
    }
    Messages().input.push_back(event);
}

}  // namespace platform

using namespace platform;

int16_t GetKeyState(int16_t virtualKey) {
    uint8_t state = Messages().keys[uint8_t(virtualKey)];
    return int16_t((Down(state) ? 0x8000 : 0) | (state & 0x01));
}

HWND SetCapture(HWND hwnd) {
    WindowState& state = Windows();
    HWND old = state.capture;
    state.capture = IsWindow(hwnd) ? hwnd : 0;
    return old;
}

void ReleaseCapture(void) {
    Windows().capture = 0;
}

HWND GetCapture(void) {
    return Windows().capture;
}

void GetCursorPos(POINT* point) {
    if (point == nullptr)
        return;
    MessageState& messages = Messages();
    point->x = int16_t(messages.cursorX);
    point->y = int16_t(messages.cursorY);
}

void SetCursorPos(int16_t x, int16_t y) {
    MoveCursor(x, y);
    Current().backend().WarpCursor(Messages().cursorX, Messages().cursorY);
}

HCURSOR SetCursor(HCURSOR cursor) {
    MessageState& messages = Messages();
    HCURSOR old = messages.cursor;
    messages.cursor = cursor;
    Current().backend().SetCursorVisible(cursor != 0);
    return old;
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
    // Only the stock cursors (instance 0, numbers from 32512) exist; one handle each.
    if (instance != 0 || !IS_INTRESOURCE(name))
        return 0;
    WORD number = RESOURCE_NUMBER(name);
    if (number < 32512 || number > 32650)
        return 0;
    struct StockCursors {
        std::map<WORD, HCURSOR> handles;
        int marker = 0;
    };
    StockCursors& stock = Current().Get<StockCursors>();
    auto it = stock.handles.find(number);
    if (it != stock.handles.end())
        return it->second;
    HCURSOR handle = Current().handles().Allocate(HandleKind::Cursor, &stock.marker);
    stock.handles.emplace(number, handle);
    return handle;
}
