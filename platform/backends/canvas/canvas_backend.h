// The canvas backend: the platform's screen on a <canvas> of the page, in a browser, for the
// web build (emscripten with Asyncify). The page's own side (its files in the browser's
// storage, the race's owner across tabs, hiding and closing) is page.js beside it.
//
// Implements:
// - The canvas with id "screen" (made when the page has none) holds the program's screen at
//   one canvas pixel per program pixel and is shown, centred, at an integer scale with
//   `image-rendering: pixelated`, so the pixels stay sharp. Saver mode: the program's screen is
//   the page divided by the largest scale that still gives at least 640 x 480 (or the given
//   screen at the largest scale that fits). Configure mode: 640 x 480 (or the given screen) at
//   the largest scale that fits the page. The size is chosen once, when the backend opens.
// - Present puts only the dirty rectangles (putImageData with a dirty rectangle).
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
// Does not implement: a page resized while running (the screen keeps its first size),
// the cursor's warp (a browser allows none).
#pragma once

#include <memory>
#include <string>

#include "platform/backends/backend.h"

namespace platform::canvas {

// The program's screen and its scale on a page of the given CSS size.
struct Geometry {
    int screenWidth = 0, screenHeight = 0;
    int scale = 1;
};
Geometry ChooseGeometry(int pageWidth, int pageHeight, const DisplayRequest& request);

// The host's display factory (platform::BackendFactory).
std::unique_ptr<Backend> CreateBackend(const DisplayRequest& request, std::string* error);

}  // namespace platform::canvas
