// Golden images: the screens users see most, rendered by the real executable on the headless
// backend (fixed clock, 640 x 480 unless a scene says otherwise) and compared pixel for pixel
// with the PNGs in tests/golden/.
// A mismatch leaves the actual picture and a diff (differing pixels red over the reference,
// dimmed) in FENDASH_TEST_OUTPUT.
//
// After a change that is meant to alter a picture, rewrite the references and look at them:
//
//   cmake --build build --target update_golden
//
// which runs this test with FENDASH_UPDATE_GOLDEN=1: each scene is rendered twice, must come
// out the same both times, and is written to tests/golden/ instead of being compared.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backends/screen_fit/screen_fit.h"
#include "platform/platform.h"
#include "tests/support/e2e_support.h"
#include "settings/password.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using e2e::Encoded;
using e2e::Image;
using e2e::ReadFile;
using e2e::ReadPng;

// One scene: how it is made and what the run leaves behind. In a script '@' stands for the
// path of the shot.
struct Scene {
    const char* name;    // the reference is tests/golden/NAME.png
    const char* mode;    // the command line: "/s" the saver, "/c" the configure dialog
    bool password;       // protection on, with the stored password "secret"
    const char* script;  // the input script
    int exitCode;
    // The race data the saver stores at its end, which tells that the shot shows the part of
    // the race cycle it is named for: the cycle's state (0 running, 1 intermission, 4 season
    // end) and the races completed in the season; -1 for the configure dialog's scenes.
    int storedState;
    int storedRaces;
    const char* screen = "640x480";  // the program's screen
    // The shot as a display shows it shrunk to this size by the screen rule (0: as it is).
    int shownWidth = 0, shownHeight = 0;
};

// The ticks are counted from a fresh season (no race data file) on a 640 x 480 screen: the 13th
// race with two racers home, the intermission after the 12th, 40 ticks into its countdown, and
// the middle of the season-end display.
const Scene kScenes[] = {
    {"race", "/s", false, "ticks 5232\nshot @\nkey space\n", 0, 0, 12},
    {"intermission", "/s", false, "ticks 4872\nshot @\nkey space\n", 0, 1, 12},
    {"season_end", "/s", false, "ticks 16470\nshot @\nkey space\n", 0, 4, 0},
    {"configure", "/c", false, "wait 50\nshot @\nkey esc\n", 1, -1, -1},
    // Set Password... is the second tab stop once the box is ticked; the old password typed
    // makes the two new boxes available.
    {"change_password", "/c", true,
     "key tab\nkey space\ntype secret\nwait 50\nshot @\nkey esc\nkey esc\n", 1, -1, -1},
    // The wake-up over the 13th race, then the right password ends the saver.
    {"get_password", "/s", true, "ticks 5232\nkey space\nticks 2\nshot @\ntype secret\nkey enter\n",
     0, 0, 12},
    {"mismatch_message", "/c", true,
     "key tab\nkey space\ntype secret\nkey tab\ntype one\nkey tab\ntype two\nkey enter\n"
     "wait 50\nshot @\nkey enter\nkey esc\nkey esc\n",
     1, -1, -1},
    // The change-password dialog's window menu, opened with Alt+Space.
    {"system_menu", "/c", true,
     "key tab\nkey space\nwait 50\nkey alt+space\nwait 50\nshot @\nkey esc\nkey esc\nkey esc\n", 1,
     -1, -1},
    // The same dialog dragged by its caption: the dotted outline at the new place, the dialog
    // still at the old one until the button is let go.
    {"outline_drag", "/c", true,
     "key tab\nkey space\nwait 50\nmoveto 235 68\npress\nmoveto 335 218\nwait 50\nshot @\n"
     "release\nkey esc\nkey esc\n",
     1, -1, -1},
    // The help window on the password topic, over the two dialogs; Esc does not close it.
    {"help", "/c", true,
     "key tab\nkey space\nkey f1\nwait 50\nshot @\nkey alt+f4\nkey esc\nkey esc\n", 1, -1, -1},
    // The first race of a season on a 1024 x 768 screen, as ./run renders it without a display:
    // the track at the centre, the whole standings board below it.
    {"first_race", "/s", false, "ticks 25\nshot @\nkey space\n", 0, 0, 0, "1024x768"},
    // The same race in a 320 x 240 preview pane: the screen the rule gives it (862 x 646),
    // shrunk whole, area-averaged, its lines and digits still there.
    {"preview", "/s", false, "ticks 25\nshot @\nkey space\n", 0, 0, 0, "862x646", 320, 240},
};

