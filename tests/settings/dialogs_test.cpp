// The program's dialogs run modally in-process with queued input. A probe key (F12) that the
// test's own message filter takes lets the test look at the dialog between keystrokes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/kernel/durable_file.h"
#include "platform/platform.h"
#include "platform/formats/resource_module.h"
#include "settings/dialogs.h"
#include "settings/password.h"
#include "settings/settings.h"
#include "shell/entry.h"
#include "shell/help_hook.h"
#include "win16/user.h"

// Each test queues its whole script of keystrokes and probes first, then calls Run or
// CheckPasswordOnWake, whose modal loops work through that queue. A script therefore has to answer
// every message box and close every dialog it opens. Probes inspect the windows midway; the return
// value and the contents of control.ini, kept in a temporary directory for each test, show the
// outcome. The probe list, its index and the hook chain are shared file-level state that SetUp
// starts afresh.
const platform::ResourceModule& FendashResources();

namespace {

namespace fs = std::filesystem;

// What a probe saw, and the code that looks.
using Probe = std::function<void(HWND dialog)>;
// Filled by Look in the order the F12 keys are queued, so the nth F12 pressed runs the nth probe.
std::vector<Probe> probes;
// Index of the next probe to run; TearDown compares it with the list's size to find probes that
// were never reached.
size_t probesRun = 0;
// The filter installed before ProbeHook, which is the program's own help filter; ProbeHook passes
// on what it does not take.
HOOKPROC nextHook = nullptr;

// The dialog that owns the focus (or is itself the focus).
HWND DialogOf(HWND hwnd) {
    // Climbs from a control to the first window without WS_CHILD. A dialog that has the focus
    // itself is returned at once, and with no focus at all the result is 0, which some probes test
    // for.
    while (hwnd != 0 && (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD)) {
        hwnd = GetParent(hwnd);
    }
    return hwnd;
}

// The filter looks at the kind of modal loop and the key, not at the window the message is for, so
// a probe also runs while another window, such as help, has the activation.
LRESULT ProbeHook(int16_t code, WPARAM wParam, LPMSG msg) {
    const bool modal = code == MSGF_DIALOGBOX || code == MSGF_MESSAGEBOX;
    if (modal && msg->message == WM_KEYDOWN && msg->wParam == VK_F12) {
        // An F12 with no probe left is swallowed without running anything. The index moves on
        // before the probe is called, so a probe that led to another F12 would get the next entry
        // and not itself.
        if (probesRun < probes.size()) {
            probes[probesRun++](DialogOf(GetFocus()));
        }
        // A nonzero result tells the modal loop that the message is dealt with, so F12 never
        // reaches the dialog under test.
        return 1;
    }
    // The release is taken too; otherwise the dialog would get a key-up without its key-down.
    if (modal && msg->message == WM_KEYUP && msg->wParam == VK_F12) {
        return 1;
    }
    // Everything else must go down the chain, or F1 would never reach the help filter.
    return DefHookProc(code, wParam, msg, &nextHook);
}

// Queues a press and its release with the same shift and alt state. Nothing is handled here; the
// events wait until a message loop fetches them.
void Key(WORD vk, bool shift = false, bool alt = false) {
    platform::InputEvent e;
    e.kind = platform::InputEvent::Kind::KeyDown;
    e.virtualKey = vk;
    e.shift = shift;
    e.alt = alt;
    platform::InjectInput(e);
    e.kind = platform::InputEvent::Kind::KeyUp;
    platform::InjectInput(e);
}
// Letters and digits as the keys that make them; TranslateMessage makes the characters.
void Type(const std::string& text) {
    for (char c : text) {
        bool upper = c >= 'A' && c <= 'Z';
        // Virtual-key codes of letters equal their capitals, so 'b' and 'B' both become 0x42 and
        // only the shift flag tells them apart. Digits are their own codes; other characters have
        // no such mapping and must not be passed.
        Key(static_cast<WORD>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c), upper);
    }
}
// Storing the probe and queuing its key together keeps the two orders in step. The probe runs long
// after this returns, so whatever it captures must still be valid when the dialog runs.
void Look(Probe probe) {
    probes.push_back(std::move(probe));
    Key(VK_F12);
}

class DialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test processes running side by side out of each
        // other's control.ini.
        dir_ = fs::temp_directory_path() /
               ("fendash-dialogs-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // From here on, the profile calls that name plain control.ini and the files written by
        // WriteIni meet in this directory.
        platform::SetWindowsDirectory(dir_.string());
        // The program keeps its state in globals that outlive a dialog, so each test has to put
        // them back before it starts.
        ResetShellGlobals();
        ResetSettings();
        ResetPasswordCheck();
        ResetChangePassword();
        ResetConfigureDialog();
        probes.clear();
        probesRun = 0;
        // The module comes first because the string lookup needs its instance, and the help
        // message is then registered under the string just loaded.
        appInstance = platform::LoadModule(FendashResources());
        LoadString(appInstance, 1007, sectionName, sizeof sectionName);
        helpMessage = RegisterWindowMessage(sectionName);
        // The order matters: the hook installed last is called first, so ProbeHook sees F12 before
        // the help filter does and keeps that filter as nextHook.
        previousHook = SetWindowsHook(WH_MSGFILTER, HELPMESSAGEFILTERHOOKFUNCTION);
        nextHook = SetWindowsHook(WH_MSGFILTER, ProbeHook);
        LoadSettingStrings();
    }
    void TearDown() override {
        // Expectations inside a probe that never ran would otherwise count as passed.
        EXPECT_EQ(probesRun, probes.size()) << "a probe never ran";
        fs::remove_all(dir_);
    }
    void WriteIni(const std::string& text) { std::ofstream(dir_ / "control.ini") << text; }
    std::string StoredPassword() {
        char value[64] = {};
        // The default "(none)" tells a missing entry from one that is stored but empty.
        GetPrivateProfileString("ScreenSaver", "Password", "(none)", value, sizeof value,
                                "control.ini");
        return value;
    }
    static std::string Encoded(std::string text) {
        char buffer[64] = {};
        // EncodePassword works in place. The buffer starts zeroed and at most 63 characters are
        // copied, so a terminator always remains.
        text.copy(buffer, sizeof buffer - 1);
        EncodePassword(buffer);
        return buffer;
    }
    // Blocks until the dialog ends and returns the value it ended with, so all input must be
    // queued beforehand.
    int16_t Run(int id, DLGPROC proc, HWND owner = 0) {
        return DialogBox(appInstance, MAKEINTRESOURCE(id), owner, proc);
    }

    // As a member it is built before SetUp and destroyed after TearDown, so both run with the
    // platform context in place.
    platform::ScopedContext context_;
    fs::path dir_;
};

// The text of a message box (its one text control).
std::string MessageText(HWND box) {
    char text[512] = {};
    // The text control of a message box has the id -1; text beyond 511 characters would be cut
    // off.
    GetDlgItemText(box, int16_t(-1), text, sizeof text);
    return text;
}

WORD DefaultId(HWND dialog) {
    // The reply carries the id in its low word and a flag in its high word, so comparing the whole
    // value with an id would fail.
    return LOWORD(SendMessage(dialog, DM_GETDEFID, 0, 0));
}
bool Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != 0;
}

// Looks at New empty, with one character, and empty again, to show that OK and the default button
// follow the present text in both directions.
TEST_F(DialogsTest, ChangePasswordWithNoneStoredWaitsForANewOne) {
    Look([](HWND d) {
        EXPECT_FALSE(Enabled(d, IDC_OLD_EDIT));
        EXPECT_FALSE(Enabled(d, IDC_OLD_LABEL));
        EXPECT_TRUE(Enabled(d, IDC_NEW_EDIT));
        EXPECT_FALSE(Enabled(d, IDOK));
        EXPECT_EQ(DefaultId(d), IDCANCEL);
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_NEW_EDIT));
    });
    Type("a");
    Look([](HWND d) {
        EXPECT_TRUE(Enabled(d, IDOK));
        EXPECT_EQ(DefaultId(d), IDOK);
    });
    Key(VK_BACK);
    Look([](HWND d) {
        EXPECT_FALSE(Enabled(d, IDOK));
        EXPECT_EQ(DefaultId(d), IDCANCEL);
    });
    Key(VK_ESCAPE);
    EXPECT_EQ(Run(DLG_CHANGE_PASSWORD, DLGCHANGEPASSWORD), 0);
    // Still the default, so cancelling did not even create an empty entry.
    EXPECT_EQ(StoredPassword(), "(none)");
}

