// The launcher: options, Windows directory, lock, signals, backend and the headless script.
#include "platform/host/launcher.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/core/context.h"
#include "platform/host/input_script.h"
#include "platform/user/queue.h"
#include "platform/platform.h"
#include "platform/host/recorder.h"
#include "platform/os/os.h"
#include "platform/user/window_internal.h"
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

// Feeds the script (and --ticks) to the message loop and keeps the virtual-time limit.
class ScriptSource : public InputSource {
  public:
    ScriptSource(std::vector<ScriptCommand> commands, const LaunchOptions& options, bool recording,
                 bool headless)
        : commands_(std::move(commands)),
          ticksOption_(options.ticks),
          limitMs_(headless ? uint64_t(options.maxSeconds) * 1000 : kNoLimit),
          maxSeconds_(options.maxSeconds),
          screenshot_(options.screenshot),
          recording_(recording) {}

    uint64_t NextDueMs(uint64_t nowMs) override {
        if (timedOut_)
            return limitMs_ + kGraceMs;
        if (limitMs_ == kNoLimit && next_ >= commands_.size())
            return UINT64_MAX;
        if (nowMs >= limitMs_)
            return nowMs;
        if (next_ < commands_.size()) {
            const ScriptCommand& command = commands_[next_];
            if (command.kind == ScriptCommand::Kind::Wait) {
                if (!waitStarted_) {
                    waitStarted_ = true;
                    waitUntil_ = nowMs + uint64_t(command.number);
                }
                return std::min(waitUntil_, limitMs_);
            }
            if (command.kind != ScriptCommand::Kind::Ticks)
                return nowMs;
        }
        return limitMs_;
    }

    void Poll(uint64_t nowMs, std::vector<InputEvent>& out) override {
        if (timedOut_) {
            if (nowMs >= limitMs_ + kGraceMs)
                GiveUp("did not end after it was asked to close");
            return;
        }
        if (limitMs_ != kNoLimit && nowMs >= limitMs_) {
            std::fprintf(stderr,
                         "fendash: still running after %lld seconds of virtual time with no "
                         "more input to come; asking the program to close\n",
                         static_cast<long long>(maxSeconds_));
            timedOut_ = true;
            RequestTermination();
            return;
        }
        Run(nowMs, out, Stop::AtShot);
    }

    void TimerDispatched(HWND hwnd) override {
        if (recording_)
            RecordFrame();
        if (hwnd == 0 || hwnd != Windows().firstTopLevel)
            return;
        ++ticks_;
        std::vector<InputEvent> events;
        if (ticksOption_ > 0 && ticks_ == ticksOption_)
            KeyEvents("space", true, true, &events);
        if (next_ < commands_.size() && commands_[next_].kind == ScriptCommand::Kind::Ticks) {
            if (!ticksStarted_) {
                ticksStarted_ = true;
                ticksUntil_ = ticks_ - 1 + commands_[next_].number;
            }
            if (ticks_ >= ticksUntil_) {
                ++next_;
                ticksStarted_ = false;
                // What follows the tick comes before anything else happens.
                Run(NowMs(), events, Stop::AtShot);
            }
        }
        for (const InputEvent& event : events)
            InjectInput(event);
    }

    bool Stalled() override {
        if (!timedOut_)
            return false;
        GiveUp("waits for input that can never come");
        return true;
    }

    bool timedOut() const { return timedOut_; }
    bool shotFailed() const { return shotFailed_; }

  private:
    static constexpr uint64_t kGraceMs = 10000;           // for the program to close when asked
    static constexpr uint64_t kNoLimit = UINT64_MAX / 2;  // a display's run has no limit
    enum class Stop { AtShot };

