// The random source, the roster's recording, the choice of racers and the standings.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "race/field.h"
#include "race/roster.h"
#include "tests/race/race_support.h"

namespace {

using racetest::SetEntry;

// The test framework builds a new fixture object for each test, so the base constructor's resets
// run before every body. The tests can therefore write roster, field and raceCount directly.
class RosterTest : public racetest::RaceTest {};

TEST_F(RosterTest, RandomSourceStartsAt41AndStaysIn15Bits) {
    SeedRandom(1);
    EXPECT_EQ(NextRandom(), 41);
    // The generator's state is 32 bits: its values must not repeat with a short period, and
    // all must fit 0..32767 with the top value reachable.
    SeedRandom(0xFFFF);
    // One flag for each possible value. The drawn value is used as the index, which is why the
    // range checks in the loop are ASSERTs: a negative value must end the test before it reaches
    // the vector.
    std::vector<bool> seen(32768);
    int16_t highest = 0;
    for (int i = 0; i < 1000000; ++i) {
        int16_t value = NextRandom();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
        highest = std::max(highest, value);
        seen[size_t(value)] = true;
    }
    EXPECT_EQ(highest, 32767);
    // A million draws give about 30 for each of the 32768 values, so a value that never turns up
    // points to a gap in the generator's range.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 32768);
    // Seeding again replays the same sequence, whatever was drawn in between.
    SeedRandom(1234);
    std::vector<int16_t> first;
    for (int i = 0; i < 50; ++i) {
        first.push_back(NextRandom());
    }
    SeedRandom(1234);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(NextRandom(), first[i]) << i;
    }
}

// Racer 4's entry and raceCount are made non-zero first, so the reset has something to clear. With
// all racers level on races and rating, only the number decides, and the order must be 0, 1, 2 and
// so on.
TEST_F(RosterTest, ResetGivesZeroRatingsAndNumberOrder) {
    SetEntry(4, 3, 1, 1, 1);
    roster[4].rating = 2.0f;
    raceCount = 12;
    ResetRoster();
    EXPECT_EQ(raceCount, 0);
    int16_t order[ROSTER_SIZE];
    ComputeStandings(order);
    for (int i = 0; i < ROSTER_SIZE; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(roster[i].rating, 0.0f);
        EXPECT_EQ(roster[i].races, 0);
        for (int16_t count : roster[i].places) {
            EXPECT_EQ(count, 0);
        }
    }
}

TEST_F(RosterTest, RatingIsPointsPerRaceInSinglePrecision) {
    // racer, races, places 1st..5th, rating wanted
    struct Case {
        int racer, races, p1, p2, p3, p4, p5;
        float rating;
    };
    // First, second and third places earn 3, 2 and 1 points. EXPECT_EQ compares floats exactly, so
    // the value for racer 2 is written as a single-precision division and not as a rounded
    // decimal.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0.0f},         // no races: divided by 1
        {1, 6, 6, 0, 0, 0, 0, 3.0f},         // unbeaten
        {2, 7, 1, 0, 0, 3, 3, 3.0f / 7.0f},  // fourth and fifth places earn nothing
        {3, 3, 0, 1, 1, 1, 0, 1.0f},         // 2 + 1 points over 3 races
        {4, 4, 1, 1, 1, 1, 0, 1.5f},         // 3 + 2 + 1 over 4
    };
    // The cases use different racers, so all can be set before one call. ComputeStandings writes
    // each rating into the roster as well as filling the order.
    for (const Case& c : cases) {
        SetEntry(c.racer, c.races, c.p1, c.p2, c.p3, c.p4, c.p5);
    }
    int16_t order[ROSTER_SIZE];
    ComputeStandings(order);
    for (const Case& c : cases) {
        EXPECT_EQ(roster[c.racer].rating, c.rating) << "racer " << c.racer;
    }
}

