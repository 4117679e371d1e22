// The control classes inside a running dialog: edit keys, limits, password display and
// notifications; buttons and check boxes by mouse and keyboard; static text layout; and a
// screenshot of the dialog with every control.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstdlib>

#include "tests/support/dialog_test_support.h"
#include "platform/os/os.h"
#include "platform/user/look.h"

using namespace dialogtest;

namespace {

// Each test fills a Script, whose init, handler and steps are lambdas that mostly capture the
// test's locals by reference, and hands it to Run with a dialog. What a step reads from a window
// or the screen it copies into those locals, because the controls are gone when Run returns; most
// checks then follow. A last step that calls EndDialog(d, 1) makes Run return 1, so comparing the
// result with 1 also shows that the script got to its end.
class ControlsTest : public DialogFixture {};

// The buffer takes 127 characters and the terminator, and a longer text would come back cut. The
// texts used here are far shorter, so keep that in mind before adding a long one.
std::string TextOf(HWND d, int16_t id) {
    char text[128];
    GetDlgItemText(d, id, text, sizeof(text));
    return text;
}

// The bounding box of the screen pixels of one colour inside a window.
struct Box {
    // The start values are an inverted box: left and top lie beyond any screen coordinate and
    // right and bottom below zero, so the first pixel found replaces all four. Right and bottom
    // are exclusive. A single pixel at (3, 4) gives left 3, top 4, right 4, bottom 5.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    // Any pixel found makes right at least 1, so a negative right can only be the start value.
    bool empty() const { return right < 0; }
};
// Looks at what is on the screen inside the window's rectangle, borders included, and returns
// coordinates relative to the window's top-left corner. The colour must match exactly; the box
// says nothing about how many pixels matched or who drew them.
Box PixelsOf(HWND hwnd, COLORREF colour) {
    RECT r;
    GetWindowRect(hwnd, &r);
    Box box;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (platform::ScreenPixel(x, y) == colour) {
                box.left = std::min(box.left, x - r.left);
                box.top = std::min(box.top, y - r.top);
                box.right = std::max(box.right, x - r.left + 1);
                box.bottom = std::max(box.bottom, y - r.top + 1);
            }
    return box;
}

// The last case traced: "ab" with End puts the caret at 2, Shift+Left selects from 2 back to 1,
// and Z replaces the selected "b", which leaves "aZ" with the caret at 2 and nothing selected.
TEST_F(ControlsTest, EditKeysChangeTextAndSelection) {
    struct Case {
        const char* initial;
        std::function<void()> keys;
        const char* text;
        int selStart, selEnd;
    };
    // text set before the dialog runs (all of it selected by the focus), keys, text and
    // selection afterwards
    const Case cases[] = {
        {"", [] { Type("abc"); }, "abc", 3, 3},
        {"hello", [] { Type("x"); }, "x", 1, 1},  // typing replaces the selection
        {"hello", [] { Key(VK_HOME), Key(VK_DELETE); }, "ello", 0, 0},
        {"hello", [] { Key(VK_END), Key(VK_BACK); }, "hell", 4, 4},
        {"hello", [] { Key(VK_HOME), Key(VK_RIGHT), Key(VK_RIGHT), Type("X"); }, "heXllo", 3, 3},
        {"hello", [] { Key(VK_BACK); }, "", 0, 0},  // Backspace removes the selection
        {"hello", [] { Key(VK_LEFT), Key(VK_BACK); }, "hello", 0, 0},     // nothing before 0
        {"hello", [] { Key(VK_RIGHT), Key(VK_DELETE); }, "hello", 5, 5},  // nothing after end
        {"hello", [] { Key(VK_HOME), Key(VK_END, /*shift=*/true); }, "hello", 0, 5},
        {"ab", [] { Key(VK_END), Key(VK_LEFT, true), Type("Z"); }, "aZ", 2, 2},
    };
    for (const Case& c : cases) {
        Script script;
        script.init = [&](HWND d) { SetDlgItemText(d, kName, c.initial); };
        std::string text;
        LRESULT sel = 0;
        // The keys go in during one step and the result is read in the next, so that the dialog's
        // loop can handle the input in between.
        script.steps = {[&](HWND) { c.keys(); },
                        [&](HWND d) {
                            text = TextOf(d, kName);
                            // EM_GETSEL packs the start into the low word and the end into the
                            // high word. Two equal words are a bare caret; "hello" selected from 0
                            // to 5 comes back as 0x00050000.
                            sel = SendDlgItemMessage(d, kName, EM_GETSEL, 0, 0);
                            EndDialog(d, 1);
                        }};
        EXPECT_EQ(Run(kEveryControl, script), 1);
        EXPECT_EQ(text, c.text) << "from \"" << c.initial << "\"";
        EXPECT_EQ(LOWORD(sel), c.selStart) << "from \"" << c.initial << "\" to " << c.text;
        EXPECT_EQ(HIWORD(sel), c.selEnd) << "from \"" << c.initial << "\" to " << c.text;
    }
}

// The script types 25 letters against a limit of 20, so the last five are refused, and each must
// give one EN_MAXTEXT and one beep.
TEST_F(ControlsTest, LimitTextStopsTheTwentyFirstCharacterButNotSetText) {
    Script script;
    std::string typed, set;
    int maxText = 0;
    // Posted rather than sent, so the edit gets the limit from the message queue after init has
    // returned. It has to be taken before the letters of the first step, or the counts below would
    // not hold.
    script.init = [&](HWND d) { PostMessage(GetDlgItem(d, kName), EM_LIMITTEXT, 20, 0); };
    script.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
        // In a 16-bit WM_COMMAND wParam is the control's id and the high word of lParam is the
        // notification code. The handler only counts and returns FALSE, so the message still gets
        // its normal handling.
        if (message == WM_COMMAND && wParam == kName && HIWORD(lParam) == EN_MAXTEXT)
            ++maxText;
        return FALSE;
    };
    script.steps = {[](HWND) { Type("abcdefghijklmnopqrstuvwxy"); },
                    [&](HWND d) {
                        typed = TextOf(d, kName);
                        SetDlgItemText(d, kName, "0123456789012345678901234");
                        set = TextOf(d, kName);
                        EndDialog(d, 1);
                    }};
    // The counter is a running total, so only the difference across the run belongs to this test.
    const int beepsBefore = platform::BeepCount();
    EXPECT_EQ(Run(kEveryControl, script), 1);
    EXPECT_EQ(typed, "abcdefghijklmnopqrst");
    EXPECT_EQ(maxText, 5);
    EXPECT_EQ(platform::BeepCount() - beepsBefore, 5) << "each refused character beeps";
    EXPECT_EQ(set, "0123456789012345678901234") << "the limit is for typing only";
}

