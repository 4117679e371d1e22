// The window menu and moving, on a running dialog: the three ways to open the menu, its items,
// keyboard and mouse navigation, Close from it and by a double click on the box, moving by the
// caption and by the keyboard, and the repainting of what a move uncovers.
#include "platform/user/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/dialog_test_support.h"

using namespace dialogtest;

namespace {

using Kind = platform::InputEvent::Kind;

// The helpers work out screen points from the window rectangle at the time of the call, so they
// follow a dialog that has moved. Input is only queued by a step; its effect is looked at in a
// later step, after the message loop has handled it.
class WindowMenuTest : public DialogFixture {
  protected:
    // Screen rectangles of a dialog's caption and window-menu box.
    static RECT Box(HWND d) {
        // The box is an 18 pixel square set 4 pixels in from the window's corner. For a dialog at
        // (100, 80) it spans 104 to 122 across and 84 to 102 down, with its centre at (113, 93).
        RECT r;
        GetWindowRect(d, &r);
        return {int16_t(r.left + 4), int16_t(r.top + 4), int16_t(r.left + 22), int16_t(r.top + 22)};
    }
    static POINT BoxCentre(HWND d) {
        RECT b = Box(d);
        return {int16_t((b.left + b.right) / 2), int16_t((b.top + b.bottom) / 2)};
    }
    static POINT CaptionPoint(HWND d) {
        RECT r;
        GetWindowRect(d, &r);
        // Half way across the window and 12 pixels down, which is level with the window-menu box
        // but well to the right of it on a dialog of ordinary width.
        return {int16_t((r.left + r.right) / 2), int16_t(r.top + 12)};
    }
    static void Click(POINT p) {
        // The pointer is moved first so that the press happens with the pointer already in place.
        // Two calls in a row at one point make a double click.
        Mouse(Kind::MouseMove, p.x, p.y);
        Mouse(Kind::ButtonDown, p.x, p.y);
        Mouse(Kind::ButtonUp, p.x, p.y);
    }
    static void AltKey(uint16_t vk) { Key(vk, false, true); }
    // The centre of item `index` of the open window menu, in screen pixels: seven items of one
    // height and two separators of 8 pixels inside a one-pixel border.
    static POINT ItemCentre(int index) {
        // The menu must be open when this is called, since all sizes are taken from its window.
        HWND menu = platform::OpenMenuWindow();
        RECT r;
        GetWindowRect(menu, &r);
        // The border (2) and the separators (16) come off before dividing: a menu 158 pixels high
        // gives (158 - 18) / 7 = 20 for each item.
        const int item = (r.bottom - r.top - 2 - 2 * 8) / 7;
        int top = 1;
        // Entries 5 and 7 are the separators, but they count in the index. With items of 20
        // pixels, Close at index 6 starts at 1 + 5 * 20 + 8 = 109, and its centre is 119 pixels
        // below the menu's top. The index must name a real item, as half an item's height is added
        // at the end.
        for (int i = 0; i < index; ++i)
            top += i == 5 || i == 7 ? 8 : item;
        return {int16_t((r.left + r.right) / 2), int16_t(r.top + top + item / 2)};
    }
};

// The first step opens the menu, the second looks at it and sends Esc, and the third checks that
// only the menu has gone. The whole sequence is run again with a new dialog for each way of
// opening.
TEST_F(WindowMenuTest, OpensByAltSpaceAltDownAndTheBoxWithMoveAndCloseOnly) {
    enum class Way { AltSpace, AltDown, Click };
    struct Case {
        const char* what;
        Way way;
        // The keyboard ways start on the first item, index 0; after a click nothing is
        // highlighted, which reads as -1.
        int highlight;  // what is highlighted at first
    };
    const Case cases[] = {
        {"Alt+Space", Way::AltSpace, 0},
        {"Alt+Down", Way::AltDown, 0},
        {"a click on the box", Way::Click, -1},
    };
    for (const Case& c : cases) {
        Script script;
        HWND menu = 0, activeInside = 0, focusBefore = 0;
        // Starts at a value no case expects, so a step that did not run cannot pass for a result.
        int highlight = -2;
        RECT menuRect{}, box{};
        std::vector<std::pair<std::string, bool>> items;
        script.steps = {[&](HWND d) {
                            focusBefore = GetFocus();
                            if (c.way == Way::AltSpace)
                                AltKey(VK_SPACE);
                            else if (c.way == Way::AltDown)
                                AltKey(VK_DOWN);
                            else
                                Click(BoxCentre(d));
                        },
                        [&](HWND d) {
                            menu = platform::OpenMenuWindow();
                            highlight = platform::OpenMenuHighlight();
                            activeInside = GetActiveWindow();
                            GetWindowRect(menu, &menuRect);
                            box = Box(d);
                            // Text and greyed state are copied out, so the list can be compared
                            // after the dialog has ended.
                            for (const platform::MenuItem& item : platform::SystemMenuItems(d))
                                items.push_back({item.text, item.grayed});
                            Key(VK_ESCAPE);
                        },
                        [&](HWND d) {
                            EXPECT_EQ(platform::OpenMenuWindow(), 0) << c.what;
                            EXPECT_FALSE(IsWindow(menu)) << c.what;
                            EXPECT_EQ(GetFocus(), focusBefore) << c.what << ": the focus stays";
                            EndDialog(d, 5);
                        }};
        // The 5 is given by the last step. Had Esc gone through to the dialog, it would have ended
        // as Cancel before that step.
        EXPECT_EQ(Run(kEveryControl, script), 5) << c.what << ": Esc closes only the menu";
        ASSERT_NE(menu, 0) << c.what;
        EXPECT_EQ(highlight, c.highlight) << c.what;
        EXPECT_NE(activeInside, menu) << c.what << ": the menu does not take the activation";
        EXPECT_EQ(menuRect.left, box.left) << c.what << ": under the box";
        EXPECT_EQ(menuRect.top, box.bottom + 1) << c.what << ": below the caption's line";
        // The flag is true for a greyed item. Only Move and Close can be chosen; the two
        // separators appear as entries with empty text and are not greyed. The order matters too,
        // as the other tests address items by index.
        const std::vector<std::pair<std::string, bool>> expected = {
            {"&Restore", true},        {"&Move", false},    {"&Size", true},
            {"Mi&nimize", true},       {"Ma&ximize", true}, {"", false},
            {"&Close\tAlt+F4", false}, {"", false},         {"S&witch To...\tCtrl+Esc", true}};
        EXPECT_EQ(items, expected) << c.what;
    }
}

TEST_F(WindowMenuTest, KeyboardNavigationChoosesOrCancels) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;  // after Alt+Space; letters as their virtual keys
        int highlight;               // highlighted before the last key
        int16_t result;              // how the dialog ends (kStepsRanOut: it goes on)
    };
    // The highlight stops on greyed items but skips separators: five Downs go 1, 2, 3, 4, 6. A
    // greyed item's mnemonic still moves the highlight, so N leads to Minimize at 3, but the item
    // is not carried out and the menu stays open until Esc.
    const Case cases[] = {
        {"five Downs pass the separator to Close, Enter ends as Cancel",
         {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN},
         6,
         IDCANCEL},
        {"Up from the first item wraps to the last", {VK_UP, VK_ESCAPE}, 8, kStepsRanOut},
        {"the mnemonic C chooses Close", {'C'}, 0, IDCANCEL},
        {"Enter on the greyed Restore closes the menu, nothing else", {VK_RETURN}, 0, kStepsRanOut},
        {"a greyed item's mnemonic does nothing", {'N', VK_ESCAPE}, 3, kStepsRanOut},
    };
    for (const Case& c : cases) {
        Script script;
        int highlight = -2;
        bool menuAfter = true;
        script.steps.push_back([](HWND) { AltKey(VK_SPACE); });
        script.steps.push_back([&](HWND) {
            // Sends every key but the last. For a list of one key nothing is sent here, and the
            // highlight is still the one the menu opened with.
            for (size_t i = 0; i + 1 < c.keys.size(); ++i)
                Key(c.keys[i]);
        });
        // Reading the highlight in a step of its own gives the menu time to handle the earlier
        // keys. It must be read before the last key, which may close the menu.
        script.steps.push_back([&](HWND) {
            highlight = platform::OpenMenuHighlight();
            Key(c.keys.back());
        });
        // Runs only if the dialog is still there. The flag starts as true, so the check below
        // passes only when this step has really seen the menu closed.
        script.steps.push_back([&](HWND) { menuAfter = platform::OpenMenuWindow() != 0; });
        EXPECT_EQ(Run(kEveryControl, script), c.result) << c.what;
        EXPECT_EQ(highlight, c.highlight) << c.what;
        // When Close was chosen the dialog ended before the step that looks at the menu, so there
        // is nothing to compare.
        if (c.result == kStepsRanOut) {
            EXPECT_FALSE(menuAfter) << c.what << ": the menu is closed";
        }
    }
}

