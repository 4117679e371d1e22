// The real executable on a private X server (Xvfb) through the SDL backend: a termination
// signal or the window manager's close request ends the configure dialog as by Cancel (exit
// code 1, nothing written), also with the change-password dialog open over it, and ends the
// saver with its race stored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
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

// x_close_request.cpp: kept apart because Xlib's macros clash with GoogleTest's names.
bool SendDeleteWindow(unsigned long window);

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool OnPath(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Xvfb on a display number of its own (Xvfb refuses one that is taken, so the next is tried),
// ended with the test and by the kernel if the test dies first. DISPLAY names it meanwhile.
class XServer {
  public:
    bool Start() {
        for (int attempt = 0; attempt < 40; ++attempt) {
            int number = 900 + (getpid() + attempt) % 60;  // other tests use lower bands
            if (TryStart(number)) {
                setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
                unsetenv("WAYLAND_DISPLAY");
                setenv("SDL_VIDEODRIVER", "x11", 1);
                return true;
            }
        }
        return false;
    }
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (pipe_ >= 0)
            close(pipe_);
    }

  private:
    bool TryStart(int number) {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        std::string name = ":" + std::to_string(number), fd = std::to_string(fds[1]);
        pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                   "1280x1024x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its number and a newline when it is ready; end of file: it gave up.
        bool ready = false;
        pollfd p{fds[0], POLLIN, 0};
        while (pid > 0 && !ready && poll(&p, 1, 10000) == 1) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1)
                break;
            ready = c == '\n';
        }
        if (!ready) {
            close(fds[0]);
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
            return false;
        }
        pid_ = pid;
        pipe_ = fds[0];
        return true;
    }
    pid_t pid_ = -1;
    int pipe_ = -1;
};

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

// The root window's pixels (0x00RRGGBB) from xwd, which writes 24 or 32 bits per pixel.
struct Capture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // The topmost row with at least `run` pixels of the colour; -1 when none.
    int FirstRowWith(uint32_t colour, int run) const {
        for (int y = 0; y < height; ++y) {
            int n = 0;
            for (int x = 0; x < width; ++x)
                n += pixels[size_t(y) * width + x] == colour;
            if (n >= run)
                return y;
        }
        return -1;
    }
};

bool CaptureRoot(Capture* out) {
    std::string data;
    if (!Output("xwd -root -silent", &data) || data.size() < 100)
        return false;
    auto field = [&data](int i) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data()) + size_t(i) * 4;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    };
    const uint32_t headerSize = field(0), byteOrder = field(7), bits = field(11),
                   bytesPerLine = field(12), colours = field(19);
    const size_t start = headerSize + size_t(colours) * 12, bytes = bits / 8;
    out->width = int(field(4));
    out->height = int(field(5));
    if ((bytes != 3 && bytes != 4) || data.size() < start + size_t(bytesPerLine) * out->height)
        return false;
    out->pixels.assign(size_t(out->width) * out->height, 0);
    for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data()) + start +
                               size_t(y) * bytesPerLine + size_t(x) * bytes;
            uint32_t v = 0;
            for (size_t k = 0; k < bytes; ++k)
                v |= uint32_t(p[k]) << (8 * (byteOrder == 0 ? k : bytes - 1 - k));
            out->pixels[size_t(y) * out->width + x] = v & 0xFFFFFF;
        }
    return true;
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
        ASSERT_TRUE(server_.Start()) << "no Xvfb display could be started";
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

}  // namespace
