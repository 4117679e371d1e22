// The WH_MSGFILTER hook chain and procedure instances. A hook installed last is called first;
// it passes a message on with DefHookProc and the previous hook that SetWindowsHook gave it.
#include <algorithm>
#include <map>

#include "platform/core/context.h"
#include "platform/platform.h"
#include "win16/user.h"

namespace platform {

namespace {
struct HookState {
    std::vector<HOOKPROC> chain;  // oldest first
    std::map<FARPROC, int> instances;
};
HookState& Hooks() {
    return Current().Get<HookState>();
}
bool Installed(HOOKPROC proc) {
    const std::vector<HOOKPROC>& chain = Hooks().chain;
    return proc != nullptr && std::find(chain.begin(), chain.end(), proc) != chain.end();
}
}  // namespace

bool CallMessageFilter(MSG& msg, int16_t code) {
    const std::vector<HOOKPROC>& chain = Hooks().chain;
    if (chain.empty())
        return false;
    return chain.back()(code, 0, &msg) != 0;
}

int LiveProcInstances() {
    int count = 0;
    for (const auto& [proc, n] : Hooks().instances)
        count += n;
    return count;
}

}  // namespace platform

using namespace platform;

HOOKPROC SetWindowsHook(int16_t hookId, HOOKPROC proc) {
    if (hookId != WH_MSGFILTER || proc == nullptr)
        return nullptr;
    std::vector<HOOKPROC>& chain = Hooks().chain;
    HOOKPROC previous = chain.empty() ? nullptr : chain.back();
    chain.push_back(proc);
    return previous;
}

BOOL UnhookWindowsHook(int16_t hookId, HOOKPROC proc) {
    std::vector<HOOKPROC>& chain = Hooks().chain;
    auto it = std::find(chain.begin(), chain.end(), proc);
    if (hookId != WH_MSGFILTER || it == chain.end())
        return FALSE;
    chain.erase(it);
    return TRUE;
}

LRESULT DefHookProc(int16_t code, WPARAM wParam, LPMSG message, HOOKPROC* nextHook) {
    // A previous hook that was removed meanwhile is not called.
    if (nextHook == nullptr || !Installed(*nextHook))
        return 0;
    return (*nextHook)(code, wParam, message);
}

FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance) {
    if (proc == nullptr || Current().handles().KindOf(instance) != HandleKind::Instance ||
        instance == 0)
        return nullptr;
    ++Hooks().instances[proc];
    return proc;
}

void FreeProcInstance(FARPROC proc) {
    std::map<FARPROC, int>& instances = Hooks().instances;
    auto it = instances.find(proc);
    if (it != instances.end() && --it->second == 0)
        instances.erase(it);
}
