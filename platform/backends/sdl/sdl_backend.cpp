// The SDL2 backend: window, scaling, input translation and the real-time clock.
#include "platform/backends/sdl/sdl_backend.h"

#include "platform/backends/x11/poll_clock.h"
#include "platform/backends/x11/x_saver_window.h"
#include "platform/backends/x11/x_shm_image.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::sdl {

namespace {

constexpr uint32_t kDesktopColour = 0xC0C0C0;  // Windows 3.1's default desktop, 192,192,192

// SDL's video asks D-Bus for the session bus (for input methods), and libdbus starts a bus of
// its own when none is named or found: dbus-launch and a dbus-daemon, which stay until the X
// server ends, one pair for each start of the saver. D-Bus starts one only for an unset address
// (or "autolaunch:"), so an address that names no bus keeps it from doing so, and SDL goes on
// without one. A bus the session has (named, or the user's at $XDG_RUNTIME_DIR/bus) is used.
void LaunchNoSessionBus() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr)
        return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    if (runtime != nullptr && *runtime != '\0' &&
        stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode))
        return;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// Alt held as a menu key: not AltGr (SDL's MODE) and not with Ctrl (AltGr on some layouts).
bool AltTyping(int mod) {
    return (mod & KMOD_ALT) != 0 && (mod & (KMOD_CTRL | KMOD_MODE)) == 0;
}

// One monitor of the display, in the display's pixels.
struct Monitor {
    SDL_Rect area;
    bool primary = false;
};

// The monitors of an X display: RandR 1.5's (the outputs, or the parts of one output set with
// xrandr --setmonitor), else Xinerama's screens; else one, the root window as it is now (after a
// change of the screen's size too).
std::vector<Monitor> XMonitors(Display* display) {
    std::vector<Monitor> monitors;
    int event = 0, error = 0, major = 0, minor = 0;
    if (XRRQueryExtension(display, &event, &error) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo* info = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
        for (int i = 0; i < count; ++i)
            monitors.push_back(
                {{info[i].x, info[i].y, info[i].width, info[i].height}, info[i].primary != 0});
        if (info != nullptr)
            XRRFreeMonitors(info);
    }
    if (monitors.size() <= 1 && XineramaQueryExtension(display, &event, &error) &&
        XineramaIsActive(display)) {
        monitors.clear();
        int count = 0;
        XineramaScreenInfo* screens = XineramaQueryScreens(display, &count);
        for (int i = 0; i < count; ++i)
            monitors.push_back(
                {{screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height},
                 i == 0});
        if (screens != nullptr)
            XFree(screens);
    }
    if (monitors.size() <= 1) {
        XWindowAttributes root;
        monitors.clear();
        if (XGetWindowAttributes(display, DefaultRootWindow(display), &root))
            monitors.push_back({{0, 0, root.width, root.height}, true});
    }
    return monitors;
}

// The monitors that a full-screen saver must cover: the X display's (through a connection of
// our own, which sees a new size of the screen as soon as the server has it), else SDL's
// displays.
std::vector<Monitor> Monitors(Display* x) {
    std::vector<Monitor> monitors;
    if (x != nullptr)
        monitors = XMonitors(x);
    if (!monitors.empty())
        return monitors;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        Monitor m;
        if (SDL_GetDisplayBounds(i, &m.area) == 0) {
            m.primary = i == 0;
            monitors.push_back(m);
        }
    }
    return monitors;
}

}  // namespace