// GoogleTest names a failing case's scene by this.
void PrintTo(const Scene& scene, std::ostream* out) {
    *out << scene.name;
}

bool WritePng(const fs::path& path, const Image& image) {
    return e2e::WritePng(path, image.width, image.height, image.pixels);
}

// Replaces a shot by what a display of width x height shows of it: placed and shrunk by the
// screen rule, black around it.
bool Shrink(const fs::path& shot, int width, int height) {
    const Image screen = ReadPng(shot);
    if (screen.width <= 0)
        return false;
    platform::ScaledPicture picture;
    picture.Set(screen.width, screen.height,
                platform::PlaceScreen(screen.width, screen.height, width, height));
    const platform::Placement& p = picture.placement();
    Image shown;
    shown.width = width;
    shown.height = height;
    shown.pixels.assign(size_t(width) * size_t(height), 0);
    for (int y = p.y; y < p.y + p.height; ++y)
        picture.Row(screen.pixels.data(), screen.width, y, p.x, p.x + p.width,
                    &shown.pixels[size_t(y) * size_t(width) + size_t(p.x)]);
    return WritePng(shot, shown);
}

std::string Hex(uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", colour);
    return text;
}

// The reference with every differing pixel red, the rest dimmed to a quarter of its grey.
Image DiffImage(const Image& expected, const Image& actual) {
    Image diff = expected;
    for (size_t i = 0; i < diff.pixels.size(); ++i) {
        uint32_t p = expected.pixels[i];
        if (p != actual.pixels[i]) {
            diff.pixels[i] = 0xFF0000;
            continue;
        }
        uint32_t grey = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 12;
        diff.pixels[i] = grey << 16 | grey << 8 | grey;
    }
    return diff;
}

bool Updating() {
    const char* update = std::getenv("FENDASH_UPDATE_GOLDEN");
    return update != nullptr && std::strcmp(update, "1") == 0;
}

class GoldenImageTest : public ::testing::TestWithParam<Scene> {
  protected:
    void TearDown() override {
        if (!HasFailure()) {
            for (const fs::path& dir : dirs_) {
                fs::remove_all(dir);
            }
        }
    }

    // Renders the scene in a fresh Windows directory of its own; the path of the shot, or an
    // empty path after a failure (reported).
    fs::path Render(const Scene& scene, const std::string& run) {
        const fs::path dir =
            fs::temp_directory_path() /
            ("fendash-golden-" + std::to_string(::getpid()) + "-" + scene.name + "-" + run);
        dirs_.push_back(dir);
        fs::remove_all(dir);
        fs::create_directories(dir / "windows");
        if (scene.password) {
            std::ofstream(dir / "windows" / "control.ini", std::ios::binary)
                << "[ScreenSaver.Vell]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword="
                << Encoded("secret") << "\r\n";
        }
        const fs::path shot = dir / "shot.png";
        std::string script = scene.script;
        script.replace(script.find('@'), 1, shot.string());
        std::ofstream(dir / "scene.script") << script;

        const std::string windows = (dir / "windows").string();
        const std::string scriptPath = (dir / "scene.script").string();
        std::vector<std::string> args = {FENDASH_EXE, "--headless", "--screen",      scene.screen,
                                         "--clock",   "1700000000", "--max-seconds", "7200",
                                         "--windir",  windows,      "--input",       scriptPath,
                                         scene.mode};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const std::string errPath = (dir / "stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, FENDASH_EXE, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << FENDASH_EXE;
            return {};
        }
        int status = 0;
        int exitCode = -1;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            exitCode = WEXITSTATUS(status);
        }
        EXPECT_EQ(exitCode, scene.exitCode) << scene.name << ": " << ReadFile(errPath);

