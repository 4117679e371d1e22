// The message queue: timers, the quit message, retrieval order, key translation, mouse routing
// and double clicks, the message-filter hook in a modal loop, termination, procedure instances
// and the pen stand-in, the cursor.
#include <gtest/gtest.h>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/platform.h"
#include "platform/kernel/resources.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"
#include "tests/support/message_log.h"

namespace {

using testlog::Check;
using testlog::Row;

struct MessageFixture : ::testing::Test {
    // Points into the backend that context owns, so it is good until TearDown resets the context.
    platform::HeadlessBackend* backend = nullptr;
    // Held by pointer because the context can be built only in SetUp, once the backend to give it
    // exists.
    std::unique_ptr<platform::ScopedContext> context;
    void SetUp() override {
        testlog::Reset();
        auto headless = std::make_unique<platform::HeadlessBackend>();
        // Taken before the move below, after which headless is empty.
        backend = headless.get();
        context =
            std::make_unique<platform::ScopedContext>(platform::Options{}, std::move(headless));
        // Both classes share the recording procedure and differ in CS_DBLCLKS alone, which the
        // double-click test compares.
        Register("Recorder", 0);
        Register("Clicks", CS_DBLCLKS);
    }
    // Ends the context while the fixture is still whole; from here on backend points at nothing.
    void TearDown() override { context.reset(); }
    static void Register(const char* name, UINT style) {
        WNDCLASS wc{};
        wc.style = style;
        wc.lpfnWndProc = testlog::RecordingProc;
        wc.lpszClassName = name;
        // An ASSERT in a helper leaves the helper only, so SetUp would go on after a failure, with
        // the test marked as failed.
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    static HWND Popup(int x, int y, int w, int h, const char* cls = "Recorder",
                      DWORD style = WS_POPUP | WS_VISIBLE, HWND parent = 0) {
        return CreateWindow(cls, "", style, int16_t(x), int16_t(y), int16_t(w), int16_t(h), parent,
                            0, 0, 0);
    }
    // Moves the virtual clock without retrieving anything.
    void Sleep(uint64_t ms) {
        // Waiting until a later time is what moves the clock. Input that came up in the wait would
        // land in this vector and be lost, so tests inject theirs after sleeping.
        std::vector<platform::InputEvent> none;
        backend->WaitEvents(backend->NowMs() + ms, none);
    }
    // Takes the timer messages alone, by the filter range, and does not dispatch them: the windows
    // see no tick and other messages stay queued.
    static int CountTimers() {
        int count = 0;
        MSG msg;
        while (PeekMessage(&msg, 0, WM_TIMER, WM_TIMER, PM_REMOVE))
            ++count;
        return count;
    }
    // Empties the queue as a program's loop would, dispatching as it goes, and so also takes what
    // the handling of one message posts. The numbers come back in the order of retrieval.
    static std::vector<UINT> Drain() {
        std::vector<UINT> messages;
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            messages.push_back(msg.message);
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        return messages;
    }
};

// Only builds the event; the test injects it, so several can be queued before the first is
// retrieved.
platform::InputEvent Key(platform::InputEvent::Kind kind, uint16_t key, bool shift = false,
                         bool ctrl = false, bool alt = false) {
    platform::InputEvent event;
    event.kind = kind;
    event.virtualKey = key;
    event.shift = shift;
    event.ctrl = ctrl;
    event.alt = alt;
    return event;
}

// Button 0 is the left one, as the WM_LBUTTONDOWN messages expected below show. Positions are
// screen coordinates.
platform::InputEvent Mouse(platform::InputEvent::Kind kind, int x, int y, int button = 0) {
    platform::InputEvent event;
    event.kind = kind;
    event.x = x;
    event.y = y;
    event.button = button;
    return event;
}

TEST_F(MessageFixture, TimerTicksAreCoalescedAndNeverMadeUp) {
    HWND hwnd = Popup(0, 0, 10, 10);
    // Takes the messages of the window's creation out of the way; the tests below do the same
    // before they count or compare.
    Drain();
    ASSERT_EQ(SetTimer(hwnd, 1, 100, nullptr), 1);
    EXPECT_EQ(CountTimers(), 0) << "not due yet";
    Sleep(1000);  // ten periods pass with nobody retrieving
    EXPECT_EQ(CountTimers(), 1) << "one pending tick however late";
    // The late tick was taken at 1000 ms, so the next is due at 1100: none at 1099, one at 1100.
    Sleep(99);
    EXPECT_EQ(CountTimers(), 0) << "the period restarts when the tick is taken";
    Sleep(1);
    EXPECT_EQ(CountTimers(), 1);
    // CountTimers dispatched nothing, so ticks are counted from the log only for the time that
    // AdvanceTime runs.
    testlog::Log().log.clear();
    // Unlike Sleep, this retrieves and dispatches as the time passes, so 1000 ms at a period of
    // 100 ms give ten ticks.
    platform::AdvanceTime(1000);
    int ticks = 0;
    for (const testlog::Entry& e : testlog::Log().log)
        ticks += e.message == WM_TIMER && e.hwnd == hwnd && e.wParam == 1;
    EXPECT_EQ(ticks, 10) << "a running loop sees every period";
    // Five periods pass unretrieved, which leaves a tick pending for KillTimer to remove.
    Sleep(500);
    EXPECT_TRUE(KillTimer(hwnd, 1));
    EXPECT_EQ(CountTimers(), 0) << "killing the timer takes its pending tick";
    EXPECT_FALSE(KillTimer(hwnd, 1));
    // While timers are refused SetTimer answers 0, which a program must be ready for; the same
    // call succeeds once the refusal is lifted.
    platform::RefuseTimers(true);
    EXPECT_EQ(SetTimer(hwnd, 2, 200, nullptr), 0);
    platform::RefuseTimers(false);
    EXPECT_EQ(SetTimer(hwnd, 2, 200, nullptr), 2);
    // Without a window the id passed in does not count: the system chooses one, and all that is
    // known of it is that it is not 0.
    EXPECT_EQ(SetTimer(0, 0, 200, nullptr) == 0, false) << "a timer without a window";
}

TEST_F(MessageFixture, PostQuitMessageEndsGetMessageWithItsCode) {
    HWND hwnd = Popup(0, 0, 10, 10);
    Drain();
    PostMessage(hwnd, WM_USER, 1, 2);
    // The quit is a mark, not a place in the queue: the message posted before it is still
    // delivered, and then GetMessage returns false.
    PostQuitMessage(7);
    MSG msg;
    EXPECT_TRUE(GetMessage(&msg, 0, 0, 0)) << "posted messages come first";
    EXPECT_EQ(msg.message, UINT(WM_USER));
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7);
    // The quit message comes once the posted messages are gone, before input.
    platform::InjectInput(Key(platform::InputEvent::Kind::KeyDown, 'A'));
    // The key was injected first and yet the quit is retrieved before it.
    PostQuitMessage(3);
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.wParam, 3);
    EXPECT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_KEYDOWN)) << "the quit message is taken once";
}

