// The Windows build on a real display: Wine on a private Xvfb. The saver covers the screen and
// ends on a key with its race stored, the configure dialog stores the protection setting, and
// the preview opens in the window it is given and ends when that window goes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/x_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using xtest::Capture;
using xtest::CaptureRoot;

constexpr uint32_t kDesktop = 0xC0C0C0;  // the configure window's desktop colour

class WindowsDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!xtest::OnPath("Xvfb") || !xtest::OnPath("xdotool") || !xtest::OnPath("xwd"))
            GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed";
        ASSERT_TRUE(server_.Start(1280, 1024, 700, 60)) << "no Xvfb display could be started";
        dir_ = fs::temp_directory_path() /
               ("fendash-windisplay-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "windows");
    }
    void TearDown() override {
        for (pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // Wine's server keeps its desktop on the display it first met: the next test's Xvfb
        // needs a new one.
        const std::string stop = "WINEPREFIX='" FENDASH_WINEPREFIX "' wineserver -k 2>/dev/null";
        std::system(stop.c_str());
        if (!HasFailure())
            fs::remove_all(dir_);
    }

    // Starts a Windows program under Wine, its output to a file of the run's own (or a pipe
    // when *readEnd is given).
    pid_t Start(std::vector<std::string> args, const std::string& name, int* readEnd = nullptr) {
        args.insert(args.begin(), {FENDASH_WINE_RUN, FENDASH_WINEPREFIX});
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string errors = (dir_ / (name + ".err")).string();
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        int fds[2] = {-1, -1};
        if (readEnd != nullptr && pipe(fds) == 0) {
            posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        pid_t pid = -1;
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (fds[1] >= 0)
            close(fds[1]);
        if (readEnd != nullptr)
            *readEnd = fds[0];
        EXPECT_EQ(rc, 0) << "cannot start " << argv[0];
        if (rc != 0)
            return -1;
        pids_.push_back(pid);
        return pid;
    }
    std::vector<std::string> Fendash(const std::string& mode) {
        return {FENDASH_WINDOWS_EXE, "--windir",   "Z:" + (dir_ / "windows").string(),
                "--clock",           "1700000000", mode};
    }
    // The exit code once the process ends within the time; -1 when it does not.
    int Wait(pid_t pid, int seconds) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(pids_, pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    // Waits until the screen shows what the test looks for; the capture in *shot.
    template <typename Shown>
    bool WaitForScreen(Shown shown, Capture* shot, int seconds = 40) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (CaptureRoot(shot) && shown(*shot))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }
    static int Count(const Capture& shot, int x0, int y0, int x1, int y1, bool (*is)(uint32_t)) {
        int n = 0;
        for (int y = y0; y < y1 && y < shot.height; ++y)
            for (int x = x0; x < x1 && x < shot.width; ++x)
                n += is(shot.at(x, y));
        return n;
    }
    void Keep(const Capture& shot, const std::string& name) {
        e2e::WritePng(fs::path(FENDASH_TEST_OUTPUT) / name, shot.width, shot.height, shot.pixels);
    }
    static void Key(const std::string& key) {
        std::string command = "xdotool key " + key;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    xtest::XServer server_;
    fs::path dir_;
    std::vector<pid_t> pids_;
};

bool IsBlack(uint32_t p) {
    return p == 0;
}
bool IsNotBlack(uint32_t p) {
    return p != 0;
}
bool IsDesktop(uint32_t p) {
    return p == kDesktop;
}
bool IsWhite(uint32_t p) {
    return p == 0xFFFFFF;
}

TEST_F(WindowsDisplayTest, TheSaverCoversTheScreenAndEndsOnAKeyWithTheRaceStored) {
    pid_t pid = Start(Fendash("/s"), "saver");
    ASSERT_GT(pid, 0);
    Capture shot;
    // The track's lines and the racers on black, the whole screen the saver's.
    ASSERT_TRUE(WaitForScreen(
        [](const Capture& s) { return Count(s, 0, 0, s.width, s.height, IsNotBlack) > 5000; },
        &shot))
        << e2e::ReadFile(dir_ / "saver.err");
    Keep(shot, "windows_saver.png");
    EXPECT_GT(Count(shot, 0, 0, shot.width, shot.height, IsBlack), shot.width * shot.height / 2);
    EXPECT_FALSE(fs::exists(dir_ / "windows" / "vell.dat")) << "stored only at the end";
    // Pressed again while it runs: a window that has only just appeared may not have the
    // keyboard yet; the first key it gets ends it.
    int exitCode = -1;
    for (int press = 0; press < 5 && exitCode < 0; ++press) {
        Key("space");
        exitCode = Wait(pid, 4);
    }
    EXPECT_EQ(exitCode, 0) << e2e::ReadFile(dir_ / "saver.err");
    EXPECT_EQ(e2e::ReadFile(dir_ / "windows" / "vell.dat").size(), 590u);
}

TEST_F(WindowsDisplayTest, TheConfigureDialogStoresProtection) {
    pid_t pid = Start(Fendash("/c"), "configure");
    ASSERT_GT(pid, 0);
    Capture shot;
    ASSERT_TRUE(WaitForScreen(
        [](const Capture& s) {
            return Count(s, 0, 0, s.width, s.height, IsDesktop) > 20000 &&
                   Count(s, 0, 0, s.width, s.height, IsWhite) > 20000;  // the dialog
        },
        &shot))
        << e2e::ReadFile(dir_ / "configure.err");
    Keep(shot, "windows_configure.png");
    // The protection box is the first tab stop after the focus; Enter is OK.
    Key("Tab");
    Key("space");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Key("Return");
    EXPECT_EQ(Wait(pid, 20), 1) << e2e::ReadFile(dir_ / "configure.err");
    EXPECT_NE(e2e::ReadFile(dir_ / "windows" / "control.ini").find("PWProtected=1"),
              std::string::npos)
        << e2e::ReadFile(dir_ / "windows" / "control.ini");
}

// Started as Explorer starts a double-clicked file (no console, no standard handles), the
// program's usage error and its --help reach the user in a message box, and the exit codes
// stay; with stderr in a file the text goes there and no box opens.
TEST_F(WindowsDisplayTest, WithoutAConsoleTheMessagesShowInAMessageBox) {
    const std::string errors = (dir_ / "stderr.txt").string();
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool toFile;
        const char* shown;  // a line of the box, or of the file
        int exitCode;
    } cases[] = {
        {"a bad option", {"--bogus", "/s"}, false, "text fendash: unknown option --bogus", 2},
        {"--help", {"--help"}, false, "text usage: fendash [options] [/s | /c]", 0},
        {"a bad option, stderr in a file",
         {"--bogus", "/s"},
         true,
         "fendash: unknown option --bogus",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {FENDASH_WINDOWS_EXPLORER_START};
        if (c.toFile)
            args.insert(args.end(), {"--stderr", "Z:" + errors});
        args.insert(args.end(), {"30", FENDASH_WINDOWS_EXE});
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        int out = -1;
        pid_t pid = Start(args, "start", &out);
        ASSERT_GT(pid, 0);
        std::string said;
        char buffer[4096];
        for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;)
            said.append(buffer, size_t(n));
        close(out);
        std::erase(said, '\r');
        EXPECT_EQ(Wait(pid, 60), 0) << said << e2e::ReadFile(dir_ / "start.err");
        const std::string ended = "exit " + std::to_string(c.exitCode) + "\n";
        EXPECT_NE(said.find(ended), std::string::npos) << said;
        if (c.toFile) {
            EXPECT_NE(said.find("no box\n"), std::string::npos) << said;
            EXPECT_NE(e2e::ReadFile(errors).find(c.shown), std::string::npos);
        } else {
            EXPECT_EQ(said.rfind("box Fendash\n", 0), 0u) << said;
            EXPECT_NE(said.find(std::string(c.shown) + "\n"), std::string::npos) << said;
        }
    }
}

// Wine shows no drawing of one process in another's window, so the picture itself is not
// looked at here: the saver's window is a child filling the host's client area, and the saver
// ends with the host's window, its race stored.
TEST_F(WindowsDisplayTest, ThePreviewIsAChildOfTheGivenWindowAndEndsWithIt) {
    int out = -1;
    pid_t host = Start({FENDASH_WINDOWS_PREVIEW_HOST, "12"}, "host", &out);
    ASSERT_GT(host, 0);
    FILE* lines = fdopen(out, "r");
    ASSERT_NE(lines, nullptr);
    auto readLine = [lines]() {
        std::string line;
        for (int c; (c = std::fgetc(lines)) != EOF && c != '\n';)
            if (c != '\r')
                line += char(c);
        return line;
    };
    const std::string window = readLine();
    ASSERT_FALSE(window.empty()) << e2e::ReadFile(dir_ / "host.err");
    const auto started = Clock::now();
    pid_t pid = Start({FENDASH_WINDOWS_EXE, "--windir", "Z:" + (dir_ / "windows").string(),
                       "--clock", "1700000000", "/p", window},
                      "preview");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(readLine(), "children 1") << e2e::ReadFile(dir_ / "preview.err");
    EXPECT_EQ(readLine(), "child 320 240") << "the whole client area";
    std::fclose(lines);
    EXPECT_EQ(Wait(host, 30), 0);
    // The host's window has gone: the saver ends with it, its race stored.
    EXPECT_EQ(Wait(pid, 15), 0) << e2e::ReadFile(dir_ / "preview.err");
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(40));
    EXPECT_EQ(e2e::ReadFile(dir_ / "windows" / "vell.dat").size(), 590u);
}

}  // namespace