uint16_t VirtualKeyFor(int32_t key) {
    if (key >= SDLK_a && key <= SDLK_z)
        return uint16_t('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return uint16_t('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return uint16_t(0x70 + (key - SDLK_F1));
    if (key >= SDLK_F13 && key <= SDLK_F16)
        return uint16_t(0x7C + (key - SDLK_F13));
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return uint16_t(0x61 + (key - SDLK_KP_1));
    // The rest, as the Windows 3.1 virtual-key table numbers them.
    struct Entry {
        int32_t sdl;
        uint16_t vk;
    };
    static const Entry kKeys[] = {
        {SDLK_BACKSPACE, 0x08},     // VK_BACK
        {SDLK_TAB, 0x09},           // VK_TAB
        {SDLK_CLEAR, 0x0C},         // VK_CLEAR
        {SDLK_RETURN, 0x0D},        // VK_RETURN
        {SDLK_KP_ENTER, 0x0D},      // Windows gives the keypad's Enter the same code
        {SDLK_LSHIFT, 0x10},        // VK_SHIFT: either side
        {SDLK_RSHIFT, 0x10},        //
        {SDLK_LCTRL, 0x11},         // VK_CONTROL
        {SDLK_RCTRL, 0x11},         //
        {SDLK_LALT, 0x12},          // VK_MENU
        {SDLK_RALT, 0x12},          //
        {SDLK_PAUSE, 0x13},         // VK_PAUSE
        {SDLK_CAPSLOCK, 0x14},      // VK_CAPITAL
        {SDLK_ESCAPE, 0x1B},        // VK_ESCAPE
        {SDLK_SPACE, 0x20},         // VK_SPACE
        {SDLK_PAGEUP, 0x21},        // VK_PRIOR
        {SDLK_PAGEDOWN, 0x22},      // VK_NEXT
        {SDLK_END, 0x23},           // VK_END
        {SDLK_HOME, 0x24},          // VK_HOME
        {SDLK_LEFT, 0x25},          // VK_LEFT
        {SDLK_UP, 0x26},            // VK_UP
        {SDLK_RIGHT, 0x27},         // VK_RIGHT
        {SDLK_DOWN, 0x28},          // VK_DOWN
        {SDLK_SELECT, 0x29},        // VK_SELECT
        {SDLK_EXECUTE, 0x2B},       // VK_EXECUTE
        {SDLK_PRINTSCREEN, 0x2C},   // VK_SNAPSHOT
        {SDLK_INSERT, 0x2D},        // VK_INSERT
        {SDLK_DELETE, 0x2E},        // VK_DELETE
        {SDLK_HELP, 0x2F},          // VK_HELP
        {SDLK_KP_0, 0x60},          // VK_NUMPAD0
        {SDLK_KP_MULTIPLY, 0x6A},   // VK_MULTIPLY
        {SDLK_KP_PLUS, 0x6B},       // VK_ADD
        {SDLK_KP_MINUS, 0x6D},      // VK_SUBTRACT
        {SDLK_KP_PERIOD, 0x6E},     // VK_DECIMAL
        {SDLK_KP_DIVIDE, 0x6F},     // VK_DIVIDE
        {SDLK_NUMLOCKCLEAR, 0x90},  // VK_NUMLOCK
        {SDLK_SCROLLLOCK, 0x91},    // VK_SCROLL
        {SDLK_SEMICOLON, 0xBA},     // the US layout's punctuation keys, VK_OEM_*
        {SDLK_EQUALS, 0xBB},        //
        {SDLK_COMMA, 0xBC},         //
        {SDLK_MINUS, 0xBD},         //
        {SDLK_PERIOD, 0xBE},        //
        {SDLK_SLASH, 0xBF},         //
        {SDLK_BACKQUOTE, 0xC0},     //
        {SDLK_LEFTBRACKET, 0xDB},   //
        {SDLK_BACKSLASH, 0xDC},     //
        {SDLK_RIGHTBRACKET, 0xDD},  //
        {SDLK_QUOTE, 0xDE},         //
    };
    for (const Entry& e : kKeys)
        if (e.sdl == key)
            return e.vk;
    return 0;
}

std::string Utf8ToAnsi(const std::string& utf8) {
    // cp1252's bytes 0x80..0x9F and the characters they stand for; the five holes are absent.
    struct Special {
        uint32_t codePoint;
        uint8_t byte;
    };
    static const Special kSpecials[] = {
        {0x20AC, 0x80},  // euro sign
        {0x201A, 0x82},  // single low quotation mark
        {0x0192, 0x83},  // f with hook
        {0x201E, 0x84},  // double low quotation mark
        {0x2026, 0x85},  // ellipsis
        {0x2020, 0x86},  // dagger
        {0x2021, 0x87},  // double dagger
        {0x02C6, 0x88},  // circumflex accent
        {0x2030, 0x89},  // per mille
        {0x0160, 0x8A},  // S with caron
        {0x2039, 0x8B},  // single left angle quotation mark
        {0x0152, 0x8C},  // OE ligature
        {0x017D, 0x8E},  // Z with caron
        {0x2018, 0x91},  // left single quotation mark
        {0x2019, 0x92},  // right single quotation mark
        {0x201C, 0x93},  // left double quotation mark
        {0x201D, 0x94},  // right double quotation mark
        {0x2022, 0x95},  // bullet
        {0x2013, 0x96},  // en dash
        {0x2014, 0x97},  // em dash
        {0x02DC, 0x98},  // small tilde
        {0x2122, 0x99},  // trade mark sign
        {0x0161, 0x9A},  // s with caron
        {0x203A, 0x9B},  // single right angle quotation mark
        {0x0153, 0x9C},  // oe ligature
        {0x017E, 0x9E},  // z with caron
        {0x0178, 0x9F},  // Y with diaeresis
    };
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        const uint8_t lead = uint8_t(utf8[i]);
        int length = lead < 0x80             ? 1
                     : (lead & 0xE0) == 0xC0 ? 2
                     : (lead & 0xF0) == 0xE0 ? 3
                     : (lead & 0xF8) == 0xF0 ? 4
                                             : 0;
        if (length == 0 || i + size_t(length) > utf8.size()) {
            ++i;  // a stray or truncated byte
            continue;
        }
        uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const uint8_t next = uint8_t(utf8[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!valid) {
            ++i;
            continue;
        }
        i += size_t(length);
        if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) {
            out.push_back(char(cp));
            continue;
        }
        for (const Special& s : kSpecials)
            if (s.codePoint == cp)
                out.push_back(char(s.byte));
    }
    return out;
}