TEST_F(MessageFixture, MessagesAreRetrievedPostedThenInputThenPaintThenTimers) {
    HWND hwnd = Popup(0, 0, 10, 10);
    Drain();
    SetTimer(hwnd, 1, 50, nullptr);
    // Goes past the 50 ms period, so the timer is due before anything else is asked for. The
    // sources are then set off in the reverse of the order in which they must come out.
    Sleep(60);
    InvalidateRect(hwnd, nullptr, FALSE);
    platform::InjectInput(Key(platform::InputEvent::Kind::KeyDown, VK_LEFT));
    PostMessage(hwnd, WM_USER + 5, 0, 0);
    PostMessage(hwnd, WM_USER + 6, 0, 0);
    std::vector<UINT> order;
    MSG msg;
    // Limited to five rounds, so that a wrong order shows in the comparison instead of in a loop
    // without end.
    for (int i = 0; i < 5 && GetMessage(&msg, 0, 0, 0); ++i) {
        order.push_back(msg.message);
        // WM_PAINT comes back as long as the window still has an area to paint, so without the
        // dispatch the timer would never get its turn.
        DispatchMessage(&msg);
    }
    std::vector<UINT> expected = {WM_USER + 5, WM_USER + 6, WM_KEYDOWN, WM_PAINT, WM_TIMER};
    EXPECT_EQ(order, expected);
    // msg holds the last message, the timer's, stamped with the virtual clock: 60 ms after the
    // start, as only the Sleep moved it.
    EXPECT_EQ(msg.time, DWORD(60));
}

