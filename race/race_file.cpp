// The race data file, read and written byte by byte in little-endian order.
//
// Layout: raceState, raceCount, originX, originY (16-bit each); 32 roster records of 16 bytes
// (races, rating as an IEEE single, five place counts); 5 lane records of 14 bytes (frame,
// racer, direction, burst, place, y, x).
#include "race/race_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "race/arith16.h"
#include "race/field.h"
#include "race/race_cycle.h"
#include "race/roster.h"
#include "win16/user.h"

// Module state: whether the file last read was refused, so that the next save keeps it, and
// whether a file is there that could not be read at all, so that no save replaces it.
static bool refusedFileSeen;
static bool unreadableFileSeen;

void ResetRaceFileModule(void) {
    refusedFileSeen = false;
    unreadableFileSeen = false;
}

#define MAX_SEASON_RACES 7  // no racer runs more races in a season of 40
#define REFUSED_SUFFIX ".bad"

// The variables the file holds, as read, before they are accepted.
struct RaceImage {
    int16_t state;
    int16_t count;
    int16_t x;
    int16_t y;
    RosterEntry entries[ROSTER_SIZE];
    Lane lanes[LANE_COUNT];
};

// Tells of a file call that failed, with the platform's reason; nothing when it failed on
// purpose (a copy that saves nothing beside the one that does).
static void ReportFileProblem(LPCSTR format, LPCSTR fileName) {
    char why[160];
    if (GetLastFileError(why, sizeof why) == 0) {
        return;
    }
    char line[400];
    wsprintf(line, format, fileName, (LPSTR)why);
    LogProblem(line);
}

// Little-endian readers and writers over a byte buffer, advancing a cursor.
static int16_t Get16(const uint8_t*& p) {
    int16_t value = (int16_t)(uint16_t)(p[0] | (p[1] << 8));
    p += 2;
    return value;
}

static float GetFloat(const uint8_t*& p) {
    uint32_t bits =
        (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    p += 4;
    float value;
    std::memcpy(&value, &bits, sizeof value);  // std::bit_cast is missing from some libc++
    return value;
}

static void Put16(uint8_t*& p, int16_t value) {
    uint16_t bits = (uint16_t)value;
    p[0] = (uint8_t)(bits & 0xFF);
    p[1] = (uint8_t)(bits >> 8);
    p += 2;
}

static void PutFloat(uint8_t*& p, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; i++) {
        p[i] = (uint8_t)(bits >> (8 * i));
    }
    p += 4;
}

static void DecodeImage(const uint8_t* bytes, RaceImage* image) {
    const uint8_t* p = bytes;
    image->state = Get16(p);
    image->count = Get16(p);
    image->x = Get16(p);
    image->y = Get16(p);
    for (RosterEntry& entry : image->entries) {
        entry.races = Get16(p);
        entry.rating = GetFloat(p);
        for (int16_t& count : entry.places) {
            count = Get16(p);
        }
    }
    for (Lane& lane : image->lanes) {
        lane.frame = Get16(p);
        lane.racer = Get16(p);
        lane.direction = Get16(p);
        lane.burst = Get16(p);
        lane.place = Get16(p);
        lane.y = Get16(p);
        lane.x = Get16(p);
    }
}

static void EncodeImage(uint8_t* bytes) {
    uint8_t* p = bytes;
    Put16(p, raceState);
    Put16(p, raceCount);
    Put16(p, originX);
    Put16(p, originY);
    for (const RosterEntry& entry : roster) {
        Put16(p, entry.races);
        PutFloat(p, entry.rating);
        for (int16_t count : entry.places) {
            Put16(p, count);
        }
    }
    for (const Lane& lane : field) {
        Put16(p, lane.frame);
        Put16(p, lane.racer);
        Put16(p, lane.direction);
        Put16(p, lane.burst);
        Put16(p, lane.place);
        Put16(p, lane.y);
        Put16(p, lane.x);
    }
}

// The state a stored state goes on as: an intermission, or a new race never run, starts a new
// race (so a finished race is never recorded twice); everything else resumes the stored field.
static int16_t MapStoredState(int16_t stored) {
    if (stored == RACE_INTERMISSION || stored == RACE_NEW) {
        return RACE_NEW;
    }
    return RACE_RESUME;
}

