// The launcher: what main() calls. It reads the options, finds the Windows directory, takes the
// previous-instance lock, chooses the backend, makes the platform context, registers the
// program's module, runs WinMain and gives its result as the exit code.
//
// Contract:
// - Options all start with "--" (also as --name=value); every other argument is joined with
//   single blanks into WinMain's command line. Unknown options and bad values print a usage
//   error on stderr and give exit code 2, as do a Windows directory that cannot be made, an
//   input script with a bad line (named), a recording or screenshot that cannot be written.
// - Without --headless the display backend (displayFactory) shows the program; no display
//   (os::DisplayAvailable: on POSIX no DISPLAY and no WAYLAND_DISPLAY), a build without a display
//   backend, or a display that cannot be opened end the run with a message naming the display and
//   exit code 2, before the program starts (so its files stay as they were). With --headless the
//   run has virtual time, and its clock starts at --clock (0 when not given), so the same options
//   give the same run.
// - Every copy holds an flock on <windir>/fendash.lock for its whole life, taken before any
//   window or display is opened; a copy that finds it held passes a nonzero previous instance to
//   WinMain. Inside a host's window a copy waits about a second for the lock (a host starts the
//   next copy before the last has ended). A saver on a display shown beside other copies
//   (Backend::ShownBesideOtherCopies: a host's window, a browser's tab) that still finds it held
//   runs as a guest (Options::guest): WinMain sees no previous instance, and no file of the
//   Windows directory is written, so only the holder saves. The configure dialog is never a
//   guest: it writes the settings. Elsewhere, when the program's command line runs the saver
//   (which then ends at once without a window), a copy that finds the lock held opens no display
//   at all: nothing shows. When the lock file cannot be opened at all, the copy says so on
//   stderr and runs without saving the program's data file.
// - SIGTERM, SIGINT and SIGHUP ask the platform to terminate (RequestTermination). Inside a
//   host's window the process then ends by that signal once everything is saved, so that the
//   host sees how its hack ended; otherwise the exit codes hold.
// - Embedding (embedFactory; nullptr when none is built): --root or --window-id ID (also with
//   one dash, as XScreenSaver's hacks take them; ID hexadecimal 0x... or decimal) runs the saver
//   inside a host's window: the --window-id one, else with --root $XSCREENSAVER_WINDOW's, else
//   the root window. WinMain then sees "/s" whatever else the command line holds; when it
//   returns before termination was asked for, the window stays black until a signal comes,
//   because a host takes a hack that ends by itself for a crash. A window that cannot be
//   drawn into is named in the error as it was given.
// - Headless runs end with exit code 3 and a message when --max-seconds of virtual time pass
//   (the script exhausted, the program still waiting); the program is first asked to close.
// - Where stdout and stderr lead nowhere (a Windows program started without a console), what
//   the run wrote on them (--help, usage errors, every message) is shown in one message box
//   when it ends (os::KeptOutput), an error's when the exit code is 2 or more.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/backends/backend.h"
#include "platform/formats/resource_module.h"
#include "win16/user.h"

namespace platform {

struct LaunchOptions {
    std::string windowsDirectory;  // --windir
    bool headless = false;
    int screenWidth = 640, screenHeight = 480;  // --screen WxH
    bool screenGiven = false;
    int64_t clockSeconds = 0;  // --clock
    bool clockGiven = false;
    int64_t ticks = 0;  // --ticks N: 0 for none
    std::string inputScript, screenshot, record;
    int64_t maxSeconds = 86400;
    int scale = 0;  // --scale N: 0 chooses
    bool window = false, root = false, refuseTimers = false, help = false;
    std::string windowId;     // --window-id, kept for embedding
    std::string commandLine;  // everything that is not an option
};

// The program the launcher runs: its resources, its entry point, and its own rule for the
// command lines that run the saver (a display then opens full screen and black; told of a
// previous instance, the saver ends at once without making a window).
struct LaunchedProgram {
    const ResourceModule& module;
    decltype(&WinMain) winMain;
    BOOL (*isSaverCommandLine)(LPCSTR commandLine);
    // The smallest screen on which the saver shows all it draws (0: no need beyond 640 x 480).
    int saverWholeWidth = 0, saverWholeHeight = 0;
};

// The --help text, which usage errors print too.
const char* LaunchUsage();
// An X window number: hexadecimal with 0x, or decimal; never 0. False when text is none.
bool ParseWindowNumber(const std::string& text, unsigned long* id);

// False with *error set for an unknown option or a bad value (host/launch_options.cpp).
bool ParseLaunchOptions(int argc, char** argv, LaunchOptions* options, std::string* error);

// What a display backend is asked for: the saver or the configure dialog by the program's rule
// for the command line, --window, --scale and --screen as given.
DisplayRequest ToDisplayRequest(const LaunchOptions& options, const LaunchedProgram& program);

// displayFactory: the display's backend (SDL), embedFactory: a host's window (XScreenSaver);
// nullptr when the build has none. displaysBesideOthers: the display factory's displays are
// each shown beside other copies' (a browser's tabs; their backends' ShownBesideOtherCopies),
// so that a second saver still opens one, to race there as a guest.
int RunLauncher(int argc, char** argv, const LaunchedProgram& program,
                BackendFactory displayFactory, BackendFactory embedFactory = nullptr,
                bool displaysBesideOthers = false);

}  // namespace platform
