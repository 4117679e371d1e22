// Modules and resources at run time: instances, FindResource by number and by name, LoadString
// cut to the buffer, the module description, and icons from a module and from the stock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/formats/bmp.h"
#include "platform/core/context.h"
#include "platform/platform.h"
#include "platform/kernel/resources.h"
#include "win16/user.h"

namespace {

using platform::ResourceEntry;
using platform::ResourceModule;
using platform::ResourceType;

// Loads two fixed modules, one with a table of strings, raw data and icons and one with nothing in
// it, and checks what the resource calls return for them. The tests that load modules first open a
// ScopedContext, because a handle finds nothing once its context has gone, as the last test shows.
// The module tables point straight at the byte arrays below, so a lookup can be checked by
// address. One test needs no context: it only asks whether a name pointer stands for a number or a
// text.
const uint8_t kHello[] = {'H', 'e', 'l', 'l', 'o'};
const uint8_t kLong[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
const uint8_t kBlob[] = {1, 2, 3};
const uint8_t kOther[] = {9};
// The entry can be found by name but not decoded, so LoadIcon fails here at a later step than it
// does for a name that is missing.
const uint8_t kBadIcon[] = {0, 0, 1, 0, 1, 0, 0xFF};

// An icon file made with the codec, 32 x 32, palette index = (x + y) % 16, the left column
// transparent.
std::vector<uint8_t> MakeIcon() {
    platform::IconImage icon;
    icon.colour.width = icon.colour.height = 32;
    for (int i = 0; i < 16; ++i) {
        // Sixteen greys: entry 3 is 0x333333, the value read back in the icon test, and entry 15
        // is 0xFFFFFF. The three channels are equal, so that check does not depend on their order.
        icon.colour.palette[i] = uint32_t(i * 0x111111);
    }
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Pixels and mask are stored row by row, so point (x, y) is at y * 32 + x in both. A
            // mask value of 1 means transparent.
            icon.colour.pixels.push_back(uint8_t((x + y) % 16));
            icon.mask.push_back(x == 0 ? 1 : 0);
        }
    }
    return platform::EncodeIco(icon);
}
// Must stay above kEntries: objects in one source file are initialised in the order they are
// defined, and the icon rows take this vector's address and size.
const std::vector<uint8_t> kIcon = MakeIcon();

// A row has either a name or a number, and the other field is null or 0. Number 1000 exists both
// as a String and as RcData, so a lookup that ignored the type would return the wrong bytes.
const ResourceEntry kEntries[] = {
    {ResourceType::String, nullptr, 1000, kHello, sizeof kHello},
    {ResourceType::String, nullptr, 1001, kLong, sizeof kLong},
    {ResourceType::String, nullptr, 1002, kHello, 0},  // an empty string
    {ResourceType::RcData, "CONTROL.HLP", 0, kBlob, sizeof kBlob},
    {ResourceType::RcData, nullptr, 1000, kOther, sizeof kOther},
    {ResourceType::Icon, "VELL", 0, kIcon.data(), uint32_t(kIcon.size())},
    {ResourceType::Icon, nullptr, 5, kIcon.data(), uint32_t(kIcon.size())},
    {ResourceType::Icon, "BROKEN", 0, kBadIcon, sizeof kBadIcon},
};
const char* const kExports[] = {"SCREENSAVERPROC"};
const ResourceModule kModule = {"VELL",   "SCRNSAVE :Fendash", kExports, 1,
                                kEntries, std::size(kEntries)};
// A module may have no exports and no resources: the null tables go with counts of 0.
const ResourceModule kSecond = {"OTHER", "", nullptr, 0, nullptr, 0};

TEST(Resources, ModulesGetOneInstanceEach) {
    platform::ScopedContext context;
    HINSTANCE first = platform::LoadModule(kModule);
    HINSTANCE second = platform::LoadModule(kSecond);
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_NE(first, second);
    // Loading the same module again returns the handle it already has.
    EXPECT_EQ(platform::LoadModule(kModule), first);
    EXPECT_EQ(context.context().handles().KindOf(first), platform::HandleKind::Instance);
    EXPECT_NE(platform::PlatformInstance(), 0);
    // Asked for twice, because the platform's own instance must stay the same from call to call.
    EXPECT_EQ(platform::PlatformInstance(), platform::PlatformInstance());
    EXPECT_NE(platform::PlatformInstance(), first);
}

