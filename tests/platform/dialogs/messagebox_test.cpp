// MessageBox: the answer of each button by keyboard and mouse, Esc with and without Cancel,
// the layout (icon, text, buttons, centred), the caption, and the message-filter code.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/dialog_test_support.h"
#include "platform/dialogs/dialog.h"
#include "platform/user/look.h"

using namespace dialogtest;

namespace {

// RunBox is modal: it comes back only when the box has ended. Whatever a test wants to know about
// the open box must therefore be read inside a step and checked there or kept for later.
class MessageBoxTest : public DialogFixture {
  protected:
    // Runs a message box owned by a ticking window; each tick runs the next step with the
    // box (the active window). When the steps run out the box is left to itself.
    int16_t RunBox(const char* text, const char* caption, UINT style, std::vector<Step> steps) {
        owner = Ticker::Create(instance);
        SetActiveWindow(owner);
        SetTimer(owner, 1, 60, nullptr);
        // The tick handler holds this counter by reference and the steps by copy, so it has to be
        // cleared before RunBox returns and the counter goes away.
        size_t next = 0;
        Ticker::OnTick() = [&, steps](HWND) {
            // The counter moves on before the step is called, so a step that runs a message loop
            // of its own would not be started again by the next tick. Once the steps are used up,
            // the next tick asks for termination, so a box has one timer interval after its last
            // step to end.
            if (next < steps.size())
                steps[next++](GetActiveWindow());
            else
                platform::RequestTermination();  // a box that does not end is a failure
        };
        int16_t result = MessageBox(owner, text, caption, style);
        Ticker::OnTick() = nullptr;
        // The box disables its owner while it runs. The state has to be read here, while the
        // window still exists.
        ownerEnabledAfter = IsWindowEnabled(owner) != 0;
        DestroyWindow(owner);  // its timer must not drive the next case
        return result;
    }
    HWND owner = 0;
    bool ownerEnabledAfter = false;
};

// The step ignores the window it is given, because a key goes wherever the focus is. The arguments
// are captured by value since the step runs long after Press has returned.
Step Press(uint16_t vk, bool alt = false) {
    return [=](HWND) { Key(vk, false, alt); };
}

TEST_F(MessageBoxTest, EachButtonGivesItsAnswer) {
    // The text in the first field is printed with a failure, as it is the only thing that tells
    // the looped cases apart.
    struct Case {
        const char* what;
        UINT style;
        std::vector<Step> steps;
        int16_t result;
    };
    // style, key steps, answer
    const Case cases[] = {
        {"OK: Enter", MB_OK, {Press(VK_RETURN)}, IDOK},
        {"OK: Space on the focused OK", MB_OK, {Press(VK_SPACE)}, IDOK},
        {"OK/Cancel: Enter gives the first", MB_OKCANCEL, {Press(VK_RETURN)}, IDOK},
        {"OK/Cancel: Esc", MB_OKCANCEL, {Press(VK_ESCAPE)}, IDCANCEL},
        {"OK/Cancel: Tab, Enter", MB_OKCANCEL, {Press(VK_TAB), Press(VK_RETURN)}, IDCANCEL},
        {"Retry/Cancel: Enter gives Retry",
         MB_RETRYCANCEL | MB_ICONEXCLAMATION,
         {Press(VK_RETURN)},
         IDRETRY},
        {"Retry/Cancel: Esc", MB_RETRYCANCEL | MB_ICONEXCLAMATION, {Press(VK_ESCAPE)}, IDCANCEL},
        {"Retry/Cancel: Alt+R", MB_RETRYCANCEL, {Press('R', true)}, IDRETRY},
        {"Retry/Cancel: second button default",
         MB_RETRYCANCEL | 0x100,
         {Press(VK_RETURN)},
         IDCANCEL},
        {"OK: Esc does nothing, Enter still answers",
         MB_OK | MB_ICONHAND,
         {Press(VK_ESCAPE), [](HWND box) { EXPECT_TRUE(IsWindowVisible(box)); }, Press(VK_RETURN)},
         IDOK},
        {"OK: the greyed Close does nothing",
         MB_OK,
         {[](HWND box) { SendMessage(box, WM_SYSCOMMAND, SC_CLOSE, 0); },
          [](HWND box) { EXPECT_TRUE(IsWindowVisible(box)); }, Press(VK_RETURN)},
         IDOK},
        {"OK/Cancel: Alt+F4 cancels", MB_OKCANCEL, {Press(VK_F4, true)}, IDCANCEL},
    };
    for (const Case& c : cases) {
        // RunBox must come first: it sets ownerEnabledAfter for this case as a side effect.
        EXPECT_EQ(RunBox("Text", "Caption", c.style, c.steps), c.result) << c.what;
        EXPECT_TRUE(ownerEnabledAfter) << c.what;
    }
}

TEST_F(MessageBoxTest, MouseClickOnAButton) {
    // The answer serves as the button's control id too, so the button to click is found by the
    // value expected back.
    int16_t result = RunBox("Click me", "Mouse", MB_RETRYCANCEL,
                            {[](HWND box) { ClickOn(GetDlgItem(box, IDCANCEL)); }});
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(MessageBoxTest, LayoutCaptionAndCentring) {
    // The single step fills this in while the box is open, and the layout is checked after RunBox
    // has returned, when the windows are gone.
    struct Seen {
        char caption[64] = "";
        RECT box{}, icon{}, text{}, retry{}, cancel{};
        bool hasIcon = false;
        int16_t focus = 0;
    } seen;
    int16_t result = RunBox(
        "The first line of a message that is long enough to need wrapping in the box.\n\n"
        "After a blank line.",
        nullptr, MB_RETRYCANCEL | MB_ICONEXCLAMATION, {[&](HWND box) {
            GetWindowText(box, seen.caption, sizeof(seen.caption));
            GetWindowRect(box, &seen.box);
            HWND icon = 0, text = 0;
            // The box's controls are told apart by class and style. The low four bits of a static
            // control's style hold its kind: SS_ICON marks the icon, and any other static is taken
            // as the message text.
            for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                char cls[16];
                GetClassName(c, cls, sizeof(cls));
                if (lstrcmpi(cls, "static") == 0 && (GetWindowLong(c, GWL_STYLE) & 0x0F) == SS_ICON)
                    icon = c;
                else if (lstrcmpi(cls, "static") == 0)
                    text = c;
            }
            seen.hasIcon = icon != 0 && SendMessage(icon, STM_GETICON, 0, 0) != 0;
            if (icon)
                GetWindowRect(icon, &seen.icon);
            if (text)
                GetWindowRect(text, &seen.text);
            GetWindowRect(GetDlgItem(box, IDRETRY), &seen.retry);
            GetWindowRect(GetDlgItem(box, IDCANCEL), &seen.cancel);
            seen.focus = FocusId();
            // The picture has to be taken before the Enter below, while the box is still on the
            // screen.
            EXPECT_TRUE(platform::WriteScreenPng(OutputPath("messagebox.png")));
            Key(VK_RETURN);
        }});
    EXPECT_EQ(result, IDRETRY);
    EXPECT_STREQ(seen.caption, "Error") << "a NULL caption";
    const int w = seen.box.right - seen.box.left, h = seen.box.bottom - seen.box.top;
    // The screen is 640 by 480. One pixel of slack covers the rounding of an odd size: for a width
    // of 301 the sum gives (640 - 301) / 2 = 169, and a left edge of 168 to 170 passes.
    EXPECT_LE(std::abs(seen.box.left - (640 - w) / 2), 1);
    EXPECT_LE(std::abs(seen.box.top - (480 - h) / 2), 1);
    EXPECT_TRUE(seen.hasIcon);
    EXPECT_EQ(seen.icon.right - seen.icon.left, 32);
    EXPECT_LT(seen.icon.right, seen.text.left) << "the icon stands left of the text";
    // The first sentence should wrap to two lines or more; with the blank line and the last one
    // that makes at least four, so the height must exceed 30 pixels.
    EXPECT_GT(seen.text.bottom - seen.text.top, 3 * 10) << "wrapped and broken into lines";
    // The buttons must clear whichever reaches lower, the text or the icon.
    EXPECT_GE(seen.retry.top, std::max(seen.text.bottom, seen.icon.bottom));
    EXPECT_EQ(seen.retry.top, seen.cancel.top);
    EXPECT_EQ(seen.retry.right - seen.retry.left, seen.cancel.right - seen.cancel.left);
    EXPECT_LT(seen.retry.right, seen.cancel.left) << "Retry, then Cancel";
    // The row is centred in the box.
    EXPECT_LE(std::abs((seen.retry.left - seen.box.left) - (seen.box.right - seen.cancel.right)),
              1);
    EXPECT_EQ(seen.focus, IDRETRY) << "the default button has the focus";
}

TEST_F(MessageBoxTest, NoIconFlagShowsNoIcon) {
    // Starts as true and is reset inside the step, so the test also fails if the step never runs.
    bool anyIcon = true;
    RunBox("Plain", "No icon", MB_OK, {[&](HWND box) {
               anyIcon = false;
               // The class is not checked here, so the OK button's style is tested as well. That
               // does no harm: push buttons have type 0 or 1, while SS_ICON is 3.
               for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                   anyIcon = anyIcon || (GetWindowLong(c, GWL_STYLE) & 0x0F) == SS_ICON;
               Key(VK_RETURN);
           }});
    EXPECT_FALSE(anyIcon);
}

// A hook procedure is a plain function and cannot capture a test's locals, so what it records
// lives in a static that the test has to clear first.
std::vector<int16_t>& Codes() {
    static std::vector<int16_t> codes;
    return codes;
}
HOOKPROC& Previous() {
    static HOOKPROC previous = nullptr;
    return previous;
}
// A negative code is only passed along the hook chain. Other codes are noted, and the 0 returned
// lets the box handle the message as usual.
LRESULT CodeHook(int16_t code, WPARAM wParam, LPMSG msg) {
    if (code < 0)
        return DefHookProc(code, wParam, msg, &Previous());
    Codes().push_back(code);
    return 0;
}

TEST_F(MessageBoxTest, FilterHookGetsTheMessageBoxCode) {
    Codes().clear();
    Previous() = SetWindowsHook(WH_MSGFILTER, CodeHook);
    EXPECT_EQ(RunBox("Hooked", "Hook", MB_OKCANCEL, {Press(VK_ESCAPE)}), IDCANCEL);
    // The hook is removed before the checks, because a failing ASSERT leaves the test at once and
    // would otherwise keep it installed.
    UnhookWindowsHook(WH_MSGFILTER, CodeHook);
    // all_of is true for an empty list, so this check is what proves that the hook was called at
    // all.
    ASSERT_FALSE(Codes().empty());
    EXPECT_TRUE(std::all_of(Codes().begin(), Codes().end(),
                            [](int16_t c) { return c == MSGF_MESSAGEBOX; }));
}

TEST_F(MessageBoxTest, TerminationAnswersCancelEvenWithoutACancelButton) {
    // Esc cannot end a box with only OK, but termination must, and the answer is IDCANCEL although
    // no such button exists.
    EXPECT_EQ(RunBox("Bye", "Ending", MB_OK, {[](HWND) { platform::RequestTermination(); }}),
              IDCANCEL);
}

TEST_F(MessageBoxTest, MessageBoxOverADialogReturnsToTheDialog) {
    Script script;
    int16_t answer = 0;
    HWND activeAfter = 0, dialog = 0;
    script.steps = {[&](HWND d) {
                        dialog = d;
                        // Answered by a key queued before the box runs.
                        Key(VK_ESCAPE);
                        // This call blocks inside the dialog's step until the box is answered, so
                        // the dialog's next step cannot run before that.
                        answer = MessageBox(d, "Inside", "Nested", MB_OKCANCEL);
                        activeAfter = GetActiveWindow();
                    },
                    [](HWND d) { EndDialog(d, 7); }};
    // The 7 comes from the second step, which shows that the dialog was still running after the
    // box had closed.
    EXPECT_EQ(Run(kEveryControl, script), 7);
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(activeAfter, dialog);
    // Esc reached the box, not the dialog under it.
    EXPECT_EQ(std::count_if(script.commands.begin(), script.commands.end(),
                            [](const auto& c) { return c.first == IDCANCEL; }),
              0);
}

}  // namespace
