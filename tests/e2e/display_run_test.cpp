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
#include "tests/support/x_grab.h"
#include "tests/support/x_server.h"

// x_close_request.cpp and x_root.cpp: kept apart because Xlib's macros clash with GoogleTest's
// names.
bool SendDeleteWindow(unsigned long window);
bool PaintRootBackground(uint32_t rgb);
#ifdef FENDASH_HAVE_XFIXES
// x_cursor.cpp: the pixels of the pointer's image that show; -1 when it cannot be read.
int VisibleCursorPixels();
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Image = xtest::Capture;
using xtest::OnPath;
using xtest::Xephyr;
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
    void Signal(int number) {
        if (pid_ > 0)
            kill(pid_, number);
    }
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
    // 1440 lines give scale 2 (the board needs 646 of 720). What the program draws on a
    // 960 x 720 screen, from a headless run a few ticks in: the
    // display must show the same picture with every pixel a 2 x 2 square, the lanes apart.
    const fs::path ref = dir_ / "reference.png";
    Program headless({"--headless", "--windir", Dir("headless").string(), "--screen", "960x720",
                      "--ticks", "5", "--screenshot", ref.string(), "/s"},
                     dir_ / "headless.err");
    ASSERT_EQ(headless.Wait(30), 0) << ReadFile(dir_ / "headless.err");
    const Image reference = ReadPng(ref);
    ASSERT_EQ(reference.width, 960);
    ASSERT_EQ(reference.height, 720);
    const std::vector<int> lines = LineRows(reference, 100);
    ASSERT_EQ(lines.size(), 6u) << "the reference shows no track of five lanes";
    // Lane k runs between lines k and k + 1; its racer moves, so the lanes are compared apart.
    auto laneOf = [&lines](int programY) {
        for (size_t k = 0; k + 1 < lines.size(); ++k)
            if (programY > lines[k] && programY < lines[k + 1])
                return int(k);
        return -1;
    };

    ASSERT_TRUE(server_.Start(1920, 1440, 800, 16)) << "no Xvfb display could be started";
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
    ASSERT_EQ(shot.height, 1440);
    ASSERT_EQ(first.width, 1920);
    ASSERT_TRUE(saver.Running()) << ReadFile(dir_ / "saver.err");

    int blurred = 0, wrong = 0, moved = 0;
    std::string firstBlurred, firstWrong;
    std::vector<int> green(lines.size() - 1, 0), expectedGreen(lines.size() - 1, 0);
    for (int y = 0; y < 1440; y += 2)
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

constexpr uint32_t kActiveCaption = 0x000080;  // the active window's caption

