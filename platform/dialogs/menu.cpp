// The window menu (system menu) of dialogs: only the state of its items is kept, since the
// platform shows no menus. A greyed or disabled Close item makes SC_CLOSE do nothing.
#include <map>
#include <memory>

#include "platform/core/context.h"
#include "platform/dialogs/menu.h"
#include "shell/user.h"

namespace platform {

namespace {

// Owned by Menus::byWindow, while the handle table holds a plain pointer to it. The handle
// therefore has to be freed before the object goes.
struct SystemMenu {
    HWND owner = 0;
    HMENU handle = 0;
    std::map<UINT, UINT> flags;  // command -> MF_GRAYED / MF_DISABLED bits
};

struct Menus {
    std::map<HWND, std::unique_ptr<SystemMenu>> byWindow;
};

// The commands a 3.1 window menu holds.
const UINT kSystemCommands[] = {
    SC_RESTORE,   // Restore
    SC_MOVE,      // Move
    SC_SIZE,      // Size
    SC_MINIMIZE,  // Minimize
    SC_MAXIMIZE,  // Maximize
    SC_CLOSE,     // Close
    SC_TASKLIST,  // Switch To...
};

SystemMenu* MenuOf(HMENU menu) {
    return Current().handles().Get<SystemMenu>(menu, HandleKind::Menu);
}

}  // namespace

bool SystemMenuCloseEnabled(HWND hwnd) {
    auto& menus = Current().Get<Menus>().byWindow;
    auto it = menus.find(hwnd);
    if (it == menus.end())
        return true;
    auto flag = it->second->flags.find(SC_CLOSE);
    return flag == it->second->flags.end() || (flag->second & (MF_GRAYED | MF_DISABLED)) == 0;
}

void ForgetSystemMenu(HWND hwnd) {
    auto& menus = Current().Get<Menus>().byWindow;
    auto it = menus.find(hwnd);
    if (it == menus.end())
        return;
    Current().handles().Free(it->second->handle);
    menus.erase(it);
}

}  // namespace platform

using namespace platform;

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!IsWindow(hwnd))
        return 0;
    auto& menus = Current().Get<Menus>().byWindow;
    auto it = menus.find(hwnd);
    if (revert) {
        // Back to the standard menu: every item enabled again.
        if (it != menus.end())
            it->second->flags.clear();
        return 0;
    }
    if (it == menus.end()) {
        auto menu = std::make_unique<SystemMenu>();
        menu->owner = hwnd;
        menu->handle = Current().handles().Allocate(HandleKind::Menu, menu.get());
        if (menu->handle == 0)
            return 0;
        for (UINT command : kSystemCommands)
            menu->flags[command] = MF_ENABLED;
        it = menus.emplace(hwnd, std::move(menu)).first;
    }
    return it->second->handle;
}

// Returns the item's previous bits, or -1 for an unknown menu or command. On a new menu, greying
// SC_CLOSE returns MF_ENABLED, and enabling it again returns MF_GRAYED. A drop-down that is
// already open keeps its own copy of the items; the change shows at the next opening.
BOOL EnableMenuItem(HMENU menu, UINT id, UINT flags) {
    SystemMenu* m = MenuOf(menu);
    if (m == nullptr)
        return -1;
    auto it = m->flags.find(id);
    if (it == m->flags.end())
        return -1;
    UINT previous = it->second;
    // Only the two bits that grey an item are kept; other flag bits are dropped.
    it->second = flags & (MF_GRAYED | MF_DISABLED);
    return BOOL(previous);
}
