// Menus: the drop-down menus that the window menu (system menu) and a window's menu bar open,
// with their modal loop, and the window menu's items and state.
//
// Contract:
// - TrackDropDown shows the items in a drop-down at a screen point (moved to stay on the
//   screen) over every window, without taking the activation, and runs the menu's modal loop
//   until the user chooses an enabled item (its command), cancels (command 0) or, from the
//   keyboard, asks for the neighbouring menu of a bar (Left, Right). Each message is offered
//   to the message-filter hook with MSGF_MENU first; messages other than keyboard and mouse
//   input are dispatched, so timers and painting go on. The menu is gone when it returns.
// - Keys: Up and Down move the highlight over the items (past separators, round the ends),
//   Enter chooses the highlighted item, a letter the item whose mnemonic it is, Esc and Alt
//   cancel. Mouse: a click (or a press dragged to an item and released) chooses; a press
//   outside the menu cancels and is reported; a press on `hot` (the box or bar item that
//   opened the menu) closes the menu, and within the double-click time of opening reports a
//   double click.
// - The window menu of a captioned window holds Restore, Move, Size, Minimize, Maximize,
//   Close and Switch To...; what the window cannot do is greyed (a dialog keeps Move and
//   Close), and so is what the program greyed with EnableMenuItem. SC_CLOSE is refused while
//   the program keeps Close greyed.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/user/window.h"
#include "win16/wintypes.h"

namespace platform {

// Menus are written in the system font, which is bold.
constexpr FontId kMenuFont = FontId::DialogBold;

struct MenuItem {
    std::string text;  // '&' marks the mnemonic, '\t' starts the accelerator text; "" separates
    UINT command = 0;
    bool grayed = false;
    bool checked = false;
};

struct MenuOptions {
    bool byKeyboard = false;  // the first item starts highlighted
    Rect hot;                 // screen rectangle of what opened the menu (may be empty)
    uint32_t openedAt = 0;    // the time of the press that opened it (not by keyboard)
};

struct MenuResult {
    UINT command = 0;
    int neighbour = 0;           // -1 Left, +1 Right: the user asks for the next menu of a bar
    bool doubleClicked = false;  // a second press on `hot` soon after the first
    bool pressedOutside = false;
    POINT press{};  // where, in screen pixels
};

MenuResult TrackDropDown(HWND owner, const std::vector<MenuItem>& items, int x, int y,
                         const MenuOptions& options);

// The window menu's items for a window as it is now.
std::vector<MenuItem> SystemMenuItems(HWND hwnd);
// Opens the window menu below the window-menu box (or, for a minimised window, above its icon,
// the screen rectangle `icon`) and carries out the chosen command.
void RunSystemMenu(HWND hwnd, bool byKeyboard, uint32_t openedAt, const Rect* icon = nullptr);

// What the test and the help window see of an open menu: its window (0 when none) and the
// highlighted item (-1 for none).
HWND OpenMenuWindow();
int OpenMenuHighlight();

// Whether the window's Close item may be chosen (not greyed or disabled by the program).
bool SystemMenuCloseEnabled(HWND hwnd);
// Drops the menu's state when its window goes.
void ForgetSystemMenu(HWND hwnd);

}  // namespace platform