// Waits until the screen shows an active caption (a dialog is up) or, with `shown` false, none;
// false when that did not happen in time.
bool WaitForCaption(bool shown, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        const Image screen = CaptureRoot();
        if (!screen.pixels.empty() && (screen.FirstRowWith(kActiveCaption, 150) >= 0) == shown)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The first window of the program, as xdotool finds it; 0 when none.
unsigned long ProgramWindow() {
    FILE* search = popen("xdotool search --onlyvisible --class fendash 2>/dev/null", "r");
    if (search == nullptr)
        return 0;
    unsigned long window = 0;
    if (std::fscanf(search, "%lu", &window) != 1)
        window = 0;
    pclose(search);
    return window;
}

// Starts openbox on DISPLAY (a second later it manages new windows); -1 when it is not there.
pid_t StartWindowManager() {
    if (!OnPath("openbox"))
        return -1;
    std::vector<std::string> args = {"openbox", "--sm-disable"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t manager = -1;
    if (posix_spawnp(&manager, "openbox", &actions, nullptr, argv.data(), environ) != 0)
        manager = -1;
    posix_spawn_file_actions_destroy(&actions);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return manager;
}

void StopWindowManager(pid_t manager) {
    if (manager > 0) {
        kill(manager, SIGTERM);
        waitpid(manager, nullptr, 0);
    }
}

// What a shell command printed on stdout.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return out;
    char chunk[512];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    pclose(pipe);
    return out;
}

// A protected saver's Windows directory: protection on, the password "secret".
fs::path ProtectedWindows(const fs::path& dir) {
    std::ofstream(dir / "control.ini", std::ios::binary)
        << "[ScreenSaver.Vell]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword="
        << e2e::Encoded("secret") << "\r\n";
    return dir;
}

// The key that wakes a protected saver is not typed into the password box: the password typed
// once ends the saver, with its race stored.
TEST_F(DisplayEndToEndTest, ProtectedSaverWokenByAKeyAsksWithAnEmptyBox) {
    ASSERT_TRUE(server_.Start(1280, 1024, 832, 15)) << "no Xvfb display could be started";
    for (const char* key : {"space", "k"}) {
        SCOPED_TRACE(key);
        const fs::path windir = ProtectedWindows(Dir(std::string("wake-") + key));
        const fs::path errors = dir_ / (std::string(key) + ".err");
        Program saver({"--windir", windir.string(), "/s"}, errors);
        ASSERT_TRUE(WaitForWindow(saver, 15)) << "no window; " << ReadFile(errors);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(Xdotool(std::string("key ") + key));
        ASSERT_TRUE(WaitForCaption(true, 10)) << "no password dialog";
        ASSERT_TRUE(saver.Running());
        ASSERT_TRUE(Xdotool("type secret"));
        ASSERT_TRUE(Xdotool("key Return"));
        EXPECT_EQ(saver.Wait(10), 0)
            << "the right password, typed once, was refused; " << ReadFile(errors);
        ASSERT_TRUE(fs::exists(windir / "vell.dat"));
        EXPECT_EQ(fs::file_size(windir / "vell.dat"), 590u);
    }
}

// A close request asks for the password like any other input: by Alt+F4 under a window manager,
// or sent by hand, and again while the password dialog is up. The wheel wakes the saver too.
TEST_F(DisplayEndToEndTest, CloseRequestAndTheWheelWakeTheSaverThroughThePasswordCheck) {
    ASSERT_TRUE(server_.Start(1280, 1024, 848, 15)) << "no Xvfb display could be started";
    const pid_t manager = StartWindowManager();
    struct Case {
        const char* name;
        bool windowManager;  // Alt+F4 through openbox; else WM_DELETE_WINDOW sent by hand
    };
    std::vector<Case> cases = {{"a close request sent by hand", false}};
    if (manager > 0)
        cases.push_back({"Alt+F4 under openbox", true});
    auto requestClose = [](bool windowManager) {
        if (windowManager)
            return Xdotool("key alt+F4");
        return SendDeleteWindow(ProgramWindow());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path windir = ProtectedWindows(Dir(c.windowManager ? "openbox" : "by-hand"));
        const fs::path errors = dir_ / "close.err";
        Program saver({"--windir", windir.string(), "/s"}, errors);
        ASSERT_TRUE(WaitForWindow(saver, 15)) << "no window; " << ReadFile(errors);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        ASSERT_TRUE(requestClose(c.windowManager));
        ASSERT_TRUE(WaitForCaption(true, 10)) << "no password dialog; " << ReadFile(errors);
        ASSERT_TRUE(requestClose(c.windowManager));  // with the dialog up
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_TRUE(saver.Running())
            << "a close request ended a protected saver; " << ReadFile(errors);
        EXPECT_TRUE(WaitForCaption(true, 2)) << "the password dialog went";
        ASSERT_TRUE(Xdotool("type secret"));
        ASSERT_TRUE(Xdotool("key Return"));
        EXPECT_EQ(saver.Wait(10), 0) << ReadFile(errors);
        EXPECT_EQ(fs::file_size(windir / "vell.dat"), 590u);
    }
    StopWindowManager(manager);

    // The wheel, without moving the pointer (buttons 4 and 5 are X's wheel).
    for (const char* button : {"4", "5"}) {
        SCOPED_TRACE(std::string("wheel button ") + button);
        const fs::path windir = Dir(std::string("wheel") + button);
        const fs::path errors = dir_ / "wheel.err";
        Program saver({"--windir", windir.string(), "/s"}, errors);
        ASSERT_TRUE(WaitForWindow(saver, 15)) << "no window; " << ReadFile(errors);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        ASSERT_TRUE(saver.Running());
        ASSERT_TRUE(Xdotool(std::string("click ") + button));
        EXPECT_EQ(saver.Wait(10), 0) << "the wheel did not wake the saver; " << ReadFile(errors);
    }
}

// The box around what shows: pixels bright enough in any channel (area averaging spreads an
// edge faintly into its neighbours, which does not count). Empty when nothing shows.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};
Box Drawn(const Image& image, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0)
        x1 = image.width;
    if (y1 < 0)
        y1 = image.height;
    Box b{x1, y1, x0, y0};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = image.at(x, y);
            if ((p >> 16 & 0xFF) > 24 || (p >> 8 & 0xFF) > 24 || (p & 0xFF) > 24) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
        }
    return b.right > b.left ? b : Box{};
}

