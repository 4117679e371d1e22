// The launcher driving a small program of the test's own: options, --ticks, input scripts,
// determinism, exit codes 2 and 3, the previous-instance lock. Each run is a child process, as
// the launcher may end its process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "win16/gdi.h"
#include "platform/host/input_script.h"
#include "platform/host/launcher.h"
#include "platform/platform.h"
#include "win16/user.h"

// Runs a miniature window program through the launcher and checks what it left behind. Launch
// forks; the child points program at a fresh Program and calls RunLauncher with TestMain, whose
// window procedure writes what it receives to log.txt in the Windows directory. The parent waits,
// then gathers exit code, log and stderr into an Outcome for the tests to compare. The timer runs
// at 200 ms of virtual time, so tick n is logged at n * 200 and exact times can be expected. Three
// tests skip the child and call the script parser, the option parser or ToDisplayRequest directly.
const platform::ResourceModule& PlatformResources();

namespace {

namespace fs = std::filesystem;

// The test program's state (it runs in the child only).
struct Program {
    std::ofstream log;
    int ticks = 0;
    bool stubborn = false;  // ignores WM_CLOSE
    // 0 means no signal: ticks is raised before the comparison, so it is at least 1 there.
    int signalAtTick = 0;   // raises SIGTERM at that tick
};
// Set by the forked child in Launch before RunLauncher starts; in the parent it stays null, so
// ProgramProc and TestMain must not run there.
Program* program = nullptr;

LRESULT ProgramProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Program& p = *program;
    switch (message) {
        case WM_TIMER: {
            // Counting comes before logging, so the first tick is number 1 and the log, the pixel
            // column and the signal test agree on the number.
            ++p.ticks;
            p.log << "tick " << p.ticks << " at " << GetTickCount() << "\n";
            HDC dc = GetDC(hwnd);
            // Each tick lights the next column of row 10, so the picture differs from tick to
            // tick. The screen must be wider than the tick count for this to show: 25 ticks still
            // fit on the 32-pixel screen of the recording test.
            SetPixel(dc, int16_t(p.ticks), 10, RGB(255, 255, 255));
            // The clock shows in the picture, so a screenshot pins it.
            SetPixel(dc, 0, 0, COLORREF(platform::UnixTime() & 0xFFFFFF));
            ReleaseDC(hwnd, dc);
            if (p.ticks == p.signalAtTick)
                raise(SIGTERM);
            return 0;
        }
        case WM_KEYDOWN:
            p.log << "keydown " << wParam << " after tick " << p.ticks << "\n";
            // Destroying the window leads through WM_DESTROY to the quit message, so Escape ends
            // the run with the tick count as exit code.
            if (wParam == VK_ESCAPE)
                DestroyWindow(hwnd);
            return 0;
        case WM_CHAR:
            p.log << "char " << char(wParam) << "\n";
            return 0;
        case WM_MOUSEMOVE:
            p.log << "move " << LOWORD(lParam) << " " << HIWORD(lParam) << "\n";
            return 0;
        case WM_LBUTTONDOWN:
            p.log << "lbuttondown " << LOWORD(lParam) << " " << HIWORD(lParam) << "\n";
            return 0;
        case WM_CLOSE:
            p.log << "close\n";
            // Returning here keeps the message from DefWindowProc, which would otherwise destroy
            // the window. The line is logged first, so a refused close still shows in the log.
            if (p.stubborn)
                return 0;
            break;
        case WM_DESTROY:
            // The tick count becomes the quit message's wParam, then TestMain's return value, and
            // tests read it as the exit code: 8 after eight ticks.
            PostQuitMessage(int16_t(p.ticks));
            return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The command line chooses: "notimer" waits without a timer, "stubborn" ignores WM_CLOSE, "box"
// shows a message box and nothing else.
int16_t TestMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int16_t) {
    Program& p = *program;
    char directory[260];
    GetWindowsDirectory(directory, sizeof directory);
    p.log.open(std::string(directory) + "/log.txt");
    p.log << std::unitbuf;  // the launcher may end the process without flushing
    p.log << "command line \"" << commandLine << "\"\n";
    if (previous != 0)
        return 42;
    std::string line = commandLine;
    if (line.find("probe") != std::string::npos) {
        // Whether this copy may write the Windows directory's files (a guest may not).
        const std::string probe = std::string(directory) + "/probe";
        p.log << "write " << ReplaceFileWhole(probe.c_str(), "x", 1) << "\n";
    }
    p.stubborn = line.find("stubborn") != std::string::npos;
    if (line.find("signal") != std::string::npos)
        p.signalAtTick = 2;
    if (line.find("box") != std::string::npos) {
        // A modal loop with nothing on a timer: only termination can end it.
        int16_t answer = MessageBox(0, "Waiting", "Test", MB_OKCANCEL);
        p.log << "box " << answer << "\n";
        return answer;
    }
    WNDCLASS wc{};
    wc.lpfnWndProc = ProgramProc;
    wc.hInstance = instance;
    wc.hbrBackground = HBRUSH(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "TestProgram";
    RegisterClass(&wc);
    HWND hwnd = CreateWindowEx(WS_EX_TOPMOST, "TestProgram", "", WS_POPUP | WS_VISIBLE, 0, 0,
                               GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0, 0,
                               instance, 0);
    if (line.find("notimer") == std::string::npos)
        SetTimer(hwnd, 1, 200, nullptr);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return int16_t(msg.wParam);
}

// The test program's saver command lines: those that start with "go".
BOOL SaverOnGo(LPCSTR commandLine) {
    return std::string(commandLine).rfind("go", 0) == 0;
}

// Where a display factory of the test notes that it opened a display (in the child).
fs::path openedMark;

// A display shown beside other copies' displays, as a browser's tab is (or, when not beside, a
// display of its own): virtual time, and Escape after a few waits, which ends the test program.
class BesideBackend : public platform::Backend {
  public:
    explicit BesideBackend(bool beside) : beside_(beside) { std::ofstream(openedMark) << "x"; }
    uint64_t NowMs() override { return now_; }
    void WaitEvents(uint64_t deadlineMs, std::vector<platform::InputEvent>& out) override {
        now_ = deadlineMs == UINT64_MAX ? now_ + 1000 : std::max(now_, deadlineMs);
        if (++waits_ == 3) {
            platform::InputEvent escape;
            escape.virtualKey = VK_ESCAPE;
            out.push_back(escape);
        }
    }
    void Present(const uint32_t*, int, int, const std::vector<platform::Rect>&) override {}
    void SetCursorVisible(bool) override {}
    void WarpCursor(int, int) override {}
    bool ClockIsVirtual() const override { return true; }
    bool ShownBesideOtherCopies() const override { return beside_; }

  private:
    bool beside_;
    uint64_t now_ = 0;
    int waits_ = 0;
};

std::unique_ptr<platform::Backend> OpenBeside(const platform::DisplayRequest&, std::string*) {
    return std::make_unique<BesideBackend>(true);
}
std::unique_ptr<platform::Backend> OpenAlone(const platform::DisplayRequest&, std::string*) {
    return std::make_unique<BesideBackend>(false);
}

struct Outcome {
    // Stays -1 when the child did not exit by itself, for instance when a signal killed it.
    int exitCode = -1;
    std::string log, errors;
};

// A file that cannot be opened reads as an empty string, so tests that compare contents must rule
// out emptiness themselves. Binary mode keeps PNG and GIF bytes intact.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct LauncherTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::path(FENDASH_TEST_OUTPUT) /
              ("launcher_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    fs::path Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return dir / name;
    }
    // display: the display backend's factory, for a run without --headless (nullptr: none);
    // beside: its displays are each shown beside other copies'.
    Outcome Launch(std::vector<std::string> args, bool withWindir = true,
                   platform::BackendFactory display = nullptr, bool beside = false) {
        if (withWindir) {
            args.insert(args.begin(), (dir / "windows").string());
            args.insert(args.begin(), "--windir");
        }
        args.insert(args.begin(), "fendash");
        fs::path errors = dir / "stderr.txt";
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            std::freopen(errors.c_str(), "w", stderr);
            if (display != nullptr)
                setenv("DISPLAY", ":test", 1);  // a display there, as the launcher asks
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            Program p;
            program = &p;
            const platform::LaunchedProgram launched{PlatformResources(), TestMain, SaverOnGo};
            int code = platform::RunLauncher(int(args.size()), argv.data(), launched, display,
                                             nullptr, beside);
            p.log.close();
            std::fflush(nullptr);
            _exit(code);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Outcome run;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.log = ReadText(dir / "windows" / "log.txt");
        run.errors = ReadText(errors);
        return run;
    }
};

TEST_F(LauncherTest, TicksOptionPressesSpaceRightAfterTheNthTick) {
    Outcome run = Launch({"--headless", "--ticks", "5", "--max-seconds", "3"});
    // 32 is the space key, and the last line is "char " followed by the space itself. Finding the
    // three lines together shows that the key came before any further tick.
    EXPECT_NE(run.log.find("tick 5 at 1000\nkeydown 32 after tick 5\nchar  \n"), std::string::npos)
        << run.log;
    EXPECT_EQ(run.log.find("tick 6 at 1000"), std::string::npos);
    // The test program does not close on space, so the run goes on to the limit.
    EXPECT_EQ(run.exitCode, 3) << run.errors;
    EXPECT_NE(run.errors.find("3 seconds of virtual time"), std::string::npos) << run.errors;
    // 3 seconds at 200 ms make 15 ticks, and the close request comes after the last of them.
    EXPECT_NE(run.log.find("tick 15 at 3000\nclose\n"), std::string::npos) << run.log;
}

TEST_F(LauncherTest, InputScriptDrivesTheProgramInOrder) {
    fs::path shot = dir / "shot.png";
    // The wait runs from 400 to 1400 and so lets ticks 3 to 7 pass. The relative move turns 10, 20
    // into 15, 15, where the click lands, and the last tick before Escape is number 8.
    fs::path script = Write("script.txt",
                            "# a comment, then blank lines\n\n"
                            "ticks 2\n"
                            "key shift+a\n"
                            "wait 1000\n"
                            "type z!\n"
                            "moveto 10 20\n"
                            "move 5 -5\n"
                            "click\n"
                            "shot " +
                                shot.string() +
                                "\n"
                                "ticks 1\n"
                                "key esc\n");
    Outcome run =
        Launch({"--headless", "--screen", "64x48", "--input", script.string(), "/s", "x"});
    EXPECT_EQ(run.exitCode, 8) << run.errors;  // the tick count at the end
    const char* expected =
        "command line \"/s x\"\n"
        "tick 1 at 200\n"
        "tick 2 at 400\n"
        "keydown 16 after tick 2\n"
        "keydown 65 after tick 2\n"
        "char A\n"
        "tick 3 at 600\n"
        "tick 4 at 800\n"
        "tick 5 at 1000\n"
        "tick 6 at 1200\n"
        "tick 7 at 1400\n"
        "keydown 90 after tick 7\n"
        "char z\n"
        "keydown 16 after tick 7\n"
        "keydown 49 after tick 7\n"
        "char !\n"
        "move 10 20\n"
        "move 15 15\n"
        "lbuttondown 15 15\n"
        "tick 8 at 1600\n"
        "keydown 27 after tick 8\n";
    // Comparing the whole log also catches stray or repeated messages, which a search for single
    // lines would miss.
    EXPECT_EQ(run.log, expected);
    EXPECT_TRUE(fs::exists(shot));
}

TEST_F(LauncherTest, TheSameOptionsGiveTheSameScreenshot) {
    std::vector<std::string> screenshots;
    // Two equal clocks must give equal files; the third is 7 seconds later and changes the pixel
    // at 0, 0.
    for (const char* clock : {"1700000000", "1700000000", "1700000007"}) {
        fs::path shot = dir / (std::string("end_") + clock + ".png");
        // The first two runs share a file name, so without this a second run that wrote nothing
        // would pass on the first one's picture.
        fs::remove(shot);
        Outcome run = Launch({"--headless", "--screen", "32x24", "--clock", clock, "--ticks", "3",
                              "--max-seconds", "2", "--screenshot", shot.string()});
        EXPECT_EQ(run.exitCode, 3);
        screenshots.push_back(ReadText(shot));
    }
    // Two missing files would both read as empty and compare equal.
    ASSERT_FALSE(screenshots[0].empty());
    EXPECT_EQ(screenshots[0], screenshots[1]);
    EXPECT_NE(screenshots[0], screenshots[2]) << "the clock shows in the picture";
}

TEST_F(LauncherTest, RecordingWritesAnAnimationOfTheTicks) {
    fs::path gif = dir / "run.gif";
    Outcome run = Launch({"--headless", "--screen", "32x24", "--ticks", "4", "--max-seconds", "1",
                          "--record", gif.string()});
    EXPECT_EQ(run.exitCode, 3) << run.errors;
    std::string bytes = ReadText(gif);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes.substr(0, 3), "GIF");
    // Every tick draws a new pixel, so a longer run records more frames.
    fs::path longer = dir / "longer.gif";
    Launch({"--headless", "--screen", "32x24", "--max-seconds", "5", "--record", longer.string()});
    // 5 seconds give 25 ticks against 5 in the first run. The 20 extra frames need to add only
    // more than 40 bytes, which leaves room for good compression.
    EXPECT_GT(ReadText(longer).size(), bytes.size() + 4 * 10);
    Outcome bad = Launch({"--headless", "--record", (dir / "no" / "such" / "x.gif").string()});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.errors.find("cannot record"), std::string::npos) << bad.errors;
}

