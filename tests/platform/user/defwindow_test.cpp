// The default window procedure on plain windows, in a context where no dialog was ever made:
// the window menu and moving by the keyboard and the mouse, maximising, minimising and
// restoring, the Alt keys of a child reaching its top-level window, Close greyed by the
// program, and the frame it paints, active and inactive.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "win16/gdi.h"
#include "platform/platform.h"
#include "win16/user.h"

namespace {

using Kind = platform::InputEvent::Kind;

constexpr const char* kClass = "Plain";
// PlainProc knows the guard by this id, so a test that sets a timer of its own on these windows
// needs another one.
constexpr UINT kGuardTimer = 9;

// What the window procedure and the hook saw. Neither can be handed a test's object, so they write
// here through Log() and the tests read it afterwards.
struct Seen {
    std::vector<std::pair<HWND, UINT>> commands;  // WM_SYSCOMMAND: window and command
    std::vector<int16_t> filters;                 // the modal loops' message-filter codes
    bool swallowCommands = false;                 // answer WM_SYSCOMMAND without carrying it out
};
// The one record outlives each test, so SetUp and the loops over cases assign a fresh Seen before
// they rely on it.
Seen& Log() {
    static Seen seen;
    return seen;
}

// Notes the system commands and leaves the rest to DefWindowProc, so whatever the windows do in
// these tests is the default behaviour.
LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND) {
        // The low four bits can carry the hit-test code of the mouse press. A caption drag sends
        // SC_MOVE | HTCAPTION, 0xF012, which is noted as 0xF010, plain SC_MOVE.
        Log().commands.push_back({hwnd, UINT(wParam & 0xFFF0)});
        if (Log().swallowCommands)
            return 0;
    }
    if (message == WM_TIMER && wParam == kGuardTimer) {
        // A loop left waiting by a failure: Esc ends a menu and a move, so the test ends.
        KillTimer(hwnd, kGuardTimer);
        for (int i = 0; i < 2; ++i) {
            platform::InputEvent e;
            e.virtualKey = VK_ESCAPE;
            platform::InjectInput(e);
        }
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// What SetWindowsHook returned; DefHookProc needs its address to pass a call on to the hook
// before.
HOOKPROC previousHook = nullptr;
// Notes a code only when it differs from the last one, so a loop counts once however many messages
// it filters: MENU, MENU, MOVE, MOVE becomes {MENU, MOVE}. Negative codes are passed on
// unrecorded.
LRESULT FilterRecorder(int16_t code, WPARAM wParam, LPMSG msg) {
    if (code >= 0 && (Log().filters.empty() || Log().filters.back() != code))
        Log().filters.push_back(code);
    return DefHookProc(code, wParam, msg, &previousHook);
}

// A full press. The event starts out as a key-down and only its kind changes for the release, so
// both halves carry the same Alt and Shift flags and no separate Alt key is sent.
void Key(uint16_t vk, bool alt = false, bool shift = false) {
    platform::InputEvent e;
    e.virtualKey = vk;
    e.alt = alt;
    e.shift = shift;
    platform::InjectInput(e);
    e.kind = Kind::KeyUp;
    platform::InjectInput(e);
}

// The position is in screen coordinates, whichever window lies there.
void Mouse(Kind kind, int x, int y) {
    platform::InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    platform::InjectInput(e);
}

RECT RectOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

struct DefWindowFixture : ::testing::Test {
    platform::ScopedContext context;  // fresh: no dialog class was ever registered in it
    void SetUp() override {
        // The record is static and still holds what the previous test left.
        Log() = {};
        WNDCLASS wc{};
        wc.lpfnWndProc = PlainProc;
        wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = kClass;
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    static HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = 0) {
        return CreateWindow(kClass, "", style | WS_VISIBLE, int16_t(x), int16_t(y), int16_t(w),
                            int16_t(h), parent, 0, 0, 0);
    }
    // Runs the queued input through the window's message loop; a loop that waits for more
    // input is ended by the guard timer.
    static void Run(HWND hwnd) {
        // A menu or move loop runs inside the pump, so the pump could not return while such a loop
        // waits for input. The timer message reaches PlainProc even then and sends the Esc keys.
        SetTimer(hwnd, kGuardTimer, 5000, nullptr);
        platform::PumpUntilIdle();
        // If the guard did fire, PlainProc has already killed it and this call finds nothing to
        // do.
        KillTimer(hwnd, kGuardTimer);
    }
};

TEST_F(DefWindowFixture, APlainWindowIsMovedFromItsWindowMenuByKeysAndByItsCaption) {
    enum class Way { MenuThenKeys, MoveCommandThenKeys, CaptionDrag, MenuCancelled };
    struct Case {
        const char* what;
        Way way;
        // The shift expected of the window. An arrow key moves it 8 pixels, so three Rights and
        // two Downs give 24 and 16.
        int dx, dy;
        std::vector<UINT> commands;
        std::vector<int16_t> loops;
    };
    const Case cases[] = {
        {"Alt+Space, M, three Rights, two Downs, Enter",
         Way::MenuThenKeys,
         24,
         16,
         {SC_KEYMENU, SC_MOVE},
         {MSGF_MENU, MSGF_MOVE}},
        {"SC_MOVE, a Right, a Down, Enter", Way::MoveCommandThenKeys, 8, 8, {SC_MOVE}, {MSGF_MOVE}},
        {"dragged by the caption", Way::CaptionDrag, 40, 30, {SC_MOVE}, {MSGF_MOVE}},
        {"Alt+Space, Esc", Way::MenuCancelled, 0, 0, {SC_KEYMENU}, {MSGF_MENU}},
    };
    for (const Case& c : cases) {
        Log() = {};
        HWND hwnd = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU, 100, 80, 200, 120);
        ASSERT_NE(hwnd, 0);
        // Clears the messages of the window's creation, so that the hook and the input below start
        // from a quiet queue.
        platform::PumpUntilIdle();
        previousHook = SetWindowsHook(WH_MSGFILTER, FilterRecorder);
        const RECT before = RectOf(hwnd);
        switch (c.way) {
            case Way::MenuThenKeys:
                // All keys are queued before a loop runs. Alt+Space opens the window menu, whose
                // loop takes the M; that starts the move, whose loop takes the arrows and Enter
                // from the same queue.
                Key(VK_SPACE, true);
                Key('M');
                for (uint16_t k : {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN})
                    Key(k);
                break;
            case Way::MoveCommandThenKeys:
                // Posted, not sent: a sent SC_MOVE would enter the move loop at once and wait for
                // arrow keys that have not been injected yet.
                PostMessage(hwnd, WM_SYSCOMMAND, SC_MOVE, 0);
                for (uint16_t k : {VK_RIGHT, VK_DOWN, VK_RETURN})
                    Key(k);
                break;
            case Way::CaptionDrag:
                // The window's top is at 80, so y = 90 lies in its caption. From (200, 90) to
                // (240, 120) is the 40 and 30 of the case.
                Mouse(Kind::MouseMove, 200, 90);
                Mouse(Kind::ButtonDown, 200, 90);
                Mouse(Kind::MouseMove, 240, 120);
                Mouse(Kind::ButtonUp, 240, 120);
                break;
            case Way::MenuCancelled:
                Key(VK_SPACE, true);
                Key(VK_ESCAPE);
                break;
        }
        Run(hwnd);
        UnhookWindowsHook(WH_MSGFILTER, FilterRecorder);
        const RECT after = RectOf(hwnd);
        EXPECT_EQ(after.left - before.left, c.dx) << c.what;
        EXPECT_EQ(after.top - before.top, c.dy) << c.what;
        // The width stays as made: the window was moved, not sized.
        EXPECT_EQ(after.right - after.left, 200) << c.what;
        std::vector<UINT> commands;
        for (const auto& [window, command] : Log().commands)
            commands.push_back(command);
        EXPECT_EQ(commands, c.commands) << c.what;
        EXPECT_EQ(Log().filters, c.loops) << c.what << ": the loops that ran";
        // Each loop that takes the mouse has to give it back, also when it is cancelled.
        EXPECT_EQ(GetCapture(), 0) << c.what;
        DestroyWindow(hwnd);
    }
}

