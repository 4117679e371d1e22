// The launcher's options: what each means, their parsing and checking, and the request a
// display backend is given for them.
#include "platform/host/launcher.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

// Turns the command line into a LaunchOptions and derives from it what a display backend is asked
// for. ParseLaunchOptions sorts each argument into a flag, an option with a value or text for the
// program's own command line, and checks values on the spot with Integer and ParseWindowNumber. It
// stops at the first error with a message and returns false. ToDisplayRequest runs after a
// successful parse and uses the collected command line to tell a saver run from the configure
// dialog.
const char kUsageText[] =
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

// Accepts a decimal number only if it fills the whole text and lies within low and high, both
// included. *value is written only on success, so a caller may pass an option's field directly and
// keep its default on failure.
bool Integer(const std::string& text, int64_t low, int64_t high, int64_t* value) {
    // With no digits strtoll stops at the start, which in an empty text is also its end, so
    // without this test "" would pass as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so an older error
    // would otherwise be taken for this one.
    errno = 0;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

}  // namespace

const char* LaunchUsage() {
    return kUsageText;
}

// Takes decimal, or hexadecimal after 0x: "26" and "0x1A" both give 26. Zero is refused, as the
// launcher uses 0 for the root window, and so is anything above 32 bits. *id is left alone on
// failure.
bool ParseWindowNumber(const std::string& text, unsigned long* id) {
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    // strtoull would skip leading spaces and accept a sign, turning "-1" into a huge number;
    // asking for a digit first rules both out.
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

// Starts from fresh defaults, so nothing of an earlier parse survives. On failure *options holds
// what was read up to the bad argument and should not be used.
bool ParseLaunchOptions(int argc, char** argv, LaunchOptions* options, std::string* error) {
    *options = LaunchOptions{};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-root" || arg == "-window-id")
            arg = "-" + arg;  // the one-dash forms that XScreenSaver's hacks take
        // What does not begin with two dashes, such as /s or /c, belongs to the program and is
        // joined with single spaces in the order given.
        if (arg.rfind("--", 0) != 0) {
            if (!options->commandLine.empty())
                options->commandLine += ' ';
            options->commandLine += arg;
            continue;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        // The split is at the first '=', so a value may contain more of them: "--record=a=b.gif"
        // gives "a=b.gif".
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
        // A name added to this list also needs its own branch below, because the last else takes
        // whatever is left as --window-id.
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
            // The next argument is taken as the value whatever it looks like, and the loop skips
            // it: "--ticks --help" fails as a bad number and shows no help.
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
            // Either case of x separates the sizes. "640x480x2" fails because "480x2" is no
            // number, and "x480" because the width is empty.
            size_t x = value.find_first_of("xX");
            int64_t w, h;
            if (x == std::string::npos || !Integer(value.substr(0, x), 1, 8192, &w) ||
                !Integer(value.substr(x + 1), 1, 8192, &h)) {
                *error = "--screen needs WIDTHxHEIGHT, e.g. 640x480 (at most 8192 each)";
                return false;
            }
            options->screenWidth = int(w);
            options->screenHeight = int(h);
            // Records that the size was asked for, since the default size alone could not tell;
            // ToDisplayRequest passes a size on only then.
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
            // The number is parsed here only to check it. The text is kept, so the launcher can
            // name the window as the user wrote it, and it parses the text again.
            unsigned long id = 0;
            if (!ParseWindowNumber(value, &id)) {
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
    // A program without the test function counts as a configure run, whatever its command line
    // says.
    const bool saver = program.isSaverCommandLine != nullptr &&
                       program.isSaverCommandLine(options.commandLine.c_str());
    request.use = saver ? DisplayRequest::Use::Saver : DisplayRequest::Use::Configure;
    request.window = options.window;
    request.scale = options.scale;
    // The whole size is passed on only for the saver; for the dialog the request keeps its
    // defaults, as it does for the screen size when --screen was not given.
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

}  // namespace platform
