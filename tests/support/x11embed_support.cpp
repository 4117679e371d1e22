// Xvfb and the Xlib calls of the embedding tests.
#include "tests/support/x11embed_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace xtest {

namespace {

// Starts a private X server for a test and gives the test its own connection for making, changing
// and inspecting windows. A Server must be up before a default Client is made, because it points
// DISPLAY at itself only once it answers, and it puts the old value back at the end. Client
// requests that change something end in XSync, so the server has handled them before the test goes
// on. X errors are swallowed, and queries on a vanished window report failure through their
// results.
Display* D(void* display) {
    return static_cast<Display*>(display);
}

// Xlib's default handler ends the process on such an error.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;  // a window that the program under test destroyed or never had
}

// True when the server on :number is the one started as pid: X servers write their pid into
// the display's lock file, and another one already there makes ours exit.
bool Ours(int number, pid_t pid) {
    // The pid is padded with blanks, which >> skips; a missing or unreadable file fails the read
    // and counts as not ours.
    std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
    long owner = 0;
    return (lock >> owner) && owner == long(pid);
}

// The lock file can exist before the server accepts connections, so only a real connection proves
// it is ready.
bool Answers(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

}  // namespace

Server::Server(int number, int width, int height, bool sharedMemory, int screens)
    : number_(number) {
    // Saved before any early return, because the destructor restores DISPLAY even when no server
    // started.
    if (const char* old = std::getenv("DISPLAY")) {
        oldDisplay_ = old;
        hadDisplay_ = true;
    }
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        return;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string display = name();
    pid_t pid = fork();
    if (pid == 0) {
        // In a process group of its own the server does not get a Ctrl+C typed at the test's
        // terminal.
        setpgid(0, 0);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        const char* noExtension = sharedMemory ? nullptr : "-extension";
        std::vector<std::string> args = {"Xvfb", display};
        // Two screens of 640 by 480 give "-screen 0 640x480x24 -screen 1 640x480x24".
        for (int s = 0; s < screens; ++s)
            args.insert(args.end(), {"-screen", std::to_string(s), screen});
        // Without -noreset the server would reset when its last client leaves, as the probe in
        // Answers does.
        args.insert(args.end(), {"-nolisten", "tcp", "-ac", "-noreset"});
        if (noExtension != nullptr)
            args.insert(args.end(), {noExtension, "MIT-SHM"});
        // The pointers are taken only once args is complete, since a growing vector moves its
        // strings.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/usr/bin/Xvfb", argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
    if (pid < 0)
        return;
    pid_ = pid;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both checks are needed: a foreign server on the same number would answer too, but its lock
    // file holds another pid.
    while (!Ours(number_, pid_) || !Answers(display)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > until) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            // Makes ok() false and keeps the destructor from signalling a process that is gone.
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    setenv("DISPLAY", display.c_str(), 1);
}

Server::~Server() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Waiting reaps the child and ensures that the server has ended before the test goes on,
        // perhaps to reuse the number.
        waitpid(pid_, &status, 0);
    }
    if (hadDisplay_)
        setenv("DISPLAY", oldDisplay_.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

Client::Client() {
    // The handler is global to the process and stays installed after this client is gone.
    XSetErrorHandler(IgnoreError);
    display_ = XOpenDisplay(nullptr);
}

Client::Client(const std::string& display) {
    XSetErrorHandler(IgnoreError);
    display_ = XOpenDisplay(display.c_str());
}

Client::~Client() {
    if (display_ != nullptr)
        XCloseDisplay(D(display_));
}

unsigned long Client::Root() const {
    return DefaultRootWindow(D(display_));
}

unsigned long Client::MakeWindow(int width, int height, int x, int y) {
    Display* d = D(display_);
    Window window =
        XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, unsigned(width), unsigned(height), 0,
                            BlackPixel(d, DefaultScreen(d)), BlackPixel(d, DefaultScreen(d)));
    XMapWindow(d, window);
    // False keeps queued events; True would discard them.
    XSync(d, False);
    return window;
}

void Client::Resize(unsigned long window, int width, int height) {
    XResizeWindow(D(display_), Window(window), unsigned(width), unsigned(height));
    XSync(D(display_), False);
}

void Client::Destroy(unsigned long window) {
    XDestroyWindow(D(display_), Window(window));
    XSync(D(display_), False);
}

void Client::Clear(unsigned long window) {
    XClearWindow(D(display_), Window(window));
    XSync(D(display_), False);
}

void Client::ExposeArea(unsigned long window, int x, int y, int width, int height) {
    // The final True asks for the Expose events. A width or height of 0 reaches to the window's
    // right or bottom edge.
    XClearArea(D(display_), Window(window), x, y, unsigned(width), unsigned(height), True);
    XSync(D(display_), False);
}

std::vector<uint32_t> Client::Pixels(unsigned long window, int* width, int* height) {
    Display* d = D(display_);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, Window(window), &attributes))
        return {};
    // Yields null for a window that is not viewable, for example; width and height are then left
    // unwritten.
    XImage* image = XGetImage(d, Window(window), 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    std::vector<uint32_t> pixels(size_t(attributes.width) * size_t(attributes.height));
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            unsigned long p = XGetPixel(image, x, y);  // Xvfb's 24-bit TrueColor: 0xRRGGBB
            pixels[size_t(y) * size_t(attributes.width) + size_t(x)] = uint32_t(p & 0xFFFFFF);
        }
    XDestroyImage(image);
    *width = attributes.width;
    *height = attributes.height;
    return pixels;
}

std::vector<unsigned long> Client::Children(unsigned long window) {
    Display* d = D(display_);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<unsigned long> result;
    if (XQueryTree(d, Window(window), &root, &parent, &children, &count)) {
        // A window without children and a failed query both end as an empty list.
        result.assign(children, children + count);
        XFree(children);
    }
    return result;
}

long Client::AllEventMasks(unsigned long window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(D(display_), Window(window), &attributes))
        return -1;
    return attributes.all_event_masks;
}

long Client::InputEventMasks(unsigned long window) {
    const long input = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                       EnterWindowMask | LeaveWindowMask | PointerMotionMask |
                       PointerMotionHintMask | Button1MotionMask | Button2MotionMask |
                       Button3MotionMask | Button4MotionMask | Button5MotionMask |
                       ButtonMotionMask | KeymapStateMask | FocusChangeMask;
    const long all = AllEventMasks(window);
    // The -1 of a failed query must bypass the mask: -1 & input would equal input, as if every
    // input event were selected.
    return all < 0 ? all : all & input;
}

bool Client::Viewable(unsigned long window) {
    XWindowAttributes attributes;
    // IsViewable requires that all ancestors are mapped too; a mapped window inside an unmapped
    // parent gives false.
    return XGetWindowAttributes(D(display_), Window(window), &attributes) &&
           attributes.map_state == IsViewable;
}

void Client::Sync() {
    XSync(D(display_), False);
}

}  // namespace xtest