TEST_F(MessageFixture, TranslateMessageMakesCharactersOfKeys) {
    HWND hwnd = Popup(0, 0, 10, 10);
    Drain();
    // Columns: key, shift, ctrl, alt, the key message, the character message (0: none), the
    // character.
    struct Case {
        uint16_t key;
        bool shift, ctrl, alt;
        UINT keyMessage, charMessage;
        WPARAM character;
    };
    // The characters are those of a US keyboard, where Shift+1 is '!'. Ctrl with a letter gives
    // its place in the alphabet, so C gives 3. Alt turns both messages into their system kind.
    const Case cases[] = {
        {'A', false, false, false, WM_KEYDOWN, WM_CHAR, 'a'},
        {'A', true, false, false, WM_KEYDOWN, WM_CHAR, 'A'},
        {'1', true, false, false, WM_KEYDOWN, WM_CHAR, '!'},
        {'C', false, true, false, WM_KEYDOWN, WM_CHAR, 3},  // Ctrl+C
        {VK_RETURN, false, false, false, WM_KEYDOWN, WM_CHAR, '\r'},
        {VK_SPACE, false, false, false, WM_KEYDOWN, WM_CHAR, ' '},
        {'X', false, false, true, WM_SYSKEYDOWN, WM_SYSCHAR, 'x'},
        {VK_LEFT, false, false, false, WM_KEYDOWN, 0, 0},
        {VK_F1, false, false, false, WM_KEYDOWN, 0, 0},
    };
    for (const Case& c : cases) {
        platform::InjectInput(
            Key(platform::InputEvent::Kind::KeyDown, c.key, c.shift, c.ctrl, c.alt));
        MSG msg;
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
        // The window became active and took the focus when it was made.
        EXPECT_EQ(msg.hwnd, hwnd) << "keys go to the focus window";
        EXPECT_EQ(msg.message, c.keyMessage) << "key " << c.key;
        EXPECT_EQ(msg.wParam, c.key);
        // The return value says whether a character was posted, so it must agree with the message
        // looked for next.
        EXPECT_EQ(TranslateMessage(&msg), c.charMessage != 0);
        MSG next;
        bool more = PeekMessage(&next, 0, 0, 0, PM_REMOVE);
        if (c.charMessage == 0) {
            // Another message may follow a key without a character; only a character message would
            // be wrong.
            EXPECT_FALSE(more && (next.message == WM_CHAR || next.message == WM_SYSCHAR));
            continue;
        }
        ASSERT_TRUE(more);
        EXPECT_EQ(next.message, c.charMessage) << "key " << c.key;
        EXPECT_EQ(next.wParam, c.character) << "key " << c.key;
        // Lets the key up again, so that no key-up and no pressed key is carried into the next
        // case.
        platform::InjectInput(Key(platform::InputEvent::Kind::KeyUp, c.key));
        Drain();
    }
    platform::InjectInput(Key(platform::InputEvent::Kind::KeyDown, 'Q', true));
    MSG msg;
    PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
    // GetKeyState has its highest bit set for a key that is down, which makes the value negative.
    // It goes by the messages already taken, hence a PeekMessage before each check.
    EXPECT_LT(GetKeyState('Q'), 0) << "down";
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    platform::InjectInput(Key(platform::InputEvent::Kind::KeyUp, 'Q'));
    PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
    EXPECT_EQ(msg.message, UINT(WM_KEYUP));
    EXPECT_GE(GetKeyState('Q'), 0) << "up";
}

// Backends whose input holds characters of their own (a real keyboard) send each after its
// key-down; the character is the window's that got the key-down, also when that key-down moved
// the focus (a saver whose key opens the password dialog), as TranslateMessage would have
// posted it to that window.
TEST_F(MessageFixture, BackendCharactersBelongToTheWindowOfTheirKeyDown) {
    using Kind = platform::InputEvent::Kind;
    HWND saver = Popup(0, 0, 10, 10);
    HWND dialog = Popup(20, 0, 10, 10);
    SetFocus(saver);
    Drain();
    auto character = [](char c) {
        platform::InputEvent event;
        event.kind = Kind::Char;
        event.character = uint8_t(c);
        return event;
    };
    // What the tests below compare of a message: its window, its number and its wParam.
    struct Expected {
        HWND hwnd;
        UINT message;
        WPARAM wParam;
    };
    // Takes one message without translating or dispatching it, so the characters come from the
    // injected events alone and the focus moves only where the test moves it.
    auto next = [](const char* what) {
        MSG msg{};
        EXPECT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) << what;
        return Expected{msg.hwnd, msg.message, msg.wParam};
    };

    // All three events are queued before the first is retrieved, so the focus changes while the
    // character is already waiting.
    platform::InjectInput(Key(Kind::KeyDown, VK_SPACE));
    platform::InjectInput(character(' '));
    platform::InjectInput(Key(Kind::KeyUp, VK_SPACE));
    Expected down = next("key-down");
    EXPECT_EQ(down.hwnd, saver);
    SetFocus(dialog);  // what the key-down's handling does before the character is taken
    Expected typed = next("character");
    EXPECT_EQ(typed.hwnd, saver) << "the waking key's character went to the new focus";
    EXPECT_EQ(typed.message, UINT(WM_CHAR));
    EXPECT_EQ(typed.wParam, WPARAM(' '));
    EXPECT_EQ(next("key-up").hwnd, dialog) << "the key-up goes to the focus of its time";

    // After the key came up, typing goes to the focus.
    platform::InjectInput(Key(Kind::KeyDown, 'P', true));
    platform::InjectInput(character('P'));
    platform::InjectInput(Key(Kind::KeyUp, 'P'));
    EXPECT_EQ(next("key-down").hwnd, dialog);
    Expected p = next("character");
    EXPECT_EQ(p.hwnd, dialog);
    EXPECT_EQ(p.wParam, WPARAM('P'));
    next("key-up");
    // No key is down, so there is no earlier window to go by and the focus decides.
    platform::InjectInput(character('x'));
    EXPECT_EQ(next("character alone").hwnd, dialog);

    // The window of the key-down gone: its character is dropped, not given to another.
    platform::InjectInput(Key(Kind::KeyDown, 'Q'));
    platform::InjectInput(character('q'));
    EXPECT_EQ(next("key-down").hwnd, dialog);
    SetFocus(saver);
    // The 'q' is still queued when its window goes. The saver has the focus by now and must not
    // get it.
    DestroyWindow(dialog);
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
        EXPECT_NE(msg.message, UINT(WM_CHAR)) << "to " << msg.hwnd;
    // Lets Q up so that no key is left down.
    platform::InjectInput(Key(Kind::KeyUp, 'Q'));
    Drain();
}