// The origins a run can produce on any screen of 16-bit size (0 to 32767 pixels each way). A
// centred origin is half the client size less half the track, so at least -183, -75 on an
// empty client; a random one is a remainder below the client size less the placement size
// (plus the placement's top), so at most 32767 - 368 - 1 and 32767 - 428 - 1 + 40. So a field
// stored on a screen larger than the present one is accepted too. Within them no sum of the race
// step (the origin plus the turn, the lanes' rows) wraps round, so every accepted race ends.
#define ORIGIN_X_LOWEST (-183)
#define ORIGIN_X_HIGHEST (32767 - PLACEMENT_WIDTH - 1)
#define ORIGIN_Y_LOWEST (-75)
#define ORIGIN_Y_HIGHEST (32767 - PLACEMENT_HEIGHT - 1 + PLACEMENT_TOP)
#define LANE_BURST 4  // every field is set up with this burst, and nothing changes it

// TRUE when a lane's place on the track is one the race step can leave it at: set up at the
// start line, a running racer is moved out by at most the burst a tick and turns once past
// TURN_OFFSET, so it stays between the start line and TURN_OFFSET + burst from it (and at
// most TURN_OFFSET while still running out); a finished racer crossed the start line by at
// most the burst. Its row is the origin's plus the lane spacing.
static BOOL PlausibleLanePlace(const RaceImage& image, int k) {
    const Lane& lane = image.lanes[k];
    if (lane.y != image.y + LANE_SPACING * k) {
        return FALSE;
    }
    int from = lane.x - image.x;  // no wrap: both are 16-bit, the sum is an int
    if (lane.place != 0) {
        return from < 0 && from >= -lane.burst;
    }
    int farthest = lane.direction == 1 ? TURN_OFFSET : TURN_OFFSET + lane.burst;
    return from >= 0 && from <= farthest;
}

// TRUE when the image holds values that a run of the saver can produce. This guard is what keeps
// PickRacer finite: with at most 7 races each and 5 per race counted in a season of 40, at
// least five racers are always eligible. It also keeps every index and divisor of the race step
// in range.
static BOOL PlausibleImage(const RaceImage& image) {
    if (image.count < 0 || image.count >= SEASON_RACES) {
        return FALSE;
    }
    if (image.x < ORIGIN_X_LOWEST || image.x > ORIGIN_X_HIGHEST || image.y < ORIGIN_Y_LOWEST ||
        image.y > ORIGIN_Y_HIGHEST) {
        return FALSE;
    }
    int totalRaces = 0;
    for (const RosterEntry& entry : image.entries) {
        if (entry.races < 0 || entry.races > MAX_SEASON_RACES) {
            return FALSE;
        }
        int placed = 0;
        for (int16_t count : entry.places) {
            if (count < 0) {
                return FALSE;
            }
            placed += count;
        }
        if (placed != entry.races) {
            return FALSE;
        }
        totalRaces += entry.races;
    }
    if (totalRaces != LANE_COUNT * image.count) {
        return FALSE;
    }

    bool racerSeen[ROSTER_SIZE] = {};
    bool placeSeen[LANE_COUNT + 1] = {};
    int finished = 0;
    for (const Lane& lane : image.lanes) {
        if (lane.racer < 0 || lane.racer >= ROSTER_SIZE || racerSeen[lane.racer]) {
            return FALSE;
        }
        racerSeen[lane.racer] = true;
        if (lane.burst != LANE_BURST || (lane.direction != 1 && lane.direction != -1) ||
            lane.frame < 0 || lane.frame > 5 || lane.place < 0 || lane.place > LANE_COUNT ||
            !PlausibleLanePlace(image, int(&lane - image.lanes))) {
            return FALSE;
        }
        if (lane.place != 0) {
            if (placeSeen[lane.place]) {
                return FALSE;
            }
            placeSeen[lane.place] = true;
            finished++;
        }
    }
    // The places awarded are exactly 1 to the number finished.
    for (int place = 1; place <= finished; place++) {
        if (!placeSeen[place]) {
            return FALSE;
        }
    }

    // A field that goes on has not been recorded yet: it still has a racer running, and none
    // of its racers has run the most races a season allows.
    if (MapStoredState(image.state) == RACE_RESUME) {
        if (finished == LANE_COUNT) {
            return FALSE;
        }
        for (const Lane& lane : image.lanes) {
            if (image.entries[lane.racer].races >= MAX_SEASON_RACES) {
                return FALSE;
            }
        }
    }
    return TRUE;
}

// How far a stored field must move along one axis so that [low, high] lies within
// [0, size - 1]: the least move, and when the field is larger than the screen, its low edge at 0.
static int LeastMove(int low, int high, int size) {
    if (low < 0) {
        return -low;
    }
    if (high > size - 1) {
        return std::max(size - 1 - high, -low);
    }
    return 0;
}

