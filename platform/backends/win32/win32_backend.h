// The Win32 backend: the platform's screen in a window of Windows' own, for fendash.scr.
//
// Implements:
// - Saver mode: one borderless, topmost popup over the whole virtual screen (every monitor),
//   without a cursor. The program's screen is the virtual screen divided by an integer scale
//   (by default the largest that still gives at least 640 x 480), drawn with sharp pixels
//   (StretchDIBits at the integer scale, no smoothing), centred on black margins.
// - Windowed saver (--window) and configure mode: an ordinary window with a caption whose client
//   area is the program's screen times the scale, centred on the primary monitor's work area,
//   owned by the window set with SetOwnerWindow (the Display settings' dialog for "/c:HWND").
//   Configure mode starts on the desktop colour (192,192,192).
// - Preview (a request with a host window: "/p HWND"): a child window that fills the host
//   window's client area; the program's screen keeps its size (640 x 480 unless given) and is
//   shrunk to fit with its aspect kept (or drawn at the largest integer scale that fits). It
//   makes no input events (the host has the input) and asks the program to end when the host
//   window goes away.
// - Present: the dirty rectangles are copied into the backend's own picture and only they are
//   sent at an integer scale; a shrunk picture is sent whole. WM_PAINT draws the picture again.
// - Input: WM_KEYDOWN/UP and WM_SYSKEYDOWN/UP as the virtual keys they carry with the Alt, Shift
//   and Ctrl state; Windows' own TranslateMessage makes the characters (WM_CHAR, WM_SYSCHAR with
//   Alt), given in the ANSI code page (cp1252), so MakesCharacters() is true; the mouse in
//   program pixels; the window losing activation as Deactivate; WM_CLOSE, WM_QUERYENDSESSION and
//   WM_ENDSESSION as one Quit, so that the program ends in order and saves its race.
// - Real-time clock; WaitEvents sleeps in MsgWaitForMultipleObjects until a message or the
//   deadline, at most 250 ms at a time so that a console control event is seen soon.
// Per-monitor DPI awareness comes from the executable's manifest (fendash.manifest), so that
// Windows neither stretches nor blurs the picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends/backend.h"

namespace platform::win32 {

// Where a screen of screenWidth x screenHeight is drawn in a client area: at the largest
// integer scale that fits (at most maxScale when it is not 0), centred; shrunk with its aspect
// kept when even scale 1 does not fit (scale 0 then).
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
    int scale = 0;
};
Placement PlaceScreen(int screenWidth, int screenHeight, int clientWidth, int clientHeight,
                      int maxScale = 0);

// The program's screen and scale for a full-screen saver on a display of the given size: the
// given size at the largest scale that fits, or the display divided by the scale (given, or the
// largest that leaves at least 640 x 480, and at least the whole size the program asks for, so
// that its standings board fits).
struct Geometry {
    int screenWidth = 0, screenHeight = 0;
    int scale = 1;
};
Geometry ChooseSaverGeometry(int displayWidth, int displayHeight, int scale, int screenWidth,
                             int screenHeight, int wholeWidth = 0, int wholeHeight = 0);

// Windows' screen-saver command line as the launcher's arguments: "/p HWND" (also "/p:HWND")
// becomes "--window-id HWND", the preview in that window; "/c:HWND" becomes "/c" with the
// window stored in *owner; "/a HWND" (change the password) becomes "/c" owned by that window,
// whose Set Password button does it. Everything else is kept as it is. Letters in any case,
// '/' or '-'. *owner is 0 when no window was named.
std::vector<std::string> TranslateSaverArguments(const std::vector<std::string>& arguments,
                                                 uintptr_t* owner);

// The window that configure mode's window is owned by (0: none), set before the backend opens.
void SetOwnerWindow(uintptr_t owner);

// The host's display and embedding factory (platform::BackendFactory).
std::unique_ptr<Backend> CreateBackend(const DisplayRequest& request, std::string* error);

}  // namespace platform::win32