TEST_F(RosterTest, StandingsOrderRacesThenRatingThenNumber) {
    // Each case: entries (racer, races, first, second, third), and the first racers of the
    // order wanted; every other racer has no races.
    struct Entry {
        int racer, races, first, second, third;
    };
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::vector<int16_t> leaders;
    };
    const Case cases[] = {
        {"races beat rating: 7 races at 0.43 above 6 races at 3.00",
         {{9, 6, 6, 0, 0}, {20, 7, 1, 0, 0}},
         {20, 9}},
        {"equal races: the higher rating first",
         {{3, 2, 0, 0, 1}, {17, 2, 1, 0, 0}, {30, 2, 0, 1, 0}},
         {17, 30, 3}},
        {"equal races and rating: the lower number first",
         {{25, 4, 1, 1, 0}, {6, 4, 1, 1, 0}, {12, 4, 0, 0, 0}},
         {6, 25, 12}},
        {"the number order holds among the racers without races",
         {{31, 1, 0, 0, 0}},
         {31, 0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        // Without this, racers from the previous case would keep their races and could lead: racer
        // 20 has 7 in the first case.
        ResetRoster();
        for (const Entry& e : c.entries) {
            // Races not given as first, second or third become fourth places, which earn nothing.
            // Racer 20 with 7 races and one win gets 6 fourths and a rating of 3 / 7, about 0.43.
            SetEntry(e.racer, e.races, e.first, e.second, e.third,
                     e.races - e.first - e.second - e.third);
        }
        int16_t order[ROSTER_SIZE];
        ComputeStandings(order);
        for (size_t i = 0; i < c.leaders.size(); ++i) {
            EXPECT_EQ(order[i], c.leaders[i]) << c.what << ", position " << i;
        }
        // Only the leaders are compared by position; a full-sized set shows that no racer appears
        // twice anywhere in the order.
        std::set<int16_t> all(order, order + ROSTER_SIZE);
        EXPECT_EQ(all.size(), size_t(ROSTER_SIZE)) << c.what;
    }
}

// The fixed seed makes the rosters the same on every run. Races range from 0 to 7 over 32 racers,
// so ties are certain and the rating and number rules get exercised. SetEntry replaces every
// entry, so the rounds need no reset.
TEST_F(RosterTest, StandingsAgreeWithAFullSortOverRandomRosters) {
    SeedRandom(77);
    for (int round = 0; round < 200; ++round) {
        for (int r = 0; r < ROSTER_SIZE; ++r) {
            int races = NextRandom() % 8;
            // The + 1 lets the wins reach the number of races, and second places are drawn from
            // what is left. With 5 races and 2 wins, second is 0 to 3; if it is 1, the other 2
            // races become fourth places.
            int first = races == 0 ? 0 : NextRandom() % (races + 1);
            int second = races - first == 0 ? 0 : NextRandom() % (races - first + 1);
            SetEntry(r, races, first, second, 0, races - first - second);
        }
        int16_t order[ROSTER_SIZE];
        ComputeStandings(order);
        for (int p = 1; p < ROSTER_SIZE; ++p) {
            const RosterEntry& a = roster[order[p - 1]];
            const RosterEntry& b = roster[order[p]];
            // Each neighbouring pair must be strictly in order. As the rule is transitive, that
            // proves the whole order, and a racer listed twice in a row would fail on the number
            // comparison.
            bool inOrder =
                a.races > b.races ||
                (a.races == b.races &&
                 (a.rating > b.rating || (a.rating == b.rating && order[p - 1] < order[p])));
            ASSERT_TRUE(inOrder) << "round " << round << ", positions " << p - 1 << " and " << p;
        }
    }
}

TEST_F(RosterTest, PickRacerSkipsFullRacersAndTheField) {
    // Over many seeds and rosters with some racers at 7 races, every field filled by PickRacer
    // holds five distinct racers with at most 6 races.
    for (uint16_t seed = 1; seed <= 300; ++seed) {
        SeedRandom(seed);
        ResetRoster();
        for (int r = 0; r < ROSTER_SIZE; ++r) {
            // Racers for whom r + seed is a multiple of 3 are full, because r * 7 leaves the same
            // remainder as r; the rest get 0 to 6 races. With seed 1, racer 2 has 7 races and
            // racer 0 has 1. At most 11 of the 32 are full, which leaves plenty for five lanes.
            SetEntry(r, (r * 7 + seed) % 3 == 0 ? 7 : (r + seed) % 7, 0);
        }
        // Empties the lanes, or the racers of the previous seed would count as already in the
        // field. The marker is -1 because 0 is a racer's number.
        for (Lane& lane : field) {
            lane.racer = -1;
        }
        for (int k = 0; k < LANE_COUNT; ++k) {
            // Each pick is stored before the next call, since PickRacer learns from the field whom
            // to skip and doesn't store its choice itself.
            field[k].racer = PickRacer();
        }
        std::set<int16_t> picked;
        for (const Lane& lane : field) {
            // These are ASSERTs because the number indexes the roster just below.
            ASSERT_GE(lane.racer, 0);
            ASSERT_LT(lane.racer, ROSTER_SIZE);
            EXPECT_LE(roster[lane.racer].races, 6) << "seed " << seed;
            picked.insert(lane.racer);
        }
        EXPECT_EQ(picked.size(), 5u) << "seed " << seed;
    }
}

// Racers 27 to 31 stand at 6 races, the highest count still eligible, and all others at 7. By the
// fifth call just one racer is left to choose, so the pick must find it whatever the seed.
TEST_F(RosterTest, PickRacerWithOnlyFiveEligibleTakesExactlyThem) {
    for (uint16_t seed : {1, 2, 99, 4242, 65535}) {
        SeedRandom(seed);
        for (int r = 0; r < ROSTER_SIZE; ++r) {
            SetEntry(r, r < 27 ? 7 : 6, 0);
        }
        for (Lane& lane : field) {
            lane.racer = -1;
        }
        for (int k = 0; k < LANE_COUNT; ++k) {
            field[k].racer = PickRacer();
        }
        std::set<int16_t> picked;
        for (const Lane& lane : field) {
            picked.insert(lane.racer);
        }
        EXPECT_EQ(picked, (std::set<int16_t>{27, 28, 29, 30, 31})) << "seed " << seed;
    }
}

TEST_F(RosterTest, PickRacerChangesNothing) {
    SeedRandom(5);
    SetEntry(3, 2, 1, 1);
    for (Lane& lane : field) {
        lane.racer = -1;
    }
    field[2].racer = 8;
    // A copy, not a reference, or the checks below would compare the entry with itself.
    const RosterEntry before = roster[3];
    PickRacer();
    EXPECT_EQ(roster[3].races, before.races);
    EXPECT_EQ(roster[3].places[0], before.places[0]);
    EXPECT_EQ(field[2].racer, 8);
    EXPECT_EQ(field[0].racer, -1);
}

TEST_F(RosterTest, RecordResultsCountsOneRaceAndOnePlaceEach) {
    ResetRoster();
    raceCount = 3;
    // Racer 10 starts with a win and a second place, and raceCount with 3, so the test can tell
    // adding to the counts from overwriting them.
    SetEntry(10, 2, 1, 1);
    // lane racers and places, places not in lane order
    const int16_t racers[LANE_COUNT] = {10, 4, 22, 0, 31};
    const int16_t places[LANE_COUNT] = {3, 5, 1, 2, 4};
    for (int k = 0; k < LANE_COUNT; ++k) {
        field[k].racer = racers[k];
        field[k].place = places[k];
    }
    RecordResults();
    EXPECT_EQ(raceCount, 4);
    for (int k = 0; k < LANE_COUNT; ++k) {
        const RosterEntry& entry = roster[racers[k]];
        const int before = racers[k] == 10 ? 2 : 0;
        EXPECT_EQ(entry.races, before + 1) << "racer " << racers[k];
        for (int p = 0; p < PLACE_COUNT; ++p) {
            // Places count from 1 and the array from 0. Racer 10 comes third, so index 2 gains one
            // while indices 0 and 1 keep their earlier one each: 1, 1, 1, 0, 0.
            int wanted = (p == places[k] - 1 ? 1 : 0) + (racers[k] == 10 && p < 2 ? 1 : 0);
            EXPECT_EQ(entry.places[p], wanted) << "racer " << racers[k] << ", place " << p + 1;
        }
    }
    // The sum over the whole roster shows that no racer outside the field was credited: the 2
    // earlier races plus one for each of the five lanes.
    int total = 0;
    for (const RosterEntry& entry : roster) {
        total += entry.races;
    }
    EXPECT_EQ(total, 2 + 5);
}

}  // namespace
