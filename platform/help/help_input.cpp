// The help window's procedure: the mouse on the menu bar, the buttons, the jumps and the scroll
// bar; the keys that scroll, select and follow jumps and open the menus; the system commands it
// takes from DefWindowProc.
#include <algorithm>

#include "platform/dialogs/dialog.h"
#include "platform/gdi/font.h"
#include "platform/help/help_window.h"
#include "platform/kernel/ansi.h"
#include "platform/user/look.h"
#include "win16/gdi.h"
#include "win16/user.h"

namespace platform::help {

namespace {

// Translates mouse, key and system messages into scrolling, jumps, button presses and menus, all
// acting on the context's HelpState. A press on a button or the thumb only records itself and
// captures the mouse; later moves and the release finish it. Scrolling goes through ScrollTo, and
// both clicked and selected jumps go through FollowJump. JumpAt supports the clicks: it finds the
// laid-out line under a point, then the piece spanning its x, and returns that jump's index or -1.
int JumpAt(HWND hwnd, POINT p) {
    const HelpState& s = State();
    Areas a = AreasOf(hwnd);
    if (p.x < a.text.left || p.x >= a.text.right || p.y < a.text.top + kPad)
        return -1;
    const Layout& layout = CurrentLayout(hwnd);
    size_t line = size_t(s.scroll) + size_t((p.y - a.text.top - kPad) / LineHeight());
    if (line >= layout.lines.size())
        return -1;
    const int x = p.x - a.text.left - kPad;
    for (const Piece& piece : layout.lines[line].pieces)
        if (piece.jump >= 0 && x >= piece.x && x < piece.x + piece.width)
            return piece.jump;
    return -1;
}

// An index outside the layout, such as -1 when Enter is pressed with no jump selected, is ignored
// silently; a jump to a topic the file lacks beeps.
void FollowJump(HWND hwnd, int jump) {
    const Layout& layout = CurrentLayout(hwnd);
    if (jump < 0 || size_t(jump) >= layout.jumps.size())
        return;
    int64_t target = layout.jumps[size_t(jump)];
    // The range is checked before the cast, which would otherwise wrap 0x100000001 round to topic
    // 1.
    if (target < 0 || target > 0xFFFFFFFFLL || State().file.topics.count(uint32_t(target)) == 0) {
        MessageBeep(0);
        return;
    }
    Show(hwnd, uint32_t(target), true);
}

// Tab's selection: the next (or previous) jump, scrolled into view.
void SelectJump(HWND hwnd, bool previous) {
    HelpState& s = State();
    const Layout& layout = CurrentLayout(hwnd);
    const int n = int(layout.jumps.size());
    if (n == 0)
        return;
    // Stepping back adds n - 1 instead of subtracting 1, so the remainder is never negative: of 3
    // jumps, going back from 0 gives (0 + 2) % 3 = 2. With no selection, Tab starts at the first
    // and Shift+Tab at the last.
    int next =
        s.selectedJump < 0 ? (previous ? n - 1 : 0) : (s.selectedJump + (previous ? n - 1 : 1)) % n;
    s.selectedJump = next;
    int line = layout.jumpLine[size_t(next)];
    if (line >= 0 && (line < s.scroll || line >= s.scroll + PageLines(hwnd)))
        ScrollTo(hwnd, line - PageLines(hwnd) / 2);
    InvalidateRect(hwnd, nullptr, FALSE);
}

bool In(const Rect& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void MouseDown(HWND hwnd, POINT p) {
    HelpState& s = State();
    HDC hdc = GetDC(hwnd);
    // The menu and button rectangles are computed with this context, so the font must be selected
    // before they are asked for.
    SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
    for (int i = 0; i < int(std::size(kMenuBar)); ++i)
        if (In(MenuItemRect(hdc, i), p)) {
            ReleaseDC(hwnd, hdc);
            RunMenuBar(hwnd, i, false);
            return;
        }
    for (int i = 0; i < 4; ++i)
        if (In(ButtonRectOf(hdc, i), p)) {
            ReleaseDC(hwnd, hdc);
            if (!Enabled(HelpButton(i))) {
                MessageBeep(0);
                return;
            }
            // The button acts on release, in MouseUp, and only if the pointer is still over it.
            // The capture brings that release here even from outside the window.
            s.pressedButton = i;
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            return;
        }
    ReleaseDC(hwnd, hdc);
    if (In(ScrollPart(hwnd, 0), p)) {
        ScrollTo(hwnd, s.scroll - 1);
    } else if (In(ScrollPart(hwnd, 1), p)) {
        ScrollTo(hwnd, s.scroll + 1);
    } else if (In(ScrollPart(hwnd, 2), p) && MostScroll(hwnd) > 0) {
        s.thumbDragging = true;
        // Where within the thumb it was gripped, so that dragging does not make its top leap to
        // the pointer.
        s.thumbGrab = p.y - ScrollPart(hwnd, 2).top;
        SetCapture(hwnd);
    } else if (In(AreasOf(hwnd).scroll, p)) {
        // The shaft: a page towards the press.
        ScrollTo(hwnd, s.scroll + (p.y < ScrollPart(hwnd, 2).top ? -1 : 1) * PageLines(hwnd));
    } else if (int jump = JumpAt(hwnd, p); jump >= 0) {
        FollowJump(hwnd, jump);
    }
}

void ThumbTo(HWND hwnd, int y) {
    const HelpState& s = State();
    Rect up = ScrollPart(hwnd, 0), down = ScrollPart(hwnd, 1);
    // The distance the thumb's top can travel; at least 1, as it is the divisor below.
    const int room = std::max(1, down.top - up.bottom - kScrollWidth);
    const int top = std::clamp(y - s.thumbGrab - up.bottom, 0, room);
    // Adding half of room rounds to the nearest line: with room 100 and a greatest scroll of 30,
    // top 55 gives (1650 + 50) / 100 = 17, and top 100 gives exactly 30.
    ScrollTo(hwnd, int((int64_t(top) * MostScroll(hwnd) + room / 2) / room));
}

void MouseUp(HWND hwnd, POINT p) {
    HelpState& s = State();
    if (s.thumbDragging) {
        // The release position is applied too, since it may differ from the last move message.
        ThumbTo(hwnd, p.y);
        s.thumbDragging = false;
        ReleaseCapture();
        return;
    }
    if (s.pressedButton < 0)
        return;
    const int button = s.pressedButton;
    // Reset before Press runs, so the button is no longer marked as held whatever the press leads
    // to.
    s.pressedButton = -1;
    ReleaseCapture();
    InvalidateRect(hwnd, nullptr, FALSE);
    HDC hdc = GetDC(hwnd);
    SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
    const bool over = In(ButtonRectOf(hdc, button), p);
    ReleaseDC(hwnd, hdc);
    if (over)
        Press(hwnd, HelpButton(button));
}

POINT PointOf(LPARAM lParam) {
    // The casts keep the sign: while captured, the pointer can be left of or above the client
    // area, where 0xFFFB means -5.
    return {int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))};
}

}  // namespace