namespace {

// Where the scaled picture is written: the shared-memory image on X11, else SDL's window
// surface.
struct Canvas {
    uint8_t* pixels = nullptr;
    size_t pitch = 0;
    int width = 0, height = 0;
    uint32_t format = SDL_PIXELFORMAT_RGB888;  // in SDL's names
    int bytesPerPixel = 4;
};

class SdlBackend : public Backend {
  public:
    ~SdlBackend() override {
        grab_.Release();  // at once, however the program ends
        shm_.Destroy();   // while the display is still open
        screenShm_.Destroy();
        if (window_ != nullptr)
            SDL_DestroyWindow(window_);
        if (displayWatch_ != nullptr)
            XCloseDisplay(displayWatch_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Open(const DisplayOptions& options, std::string* error);

    // Not SDL's ticks: the clock poll() counts its timeouts in.
    uint64_t NowMs() override { return clock_.NowMs(); }
    void WaitEvents(uint64_t deadlineMs, std::vector<InputEvent>& out) override;
    void Present(const uint32_t* pixels, int width, int height,
                 const std::vector<Rect>& dirty) override;
    uint32_t* ScreenStorage(int width, int height) override;
    void SetCursorVisible(bool visible) override {
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }
    void WarpCursor(int x, int y) override {
        int windowX = 0, windowY = 0;
        picture_.DevicePoint(x, y, &windowX, &windowY);
        SDL_WarpMouseInWindow(window_, windowX, windowY);
    }
    bool MakesCharacters() const override { return true; }
    bool ScreenSize(int* width, int* height) const override {
        *width = screenWidth_;
        *height = screenHeight_;
        return true;
    }

  private:
    // A close request from the window manager; SDL is told not to make an SDL_QUIT of it too.
    static void Close(std::vector<InputEvent>& out) {
        InputEvent event;
        event.kind = InputEvent::Kind::Close;
        out.push_back(event);
    }
    void Translate(const SDL_Event& event, std::vector<InputEvent>& out);
    // Takes every event SDL has; true when any became an InputEvent.
    bool Pump(std::vector<InputEvent>& out);
    // True when neither Xlib nor SDL holds an event that the socket would not announce.
    bool NothingQueued() const;
    void MouseAt(int windowX, int windowY, InputEvent* event) const;
    // Where the monitors are and which of them holds the race: the window covers them all.
    void ReadMonitors();
    // The display's monitors or size changed: the window covers the new desktop at once and
    // the screen is placed again.
    void DisplayChanged();
    // Takes the events of our own connection to the X server (those already read, or with
    // read those on the socket too); true when the screen changed.
    bool ScreenChangeArrived(bool read);
    // Places the program's screen on the race's area of the canvas, by the screen rule.
    void Place();
    enum class CanvasState { Absent, Kept, Made };
    // Makes the canvas when there is none or the window's size changed (resized: SDL's
    // surface is taken as new even if it comes back at the same address).
    CanvasState MakeCanvas(bool resized);
    // Shows everything again: draws it all on a canvas that was made again (opened, resized),
    // or sends the canvas again when the window was only uncovered.
    void Redraw(bool resized);
    // The bounding box of the program's pixels that are not black; with blit, those pixels
    // are also scaled onto the canvas, run by run.
    Rect NonBlack(bool blit);
    // Sends rectangles of the canvas to the window.
    void Send(const SDL_Rect* rects, int count);
    // True when the picture goes to the window straight from the framebuffer (it lies in
    // screenShm_ and is shown at scale 1), the canvas left out.
    bool Direct() const {
        return useShm_ && picture_.placement().scale == 1 && screenShm_.Holds(shown_);
    }
    // Sends the framebuffer's pixels under window rectangles to the window.
    void SendScreen(const SDL_Rect* rects, int count);
    // Tries again for the keyboard and the pointer when a try is due, and says once on stderr
    // what was given up.
    void RetryGrabs(uint64_t now);
    // Counts a frame that reached the display (what: the kind of frame, for the report).
    void Shown(const char* what);
    void Lock() {
        if (surface_ != nullptr && SDL_MUSTLOCK(surface_))
            SDL_LockSurface(surface_);
    }
    void Unlock() {
        if (surface_ != nullptr && SDL_MUSTLOCK(surface_))
            SDL_UnlockSurface(surface_);
    }
    // Scales one rectangle of the program's screen onto the canvas; gives the window
    // rectangle that it covered (empty when none of it is on the canvas).
    SDL_Rect Blit(const Rect& rect);
    const uint32_t* ShownRow(int y) const {
        return shown_ != nullptr ? shown_ + size_t(y) * size_t(shownStride_) : blankRow_.data();
    }
    // The window rectangle that a rectangle of the program's screen covers (empty when none).
    SDL_Rect Covered(const Rect& rect) const;

    int screenWidth_ = 0, screenHeight_ = 0;  // the program's screen, kept while it runs
    ScreenAsk ask_;
    bool fullScreen_ = false;
    SDL_Rect desktop_{};     // full screen: every monitor together, where the window lies
    ScaledPicture picture_;  // the program's screen on the canvas
    PointerTrack pointer_;   // the pointer's last window pixel
    SDL_Window* window_ = nullptr;
    x11::XShmImage shm_;
    // The framebuffer, when the platform keeps it here (ScreenStorage): its rectangles go to
    // the window from where they are drawn. The X server may read a rectangle while the next
    // frame is drawn over it, which can show that frame's pixels a moment early, as with the
    // canvas; the next present sends them whole.
    x11::XShmImage screenShm_;
    bool useShm_ = false;             // until the image cannot be made
    SDL_Surface* surface_ = nullptr;  // the window surface, when the canvas is SDL's
    Canvas canvas_;
    bool spansMonitors_ = false;  // one window over several monitors
    SDL_Rect raceArea_{};         // then the race's monitor, in the window
    // Our own connection to the X server, told of changes of the screen's size (RandR), and
    // the event number of that change; none on other video drivers.
    Display* displayWatch_ = nullptr;
    int screenChangeEvent_ = -1;
    // The program's screen as last presented: the framebuffer itself, which outlives the
    // backend's use of it (row length shownStride_); before the first present, blankRow_ for
    // every row.
    const uint32_t* shown_ = nullptr;
    int shownStride_ = 0;
    std::vector<uint32_t> blankRow_;
    std::vector<uint32_t> scaledRow_;  // one scaled row, 0x00RRGGBB
    std::vector<SDL_Rect> updates_;
    int keyMod_ = 0;       // the modifiers of the latest key event translated, in queue order
    x11::InputGrab grab_;  // the full-screen saver's keyboard and pointer, on X11
    int framesShown_ = 0;  // up to 2: the window's first showing, then the first present
    Display* display_ = nullptr;  // the X connection when SDL runs on X11
    Window xwindow_ = 0;          // and the window on it
    int connection_ = -1;         // its socket
    x11::PollClock clock_;
    uint64_t lastPumpMs_ = 0;
    bool reportFirstFrame_ = std::getenv("FENDASH_REPORT_FIRST_FRAME") != nullptr;
};

bool SdlBackend::Open(const DisplayOptions& options, std::string* error) {
    // A screen saver must not keep the desktop's own saver from running; and a full-screen
    // window must stay up when a dialog or another program takes the focus.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Termination signals are the launcher's (it asks the platform to end in order).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A close request is input that the program may refuse: one event, not also a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Only a real display: SDL would otherwise fall back to its offscreen or dummy driver when
    // the display cannot be reached, and run a saver that nobody sees. A driver named in
    // SDL_VIDEODRIVER is the user's own choice.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool driverAsked = asked != nullptr && *asked != '\0';
    if (!driverAsked) {
        const char* x = std::getenv("DISPLAY");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x != nullptr && *x != '\0' ? "x11" : "wayland");
    }
    const bool full = options.window == WindowMode::FullScreen;
    const bool desktop = options.desktop == DesktopFill::DesktopColour;
    // A window without decorations needs no decoration library on Wayland (libdecor, which
    // would load its plugins and talk about them on stderr).
    if (full || desktop)
        SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    LaunchNoSessionBus();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = std::string("cannot start SDL video: ") + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driverAsked && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        *error = std::string("SDL has no display to open, only its ") + driver + " driver";
        return false;
    }
    const bool onX11 = driver != nullptr && std::strcmp(driver, "x11") == 0;
    // On X11 SDL's window surface (when it is used, not our shared image) goes straight to the
    // X server, not through a GPU texture: SDL's default would start OpenGL, which on a
    // software stack costs threads, tens of megabytes and CPU on every frame. Elsewhere
    // (Wayland) SDL 2 has no window surface but that texture.
    if (onX11)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const char* x = std::getenv("DISPLAY");
    if (onX11 && x != nullptr && *x != '\0') {
        displayWatch_ = XOpenDisplay(nullptr);
        int error = 0;
        if (displayWatch_ != nullptr &&
            XRRQueryExtension(displayWatch_, &screenChangeEvent_, &error))
            XRRSelectInput(displayWatch_, DefaultRootWindow(displayWatch_),
                           RRScreenChangeNotifyMask);
        else
            screenChangeEvent_ = -1;
    }
    fullScreen_ = full;
    ask_ = options.ask;
    int windowWidth = 0, windowHeight = 0;
    if (fullScreen_) {
        // Several monitors: one window covers them all, black, and the race stands on the
        // primary one (the first when none is), its screen chosen for that monitor.
        ReadMonitors();
        if (desktop_.w <= 0) {
            *error = std::string("cannot read the display size: ") + SDL_GetError();
            return false;
        }
        windowWidth = desktop_.w;
        windowHeight = desktop_.h;
    } else {
        // A window of its own, on the desktop's work area (without the panels).
        SDL_Rect work{};
        SDL_DisplayMode mode;
        if (SDL_GetDisplayUsableBounds(0, &work) != 0 || work.w <= 0 || work.h <= 0) {
            if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
                *error = std::string("cannot read the display size: ") + SDL_GetError();
                return false;
            }
            work = SDL_Rect{0, 0, mode.w, mode.h};
        }
        const WindowFit fit = FitWindow(work.w, work.h, ask_);
        screenWidth_ = fit.screen.width;
        screenHeight_ = fit.screen.height;
        windowWidth = fit.clientWidth;
        windowHeight = fit.clientHeight;
    }
    // Full screen on X11 is a borderless topmost window over the whole display, which already
    // looks the same; the window manager's full-screen state is asked for by ourselves, since
    // SDL would wait up to a tenth of a second for the window manager's answer, at the start
    // and again at the end. Elsewhere (Wayland) a window cannot place itself: it is made full
    // screen. The configure dialog draws its own caption and frame: a window manager's title
    // bar above them would be a second one.
    const Uint32 fullFlags =
        onX11 ? SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP : SDL_WINDOW_FULLSCREEN_DESKTOP;
    const Uint32 flags = full ? fullFlags : desktop ? SDL_WINDOW_BORDERLESS : 0;
    const int atX = full ? desktop_.x : int(SDL_WINDOWPOS_CENTERED);
    const int atY = full ? desktop_.y : int(SDL_WINDOWPOS_CENTERED);
    window_ =
        SDL_CreateWindow("Fendash", atX, atY, windowWidth, windowHeight, flags | SDL_WINDOW_SHOWN);
    // The keys must come to us: ask the window manager for the focus (it may not give it to a
    // new window by itself).
    if (window_ != nullptr)
        SDL_RaiseWindow(window_);
    if (window_ == nullptr) {
        *error = std::string("cannot open the window: ") + SDL_GetError();
        return false;
    }
    SDL_StartTextInput();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        display_ = info.info.x11.display;
        xwindow_ = info.info.x11.window;
        connection_ = ConnectionNumber(display_);
        useShm_ = true;
        // SDL has waited for the window to be mapped. The window manager's full-screen state
        // would shrink a window over several monitors to one of them.
        if (full && !spansMonitors_)
            x11::RequestFullScreen(display_, xwindow_);
        if (options.grabs == Grabs::KeyboardAndPointer)
            grab_.Start(display_, xwindow_, NowMs());
    }
    blankRow_.assign(size_t(screenWidth_),
                     options.desktop == DesktopFill::DesktopColour ? kDesktopColour : 0);
    Redraw(true);
    if (canvas_.pixels == nullptr) {
        const char* why = SDL_GetError();
        *error = std::string("cannot draw into the window: ") +
                 (why != nullptr && *why != '\0' ? why
                                                 : std::string("SDL's ") + (driver ? driver : "") +
                                                       " driver gave it no surface");
        return false;
    }
    Shown("first frame");
    return true;
}

