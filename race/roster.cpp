// The roster, the random source and the standings: plain computation over static data.
#include "race/roster.h"

#include "race/field.h"

// Module state: the roster and its race count (persisted by the data file) and the random
// state (never persisted).
RosterEntry roster[ROSTER_SIZE];
int16_t raceCount;
static uint32_t randomState;

void ResetRosterModule(void) {
    ResetRoster();
    randomState = 0;
}

uint32_t RandomState(void) {
    return randomState;
}

void SeedRandom(uint16_t seed) {
    randomState = seed;
}

int16_t NextRandom(void) {
    // Unsigned arithmetic wraps modulo 2^32 as the generator requires.
    randomState = randomState * 214013u + 2531011u;
    return (int16_t)((randomState >> 16) & 0x7FFF);
}

int16_t RandomBelow(int16_t bound) {
    // The remainder takes the sign of the dividend, which is never negative.
    return (int16_t)(NextRandom() % bound);
}

void ResetRoster(void) {
    raceCount = 0;
    for (RosterEntry& entry : roster) {
        entry.races = 0;
        entry.rating = 0.0f;
        for (int16_t& count : entry.places) {
            count = 0;
        }
    }
}

int16_t PickRacer(void) {
    // Terminates only while at least one eligible racer is outside the field; the data file's
    // validation keeps the roster to counts that a season produces, which guarantees five.
    for (;;) {
        int16_t r = RandomBelow(ROSTER_SIZE);
        while (roster[r].races > 6) {
            r = RandomBelow(ROSTER_SIZE);
        }
        bool taken = false;
        for (const Lane& lane : field) {
            if (lane.racer == r) {
                taken = true;
            }
        }
        if (!taken) {
            return r;
        }
    }
}

void RecordResults(void) {
    for (const Lane& lane : field) {
        RosterEntry& entry = roster[lane.racer];
        entry.races = (int16_t)(entry.races + 1);
        entry.places[lane.place - 1] = (int16_t)(entry.places[lane.place - 1] + 1);
    }
    raceCount = (int16_t)(raceCount + 1);
}

static void SortPass(int16_t order[ROSTER_SIZE], bool (*before)(int16_t, int16_t)) {
    // A bubble pass that swaps only strictly out-of-order neighbours, so it keeps ties stable.
    for (int n = ROSTER_SIZE - 1; n >= 1; n--) {
        for (int j = 1; j <= n; j++) {
            if (before(order[j], order[j - 1])) {
                int16_t swap = order[j - 1];
                order[j - 1] = order[j];
                order[j] = swap;
            }
        }
    }
}

static bool HigherRating(int16_t a, int16_t b) {
    return roster[b].rating < roster[a].rating;
}

static bool MoreRaces(int16_t a, int16_t b) {
    return roster[b].races < roster[a].races;
}

void ComputeStandings(int16_t order[ROSTER_SIZE]) {
    for (int16_t i = 0; i < ROSTER_SIZE; i++) {
        RosterEntry& entry = roster[i];
        // Each product is a 16-bit integer; the sum is taken in floating point.
        int16_t firsts = (int16_t)(3 * entry.places[0]);
        int16_t seconds = (int16_t)(2 * entry.places[1]);
        int16_t thirds = entry.places[2];
        double points = (double)firsts + (double)seconds + (double)thirds;
        int16_t divisor = entry.races == 0 ? (int16_t)1 : entry.races;
        entry.rating = (float)(points / divisor);
        order[i] = i;
    }
    // Rating first, races last: the last stable pass decides, so races are the first key.
    SortPass(order, HigherRating);
    SortPass(order, MoreRaces);
}
