// End-to-end runs of the real executable on the headless backend: an input script drives it as
// a user would, and the test checks what a user would see: the exit code, the files, the screen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support/e2e_support.h"
#include "settings/password.h"
#include "shell/user.h"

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

class FendashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("fendash-e2e-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "windows");
    }
    void TearDown() override {
        if (!HasFailure()) {
            fs::remove_all(dir_);
        }
    }

    fs::path Windows() const { return dir_ / "windows"; }
    fs::path Path(const std::string& name) const { return dir_ / name; }

    void WriteIni(const std::string& text) const {
        std::ofstream(Windows() / "control.ini", std::ios::binary) << text;
    }
    // The value of a key of control.ini as the program's profile services read it.
    std::string Profile(const char* section, const char* key) const {
        platform::ScopedContext context;
        platform::SetWindowsDirectory(Windows().string());
        char value[128] = {};
        GetPrivateProfileString(section, key, "(none)", value, sizeof value, "control.ini");
        return value;
    }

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

    fs::path dir_;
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
    const std::string close = "\nwait 50\nshot %s\nkey esc\nkey esc\nkey esc\n";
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
    EXPECT_NE(before.At(480, 92), activeCaption);
    EXPECT_EQ(f1Shot.At(480, 92), activeCaption);
    EXPECT_EQ(buttonShot.At(480, 92), activeCaption);
    // Both ways show the same help window over the same dialogs.
    EXPECT_EQ(f1Shot.pixels, buttonShot.pixels);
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