int Lit(const Image& image) {
    int n = 0;
    for (uint32_t p : image.pixels)
        n += p != 0;
    return n;
}

// The first race after a fresh start stands at the centred origin with the standings board
// below it: the program's screen holds all of it (nothing drawn on its last row), and the
// display shows that whole screen where the screen rule places it: sharp at a whole scale, or
// shrunk on a display too small for the board. At scale 2 on 1080 lines the board's last four
// rows ran off the bottom; on 600 lines, at scale 1, its last rows.
TEST_F(DisplayEndToEndTest, FirstRaceShowsTheWholeBoardOnCommonDisplays) {
    enum class Run { FullScreen, Window, Root };
    // display; how it runs; the program's screen; where the display shows it (x, y, width,
    // height)
    struct Case {
        int width, height;
        Run run;
        int screenW, screenH;
        Box place;
    };
    static const Case kCases[] = {
        {1920, 1080, Run::FullScreen, 1920, 1080, {0, 0, 1920, 1080}},
        {1280, 1024, Run::FullScreen, 1280, 1024, {0, 0, 1280, 1024}},
        {3840, 2160, Run::FullScreen, 1280, 720, {0, 0, 3840, 2160}},
        {800, 600, Run::FullScreen, 862, 646, {0, 0, 800, 600}},
        {1024, 600, Run::FullScreen, 1103, 646, {0, 0, 1024, 600}},
        {1920, 1080, Run::Window, 640, 646, {640, 217, 1280, 863}},
        {1920, 1080, Run::Root, 1920, 1080, {0, 0, 1920, 1080}},
        {1280, 1024, Run::Root, 1280, 1024, {0, 0, 1280, 1024}},
    };
    for (const Case& c : kCases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 (c.run == Run::Window ? "-window" : "") +
                                 (c.run == Run::Root ? "-root" : "");
        SCOPED_TRACE(name);
        XServer server;
        ASSERT_TRUE(server.Start(c.width, c.height, 864, 15)) << "no Xvfb display";
        const fs::path windir = Dir(name);
        const fs::path errors = dir_ / (name + ".err");
        const fs::path screenshot = dir_ / (name + "-program.png");
        std::vector<std::string> options = {"--windir", windir.string(), "--screenshot",
                                            screenshot.string()};
        if (c.run == Run::Window)
            options.push_back("--window");
        options.push_back(c.run == Run::Root ? "--root" : "/s");
        Program saver(options, errors);
        ASSERT_TRUE(saver.started());
        if (c.run != Run::Root) {
            ASSERT_TRUE(WaitForWindow(saver, 15)) << "no window; " << ReadFile(errors);
        }
        // The board is drawn on the first tick; the race is a few ticks on.
        Image shot;
        const auto until = Clock::now() + std::chrono::seconds(15);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            shot = CaptureRoot();
        } while (Clock::now() < until && Lit(shot) < 20000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        shot = CaptureRoot();
        WritePng(shot, dir_ / (name + ".png"));
        ASSERT_EQ(shot.width, c.width);
        ASSERT_EQ(shot.height, c.height);
        ASSERT_TRUE(saver.Running()) << ReadFile(errors);
        if (c.run == Run::Root)
            saver.Signal(SIGTERM);
        else
            ASSERT_TRUE(Xdotool("key space"));
        saver.Wait(10);
        const Image program = ReadPng(screenshot);
        ASSERT_EQ(program.width, c.screenW) << ReadFile(errors);
        ASSERT_EQ(program.height, c.screenH);

        // The program's own screen holds the board, below the track.
        const Box drawn = Drawn(program);
        EXPECT_LT(drawn.bottom, c.screenH) << "the board runs off the program's screen";
        EXPECT_GT(drawn.bottom, c.screenH * 3 / 4) << "no board below the track";
        // The display shows all of it, from its first row to its last, where the rule places
        // it, and nothing else.
        const Box& p = c.place;
        auto x = [&](int at) { return p.left + int(int64_t(at) * (p.right - p.left) / c.screenW); };
        auto y = [&](int at) { return p.top + int(int64_t(at) * (p.bottom - p.top) / c.screenH); };
        const Box shown = Drawn(shot);
        EXPECT_NEAR(shown.top, y(drawn.top), 2);
        EXPECT_NEAR(shown.bottom, y(drawn.bottom), 2) << "the board is not shown whole";
        EXPECT_NEAR(shown.left, x(drawn.left), 3);
        EXPECT_NEAR(shown.right, x(drawn.right), 3);
        if (c.run != Run::Window) {
            // Shrunk, the board's last program row ends within the display's last pixel,
            // where only a faint trace of it may fall.
            EXPECT_LT(shown.bottom, c.height) << "pixels drawn on the display's last row";
        }
    }
}

