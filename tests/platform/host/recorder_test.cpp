// The GIF recorder: what a player shows, frame by frame, equals the screen at each tick, and
// each later frame holds only what changed.
#include "platform/host/recorder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "platform/platform.h"
#include "tests/support/gif_play.h"

namespace {

namespace fs = std::filesystem;

using gif::Play;
using gif::Played;

// Paints the screen as the drawing calls do: the pixels, and the rectangle marked changed.
void Fill(int left, int top, int right, int bottom, uint32_t rgb) {
    platform::Screen& screen = platform::GetScreen();
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            screen.pixels[size_t(y) * screen.width + x] = rgb;
    screen.MarkDirty({left, top, right, bottom});
}

std::string OutputPath(const std::string& name) {
    return std::string(FENDASH_TEST_OUTPUT) + "/" + name;
}

platform::Options SmallScreen() {
    platform::Options options;
    options.screenWidth = 64;
    options.screenHeight = 48;
    return options;
}

TEST(RecorderTest, PlaysBackEachTickWithOnlyTheChangedRectangle) {
    platform::ScopedContext context(SmallScreen());
    const std::string path = OutputPath("recorder_ticks.gif");
    std::string error;
    ASSERT_TRUE(platform::StartRecording(path, &error)) << error;

    // Each step: a rectangle painted before the tick, and the frame rectangle expected for it.
    struct Step {
        int left, top, right, bottom;
        uint32_t rgb;
        int frameLeft, frameTop, frameWidth, frameHeight;
    };
    static const Step kSteps[] = {
        {0, 0, 64, 48, 0x000000, 0, 0, 64, 48},    // first frame: the whole screen
        {10, 5, 20, 9, 0xFF0000, 10, 5, 10, 4},    // one box
        {2, 30, 4, 31, 0x00FF00, 2, 30, 2, 1},     // a small mark elsewhere
        {10, 5, 12, 6, 0xFF0000, -1, 0, 0, 0},     // same colour again: no change, no frame
        {60, 40, 64, 48, 0xC0C0C0, 60, 40, 4, 8},  // the bottom-right corner
        {0, 0, 1, 1, 0x808080, 0, 0, 1, 1},        // the top-left pixel
    };
    std::vector<std::vector<uint32_t>> expected;
    for (const Step& step : kSteps) {
        Fill(step.left, step.top, step.right, step.bottom, step.rgb);
        platform::RecordFrame();
        if (step.frameLeft >= 0)
            expected.push_back(platform::GetScreen().pixels.Copy());
    }
    ASSERT_TRUE(platform::FinishRecording());
    EXPECT_FALSE(fs::exists(path + ".part"));

    int width = 0, height = 0;
    std::vector<Played> played;
    ASSERT_TRUE(Play(path, &width, &height, &played));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    ASSERT_EQ(played.size(), expected.size());
    size_t frame = 0;
    for (const Step& step : kSteps) {
        if (step.frameLeft < 0)
            continue;
        const Played& p = played[frame];
        SCOPED_TRACE("frame " + std::to_string(frame));
        EXPECT_EQ(p.left, step.frameLeft);
        EXPECT_EQ(p.top, step.frameTop);
        EXPECT_EQ(p.width, step.frameWidth);
        EXPECT_EQ(p.height, step.frameHeight);
        EXPECT_TRUE(p.picture == expected[frame]);
        ++frame;
    }
    // The tick that changed nothing lengthened the frame before it.
    std::vector<int> delays;
    for (const Played& p : played)
        delays.push_back(p.delay);
    EXPECT_EQ(delays, (std::vector<int>{20, 20, 40, 20, 20}));
}

TEST(RecorderTest, UnchangedPixelsInsideTheRectangleStayTransparent) {
    platform::ScopedContext context(SmallScreen());
    const std::string path = OutputPath("recorder_transparent.gif");
    ASSERT_TRUE(platform::StartRecording(path, nullptr));
    Fill(0, 0, 64, 48, 0x0000FF);
    platform::RecordFrame();
    // Two far corners change; everything between them is unchanged but inside the rectangle.
    Fill(0, 0, 1, 1, 0xFFFFFF);
    Fill(63, 47, 64, 48, 0xFFFFFF);
    platform::RecordFrame();
    ASSERT_TRUE(platform::FinishRecording());

    int width = 0, height = 0;
    std::vector<Played> played;
    ASSERT_TRUE(Play(path, &width, &height, &played));
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].transparent, NO_TRANSPARENT_COLOR);
    EXPECT_NE(played[1].transparent, NO_TRANSPARENT_COLOR);
    EXPECT_EQ(played[1].width * played[1].height, 64 * 48);
    EXPECT_TRUE(played[1].picture == platform::GetScreen().pixels.Copy());
    // A mostly transparent full-size frame compresses far below one byte per pixel.
    EXPECT_LT(fs::file_size(path), size_t(64 * 48 / 2));
}