TEST(Resources, FindResourceByNumberAndByNameOfItsType) {
    platform::ScopedContext context;
    HINSTANCE instance = platform::LoadModule(kModule);
    // columns: type, name, expected data (nullptr: not found)
    struct Case {
        ResourceType type;
        LPCSTR name;
        const uint8_t* data;
    };
    const Case cases[] = {
        {ResourceType::RcData, "CONTROL.HLP", kBlob},
        {ResourceType::RcData, "control.Hlp", kBlob},  // names match without regard to case
        {ResourceType::RcData, MAKEINTRESOURCE(1000), kOther},
        {ResourceType::RcData, "#1000", kOther},  // "#n" names the number n
        {ResourceType::String, MAKEINTRESOURCE(1000), kHello},
        {ResourceType::Bitmap, "CONTROL.HLP", nullptr},  // another type
        {ResourceType::RcData, "CONTROL", nullptr},      // a prefix is not the name
        {ResourceType::RcData, "CONTROL.HLPX", nullptr},
        {ResourceType::RcData, MAKEINTRESOURCE(1001), nullptr},
        {ResourceType::RcData, "#", nullptr},
        {ResourceType::RcData, "#99999", nullptr},
    };
    for (const Case& c : cases) {
        // A name that is really a number must not be read as text, so the trace prints its number
        // instead.
        SCOPED_TRACE(IS_INTRESOURCE(c.name) ? std::to_string(RESOURCE_NUMBER(c.name)) : c.name);
        auto found = platform::FindResource(instance, c.type, c.name);
        ASSERT_EQ(found.has_value(), c.data != nullptr);
        if (found) {
            // Compares pointers, not contents: the result refers to the module's own bytes.
            EXPECT_EQ(found->data, c.data);
        }
    }
    // A null name reads as number 0, which is also the number field of the rows that have a name.
    // The lookup must not take it for CONTROL.HLP.
    EXPECT_EQ(platform::FindResource(instance, ResourceType::RcData, nullptr), std::nullopt);
    // A handle that is not an instance, or a dead one, finds nothing.
    EXPECT_EQ(platform::FindResource(HINSTANCE(12345), ResourceType::RcData, "CONTROL.HLP"),
              std::nullopt);
}

// A WebAssembly module keeps its static texts below address 0x10000: a name pointer is a number
// by what it points into, never by its value, or window classes and resources named by text
// would be looked up as numbers.
TEST(Resources, NumbersAreToldFromTextsWhereverTextsLie) {
    // Covers both ends of the 16-bit range; each number must come back unchanged from its pointer
    // form.
    for (WORD number : {WORD(0), WORD(1), WORD(1007), WORD(32512), WORD(0xFFFF)}) {
        SCOPED_TRACE(number);
        EXPECT_TRUE(IS_INTRESOURCE(MAKEINTRESOURCE(number)));
        EXPECT_EQ(RESOURCE_NUMBER(MAKEINTRESOURCE(number)), number);
    }
    EXPECT_TRUE(IS_INTRESOURCE(static_cast<LPCSTR>(nullptr)));
    EXPECT_EQ(RESOURCE_NUMBER(static_cast<LPCSTR>(nullptr)), 0);
    for (uintptr_t low : {uintptr_t(0x400), uintptr_t(0x1234), uintptr_t(0xFFFF)})
        EXPECT_FALSE(IS_INTRESOURCE(reinterpret_cast<LPCSTR>(low))) << low;
    EXPECT_FALSE(IS_INTRESOURCE("WindowsScreenSaverClass"));
}

TEST(Resources, LoadStringCutsToTheBuffer) {
    platform::ScopedContext context;
    HINSTANCE instance = platform::LoadModule(kModule);
    // columns: id, buffer size, expected result, expected text
    struct Case {
        UINT id;
        int16_t size;
        int16_t result;
        const char* text;
    };
    // The size counts the terminating zero, the result does not. "Hello" needs 6 bytes, so a size
    // of 5 gives "Hell" and 4, and a size of 1 leaves room for the zero alone.
    const Case cases[] = {
        {1000, 40, 5, "Hello"}, {1000, 6, 5, "Hello"}, {1000, 5, 4, "Hell"},
        {1000, 2, 1, "H"},      {1000, 1, 0, ""},      {1001, 4, 3, "abc"},
        {1002, 10, 0, ""},      {1003, 10, 0, ""},  // an empty string and a missing one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " in " + std::to_string(c.size));
        char buffer[64];
        // The filler makes a write past the end visible. Every size in the table is below 64, so
        // buffer[c.size] is still inside the array.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(LoadString(instance, c.id, buffer, c.size), c.result);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(buffer[c.size], '#');  // nothing written past the buffer
    }
    char untouched[4] = "xyz";
    // With a size of 0 there is no room even for the terminating zero, so the buffer must keep its
    // text.
    EXPECT_EQ(LoadString(instance, 1000, untouched, 0), 0);
    EXPECT_STREQ(untouched, "xyz");
    // An unknown instance still leaves a valid empty string when the buffer has room for one.
    EXPECT_EQ(LoadString(HINSTANCE(4321), 1000, untouched, 4), 0);
    EXPECT_STREQ(untouched, "");
}

