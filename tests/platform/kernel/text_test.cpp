// The text calls (comparison, upper case in the ANSI code page, wsprintf) and the Windows
// directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "platform/kernel/windir.h"
#include "win16/user.h"

namespace {

// Runs the string calls over tables of inputs and expected results, then checks how the Windows
// directory is chosen and handed out. Sign reduces a comparison result to -1, 0 or 1, so the tests
// rely on its sign and not on its size. GetWindowsDirectory reads the directory of the current
// context, while ResolveWindowsDirectory picks a path and makes the folder. The last test changes
// environment variables of the whole process, so it saves them first and puts them back at its
// end.
int Sign(int value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

TEST(Text, ComparisonsWithAndWithoutCase) {
    // Columns: a, b, lstrcmpi's sign, lstrcmp's sign.
    struct Case {
        const char* a;
        const char* b;
        int ignoringCase, withCase;
    };
    // "Password" and "PASSWORD" first differ at the second letter, 0x61 against 0x41, hence 1 when
    // case counts.
    const Case cases[] = {
        {"Password", "PASSWORD", 0, 1},
        {"abc", "abd", -1, -1},
        {"abc", "ab", 1, 1},
        {"", "", 0, 0},
        {"a", "B", -1, 1},                 // 'a' is above 'B' as bytes
        {"\xE9t\xE9", "\xC9T\xC9", 0, 1},  // accented letters fold too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(lstrcmpi(c.a, c.b)), c.ignoringCase) << c.a << " / " << c.b;
        EXPECT_EQ(Sign(lstrcmp(c.a, c.b)), c.withCase) << c.a << " / " << c.b;
    }
}

TEST(Text, AnsiUpperFollowsTheAnsiCodePage) {
    // Columns: byte, its upper case.
    const std::pair<uint8_t, uint8_t> cases[] = {
        {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'1', '1'},
        {0xE0, 0xC0}, {0xFE, 0xDE}, {0xF7, 0xF7},  // the division sign has no upper case
        {0xDF, 0xDF}, {0xB5, 0xB5}, {0xFF, 0xFF}, {0xAA, 0xAA},
    };
    for (auto [from, to] : cases) {
        char text[2] = {char(from), 0};
        // Compares addresses: the text is changed in place and the same pointer comes back.
        EXPECT_EQ(AnsiUpper(text), text);
        // Plain char may be signed, and 0xC0 would then compare as -64, so the byte is cast back
        // first.
        EXPECT_EQ(uint8_t(text[0]), to) << "byte " << int(from);
    }
    char buffer[8];
    EXPECT_EQ(lstrcpy(buffer, "mixed"), buffer);
    EXPECT_EQ(lstrlen(AnsiUpper(buffer)), 5);
    EXPECT_STREQ(buffer, "MIXED");
    EXPECT_EQ(lstrlen(nullptr), 0);
}

TEST(Text, WsprintfTakesSixteenBitArgumentsForItsPlainForms) {
    // Leaves room for the longest output, 1024 characters, and its zero.
    char out[1100];
    // Each row formats one argument of its kind.
    struct IntCase {
        const char* format;
        int32_t value;
        const char* expected;
    };
    // Without "l" only the low 16 bits count: -1 prints as 65535 with %u, and 40000 as 40000 -
    // 65536 = -25536 with %d. With "l" all 32 bits are used. A width includes the sign, so -7 in
    // %03d is "-07".
    const IntCase ints[] = {
        {"%u", -1, "65535"},     {"%d", 40000, "-25536"},
        {"%ld", 40000, "40000"}, {"%lu", -1, "4294967295"},
        {"%3d", 7, "  7"},       {"%-3d|", 7, "7  |"},
        {"%03d", -7, "-07"},     {"%x", 0xBEEF, "beef"},
        {"%#X", 255, "0XFF"},    {"%.3d", 5, "005"},
        {"%5.3d", 5, "  005"},   {"%c", 'Q', "Q"},
        {"%i%%", 12, "12%"},     {"%lx", 0x12345678, "12345678"},
    };
    for (const IntCase& c : ints) {
        int16_t length = wsprintf(out, c.format, c.value);
        EXPECT_STREQ(out, c.expected) << c.format;
        EXPECT_EQ(length, int16_t(strlen(c.expected)));
    }
    // The result is the length without the zero: four fields of 2, 4, 4 and 2 characters plus five
    // marks make 17.
    EXPECT_EQ(wsprintf(out, "[%s|%-4s|%4s|%.2s]", "ab", "cd", "ef", "ghij"), 17);
    EXPECT_STREQ(out, "[ab|cd  |  ef|gh]");
    std::string longText(2000, 'x');
    EXPECT_EQ(wsprintf(out, "%s", longText.c_str()), 1024) << "at most 1024 characters";
    EXPECT_EQ(strlen(out), 1024u);
}

TEST(Text, WindowsDirectoryIsCopiedWhenItFits) {
    platform::Options options;
    options.windowsDirectory = "/tmp/windows";
    platform::ScopedContext context(options);
    // Exactly the 12 characters of the path and the zero. One byte less gives 0 and not a
    // shortened path.
    char buffer[13];
    EXPECT_EQ(GetWindowsDirectory(buffer, 13), 12u);
    EXPECT_STREQ(buffer, "/tmp/windows");
    EXPECT_EQ(GetWindowsDirectory(buffer, 12), 0u) << "no room for the terminating zero";
    platform::SetWindowsDirectory("");
    EXPECT_EQ(GetWindowsDirectory(buffer, 13), 0u);
}

TEST(Text, WindowsDirectoryComesFromOptionEnvironmentOrConfigurationFolder) {
    namespace fs = std::filesystem;
    fs::path base = fs::path(FENDASH_TEST_OUTPUT) / "windir_test";
    // Clears what an earlier run left, so that the folders below really have to be made.
    fs::remove_all(base);
    // The flag tells a variable that was not set from one set to an empty value.
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    Saved saved[] = {
        {"FENDASH_WINDIR", "", false}, {"XDG_CONFIG_HOME", "", false}, {"HOME", "", false}};
    for (Saved& s : saved)
        if (const char* v = std::getenv(s.name)) {
            // Copied, because the pointer from getenv may become invalid once the environment is
            // changed.
            s.value = v;
            s.set = true;
        }
    // Columns: option, FENDASH_WINDIR, XDG_CONFIG_HOME, HOME, expected path.
    struct Case {
        std::string option, windir, config, home, expected;
    };
    std::string b = base.string();
    // Each row drops the strongest source left, which gives the order: option, FENDASH_WINDIR,
    // XDG_CONFIG_HOME, HOME. The first row also loses its trailing slash, and the last two get a
    // fendash folder added.
    const Case cases[] = {
        {b + "/opt/", b + "/env", b + "/xdg", b + "/home", b + "/opt"},
        {"", b + "/env", b + "/xdg", b + "/home", b + "/env"},
        {"", "", b + "/xdg", b + "/home", b + "/xdg/fendash"},
        {"", "", "", b + "/home", b + "/home/.config/fendash"},
    };
    for (const Case& c : cases) {
        // An empty column unsets the variable; otherwise the 1 makes setenv overwrite the value
        // already there.
        auto put = [](const char* name, const std::string& value) {
            if (value.empty())
                unsetenv(name);
            else
                setenv(name, value.c_str(), 1);
        };
        put("FENDASH_WINDIR", c.windir);
        put("XDG_CONFIG_HOME", c.config);
        put("HOME", c.home);
        std::string error;
        std::optional<std::string> path = platform::ResolveWindowsDirectory(c.option, &error);
        ASSERT_TRUE(path) << error;
        EXPECT_EQ(*path, c.expected);
        EXPECT_TRUE(fs::is_directory(*path)) << "made when missing";
    }
    // The temporary stream closes at the end of this statement, so a regular file already stands
    // where the next call needs a folder.
    std::ofstream(base / "file") << "x";
    std::string error;
    EXPECT_FALSE(platform::ResolveWindowsDirectory((base / "file" / "sub").string(), &error));
    EXPECT_NE(error.find("not a directory"), std::string::npos) << error;
    for (const Saved& s : saved) {
        if (s.set)
            setenv(s.name, s.value.c_str(), 1);
        else
            unsetenv(s.name);
    }
}

}  // namespace
