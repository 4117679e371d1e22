// The bottom of the message system: the queue state that message.cpp, timer.cpp, input.cpp and
// the window calls share, the stamp every message gets, and the input source through which the
// launcher's script feeds a headless run. Everything that makes messages stands on queue.cpp;
// the retrieval loop (message.cpp) stands above them all.
//
// Contract: all of it works on the current context.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/core/clock.h"
#include "win16/wintypes.h"

namespace platform {

// Scheduled input for a headless run (the launcher's script). The message loop asks it for
// input only when no message is waiting.
class InputSource {
  public:
    virtual ~InputSource() = default;
    // When Poll next has something: nowMs for at once, UINT64_MAX for nothing scheduled.
    virtual uint64_t NextDueMs(uint64_t nowMs) = 0;
    // Appends the input due at nowMs (called only while the queue is empty).
    virtual void Poll(uint64_t nowMs, std::vector<InputEvent>& out) = 0;
    // After each WM_TIMER dispatch, with the timer's window.
    virtual void TimerDispatched(HWND hwnd) = 0;
    // The loop would wait for ever: true when the source dealt with it (the loop tries again).
    virtual bool Stalled() = 0;
};
void SetInputSource(InputSource* source);

struct Timer {
    HWND hwnd = 0;
    UINT id = 0;
    uint64_t period = 0;
    uint64_t due = 0;
    FARPROC callback = nullptr;
};

struct MessageState {
    std::deque<MSG> posted;
    std::deque<InputEvent> input;
    std::deque<MSG> inputMessages;  // input already turned into messages, not yet taken
    bool quit = false;
    int16_t quitCode = 0;
    std::map<std::string, UINT> registered;  // upper-cased name
    UINT nextRegistered = 0xC000;
    std::vector<Timer> timers;
    bool refuseTimers = false;
    UINT nextTimerId = 1;  // for timers without a window
    bool terminating = false;
    InputSource* source = nullptr;
    // Input state.
    uint8_t keys[256] = {};
    int cursorX = 0, cursorY = 0;
    bool cursorSet = false;
    HCURSOR cursor = 0;
    // The window that got the latest key-down, until a key comes up: the characters of that
    // key are its, as TranslateMessage posts them to it, even when the key-down opened a
    // dialog that took the focus before the backend's character arrived.
    HWND charTarget = 0;
    bool charTargetSet = false;
    struct Click {
        HWND hwnd = 0;
        int button = -1;
        uint64_t time = 0;
        int x = 0, y = 0;
    } lastClick;
};
MessageState& Messages();
// A MSG stamped with the current time and cursor.
MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Whether a message passes a retrieval filter: the window or one of its children (0: any), and
// the range of message numbers (0, 0: all).
bool PassesFilter(HWND hwnd, UINT message, HWND filter, UINT first, UINT last);

// Timers (timer.cpp): the earliest due time, UINT64_MAX when none; a due timer's message.
uint64_t NextTimerDue();
bool TakeTimerMessage(HWND filter, UINT first, UINT last, bool remove, MSG* msg);
void KillWindowTimers(HWND hwnd);
// Calls the window procedure (or the timer's callback) for a WM_TIMER message.
LONG DispatchTimer(const MSG& msg);
// Input (input.cpp): the oldest input as a message, when it passes the filter; false when none.
bool TakeInputMessage(MSG* msg, bool remove, HWND filter, UINT first, UINT last);
// The character TranslateMessage makes of a key under the present shift state, or -1.
int CharacterOfKey(WPARAM virtualKey);
// Hook chain (hook.cpp) is reached through CallMessageFilter in platform/platform.h.

}  // namespace platform
