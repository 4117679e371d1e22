// Display contexts placed from outside GDI, as the window manager places those of windows: the
// hook runs once after each change of places and never otherwise, its place (origin, bounds,
// owned pixels, the paint clip) is where drawing lands, a context without a place draws nothing
// and fails, and none is made when no handle is left.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/display_dc.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/platform.h"
#include "win16/gdi.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr uint16_t kOwner = 7;

// What the test's hook places its context with, and how often it was asked.
struct Placement {
    int calls = 0;
    bool found = true;  // false: the context has no place any more
    int originX = 0, originY = 0;
    platform::Rect bounds;
    platform::VisibleRegion region;
    DWORD data = 0;
};
Placement placement;

bool PlaceFromTest(HDC hdc, DWORD data) {
    ++placement.calls;
    placement.data = data;
    if (!placement.found)
        return false;
    platform::SetDisplayDc(hdc, placement.originX, placement.originY, placement.bounds,
                           placement.region);
    return true;
}

// The red pixels of the screen's row y, as [first, last + 1), or {0, 0} for none.
std::pair<int, int> RedIn(int y) {
    int first = -1, last = -1;
    for (int x = 0; x < kWidth; ++x)
        if (platform::ScreenPixel(x, y) == RGB(255, 0, 0)) {
            first = first < 0 ? x : first;
            last = x;
        }
    return first < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
}

