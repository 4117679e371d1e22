// The dialog manager: templates, dialog units, creation, focus and the keyboard interface, the
// default push button, the modal loop (owner, timers, hook, activation), system commands.
#include "platform/dialogs/dialog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/dialog_test_support.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/core/context.h"
#include "platform/formats/dialog_template.h"
#include "platform/gdi/font.h"
#include "platform/kernel/resources.h"
#include "platform/user/look.h"

using namespace dialogtest;

namespace {

// Returns a copy of the raw resource, so a test can re-encode it, compare it and cut it short. A
// resource that is not found gives an empty vector, which the caller has to rule out before
// parsing.
std::vector<uint8_t> TemplateBytes(HINSTANCE instance, int id) {
    auto data =
        platform::FindResource(instance, platform::ResourceType::Dialog, MAKEINTRESOURCE(id));
    if (!data)
        return {};
    return std::vector<uint8_t>(data->data, data->data + data->size);
}

class DialogTest : public DialogFixture {};

TEST_F(DialogTest, TemplateParsesRoundTripsAndRefusesEveryTruncation) {
    std::vector<uint8_t> bytes = TemplateBytes(instance, kEveryControl);
    ASSERT_FALSE(bytes.empty());
    auto parsed = platform::ParseDialogTemplate(bytes.data(), bytes.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->caption, "Every Control");
    EXPECT_EQ(parsed->pointSize, 8);
    EXPECT_EQ(parsed->faceName, "MS Sans Serif");
    EXPECT_EQ(parsed->cx, 200);
    EXPECT_EQ(parsed->cy, 130);
    // Asserted rather than expected, because the checks below index up to item 8 and would read
    // past the end of a shorter list.
    ASSERT_EQ(parsed->items.size(), 12u);
    EXPECT_EQ(parsed->items[0].className, "static");
    EXPECT_EQ(parsed->items[3].className, "edit");
    EXPECT_EQ(parsed->items[3].id, kName);
    EXPECT_EQ(parsed->items[3].x, 50);
    EXPECT_EQ(parsed->items[5].style & ES_PASSWORD, ES_PASSWORD);
    EXPECT_EQ(parsed->items[8].text, "&Check me");
    // 0xFFFF is -1 in 16 bits. A signed 16-bit id would compare as -1 against 65535 and fail, so
    // this also pins the field's signedness.
    EXPECT_EQ(parsed->items[1].id, 0xFFFF);
    // The encoder must give back the same bytes, so the parser may not lose or normalise a field,
    // including those the checks above do not look at.
    EXPECT_EQ(platform::EncodeDialogTemplate(*parsed), bytes);
    // Tries the proper prefixes from 0 bytes to size - 1. The full size is left out because it
    // parsed successfully above.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(platform::ParseDialogTemplate(bytes.data(), cut)) << "cut at " << cut;
}

TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int16_t units;
        int base;
        bool vertical;
        int16_t pixels;
    };
    // units, base unit, vertical?, pixels
    const Case cases[] = {
        {50, 6, false, 75},                     // 300 / 4
        {14, 13, true, 23},                     // 22.75: truncation would give 22
        {3, 13, true, 5},                       // 4.875
        {1, 6, false, 2},                       // 1.5 rounds up
        {-1, 6, false, -2},                     // -1.5 rounds away from zero
        {-3, 13, true, -5},                     // -4.875
        {0, 13, true, 0},   {8, 16, true, 16},  // the system font's 8 x 16 cells: 2 pixels per unit
    };
    for (const Case& c : cases) {
        // The same number serves for both axes, since a case converts along one axis and leaves
        // the other unused.
        platform::BaseUnits base{c.base, c.base};
        int16_t got = c.vertical ? platform::DialogUnitsToPixelsY(c.units, base)
                                 : platform::DialogUnitsToPixelsX(c.units, base);
        EXPECT_EQ(got, c.pixels) << c.units << " units at base " << c.base;
    }
}

// Recomputes the template's dialog units from the font's measured cell size instead of fixed pixel
// counts, so changing the dialog font moves the expected values with it. The frame and icon sizes
// are the exceptions: they are plain pixels and do not scale.
TEST_F(DialogTest, GeometryFollowsTheFontsBaseUnits) {
    const platform::BaseUnits base = platform::DialogBaseUnits(true);
    const platform::BitmapFont& font = platform::GetFont(platform::kDialogFont);
    ASSERT_EQ(base.x, font.AverageCharWidth());
    ASSERT_EQ(base.y, font.height());
    // A horizontal unit is a quarter of the average character width and a vertical unit an eighth
    // of the font height. With a base of 6, for instance, the width of 200 units is 300 pixels.
    auto px = [&](int v) { return int(platform::MulDivRound(v, base.x, 4)); };
    auto py = [&](int v) { return int(platform::MulDivRound(v, base.y, 8)); };
    Script script;
    script.steps = {[&](HWND d) {
        RECT client;
        GetClientRect(d, &client);
        // The template's cx and cy describe the client area, not the window, so frame and caption
        // have to be added around them.
        EXPECT_EQ(client.right, px(200));
        EXPECT_EQ(client.bottom, py(130));
        POINT origin{0, 0};
        ClientToScreen(d, &origin);  // no owner: the template position is on the screen
        EXPECT_EQ(origin.x, px(20));
        EXPECT_EQ(origin.y, py(20));
        RECT window;
        GetWindowRect(d, &window);
        // The client area starts 4 pixels in from the window's left edge and 23 below its top; the
        // larger top distance includes the caption.
        EXPECT_EQ(origin.x - window.left, 4);
        EXPECT_EQ(origin.y - window.top, 23);
        RECT edit;
        GetWindowRect(GetDlgItem(d, kName), &edit);
        // GetWindowRect answers in screen coordinates, so the client origin is subtracted to get
        // back the position the template gives relative to the dialog.
        EXPECT_EQ(edit.left - origin.x, px(50));
        EXPECT_EQ(edit.top - origin.y, py(30));
        EXPECT_EQ(edit.right - edit.left, px(90));
        EXPECT_EQ(edit.bottom - edit.top, py(14));
        RECT icon;
        GetWindowRect(GetDlgItem(d, kIcon), &icon);
        EXPECT_EQ(icon.right - icon.left, 32);  // an icon control ignores its size
        EXPECT_EQ(icon.bottom - icon.top, 32);
        EndDialog(d, 5);
    }};
    // Getting the 5 back shows that the step ran through to EndDialog and that its value is what
    // the modal loop returns.
    EXPECT_EQ(Run(kEveryControl, script), 5);
}

