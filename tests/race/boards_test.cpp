// The boards and captions: every cell at its pixel offset, the texts cut to their counts, the
// top five with and without its sheet, and no device context or bitmap left behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "race/boards.h"
#include "win16/gdi.h"
#include "race/field.h"
#include "race/roster.h"
#include "race/sprites.h"
#include "tests/race/race_support.h"

namespace {

using racetest::ScreenShows;
using racetest::ScreenShowsText;
using racetest::SetEntry;
using racetest::Sheet;

constexpr COLORREF kBlack = RGB(0, 0, 0);

// A text cell: where it stands and what it reads.
struct Cell {
    int x, y;
    const char* text;
};

class BoardsTest : public racetest::RaceTest {
  protected:
    BoardsTest() {
        originX = 50;
        originY = 40;
        ResetRoster();
    }
    void ExpectCells(const std::vector<Cell>& cells) {
        for (const Cell& cell : cells) {
            EXPECT_TRUE(ScreenShowsText(cell.x, cell.y, cell.text, int(strlen(cell.text))))
                << "cell at (" << cell.x << ", " << cell.y << ")";
        }
    }
    void ExpectPatch(int racer, int x, int y) {
        EXPECT_TRUE(ScreenShows(Sheet("The_Markings"), 0, 11 * racer, 14, 11, x, y))
            << "patch of racer " << racer << " at (" << x << ", " << y << ")";
    }
};

TEST_F(BoardsTest, TheStandingsBoardPutsEveryCellAtItsOffset) {
    // Racer 5: 3 races, 2 firsts and a second (8 points, 2.67); racer 12: 3 races, a third, a
    // fourth and a fifth (0.33). Everyone else has no races, so the order after them is by
    // number: positions 2 to 6 hold racers 0 to 4, 7 to 11 racers 6 to 11, from 13 on racer p.
    SetEntry(5, 3, 2, 1);
    SetEntry(12, 3, 0, 0, 1, 1, 1);
    roster[12].rating = 9.5f;  // stale: the board computes it afresh
    const int dcs = platform::LiveDeviceContexts();
    const int bitmaps = platform::LiveBitmaps();
    DrawStandings(window, 160);
    EXPECT_EQ(platform::LiveDeviceContexts(), dcs);
    EXPECT_EQ(platform::LiveBitmaps(), bitmaps);

    // Header at originY + 160 = 200 in both columns (bases 50 and 240); rows 14 apart.
    ExpectCells({
        {70, 200, "  1"},
        {260, 200, "  1"},
        {98, 200, "  2"},
        {288, 200, "  2"},
        {126, 200, "  3"},
        {316, 200, "  3"},
        {154, 200, "Num"},
        {344, 200, "Num"},
        {190, 200, "ARPA"},
        {380, 200, "ARPA"},
        // position 0: racer 5
        {70, 214, "  2"},
        {98, 214, "  1"},
        {126, 214, "  0"},
        {154, 214, "  3"},
        {190, 214, "2.67"},
        // position 1: racer 12
        {70, 228, "  0"},
        {98, 228, "  0"},
        {126, 228, "  1"},
        {154, 228, "  3"},
        {190, 228, "0.33"},
        // position 15 (last of the left column) and 16 (first of the right): no races
        {70, 424, "  0"},
        {154, 424, "  0"},
        {190, 424, "0.00"},
        {260, 214, "  0"},
        {344, 214, "  0"},
        {380, 214, "0.00"},
        // position 31, the last
        {316, 424, "  0"},
        {380, 424, "0.00"},
    });
    const int racerAt[32] = {5,  12, 0,  1,  2,  3,  4,  6,  7,  8,  9,  10, 11, 13, 14, 15,
                             16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    for (int p = 0; p < 32; ++p) {
        const int column = p / 16, row = p % 16;
        ExpectPatch(racerAt[p], 50 + 190 * column, 200 + 14 * (row + 1) + 2);
    }
    EXPECT_FLOAT_EQ(roster[12].rating, 1.0f / 3.0f);
    // Nothing between a patch and the first count: the patch is 14 wide, the count starts at 20.
    EXPECT_EQ(racetest::CountPixels(50 + 14, 214, 6, 14 * 16, kBlack), 6 * 14 * 16);
}

TEST_F(BoardsTest, TextsAreCutToTheirFixedCounts) {
    // Figures that only inconsistent data gives: a rating of 12.33 shows its first four
    // characters, and a count of 1000 its first three.
    SetEntry(7, 3, 12, 0, 1);
    SetEntry(8, 1000, 1000);
    roster[8].places[2] = 4;
    DrawStandings(window, 160);
    // Racer 8 leads (1000 races), then racer 7 (3 races).
    ExpectCells({
        {70, 214, "100"},
        {126, 214, "  4"},
        {154, 214, "100"},
        {190, 214, "3.00"},
        {70, 228, " 12"},
        {190, 228, "12.3"},
    });
    // Nothing after the four characters: the fifth of "12.33" is not drawn.
    const int width = racetest::ReferenceText(640, 480, 190, 228, "12.3", 4).width;
    EXPECT_EQ(racetest::CountPixels(190 + width, 228, 240 - 190 - width, 14, kBlack),
              (240 - 190 - width) * 14);
}

TEST_F(BoardsTest, TheBoardIsDrawnOverWhatWasThere) {
    SetEntry(3, 7, 7);
    SetEntry(9, 6, 0, 6);
    DrawStandings(window, 160);
    // The next race's board, with other figures and another order, over the old one.
    ResetRoster();
    SetEntry(9, 1, 0, 0, 0, 1);
    DrawStandings(window, 160);
    ExpectCells({
        {70, 214, "  0"},
        {154, 214, "  1"},
        {190, 214, "0.00"},
        {70, 228, "  0"},
        {154, 228, "  0"},
        {190, 228, "0.00"},
    });
    ExpectPatch(9, 50, 216);
    ExpectPatch(0, 50, 230);
}

TEST_F(BoardsTest, TheBoardFollowsItsOffset) {
    SetEntry(30, 2, 1, 1);
    DrawStandings(window, 20);
    ExpectCells({{154, 60, "Num"}, {154, 74, "  2"}, {190, 74, "2.50"}});
    ExpectPatch(30, 50, 76);
}

TEST_F(BoardsTest, CaptionsReplaceEachOtherInPlace) {
    const int dcs = platform::LiveDeviceContexts();
    // Drawn one after the other at (originX + 109, originY - 30), as the cycle draws them.
    DrawCountdown(window, 150);
    ExpectCells({{159, 10, "Time before next race 150  "}});
    DrawCountdown(window, 7);
    ExpectCells({{159, 10, "Time before next race   7  "}});
    DrawCountdown(window, 0);
    ExpectCells({{159, 10, "Time before next race   0  "}});
    DrawFinished(window);
    ExpectCells({{159, 10, "Finished "}});
    EXPECT_EQ(platform::LiveDeviceContexts(), dcs);
}

TEST_F(BoardsTest, TheTopFiveShowTheLeadersWithTheirLabels) {
    // Standings: racer 14 (2 races, 3.00), 2 (2 races, 2.50), 21 (2 races, 1.00), 6 (1 race,
    // 2.00), 29 (1 race, 0.00).
    SetEntry(14, 2, 2);
    SetEntry(2, 2, 1, 1);
    SetEntry(21, 2, 0, 1, 0, 1);
    SetEntry(6, 1, 0, 1);
    SetEntry(29, 1, 0, 0, 0, 0, 1);
    const int dcs = platform::LiveDeviceContexts();
    const int bitmaps = platform::LiveBitmaps();
    DrawSeasonTopFive(window);
    EXPECT_EQ(platform::LiveDeviceContexts(), dcs);
    EXPECT_EQ(platform::LiveBitmaps(), bitmaps);
    const int leaders[5] = {14, 2, 21, 6, 29};
    const platform::PaletteImage& gators = Sheet("The_Gators");
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(testing::Message() << "place " << k + 1);
        const int y = 40 + 30 * k;
        // Frame 0 around its patch: the rows above and below the patch, and the columns
        // left and right of it.
        EXPECT_TRUE(ScreenShows(gators, 0, 0, 117, 2, 50, y));
        EXPECT_TRUE(ScreenShows(gators, 0, 13, 117, 5, 50, y + 13));
        EXPECT_TRUE(ScreenShows(gators, 0, 2, 64, 11, 50, y + 2));
        EXPECT_TRUE(ScreenShows(gators, 78, 2, 39, 11, 50 + 78, y + 2));
        ExpectPatch(leaders[k], 50 + 64, y + 2);
    }
    ExpectCells({{180, 42, "Winner "},
                 {180, 72, "2nd "},
                 {180, 102, "3rd "},
                 {180, 132, "4th "},
                 {180, 162, "5th "}});
}

TEST_F(BoardsTest, TheTopFiveWithoutItsSheetStillShowTheLabels) {
    // The sheet is held by another memory context, so its selection fails.
    HDC holder = CreateCompatibleDC(0);
    ASSERT_NE(SelectObject(holder, gatorsSheet), 0);
    DrawSeasonTopFive(window);
    DeleteDC(holder);
    EXPECT_EQ(racetest::CountPixels(50, 40, 117, 140, kBlack), 117 * 140);
    ExpectCells({{180, 42, "Winner "}, {180, 162, "5th "}});
}

TEST_F(BoardsTest, ClearScreenBlacksOutTheWholeWindow) {
    HDC screen = GetDC(0);
    RECT all{0, 0, 640, 480};
    FillRect(screen, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    ReleaseDC(0, screen);
    ASSERT_EQ(racetest::CountPixels(0, 0, 640, 480, kBlack), 0);
    const int dcs = platform::LiveDeviceContexts();
    ClearScreen(window);
    EXPECT_EQ(racetest::CountPixels(0, 0, 640, 480, kBlack), 640 * 480);
    EXPECT_EQ(platform::LiveDeviceContexts(), dcs);
}

}  // namespace
