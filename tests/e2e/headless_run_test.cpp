// End-to-end runs of the real executable on the headless backend: an input script drives it as
// a user would, and the test checks what a user would see: the exit code, the files, the screen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os.h"
#include "platform/platform.h"
#include "tests/support/e2e_support.h"
#include "settings/password.h"
#include "win16/user.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using e2e::Encoded;
using e2e::Image;
using e2e::ReadFile;
using e2e::ReadPng;

struct Outcome {
    int exitCode = -1;
    std::string errors;
};

class FendashTest : public e2e::WindowsDirectoryTest {
  protected:
    FendashTest() : WindowsDirectoryTest("e2e") {}
    void TearDown() override {
        if (!HasFailure()) {
            fs::remove_all(dir_);
        }
    }

    fs::path Path(const std::string& name) const { return dir_ / name; }

    // Starts fendash headless on the test's Windows directory with the options and the script.
    pid_t Start(const std::vector<std::string>& options, const std::string& script,
                const std::string& name = "run") {
        std::vector<std::string> args = {FENDASH_EXE,        "--headless", "--windir",
                                         Windows().string(), "--clock",    "1700000000"};
        if (!script.empty()) {
            fs::path scriptPath = Path(name + ".script");
            std::ofstream(scriptPath) << script;
            args.push_back("--input");
            args.push_back(scriptPath.string());
        }
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string errPath = Path(name + ".err").string();
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, FENDASH_EXE, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0) << "cannot start " << FENDASH_EXE;
        return rc == 0 ? pid : -1;
    }
    Outcome Wait(pid_t pid, const std::string& name = "run") {
        Outcome run;
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            run.exitCode = WEXITSTATUS(status);
        }
        run.errors = ReadFile(Path(name + ".err"));
        return run;
    }
    Outcome Fendash(const std::vector<std::string>& options, const std::string& script,
                    const std::string& name = "run") {
        return Wait(Start(options, script, name), name);
    }
};

// A saver that goes on with no more input ends with 3 after this much virtual time.
const char* const shortLife = "60";

TEST_F(FendashTest, SaverClosesOnKeyClickOrFourPixelMove) {
    // script after a few ticks of racing, exit code (0: closed, 3: still running at the end)
    static const struct {
        const char* script;
        int exitCode;
    } cases[] = {
        {"key space\n", 0},
        {"key a\n", 0},
        {"click left\n", 0},
        {"click right\n", 0},
        {"moveto 300 200\nmove 2 2\n", 0},
        {"moveto 300 200\nmove 0 -4\n", 0},
        {"moveto 300 200\nmove 2 -1\n", 3},
        {"moveto 300 200\nmove 1 0\nmove 1 0\nmove 1 0\n", 3},
        {"moveto 300 200\nmove 1 0\nmove 1 0\nmove 1 0\nmove 0 1\n", 0},
        {"keyup a\n", 3},
    };
    int i = 0;
    for (const auto& c : cases) {
        fs::remove(Windows() / "vell.dat");
        std::string name = "case" + std::to_string(i++);
        Outcome run =
            Fendash({"--max-seconds", shortLife, "/s"}, std::string("ticks 5\n") + c.script, name);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.script << run.errors;
        if (c.exitCode == 0) {
            EXPECT_EQ(fs::file_size(Windows() / "vell.dat"), 590u) << c.script;
        }
    }
}

TEST_F(FendashTest, CommandLineChoosesTheMode) {
    // command line, exit code after Esc: 0 the saver ran, 1 the configure dialog
    static const struct {
        const char* commandLine;
        int exitCode;
    } cases[] = {
        {"/s", 0},  {"-s", 0},      {"s", 0}, {"/S", 0}, {"-S", 0}, {"S", 0},
        {"/c", 1},  {"-c", 1},      {"c", 1}, {"/C", 1}, {"-C", 1}, {"C", 1},
        {"/s ", 1}, {"/c 1234", 1}, {"", 1},  {"/p", 1}, {"ss", 1},
    };
    int i = 0;
    for (const auto& c : cases) {
        fs::remove(Windows() / "vell.dat");
        std::string name = "case" + std::to_string(i++);
        std::vector<std::string> options = {"--max-seconds", shortLife};
        if (c.commandLine[0] != 0) {
            options.push_back(c.commandLine);
        }
        Outcome run = Fendash(options, "key esc\n", name);
        EXPECT_EQ(run.exitCode, c.exitCode) << "'" << c.commandLine << "' " << run.errors;
        // Only the saver writes the race data; the configure dialog never does.
        EXPECT_EQ(fs::exists(Windows() / "vell.dat"), c.exitCode == 0) << c.commandLine;
    }
}

