// The Win32 backend: the platform's screen in a window of Windows' own, for fendash.scr.
//
// Implements:
// - Saver mode: one borderless, topmost popup over the whole virtual screen (every monitor, read
//   with EnumDisplayMonitors), black and without a cursor. The program's screen is chosen by the
//   screen rule (../screen_fit/screen_fit.h) for the primary monitor and placed on it, drawn
//   with sharp pixels at a whole scale (StretchDIBits, no smoothing) or shrunk, area-averaged,
//   when the monitor is too small for the whole board; centred on black margins.
// - A display change (WM_DISPLAYCHANGE: a mode, a monitor added or taken away): the popup covers
//   the new virtual screen at once and the same screen is placed again on the primary monitor.
// - Windowed saver (--window) and configure mode: an ordinary window with a caption whose client
//   area is the program's screen at the largest whole scale that fits the primary monitor's
//   work area (configure mode: at the monitor's DPI, ScaleForDpi, within the work area), centred
//   on it, owned by the window set with SetOwnerWindow (the Display settings' dialog for
//   "/c:HWND"); sized again by WM_DPICHANGED on a monitor of another DPI. Configure mode starts
//   on the desktop colour (192,192,192).
// - Preview (a request with a host window: "/p HWND"): a child window that fills the host
//   window's client area; the program's screen is the rule's for that area (mostly larger than
//   it, shown shrunk). It makes no input events (the host has the input) and asks the program to
//   end when the host window goes away.
// - Present: the dirty rectangles are copied into the backend's own picture and only what they
//   cover is sent (the rule's area averages of them when shrunk). WM_PAINT draws it all again.
// - Input: WM_KEYDOWN/UP and WM_SYSKEYDOWN/UP as the virtual keys they carry with the Alt, Shift
//   and Ctrl state; Windows' own TranslateMessage makes the characters (WM_CHAR, WM_SYSCHAR with
//   Alt), given in the ANSI code page (cp1252), so MakesCharacters() is true; the mouse in
//   program pixels; the window losing activation as Deactivate; WM_CLOSE, WM_QUERYENDSESSION and
//   WM_ENDSESSION as one Quit, so that the program ends in order and saves its race.
// - Real-time clock; WaitEvents sleeps in MsgWaitForMultipleObjects until a message or the
//   deadline, at most 250 ms at a time so that a console control event is seen soon.
// Per-monitor DPI awareness comes from the executable's manifest (fendash.manifest), so that
// Windows neither stretches nor blurs the picture: every size here is in device pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends/backend.h"

namespace platform::win32 {

// The scale of the configure dialog's window on a monitor of the given DPI: 96 (Windows' 100 %)
// gives 1, 144 and 192 give 2, 288 gives 3; never below 1.
int ScaleForDpi(int dpi);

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
