// The recording of a fixed run (fresh season, fixed clock, 640 x 480, 50 ticks) against the
// reference in tests/golden/race_record.gif: played back, every frame has the same rectangle,
// delay, disposal and picture, transparent pixels where the reference has them, and the file
// is no larger. `cmake --build build --target update_golden` rewrites the reference too.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/gif_play.h"

namespace {

namespace fs = std::filesystem;

bool Updating() {
    const char* update = std::getenv("FENDASH_UPDATE_GOLDEN");
    return update != nullptr && std::strcmp(update, "1") == 0;
}

// Runs the executable with the arguments; its exit code, or -1.
int RunFendash(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(FENDASH_EXE, argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(GoldenRecordingTest, AFixedRunRecordsTheReferenceFrames) {
    const fs::path dir = fs::path(FENDASH_TEST_OUTPUT) / "golden-record";
    fs::remove_all(dir);
    fs::create_directories(dir / "windows");
    const fs::path recorded = dir / "race_record.gif";
    const fs::path reference = fs::path(FENDASH_SOURCE_DIR) / "tests/golden/race_record.gif";
    ASSERT_EQ(
        RunFendash({FENDASH_EXE, "--headless", "--windir", (dir / "windows").string(), "--clock",
                    "1700000000", "--ticks", "50", "--record", recorded.string(), "/s"}),
        0);
    if (Updating()) {
        fs::copy_file(recorded, reference, fs::copy_options::overwrite_existing);
        return;
    }
    int width = 0, height = 0, referenceWidth = 0, referenceHeight = 0;
    std::vector<gif::Played> frames, expected;
    ASSERT_TRUE(gif::Play(recorded.string(), &width, &height, &frames));
    ASSERT_TRUE(gif::Play(reference.string(), &referenceWidth, &referenceHeight, &expected));
    EXPECT_EQ(width, referenceWidth);
    EXPECT_EQ(height, referenceHeight);
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const gif::Played& f = frames[i];
        const gif::Played& e = expected[i];
        EXPECT_EQ(f.left, e.left);
        EXPECT_EQ(f.top, e.top);
        EXPECT_EQ(f.width, e.width);
        EXPECT_EQ(f.height, e.height);
        EXPECT_EQ(f.delay, e.delay);
        EXPECT_EQ(f.disposal, e.disposal);
        EXPECT_EQ(f.transparent < 0, e.transparent < 0);
        ASSERT_TRUE(f.picture == e.picture);
    }
    EXPECT_LE(fs::file_size(recorded), fs::file_size(reference));
    fs::remove_all(dir);
}

}  // namespace