TEST_F(ControlsTest, EditNotifiesFocusAndEveryChange) {
    Script script;
    std::vector<WORD> codes;
    script.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
        if (message == WM_COMMAND && wParam == kName)
            codes.push_back(HIWORD(lParam));
        return FALSE;
    };
    script.steps = {[](HWND) { Type("ab"), Key(VK_BACK), Key(VK_TAB); },
                    [](HWND d) { EndDialog(d, 1); }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
    // EN_SETFOCUS comes from the edit getting the focus as the dialog opens. Then "a", "b" and
    // Backspace each give an EN_UPDATE and EN_CHANGE pair, in that order. Tab changes no text and
    // so adds only EN_KILLFOCUS.
    const std::vector<WORD> expected = {EN_SETFOCUS, EN_UPDATE, EN_CHANGE, EN_UPDATE,
                                        EN_CHANGE,   EN_UPDATE, EN_CHANGE, EN_KILLFOCUS};
    EXPECT_EQ(codes, expected);
}

TEST_F(ControlsTest, PasswordEditShowsOnlyStarsAndKeepsTheRealText) {
    Script script;
    std::string real;
    bool same = false;
    int blackInPlain = 0;
    script.steps = {[](HWND d) {
                        // The plain edit shows "***"; the password edit gets "abc".
                        SetDlgItemText(d, kName, "***");
                        // Moves the focus to the check box so that neither edit has it. The plain
                        // edit would otherwise show a caret or a selection that the password edit
                        // lacks, and the pixel comparison would fail for that reason alone. With
                        // TRUE in lParam, wParam is the handle of the control to focus.
                        SendMessage(d, WM_NEXTDLGCTL, GetDlgItem(d, kCheck), TRUE);
                        SetDlgItemText(d, kPassword, "abc");
                    },
                    [&](HWND d) {
                        real = TextOf(d, kPassword);
                        RECT a, b;
                        GetWindowRect(GetDlgItem(d, kName), &a);
                        GetWindowRect(GetDlgItem(d, kPassword), &b);
                        // The comparison uses offsets from each window's own corner and runs over
                        // the plain edit's size, so the widths have to agree first. From here on,
                        // one differing pixel is enough to clear the flag.
                        same = a.right - a.left == b.right - b.left;
                        for (int y = 0; y < a.bottom - a.top; ++y)
                            for (int x = 0; x < a.right - a.left; ++x) {
                                COLORREF pa = platform::ScreenPixel(a.left + x, a.top + y);
                                COLORREF pb = platform::ScreenPixel(b.left + x, b.top + y);
                                if (pa != pb)
                                    same = false;
                                blackInPlain += pa == RGB(0, 0, 0);
                            }
                        EndDialog(d, 1);
                    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
    EXPECT_EQ(real, "abc");
    EXPECT_TRUE(same) << "the password edit looks exactly like an edit holding \"***\"";
    EXPECT_GT(blackInPlain, 0) << "something was drawn";
}

#ifndef _WIN32  // core dumps and their limits are POSIX
TEST_F(ControlsTest, NoCoreDumpWhileAPasswordEditLives) {
    // Core dumps allowed before, as a user with "ulimit -c unlimited" has them.
    struct rlimit core;
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
    struct rlimit allowed = core;
    // A process may raise its soft limit up to the hard limit without privileges. The original
    // values stay in core for the end of the test, while allowed is the state the dialog must
    // bring back.
    allowed.rlim_cur = core.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &allowed), 0);
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
    // With a hard limit of zero the starting condition, dumps allowed, cannot be set up, so there
    // is nothing to compare against.
    if (allowed.rlim_cur == 0)
        GTEST_SKIP() << "the hard limit allows no core dump at all";
    ASSERT_TRUE(platform::os::CoreDumpsAllowed());

    Script script;
    // Starts as true so that the check fails if the step never runs; only a real answer of false
    // from inside the dialog passes.
    bool allowedInside = true;
    script.steps = {[&](HWND d) {
        SetDlgItemText(d, kPassword, "secret");
        allowedInside = platform::os::CoreDumpsAllowed();
        EndDialog(d, 1);
    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
    EXPECT_FALSE(allowedInside) << "a dump would hold the typed password";
    EXPECT_TRUE(platform::os::CoreDumpsAllowed()) << "dumps come back with the edit gone";
    // Asking whether dumps are allowed would accept any usable limit. This checks that the soft
    // limit is back at exactly the value it had before the dialog opened.
    struct rlimit after;
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &after), 0);
    EXPECT_EQ(after.rlim_cur, allowed.rlim_cur);
    // The limit belongs to the whole process, so the value found at the start is put back for the
    // tests that run afterwards.
    setrlimit(RLIMIT_CORE, &core);
}
#endif

