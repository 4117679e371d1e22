// Window timers: WM_TIMER is made, never queued, when a timer's period has passed and nothing
// else is waiting; at most one is pending per timer, and taking it restarts the period from
// now, so late ticks are never made up.
#include <algorithm>

#include "platform/core/context.h"
#include "platform/user/queue.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

namespace {
// Keeps the timers of the current context in one list and makes WM_TIMER messages from it on
// demand. SetTimer records when a timer is due, NextTimerDue gives the earliest such time, and
// TakeTimerMessage builds a message for the longest overdue timer that passes the filter.
// DispatchTimer then finds the timer again by window and id to choose between its callback and the
// window procedure.
constexpr size_t kTimerLimit = 32;  // timers the system has, as in 3.1
typedef void (*TimerProc)(HWND, UINT, UINT, DWORD);
}  // namespace

uint64_t NextTimerDue() {
    uint64_t due = UINT64_MAX;
    for (const Timer& timer : Messages().timers)
        due = std::min(due, timer.due);
    return due;
}

bool TakeTimerMessage(HWND filter, UINT first, UINT last, bool remove, MSG* msg) {
    // Tests the message range alone, once for the whole list; the window filter is applied to each
    // due timer below.
    if (!PassesFilter(0, WM_TIMER, 0, first, last))
        return false;
    uint64_t now = NowMs();
    Timer* chosen = nullptr;
    for (Timer& timer : Messages().timers) {
        if (timer.due > now)
            continue;
        if (!PassesFilter(timer.hwnd, WM_TIMER, filter, 0, 0))
            continue;
        // The strict comparison lets the earlier list entry win when two are due at the same time.
        if (chosen == nullptr || timer.due < chosen->due)
            chosen = &timer;
    }
    if (chosen == nullptr)
        return false;
    *msg = MakeMessage(chosen->hwnd, WM_TIMER, WPARAM(chosen->id), chosen->callback ? 1 : 0);
    // With a period of 100, a timer due at 1000 but taken at 1350 is next due at 1450.
    if (remove)
        chosen->due = now + chosen->period;
    return true;
}

void KillWindowTimers(HWND hwnd) {
    std::vector<Timer>& timers = Messages().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                 timers.end());
}

LONG DispatchTimer(const MSG& msg) {
    for (const Timer& timer : Messages().timers) {
        // The callback comes from the list, as lParam carries just 1 or 0.
        if (timer.hwnd == msg.hwnd && timer.id == msg.wParam && timer.callback != nullptr) {
            reinterpret_cast<TimerProc>(timer.callback)(msg.hwnd, WM_TIMER, msg.wParam, msg.time);
            // Leaves the loop at once: the callback may set or kill timers, which can invalidate
            // the iteration.
            return 0;
        }
    }
    if (msg.hwnd == 0)
        return 0;
    return CallProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

void RefuseTimers(bool refuse) {
    Messages().refuseTimers = refuse;
}

}  // namespace platform

using namespace platform;

UINT SetTimer(HWND hwnd, UINT id, UINT milliseconds, FARPROC callback) {
    MessageState& messages = Messages();
    if (messages.refuseTimers || (hwnd != 0 && !IsWindow(hwnd)))
        return 0;
    // A period of 0 would leave the timer due again at the very moment it is taken.
    uint64_t period = std::max<uint64_t>(milliseconds, 1);
    uint64_t now = NowMs();
    if (hwnd != 0) {
        // Setting a known window and id again restarts that timer in place, which works even when
        // the list is full.
        for (Timer& timer : messages.timers) {
            if (timer.hwnd == hwnd && timer.id == id) {
                timer.period = period;
                timer.due = now + period;
                timer.callback = callback;
                return id != 0 ? id : 1;
            }
        }
    }
    if (messages.timers.size() >= kTimerLimit)
        return 0;
    Timer timer;
    timer.hwnd = hwnd;
    timer.id = id;
    if (hwnd == 0) {
        // A timer without a window gets a number of its own.
        do {
            // Skips 0 and numbers still in use after a wrap. Fewer than kTimerLimit timers exist
            // here, so a free number is found.
            timer.id = messages.nextTimerId++;
            if (messages.nextTimerId == 0)
                messages.nextTimerId = 1;
        } while (std::any_of(messages.timers.begin(), messages.timers.end(),
                             [&](const Timer& t) { return t.hwnd == 0 && t.id == timer.id; }));
    }
    timer.period = period;
    timer.due = now + period;
    timer.callback = callback;
    messages.timers.push_back(timer);
    // 0 would mean failure, so a timer with id 0 reports 1 while its stored id stays 0.
    return timer.id != 0 ? timer.id : 1;
}

BOOL KillTimer(HWND hwnd, UINT id) {
    std::vector<Timer>& timers = Messages().timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end())
        return FALSE;
    timers.erase(it);
    return TRUE;
}

DWORD GetTickCount(void) {
    return DWORD(NowMs());
}

DWORD GetUnixTime(void) {
    return DWORD(UnixTime());
}
