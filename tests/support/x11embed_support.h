// What the embedding tests need of X, behind plain C++ names: Xlib's macros (None, Status,
// Bool...) clash with GoogleTest's, so only x11embed_support.cpp includes Xlib.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace xtest {

// A private Xvfb on :number, ended by the destructor. ok() is false when Xvfb is missing or
// did not start; DISPLAY is set to it while it lives. sharedMemory false: a server without
// MIT-SHM, as a display on another machine behaves. screens: how many X screens of that size
// (several monitors as two screens, as XScreenSaver serves them one copy each).
class Server {
  public:
    Server(int number, int width, int height, bool sharedMemory = true, int screens = 1);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    bool ok() const { return pid_ > 0; }
    std::string name() const {
        std::string name = ":";  // appended: GCC 12 warns falsely (-Wrestrict) on ":" + string
        return name += std::to_string(number_);
    }

  private:
    int number_;
    pid_t pid_ = -1;
    std::string oldDisplay_;
    bool hadDisplay_ = false;
};

// The test's own connection to $DISPLAY: windows it makes, and what it reads back.
class Client {
  public:
    // The display of $DISPLAY, or that of the name (":N.1" for the second screen).
    Client();
    explicit Client(const std::string& display);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    bool ok() const { return display_ != nullptr; }

    unsigned long Root() const;
    // A black, mapped top-level window at x, y; the test selects no input on it. Windows that
    // a test reads back must not overlap: the covered part of a window reads as the other's.
    unsigned long MakeWindow(int width, int height, int x = 0, int y = 0);
    void Resize(unsigned long window, int width, int height);
    void Destroy(unsigned long window);
    void Clear(unsigned long window);  // to its black background
    // Clears an area to the background as a server that lost it would, and tells the
    // window's clients so (Expose events).
    void ExposeArea(unsigned long window, int x, int y, int width, int height);
    // The window's pixels as 0x00RRGGBB, row by row; empty when it cannot be read.
    std::vector<uint32_t> Pixels(unsigned long window, int* width, int* height);
    // The window's children, bottom first; the root's are the top-level windows.
    std::vector<unsigned long> Children(unsigned long window);
    std::vector<unsigned long> TopLevels() { return Children(Root()); }
    // The union of the event masks that all clients selected on the window.
    long AllEventMasks(unsigned long window);
    // Of those, the ones that take keyboard or pointer input.
    long InputEventMasks(unsigned long window);
    bool Viewable(unsigned long window);
    void Sync();

  private:
    void* display_ = nullptr;
};

}  // namespace xtest
