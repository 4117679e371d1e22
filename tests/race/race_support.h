// Test support for the race engine and the boards: a fresh platform context with the sprite
// sheets loaded and every race module reset, the decoded sheets to compare the screen with,
// and text rendered for reference in a context of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/formats/bmp.h"
#include "platform/platform.h"
#include "win16/wintypes.h"

namespace racetest {

// The module with the program's own The_Gators, The_Gators_Back and The_Markings.
const platform::ResourceModule& SheetModule();
// A sheet of that module, decoded.
const platform::PaletteImage& Sheet(const char* name);
// A palette colour of a sheet as the screen reports it (0x00BBGGRR).
COLORREF SheetColour(const platform::PaletteImage& sheet, int x, int y);

// Whether the screen at (destX, destY) shows the sheet's rectangle pixel for pixel.
::testing::AssertionResult ScreenShows(const platform::PaletteImage& sheet, int sourceX,
                                       int sourceY, int width, int height, int destX, int destY);

// A rectangle of the screen's pixels, row by row.
struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<COLORREF> pixels;
};
ScreenArea CaptureScreen(int x, int y, int width, int height);
// count characters of text drawn white on black at (x, y) on a blank screen of the given size,
// in a context of its own; the area covers the text's cells.
ScreenArea ReferenceText(int screenWidth, int screenHeight, int x, int y, const char* text,
                         int count);
// Whether the screen shows exactly what the reference text area holds.
::testing::AssertionResult ScreenShowsText(int x, int y, const char* text, int count);

// Counts the screen pixels of a colour in a rectangle.
int CountPixels(int x, int y, int width, int height, COLORREF colour);

// Writes the screen to FENDASH_TEST_OUTPUT/name.png; the path written, or "" on failure.
std::string WriteScreen(const std::string& name);

// A test with a fresh 640 x 480 headless context (or the size given), the sheets loaded as the
// saver window loads them, the roster, field, cycle and data file modules reset, and a black
// popup window over the whole screen, as the saver's, in `window`.
class RaceTest : public ::testing::Test {
  protected:
    explicit RaceTest(int width = 640, int height = 480);
    ~RaceTest() override;
    platform::Options options;
    std::unique_ptr<platform::ScopedContext> context;
    HINSTANCE instance = 0;
    HWND window = 0;
};

// Roster set-ups for tests: every entry's races and places as given, ratings 0.
void SetEntry(int racer, int races, int first, int second = 0, int third = 0, int fourth = 0,
              int fifth = 0);

}  // namespace racetest
