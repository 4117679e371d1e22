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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::os {

// The temporaries ReplaceFile makes beside a file: the file's name, kTemporaryMark, a part of
// letters, digits and '-' that tells writers apart, and kTemporaryEnd (for example
// "vell.dat.fendash-Xq3ab9.tmp"). IsReplacementTemporary tells such a name from any other, so
// that those a killed writer left behind can be found and no file of another naming is taken
// for one.
constexpr std::string_view kTemporaryMark = ".fendash-";
constexpr std::string_view kTemporaryEnd = ".tmp";
inline bool IsReplacementTemporary(std::string_view name) {
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0 || name.size() < kTemporaryEnd.size() ||
        name.substr(name.size() - kTemporaryEnd.size()) != kTemporaryEnd)
        return false;
    const size_t from = mark + kTemporaryMark.size(), to = name.size() - kTemporaryEnd.size();
    if (to <= from || to - from > 32)
        return false;
    for (char c : name.substr(from, to - from))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-'))
            return false;
    return true;
}

// Replaces the file at path with the bytes, whole or not at all: they go to a temporary file
// of a name of its own in the same directory (created exclusively, never through a link), are
// flushed to the disk, and the temporary is renamed over the path, and the rename flushed to the
// disk too; the file keeps its mode (0600 when new). A file that may not be written (read-only by
// its mode, or not writable by this user) is not replaced. On Windows a file that another
// program holds open is tried again for a few seconds. On failure false, with *error saying why
// (the system's words, "Permission denied", "No space left on device"), the old file as it was
// and no temporary left. In a browser the page is told of each replaced file, to keep it.
// Faults, for tests: failWrites makes the writes fail once the temporary is open, as on a full
// disk; delayMs waits that long with the temporary half written, as slow storage would.
struct WriteFaults {
    bool failWrites = false;
    int delayMs = 0;
};
bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, std::string* error,
                 const WriteFaults& faults = {});

// Renames the file from over to (which it replaces when there), and flushes the rename to the
// disk; false with *error set when it cannot.
bool RenameFile(const std::string& from, const std::string& to, std::string* error);
// Removes the file; false with *error set when it cannot.
bool RemoveFile(const std::string& path, std::string* error);
// The names in the directory (not "." or ".."), in the order the system gives them; false when
// it cannot be listed.
bool ListDirectory(const std::string& path, std::vector<std::string>* names);

// Reads the regular file at path: at most limit + 1 bytes, so that the caller can tell a file
// longer than limit (memory grows with what is read, not with the limit). A FIFO, a device or a
// directory is never read (it could block or never end). Missing when there is no file (*error says
// nothing then); Refused, with *error, when something is there that cannot be read: not a regular
// file, no permission, an I/O error, no descriptor left.
enum class ReadResult { Read, Missing, Refused };
ReadResult ReadRegularFile(const std::string& path, size_t limit, std::string* bytes,
                           std::string* error);

// An exclusive lock on a file, held for the object's life; the file is created when missing
// (never through a link). waitMs 0 takes it without waiting; otherwise it waits up to that long
// for another holder to let go. held() is false when another process holds it; failed() when
// the file could not be opened at all (then nobody is known to hold it, and error() says why).
// Kind::Directory locks an existing directory instead (nothing is created), and its waiters take
// turns in the order they came, as a blocking lock gives it (no polling), so that many writers
// at once each get their turn within the wait. In a browser a file's lock is held across the
// page's tabs, as the page tells it.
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

// Tells the user of a problem the program cannot show on its screen (a race or a setting that
// could not be kept): the line on stderr (in a browser, its console); on Windows, where a
// screen saver has no console, also in the debugger's output and, with the date and time, as a
// line of fendash.log in logDirectory (when it is not empty). The log is started afresh, its
// last part kept as fendash.log.old, once it grows beyond 64 KB.
void ReportProblem(const std::string& line, const std::string& logDirectory);

// Seconds since 1970 by the system's wall clock.
int64_t WallClockSeconds();

// What the process writes on stdout and stderr for the user, where a stream leads nowhere: a
// Windows program started from Explorer, a shortcut or the screen-saver settings has no console
// and no standard handles, so its usage errors and messages would be lost. While the object
// lives, such a stream's text is kept; Show puts all that was kept in one message box and waits
// for the user to close it. A stream that leads somewhere (a console, a file, a pipe; on POSIX
// always) is left as it is, and Show then shows nothing.
class KeptOutput {
  public:
    KeptOutput();
    ~KeptOutput();
    KeptOutput(const KeptOutput&) = delete;
    KeptOutput& operator=(const KeptOutput&) = delete;
    // The box has the title and an error's icon when failed, else a notice's; nothing is shown
    // when nothing was kept. Later output leads nowhere.
    void Show(const char* title, bool failed);

  private:
    struct Kept;
    std::string TakeText();  // what was kept, the streams leading nowhere again
    std::unique_ptr<Kept> kept_;
};

}  // namespace platform::os