// Configure mode under a window manager: one window of the program's screen (the dialogs'
// room), centred on the display, without the manager's title bar above the dialog's own.
TEST_F(DisplayEndToEndTest, ConfigureWindowIsCentredWithoutAWindowManagersTitleBar) {
    if (!OnPath("openbox") || !OnPath("xprop"))
        GTEST_SKIP() << "openbox or xprop is not installed";
    ASSERT_TRUE(server_.Start(1920, 1080, 880, 15)) << "no Xvfb display could be started";
    const pid_t manager = StartWindowManager();
    ASSERT_GT(manager, 0);
    const fs::path windir = Dir("configure");
    const fs::path errors = dir_ / "configure.err";
    Program configure({"--windir", windir.string(), "/c"}, errors);
    ASSERT_TRUE(WaitForWindow(configure, 15)) << "no window; " << ReadFile(errors);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const unsigned long window = ProgramWindow();
    ASSERT_NE(window, 0u);
    const std::string extents =
        Output("xprop -id " + std::to_string(window) + " _NET_FRAME_EXTENTS");
    int left = -1, right = -1, top = -1, bottom = -1;
    const size_t at = extents.find('=');
    ASSERT_NE(at, std::string::npos) << extents;
    ASSERT_EQ(
        std::sscanf(extents.c_str() + at + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom), 4)
        << extents;
    EXPECT_LT(top, 5) << "a title bar of the window manager's: " << extents;
    int x = -1, y = -1, w = -1, h = -1;
    const std::string geometry =
        Output("xdotool getwindowgeometry --shell " + std::to_string(window));
    std::sscanf(geometry.substr(geometry.find("X=")).c_str(), "X=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x,
                &y, &w, &h);
    EXPECT_EQ(w, 1280) << geometry;  // 640 x 480 at scale 2
    EXPECT_EQ(h, 960) << geometry;
    EXPECT_LE(std::abs(x - (1920 - w) / 2), 2) << geometry;
    EXPECT_LE(std::abs(y - (1080 - h) / 2), 2) << geometry;
    ASSERT_TRUE(Xdotool("key Escape"));
    EXPECT_EQ(configure.Wait(10), 1) << ReadFile(errors);
    StopWindowManager(manager);
}