// A close request is the user's Alt+F4 for the focus window, which may refuse it; a wheel turn
// goes to the focus window with its turn; a key without a Windows 3.1 code is a key.
TEST_F(MessageFixture, CloseRequestWheelAndUnknownKeysAreInputForTheFocus) {
    using Kind = platform::InputEvent::Kind;
    HWND hwnd = Popup(0, 0, 10, 10);
    Drain();
    platform::InputEvent close;
    close.kind = Kind::Close;
    // Turns into a press and a release of F4 with Alt. The messages are only retrieved here, not
    // dispatched, so the window is not closed.
    platform::InjectInput(close);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.message, UINT(WM_SYSKEYDOWN));
    EXPECT_EQ(msg.wParam, WPARAM(VK_F4));
    // Bit 29 of lParam is the flag that Alt was down with the key.
    EXPECT_NE(msg.lParam & (1L << 29), 0) << "with Alt";
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_SYSKEYUP));
    EXPECT_FALSE(platform::TerminationRequested()) << "a close request alone ends nothing";

    platform::InputEvent wheel;
    wheel.kind = Kind::Wheel;
    wheel.wheel = -2;
    wheel.x = 5;
    wheel.y = 6;
    platform::InjectInput(wheel);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.message, UINT(WM_MOUSEWHEEL));
    // Two notches towards the user: -2 times 120 is -240. The wParam is cast to a signed 16-bit
    // value because the turn would otherwise read as a large positive number.
    EXPECT_EQ(int16_t(msg.wParam), -240) << "120 a notch, towards the user negative";
    EXPECT_EQ(msg.lParam, MAKELONG(5, 6));

    platform::InjectInput(Key(Kind::KeyDown, platform::kUnknownKey));
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_KEYDOWN));
    EXPECT_EQ(msg.wParam, WPARAM(platform::kUnknownKey));
    EXPECT_FALSE(TranslateMessage(&msg)) << "no character";
}

TEST_F(MessageFixture, KeysWithoutAFocusGoToTheActiveWindowAsSystemKeys) {
    HWND hwnd = Popup(0, 0, 10, 10);
    Drain();
    // No window has the focus now, but hwnd is still the active one.
    SetFocus(0);
    platform::InjectInput(Key(platform::InputEvent::Kind::KeyDown, 'K'));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, hwnd);
    // It is a system key although Alt was not down, and that is how a window can tell that it got
    // the key for want of a focus.
    EXPECT_EQ(msg.message, UINT(WM_SYSKEYDOWN));
}

