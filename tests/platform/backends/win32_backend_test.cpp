// The Win32 backend's choices: the dialogs' scale by the monitor's DPI, and Windows' screen-saver
// command line in the launcher's terms.
#include "platform/backends/win32/win32_backend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::win32::ScaleForDpi;
using platform::win32::TranslateSaverArguments;

TEST(Win32Backend, TheDialogsScaleByTheMonitorsDpi) {
    // DPI; the configure window's scale
    const struct {
        int dpi, scale;
    } cases[] = {{96, 1},  {120, 1}, {143, 1}, {144, 2}, {168, 2}, {192, 2},
                 {240, 3}, {288, 3}, {384, 4}, {72, 1},  {0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(ScaleForDpi(c.dpi), c.scale) << c.dpi << " DPI";
}

TEST(Win32Backend, WindowsScreenSaverCommandLinesBecomeTheLaunchersArguments) {
    using Args = std::vector<std::string>;
    const struct {
        Args given, launched;
        uintptr_t owner;
    } cases[] = {
        {{"/s"}, {"/s"}, 0},
        {{"/S"}, {"/S"}, 0},
        {{}, {}, 0},
        {{"/c"}, {"/c"}, 0},
        {{"/c:4242"}, {"/c"}, 4242},
        {{"-C:77"}, {"/c"}, 77},
        {{"/p", "1234"}, {"--window-id", "1234"}, 0},
        {{"/P:99"}, {"--window-id", "99"}, 0},
        {{"--windir", "D:/x", "/p", "5"}, {"--windir", "D:/x", "--window-id", "5"}, 0},
        {{"/a", "31"}, {"/c"}, 31},
        // Not a window's number: left for the program, which then configures without an owner.
        {{"/p"}, {"/p"}, 0},
        {{"/p", "x"}, {"/p", "x"}, 0},
        {{"/c:"}, {"/c:"}, 0},
        {{"/cx"}, {"/cx"}, 0},
    };
    for (const auto& c : cases) {
        uintptr_t owner = 1;
        EXPECT_EQ(TranslateSaverArguments(c.given, &owner), c.launched)
            << (c.given.empty() ? "(empty)" : c.given[0]);
        EXPECT_EQ(owner, c.owner) << (c.given.empty() ? "(empty)" : c.given[0]);
    }
}

}  // namespace