// A small screen, a red brush and who owns each pixel: kOwner the columns [0, ownedRight).
struct Scene {
    platform::ScopedContext context{Options()};
    std::vector<uint16_t> owners = std::vector<uint16_t>(size_t(kWidth) * kHeight, 0);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    explicit Scene(bool perPixel = false) {
        platform::GetScreen().perPixel = perPixel;
        placement = Placement{};
        placement.bounds = {0, 0, kWidth, kHeight};
        Own(32, 1);
    }
    ~Scene() { DeleteObject(red); }
    static platform::Options Options() {
        platform::Options options;
        options.screenWidth = kWidth;
        options.screenHeight = kHeight;
        return options;
    }
    void Own(int ownedRight, uint32_t version) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                owners[size_t(y) * kWidth + x] = x < ownedRight ? kOwner : 0;
        placement.region = {owners.data(), kOwner, version, {0, 0, kWidth, kHeight}};
    }
    // Blackens the whole screen through a context of its own.
    void Clear() {
        HDC screen = platform::CreateDisplayDc(nullptr, 0);
        RECT all{0, 0, kWidth, kHeight};
        FillRect(screen, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
        platform::DeleteDisplayDc(screen);
    }
    int Fill(HDC hdc, int left, int top, int right, int bottom) {
        RECT rect{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
        return FillRect(hdc, &rect, red);
    }
};

TEST(DisplayDc, TheHookPlacesTheContextOnceAfterEachChangeOfPlaces) {
    for (bool perPixel : {false, true}) {
        SCOPED_TRACE(perPixel ? "pixel by pixel" : "row by row");
        Scene scene(perPixel);
        HDC hdc = platform::CreateDisplayDc(PlaceFromTest, 0x00010005);
        ASSERT_NE(hdc, 0);
        EXPECT_EQ(placement.calls, 0) << "placed when it first draws";
        placement.originX = 10;
        placement.originY = 20;
        EXPECT_EQ(scene.Fill(hdc, 0, 0, 40, 1), 1);
        EXPECT_EQ(placement.calls, 1);
        EXPECT_EQ(placement.data, 0x00010005u);
        EXPECT_EQ(RedIn(20), std::pair(10, 32)) << "from its origin up to the owner's pixels";

        // Until the places change, the context stays where it was placed.
        placement.originX = 4;
        EXPECT_EQ(scene.Fill(hdc, 0, 1, 40, 2), 1);
        EXPECT_EQ(SetPixel(hdc, 0, 2, RGB(255, 0, 0)), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(hdc, 0, 2), RGB(255, 0, 0));
        EXPECT_EQ(placement.calls, 1);
        EXPECT_EQ(RedIn(21), std::pair(10, 32));
        EXPECT_EQ(RedIn(22), std::pair(10, 11));

        // A change of places, with fewer pixels owned: placed again once, and what drawing kept
        // of the owner's rows in the first version is not used.
        scene.Own(16, 2);
        platform::InvalidateDisplayDcs();
        platform::InvalidateDisplayDcs();
        EXPECT_EQ(placement.calls, 1) << "nothing is placed until it draws";
        scene.Clear();
        EXPECT_EQ(scene.Fill(hdc, 0, 0, 40, 1), 1);
        EXPECT_EQ(scene.Fill(hdc, 0, 1, 40, 2), 1);
        EXPECT_EQ(placement.calls, 2);
        EXPECT_EQ(RedIn(20), std::pair(4, 16));
        EXPECT_EQ(RedIn(21), std::pair(4, 16));

        // The bounds and the paint clip (device coordinates, kept across places) clip too.
        placement.bounds = {0, 0, 14, kHeight};
        platform::ClipDisplayDc(hdc, {1, 0, 40, 40});
        platform::InvalidateDisplayDcs();
        EXPECT_EQ(scene.Fill(hdc, 0, 10, 40, 11), 1);
        EXPECT_EQ(RedIn(30), std::pair(5, 14));
        EXPECT_EQ(platform::DeleteDisplayDc(hdc), true);
        EXPECT_EQ(platform::LiveDeviceContexts(), 0);
    }
}

TEST(DisplayDc, AContextWithoutAPlaceDrawsNothingAndIsAskedAgain) {
    Scene scene;
    HDC hdc = platform::CreateDisplayDc(PlaceFromTest, 0);
    HDC memory = CreateCompatibleDC(0);
    placement.found = false;
    RECT all{0, 0, kWidth, kHeight};
    EXPECT_EQ(FillRect(hdc, &all, scene.red), 0);
    EXPECT_EQ(SetPixel(hdc, 1, 1, RGB(255, 0, 0)), CLR_INVALID);
    EXPECT_EQ(GetPixel(hdc, 1, 1), CLR_INVALID);
    EXPECT_FALSE(TextOut(hdc, 0, 0, "a", 1));
    EXPECT_FALSE(BitBlt(hdc, 0, 0, 4, 4, memory, 0, 0, SRCCOPY)) << "as the destination";
    EXPECT_FALSE(BitBlt(memory, 0, 0, 1, 1, hdc, 0, 0, SRCCOPY)) << "as the source";
    EXPECT_EQ(placement.calls, 6) << "every call asks again";
    for (int y = 0; y < kHeight; ++y)
        ASSERT_EQ(RedIn(y), std::pair(0, 0)) << "row " << y;
    placement.found = true;
    EXPECT_EQ(scene.Fill(hdc, 0, 0, 1, 1), 1);
    EXPECT_EQ(RedIn(0), std::pair(0, 1));
    EXPECT_TRUE(platform::DeleteDisplayDc(hdc));
    DeleteDC(memory);
}

TEST(DisplayDc, AContextWithoutAHookCoversTheWholeScreenForGood) {
    Scene scene;
    HDC hdc = platform::CreateDisplayDc(nullptr, 0);
    HDC memory = CreateCompatibleDC(0);
    platform::InvalidateDisplayDcs();
    EXPECT_EQ(scene.Fill(hdc, -5, 47, 100, 60), 1);
    EXPECT_EQ(RedIn(47), std::pair(0, kWidth)) << "every owner's pixels";
    EXPECT_EQ(placement.calls, 0);

    // Only display contexts are placed, asked for their data or freed as one.
    DWORD data = 1;
    EXPECT_TRUE(platform::DisplayDcData(hdc, &data));
    EXPECT_EQ(data, 0u);
    EXPECT_FALSE(platform::DisplayDcData(memory, &data));
    EXPECT_FALSE(platform::DeleteDisplayDc(memory));
    EXPECT_TRUE(platform::DeleteDisplayDc(hdc));
    EXPECT_FALSE(platform::DeleteDisplayDc(hdc)) << "stale";
    EXPECT_FALSE(platform::DisplayDcData(hdc, &data));
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_EQ(platform::LiveDeviceContexts(), 0);
}

TEST(DisplayDc, NoContextIsMadeWhenNoHandleIsLeft) {
    Scene scene;
    std::vector<HBRUSH> brushes;
    for (HBRUSH brush; (brush = CreateSolidBrush(0)) != 0;)
        brushes.push_back(brush);
    ASSERT_GT(brushes.size(), 60000u);
    EXPECT_EQ(platform::CreateDisplayDc(PlaceFromTest, 0), 0);
    EXPECT_EQ(platform::CreateDisplayDc(nullptr, 0), 0);
    EXPECT_EQ(GetDC(0), 0);
    EXPECT_EQ(CreateCompatibleDC(0), 0);
    EXPECT_EQ(placement.calls, 0);
    EXPECT_EQ(platform::LiveDeviceContexts(), 0);
    DeleteObject(brushes.back());
    brushes.pop_back();
    HDC hdc = platform::CreateDisplayDc(nullptr, 0);
    EXPECT_NE(hdc, 0) << "one handle free again";
    EXPECT_TRUE(platform::DeleteDisplayDc(hdc));
    for (HBRUSH brush : brushes)
        DeleteObject(brush);
}

}  // namespace