void SdlBackend::MouseAt(int windowX, int windowY, InputEvent* event) const {
    // A margin or a pixel outside the window is the nearest edge.
    picture_.ScreenPoint(windowX, windowY, &event->x, &event->y);
}

void SdlBackend::ReadMonitors() {
    std::vector<Monitor> monitors = Monitors(displayWatch_);
    if (monitors.empty()) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
            return;
        monitors.push_back({{0, 0, mode.w, mode.h}, true});
    }
    const Monitor* race = &monitors[0];
    SDL_Rect all = monitors[0].area;
    for (const Monitor& m : monitors) {
        if (m.primary && !race->primary)
            race = &m;
        SDL_UnionRect(&all, &m.area, &all);
    }
    desktop_ = all;
    raceArea_ = {race->area.x - all.x, race->area.y - all.y, race->area.w, race->area.h};
    spansMonitors_ = monitors.size() > 1;
    if (screenWidth_ == 0) {
        // Chosen once: the program lays its race out on this screen.
        const Extent screen = FitScreen(race->area.w, race->area.h, ask_);
        screenWidth_ = screen.width;
        screenHeight_ = screen.height;
    }
}

void SdlBackend::DisplayChanged() {
    if (!fullScreen_)
        return;  // a window of its own stays as the user and the window manager have it
    const SDL_Rect before = desktop_;
    ReadMonitors();
    if (desktop_.w <= 0 || desktop_.h <= 0)
        return;
    if (desktop_.x != before.x || desktop_.y != before.y || desktop_.w != before.w ||
        desktop_.h != before.h) {
        // Over the new desktop at once, as the saver first opened: a borderless topmost window
        // of the desktop's size. SDL's full-screen state is left, as asked again it would give
        // the window the size SDL knew of the display before.
        if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowPosition(window_, desktop_.x, desktop_.y);
        SDL_SetWindowSize(window_, desktop_.w, desktop_.h);
    }
    Redraw(true);
}

