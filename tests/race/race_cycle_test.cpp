// The race cycle driven by a stream of ticks: races, intermissions, season ends, placement.
#include <gtest/gtest.h>

#include <cstdio>

#include "race/boards.h"
#include "win16/gdi.h"
#include "race/field.h"
#include "race/race_cycle.h"
#include "race/roster.h"
#include "tests/race/race_support.h"

namespace {

using racetest::ScreenShowsText;

class RaceCycleTest : public racetest::RaceTest {
  protected:
    // Ticks until the running race's fifth racer is home; the number of ticks.
    int RunRaceToItsEnd() {
        int ticks = 0;
        while (raceState == RACE_RUNNING) {
            RaceTick(window);
            if (++ticks > 2000) {
                ADD_FAILURE() << "the race does not end";
                break;
            }
        }
        return ticks;
    }
    // A roster as 39 races of a season leave it: 27 racers with 7 races, five with fewer,
    // 195 races in all.
    void SeasonOf39Races() {
        ResetRoster();
        for (int r = 0; r < ROSTER_SIZE; ++r) {
            const int races = r < 27 ? 7 : (r == 27 ? 2 : 1);
            racetest::SetEntry(r, races, r % 3, 0, races - r % 3);
        }
        raceCount = 39;
    }
};

TEST_F(RaceCycleTest, TheFifthFinishersTickRecordsTheRaceAndChangesTheState) {
    SeedRandom(321);
    CentreOrigin();
    ResetRoster();
    raceCount = 5;
    StartField();
    raceState = RACE_RUNNING;
    countdown = 77;
    int16_t racers[LANE_COUNT];
    for (int k = 0; k < LANE_COUNT; ++k) {
        racers[k] = field[k].racer;
    }
    for (;;) {
        const int16_t before = nextPlace;
        RaceTick(window);
        if (nextPlace <= LANE_COUNT) {
            ASSERT_EQ(raceState, RACE_RUNNING);
            ASSERT_EQ(raceCount, 5);
            ASSERT_EQ(countdown, 77);
            continue;
        }
        ASSERT_LE(before, LANE_COUNT);
        break;
    }
    EXPECT_EQ(raceState, RACE_INTERMISSION);
    EXPECT_EQ(raceCount, 6);
    EXPECT_EQ(countdown, 0);
    for (int k = 0; k < LANE_COUNT; ++k) {
        EXPECT_EQ(roster[racers[k]].races, 1);
        EXPECT_EQ(roster[racers[k]].places[field[k].place - 1], 1);
    }
}

TEST_F(RaceCycleTest, CountdownRuns150To0AndTheNewRaceStartsOnTheTickShowing0) {
    SeedRandom(99);
    CentreOrigin();
    ResetRoster();
    raceCount = 2;
    StartField();
    for (int k = 0; k < LANE_COUNT; ++k) {
        field[k].place = int16_t(k + 1);
    }
    nextPlace = 6;
    raceState = RACE_INTERMISSION;
    countdown = 0;
    // The race just finished was recorded; the first intermission tick shows it on the board,
    // its winner first.
    RecordResults();
    ClearScreen(window);
    const int16_t x = originX, y = originY;
    for (int shown = 150; shown >= 1; --shown) {
        RaceTick(window);
        if (shown == 150) {
            EXPECT_TRUE(ScreenShowsText(x + 20, y + 174, "  1", 3));
            EXPECT_TRUE(ScreenShowsText(x + 104, y + 174, "  1", 3));
            EXPECT_TRUE(ScreenShowsText(x + 140, y + 174, "3.00", 4));
        }
        ASSERT_EQ(raceState, RACE_INTERMISSION);
        char text[32];
        snprintf(text, sizeof text, "Time before next race %3d  ", shown);
        ASSERT_TRUE(ScreenShowsText(x + 109, y - 30, text, 27)) << "showing " << shown;
        ASSERT_EQ(countdown, 151 - shown);
    }
    // The tick that shows 0 sets up the new race at once: a fresh field at a new origin.
    const uint32_t randomBefore = RandomState();
    RaceTick(window);
    EXPECT_EQ(raceState, RACE_RUNNING);
    EXPECT_NE(RandomState(), randomBefore);
    EXPECT_EQ(nextPlace, 1);
    for (int k = 0; k < LANE_COUNT; ++k) {
        EXPECT_EQ(field[k].place, 0);
        EXPECT_EQ(field[k].x, originX);
        EXPECT_EQ(field[k].y, originY + 30 * k);
    }
    EXPECT_EQ(raceCount, 3);
    // The next tick is the new race's first step.
    RaceTick(window);
    EXPECT_EQ(raceState, RACE_RUNNING);
    EXPECT_GT(field[0].x, originX);
    EXPECT_TRUE(ScreenShowsText(originX, originY - 30, "Race #  3  ", 11));
}

TEST_F(RaceCycleTest, TheFortiethRaceEndsTheSeasonOnItsLastTick) {
    SeedRandom(4040);
    CentreOrigin();
    SeasonOf39Races();
    raceState = RACE_NEW;
    RaceTick(window);
    ASSERT_EQ(raceState, RACE_RUNNING);
    RunRaceToItsEnd();
    // Same tick: season end, the roster reset, a fresh field at the centred origin.
    EXPECT_EQ(raceState, RACE_SEASON_END);
    EXPECT_EQ(raceCount, 0);
    EXPECT_EQ(originX, 137);
    EXPECT_EQ(originY, 165);
    for (const RosterEntry& entry : roster) {
        EXPECT_EQ(entry.races, 0);
        for (int16_t count : entry.places) {
            EXPECT_EQ(count, 0);
        }
    }
    EXPECT_EQ(nextPlace, 1);
    for (int k = 0; k < LANE_COUNT; ++k) {
        EXPECT_EQ(field[k].x, 137);
        EXPECT_EQ(field[k].y, 165 + 30 * k);
        EXPECT_EQ(field[k].place, 0);
    }
    // The new season's field is picked from the fresh roster: before the reset only racers
    // 27 to 31 were eligible.
    bool veteran = false;
    for (const Lane& lane : field) {
        veteran = veteran || lane.racer < 27;
    }
    EXPECT_TRUE(veteran);
    EXPECT_TRUE(ScreenShowsText(137 + 109, 165 - 30, "Finished ", 9));
    // 150 ticks change nothing, drawing included.
    const racetest::ScreenArea screen = racetest::CaptureScreen(0, 0, 640, 480);
    const uint32_t random = RandomState();
    for (int tick = 1; tick <= 150; ++tick) {
        RaceTick(window);
        ASSERT_EQ(raceState, RACE_SEASON_END);
        ASSERT_EQ(countdown, tick);
    }
    EXPECT_EQ(RandomState(), random);
    EXPECT_EQ(racetest::CaptureScreen(0, 0, 640, 480).pixels, screen.pixels);
    RaceTick(window);
    EXPECT_EQ(raceState, RACE_RUNNING);
    RaceTick(window);
    EXPECT_TRUE(ScreenShowsText(originX, originY - 30, "Race #  0  ", 11));
}

TEST_F(RaceCycleTest, ResumeDrawsTheBoardAndKeepsTheFieldAndOrigin) {
    SeedRandom(17);
    originX = 33;
    originY = 77;
    ResetRoster();
    StartField();
    field[2].x = 200;
    field[2].place = 1;
    nextPlace = 2;
    raceState = RACE_RESUME;
    const uint32_t random = RandomState();
    RaceTick(window);
    EXPECT_EQ(raceState, RACE_RUNNING);
    EXPECT_EQ(RandomState(), random);
    EXPECT_EQ(originX, 33);
    EXPECT_EQ(originY, 77);
    EXPECT_EQ(field[2].x, 200);
    EXPECT_EQ(nextPlace, 2);
    EXPECT_TRUE(ScreenShowsText(33 + 104, 77 + 160, "Num", 3));  // the board's header
}

TEST_F(RaceCycleTest, AStateNoRunProducesChangesNothing) {
    for (int16_t state : {int16_t(-1), int16_t(5), int16_t(300)}) {
        SeedRandom(5);
        originX = 10;
        originY = 40;
        ResetRoster();
        StartField();
        raceState = state;
        countdown = 12;
        const racetest::ScreenArea screen = racetest::CaptureScreen(0, 0, 640, 480);
        const uint32_t random = RandomState();
        RaceTick(window);
        EXPECT_EQ(raceState, state);
        EXPECT_EQ(countdown, 12);
        EXPECT_EQ(RandomState(), random);
        EXPECT_EQ(field[0].x, 10);
        EXPECT_EQ(racetest::CaptureScreen(0, 0, 640, 480).pixels, screen.pixels);
    }
}

TEST_F(RaceCycleTest, OriginsOnA640By480Screen) {
    CentreOrigin();
    EXPECT_EQ(originX, 137);
    EXPECT_EQ(originY, 165);
    // Every race starts within x 0..271 and y 40..91.
    SeedRandom(1);
    ResetRoster();
    for (int race = 0; race < 60; ++race) {
        raceState = RACE_NEW;
        RaceTick(window);
        ASSERT_EQ(raceState, RACE_RUNNING);
        ASSERT_GE(originX, 0);
        ASSERT_LE(originX, 271);
        ASSERT_GE(originY, 40);
        ASSERT_LE(originY, 91);
        ASSERT_EQ(field[4].y, originY + 120);
    }
    // The ends of both ranges are reached: seeds whose placement draws give each extreme.
    // which draw (0: x, 1: y), the remainder wanted, the origin coordinate that gives
    struct Case {
        int draw, remainder, coordinate;
    };
    const Case cases[] = {{0, 0, 0}, {0, 271, 271}, {1, 0, 40}, {1, 51, 91}};
    for (const Case& c : cases) {
        uint16_t seed = 1;
        for (; seed != 0; ++seed) {
            SeedRandom(seed);
            int16_t draws[2] = {NextRandom(), NextRandom()};
            if (draws[c.draw] % (c.draw == 0 ? 272 : 52) == c.remainder) {
                break;
            }
        }
        ASSERT_NE(seed, 0);
        SeedRandom(seed);
        raceState = RACE_NEW;
        RaceTick(window);
        EXPECT_EQ(c.draw == 0 ? originX : originY, c.coordinate) << "seed " << seed;
    }
}

// The placement draws its two random numbers in order: x first, then y.
TEST_F(RaceCycleTest, PlacementDrawsXThenYBeforeTheField) {
    SeedRandom(600);
    const int16_t x = int16_t(NextRandom() % (640 - 368));
    const int16_t y = int16_t(NextRandom() % (480 - 428) + 40);
    SeedRandom(600);
    raceState = RACE_NEW;
    RaceTick(window);
    EXPECT_EQ(originX, x);
    EXPECT_EQ(originY, y);
}

// Screens too small for the random placement: no division by zero; the origin is the centred
// one, kept at x >= 0 and y >= 30 so the track and its caption start on the screen; the two
// random numbers are drawn all the same.
class SmallScreenTest : public racetest::RaceTest {
  protected:
    SmallScreenTest() : RaceTest(368, 428) {}
};

TEST_F(SmallScreenTest, PlacementFallsBackToTheCentreWhenTheScreenLeavesNoRoom) {
    // client width, height, then the origin wanted; "random" marks a random coordinate
    constexpr int kRandom = -1000;
    struct Case {
        int width, height, x, y;
    };
    const Case cases[] = {
        {368, 428, 1, 139},        // both bounds exactly 0: centred
        {300, 200, 0, 30},         // negative bounds: centred, clamped to 0 and 30
        {369, 429, 0, 40},         // bounds of 1: the only random values possible
        {1000, 300, kRandom, 75},  // room across, none down
        {200, 900, 0, kRandom},    // room down, none across
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        clientWidth = int16_t(c.width);
        clientHeight = int16_t(c.height);
        SeedRandom(77);
        const int16_t firstDraw = NextRandom();
        const int16_t secondDraw = NextRandom();
        SeedRandom(77);
        ResetRoster();
        raceState = RACE_NEW;
        RaceTick(window);
        EXPECT_EQ(raceState, RACE_RUNNING);
        EXPECT_EQ(originX, c.x == kRandom ? firstDraw % (c.width - 368) : c.x);
        EXPECT_EQ(originY, c.y == kRandom ? secondDraw % (c.height - 428) + 40 : c.y);
        // The field was picked from the random state right after the two placement draws.
        int16_t racers[LANE_COUNT];
        for (int k = 0; k < LANE_COUNT; ++k) {
            racers[k] = field[k].racer;
        }
        SeedRandom(77);
        NextRandom();
        NextRandom();
        StartField();
        for (int k = 0; k < LANE_COUNT; ++k) {
            EXPECT_EQ(field[k].racer, racers[k]) << "lane " << k;
        }
    }
}

}  // namespace