// A field stored on a larger screen may lie off this one, where it would run unseen until its
// race ends: the whole field (origin and lanes together) moves by the least that puts its track
// with the caption above it and the place digits beside it on the screen, each racer keeping
// its place on the track.
static void KeepFieldOnScreen(void) {
    int left = originX + PLACE_DIGIT_OFFSET;
    int right = originX + TRACK_WIDTH - 1;
    int top = originY + CAPTION_OFFSET;
    int bottom = originY + LINE_OFFSET + LANE_SPACING * LANE_COUNT;  // the last track line
    for (const Lane& lane : field) {
        left = std::min(left, int(lane.x));
        right = std::max(right, lane.x + SPRITE_WIDTH - 1);
        bottom = std::max(bottom, lane.y + SPRITE_HEIGHT - 1);
    }
    const int dx = LeastMove(left, right, clientWidth);
    const int dy = LeastMove(top, bottom, clientHeight);
    if (dx == 0 && dy == 0) {
        return;
    }
    originX = Add16(originX, dx);
    originY = Add16(originY, dy);
    for (Lane& lane : field) {
        lane.x = Add16(lane.x, dx);
        lane.y = Add16(lane.y, dy);
    }
}

static void FreshStart(void) {
    StartField();
    ResetRoster();
}

void LoadRaceFile(LPCSTR fileName) {
    uint8_t bytes[RACE_FILE_SIZE];
    // Bytes past the 590th are ignored.
    LONG got = ReadFileStart(fileName, bytes, sizeof bytes);
    if (got == FILE_MISSING) {
        FreshStart();
        return;
    }
    if (got == FILE_UNREADABLE) {
        // It may hold a season that a later run can read again: race a fresh field, but never
        // save over it.
        if (!unreadableFileSeen) {
            ReportFileProblem("cannot read %s (%s); racing a fresh field without saving it",
                              fileName);
        }
        unreadableFileSeen = true;
        FreshStart();
        return;
    }

    RaceImage image;
    if (got == sizeof bytes) {
        DecodeImage(bytes, &image);
    }
    if (got != (LONG)sizeof bytes || !PlausibleImage(image)) {
        refusedFileSeen = true;
        FreshStart();
        return;
    }

    raceState = MapStoredState(image.state);
    raceCount = image.count;
    originX = image.x;
    originY = image.y;
    memcpy(roster, image.entries, sizeof roster);
    memcpy(field, image.lanes, sizeof field);
    nextPlace = 1;
    for (const Lane& lane : field) {
        if (lane.place != 0) {
            nextPlace = (int16_t)(nextPlace + 1);
        }
    }
    if (raceState == RACE_RESUME) {
        KeepFieldOnScreen();  // a new race chooses a place of its own
    }
}

// Moves a refused file aside so that the save does not replace it; FALSE, said so, when it is
// still in the way (then nothing is saved and the refused file stays as it is).
static BOOL KeepRefusedFile(LPCSTR fileName) {
    char refused[64];
    if (lstrlen(fileName) + sizeof REFUSED_SUFFIX > sizeof refused) {
        return FALSE;
    }
    wsprintf(refused, "%s%s", fileName, (LPSTR)REFUSED_SUFFIX);
    if (RenameFile(fileName, refused)) {
        return TRUE;
    }
    char why[160];
    GetLastFileError(why, sizeof why);
    if (ReadFileStart(fileName, nullptr, 0) == FILE_MISSING) {
        return TRUE;  // it is gone already: nothing to keep
    }
    if (why[0] != 0) {
        char line[400];
        wsprintf(line, "cannot set %s aside as %s (%s); the race is not saved", fileName,
                 (LPSTR)refused, (LPSTR)why);
        LogProblem(line);
    }
    return FALSE;
}

void SaveRaceFile(LPCSTR fileName) {
    if (unreadableFileSeen) {
        return;
    }
    if (refusedFileSeen) {
        if (!KeepRefusedFile(fileName)) {
            return;
        }
        refusedFileSeen = false;
    }
    uint8_t bytes[RACE_FILE_SIZE];
    EncodeImage(bytes);
    if (!ReplaceFileWhole(fileName, bytes, sizeof bytes)) {
        // The old file is whole: the next start goes on from the race saved before.
        ReportFileProblem(
            "cannot save the race in %s (%s); the next start goes on from the race "
            "saved before",
            fileName);
    }
}