TEST(RecorderTest, ColoursPastTheTableUseTheNearestOne) {
    platform::Options options;
    options.screenWidth = 32;
    options.screenHeight = 16;
    platform::ScopedContext context(options);
    const std::string path = OutputPath("recorder_colours.gif");
    ASSERT_TRUE(platform::StartRecording(path, nullptr));
    // 255 distinct greys-and-blues, then a second tick with colours one step off them.
    platform::Screen& screen = platform::GetScreen();
    for (int i = 0; i < 32 * 16; ++i)
        screen.pixels[i] = uint32_t(std::min(i, 254)) * 0x010100u + 0x20;
    screen.MarkDirty({0, 0, 32, 16});
    platform::RecordFrame();
    std::vector<uint32_t> first = screen.pixels.Copy();
    for (int i = 0; i < 32 * 16; ++i)
        screen.pixels[i] = first[i] + 1;  // blue 0x21: not in the table
    screen.MarkDirty({0, 0, 32, 16});
    platform::RecordFrame();
    ASSERT_TRUE(platform::FinishRecording());

    int width = 0, height = 0;
    std::vector<Played> played;
    ASSERT_TRUE(Play(path, &width, &height, &played));
    ASSERT_EQ(played.size(), 2u);
    EXPECT_TRUE(played[0].picture == first);
    // The table was full, so each new colour shows as its nearest recorded one.
    EXPECT_TRUE(played[1].picture == first);
}

TEST(RecorderTest, FailuresAndMisuse) {
    platform::ScopedContext context(SmallScreen());
    // Nothing is recording yet: a frame does nothing and finishing fails.
    platform::RecordFrame();
    EXPECT_FALSE(platform::FinishRecording());

    std::string error;
    const std::string bad = OutputPath("no-such-folder/out.gif");
    EXPECT_FALSE(platform::StartRecording(bad, &error));
    EXPECT_NE(error.find(bad), std::string::npos) << error;
    EXPECT_FALSE(platform::FinishRecording());

    // Finishing before any tick still writes the screen as one frame.
    const std::string path = OutputPath("recorder_empty.gif");
    Fill(0, 0, 64, 48, 0x123456);
    ASSERT_TRUE(platform::StartRecording(path, &error)) << error;
    ASSERT_TRUE(platform::FinishRecording());
    int width = 0, height = 0;
    std::vector<Played> played;
    ASSERT_TRUE(Play(path, &width, &height, &played));
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].picture == platform::GetScreen().pixels.Copy());
    EXPECT_FALSE(platform::FinishRecording());
}

TEST(RecorderTest, AContextEndingMidRecordingLeavesNoFile) {
    const std::string path = OutputPath("recorder_abandoned.gif");
    std::remove(path.c_str());
    {
        platform::ScopedContext context(SmallScreen());
        ASSERT_TRUE(platform::StartRecording(path, nullptr));
        platform::RecordFrame();
        EXPECT_TRUE(fs::exists(path + ".part"));
    }
    EXPECT_FALSE(fs::exists(path + ".part"));
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
