// The real executable in a Wayland session: weston runs on a private Xvfb with its X11 backend,
// so that xdotool types into it and xwd reads its output back, and fendash runs with only
// WAYLAND_DISPLAY set, through SDL's Wayland support.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
using e2e::ReadFile;
using xtest::Capture;
using xtest::OnPath;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kActiveCaption = 0x000080;

// This process's environment with the variables named in `drop` left out and `add` added.
std::vector<std::string> Environment(const std::vector<std::string>& drop,
                                     const std::vector<std::string>& add) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool dropped = false;
        for (const std::string& name : drop)
            dropped = dropped || entry.rfind(name + "=", 0) == 0;
        if (!dropped)
            env.push_back(entry);
    }
    env.insert(env.end(), add.begin(), add.end());
    return env;
}

// A process of the test's own with stdout and stderr in a file, ended when the test ends.
class Process {
  public:
    Process(std::vector<std::string> args, std::vector<std::string> env, const fs::path& log) {
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            if (Wait(5) == kRunning) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    static constexpr int kRunning = -2;
    bool Running() { return Wait(0) == kRunning; }
    // The exit code (-1 for a signal), or kRunning when still running after `seconds`.
    int Wait(double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            int status = 0;
            if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (pid_ <= 0)
                return exitCode_;
            if (Clock::now() >= until)
                return kRunning;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

  private:
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

// The screen of the Xvfb (weston's output fills it) once `done` holds for it; false when that
// did not happen within the time.
template <typename Done>
bool WaitForScreen(double seconds, Done done, Capture* screen) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        if (xtest::CaptureRoot(screen) && done(*screen))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// The rows that hold a track line: at least `length` white pixels.
int LineRows(const Capture& screen, int length) {
    int rows = 0;
    for (int y = 0; y < screen.height; ++y) {
        int white = 0;
        for (int x = 0; x < screen.width; ++x)
            white += screen.at(x, y) == kWhite;
        rows += white >= length;
    }
    return rows;
}

class WaylandRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!OnPath("weston") || !OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("xwd"))
            GTEST_SKIP() << "weston, Xvfb, xdotool or xwd is not installed";
        char pattern[] = "/tmp/fendash-wayland-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        runtime_ = dir_ / "runtime";  // XDG_RUNTIME_DIR: weston's socket, private
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        // The output fills the X screen: without a window manager its window stands at 0,0,
        // where the pointer (Xvfb's, in the middle) gives it the keys.
        ASSERT_TRUE(server_.Start(1024, 768, 960, 15)) << "no Xvfb display could be started";
        weston_ = std::make_unique<Process>(
            std::vector<std::string>{"weston", "--backend=x11-backend.so", "--use-pixman",
                                     "--socket=" + socket_, "--width=1024", "--height=768",
                                     "--idle-time=0"},
            Environment({"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"},
                        {"XDG_RUNTIME_DIR=" + runtime_.string()}),
            dir_ / "weston.log");
        // Ready once its socket is there and its shell has drawn the desktop.
        Capture screen;
        ASSERT_TRUE(WaitForScreen(
            20,
            [this](const Capture& s) {
                return fs::exists(runtime_ / socket_) && s.FirstRowWith(0, 1024) < 0;
            },
            &screen))
            << ReadFile(dir_ / "weston.log");
    }
    void TearDown() override {
        weston_.reset();
        server_.Stop();
        std::error_code ignored;
        if (!HasFailure() && !dir_.empty())
            fs::remove_all(dir_, ignored);
    }

