// The real executable inside a host's window under a private X server: a window that the test
// makes, a second copy, many kills and restarts, and the XScreenSaver daemon itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/x11embed_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using Env = std::vector<std::pair<std::string, std::string>>;  // "" as a value: unset

// A fresh directory, removed with everything in it when the test ends.
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/fendash-xss-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    operator std::string() const { return path_; }
    std::string operator+(const char* name) const { return path_ + name; }

  private:
    std::string path_;
};

std::string Hex(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Starts a program with extra environment, its output in log.
pid_t Spawn(const std::vector<std::string>& args, const Env& env, const std::string& log) {
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [name, value] : env) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

pid_t SpawnFendash(const std::vector<std::string>& options, const Env& env,
                   const std::string& log) {
    std::vector<std::string> args = {FENDASH_EXE};
    args.insert(args.end(), options.begin(), options.end());
    return Spawn(args, env, log);
}

// The exit status, or -1 (after killing it) when it has not ended within the time.
int WaitExit(pid_t pid, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (Clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

// Leaves an ended child waitable, so that WaitExit still gets its status.
bool Running(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Inside a host's window the program ends by the signal that ended it, once it has saved.
bool EndedBySigterm(int status) {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
}

int RunToEnd(const std::vector<std::string>& args, const Env& env, const std::string& log) {
    return WaitExit(Spawn(args, env, log), 60000);
}

std::string Log(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sends SIGTERM as a host does and checks that the copy ended by it (after saving), within ms.
::testing::AssertionResult StopsBySigterm(pid_t pid, const std::string& log, int ms = 10000) {
    kill(pid, SIGTERM);
    const int status = WaitExit(pid, ms);
    if (EndedBySigterm(status))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "status " << status << "\n" << Log(log);
}

// The alligators' two greens: the race's own colours, which nothing else on screen has.
int RacePixels(const std::vector<uint32_t>& pixels) {
    int n = 0;
    for (uint32_t p : pixels)
        n += p == 0x00BF00 || p == 0x00FF00;
    return n;
}

int NonBlack(const std::vector<uint32_t>& pixels) {
    int n = 0;
    for (uint32_t p : pixels)
        n += p != 0;
    return n;
}

// Polls the window until the race shows in it, or the time is up.
int WaitForRace(xtest::Client& client, unsigned long window, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    int found = 0, w = 0, h = 0;
    while (Clock::now() < until) {
        found = RacePixels(client.Pixels(window, &w, &h));
        if (found >= 500)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return found;
}

// Polls the window until anything is drawn in it (a race or a board), or the time is up.
bool WaitForPicture(xtest::Client& client, unsigned long window, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    int w = 0, h = 0;
    while (Clock::now() < until) {
        if (NonBlack(client.Pixels(window, &w, &h)) >= 100)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The race data file's count of races in the season and the sum of the racers' races run.
struct Season {
    bool ok = false;
    int raceCount = 0, racesRun = 0;
};
Season ReadSeason(const std::string& path) {
    std::vector<uint8_t> data = ReadBytes(path);
    Season s;
    if (data.size() != 590)
        return s;
    auto word = [&](size_t at) { return int(int16_t(data[at] | (data[at + 1] << 8))); };
    s.ok = true;
    s.raceCount = word(2);
    for (size_t racer = 0; racer < 32; ++racer)
        s.racesRun += word(8 + 16 * racer);
    return s;
}

int64_t ModifiedNs(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return -1;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

TEST(X11EmbedRunTest, DrawsInTheGivenWindowFollowsAResizeAndSavesOnSigterm) {
    xtest::Server server(176, 2000, 1000);
    if (!server.ok())
        GTEST_SKIP() << "Xvfb is not available";
    xtest::Client client;
    ASSERT_TRUE(client.ok());
    unsigned long host = client.MakeWindow(1280, 960);
    unsigned long other = client.MakeWindow(640, 480, 1300, 0);  // XSCREENSAVER_WINDOW's
    std::vector<unsigned long> before = client.TopLevels();
    TempDir dir;
    std::string log = dir + "/log";

    // The window given by the option wins over the host's variable.
    pid_t pid = SpawnFendash({"-root", "-window-id", Hex(host), "--windir", dir},
                             {{"XSCREENSAVER_WINDOW", Hex(other)}}, log);
    EXPECT_GE(WaitForRace(client, host, 8000), 500) << Log(log);
    int w = 0, h = 0;
    EXPECT_EQ(NonBlack(client.Pixels(other, &w, &h)), 0) << "drew into the other window";
    EXPECT_EQ(client.InputEventMasks(host), 0) << "input was selected on the host's window";

    // The host shrinks the window: the picture comes back at scale 1, centred on black.
    client.Resize(host, 700, 500);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::vector<uint32_t> shown = client.Pixels(host, &w, &h);
    ASSERT_EQ(w, 700);
    int margin = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < 30 || x >= 670 || y < 10 || y >= 490)
                margin += shown[size_t(y) * size_t(w) + size_t(x)] != 0;
    EXPECT_EQ(margin, 0) << "the margins around a 640 x 480 screen are black";
    EXPECT_GE(RacePixels(shown), 200) << "the race goes on in the smaller window";

    EXPECT_EQ(client.TopLevels(), before) << "a window of its own appeared";
    EXPECT_TRUE(client.Children(host).empty()) << "a window of its own inside the host's";
    EXPECT_TRUE(client.Viewable(host));
    ASSERT_TRUE(Running(pid)) << "ended on its own:\n" << Log(log);
    EXPECT_FALSE(ReadSeason(dir + "/vell.dat").ok) << "the race is saved only at the end";
    EXPECT_TRUE(StopsBySigterm(pid, log));
    EXPECT_TRUE(ReadSeason(dir + "/vell.dat").ok) << "the race data file was not written";
}

// A season brought along by headless runs, so that copies in a host's window have a stored
// race to go on with.
void StoreASeason(const std::string& dir, const std::string& log) {
    std::vector<std::string> args = {FENDASH_EXE, "--headless", "--windir", dir,
                                     "--ticks",   "300",        "/s"};
    ASSERT_EQ(RunToEnd(args, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, log), 0) << Log(log);
    ASSERT_TRUE(ReadSeason(dir + "/vell.dat").ok);
}

// A second monitor's copy beside the first: it waits for the lock, then races as a guest from
// the stored race and never writes the data file; the holder saves.
TEST(X11EmbedRunTest, ASecondCopyRacesAsAGuestAndOnlyTheHolderSaves) {
    xtest::Server server(177, 1600, 1200);
    if (!server.ok())
        GTEST_SKIP() << "Xvfb is not available";
    xtest::Client client;
    ASSERT_TRUE(client.ok());
    unsigned long first = client.MakeWindow(640, 480);
    unsigned long second = client.MakeWindow(640, 480, 700, 0);
    TempDir dir;
    std::string log = dir + "/log", file = dir + "/vell.dat";
    StoreASeason(dir, log);
    const std::vector<uint8_t> stored = ReadBytes(file);
    const int64_t storedAt = ModifiedNs(file);
    pid_t one = SpawnFendash({"--window-id", Hex(first), "--windir", dir}, {}, log);
    ASSERT_GE(WaitForRace(client, first, 8000), 500) << Log(log);
    // The same Windows directory, so the second finds the first holding the lock.
    auto started = Clock::now();
    pid_t two = SpawnFendash({"--window-id", std::to_string(second), "--windir", dir}, {}, log);
    EXPECT_GE(WaitForRace(client, second, 2000), 500) << "the second monitor stayed black";
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2100));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(Running(two)) << "the second copy ended by itself:\n" << Log(log);
    int w = 0, h = 0;
    EXPECT_GE(RacePixels(client.Pixels(first, &w, &h)), 500);
    EXPECT_TRUE(StopsBySigterm(two, log, 5000));
    EXPECT_EQ(ModifiedNs(file), storedAt) << "the guest wrote the race data file";
    EXPECT_EQ(ReadBytes(file), stored);
    EXPECT_EQ(Log(log), "") << "the guest spoke";
    EXPECT_TRUE(Running(one));
    EXPECT_TRUE(StopsBySigterm(one, log));
    EXPECT_NE(ModifiedNs(file), storedAt) << "the holder did not save";
    EXPECT_TRUE(ReadSeason(file).ok);
}

// A host that starts the next copy just before it ends the last (the settings' preview handing
// over to the full screen, a change of hacks): the new copy gets the lock, races, and saves.
TEST(X11EmbedRunTest, ACopyStartedJustBeforeTheLastEndsTakesOver) {
    xtest::Server server(182, 1600, 1200);
    if (!server.ok())
        GTEST_SKIP() << "Xvfb is not available";
    xtest::Client client;
    ASSERT_TRUE(client.ok());
    unsigned long preview = client.MakeWindow(640, 480);
    unsigned long full = client.MakeWindow(800, 600, 700, 0);
    TempDir dir;
    std::string log = dir + "/log", file = dir + "/vell.dat";
    StoreASeason(dir, log);
    pid_t old = SpawnFendash({"--window-id", Hex(preview), "--windir", dir}, {}, log);
    ASSERT_GE(WaitForRace(client, preview, 8000), 500) << Log(log);
    auto started = Clock::now();
    pid_t next = SpawnFendash({"--window-id", Hex(full), "--windir", dir}, {}, log);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(StopsBySigterm(old, log));
    const int64_t savedByOld = ModifiedNs(file);
    Season handedOver = ReadSeason(file);
    EXPECT_TRUE(handedOver.ok);
    EXPECT_GE(WaitForRace(client, full, 2000), 500) << "the full screen stayed black";
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2100));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(StopsBySigterm(next, log));
    EXPECT_NE(ModifiedNs(file), savedByOld) << "the copy that took over did not save";
    Season s = ReadSeason(file);
    ASSERT_TRUE(s.ok);
    EXPECT_GE(s.raceCount, handedOver.raceCount) << "the season went back";
    EXPECT_EQ(s.racesRun, 5 * s.raceCount);
}

// The box around everything that is not black, as left, top, right, bottom (right and bottom
// excluded); all zero for a black picture.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};
Box Drawn(const std::vector<uint32_t>& pixels, int width, int height) {
    Box b{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            // Averaging spreads a pixel's edge faintly into its neighbours: only what shows.
            if ((p >> 16 & 0xFF) > 24 || (p >> 8 & 0xFF) > 24 || (p & 0xFF) > 24) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
        }
    return b.right > 0 ? b : Box{};
}

// Preview panes: the program's screen is larger than the window and shown whole, scaled down
// and centred. The first race of a fresh season stands at the centre of the screen with the
// standings board below it: the program's screen holds all of it (nothing on its last row),
// and what it drew (its screenshot at the end) lies, scaled, where the window shows it, with
// black margins.
TEST(X11EmbedRunTest, APreviewPaneShowsTheWholeFirstRaceScaledDown) {
    xtest::Server server(185, 1600, 1200);
    if (!server.ok())
        GTEST_SKIP() << "Xvfb is not available";
    xtest::Client client;
    ASSERT_TRUE(client.ok());
    // window size; the program's screen; where that screen lies in the window
    struct Case {
        int windowW, windowH, screenW, screenH;
        int placeX, placeY, placeW, placeH;
    };
    const Case kCases[] = {
        {320, 240, 862, 646, 0, 0, 320, 240},
        {634, 356, 1151, 646, 0, 0, 634, 356},
        {300, 300, 646, 646, 0, 0, 300, 300},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.windowW) + "x" + std::to_string(c.windowH));
        unsigned long window = client.MakeWindow(c.windowW, c.windowH);
        TempDir dir;
        std::string log = dir + "/log", shot = dir + "/shot.png";
        pid_t pid = SpawnFendash(
            {"--window-id", Hex(window), "--windir", dir, "--screenshot", shot}, {}, log);
        ASSERT_TRUE(WaitForPicture(client, window, 8000)) << Log(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the race under way
        EXPECT_TRUE(StopsBySigterm(pid, log));
        int w = 0, h = 0;
        std::vector<uint32_t> shown = client.Pixels(window, &w, &h);
        ASSERT_EQ(w, c.windowW);
        e2e::Image drawn = e2e::ReadPng(shot);
        ASSERT_EQ(drawn.width, c.screenW) << Log(log);
        ASSERT_EQ(drawn.height, c.screenH);
        const Box program = Drawn(drawn.pixels, drawn.width, drawn.height);
        ASSERT_GT(program.right, 0) << "the program drew nothing";
        EXPECT_LT(program.bottom, c.screenH) << "the board runs off the program's screen";
        EXPECT_GT(program.bottom, c.screenH * 3 / 4) << "no board below the track";
        const Box window_ = Drawn(shown, w, h);
        auto scaled = [](int at, int place, int shownSize, int screenSize) {
            return place + int(int64_t(at) * shownSize / screenSize);
        };
        EXPECT_NEAR(window_.left, scaled(program.left, c.placeX, c.placeW, c.screenW), 2);
        EXPECT_NEAR(window_.right, scaled(program.right, c.placeX, c.placeW, c.screenW), 2);
        EXPECT_NEAR(window_.top, scaled(program.top, c.placeY, c.placeH, c.screenH), 2);
        EXPECT_NEAR(window_.bottom, scaled(program.bottom, c.placeY, c.placeH, c.screenH), 2);
        EXPECT_GE(NonBlack(shown), 500);
        client.Destroy(window);
    }
}

TEST(X11EmbedRunTest, KilledAndRestartedManyTimesEveryRaceCountsOnce) {
    xtest::Server server(178, 1024, 768);
    if (!server.ok())
        GTEST_SKIP() << "Xvfb is not available";
    xtest::Client client;
    ASSERT_TRUE(client.ok());
    unsigned long host = client.MakeWindow(640, 480);
    TempDir dir;
    std::string log = dir + "/log", file = dir + "/vell.dat";

    // Headless runs (virtual time, ended by a key) bring the season to a race that is close to
    // its end, so that the short real-time runs below see races finish.
    Env headless = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    std::vector<std::string> run = {FENDASH_EXE, "--headless", "--windir", dir, "--ticks"};
    auto headlessRun = [&](int ticks) {
        std::vector<std::string> args = run;
        args.push_back(std::to_string(ticks));
        args.push_back("/s");
        return RunToEnd(args, headless, log);
    };
    ASSERT_EQ(headlessRun(400), 0) << Log(log);
    Season start = ReadSeason(file);
    ASSERT_TRUE(start.ok && start.raceCount >= 1) << Log(log);
    std::vector<uint8_t> nearEnd;
    for (int step = 0; step < 100; ++step) {
        std::vector<uint8_t> saved = ReadBytes(file);
        ASSERT_EQ(headlessRun(10), 0) << Log(log);
        if (ReadSeason(file).raceCount > start.raceCount) {
            nearEnd = saved;  // at most ten ticks before the race ends
            break;
        }
    }
    ASSERT_EQ(nearEnd.size(), 590u) << "no race ended in 1000 ticks";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(nearEnd.data()), std::streamsize(nearEnd.size()));
    start = ReadSeason(file);
    ASSERT_EQ(start.racesRun, 5 * start.raceCount);

    std::mt19937 random(20261220);  // a fixed seed: the same delays in every run of the test
    std::uniform_int_distribution<int> delayMs(600, 2200);
    int64_t written = ModifiedNs(file);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        client.Clear(host);  // the last run's picture stays in the window
        pid_t pid =
            SpawnFendash({"--root", "--windir", dir}, {{"XSCREENSAVER_WINDOW", Hex(host)}}, log);
        // The delay counts from the first picture, so that a slow start on a busy machine
        // does not shorten the run to nothing.
        ASSERT_TRUE(WaitForPicture(client, host, 10000)) << Log(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ASSERT_TRUE(Running(pid)) << Log(log);
        ASSERT_TRUE(StopsBySigterm(pid, log));
        int64_t now = ModifiedNs(file);
        EXPECT_NE(now, written) << "this run did not save the race";
        written = now;
        Season s = ReadSeason(file);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.racesRun, 5 * s.raceCount) << "a race was counted twice or not at all";
    }
    Season end = ReadSeason(file);
    EXPECT_GT(end.raceCount, start.raceCount) << "no race finished across the runs";
    EXPECT_EQ(end.racesRun, 5 * end.raceCount);
}

TEST(X11EmbedRunTest, RefusesWhatItCannotDrawInto) {
    xtest::Server server(180, 800, 600);
    if (!server.ok())
        GTEST_SKIP() << "Xvfb is not available";
    // options, XSCREENSAVER_WINDOW ("" unset); what the message must name
    struct Case {
        std::vector<std::string> options;
        std::string host, message;
    };
    // The window is named as it was given.
    const Case kCases[] = {
        {{"--window-id", "0x7ffff0"}, "", "window 0x7ffff0: there is no such window"},
        {{"--window-id", "8388592"}, "", "window 8388592: there is no such window"},
        {{"--root"}, "0x7FFFF0", "window 0x7FFFF0: there is no such window"},
        {{"--root"}, "screen-two", "XSCREENSAVER_WINDOW"},
        {{"--window-id", "twelve"}, "", "--window-id"},
        {{"--root", "--headless"}, "", "--headless"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.options[0] + " " + c.host);
        TempDir dir;
        std::string log = dir + "/log";
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--windir", dir});
        int status = WaitExit(SpawnFendash(options, {{"XSCREENSAVER_WINDOW", c.host}}, log), 10000);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_NE(Log(log).find(c.message), std::string::npos) << Log(log);
        EXPECT_FALSE(ReadSeason(dir + "/vell.dat").ok);
    }
}

// The host: XScreenSaver's daemon with a configuration of the test's own that runs only this
// program (twice over, as two entries), blanking on request and ending it when asked to
// deactivate. ok() is false, with the reason in skip(), when it cannot run here.
class Daemon {
  public:
    explicit Daemon(const std::string& home) : home_(home), windir_(home + "/windir") {
        if (access("/usr/bin/xscreensaver", X_OK) != 0 ||
            access("/usr/bin/xscreensaver-command", X_OK) != 0) {
            skip_ = "xscreensaver is not installed";
            return;
        }
        mkdir(windir_.c_str(), 0755);
        std::ofstream(home + "/.xscreensaver")
            << "mode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\nfade: False\n"
               "unfade: False\nsplash: False\ndpmsEnabled: False\n"
               "programs: \"Fendash\" "
            << FENDASH_EXE << " --root --windir " << windir_ << " \\n\\\n \"Again\" " << FENDASH_EXE
            << " --root --windir " << windir_ << " \\n\n";
        // XScreenSaver refuses to run hacks as root: as root, the daemon runs as nobody.
        std::vector<std::string> daemon = {"xscreensaver", "-no-splash", "-verbose"};
        if (getuid() == 0) {
            if (access("/usr/bin/setpriv", X_OK) != 0) {
                skip_ = "running as root without setpriv";
                return;
            }
            for (const std::string& path : {home, windir_, home + "/.xscreensaver"})
                if (chown(path.c_str(), 65534, 65534) != 0)
                    skip_ = "cannot hand the home to nobody";
            daemon.insert(daemon.begin(),
                          {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        pid_ = Spawn(daemon, env(), log());
        auto until = Clock::now() + std::chrono::seconds(10);
        while (Command({"-time"}) != 0 && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~Daemon() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            WaitExit(pid_, 5000);
        }
    }
    bool ok() const { return skip_.empty(); }
    const std::string& skip() const { return skip_; }
    std::string log() const { return home_ + "/log"; }
    std::string file() const { return windir_ + "/vell.dat"; }
    Env env() const { return {{"HOME", home_}}; }
    int Command(const std::vector<std::string>& what) {
        std::vector<std::string> args = {"xscreensaver-command"};
        args.insert(args.end(), what.begin(), what.end());
        return RunToEnd(args, env(), home_ + "/command.log");
    }

  private:
    std::string home_, windir_, skip_;
    pid_t pid_ = -1;
};

TEST(X11EmbedRunTest, XScreenSaverRunsItAndEndsIt) {
    xtest::Server server(179, 1280, 1024);
    if (!server.ok())
        GTEST_SKIP() << "Xvfb is not available";
    xtest::Client client;
    ASSERT_TRUE(client.ok());
    TempDir home;
    Daemon daemon(home);
    if (!daemon.ok())
        GTEST_SKIP() << daemon.skip();
    const std::string log = daemon.log(), file = daemon.file();
    ASSERT_EQ(daemon.Command({"-activate"}), 0) << Log(log);
    // What a user sees: the whole screen, the race in it.
    EXPECT_GE(WaitForRace(client, client.Root(), 10000), 500) << Log(log);
    EXPECT_FALSE(ReadSeason(file).ok);
    // A change of hacks: the daemon ends this copy and starts the next at once; the next one
    // takes the lock over and races within two seconds, and the daemon reads how the first
    // ended: by the signal it sent, not "abnormally".
    client.Clear(client.Root());
    ASSERT_EQ(daemon.Command({"-select", "2"}), 0);
    auto handOver = Clock::now();
    EXPECT_GE(WaitForRace(client, client.Root(), 2000), 500) << Log(log);
    EXPECT_LT(Clock::now() - handOver, std::chrono::milliseconds(2100));
    auto until = Clock::now() + std::chrono::seconds(5);
    while (Log(log).find("fendash) exited") == std::string::npos && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(Log(log).find("fendash) exited normally with SIGTERM"), std::string::npos)
        << Log(log);
    EXPECT_EQ(Log(log).find("abnormally"), std::string::npos) << Log(log);
    EXPECT_TRUE(ReadSeason(file).ok) << "the first copy did not save";
    const int64_t savedByFirst = ModifiedNs(file);
    ASSERT_EQ(daemon.Command({"-deactivate"}), 0) << Log(log);
    until = Clock::now() + std::chrono::seconds(10);
    while (ModifiedNs(file) == savedByFirst && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(ModifiedNs(file), savedByFirst) << "not saved when the host ended it\n" << Log(log);
    Season s = ReadSeason(file);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.racesRun, 5 * s.raceCount);
}

// Two monitors as two X screens: the daemon starts one copy per screen at once. One holds the
// lock, the other waits for it, then races as a guest: both screens show the race within two
// seconds of the start, and the data file the holder writes at the end is whole.
TEST(X11EmbedRunTest, XScreenSaverOnTwoScreensRacesOnBoth) {
    xtest::Server server(186, 800, 600, true, 2);
    if (!server.ok())
        GTEST_SKIP() << "Xvfb is not available";
    xtest::Client first(server.name() + ".0"), second(server.name() + ".1");
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_NE(first.Root(), second.Root());
    TempDir home;
    Daemon daemon(home);
    if (!daemon.ok())
        GTEST_SKIP() << daemon.skip();
    const std::string log = daemon.log(), file = daemon.file();
    ASSERT_EQ(daemon.Command({"-activate"}), 0) << Log(log);
    // Both copies are forked at once, once the daemon has blanked: the clock starts there.
    auto until = Clock::now() + std::chrono::seconds(10);
    while (Log(log).find("1: forked") == std::string::npos && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(Log(log).find("1: forked"), std::string::npos) << Log(log);
    auto started = Clock::now();
    EXPECT_GE(WaitForRace(first, first.Root(), 2000), 500) << "screen 0 stayed black";
    EXPECT_GE(WaitForRace(second, second.Root(), 2000), 500) << "screen 1 stayed black";
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_EQ(daemon.Command({"-deactivate"}), 0) << Log(log);
    until = Clock::now() + std::chrono::seconds(10);
    while (!ReadSeason(file).ok && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Season s = ReadSeason(file);
    EXPECT_TRUE(s.ok) << Log(log);
    EXPECT_EQ(s.racesRun, 5 * s.raceCount);
}

}  // namespace

namespace {

// Another idle manager: xautolock runs the saver on its own ("/s") as its locker. Asked to
// lock now, it starts the saver, which covers the screen with the race; a key ends the saver,
// which saves the race, and xautolock goes on waiting.
TEST(IdleManagerRunTest, XautolockRunsTheSaverAndAKeyEndsIt) {
    if (access("/usr/bin/xautolock", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xautolock or xdotool is not installed";
    xtest::Server server(184, 800, 600);
    if (!server.ok())
        GTEST_SKIP() << "Xvfb is not available";
    xtest::Client client;
    ASSERT_TRUE(client.ok());
    TempDir dir;
    std::string log = dir + "/log", file = dir + "/vell.dat";
    const std::string locker = std::string(FENDASH_EXE) + " --windir " + std::string(dir) + " /s";
    pid_t idle = Spawn({"xautolock", "-time", "10", "-locker", locker}, {}, log);
    // xautolock answers -locknow only once it is running (until then the call fails), and it
    // reads the request on its own next poll; asked again while its locker runs, it ignores it.
    auto until = Clock::now() + std::chrono::seconds(10);
    int asked = -1, race = 0;
    for (int tries = 0; tries < 3 && race < 500; ++tries) {
        while (Clock::now() < until &&
               (asked = RunToEnd({"xautolock", "-locknow"}, {}, dir + "/command.log")) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(asked, 0) << Log(log) << Log(dir + "/command.log");
        race = WaitForRace(client, client.Root(), 4000);
    }
    EXPECT_GE(race, 500) << Log(log);
    EXPECT_FALSE(ReadSeason(file).ok) << "saved before it ended";
    ASSERT_EQ(RunToEnd({"xdotool", "key", "space"}, {}, dir + "/command.log"), 0);
    until = Clock::now() + std::chrono::seconds(10);
    while (!ReadSeason(file).ok && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(ReadSeason(file).ok) << "the saver did not end and save\n" << Log(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int w = 0, h = 0;
    EXPECT_LT(RacePixels(client.Pixels(client.Root(), &w, &h)), 50) << "the race stayed on";
    EXPECT_TRUE(Running(idle)) << Log(log);
    kill(idle, SIGTERM);
    WaitExit(idle, 5000);
}

}  // namespace
