// The operating-system seam: every call the platform makes into the operating system, behind
// one small interface, so that another system needs one more implementation file and no
// #ifdef elsewhere. posix.cpp implements it for Linux and the other POSIX systems, win32.cpp for
// Windows (the build picks one).
//
// Owns: nothing but the process-wide signal hand-off. Includes nothing of the project; every
// other part of the platform may include it. Paths are UTF-8 with '/' separators.
//
// Contract: no call throws; failures come back as false or an empty result with a message
// where one is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::os {

// Replaces the file at path with the bytes, whole or not at all: they go to a temporary file
// of a name of its own in the same directory (created exclusively, never through a link), are
// flushed to the disk, and the temporary is renamed over the path; the file keeps its mode
// (0600 when new). On failure false, with the old file as it was and no temporary left.
// WriteFault::FailWrites makes the writes fail once the temporary is open, as on a full disk.
enum class WriteFault { None, FailWrites };
bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size,
                 WriteFault fault = WriteFault::None);

// An exclusive lock on a file, taken without waiting and held for the object's life; the file
// is created when missing. held() is false when another process holds it; failed() when the
// file could not be opened at all (then nobody is known to hold it).
class FileLock {
  public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return held_; }
    bool failed() const { return handle_ < 0; }

  private:
    intptr_t handle_ = -1;
    bool held_ = false;
};

// While it lives, the termination signals of the system (SIGTERM, SIGINT, SIGHUP; on Windows the
// console's control events) call handler, which must be safe in a signal handler and on another
// thread; the previous handling comes back afterwards.
class TerminationSignals {
  public:
    explicit TerminationSignals(void (*handler)());
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;
};

// Makes a directory and its parents (0700 for the new ones); false with *error set when a part
// is not a directory or cannot be made.
bool MakeDirectories(const std::string& path, std::string* error);
// The folder where this user's settings live by the system's convention, for a program of the
// given name: $XDG_CONFIG_HOME/NAME, else ~/.config/NAME (on Windows %APPDATA%/Name); nothing
// when neither is known.
std::optional<std::string> UserConfigDirectory(const std::string& name);

// True when there is a display to show windows on: $DISPLAY or $WAYLAND_DISPLAY set (always on
// Windows, whose desktop is always there).
bool DisplayAvailable();

// Seconds since 1970 by the system's wall clock.
int64_t WallClockSeconds();

}  // namespace platform::os
