// The predefined control classes "button", "edit" and "static", registered once per context.
#include "platform/core/context.h"
#include "platform/dialogs/controls.h"
#include "win16/user.h"

namespace platform {

namespace {
struct ControlClasses {
    bool registered = false;
};
}  // namespace

void RegisterControlClasses() {
    ControlClasses& state = Current().Get<ControlClasses>();
    if (state.registered)
        return;
    state.registered = true;
    struct ClassRow {
        const char* name;
        WNDPROC proc;
    };
    static const ClassRow kClasses[] = {
        {"button", ButtonProc},  // push buttons, check boxes, group boxes
        {"edit", EditProc},      // single-line edits
        {"static", StaticProc},  // texts and icons
    };
    for (const ClassRow& row : kClasses) {
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = row.proc;
        wc.hInstance = 0;
        wc.lpszClassName = row.name;
        RegisterClass(&wc);
    }
}

}  // namespace platform