bool SdlBackend::ScreenChangeArrived(bool read) {
    bool changed = false;
    while (displayWatch_ != nullptr &&
           (read ? XPending(displayWatch_) : XEventsQueued(displayWatch_, QueuedAlready)) > 0) {
        XEvent event;
        XNextEvent(displayWatch_, &event);
        if (screenChangeEvent_ >= 0 && event.type == screenChangeEvent_ + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&event);
            changed = true;
        }
    }
    return changed;
}

void SdlBackend::Place() {
    const SDL_Rect on = spansMonitors_ ? raceArea_ : SDL_Rect{0, 0, canvas_.width, canvas_.height};
    Placement p = PlaceScreen(screenWidth_, screenHeight_, on.w, on.h, ask_.scale);
    p.x += on.x;
    p.y += on.y;
    picture_.Set(screenWidth_, screenHeight_, p);
}

void SdlBackend::Translate(const SDL_Event& e, std::vector<InputEvent>& out) {
    InputEvent event;
    switch (e.type) {
        case SDL_QUIT:
            Close(out);
            return;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    Close(out);
                    return;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    // SDL lets go of the keyboard and the pointer whenever the focus comes or
                    // goes (it holds them only for windows of its own grab): they are taken
                    // again.
                    grab_.Renew(NowMs());
                    return;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    grab_.Renew(NowMs());
                    event.kind = InputEvent::Kind::Deactivate;
                    out.push_back(event);
                    return;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    Redraw(true);
                    return;
                case SDL_WINDOWEVENT_EXPOSED:
                    Redraw(false);
                    return;
                default:
                    return;
            }
        case SDL_DISPLAYEVENT:
            DisplayChanged();
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Keysym& key = e.key.keysym;
            event.kind =
                e.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
            event.virtualKey = VirtualKeyFor(key.sym);
            if (event.virtualKey == 0)
                event.virtualKey = kUnknownKey;  // a key all the same (Super, media keys)
            // The Alt key itself counts as held, as Windows makes WM_SYSKEYDOWN/UP of it.
            event.alt = (key.mod & KMOD_ALT) != 0 || event.virtualKey == 0x12;
            event.shift = (key.mod & KMOD_SHIFT) != 0;
            event.ctrl = (key.mod & KMOD_CTRL) != 0;
            keyMod_ = key.mod;
            out.push_back(event);
            if (e.type != SDL_KEYDOWN)
                return;
            // The characters that TranslateMessage makes from keys and SDL's text input lacks:
            // the control characters, and with Alt held (WM_SYSCHAR, the dialog's mnemonics) the
            // key's own character, since SDL's text then is not told apart from plain typing.
            uint8_t c = 0;
            const uint16_t vk = event.virtualKey;
            if (vk == 0x08 || vk == 0x09 || vk == 0x0D || vk == 0x1B)
                c = uint8_t(vk);
            else if (event.ctrl && !event.alt && vk >= 'A' && vk <= 'Z')
                c = uint8_t(vk - 'A' + 1);
            else if (AltTyping(key.mod) &&
                     ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == 0x20))
                c = uint8_t(vk >= 'A' && vk <= 'Z' && !event.shift ? vk - 'A' + 'a' : vk);
            if (c != 0) {
                InputEvent ch;
                ch.kind = InputEvent::Kind::Char;
                ch.character = c;
                ch.alt = event.alt;
                ch.shift = event.shift;
                ch.ctrl = event.ctrl;
                out.push_back(ch);
            }
            return;
        }
        case SDL_TEXTINPUT: {
            // The modifiers as they were when the text was typed: SDL's own state is already
            // that of the last event queued, which may be long after (a busy program), so Alt
            // would read as released and Alt+P give a plain "p" after its WM_SYSCHAR.
            const int mod = keyMod_;
            if (AltTyping(mod))
                return;  // made from the key-down instead
            // With the Super key held a letter is a shortcut of the desktop's (Super+D), which
            // now reaches the saver: no typing (Windows 3.1 had no such key).
            if ((mod & KMOD_GUI) != 0)
                return;
            for (char c : Utf8ToAnsi(e.text.text)) {
                InputEvent ch;
                ch.kind = InputEvent::Kind::Char;
                ch.character = uint8_t(c);
                // Typed text is WM_CHAR even where AltGr reports Ctrl and Alt.
                ch.shift = (mod & KMOD_SHIFT) != 0;
                out.push_back(ch);
            }
            return;
        }
        case SDL_MOUSEMOTION:
            if (!pointer_.Moved(e.motion.x, e.motion.y))
                return;  // where it was: only the picture may have moved under it
            event.kind = InputEvent::Kind::MouseMove;
            MouseAt(e.motion.x, e.motion.y, &event);
            out.push_back(event);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            switch (e.button.button) {
                case SDL_BUTTON_LEFT:
                    event.button = 0;
                    break;
                case SDL_BUTTON_RIGHT:
                    event.button = 1;
                    break;
                case SDL_BUTTON_MIDDLE:
                    event.button = 2;
                    break;
                default:
                    return;  // Windows 3.1 knows three buttons
            }
            event.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::ButtonDown
                                                       : InputEvent::Kind::ButtonUp;
            MouseAt(e.button.x, e.button.y, &event);
            out.push_back(event);
            return;
        case SDL_MOUSEWHEEL: {
            // Either wheel counts; SDL's flipped direction is turned back.
            int turn = e.wheel.y != 0 ? e.wheel.y : e.wheel.x;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                turn = -turn;
            if (turn == 0)
                return;
            event.kind = InputEvent::Kind::Wheel;
            event.wheel = turn;
            MouseAt(e.wheel.mouseX, e.wheel.mouseY, &event);
            out.push_back(event);
            return;
        }
        default:
            return;
    }
}

