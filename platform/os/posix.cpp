// The operating-system seam on POSIX systems.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#ifndef __EMSCRIPTEN__
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/os/os.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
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
    *temporary = path + ".XXXXXX";
    return mkostemp(temporary->data(), O_CLOEXEC);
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

bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, WriteFault fault) {
    // A read-only file stays as it is, as the system would keep it if it were written in
    // place; the rename alone would replace it, since only the directory's mode counts there.
    struct stat target;
    if (stat(path.c_str(), &target) == 0 &&
        ((target.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0))
        return false;
    std::string temporary;
    int fd = MakeTemporary(path, &temporary);
    if (fd < 0)
        return false;
    struct stat existing;
    mode_t mode = stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
    bool written = fault == WriteFault::None && WriteAll(fd, data, size) && fchmod(fd, mode) == 0 &&
                   fsync(fd) == 0;
    // A failing close can still mean lost data (deferred write errors), so it counts too.
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
#ifdef __EMSCRIPTEN__
    // In a browser the files live in memory until the page copies them to its storage.
    EM_ASM({
        if (Module.onFileSaved)
            Module.onFileSaved();
    });
#endif
    return true;
}

ReadResult ReadRegularFile(const std::string& path, size_t limit, std::string* bytes,
                           std::string* error) {
    bytes->clear();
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
    bytes->resize(limit + 1);
    size_t got = 0;
    while (got < bytes->size()) {
        ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0) {
            *error = std::strerror(errno);
            close(fd);
            bytes->clear();
            return ReadResult::Refused;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    close(fd);
    bytes->resize(got);
    return ReadResult::Read;
}

FileLock::FileLock(const std::string& path, int waitMs, Kind kind) : kind_(kind) {
    int fd = kind == Kind::Directory
                 ? open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                 : open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    handle_ = fd;
    if (fd < 0) {
        error_ = std::strerror(errno);
        return;
    }
    const int stepMs = 5;
    for (int waited = 0;; waited += stepMs) {
        held_ = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (held_ || waited >= waitMs)
            return;
        struct timespec pause = {0, stepMs * 1000000L};
        nanosleep(&pause, nullptr);
    }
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

int64_t WallClockSeconds() {
    return int64_t(std::time(nullptr));
}

}  // namespace platform::os
