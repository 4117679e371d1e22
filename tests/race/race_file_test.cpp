// The race data file: its layout, the round trip, resuming from each stored state, refusing
// damaged files (and keeping them), and saves that must leave the old file whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/context.h"
#include "platform/kernel/durable_file.h"
#include "race/field.h"
#include "race/race_cycle.h"
#include "race/race_file.h"
#include "race/roster.h"
#include "tests/race/race_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The file's layout, written here independently of the program: offsets of the four values,
// the roster records and the lane records.
constexpr size_t kRosterAt = 8, kEntrySize = 16, kFieldAt = 520, kLaneSize = 14;

void Put16(Bytes& bytes, size_t at, int value) {
    bytes[at] = uint8_t(value & 0xFF);
    bytes[at + 1] = uint8_t((value >> 8) & 0xFF);
}
int Get16(const Bytes& bytes, size_t at) {
    return int16_t(uint16_t(bytes[at] | (bytes[at + 1] << 8)));
}
void PutFloat(Bytes& bytes, size_t at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = uint8_t(bits >> (8 * i));
    }
}
size_t EntryAt(int racer) {
    return kRosterAt + kEntrySize * racer;
}
size_t LaneAt(int lane) {
    return kFieldAt + kLaneSize * lane;
}

// A file a run could have written: race 3 of a season under way at (21, 64), racers 0 to 14
// with one race each, lanes holding racers 20 to 24 with lanes 1 and 3 home (places 2 and 1).
Bytes PlausibleFile(int state = RACE_RUNNING) {
    Bytes bytes(RACE_FILE_SIZE, 0);
    Put16(bytes, 0, state);
    Put16(bytes, 2, 3);
    Put16(bytes, 4, 21);
    Put16(bytes, 6, 64);
    for (int racer = 0; racer < 15; ++racer) {
        Put16(bytes, EntryAt(racer), 1);
        PutFloat(bytes, EntryAt(racer) + 2, float(5 - racer % 5 - 2 > 0 ? 5 - racer % 5 - 2 : 0));
        Put16(bytes, EntryAt(racer) + 6 + 2 * (racer % 5), 1);
    }
    // frame, racer, direction, burst, place, y, x
    const int lanes[LANE_COUNT][7] = {
        {2, 20, -1, 4, 0, 64, 130},  //
        {0, 21, -1, 4, 2, 64 + 30, 19}, {5, 22, 1, 4, 0, 64 + 60, 250},
        {1, 23, -1, 4, 1, 64 + 90, 18}, {3, 24, -1, 4, 0, 64 + 120, 22},
    };
    for (int k = 0; k < LANE_COUNT; ++k) {
        for (int f = 0; f < 7; ++f) {
            Put16(bytes, LaneAt(k) + 2 * f, lanes[k][f]);
        }
    }
    return bytes;
}

// Moves the stored origin to (x, y) and the lanes with it, as a run on another screen stores
// the same race.
void MoveOrigin(Bytes& bytes, int x, int y) {
    const int dx = x - Get16(bytes, 4), dy = y - Get16(bytes, 6);
    Put16(bytes, 4, x);
    Put16(bytes, 6, y);
    for (int k = 0; k < LANE_COUNT; ++k) {
        Put16(bytes, LaneAt(k) + 10, Get16(bytes, LaneAt(k) + 10) + dy);
        Put16(bytes, LaneAt(k) + 12, Get16(bytes, LaneAt(k) + 12) + dx);
    }
}