TEST_F(DialogsTest, ChangePasswordWithOneStoredAsksForTheOldFirst) {
    WriteIni("[ScreenSaver]\r\nPassword=" + Encoded("old") + "\r\n");
    Look([](HWND d) {
        EXPECT_FALSE(Enabled(d, IDC_NEW_EDIT));
        EXPECT_FALSE(Enabled(d, IDC_NEW_LABEL));
        EXPECT_FALSE(Enabled(d, IDC_RETYPE_EDIT));
        EXPECT_FALSE(Enabled(d, IDC_RETYPE_LABEL));
        EXPECT_TRUE(Enabled(d, IDOK));
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_OLD_EDIT));
    });
    Type("o");
    Look([](HWND d) {
        EXPECT_TRUE(Enabled(d, IDC_NEW_EDIT));
        EXPECT_TRUE(Enabled(d, IDC_RETYPE_LABEL));
    });
    Key(VK_BACK);
    Look([](HWND d) { EXPECT_FALSE(Enabled(d, IDC_NEW_EDIT)); });
    // Letter case does not count against the stored password either: OLD passes for old.
    Type("OLD");
    Key(VK_TAB);
    Type("brandnew");
    Key(VK_TAB);
    Type("BRANDNEW");  // differs only in letter case: one password
    Key(VK_RETURN);
    EXPECT_EQ(Run(DLG_CHANGE_PASSWORD, DLGCHANGEPASSWORD), 1);
    EXPECT_EQ(StoredPassword(), Encoded("brandnew"));
}

// After the wrong-old-password message the dialog is as at its start: all three edits empty,
// New and Retype disabled, the focus in Old; the keyboard goes on working, and Esc cancels
// even when no control has the focus.
TEST_F(DialogsTest, ChangePasswordAfterAWrongOldPasswordKeepsTheKeyboard) {
    WriteIni("[ScreenSaver]\r\nPassword=" + Encoded("old") + "\r\n");
    Type("wrong");
    Key(VK_TAB);
    Type("new");
    Key(VK_TAB);
    Type("new");
    Key(VK_RETURN);  // the message: the old password is not correct
    Key(VK_RETURN);  // its OK
    Look([](HWND d) {
        // A failed ASSERT only leaves this probe; the remaining keys are still processed and the
        // dialog still ends.
        ASSERT_NE(d, HWND(0)) << "no control has the focus";
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_OLD_EDIT));
        EXPECT_EQ(GetWindowTextLength(GetDlgItem(d, IDC_OLD_EDIT)), 0);
        EXPECT_EQ(GetWindowTextLength(GetDlgItem(d, IDC_NEW_EDIT)), 0);
        EXPECT_FALSE(Enabled(d, IDC_NEW_EDIT)) << "Old is empty";
        EXPECT_FALSE(Enabled(d, IDC_NEW_LABEL));
        EXPECT_FALSE(Enabled(d, IDC_RETYPE_EDIT));
        EXPECT_FALSE(Enabled(d, IDC_RETYPE_LABEL));
    });
    // New and Retype are disabled while Old is empty, so a single Tab passes over both.
    Key(VK_TAB);
    Look([](HWND d) {
        ASSERT_NE(d, HWND(0)) << "Tab lost the focus";
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDOK)) << "the next usable tab stop";
        SetFocus(0);  // as when a control is disabled under the focus
    });
    Key(VK_ESCAPE);
    EXPECT_EQ(Run(DLG_CHANGE_PASSWORD, DLGCHANGEPASSWORD), 0);
    EXPECT_EQ(StoredPassword(), Encoded("old")) << "nothing written";
}