TEST_F(MessageFixture, MouseMessagesGoToTheEnabledWindowUnderTheCursor) {
    HWND left = Popup(0, 0, 100, 100);
    HWND right = Popup(200, 0, 100, 100);
    Drain();
    // The window made last is active, so the click on left has to move the activation.
    ASSERT_EQ(GetActiveWindow(), right);
    testlog::Log().log.clear();
    // Focus changes come along with the activation; leaving them out keeps the expected rows to
    // activation and mouse.
    testlog::Log().ignored.push_back(WM_SETFOCUS);
    testlog::Log().ignored.push_back(WM_KILLFOCUS);
    // Both button events lie in left and the move in right, so the target has to be found anew for
    // each event.
    platform::InjectInput(Mouse(platform::InputEvent::Kind::ButtonDown, 30, 40));
    platform::InjectInput(Mouse(platform::InputEvent::Kind::ButtonUp, 30, 40));
    platform::InjectInput(Mouse(platform::InputEvent::Kind::MouseMove, 250, 60));
    Drain();
    static constexpr Row kExpected[] = {
        {1, WM_NCACTIVATE, Check::WParam, FALSE},
        {1, WM_ACTIVATE, Check::WParam, WA_INACTIVE},
        {0, WM_NCACTIVATE, Check::WParam, TRUE},
        {0, WM_ACTIVATE, Check::WParam, WA_CLICKACTIVE},  // the click activates first
        {0, WM_LBUTTONDOWN, Check::WParam, MK_LBUTTON},
        {0, WM_LBUTTONUP, Check::WParam, 0},
        {1, WM_MOUSEMOVE, Check::WParam, 0},
    };
    // The first column of each row is an index into this list: 0 is left and 1 is right.
    testlog::ExpectSequence({left, right}, kExpected);
    const std::vector<testlog::Entry>& log = testlog::Log().log;
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[4].lParam, MAKELONG(30, 40));
    // right begins at x = 200, so the screen's 250 is its 50.
    EXPECT_EQ(log[6].lParam, MAKELONG(50, 60)) << "client coordinates";
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 250);

    EnableWindow(left, FALSE);
    testlog::Log().log.clear();
    // With nothing ignored the log shows the cursor questions too, which the sequence above went
    // without.
    testlog::Log().ignored.clear();
    platform::InjectInput(Mouse(platform::InputEvent::Kind::ButtonDown, 30, 40));
    platform::InjectInput(Mouse(platform::InputEvent::Kind::MouseMove, 31, 40));
    Drain();
    ASSERT_EQ(testlog::Log().log.size(), 2u) << "a disabled window gets no mouse input";
    EXPECT_EQ(testlog::Log().log[0].message, UINT(WM_SETCURSOR)) << "only the cursor question";
    EXPECT_EQ(testlog::Log().log[0].lParam, MAKELONG(0xFFFE, WM_LBUTTONDOWN)) << "HTERROR";
    // The low word is the hit-test code and the high word the mouse message. The move is asked
    // about with 1, client area, and the press above with 0xFFFE, which is -2.
    EXPECT_EQ(testlog::Log().log[1].lParam, MAKELONG(1, WM_MOUSEMOVE));
    testlog::Log().log.clear();

    SetCapture(right);
    platform::InjectInput(Mouse(platform::InputEvent::Kind::MouseMove, 20, 10));
    Drain();
    ASSERT_EQ(testlog::Log().log.size(), 1u);
    EXPECT_EQ(testlog::Log().log[0].hwnd, right) << "the capture gets the mouse anywhere";
    // Client coordinates may be negative under a capture: 20 on the screen less the window's 200
    // is -180. The single log entry also shows that no cursor question is asked meanwhile.
    EXPECT_EQ(testlog::Log().log[0].lParam, MAKELONG(-180, 10));
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), 0);
}

TEST_F(MessageFixture, MouseMessagesFirstAskTheWindowForTheCursor) {
    // In the client area the cursor question comes first; on the caption the window is asked
    // what lies there (WM_NCHITTEST), then for the cursor, and the press is a frame message,
    // which DefWindowProc turns into the move command. The move's own loop takes the release,
    // which ends it where it began.
    HWND hwnd = Popup(10, 10, 100, 100, "Recorder", WS_POPUP | WS_VISIBLE | WS_CAPTION);
    Drain();
    // The cursor and hit-test questions are the subject here, so nothing may be left out of the
    // log.
    testlog::Log().ignored.clear();
    testlog::Log().log.clear();
    // The window begins at (10, 10): y = 50 is in its client area and y = 20 in its caption.
    platform::InjectInput(Mouse(platform::InputEvent::Kind::MouseMove, 50, 50));
    platform::InjectInput(Mouse(platform::InputEvent::Kind::ButtonDown, 50, 20));
    platform::InjectInput(Mouse(platform::InputEvent::Kind::ButtonUp, 50, 20));
    Drain();
    static constexpr Row kExpected[] = {
        {0, WM_SETCURSOR, Check::WParam, 0},
        {0, WM_MOUSEMOVE},
        {0, WM_NCHITTEST},
        {0, WM_SETCURSOR, Check::WParam, 0},
        {0, WM_NCLBUTTONDOWN, Check::WParam, HTCAPTION},
        {0, WM_SYSCOMMAND, Check::WParam, SC_MOVE | HTCAPTION},
    };
    // The handle is known only at run time, so the constant rows are copied and the wParam of both
    // WM_SETCURSOR rows, the window asked, is filled in.
    Row expected[6];
    std::copy(std::begin(kExpected), std::end(kExpected), expected);
    expected[0].wParam = expected[3].wParam = hwnd;
    testlog::ExpectSequence({hwnd}, expected);
    const std::vector<testlog::Entry>& log = testlog::Log().log;
    // Six entries and no button-up among them: the release went to the move's loop and not to the
    // window.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].lParam, MAKELONG(1, WM_MOUSEMOVE)) << "HTCLIENT";
    EXPECT_EQ(log[2].lParam, MAKELONG(50, 20)) << "screen coordinates";
    EXPECT_EQ(log[3].lParam, MAKELONG(2, WM_LBUTTONDOWN)) << "HTCAPTION";
    // A frame message keeps screen coordinates, where the client messages of the test before this
    // one had them taken from the window's corner.
    EXPECT_EQ(log[4].lParam, MAKELONG(50, 20));
    RECT rect;
    GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 10);
    EXPECT_EQ(GetCapture(), 0) << "the move gives the capture back";
}