TEST_F(DefWindowFixture, APlainOverlappedWindowMaximisesMinimisesAndRestores) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 50, 40, 200, 150);
    platform::PumpUntilIdle();
    SendMessage(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    RECT r = RectOf(hwnd);
    EXPECT_EQ(r.left, -4) << "the sizing border off the screen";
    // Both far edges lie 4 pixels beyond the screen, as the left edge lies 4 before it, so the
    // client area fills the width.
    EXPECT_EQ(r.right, platform::ScreenWidth() + 4);
    EXPECT_EQ(r.bottom, platform::ScreenHeight() + 4);
    SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    r = RectOf(hwnd);
    EXPECT_EQ(r.left, 50);
    // Top 40 and height 150: the old place and the old size are both back.
    EXPECT_EQ(r.bottom, 190);

    SendMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // A minimised window is itself hidden, and a separate icon window stands for it on the screen
    // and takes the activation.
    HWND icon = GetActiveWindow();
    EXPECT_NE(icon, hwnd) << "its icon is active";
    EXPECT_TRUE(IsWindowVisible(icon));
    // Sent to the hidden window, not to its icon; restoring also destroys the icon window, as
    // checked below.
    SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_FALSE(IsWindow(icon));
    EXPECT_EQ(GetActiveWindow(), hwnd);
    EXPECT_EQ(RectOf(hwnd).left, 50);
}