TEST_F(WindowMenuTest, MouseChoosesClosesAndADoubleClickOnTheBoxCloses) {
    enum class Act { ClickClose, DragToClose, DoubleClickBox, ClickOutside, ClickGreyed, BoxAgain };
    struct Case {
        const char* what;
        Act act;
        bool greyClose;  // the program greys Close
        int16_t result;
        // Looked at only when the dialog goes on, that is, when the result is kStepsRanOut.
        bool menuStays;
    };
    const Case cases[] = {
        {"a click on Close ends as Cancel", Act::ClickClose, false, IDCANCEL, false},
        {"a press on the box dragged to Close and let go", Act::DragToClose, false, IDCANCEL,
         false},
        {"a double click on the box ends as Cancel", Act::DoubleClickBox, false, IDCANCEL, false},
        {"a click outside closes the menu only", Act::ClickOutside, false, kStepsRanOut, false},
        {"a click on a greyed item leaves the menu open", Act::ClickGreyed, false, kStepsRanOut,
         true},
        {"Close greyed by the program cannot be clicked", Act::ClickClose, true, kStepsRanOut,
         true},
        {"a second click on the box, later, closes the menu", Act::BoxAgain, false, kStepsRanOut,
         false},
    };
    for (const Case& c : cases) {
        Script script;
        bool menuAfter = false;
        script.init = [&](HWND d) {
            // With FALSE, GetSystemMenu hands out the window's own menu for changing instead of
            // resetting it, so the greying applies to the menu that is opened later.
            if (c.greyClose)
                EnableMenuItem(GetSystemMenu(d, FALSE), SC_CLOSE, MF_GRAYED);
        };
        script.steps.push_back([&](HWND d) {
            POINT box = BoxCentre(d);
            // Both clicks are queued in the same step so that they fall within the double-click
            // time. This alone should end the dialog.
            if (c.act == Act::DoubleClickBox) {
                Click(box);
                Click(box);
            } else if (c.act == Act::DragToClose) {
                // The button stays down: the press opens the menu, and the release comes in the
                // next step over the Close item.
                Mouse(Kind::MouseMove, box.x, box.y);
                Mouse(Kind::ButtonDown, box.x, box.y);
            } else {
                Click(box);
            }
        });
        // Without the wait the second click would pair with the first into a double click, which
        // ends the dialog instead of closing the menu.
        if (c.act == Act::BoxAgain)
            for (int i = 0; i < 9; ++i)  // past the double-click time
                script.steps.push_back([](HWND) {});
        // Every act that calls ItemCentre relies on the step before having opened the menu.
        script.steps.push_back([&](HWND d) {
            switch (c.act) {
                case Act::ClickClose:
                    Click(ItemCentre(6));
                    break;
                case Act::DragToClose: {
                    POINT p = ItemCentre(6);
                    // Passes over a point higher up first, so the highlight has to follow the held
                    // pointer down to Close before the button is let go.
                    Mouse(Kind::MouseMove, p.x, p.y - 40);
                    Mouse(Kind::MouseMove, p.x, p.y);
                    Mouse(Kind::ButtonUp, p.x, p.y);
                    break;
                }
                case Act::ClickOutside:
                    // A fixed screen point, which must lie clear of the open menu for this case to
                    // mean anything.
                    Click({600, 400});
                    break;
                case Act::ClickGreyed:
                    // Index 2 is Size, which is greyed in a dialog's window menu.
                    Click(ItemCentre(2));
                    break;
                case Act::BoxAgain:
                    Click(BoxCentre(d));
                    break;
                case Act::DoubleClickBox:
                    break;
            }
        });
        script.steps.push_back([&](HWND) {
            menuAfter = platform::OpenMenuWindow() != 0;
            // A menu left open is closed after its state has been noted, so that the case does not
            // finish inside the menu's loop.
            if (menuAfter)
                Key(VK_ESCAPE);
        });
        EXPECT_EQ(Run(kEveryControl, script), c.result) << c.what;
        if (c.result == kStepsRanOut) {
            EXPECT_EQ(menuAfter, c.menuStays) << c.what;
        }
    }
}