    // fendash in the weston session: WAYLAND_DISPLAY alone names a display.
    std::unique_ptr<Process> Fendash(const std::vector<std::string>& options,
                                     const std::string& name) {
        std::vector<std::string> args = {FENDASH_EXE};
        args.insert(args.end(), options.begin(), options.end());
        // In a sanitized build: SDL draws on Wayland through Mesa's EGL, whose drivers are
        // unloaded before the leak check and leave allocations that no suppression can name
        // (the same program is leak-checked on X11); and a finding must not pass for the
        // configure dialog's exit code 1.
        const char* asan = std::getenv("ASAN_OPTIONS");
        return std::make_unique<Process>(
            args,
            Environment({"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR",
                         "ASAN_OPTIONS"},
                        {"WAYLAND_DISPLAY=" + socket_, "XDG_RUNTIME_DIR=" + runtime_.string(),
                         "ASAN_OPTIONS=" + (asan ? std::string(asan) + ":" : "") +
                             "detect_leaks=0:exitcode=66"}),
            dir_ / (name + ".log"));
    }
    std::string Log(const std::string& name) const { return ReadFile(dir_ / (name + ".log")); }
    // Keeps a screen among the tests' pictures, to look at.
    static void Keep(const Capture& screen, const std::string& name) {
        const fs::path out = fs::path(FENDASH_TEST_OUTPUT) / name;
        fs::create_directories(out.parent_path());
        EXPECT_TRUE(e2e::WritePng(out, screen.width, screen.height, screen.pixels)) << out;
    }

    fs::path dir_, runtime_;
    const std::string socket_ = "fendash-" + std::to_string(getpid());
    xtest::XServer server_;
    std::unique_ptr<Process> weston_;
};

// The protected saver covers weston's output with the race; a key asks for the password, and
// the password ends it with its race stored.
TEST_F(WaylandRunTest, SaverRacesAndThePasswordEndsIt) {
    const fs::path windir = dir_ / "saver";
    fs::create_directories(windir);
    std::ofstream(windir / "control.ini", std::ios::binary)
        << "[ScreenSaver.Vell]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword="
        << e2e::Encoded("secret") << "\r\n";
    auto saver = Fendash({"--windir", windir.string(), "/s"}, "saver");
    Capture screen;
    // Full screen: the track's lines run across the output and the desktop's panel is gone.
    ASSERT_TRUE(WaitForScreen(
        20, [](const Capture& s) { return LineRows(s, 300) >= 6 && s.FirstRowWith(0, 1024) == 0; },
        &screen))
        << "no race on the output; " << Log("saver");
    Keep(screen, "wayland_saver.png");
    ASSERT_TRUE(saver->Running());
    ASSERT_EQ(std::system("xdotool key space"), 0);
    ASSERT_TRUE(WaitForScreen(
        10, [](const Capture& s) { return s.FirstRowWith(kActiveCaption, 150) >= 0; }, &screen))
        << "no password dialog; " << Log("saver");
    Keep(screen, "wayland_password.png");
    ASSERT_TRUE(saver->Running()) << "a protected saver ended on a key";
    ASSERT_EQ(std::system("xdotool type secret"), 0);
    ASSERT_EQ(std::system("xdotool key Return"), 0);
    EXPECT_EQ(saver->Wait(10), 0) << Log("saver");
    ASSERT_TRUE(fs::exists(windir / "vell.dat")) << Log("saver");
    EXPECT_EQ(fs::file_size(windir / "vell.dat"), 590u);
}

// The configure dialog opens on the desktop colour and Escape cancels it.
TEST_F(WaylandRunTest, ConfigureDialogOpensAndEscapeCancelsIt) {
    const fs::path windir = dir_ / "configure";
    fs::create_directories(windir);
    auto configure = Fendash({"--windir", windir.string(), "/c"}, "configure");
    Capture screen;
    ASSERT_TRUE(WaitForScreen(
        20, [](const Capture& s) { return s.FirstRowWith(kActiveCaption, 200) >= 0; }, &screen))
        << "no dialog; " << Log("configure");
    Keep(screen, "wayland_configure.png");
    ASSERT_EQ(std::system("xdotool key Escape"), 0);
    EXPECT_EQ(configure->Wait(10), 1) << Log("configure");
    EXPECT_FALSE(fs::exists(windir / "control.ini"));
}

}  // namespace