TEST_F(ControlsTest, CheckBoxKeepsTheValueItIsGivenAndAClickToggles) {
    Script script;
    std::vector<UINT> states;
    // 99 is no state this test sets or expects, so a BN_CLICKED that never arrives shows up in the
    // list instead of passing as unchecked.
    UINT stateAtClick = 99;
    // The state is read while the notification is being handled. That is how the test tells that
    // the box changes before it notifies: had the order been the other way round, this would still
    // read 3.
    script.handler = [&](HWND d, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
        if (message == WM_COMMAND && wParam == kCheck && HIWORD(lParam) == BN_CLICKED)
            stateAtClick = IsDlgButtonChecked(d, kCheck);
        return FALSE;
    };
    script.steps = {[&](HWND d) {
                        CheckDlgButton(d, kCheck, 2);
                        states.push_back(IsDlgButtonChecked(d, kCheck));
                        SendDlgItemMessage(d, kCheck, BM_SETCHECK, 3, 0);
                        states.push_back(UINT(SendDlgItemMessage(d, kCheck, BM_GETCHECK, 0, 0)));
                        ClickOn(GetDlgItem(d, kCheck));
                    },
                    [&](HWND d) {
                        states.push_back(IsDlgButtonChecked(d, kCheck));
                        // Copied before Space is pressed, because that key toggles the box too and
                        // its BN_CLICKED would overwrite the variable.
                        states.push_back(stateAtClick);
                        EXPECT_EQ(FocusId(), kCheck) << "a click focuses the check box";
                        Key(VK_SPACE);
                    },
                    [&](HWND d) {
                        states.push_back(IsDlgButtonChecked(d, kCheck));
                        EndDialog(d, 1);
                    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
    // 2 and 3 kept; the click clears, BN_CLICKED comes after the change; Space sets it again.
    const std::vector<UINT> expected = {2, 3, 0, 0, 1};
    EXPECT_EQ(states, expected);
}

// No step here ends the dialog, so a result of IDCANCEL can only come from the click itself, and
// kStepsRanOut means that the mouse action left the dialog open.
TEST_F(ControlsTest, MouseOnButtonsAndEdits) {
    struct Case {
        const char* what;
        bool leaveBeforeRelease;
        int16_t target;
        int16_t result;
        int16_t focus;
    };
    // press and release on the target (or release after leaving it), result, focus after
    const Case cases[] = {
        {"click on Cancel", false, IDCANCEL, IDCANCEL, IDCANCEL},
        {"release outside Cancel", true, IDCANCEL, kStepsRanOut, IDCANCEL},
        {"click on the password edit", false, kPassword, kStepsRanOut, kPassword},
    };
    for (const Case& c : cases) {
        Script script;
        int16_t focus = 0;
        script.steps = {[&](HWND d) {
                            RECT r;
                            GetWindowRect(GetDlgItem(d, c.target), &r);
                            int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
                            Mouse(platform::InputEvent::Kind::MouseMove, x, y);
                            Mouse(platform::InputEvent::Kind::ButtonDown, x, y);
                            if (c.leaveBeforeRelease) {
                                // The button is pressed inside the control but let go 30 pixels
                                // below its bottom edge. The new y is kept because the release
                                // uses it too. This must not count as a click, yet the press has
                                // already moved the focus to Cancel.
                                Mouse(platform::InputEvent::Kind::MouseMove, x, r.bottom + 30);
                                y = r.bottom + 30;
                            }
                            Mouse(platform::InputEvent::Kind::ButtonUp, x, y);
                        },
                        [&](HWND) { focus = FocusId(); }};
        EXPECT_EQ(Run(kEveryControl, script), c.result) << c.what;
        // When the click on Cancel closes the dialog the second step is not reached and focus
        // keeps its 0, so the focus is compared only for the cases that stay open.
        if (c.result == kStepsRanOut) {
            EXPECT_EQ(focus, c.focus) << c.what;
        }
    }
}

TEST_F(ControlsTest, StaticTextsWrapCentreAndGreyWhenDisabled) {
    Script script;
    Box wrapped, label, greyLabel, blackAfterDisable;
    RECT labelRect{};
    int lineHeight = 0;
    script.steps = {[&](HWND d) {
                        // The long text is found as the window after the icon, not by an id of its
                        // own. Reordering the controls in the dialog resource would make the test
                        // measure something else.
                        HWND longText = GetWindow(GetDlgItem(d, kIcon), GW_HWNDNEXT);
                        wrapped = PixelsOf(longText, RGB(0, 0, 0));
                        HDC dc = GetDC(longText);
                        // A fresh DC holds the system font, so the control's own font is selected
                        // first; otherwise the line height would not match the drawn text.
                        // GetTextExtent returns the height in the high word.
                        SelectObject(dc, HFONT(SendMessage(longText, WM_GETFONT, 0, 0)));
                        lineHeight = HIWORD(GetTextExtent(dc, "X", 1));
                        ReleaseDC(longText, dc);
                        HWND name = GetDlgItem(d, kNameLabel);
                        label = PixelsOf(name, RGB(0, 0, 0));
                        // Disabled at the end of this step and measured in the next, so the label
                        // can be repainted in between. The black box was taken just before, for
                        // comparison.
                        EnableWindow(name, FALSE);
                    },
                    [&](HWND d) {
                        HWND name = GetDlgItem(d, kNameLabel);
                        greyLabel = PixelsOf(name, platform::look::kGrayText);
                        blackAfterDisable = PixelsOf(name, RGB(0, 0, 0));
                        GetWindowRect(name, &labelRect);
                        EndDialog(d, 1);
                    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
    ASSERT_FALSE(wrapped.empty());
    // The box counts from the control's top edge, so black pixels below one line height mean that
    // a second line was drawn.
    EXPECT_GT(wrapped.bottom, lineHeight) << "the long text runs onto a second line";
    EXPECT_FALSE(label.empty());
    EXPECT_FALSE(greyLabel.empty());
    EXPECT_TRUE(blackAfterDisable.empty()) << "a disabled label is all grey";
    // Greying may change the colour only; the text has to start in the same column as before.
    EXPECT_EQ(greyLabel.left, label.left);
}

// A left-aligned text whose control runs on past its dialog's client area wraps where the
// dialog still shows it, clear of the border; and an edit's text set by the program notifies
// the dialog as typing does.
TEST_F(ControlsTest, StaticTextPastTheDialogWrapsInsideItAndSetTextNotifies) {
    Script script;
    std::vector<WORD> codes;
    script.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
        if (message == WM_COMMAND && wParam == kName)
            codes.push_back(HIWORD(lParam));
        return FALSE;
    };
    HWND wide = 0;
    RECT client{};
    // Both start at -1, which no found pixel can give, so a rightmost of -1 means that no text was
    // seen.
    int lineHeight = 0, rightmost = -1, lowest = -1;
    script.steps = {[&](HWND d) {
                        GetClientRect(d, &client);
                        // The control starts 120 pixels before the client area's right edge and is
                        // 200 wide, so 80 of its pixels lie outside and the text has only 120 to
                        // wrap in.
                        const int16_t left = int16_t(client.right - 120);
                        wide = CreateWindow("static", "several short words that need three lines",
                                            WS_CHILD | WS_VISIBLE | SS_LEFT, left, 2, 200, 60, d, 0,
                                            0, 0);
                        // Drops the notifications from the dialog's start, such as the focus
                        // arriving, so that the first two codes left are those caused by the
                        // SetDlgItemText below.
                        codes.clear();
                        SetDlgItemText(d, kName, "set");
                    },
                    [&](HWND d) {
                        // The text's pixels within the dialog (the desktop beside it is black).
                        RECT r;
                        GetWindowRect(wide, &r);
                        POINT origin{0, 0};
                        ClientToScreen(d, &origin);
                        // The client rectangle starts at 0, 0, so its right edge becomes a screen
                        // coordinate by adding the origin. It is exclusive and bounds the scan,
                        // which keeps the black desktop from being taken for text.
                        const int clientRight = origin.x + client.right;
                        for (int y = r.top; y < r.bottom; ++y)
                            for (int x = r.left; x < std::min<int>(r.right, clientRight); ++x)
                                if (platform::ScreenPixel(x, y) == RGB(0, 0, 0)) {
                                    rightmost = std::max(rightmost, x - r.left);
                                    lowest = std::max(lowest, y - r.top);
                                }
                        HDC dc = GetDC(wide);
                        SelectObject(dc, HFONT(SendMessage(wide, WM_GETFONT, 0, 0)));
                        lineHeight = HIWORD(GetTextExtent(dc, "X", 1));
                        ReleaseDC(wide, dc);
                        EndDialog(d, 1);
                    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
    ASSERT_GE(rightmost, 0) << "no text";
    // Rightmost is the index of a column, so a value below 117 leaves at least columns 117 to 119
    // free before the client edge at 120.
    EXPECT_LT(rightmost, 120 - 3) << "the text runs up to the dialog's border";
    // Rows count from 0, so the first line fills rows 0 to lineHeight - 1 and a pixel at row
    // lineHeight or lower belongs to a later line.
    EXPECT_GE(lowest, lineHeight) << "it wraps instead";
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[0], EN_UPDATE);
    EXPECT_EQ(codes[1], EN_CHANGE);
}

TEST_F(ControlsTest, CentredStaticHasEqualMargins) {
    Script script;
    Box text;
    int width = 0;
    script.steps = {[&](HWND d) {
        // Again found by its place, after the check box; the text comparison below confirms that
        // it is the intended control.
        HWND centred = GetWindow(GetDlgItem(d, kCheck), GW_HWNDNEXT);
        char buffer[32];
        GetWindowText(centred, buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, "Centred text");
        text = PixelsOf(centred, RGB(0, 0, 0));
        RECT r;
        GetWindowRect(centred, &r);
        width = r.right - r.left;
        EndDialog(d, 1);
    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
    ASSERT_FALSE(text.empty());
    // Right is exclusive, so width - text.right is the number of free columns after the text. For
    // a width of 100 and text from 30 to 71 the margins are 30 and 29. Two pixels of slack allow
    // for an odd remainder and for blank columns inside the glyphs.
    EXPECT_LE(std::abs(text.left - (width - text.right)), 2)
        << "left " << text.left << " right " << width - text.right;
    // Rules out a text that nearly fills the control, where the margins would be about equal
    // without any centring.
    EXPECT_GT(text.left, 5);
}

TEST_F(ControlsTest, StaticIconTakesSetIconAndGivesBackThePreviousOne) {
    Script script;
    script.steps = {[&](HWND d) {
                        HICON hand = LoadIcon(0, IDI_HAND);
                        HICON bang = LoadIcon(0, IDI_EXCLAMATION);
                        // A failing ASSERT returns from this lambda only, not from the test, so
                        // the second step would still run and end the dialog.
                        ASSERT_NE(hand, 0);
                        // STM_SETICON answers with the icon it replaces: 0 the first time, as the
                        // control has none yet, then the hand when the exclamation mark takes its
                        // place.
                        EXPECT_EQ(SendDlgItemMessage(d, kIcon, STM_SETICON, hand, 0), 0);
                        EXPECT_EQ(SendDlgItemMessage(d, kIcon, STM_SETICON, bang, 0), hand);
                        EXPECT_EQ(SendDlgItemMessage(d, kIcon, STM_GETICON, 0, 0), bang);
                    },
                    [&](HWND d) {
                        // The icon is drawn: some pixel in the control is not the white
                        // background.
                        RECT r;
                        GetWindowRect(GetDlgItem(d, kIcon), &r);
                        int drawn = 0;
                        for (int y = r.top; y < r.bottom; ++y)
                            for (int x = r.left; x < r.right; ++x)
                                drawn += platform::ScreenPixel(x, y) != RGB(255, 255, 255);
                        EXPECT_GT(drawn, 50);
                        EndDialog(d, 1);
                    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
}

TEST_F(ControlsTest, PushButtonFacesUpPressedAndDefault) {
    struct Seen {
        COLORREF corner, outline, innerTopLeft, innerBottomRight;
    };
    // Pixels of a button: its corner (rounded off), its top edge, just inside the top-left
    // and just inside the bottom-right corner.
    auto look = [](HWND button) {
        RECT r;
        GetWindowRect(button, &r);
        // Five pixels along the top edge is clear of the rounded corner. Right and bottom are
        // exclusive, so right - 1 is the outline itself and right - 2 the first column inside it.
        return Seen{platform::ScreenPixel(r.left, r.top), platform::ScreenPixel(r.left + 5, r.top),
                    platform::ScreenPixel(r.left + 1, r.top + 1),
                    platform::ScreenPixel(r.right - 2, r.bottom - 2)};
    };
    Seen up{}, pressed{}, asDefault{};
    Script script;
    script.steps = {[&](HWND d) {
                        up = look(GetDlgItem(d, IDCANCEL));
                        asDefault = look(GetDlgItem(d, IDOK));
                        // Sets only the pressed look. A real click on Cancel would end the dialog
                        // before the second step could look at it.
                        SendDlgItemMessage(d, IDCANCEL, BM_SETSTATE, TRUE, 0);
                    },
                    [&](HWND d) {
                        pressed = look(GetDlgItem(d, IDCANCEL));
                        EndDialog(d, 1);
                    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
    using namespace platform::look;
    // The corner shows the dialog's background because the outline leaves it out. When the button
    // is pressed the shadow moves from the bottom right to the top left, and plain face colour
    // takes the bottom right.
    EXPECT_EQ(up.corner, kWindow);
    EXPECT_EQ(up.outline, kWindowFrame);
    EXPECT_EQ(up.innerTopLeft, kButtonHighlight);
    EXPECT_EQ(up.innerBottomRight, kButtonShadow);
    EXPECT_EQ(pressed.innerTopLeft, kButtonShadow);
    EXPECT_EQ(pressed.innerBottomRight, kButtonFace);
    EXPECT_EQ(asDefault.innerTopLeft, kWindowFrame) << "a default button's second outline";
}

TEST_F(ControlsTest, EditBorderIsDrawnOverWhateverWasBeneath) {
    // A grey screen under the dialog: any pixel the dialog leaves unpainted stays grey.
    HDC screen = GetDC(0);
    platform::FillSolid(screen, 0, 0, 640, 480, platform::look::kButtonFace);
    ReleaseDC(0, screen);
    Script script;
    // Starts at -1 so that a script that never reaches the measuring step cannot pass for a border
    // without gaps.
    int notBlack = -1, perimeter = 0;
    // The empty first step gives the dialog a turn of its loop to paint before the second one
    // reads the screen.
    script.steps = {[](HWND) {},
                    [&](HWND d) {
                        RECT r;
                        GetWindowRect(GetDlgItem(d, kName), &r);
                        notBlack = 0;
                        // The two loops take the top and bottom rows, then the left and right
                        // columns. The corner pixels are counted in both, so perimeter is twice
                        // width plus height: 224 for an edit of 100 by 12. The int casts give both
                        // values in the braces one type, since RECT's fields are 16-bit.
                        for (int x = r.left; x < r.right; ++x)
                            for (int y : {int(r.top), r.bottom - 1}) {
                                ++perimeter;
                                notBlack += platform::ScreenPixel(x, y) != RGB(0, 0, 0);
                            }
                        for (int y = r.top; y < r.bottom; ++y)
                            for (int x : {int(r.left), r.right - 1}) {
                                ++perimeter;
                                notBlack += platform::ScreenPixel(x, y) != RGB(0, 0, 0);
                            }
                        EndDialog(d, 1);
                    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
    EXPECT_GT(perimeter, 100);
    EXPECT_EQ(notBlack, 0) << "the WS_BORDER frame is the edit's own to paint";
}

TEST_F(ControlsTest, CtlColorAnswersColourTheDialogAndItsControls) {
    const COLORREF kDialogColour = RGB(0, 128, 128), kStaticColour = RGB(255, 255, 0),
                   kStaticText = RGB(255, 0, 0);
    // Both brushes are made before the run and deleted after it, because the handler gives their
    // handles out for as long as the dialog is painting.
    HBRUSH dialogBrush = CreateSolidBrush(kDialogColour);
    HBRUSH staticBrush = CreateSolidBrush(kStaticColour);
    Script script;
    // WM_CTLCOLOR brings the DC in wParam and the kind of window in the high word of lParam. The
    // value returned is the handle of the brush for the background, and a text colour set on the
    // DC applies to the text drawn next. Returning FALSE leaves that kind with its default
    // colours.
    script.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
        if (message != WM_CTLCOLOR)
            return FALSE;
        if (HIWORD(lParam) == 4)  // the dialog itself
            return BOOL(dialogBrush);
        if (HIWORD(lParam) == 6) {  // static controls
            SetTextColor(HDC(wParam), kStaticText);
            return BOOL(staticBrush);
        }
        return FALSE;  // the others keep their defaults
    };
    COLORREF background = 0, labelBackground = 0, editInside = 0;
    Box labelText;
    script.steps = {[](HWND) {},
                    [&](HWND d) {
                        RECT r, label, edit;
                        GetWindowRect(d, &r);
                        GetWindowRect(GetDlgItem(d, kNameLabel), &label);
                        GetWindowRect(GetDlgItem(d, kName), &edit);
                        // The sample points avoid anything drawn on top: six pixels in from the
                        // dialog's bottom-left corner is inside the frame, the label's last pixel
                        // is away from its text, and three pixels in from the edit's corner is
                        // past its border.
                        background = platform::ScreenPixel(r.left + 6, r.bottom - 6);
                        labelBackground = platform::ScreenPixel(label.right - 1, label.bottom - 1);
                        editInside = platform::ScreenPixel(edit.right - 3, edit.bottom - 3);
                        labelText = PixelsOf(GetDlgItem(d, kNameLabel), kStaticText);
                        EndDialog(d, 1);
                    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
    EXPECT_EQ(background, kDialogColour);
    EXPECT_EQ(labelBackground, kStaticColour);
    EXPECT_FALSE(labelText.empty()) << "the label's text takes the colour set in the answer";
    EXPECT_EQ(editInside, platform::look::kWindow) << "an unanswered kind keeps the default";
    DeleteObject(dialogBrush);
    DeleteObject(staticBrush);
}

// The dialog with every control, for looking at: written to the test output folder.
TEST_F(ControlsTest, ScreenshotOfEveryControl) {
    HWND owner = Ticker::Create(instance);
    // The owner is made active before it is passed to Run. The caption sampled below must have the
    // active colour, so the dialog has to take the activation over from it.
    SetActiveWindow(owner);
    Script script;
    COLORREF caption = 0, client = 0, frame = 0;
    script.init = [](HWND d) {
        SetDlgItemText(d, kName, "Gerty Gator");
        SetDlgItemText(d, kPassword, "secret");
        CheckDlgButton(d, kCheck, 1);
        SendDlgItemMessage(d, kIcon, STM_SETICON, LoadIcon(0, IDI_EXCLAMATION), 0);
    };
    script.steps = {
        [](HWND) {},
        [&](HWND d) {
            RECT r;
            GetWindowRect(d, &r);
            // Fixed points on the dialog: the left edge 40 pixels down is frame, 30 across and 6
            // down is caption clear of the left corner, and the last lies in the client area near
            // the bottom left. Changing the dialog's layout can move them onto something else.
            frame = platform::ScreenPixel(r.left, r.top + 40);
            caption = platform::ScreenPixel(r.left + 30, r.top + 6);
            client = platform::ScreenPixel(r.left + 6, r.bottom - 6);
            EXPECT_TRUE(platform::WriteScreenPng(OutputPath("dialog_every_control.png")));
            EndDialog(d, 1);
        }};
    EXPECT_EQ(Run(kEveryControl, script, owner), 1);
    EXPECT_EQ(frame, RGB(0, 0, 0));
    EXPECT_EQ(caption, platform::look::kActiveCaption);
    EXPECT_EQ(client, platform::look::kWindow);
}

}  // namespace
