// Test support for the race engine: sheets, reference text, the fixture.
#include "tests/race/race_support.h"

#include <cctype>
#include <cstring>
#include <map>

#include "win16/gdi.h"
#include "win16/user.h"
#include "platform/formats/resource_module.h"
#include "race/field.h"
#include "race/race_cycle.h"
#include "race/race_file.h"
#include "race/roster.h"
#include "race/sprites.h"

// The program's three sprite sheets, compiled from tests/race/sprites.rc.
const platform::ResourceModule& RaceTestResources();

namespace racetest {

namespace {

// Compares without regard to case. The loop ends at the first terminator, so the last test holds
// only when both strings end together: "ab" against "abc" leaves 0 against 'c' and fails.
bool SameName(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        // toupper is undefined for negative values other than EOF, which a plain char above 127
        // can give, hence the casts.
        if (std::toupper((unsigned char)*a) != std::toupper((unsigned char)*b)) {
            return false;
        }
    }
    return *a == *b;
}

// Palette entries hold red in the high byte, a COLORREF holds it in the low byte: 0x123456 becomes
// 0x00563412.
COLORREF FromRgb(uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

const platform::ResourceModule& SheetModule() {
    return RaceTestResources();
}

// Decodes a sheet on its first use and keeps it for the rest of the process. The cache key is the
// name exactly as passed, so another spelling in a different case is decoded and stored again. A
// failed lookup or decode is not cached and adds a test failure at each call.
const platform::PaletteImage& Sheet(const char* name) {
    static std::map<std::string, platform::PaletteImage> decoded;
    auto found = decoded.find(name);
    if (found != decoded.end()) {
        return found->second;
    }
    const platform::ResourceModule& module = SheetModule();
    for (size_t i = 0; i < module.entryCount; ++i) {
        const platform::ResourceEntry& entry = module.entries[i];
        if (entry.type == platform::ResourceType::Bitmap && entry.name != nullptr &&
            SameName(entry.name, name)) {
            std::string error;
            auto image = platform::DecodeBmp(entry.data, entry.size, &error);
            EXPECT_TRUE(image.has_value()) << name << ": " << error;
            if (image) {
                // References into a std::map survive later insertions, so callers may hold one
                // sheet while asking for another.
                return decoded.emplace(name, *image).first->second;
            }
        }
    }
    ADD_FAILURE() << "no sheet " << name;
    // Static, so that the returned reference outlives the call; the test goes on, already marked
    // as failed.
    static platform::PaletteImage empty;
    return empty;
}

// The sheet stores palette indexes, so the colour takes two lookups. Nothing here checks x and y
// against the sheet's size.
COLORREF SheetColour(const platform::PaletteImage& sheet, int x, int y) {
    return FromRgb(sheet.palette[sheet.at(x, y)]);
}

::testing::AssertionResult ScreenShows(const platform::PaletteImage& sheet, int sourceX,
                                       int sourceY, int width, int height, int destX, int destY) {
    int wrong = 0;
    std::string first;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            COLORREF want = SheetColour(sheet, sourceX + x, sourceY + y);
            COLORREF got = platform::ScreenPixel(destX + x, destY + y);
            if (want != got) {
                // All mismatches are counted, but only the first in row order is described.
                if (wrong++ == 0) {
                    char text[120];
                    snprintf(text, sizeof text, "first at screen (%d, %d): %06X, want %06X",
                             destX + x, destY + y, got, want);
                    first = text;
                }
            }
        }
    }
    if (wrong == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << wrong << " pixels differ; " << first;
}

// Pixels are stored row by row, so two areas of equal width and height can be compared index by
// index.
ScreenArea CaptureScreen(int x, int y, int width, int height) {
    ScreenArea area{x, y, width, height, {}};
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            area.pixels.push_back(platform::ScreenPixel(x + column, y + row));
        }
    }
    return area;
}