bool SdlBackend::Pump(std::vector<InputEvent>& out) {
    const size_t before = out.size();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        Translate(event, out);
    lastPumpMs_ = NowMs();
    return out.size() > before;
}

bool SdlBackend::NothingQueued() const {
    // Events that Xlib read while waiting for a reply (the present's sync) sit in its queue,
    // not on the socket; SDL may hold some in its own.
    if (display_ == nullptr || QLength(display_) != 0)
        return false;
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0;
}

void SdlBackend::RetryGrabs(uint64_t now) {
    grab_.Retry(now);
    const unsigned givenUp = grab_.TakeGivenUp();
    if (givenUp == 0)
        return;
    const char* what = givenUp == (x11::InputGrab::kKeyboard | x11::InputGrab::kPointer)
                           ? "the keyboard and the pointer"
                       : givenUp == x11::InputGrab::kKeyboard ? "the keyboard"
                                                              : "the pointer";
    std::fprintf(stderr,
                 "fendash: another program holds %s; the saver runs without holding it, so the "
                 "desktop's shortcuts may reach past it\n",
                 what);
}

void SdlBackend::WaitEvents(uint64_t deadlineMs, std::vector<InputEvent>& out) {
    // Everything SDL learns arrives on the display connection, but it is also asked about once
    // a second in case it has news of its own (a display gone, a window state it keeps), when
    // the program wakes anyway: no sleep is longer than that, and none is cut short for it, as
    // every wake-up costs more than the asking. Without a deadline the wait also ends then, so
    // that a signal which came just before it began is seen by the caller within a second.
    constexpr uint64_t kPumpEveryMs = 1000;
    for (;;) {
        // The clock is read once a turn: a wake-up is short, and each reading costs.
        const uint64_t now = NowMs();
        if (!NothingQueued() || now >= lastPumpMs_ + kPumpEveryMs) {
            if (Pump(out))
                return;
        }
        RetryGrabs(now);
        if (deadlineMs != UINT64_MAX && now >= deadlineMs)
            return;
        // A grab still wanted shortens the sleep to its next try.
        const uint64_t until = std::min(deadlineMs, grab_.NextTryMs());
        const uint64_t wait = std::min(until > now ? until - now : 0, kPumpEveryMs);
        int ready = 0;
        if (connection_ >= 0) {
            // Sleeps on the display connection itself: a timer tick costs one system call. Our
            // own connection, which hears of a new size of the screen, is watched beside it:
            // read only when the poll says it has news.
            if (ScreenChangeArrived(false))
                DisplayChanged();
            pollfd p[2] = {{connection_, POLLIN, 0},
                           {displayWatch_ ? ConnectionNumber(displayWatch_) : -1, POLLIN, 0}};
            ready = poll(p, displayWatch_ ? 2 : 1, int(wait));
            if (ready > 0 && (p[1].revents & POLLIN) != 0) {
                if (ScreenChangeArrived(true))
                    DisplayChanged();
                if ((p[0].revents & POLLIN) == 0)
                    continue;  // nothing for the program
            }
        } else {
            SDL_Event event;
            ready = SDL_WaitEventTimeout(&event, int(std::max<uint64_t>(wait, 1)));
            if (ready != 0)
                Translate(event, out);
        }
        if (ready != 0 || deadlineMs == UINT64_MAX) {
            // What arrived; or a signal (poll fails with EINTR), which the caller must see.
            Pump(out);
            return;
        }
    }
}