TEST_F(WindowMenuTest, DialogMovesByItsCaptionAndByTheKeyboard) {
    struct Case {
        const char* what;
        bool mouse;
        bool cancel;  // Esc before letting go
        // The mouse case repeats the drag distance. By keyboard each arrow key moves 8 pixels:
        // three Rights give 24 and two Downs give 16.
        int dx, dy;   // what the move should do
    };
    const Case cases[] = {
        {"dragged by the caption", true, false, 40, 30},
        {"a drag cancelled with Esc", true, true, 0, 0},
        {"Move from the menu, three Rights and two Downs, Enter", false, false, 24, 16},
        {"Move from the menu cancelled with Esc", false, true, 0, 0},
    };
    for (const Case& c : cases) {
        Script script;
        RECT before{}, during{}, after{};
        POINT start{};
        // The move is started but not finished here: the mouse button is still held, or the
        // keyboard move still waits for Enter or Esc. That lets the next step look at the window
        // half way through.
        script.steps.push_back([&](HWND d) {
            GetWindowRect(d, &before);
            start = CaptionPoint(d);
            if (c.mouse) {
                Mouse(Kind::MouseMove, start.x, start.y);
                Mouse(Kind::ButtonDown, start.x, start.y);
                Mouse(Kind::MouseMove, start.x + 40, start.y + 30);
            } else {
                AltKey(VK_SPACE);
                // M is the mnemonic of Move, so it starts the move and the arrows that follow
                // steer the outline, not the menu's highlight.
                Key('M');
                for (int i = 0; i < 3; ++i)
                    Key(VK_RIGHT);
                Key(VK_DOWN);
                Key(VK_DOWN);
            }
        });
        script.steps.push_back([&](HWND d) {
            GetWindowRect(d, &during);
            // Esc is queued ahead of the release, so the move is already cancelled when the button
            // goes up. The button is released in either case, so it is not left pressed for the
            // next case. Enter is sent only without Esc, since after a cancelled move it would go
            // to the dialog.
            if (c.cancel)
                Key(VK_ESCAPE);
            if (c.mouse)
                Mouse(Kind::ButtonUp, start.x + 40, start.y + 30);
            else if (!c.cancel)
                Key(VK_RETURN);
        });
        script.steps.push_back([&](HWND d) {
            GetWindowRect(d, &after);
            EndDialog(d, 7);
        });
        EXPECT_EQ(Run(kEveryControl, script), 7) << c.what;
        // The window keeps its old place while the move is going on; the new position is taken
        // over only when the move is completed.
        EXPECT_EQ(during.left, before.left) << c.what << ": only the outline moves at first";
        EXPECT_EQ(after.left - before.left, c.dx) << c.what;
        EXPECT_EQ(after.top - before.top, c.dy) << c.what;
        EXPECT_EQ(after.right - after.left, before.right - before.left) << c.what;
    }
}

