// Menus: the drop-down window and its modal loop, and the window menu (system menu) of captioned
// windows with the state the program sets with EnableMenuItem.
#include "platform/user/menu.h"

#include <algorithm>
#include <map>
#include <memory>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/gdi/font.h"
#include "platform/kernel/ansi.h"
#include "platform/platform.h"
#include "platform/user/look.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

namespace {

constexpr const char* kMenuClass = "#32768";
constexpr int kTextLeft = 14;   // room for a check mark
constexpr int kTextRight = 12;  // after the widest item
// Added to the width only when at least one item has an accelerator.
constexpr int kAcceleratorGap = 24;
// Height of a separator's row; its one-pixel line is drawn 4 pixels down.
constexpr int kSeparator = 8;
constexpr uint32_t kDoubleClickMs = 500;

// One window's menu state, made when the program first asks for the handle. Flags has an entry for
// each command of kSystemItems, and EnableMenuItem changes those entries but adds none.
struct SystemMenu {
    HWND owner = 0;
    HMENU handle = 0;
    std::map<UINT, UINT> flags;  // command -> MF_GRAYED / MF_DISABLED bits
};

// The open drop-down: one at a time, as in Windows.
struct DropDown {
    // 0 until the window has been created. TrackDropDown refuses to start a second menu while this
    // is set.
    HWND window = 0;
    std::vector<MenuItem> items;
    std::vector<int> tops;  // each item's top in the client area
    int width = 0, height = 0, itemHeight = 0;
    // Index into items, or -1 when nothing is highlighted.
    int highlight = -1;
};

struct Menus {
    // The handle table is given the raw SystemMenu pointer, so each one lives in a unique_ptr,
    // where its address stays the same while the map changes.
    std::map<HWND, std::unique_ptr<SystemMenu>> byWindow;
    bool classRegistered = false;
    DropDown open;
};

Menus& MenuState() {
    return Current().Get<Menus>();
}

// The commands a 3.1 window menu holds, with their texts.
struct SystemItem {
    UINT command;
    const char* text;
};
// Rows are in display order. Command 0 with an empty text is a separator, and GetSystemMenu gives
// such rows no flags entry.
const SystemItem kSystemItems[] = {
    {SC_RESTORE, "&Restore"},
    {SC_MOVE, "&Move"},
    {SC_SIZE, "&Size"},
    {SC_MINIMIZE, "Mi&nimize"},
    {SC_MAXIMIZE, "Ma&ximize"},
    {0, ""},
    {SC_CLOSE, "&Close\tAlt+F4"},
    {0, ""},
    {SC_TASKLIST, "S&witch To...\tCtrl+Esc"},
};

SystemMenu* MenuOf(HMENU menu) {
    return Current().handles().Get<SystemMenu>(menu, HandleKind::Menu);
}

// A window whose menu was never fetched has no entry and so nothing greyed. Either bit is enough
// to count as greyed.
bool ProgramGreyed(HWND hwnd, UINT command) {
    auto& menus = MenuState().byWindow;
    auto it = menus.find(hwnd);
    if (it == menus.end())
        return false;
    auto flag = it->second->flags.find(command);
    return flag != it->second->flags.end() && (flag->second & (MF_GRAYED | MF_DISABLED)) != 0;
}

HFONT MenuFont() {
    return HFONT(FontHandle(kMenuFont));
}

// Without a tab, find gives npos and substr returns the whole text.
std::string Label(const MenuItem& item) {
    return item.text.substr(0, item.text.find('\t'));
}

std::string Accelerator(const MenuItem& item) {
    size_t tab = item.text.find('\t');
    return tab == std::string::npos ? std::string() : item.text.substr(tab + 1);
}

// Redraws the entire menu from the shared state each time, so a highlight change needs nothing
// more than an invalidation.
void PaintDropDown(HDC hdc) {
    const DropDown& d = MenuState().open;
    using namespace look;
    FillSolid(hdc, 0, 0, d.width, d.height, kWindow);
    FrameSolid(hdc, 0, 0, d.width, d.height, kWindowFrame);
    SelectObject(hdc, MenuFont());
    SetBkMode(hdc, TRANSPARENT);
    const int textHeight = TextHeight(hdc);
    for (size_t i = 0; i < d.items.size() && i < d.tops.size(); ++i) {
        const MenuItem& item = d.items[i];
        const int top = d.tops[i];
        if (item.text.empty()) {
            FillSolid(hdc, 1, top + kSeparator / 2, d.width - 1, top + kSeparator / 2 + 1,
                      kWindowFrame);
            continue;
        }
        const bool lit = int(i) == d.highlight;
        if (lit)
            FillSolid(hdc, 1, top, d.width - 1, top + d.itemHeight, kHighlight);
        // Grey wins over the highlight: a greyed item under the highlight bar keeps its grey text.
        const COLORREF text = item.grayed ? kGrayText : lit ? kHighlightText : kWindowText;
        SetTextColor(hdc, text);
        const int y = top + (d.itemHeight - textHeight) / 2;
        if (item.checked) {
            // A small tick in the margin.
            for (int k = 0; k < 3; ++k)
                FillSolid(hdc, 3 + k, y + 7 + k, 4 + k, y + 9 + k, text);
            // The short stroke runs down from x = 3 to 5, and this one climbs from x = 6 to 10, so
            // the tick ends short of the text at kTextLeft (14).
            for (int k = 0; k < 5; ++k)
                FillSolid(hdc, 6 + k, y + 8 - k, 7 + k, y + 10 - k, text);
        }
        DrawMnemonicLine(hdc, kTextLeft, y, Label(item), Prefix::Mnemonics);
        std::string accelerator = Accelerator(item);
        if (!accelerator.empty()) {
            int w = TextWidth(hdc, accelerator);
            TextOut(hdc, int16_t(d.width - kTextRight - w), int16_t(y), accelerator.data(),
                    int16_t(accelerator.size()));
        }
    }
}

LRESULT DropDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            // PaintDropDown fills the whole client area, so erasing first would only add flicker.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(hwnd, &ps);
            // The paint is begun and ended even when this is not the open menu, which validates
            // the window; otherwise WM_PAINT would keep coming back.
            if (MenuState().open.window == hwnd)
                PaintDropDown(hdc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// UpdateWindow paints at once, because a posted WM_PAINT is retrieved only after waiting input.
// The early return spares a repaint for each mouse move within one item.
void SetHighlight(int index) {
    DropDown& d = MenuState().open;
    if (index == d.highlight)
        return;
    d.highlight = index;
    InvalidateRect(d.window, nullptr, FALSE);
    UpdateWindow(d.window);
}

// The next item from `from` in a direction, past separators, round the ends; -1 when none.
int Step(int from, int direction) {
    const DropDown& d = MenuState().open;
    const int n = int(d.items.size());
    for (int k = 1; k <= n; ++k) {
        // Adding n * 2 keeps the sum from going negative before the remainder is taken. In the
        // window menu, Down from Maximize (4) skips the separator at 5: (4 + 2 + 18) % 9 = 6,
        // Close. With no highlight, Down starts at the first item and Up at the last. Greyed items
        // are not skipped.
        int i = ((from < 0 ? (direction > 0 ? -1 : 0) : from) + direction * k + n * 2) % n;
        if (!d.items[size_t(i)].text.empty())
            return i;
    }
    return -1;
}

// The item under a screen point, -1 for none or a separator; inside tells whether the point is
// on the drop-down at all.
int ItemAt(POINT point, bool* inside) {
    const DropDown& d = MenuState().open;
    Rect outer;
    *inside = false;
    if (!WindowRects(d.window, &outer, nullptr))
        return -1;
    if (point.x < outer.left || point.x >= outer.right || point.y < outer.top ||
        point.y >= outer.bottom)
        return -1;
    *inside = true;
    int y = point.y - outer.top;
    for (size_t i = 0; i < d.items.size(); ++i) {
        // The last item reaches to the bottom edge, border included. The top border row lies
        // before the first item, so a point there is inside but gives -1.
        int bottom = i + 1 < d.tops.size() ? d.tops[i + 1] : d.height;
        if (y >= d.tops[i] && y < bottom)
            return d.items[i].text.empty() ? -1 : int(i);
    }
    return -1;
}

bool InRect(const Rect& r, POINT p) {
    return r.left < r.right && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void RegisterMenuClass() {
    Menus& menus = MenuState();
    if (menus.classRegistered)
        return;
    WNDCLASS wc{};
    wc.lpfnWndProc = DropDownProc;
    wc.lpszClassName = kMenuClass;
    wc.style = CS_SAVEBITS;
    RegisterClass(&wc);
    menus.classRegistered = true;
}

bool IsKeyMessage(UINT m) {
    // The range also takes in WM_CHAR and WM_SYSCHAR, which the loop needs for mnemonics.
    return m >= WM_KEYDOWN && m <= 0x0108;
}

bool IsMouseMessage(UINT m) {
    return (m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK) || (m >= WM_NCMOUSEMOVE && m <= 0x00A9);
}

// A quick second press can arrive as a double-click message, so those count as presses too;
// otherwise a double click on the hot rectangle would be missed.
bool IsButtonDown(UINT m) {
    return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN ||
           m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK ||
           m == WM_NCLBUTTONDOWN || m == WM_NCLBUTTONDBLCLK;
}

bool IsButtonUp(UINT m) {
    return m == WM_LBUTTONUP || m == WM_RBUTTONUP || m == WM_MBUTTONUP || m == WM_NCLBUTTONUP;
}

}  // namespace

// Lays the menu out, publishes it in Menus::open for the window procedure and the helpers, then
// pumps messages until something ends the loop. The result starts as a plain cancel, and only the
// branches that mean more fill it in.
MenuResult TrackDropDown(HWND owner, const std::vector<MenuItem>& items, int x, int y,
                         const MenuOptions& options) {
    MenuResult result;
    Menus& menus = MenuState();
    if (items.empty() || menus.open.window != 0)
        return result;
    RegisterMenuClass();

    // Measured in the menu font: the widest label and accelerator decide the width.
    DropDown d;
    d.items = items;
    HDC screen = GetDC(0);
    SelectObject(screen, MenuFont());
    // The extra 4 pixels leave 2 above and 2 below the text, which PaintDropDown centres.
    d.itemHeight = TextHeight(screen) + 4;
    int labels = 0, accelerators = 0, top = 1;
    // Tops start at 1, below the border. With 16-pixel text, rows are 20 high and the window
    // menu's tops are 1, 21, 41, 61, 81, 101, 109, 129 and 137, for a height of 158.
    for (const MenuItem& item : items) {
        d.tops.push_back(top);
        top += item.text.empty() ? kSeparator : d.itemHeight;
        labels = std::max(labels, TextWidth(screen, StripMnemonic(Label(item)).text));
        accelerators = std::max(accelerators, TextWidth(screen, Accelerator(item)));
    }
    ReleaseDC(0, screen);
    // With labels 80 wide and accelerators 60, this is 14 + 80 + 24 + 60 + 12 = 190.
    d.width = kTextLeft + labels + (accelerators ? kAcceleratorGap + accelerators : 0) + kTextRight;
    d.height = top + 1;
    const int sw = ScreenWidth(), sh = ScreenHeight();
    if (x + d.width > sw)
        x = sw - d.width;
    // Prefers to sit above the hot rectangle, if there is room. On a 480-pixel screen, a menu 158
    // high opened from an icon with its top at 440 goes to y = 282. Otherwise it is pushed up to
    // end at the screen's bottom.
    if (y + d.height > sh)
        y = options.hot.top > d.height ? options.hot.top - d.height : sh - d.height;
    // Done last, so that a menu larger than the screen still shows its top-left corner.
    x = std::max(x, 0);
    y = std::max(y, 0);
    menus.open = d;
    // Step reads the shared state, so this has to follow the assignment above.
    if (options.byKeyboard)
        menus.open.highlight = Step(-1, 1);

    HWND menu = CreateWindowEx(WS_EX_TOPMOST, kMenuClass, "", WS_POPUP, int16_t(x), int16_t(y),
                               int16_t(d.width), int16_t(d.height), owner, 0, 0, 0);
    if (menu == 0) {
        menus.open = {};
        return result;
    }
    menus.open.window = menu;
    ShowWindow(menu, SW_SHOWNOACTIVATE);
    UpdateWindow(menu);
    // With the capture, moves and releases outside the menu's window still reach this loop.
    HWND previousCapture = SetCapture(menu);

    bool dragging = GetKeyState(VK_LBUTTON) < 0;  // opened by a press that is still held
    bool altPressed = false;
    // Returns true only when an enabled item was taken. A click or a letter on a greyed item
    // therefore leaves the menu open.
    auto choose = [&](int index) {
        if (index < 0)
            return false;
        const MenuItem& item = menus.open.items[size_t(index)];
        if (item.grayed)
            return false;
        result.command = item.command;
        return true;
    };
    MSG msg{};
    for (bool done = false; !done;) {
        // A dispatched message may have destroyed the menu. On termination GetMessage can return
        // an empty message, which brings the loop back to this test even when no input follows.
        if (TerminationRequested() || !IsWindow(menu))
            break;
        // The quit message has now been taken from the queue, so it is posted again for the loop
        // outside.
        if (!GetMessage(&msg, 0, 0, 0)) {
            PostQuitMessage(int16_t(msg.wParam));
            break;
        }
        if (CallMessageFilter(msg, MSGF_MENU))
            continue;
        const UINT m = msg.message;
        if (IsKeyMessage(m)) {
            DropDown& open = menus.open;
            if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
                switch (msg.wParam) {
                    case VK_UP:
                    case VK_DOWN:
                        SetHighlight(Step(open.highlight, msg.wParam == VK_DOWN ? 1 : -1));
                        break;
                    case VK_LEFT:
                    case VK_RIGHT:
                        result.neighbour = msg.wParam == VK_LEFT ? -1 : 1;
                        done = true;
                        break;
                    case VK_RETURN:
                        choose(open.highlight);
                        done = true;  // a greyed item closes the menu and does nothing
                        break;
                    case VK_ESCAPE:
                        done = true;
                        break;
                    case VK_MENU:
                        // Remembered so that the release of an Alt pressed before the menu opened
                        // does not by itself close it.
                        altPressed = true;
                        break;
                    default:
                        // The resulting character comes back through this loop as WM_CHAR or
                        // WM_SYSCHAR.
                        TranslateMessage(&msg);  // for the mnemonics
                        break;
                }
            } else if (m == WM_KEYUP || m == WM_SYSKEYUP) {
                // Alt pressed and released on its own leaves the menu, as it entered a bar.
                if (msg.wParam == VK_MENU && altPressed)
                    done = true;
            } else if (m == WM_CHAR || m == WM_SYSCHAR) {
                const char wanted = char(ansi::Upper(uint8_t(msg.wParam)));
                for (size_t i = 0; i < open.items.size() && wanted != ' '; ++i) {
                    if (MnemonicLetter(Label(open.items[i])) != wanted)
                        continue;
                    SetHighlight(int(i));
                    if (choose(int(i)))
                        done = true;
                    // The first item with the letter decides, even when it is greyed; then only
                    // the highlight moves.
                    break;
                }
            }
            // Keys are never dispatched while the menu is open, whichever window they were meant
            // for.
            continue;
        }
        if (IsMouseMessage(m)) {
            bool inside = false;
            const int index = ItemAt(msg.pt, &inside);
            if (m == WM_MOUSEMOVE || m == WM_NCMOUSEMOVE) {
                // The highlight follows the mouse only during a press. Over a separator the index
                // is -1, which clears it.
                if (inside && (msg.wParam & MK_LBUTTON || dragging))
                    SetHighlight(index);
                else if (!inside && dragging)
                    SetHighlight(-1);
            } else if (IsButtonDown(m)) {
                if (inside) {
                    dragging = true;
                    // A press only highlights; the choice is made on release.
                    SetHighlight(index);
                } else if (InRect(options.hot, msg.pt)) {
                    // Opened at 10000, a press at 10500 still counts and one at 10501 does not.
                    result.doubleClicked =
                        !options.byKeyboard && msg.time - options.openedAt <= kDoubleClickMs;
                    done = true;
                } else {
                    // The press is not passed on to the window under it; the caller gets the point
                    // instead.
                    result.pressedOutside = true;
                    result.press = msg.pt;
                    done = true;
                }
            } else if (IsButtonUp(m)) {
                if (inside) {
                    if (index >= 0 && choose(index))
                        done = true;
                } else if (InRect(options.hot, msg.pt)) {
                    dragging = false;  // a click on the box: the menu stays open
                } else if (dragging) {
                    done = true;  // dragged off the menu and let go
                }
                dragging = false;
            }
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // A dispatched message may have moved the capture elsewhere, and then it is left there. The
    // earlier holder may also be gone by now.
    if (GetCapture() == menu)
        SetCapture(IsWindow(previousCapture) ? previousCapture : 0);
    // Cleared before the window is destroyed, so that messages sent meanwhile find no open menu.
    menus.open = {};
    DestroyWindow(menu);
    return result;
}

// Works out the greying afresh from the window's present state at each call, so nothing has to be
// updated when the window is zoomed or minimised.
std::vector<MenuItem> SystemMenuItems(HWND hwnd) {
    std::vector<MenuItem> items;
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return items;
    Rect outer;
    WindowRects(hwnd, &outer, nullptr);
    const FrameParts parts =
        PartsOf(window->style, window->exStyle, outer.right - outer.left, outer.bottom - outer.top);
    const bool zoomed = window->maximized, iconic = window->minimized;
    for (const SystemItem& row : kSystemItems) {
        MenuItem item{row.text, row.command};
        switch (row.command) {
            case SC_RESTORE:
                item.grayed = !zoomed && !iconic;
                break;
            case SC_MOVE:
                item.grayed = zoomed;
                break;
            case SC_SIZE:
                item.grayed = !parts.sizing || zoomed || iconic;
                break;
            case SC_MINIMIZE:
                // An empty rectangle means that the window has no such box.
                item.grayed = parts.minimizeBox.left >= parts.minimizeBox.right || iconic;
                break;
            case SC_MAXIMIZE:
                item.grayed = parts.maximizeBox.left >= parts.maximizeBox.right || zoomed;
                break;
            case SC_TASKLIST:
                item.grayed = true;  // there is no task list to switch with
                break;
            default:
                break;
        }
        // The program's flags can only add grey; enabling an item does not override what the
        // window cannot do.
        if (row.command != 0 && ProgramGreyed(hwnd, row.command))
            item.grayed = true;
        items.push_back(item);
    }
    return items;
}

void RunSystemMenu(HWND hwnd, bool byKeyboard, uint32_t openedAt, const Rect* icon) {
    Window* window = LookupWindow(hwnd);
    Rect outer;
    if (window == nullptr || !(window->style & WS_SYSMENU) || !WindowRects(hwnd, &outer, nullptr))
        return;
    const FrameParts parts =
        PartsOf(window->style, window->exStyle, outer.right - outer.left, outer.bottom - outer.top);
    MenuOptions options;
    options.byKeyboard = byKeyboard;
    options.openedAt = openedAt;
    // PartsOf works in window coordinates, while the mouse points compared with this are in screen
    // pixels.
    options.hot = {outer.left + parts.systemBox.left, outer.top + parts.systemBox.top,
                   outer.left + parts.systemBox.right, outer.top + parts.systemBox.bottom};
    int x = outer.left + parts.caption.left, y = outer.top + parts.caption.bottom + 1;
    if (icon != nullptr) {
        // Above the icon: the drop-down moves up when it would leave the screen.
        x = icon->left;
        y = icon->bottom;
        options.hot = *icon;
    }
    MenuResult chosen = TrackDropDown(hwnd, SystemMenuItems(hwnd), x, y, options);
    // The menu's loop dispatches messages, so the window may have been destroyed meanwhile; the
    // window pointer from above must not be used from here on.
    if (!IsWindow(hwnd))
        return;
    if (chosen.doubleClicked)  // on the box: Close; on an icon: Restore
        SendMessage(hwnd, WM_SYSCOMMAND, icon != nullptr ? SC_RESTORE : SC_CLOSE, 0);
    else if (chosen.command != 0)
        SendMessage(hwnd, WM_SYSCOMMAND, chosen.command, 0);
}

HWND OpenMenuWindow() {
    return MenuState().open.window;
}

int OpenMenuHighlight() {
    return MenuState().open.highlight;
}

bool SystemMenuCloseEnabled(HWND hwnd) {
    return !ProgramGreyed(hwnd, SC_CLOSE);
}

// The handle is freed before the entry, because the handle table refers to the SystemMenu that
// erase deletes. A window whose menu was never fetched has nothing to drop.
void ForgetSystemMenu(HWND hwnd) {
    auto& menus = MenuState().byWindow;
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
    auto& menus = MenuState().byWindow;
    auto it = menus.find(hwnd);
    if (revert) {
        // Back to the standard menu: every item enabled again.
        if (it != menus.end())
            it->second->flags.clear();
        // Only the flags are reset; a handle fetched earlier stays valid.
        return 0;
    }
    if (it == menus.end()) {
        auto menu = std::make_unique<SystemMenu>();
        menu->owner = hwnd;
        menu->handle = Current().handles().Allocate(HandleKind::Menu, menu.get());
        // Nothing has been recorded yet, so the new menu is simply released and a later call tries
        // again.
        if (menu->handle == 0)
            return 0;
        for (const SystemItem& row : kSystemItems)
            if (row.command != 0)
                menu->flags[row.command] = MF_ENABLED;
        it = menus.emplace(hwnd, std::move(menu)).first;
    }
    return it->second->handle;
}

// Takes id as a command, never as a position. The result is the previous flags, or -1 for an
// unknown menu or command.
BOOL EnableMenuItem(HMENU menu, UINT id, UINT flags) {
    SystemMenu* m = MenuOf(menu);
    if (m == nullptr)
        return -1;
    auto it = m->flags.find(id);
    if (it == m->flags.end())
        return -1;
    UINT previous = it->second;
    // Other bits are dropped, so MF_ENABLED, being 0, clears the greying. An open drop-down keeps
    // its own copy of the items and shows the change only when next opened.
    it->second = flags & (MF_GRAYED | MF_DISABLED);
    return BOOL(previous);
}