TEST_F(MessageFixture, ASecondQuickClickNearbyIsADoubleClickForClassesThatAskForIt) {
    // Columns: class, time between the clicks, distance, the second button-down message.
    struct Case {
        const char* cls;
        uint64_t gap;
        int dx;
        UINT second;
    };
    // Both limits are inclusive: 500 ms and 4 pixels still make a double click, while 501 ms or 5
    // pixels make a new single one.
    const Case cases[] = {
        {"Clicks", 300, 0, WM_LBUTTONDBLCLK}, {"Clicks", 500, 4, WM_LBUTTONDBLCLK},
        {"Clicks", 501, 0, WM_LBUTTONDOWN},    // too late
        {"Clicks", 100, 5, WM_LBUTTONDOWN},    // too far
        {"Recorder", 100, 0, WM_LBUTTONDOWN},  // the class has no CS_DBLCLKS
    };
    for (const Case& c : cases) {
        // Each case clicks on a window of its own, as the class differs from case to case.
        HWND hwnd = Popup(0, 0, 100, 100, c.cls);
        Drain();
        platform::InjectInput(Mouse(platform::InputEvent::Kind::ButtonDown, 10, 10));
        platform::InjectInput(Mouse(platform::InputEvent::Kind::ButtonUp, 10, 10));
        Drain();
        Sleep(c.gap);
        // Drops the first click's messages, so that entry 0 is the second press.
        testlog::Log().log.clear();
        platform::InjectInput(Mouse(platform::InputEvent::Kind::ButtonDown, 10 + c.dx, 10));
        Drain();
        ASSERT_FALSE(testlog::Log().log.empty());
        EXPECT_EQ(testlog::Log().log[0].message, c.second)
            << c.cls << " gap " << c.gap << " dx " << c.dx;
        // Every press gets its release, so the next case starts with the button up.
        platform::InjectInput(Mouse(platform::InputEvent::Kind::ButtonUp, 10, 10));
        Drain();
        DestroyWindow(hwnd);
    }
}

// A modal loop of the kind DialogBox runs, with the hook seeing each message once.
struct HookLog {
    // The loop's code and the message, for each call of the newer hook.
    std::vector<std::pair<int16_t, UINT>> seen;
    // The hook that was there before. It has to be set before the loop runs, as SwallowingHook
    // passes on to it.
    HOOKPROC previous = nullptr;
    // The messages that neither hook took, noted by the loop itself.
    std::vector<UINT> dispatched;
};
// A hook function is given no data of its own, so it finds the test's local log here. The pointer
// is set before the hook goes in and cleared after it is out.
HookLog* hookLog = nullptr;

LRESULT SwallowingHook(int16_t code, WPARAM wParam, LPMSG msg) {
    hookLog->seen.push_back({code, msg->message});
    if (code >= 0 && msg->message == WM_USER + 1)
        return 1;  // taken: the loop must not process it
    return DefHookProc(code, wParam, msg, &hookLog->previous);
}

int outerCalls = 0;
// The older hook, reached only when the newer one passes a message on. It ends the chain by
// answering itself, nonzero for WM_USER + 2.
LRESULT OuterHook(int16_t, WPARAM, LPMSG msg) {
    ++outerCalls;
    return msg->message == WM_USER + 2 ? 1 : 0;
}