TEST_F(DialogsTest, APasswordThatCannotBeWrittenIsReportedAndTheDialogStaysOpen) {
    // A full disk: the write fails once its temporary file is open.
    WriteIni("[ScreenSaver]\r\nPassword=" + Encoded("old") + "\r\n");
    platform::FailFileWrites(true);
    Type("old");
    Key(VK_TAB);
    Type("new");
    Key(VK_TAB);
    Type("new");
    Key(VK_RETURN);
    Key(VK_RETURN);  // closes the message (the end-to-end test looks at it)
    Look([](HWND d) {
        // Only the window with the focus is searched, so finding the New edit also shows that the
        // message box is gone.
        EXPECT_NE(GetDlgItem(d, IDC_NEW_EDIT), 0) << "the change-password dialog closed";
    });
    Key(VK_ESCAPE);
    EXPECT_EQ(Run(DLG_CHANGE_PASSWORD, DLGCHANGEPASSWORD), 0) << "it ended as if stored";
    // The fault stays switched on until it is cleared, and later writes need it off.
    platform::FailFileWrites(false);
    EXPECT_EQ(StoredPassword(), Encoded("old"));
}

TEST_F(DialogsTest, ChangePasswordKeepsAtMostTwentyCharacters) {
    // Both edits lose the same five letters, u to y, so the two entries still match and the 20
    // letters a to t are stored.
    Type("abcdefghijklmnopqrstuvwxy");  // 25
    Key(VK_TAB);
    Type("abcdefghijklmnopqrstuvwxy");
    Key(VK_RETURN);
    EXPECT_EQ(Run(DLG_CHANGE_PASSWORD, DLGCHANGEPASSWORD), 1);
    EXPECT_EQ(StoredPassword(), Encoded("abcdefghijklmnopqrst"));
}

TEST_F(DialogsTest, HelpKeyOpensHelpAndTheAnswerOutlivesTheDialog) {
    Key(VK_F1);
    Look([](HWND) { EXPECT_TRUE(helpOpened); });
    EXPECT_EQ(probes.size(), 1u);
    // Close the help window (it has the activation; Esc leaves it open), then the dialog.
    Key(VK_ESCAPE);
    // Alt+F4 goes to the help window because that one is active; the Esc after it reaches the
    // dialog.
    Key(VK_F4, false, true);
    Key(VK_ESCAPE);
    EXPECT_EQ(Run(DLG_CHANGE_PASSWORD, DLGCHANGEPASSWORD), 0);
    // The flag is still set once the dialog has ended, so the help state does not belong to a
    // single dialog.
    EXPECT_TRUE(helpOpened);
}

TEST_F(DialogsTest, ConfigureFollowsTheProfileAndTheCheckBox) {
    // profile, box checked at open, Set Password enabled at open
    static const struct {
        const char* ini;
        UINT checked;
        bool setPassword;
    } cases[] = {
        {"", 0, false},
        {"[ScreenSaver.Vell]\r\nPWProtected=1\r\n", 1, true},
    };
    for (const auto& c : cases) {
        WriteIni(c.ini);
        UINT checked = c.checked;
        bool setPassword = c.setPassword;
        Look([=](HWND d) {
            EXPECT_EQ(IsDlgButtonChecked(d, IDC_CONFIGURE_PROTECTED), checked);
            EXPECT_EQ(Enabled(d, IDC_CONFIGURE_SET_PASSWORD), setPassword);
            EXPECT_EQ(GetFocus(), GetDlgItem(d, IDCANCEL));
        });
        Key(VK_ESCAPE);
        EXPECT_EQ(Run(DLG_CONFIGURE, SCREENSAVERCONFIGUREDIALOG), 0);
    }
    // Toggling enables and disables Set Password; OK writes the box.
    WriteIni("");
    // The focus starts on Cancel, and Set Password is still disabled and passed over, so one Tab
    // reaches the check box.
    Key(VK_TAB);
    Key(VK_SPACE);
    Look([](HWND d) {
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_CONFIGURE_PROTECTED), 1u);
        EXPECT_TRUE(Enabled(d, IDC_CONFIGURE_SET_PASSWORD));
    });
    Key(VK_TAB, true);  // back to Set Password, now a tab stop
    Key(VK_SPACE);
    Key(VK_ESCAPE);  // the change-password dialog, cancelled
    Look([](HWND d) { EXPECT_EQ(GetFocus(), GetDlgItem(d, IDOK)); });
    Key(VK_RETURN);
    // OK ends with 0 just as Esc does above, so only the profile entry read next shows that the
    // setting was saved.
    EXPECT_EQ(Run(DLG_CONFIGURE, SCREENSAVERCONFIGUREDIALOG), 0);
    char value[8] = {};
    GetPrivateProfileString("ScreenSaver.Vell", "PWProtected", "", value, sizeof value,
                            "control.ini");
    EXPECT_STREQ(value, "1");
}

