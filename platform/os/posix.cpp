// The operating-system seam on POSIX systems.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#ifndef __EMSCRIPTEN__
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#ifndef __EMSCRIPTEN__
#include <condition_variable>
#include <memory>
#include <thread>
#endif

#include "platform/os/os.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// In a browser the files live in memory, each tab with its own: the page copies a replaced
// file to its storage, and a lock on a file keeps out only this tab's copies, so the page,
// which sees its other tabs, says whether one of them holds it. Under Node neither is there.
// clang-format off
EM_JS(void, fendash_file_replaced, (const char* path), {
    if (Module.onFileSaved)
        Module.onFileSaved(UTF8ToString(path));
});
EM_JS(int, fendash_lock_held_elsewhere, (const char* path), {
    return Module.lockHeldElsewhere && Module.lockHeldElsewhere(UTF8ToString(path)) ? 1 : 0;
});
// clang-format on
#endif

namespace platform::os {

namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// A temporary beside path that no other writer uses: made exclusively, so that a file or a
// link already there is never written through.
int MakeTemporary(const std::string& path, std::string* temporary) {
    *temporary = path + std::string(kTemporaryMark) + "XXXXXX" + std::string(kTemporaryEnd);
    return mkostemps(temporary->data(), int(kTemporaryEnd.size()), O_CLOEXEC);
}

void Pause(int ms) {
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Flushes the directory that holds path, so that a rename in it survives a power cut. Best
// effort: some file systems cannot flush a directory, and the file itself is in place already.
void SyncDirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : path.substr(0, slash);
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// The signal hand-off: set once while a TerminationSignals lives; a signal handler can reach
// nothing else.
std::atomic<void (*)()> signalHandler{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "read in signal handlers");
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previousActions[std::size(kSignals)];
volatile std::sig_atomic_t lastSignal = 0;

void OnSignal(int number) {
    lastSignal = number;
    if (void (*handler)() = signalHandler.load())
        handler();
}

}  // namespace

bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, std::string* error,
                 const WriteFaults& faults) {
    // A read-only file stays as it is, as the system would keep it if it were written in
    // place; the rename alone would replace it, since only the directory's mode counts there.
    struct stat target;
    if (stat(path.c_str(), &target) == 0) {
        if ((target.st_mode & 0222) == 0) {
            *error = "the file is read-only";
            return false;
        }
        if (access(path.c_str(), W_OK) != 0) {
            *error = std::strerror(errno);
            return false;
        }
    }
    std::string temporary;
    int fd = MakeTemporary(path, &temporary);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    struct stat existing;
    mode_t mode = stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
    const size_t half = size / 2;
    errno = 0;
    bool written = !faults.failWrites && WriteAll(fd, data, half);
    if (written && faults.delayMs > 0)
        Pause(faults.delayMs);
    written = written && WriteAll(fd, data + half, size - half) && fchmod(fd, mode) == 0 &&
              fsync(fd) == 0;
    if (!written)
        *error = faults.failWrites ? "the writes failed" : std::strerror(errno ? errno : EIO);
    // A failing close can still mean lost data (deferred write errors), so it counts too.
    if (close(fd) != 0 && written) {
        *error = std::strerror(errno);
        written = false;
    }
    if (written && rename(temporary.c_str(), path.c_str()) != 0) {
        *error = std::strerror(errno);
        written = false;
    }
    if (!written) {
        unlink(temporary.c_str());
        return false;
    }
    SyncDirectoryOf(path);
#ifdef __EMSCRIPTEN__
    fendash_file_replaced(path.c_str());
#endif
    return true;
}

