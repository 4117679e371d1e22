// The Windows build under Wine against this build: the same options give the same race data
// file and the same screenshot, byte for byte, from a fresh start, in an intermission, at a
// season's end, resumed from an earlier run's file, and for the configure dialog; and the same
// recording. The Windows directory is in a folder named with letters outside ASCII, as a user's
// folder may be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using e2e::ReadFile;

// The two builds of the program: this one, and the Windows one run through Wine.
enum class Build { Linux, Windows };

class WindowsRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("fendash-windows-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        for (const char* side : {"linux", "windows"})
            fs::create_directories(
                Windows(side == std::string("linux") ? Build::Linux : Build::Windows));
    }
    void TearDown() override {
        if (!HasFailure())
            fs::remove_all(dir_);
    }

    static const char* Side(Build build) { return build == Build::Linux ? "linux" : "windows"; }
    // A path as the build's program names it: Wine shows the Unix root as drive Z:.
    static std::string Named(Build build, const fs::path& path) {
        return build == Build::Linux ? path.string() : "Z:" + path.string();
    }
    fs::path Windows(Build build) const {
        return dir_ / Side(build) / "J\xC3\xBCrgen \xC3\x86r\xC3\xB8" / "windows";
    }
    fs::path Shot(Build build) const { return dir_ / Side(build) / "shot.png"; }

    // Runs one build with the options, the Windows directory and a screenshot at the end; a
    // script's '@' stands for a shot's path. Returns the exit code, -1 when it did not end.
    int Run(Build build, std::vector<std::string> options, const std::string& script = "") {
        std::vector<std::string> args;
        if (build == Build::Windows)
            args = {FENDASH_WINE_RUN, FENDASH_WINEPREFIX, FENDASH_WINDOWS_EXE};
        else
            args = {FENDASH_EXE};
        args.insert(args.end(), {"--headless", "--windir", Named(build, Windows(build)),
                                 "--screenshot", Named(build, Shot(build))});
        if (!script.empty()) {
            std::string text = script;
            for (size_t at; (at = text.find('@')) != std::string::npos;)
                text.replace(at, 1, Named(build, dir_ / Side(build) / "during.png"));
            const fs::path path = dir_ / Side(build) / "run.script";
            std::ofstream(path) << text;
            args.insert(args.end(), {"--input", Named(build, path)});
        }
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string errors = (dir_ / Side(build) / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0) << "cannot start " << argv[0];
        int status = 0;
        if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    // Both builds with the same options: the same exit code, race data file and pictures.
    void ExpectTheSame(const std::vector<std::string>& options, int exitCode,
                       const std::string& script = "", bool storesRace = true) {
        const int onLinux = Run(Build::Linux, options, script);
        const int onWindows = Run(Build::Windows, options, script);
        EXPECT_EQ(onLinux, exitCode) << ReadFile(dir_ / "linux" / "stderr.txt");
        EXPECT_EQ(onWindows, exitCode) << ReadFile(dir_ / "windows" / "stderr.txt");
        for (const char* file : {"vell.dat", "control.ini"}) {
            const std::string a = ReadFile(Windows(Build::Linux) / file);
            const std::string b = ReadFile(Windows(Build::Windows) / file);
            EXPECT_EQ(a, b) << file;
        }
        if (storesRace) {
            EXPECT_EQ(ReadFile(Windows(Build::Windows) / "vell.dat").size(), 590u);
        }
        const std::string shot = ReadFile(Shot(Build::Linux));
        ASSERT_FALSE(shot.empty());
        EXPECT_TRUE(shot == ReadFile(Shot(Build::Windows))) << "the screenshots differ";
        if (!script.empty()) {
            const std::string during = ReadFile(dir_ / "linux" / "during.png");
            ASSERT_FALSE(during.empty());
            EXPECT_TRUE(during == ReadFile(dir_ / "windows" / "during.png"));
        }
    }

    fs::path dir_;
};

