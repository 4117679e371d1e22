// The SDL2 backend: the platform's screen shown in a real window on the desktop.
//
// Implements:
// - Saver mode: one borderless, topmost, full-screen window on the current display (made
//   over the whole display at once; on X11 the window manager's full-screen state is asked for
//   without waiting for its answer, as SDL would wait up to 100 ms for it both when the window
//   goes full screen and when it goes away; on Wayland the window is made full screen). The
//   program's screen is chosen by the screen rule (../screen_fit/screen_fit.h) for the display:
//   the largest whole scale that leaves the screen the program needs whole, drawn with square
//   pixels by our own nearest-neighbour scaling; a display too small for that screen shows it
//   shrunk, area-averaged. Centred with black margins either way.
// - Windowed saver mode and configure mode: an ordinary window of the program's screen (the
//   screen the program needs whole, or the given one) at the largest whole scale that fits the
//   desktop's work area, centred on the display. Configure mode starts with the desktop colour
//   (192,192,192) under whatever the platform draws, in a window without the window manager's
//   decorations (the dialogs draw their own captions). A window that is resized shows the same
//   screen placed again by the rule.
// - Input: keys as Windows virtual-key codes with the Alt/Shift/Ctrl state, typed text as Char
//   events in the ANSI code page (cp1252), plus the control characters that Windows'
//   TranslateMessage makes from keys (Backspace 0x08, Tab 0x09, Enter 0x0D, Escape 0x1B,
//   Ctrl+letter 0x01..0x1A, and with Alt the key's own character, flagged alt, for
//   WM_SYSCHAR), so MakesCharacters() is true and TranslateMessage makes none of its own.
//   Mouse motion and buttons in the program's screen pixels; the window losing the keyboard
//   focus as Deactivate; each close request from the window manager as one Close; the wheel
//   as Wheel; keys without a Windows 3.1 code as kUnknownKey. Signals are left
//   to the launcher: a signal ends a wait at once, so the caller sees what its handler set.
// - Real-time clock: WaitEvents sleeps in poll() on the X connection (SDL_WaitEventTimeout on
//   other video drivers) until input or the deadline, and uses no CPU in between; without a
//   deadline it returns, empty, at least once a second.
// - Present: each dirty rectangle is scaled onto a canvas and only those rectangles are sent.
//   On X11 the canvas is an image of our own in shared memory that the X server copies from
//   without being waited for (../x11/x_shm_image.h); elsewhere, or when the server cannot share
//   memory, it is SDL's window surface, sent with SDL_UpdateWindowSurfaceRects. A canvas made
//   again (opened, resized) is drawn again from the framebuffer; when the window is only
//   uncovered the canvas is sent again. A new shared image is black from the kernel: only the
//   picture's other pixels are written into it, so that its untouched pages stay out of the
//   resident memory, and the X server blackens the window itself before the rectangle that
//   holds them is sent.
// - On X11, SDL's window surface, when used, goes straight to the X server
//   (SDL_HINT_FRAMEBUFFER_ACCELERATION off: SDL's default would start OpenGL, 32 threads and
//   over 100 MB on a software stack). On Wayland SDL 2 has no other window surface than that
//   texture, so SDL's default stands there.
// - The full-screen saver on X11 holds the keyboard and the pointer from the moment its window
//   is mapped until it ends (../x11/x_saver_window.h), so that the window manager's shortcuts
//   and other programs get no input past it; a grab that another program holds is tried again
//   for a few seconds, then the saver goes on without it and says so once on stderr. The
//   windowed saver and the configure dialog take none. Wayland lets no client grab.
// - Nothing outlives the backend: with no session bus to use, D-Bus is kept from starting one
//   for SDL (dbus-launch and a dbus-daemon that would stay until the X server ends).
// - The desktop's own screen saver is allowed to run (SDL would stop it by default).
// - With FENDASH_REPORT_FIRST_FRAME in the environment, the wall-clock times at which the
//   window first showed on the display ("first frame") and the program's first drawing
//   reached it ("first picture") are written to stderr (bench/sdl_cpu.sh reads them).
// - Several monitors (RandR 1.5 monitors, else Xinerama's screens, else SDL's displays): the
//   full-screen saver is one borderless topmost window over all of them, black and without a
//   pointer; the program's screen is the primary monitor's (the first when none is) at that
//   monitor's scale, centred on it; input anywhere in the window is input.
// - Display changes (RandR's screen change on X11, SDL's display events elsewhere): the window
//   covers the whole new desktop at once and the same screen is placed again by the rule on
//   the primary monitor.
// Does not implement: hardware rendering, or another size of the program's screen once it
// runs (its race is laid out by it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/backends/backend.h"
#include "platform/backends/screen_fit/screen_fit.h"

namespace platform::sdl {

enum class WindowMode { FullScreen, Windowed };
enum class DesktopFill { Black, DesktopColour };
enum class Grabs { Neither, KeyboardAndPointer };

// What the backend opens.
struct DisplayOptions {
    WindowMode window = WindowMode::FullScreen;
    DesktopFill desktop = DesktopFill::Black;  // DesktopColour in configure mode
    ScreenAsk ask;                             // --scale, --screen, the screen needed whole
    Grabs grabs = Grabs::Neither;              // the full-screen saver's, on X11
};

// A Windows virtual-key code for an SDL key code (SDL_Keycode), 0 for keys Windows 3.1 has no
// code for.
uint16_t VirtualKeyFor(int32_t sdlKey);
// The ANSI (cp1252) bytes of a UTF-8 text: U+0020..U+007E and U+00A0..U+00FF as themselves,
// the cp1252 specials (the euro sign, curly quotes, dashes...) as their bytes 0x80..0x9F; every
// other character, and malformed bytes, are dropped.
std::string Utf8ToAnsi(const std::string& utf8);

// The host's request as this backend's options: the saver full screen holding the keyboard and
// the pointer (or windowed, holding nothing, when asked for a window), the configure dialog's
// desktop in a window; the screen rule's ask from it.
DisplayOptions ToDisplayOptions(const DisplayRequest& request);

// Opens the window. Returns nullptr with a message in *error when SDL cannot start or the
// window cannot be made.
// The backend's ScreenSize gives the program's screen for the context's options.
std::unique_ptr<Backend> CreateBackend(const DisplayOptions& options, std::string* error);
// The host's display factory (platform::BackendFactory).
std::unique_ptr<Backend> CreateBackend(const DisplayRequest& request, std::string* error);

}  // namespace platform::sdl