bool RenameFile(const std::string& from, const std::string& to, std::string* error) {
    if (rename(from.c_str(), to.c_str()) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    SyncDirectoryOf(to);
    return true;
}

bool RemoveFile(const std::string& path, std::string* error) {
    if (unlink(path.c_str()) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

bool ListDirectory(const std::string& path, std::vector<std::string>* names) {
    names->clear();
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr)
        return false;
    while (const struct dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names->push_back(name);
    }
    closedir(directory);
    return true;
}

ReadResult ReadRegularFile(const std::string& path, size_t limit, std::string* bytes,
                           std::string* error) {
    bytes->clear();
    // Looked at before it is opened, too: under Node's file system (the web build's program
    // for Node) an open does not take O_NONBLOCK, and a FIFO would block it.
    struct stat before;
    if (stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        *error = "not a regular file";
        return ReadResult::Refused;
    }
    // Non-blocking, so that opening a FIFO returns at once; it is refused below.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        int why = errno;
        struct stat info;
        if (why == ENOENT || why == ENOTDIR || (lstat(path.c_str(), &info) != 0 && errno == ENOENT))
            return ReadResult::Missing;
        *error = std::strerror(why);
        return ReadResult::Refused;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        *error = "not a regular file";
        return ReadResult::Refused;
    }
    // Grown as it is read, so that a generous limit costs nothing for a small file.
    const size_t want = limit + 1;
    size_t got = 0;
    while (got < want) {
        const size_t chunk = std::min<size_t>(want - got, 64 * 1024);
        bytes->resize(got + chunk);
        ssize_t n = read(fd, bytes->data() + got, chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0) {
            *error = std::strerror(errno);
            close(fd);
            bytes->clear();
            return ReadResult::Refused;
        }
        got += size_t(n);
        if (n == 0)
            break;
    }
    close(fd);
    bytes->resize(got);
    return ReadResult::Read;
}

namespace {

#ifndef __EMSCRIPTEN__
// Waits for the lock on fd in the system's queue of waiters, up to waitMs. A blocking flock has
// no timeout of its own, so a thread waits in it, on a descriptor of the same open file (the
// lock belongs to the open file, so what that thread gets, fd holds). A thread that is given up
// on lets the lock go as soon as it gets it; the caller then has to use another open file, as
// the one it holds would come to hold the lock after all.
bool WaitInTurn(int fd, int waitMs) {
    struct Turn {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false, abandoned = false, got = false;
    };
    auto turn = std::make_shared<Turn>();
    const int waiter = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (waiter < 0)
        return false;
    std::thread([turn, waiter] {
        int result;
        do
            result = flock(waiter, LOCK_EX);
        while (result != 0 && errno == EINTR);
        std::lock_guard<std::mutex> guard(turn->mutex);
        turn->got = result == 0;
        turn->finished = true;
        if (turn->abandoned)
            close(waiter);  // nobody waits for it any more: the lock goes with it
        turn->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> guard(turn->mutex);
    turn->done.wait_for(guard, std::chrono::milliseconds(waitMs), [&] { return turn->finished; });
    if (turn->finished) {
        close(waiter);  // fd keeps what it got
        return turn->got;
    }
    turn->abandoned = true;
    return false;
}
#endif

}  // namespace

FileLock::FileLock(const std::string& path, int waitMs, Kind kind) : kind_(kind) {
    auto openIt = [&] {
        return kind == Kind::Directory
                   ? open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                   : open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    };
    int fd = openIt();
    handle_ = fd;
    if (fd < 0) {
        error_ = std::strerror(errno);
        return;
    }
    held_ = flock(fd, LOCK_EX | LOCK_NB) == 0;
#ifdef __EMSCRIPTEN__
    // A tab's files are its own, so its flock keeps out only this tab's copies (which never
    // wait on each other); the page, which sees its other tabs, says whether one of them holds
    // a file's lock.
    held_ = held_ && (kind == Kind::Directory || !fendash_lock_held_elsewhere(path.c_str()));
    (void)waitMs;
#else
    if (held_ || waitMs <= 0)
        return;
    held_ = WaitInTurn(fd, waitMs);
    if (!held_) {
        // The open file given up on may still be given the lock: this one must not hold it.
        close(fd);
        handle_ = openIt();
        if (handle_ < 0)
            error_ = std::strerror(errno);
    }
#endif
}

FileLock::~FileLock() {
    if (handle_ >= 0)
        close(int(handle_));  // also releases the lock
}

TerminationSignals::TerminationSignals(void (*handler)()) {
    signalHandler.store(handler);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &previousActions[i]);
}

TerminationSignals::~TerminationSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &previousActions[i], nullptr);
    signalHandler.store(nullptr);
}

