// The F1 help hook: the climb to the dialog, the codes it answers, what it hands on.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "shell/entry.h"
#include "shell/help_hook.h"
#include "win16/user.h"

namespace {

// The hook installed before ours: records what reaches it.
struct Handed {
    int16_t code;
    UINT message;
};
std::vector<Handed> handedOn;
const LRESULT previousAnswer = 42;

LRESULT PreviousHook(int16_t code, WPARAM, LPMSG message) {
    handedOn.push_back({code, message->message});
    return previousAnswer;
}

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class HelpHookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetShellGlobals();
        handedOn.clear();
        helpMessage = RegisterWindowMessage("ScreenSaver.Vell");
        ASSERT_NE(helpMessage, 0);
        SetWindowsHook(WH_MSGFILTER, PreviousHook);
        previousHook = SetWindowsHook(WH_MSGFILTER, HELPMESSAGEFILTERHOOKFUNCTION);

        WNDCLASS wc = {};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "HookTestWindow";
        ASSERT_NE(RegisterClass(&wc), 0);
        dialog_ = CreateWindow("HookTestWindow", "dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10,
                               10, 300, 200, 0, 0, 0, 0);
        group_ = CreateWindow("HookTestWindow", "", WS_CHILD | WS_VISIBLE, 5, 5, 200, 100, dialog_,
                              0, 0, 0);
        edit_ = CreateWindow("HookTestWindow", "", WS_CHILD | WS_VISIBLE, 5, 5, 80, 20, group_, 0,
                             0, 0);
        // A second pop-up owned by the first: its owner is no parent to climb to.
        owned_ = CreateWindow("HookTestWindow", "owned", WS_POPUP | WS_VISIBLE, 50, 50, 100, 100,
                              dialog_, 0, 0, 0);
        ASSERT_NE(dialog_, 0);
        ASSERT_NE(group_, 0);
        ASSERT_NE(edit_, 0);
        ASSERT_NE(owned_, 0);
    }

    // The window the help message was posted to, 0 when none was.
    HWND PostedTo() {
        MSG msg;
        if (!PeekMessage(&msg, 0, helpMessage, helpMessage, PM_REMOVE)) {
            return 0;
        }
        return msg.hwnd;
    }

    platform::ScopedContext context_;
    HWND dialog_ = 0, group_ = 0, edit_ = 0, owned_ = 0;
};

TEST_F(HelpHookTest, F1InADialogIsPostedToTheDialogAndConsumed) {
    // window that has the message, window that gets the help message
    const struct {
        HWND from;
        HWND to;
    } cases[] = {{edit_, dialog_}, {group_, dialog_}, {dialog_, dialog_}, {owned_, owned_}};
    for (const auto& c : cases) {
        MSG msg = {c.from, WM_KEYDOWN, VK_F1, 0, 0, {0, 0}};
        EXPECT_EQ(HELPMESSAGEFILTERHOOKFUNCTION(MSGF_DIALOGBOX, 0, &msg), 1);
        EXPECT_EQ(PostedTo(), c.to);
        EXPECT_EQ(PostedTo(), 0);  // exactly one
    }
    // An auto-repeated key-down, with shift keys down, posts once per key-down.
    MSG repeat = {edit_, WM_KEYDOWN, VK_F1, MAKELPARAM(1, 0x403B), 0, {0, 0}};
    EXPECT_EQ(HELPMESSAGEFILTERHOOKFUNCTION(MSGF_DIALOGBOX, 0, &repeat), 1);
    EXPECT_EQ(HELPMESSAGEFILTERHOOKFUNCTION(MSGF_DIALOGBOX, 0, &repeat), 1);
    EXPECT_EQ(PostedTo(), dialog_);
    EXPECT_EQ(PostedTo(), dialog_);
    EXPECT_TRUE(handedOn.empty());
}

TEST_F(HelpHookTest, OtherCodesAndMessagesAreNotTurnedIntoHelp) {
    // code, message, wParam, window, result, handed on
    const struct {
        int16_t code;
        UINT message;
        WPARAM wParam;
        HWND hwnd;
        LRESULT result;
        bool handed;
    } cases[] = {
        {MSGF_MESSAGEBOX, WM_KEYDOWN, VK_F1, dialog_, 0, false},
        {MSGF_MENU, WM_KEYDOWN, VK_F1, dialog_, 0, false},
        {-1, WM_KEYDOWN, VK_F1, edit_, previousAnswer, true},
        {MSGF_DIALOGBOX, WM_KEYUP, VK_F1, edit_, previousAnswer, true},
        {MSGF_DIALOGBOX, WM_SYSKEYDOWN, VK_F1, edit_, previousAnswer, true},  // Alt+F1
        {MSGF_DIALOGBOX, WM_KEYDOWN, VK_F2, edit_, previousAnswer, true},
        {MSGF_DIALOGBOX, WM_CHAR, 'p', edit_, previousAnswer, true},
        {MSGF_DIALOGBOX, helpMessage, 0, dialog_, previousAnswer, true},
        {MSGF_DIALOGBOX, WM_KEYDOWN, VK_F1, 0, previousAnswer, true},  // no window to climb
    };
    for (const auto& c : cases) {
        handedOn.clear();
        MSG msg = {c.hwnd, c.message, c.wParam, 0, 0, {0, 0}};
        EXPECT_EQ(HELPMESSAGEFILTERHOOKFUNCTION(c.code, 0, &msg), c.result)
            << c.code << " " << std::hex << c.message;
        EXPECT_EQ(PostedTo(), 0) << c.code << " " << std::hex << c.message;
        ASSERT_EQ(handedOn.size(), c.handed ? 1u : 0u) << c.code << " " << std::hex << c.message;
        if (c.handed) {
            EXPECT_EQ(handedOn[0].code, c.code);
            EXPECT_EQ(handedOn[0].message, c.message);
        }
    }
}

}  // namespace