SDL_Rect SdlBackend::Covered(const Rect& rect) const {
    const Rect c = picture_.Covered(rect);
    const int left = std::max(c.left, 0), top = std::max(c.top, 0);
    const int right = std::min(c.right, canvas_.width), bottom = std::min(c.bottom, canvas_.height);
    if (left >= right || top >= bottom)
        return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{left, top, right - left, bottom - top};
}

SDL_Rect SdlBackend::Blit(const Rect& rect) {
    const SDL_Rect covered = Covered(rect);
    if (covered.w == 0)
        return covered;
    const int left = covered.x, top = covered.y, width = covered.w;
    const int bottom = covered.y + covered.h;
    const bool direct =
        canvas_.format == SDL_PIXELFORMAT_RGB888 || canvas_.format == SDL_PIXELFORMAT_ARGB8888;
    if (!direct)
        scaledRow_.resize(size_t(width));
    uint8_t* base = canvas_.pixels;
    const size_t pitch = canvas_.pitch;
    if (picture_.shrunk()) {
        // Area averages, row by row, into the canvas (or a row of our own to convert).
        const uint32_t* screen = shown_ != nullptr ? shown_ : blankRow_.data();
        const int stride = shown_ != nullptr ? shownStride_ : 0;  // blank: one row for all
        for (int y = top; y < bottom; ++y) {
            uint32_t* row = direct ? reinterpret_cast<uint32_t*>(base + size_t(y) * pitch) + left
                                   : scaledRow_.data();
            picture_.Row(screen, stride, y, left, left + width, row);
            if (!direct)
                SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_RGB888, row, width * 4, canvas_.format,
                                  base + size_t(y) * pitch + size_t(left) * canvas_.bytesPerPixel,
                                  int(pitch));
        }
        return covered;
    }
    const int s = picture_.placement().scale;
    const int originX = picture_.placement().x, originY = picture_.placement().y;
    // The source columns behind it, and how much of the first one lies left of the surface.
    const int sx0 = (left - originX) / s;
    const int skip = left - originX - sx0 * s;
    const int sy0 = (top - originY) / s, sy1 = (bottom - 1 - originY) / s + 1;
    for (int sy = sy0; sy < sy1; ++sy) {
        const int y0 = std::max(top, originY + sy * s);
        const int y1 = std::min(bottom, originY + (sy + 1) * s);
        // One source row, widened once straight into the first of its window rows (or into
        // a row of our own when the surface needs converting), gives the others by copying.
        uint32_t* first = direct ? reinterpret_cast<uint32_t*>(base + size_t(y0) * pitch) + left
                                 : scaledRow_.data();
        const uint32_t* src = ShownRow(sy) + sx0;
        if (s == 1) {
            std::memcpy(first, src, size_t(width) * 4);
        } else {
            uint32_t* d = first;
            uint32_t* const end = first + width;
            // A partly hidden first column, then whole ones, then a partly hidden last one.
            for (int n = s - skip; n > 0 && d < end; --n)
                *d++ = *src;
            ++src;
            if (s == 2) {
                for (; end - d >= 2; d += 2, ++src)
                    d[0] = d[1] = *src;
            } else {
                for (; end - d >= s; d += s, ++src)
                    std::fill_n(d, s, *src);
            }
            while (d < end)
                *d++ = *src;
        }
        if (direct) {
            for (int y = y0 + 1; y < y1; ++y)
                std::memcpy(reinterpret_cast<uint32_t*>(base + size_t(y) * pitch) + left, first,
                            size_t(width) * 4);
        } else {
            for (int y = y0; y < y1; ++y)
                SDL_ConvertPixels(
                    width, 1, SDL_PIXELFORMAT_RGB888, first, width * 4, canvas_.format,
                    base + size_t(y) * pitch + size_t(left) * canvas_.bytesPerPixel, int(pitch));
        }
    }
    return covered;
}

SdlBackend::CanvasState SdlBackend::MakeCanvas(bool resized) {
    if (useShm_) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (shm_.made() && shm_.width() == w && shm_.height() == h)
            return CanvasState::Kept;
        if (shm_.Create(display_, xwindow_, w, h)) {
            canvas_ = Canvas{shm_.pixels(), shm_.pitch(), w, h, SDL_PIXELFORMAT_RGB888, 4};
            return CanvasState::Made;
        }
        useShm_ = false;  // SDL's surface from now on
        canvas_ = Canvas{};
    }
    SDL_Surface* before = surface_;
    surface_ = SDL_GetWindowSurface(window_);
    if (surface_ == nullptr) {
        canvas_ = Canvas{};
        return CanvasState::Absent;
    }
    if (!resized && surface_ == before)
        return CanvasState::Kept;
    canvas_ = Canvas{static_cast<uint8_t*>(surface_->pixels),
                     size_t(surface_->pitch),
                     surface_->w,
                     surface_->h,
                     surface_->format->format,
                     surface_->format->BytesPerPixel};
    return CanvasState::Made;
}

Rect SdlBackend::NonBlack(bool blit) {
    Rect box{screenWidth_, screenHeight_, 0, 0};
    for (int y = 0; y < screenHeight_; ++y) {
        const uint32_t* row = ShownRow(y);
        for (int x = 0; x < screenWidth_;) {
            if ((row[x] & 0xFFFFFF) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < screenWidth_ && (row[x] & 0xFFFFFF) != 0)
                ++x;
            if (blit)
                Blit(Rect{start, y, x, y + 1});
            box = Rect{std::min(box.left, start), std::min(box.top, y), std::max(box.right, x),
                       std::max(box.bottom, y + 1)};
        }
    }
    return box;
}