TEST(InputScriptTest, PressReleaseAndDragHoldTheButtonBetween) {
    using platform::InputEvent;
    using platform::ScriptCommand;
    std::string error;
    auto parsed = platform::ParseInputScript(
        "press\nmoveto 30 40\nrelease right\npress middle\ndrag 5 6\n", &error);
    ASSERT_TRUE(parsed) << error;
    // What each command is: its kind, and for input its events' kinds and buttons.
    std::vector<std::string> got;
    for (const ScriptCommand& c : *parsed) {
        std::string row = std::to_string(c.line) + ":";
        if (c.kind == ScriptCommand::Kind::MoveTo)
            row += "moveto " + std::to_string(c.x) + " " + std::to_string(c.y);
        for (const InputEvent& e : c.events)
            row += std::string(e.kind == InputEvent::Kind::ButtonDown ? " down" : " up") +
                   std::to_string(e.button);
        got.push_back(row);
    }
    const std::vector<std::string> expected = {"1: down0", "2:moveto 30 40", "3: up1", "4: down2",
                                               "5: down0", "5:moveto 5 6",   "5: up0"};
    EXPECT_EQ(got, expected);
    // Bad lines, each with its line number.
    const char* const bad[] = {"press up\n", "release left right\n", "drag 5\n", "drag -1 4\n",
                               "drag a b\n"};
    for (const char* text : bad) {
        // Cleared so that a message left by the previous text cannot satisfy the check below.
        error.clear();
        EXPECT_FALSE(platform::ParseInputScript(text, &error)) << text;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << text << ": " << error;
    }
}