// Draws the text on a separate screen of the given size and returns just the rectangle it covers.
// The text is white on black, so ScreenShowsText matches only text drawn in those colours.
ScreenArea ReferenceText(int screenWidth, int screenHeight, int x, int y, const char* text,
                         int count) {
    platform::Options options;
    options.screenWidth = screenWidth;
    options.screenHeight = screenHeight;
    platform::ScopedContext reference(options);
    HDC hdc = GetDC(0);
    RECT all{0, 0, int16_t(screenWidth), int16_t(screenHeight)};
    FillRect(hdc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    SetBkColor(hdc, RGB(0, 0, 0));
    SetTextColor(hdc, RGB(255, 255, 255));
    TextOut(hdc, int16_t(x), int16_t(y), text, int16_t(count));
    DWORD extent = GetTextExtent(hdc, text, int16_t(count));
    ReleaseDC(0, hdc);
    // The extent packs the width in the low word and the height in the high word. The capture is
    // made before the local context is destroyed, so it still reads the reference screen.
    return CaptureScreen(x, y, LOWORD(extent), HIWORD(extent));
}

::testing::AssertionResult ScreenShowsText(int x, int y, const char* text, int count) {
    ScreenArea want =
        ReferenceText(platform::ScreenWidth(), platform::ScreenHeight(), x, y, text, count);
    // With no extent there would be no pixels to compare, and the check would pass without testing
    // anything.
    if (want.width == 0 || want.height == 0) {
        return ::testing::AssertionFailure() << "the reference text has no extent";
    }
    ScreenArea got = CaptureScreen(x, y, want.width, want.height);
    int wrong = 0;
    for (size_t i = 0; i < want.pixels.size(); ++i) {
        wrong += want.pixels[i] != got.pixels[i];
    }
    if (wrong == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << wrong << " of " << want.pixels.size() << " pixels differ from \""
           << std::string(text, size_t(count)) << "\" at (" << x << ", " << y << ")";
}

int CountPixels(int x, int y, int width, int height, COLORREF colour) {
    int count = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            count += platform::ScreenPixel(x + column, y + row) == colour;
        }
    }
    return count;
}

// Returns the path of the written PNG, or an empty string if writing failed.
std::string WriteScreen(const std::string& name) {
    std::string path = std::string(FENDASH_TEST_OUTPUT) + "/" + name + ".png";
    return platform::WriteScreenPng(path) ? path : std::string();
}

namespace {
LRESULT PlainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}
}  // namespace

// The context comes first because the module, sheets and window are created in it. The race
// modules keep their state in globals, so each is reset lest one test's race leak into the next.
RaceTest::RaceTest(int width, int height) {
    options.screenWidth = width;
    options.screenHeight = height;
    context = std::make_unique<platform::ScopedContext>(options);
    ResetRosterModule();
    ResetFieldModule();
    ResetRaceCycleModule();
    ResetRaceFileModule();
    instance = platform::LoadModule(SheetModule());
    LoadSpriteSheets(instance);
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "RaceTestClass";
    RegisterClass(&windowClass);
    window = CreateWindowEx(WS_EX_TOPMOST, "RaceTestClass", "", WS_POPUP | WS_VISIBLE, 0, 0,
                            int16_t(width), int16_t(height), 0, 0, instance, 0);
    EXPECT_NE(window, 0);
    // Set by hand, since PlainWindowProc hands every message to DefWindowProc and never records a
    // size.
    clientWidth = int16_t(width);
    clientHeight = int16_t(height);
}

// Sheets and window are released while their context still exists; the context goes last.
RaceTest::~RaceTest() {
    FreeSpriteSheets();
    DestroyWindow(window);
    context.reset();
}

// Overwrites the whole entry and clears its rating. The places are not checked against the races:
// 7 races need places that add up to 7, such as 1, 1, 1, 2, 2.
void SetEntry(int racer, int races, int first, int second, int third, int fourth, int fifth) {
    RosterEntry& entry = roster[racer];
    entry.races = int16_t(races);
    entry.rating = 0.0f;
    const int places[5] = {first, second, third, fourth, fifth};
    for (int i = 0; i < 5; ++i) {
        entry.places[i] = int16_t(places[i]);
    }
}

}  // namespace racetest
