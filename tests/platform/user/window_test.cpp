// Windows: creation and destruction messages, activation and focus in Windows 3.1's order, a
// refused deactivation, z-order clipping of drawing, invalidation, window data.
#include <gtest/gtest.h>

#include "win16/gdi.h"
#include "platform/platform.h"
#include "win16/user.h"
#include "tests/support/message_log.h"

namespace {

using testlog::Check;
using testlog::Row;

// These tests drive the window API and judge it by two kinds of evidence: the messages that a
// recording window procedure writes to a shared log, and pixels read back from the screen. The
// fixture resets the log and registers the window class, and tests then build windows with its
// helper or with direct creation calls. Creating and showing windows logs messages too, so tests
// that compare a later sequence clear the log just before the action. In an expected row the first
// number is an index into the handle list passed to the comparison, not a handle. Pixel tests pump
// pending painting first, so that a late erase cannot overwrite what they draw.
constexpr const char* kClass = "Recorder";

// The context is a member, so it exists before SetUp registers the class and lasts until the
// fixture of that one test is destroyed.
struct WindowFixture : ::testing::Test {
    platform::ScopedContext context;
    void SetUp() override {
        testlog::Reset();
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = testlog::RecordingProc;
        // The pixel checks rely on this brush: an area erased by the class reads as 0, which
        // stands out from the white, red or green that the tests draw.
        wc.hbrBackground = HBRUSH(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = kClass;
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // class.
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    // The style decides what the parent argument means: with WS_POPUP it becomes the owner, with
    // WS_CHILD the real parent. The defaults give a visible window, which takes activation and
    // focus as it is created; pass WS_POPUP alone for a window that stays hidden and inactive.
    HWND Popup(int x, int y, int w, int h, HWND parent = 0, DWORD exStyle = 0,
               DWORD style = WS_POPUP | WS_VISIBLE) {
        return CreateWindowEx(exStyle, kClass, "", style, int16_t(x), int16_t(y), int16_t(w),
                              int16_t(h), parent, 0, 0, 0);
    }
};

TEST_F(WindowFixture, RegisterClassRefusesADuplicateName) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "recorder";  // names compare without regard to case
    EXPECT_EQ(RegisterClass(&wc), 0);
    // Only the name changes in the structure that was just refused, so the name alone must have
    // caused the refusal.
    wc.lpszClassName = "Other";
    EXPECT_NE(RegisterClass(&wc), 0);
    EXPECT_EQ(CreateWindow("Missing", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, 0), 0);
}

TEST_F(WindowFixture, CreationMessagesArriveBeforeCreateWindowReturns) {
    // Called directly because the fixture's helper passes 0 as the creation parameter.
    HWND hwnd = CreateWindowEx(WS_EX_TOPMOST, kClass, "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, 0,
                               0, 0, 0x12345678);
    ASSERT_NE(hwnd, 0);
    // Entry 0 is WM_NCCREATE, so WM_CREATE is entry 1.
    const testlog::Entry& create = testlog::Log().log.at(1);
    EXPECT_EQ(create.message, UINT(WM_CREATE));
    EXPECT_EQ(create.lParam, 0x12345678) << "the creation parameter reaches WM_CREATE";
    // Nothing pumps messages between creation and this comparison, so the whole sequence was sent
    // from inside the creation call. WM_ACTIVATEAPP appears because no window was active before,
    // and WM_SETFOCUS carries 0 because no window had the focus.
    static constexpr Row kExpected[] = {
        {0, WM_NCCREATE},
        {0, WM_CREATE},
        {0, WM_SIZE},
        {0, WM_MOVE},
        {0, WM_SHOWWINDOW, Check::WParam, TRUE},
        {0, WM_ACTIVATEAPP, Check::WParam, TRUE},
        {0, WM_NCACTIVATE, Check::WParam, TRUE},
        {0, WM_ACTIVATE, Check::WParam, WA_ACTIVE},
        {0, WM_SETFOCUS, Check::WParam, 0},
    };
    testlog::ExpectSequence({hwnd}, kExpected);
    EXPECT_EQ(GetActiveWindow(), hwnd);
    EXPECT_EQ(GetFocus(), hwnd);
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST_F(WindowFixture, CreateAnsweredMinusOneGivesNoWindow) {
    testlog::Log().createAnswer = -1;
    EXPECT_EQ(Popup(0, 0, 10, 10), 0);
    const std::vector<testlog::Entry>& log = testlog::Log().log;
    // Guards the fixed indexes below: 0 is WM_NCCREATE, 1 is WM_CREATE, and destruction must
    // follow at once at 2, with no size, move or show message between.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[2].message, UINT(WM_DESTROY));
    EXPECT_EQ(log.back().message, UINT(WM_NCDESTROY));
    // Creation returned 0, so the log is the only place left to get the handle of the short-lived
    // window.
    EXPECT_FALSE(IsWindow(log[0].hwnd));
    EXPECT_EQ(GetActiveWindow(), 0);
}

TEST_F(WindowFixture, ActivationMovesInWindowsOrderWithoutActivateApp) {
    HWND a = Popup(0, 0, 100, 100);
    HWND b = Popup(50, 50, 100, 100, 0, 0, WS_POPUP);  // hidden
    // Drops the creation messages of both windows. At this point the first window is active and
    // has the focus, while the hidden one has taken neither.
    testlog::Log().log.clear();
    ShowWindow(b, SW_SHOWNORMAL);
    static constexpr Row kExpected[] = {
        {1, WM_SHOWWINDOW, Check::WParam, TRUE},
        {0, WM_NCACTIVATE, Check::WParam, FALSE},
        {0, WM_ACTIVATE, Check::WParam, WA_INACTIVE},
        {1, WM_NCACTIVATE, Check::WParam, TRUE},
        {1, WM_ACTIVATE, Check::WParam, WA_ACTIVE},
        {0, WM_KILLFOCUS, Check::WParam, 0 /* replaced below */},
        {1, WM_SETFOCUS, Check::WParam, 0},
    };
    // The focus messages carry the other window.
    Row expected[7];
    std::copy(std::begin(kExpected), std::end(kExpected), expected);
    // Handles are known only at run time, so the constant table is copied and patched: row 5 is
    // WM_KILLFOCUS, naming the window that gains the focus, and row 6 is WM_SETFOCUS, naming the
    // one that loses it.
    expected[5].wParam = b;
    expected[6].wParam = a;
    testlog::ExpectSequence({a, b}, expected);
    // Entry 2 is the WM_ACTIVATE with WA_INACTIVE sent to the window losing activation; the low
    // word of its lParam holds the window taking over.
    EXPECT_EQ(LOWORD(testlog::Log().log.at(2).lParam), b) << "WM_ACTIVATE names the other";
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(GetWindow(a, GW_HWNDFIRST), b) << "the active window comes to the top";
}

TEST_F(WindowFixture, RefusedDeactivationAbandonsTheChange) {
    HWND a = Popup(0, 0, 100, 100);
    HWND b = Popup(50, 50, 100, 100, 0, 0, WS_POPUP);
    testlog::Log().refuseDeactivation = a;
    testlog::Log().log.clear();
    // The refusal comes at the first message, WM_NCACTIVATE with FALSE. The single expected row
    // shows that the change stops there: no WM_ACTIVATE, no focus message, and nothing sent to the
    // other window.
    EXPECT_EQ(SetActiveWindow(b), 0);
    static constexpr Row kExpected[] = {
        {0, WM_NCACTIVATE, Check::WParam, FALSE},
    };
    testlog::ExpectSequence({a, b}, kExpected);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(SetFocus(b), 0) << "focus elsewhere needs the activation that was refused";
}

TEST_F(WindowFixture, DestroyReachesOwnedWindowsFirstThenTheWindowThenItsChildren) {
    HWND owner = Popup(0, 0, 200, 200);
    HWND child = Popup(10, 10, 20, 20, owner, 0, WS_CHILD | WS_VISIBLE);
    HWND grandchild = Popup(1, 1, 5, 5, child, 0, WS_CHILD | WS_VISIBLE);
    HWND owned = Popup(50, 50, 50, 50, owner);
    ASSERT_EQ(GetWindowWord(owned, GWW_HWNDPARENT), owner) << "a pop-up with a parent is owned";
    ASSERT_EQ(GetParent(child), owner);
    ASSERT_EQ(SetTimer(owner, 1, 100, nullptr), 1);
    testlog::Log().log.clear();
    // Destroying the active window also moves activation and focus, so those messages are left out
    // and the table holds only the order of destruction.
    testlog::Log().ignored.push_back(WM_NCACTIVATE);
    testlog::Log().ignored.push_back(WM_ACTIVATE);
    testlog::Log().ignored.push_back(WM_KILLFOCUS);
    testlog::Log().ignored.push_back(WM_SETFOCUS);
    testlog::Log().ignored.push_back(WM_ACTIVATEAPP);
    EXPECT_TRUE(DestroyWindow(owner));
    // The owned window is completely gone before its owner hears anything. After that WM_DESTROY
    // runs from parent to child and WM_NCDESTROY from child back to parent, so a parent handling
    // WM_DESTROY still has its children.
    static constexpr Row kExpected[] = {
        {3, WM_DESTROY}, {3, WM_NCDESTROY}, {0, WM_DESTROY},   {1, WM_DESTROY},
        {2, WM_DESTROY}, {2, WM_NCDESTROY}, {1, WM_NCDESTROY}, {0, WM_NCDESTROY},
    };
    testlog::ExpectSequence({owner, child, grandchild, owned}, kExpected);
    for (HWND hwnd : {owner, child, grandchild, owned})
        EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(DestroyWindow(owner)) << "stale";
    EXPECT_FALSE(KillTimer(owner, 1)) << "the timer died with its window";
    EXPECT_EQ(GetActiveWindow(), 0);
    EXPECT_EQ(GetFocus(), 0);
}

TEST_F(WindowFixture, ClosingDestroysThroughTheDefaultProcedure) {
    HWND hwnd = Popup(0, 0, 10, 10);
    SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    bool sawClose = false;
    for (const testlog::Entry& e : testlog::Log().log)
        sawClose = sawClose || e.message == WM_CLOSE;
    EXPECT_TRUE(sawClose);
}

TEST_F(WindowFixture, DisablingTheFocusWindowTakesTheFocusAway) {
    HWND top = Popup(0, 0, 100, 100);
    HWND child = Popup(0, 0, 10, 10, top, 0, WS_CHILD | WS_VISIBLE);
    // SetFocus returns the previous focus window, here the top window, which got the focus when it
    // was created.
    EXPECT_EQ(SetFocus(child), top);
    testlog::Log().log.clear();
    EXPECT_FALSE(EnableWindow(child, FALSE)) << "was enabled";
    // The focus goes before WM_ENABLE arrives, and wParam 0 shows that it passes to no other
    // window, not even the parent.
    static constexpr Row kExpected[] = {
        {1, WM_KILLFOCUS, Check::WParam, 0},
        {1, WM_ENABLE, Check::WParam, FALSE},
    };
    testlog::ExpectSequence({top, child}, kExpected);
    EXPECT_EQ(GetFocus(), 0);
    EXPECT_EQ(SetFocus(child), 0) << "a disabled window takes no focus";
    // The 0 from SetFocus could also mean that no window had the focus before, so this check is
    // what proves the refusal.
    EXPECT_EQ(GetFocus(), 0);
    EXPECT_TRUE(EnableWindow(child, TRUE)) << "was disabled";
}

TEST_F(WindowFixture, WindowDataAndGeometry) {
    HWND dialog = CreateWindowEx(0, kClass, "Title", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 20,
                                 200, 100, 0, 0, 0, 0);
    // For a child window the menu argument carries its identifier, read back below through GWW_ID
    // as 77.
    HWND child = CreateWindow(kClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 5, 6, 30, 40, dialog,
                              HMENU(77), 0, 0);
    RECT rect;
    GetClientRect(dialog, &rect);
    // The frame takes 4 pixels on each side, 23 at the top including the caption, and 4 at the
    // bottom, leaving a client area of 192 by 73.
    EXPECT_EQ(rect.right, 200 - 8);
    EXPECT_EQ(rect.bottom, 100 - 23 - 4);
    GetWindowRect(child, &rect);
    EXPECT_EQ(rect.left, 10 + 4 + 5) << "children sit in the parent's client area";
    EXPECT_EQ(rect.top, 20 + 23 + 6);
    GetClientRect(child, &rect);
    EXPECT_EQ(rect.right, 28) << "a 1-pixel border";
    POINT point{0, 0};
    ClientToScreen(child, &point);
    EXPECT_EQ(point.x, 10 + 4 + 5 + 1);
    ScreenToClient(dialog, &point);
    // The child's client origin is at screen x 20 and the dialog's at 10 + 4 = 14, so the
    // difference is 6: the child's offset of 5 plus its border of 1.
    EXPECT_EQ(point.x, 6);
    EXPECT_EQ(WindowFromPoint({int16_t(10 + 4 + 5 + 2), int16_t(20 + 23 + 6 + 2)}), child);
    // This point lies in the dialog's frame, so hit testing covers the whole window and not just
    // the client area.
    EXPECT_EQ(WindowFromPoint({11, 21}), dialog);
    EXPECT_EQ(WindowFromPoint({300, 300}), 0);
    EXPECT_EQ(GetWindowWord(child, GWW_ID), 77);
    EXPECT_EQ(GetWindowWord(child, GWW_HWNDPARENT), dialog);
    EXPECT_TRUE(GetWindowLong(child, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(GetWindow(dialog, GW_CHILD), child);
    char text[8];
    EXPECT_EQ(GetWindowText(dialog, text, sizeof text), 5);
    EXPECT_STREQ(text, "Title");
    SetWindowText(dialog, "A longer title");
    EXPECT_EQ(GetWindowTextLength(dialog), 14);
    EXPECT_EQ(GetWindowText(dialog, text, sizeof text), 7) << "at most size - 1 characters";
    EXPECT_STREQ(text, "A longe");
    // The class name has 8 characters and the buffer holds 7 plus the terminator, so the name is
    // cut like the title above.
    EXPECT_EQ(GetClassName(child, text, sizeof text), 7);
    // A subclass through GWL_WNDPROC, and back.
    LONG old = SetWindowLong(child, GWL_WNDPROC, GetWindowLong(dialog, GWL_WNDPROC));
    EXPECT_NE(old, 0);
    EXPECT_EQ(SetWindowLong(child, GWL_WNDPROC, 12345), 0) << "not a procedure";
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 20);
    EXPECT_EQ(GetSystemMetrics(SM_PENWINDOWS), 0);
}

TEST_F(WindowFixture, DrawingIsClippedToTheVisibleClientArea) {
    HWND saver = Popup(0, 0, 640, 480, 0, WS_EX_TOPMOST);
    HWND dialog = CreateWindowEx(0, kClass, "", WS_POPUP | WS_DLGFRAME | WS_VISIBLE, 100, 100, 50,
                                 50, saver, 0, 0, 0);
    ASSERT_EQ(GetWindow(saver, GW_HWNDFIRST), dialog) << "owned windows stay above their owner";
    platform::PumpUntilIdle();  // the first painting, before the test draws
    HDC dc = GetDC(saver);
    RECT all{0, 0, 640, 480};
    FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(saver, dc);
    EXPECT_EQ(platform::ScreenPixel(99, 99), RGB(255, 255, 255));
    EXPECT_EQ(platform::ScreenPixel(100, 100), 0u) << "not over the dialog's frame";
    EXPECT_EQ(platform::ScreenPixel(120, 120), 0u) << "not over its client area";
    EXPECT_EQ(platform::ScreenPixel(150, 150), RGB(255, 255, 255));
    HDC dialogDc = GetDC(dialog);
    // SetPixel returns the colour when the point is drawn and CLR_INVALID when it is clipped. The
    // client width is 50 - 8 = 42, so 41 is the last valid x and 42 is just outside.
    EXPECT_EQ(SetPixel(dialogDc, 0, 0, RGB(255, 0, 0)), RGB(255, 0, 0));
    EXPECT_EQ(SetPixel(dialogDc, 42, 0, RGB(255, 0, 0)), CLR_INVALID) << "past the client area";
    ReleaseDC(dialog, dialogDc);
    EXPECT_EQ(platform::ScreenPixel(104, 104), RGB(255, 0, 0)) << "client origin inside the frame";
    EXPECT_EQ(platform::LiveDeviceContexts(), 0);

    // Hiding the dialog uncovers the saver, which is erased with its class brush when painted.
    ShowWindow(dialog, SW_HIDE);
    testlog::Log().log.clear();
    testlog::Log().ignored.clear();
    platform::PumpUntilIdle();
    // The pixel at (120, 120) was already 0 under the dialog, so these logged messages are what
    // show that the saver repainted there.
    bool erased = false, painted = false;
    for (const testlog::Entry& e : testlog::Log().log) {
        erased = erased || (e.hwnd == saver && e.message == WM_ERASEBKGND);
        painted = painted || (e.hwnd == saver && e.message == WM_PAINT);
    }
    EXPECT_TRUE(erased && painted);
    EXPECT_EQ(platform::ScreenPixel(120, 120), 0u) << "the black class brush";
    EXPECT_EQ(platform::ScreenPixel(99, 99), RGB(255, 255, 255)) << "only what was uncovered";
    EXPECT_EQ(GetActiveWindow(), saver) << "activation returns to the owner";
}

TEST_F(WindowFixture, WindowContextsCoverTheFrameAndMovesUncoverWhatWasBelow) {
    HWND below = Popup(0, 0, 200, 200);
    HWND framed = CreateWindowEx(0, kClass, "", WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 30, 60, 50,
                                 0, 0, 0, 0);
    platform::PumpUntilIdle();
    HDC whole = GetWindowDC(framed);
    EXPECT_EQ(SetPixel(whole, 0, 0, RGB(0, 255, 0)), RGB(0, 255, 0));
    EXPECT_EQ(SetPixel(whole, 60, 0, RGB(0, 255, 0)), CLR_INVALID) << "outside the window";
    ReleaseDC(framed, whole);
    EXPECT_EQ(platform::ScreenPixel(20, 30), RGB(0, 255, 0)) << "the window's own corner";

    HDC dc = GetDC(below);
    RECT all{0, 0, 200, 200};
    FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(below, dc);
    EXPECT_EQ(platform::ScreenPixel(40, 60), RGB(0, 0, 0)) << "covered";
    // Red marks the covered area, so that the black found there after the move can only come from
    // erasing the window below.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HDC framedDc = GetWindowDC(framed);
    RECT frame{0, 0, 60, 50};
    FillRect(framedDc, &frame, red);
    ReleaseDC(framed, framedDc);
    DeleteObject(red);
    EXPECT_EQ(platform::ScreenPixel(40, 60), RGB(255, 0, 0));
    testlog::Log().log.clear();
    // The window goes from x 20 to 79 to x 120 to 179, uncovering (40, 60). The repaint argument
    // is FALSE, yet the uncovered part of the window below must still be erased on the next pump.
    MoveWindow(framed, 120, 30, 60, 50, FALSE);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::ScreenPixel(40, 60), RGB(0, 0, 0))
        << "the uncovered part is erased with the black class brush";
    EXPECT_EQ(platform::ScreenPixel(10, 10), RGB(255, 255, 255)) << "the rest stays";
    RECT moved;
    GetWindowRect(framed, &moved);
    EXPECT_EQ(moved.left, 120);
    bool sawMove = false;
    for (const testlog::Entry& e : testlog::Log().log)
        sawMove = sawMove || (e.hwnd == framed && e.message == WM_MOVE);
    EXPECT_TRUE(sawMove);
}

TEST_F(WindowFixture, AContextKeptWhileWindowsChangeDrawsWhereItsWindowNowShows) {
    HWND below = Popup(0, 0, 200, 200);
    HWND window = Popup(20, 20, 40, 40);
    platform::PumpUntilIdle();
    HDC dc = GetDC(window);
    // Fills the whole client area through the kept context with a colour of its own.
    uint8_t shade = 0;
    // Each call raises the green value by one, so a pixel left by an earlier fill cannot pass for
    // the current one. The rectangle is larger than the 40 by 40 window, which leaves the limits
    // to the context's clipping, and CLR_INVALID reports that nothing could be drawn.
    auto fill = [&] {
        HBRUSH brush = CreateSolidBrush(RGB(255, ++shade, 0));
        RECT all{0, 0, 200, 200};
        const int16_t drawn = FillRect(dc, &all, brush);
        DeleteObject(brush);
        return drawn != 0 ? RGB(255, shade, 0) : CLR_INVALID;
    };
    COLORREF colour = fill();
    EXPECT_EQ(platform::ScreenPixel(20, 20), colour);

    MoveWindow(window, 100, 20, 40, 40, FALSE);
    colour = fill();
    EXPECT_EQ(platform::ScreenPixel(100, 20), colour) << "moved";
    EXPECT_NE(platform::ScreenPixel(20, 20), colour) << "not where it was";

    HWND cover = Popup(110, 30, 10, 10);
    colour = fill();
    EXPECT_NE(platform::ScreenPixel(110, 30), colour) << "a window raised over it";
    EXPECT_EQ(platform::ScreenPixel(109, 30), colour);
    ShowWindow(cover, SW_HIDE);
    colour = fill();
    EXPECT_EQ(platform::ScreenPixel(110, 30), colour) << "hidden again";

    // A frame of another width moves the client area's origin, whichever word changes it:
    // (index, value, the frame's width after it).
    static constexpr struct {
        int16_t index;
        DWORD value;
        int frame;
    } kFrames[] = {
        {GWL_STYLE, WS_POPUP | WS_VISIBLE | WS_BORDER, 1},
        {GWL_EXSTYLE, WS_EX_DLGMODALFRAME, 4},
        {GWL_STYLE, WS_POPUP | WS_VISIBLE, 4},
        {GWL_EXSTYLE, 0, 0},
    };
    // The rows build on each other. The second adds the modal frame to a window that still has its
    // border and gives 4, not 5; the third removes the border but stays at 4 because the extended
    // style remains; the fourth clears that too.
    for (const auto& row : kFrames) {
        SetWindowLong(window, row.index, LONG(row.value));
        EXPECT_EQ(SetPixel(dc, 0, 0, RGB(0, 0, 255)), RGB(0, 0, 255));
        // The window's corner stays at (100, 20), so client point (0, 0) shows at that corner plus
        // the frame width, for example (104, 24) for a frame of 4.
        EXPECT_EQ(platform::ScreenPixel(100 + row.frame, 20 + row.frame), RGB(0, 0, 255))
            << "frame " << row.frame;
    }

    DestroyWindow(window);
    EXPECT_EQ(fill(), CLR_INVALID) << "its window is gone";
    EXPECT_EQ(SetPixel(dc, 0, 0, 0), CLR_INVALID);
    EXPECT_EQ(ReleaseDC(below, dc), 0) << "another window's";
    EXPECT_EQ(ReleaseDC(0, dc), 0) << "not the screen's";
    // The two refused releases must leave the context alive, and it stays tied to its own window's
    // handle even after that window is destroyed; otherwise this call could not succeed.
    EXPECT_EQ(ReleaseDC(window, dc), 1) << "released after its window";
    EXPECT_EQ(platform::LiveDeviceContexts(), 0);
}

}  // namespace
