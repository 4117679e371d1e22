// The launcher: options, Windows directory, lock, signals, backend and the headless script.
#include "platform/host/launcher.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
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

const char kUsage[] =
    "usage: fendash [options] [/s | /c]\n"
    "  --windir DIR        the Windows directory (default $FENDASH_WINDIR,\n"
    "                      $XDG_CONFIG_HOME/fendash or ~/.config/fendash)\n"
    "  --headless          no display: memory screen and virtual time\n"
    "  --screen WxH        the screen size (default 640x480)\n"
    "  --clock SECONDS     the Unix time at which the clock starts\n"
    "  --ticks N           press space after the N-th timer tick\n"
    "  --input FILE        an input script (headless)\n"
    "  --screenshot FILE   write the screen as PNG at the end\n"
    "  --max-seconds N     end a headless run after N seconds of virtual time (default 86400)\n"
    "  --scale N           display pixels per screen pixel\n"
    "  --window            a window instead of the full screen\n"
    "  --record FILE.gif   record the screen at each timer tick\n"
    "  --root              run the saver in $XSCREENSAVER_WINDOW or the root window\n"
    "  --window-id ID      run the saver in the X window ID (0x... or decimal)\n"
    "  --help              this text\n";

bool Integer(const std::string& text, int64_t low, int64_t high, int64_t* value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

// An X window number: hexadecimal with 0x, or decimal; never 0.
bool WindowNumber(const std::string& text, unsigned long* id) {
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    if (*digits == '\0' || !std::isxdigit(static_cast<unsigned char>(*digits)))
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long parsed = std::strtoull(digits, &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || parsed == 0 || parsed > 0xFFFFFFFFULL)
        return false;
    *id = static_cast<unsigned long>(parsed);
    return true;
}

int UsageError(const std::string& what) {
    std::fprintf(stderr, "fendash: %s\n%s", what.c_str(), kUsage);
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

bool ParseLaunchOptions(int argc, char** argv, LaunchOptions* options, std::string* error) {
    *options = LaunchOptions{};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-root" || arg == "-window-id")
            arg = "-" + arg;  // the one-dash forms that XScreenSaver's hacks take
        if (arg.rfind("--", 0) != 0) {
            if (!options->commandLine.empty())
                options->commandLine += ' ';
            options->commandLine += arg;
            continue;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        static const char* const kFlags[] = {"--headless", "--help", "--window", "--root",
                                             "--refuse-timers"};
        bool flag = false;
        for (const char* f : kFlags)
            flag = flag || name == f;
        if (flag) {
            if (inlineValue) {
                *error = name + " takes no value";
                return false;
            }
            if (name == "--headless")
                options->headless = true;
            else if (name == "--help")
                options->help = true;
            else if (name == "--window")
                options->window = true;
            else if (name == "--root")
                options->root = true;
            else
                options->refuseTimers = true;
            continue;
        }
        static const char* const kValued[] = {
            "--windir",     "--screen",      "--clock", "--ticks",  "--input",
            "--screenshot", "--max-seconds", "--scale", "--record", "--window-id"};
        bool known = false;
        for (const char* v : kValued)
            known = known || name == v;
        if (!known) {
            *error = "unknown option " + name;
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                *error = name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        int64_t number = 0;
        if (name == "--windir") {
            if (value.empty()) {
                *error = "--windir needs a directory";
                return false;
            }
            options->windowsDirectory = value;
        } else if (name == "--screen") {
            size_t x = value.find_first_of("xX");
            int64_t w, h;
            if (x == std::string::npos || !Integer(value.substr(0, x), 1, 8192, &w) ||
                !Integer(value.substr(x + 1), 1, 8192, &h)) {
                *error = "--screen needs WIDTHxHEIGHT, e.g. 640x480 (at most 8192 each)";
                return false;
            }
            options->screenWidth = int(w);
            options->screenHeight = int(h);
            options->screenGiven = true;
        } else if (name == "--clock") {
            if (!Integer(value, 0, INT64_C(253402300799), &options->clockSeconds)) {
                *error = "--clock needs seconds since 1970";
                return false;
            }
            options->clockGiven = true;
        } else if (name == "--ticks") {
            if (!Integer(value, 1, 1000000000, &options->ticks)) {
                *error = "--ticks needs a number from 1";
                return false;
            }
        } else if (name == "--max-seconds") {
            if (!Integer(value, 1, INT64_C(1000000000), &options->maxSeconds)) {
                *error = "--max-seconds needs a number from 1";
                return false;
            }
        } else if (name == "--scale") {
            if (!Integer(value, 1, 64, &number)) {
                *error = "--scale needs a number from 1 to 64";
                return false;
            }
            options->scale = int(number);
        } else if (value.empty()) {
            *error = name + " needs a value";
            return false;
        } else if (name == "--input") {
            options->inputScript = value;
        } else if (name == "--screenshot") {
            options->screenshot = value;
        } else if (name == "--record") {
            options->record = value;
        } else {
            unsigned long id = 0;
            if (!WindowNumber(value, &id)) {
                *error = "--window-id needs a window number, 0x... or decimal";
                return false;
            }
            options->windowId = value;
        }
    }
    return true;
}

DisplayRequest ToDisplayRequest(const LaunchOptions& options, const LaunchedProgram& program) {
    DisplayRequest request;
    const bool saver = program.isSaverCommandLine != nullptr &&
                       program.isSaverCommandLine(options.commandLine.c_str());
    request.use = saver ? DisplayRequest::Use::Saver : DisplayRequest::Use::Configure;
    request.window = options.window;
    request.scale = options.scale;
    if (saver) {
        request.wholeWidth = program.saverWholeWidth;
        request.wholeHeight = program.saverWholeHeight;
    }
    if (options.screenGiven) {
        request.screenWidth = options.screenWidth;
        request.screenHeight = options.screenHeight;
    }
    return request;
}

namespace {

int Launch(int argc, char** argv, const LaunchedProgram& program, BackendFactory displayFactory,
           BackendFactory embedFactory, bool* embeddedRun) {
    LaunchOptions options;
    std::string error;
    if (!ParseLaunchOptions(argc, argv, &options, &error))
        return UsageError(error);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::optional<std::string> directory =
        ResolveWindowsDirectory(options.windowsDirectory, &error);
    if (!directory) {
        std::fprintf(stderr, "fendash: the Windows directory: %s\n", error.c_str());
        return 2;
    }
    std::vector<ScriptCommand> script;
    if (!options.inputScript.empty()) {
        std::ifstream in(options.inputScript, std::ios::binary);
        if (!in)
            return UsageError("cannot read the input script " + options.inputScript);
        std::stringstream text;
        text << in.rdbuf();
        std::optional<std::vector<ScriptCommand>> parsed = ParseInputScript(text.str(), &error);
        if (!parsed)
            return UsageError(options.inputScript + ": " + error);
        script = std::move(*parsed);
    }

    std::unique_ptr<Backend> backend;
    const bool embedded = options.root || !options.windowId.empty();
    *embeddedRun = embedded;
    if (embedded) {
        unsigned long windowId = 0;             // the root window
        std::string named = "the root window";  // the window as the user gave it
        const char* host = std::getenv("XSCREENSAVER_WINDOW");
        if (!options.windowId.empty()) {
            WindowNumber(options.windowId, &windowId);  // checked with the options
            named = "window " + options.windowId;
        } else if (host && *host) {
            if (!WindowNumber(host, &windowId))
                return UsageError(std::string("XSCREENSAVER_WINDOW is no window number: ") + host);
            named = std::string("window ") + host;
        }
        if (options.headless)
            return UsageError("--headless cannot draw into a host's window");
        if (embedFactory == nullptr)
            return UsageError("this build cannot draw into a host's window (no Xlib)");
        // Inside a host's window the saver always runs, with the same screen rule.
        DisplayRequest request;
        request.scale = options.scale;
        request.wholeWidth = program.saverWholeWidth;
        request.wholeHeight = program.saverWholeHeight;
        request.hostWindow = windowId;
        backend = embedFactory(request, &error);
        if (!backend) {
            std::fprintf(stderr, "fendash: cannot draw into %s: %s\n", named.c_str(),
                         error.c_str());
            return 2;
        }
    }
    if (!embedded && !options.headless) {
        // A saver that nobody sees must not run (nor store a race it never showed): without
        // --headless, a display is required.
        std::string named;
        if (!os::DisplayAvailable(&named)) {
            std::fprintf(stderr, "fendash: no display: %s, or give --headless\n", named.c_str());
            return 2;
        }
        if (displayFactory == nullptr) {
            std::fprintf(stderr,
                         "fendash: this build cannot show %s (built without a display backend); "
                         "give --headless\n",
                         named.c_str());
            return 2;
        }
        backend = displayFactory(ToDisplayRequest(options, program), &error);
        if (!backend) {
            std::fprintf(stderr,
                         "fendash: cannot open the display %s: %s; set DISPLAY to a running "
                         "display, or give --headless\n",
                         named.c_str(), error.c_str());
            return 2;
        }
    }
    bool headless = backend == nullptr;

    Options platformOptions;
    platformOptions.screenWidth = options.screenWidth;
    platformOptions.screenHeight = options.screenHeight;
    int width, height;
    if (backend && backend->ScreenSize(&width, &height)) {
        platformOptions.screenWidth = width;
        platformOptions.screenHeight = height;
    }
    platformOptions.windowsDirectory = *directory;
    // The configure dialog stands on a desktop; the saver covers it in black.
    if (ToDisplayRequest(options, program).use == DisplayRequest::Use::Configure && !embedded)
        platformOptions.desktopColour = kDesktopColour;
    platformOptions.clockStartSeconds = options.clockGiven ? options.clockSeconds
                                        : headless         ? 0
                                                           : os::WallClockSeconds();

    // Every copy holds the lock for its whole life; one that finds it held is told of the
    // first. Inside a host's window a copy that still finds it held after the wait runs as a
    // guest instead: it shows the stored race and writes nothing, the holder alone saves.
    os::TerminationSignals signals(RequestTermination);
    std::unique_ptr<os::FileLock> lock = TakeLock(*directory + "/fendash.lock", embedded);
    const bool another = !lock->held() && !lock->failed();
    platformOptions.guest = embedded && another;
    ScopedContext context(platformOptions, std::move(backend));
    if (lock->failed()) {
        // Without the lock nothing keeps a second copy out, and two copies saving the race
        // data would lose one's races: this one runs, but saves nothing.
        std::fprintf(stderr,
                     "fendash: cannot open %s/fendash.lock (%s); running without saving the "
                     "race data\n",
                     directory->c_str(), lock->error().c_str());
        RefuseDataFileWrites(true);
    }
    RefuseTimers(options.refuseTimers);
    HINSTANCE instance = LoadModule(program.module);
    bool recording = false;
    if (!options.record.empty()) {
        if (!StartRecording(options.record, &error))
            return UsageError("cannot record to " + options.record + ": " + error);
        recording = true;
    }
    std::unique_ptr<ScriptInput> source =
        MakeScriptSource(std::move(script), options, recording, headless);
    if (headless || options.ticks > 0 || recording)
        SetInputSource(source.get());

    std::string commandLine = embedded ? std::string("/s") : options.commandLine;
    int16_t result = program.winMain(instance, another && !embedded ? kPreviousInstance : 0,
                                     commandLine.data(), SW_SHOWNORMAL);
    SetInputSource(nullptr);
    if (embedded) {
        // The host ends its hacks by a signal and takes one that ends by itself for a crash.
        // The backend's Quit (the window went away) ends the wait as a signal does.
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
    if (source->shotFailed())
        exitCode = 2;
    if (source->timedOut())
        exitCode = 3;
    return exitCode;
}

}  // namespace

int RunLauncher(int argc, char** argv, const LaunchedProgram& program,
                BackendFactory displayFactory, BackendFactory embedFactory) {
    bool embedded = false;
    int exitCode = Launch(argc, argv, program, displayFactory, embedFactory, &embedded);
    // A host ends its hacks by a signal and reads how they ended: one that cleaned up on the
    // signal ends by it, as it would have without cleaning up. On its own the exit codes hold.
    if (embedded)
        os::EndByTerminationSignal();
    return exitCode;
}

}  // namespace platform
