// The race data file: the whole race state between runs of the saver, 590 bytes, little-endian,
// in the Windows directory.
#pragma once

#include "win16/wintypes.h"

#define RACE_FILE_NAME "vell.dat"  // in the Windows directory
#define RACE_FILE_SIZE 590

// Reads the file into raceState (mapped), raceCount, the origin, the roster and the field, and
// sets nextPlace. Without a file, or with one that no run could have written, it sets up a fresh
// field and roster and leaves raceState and the origin as they are. A file that is there but
// cannot be read is said so once (LogProblem), and no save of this process replaces it.
void LoadRaceFile(LPCSTR fileName = RACE_FILE_NAME);
// Writes the same variables, replacing the old file whole or not at all. A file that the last
// LoadRaceFile refused is first kept beside it, its name followed by ".bad". A save that fails
// says so and why (LogProblem); the old file then stays for the next start.
void SaveRaceFile(LPCSTR fileName = RACE_FILE_NAME);

// Tests: forgets a refused file, as at process start.
void ResetRaceFileModule(void);
