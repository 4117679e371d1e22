// The embedding backend: the saver drawn inside a window that a host (XScreenSaver, a desktop's
// screen-saver daemon, a preview pane) made and owns, through plain Xlib.
//
// Implements:
// - The host's window (given by number) or the root window (number 0) as the screen, its
//   program's screen chosen by the screen rule (../screen_fit/screen_fit.h) from the window's
//   size at start: the largest whole scale that leaves the whole board, or, in a window too
//   small for it (a preview pane), the smallest screen of the window's shape that holds it,
//   shown scaled down, so that the race is never cut off.
// - Present: the dirty rectangles scaled by the screen rule's picture (repeated pixels scaling
//   up, rows copied as they are at scale 1, area averages scaling down, so that thin lines and
//   digits stay legible) and sent: from a ring of shared memory (MIT-SHM, ../x11/x_shm_ring.h)
//   when the server has it and the window's pixels are 0x00RRGGBB words, each piece packed and
//   given back by the server's completion event, so that a present waits for nothing; else from
//   a client-side band of 32 rows with XPutImage. Nothing of the window's size is kept: a redraw
//   reads the platform's screen, which stays in place between presents, and the margins are
//   filled black by the server.
// - Following the host: the window's structure, exposure and visibility events (asked for on
//   the window, which any number of clients may do). The program's screen keeps its size; when
//   the window's size changes (a host resizing it, a new mode of the display under the root
//   window), the screen is placed again by the rule and drawn again, whole: at the largest whole
//   scale that fits the new size (shrunk, area-averaged, with its aspect kept when even scale 1
//   does not fit, never cropped), centred on black margins. What the server exposes is drawn
//   again; while the window is unmapped or fully covered, presents are skipped and the window is
//   drawn whole when it shows again. A window that has gone asks the program to terminate.
// - A real-time clock; WaitEvents sleeps in poll() on the display socket until the deadline or
//   the server's next event, and returns at once when a signal interrupts it.
// Never does: create, map, move or resize a window; grab the keyboard or the pointer; select
// keyboard or pointer input on any window (the host handles input and locking, so this
// backend makes no input events at all); move or hide the pointer; wait for the server on a
// present, unless a redraw fills the whole ring. X protocol errors are ignored (the window's
// disappearance is seen through its DestroyNotify); a lost X connection ends the process as
// Xlib does by default.
// Does not implement: visuals other than TrueColor/DirectColor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/backends/backend.h"

namespace platform::x11embed {

// Opens the display of $DISPLAY and takes over the request's host window (0: the root window),
// with the request's scale (0 chooses) and the least screen it asks for (0: 640 x 480). Returns
// nullptr with a message in *error when the display cannot be opened, the window does not exist or
// its visual is not true colour.
std::unique_ptr<Backend> CreateBackend(const DisplayRequest& request, std::string* error);

}  // namespace platform::x11embed
