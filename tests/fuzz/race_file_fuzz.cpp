// The race data file: any bytes as vell.dat, then the race ticks that follow. Whatever the
// loader accepts must make a race that ends within the ticks of a normal race, and the saves
// must write the 590 bytes.
#include <cstdint>
#include <filesystem>

#include "race/field.h"
#include "race/race_cycle.h"
#include "race/race_file.h"
#include "race/roster.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnsureContext();
    const std::string dir = fuzz::WindowsDirectory();
    std::filesystem::remove(dir + "/vell.dat.bad");
    fuzz::WriteFile("vell.dat", data, size);
    ResetRosterModule();
    ResetFieldModule();
    ResetRaceCycleModule();
    ResetRaceFileModule();
    clientWidth = 640;
    clientHeight = 480;
    raceState = RACE_RESUME;
    CentreOrigin();
    SeedRandom(uint16_t(size));
    LoadRaceFile();
    // A refused file is set aside by the save; the fresh race that follows it is the normal
    // tests' business, and skipping it keeps the runs fast.
    SaveRaceFile();
    if (std::filesystem::exists(dir + "/vell.dat.bad"))
        return 0;
    // The slowest race from the start line: out past the turn and home at a pixel a tick.
    const int slowestRace = 2 * (TURN_OFFSET + 4) + 2;
    int ticks = 0;
    while (raceState == RACE_RESUME || raceState == RACE_NEW || raceState == RACE_RUNNING) {
        RaceTick(0);
        if (++ticks > slowestRace + 2)
            fuzz::Broken("a race from an accepted file does not end");
    }
    SaveRaceFile();
    if (std::filesystem::file_size(dir + "/vell.dat") != RACE_FILE_SIZE)
        fuzz::Broken("the save did not write the whole file");
    return 0;
}