TEST(Resources, ModuleDescriptionIsReadableAndCut) {
    platform::ScopedContext context;
    HINSTANCE instance = platform::LoadModule(kModule);
    char buffer[64];
    EXPECT_EQ(GetModuleDescription(instance, buffer, sizeof buffer), 17);
    EXPECT_STREQ(buffer, "SCRNSAVE :Fendash");
    // Nine bytes hold the eight letters of "SCRNSAVE" and the zero.
    EXPECT_EQ(GetModuleDescription(instance, buffer, 9), 8);
    EXPECT_STREQ(buffer, "SCRNSAVE");
    // The buffer still holds the text of the previous call, so this shows that a failed call
    // clears it.
    EXPECT_EQ(GetModuleDescription(HINSTANCE(4321), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(Resources, IconsAreDecodedOnceAndShared) {
    platform::ScopedContext context;
    HINSTANCE instance = platform::LoadModule(kModule);
    HICON byName = LoadIcon(instance, "vell");
    ASSERT_NE(byName, 0);
    EXPECT_EQ(LoadIcon(instance, "VELL"), byName);
    EXPECT_EQ(context.context().handles().KindOf(byName), platform::HandleKind::Icon);
    // Number 5 has the same bytes as "VELL" but gets its own handle: icons are shared per
    // resource, not per content.
    HICON byNumber = LoadIcon(instance, MAKEINTRESOURCE(5));
    ASSERT_NE(byNumber, 0);
    EXPECT_NE(byNumber, byName);

    const platform::IconImage* image = platform::GetIconImage(byName);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->colour.width, 32);
    ASSERT_EQ(image->colour.height, 32);
    // Samples a grid that includes column 0, the transparent one. At x = 5, y = 14 the index is 19
    // % 16 = 3 and the mask is 0.
    for (int y = 0; y < 32; y += 7) {
        for (int x = 0; x < 32; x += 5) {
            EXPECT_EQ(image->colour.at(x, y), (x + y) % 16) << x << "," << y;
            EXPECT_EQ(image->mask[size_t(y) * 32 + x], x == 0 ? 1 : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(image->colour.palette[3], 0x333333u);

    EXPECT_EQ(LoadIcon(instance, "BROKEN"), 0);
    EXPECT_EQ(LoadIcon(instance, "MISSING"), 0);
    EXPECT_EQ(LoadIcon(instance, nullptr), 0);
    EXPECT_EQ(platform::GetIconImage(0), nullptr);
    EXPECT_EQ(platform::GetIconImage(HICON(instance)), nullptr);  // not an icon handle
}

TEST(Resources, StockIconsComeFromThePlatformWithoutAnInstance) {
    platform::ScopedContext context;
    HICON hand = LoadIcon(0, IDI_HAND);
    HICON exclamation = LoadIcon(0, IDI_EXCLAMATION);
    ASSERT_NE(hand, 0);
    ASSERT_NE(exclamation, 0);
    EXPECT_NE(hand, exclamation);
    EXPECT_EQ(LoadIcon(0, IDI_HAND), hand);
    for (HICON icon : {hand, exclamation}) {
        const platform::IconImage* image = platform::GetIconImage(icon);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->colour.width, 32);
        EXPECT_EQ(image->colour.height, 32);
    }
    // Two handles could still lead to one picture, so the pixels are compared too.
    EXPECT_NE(platform::GetIconImage(hand)->colour.pixels,
              platform::GetIconImage(exclamation)->colour.pixels);
    // Without an instance only the stock numbers load.
    EXPECT_EQ(LoadIcon(0, MAKEINTRESOURCE(100)), 0);
    EXPECT_EQ(LoadIcon(0, "VELL"), 0);
}

TEST(Resources, AFreshContextStartsWithoutModules) {
    // Declared outside the block so that the handle value outlives the context that gave it.
    HINSTANCE old;
    {
        platform::ScopedContext context;
        old = platform::LoadModule(kModule);
        ASSERT_NE(LoadIcon(old, "VELL"), 0);
    }
    // No module is loaded in this context, so the old handle must not lead to kModule, although
    // that object still exists.
    platform::ScopedContext context;
    char buffer[8];
    EXPECT_EQ(LoadString(old, 1000, buffer, sizeof buffer), 0);
    EXPECT_EQ(platform::FindResource(old, ResourceType::RcData, "CONTROL.HLP"), std::nullopt);
}

}  // namespace
