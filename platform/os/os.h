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
// (0600 when new). A file that may not be written (read-only by its mode, or not writable by
// this user) is not replaced. On failure false, with the old file as it was and no temporary
// left.
// WriteFault::FailWrites makes the writes fail once the temporary is open, as on a full disk.
enum class WriteFault { None, FailWrites };
bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size,
                 WriteFault fault = WriteFault::None);

// Reads the regular file at path: at most limit + 1 bytes, so that the caller can tell a file
// longer than limit. A FIFO, a device or a directory is never read (it could block or never
// end). Missing when there is no file (*error says nothing then); Refused, with *error, when
// something is there that cannot be read: not a regular file, no permission, an I/O error, no
// descriptor left.
enum class ReadResult { Read, Missing, Refused };
ReadResult ReadRegularFile(const std::string& path, size_t limit, std::string* bytes,
                           std::string* error);

// An exclusive lock on a file, held for the object's life; the file is created when missing
// (never through a link). waitMs 0 takes it without waiting; otherwise it waits up to that long
// for another holder to let go. held() is false when another process holds it; failed() when
// the file could not be opened at all (then nobody is known to hold it, and error() says why).
// Kind::Directory locks an existing directory instead (nothing is created).
class FileLock {
  public:
    enum class Kind { File, Directory };
    explicit FileLock(const std::string& path, int waitMs = 0, Kind kind = Kind::File);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return held_; }
    bool failed() const { return handle_ < 0; }
    const std::string& error() const { return error_; }
    Kind kind() const { return kind_; }

  private:
    intptr_t handle_ = -1;
    bool held_ = false;
    Kind kind_ = Kind::File;
    std::string error_;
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

// When a termination signal came while a TerminationSignals lived, ends the process by that
// signal as though it had never been caught, so that a parent sees how it ended; returns
// otherwise (also on systems where nothing ends by a signal).
void EndByTerminationSignal();

// Makes a directory and its parents (0700 for the new ones); false with *error set when a part
// is not a directory or cannot be made.
bool MakeDirectories(const std::string& path, std::string* error);
// The folder where this user's settings live by the system's convention, for a program of the
// given name: $XDG_CONFIG_HOME/NAME, else ~/.config/NAME (on Windows %APPDATA%/Name); nothing
// when neither is known.
std::optional<std::string> UserConfigDirectory(const std::string& name);

// The running executable's own path with every link resolved; nothing when it is not known.
std::optional<std::string> ExecutablePath();
// Loads the shared module at path (once; it stays loaded) and finds the named symbol in it;
// nullptr with *error set when either fails.
void* ModuleSymbol(const std::string& path, const char* symbol, std::string* error);
// Secrets in memory (a typed password): while at least one hold is taken, the process writes
// no core dump and cannot be attached to by a debugger of the same user; when the last hold is
// let go, both come back as they were. Process-wide, counted.
void HoldSecret();
void ReleaseSecret();
// Whether a core dump would be written now (for tests).
bool CoreDumpsAllowed();
// Whether there is a display to show windows on. POSIX: $DISPLAY or $WAYLAND_DISPLAY set, the
// X display first (a browser page, in the web build); Windows: always, its desktop is there.
// *name says which, in a form for messages ("DISPLAY=:0"), or that there is none; *advice what
// to set when it is missing or cannot be reached (empty where nothing is to be set).
bool DisplayAvailable(std::string* name, std::string* advice);

// Seconds since 1970 by the system's wall clock.
int64_t WallClockSeconds();

}  // namespace platform::os
