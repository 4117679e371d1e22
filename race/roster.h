// The roster of 32 racers with their season statistics, the season's race count, the race
// engine's random source, the choice of racers for a field, and the standings.
#pragma once

#include <cstdint>

#define ROSTER_SIZE 32
#define PLACE_COUNT 5

// One racer's statistics for the season; stored in the data file field by field.
struct RosterEntry {
    int16_t races;                // races run this season
    float rating;                 // points per race as last computed by ComputeStandings
    int16_t places[PLACE_COUNT];  // places[0] counts first places ... places[4] fifth places
};

extern RosterEntry roster[ROSTER_SIZE];
extern int16_t raceCount;  // races completed in the current season

// The random source: a linear congruential generator of 32 bits whose values are 0..32767.
void SeedRandom(uint16_t seed);
int16_t NextRandom(void);
// The non-negative remainder of a random value by a bound, as every random choice takes it.
// The bound must not be 0.
int16_t RandomBelow(int16_t bound);

// Starts a new season: raceCount 0 and every entry zeroed.
void ResetRoster(void);
// A racer for the lane being filled: one with at most 6 races that no lane of the field holds.
int16_t PickRacer(void);
// Adds the places of the finished field to the roster and counts the race.
void RecordResults(void);
// Stores every racer's rating and fills order with the 32 racer numbers, best first: most
// races, then the higher rating, then the lower racer number.
void ComputeStandings(int16_t order[ROSTER_SIZE]);

// Tests: the roster, raceCount and the random state as at process start.
void ResetRosterModule(void);
// Tests and the data file: the random state, so a run can be replayed.
uint32_t RandomState(void);
