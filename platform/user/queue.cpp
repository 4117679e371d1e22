// The message queue: the per-context state, posting, the quit message, registered messages,
// and the stamp of time and cursor that every message gets.
#include "platform/user/queue.h"

#include "platform/core/context.h"
#include "platform/kernel/ansi.h"
#include "platform/platform.h"
#include "win16/user.h"

namespace platform {

namespace {
// Posted messages a queue holds; PostMessage fails beyond it (3.1 allows up to 120).
constexpr size_t kQueueLimit = 120;
}  // namespace

// The first use in a context puts the cursor at the middle of the screen, (320, 240) on a 640 by
// 480 one; cursorSet keeps later calls from moving it back.
MessageState& Messages() {
    MessageState& messages = Current().Get<MessageState>();
    if (!messages.cursorSet) {
        messages.cursorSet = true;
        messages.cursorX = ScreenWidth() / 2;
        messages.cursorY = ScreenHeight() / 2;
    }
    return messages;
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageState& messages = Messages();
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // Cut to 32 bits, so the stamp wraps after about 49.7 days.
    msg.time = DWORD(NowMs());
    msg.pt = {int16_t(messages.cursorX), int16_t(messages.cursorY)};
    return msg;
}

bool PassesFilter(HWND hwnd, UINT message, HWND filter, UINT first, UINT last) {
    // IsChild climbs the whole parent chain, so deeper descendants of the filter window pass as
    // well.
    if (filter != 0 && hwnd != filter && !IsChild(filter, hwnd))
        return false;
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

void SetInputSource(InputSource* source) {
    Messages().source = source;
}

}  // namespace platform

using namespace platform;

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd != 0 && !IsWindow(hwnd))
        return FALSE;
    MessageState& messages = Messages();
    if (messages.posted.size() >= kQueueLimit)
        return FALSE;
    messages.posted.push_back(MakeMessage(hwnd, message, wParam, lParam));
    return TRUE;
}

// The quit request is a flag beside the posted messages, so it succeeds even when that queue is
// full. A second call replaces the exit code.
void PostQuitMessage(int16_t exitCode) {
    MessageState& messages = Messages();
    messages.quit = true;
    messages.quitCode = exitCode;
}

UINT RegisterWindowMessage(LPCSTR name) {
    // An integer passed in place of a string must be ruled out before name[0] is read.
    if (name == nullptr || IS_INTRESOURCE(name) || name[0] == '\0')
        return 0;
    // Upper-casing makes "Foo" and "FOO" share one number.
    const std::string key = ansi::UpperCopy(name);
    MessageState& messages = Messages();
    auto it = messages.registered.find(key);
    if (it != messages.registered.end())
        return it->second;
    if (messages.nextRegistered == 0)  // all of 0xC000 to 0xFFFF taken
        return 0;
    UINT number = messages.nextRegistered;
    // 0 marks the range as used up; names registered before are still found, because the lookup
    // comes first.
    messages.nextRegistered = number == 0xFFFF ? 0 : UINT(number + 1);
    messages.registered.emplace(key, number);
    return number;
}