    // Runs commands from next_ until one must wait; a shot runs only when it is first (the
    // loop calls Poll when everything before it has been handled).
    void Run(uint64_t nowMs, std::vector<InputEvent>& out, Stop) {
        bool first = true;
        // The script's moves start from where the cursor is; later ones add to earlier ones
        // even before the loop has taken those.
        if (out.empty()) {
            POINT at;
            GetCursorPos(&at);
            cursorX_ = at.x;
            cursorY_ = at.y;
        }
        while (next_ < commands_.size()) {
            const ScriptCommand& command = commands_[next_];
            switch (command.kind) {
                case ScriptCommand::Kind::Ticks:
                    return;
                case ScriptCommand::Kind::Wait:
                    if (!waitStarted_) {
                        waitStarted_ = true;
                        waitUntil_ = nowMs + uint64_t(command.number);
                    }
                    if (nowMs < waitUntil_)
                        return;
                    waitStarted_ = false;
                    break;
                case ScriptCommand::Kind::Shot:
                    if (!first || !out.empty())
                        return;
                    if (!WriteScreenPng(command.file)) {
                        std::fprintf(stderr, "fendash: line %d: cannot write %s\n", command.line,
                                     command.file.c_str());
                        shotFailed_ = true;
                    }
                    break;
                case ScriptCommand::Kind::Move:
                case ScriptCommand::Kind::MoveTo: {
                    bool relative = command.kind == ScriptCommand::Kind::Move;
                    cursorX_ = std::clamp(relative ? cursorX_ + command.x : command.x, 0,
                                          ScreenWidth() - 1);
                    cursorY_ = std::clamp(relative ? cursorY_ + command.y : command.y, 0,
                                          ScreenHeight() - 1);
                    InputEvent event;
                    event.kind = InputEvent::Kind::MouseMove;
                    event.x = cursorX_;
                    event.y = cursorY_;
                    out.push_back(event);
                    break;
                }
                case ScriptCommand::Kind::Input:
                    for (InputEvent event : command.events) {
                        if (event.kind == InputEvent::Kind::ButtonDown ||
                            event.kind == InputEvent::Kind::ButtonUp) {
                            event.x = cursorX_;
                            event.y = cursorY_;
                        }
                        out.push_back(event);
                    }
                    break;
            }
            first = false;
            ++next_;
        }
    }

    [[noreturn]] void GiveUp(const char* why) {
        std::fprintf(stderr, "fendash: the program %s; ending with exit code 3\n", why);
        if (!screenshot_.empty())
            WriteScreenPng(screenshot_);
        std::fflush(nullptr);
        std::_Exit(3);
    }

    std::vector<ScriptCommand> commands_;
    size_t next_ = 0;
    int64_t ticksOption_;
    uint64_t limitMs_;
    int64_t maxSeconds_;
    std::string screenshot_;
    bool recording_;
    bool timedOut_ = false, shotFailed_ = false;
    int64_t ticks_ = 0, ticksUntil_ = 0;
    bool ticksStarted_ = false;
    bool waitStarted_ = false;
    uint64_t waitUntil_ = 0;
    int cursorX_ = 0, cursorY_ = 0;
};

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
    if (options.screenGiven) {
        request.screenWidth = options.screenWidth;
        request.screenHeight = options.screenHeight;
    }
    return request;
}

int RunLauncher(int argc, char** argv, const LaunchedProgram& program,
                BackendFactory displayFactory, BackendFactory embedFactory) {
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
    if (embedded) {
        unsigned long windowId = 0;  // the root window
        const char* host = std::getenv("XSCREENSAVER_WINDOW");
        if (!options.windowId.empty())
            WindowNumber(options.windowId, &windowId);  // checked with the options
        else if (host && *host && !WindowNumber(host, &windowId))
            return UsageError(std::string("XSCREENSAVER_WINDOW is no window number: ") + host);
        if (options.headless)
            return UsageError("--headless cannot draw into a host's window");
        if (embedFactory == nullptr)
            return UsageError("this build cannot draw into a host's window (no Xlib)");
        DisplayRequest request;
        request.scale = options.scale;
        request.hostWindow = windowId;
        backend = embedFactory(request, &error);
        if (!backend) {
            std::fprintf(stderr, "fendash: cannot draw into the host's window: %s\n",
                         error.c_str());
            return 2;
        }
    }
    bool wantDisplay =
        !embedded && !options.headless && displayFactory != nullptr && os::DisplayAvailable();
    if (wantDisplay) {
        backend = displayFactory(ToDisplayRequest(options, program), &error);
        if (!backend) {
            std::fprintf(stderr, "fendash: cannot open the display: %s\n", error.c_str());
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
    platformOptions.clockStartSeconds = options.clockGiven ? options.clockSeconds
                                        : headless         ? 0
                                                           : os::WallClockSeconds();

    // Every copy holds the lock for its whole life; one that finds it held is told of the first.
    os::FileLock lock(*directory + "/fendash.lock");
    os::TerminationSignals signals(RequestTermination);
    ScopedContext context(platformOptions, std::move(backend));
    RefuseTimers(options.refuseTimers);
    HINSTANCE instance = LoadModule(program.module);
    bool recording = false;
    if (!options.record.empty()) {
        if (!StartRecording(options.record, &error))
            return UsageError("cannot record to " + options.record + ": " + error);
        recording = true;
    }
    ScriptSource source(std::move(script), options, recording, headless);
    if (headless || options.ticks > 0 || recording)
        SetInputSource(&source);

    std::string commandLine = embedded ? std::string("/s") : options.commandLine;
    int16_t result =
        program.winMain(instance, !lock.held() && !lock.failed() ? kPreviousInstance : 0,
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
    if (source.shotFailed())
        exitCode = 2;
    if (source.timedOut())
        exitCode = 3;
    return exitCode;
}

}  // namespace platform
