// Display contexts placed from outside GDI, as the window manager places those of windows: the
// hook runs once after each change of places and never otherwise, its place (origin, bounds,
// owned pixels, the paint clip) is where drawing lands, a context without a place draws nothing
// and fails, and none is made when no handle is left; the pixels kept beneath a popup take every
// drawing of the owners beneath and come back where those owners still own them.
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

// The pixels of the screen's row y that have the colour, as [first, last + 1), or {0, 0}.
std::pair<int, int> ColourIn(int y, COLORREF colour) {
    int first = -1, last = -1;
    for (int x = 0; x < kWidth; ++x)
        if (platform::ScreenPixel(x, y) == colour) {
            first = first < 0 ? x : first;
            last = x;
        }
    return first < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
}

// The red pixels of the screen's row y.
std::pair<int, int> RedIn(int y) {
    return ColourIn(y, RGB(255, 0, 0));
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

TEST(DisplayDc, PixelsKeptBeneathAPopupTakeTheDrawingBeneathAndComeBackToTheirOwners) {
    constexpr uint16_t kOther = 9, kPopup = 5, kNewcomer = 11;
    const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kWhite = RGB(255, 255, 255);
    for (bool perPixel : {false, true}) {
        SCOPED_TRACE(perPixel ? "pixel by pixel" : "row by row");
        Scene scene(perPixel);
        scene.Clear();
        // Beneath the popup kOwner owns the left half, kOther the right, and from row 20 the
        // desktop (0) shows; the popup covers [8, 48) x [8, 24).
        const platform::Rect popup{8, 8, 48, 24};
        std::vector<uint16_t> beneath(size_t(kWidth) * kHeight), shown;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                beneath[size_t(y) * kWidth + x] = y >= 20 ? 0 : x < 32 ? kOwner : kOther;
        shown = beneath;
        for (int y = popup.top; y < popup.bottom; ++y)
            for (int x = popup.left; x < popup.right; ++x)
                shown[size_t(y) * kWidth + x] = kPopup;
        platform::SaveBitsUnder(kPopup, popup, beneath.data());
        HDC whole = platform::CreateDisplayDc(nullptr, 0);
        HBRUSH white = CreateSolidBrush(kWhite), green = CreateSolidBrush(kGreen);
        RECT popupRect{8, 8, 48, 24};
        FillRect(whole, &popupRect, white);  // the popup shows

        // Each window draws where it shows, and beneath the popup where it owned the pixels.
        HDC left = platform::CreateDisplayDc(PlaceFromTest, 1);
        HDC right = platform::CreateDisplayDc(PlaceFromTest, 2);
        const platform::Rect all{0, 0, kWidth, kHeight};
        platform::SetDisplayDc(left, 0, 0, all, {shown.data(), kOwner, 1, all});
        platform::SetDisplayDc(right, 0, 0, all, {shown.data(), kOther, 1, all});
        EXPECT_EQ(scene.Fill(left, 0, 10, 40, 12), 1);
        RECT stripe{30, 14, 64, 15};
        EXPECT_EQ(FillRect(right, &stripe, green), 1);
        EXPECT_EQ(SetPixel(left, 20, 16, kRed), CLR_INVALID) << "covered on the screen";
        EXPECT_EQ(SetPixel(whole, 40, 20, kRed), kRed);  // over every window, the popup too
        EXPECT_EQ(RedIn(10), std::pair(0, 8));
        EXPECT_EQ(ColourIn(14, kGreen), std::pair(48, 64));
        EXPECT_EQ(platform::ScreenPixel(20, 16), kWhite);

        // The popup goes, and a newcomer now owns [8, 12): what it covered shows what the
        // windows drew there, apart from the newcomer's pixels, left to be repainted.
        std::vector<uint16_t> now = beneath;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 8; x < 12; ++x)
                now[size_t(y) * kWidth + x] = kNewcomer;
        platform::Restored restored = platform::RestoreSaveBits(kPopup, now.data());
        EXPECT_EQ(RedIn(10), std::pair(0, 32)) << "the kept pixels beneath [12, 32) came back";
        EXPECT_EQ(ColourIn(10, kWhite), std::pair(8, 12));
        EXPECT_EQ(ColourIn(14, kGreen), std::pair(32, 64));
        EXPECT_EQ(platform::ScreenPixel(20, 16), kRed);
        EXPECT_EQ(platform::ScreenPixel(40, 20), RGB(0, 0, 0)) << "the whole screen's pixel";
        EXPECT_EQ(ColourIn(9, kWhite), std::pair(8, 12));
        for (int x = 0; x < kWidth; ++x)
            EXPECT_EQ(restored.Has(x, 9), x >= 12 && x < 48) << x;
        EXPECT_FALSE(restored.Has(20, 24));

        // Nothing more is kept: drawing beneath lands on the screen alone, and a second
        // restore puts nothing back.
        EXPECT_TRUE(platform::RestoreSaveBits(kPopup, now.data()).mask.empty());

        // A popup moved aside gives back what it uncovered and keeps what it still covers.
        scene.Clear();
        platform::SaveBitsUnder(kPopup, popup, beneath.data());
        platform::SetDisplayDc(left, 0, 0, all, {shown.data(), kOwner, 2, all});
        EXPECT_EQ(scene.Fill(left, 0, 10, 40, 11), 1);  // beneath the popup, kept only
        FillRect(whole, &popupRect, white);
        restored = platform::MoveSaveBits(kPopup, {16, 8, 56, 24}, beneath.data());
        EXPECT_EQ(ColourIn(10, kWhite), std::pair(16, 48));
        EXPECT_EQ(RedIn(10), std::pair(0, 16));
        EXPECT_TRUE(restored.Has(8, 10) && !restored.Has(16, 10));
        platform::RestoreSaveBits(kPopup, beneath.data());
        EXPECT_EQ(RedIn(10), std::pair(0, 32)) << "kept across the move";
        EXPECT_EQ(ColourIn(10, kWhite), std::pair(0, 0));

        // A popup over the whole screen keeps nothing.
        scene.Clear();
        platform::SaveBitsUnder(kPopup, all, beneath.data());
        EXPECT_EQ(scene.Fill(left, 0, 10, 40, 11), 1);
        EXPECT_TRUE(platform::RestoreSaveBits(kPopup, beneath.data()).mask.empty());
        EXPECT_EQ(RedIn(10), std::pair(0, 8));

        DeleteObject(white);
        DeleteObject(green);
        platform::DeleteDisplayDc(left);
        platform::DeleteDisplayDc(right);
        platform::DeleteDisplayDc(whole);
    }
}

}  // namespace