void RunModalLoop(HWND hwnd) {
    MSG msg;
    // IsWindow is asked first: once the window is gone GetMessage would wait for a message that
    // nobody sends.
    while (IsWindow(hwnd) && GetMessage(&msg, 0, 0, 0)) {
        // A nonzero answer from the hooks means the message has been dealt with, so it is neither
        // translated nor dispatched.
        if (platform::CallMessageFilter(msg, MSGF_DIALOGBOX))
            continue;
        hookLog->dispatched.push_back(msg.message);
        // This message stands for the one that closes a dialog: the condition above then ends the
        // loop.
        if (msg.message == WM_USER + 3)
            DestroyWindow(hwnd);
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

TEST_F(MessageFixture, TheHookSeesTheModalLoopsMessagesAndCanSwallowThem) {
    HookLog log;
    hookLog = &log;
    HWND hwnd = Popup(0, 0, 10, 10);
    Drain();
    EXPECT_EQ(SetWindowsHook(WH_MSGFILTER, OuterHook), nullptr);
    // Kept in the log because SwallowingHook has to hand the messages it does not take to
    // OuterHook.
    log.previous = SetWindowsHook(WH_MSGFILTER, SwallowingHook);
    EXPECT_EQ(log.previous, OuterHook) << "SetWindowsHook gives the previous hook";
    // One message for each outcome: the first passes both hooks, + 1 is taken by the newer, + 2 by
    // the older, and + 3 passes both and ends the loop.
    PostMessage(hwnd, WM_USER, 0, 0);
    PostMessage(hwnd, WM_USER + 1, 0, 0);
    PostMessage(hwnd, WM_USER + 2, 0, 0);
    PostMessage(hwnd, WM_USER + 3, 0, 0);
    testlog::Log().log.clear();
    RunModalLoop(hwnd);
    std::vector<std::pair<int16_t, UINT>> seen = {{MSGF_DIALOGBOX, WM_USER},
                                                  {MSGF_DIALOGBOX, WM_USER + 1},
                                                  {MSGF_DIALOGBOX, WM_USER + 2},
                                                  {MSGF_DIALOGBOX, WM_USER + 3}};
    EXPECT_EQ(log.seen, seen) << "each message once, with the loop's code";
    // Four messages less the one that the newer hook kept for itself make three.
    EXPECT_EQ(outerCalls, 3) << "passed on except the one the newer hook took";
    std::vector<UINT> dispatched = {WM_USER, WM_USER + 3};
    EXPECT_EQ(log.dispatched, dispatched) << "what either hook answered nonzero is dropped";
    for (const testlog::Entry& e : testlog::Log().log)
        EXPECT_TRUE(e.message != WM_USER + 1 && e.message != WM_USER + 2);
    EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, SwallowingHook));
    // A hook can be taken out once; the second try finds it gone and says so.
    EXPECT_FALSE(UnhookWindowsHook(WH_MSGFILTER, SwallowingHook));
    EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, OuterHook));
    MSG msg{};
    EXPECT_FALSE(platform::CallMessageFilter(msg, MSGF_DIALOGBOX)) << "no hook";
    hookLog = nullptr;
}

TEST_F(MessageFixture, TerminationCancelsDialogsInnermostFirstAndClosesTheRest) {
    HWND saver = Popup(0, 0, 100, 100);
    // Each window is owned by the one before, as when a dialog opens another, and the owner takes
    // its owned windows along when it is destroyed.
    HWND outer = Popup(10, 10, 50, 50, "Recorder", WS_POPUP | WS_VISIBLE, saver);
    HWND inner = Popup(20, 20, 20, 20, "Recorder", WS_POPUP | WS_VISIBLE, outer);
    // Both are plain recorder windows; the mark alone makes the termination treat them as dialogs
    // and send them IDCANCEL.
    platform::MarkAsDialog(outer);
    platform::MarkAsDialog(inner);
    Drain();
    testlog::Log().log.clear();
    testlog::Log().ignored.push_back(WM_NCACTIVATE);
    testlog::Log().ignored.push_back(WM_ACTIVATE);
    testlog::Log().ignored.push_back(WM_SETFOCUS);
    testlog::Log().ignored.push_back(WM_KILLFOCUS);
    EXPECT_FALSE(platform::TerminationRequested());
    platform::InputEvent quit;
    quit.kind = platform::InputEvent::Kind::Quit;
    platform::InjectInput(quit);
    // The request is known as soon as the event is injected, before a message has been retrieved.
    EXPECT_TRUE(platform::TerminationRequested());
    MSG msg;
    // All the messages listed below come out of this one GetMessage and the dispatch of its
    // message.
    GetMessage(&msg, 0, 0, 0);
    DispatchMessage(&msg);
    // The first column is 0 for saver, 1 for outer and 2 for inner. The cancels do not destroy
    // anything here; closing the saver does, and each window is gone before its owner.
    static constexpr Row kExpected[] = {
        {2, WM_COMMAND, Check::WParam, IDCANCEL},
        {1, WM_COMMAND, Check::WParam, IDCANCEL},
        {0, WM_CLOSE},
        {2, WM_DESTROY},
        {2, WM_NCDESTROY},
        {1, WM_DESTROY},
        {1, WM_NCDESTROY},
        {0, WM_DESTROY},
        {0, WM_NCDESTROY},
    };
    testlog::ExpectSequence({saver, outer, inner}, kExpected);
}

