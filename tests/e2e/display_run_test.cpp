// The real executable on a real X display: each test starts a private Xvfb, runs fendash on it
// without --headless, types on it with xdotool and reads the screen back with xwd.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/x_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Image = xtest::Capture;
using xtest::OnPath;
using xtest::XServer;

// The root window; empty when it cannot be read.
Image CaptureRoot() {
    Image image;
    if (!xtest::CaptureRoot(&image))
        image = Image{};
    return image;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Image ReadPng(const fs::path& path) {
    e2e::Image read = e2e::ReadPng(path);
    Image image;
    image.width = read.width;
    image.height = read.height;
    image.pixels = std::move(read.pixels);
    return image;
}

bool WritePng(const Image& image, const fs::path& path) {
    return e2e::WritePng(path, image.width, image.height, image.pixels);
}

// A run of the real executable, killed and reaped if the test leaves it running.
class Program {
  public:
    Program(const std::vector<std::string>& options, const fs::path& errors) {
        std::vector<std::string> args = {FENDASH_EXE};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&pid_, FENDASH_EXE, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    bool Running() {
        Reap(false);
        return pid_ > 0;
    }
    // The exit code, or -1 when the program is still running after `seconds` (or died).
    int Wait(double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (pid_ > 0 && Clock::now() < until) {
            if (Reap(false))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return exitCode_;
    }

  private:
    bool Reap(bool block) {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, block ? 0 : WNOHANG) != pid_)
            return false;
        pid_ = -1;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

// Waits until the program's window is mapped, as xdotool sees it.
bool WaitForWindow(Program& run, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until && run.Running()) {
        if (std::system("xdotool search --onlyvisible --class fendash >/dev/null 2>&1") == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool Xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments).c_str()) == 0;
}

// The value of key in [section] of an ini file, read line by line; "(none)" when missing.
std::string IniValue(const fs::path& path, const std::string& section, const std::string& key) {
    std::istringstream in(ReadFile(path));
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[')
            current = line.substr(1, line.find(']') - 1);
        else if (current == section && line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    return "(none)";
}

class DisplayEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("xwd"))
            GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed";
        dir_ = fs::temp_directory_path() /
               ("fendash-display-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!HasFailure() && !dir_.empty())
            fs::remove_all(dir_);
    }
    fs::path Dir(const std::string& name) const {
        fs::create_directories(dir_ / name);
        return dir_ / name;
    }
    fs::path dir_;
    XServer server_;
};

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGatorGreen = 0x00BF00;  // the racers' bodies

// The rows of a picture that hold a track line: at least `length` white pixels.
std::vector<int> LineRows(const Image& image, int length) {
    std::vector<int> rows;
    for (int y = 0; y < image.height; ++y) {
        int white = 0;
        for (int x = 0; x < image.width; ++x)
            white += image.at(x, y) == kWhite;
        if (white >= length)
            rows.push_back(y);
    }
    return rows;
}

TEST_F(DisplayEndToEndTest, SaverFillsTheDisplayAtTwiceTheScaleWithSharpPixelsAndAKeyEndsIt) {
    // What the program draws on a 960 x 540 screen, from a headless run a few ticks in: the
    // display must show the same picture with every pixel a 2 x 2 square, the lanes apart.
    const fs::path ref = dir_ / "reference.png";
    Program headless({"--headless", "--windir", Dir("headless").string(), "--screen", "960x540",
                      "--ticks", "5", "--screenshot", ref.string(), "/s"},
                     dir_ / "headless.err");
    ASSERT_EQ(headless.Wait(30), 0) << ReadFile(dir_ / "headless.err");
    const Image reference = ReadPng(ref);
    ASSERT_EQ(reference.width, 960);
    ASSERT_EQ(reference.height, 540);
    const std::vector<int> lines = LineRows(reference, 100);
    ASSERT_EQ(lines.size(), 6u) << "the reference shows no track of five lanes";
    // Lane k runs between lines k and k + 1; its racer moves, so the lanes are compared apart.
    auto laneOf = [&lines](int programY) {
        for (size_t k = 0; k + 1 < lines.size(); ++k)
            if (programY > lines[k] && programY < lines[k + 1])
                return int(k);
        return -1;
    };

    ASSERT_TRUE(server_.Start(1920, 1080, 800, 16)) << "no Xvfb display could be started";
    const fs::path windir = Dir("windows");
    Program saver({"--windir", windir.string(), "/s"}, dir_ / "saver.err");
    ASSERT_TRUE(saver.started());
    ASSERT_TRUE(WaitForWindow(saver, 15)) << "no window; " << ReadFile(dir_ / "saver.err");

    // Once the track shows, two pictures a second apart: the race must move between them.
    Image first;
    const auto until = Clock::now() + std::chrono::seconds(15);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        first = CaptureRoot();
    } while (Clock::now() < until && LineRows(first, 200).size() < 12);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Image shot = CaptureRoot();
    const fs::path out = fs::path(FENDASH_TEST_OUTPUT) / "display_e2e_saver.png";
    fs::create_directories(out.parent_path());
    EXPECT_TRUE(WritePng(shot, out)) << out;
    WritePng(first, dir_ / "first.png");  // kept with the rest when the test fails
    WritePng(shot, dir_ / "shot.png");
    ASSERT_EQ(shot.width, 1920);
    ASSERT_EQ(shot.height, 1080);
    ASSERT_EQ(first.width, 1920);
    ASSERT_TRUE(saver.Running()) << ReadFile(dir_ / "saver.err");

    int blurred = 0, wrong = 0, moved = 0;
    std::string firstBlurred, firstWrong;
    std::vector<int> green(lines.size() - 1, 0), expectedGreen(lines.size() - 1, 0);
    for (int y = 0; y < 1080; y += 2)
        for (int x = 0; x < 1920; x += 2) {
            const uint32_t p = shot.at(x, y);
            if ((shot.at(x + 1, y) != p || shot.at(x, y + 1) != p || shot.at(x + 1, y + 1) != p) &&
                blurred++ == 0)
                firstBlurred = std::to_string(x) + "," + std::to_string(y);
            const int lane = laneOf(y / 2);
            if (lane < 0) {
                if (p != reference.at(x / 2, y / 2) && wrong++ == 0)
                    firstWrong = std::to_string(x) + "," + std::to_string(y);
                continue;
            }
            green[size_t(lane)] += p == kGatorGreen;
            expectedGreen[size_t(lane)] += reference.at(x / 2, y / 2) == kGatorGreen;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    moved += first.at(x + dx, y + dy) != shot.at(x + dx, y + dy);
        }
    EXPECT_EQ(blurred, 0) << "2 x 2 blocks not of one colour; the first at " << firstBlurred;
    EXPECT_EQ(wrong, 0) << "pixels off the lanes unlike the program's screen; the first at "
                        << firstWrong;
    for (size_t k = 0; k < green.size(); ++k)
        EXPECT_GE(green[k], expectedGreen[k] / 2) << "too little of a racer in lane " << k;
    EXPECT_GT(moved, 0) << "the race stood still for a second";

    // The track lines: one program pixel thick, so two display rows, at twice their rows.
    std::vector<int> expectedRows;
    for (int y : lines) {
        expectedRows.push_back(2 * y);
        expectedRows.push_back(2 * y + 1);
    }
    EXPECT_EQ(LineRows(shot, 200), expectedRows);

    ASSERT_TRUE(Xdotool("key space"));
    EXPECT_EQ(saver.Wait(10), 0) << ReadFile(dir_ / "saver.err");
    ASSERT_TRUE(fs::exists(windir / "vell.dat"));
    EXPECT_EQ(fs::file_size(windir / "vell.dat"), 590u);
}

TEST_F(DisplayEndToEndTest, ConfigureDialogTicksPasswordProtectedFromTheKeyboard) {
    ASSERT_TRUE(server_.Start(1920, 1080, 816, 15)) << "no Xvfb display could be started";
    // xdotool keys after the dialog opens (the focus on Cancel), whether the box is kept
    static const struct {
        const char* keys;
        bool protectedAfter;
    } kCases[] = {
        {"Tab space Return", true},     // Tab skips the disabled Set Password; OK is default
        {"alt+p Return", true},         // the check box's mnemonic
        {"Tab space Tab space", true},  // on to OK and press it
        {"Tab space Escape", false},    // Cancel keeps nothing
    };
    int i = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.keys);
        const std::string name = "case" + std::to_string(i++);
        const fs::path windir = Dir(name);
        const fs::path errors = dir_ / (name + ".err");
        Program configure({"--windir", windir.string(), "/c"}, errors);
        ASSERT_TRUE(configure.started());
        ASSERT_TRUE(WaitForWindow(configure, 15)) << "no window; " << ReadFile(errors);
        ASSERT_TRUE(Xdotool(std::string("key ") + c.keys));
        EXPECT_EQ(configure.Wait(10), 1) << ReadFile(errors);
        EXPECT_EQ(IniValue(windir / "control.ini", "ScreenSaver.Vell", "PWProtected") == "1",
                  c.protectedAfter)
            << ReadFile(windir / "control.ini");
    }
}

}  // namespace