// The names in a directory, sorted.
std::vector<std::string> FilesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class RaceFileTest : public racetest::RaceTest {
  protected:
    RaceFileTest() {
        char pattern[] = "/tmp/fendash-race-XXXXXX";
        directory = mkdtemp(pattern);
        platform::SetWindowsDirectory(directory);
        file = directory + "/vell.dat";
    }
    ~RaceFileTest() override {
        std::error_code ignored;
        fs::permissions(directory, fs::perms::owner_all, ignored);
        fs::remove_all(directory, ignored);
    }
    void Write(const Bytes& bytes, const std::string& path = "") {
        std::ofstream out(path.empty() ? file : path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Bytes Read(const std::string& path = "") {
        std::ifstream in(path.empty() ? file : path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // The saver window's start: resume state, centred origin, then the file.
    void Start() {
        raceState = RACE_RESUME;
        CentreOrigin();
        LoadRaceFile();
    }
    void ExpectFreshStart() {
        EXPECT_EQ(raceState, RACE_RESUME);
        EXPECT_EQ(raceCount, 0);
        EXPECT_EQ(originX, 137);
        EXPECT_EQ(originY, 165);
        EXPECT_EQ(nextPlace, 1);
        for (const RosterEntry& entry : roster) {
            EXPECT_EQ(entry.races, 0);
        }
        for (int k = 0; k < LANE_COUNT; ++k) {
            EXPECT_EQ(field[k].x, 137);
            EXPECT_EQ(field[k].y, 165 + 30 * k);
            EXPECT_EQ(field[k].place, 0);
            EXPECT_GE(field[k].racer, 0);
        }
    }
    std::string directory, file;
};

TEST_F(RaceFileTest, ASavedFileHasThe590ByteLayout) {
    ResetRoster();
    raceState = RACE_INTERMISSION;
    raceCount = 2;
    originX = -5;
    originY = 300;
    roster[1].races = 2;
    roster[1].rating = 1.25f;
    roster[1].places[4] = 2;
    roster[31].places[0] = -2;
    field[0].frame = 4;
    field[4].x = -1234;
    field[2].direction = -1;
    SaveRaceFile();
    const Bytes bytes = Read();
    ASSERT_EQ(bytes.size(), 590u);
    EXPECT_EQ(Get16(bytes, 0), RACE_INTERMISSION);
    EXPECT_EQ(Get16(bytes, 2), 2);
    EXPECT_EQ(Get16(bytes, 4), -5);
    EXPECT_EQ(Get16(bytes, 6), 300);
    EXPECT_EQ(Get16(bytes, EntryAt(1)), 2);
    EXPECT_EQ(Bytes(bytes.begin() + EntryAt(1) + 2, bytes.begin() + EntryAt(1) + 6),
              (Bytes{0x00, 0x00, 0xA0, 0x3F}));  // 1.25f, little-endian
    EXPECT_EQ(Get16(bytes, EntryAt(1) + 14), 2);
    EXPECT_EQ(Get16(bytes, EntryAt(31) + 6), -2);
    EXPECT_EQ(Get16(bytes, LaneAt(0)), 4);
    EXPECT_EQ(Get16(bytes, LaneAt(2) + 4), -1);
    EXPECT_EQ(Get16(bytes, LaneAt(4) + 12), -1234);
    EXPECT_EQ(FilesIn(directory), std::vector<std::string>{"vell.dat"}) << "no temporary left";
}

TEST_F(RaceFileTest, ARoundTripRestoresEveryVariableWithTheStateMapped) {
    // stored state, state after loading
    const std::pair<int, int> states[] = {
        {RACE_RUNNING, RACE_RESUME}, {RACE_INTERMISSION, RACE_NEW},  {RACE_NEW, RACE_NEW},
        {RACE_RESUME, RACE_RESUME},  {RACE_SEASON_END, RACE_RESUME}, {7, RACE_RESUME},
        {-3, RACE_RESUME},
    };
    for (const auto& [stored, mapped] : states) {
        SCOPED_TRACE(testing::Message() << "stored state " << stored);
        Write(PlausibleFile(stored));
        Start();
        EXPECT_EQ(raceState, mapped);
        // Everything loaded goes back out unchanged, but for the mapped state.
        SaveRaceFile();
        Bytes again = Read();
        Bytes expected = PlausibleFile(mapped);
        EXPECT_EQ(again, expected);
        EXPECT_EQ(raceCount, 3);
        EXPECT_EQ(originX, 21);
        EXPECT_EQ(originY, 64);
        EXPECT_EQ(nextPlace, 3);
        EXPECT_EQ(roster[4].places[4], 1);
        EXPECT_EQ(roster[2].rating, 1.0f);
        EXPECT_EQ(field[2].frame, 5);
        EXPECT_EQ(field[2].x, 250);
        EXPECT_EQ(field[3].place, 1);
    }
    EXPECT_FALSE(fs::exists(file + ".bad"));
}

TEST_F(RaceFileTest, ARaceStoredWithTwoHomeGoesOnAndIsRecordedOnce) {
    Write(PlausibleFile(RACE_RUNNING));
    Start();
    ASSERT_EQ(nextPlace, 3);
    SeedRandom(12);
    RaceTick(window);  // the board first
    EXPECT_EQ(raceState, RACE_RUNNING);
    int ticks = 0;
    while (raceState == RACE_RUNNING && ++ticks < 2000) {
        RaceTick(window);
    }
    EXPECT_EQ(raceState, RACE_INTERMISSION);
    EXPECT_EQ(raceCount, 4);
    EXPECT_EQ(field[1].place, 2);
    EXPECT_EQ(field[3].place, 1);
    std::vector<int> later = {field[0].place, field[2].place, field[4].place};
    std::sort(later.begin(), later.end());
    EXPECT_EQ(later, (std::vector<int>{3, 4, 5}));
    for (int k = 0; k < LANE_COUNT; ++k) {
        const RosterEntry& entry = roster[field[k].racer];
        EXPECT_EQ(entry.races, 1);
        EXPECT_EQ(entry.places[field[k].place - 1], 1);
    }
    int total = 0;
    for (const RosterEntry& entry : roster) {
        total += entry.races;
    }
    EXPECT_EQ(total, 20);
}

// A field stored on a larger screen (or partly off this one) moves, origin and lanes together,
// by the least that puts its track, caption and place digits on this 640 x 480 screen; the race
// then goes on in sight and is recorded as usual. A field already on the screen, and a stored
// intermission (whose new race chooses its own place), stay as stored.
TEST_F(RaceFileTest, AFieldStoredOffThisScreenMovesOntoItByTheLeast) {
    // stored state and origin; the origin after loading
    static const struct {
        int state, x, y, expectX, expectY;
    } kCases[] = {
        {RACE_RUNNING, 21, 64, 21, 64},        // on the screen: unchanged
        {RACE_RUNNING, 3000, 1800, 272, 335},  // from 3840 x 2160: right and bottom edges
        {RACE_RUNNING, 272, 336, 272, 335},    // one line too low
        {RACE_RUNNING, -50, -70, 20, 30},      // place digits and caption at the edges
        {RACE_SEASON_END, 3000, 1800, 272, 335}, {RACE_INTERMISSION, 3000, 1800, 3000, 1800},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "stored at " << c.x << ", " << c.y);
        Bytes bytes = PlausibleFile(c.state);
        Put16(bytes, 4, c.x);
        Put16(bytes, 6, c.y);
        const Bytes plain = PlausibleFile(c.state);
        for (int k = 0; k < LANE_COUNT; ++k) {
            Put16(bytes, LaneAt(k) + 10, Get16(plain, LaneAt(k) + 10) - 64 + c.y);
            Put16(bytes, LaneAt(k) + 12, Get16(plain, LaneAt(k) + 12) - 21 + c.x);
        }
        Write(bytes);
        Start();
        EXPECT_EQ(originX, c.expectX);
        EXPECT_EQ(originY, c.expectY);
        for (int k = 0; k < LANE_COUNT; ++k) {
            EXPECT_EQ(field[k].x - originX, Get16(plain, LaneAt(k) + 12) - 21) << "lane " << k;
            EXPECT_EQ(field[k].y - originY, Get16(plain, LaneAt(k) + 10) - 64) << "lane " << k;
        }
    }

    // The moved race from the larger screen: in sight from its first step, recorded at its end.
    Bytes bytes = PlausibleFile(RACE_RUNNING);
    const Bytes plain = bytes;
    Put16(bytes, 4, 3000);
    Put16(bytes, 6, 1800);
    for (int k = 0; k < LANE_COUNT; ++k) {
        Put16(bytes, LaneAt(k) + 10, Get16(plain, LaneAt(k) + 10) - 64 + 1800);
        Put16(bytes, LaneAt(k) + 12, Get16(plain, LaneAt(k) + 12) - 21 + 3000);
    }
    Write(bytes);
    Start();
    SeedRandom(12);
    RaceTick(window);  // the board
    RaceTick(window);  // the first step draws the track
    EXPECT_EQ(
        racetest::CountPixels(originX, originY + LINE_OFFSET, TRACK_WIDTH, 1, RGB(255, 255, 255)),
        TRACK_WIDTH - 1)
        << "the first track line (LineTo stops before its last point) is on the screen";
    int ticks = 0;
    while (raceState == RACE_RUNNING && ++ticks < 2000) {
        RaceTick(window);
    }
    EXPECT_EQ(raceState, RACE_INTERMISSION);
    EXPECT_EQ(raceCount, 4) << "the race was recorded";
}

TEST_F(RaceFileTest, AFileStoredAllRunningResumesWithNextPlaceOne) {
    Bytes bytes = PlausibleFile(RACE_RUNNING);
    Put16(bytes, LaneAt(1) + 8, 0);
    Put16(bytes, LaneAt(3) + 8, 0);
    Write(bytes);
    Start();
    EXPECT_EQ(nextPlace, 1);
    EXPECT_EQ(raceState, RACE_RESUME);
}

TEST_F(RaceFileTest, AnIntermissionFileStartsANewRaceOnTheFirstTick) {
    // A finished and recorded race: all five home, their race counted.
    Bytes bytes = PlausibleFile(RACE_INTERMISSION);
    const int places[LANE_COUNT] = {3, 2, 5, 1, 4};
    for (int k = 0; k < LANE_COUNT; ++k) {
        Put16(bytes, LaneAt(k) + 4, -1);  // running home,
        Put16(bytes, LaneAt(k) + 8, places[k]);
        Put16(bytes, LaneAt(k) + 12, 21 - 1 - k % 4);  // just behind the start line
        Put16(bytes, EntryAt(20 + k), 1);
        Put16(bytes, EntryAt(20 + k) + 6 + 2 * (places[k] - 1), 1);
    }
    Put16(bytes, 2, 4);
    Write(bytes);
    for (int stored : {RACE_INTERMISSION, RACE_NEW}) {
        Put16(bytes, 0, stored);
        Write(bytes);
        Start();
        ASSERT_EQ(raceState, RACE_NEW);
        SeedRandom(3);
        RaceTick(window);
        EXPECT_EQ(raceState, RACE_RUNNING);
        EXPECT_EQ(raceCount, 4);  // not recorded again
        EXPECT_EQ(nextPlace, 1);
        EXPECT_GE(originY, 40);
        EXPECT_LE(originY, 91);
        for (int k = 0; k < LANE_COUNT; ++k) {
            EXPECT_EQ(field[k].place, 0);
            EXPECT_EQ(field[k].x, originX);
        }
    }
}

TEST_F(RaceFileTest, ASeasonEndFileResumesTheFieldTheSeasonEndSetUp) {
    // Play the 40th race of a season to its end, close during the display, start again.
    SeedRandom(40);
    CentreOrigin();
    ResetRoster();
    raceCount = 39;
    for (int r = 0; r < 27; ++r) {
        racetest::SetEntry(r, 7, 1, 1, 1, 2, 2);
    }
    for (int r = 27; r < 32; ++r) {
        racetest::SetEntry(r, 0, 0);
    }
    raceState = RACE_NEW;
    RaceTick(window);
    while (raceState == RACE_RUNNING) {
        RaceTick(window);
    }
    ASSERT_EQ(raceState, RACE_SEASON_END);
    Lane stored[LANE_COUNT];
    std::copy(field, field + LANE_COUNT, stored);
    SaveRaceFile();

    ResetRosterModule();
    ResetFieldModule();
    ResetRaceCycleModule();
    clientWidth = 640;
    clientHeight = 480;
    raceCount = 9;
    Start();
    EXPECT_EQ(raceState, RACE_RESUME);
    EXPECT_EQ(raceCount, 0);
    EXPECT_EQ(originX, 137);
    EXPECT_EQ(originY, 165);
    for (const RosterEntry& entry : roster) {
        EXPECT_EQ(entry.races, 0);
    }
    for (int k = 0; k < LANE_COUNT; ++k) {
        EXPECT_EQ(field[k].racer, stored[k].racer);
        EXPECT_EQ(field[k].x, 137);
        EXPECT_EQ(field[k].place, 0);
    }
    RaceTick(window);
    EXPECT_EQ(raceState, RACE_RUNNING);
    EXPECT_EQ(field[0].x, 137);  // the board first, then the race goes on
    RaceTick(window);
    EXPECT_GT(field[0].x, 137);
}

TEST_F(RaceFileTest, WithoutAFileTheFirstRaceIsFreshAtTheCentre) {
    raceCount = 12;
    roster[3].races = 4;
    Start();
    ExpectFreshStart();
    SaveRaceFile();
    EXPECT_EQ(Read().size(), 590u);
    EXPECT_FALSE(fs::exists(file + ".bad"));
}

TEST_F(RaceFileTest, DamagedFilesGiveAFreshStartAndAreKept) {
    // what is wrong, how the plausible file is damaged
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"589 bytes", [](Bytes& b) { b.pop_back(); }},
        {"racer 32", [](Bytes& b) { Put16(b, LaneAt(0) + 2, 32); }},
        {"racer -1", [](Bytes& b) { Put16(b, LaneAt(4) + 2, -1); }},
        {"racer repeated", [](Bytes& b) { Put16(b, LaneAt(2) + 2, 20); }},
        {"burst 0", [](Bytes& b) { Put16(b, LaneAt(2) + 6, 0); }},
        {"burst -4", [](Bytes& b) { Put16(b, LaneAt(2) + 6, -4); }},
        {"direction 0", [](Bytes& b) { Put16(b, LaneAt(0) + 4, 0); }},
        {"direction 2", [](Bytes& b) { Put16(b, LaneAt(0) + 4, 2); }},
        {"frame 6", [](Bytes& b) { Put16(b, LaneAt(4), 6); }},
        {"frame -1", [](Bytes& b) { Put16(b, LaneAt(4), -1); }},
        {"places 1 and 3", [](Bytes& b) { Put16(b, LaneAt(1) + 8, 3); }},
        {"place 1 twice", [](Bytes& b) { Put16(b, LaneAt(1) + 8, 1); }},
        {"place 6", [](Bytes& b) { Put16(b, LaneAt(0) + 8, 6); }},
        {"place -1", [](Bytes& b) { Put16(b, LaneAt(0) + 8, -1); }},
        {"burst 5", [](Bytes& b) { Put16(b, LaneAt(2) + 6, 5); }},
        // Origins no screen of 16-bit size gives, each with its lanes moved along.
        {"originX -32768", [](Bytes& b) { MoveOrigin(b, -32768, 64); }},
        {"originX -184", [](Bytes& b) { MoveOrigin(b, -184, 64); }},
        {"originX 32399", [](Bytes& b) { MoveOrigin(b, 32399, 64); }},
        {"originY -76", [](Bytes& b) { MoveOrigin(b, 21, -76); }},
        {"originY 32379", [](Bytes& b) { MoveOrigin(b, 21, 32379); }},
        // Lanes the race step cannot leave where they stand.
        {"a lane 10000 pixels out", [](Bytes& b) { Put16(b, LaneAt(0) + 12, 10000); }},
        {"a runner behind the start line", [](Bytes& b) { Put16(b, LaneAt(4) + 12, 20); }},
        {"a runner going out past the turn", [](Bytes& b) { Put16(b, LaneAt(2) + 12, 21 + 251); }},
        {"a runner going home past turn and burst",
         [](Bytes& b) { Put16(b, LaneAt(0) + 12, 21 + 255); }},
        {"a finisher 5 behind the line", [](Bytes& b) { Put16(b, LaneAt(1) + 12, 16); }},
        {"a finisher on the line", [](Bytes& b) { Put16(b, LaneAt(3) + 12, 21); }},
        {"a lane off its row", [](Bytes& b) { Put16(b, LaneAt(3) + 10, 64 + 91); }},
        {"a resumed race with all five home",
         [](Bytes& b) {
             Put16(b, LaneAt(0) + 8, 3);
             Put16(b, LaneAt(2) + 8, 4);
             Put16(b, LaneAt(4) + 8, 5);
         }},
        {"raceCount 40",
         [](Bytes& b) {
             // 200 races, at most 7 each and the resumed racers at most 6: all else is sound.
             Put16(b, 2, 40);
             const int extra[LANE_COUNT] = {3, 2, 2, 2, 2};
             for (int r = 0; r < ROSTER_SIZE; ++r) {
                 const int races = r >= 20 && r < 25 ? extra[r - 20] : 7;
                 for (int p = 0; p < PLACE_COUNT; ++p) {
                     Put16(b, EntryAt(r) + 6 + 2 * p, 0);
                 }
                 Put16(b, EntryAt(r), races);
                 Put16(b, EntryAt(r) + 14, races);
             }
         }},
        {"raceCount -1", [](Bytes& b) { Put16(b, 2, -1); }},
        {"races -1",
         [](Bytes& b) {
             Put16(b, EntryAt(0), -1);
             Put16(b, EntryAt(0) + 6, -1);
             Put16(b, EntryAt(16), 1);
             Put16(b, EntryAt(16) + 6, 1);
             Put16(b, EntryAt(17), 1);
             Put16(b, EntryAt(17) + 6, 1);
         }},
        {"8 races",
         [](Bytes& b) {
             Put16(b, 2, 5);
             for (int r = 15; r < 17; ++r) {
                 Put16(b, EntryAt(r), r == 15 ? 8 : 2);
                 Put16(b, EntryAt(r) + 14, r == 15 ? 8 : 2);
             }
         }},
        {"a negative place count",
         [](Bytes& b) {
             Put16(b, EntryAt(0) + 6, 2);
             Put16(b, EntryAt(0) + 8, -1);
         }},
        {"places not adding up to races", [](Bytes& b) { Put16(b, EntryAt(3) + 10, 1); }},
        {"races not five per race", [](Bytes& b) { Put16(b, 2, 2); }},
        {"a racer of the resumed race with 7 races",
         [](Bytes& b) {
             // 20 races in 4 races counted: racer 22 has 7 of them, racers 0 to 12 the rest.
             Put16(b, 2, 4);
             Put16(b, EntryAt(22), 7);
             Put16(b, EntryAt(22) + 6, 7);
             for (int r = 13; r < 15; ++r) {
                 Put16(b, EntryAt(r), 0);
                 Put16(b, EntryAt(r) + 6 + 2 * (r % 5), 0);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRosterModule();
        ResetFieldModule();
        ResetRaceFileModule();
        fs::remove(file + ".bad");
        Bytes damaged = PlausibleFile(RACE_RUNNING);
        c.damage(damaged);
        Write(damaged);
        SeedRandom(1);
        Start();
        ExpectFreshStart();
        // Until the save, the damaged file stays where it is.
        EXPECT_EQ(Read(), damaged);
        SaveRaceFile();
        EXPECT_EQ(Read(file + ".bad"), damaged);
        EXPECT_EQ(Read().size(), 590u);
        // The file now written is accepted.
        ResetRaceFileModule();
        Start();
        SaveRaceFile();
        EXPECT_EQ(Read(file + ".bad"), damaged);
    }
}

TEST_F(RaceFileTest, TheDamageCasesAreSingleFaults) {
    // Each damage above is checked against a file the loader accepts; this one, with bytes past
    // the 590th, is accepted too and its extra bytes ignored.
    Bytes longer = PlausibleFile(RACE_RUNNING);
    longer.insert(longer.end(), {1, 2, 3, 4});
    Write(longer);
    Start();
    EXPECT_EQ(raceCount, 3);
    EXPECT_EQ(originX, 21);
    SaveRaceFile();
    EXPECT_EQ(Read(), PlausibleFile(RACE_RESUME));
    EXPECT_FALSE(fs::exists(file + ".bad"));
}

TEST_F(RaceFileTest, FilesAtTheEdgesOfWhatRunsProduceAreAcceptedAndTheirRacesEnd) {
    // The extreme origins of any 16-bit screen, with runners at the extremes of the track: one
    // just past the turn and its burst going home, one at the turn still going out, and
    // finishers a burst behind the line. Each race ends within what a race from the start line
    // takes at the slowest (one pixel a tick out past the turn and home again).
    const int slowestRace = (250 + 1) + (250 + 4 + 1);
    const int origins[][2] = {{-183, -75}, {32398, 32378}, {-183, 32378}, {32398, -75}, {21, 64}};
    for (const auto& origin : origins) {
        SCOPED_TRACE(std::to_string(origin[0]) + ", " + std::to_string(origin[1]));
        Bytes bytes = PlausibleFile(RACE_RUNNING);
        Put16(bytes, LaneAt(0) + 12, 21 + 254);  // going home
        Put16(bytes, LaneAt(2) + 12, 21 + 250);  // going out
        Put16(bytes, LaneAt(1) + 12, 21 - 4);    // home, place 2
        Put16(bytes, LaneAt(4) + 12, 21);        // going home, on the line
        MoveOrigin(bytes, origin[0], origin[1]);
        ResetRaceFileModule();
        Write(bytes);
        Start();
        // Accepted: the race goes on as stored (moved onto this screen where it lay off it).
        ASSERT_FALSE(fs::exists(file + ".bad")) << "refused";
        ASSERT_EQ(nextPlace, 3);
        ASSERT_EQ(field[0].x - originX, 254);
        ASSERT_EQ(field[2].x - originX, 250);
        for (unsigned seed : {1u, 77u, 4242u}) {
            SeedRandom(WORD(seed));
            int ticks = 0;
            RaceTick(window);  // the board first
            while (raceState == RACE_RUNNING && ticks < 100000) {
                RaceTick(window);
                ++ticks;
            }
            EXPECT_EQ(raceState, RACE_INTERMISSION);
            EXPECT_LE(ticks, slowestRace);
            ResetRosterModule();
            ResetFieldModule();
            ResetRaceFileModule();
            Start();
        }
    }
}

TEST_F(RaceFileTest, AFailedSaveLeavesTheOldFileWhole) {
    // The disk is full: the writes fail once the temporary file is open.
    const Bytes old = PlausibleFile(RACE_RUNNING);
    Write(old);
    Start();
    raceCount = 9;
    originX = 99;
    platform::FailFileWrites(true);
    testing::internal::CaptureStderr();
    SaveRaceFile();
    const std::string told = testing::internal::GetCapturedStderr();
    platform::FailFileWrites(false);
    EXPECT_EQ(Read(), old);
    EXPECT_EQ(FilesIn(directory), std::vector<std::string>{"vell.dat"}) << "no temporary left";
    EXPECT_EQ(told,
              "fendash: cannot save the race in vell.dat (the writes failed); the next start goes "
              "on from the race saved before\n");
}

// A guest beside another copy that owns the Windows directory reads the stored race and goes
// on with it, and writes nothing: the owner's file stays as it was, byte for byte.
TEST_F(RaceFileTest, AGuestReadsTheStoredRaceAndNeverWritesIt) {
    const Bytes stored = PlausibleFile(RACE_RUNNING);
    Write(stored);
    platform::Current().mutableOptions().guest = true;
    Start();
    EXPECT_EQ(raceCount, 3) << "the stored race was not read";
    raceCount = 9;
    originX = 99;
    testing::internal::CaptureStderr();
    SaveRaceFile();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a guest saves nothing on purpose";
    platform::Current().mutableOptions().guest = false;
    EXPECT_EQ(Read(), stored);
    EXPECT_EQ(FilesIn(directory), std::vector<std::string>{"vell.dat"}) << "no temporary left";
    SaveRaceFile();  // the owner writes as always
    EXPECT_NE(Read(), stored);

    // Nor does a guest set aside a file it refused: that is the owner's to keep.
    Bytes damaged = stored;
    damaged[2] = 0x7F;
    Write(damaged);
    platform::Current().mutableOptions().guest = true;
    ResetRaceFileModule();
    Start();
    SaveRaceFile();
    platform::Current().mutableOptions().guest = false;
    EXPECT_EQ(Read(), damaged);
    EXPECT_EQ(FilesIn(directory), std::vector<std::string>{"vell.dat"});
}

TEST_F(RaceFileTest, AWindowsDirectoryOfAnyLengthKeepsTheRace) {
    // Around the 200 bytes a path buffer once held, Windows' old 260, and far beyond, in parts
    // that a file system takes.
    for (size_t length : {190u, 191u, 300u, 3000u}) {
        SCOPED_TRACE(testing::Message() << length << " characters");
        const std::string base = directory + "/" + std::to_string(length);
        std::string deep = base;
        while (deep.size() < length)
            deep += "/" + std::string(std::min<size_t>(length - deep.size() - 1, 200), 'd');
        ASSERT_EQ(deep.size(), length);
        fs::create_directories(deep);
        platform::SetWindowsDirectory(deep);
        Write(PlausibleFile(RACE_RUNNING), deep + "/vell.dat");
        ResetRosterModule();
        Start();
        EXPECT_EQ(raceCount, 3) << "the stored race was not read";
        raceCount = 4;
        SaveRaceFile();
        EXPECT_EQ(Get16(Read(deep + "/vell.dat"), 2), 4) << "the race was not saved";
        fs::remove_all(base);
    }
}

TEST_F(RaceFileTest, WithoutAWindowsDirectoryNothingIsReadOrWritten) {
    platform::SetWindowsDirectory("");
    raceCount = 4;
    Start();
    ExpectFreshStart();
    SaveRaceFile();
    EXPECT_TRUE(fs::is_empty(directory));
}

}  // namespace
