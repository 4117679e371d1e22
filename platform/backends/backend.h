// The narrow interface between the platform and what shows its screen: headless (memory),
// SDL2 (a real window) or an embedding host's window. The platform owns the framebuffer; a
// backend presents it and turns its own input into InputEvents.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom excluded
};

// The virtual-key code of a key that Windows 3.1 had none for (the Super key, media keys): a key
// all the same, which wakes a saver.
constexpr uint16_t kUnknownKey = 0xFF;

struct InputEvent {
    // Close: the window manager asks the display's window to close (Alt+F4 or the title
    // bar's button), which the platform treats as the user's Alt+F4 on the active window.
    // Quit: the display itself is gone; the platform is asked to end.
    // KeyDown and KeyUp of keys that have no Windows 3.1 code carry kUnknownKey.
    enum class Kind {
        KeyDown,
        KeyUp,
        Char,
        MouseMove,
        ButtonDown,
        ButtonUp,
        Deactivate,
        Quit,
        Close,
        Wheel
    };
    Kind kind = Kind::KeyDown;
    uint16_t virtualKey = 0;  // KeyDown, KeyUp: a Windows virtual-key code
    bool alt = false, shift = false, ctrl = false;
    uint8_t character = 0;  // Char: one ANSI byte
    int x = 0, y = 0;       // mouse events: the cursor in screen pixels
    int button = 0;         // 0 left, 1 right, 2 middle
    int wheel = 0;          // Wheel: notches turned, positive away from the user
};

// What the host asks of a display backend as it opens one.
struct DisplayRequest {
    // The saver covers the display in black; the configure dialog sits in a window on the
    // desktop colour.
    enum class Use { Saver, Configure };
    Use use = Use::Saver;
    bool window = false;                    // --window: the saver in an ordinary window too
    int scale = 0;                          // display pixels per program pixel; 0 chooses
    int screenWidth = 0, screenHeight = 0;  // the program's screen; 0 chooses
    // The smallest screen that shows all the program draws (0: 640 x 480, the dialogs'): the
    // screen rule (screen_fit/screen_fit.h) keeps at least this much on every display.
    int wholeWidth = 0, wholeHeight = 0;
    unsigned long hostWindow = 0;  // embedding: the host's X window; 0 the root window
};

class Backend;
// Opens a backend for a request: nullptr with *error set when it cannot.
typedef std::unique_ptr<Backend> (*BackendFactory)(const DisplayRequest& request,
                                                   std::string* error);

class Backend {
  public:
    virtual ~Backend() = default;
    // Milliseconds on the backend's clock: real time on a display, virtual time headless.
    virtual uint64_t NowMs() = 0;
    // Waits until an input event arrives or the clock reaches deadlineMs, whichever is first,
    // and appends what arrived. Headless, the clock jumps to the deadline when no input is due.
    // A deadline of UINT64_MAX means no timer is pending.
    virtual void WaitEvents(uint64_t deadlineMs, std::vector<InputEvent>& out) = 0;
    // Shows the framebuffer's changed rectangles (pixels 0x00RRGGBB, width x height). The
    // rectangles hold every pixel that changed since the last present; a backend may keep
    // pixels and read them again to redraw its window, as the framebuffer stays in place.
    virtual void Present(const uint32_t* pixels, int width, int height,
                         const std::vector<Rect>& dirty) = 0;
    // Memory for the framebuffer of width x height pixels (rows width apart, all zeros) that
    // the backend shows from where it lies, so that a present copies none of it; valid as long
    // as the backend. nullptr (the default) leaves the platform to keep its own.
    virtual uint32_t* ScreenStorage(int width, int height) {
        (void)width;
        (void)height;
        return nullptr;
    }
    virtual void SetCursorVisible(bool visible) = 0;
    virtual void WarpCursor(int x, int y) = 0;
    // True when the backend's input already holds Char events for typed keys, so that
    // TranslateMessage must not make characters of its own from key-downs (headless: false).
    virtual bool MakesCharacters() const { return false; }
    // True when the clock moves only when the platform waits (headless): a wait with no
    // deadline and nothing scheduled would then never end.
    virtual bool ClockIsVirtual() const { return false; }
    // The size of the screen this backend shows, in the program's pixels, for the context's
    // options; false when the backend shows whatever size the options give (headless).
    virtual bool ScreenSize(int* width, int* height) const {
        (void)width;
        (void)height;
        return false;
    }
    // True when this display is one of several that show copies of the program at the same
    // time, each on its own (a host's window beside another monitor's, a browser's tab beside
    // another tab): a saver that finds another copy holding the Windows directory then races
    // beside it as a guest, where a second start on the same display ends at once.
    virtual bool ShownBesideOtherCopies() const { return false; }
};

}  // namespace platform
