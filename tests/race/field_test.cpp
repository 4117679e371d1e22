// The field's set-up and the race step: movement, finish, turn, frames and what one tick draws.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "win16/gdi.h"
#include "race/field.h"
#include "race/roster.h"
#include "race/sprites.h"
#include "tests/race/race_support.h"

namespace {

using racetest::ScreenShows;
using racetest::ScreenShowsText;
using racetest::Sheet;
using racetest::SheetColour;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);

class FieldTest : public racetest::RaceTest {
  protected:
    void Blank() {
        HDC hdc = GetDC(0);
        RECT all{0, 0, 640, 480};
        FillRect(hdc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
        ReleaseDC(0, hdc);
    }
    // Leaves only lane k running, at x with the direction given; the others finished.
    void OnlyLaneRunning(int k, int16_t x, int16_t direction) {
        int16_t place = 1;
        for (int i = 0; i < LANE_COUNT; ++i) {
            field[i].place = i == k ? 0 : place++;
        }
        field[k].x = x;
        field[k].direction = direction;
        nextPlace = 5;
    }
    // A seed whose first race-step draws move a lane by exactly `step` pixels (1 to 4).
    static uint16_t SeedForStep(int step) {
        for (uint16_t seed = 1; seed != 0; ++seed) {
            SeedRandom(seed);
            int moved = 1;
            if (NextRandom() % 6 > 1) {
                moved += NextRandom() % 4;
            }
            if (moved == step) {
                return seed;
            }
        }
        ADD_FAILURE() << "no seed moves " << step;
        return 1;
    }
};

// Whether lane's racer shows on the screen as it was last drawn: the frame of the sheet for its
// direction, with its patch laid over at +64 running out or +38 running home.
::testing::AssertionResult RacerDrawn(const Lane& lane) {
    const bool out = lane.direction == 1;
    const platform::PaletteImage& gators = Sheet(out ? "The_Gators" : "The_Gators_Back");
    const platform::PaletteImage& markings = Sheet("The_Markings");
    const int patchX = out ? 64 : 38;
    const int patchColumn = out ? 0 : 14;
    int wrong = 0;
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 117; ++x) {
            bool inPatch = x >= patchX && x < patchX + 14 && y >= 2 && y < 13;
            COLORREF want =
                inPatch ? SheetColour(markings, patchColumn + x - patchX, lane.racer * 11 + y - 2)
                        : SheetColour(gators, x, lane.frame * 19 + y);
            wrong += platform::ScreenPixel(lane.x + x, lane.y + y) != want;
        }
    }
    if (wrong == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << wrong << " pixels of racer " << lane.racer << " at ("
                                         << lane.x << ", " << lane.y << ") differ";
}

TEST_F(FieldTest, StartFieldLinesUpFiveDistinctEligibleRacers) {
    originX = 57;
    originY = 88;
    for (uint16_t seed : {3, 500, 31337}) {
        SeedRandom(seed);
        ResetRoster();
        for (int r = 0; r < ROSTER_SIZE; r += 2) {
            racetest::SetEntry(r, 7, 7);
        }
        nextPlace = 4;
        field[1].place = 2;
        field[3].direction = -1;
        StartField();
        EXPECT_EQ(nextPlace, 1);
        std::set<int16_t> racers;
        for (int k = 0; k < LANE_COUNT; ++k) {
            const Lane& lane = field[k];
            EXPECT_EQ(lane.x, 57);
            EXPECT_EQ(lane.y, 88 + 30 * k);
            EXPECT_EQ(lane.direction, 1);
            EXPECT_EQ(lane.burst, 4);
            EXPECT_EQ(lane.frame, 0);
            EXPECT_EQ(lane.place, 0);
            EXPECT_EQ(lane.racer % 2, 1) << "racer " << lane.racer << " has 7 races";
            racers.insert(lane.racer);
        }
        EXPECT_EQ(racers.size(), 5u);
    }
}