        if (scene.storedState >= 0) {
            const std::string data = ReadFile(dir / "windows" / "vell.dat");
            EXPECT_EQ(data.size(), 590u) << scene.name;
            if (data.size() >= 4) {
                auto word = [&](size_t at) {
                    return static_cast<int16_t>(static_cast<uint8_t>(data[at]) |
                                                static_cast<uint8_t>(data[at + 1]) << 8);
                };
                EXPECT_EQ(word(0), scene.storedState) << scene.name << ": the cycle's state";
                EXPECT_EQ(word(2), scene.storedRaces) << scene.name << ": races completed";
            }
        }
        if (!fs::exists(shot)) {
            ADD_FAILURE() << scene.name << ": no picture was taken; " << ReadFile(errPath);
            return {};
        }
        if (scene.shownWidth > 0 && !Shrink(shot, scene.shownWidth, scene.shownHeight))
            ADD_FAILURE() << scene.name << ": the shot could not be shrunk";
        return ::testing::Test::HasFailure() ? fs::path() : shot;
    }

    std::vector<fs::path> dirs_;
};

TEST_P(GoldenImageTest, MatchesTheReference) {
    const Scene& scene = GetParam();
    const fs::path reference =
        fs::path(FENDASH_SOURCE_DIR) / "tests" / "golden" / (std::string(scene.name) + ".png");

    if (Updating()) {
        const fs::path first = Render(scene, "first");
        ASSERT_FALSE(first.empty()) << scene.name << " could not be rendered";
        const fs::path second = Render(scene, "second");
        ASSERT_FALSE(second.empty()) << scene.name << " could not be rendered a second time";
        const Image a = ReadPng(first), b = ReadPng(second);
        ASSERT_GT(a.width, 0) << first;
        ASSERT_TRUE(a.width == b.width && a.height == b.height && a.pixels == b.pixels)
            << scene.name << " comes out differently from one run to the next";
        fs::copy_file(first, reference, fs::copy_options::overwrite_existing);
        std::printf("wrote %s\n", reference.c_str());
        return;
    }

    const fs::path shot = Render(scene, "run");
    ASSERT_FALSE(shot.empty()) << scene.name << " could not be rendered";
    const Image actual = ReadPng(shot);
    ASSERT_GT(actual.width, 0) << "the program's picture " << shot << " cannot be read";
    const Image expected = ReadPng(reference);
    ASSERT_GT(expected.width, 0) << "no reference " << reference
                                 << "; make it with: cmake --build build --target update_golden";

    const fs::path output = FENDASH_TEST_OUTPUT;
    const fs::path actualCopy = output / ("golden_" + std::string(scene.name) + ".png");
    const fs::path diffPath = output / ("golden_" + std::string(scene.name) + "_diff.png");
    fs::remove(actualCopy);
    fs::remove(diffPath);
    if (actual.width != expected.width || actual.height != expected.height) {
        fs::copy_file(shot, actualCopy, fs::copy_options::overwrite_existing);
        FAIL() << scene.name << ": " << actual.width << "x" << actual.height << " instead of "
               << expected.width << "x" << expected.height << "; the picture is " << actualCopy;
    }
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < actual.pixels.size(); ++i) {
        if (actual.pixels[i] != expected.pixels[i] && differing++ == 0) {
            first = i;
        }
    }
    if (differing != 0) {
        fs::copy_file(shot, actualCopy, fs::copy_options::overwrite_existing);
        const bool diffWritten = WritePng(diffPath, DiffImage(expected, actual));
        const int x = static_cast<int>(first % static_cast<size_t>(actual.width));
        const int y = static_cast<int>(first / static_cast<size_t>(actual.width));
        ADD_FAILURE() << scene.name << ": " << differing << " pixels differ from " << reference
                      << "; the first at (" << x << ", " << y << ") is "
                      << Hex(actual.pixels[first]) << " instead of " << Hex(expected.pixels[first])
                      << ".\nThe picture: " << actualCopy
                      << (diffWritten ? "\nThe differences: " + diffPath.string()
                                      : std::string("\n(the diff could not be written)"));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenImageTest, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