TEST_F(WindowMenuTest, WhatAMoveUncoversIsRepaintedAndTheDialogAtItsNewPlace) {
    // The owner fills the screen with its black background; the dialog is white inside.
    HWND owner = Ticker::Create(instance);
    SetActiveWindow(owner);
    Script script;
    COLORREF uncovered = 0, moved = 0, before = 0;
    POINT inside{};
    script.steps = {[&](HWND d) {
                        RECT r;
                        GetWindowRect(d, &r);
                        // A point near the lower left corner, 10 pixels in from both edges. The
                        // move by 200 pixels to the right puts the dialog's left edge beyond it,
                        // so it is uncovered whatever the dialog's width.
                        inside = {int16_t(r.left + 10), int16_t(r.bottom - 10)};
                        HDC screen = GetDC(0);
                        // Read before the move is queued, to show that the point was white and
                        // that the black found later is a change.
                        before = GetPixel(screen, inside.x, inside.y);
                        ReleaseDC(0, screen);
                        POINT p = CaptionPoint(d);
                        Mouse(Kind::MouseMove, p.x, p.y);
                        Mouse(Kind::ButtonDown, p.x, p.y);
                        Mouse(Kind::MouseMove, p.x + 200, p.y + 150);
                        Mouse(Kind::ButtonUp, p.x + 200, p.y + 150);
                    },
                    [&](HWND) {},
                    [&](HWND d) {
                        // The empty step before this one leaves time for the move and the
                        // repainting of both windows.
                        HDC screen = GetDC(0);
                        uncovered = GetPixel(screen, inside.x, inside.y);
                        // The same spot of the dialog, shifted by the distance of the drag.
                        moved = GetPixel(screen, inside.x + 200, inside.y + 150);
                        ReleaseDC(0, screen);
                        EndDialog(d, 1);
                    }};
    // The owner is passed in so that it is the window lying under the dialog, whose black
    // background must come back.
    EXPECT_EQ(Run(kEveryControl, script, owner), 1);
    EXPECT_EQ(before, RGB(255, 255, 255)) << "the dialog's face";
    EXPECT_EQ(uncovered, RGB(0, 0, 0)) << "the owner repainted what the dialog left";
    EXPECT_EQ(moved, RGB(255, 255, 255)) << "the dialog painted at its new place";
}