TEST_F(WindowsRunTest, TheSaverStoresTheSameRaceAndShowsTheSameScreen) {
    // Ticks from a fresh season on 640 x 480: a race under way, the intermission after the 12th
    // race, the season-end display; and a run resumed from the first one's file on another
    // screen. The stored cycle state (0 running, 1 intermission, 4 season end) and races
    // completed tell that each run reached its part of the cycle.
    const struct {
        const char* name;
        bool fresh;
        const char* ticks;
        const char* screen;
        const char* clock;
        int state, races;
    } runs[] = {
        {"fresh", true, "100", "640x480", "1700000000", 0, 0},
        {"resumed on a larger screen", false, "500", "800x600", "1700003600", -1, -1},
        {"intermission", true, "4872", "640x480", "1700000000", 1, 12},
        {"season's end", true, "16470", "640x480", "1700000000", 4, 0},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        if (run.fresh)
            for (Build build : {Build::Linux, Build::Windows})
                fs::remove(Windows(build) / "vell.dat");
        const std::string before = ReadFile(Windows(Build::Windows) / "vell.dat");
        ExpectTheSame({"--ticks", run.ticks, "--screen", run.screen, "--clock", run.clock, "/s"},
                      0);
        const std::string stored = ReadFile(Windows(Build::Windows) / "vell.dat");
        ASSERT_EQ(stored.size(), 590u);
        EXPECT_NE(stored, before) << "each run's end replaces the file";
        auto word = [&stored](size_t at) {
            return int(int16_t(uint8_t(stored[at]) | uint8_t(stored[at + 1]) << 8));
        };
        if (run.state >= 0) {
            EXPECT_EQ(word(0), run.state) << "the cycle's state";
            EXPECT_EQ(word(2), run.races) << "races completed";
        }
    }
}

TEST_F(WindowsRunTest, ARecordingIsTheSameFile) {
    // Ticks past the first racers home: frames of the race, of the places and of the board.
    std::string recordings[2];
    for (Build build : {Build::Linux, Build::Windows}) {
        const fs::path gif = dir_ / Side(build) / "race.gif";
        EXPECT_EQ(Run(build, {"--ticks", "400", "--clock", "1700000000", "--record",
                              Named(build, gif), "/s"}),
                  0)
            << ReadFile(dir_ / Side(build) / "stderr.txt");
        recordings[build == Build::Windows] = ReadFile(gif);
    }
    ASSERT_GT(recordings[0].size(), 1000u);
    EXPECT_TRUE(recordings[0] == recordings[1]) << "the recordings differ";
}

TEST_F(WindowsRunTest, TheConfigureDialogLooksTheSameAndStoresTheSameSettings) {
    // Protection switched on, a password set through the nested dialog, a shot of it asking.
    ExpectTheSame({"--clock", "1700000000", "/c"}, 1,
                  "key tab\nkey space\nkey alt+s\nwait 50\nshot @\ntype secret\nkey tab\n"
                  "type secret\nkey enter\nwait 50\nkey enter\n",
                  false);
    EXPECT_NE(ReadFile(Windows(Build::Windows) / "control.ini").find("PWProtected=1"),
              std::string::npos);
}

TEST_F(WindowsRunTest, ASaveThatFailsIsToldWhereEachSystemTellsIt) {
    // A read-only vell.dat: on Linux the line goes to stderr; a screen saver on Windows has no
    // console, so the line goes to fendash.log beside the race data as well.
    const std::string line =
        "fendash: cannot save the race in vell.dat (the file is read-only); "
        "the next start goes on from the race saved before";
    for (Build build : {Build::Linux, Build::Windows}) {
        SCOPED_TRACE(Side(build));
        ASSERT_EQ(Run(build, {"--ticks", "20", "--clock", "1700000000", "/s"}), 0);
        const fs::path file = Windows(build) / "vell.dat";
        const std::string saved = ReadFile(file);
        ASSERT_EQ(saved.size(), 590u);
        fs::permissions(file, fs::perms(0444));
        EXPECT_EQ(Run(build, {"--ticks", "40", "--clock", "1700000000", "/s"}), 0);
        EXPECT_EQ(ReadFile(file), saved);
        const std::string errors = ReadFile(dir_ / Side(build) / "stderr.txt");
        if (build == Build::Linux) {
            EXPECT_EQ(errors, line + "\n");
            EXPECT_FALSE(fs::exists(Windows(build) / "fendash.log"));
        } else {
            const std::string log = ReadFile(Windows(build) / "fendash.log");
            EXPECT_NE(log.find(" " + line + "\r\n"), std::string::npos) << log;
        }
        fs::permissions(file, fs::perms(0644));
    }
}

}  // namespace