void SdlBackend::Send(const SDL_Rect* rects, int count) {
    if (!useShm_) {
        SDL_UpdateWindowSurfaceRects(window_, rects, count);
        return;
    }
    for (int i = 0; i < count; ++i)
        shm_.Put(rects[i].x, rects[i].y, rects[i].w, rects[i].h);
    shm_.Flush();
}

void SdlBackend::SendScreen(const SDL_Rect* rects, int count) {
    const Placement& p = picture_.placement();
    for (int i = 0; i < count; ++i)
        screenShm_.PutAt(rects[i].x - p.x, rects[i].y - p.y, rects[i].x, rects[i].y, rects[i].w,
                         rects[i].h);
    screenShm_.Flush();
}

uint32_t* SdlBackend::ScreenStorage(int width, int height) {
    // Only for the screen this backend shows, on a display that shares memory with us; the
    // image is the screen's size, whatever the window's.
    if (!useShm_ || screenShm_.made() || width != screenWidth_ || height != screenHeight_)
        return nullptr;
    return screenShm_.CreateFramebuffer(display_, xwindow_, width, height);
}

void SdlBackend::Redraw(bool resized) {
    const CanvasState state = MakeCanvas(resized);
    if (state == CanvasState::Absent)
        return;
    if (state == CanvasState::Made)
        Place();  // centred by the rule; over several monitors on the race's own
    if (useShm_) {
        // A new image is black already, so only the other pixels are written into it and
        // its untouched pages never become resident (a full-screen image is 8 MB); the X
        // server blackens the window itself, far quicker than reading a screenful of black,
        // and then gets the rectangle that holds the rest.
        // Shrunk, a run of pixels is no cheaper than the box around them all.
        const bool made = state == CanvasState::Made;
        const bool direct = Direct();
        const Rect drawn = NonBlack(made && !picture_.shrunk() && !direct);
        if (made && picture_.shrunk())
            Blit(drawn);
        XSetWindowBackground(display_, xwindow_, BlackPixel(display_, DefaultScreen(display_)));
        XClearWindow(display_, xwindow_);
        const SDL_Rect update = Covered(drawn);
        if (direct)
            SendScreen(&update, update.w > 0 ? 1 : 0);
        else
            Send(&update, update.w > 0 ? 1 : 0);
        return;
    }
    if (state == CanvasState::Kept) {
        // Only uncovered: the surface still holds the picture, which just goes again.
        SDL_UpdateWindowSurface(window_);
        return;
    }
    // Black margins, where the window is larger than the picture.
    const Placement& p = picture_.placement();
    if (p.x != 0 || p.y != 0 || p.width != canvas_.width || p.height != canvas_.height)
        SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
    Lock();
    Blit(Rect{0, 0, screenWidth_, screenHeight_});
    Unlock();
    SDL_UpdateWindowSurface(window_);
}

void SdlBackend::Present(const uint32_t* pixels, int width, int height,
                         const std::vector<Rect>& dirty) {
    const int w = std::min(width, screenWidth_);
    const int h = std::min(height, screenHeight_);
    updates_.clear();
    if (canvas_.pixels == nullptr)
        return;  // no window to show it in
    if (w < screenWidth_ || h < screenHeight_)
        return;  // not the screen this backend shows
    shown_ = pixels;
    shownStride_ = width;
    const bool direct = Direct();
    if (!direct)
        Lock();
    for (const Rect& d : dirty) {
        Rect r{std::max(d.left, 0), std::max(d.top, 0), std::min(d.right, w),
               std::min(d.bottom, h)};
        if (r.left >= r.right || r.top >= r.bottom)
            continue;
        // The platform marks only pixels whose value changed, so each rectangle goes as it is.
        SDL_Rect covered = direct ? Covered(r) : Blit(r);
        if (covered.w > 0)
            updates_.push_back(covered);
    }
    if (!direct)
        Unlock();
    if (updates_.empty())
        return;
    if (direct)
        SendScreen(updates_.data(), int(updates_.size()));
    else
        Send(updates_.data(), int(updates_.size()));
    Shown("first picture");
}

void SdlBackend::Shown(const char* what) {
    if (framesShown_ >= 2)
        return;  // only the first two are of interest
    ++framesShown_;
    if (!reportFirstFrame_)
        return;
    // For bench/sdl_cpu.sh: when the window first showed (black, or the desktop colour) and
    // when the program's first drawing followed; the server has each once it answers.
    if (display_ != nullptr)
        XSync(display_, False);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::fprintf(
        stderr, "fendash: %s at %lld ns\n", what,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

}  // namespace

DisplayOptions ToDisplayOptions(const DisplayRequest& request) {
    DisplayOptions options;
    const bool saver = request.use == DisplayRequest::Use::Saver;
    options.window = saver && !request.window ? WindowMode::FullScreen : WindowMode::Windowed;
    options.desktop = saver ? DesktopFill::Black : DesktopFill::DesktopColour;
    options.grabs =
        options.window == WindowMode::FullScreen ? Grabs::KeyboardAndPointer : Grabs::Neither;
    options.ask = ScreenAskFor(request);
    return options;
}

std::unique_ptr<Backend> CreateBackend(const DisplayRequest& request, std::string* error) {
    return CreateBackend(ToDisplayOptions(request), error);
}

std::unique_ptr<Backend> CreateBackend(const DisplayOptions& options, std::string* error) {
    auto backend = std::make_unique<SdlBackend>();
    std::string message;
    if (!backend->Open(options, &message)) {
        if (error != nullptr)
            *error = message;
        return nullptr;
    }
    return backend;
}

}  // namespace platform::sdl