TEST_F(FendashTest, ConfigureRunOutOfInputEndsItsDialogsAsByCancel) {
    // The script ticks the check box (and opens the change-password dialog over the configure
    // dialog), then runs out: at the time limit the program is asked to close and ends by
    // itself, every dialog as by Cancel, so nothing is written. Exit code 3 still tells that
    // the run waited for input that never came.
    const std::string ticked = "key tab\nkey space\nshot " + Path("ticked.png").string() + "\n";
    const std::string nested = ticked + "key alt+s\nshot " + Path("nested.png").string() + "\n";
    int i = 0;
    for (const std::string& script : {ticked, nested}) {
        const std::string name = "script" + std::to_string(i++);
        Outcome run = Fendash({"--max-seconds", shortLife, "/c"}, script, name);
        EXPECT_EQ(run.exitCode, 3) << script << run.errors;
        EXPECT_NE(run.errors.find("asking the program to close"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("did not end"), std::string::npos) << script << run.errors;
        EXPECT_FALSE(fs::exists(Windows() / "control.ini")) << script;
    }
    // Alt+S did open a dialog over the configure dialog.
    Image before = ReadPng(Path("ticked.png")), after = ReadPng(Path("nested.png"));
    ASSERT_EQ(before.width, 640);
    ASSERT_EQ(after.width, 640);
    EXPECT_GT(after.CountNot(0, 0, 0, 640, 480), 1000);
    EXPECT_NE(after.pixels, before.pixels);
}

TEST_F(FendashTest, RightPasswordInLowerCaseCloses) {
    WriteIni("[ScreenSaver.Vell]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=" +
             Encoded("Secret") + "\r\n");
    Outcome run = Fendash({"--max-seconds", shortLife, "/s"},
                          "ticks 5\nkey space\nticks 2\ntype secret\nkey enter\nticks 2\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
}

TEST_F(FendashTest, WrongPasswordShowsTheNoticeAndTheNextKeyAsksAgain) {
    WriteIni("[ScreenSaver.Vell]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=" +
             Encoded("secret") + "\r\n");
    const std::string wrong = "ticks 5\nkey space\nticks 2\nshot " + Path("asking.png").string() +
                              "\ntype wrong\nkey enter\nticks 2\nshot " +
                              Path("notice.png").string() + "\nkey enter\nticks 3\nshot " +
                              Path("after.png").string() + "\n";
    // After the notice the saver goes on; an empty entry is wrong too, so it goes on again.
    Outcome goesOn = Fendash({"--max-seconds", shortLife, "/s"},
                             wrong + "key space\nticks 1\nkey enter\nticks 1\nkey enter\n", "on");
    EXPECT_EQ(goesOn.exitCode, 3) << goesOn.errors;
    // The next key asks again, and the right password then closes the saver.
    Outcome closes = Fendash({"--max-seconds", shortLife, "/s"},
                             wrong + "key space\nticks 1\ntype SECRET\nkey enter\n", "closes");
    EXPECT_EQ(closes.exitCode, 0) << closes.errors;

    Image asking = ReadPng(Path("asking.png"));
    Image notice = ReadPng(Path("notice.png"));
    Image after = ReadPng(Path("after.png"));
    ASSERT_EQ(asking.width, 640);
    ASSERT_EQ(notice.width, 640);
    ASSERT_EQ(after.width, 640);
    // The get-password dialog is centred: its middle is not the black of the saver.
    EXPECT_GT(asking.CountNot(0, 300, 220, 340, 260), 1000);
    // The notice stands elsewhere (at its template position), over the get-password dialog.
    EXPECT_NE(notice.pixels, asking.pixels);
    // Once both are gone the middle of the screen is the saver's again: mostly black.
    EXPECT_LT(after.CountNot(0, 300, 220, 340, 260), 400);
}

TEST_F(FendashTest, ConfigureTicksTheBoxOnOkAndWritesNothingOnCancel) {
    // From Cancel (the first tab stop) Tab reaches the check box: Set Password is disabled.
    Outcome ok = Fendash({"/c"}, "key tab\nkey space\nkey enter\n", "ok");
    EXPECT_EQ(ok.exitCode, 1) << ok.errors;
    EXPECT_EQ(Profile("ScreenSaver.Vell", "PWProtected"), "1");

    fs::remove(Windows() / "control.ini");
    Outcome cancel = Fendash({"/c"}, "key tab\nkey space\nkey esc\n", "cancel");
    EXPECT_EQ(cancel.exitCode, 1) << cancel.errors;
    EXPECT_FALSE(fs::exists(Windows() / "control.ini"));

    // Clearing the box and OK writes "0".
    WriteIni("[ScreenSaver.Vell]\r\nPWProtected=1\r\n");
    Outcome clear = Fendash({"/c"}, "key tab\nkey tab\nkey space\nkey enter\n", "clear");
    EXPECT_EQ(clear.exitCode, 1) << clear.errors;
    EXPECT_EQ(Profile("ScreenSaver.Vell", "PWProtected"), "0");
}

TEST_F(FendashTest, SetChangeAndClearThePassword) {
    // Set: tick the box, back to Set Password, type the new password twice.
    Outcome set = Fendash({"/c"},
                          "key tab\nkey space\nkey shift+tab\nkey space\n"
                          "type abc\nkey tab\ntype ABC\nkey enter\nkey enter\n",
                          "set");
    EXPECT_EQ(set.exitCode, 1) << set.errors;
    EXPECT_EQ(Profile("ScreenSaver", "Password"), Encoded("abc"));
    EXPECT_EQ(Profile("ScreenSaver.Vell", "PWProtected"), "1");

    // Change, with a wrong old password first: the message, all three fields emptied and the
    // focus back in Old Password; then the right one. Cancel in the configure dialog keeps it.
    Outcome change = Fendash({"/c"},
                             "key tab\nkey space\n"
                             "type bad\nkey tab\ntype new1\nkey tab\ntype new1\nkey enter\n"
                             "key enter\n"
                             "type abc\nkey tab\ntype n2\nkey tab\ntype n2\nkey enter\nkey esc\n",
                             "change");
    EXPECT_EQ(change.exitCode, 1) << change.errors;
    EXPECT_EQ(Profile("ScreenSaver", "Password"), Encoded("n2"));

    // New and retype that differ: the message, both emptied, the focus in New Password.
    Outcome mismatch = Fendash({"/c"},
                               "key tab\nkey space\n"
                               "type n2\nkey tab\ntype one\nkey tab\ntype two\nkey enter\n"
                               "key enter\ntype x3\nkey tab\ntype x3\nkey enter\nkey esc\n",
                               "mismatch");
    EXPECT_EQ(mismatch.exitCode, 1) << mismatch.errors;
    EXPECT_EQ(Profile("ScreenSaver", "Password"), Encoded("x3"));

    // Clear: the right old password and nothing new stores the empty text.
    Outcome clear = Fendash({"/c"}, "key tab\nkey space\ntype X3\nkey enter\nkey esc\n", "clear");
    EXPECT_EQ(clear.exitCode, 1) << clear.errors;
    EXPECT_EQ(Profile("ScreenSaver", "Password"), "");
}

TEST_F(FendashTest, HelpKeyAndHelpButtonOpenTheHelpWindow) {
    WriteIni("[ScreenSaver.Vell]\r\nPWProtected=1\r\n");
    // Set Password is the second tab stop once the box is ticked; Help is New, Retype, OK
    // (disabled while New is empty), Help.
    const std::string open = "key tab\nkey space\nwait 50\nshot " + Path("before.png").string();
    const std::string close = "\nwait 50\nshot %s\nkey alt+f4\nkey esc\nkey esc\n";
    auto script = [&](const std::string& keys, const char* shot) {
        std::string tail = close;
        tail.replace(tail.find("%s"), 2, Path(shot).string());
        return open + keys + tail;
    };
    Outcome f1 = Fendash({"/c"}, script("\nkey f1", "f1.png"), "f1");
    EXPECT_EQ(f1.exitCode, 1) << f1.errors;
    Outcome button =
        Fendash({"/c"}, script("\nkey tab\nkey tab\nkey space", "button.png"), "button");
    EXPECT_EQ(button.exitCode, 1) << button.errors;
    Image before = ReadPng(Path("before.png"));
    Image f1Shot = ReadPng(Path("f1.png"));
    Image buttonShot = ReadPng(Path("button.png"));
    ASSERT_EQ(before.width, 640);
    ASSERT_EQ(f1Shot.width, 640);
    ASSERT_EQ(buttonShot.width, 640);
    // The help window's active caption stands right of both dialogs, where the desktop was.
    const uint32_t activeCaption = 0x000080;
    EXPECT_NE(before.At(480, 36), activeCaption);
    EXPECT_EQ(f1Shot.At(480, 36), activeCaption);
    EXPECT_EQ(buttonShot.At(480, 36), activeCaption);
    // Both ways show the same help window over the same dialogs.
    EXPECT_EQ(f1Shot.pixels, buttonShot.pixels);
}

// The change-password dialog over the configure dialog (protection on, no password yet): its
// window-menu box spans (74, 59) to (92, 77), grey at (76, 62) where its bar is not; its caption
// runs along y = 68.
const char* const kOpenChangePassword = "key tab\nkey space\nwait 50\n";

TEST_F(FendashTest, TheWindowMenusCloseEndsTheDialogAsCancelByKeysAndByTheMouse) {
    struct Case {
        const char* name;
        const char* action;
        bool closed;  // else the typed password is stored
    };
    const Case cases[] = {
        {"altspace", "key alt+space\nkey c\n", true},
        {"altdown", "key alt+down\nkey down\nkey down\nkey down\nkey down\nkey down\nkey enter\n",
         true},
        {"doubleclick", "moveto 83 68\ndoubleclick\n", true},
        // The menu drops below the box; Close is its sixth item, below the first separator.
        {"click", "moveto 83 68\nclick\nwait 20\nmoveto 114 180\nclick\n", true},
        {"altf4", "key alt+f4\n", true},
        {"escape", "key alt+space\nkey esc\nkey enter\n", false},  // the menu goes, OK stays
    };
    for (const Case& c : cases) {
        WriteIni("[ScreenSaver.Vell]\r\nPWProtected=1\r\n");
        const std::string script =
            std::string(kOpenChangePassword) + "type abc\nkey tab\ntype abc\n" + c.action +
            "wait 50\n" + "shot " + Path(std::string(c.name) + ".png").string() + "\nkey esc\n";
        Outcome run = Fendash({"/c"}, script, c.name);
        EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.errors;
        EXPECT_EQ(Profile("ScreenSaver", "Password"), c.closed ? "(none)" : Encoded("abc"))
            << c.name;
        // Closed, the configure dialog is active again: its caption is navy once more.
        Image shot = ReadPng(Path(std::string(c.name) + ".png"));
        ASSERT_EQ(shot.width, 640) << c.name;
        EXPECT_EQ(shot.At(300, 42), 0x000080u) << c.name;
    }
}

TEST_F(FendashTest, ADialogMovesByItsCaptionAndByTheKeyboardAndWhatItLeftIsRepainted) {
    WriteIni("[ScreenSaver.Vell]\r\nPWProtected=1\r\n");
    // The configure dialog alone (focus on Set Password), then the change-password dialog over
    // it, dragged 100 right and 150 down by its caption.
    const std::string drag = std::string("key tab\nwait 50\nshot ") + Path("alone.png").string() +
                             "\nkey space\nwait 50\nshot " + Path("over.png").string() +
                             "\nmoveto 235 68\npress\nmoveto 300 160\nmoveto 335 218\nwait 20\n" +
                             "shot " + Path("outline.png").string() + "\nrelease\nwait 50\nshot " +
                             Path("dragged.png").string() + "\nkey esc\nkey esc\n";
    Outcome dragged = Fendash({"/c"}, drag, "drag");
    EXPECT_EQ(dragged.exitCode, 1) << dragged.errors;
    Image alone = ReadPng(Path("alone.png")), over = ReadPng(Path("over.png"));
    Image outline = ReadPng(Path("outline.png")), after = ReadPng(Path("dragged.png"));
    ASSERT_EQ(alone.width, 640);
    ASSERT_EQ(over.width, 640);
    ASSERT_EQ(outline.width, 640);
    ASSERT_EQ(after.width, 640);
    // The dialog's box moved by (100, 150): grey there now, and the old place shows what the
    // configure dialog has there.
    EXPECT_EQ(over.At(76, 62), 0xC0C0C0u);
    EXPECT_EQ(after.At(176, 212), 0xC0C0C0u);
    // Mid-drag only the outline moved: the dialog is still at its old place, and the outline
    // (every other pixel inverted) crosses the desktop at the new place's right edge.
    EXPECT_EQ(outline.At(76, 62), 0xC0C0C0u);
    int inverted = 0;
    for (int y = 300; y < 340; ++y)
        inverted += outline.At(480, y) != over.At(480, y);
    EXPECT_GT(inverted, 10) << "the dotted outline";
    EXPECT_LT(inverted, 30) << "every other pixel only";
    // What the move uncovered, left of and above the new place, is the configure dialog again
    // (below its buttons: the caption and frame show it inactive now, and OK has the default
    // border back since Set Password lost the focus).
    int differing = 0, coveredBefore = 0;
    for (int y = 128; y < 205; ++y)
        for (int x = 64; x < 168; ++x) {
            differing += after.At(x, y) != alone.At(x, y);
            coveredBefore += over.At(x, y) != alone.At(x, y);
        }
    EXPECT_EQ(differing, 0) << "the uncovered part is repainted";
    EXPECT_GT(coveredBefore, 500) << "the part was covered by the dialog before";

    // From the window menu: Move, five Rights and five Downs of 8 pixels, Enter.
    const std::string keys = std::string(kOpenChangePassword) +
                             "key alt+space\nkey m\nkey right\nkey right\nkey right\nkey right\n"
                             "key right\nkey down\nkey down\nkey down\nkey down\nkey down\n"
                             "key enter\nwait 50\nshot " +
                             Path("keys.png").string() + "\nkey esc\nkey esc\n";
    Outcome byKeys = Fendash({"/c"}, keys, "keys");
    EXPECT_EQ(byKeys.exitCode, 1) << byKeys.errors;
    Image moved = ReadPng(Path("keys.png"));
    ASSERT_EQ(moved.width, 640);
    EXPECT_EQ(moved.At(76 + 40, 62 + 40), 0xC0C0C0u) << "the box moved by (40, 40)";
    EXPECT_NE(moved.At(76, 62), 0xC0C0C0u) << "and is no longer where it was";
}

TEST_F(FendashTest, ThePasswordDialogDraggedOverTheRunningRaceKeepsItsOutline) {
    WriteIni("[ScreenSaver.Vell]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=" + Encoded("abc") +
             "\r\n");
    // The wake-up dialog's caption runs along y = 161; dragged 70 left and 101 up, its outline's
    // top edge runs along y = 51 from x = 100 to 400, over the race, which goes on meanwhile.
    const std::string script =
        "ticks 300\nkey space\nticks 2\nmoveto 320 161\npress\n"
        "moveto 250 60\nticks 3\nshot " +
        Path("drag.png").string() + "\nticks 3\nshot " + Path("later.png").string() +
        "\nrelease\nticks 2\nshot " + Path("after.png").string() + "\ntype abc\nkey enter\n";
    Outcome run = Fendash({"/s"}, script);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    Image drag = ReadPng(Path("drag.png")), later = ReadPng(Path("later.png"));
    Image after = ReadPng(Path("after.png"));
    ASSERT_EQ(drag.width, 640);
    ASSERT_EQ(later.width, 640);
    ASSERT_EQ(after.width, 640);
    for (const Image* image : {&drag, &later}) {
        int dotted = 0;
        for (int x = 110; x < 390; ++x)
            dotted += image->At(x, 51) != 0;
        EXPECT_GT(dotted, 120) << "every other pixel of the outline's edge";
        EXPECT_LT(dotted, 160);
        EXPECT_EQ(image->At(300, 161), 0x000080u) << "the dialog waits at its place";
    }
    EXPECT_NE(drag.pixels, later.pixels) << "the race went on under the outline";
    EXPECT_EQ(after.At(230, 60), 0x000080u) << "let go, the dialog moved";
    EXPECT_EQ(after.CountNot(0, 110, 51, 390, 52), 0)
        << "no dots left: the dialog's black top line is there now";
}

TEST_F(FendashTest, TheHelpWindowsScrollBarJumpBackButtonAndMenu) {
    WriteIni("[ScreenSaver.Vell]\r\nPWProtected=1\r\n");
    // A long copy of the help file in the Windows directory, found before the program's own;
    // its first paragraph is a jump.
    {
        std::ofstream out(Windows() / "control.hlp", std::ios::binary);
        out << "@title Long Help\n@@ 9000 The long topic\n{Go to the second topic|9001}\n\n";
        for (int i = 0; i < 60; ++i)
            out << "Paragraph " << i << " of the long topic.\n\n";
        out << "@@ 9001 The second topic\nShort.\n";
    }
    // The help window: its scroll bar's down arrow at (619, 441), the jump at (280, 138), Back
    // at (403, 80).
    auto shot = [&](const char* name) { return "wait 20\nshot " + Path(name).string() + "\n"; };
    const std::string script = "key tab\nkey space\nkey f1\n" + shot("open.png") +
                               "moveto 619 441\nclick\n" + shot("scrolled.png") + "key home\n" +
                               "moveto 280 138\nclick\n" + shot("jumped.png") +
                               "moveto 403 80\nclick\nkey esc\n" + shot("back.png") +
                               "key alt+f\nkey x\n" + shot("closed.png") + "key esc\nkey esc\n";
    Outcome run = Fendash({"/c"}, script);
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    Image open = ReadPng(Path("open.png")), scrolled = ReadPng(Path("scrolled.png"));
    Image jumped = ReadPng(Path("jumped.png")), back = ReadPng(Path("back.png"));
    Image closed = ReadPng(Path("closed.png"));
    for (const Image* image : {&open, &scrolled, &jumped, &back, &closed})
        ASSERT_EQ(image->width, 640);
    auto textAreaDiffers = [](const Image& a, const Image& b) {
        int n = 0;
        for (int y = 100; y < 440; ++y)
            for (int x = 240; x < 605; ++x)
                n += a.At(x, y) != b.At(x, y);
        return n;
    };
    EXPECT_GT(textAreaDiffers(open, scrolled), 100) << "the arrow scrolled the topic";
    EXPECT_EQ(jumped.At(265, 143), 0xFFFFFFu) << "the second topic has no jump there";
    EXPECT_EQ(open.At(265, 143), 0x008000u) << "jumps are green and underlined";
    EXPECT_GT(textAreaDiffers(open, jumped), 100) << "the jump showed another topic";
    EXPECT_EQ(textAreaDiffers(open, back), 0) << "Back showed the first topic again";
    EXPECT_EQ(back.At(480, 36), 0x000080u) << "Esc left the help window open and active";
    // File Exit closed it: the change-password dialog, which it covered there, is active again.
    EXPECT_NE(back.At(300, 68), 0x000080u);
    EXPECT_EQ(closed.At(300, 68), 0x000080u) << "File Exit closed it";
}

TEST_F(FendashTest, SameOptionsGiveTheSameRunByteForByteAndTheNextRunGoesOn) {
    const std::vector<std::string> options = {"--ticks", "60", "--screenshot", "", "/s"};
    std::string files[2][2];
    for (int i = 0; i < 2; ++i) {
        fs::remove_all(Windows());
        fs::create_directories(Windows());
        std::vector<std::string> o = options;
        o[3] = Path("shot" + std::to_string(i) + ".png").string();
        Outcome run = Fendash(o, "", "run" + std::to_string(i));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        files[i][0] = ReadFile(Windows() / "vell.dat");
        files[i][1] = ReadFile(o[3]);
    }
    ASSERT_EQ(files[0][0].size(), 590u);
    EXPECT_EQ(files[0][0], files[1][0]);
    EXPECT_FALSE(files[0][1].empty());
    EXPECT_EQ(files[0][1], files[1][1]);

    // The next run reads the stored race: same racers in the lanes, same origin, and it goes
    // on from where the first stopped rather than starting afresh.
    auto word = [](const std::string& f, size_t at) {
        return static_cast<int16_t>(static_cast<uint8_t>(f[at]) |
                                    (static_cast<uint8_t>(f[at + 1]) << 8));
    };
    const std::string& first = files[1][0];
    Outcome again = Fendash({"--ticks", "3", "--clock", "1800000000", "/s"}, "", "again");
    ASSERT_EQ(again.exitCode, 0) << again.errors;
    std::string next = ReadFile(Windows() / "vell.dat");
    ASSERT_EQ(next.size(), 590u);
    EXPECT_EQ(word(next, 4), word(first, 4));  // originX
    EXPECT_EQ(word(next, 6), word(first, 6));  // originY
    for (int lane = 0; lane < 5; ++lane) {
        size_t at = 520 + 14 * static_cast<size_t>(lane);
        EXPECT_EQ(word(next, at + 2), word(first, at + 2)) << "racer of lane " << lane;
    }
    EXPECT_TRUE(next != first);  // a few more ticks of the same race
}

TEST_F(FendashTest, SecondCopyEndsAtOnceAndTerminationSavesTheRace) {
    const fs::path running = Path("running.png");
    pid_t first = Start({"--max-seconds", "10000000", "/s"},
                        "ticks 20\nshot " + running.string() + "\n", "first");
    ASSERT_GT(first, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(running) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(fs::exists(running)) << "the first copy never got racing";
    // A second saver in the same Windows directory shows nothing and ends with 0 at once; had
    // it made a saver window, it would still be racing when its short life ran out (3).
    Outcome second = Fendash({"--max-seconds", shortLife, "/s"}, "", "second");
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_FALSE(fs::exists(Windows() / "vell.dat"));

    kill(first, SIGTERM);
    Outcome run = Wait(first, "first");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    std::string data = ReadFile(Windows() / "vell.dat");
    ASSERT_EQ(data.size(), 590u);
}

TEST_F(FendashTest, TooManyClocksRetryAsksAgainAndCancelLeavesABlackSaver) {
    Outcome run =
        Fendash({"--refuse-timers", "--max-seconds", shortLife, "/s"},
                "wait 50\nshot " + Path("asked.png").string() + "\nkey enter\nwait 50\nshot " +
                    Path("retry.png").string() + "\nkey esc\nwait 50\nshot " +
                    Path("cancel.png").string() + "\nkey space\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(fs::file_size(Windows() / "vell.dat"), 590u);
    Image asked = ReadPng(Path("asked.png"));
    Image retry = ReadPng(Path("retry.png"));
    Image cancel = ReadPng(Path("cancel.png"));
    ASSERT_EQ(asked.width, 640);
    ASSERT_EQ(retry.width, 640);
    ASSERT_EQ(cancel.width, 640);
    EXPECT_GT(asked.CountNot(0, 0, 0, 640, 480), 1000);  // the message box
    EXPECT_EQ(retry.pixels, asked.pixels);               // asked again, the same box
    EXPECT_EQ(cancel.CountNot(0, 0, 0, 640, 480), 0);    // black, no races
}

}  // namespace

namespace {

TEST_F(FendashTest, EachTerminationSignalClosesTheSaverAsAWakeUpWould) {
    static const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int signal : signals) {
        fs::remove(Windows() / "vell.dat");
        const std::string name = "signal" + std::to_string(signal);
        const fs::path running = Path(name + ".png");
        pid_t pid = Start({"--max-seconds", "10000000", "/s"},
                          "ticks 30\nshot " + running.string() + "\n", name);
        ASSERT_GT(pid, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(running) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(fs::exists(running));
        kill(pid, signal);
        Outcome run = Wait(pid, name);
        EXPECT_EQ(run.exitCode, 0) << "signal " << signal << " " << run.errors;
        std::string data = ReadFile(Windows() / "vell.dat");
        ASSERT_EQ(data.size(), 590u) << "signal " << signal;
        // The stored origin is where the race runs, not zero: a real race state was saved.
        EXPECT_TRUE(data[4] != 0 || data[5] != 0) << "signal " << signal;
    }
}

}  // namespace

namespace {

// Runs fendash without --headless in an environment with DISPLAY, WAYLAND_DISPLAY and
// XDG_RUNTIME_DIR replaced by `display` (assignments such as "DISPLAY=:1"; none set when empty);
// the exit code and what it printed on stderr.
Outcome RunWithoutHeadless(const fs::path& windows, const std::vector<std::string>& display,
                           const std::string& mode, const fs::path& errors) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("SDL_VIDEODRIVER=", 0) != 0)
            env.push_back(entry);
    }
    env.insert(env.end(), display.begin(), display.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {FENDASH_EXE, "--windir", windows.string(), mode};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    Outcome run;
    if (posix_spawn(&pid, FENDASH_EXE, &actions, nullptr, argv.data(), envp.data()) == 0) {
        // A run that found a display anyway would go on: it is given 20 s, then killed.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        } else if (WIFEXITED(status)) {
            run.exitCode = WEXITSTATUS(status);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    run.errors = ReadFile(errors);
    return run;
}

}  // namespace

// Without --headless a display is required: none set, or one that cannot be reached, ends the
// saver and the configure mode at once with a message that names it, and the stored race stays
// as it was.
TEST_F(FendashTest, MissingOrUnreachableDisplayIsAnErrorThatTouchesNothing) {
    // A stored race first (a headless run), to see that it is left alone.
    ASSERT_EQ(Fendash({"--ticks", "20", "/s"}, "").exitCode, 0);
    const std::string stored = ReadFile(Windows() / "vell.dat");
    ASSERT_EQ(stored.size(), 590u);
    const auto storedTime = fs::last_write_time(Windows() / "vell.dat");
    // A Wayland session has its runtime directory, where no compositor listens here.
    const fs::path runtime = Path("runtime");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const struct {
        std::vector<std::string> display;  // the variables set
        const char* named;                 // the display the message must name
        const char* advice;                // and what it says to set
    } kCases[] = {
        {{}, "DISPLAY and WAYLAND_DISPLAY are not set", "set DISPLAY to an X display"},
        // Nobody listens there.
        {{"DISPLAY=:987"}, "DISPLAY=:987", "set DISPLAY to a running X display"},
        {{"WAYLAND_DISPLAY=fendash-nowhere", "XDG_RUNTIME_DIR=" + runtime.string()},
         "WAYLAND_DISPLAY=fendash-nowhere",
         "set WAYLAND_DISPLAY to the socket of a running Wayland compositor"},
    };
    for (const auto& c : kCases) {
        for (const char* mode : {"/s", "/c"}) {
            SCOPED_TRACE((c.display.empty() ? "nothing" : c.display.front()) + " " + mode);
            Outcome run = RunWithoutHeadless(Windows(), c.display, mode, Path("nodisplay.err"));
            EXPECT_EQ(run.exitCode, 2) << run.errors;
            EXPECT_NE(run.errors.find(c.named), std::string::npos) << run.errors;
            EXPECT_NE(run.errors.find(c.advice), std::string::npos) << run.errors;
            EXPECT_NE(run.errors.find("--headless"), std::string::npos)
                << "says what to do: " << run.errors;
            EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
            EXPECT_EQ(ReadFile(Windows() / "vell.dat"), stored);
            EXPECT_EQ(fs::last_write_time(Windows() / "vell.dat"), storedTime);
            EXPECT_FALSE(fs::exists(Windows() / "control.ini"));
        }
    }
}

// Another copy holds the lock: a second saver ends at once without opening a display at all
// (with DISPLAY naming no server it still ends with 0 and says nothing), so that nothing flashes
// up; the configure dialog, which runs beside another copy, still needs its display.
TEST_F(FendashTest, SecondSaverOpensNoDisplayWhileTheConfigureDialogStillNeedsOne) {
    platform::os::FileLock first((Windows() / "fendash.lock").string());
    ASSERT_TRUE(first.held());
    Outcome saver = RunWithoutHeadless(Windows(), {"DISPLAY=:987"}, "/s", Path("second.err"));
    EXPECT_EQ(saver.exitCode, 0) << saver.errors;
    EXPECT_EQ(saver.errors, "");
    EXPECT_FALSE(fs::exists(Windows() / "vell.dat"));
    Outcome configure =
        RunWithoutHeadless(Windows(), {"DISPLAY=:987"}, "/c", Path("configure.err"));
    EXPECT_EQ(configure.exitCode, 2) << configure.errors;
    EXPECT_NE(configure.errors.find("DISPLAY=:987"), std::string::npos) << configure.errors;
}

// A race stored on a 3840 x 2160 screen (the first race stands at its centre, far off an
// 800 x 600 screen) resumes on 800 x 600 in sight: the track and its racers show on the first
// ticks, and the race is recorded when it ends.
TEST_F(FendashTest, ARaceStoredOnALargerScreenResumesInSightAndIsRecorded) {
    auto stored16 = [this](size_t at) {
        const std::string bytes = ReadFile(Windows() / "vell.dat");
        return bytes.size() < at + 2
                   ? -1
                   : int(int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8));
    };
    ASSERT_EQ(Fendash({"--screen", "3840x2160", "--ticks", "20", "/s"}, "", "large").exitCode, 0);
    ASSERT_EQ(stored16(0), 0) << "stored while the race ran";
    ASSERT_EQ(stored16(2), 0) << "no race recorded yet";
    ASSERT_GT(stored16(4) + 367, 799) << "stored off the smaller screen";

    const fs::path shot = Path("small.png");
    ASSERT_EQ(Fendash({"--screen", "800x600", "--ticks", "3", "--screenshot", shot.string(), "/s"},
                      "", "small")
                  .exitCode,
              0);
    const Image image = ReadPng(shot);
    ASSERT_EQ(image.width, 800);
    int lines = 0, green = 0;
    for (int y = 0; y < image.height; ++y) {
        int white = 0;
        for (int x = 0; x < image.width; ++x) {
            white += image.At(x, y) == 0xFFFFFF;
            green += image.At(x, y) == 0x00BF00;
        }
        lines += white >= 300;
    }
    EXPECT_EQ(lines, 6) << "the track's six lines";
    EXPECT_GT(green, 5 * 100) << "the five racers";
    EXPECT_EQ(stored16(2), 0);

    ASSERT_EQ(Fendash({"--screen", "800x600", "--ticks", "400", "/s"}, "", "on").exitCode, 0);
    EXPECT_EQ(stored16(2), 1) << "the resumed race was recorded";
}

// What a closing help window or message box uncovers is painted again: the windows beneath
// repaint themselves and the desktop shows its own colour, so every pixel of the desktop is as
// it was before the window opened.
TEST_F(FendashTest, ClosedWindowsLeaveTheDesktopAsItWas) {
    constexpr uint32_t kDesktop = 0xC0C0C0;
    static const struct {
        const char* name;
        const char* before;  // keys up to the picture before the window opens
        const char* open;    // the keys that open it
        const char* close;   // and close it
        const char* rest;    // the keys that end the run
    } kCases[] = {
        {"help over Change Password", "key tab\nkey space\n", "key f1\n", "key alt+f4\n",
         "key esc\nkey esc\n"},
        {"the mismatch message",
         "key tab\nkey space\ntype secret\nkey tab\ntype one\nkey tab\ntype two\n", "key enter\n",
         "key enter\n", "key esc\nkey esc\n"},
        {"the wrong old password message",
         "key tab\nkey space\ntype wrong\nkey tab\ntype one\nkey tab\ntype one\n", "key enter\n",
         "key enter\n", "key esc\nkey esc\n"},
    };
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteIni("[ScreenSaver.Vell]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=" +
                 Encoded("secret") + "\r\n");
        const std::string name = "case" + std::to_string(n++);
        const fs::path before = Path(name + "-before.png"), during = Path(name + "-during.png"),
                       after = Path(name + "-after.png");
        const std::string script = std::string(c.before) + "wait 50\nshot " + before.string() +
                                   "\n" + c.open + "wait 50\nshot " + during.string() + "\n" +
                                   c.close + "wait 50\nshot " + after.string() + "\n" + c.rest;
        Outcome run = Fendash({"/c"}, script, name);
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        const Image a = ReadPng(before), b = ReadPng(during), z = ReadPng(after);
        ASSERT_EQ(a.width, 640);
        ASSERT_EQ(b.width, 640);
        ASSERT_EQ(z.width, 640);
        int desktop = 0, covered = 0, ghosts = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                if (a.At(x, y) != kDesktop)
                    continue;
                ++desktop;
                covered += b.At(x, y) != kDesktop;
                ghosts += z.At(x, y) != kDesktop;
            }
        EXPECT_GT(desktop, 640 * 480 / 4) << "the desktop shows in its colour around the dialog";
        EXPECT_GT(covered, 0) << "the window opened over the desktop";
        EXPECT_EQ(ghosts, 0) << "pixels of the closed window stay on the desktop";
    }
}