TEST_F(LauncherTest, UsageErrorsGiveExitCodeTwo) {
    fs::path bad = Write("bad.txt", "ticks 1\nkey shift+nokey\n");
    fs::path huge = Write("huge.txt", std::string(1024 * 1024 + 1, '#'));
    fs::path fifo = dir / "fifo";
#ifndef _WIN32
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
#endif
    // Columns: arguments, a text the message must hold.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--headless", "--bogus"}, "unknown option --bogus"},
        {{"--headless", "--screen", "10"}, "--screen"},
        {{"--headless", "--ticks", "0"}, "--ticks"},
        {{"--headless", "--clock"}, "needs a value"},
        {{"--headless", "--headless=1"}, "takes no value"},
        {{"--headless", "--input", bad.string()}, "line 2"},
        {{"--headless", "--input", (dir / "missing.txt").string()}, "there is no such file"},
        // Only a regular file of at most 1 MB: a folder is no empty script, a FIFO with no
        // writer would wait for ever, a device would never end.
        {{"--headless", "--input", dir.string()}, "not a regular file"},
#ifndef _WIN32
        {{"--headless", "--input", fifo.string()}, "not a regular file"},
        {{"--headless", "--input", "/dev/zero"}, "not a regular file"},
#endif
        {{"--headless", "--input", huge.string()}, "is longer than 1 MB"},
    };
    for (const Case& c : cases) {
        Outcome run = Launch(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("usage:"), std::string::npos);
    }
    fs::path file = Write("plain-file", "x");
    Outcome run = Launch({"--headless", "--windir", (file / "sub").string()}, false);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("Windows directory"), std::string::npos) << run.errors;
}

