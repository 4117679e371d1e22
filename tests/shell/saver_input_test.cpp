// The saver window's default handling: which input wakes it, the movement test, the cursor
// nudge, and the wake-up states around the password check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/platform.h"
#include "platform/formats/resource_module.h"
#include "settings/settings.h"
#include "shell/entry.h"
#include "shell/saver_input.h"
#include "win16/user.h"

const platform::ResourceModule& FendashResources();

namespace {

namespace fs = std::filesystem;

// A module with no dialogs: the get-password dialog cannot be made from it, so a protected
// wake-up is always refused.
const platform::ResourceModule noDialogsModule = {"NODLG", "", nullptr, 0, nullptr, 0};

enum class Protection { Off, On };

class SaverInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("fendash-input-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        platform::SetWindowsDirectory(dir_.string());
        ResetShellGlobals();
        ResetSettings();
        ResetSaverInput();
        appInstance = platform::LoadModule(FendashResources());
        LoadString(appInstance, 1007, sectionName, sizeof sectionName);
        LoadSettingStrings();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The saver window, with SaverDefaultProc as its whole procedure.
    void MakeSaver(Protection protection) {
        if (protection == Protection::On) {
            std::ofstream(dir_ / "control.ini") << "[ScreenSaver.Vell]\r\nPWProtected=1\r\n";
        }
        HINSTANCE instance = platform::LoadModule(noDialogsModule);
        WNDCLASS wc = {};
        wc.lpfnWndProc = SaverDefaultProc;
        wc.hInstance = instance;
        wc.lpszClassName = "TestSaver";
        ASSERT_NE(RegisterClass(&wc), 0);
        saverWindow = CreateWindowEx(WS_EX_TOPMOST, "TestSaver", "", WS_POPUP | WS_VISIBLE, 0, 0,
                                     640, 480, 0, 0, instance, 0);
        ASSERT_NE(saverWindow, 0);
    }

    // Whether a close was posted to the saver since the last look.
    bool ClosePosted() {
        MSG msg;
        return PeekMessage(&msg, saverWindow, WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0;
    }

    LRESULT Send(UINT message, WPARAM wParam = 0) {
        return SendMessage(saverWindow, message, wParam, 0);
    }
    void MoveTo(int x, int y) {
        SetCursorPos(static_cast<int16_t>(x), static_cast<int16_t>(y));
        Send(WM_MOUSEMOVE);
    }
    POINT Cursor() {
        POINT p;
        GetCursorPos(&p);
        return p;
    }

    platform::ScopedContext context_;
    fs::path dir_;
};

TEST_F(SaverInputTest, MovementBeyondThreePixelsFromTheFirstPositionWakes) {
    MakeSaver(Protection::Off);
    // dx, dy from the recorded position, wakes
    static const struct {
        int dx, dy;
        bool wakes;
    } cases[] = {
        {2, -1, false}, {-3, 0, false}, {1, -2, false}, {0, 3, false},  {0, 0, false},
        {2, 2, true},   {0, -4, true},  {3, 1, true},   {-2, -2, true}, {-40, 100, true},
    };
    for (const auto& c : cases) {
        ResetSaverInput();
        // The first move records the position and never wakes, however far it went.
        MoveTo(300, 200);
        EXPECT_TRUE(firstCursorKnown);
        EXPECT_FALSE(ClosePosted());
        MoveTo(300 + c.dx, 200 + c.dy);
        EXPECT_EQ(ClosePosted(), c.wakes) << c.dx << ", " << c.dy;
        EXPECT_EQ(wakeInProgress != 0, c.wakes);
    }
}

TEST_F(SaverInputTest, SmallStepsAddUpFromTheFirstPosition) {
    MakeSaver(Protection::Off);
    MoveTo(100, 100);
    for (int step = 1; step <= 3; ++step) {
        MoveTo(100 + step, 100);
        EXPECT_FALSE(ClosePosted()) << "step " << step;
    }
    MoveTo(104, 100);
    EXPECT_TRUE(ClosePosted());
}

TEST_F(SaverInputTest, KeysButtonDownsAndTheWheelWakeOtherMessagesDoNot) {
    MakeSaver(Protection::Off);
    // message, wakes
    static const struct {
        UINT message;
        bool wakes;
    } cases[] = {
        {WM_KEYDOWN, true},        {WM_SYSKEYDOWN, true},     {WM_LBUTTONDOWN, true},
        {WM_RBUTTONDOWN, true},    {WM_MBUTTONDOWN, true},    {WM_KEYUP, false},
        {WM_SYSKEYUP, false},      {WM_CHAR, false},          {WM_SYSCHAR, false},
        {WM_LBUTTONUP, false},     {WM_RBUTTONUP, false},     {WM_LBUTTONDBLCLK, false},
        {WM_RBUTTONDBLCLK, false}, {WM_MBUTTONDBLCLK, false}, {WM_TIMER, false},
        {WM_MOUSEWHEEL, true},  // a wheel turned, which Windows 3.1 did not know
    };
    for (const auto& c : cases) {
        ResetSaverInput();
        Send(c.message, c.message == WM_KEYDOWN ? VK_SPACE : 0);
        EXPECT_EQ(ClosePosted(), c.wakes) << std::hex << c.message;
    }
}

TEST_F(SaverInputTest, ClickNudgesTheCursorUpAndAside) {
    MakeSaver(Protection::Off);
    // cursor before the click, after it
    static const struct {
        int x, y, afterX, afterY;
    } cases[] = {
        {100, 100, 101, 99},
        {639, 479, 638, 478},  // bottom-right: (+1, +1) cannot be taken in either axis
        {639, 200, 639, 199},  // right edge: y could move, so (+1, -1) with x clamped
        {0, 0, 1, 0},          // top-left: (+1, -1), clamped to the top
    };
    for (const auto& c : cases) {
        ResetSaverInput();
        SetCursorPos(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y));
        Send(WM_LBUTTONDOWN);
        POINT p = Cursor();
        EXPECT_EQ(p.x, c.afterX) << c.x << ", " << c.y;
        EXPECT_EQ(p.y, c.afterY) << c.x << ", " << c.y;
        EXPECT_TRUE(ClosePosted());
    }
}

TEST_F(SaverInputTest, OnceClosingFurtherInputAsksNothing) {
    MakeSaver(Protection::Off);
    Send(WM_KEYDOWN, 'A');
    EXPECT_TRUE(ClosePosted());
    EXPECT_TRUE(wakeInProgress);
    EXPECT_EQ(Send(WM_KEYDOWN, 'B'), 0);
    EXPECT_EQ(Send(WM_LBUTTONDOWN), 0);
    EXPECT_FALSE(ClosePosted());
    // Closing lets the activation go.
    EXPECT_NE(Send(WM_NCACTIVATE, 0), 0);
}

TEST_F(SaverInputTest, WakeEventDuringACheckReturnsAtOnce) {
    MakeSaver(Protection::Off);
    wakeInProgress = TRUE;  // as while the password dialog is up
    EXPECT_EQ(Send(WM_KEYDOWN, 'A'), 0);
    EXPECT_FALSE(ClosePosted());
    // Meanwhile the saver lets the dialog take the activation.
    EXPECT_NE(Send(WM_NCACTIVATE, 0), 0);
    wakeInProgress = FALSE;
    EXPECT_EQ(Send(WM_NCACTIVATE, 0), 0);  // watching: refuses to lose the activation
    // Not shown yet (as inside its creation), it lets a message box take the activation.
    ShowWindow(saverWindow, SW_HIDE);
    EXPECT_NE(Send(WM_NCACTIVATE, 0), 0);
}

TEST_F(SaverInputTest, RefusedWakeByMovementForgetsThePosition) {
    MakeSaver(Protection::On);
    MoveTo(200, 200);
    MoveTo(210, 200);  // wakes; the check is refused
    EXPECT_FALSE(ClosePosted());
    EXPECT_FALSE(wakeInProgress);
    EXPECT_FALSE(firstCursorKnown);
    // The next move records a new first position and does not wake.
    MoveTo(300, 300);
    EXPECT_TRUE(firstCursorKnown);
    EXPECT_EQ(firstCursorPos.x, 300);
    EXPECT_EQ(firstCursorPos.y, 300);
}

TEST_F(SaverInputTest, RefusedWakeByKeyKeepsThePosition) {
    MakeSaver(Protection::On);
    MoveTo(200, 200);
    Send(WM_KEYDOWN, 'A');
    EXPECT_FALSE(ClosePosted());
    EXPECT_FALSE(wakeInProgress);
    EXPECT_TRUE(firstCursorKnown);
    MoveTo(202, 201);  // within 3 of the old position: no wake-up, the position stays
    EXPECT_TRUE(firstCursorKnown);
    MoveTo(203, 201);  // 4 from the old position: a wake-up, refused, so it is forgotten
    EXPECT_FALSE(firstCursorKnown);
}

TEST_F(SaverInputTest, DeactivationIsMeasuredLikeMovementButKeepsThePosition) {
    MakeSaver(Protection::On);
    SetCursorPos(50, 50);
    Send(WM_ACTIVATE, WA_INACTIVE);  // records
    EXPECT_TRUE(firstCursorKnown);
    SetCursorPos(60, 50);
    Send(WM_ACTIVATEAPP, 0);  // beyond 3: a wake-up, refused; a deactivation forgets nothing
    EXPECT_TRUE(firstCursorKnown);
    EXPECT_EQ(firstCursorPos.x, 50);
    SetCursorPos(60, 50);
    Send(WM_ACTIVATE, WA_ACTIVE);  // being activated measures nothing
    EXPECT_EQ(firstCursorPos.x, 50);
}

TEST_F(SaverInputTest, ProtectionIsReadAfreshAtEveryWakeUp) {
    MakeSaver(Protection::Off);
    // Switched on while the saver runs: the next key asks (and, here, is refused).
    std::ofstream(dir_ / "control.ini") << "[ScreenSaver.Vell]\r\nPWProtected=1\r\n";
    Send(WM_KEYDOWN, 'A');
    EXPECT_FALSE(ClosePosted());
    EXPECT_FALSE(wakeInProgress);
    std::ofstream(dir_ / "control.ini") << "[ScreenSaver.Vell]\r\nPWProtected=0\r\n";
    Send(WM_KEYDOWN, 'A');
    EXPECT_TRUE(ClosePosted());
}

TEST_F(SaverInputTest, SystemCommandsThatWouldCloseOrRestartAreRefused) {
    MakeSaver(Protection::Off);
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_CLOSE), 0);
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_SCREENSAVE), 0);
    EXPECT_TRUE(IsWindow(saverWindow));
    EXPECT_FALSE(ClosePosted());
}

TEST_F(SaverInputTest, DestructionPostsTheQuitMessage) {
    MakeSaver(Protection::Off);
    DestroyWindow(saverWindow);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0);
}

}  // namespace