int penCalls = 0;
// Adds the flags on registering and takes them off again on unregistering, so matching calls leave
// the count at 0.
void PenStandIn(WORD flags, BOOL registering) {
    penCalls += registering ? int(flags) : -int(flags);
}

TEST_F(MessageFixture, PenModuleAndProcedureInstances) {
    // The metric is the handle of the pen module, and 0 where there is none.
    EXPECT_EQ(GetSystemMetrics(SM_PENWINDOWS), 0);
    EXPECT_EQ(GetProcAddress(0, "RegisterPenApp"), nullptr);
    platform::InstallPenModuleForTest(PenStandIn);
    HMODULE pen = HMODULE(GetSystemMetrics(SM_PENWINDOWS));
    ASSERT_NE(pen, 0);
    FARPROC entry = GetProcAddress(pen, "RegisterPenApp");
    ASSERT_NE(entry, nullptr);
    // FARPROC says nothing of the parameters, so the pointer must be cast back to the type of the
    // function before it is called.
    reinterpret_cast<PENAPPPROC>(entry)(1, TRUE);
    EXPECT_EQ(penCalls, 1);
    EXPECT_EQ(GetProcAddress(pen, "Other"), nullptr);
    // The entry belongs to the pen module alone; asking another module for the same name finds
    // nothing.
    EXPECT_EQ(GetProcAddress(platform::PlatformInstance(), "RegisterPenApp"), nullptr);

    FARPROC proc = reinterpret_cast<FARPROC>(PenStandIn);
    EXPECT_EQ(MakeProcInstance(proc, 0), nullptr) << "no instance";
    EXPECT_EQ(MakeProcInstance(nullptr, platform::PlatformInstance()), nullptr);
    // The instance is the function itself, with no thunk around it, but it is counted all the
    // same.
    EXPECT_EQ(MakeProcInstance(proc, platform::PlatformInstance()), proc);
    // One, as the two refused calls above made none.
    EXPECT_EQ(platform::LiveProcInstances(), 1);
    FreeProcInstance(proc);
    EXPECT_EQ(platform::LiveProcInstances(), 0);
}

TEST_F(MessageFixture, RegisteredMessagesCursorAndDeactivation) {
    UINT help = RegisterWindowMessage("ScreenSaver.Vell");
    // Registered messages are numbered from 0xC000 up, clear of WM_USER and the numbers a program
    // chooses itself.
    EXPECT_GE(help, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("screensaver.vell"), help) << "names compare without case";
    EXPECT_NE(RegisterWindowMessage("Another"), help);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);

    // Outside the screen on both axes: -5 becomes 0, and 900 becomes 479, the last row of a screen
    // 480 high.
    SetCursorPos(-5, 900);
    POINT point;
    GetCursorPos(&point);
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 479) << "clamped to the screen";
    EXPECT_TRUE(Drain().empty()) << "moving the cursor from the program makes no mouse message";
    EXPECT_TRUE(backend->cursorVisible());
    // Without a cursor shape nothing is shown, and the backend has to be told.
    SetCursor(0);
    EXPECT_FALSE(backend->cursorVisible());

    HWND first = Popup(0, 0, 10, 10);
    HWND second = Popup(20, 0, 10, 10);
    Drain();
    testlog::Log().log.clear();
    platform::InputEvent deactivate;
    deactivate.kind = platform::InputEvent::Kind::Deactivate;
    // Stands for the user turning to another program, which differs from one of this program's
    // windows losing the activation to another.
    platform::InjectInput(deactivate);
    Drain();
    int activateApp = 0;
    for (const testlog::Entry& e : testlog::Log().log)
        activateApp += e.message == WM_ACTIVATEAPP && e.wParam == FALSE &&
                       (e.hwnd == first || e.hwnd == second);
    EXPECT_EQ(activateApp, 2) << "every top-level window hears it";
    EXPECT_EQ(testlog::Log().log.size(), 2u) << "and nothing else";
    EXPECT_EQ(GetActiveWindow(), second) << "activation among the program's windows stays";
    testlog::Log().log.clear();
    // The point lies in second, which was active all along, so what the click changes is the
    // program's standing and not the active window.
    platform::InjectInput(Mouse(platform::InputEvent::Kind::ButtonDown, 25, 5));
    Drain();
    int reactivated = 0;
    for (const testlog::Entry& e : testlog::Log().log)
        reactivated += e.message == WM_ACTIVATEAPP && e.wParam == TRUE;
    // Both windows are told, not only the one that was clicked.
    EXPECT_EQ(reactivated, 2) << "a click brings the program back";
}

}  // namespace
