// The canvas backend: the platform's screen on a <canvas> of the page, in a browser, for the
// web build (emscripten with Asyncify). The page's own side (its files in the browser's
// storage, the race's owner across tabs, hiding and closing) is page.js beside it.
//
// Implements:
// - The screen rule (../screen_fit/screen_fit.h) in the page's device pixels (its CSS size
//   times devicePixelRatio), so that every program pixel is an exact block of device pixels at
//   any ratio. Saver mode: the program's screen is chosen by the rule for the page (the largest
//   whole scale that leaves the whole board, or on a page too small for it the smallest screen
//   of the page's shape that holds it). Configure mode: 640 x 480 (or the given screen). The
//   screen is chosen once, when the backend opens.
// - The canvas with id "screen" (made when the page has none) stands at the placement's device
//   pixels, centred on the page's black: at a whole scale it holds one canvas pixel per program
//   pixel, repeated by the browser with `image-rendering: pixelated`, so the pixels stay
//   sharp; shrunk, it holds the picture's device pixels, area-averaged here so that lines and
//   digits stay legible. When the page changes size (the browser's window, full screen entered
//   or left, a zoom), the same screen is placed again and drawn again.
// - Present puts only what the dirty rectangles cover (putImageData with a dirty rectangle).
// - Input: keys as Windows virtual-key codes (the DOM's key codes are those codes) with the
//   Alt/Shift/Ctrl state; the platform's TranslateMessage makes the characters, as Windows
//   does, so that the key that wakes the saver types nothing into the password dialog that it
//   brings up. Mouse motion and buttons in program pixels, from pointer events, so that a
//   touch or a pen wakes the saver as the mouse does. The page keeps its own reload and
//   full-screen keys (F5, F11, F12).
// - Module.fendashCanvas.quit() (or Module.quitWhenOpen, before the canvas opens) asks the
//   program to end in order, as a termination signal does: the page's hiding and closing.
// - Each tab is a display of its own beside the page's other tabs (ShownBesideOtherCopies):
//   a saver that finds another tab holding the race races there as a guest.
// - WaitEvents gives the browser back its thread (Asyncify) until an event arrives or the
//   deadline passes: a timer, no polling, so the page costs nothing between ticks. Without a
//   deadline it returns, empty, at least once a second.
// - When the backend closes (the program has ended), the canvas turns black, the listeners go
//   and the page's Module.onProgramEnded is called.
// Does not implement: another size of the program's screen once it runs, the cursor's warp (a
// browser allows none).
#pragma once

#include <memory>
#include <string>

#include "platform/backends/backend.h"

namespace platform::canvas {

// The host's display factory (platform::BackendFactory).
std::unique_ptr<Backend> CreateBackend(const DisplayRequest& request, std::string* error);

}  // namespace platform::canvas