// The menu's and the move's loops offer each message to the message-filter hook with their
// own codes; a message the hook takes is not seen by the loop.
std::vector<std::pair<int16_t, UINT>>& Hooked() {
    static std::vector<std::pair<int16_t, UINT>> log;
    return log;
}
HOOKPROC& Previous() {
    static HOOKPROC previous = nullptr;
    return previous;
}
LRESULT Recorder(int16_t code, WPARAM wParam, LPMSG msg) {
    // Logged before anything is decided, so the message the hook takes below is counted too.
    if (code >= 0)
        Hooked().push_back({code, msg->message});
    // The menu loop's first Down is taken: the highlight must not move for it.
    if (code == MSGF_MENU && msg->message == WM_KEYDOWN && msg->wParam == VK_DOWN) {
        // The flag is static and is not reset, so one Down is taken in the whole run and later
        // ones go through.
        static bool tookOne = false;
        if (!tookOne) {
            tookOne = true;
            // A result other than 0 tells the loop that the hook has dealt with the message.
            return 1;
        }
    }
    return DefHookProc(code, wParam, msg, &Previous());
}

TEST_F(WindowMenuTest, TheMenusAndTheMovesLoopsCallTheFilterHook) {
    // The log is shared by all calls of the hook and must be empty before it is installed.
    Hooked().clear();
    Previous() = SetWindowsHook(WH_MSGFILTER, Recorder);
    Script script;
    int highlight = -2;
    script.steps = {[](HWND) {
                        AltKey(VK_SPACE);
                        Key(VK_DOWN);  // taken by the hook
                        Key(VK_DOWN);
                    },
                    [&](HWND) {
                        // The menu opens on item 0. The first Down is swallowed and the second
                        // moves the highlight, so 1 is expected; 2 would mean that the loop had
                        // ignored the hook's answer.
                        highlight = platform::OpenMenuHighlight();
                        Key('M');  // Move: the move's loop
                        Key(VK_RIGHT);
                        Key(VK_RETURN);
                    },
                    [](HWND d) { EndDialog(d, 3); }};
    EXPECT_EQ(Run(kEveryControl, script), 3);
    UnhookWindowsHook(WH_MSGFILTER, Recorder);
    EXPECT_EQ(highlight, 1) << "one Down reached the menu";
    // Counts entries in which both the code and the message match, so the same message offered by
    // another loop is not included.
    auto seen = [](int16_t code, UINT message) {
        return std::count(Hooked().begin(), Hooked().end(), std::make_pair(code, message));
    };
    // The two Downs are enough for this, as the one that was taken is in the log as well.
    EXPECT_GE(seen(MSGF_MENU, WM_KEYDOWN), 2);
    EXPECT_GE(seen(MSGF_MOVE, WM_KEYDOWN), 2) << "Right and Enter";
    // The menu is not open yet when Alt+Space arrives, so that key is offered with the dialog's
    // code and not the menu's.
    EXPECT_GE(seen(MSGF_DIALOGBOX, WM_SYSKEYDOWN), 1) << "Alt+Space in the dialog's loop";
}

}  // namespace