// What a dialog over the saver covered shows, once the dialog has closed or moved, what the saver
// drew there, also while it was covered (racers running under it): the same screen, pixel for
// pixel, as a run to the same tick without any dialog. The saver itself never repaints.
TEST_F(FendashTest, ThePictureUnderAClosedOrMovedDialogIsWholeAndCurrent) {
    const std::string protection =
        "[ScreenSaver.Vell]\r\nPWProtected=1\r\n[ScreenSaver]\r\n"
        "Password=" +
        Encoded("secret") + "\r\n";
    // A run of the protected saver to the shot (its ticks in all) and the same run without
    // protection and without input, which must end with the same screen.
    auto compare = [&](const std::string& title, const std::string& script, int ticks) {
        SCOPED_TRACE(title);
        std::string name = title;  // the files' names: a script takes one word for a file
        std::replace(name.begin(), name.end(), ' ', '-');
        std::erase(name, ',');
        fs::remove(Windows() / "vell.dat");
        WriteIni(protection);
        const fs::path shot = Path(name + ".png"), reference = Path(name + "-reference.png");
        Outcome run = Fendash(
            {"--screen", "1024x768", "/s"},
            script + "shot " + shot.string() + "\nkey space\ntype secret\n" + "key enter\n", name);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        fs::remove(Windows() / "vell.dat");
        WriteIni("");
        Outcome plain = Fendash(
            {"--screen", "1024x768", "/s"},
            "ticks " + std::to_string(ticks) + "\nshot " + reference.string() + "\nkey space\n",
            name + "-reference");
        EXPECT_EQ(plain.exitCode, 0) << plain.errors;
        const Image a = ReadPng(shot), b = ReadPng(reference);
        ASSERT_EQ(a.width, 1024);
        ASSERT_EQ(b.width, 1024);
        int differ = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            differ += a.pixels[i] != b.pixels[i];
        EXPECT_EQ(differ, 0) << "pixels unlike the run without the dialog, in " << shot;
    };
    // Between races the countdown goes on above the dialog; during a race the racers run under
    // it. Ticks 300 is in the first intermission on this screen, tick 100 in the first race.
    compare("cancelled between races", "ticks 300\nkey space\nticks 10\nkey esc\nticks 2\n", 312);
    compare("wrong password between races",
            "ticks 300\nkey space\ntype wrong\nkey enter\nticks 5\nkey enter\nticks 2\n", 307);
    compare("cancelled during a race", "ticks 100\nkey space\nticks 25\nkey esc\nticks 2\n", 127);

    // A dialog dragged aside by its caption uncovers what the saver drew under it: where it
    // stood first, only the place it moved to differs from the run without it.
    const fs::path open = Path("open.png");
    WriteIni(protection);
    fs::remove(Windows() / "vell.dat");
    Outcome opened = Fendash({"--screen", "1024x768", "/s"},
                             "ticks 100\nkey space\nticks 1\nshot " + open.string() +
                                 "\nkey esc\nkey space\ntype secret\nkey enter\n",
                             "open");
    ASSERT_EQ(opened.exitCode, 0) << opened.errors;
    const Image shown = ReadPng(open);
    ASSERT_EQ(shown.width, 1024);
    int captionTop = -1, captionLeft = 1024, captionRight = -1;
    for (int y = 0; y < shown.height && captionTop < 0; ++y)
        for (int x = 0; x < shown.width; ++x)
            if (shown.At(x, y) == 0x000080) {  // the active caption
                captionTop = y;
                captionLeft = std::min(captionLeft, x);
                captionRight = std::max(captionRight, x);
            }
    ASSERT_GE(captionTop, 0) << "no dialog in " << open;
    const int grabX = (captionLeft + captionRight) / 2, grabY = captionTop + 8;
    const std::string drag = "ticks 100\nkey space\nticks 1\nmoveto " + std::to_string(grabX) +
                             " " + std::to_string(grabY) + "\ndrag " + std::to_string(grabX + 300) +
                             " " + std::to_string(grabY + 200) + "\nticks 10\n";
    compare("dragged aside, then cancelled", drag + "key esc\nticks 1\n", 112);
    // And while it stands in its new place.
    WriteIni(protection);
    fs::remove(Windows() / "vell.dat");
    const fs::path moved = Path("moved.png"), reference = Path("moved-reference.png");
    Outcome run = Fendash(
        {"--screen", "1024x768", "/s"},
        drag + "shot " + moved.string() + "\nkey esc\nkey space\n" + "type secret\nkey enter\n",
        "moved");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    fs::remove(Windows() / "vell.dat");
    WriteIni("");
    ASSERT_EQ(Fendash({"--screen", "1024x768", "/s"},
                      "ticks 111\nshot " + reference.string() + "\nkey space\n", "moved-reference")
                  .exitCode,
              0);
    const Image a = ReadPng(moved), b = ReadPng(reference);
    ASSERT_EQ(a.width, 1024);
    ASSERT_EQ(b.width, 1024);
    const int dialogWidth = captionRight - captionLeft + 1;
    int uncovered = 0, differ = 0;
    for (int y = captionTop; y < captionTop + 200; ++y)
        for (int x = captionLeft; x < captionLeft + std::min(dialogWidth, 300); ++x) {
            ++uncovered;
            differ += a.At(x, y) != b.At(x, y);
        }
    EXPECT_GT(uncovered, 10000);
    EXPECT_EQ(differ, 0) << "where the dialog stood first, in " << moved;
}
