// The operating-system seam on POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/os/os.h"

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

void OnSignal(int) {
    if (void (*handler)() = signalHandler.load())
        handler();
}

}  // namespace

bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, WriteFault fault) {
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
    return true;
}

FileLock::FileLock(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    handle_ = fd;
    held_ = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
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

bool DisplayAvailable() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

int64_t WallClockSeconds() {
    return int64_t(std::time(nullptr));
}

}  // namespace platform::os