TEST_F(DefWindowFixture, AltKeysOnAChildAskItsTopLevelWindow) {
    struct Case {
        uint16_t key;
        bool shift;
        UINT command;  // 0: none
    };
    const Case cases[] = {
        {VK_F4, false, SC_CLOSE},         {VK_SPACE, false, SC_KEYMENU},
        {VK_DOWN, false, SC_KEYMENU},     {VK_TAB, false, SC_NEXTWINDOW},
        {VK_TAB, true, SC_PREVWINDOW},    {VK_ESCAPE, false, SC_NEXTWINDOW},
        {VK_ESCAPE, true, SC_PREVWINDOW}, {'A', false, 0},
    };
    HWND top = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU, 10, 10, 300, 200);
    // Two levels of children, so that asking just the direct parent would reach middle and fail
    // the test.
    HWND middle = Make(WS_CHILD, 5, 5, 200, 150, top);
    HWND child = Make(WS_CHILD, 5, 5, 100, 50, middle);
    platform::PumpUntilIdle();
    // Carried out, the first case's SC_CLOSE would destroy the windows and SC_KEYMENU would open a
    // menu that waits for input.
    Log().swallowCommands = true;
    for (const Case& c : cases) {
        Log().commands.clear();
        SetFocus(child);
        Key(c.key, /*alt=*/true, c.shift);
        platform::PumpUntilIdle();
        // For 'A' the list stays empty: Alt with a letter makes no system command here.
        std::vector<std::pair<HWND, UINT>> expected;
        if (c.command != 0)
            expected.push_back({top, c.command});
        EXPECT_EQ(Log().commands, expected) << "key " << c.key << " shift " << c.shift;
    }
    // The Alt+F4 at the end has to be carried out again.
    Log().swallowCommands = false;

    // A window without a window menu is not asked to open one; Alt+F4 closes the top-level
    // window, children and all.
    HWND bare = Make(WS_POPUP | WS_CAPTION, 320, 10, 100, 100);
    platform::PumpUntilIdle();
    Log().commands.clear();
    // The new window is active, so the keys go to it. It has a caption but no WS_SYSMENU, hence no
    // menu to open.
    Key(VK_SPACE, true);
    platform::PumpUntilIdle();
    EXPECT_TRUE(Log().commands.empty());
    DestroyWindow(bare);
    SetFocus(child);
    Key(VK_F4, true);
    platform::PumpUntilIdle();
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(DefWindowFixture, CloseGreyedByTheProgramIsRefusedAndTheMenuGoesWithItsWindow) {
    HWND hwnd = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU, 10, 10, 100, 100);
    platform::PumpUntilIdle();
    // FALSE asks for the window's own menu, which the program may change; TRUE would put the
    // standard one back.
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    ASSERT_NE(menu, 0);
    EnableMenuItem(menu, SC_CLOSE, MF_GRAYED);
    Key(VK_F4, true);
    platform::PumpUntilIdle();
    // The second way in: the command comes without a key press, so the greyed item must be
    // respected when the command is carried out too.
    SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(hwnd)) << "Alt+F4 and SC_CLOSE refused";
    EnableMenuItem(menu, SC_CLOSE, MF_ENABLED);
    Key(VK_F4, true);
    platform::PumpUntilIdle();
    EXPECT_FALSE(IsWindow(hwnd));
    // The handle outlives the menu as a plain number; -1 is the answer for an item that is not
    // found.
    EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_GRAYED), -1) << "the menu went with its window";
}

TEST_F(DefWindowFixture, TheFrameIsPaintedAsTheStyleAsksAndFollowsTheActivation) {
    constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);
    constexpr COLORREF kActive = RGB(0, 0, 128), kGrey = RGB(192, 192, 192);
    HWND captioned = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU, 100, 100, 200, 100);
    platform::PumpUntilIdle();
    struct Probe {
        const char* what;
        int x, y;
        COLORREF colour;
    };
    auto expect = [](std::initializer_list<Probe> probes) {
        for (const Probe& p : probes)
            EXPECT_EQ(platform::ScreenPixel(p.x, p.y), p.colour) << p.what;
    };
    // The window's corner is (100, 100), so x = 100 is its outermost column and x = 101 the next
    // one in. The probe at y = 122 falls on the line between caption and client area.
    expect({
        {"the outer line", 100, 150, kBlack},
        {"the band, active", 101, 150, kActive},
        {"the window-menu box", 105, 105, kGrey},
        {"the caption, active", 250, 110, kActive},
        {"the line under the caption", 250, 122, kBlack},
        {"the client area", 250, 150, kWhite},
    });

    // It spans x from 400 to 450 and the first window ends at 300, so nothing is covered: the
    // colours that change there come from the loss of activation.
    HWND bordered = Make(WS_POPUP | WS_BORDER, 400, 100, 50, 50);
    platform::PumpUntilIdle();
    ASSERT_EQ(GetActiveWindow(), bordered);
    expect({
        {"the caption, inactive", 250, 110, kWhite},
        {"the band, inactive", 101, 150, kWhite},
        {"WS_BORDER's line", 400, 120, kBlack},
        {"inside it", 401, 120, kWhite},
    });
    DestroyWindow(bordered);
    DestroyWindow(captioned);
}

}  // namespace