#ifdef FENDASH_HAVE_XFIXES
// The pointer shows as the arrow over the password dialog, and is hidden again over the saver
// once the dialog has gone.
TEST_F(DisplayEndToEndTest, PointerShowsOverThePasswordDialogOnly) {
    ASSERT_TRUE(server_.Start(1280, 1024, 896, 15)) << "no Xvfb display could be started";
    const fs::path windir = ProtectedWindows(Dir("pointer"));
    const fs::path errors = dir_ / "pointer.err";
    Program saver({"--windir", windir.string(), "/s"}, errors);
    ASSERT_TRUE(WaitForWindow(saver, 15)) << "no window; " << ReadFile(errors);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(Xdotool("key space"));
    ASSERT_TRUE(WaitForCaption(true, 10)) << "no password dialog";
    // The dialog stands at the centre of the screen (where Xvfb put the pointer: it is moved
    // away and back to make motion).
    ASSERT_TRUE(Xdotool("mousemove 600 500"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(Xdotool("mousemove 640 512"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_GT(VisibleCursorPixels(), 20) << "the pointer is invisible over the dialog";
    ASSERT_TRUE(Xdotool("key Escape"));
    ASSERT_TRUE(WaitForCaption(false, 10)) << "the dialog did not go";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(VisibleCursorPixels(), 0) << "the pointer shows over the saver alone";
    ASSERT_TRUE(saver.Running());
}
#endif

// Two monitors (Xinerama through Xephyr): the saver covers both, black, the race stays on the
// first, and input on the other one ends it.
TEST_F(DisplayEndToEndTest, SaverCoversEveryMonitorWithTheRaceOnOne) {
    ASSERT_TRUE(server_.Start(2600, 1100, 912, 15)) << "no Xvfb display could be started";
    Xephyr xephyr({"+xinerama", "-screen", "1280x1024", "-screen", "1280x1024", "-ac"});
    ASSERT_TRUE(xephyr.ok()) << "no Xephyr could be started";

    const fs::path windir = Dir("monitors");
    const fs::path errors = dir_ / "monitors.err";
    Program saver({"--windir", windir.string(), "/s"}, errors);
    ASSERT_TRUE(WaitForWindow(saver, 15)) << "no window; " << ReadFile(errors);
    Image shot;
    const auto until = Clock::now() + std::chrono::seconds(15);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        shot = CaptureRoot();
    } while (Clock::now() < until && LineRows(shot, 200).size() < 6);
    WritePng(shot, dir_ / "monitors.png");
    ASSERT_EQ(shot.width, 2560);
    ASSERT_EQ(shot.height, 1024);
    ASSERT_GE(LineRows(shot, 200).size(), 6u) << "no track shown";
    int leftLit = 0, rightLit = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            (x < 1280 ? leftLit : rightLit) += shot.at(x, y) != 0;
    EXPECT_GT(leftLit, 1000) << "the race is on the first monitor";
    EXPECT_EQ(rightLit, 0) << "the second monitor is not covered in black";
    ASSERT_TRUE(saver.Running());
    ASSERT_TRUE(Xdotool("mousemove 2000 500"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(Xdotool("click 1"));  // on the second monitor
    EXPECT_EQ(saver.Wait(10), 0) << ReadFile(errors);
}

// A display that changes size while the saver runs (Xephyr's window resized on its host, which
// Xephyr passes on as a RandR screen change): the saver covers the whole new desktop at once,
// with no pixel of the desktop beside it, the same race placed again at the centre by the rule
// (shrunk when the display became too small for it), and it goes on running.
TEST_F(DisplayEndToEndTest, ADisplayThatChangesSizeIsCoveredAgainAtOnce) {
    ASSERT_TRUE(server_.Start(2400, 1500, 928, 15)) << "no Xvfb display could be started";
    Xephyr xephyr({"-resizeable", "-screen", "1024x768", "-ac", "-no-host-grab"});
    ASSERT_TRUE(xephyr.ok()) << "no Xephyr could be started";
    constexpr uint32_t kDesktop = 0x6B1FA3;  // a colour the program never draws
    ASSERT_TRUE(PaintRootBackground(kDesktop));
    const fs::path windir = Dir("resized");
    const fs::path errors = dir_ / "resized.err";
    const fs::path screenshot = dir_ / "resized-program.png";
    Program saver({"--windir", windir.string(), "--screenshot", screenshot.string(), "/s"}, errors);
    ASSERT_TRUE(WaitForWindow(saver, 15)) << "no window; " << ReadFile(errors);
    Image shot;
    auto until = Clock::now() + std::chrono::seconds(15);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        shot = CaptureRoot();
    } while (Clock::now() < until && Lit(shot) < 20000);
    ASSERT_GE(Lit(shot), 20000) << "no race shown";

    auto desktopPixels = [](const Image& image) {
        int n = 0;
        for (uint32_t p : image.pixels)
            n += p == kDesktop;
        return n;
    };
    // the new size; where the 1024 x 768 screen stands in it (x, y, width, height)
    struct Change {
        int width, height;
        Box place;
    };
    static const Change kChanges[] = {
        {1280, 900, {128, 66, 1152, 834}},
        {800, 500, {66, 0, 733, 500}},  // shrunk: 667 x 500
        {2200, 1400, {588, 316, 1612, 1084}},
    };
    std::vector<Image> shots;
    for (const Change& c : kChanges) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(name);
        ASSERT_TRUE(xephyr.ResizeWindow(c.width, c.height));
        const auto changed = Clock::now();
        until = changed + std::chrono::seconds(5);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            shot = CaptureRoot();
        } while (Clock::now() < until && (shot.width != c.width || shot.height != c.height ||
                                          desktopPixels(shot) > 0 || Lit(shot) < 5000));
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - changed);
        WritePng(shot, dir_ / (name + ".png"));
        std::printf("%s: covered %lld ms after the change\n", name.c_str(),
                    static_cast<long long>(took.count()));
        ASSERT_EQ(shot.width, c.width) << "the display did not change";
        ASSERT_EQ(shot.height, c.height);
        EXPECT_EQ(desktopPixels(shot), 0) << "the desktop shows beside the saver";
        EXPECT_LT(took.count(), 1500) << "covered again only after " << took.count() << " ms";
        ASSERT_TRUE(saver.Running()) << "the change ended the saver; " << ReadFile(errors);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // any later redraw
        shots.push_back(CaptureRoot());
    }
    ASSERT_TRUE(Xdotool("key space"));
    EXPECT_EQ(saver.Wait(10), 0) << ReadFile(errors);
    const Image program = ReadPng(screenshot);
    ASSERT_EQ(program.width, 1024) << "the program's screen keeps its size";
    ASSERT_EQ(program.height, 768);
    // Each picture stands where the rule places the same screen in the new size.
    const Box drawn = Drawn(program);
    for (size_t i = 0; i < shots.size(); ++i) {
        const Change& c = kChanges[i];
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Box& p = c.place;
        auto x = [&](int at) { return p.left + int(int64_t(at) * (p.right - p.left) / 1024); };
        auto y = [&](int at) { return p.top + int(int64_t(at) * (p.bottom - p.top) / 768); };
        const Box shown = Drawn(shots[i]);
        EXPECT_NEAR(shown.top, y(drawn.top), 2);
        EXPECT_NEAR(shown.bottom, y(drawn.bottom), 2);
        EXPECT_NEAR(shown.left, x(drawn.left), 3);
        EXPECT_NEAR(shown.right, x(drawn.right), 3);
        EXPECT_EQ(desktopPixels(shots[i]), 0);
    }
}

// Whether the window is mapped, on top of every other client of the window manager, and the
// window manager is not showing the desktop; what is not, in *why.
bool MappedOnTop(unsigned long window, std::string* why) {
    if (Output("xwininfo -id " + std::to_string(window)).find("IsViewable") == std::string::npos) {
        *why = "the saver's window is not viewable";
        return false;
    }
    const std::string stacking = Output("xprop -root _NET_CLIENT_LIST_STACKING");
    unsigned long top = 0;
    const size_t last = stacking.rfind("0x");
    if (last == std::string::npos || std::sscanf(stacking.c_str() + last, "%lx", &top) != 1 ||
        top != window) {
        *why = "another window is above the saver's: " + stacking;
        return false;
    }
    const std::string desktop = Output("xprop -root _NET_SHOWING_DESKTOP");
    if (desktop.find("= 1") != std::string::npos) {
        *why = "the window manager shows the desktop: " + desktop;
        return false;
    }
    return true;
}

// The full-screen saver holds the keyboard and the pointer, before and with the password
// dialog, so that the window manager's bindings (openbox's Super+D shows the desktop, Alt+Space
// opens its window menu with Iconify) never reach past it; when it ends both are free again.
TEST_F(DisplayEndToEndTest, SaverHoldsTheKeyboardAndThePointerUnderAWindowManager) {
    if (!OnPath("openbox") || !OnPath("xprop") || !OnPath("xwininfo"))
        GTEST_SKIP() << "openbox, xprop or xwininfo is not installed";
    ASSERT_TRUE(server_.Start(1280, 1024, 928, 15)) << "no Xvfb display could be started";
    const pid_t manager = StartWindowManager();
    ASSERT_GT(manager, 0);
    for (const bool protection : {false, true}) {
        SCOPED_TRACE(protection ? "protected" : "plain");
        const fs::path windir = protection ? ProtectedWindows(Dir("protected")) : Dir("plain");
        const fs::path errors = dir_ / (protection ? "protected.err" : "plain.err");
        Program saver({"--windir", windir.string(), "/s"}, errors);
        ASSERT_TRUE(WaitForWindow(saver, 15)) << "no window; " << ReadFile(errors);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        const unsigned long window = ProgramWindow();
        ASSERT_NE(window, 0u);
        xtest::GrabAnswers taken = xtest::TryGrabs();
        EXPECT_EQ(taken.keyboard, xtest::kAlreadyGrabbed) << "the keyboard is free";
        EXPECT_EQ(taken.pointer, xtest::kAlreadyGrabbed) << "the pointer is free";
        std::string why;
        if (!protection) {
            // Super is a key like any other to the saver, which ends on it.
            ASSERT_TRUE(Xdotool("key super+d"));
            EXPECT_EQ(saver.Wait(10), 0) << ReadFile(errors);
        } else {
            ASSERT_TRUE(Xdotool("key space"));
            ASSERT_TRUE(WaitForCaption(true, 10)) << "no password dialog";
            taken = xtest::TryGrabs();
            EXPECT_EQ(taken.keyboard, xtest::kAlreadyGrabbed) << "free under the dialog";
            EXPECT_EQ(taken.pointer, xtest::kAlreadyGrabbed) << "free under the dialog";
            // Super+D neither shows the desktop nor types a "d" into the password box.
            ASSERT_TRUE(Xdotool("key super+d"));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_TRUE(MappedOnTop(window, &why)) << "after Super+D: " << why;
            // Alt+Space opens the dialog's own window menu, which Escape closes.
            ASSERT_TRUE(Xdotool("key alt+space"));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_TRUE(MappedOnTop(window, &why)) << "after Alt+Space: " << why;
            ASSERT_TRUE(Xdotool("key Escape"));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_TRUE(saver.Running()) << ReadFile(errors);
            EXPECT_TRUE(WaitForCaption(true, 2)) << "the password dialog went";
            ASSERT_TRUE(Xdotool("type secret"));
            ASSERT_TRUE(Xdotool("key Return"));
            EXPECT_EQ(saver.Wait(10), 0) << ReadFile(errors);
        }
        taken = xtest::TryGrabs();
        EXPECT_EQ(taken.keyboard, xtest::kGrabSuccess) << "the keyboard is still held";
        EXPECT_EQ(taken.pointer, xtest::kGrabSuccess) << "the pointer is still held";
        EXPECT_EQ(fs::file_size(windir / "vell.dat"), 590u);
    }
    StopWindowManager(manager);
}

// Grabs that another program holds when the saver starts (an open menu) are asked for again:
// let go within a few seconds, the saver takes them and says nothing; held on, the saver races
// without them and says so once. The configure dialog and the windowed saver take none.
TEST_F(DisplayEndToEndTest, SaverWaitsForGrabsHeldElsewhereAndOnlyTheFullScreenSaverGrabs) {
    ASSERT_TRUE(server_.Start(1280, 1024, 944, 15)) << "no Xvfb display could be started";
    const std::string kSaid = "another program holds the keyboard and the pointer";
    static const struct {
        int holdMs;       // how long the other program holds both after the saver starts
        bool saverHolds;  // whether the saver holds them afterwards
    } kHolds[] = {{1000, true}, {6500, false}};
    for (const auto& c : kHolds) {
        SCOPED_TRACE("held for " + std::to_string(c.holdMs) + " ms");
        const fs::path windir = Dir("held" + std::to_string(c.holdMs));
        const fs::path errors = dir_ / ("held" + std::to_string(c.holdMs) + ".err");
        xtest::HeldGrabs menu;
        ASSERT_TRUE(menu.Take());
        Program saver({"--windir", windir.string(), "/s"}, errors);
        ASSERT_TRUE(WaitForWindow(saver, 15)) << "no window; " << ReadFile(errors);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.holdMs));
        menu.Release();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(saver.Running()) << ReadFile(errors);
        const xtest::GrabAnswers taken = xtest::TryGrabs();
        const int expected = c.saverHolds ? xtest::kAlreadyGrabbed : xtest::kGrabSuccess;
        EXPECT_EQ(taken.keyboard, expected);
        EXPECT_EQ(taken.pointer, expected);
        const std::string said = ReadFile(errors);
        size_t count = 0;
        for (size_t at = said.find(kSaid); at != std::string::npos; at = said.find(kSaid, at + 1))
            ++count;
        EXPECT_EQ(count, c.saverHolds ? 0u : 1u) << said;
        ASSERT_TRUE(Xdotool("key space"));
        EXPECT_EQ(saver.Wait(10), 0) << said;
    }
    static const struct {
        std::vector<std::string> mode;
        const char* end;  // the key that ends it
        int exitCode;
    } kUngrabbed[] = {{{"/c"}, "Escape", 1}, {{"--window", "/s"}, "space", 0}};
    for (const auto& c : kUngrabbed) {
        SCOPED_TRACE(c.mode.front());
        const fs::path windir = Dir("ungrabbed" + std::to_string(c.exitCode));
        const fs::path errors = dir_ / "ungrabbed.err";
        std::vector<std::string> options = {"--windir", windir.string()};
        options.insert(options.end(), c.mode.begin(), c.mode.end());
        Program run(options, errors);
        ASSERT_TRUE(WaitForWindow(run, 15)) << "no window; " << ReadFile(errors);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const xtest::GrabAnswers taken = xtest::TryGrabs();
        EXPECT_EQ(taken.keyboard, xtest::kGrabSuccess);
        EXPECT_EQ(taken.pointer, xtest::kGrabSuccess);
        ASSERT_TRUE(Xdotool(std::string("key ") + c.end));
        EXPECT_EQ(run.Wait(10), c.exitCode) << ReadFile(errors);
    }
}

}  // namespace
