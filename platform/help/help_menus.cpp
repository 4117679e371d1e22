// The help window's menus: the menu bar's drop-downs (and, from the keyboard, the window menu
// beside them), what their items do, and the lists of topics that Search and History open.
#include <algorithm>

#include "platform/dialogs/dialog.h"
#include "platform/gdi/font.h"
#include "platform/help/help_window.h"
#include "platform/user/menu.h"
#include "platform/user/window_internal.h"
#include "win16/gdi.h"
#include "win16/user.h"

namespace platform::help {

namespace {

// Commands of the menus.
enum : UINT {
    // Starts at 1 because RunMenuBar takes command 0 to mean that nothing was chosen.
    kExit = 1,
    kCopy,
    kDefineBookmark,
    kAbout,
    kFirstBookmark = 100,  // kFirstBookmark + n: the n-th bookmark
    kFirstTopic = 1000,    // kFirstTopic + n: the n-th entry of a Search or History list
};

// Built afresh at each opening, so the bookmarks and the mark on the current topic's entry are up
// to date.
std::vector<MenuItem> MenuItems(int item) {
    const HelpState& s = State();
    switch (item) {
        case 0:
            return {{"E&xit", kExit}};
        case 1:
            return {{"&Copy\tCtrl+Ins", kCopy, true}};
        case 2: {
            std::vector<MenuItem> items = {{"&Define", kDefineBookmark}};
            if (!s.bookmarks.empty())
                items.push_back({});
            // Stops at nine because the mnemonic is a single digit: i = 8 gives '9', and the next
            // character after it is no digit.
            for (size_t i = 0; i < s.bookmarks.size() && i < 9; ++i) {
                // "&1 Title": built in place, as one concatenation makes GCC's -O3 warn falsely.
                std::string text = {'&', char('1' + i), ' '};
                text += TitleOf(s.bookmarks[i]);
                items.push_back(
                    {text, UINT(kFirstBookmark + i), false, s.bookmarks[i] == s.topicNumber});
            }
            return items;
        }
        default:
            return {{"&About Help...", kAbout}};
    }
}

void Carry(HWND hwnd, UINT command) {
    HelpState& s = State();
    if (command == kExit) {
        // The window is destroyed here, so hwnd must not be used afterwards; RunMenuBar returns
        // straight after Carry.
        Close();
    } else if (command == kDefineBookmark) {
        // A topic is bookmarked once. New ones go to the end, so the digits of the earlier ones
        // stay as they were.
        if (std::find(s.bookmarks.begin(), s.bookmarks.end(), s.topicNumber) == s.bookmarks.end())
            s.bookmarks.push_back(s.topicNumber);
    } else if (command == kAbout) {
        std::string text = s.file.title + "\n\nShown by the help engine of this system.";
        // The lower bound is tested first because the unsigned subtraction would wrap for smaller
        // commands. Command 102 is bookmarks[2].
        MessageBox(hwnd, text.c_str(), "About Help", MB_OK);
    } else if (command >= kFirstBookmark && size_t(command - kFirstBookmark) < s.bookmarks.size()) {
        Show(hwnd, s.bookmarks[command - kFirstBookmark], true);
    }
}

}  // namespace

void ChooseTopic(HWND hwnd, const std::vector<uint32_t>& topics, const Rect& under) {
    std::vector<MenuItem> items;
    for (uint32_t number : topics) {
        std::string title = TitleOf(number);
        // A title's own '&' is not a mnemonic.
        std::string escaped;
        for (char c : title)
            escaped += c == '&' ? std::string("&&") : std::string(1, c);
        // The command carries the position in the list, not the topic number, so topics with equal
        // titles stay apart. The third topic gets 1002.
        items.push_back({escaped, UINT(kFirstTopic + items.size())});
    }
    RECT window;
    GetWindowRect(hwnd, &window);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    MenuOptions options;
    options.byKeyboard = true;
    // The menu works in screen coordinates while `under` is in the client's, so the client origin
    // is added; the list then opens at the lower left corner of `under`.
    options.hot = {origin.x + under.left, origin.y + under.top, origin.x + under.right,
                   origin.y + under.bottom};
    MenuResult chosen = TrackDropDown(hwnd, items, options.hot.left, options.hot.bottom, options);
    const size_t index = size_t(chosen.command) - kFirstTopic;
    // Command 0 makes index wrap to a huge number, but the first test rejects it. `topics` may be
    // State's own history, which Show reorders; that is harmless because the chosen number is
    // passed by value.
    if (chosen.command >= kFirstTopic && index < topics.size())
        Show(hwnd, topics[index], true);
}

// Opens the menu bar's menu `item` (-1: the window menu) and goes on to its neighbours as the
// user asks; carries out what is chosen.
void RunMenuBar(HWND hwnd, int item, bool byKeyboard) {
    const int count = int(std::size(kMenuBar));
    // Each pass opens one menu, and the guard ends a chain of neighbours after 64. The window is
    // asked for again each time, as a menu may have outlived it.
    for (int guard = 0; guard < 64 && IsWindow(hwnd); ++guard) {
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        MenuOptions options;
        options.byKeyboard = byKeyboard;
        std::vector<MenuItem> items;
        int x, y;
        if (item < 0) {
            RECT window;
            GetWindowRect(hwnd, &window);
            Window* w = LookupWindow(hwnd);
            if (w == nullptr)
                return;
            FrameParts parts = PartsOf(w->style, w->exStyle, window.right - window.left,
                                       window.bottom - window.top);
            options.hot = {window.left + parts.systemBox.left, window.top + parts.systemBox.top,
                           window.left + parts.systemBox.right,
                           window.top + parts.systemBox.bottom};
            options.openedAt = byKeyboard ? 0 : GetTickCount();
            items = SystemMenuItems(hwnd);
            x = window.left + parts.caption.left;
            y = window.top + parts.caption.bottom + 1;
        } else {
            HDC hdc = GetDC(hwnd);
            // The same font as PaintMenuBar selects; with another, the menu would not open under
            // its painted item.
            SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
            Rect r = MenuItemRect(hdc, item);
            ReleaseDC(hwnd, hdc);
            options.hot = {origin.x + r.left, origin.y + r.top, origin.x + r.right,
                           origin.y + r.bottom};
            items = MenuItems(item);
            x = options.hot.left;
            y = options.hot.bottom;
        }
        State().openMenu = item;  // shown inverted while its menu is open
        InvalidateRect(hwnd, nullptr, FALSE);
        // Paints at once, so the inverted item is on the screen before TrackDropDown takes over.
        UpdateWindow(hwnd);
        MenuResult chosen = TrackDropDown(hwnd, items, x, y, options);
        // The window can be destroyed while the menu is up. Then there is nothing left to repaint
        // or to send commands to.
        if (!IsWindow(hwnd))
            return;
        State().openMenu = -1;
        InvalidateRect(hwnd, nullptr, FALSE);
        if (chosen.neighbour != 0) {
            // The window menu (-1) and the bar's items 0 to 3 form a ring: right from 3 gives 4,
            // which becomes -1, and left from -1 gives -2, which becomes 3.
            item = item + chosen.neighbour;
            if (item < -1)
                item = count - 1;
            if (item >= count)
                item = -1;
            // Moving to a neighbour counts as keyboard use, even if the first menu was opened with
            // the mouse.
            byKeyboard = true;
            continue;
        }
        if (chosen.pressedOutside) {
            // A press on another item of the bar opens that menu.
            POINT p = chosen.press;
            ScreenToClient(hwnd, &p);
            HDC hdc = GetDC(hwnd);
            SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
            // -2 stands for no item hit, because -1 already means the window menu.
            int next = -2;
            for (int i = 0; i < count; ++i) {
                Rect r = MenuItemRect(hdc, i);
                if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
                    next = i;
            }
            ReleaseDC(hwnd, hdc);
            if (next >= 0) {
                item = next;
                byKeyboard = false;
                continue;
            }
            // A press anywhere else just ends the menus.
            return;
        }
        // What is chosen from the window menu goes to the window as WM_SYSCOMMAND, as if from its
        // own frame, and a double click closes it. The bar's own commands go to Carry.
        if (item < 0) {
            if (chosen.doubleClicked)
                SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            else if (chosen.command != 0)
                SendMessage(hwnd, WM_SYSCOMMAND, chosen.command, 0);
        } else if (chosen.command != 0) {
            Carry(hwnd, chosen.command);
        }
        return;
    }
}

}  // namespace platform::help
