// The window menu (system menu) of dialogs, as far as the dialog manager asks about it.
#pragma once

#include "shell/wintypes.h"

namespace platform {

// Whether the dialog's Close item may be chosen (not greyed or disabled by the program).
bool SystemMenuCloseEnabled(HWND hwnd);
// Drops the menu's state when its window goes.
void ForgetSystemMenu(HWND hwnd);

}  // namespace platform