void EndByTerminationSignal() {
    const int number = lastSignal;
    if (number == 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(number);
}

bool MakeDirectories(const std::string& path, std::string* error) {
    std::string partial;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        partial = path.substr(0, slash);
        at = slash + 1;
        if (partial.empty())
            continue;
        struct stat info;
        if (stat(partial.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                *error = partial + " is not a directory";
                return false;
            }
            continue;
        }
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot create " + partial + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

std::optional<std::string> UserConfigDirectory(const std::string& name) {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/" + name;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/" + name;
    return std::nullopt;
}

std::optional<std::string> ExecutablePath() {
    char* path = realpath("/proc/self/exe", nullptr);  // Linux; other systems: nothing
    if (path == nullptr)
        return std::nullopt;
    std::string result = path;
    std::free(path);
    return result;
}

void* ModuleSymbol(const std::string& path, const char* symbol, std::string* error) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        *error = why ? why : "cannot load " + path;
        return nullptr;
    }
    void* found = dlsym(module, symbol);
    if (found == nullptr)
        *error = path + " has no " + symbol;
    return found;
}

namespace {
// The holds on secrets and what they replaced; the program is single-threaded, but a mutex
// costs nothing here and keeps the count right for tests that use threads.
std::mutex secretMutex;
int secretHolds = 0;
int dumpableBefore = 1;
struct rlimit coreBefore {};
bool coreLimitSaved = false;
}  // namespace

// Whether the process may dump core or be attached to (Linux's prctl); a system without it
// (a browser's) has no core dumps to turn off.
static int Dumpable() {
#ifdef PR_GET_DUMPABLE
    return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
#else
    return 0;
#endif
}

static void SetDumpable(int dumpable) {
#ifdef PR_SET_DUMPABLE
    prctl(PR_SET_DUMPABLE, dumpable, 0, 0, 0);
#else
    (void)dumpable;
#endif
}

void HoldSecret() {
    std::lock_guard<std::mutex> guard(secretMutex);
    if (secretHolds++ > 0)
        return;
    dumpableBefore = Dumpable();
    SetDumpable(0);
    coreLimitSaved = getrlimit(RLIMIT_CORE, &coreBefore) == 0;
    if (coreLimitSaved) {
        struct rlimit none = coreBefore;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &none);
    }
}

void ReleaseSecret() {
    std::lock_guard<std::mutex> guard(secretMutex);
    if (secretHolds == 0 || --secretHolds > 0)
        return;
    if (coreLimitSaved)
        setrlimit(RLIMIT_CORE, &coreBefore);
    if (dumpableBefore > 0)
        SetDumpable(dumpableBefore);
}

bool CoreDumpsAllowed() {
    struct rlimit core;
    return Dumpable() > 0 && getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur != 0;
}

bool DisplayAvailable(std::string* name, std::string* advice) {
#ifdef __EMSCRIPTEN__
    *name = "the page";  // in a browser the page is the display
    advice->clear();
    return true;
#else
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (display && *display) {
        *name = std::string("DISPLAY=") + display;
        *advice = "set DISPLAY to a running X display";
        return true;
    }
    if (wayland && *wayland) {
        *name = std::string("WAYLAND_DISPLAY=") + wayland;
        *advice =
            "set WAYLAND_DISPLAY to the socket of a running Wayland compositor (in "
            "$XDG_RUNTIME_DIR), or DISPLAY to an X display";
        return true;
    }
    *name = "DISPLAY and WAYLAND_DISPLAY are not set";
    *advice =
        "set DISPLAY to an X display (e.g. DISPLAY=:0) or WAYLAND_DISPLAY to a Wayland "
        "compositor's socket (e.g. WAYLAND_DISPLAY=wayland-0)";
    return false;
#endif
}

void ReportProblem(const std::string& line, const std::string& logDirectory) {
    (void)logDirectory;  // stderr is where a user of this system looks
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

int64_t WallClockSeconds() {
    return int64_t(std::time(nullptr));
}

// On POSIX stdout and stderr always lead somewhere (a terminal, a file, a pipe, /dev/null).
struct KeptOutput::Kept {};
KeptOutput::KeptOutput() = default;
KeptOutput::~KeptOutput() = default;
std::string KeptOutput::TakeText() {
    return {};
}
void KeptOutput::Show(const char*, bool) {}

}  // namespace platform::os
