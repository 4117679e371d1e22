// The platform's own interface: making a context current, and what tests and the launcher ask
// of it. All platform state hangs off one Context; the Windows-style calls of shell/user.h and
// display/gdi.h reach the current one through Current(). Exactly one context is current at a
// time; a test makes a fresh one for each case.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/backends/backend.h"
#include "platform/formats/resource_module.h"
#include "win16/wintypes.h"

namespace platform {

struct Options {
    int screenWidth = 640;
    int screenHeight = 480;
    std::string windowsDirectory;   // empty: GetWindowsDirectory fails until one is set
    int64_t clockStartSeconds = 0;  // the Unix time at which the platform's clock starts
    // What shows where no window is (0x00RRGGBB): at the start, and wherever a closing or
    // moving window uncovers it. Black by default; a desktop's own colour in configure mode.
    uint32_t desktopColour = 0;
    // A guest beside another copy that owns the Windows directory: files there are read, and
    // every replacement of one fails as a write-protected disk would, so the owner's stay whole.
    bool guest = false;
};

// Windows 3.1's default desktop colour, 192,192,192.
constexpr uint32_t kDesktopColour = 0xC0C0C0;

class Context;

// Makes a new context current for its lifetime; the previous one is current again afterwards.
// Without a backend the context is headless with virtual time.
class ScopedContext {
  public:
    explicit ScopedContext(const Options& options = {}, std::unique_ptr<Backend> backend = {});
    ~ScopedContext();
    ScopedContext(const ScopedContext&) = delete;
    ScopedContext& operator=(const ScopedContext&) = delete;
    Context& context() { return *context_; }

  private:
    std::unique_ptr<Context> context_;
    Context* previous_;
};

// The current context; asserts that there is one.
Context& Current();

// Registers a module's resources and gives its instance handle.
HINSTANCE LoadModule(const ResourceModule& module);

void SetWindowsDirectory(const std::string& path);
// Seconds since 1970 on the platform's clock (clockStartSeconds + elapsed time).
int64_t UnixTime();

// What tests look at.
int LiveDeviceContexts();
int LiveBitmaps();
int ScreenWidth();
int ScreenHeight();
COLORREF ScreenPixel(int x, int y);            // 0x00BBGGRR; CLR_INVALID-like 0xFFFFFFFF outside
bool WriteScreenPng(const std::string& path);  // false with nothing written on failure
// How many times MessageBeep was called in this context (the platform makes no sound).
int BeepCount();
// Makes SetTimer fail (0) while set, to exercise the program's handling of it.
void RefuseTimers(bool refuse);

// Input as if the backend had delivered it: queued for the current context and turned into
// messages when the queue reaches it. A Quit event asks for termination.
void InjectInput(const InputEvent& event);
// Retrieves, translates and dispatches messages until none is waiting and no timer is due;
// the clock does not move.
void PumpUntilIdle();
// Runs the message loop for ms of the clock (virtual time headless), dispatching messages and
// timer ticks as they come due, and returns when the time has passed.
void AdvanceTime(uint64_t ms);

// Termination (SIGTERM, SIGINT, SIGHUP, a backend's Quit): safe to call from a signal handler.
// The message loop then sends WM_COMMAND(IDCANCEL) to each open dialog, innermost first, and
// posts WM_CLOSE to every other top-level window; the GetMessage that did it (or the next one)
// returns at once, with WM_NULL for no window when nothing else waits, so that the modal loop
// waiting in it sees its dialog ended even when no message would ever come.
void RequestTermination();
// True once termination was asked for in this context; modal loops end as by Cancel.
bool TerminationRequested();
// The message-filter chain for a modal loop's message: true means a hook took it and the loop
// must not process it. Each modal loop calls it exactly once per message.
bool CallMessageFilter(MSG& msg, int16_t code);
// Installs a stand-in pen extension whose RegisterPenApp is proc: GetSystemMetrics
// (SM_PENWINDOWS) then gives its module handle and GetProcAddress finds the entry there.
void InstallPenModuleForTest(PENAPPPROC proc);
// Procedure instances made by MakeProcInstance and not yet freed (a leak check for tests).
int LiveProcInstances();

}  // namespace platform
