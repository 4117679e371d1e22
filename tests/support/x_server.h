// Private X servers for the tests that need a real display: an Xvfb of the test's own, and
// its root window read back with xwd.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace xtest {

// True when the program is on PATH.
bool OnPath(const char* program);

// Xvfb on a display number of its own, killed when the test ends (and by the kernel if the
// test dies first). While it runs, DISPLAY names it and SDL is told to use X11.
class XServer {
  public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() { Stop(); }

    // Tries the numbers first .. first + count - 1, starting at one picked by the process id
    // so that tests running side by side try different ones (Xvfb refuses a number that is
    // taken). sharedMemory false: a server without MIT-SHM, as a display on another machine
    // behaves.
    bool Start(int width, int height, int first, int count, bool sharedMemory = true);
    void Stop();
    bool Running();
    // Stops and restarts the server's process, as a busy server keeps a client waiting.
    void Pause();
    void Resume();
    const std::string& display() const { return display_; }

  private:
    bool TryStart(int number, int width, int height, bool sharedMemory);
    pid_t pid_ = -1;
    int pipe_ = -1;  // Xvfb's ready pipe, open until the server has gone
    std::string display_;
};

// Xephyr inside the current X server (DISPLAY), on a display number of its own, with the
// arguments given after the number (-screen, +xinerama, -resizeable...). While it lives DISPLAY
// names it; afterwards the server it runs in again. ok() is false when none could be started.
class Xephyr {
  public:
    explicit Xephyr(const std::vector<std::string>& arguments);
    ~Xephyr();
    Xephyr(const Xephyr&) = delete;
    Xephyr& operator=(const Xephyr&) = delete;
    bool ok() const { return pid_ > 0; }
    // Resizes Xephyr's window in the server it runs in, as a user drags its corner (with
    // -resizeable, Xephyr's screen takes that size).
    bool ResizeWindow(int width, int height) const;

  private:
    std::string host_, nested_;
    pid_t pid_ = -1;
};

// A screen's pixels as 0x00RRGGBB, row by row.
struct Capture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // The topmost row with at least `run` pixels of the colour; -1 when none.
    int FirstRowWith(uint32_t colour, int run) const;
};

// The root window of DISPLAY, read with xwd (which writes 24 or 32 bits per pixel); false when
// it cannot be read.
bool CaptureRoot(Capture* out);

}  // namespace xtest
