// Retrieving messages in Windows 3.1's order (posted messages, the quit message, input,
// WM_PAINT, WM_TIMER), waiting on the backend's clock, translating keys into characters,
// dispatching, and what the loop does when termination is asked for.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/core/context.h"
#include "platform/core/termination.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/user/queue.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

namespace {

struct TerminationState {
    bool requested = false;
    bool handled = false;
    // The dialogs were told to cancel and no GetMessage has returned since: the loop waiting
    // in it must get back to its end flag even when no message follows (configure mode has no
    // timer, so none may ever come).
    bool wake = false;
};

void HandleTermination() {
    if (TakeTerminationSignal())
        Current().Get<TerminationState>().requested = true;
    TerminationState& termination = Current().Get<TerminationState>();
    if (!termination.requested || termination.handled)
        return;
    termination.handled = true;
    termination.wake = true;
    WindowState& state = Windows();
    std::vector<std::pair<uint32_t, HWND>> dialogs;
    std::vector<HWND> others;
    for (const auto& [hwnd, window] : state.windows) {
        if (window->isDialog)
            dialogs.push_back({window->serial, hwnd});
        else if (window->parent == 0)
            others.push_back(hwnd);
    }
    std::sort(dialogs.rbegin(), dialogs.rend());  // innermost (newest) first
    for (auto [serial, hwnd] : dialogs)
        if (IsWindow(hwnd))
            SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
    for (HWND hwnd : others)
        if (IsWindow(hwnd))
            PostMessage(hwnd, WM_CLOSE, 0, 0);
}

bool Retrieve(MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
    HandleTermination();
    MessageState& messages = Messages();
    for (auto it = messages.posted.begin(); it != messages.posted.end(); ++it) {
        if (PassesFilter(it->hwnd, it->message, filter, first, last)) {
            *msg = *it;
            if (remove)
                messages.posted.erase(it);
            return true;
        }
    }
    if (messages.quit) {
        *msg = MakeMessage(0, WM_QUIT, WPARAM(messages.quitCode), 0);
        if (remove)
            messages.quit = false;
        return true;
    }
    MSG input;
    if (TakeInputMessage(&input, remove, filter, first, last)) {
        *msg = input;
        return true;
    }
    if (PassesFilter(0, WM_PAINT, 0, first, last)) {
        if (HWND hwnd = NextWindowToPaint(filter)) {
            *msg = MakeMessage(hwnd, WM_PAINT, 0, 0);
            return true;
        }
    }
    return TakeTimerMessage(filter, first, last, remove, msg);
}

void TakeBackendEvents(std::vector<InputEvent>& events) {
    for (const InputEvent& event : events)
        InjectInput(event);
    events.clear();
}

// Blocks (or, headless, moves the clock) until something may be retrieved.
void Wait() {
    PresentScreen();
    MessageState& messages = Messages();
    Backend& backend = Current().backend();
    uint64_t now = backend.NowMs();
    std::vector<InputEvent> events;
    uint64_t sourceDue = messages.source ? messages.source->NextDueMs(now) : UINT64_MAX;
    if (sourceDue <= now) {
        messages.source->Poll(now, events);
        TakeBackendEvents(events);
        return;
    }
    uint64_t deadline = std::min(NextTimerDue(), sourceDue);
    if (deadline <= now)
        return;
    backend.WaitEvents(deadline, events);
    bool arrived = !events.empty();
    TakeBackendEvents(events);
    if (arrived || backend.NowMs() != now || deadline != UINT64_MAX)
        return;
    if (!backend.ClockIsVirtual())
        return;  // a real display's wait ended for its own reasons
    if (messages.source != nullptr && messages.source->Stalled())
        return;
    std::fprintf(stderr,
                 "fendash: the message loop waits for input that can never come "
                 "(headless, no timer, nothing scheduled)\n");
    std::abort();
}

}  // namespace

bool TerminationRequested() {
    if (TakeTerminationSignal())
        Current().Get<TerminationState>().requested = true;
    return Current().Get<TerminationState>().requested;
}

void PumpUntilIdle() {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int16_t(msg.wParam));  // left for the program's own loop
            return;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

void AdvanceTime(uint64_t ms) {
    Backend& backend = Current().backend();
    uint64_t end = backend.NowMs() + ms;
    std::vector<InputEvent> events;
    for (;;) {
        PumpUntilIdle();
        if (Messages().quit)
            return;
        uint64_t now = backend.NowMs();
        if (now >= end)
            return;
        uint64_t deadline = std::min(NextTimerDue(), end);
        if (Messages().source != nullptr)
            deadline = std::min(deadline, std::max(now, Messages().source->NextDueMs(now)));
        if (deadline <= now && Messages().source != nullptr &&
            Messages().source->NextDueMs(now) <= now) {
            Messages().source->Poll(now, events);
            TakeBackendEvents(events);
            continue;
        }
        backend.WaitEvents(std::max(deadline, now), events);
        TakeBackendEvents(events);
    }
}

}  // namespace platform

using namespace platform;

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT firstMessage, UINT lastMessage) {
    if (msg == nullptr)
        return FALSE;
    while (!Retrieve(msg, hwnd, firstMessage, lastMessage, true)) {
        // Termination was handled (here or in a PeekMessage before) and nothing is waiting:
        // an empty message, so that the modal loop that called sees its dialog has ended.
        if (Current().Get<TerminationState>().wake) {
            *msg = MakeMessage(0, WM_NULL, 0, 0);
            break;
        }
        Wait();
    }
    Current().Get<TerminationState>().wake = false;  // whatever came, the caller looks again
    return msg->message != WM_QUIT;
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT firstMessage, UINT lastMessage, UINT flags) {
    if (msg == nullptr)
        return FALSE;
    bool remove = (flags & PM_REMOVE) != 0;
    if (Retrieve(msg, hwnd, firstMessage, lastMessage, remove))
        return TRUE;
    // Nothing waiting: take what the backend or the script has now, without waiting.
    PresentScreen();
    Backend& backend = Current().backend();
    uint64_t now = backend.NowMs();
    std::vector<InputEvent> events;
    MessageState& messages = Messages();
    if (messages.source != nullptr && messages.source->NextDueMs(now) <= now)
        messages.source->Poll(now, events);
    backend.WaitEvents(now, events);
    TakeBackendEvents(events);
    return Retrieve(msg, hwnd, firstMessage, lastMessage, remove);
}

BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    if (Current().backend().MakesCharacters())
        return FALSE;  // the backend's own Char events carry the characters
    int character = CharacterOfKey(msg->wParam);
    if (character < 0)
        return FALSE;
    UINT message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // The character is the next message the window gets.
    Messages().posted.push_front(MakeMessage(msg->hwnd, message, WPARAM(character), msg->lParam));
    return TRUE;
}

LONG DispatchMessage(const MSG* msg) {
    if (msg == nullptr)
        return 0;
    if (msg->message == WM_TIMER) {
        LONG result = DispatchTimer(*msg);
        if (Messages().source != nullptr)
            Messages().source->TimerDispatched(msg->hwnd);
        return result;
    }
    if (msg->hwnd == 0)
        return 0;
    return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