TEST_F(LauncherTest, WaitingForInputThatNeverComesEndsWithExitCodeThree) {
    // Columns: command line, what the log must end with, whether the launcher gave up waiting
    // for the program to close.
    struct Case {
        const char* commandLine;
        const char* logEnd;
        bool gaveUp;
    };
    const Case cases[] = {
        {"notimer", "close\n", false},          // closes when asked
        {"notimer stubborn", "close\n", true},  // refuses: the launcher gives up
        {"box", "box 2\n", false},              // the box ends as by Cancel
    };
    for (const Case& c : cases) {
        // The words go in as one argument, and with no timer running only the 60-second limit
        // brings the run to an end.
        Outcome run = Launch({"--headless", "--max-seconds", "60", c.commandLine});
        EXPECT_EQ(run.exitCode, 3) << c.commandLine << "\n" << run.errors;
        EXPECT_NE(run.errors.find("60 seconds of virtual time"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("did not end after it was asked to close") != std::string::npos,
                  c.gaveUp)
            << c.commandLine << "\n"
            << run.errors;
        // Guards the subtraction below, which would wrap around on a log shorter than the expected
        // ending.
        ASSERT_GE(run.log.size(), strlen(c.logEnd));
        EXPECT_EQ(run.log.substr(run.log.size() - strlen(c.logEnd)), c.logEnd);
    }
}

TEST_F(LauncherTest, TerminationSignalClosesTheProgram) {
    Outcome run = Launch({"--headless", "signal"});
    // Usage errors give 2 as well, so the log check that follows is what shows that the program
    // really ran for two ticks.
    EXPECT_EQ(run.exitCode, 2) << "the program ended at its second tick\n" << run.errors;
    EXPECT_NE(run.log.find("tick 2 at 400\nclose\n"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("tick 3"), std::string::npos);
}

TEST_F(LauncherTest, ASecondCopyIsToldOfTheFirst) {
    // The launcher has not run yet, so the lock file's folder must be made here.
    fs::create_directories(dir / "windows");
    int fd = open((dir / "windows" / "fendash.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // The lock belongs to this open file, so another open of the same path conflicts with it, even
    // in the child that inherits fd.
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    Outcome second = Launch({"--headless"});
    EXPECT_EQ(second.exitCode, 42) << second.errors;
    // Releases the lock: the child that held a copy of the descriptor has already been waited for.
    close(fd);
    Outcome alone = Launch({"--headless", "--ticks", "1", "--max-seconds", "1"});
    EXPECT_EQ(alone.exitCode, 3) << "no other copy: the program runs";
}

// On a display beside other copies' (a browser's tab) a saver that finds the lock held races
// as a guest that writes nothing, where a second start on one display ends; the configure
// dialog, which writes the settings, is told of the first copy as always.
TEST_F(LauncherTest, ASaverBesideAnotherCopyRunsAsAGuestAndOnItsOwnDisplayOpensNone) {
    // command line, the lock held by another copy, the displays shown beside others; told of the
    // first copy, what the log holds, whether a display was opened
    struct Case {
        const char* commandLine;
        bool held, beside;
        bool told;
        const char* log;
        bool opened;
    };
    static const Case kCases[] = {
        {"go probe", true, true, false, "write 0\n", true},     // a guest: runs, writes nothing
        {"go probe", false, true, false, "write 1\n", true},    // the owner
        {"set probe", true, true, true, "command line", true},  // configure: told of the first
        // On a display of its own a second saver ends at once, and nothing shows first; the
        // configure dialog still opens its window.
        {"go probe", true, false, true, "command line", false},
        {"go probe", false, false, false, "write 1\n", true},
        {"set probe", true, false, true, "command line", true},
    };
    fs::create_directories(dir / "windows");
    openedMark = dir / "opened";
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.commandLine) + (c.held ? ", lock held" : "") +
                     (c.beside ? ", beside others" : ""));
        fs::remove(dir / "windows" / "probe");
        fs::remove(openedMark);
        int fd = open((dir / "windows" / "fendash.lock").c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        if (c.held) {
            ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        }
        Outcome run = Launch({c.commandLine}, true, c.beside ? OpenBeside : OpenAlone, c.beside);
        close(fd);
        EXPECT_EQ(run.exitCode == 42, c.told) << run.exitCode << " " << run.errors;
        EXPECT_NE(run.log.find(c.log), std::string::npos) << run.log;
        EXPECT_EQ(fs::exists(dir / "windows" / "probe"), std::string(c.log) == "write 1\n");
        EXPECT_EQ(fs::exists(openedMark), c.opened);
    }
}

TEST_F(LauncherTest, OptionsAreParsedAndTheRestIsTheCommandLine) {
    // Mixes both spellings of a value, "--screen=800x600" and "--scale 2", and places --window
    // beside --window-id to show that one is not taken for the other. "/c" and "more" are not
    // options and are joined by a space.
    std::vector<std::string> args = {
        "fendash", "--screen=800x600", "/c",     "--scale", "2",    "--window",       "--record",
        "a.gif",   "--window-id",      "0x1234", "--root",  "more", "--refuse-timers"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    platform::LaunchOptions options;
    std::string error;
    ASSERT_TRUE(platform::ParseLaunchOptions(int(argv.size()), argv.data(), &options, &error))
        << error;
    EXPECT_EQ(options.screenWidth, 800);
    EXPECT_EQ(options.screenHeight, 600);
    EXPECT_EQ(options.scale, 2);
    EXPECT_TRUE(options.window && options.root && options.refuseTimers);
    EXPECT_EQ(options.record, "a.gif");
    EXPECT_EQ(options.windowId, "0x1234");
    EXPECT_EQ(options.commandLine, "/c more");
    EXPECT_EQ(options.maxSeconds, 86400);
    EXPECT_FALSE(options.headless);
}

// A saver rule of the test's own: only "go".
BOOL RunsOnGo(LPCSTR commandLine) {
    // The match is exact, so an empty command line and "/s" both fall to Configure.
    return lstrcmp(commandLine, "go") == 0;
}

TEST(LauncherRequestTest, TheProgramsRuleChoosesSaverOrConfigure) {
    // command line, --window, --scale, --screen given (800 x 600); expected use, window, scale,
    // screen width
    struct Case {
        const char* commandLine;
        bool window;
        int scale;
        bool screenGiven;
        platform::DisplayRequest::Use use;
        int screenW;
    };
    using Use = platform::DisplayRequest::Use;
    static const Case kCases[] = {
        {"go", false, 0, false, Use::Saver, 0},
        {"go", true, 3, true, Use::Saver, 800},
        {"/s", false, 0, false, Use::Configure, 0},  // the program's rule, not the launcher's
        {"", false, 2, true, Use::Configure, 800},
    };
    for (const Case& c : kCases) {
        platform::LaunchOptions options;
        options.commandLine = c.commandLine;
        options.window = c.window;
        options.scale = c.scale;
        // The size below is filled in for every row, even when this is false, so an expected 0
        // shows that ToDisplayRequest goes by the flag and not by the numbers.
        options.screenGiven = c.screenGiven;
        options.screenWidth = 800;
        options.screenHeight = 600;
        // 700 x 650 differs from the 800 x 600 option, so mixing up the two sizes would show. The
        // null entry point is enough because nothing is launched here.
        const platform::LaunchedProgram program{PlatformResources(), nullptr, RunsOnGo, 700, 650};
        platform::DisplayRequest request = platform::ToDisplayRequest(options, program);
        SCOPED_TRACE(std::string("command line \"") + c.commandLine + "\"");
        // The saver's whole screen is asked for the saver only.
        EXPECT_EQ(request.wholeWidth, c.use == Use::Saver ? 700 : 0);
        EXPECT_EQ(request.wholeHeight, c.use == Use::Saver ? 650 : 0);
        EXPECT_EQ(request.use, c.use);
        EXPECT_EQ(request.window, c.window);
        EXPECT_EQ(request.scale, c.scale);
        EXPECT_EQ(request.screenWidth, c.screenW);
        EXPECT_EQ(request.screenHeight, c.screenGiven ? 600 : 0);
    }
}

}  // namespace