TEST_F(DialogsTest, GetPasswordIsCentredLimitedAndCannotBeClosedFromItsMenu) {
    WriteIni("[ScreenSaver.Vell]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=" +
             Encoded("abcdefghijklmnopqrst") + "XYZ\r\n");  // only 20 are read
    Look([](HWND d) {
        RECT r;
        GetWindowRect(d, &r);
        // 320 and 240 are the middle of a 640 x 480 screen. The halves are rounded down: a dialog
        // 301 wide would have to start at 320 - 150 = 170.
        EXPECT_EQ(r.left, 320 - (r.right - r.left) / 2);
        EXPECT_EQ(r.top, 240 - (r.bottom - r.top) / 2);
        EXPECT_STREQ(
            [&] {
                // Static, because the pointer is used after the inner lambda has returned.
                static char caption[32];
                GetWindowText(d, caption, sizeof caption);
                return caption;
            }(),
            "Fendash");
        // None of these closes or switches away from it.
        for (WPARAM command : {SC_CLOSE, SC_TASKLIST, SC_HOTKEY, SC_NEXTWINDOW, SC_PREVWINDOW}) {
            // SendMessage returns only after the dialog has handled the command, so the checks
            // below see its effect at once.
            SendMessage(d, WM_SYSCOMMAND, command, 0);
            EXPECT_TRUE(IsWindow(d));
            EXPECT_TRUE(IsWindowVisible(d));
        }
    });
    // 25 typed, 20 kept: exactly the stored password.
    Type("ABCDEFGHIJKLMNOPQRSTUVWXY");
    Key(VK_RETURN);
    EXPECT_EQ(Run(DLG_GET_PASSWORD, DLGGETPASSWORD), 1);
}

TEST_F(DialogsTest, WrongPasswordShowsTheNoticeThenEndsWithZero) {
    WriteIni("[ScreenSaver.Vell]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=" +
             Encoded("right") + "\r\n");
    Type("wrong");
    // This Return submits the password and brings up the notice; the one after the probe closes
    // the notice.
    Key(VK_RETURN);
    Look([](HWND d) {
        EXPECT_TRUE(noticeShowing);
        EXPECT_NE(GetDlgItem(d, IDC_PASSWORD_ICON), 0);
        char caption[32] = {};
        GetWindowText(d, caption, sizeof caption);
        EXPECT_STREQ(caption, "Fendash");
    });
    Key(VK_RETURN);
    EXPECT_EQ(Run(DLG_GET_PASSWORD, DLGGETPASSWORD), 0);
    EXPECT_FALSE(noticeShowing);
    // Unlike noticeShowing, this flag is still set after the dialog has ended.
    EXPECT_TRUE(noticeClosing);
}

TEST_F(DialogsTest, EmptyStoredPasswordAcceptsOnlyAnEmptyEntry) {
    WriteIni("[ScreenSaver.Vell]\r\nPWProtected=1\r\n");
    // No Password entry exists, which counts as an empty password, so Return on the untouched edit
    // is accepted.
    Key(VK_RETURN);
    EXPECT_EQ(Run(DLG_GET_PASSWORD, DLGGETPASSWORD), 1);
    Type("x");
    Key(VK_RETURN);
    Key(VK_RETURN);  // the notice
    EXPECT_EQ(Run(DLG_GET_PASSWORD, DLGGETPASSWORD), 0);
}