// This template is 100 by 50 units. On 8 by 16 cells that makes 100 * 8 / 4 = 200 by 50 * 16 / 8 =
// 100 pixels, but the expectation is worked out from the font, so a failure points at the unit
// conversion and not at the font.
TEST_F(DialogTest, SystemFontDialogUsesTwoPixelsPerUnitOnEightBySixteenCells) {
    const platform::BitmapFont& system = platform::GetFont(platform::FontId::System);
    Script script;
    script.steps = {[&](HWND d) {
        RECT client;
        GetClientRect(d, &client);
        EXPECT_EQ(client.right, platform::MulDivRound(100, system.AverageCharWidth(), 4));
        EXPECT_EQ(client.bottom, platform::MulDivRound(50, system.height(), 8));
        EndDialog(d, 1);
    }};
    EXPECT_EQ(Run(kSystemFont, script), 1);
}

TEST_F(DialogTest, CreationOrderHiddenUntilIdleAndFirstTabStopInWParam) {
    Script script;
    // Start values are the opposite of what is expected, so a callback that does not run makes the
    // test fail instead of passing by accident.
    HWND initWParam = 0;
    bool visibleAtInit = true;
    // Sampled during initialisation and checked after Run: the dialog must still be hidden here,
    // yet visible by the time the first step runs.
    script.init = [&](HWND d) { visibleAtInit = IsWindowVisible(d) != 0; };
    script.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG)
            initWParam = HWND(wParam);
        return FALSE;
    };
    script.steps = {[&](HWND d) {
        EXPECT_TRUE(IsWindowVisible(d));
        // The wParam of WM_INITDIALOG is the control about to get the focus, here the name edit,
        // the first tab stop of the template.
        EXPECT_EQ(initWParam, GetDlgItem(d, kName));
        EndDialog(d, 1);
    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
    EXPECT_FALSE(visibleAtInit);
    const std::vector<UINT>& seen = script.messages;
    // The procedure is attached after creation; the font comes before WM_INITDIALOG.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_CREATE), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_NCCREATE), 0);
    auto font = std::find(seen.begin(), seen.end(), WM_SETFONT);
    auto init = std::find(seen.begin(), seen.end(), WM_INITDIALOG);
    // Both searches must have found something before the positions are compared, as an end
    // iterator would make the order check meaningless.
    ASSERT_NE(font, seen.end());
    ASSERT_NE(init, seen.end());
    EXPECT_LT(font - seen.begin(), init - seen.begin());
    // Stricter than the order check above: no other message may reach the procedure ahead of the
    // font.
    EXPECT_EQ(seen.front(), WM_SETFONT);
}

TEST_F(DialogTest, FocusAfterInitDialog) {
    struct Case {
        BOOL initResult;
        bool focusCancelInInit;
        int16_t expectedFocus;
    };
    // WM_INITDIALOG answer, SetFocus(Cancel) inside it, the focus once the dialog runs
    const Case cases[] = {
        {TRUE, false, kName},     // the first tab stop
        {TRUE, true, kName},      // TRUE overrides the procedure's own focus
        {FALSE, true, IDCANCEL},  // FALSE keeps it
    };
    // Opens a new dialog for each case, so neither the focus nor the selection of one case can
    // carry over into the next.
    for (const Case& c : cases) {
        Script script;
        script.initResult = c.initResult;
        script.init = [&](HWND d) {
            // The edit needs text before the focus is set, or there would be nothing for the
            // selection check to see. Its five characters give the expected range 0 to 5.
            SetDlgItemText(d, kName, "hello");
            if (c.focusCancelInInit)
                SetFocus(GetDlgItem(d, IDCANCEL));
        };
        // -1 is not the packed form of the expected selection, so a step that did not run shows up
        // as a failure.
        LRESULT selection = -1;
        int16_t focus = 0;
        script.steps = {[&](HWND d) {
            focus = FocusId();
            selection = SendDlgItemMessage(d, kName, EM_GETSEL, 0, 0);
            EndDialog(d, 1);
        }};
        EXPECT_EQ(Run(kEveryControl, script), 1);
        EXPECT_EQ(focus, c.expectedFocus) << "init answer " << c.initResult;
        // Where Cancel holds the focus the edit's selection is not specified by this test, so it
        // is checked just for the cases that end in the edit. EM_GETSEL packs the start in the low
        // word and the end in the high word.
        if (c.expectedFocus == kName) {
            EXPECT_EQ(selection, MAKELONG(0, 5)) << "the edit's text is selected";
        }
    }
}

// Tab presses take effect between steps, so a step records the focus first and the following one
// sees where the key led. Five tabs run through name, password, check box, OK and Cancel, and the
// sixth step finds the wrap back to name. Shift+Tab from there wraps the other way to Cancel. The
// disabled button is missing from this round and turns up as the last entry, once enabled.
TEST_F(DialogTest, TabWalksEnabledTabStopsWrappingAndShiftTabGoesBack) {
    Script script;
    std::vector<int16_t> seen;
    auto record = [&](HWND) { seen.push_back(FocusId()); };
    auto tab = [&](HWND d) {
        record(d);
        Key(VK_TAB);
    };
    script.steps = {tab,
                    tab,
                    tab,
                    tab,
                    tab,
                    [&](HWND d) {
                        record(d);
                        Key(VK_TAB, /*shift=*/true);
                    },
                    [&](HWND d) {
                        record(d);
                        // Once enabled, the button rejoins the tab order directly after the
                        // password edit, so the focus is put there and a single Tab must reach it.
                        EnableWindow(GetDlgItem(d, kDisabled), TRUE);
                        // A nonzero lParam tells WM_NEXTDLGCTL that wParam is the handle of the
                        // control to focus; with zero it would mean next or previous.
                        SendMessage(d, WM_NEXTDLGCTL, GetDlgItem(d, kPassword), TRUE);
                        Key(VK_TAB);
                    },
                    [&](HWND d) {
                        record(d);
                        EndDialog(d, 1);
                    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
    const std::vector<int16_t> expected = {kName,    kPassword, kCheck,   IDOK,
                                           IDCANCEL, kName,     IDCANCEL, kDisabled};
    EXPECT_EQ(seen, expected);
}

TEST_F(DialogTest, ArrowsMoveWithinTheGroupAndEditsKeepThem) {
    struct Case {
        int16_t start;
        uint16_t key;
        int16_t focusAfter;
    };
    // start focus, arrow key, focus afterwards. The last group holds the centred text (a
    // label: skipped), OK and Cancel. The check box's group starts at the "Password:" label
    // (the group box has no WS_GROUP): the password edit, the disabled button (skipped), the
    // group box (skipped) and the check box.
    const Case cases[] = {
        {IDOK, VK_RIGHT, IDCANCEL},   {IDCANCEL, VK_DOWN, IDOK},  // wraps inside the group
        {IDOK, VK_LEFT, IDCANCEL},    {IDCANCEL, VK_UP, IDOK},
        {kName, VK_RIGHT, kName},      // an edit wants the arrows itself
        {kCheck, VK_DOWN, kPassword},  // wraps to the group's first usable control
        {kCheck, VK_UP, kPassword},
    };
    // Both check box cases end at the password edit, by different routes. Down leaves the end of
    // the group, wraps to the label and skips it; Up goes back over the group box and the disabled
    // button. A new dialog per case keeps the starting focus independent.
    for (const Case& c : cases) {
        Script script;
        int16_t focus = 0;
        script.steps = {[&](HWND d) {
                            SendMessage(d, WM_NEXTDLGCTL, GetDlgItem(d, c.start), TRUE);
                            Key(c.key);
                        },
                        [&](HWND d) {
                            // Read one step after the key was sent, when the dialog loop has had
                            // its chance to move the focus.
                            focus = FocusId();
                            EndDialog(d, 1);
                        }};
        EXPECT_EQ(Run(kEveryControl, script), 1);
        EXPECT_EQ(focus, c.focusAfter) << "from " << c.start << " key " << c.key;
    }
}

TEST_F(DialogTest, EnterEscAndSpacePressTheRightCommand) {
    struct Case {
        const char* what;
        std::function<void(HWND)> setup;
        uint16_t key;
        int16_t result;
    };
    auto none = [](HWND) {};
    // Moves the focus through the dialog manager instead of SetFocus, so that the default push
    // button border is updated along with it.
    auto focusCancel = [](HWND d) { SendMessage(d, WM_NEXTDLGCTL, GetDlgItem(d, IDCANCEL), 1); };
    const Case cases[] = {
        {"Enter in the edit presses the default OK", none, VK_RETURN, IDOK},
        {"Esc sends IDCANCEL", none, VK_ESCAPE, IDCANCEL},
        {"Enter after DM_SETDEFID Cancel", [](HWND d) { SendMessage(d, DM_SETDEFID, IDCANCEL, 0); },
         VK_RETURN, IDCANCEL},
        {"Enter on a focused push button presses it", focusCancel, VK_RETURN, IDCANCEL},
        {"Space on a focused push button presses it", focusCancel, VK_SPACE, IDCANCEL},
        {"Esc on a focused push button still cancels", focusCancel, VK_ESCAPE, IDCANCEL},
    };
    for (const Case& c : cases) {
        Script script;
        // Neither step calls EndDialog, so the result has to come from the command the key
        // produced. The empty second step keeps the script going while the key is handled.
        script.steps = {[&](HWND d) {
                            c.setup(d);
                            Key(c.key);
                        },
                        [](HWND) {}};
        EXPECT_EQ(Run(kEveryControl, script), c.result) << c.what;
        // Commands are recorded as pairs of control id and notification code. The keyboard has to
        // yield the same BN_CLICKED as a mouse click, including for Esc, which sends IDCANCEL
        // whichever control has the focus.
        auto command = std::find_if(script.commands.begin(), script.commands.end(),
                                    [&](const auto& cmd) { return cmd.first == c.result; });
        ASSERT_NE(command, script.commands.end()) << c.what;
        EXPECT_EQ(command->second, BN_CLICKED) << c.what;
    }
}

// Two things are followed here: the default id the dialog remembers and the button that currently
// shows the default border. Focus on a push button moves the border alone, focus on another kind
// of control gives the border back to the remembered button, and DM_SETDEFID changes both.
TEST_F(DialogTest, DefaultBorderFollowsTheFocusAmongPushButtons) {
    // Asks the button itself through WM_GETDLGCODE, whose answer reflects its present style and
    // not the id the dialog remembers.
    auto isDefault = [](HWND d, int id) {
        return (SendDlgItemMessage(d, int16_t(id), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
    };
    Script script;
    script.steps = {[&](HWND d) {
        EXPECT_TRUE(isDefault(d, IDOK));
        EXPECT_FALSE(isDefault(d, IDCANCEL));
        SendMessage(d, WM_NEXTDLGCTL, GetDlgItem(d, IDCANCEL), TRUE);
        EXPECT_FALSE(isDefault(d, IDOK));
        EXPECT_TRUE(isDefault(d, IDCANCEL));
        // The border is on Cancel by now, yet the remembered default is still OK. The reply holds
        // the id in the low word and the DC_HASDEFID flag in the high word.
        EXPECT_EQ(SendMessage(d, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
        SendMessage(d, WM_NEXTDLGCTL, GetDlgItem(d, kCheck), TRUE);
        EXPECT_TRUE(isDefault(d, IDOK));
        EXPECT_FALSE(isDefault(d, IDCANCEL));
        // The check box still has the focus, so no focused push button holds the border and it
        // must move to Cancel at once.
        SendMessage(d, DM_SETDEFID, IDCANCEL, 0);
        EXPECT_FALSE(isDefault(d, IDOK));
        EXPECT_TRUE(isDefault(d, IDCANCEL));
        EXPECT_EQ(SendMessage(d, DM_GETDEFID, 0, 0), MAKELONG(IDCANCEL, DC_HASDEFID));
        EndDialog(d, 1);
        // After EndDialog the reply is a plain 0, without the DC_HASDEFID flag, so a caller cannot
        // mistake it for a valid id.
        EXPECT_EQ(SendMessage(d, DM_GETDEFID, 0, 0), 0) << "no default once ended";
    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
}

// Buttons 11 and 12 are both default buttons in this template. The later one becomes the dialog's
// default and the earlier one is demoted, which its dialog code shows as DLGC_UNDEFPUSHBUTTON.
TEST_F(DialogTest, LastDefaultPushButtonOfTheTemplateWins) {
    Script script;
    LRESULT defId = 0;
    UINT firstCode = 0, secondCode = 0;
    // Looked at before any focus moves the border.
    script.init = [&](HWND d) {
        defId = SendMessage(d, DM_GETDEFID, 0, 0);
        firstCode = UINT(SendDlgItemMessage(d, 11, WM_GETDLGCODE, 0, 0));
        secondCode = UINT(SendDlgItemMessage(d, 12, WM_GETDLGCODE, 0, 0));
    };
    script.steps = {[&](HWND d) {
                        // Enter with the focus on a push button presses that one, not the default.
                        Key(VK_RETURN);
                        // The focus starts on 11 while the remembered default is 12, so the Enter
                        // sent above tells the two rules apart: the command must carry 11.
                        EXPECT_EQ(FocusId(), 11);
                        (void)d;
                    },
                    [](HWND) {}};
    // Command 11 does not end the dialog, so the script runs out of steps and Run reports that
    // instead of a button id.
    EXPECT_EQ(Run(kTwoDefaults, script), kStepsRanOut);
    EXPECT_EQ(defId, MAKELONG(12, DC_HASDEFID));
    EXPECT_EQ(firstCode, UINT(DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON));
    EXPECT_EQ(secondCode, UINT(DLGC_BUTTON | DLGC_DEFPUSHBUTTON));
    // Exactly one command is allowed; a second one would mean that Enter had pressed the default
    // button as well.
    ASSERT_EQ(script.commands.size(), 1u);
    EXPECT_EQ(script.commands[0].first, 11);
}

TEST_F(DialogTest, MnemonicsMoveTheFocusOrPressTheControl) {
    struct Case {
        const char* what;
        int16_t startFocus;
        char letter;
        bool alt;
        int16_t focusAfter;
        UINT checkAfter;
    };
    // start focus, letter, with Alt?, the focus and the check box's state afterwards
    const Case cases[] = {
        {"Alt+N: the label's mnemonic focuses the edit after it", IDOK, 'N', true, kName, 0},
        {"Alt+W: a mnemonic in mid-word", kName, 'W', true, kPassword, 0},
        {"Alt+C: the check box is clicked and focused", kName, 'C', true, kCheck, 1},
        {"N alone works while a button has the focus", kCheck, 'n', false, kName, 0},
        {"C alone in an edit is typed, not a mnemonic", kName, 'c', false, kName, 0},
        {"Alt+D: a disabled button is skipped", kName, 'D', true, kName, 0},
    };
    for (const Case& c : cases) {
        Script script;
        int16_t focus = 0;
        // 99 is not a check state, so a second step that did not run cannot pass for an unchecked
        // box.
        UINT check = 99;
        script.steps = {[&](HWND d) {
                            SendMessage(d, WM_NEXTDLGCTL, GetDlgItem(d, c.startFocus), TRUE);
                            // With Alt the letter goes in as a key press, and virtual key codes
                            // for letters equal their capitals, which is why the Alt cases use
                            // upper case. Without Alt it is typed as a character, so lower case
                            // works.
                            if (c.alt)
                                Key(uint16_t(c.letter), false, true);
                            else
                                Type(std::string(1, c.letter));
                        },
                        [&](HWND d) {
                            focus = FocusId();
                            check = IsDlgButtonChecked(d, kCheck);
                            EndDialog(d, 1);
                        }};
        EXPECT_EQ(Run(kEveryControl, script), 1) << c.what;
        EXPECT_EQ(focus, c.focusAfter) << c.what;
        // Checked for each case, so that a mnemonic or a typed letter meant for something else is
        // caught if it also toggles the check box.
        EXPECT_EQ(check, c.checkAfter) << c.what;
    }
}

TEST_F(DialogTest, PushButtonMnemonicSendsItsCommand) {
    Script script;
    script.steps = {[](HWND) { Key('P', false, true); }, [](HWND) {}};
    EXPECT_EQ(Run(kTwoDefaults, script), kStepsRanOut);
    ASSERT_EQ(script.commands.size(), 1u);
    // Unlike a label or a check box, a push button reacts to its mnemonic with a command: Alt+P
    // presses button 13 and gives one BN_CLICKED.
    EXPECT_EQ(script.commands[0], std::make_pair(WORD(13), WORD(BN_CLICKED)));
}

// A modal dialog disables its owner but must go on dispatching messages for it. The owner's timer
// shows this: its ticks are counted at the first and the last step while the dialog's own loop is
// running.
TEST_F(DialogTest, OwnerIsDisabledAndItsTimerKeepsTickingUnderTheDialog) {
    HWND owner = Ticker::Create(instance);
    ASSERT_NE(owner, 0);
    ASSERT_NE(SetTimer(owner, 1, 200, nullptr), 0);
    // The owner is made active beforehand so that the last check can tell whether closing the
    // dialog hands activation back to it.
    SetActiveWindow(owner);
    Script script;
    int ticksAtStart = -1, ticksAtEnd = -1;
    bool ownerEnabledInside = true;
    script.steps.push_back([&](HWND) {
        ticksAtStart = Ticker::Ticks();
        ownerEnabledInside = IsWindowEnabled(owner) != 0;
    });
    for (int i = 0; i < 20; ++i)  // 20 steps of 60 ms: 1.2 s of the clock
        script.steps.push_back([](HWND) {});
    script.steps.push_back([&](HWND d) {
        ticksAtEnd = Ticker::Ticks();
        EndDialog(d, 3);
    });
    EXPECT_EQ(Run(kEveryControl, script, owner), 3);
    EXPECT_FALSE(ownerEnabledInside);
    // A 200 ms timer fires about 1200 / 200 = 6 times in that span; asking for 5 leaves room for a
    // tick that falls just outside it.
    EXPECT_GE(ticksAtEnd - ticksAtStart, 5);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(DialogTest, DialogPlacedRelativeToTheOwnersClientArea) {
    HWND owner = Ticker::Create(instance, 100, 50, 400, 300);
    const platform::BaseUnits base = platform::DialogBaseUnits(true);
    Script script;
    POINT origin{0, 0};
    script.steps = {[&](HWND d) {
        ClientToScreen(d, &origin);
        EndDialog(d, 1);
    }};
    EXPECT_EQ(Run(kEveryControl, script, owner), 1);
    // The template's 20 by 20 unit position is the same one that is taken from the screen corner
    // when there is no owner. Using 100 and 50 directly relies on the owner's client area starting
    // at its window corner, without a frame.
    EXPECT_EQ(origin.x, 100 + platform::MulDivRound(20, base.x, 4));
    EXPECT_EQ(origin.y, 50 + platform::MulDivRound(20, base.y, 8));
}

TEST_F(DialogTest, AnsweringNcActivateKeepsTheDialogActive) {
    enum class Answer { Default, Refuse, HandleButAllow };
    struct Case {
        Answer answer;
        bool keepsActivation;
    };
    // the procedure's handling of WM_NCACTIVATE(FALSE), whether the dialog stays active
    const Case cases[] = {
        {Answer::Refuse, true},           // TRUE with DWL_MSGRESULT 0
        {Answer::Default, false},         // FALSE: the default allows the change
        {Answer::HandleButAllow, false},  // TRUE with DWL_MSGRESULT TRUE
    };
    for (const Case& c : cases) {
        // Made and destroyed within the case, so that a window left from an earlier case cannot
        // take part in the activation change.
        HWND other = Ticker::Create(instance, 0, 0, 50, 50);
        Script script;
        script.handler = [&](HWND d, UINT message, WPARAM wParam, LPARAM) -> BOOL {
            // A wParam of 0 means the dialog is losing activation. Gaining it is left to the
            // default handling, or the dialog could not become active to begin with.
            if (message != WM_NCACTIVATE || wParam != 0 || c.answer == Answer::Default)
                return FALSE;
            // Returning TRUE says the message was handled, and the actual answer is then taken
            // from DWL_MSGRESULT. The Refuse case does not write it and relies on it being 0,
            // which denies the change.
            if (c.answer == Answer::HandleButAllow)
                SetWindowLong(d, DWL_MSGRESULT, TRUE);
            return TRUE;
        };
        HWND activeAfter = 0, dialog = 0;
        script.steps = {[&](HWND d) {
            dialog = d;
            EXPECT_EQ(GetActiveWindow(), d);
            SetActiveWindow(other);
            // Read straight after the attempt and before EndDialog, because closing the dialog
            // moves activation by itself.
            activeAfter = GetActiveWindow();
            EndDialog(d, 1);
        }};
        EXPECT_EQ(Run(kEveryControl, script), 1);
        EXPECT_EQ(activeAfter, c.keepsActivation ? dialog : other) << int(c.answer);
        DestroyWindow(other);
    }
}

TEST_F(DialogTest, ActivationColoursTheFrameBandAndTheCaption) {
    struct Colours {
        COLORREF band = 0, caption = 0, menuBox = 0, edge = 0;
    };
    // Pixels of the outer dialog well away from the nested one: the right-hand band, the
    // caption near its right end, the window-menu box and the outer black edge.
    auto look = [](HWND d) {
        RECT r;
        GetWindowRect(d, &r);
        Colours c;
        // The right-most column of the window is the black edge, so the band is sampled one pixel
        // further in, at right - 2, and the edge at right - 1.
        c.band = platform::ScreenPixel(r.right - 2, r.top + 60);
        c.caption = platform::ScreenPixel(r.right - 20, r.top + 8);
        c.menuBox = platform::ScreenPixel(r.left + 6, r.top + 6);
        c.edge = platform::ScreenPixel(r.right - 1, r.top + 60);
        return c;
    };
    Colours active, inactive, activeAgain;
    Script outer, inner;
    // The empty first step puts one turn of the loop between the nested dialog's start and the
    // reading of the outer one's pixels.
    inner.steps = {[](HWND) {},
                   [&](HWND d) {
                       // The nested dialog's link to the outer one may be reported as parent or as
                       // owner, so the owner is asked for when there is no parent.
                       inactive = look(GetParent(d) ? GetParent(d) : GetWindow(d, GW_OWNER));
                       EndDialog(d, 1);
                   }};
    outer.steps = {[&](HWND d) {
                       active = look(d);
                       // ScriptedDialogProc works from this one shared slot, so it has to point at
                       // the inner script while the nested dialog runs. DialogBox returns after
                       // that dialog has ended, and the outer script must be put back before its
                       // next step.
                       CurrentScript() = &inner;
                       DialogBox(instance, MAKEINTRESOURCE(kTwoDefaults), d, ScriptedDialogProc);
                       CurrentScript() = &outer;
                   },
                   [&](HWND d) {
                       activeAgain = look(d);
                       EndDialog(d, 1);
                   }};
    EXPECT_EQ(Run(kEveryControl, outer), 1);
    const COLORREF navy = platform::look::kActiveCaption, white = RGB(255, 255, 255);
    EXPECT_EQ(active.band, navy);
    EXPECT_EQ(active.caption, navy);
    EXPECT_EQ(inactive.band, white);
    EXPECT_EQ(inactive.caption, white);
    EXPECT_EQ(activeAgain.band, navy);
    EXPECT_EQ(activeAgain.caption, navy);
    // The menu box and the outer edge must look the same in all three samples: activation
    // recolours the band and the caption and nothing else checked here.
    for (const Colours* c : {&active, &inactive, &activeAgain}) {
        EXPECT_EQ(c->menuBox, platform::look::kButtonFace);
        EXPECT_EQ(c->edge, RGB(0, 0, 0));
    }
}

TEST_F(DialogTest, MissingTemplateGivesMinusOneAndLeavesTheOwnerEnabled) {
    HWND owner = Ticker::Create(instance);
    Script script;
    // DialogBox is called directly here instead of through Run, so the script has to be put in
    // place by hand for the procedure to record into.
    CurrentScript() = &script;
    // Three ways to fail: an unknown number, an unknown name and a null instance. Each gives -1
    // before the procedure sees a message, which the empty message list confirms.
    EXPECT_EQ(DialogBox(instance, MAKEINTRESOURCE(4321), owner, ScriptedDialogProc), -1);
    EXPECT_EQ(DialogBox(instance, "NOSUCHDIALOG", owner, ScriptedDialogProc), -1);
    EXPECT_EQ(DialogBox(0, MAKEINTRESOURCE(kEveryControl), owner, ScriptedDialogProc), -1);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(script.messages.empty());
}

// The template is built in memory and passed straight to RunModalDialog. Its second item names an
// unregistered class, so creation fails when a valid control comes before the bad one, and the
// owner must end up enabled all the same.
TEST_F(DialogTest, AControlThatCannotBeMadeFailsTheDialog) {
    HWND owner = Ticker::Create(instance);
    platform::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    t.cx = 100;
    t.cy = 40;
    platform::DialogItemTemplate good, bad;
    good.className = "button";
    good.style = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
    good.cx = 40, good.cy = 14, good.id = IDOK;
    bad = good;
    bad.className = "nosuchclass";
    bad.id = 5;
    t.items = {good, bad};
    Script script;
    CurrentScript() = &script;
    EXPECT_EQ(platform::RunModalDialog(instance, t, owner, ScriptedDialogProc, 0, MSGF_DIALOGBOX,
                                       platform::Units::DialogUnits),
              -1);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // Counts WM_INITDIALOG instead of expecting an empty list, since earlier messages such as
    // WM_SETFONT may already have reached the procedure.
    EXPECT_EQ(std::count(script.messages.begin(), script.messages.end(), WM_INITDIALOG), 0);
}

// Static storage, because a window procedure gets no pointer to the test that uses it. The entries
// outlive a test, so the user clears the log first.
std::vector<std::pair<WPARAM, LPARAM>>& IdleLog() {
    static std::vector<std::pair<WPARAM, LPARAM>> log;
    return log;
}
LRESULT IdleOwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENTERIDLE)
        IdleLog().push_back({wParam, lParam});
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(DialogTest, OwnerHearsThatTheDialogLoopIsIdle) {
    WNDCLASS wc{};
    wc.lpfnWndProc = IdleOwnerProc;
    wc.hInstance = instance;
    wc.lpszClassName = "IdleOwner";
    RegisterClass(&wc);
    HWND owner = CreateWindowEx(0, "IdleOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, 0, 0,
                                instance, 0);
    // Cleared after the owner exists and before the dialog runs, so the entries belong to this
    // dialog's loop.
    IdleLog().clear();
    Script script;
    HWND dialog = 0;
    // Two steps, so that the loop has to wait between them and gets an occasion to report itself
    // idle.
    script.steps = {[&](HWND d) { dialog = d; }, [](HWND d) { EndDialog(d, 1); }};
    EXPECT_EQ(Run(kEveryControl, script, owner), 1);
    // Needed because the loop below would pass without checking anything if the log were empty.
    ASSERT_FALSE(IdleLog().empty());
    for (const auto& [wParam, lParam] : IdleLog()) {
        EXPECT_EQ(wParam, MSGF_DIALOGBOX);
        EXPECT_EQ(HWND(lParam), dialog);
    }
}

// Holds copies of the fields, since the MSG passed to the hook belongs to the caller and may
// change after the hook returns.
struct HookRecord {
    int16_t code;
    UINT message;
    WPARAM wParam;
    HWND hwnd;
};
std::vector<HookRecord>& HookLog() {
    static std::vector<HookRecord> log;
    return log;
}
// Keeps what SetWindowsHook returned. DefHookProc wants the address of this variable, so it has to
// be somewhere the hook function can reach.
HOOKPROC& PreviousHook() {
    static HOOKPROC previous = nullptr;
    return previous;
}
// Records everything and drops the character 'b'.
LRESULT RecordingHook(int16_t code, WPARAM wParam, LPMSG msg) {
    // A negative code means the hook must pass the call along without acting on it, so such calls
    // are not logged.
    if (code < 0)
        return DefHookProc(code, wParam, msg, &PreviousHook());
    HookLog().push_back({code, msg->message, msg->wParam, msg->hwnd});
    // A nonzero result makes the dialog loop discard the message. The record was stored above, so
    // a dropped character still counts in the log.
    return msg->message == WM_CHAR && msg->wParam == 'b';
}

TEST_F(DialogTest, FilterHookSeesEachDialogMessageOnceAndCanDropIt) {
    HookLog().clear();
    // Installed before the dialog and removed after Run; left in place, it would go on logging and
    // dropping 'b' in the tests that follow.
    PreviousHook() = SetWindowsHook(WH_MSGFILTER, RecordingHook);
    Script script;
    HWND edit = 0;
    script.steps = {[&](HWND d) {
                        edit = GetDlgItem(d, kName);
                        Type("abc");
                        KeyDownOnly(VK_F1);
                    },
                    [&](HWND d) {
                        char text[32];
                        GetDlgItemText(d, kName, text, sizeof(text));
                        // The dropped 'b' is missing from the edit, while the log still counts
                        // three characters. Together the two show that the hook runs before the
                        // message is dispatched.
                        EXPECT_STREQ(text, "ac");
                        EndDialog(d, 1);
                    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
    UnhookWindowsHook(WH_MSGFILTER, RecordingHook);
    int chars = 0, f1 = 0;
    for (const HookRecord& r : HookLog()) {
        EXPECT_EQ(r.code, MSGF_DIALOGBOX);
        if (r.message == WM_CHAR)
            ++chars;
        if (r.message == WM_KEYDOWN && r.wParam == VK_F1) {
            ++f1;
            EXPECT_EQ(r.hwnd, edit) << "F1 arrives at the focus control";
        }
    }
    // More than three would mean that the loop offered a message to the hook a second time, for
    // example once before and once after its keyboard handling.
    EXPECT_EQ(chars, 3) << "each character exactly once";
    EXPECT_EQ(f1, 1);
}

TEST_F(DialogTest, SystemCloseFollowsTheWindowMenuAndTheProcedure) {
    struct Case {
        const char* what;
        bool greyClose;
        bool procSwallows;
        bool altF4;
        int16_t result;
    };
    // grey Close?, the procedure answers WM_SYSCOMMAND?, Alt+F4 (else SC_CLOSE sent), result
    const Case cases[] = {
        {"SC_CLOSE ends as Cancel", false, false, false, IDCANCEL},
        {"Alt+F4 ends as Cancel", false, false, true, IDCANCEL},
        {"a greyed Close cannot be chosen", true, false, false, kStepsRanOut},
        {"Alt+F4 with a greyed Close does nothing", true, false, true, kStepsRanOut},
        {"a procedure that handles SC_CLOSE keeps the dialog", false, true, false, kStepsRanOut},
    };
    for (const Case& c : cases) {
        Script script;
        script.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> BOOL {
            // Answers TRUE to WM_SYSCOMMAND as a whole, which keeps the default handling from
            // turning SC_CLOSE into a Cancel command.
            return c.procSwallows && message == WM_SYSCOMMAND;
        };
        script.init = [&](HWND d) {
            // Greyed during initialisation, so the menu state is settled before the first step
            // tries to close the dialog.
            if (c.greyClose)
                EnableMenuItem(GetSystemMenu(d, FALSE), SC_CLOSE,
                               MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
        };
        // Close is tried by key press and by a directly sent command, and a greyed item has to
        // stop both. The empty steps give a dialog that stays open something to run through until
        // the script is used up, which Run reports as kStepsRanOut.
        script.steps = {[&](HWND d) {
                            if (c.altF4)
                                Key(VK_F4, false, true);
                            else
                                SendMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0);
                        },
                        [](HWND) {}, [](HWND) {}};
        EXPECT_EQ(Run(kEveryControl, script), c.result) << c.what;
    }
}

TEST_F(DialogTest, AltTabAndAltEscArriveAsWindowSwitchingCommands) {
    struct Case {
        uint16_t key;
        bool shift;
        bool swallow;
        WPARAM command;
        bool switched;
    };
    // key with Alt, with Shift?, the procedure answers the command?, command, activation moved
    const Case cases[] = {
        {VK_TAB, false, true, SC_NEXTWINDOW, false},
        {VK_TAB, true, true, SC_PREVWINDOW, false},
        {VK_ESCAPE, false, true, SC_NEXTWINDOW, false},
        {VK_ESCAPE, true, true, SC_PREVWINDOW, false},
        {VK_TAB, false, false, SC_NEXTWINDOW, true},  // the default switches windows
    };
    for (const Case& c : cases) {
        // Gives the switch a window to go to; without it the last case could not show activation
        // leaving the dialog.
        HWND other = Ticker::Create(instance, 0, 0, 50, 50);
        Script script;
        std::vector<WPARAM> commands;
        script.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> BOOL {
            if (message != WM_SYSCOMMAND)
                return FALSE;
            // The system uses the low four bits of a WM_SYSCOMMAND wParam for itself, so they are
            // masked off before the command is compared.
            commands.push_back(wParam & 0xFFF0);
            return c.swallow;
        };
        HWND activeAfter = 0, dialog = 0;
        script.steps = {[&](HWND d) {
                            dialog = d;
                            Key(c.key, c.shift, /*alt=*/true);
                        },
                        [&](HWND d) {
                            activeAfter = GetActiveWindow();
                            EndDialog(d, 1);
                        }};
        EXPECT_EQ(Run(kEveryControl, script), 1);
        // Comparing the whole vector also rules out a repeated command or an additional one for
        // the same key press.
        EXPECT_EQ(commands, std::vector<WPARAM>{c.command}) << c.key << " shift " << c.shift;
        EXPECT_EQ(activeAfter, c.switched ? other : dialog) << c.key << " shift " << c.shift;
        DestroyWindow(other);
    }
}

TEST_F(DialogTest, EnableMenuItemReportsThePreviousState) {
    Script script;
    script.steps = {[&](HWND d) {
        HMENU menu = GetSystemMenu(d, FALSE);
        ASSERT_NE(menu, 0);
        // Asking again without the revert flag must give the same menu, or a change made through
        // one handle would be lost on the next.
        EXPECT_EQ(GetSystemMenu(d, FALSE), menu);
        // The return value is the state before the call: enabled at first, then greyed on the next
        // line, which also proves that this call took effect. An unknown item or a null menu gives
        // -1.
        EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_GRAYED), MF_ENABLED);
        EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_ENABLED), MF_GRAYED);
        EXPECT_EQ(EnableMenuItem(menu, 0x1234, MF_GRAYED), -1);
        EXPECT_EQ(EnableMenuItem(0, SC_CLOSE, MF_GRAYED), -1);
        EndDialog(d, 1);
    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
}

TEST_F(DialogTest, TerminationEndsTheDialogAsCancel) {
    Script script;
    // No step ends the dialog. The termination request must do so by itself, and the remaining
    // steps are there in case it takes a further turn of the loop.
    script.steps = {[](HWND) { platform::RequestTermination(); }, [](HWND) {}, [](HWND) {}};
    EXPECT_EQ(Run(kEveryControl, script), IDCANCEL);
    const std::pair<WORD, WORD> cancel{IDCANCEL, BN_CLICKED};
    // The procedure must see an ordinary Cancel click, and see it once, so its usual cleanup runs
    // without being repeated.
    EXPECT_EQ(std::count(script.commands.begin(), script.commands.end(), cancel), 1);
}

TEST_F(DialogTest, DialogItemCallsOnMissingControls) {
    Script script;
    script.steps = {[&](HWND d) {
        // Filled beforehand, so the empty string found afterwards proves that the call on a
        // missing control wrote a terminator and did not leave the buffer alone.
        char text[8] = "xxxxxxx";
        EXPECT_EQ(GetDlgItemText(d, 4444, text, sizeof(text)), 0);
        EXPECT_STREQ(text, "");
        EXPECT_EQ(GetDlgItem(d, 4444), 0);
        EXPECT_EQ(IsDlgButtonChecked(d, 4444), 0u);
        EXPECT_EQ(SendDlgItemMessage(d, 4444, BM_GETCHECK, 0, 0), 0);
        EXPECT_EQ(GetDlgCtrlID(d), 0) << "a top-level dialog has no id";
        EXPECT_EQ(GetDlgCtrlID(GetDlgItem(d, kCheck)), kCheck);
        SetDlgItemText(d, kName, "text");
        // The size counts the terminator: with 3, two characters of "text" fit and the return
        // value is 2.
        EXPECT_EQ(GetDlgItemText(d, kName, text, 3), 2);
        EXPECT_STREQ(text, "te");
        EndDialog(d, 1);
    }};
    EXPECT_EQ(Run(kEveryControl, script), 1);
}

}  // namespace

namespace {

// A full-screen window that shows no pointer, as a saver's does.
LRESULT CursorlessProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The default handling still runs afterwards. It does not bring a pointer back, because the
    // class is registered from a zeroed WNDCLASS and has no cursor of its own.
    if (message == WM_SETCURSOR)
        SetCursor(0);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

bool PointerShown() {
    // The cast is unchecked, so this works just when the current backend is the headless one.
    return static_cast<platform::HeadlessBackend&>(platform::Current().backend()).cursorVisible();
}

}  // namespace

// Over a dialog (its body, a control, its caption) the pointer is the arrow, even above a window
// that hides it; back over that window it is hidden again.
TEST_F(DialogTest, PointerIsTheArrowOverADialogAboveACursorlessWindow) {
    WNDCLASS wc{};
    wc.lpfnWndProc = CursorlessProc;
    wc.hInstance = instance;
    wc.lpszClassName = "Cursorless";
    ASSERT_NE(RegisterClass(&wc), 0);
    // Covers the test's 640 by 480 area and later serves as the dialog's owner, which puts the
    // dialog above it.
    HWND below = CreateWindowEx(WS_EX_TOPMOST, "Cursorless", "", WS_POPUP | WS_VISIBLE, 0, 0, 640,
                                480, 0, 0, instance, 0);
    ASSERT_NE(below, 0);
    auto moveTo = [](int x, int y) { Mouse(platform::InputEvent::Kind::MouseMove, x, y); };
    moveTo(2, 2);
    MSG msg;
    // No dialog loop is running yet, so the queue is emptied by hand; otherwise the mouse move
    // would not have been handled when the pointer is checked.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    ASSERT_FALSE(PointerShown()) << "the window below hides it";

    std::vector<std::pair<std::string, bool>> seen;
    Script script;
    auto look = [&](const char* where) {
        // Builds a step that runs after this call has returned, so the label is captured by value
        // and the result list, which lives in the test, by reference.
        return [&seen, where](HWND) { seen.push_back({where, PointerShown()}); };
    };
    // Filled in during initialisation and read by the steps through references, because the
    // positions are not known when the steps are written down.
    RECT frame{}, edit{};
    script.init = [&](HWND d) {
        GetWindowRect(d, &frame);
        GetWindowRect(GetDlgItem(d, kName), &edit);
    };
    // A move and the look at its result are separate steps, since the move is handled by the
    // dialog loop in between. The point 2, 2 is the one that showed no pointer before the dialog
    // opened, so returning there checks that the arrow does not stick.
    script.steps = {
        [&](HWND) { moveTo(frame.left + 4, frame.top + 8); },  // the caption
        look("caption"),
        [&](HWND) { moveTo((edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2); },
        look("edit"),
        [&](HWND) { moveTo(2, 2); },
        look("the window below"),
        [&](HWND d) { EndDialog(d, 1); },
    };
    EXPECT_EQ(Run(kEveryControl, script, below), 1);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"caption", true}, {"edit", true}, {"the window below", false}};
    EXPECT_EQ(seen, expected);
    DestroyWindow(below);
}
