// The real executable on a private X server (Xvfb) through the SDL backend: a termination
// signal or the window manager's close request ends the configure dialog as by Cancel (exit
// code 1, nothing written), also with the change-password dialog open over it, and ends the
// saver with its race stored; and a saver leaves no process behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/x_server.h"

// x_close_request.cpp: kept apart because Xlib's macros clash with GoogleTest's names.
bool SendDeleteWindow(unsigned long window);

namespace {

namespace fs = std::filesystem;
using xtest::Capture;
using xtest::CaptureRoot;
using xtest::OnPath;
using xtest::XServer;
using Clock = std::chrono::steady_clock;

// What a shell command printed, and whether it succeeded.
bool Output(const std::string& command, std::string* out) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return false;
    char chunk[4096];
    size_t n;
    out->clear();
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out->append(chunk, n);
    return pclose(pipe) == 0;
}

constexpr uint32_t kActiveCaption = 0x000080;  // the active window's caption and frame

// How a run is asked to end.
enum class Ending { Sigterm, Sigint, Sighup, CloseRequest };
const char* Name(Ending e) {
    static const char* const kNames[] = {"SIGTERM", "SIGINT", "SIGHUP", "close request"};
    return kNames[int(e)];
}

class SdlRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("xwd"))
            GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed";
        ASSERT_TRUE(server_.Start(1280, 1024, 900, 60)) << "no Xvfb display could be started";
        char pattern[] = "/tmp/fendash-sdlrun-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        if (!dir_.empty())
            fs::remove_all(dir_, ignored);
    }

    // Starts fendash on the display with a Windows directory of the run's own and waits for its
    // window; false when none came.
    bool Start(const std::string& mode, const std::string& name) {
        windir_ = dir_ / name;
        fs::create_directories(windir_);
        log_ = dir_ / (name + ".log");
        const fs::path suppressions = dir_ / "leaks.txt";
        std::ofstream(suppressions) << "leak:libdbus-1.so\n";
        pid_ = fork();
        if (pid_ == 0) {
            // In a sanitized build: SDL's D-Bus connection keeps a buffer for the process's life
            // (not ours to fix), and a finding must not pass for the configure dialog's exit
            // code 1.
            setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
            const char* asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", ((asan ? std::string(asan) + ":" : "") + "exitcode=66").c_str(),
                   1);
            int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            execl(FENDASH_EXE, FENDASH_EXE, "--windir", windir_.c_str(), mode.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < until) {
            std::string found;
            if (Output("xdotool search --name Fendash", &found) &&
                std::sscanf(found.c_str(), "%lu", &window_) == 1)
                return true;
            if (!Running())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool Running() {
        siginfo_t info{};
        return waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }
    void Ask(Ending ending) {
        static const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
        if (ending == Ending::CloseRequest)
            EXPECT_TRUE(SendDeleteWindow(window_));
        else
            kill(pid_, kSignals[int(ending)]);
    }
    // The exit code, or -1 when the program has not ended within the time (it is then killed).
    int ExitCode(int seconds) {
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (Clock::now() > until) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                pid_ = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The screen once it is the same in two captures in a row and no longer equals `before`;
    // false when that did not happen within a few seconds.
    bool ChangedScreen(const Capture& before, Capture* after) {
        const auto until = Clock::now() + std::chrono::seconds(10);
        Capture previous;
        while (Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (!CaptureRoot(after))
                return false;
            if (after->pixels != before.pixels && after->pixels == previous.pixels)
                return true;
            previous = *after;
        }
        return false;
    }
    std::string Log() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    XServer server_;
    fs::path dir_, windir_, log_;
    pid_t pid_ = -1;
    unsigned long window_ = 0;
};

TEST_F(SdlRunTest, ConfigureDialogEndsAsByCancelWhenAskedToEnd) {
    for (Ending ending : {Ending::Sigterm, Ending::Sigint, Ending::Sighup, Ending::CloseRequest}) {
        SCOPED_TRACE(Name(ending));
        ASSERT_TRUE(Start("/c", Name(ending))) << "no window came\n" << Log();
        // Nothing runs on a timer in the dialog: the program only waits for input.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(Running()) << Log();
        Ask(ending);
        EXPECT_EQ(ExitCode(5), 1) << Log();
        EXPECT_FALSE(fs::exists(windir_ / "control.ini")) << "Cancel writes nothing";
        EXPECT_FALSE(fs::exists(windir_ / "vell.dat"));
    }
}

TEST_F(SdlRunTest, ConfigureEndsWithTheChangePasswordDialogOverIt) {
    ASSERT_TRUE(Start("/c", "password")) << "no window came\n" << Log();
    Capture blank, shown, checked, nested;
    blank.pixels.assign(1, 0);
    ASSERT_TRUE(ChangedScreen(blank, &shown));
    ASSERT_GE(shown.FirstRowWith(kActiveCaption, 200), 0) << "the dialog is not drawn";
    // The focus starts on Cancel; Tab goes to the check box (Set Password is disabled), Space
    // checks it, which enables Set Password, and Alt+S presses that.
    ASSERT_EQ(std::system("xdotool key Tab space"), 0);
    ASSERT_TRUE(ChangedScreen(shown, &checked)) << "the check box did not change";
    const int outerCaption = checked.FirstRowWith(kActiveCaption, 200);
    ASSERT_GE(outerCaption, 0) << "the configure dialog is not active";
    ASSERT_EQ(std::system("xdotool key alt+s"), 0);
    ASSERT_TRUE(ChangedScreen(checked, &nested)) << "no dialog opened";
    // The active frame is now the change-password dialog's, lower than the configure's.
    EXPECT_GT(nested.FirstRowWith(kActiveCaption, 200), outerCaption + 20);
    ASSERT_TRUE(Running()) << Log();

    Ask(Ending::Sigterm);
    EXPECT_EQ(ExitCode(5), 1) << Log();
    EXPECT_FALSE(fs::exists(windir_ / "control.ini")) << "both dialogs end as by Cancel";
}

TEST_F(SdlRunTest, SaverEndsOnSigtermWithItsRaceStored) {
    ASSERT_TRUE(Start("/s", "saver")) << "no window came\n" << Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(Running()) << Log();
    Ask(Ending::Sigterm);
    EXPECT_EQ(ExitCode(5), 0) << Log();
    ASSERT_TRUE(fs::exists(windir_ / "vell.dat"));
    EXPECT_EQ(fs::file_size(windir_ / "vell.dat"), 590u);
}

// The processes, other than this one, whose environment names the display (DISPLAY=:N): what
// a run on it started and left behind. Each as "pid name".
std::vector<std::string> ProcessesOnDisplay(const std::string& display) {
    std::vector<std::string> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return found;
    const std::string wanted = "DISPLAY=" + display;
    while (dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            pid == std::to_string(getpid()))
            continue;
        std::ifstream in("/proc/" + pid + "/environ", std::ios::binary);
        std::string variable;
        bool named = false;
        while (std::getline(in, variable, '\0'))
            named = named || variable == wanted;
        if (!named)
            continue;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string name;
        std::getline(comm, name);
        found.push_back(pid + " " + name);
    }
    closedir(proc);
    return found;
}

// Without a session bus, D-Bus would start one for SDL at every start (dbus-launch and a
// dbus-daemon, which stay until the X server ends); the saver keeps it from doing so, and
// nothing else that it started outlives it either.
TEST_F(SdlRunTest, StartsWithoutASessionBusLeaveNoProcessBehind) {
    if (!OnPath("dbus-launch"))
        GTEST_SKIP() << "dbus-launch is not installed (dbus-x11): no bus could be started";
    // No bus named and none where the user's bus would be.
    struct Environment {
        std::string address, runtime;
        bool hadAddress = false, hadRuntime = false;
        explicit Environment(const fs::path& runtimeDir) {
            if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
                address = a, hadAddress = true;
            if (const char* r = std::getenv("XDG_RUNTIME_DIR"))
                runtime = r, hadRuntime = true;
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        }
        ~Environment() {
            if (hadAddress)
                setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
            if (hadRuntime)
                setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            else
                unsetenv("XDG_RUNTIME_DIR");
        }
    } environment(dir_ / "runtime");
    fs::create_directories(dir_ / "runtime");
    fs::permissions(dir_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("start " + std::to_string(run + 1));
        ASSERT_TRUE(Start("/s", "run" + std::to_string(run))) << "no window came\n" << Log();
        ASSERT_EQ(std::system("xdotool key space"), 0);
        ASSERT_EQ(ExitCode(10), 0) << Log();
    }
    std::string left;
    for (const std::string& process : ProcessesOnDisplay(server_.display()))
        left += process + "\n";
    EXPECT_EQ(left, "") << "processes of the saver's left running";
}

}  // namespace