TEST_F(DialogsTest, ConfigureOkThatCannotBeSavedSaysWhyAndStaysOpen) {
    // what, the fault, the reason in the message
    static const struct {
        const char* what;
        bool failWrites;
        bool readOnly;
        const char* why;
    } cases[] = {
        {"a full disk", true, false, "the writes failed"},
        {"a read-only file", false, true, "the file is read-only"},
    };
    const std::string before = "[ScreenSaver.Vell]\r\nPWProtected=0\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code missing;
        // On the first pass there is no control.ini yet, so the error goes into `missing` instead
        // of being thrown. On later passes this makes sure the file can be rewritten, whatever the
        // case before did to it.
        fs::permissions(dir_ / "control.ini", fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace, missing);
        std::ofstream(dir_ / "control.ini", std::ios::binary) << before;
        if (c.readOnly) {
            fs::permissions(dir_ / "control.ini", fs::perms::owner_read | fs::perms::group_read,
                            fs::perm_options::replace);
        }
        platform::FailFileWrites(c.failWrites);
        // Tab reaches the check box, Space ticks it and Return presses OK, which then fails to
        // save.
        Key(VK_TAB);
        Key(VK_SPACE);
        Key(VK_RETURN);
        const std::string expected = std::string(
                                         "The Password Protected setting could not be "
                                         "saved in control.ini: ") +
                                     c.why +
                                     ".\n\nThe setting stored before still holds. Check that "
                                     "the file can be written, and then try again.";
        Look([=](HWND box) { EXPECT_EQ(MessageText(box), expected); });
        Key(VK_RETURN);
        Look([](HWND d) {
            EXPECT_NE(GetDlgItem(d, IDC_CONFIGURE_PROTECTED), 0) << "the dialog closed";
            // The tick stays as the user set it although the file still holds 0, so OK could be
            // tried again without setting it anew.
            EXPECT_EQ(IsDlgButtonChecked(d, IDC_CONFIGURE_PROTECTED), 1u);
        });
        Key(VK_ESCAPE);
        EXPECT_EQ(Run(DLG_CONFIGURE, SCREENSAVERCONFIGUREDIALOG), 0);
        platform::FailFileWrites(false);
        std::ifstream in(dir_ / "control.ini", std::ios::binary);
        // Compared byte for byte, so a file cut short or half written by the failed save would
        // show up.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    }
    // The last case leaves the file read-only; its write permission is restored before TearDown
    // clears the directory.
    fs::permissions(dir_ / "control.ini", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
}

TEST_F(DialogsTest, ControlIniThatCannotBeReadIsToldAndNeverWrittenOver) {
    // Something is there that is no file: nobody can tell whether the saver is protected.
    fs::create_directory(dir_ / "control.ini");
    // Gives the directory some content, whose survival is checked below to show that the failed
    // save removed nothing.
    fs::create_directory(dir_ / "control.ini" / "inside");
    // The configure dialog says so when it opens, and its OK saves nothing over it.
    Look([](HWND box) {
        EXPECT_EQ(MessageText(box),
                  "The screen-saver settings in control.ini cannot be read: not a regular "
                  "file.\n\nThey are left as they are. Check that the file can be read, and "
                  "then try again.");
    });
    // Closes the opening message; the next three keys tick the box and press OK, which brings up
    // the second message.
    Key(VK_RETURN);
    Key(VK_TAB);
    Key(VK_SPACE);
    Key(VK_RETURN);
    Look([](HWND box) {
        EXPECT_NE(MessageText(box).find("could not be saved in control.ini: not a regular file."),
                  std::string::npos);
    });
    Key(VK_RETURN);
    Key(VK_ESCAPE);
    EXPECT_EQ(Run(DLG_CONFIGURE, SCREENSAVERCONFIGUREDIALOG), 0);
    EXPECT_TRUE(fs::is_directory(dir_ / "control.ini" / "inside"));

    // At wake-up the saver says why it cannot ask for the password, and goes on.
    Look([](HWND box) {
        EXPECT_EQ(MessageText(box),
                  "The screen-saver settings in control.ini cannot be read: not a regular "
                  "file.\n\nThe password cannot be checked, so the screen saver goes on. Check "
                  "that the file can be read, and then try again.");
    });
    Key(VK_RETURN);
    // 0 keeps the saver running: settings that cannot be read are not taken to mean that no
    // password is set.
    EXPECT_EQ(CheckPasswordOnWake(0), 0);
    // Each wake-up reads it again: readable and unprotected, the saver may close.
    fs::remove_all(dir_ / "control.ini");
    WriteIni("[ScreenSaver.Vell]\r\nPWProtected=0\r\n");
    // No keys are queued for this call, so it has to reach its answer without opening a dialog.
    EXPECT_EQ(CheckPasswordOnWake(0), 1);
}

}  // namespace