TEST_F(FieldTest, ARaceRunsTickByTickToItsEnd) {
    // Every tick, each running lane moves 1 to 4 pixels its way, turns only past +250, finishes
    // below originX with the next place, and its frame follows the walking and snapping cycles.
    originX = 40;
    originY = 60;
    std::map<std::pair<int, int>, int> transitions;  // (frame before, frame after) -> count
    for (uint16_t seed : {1, 2, 3, 1000, 54321}) {
        SeedRandom(seed);
        ResetRoster();
        StartField();
        int ticks = 0;
        std::set<int16_t> placesGiven;
        while (nextPlace <= LANE_COUNT) {
            ASSERT_LT(++ticks, 2000) << "the race does not end, seed " << seed;
            Lane before[LANE_COUNT];
            std::copy(field, field + LANE_COUNT, before);
            const int16_t placeBefore = nextPlace;
            StepRace(0);
            int16_t expectedPlace = placeBefore;
            for (int k = 0; k < LANE_COUNT; ++k) {
                const Lane& was = before[k];
                const Lane& now = field[k];
                if (was.place != 0) {
                    EXPECT_EQ(now.x, was.x);
                    EXPECT_EQ(now.frame, was.frame);
                    EXPECT_EQ(now.place, was.place);
                    continue;
                }
                int moved = (now.x - was.x) * was.direction;
                EXPECT_GE(moved, 1) << "lane " << k << " tick " << ticks;
                EXPECT_LE(moved, 4) << "lane " << k << " tick " << ticks;
                EXPECT_EQ(now.direction, now.x > originX + 250 ? -1 : was.direction);
                if (now.x < originX) {
                    // Finishers of one tick are placed in lane order.
                    EXPECT_EQ(now.place, expectedPlace) << "lane " << k;
                    expectedPlace++;
                    placesGiven.insert(now.place);
                } else {
                    EXPECT_EQ(now.place, 0);
                }
                transitions[{was.frame, now.frame}]++;
            }
            EXPECT_EQ(nextPlace, expectedPlace);
        }
        EXPECT_EQ(placesGiven, (std::set<int16_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(nextPlace, 6);
        // Out 251 pixels and home again at 2 pixels a tick on average.
        EXPECT_GT(ticks, 200);
        EXPECT_LT(ticks, 400);
    }
    const std::set<std::pair<int, int>> allowed = {{0, 1}, {1, 2}, {2, 0}, {2, 3},
                                                   {3, 4}, {4, 5}, {5, 0}};
    for (const auto& [step, count] : transitions) {
        EXPECT_TRUE(allowed.count(step)) << step.first << " -> " << step.second;
    }
    const double snaps = double(transitions[{2, 3}]) / (transitions[{2, 3}] + transitions[{2, 0}]);
    EXPECT_GT(snaps, 0.2);
    EXPECT_LT(snaps, 0.3);
}

TEST_F(FieldTest, TurnFinishAndPatchSideAtTheirExactPositions) {
    // start offset from originX, direction, pixels moved this tick, then: offset, direction,
    // finished
    struct Case {
        int start, direction, step;
        int offset, directionAfter;
        bool finished;
    };
    const Case cases[] = {
        {249, 1, 1, 250, 1, false},    // at +250 exactly it does not turn yet
        {250, 1, 1, 251, -1, false},   // at +251 it turns on this very tick
        {248, 1, 4, 252, -1, false},   // a burst past the turn point turns as well
        {1, -1, 1, 0, -1, false},      // at originX it is still running
        {1, -1, 2, -1, -1, true},      // at originX - 1 it has finished
        {260, -1, 3, 257, -1, false},  // running home stays running home
    };
    originX = 120;
    originY = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start +" << c.start << ", step " << c.step);
        ResetRoster();
        SeedRandom(9);
        StartField();
        OnlyLaneRunning(2, int16_t(originX + c.start), int16_t(c.direction));
        SeedRandom(SeedForStep(c.step));
        Blank();
        StepRace(0);
        const Lane& lane = field[2];
        EXPECT_EQ(lane.x, originX + c.offset);
        EXPECT_EQ(lane.direction, c.directionAfter);
        EXPECT_EQ(lane.place != 0, c.finished);
        EXPECT_EQ(nextPlace, c.finished ? 6 : 5);
        // On the tick of the turn the racer is already drawn facing home.
        EXPECT_TRUE(RacerDrawn(lane));
        if (c.finished) {
            EXPECT_TRUE(ScreenShowsText(originX - 20, lane.y + 2, "5", 1));
        }
    }
}

TEST_F(FieldTest, ALanesRandomDrawsComeInTheirOrder) {
    // For one running lane whose walking cycle wraps on this tick: the four-in-six test, the
    // extra step (only when the test passed, by the lane's burst), then the snapping test (3 of
    // 0..3 snaps). Drawn here from the same source, the outcome and the draws used must agree.
    originX = 80;
    originY = 100;
    int snapped = 0, extra = 0;
    for (uint16_t seed = 1; seed <= 400; ++seed) {
        ResetRoster();
        SeedRandom(7);
        StartField();
        OnlyLaneRunning(3, int16_t(originX + 100), 1);
        field[3].frame = 2;
        field[3].burst = int16_t(2 + seed % 3);
        SeedRandom(seed);
        int moved = 1;
        if (NextRandom() % 6 > 1) {
            moved += NextRandom() % field[3].burst;
            extra++;
        }
        const bool snap = NextRandom() % 4 == 3;
        snapped += snap;
        const uint32_t after = RandomState();
        SeedRandom(seed);
        StepRace(window);
        ASSERT_EQ(field[3].x, originX + 100 + moved) << "seed " << seed;
        ASSERT_EQ(field[3].frame, snap ? 3 : 0) << "seed " << seed;
        ASSERT_EQ(RandomState(), after) << "seed " << seed;
    }
    // Both branches of both tests were taken.
    EXPECT_GT(snapped, 0);
    EXPECT_LT(snapped, 400);
    EXPECT_GT(extra, 0);
    EXPECT_LT(extra, 400);
}

TEST_F(FieldTest, PositionsWrapIn16Bits) {
    // A stored origin at the end of the 16-bit range: lane rows and the turn point wrap to
    // negative values, as in a 16-bit register, and the race still ends.
    originX = 32700;
    originY = 32760;
    SeedRandom(21);
    StartField();
    EXPECT_EQ(field[1].y, -32746);
    EXPECT_EQ(field[4].y, -32656);
    StepRace(window);
    // originX + 250 wraps to -32586: every racer is past it on the first tick and turns.
    for (const Lane& lane : field) {
        EXPECT_EQ(lane.direction, -1);
        EXPECT_GT(lane.x, 32700);
    }
    int ticks = 1;
    while (nextPlace <= LANE_COUNT && ticks < 50) {
        StepRace(window);
        ++ticks;
    }
    EXPECT_EQ(nextPlace, 6);
    EXPECT_LT(ticks, 50);
}

TEST_F(FieldTest, RacersFinishingOnOneTickArePlacedInLaneOrder) {
    // Lanes 1 and 3 both cross on the same tick; lane 1 gets the better place even when
    // lane 3 ends further past the line.
    originX = 50;
    originY = 70;
    bool lane3Further = false;
    for (uint16_t seed = 1; seed < 400 && !lane3Further; ++seed) {
        ResetRoster();
        SeedRandom(4);
        StartField();
        const int16_t places[LANE_COUNT] = {1, 0, 2, 0, 3};
        for (int k = 0; k < LANE_COUNT; ++k) {
            field[k].place = places[k];
            field[k].direction = -1;
            field[k].x = originX;
        }
        nextPlace = 4;
        SeedRandom(seed);
        StepRace(0);
        ASSERT_EQ(field[1].place, 4) << "seed " << seed;
        ASSERT_EQ(field[3].place, 5) << "seed " << seed;
        EXPECT_EQ(nextPlace, 6);
        lane3Further = field[3].x < field[1].x;
    }
    EXPECT_TRUE(lane3Further) << "no seed put lane 3 further past the line";
}

TEST_F(FieldTest, OneTickDrawsTrackCaptionAndRacers) {
    originX = 100;
    originY = 140;
    raceCount = 7;
    SeedRandom(2024);
    StartField();
    // One racer already home, one running home: all three kinds of lane in one tick.
    field[4].x = int16_t(originX + 200);
    field[4].direction = -1;
    field[1].x = int16_t(originX - 3);
    field[1].place = 1;
    nextPlace = 2;
    Blank();
    const int dcs = platform::LiveDeviceContexts();
    const int bitmaps = platform::LiveBitmaps();
    StepRace(0);
    EXPECT_EQ(platform::LiveDeviceContexts(), dcs);
    EXPECT_EQ(platform::LiveBitmaps(), bitmaps);

    EXPECT_TRUE(ScreenShowsText(originX, originY - 30, "Race #  7  ", 11));
    for (int m = 0; m < 6; ++m) {
        const int lineY = originY - 6 + 30 * m;
        EXPECT_EQ(racetest::CountPixels(originX, lineY, 367, 1, kWhite), 367) << "line " << m;
        // The line stops short of its end point, and starts at the start line.
        EXPECT_EQ(platform::ScreenPixel(originX + 367, lineY), kBlack) << "line " << m;
        EXPECT_EQ(platform::ScreenPixel(originX - 1, lineY), kBlack) << "line " << m;
        for (int offset : {0, 91, 183, 275, 367}) {
            EXPECT_EQ(platform::ScreenPixel(originX + offset, lineY - 1), kGrey);
            EXPECT_EQ(platform::ScreenPixel(originX + offset, lineY + 1), kGrey);
        }
        EXPECT_EQ(racetest::CountPixels(originX, lineY - 1, 368, 1, kGrey), 5);
        EXPECT_EQ(racetest::CountPixels(originX, lineY + 1, 368, 1, kGrey), 5);
    }
    for (int k : {0, 2, 3}) {
        EXPECT_EQ(field[k].direction, 1);
        EXPECT_GE(field[k].x, originX + 1);
        EXPECT_LE(field[k].x, originX + 4);
        EXPECT_EQ(field[k].frame, 1);  // a racer's first image shows frame 1
        EXPECT_TRUE(RacerDrawn(field[k])) << "lane " << k;
        // Its tail columns are black: nothing of it lies left of the start line but black.
        EXPECT_EQ(racetest::CountPixels(originX - 20, field[k].y, 20, 18, kBlack), 20 * 18);
    }
    EXPECT_TRUE(RacerDrawn(field[4]));
    // The finished racer is not drawn again, and no digit is drawn for it on this tick.
    EXPECT_EQ(racetest::CountPixels(originX - 20, field[1].y, 137, 18, kBlack), 137 * 18);
}

TEST_F(FieldTest, AFinishedFieldDrawsOnlyTheTrackAndDrawsNoRandomNumbers) {
    originX = 30;
    originY = 50;
    SeedRandom(8);
    StartField();
    for (int k = 0; k < LANE_COUNT; ++k) {
        field[k].place = int16_t(k + 1);
    }
    nextPlace = 6;
    Blank();
    const uint32_t state = RandomState();
    StepRace(0);
    EXPECT_EQ(RandomState(), state);
    EXPECT_EQ(nextPlace, 6);
    // Below the caption, nothing but the six lines and the thirty grey ticks.
    const int below = 480 - (originY - 10);
    const int lit = 640 * below - racetest::CountPixels(0, originY - 10, 640, below, kBlack);
    EXPECT_EQ(lit, 6 * 367 + 60);
    EXPECT_TRUE(ScreenShowsText(originX, originY - 30, "Race #  0  ", 11));
}

TEST_F(FieldTest, AFailedSheetSelectionSkipsOnlyThatLanesDrawing) {
    originX = 60;
    originY = 90;
    SeedRandom(11);
    StartField();
    Blank();
    // The sheet is held by another memory context, so the race step cannot select it.
    HDC holder = CreateCompatibleDC(0);
    ASSERT_NE(SelectObject(holder, gatorsSheet), 0);
    StepRace(0);
    for (const Lane& lane : field) {
        EXPECT_GT(lane.x, originX);  // moved all the same
        EXPECT_EQ(lane.frame, 1);
        EXPECT_EQ(racetest::CountPixels(lane.x, lane.y, 117, 18, kBlack), 117 * 18);
    }
    DeleteDC(holder);
    StepRace(0);
    for (const Lane& lane : field) {
        EXPECT_TRUE(RacerDrawn(lane));
    }
}

}  // namespace
