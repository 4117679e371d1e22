// The launcher: the run in its steps: the Windows directory, the input script, the backend,
// the platform's options, the lock, recording, the program, the wait in a host, the exit code.
#include "platform/host/launcher.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/core/context.h"
#include "platform/core/termination.h"
#include "platform/host/input_script.h"
#include "platform/host/script_source.h"
#include "platform/platform.h"
#include "platform/host/recorder.h"
#include "platform/os/os.h"
#include "platform/kernel/durable_file.h"
#include "platform/kernel/windir.h"

namespace platform {

namespace {

constexpr HINSTANCE kPreviousInstance = 1;  // any nonzero value tells WinMain another copy runs

int UsageError(const std::string& what) {
    std::fprintf(stderr, "fendash: %s\n%s", what.c_str(), LaunchUsage());
    return 2;
}

// How long a copy in a host's window waits for the lock before it runs as a guest. A host
// starts the next copy before the last one has ended (the settings' preview handing over to
// the full screen, a change of hacks), and a second monitor's copy runs beside the first.
constexpr auto kHostLockWait = std::chrono::milliseconds(1000);
constexpr auto kLockRetry = std::chrono::milliseconds(20);

// The lock on the Windows directory. Inside a host's window it is waited for a short while; a
// termination signal ends the wait.
std::unique_ptr<os::FileLock> TakeLock(const std::string& path, bool embedded) {
    auto lock = std::make_unique<os::FileLock>(path);
    if (!embedded)
        return lock;
    const auto until = std::chrono::steady_clock::now() + kHostLockWait;
    while (!lock->held() && !lock->failed() && std::chrono::steady_clock::now() < until) {
        if (TakeTerminationSignal()) {
            RequestTermination();  // for the message loop, which ends the run at once
            break;
        }
        std::this_thread::sleep_for(kLockRetry);
        lock = std::make_unique<os::FileLock>(path);
    }
    return lock;
}

}  // namespace

namespace {

// Each step below that may end the run returns false with *exitCode set when it does.

// The backend for a host's window: the --window-id one, else $XSCREENSAVER_WINDOW's, else the
// root window. Inside it the saver always runs, with the same screen rule as on a display.
bool OpenHostWindow(const LaunchOptions& options, const LaunchedProgram& program,
                    BackendFactory embedFactory, std::unique_ptr<Backend>* backend, int* exitCode) {
    unsigned long windowId = 0;             // the root window
    std::string named = "the root window";  // the window as the user gave it
    const char* host = std::getenv("XSCREENSAVER_WINDOW");
    if (!options.windowId.empty()) {
        ParseWindowNumber(options.windowId, &windowId);  // checked with the options
        named = "window " + options.windowId;
    } else if (host && *host) {
        if (!ParseWindowNumber(host, &windowId)) {
            *exitCode = UsageError(std::string("XSCREENSAVER_WINDOW is no window number: ") + host);
            return false;
        }
        named = std::string("window ") + host;
    }
    if (options.headless) {
        *exitCode = UsageError("--headless cannot draw into a host's window");
        return false;
    }
    if (embedFactory == nullptr) {
        *exitCode = UsageError("this build cannot draw into a host's window (no Xlib)");
        return false;
    }
    DisplayRequest request;
    request.scale = options.scale;
    request.wholeWidth = program.saverWholeWidth;
    request.wholeHeight = program.saverWholeHeight;
    request.hostWindow = windowId;
    std::string error;
    *backend = embedFactory(request, &error);
    if (!*backend) {
        std::fprintf(stderr, "fendash: cannot draw into %s: %s\n", named.c_str(), error.c_str());
        *exitCode = 2;
        return false;
    }
    return true;
}

// The display's backend. A saver that nobody sees must not run (nor store a race it never
// showed): without --headless, a display is required.
bool OpenDisplay(const LaunchOptions& options, const LaunchedProgram& program,
                 BackendFactory displayFactory, std::unique_ptr<Backend>* backend, int* exitCode) {
    *exitCode = 2;
    std::string named, advice;
    if (!os::DisplayAvailable(&named, &advice)) {
        std::fprintf(stderr, "fendash: no display: %s; %s, or give --headless\n", named.c_str(),
                     advice.c_str());
        return false;
    }
    if (displayFactory == nullptr) {
        std::fprintf(stderr,
                     "fendash: this build cannot show %s (built without a display backend); "
                     "give --headless\n",
                     named.c_str());
        return false;
    }
    std::string error;
    *backend = displayFactory(ToDisplayRequest(options, program), &error);
    if (!*backend) {
        std::fprintf(stderr, "fendash: cannot open the display %s: %s; %s%sgive --headless\n",
                     named.c_str(), error.c_str(), advice.c_str(), advice.empty() ? "" : ", or ");
        return false;
    }
    return true;
}

// The platform's options: the screen (the backend's when it has one), the Windows directory,
// the desktop and the clock.
Options PlatformOptionsFor(const LaunchOptions& options, const LaunchedProgram& program,
                           Backend* backend, const std::string& directory, bool embedded) {
    Options platformOptions;
    platformOptions.screenWidth = options.screenWidth;
    platformOptions.screenHeight = options.screenHeight;
    int width, height;
    if (backend && backend->ScreenSize(&width, &height)) {
        platformOptions.screenWidth = width;
        platformOptions.screenHeight = height;
    }
    platformOptions.windowsDirectory = directory;
    // The configure dialog stands on a desktop; the saver covers it in black.
    if (ToDisplayRequest(options, program).use == DisplayRequest::Use::Configure && !embedded)
        platformOptions.desktopColour = kDesktopColour;
    platformOptions.clockStartSeconds = options.clockGiven   ? options.clockSeconds
                                        : backend == nullptr ? 0
                                                             : os::WallClockSeconds();
    return platformOptions;
}

// Without the lock nothing keeps a second copy out, and two copies saving the race data would
// lose one's races: this one runs, but saves nothing.
void RunWithoutSavingIfUnlocked(const os::FileLock& lock, const std::string& directory) {
    if (!lock.failed())
        return;
    os::ReportProblem("fendash: cannot open " + directory + "/fendash.lock (" + lock.error() +
                          "); running without saving the race data",
                      directory);
    RefuseDataFileWrites(true);
}

// Inside a host's window: the host ends its hacks by a signal and takes one that ends by itself
// for a crash, so the window stays as it is until a signal comes. The backend's Quit (the window
// went away) ends the wait as a signal does.
void WaitForTheHostsSignal() {
    std::vector<InputEvent> events;
    Backend& shown = Current().backend();
    while (!TerminationRequested()) {
        shown.WaitEvents(shown.NowMs() + 500, events);
        for (const InputEvent& event : events)
            if (event.kind == InputEvent::Kind::Quit)
                RequestTermination();
        events.clear();
    }
}

// The exit code: the program's, unless what the run was asked to write could not be written
// (2) or a headless run waited for input that never came (3).
int FinishRun(int16_t result, const LaunchOptions& options, bool recording,
              const ScriptInput& source) {
    int exitCode = uint8_t(result);
    if (recording && !FinishRecording()) {
        std::fprintf(stderr, "fendash: cannot write the recording %s\n", options.record.c_str());
        exitCode = 2;
    }
    if (!options.screenshot.empty() && !WriteScreenPng(options.screenshot)) {
        std::fprintf(stderr, "fendash: cannot write the screenshot %s\n",
                     options.screenshot.c_str());
        exitCode = 2;
    }
    if (source.shotFailed())
        exitCode = 2;
    if (source.timedOut())
        exitCode = 3;
    return exitCode;
}

int Launch(int argc, char** argv, const LaunchedProgram& program, BackendFactory displayFactory,
           BackendFactory embedFactory, bool displaysBesideOthers, bool* embeddedRun) {
    LaunchOptions options;
    std::string error;
    if (!ParseLaunchOptions(argc, argv, &options, &error))
        return UsageError(error);
    if (options.help) {
        std::fputs(LaunchUsage(), stdout);
        return 0;
    }
    std::optional<std::string> directory =
        ResolveWindowsDirectory(options.windowsDirectory, &error);
    if (!directory) {
        std::fprintf(stderr, "fendash: the Windows directory: %s\n", error.c_str());
        return 2;
    }
    int exitCode = 0;
    std::vector<ScriptCommand> script;
    if (!options.inputScript.empty()) {
        std::optional<std::vector<ScriptCommand>> read =
            ReadInputScript(options.inputScript, &error);
        if (!read)
            return UsageError(error);
        script = std::move(*read);
    }

    // Every copy holds the lock for its whole life, taken before anything shows; one that finds
    // it held is told of the first. A saver shown beside other copies (a host's window, a
    // browser's tab) that still finds it held after the wait runs as a guest instead: it shows
    // the stored race and writes nothing, the holder alone saves.
    const bool embedded = options.root || !options.windowId.empty();
    *embeddedRun = embedded;
    os::TerminationSignals signals(RequestTermination);
    std::unique_ptr<os::FileLock> lock = TakeLock(*directory + "/fendash.lock", embedded);
    const bool another = !lock->held() && !lock->failed();
    const bool saver =
        embedded || ToDisplayRequest(options, program).use == DisplayRequest::Use::Saver;
    // A second saver on the same display ends at once without a window: it gets no display, so
    // that none flashes up (a full-screen window made and shown only to go).
    const bool endsAtOnce = another && saver && !embedded && !displaysBesideOthers;

    std::unique_ptr<Backend> backend;
    if (embedded && !OpenHostWindow(options, program, embedFactory, &backend, &exitCode))
        return exitCode;
    if (!embedded && !options.headless && !endsAtOnce &&
        !OpenDisplay(options, program, displayFactory, &backend, &exitCode))
        return exitCode;
    const bool headless = backend == nullptr;
    const bool besideOthers = backend && backend->ShownBesideOtherCopies();
    Options platformOptions =
        PlatformOptionsFor(options, program, backend.get(), *directory, embedded);
    platformOptions.guest = besideOthers && saver && another;
    ScopedContext context(platformOptions, std::move(backend));
    RunWithoutSavingIfUnlocked(*lock, *directory);
    // The holder alone writes the race data, so what a killed copy left is no live writer's.
    if (lock->held())
        RemoveLeftTemporaries(*directory);
    RefuseTimers(options.refuseTimers);
    HINSTANCE instance = LoadModule(program.module);
    const bool recording = !options.record.empty();
    if (recording && !StartRecording(options.record, &error))
        return UsageError("cannot record to " + options.record + ": " + error);
    std::unique_ptr<ScriptInput> source =
        MakeScriptSource(std::move(script), options, recording, headless);
    if (headless || options.ticks > 0 || recording)
        SetInputSource(source.get());

    std::string commandLine = embedded ? std::string("/s") : options.commandLine;
    int16_t result =
        program.winMain(instance, another && !platformOptions.guest ? kPreviousInstance : 0,
                        commandLine.data(), SW_SHOWNORMAL);
    SetInputSource(nullptr);
    if (embedded)
        WaitForTheHostsSignal();
    return FinishRun(result, options, recording, *source);
}

}  // namespace

int RunLauncher(int argc, char** argv, const LaunchedProgram& program,
                BackendFactory displayFactory, BackendFactory embedFactory,
                bool displaysBesideOthers) {
    // Started without a console (on Windows, from Explorer or the screen-saver settings), the
    // usage, the errors and the notices reach the user in a message box at the end.
    os::KeptOutput unseen;
    bool embedded = false;
    int exitCode =
        Launch(argc, argv, program, displayFactory, embedFactory, displaysBesideOthers, &embedded);
    unseen.Show("Fendash", exitCode >= 2);  // 0 and 1 end the saver and the configure dialog
    // A host ends its hacks by a signal and reads how they ended: one that cleaned up on the
    // signal ends by it, as it would have without cleaning up. On its own the exit codes hold.
    if (embedded)
        os::EndByTerminationSignal();
    return exitCode;
}

}  // namespace platform