LRESULT HelpProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    HelpState& s = State();
    switch (message) {
        case WM_ERASEBKGND:
            // Reports the background as erased, leaving WM_PAINT to do all the drawing.
            return 1;
        case WM_SIZE:
            ScrollTo(hwnd, s.scroll);  // the layout follows the new width
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(hwnd, &ps);
            Paint(hwnd, hdc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
        // The class has CS_DBLCLKS, so the second of two quick presses arrives as a double click;
        // handling it alike keeps rapid clicks on an arrow from being lost.
        case WM_LBUTTONDBLCLK:
            MouseDown(hwnd, PointOf(lParam));
            return 0;
        case WM_MOUSEMOVE:
            if (s.thumbDragging)
                ThumbTo(hwnd, PointOf(lParam).y);
            return 0;
        case WM_LBUTTONUP:
            MouseUp(hwnd, PointOf(lParam));
            return 0;
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_UP:
                    ScrollTo(hwnd, s.scroll - 1);
                    return 0;
                case VK_DOWN:
                    ScrollTo(hwnd, s.scroll + 1);
                    return 0;
                case VK_PRIOR:
                    ScrollTo(hwnd, s.scroll - PageLines(hwnd));
                    return 0;
                case VK_NEXT:
                    ScrollTo(hwnd, s.scroll + PageLines(hwnd));
                    return 0;
                case VK_HOME:
                    ScrollTo(hwnd, 0);
                    return 0;
                case VK_END:
                    ScrollTo(hwnd, MostScroll(hwnd));
                    return 0;
                case VK_TAB:
                    // GetKeyState is negative while the key is down.
                    SelectJump(hwnd, GetKeyState(VK_SHIFT) < 0);
                    return 0;
                case VK_RETURN:
                    FollowJump(hwnd, s.selectedJump);
                    return 0;
                case VK_F10:
                    RunMenuBar(hwnd, 0, true);
                    return 0;
                default:
                    return 0;  // Esc included: it leaves the window open
            }
        case WM_CHAR: {
            // A button's underlined letter presses it.
            const char wanted = char(ansi::Upper(uint8_t(wParam)));
            for (int i = 0; i < 4; ++i)
                if (MnemonicLetter(kButtonTexts[i]) == wanted && wanted != 0) {
                    Press(hwnd, HelpButton(i));
                    return 0;
                }
            return 0;
        }
        case WM_SYSKEYDOWN:
            // Alt pressed and released on its own, like F10, goes to the menu bar.
            s.altAlone = wParam == VK_MENU;
            if (wParam == VK_F10) {
                RunMenuBar(hwnd, 0, true);
                return 0;
            }
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_SYSKEYUP:
            // Another key pressed while Alt is held clears altAlone through its own WM_SYSKEYDOWN,
            // so letting go of Alt after Alt+F does not open the menu bar again.
            if (wParam == VK_MENU && s.altAlone) {
                s.altAlone = false;
                RunMenuBar(hwnd, 0, true);
            }
            return 0;
        case WM_SYSCHAR: {
            // Alt and a menu's underlined letter opens it.
            const char wanted = char(ansi::Upper(uint8_t(wParam)));
            for (int i = 0; i < int(std::size(kMenuBar)); ++i)
                if (MnemonicLetter(kMenuBar[i].text) == wanted && wanted != 0) {
                    RunMenuBar(hwnd, i, true);
                    return 0;
                }
            return 0;
        }
        case WM_SYSCOMMAND:
            // The low four bits of a system command are reserved for the system and must be masked
            // off before comparing.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    Close();
                    return 0;
                case SC_KEYMENU:
                    if (lParam == ' ') {
                        // Item -1 stands for the window menu, which has no entry in kMenuBar.
                        RunMenuBar(hwnd, -1, true);
                        return 0;
                    }
                    // Other menu keys end here, because WM_SYSKEYUP and WM_SYSCHAR already open
                    // the menus.
                    return 0;
                case SC_MOUSEMENU:
                    RunMenuBar(hwnd, -1, false);
                    return 0;
                default:
                    return DefWindowProc(hwnd, message, wParam, lParam);
            }
        case WM_CLOSE:
            Close();
            return 0;
        case WM_DESTROY:
            // Close has zeroed the handle by now; this covers a window destroyed by another route,
            // so that the next request creates a new one.
            if (s.window == hwnd)
                s.window = 0;
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::help
