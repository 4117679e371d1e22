// The settings texts and the protection setting in the profile file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "platform/platform.h"
#include "platform/formats/resource_module.h"
#include "settings/settings.h"
#include "shell/entry.h"
#include "win16/user.h"

// Checks that the settings texts come out of the resource module and that the protection value
// passes to and from the profile file. The fixture gives each test a fresh directory as the
// Windows directory, so control.ini there is private to the test. The key and file names live in
// global buffers that stay empty until LoadSettingStrings runs, so tests that read or write the
// profile call it first.
const platform::ResourceModule& FendashResources();

namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep parallel runs from sharing a control.ini.
        dir_ = fs::temp_directory_path() /
               ("fendash-settings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        platform::SetWindowsDirectory(dir_.string());
        ResetShellGlobals();
        ResetSettings();
        appInstance = platform::LoadModule(FendashResources());
        // The section name has its own load here; LoadSettingStrings is left to the tests, so one
        // can see the buffers still empty.
        LoadString(appInstance, 1007, sectionName, sizeof sectionName);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The temporary stream closes at the end of the statement, so the text is on disk before any
    // read; earlier contents are replaced.
    void WriteIni(const std::string& text) { std::ofstream(dir_ / "control.ini") << text; }
    // Gives an empty string when the file does not exist.
    std::string ReadIni() {
        std::ifstream in(dir_ / "control.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    platform::ScopedContext context_;
    fs::path dir_;
};

TEST_F(SettingsTest, StringTableTextsLoadIntoTheirBuffers) {
    EXPECT_STREQ(sectionName, "ScreenSaver.Vell");
    EXPECT_STREQ(protectedKey, "");  // nothing before the load
    LoadSettingStrings();
    // buffer, text
    static const struct {
        const char* buffer;
        const char* text;
    } cases[] = {
        {protectedKey, "PWProtected"},
        {profileFile, "control.ini"},
        {passwordSection, "ScreenSaver"},
        {passwordKey, "Password"},
        {mismatchText,
         "The values for New Password and Retype New Password do not match.\n\nTry again."},
        {changeCaption, "Change Password"},
        {wrongOldText,
         "The value for Old Password is not correct.\n\nCheck your screen-saver password, and "
         "then try again."},
        {noHelpText,
         "Not enough memory to start Help.\n\nQuit one or more applications to increase "
         "available memory, and then try again."},
        {helpFile, "control.hlp"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.buffer, c.text);
    }
    EXPECT_STREQ(titleText, "Fendash");
}

// Section and key match in any letter case, blanks around the equals sign are ignored, and a value
// such as 5 is kept as it is, not reduced to 1.
TEST_F(SettingsTest, ReadSettingsFromTheProfile) {
    LoadSettingStrings();
    // profile contents (nullptr: no file), passwordProtected after ReadSettings
    static const struct {
        const char* ini;
        WORD expected;
    } cases[] = {
        {nullptr, 0},
        {"[Other]\r\nPWProtected=1\r\n", 0},
        {"[ScreenSaver.Vell]\r\nSomething=1\r\n", 0},
        {"[ScreenSaver.Vell]\r\nPWProtected=1\r\n", 1},
        {"[screensaver.vell]\r\npwprotected = 1\r\n", 1},
        {"[ScreenSaver.Vell]\r\nPWProtected=0\r\n", 0},
        {"[ScreenSaver.Vell]\r\nPWProtected=5\r\n", 5},
    };
    for (const auto& c : cases) {
        // Without this the previous case's file would still be there for a case meant to have
        // none.
        fs::remove(dir_ / "control.ini");
        if (c.ini != nullptr) {
            WriteIni(c.ini);
        }
        // Since 0 is often expected, a ReadSettings that left the variable alone must not pass.
        passwordProtected = 77;  // anything but the expected value
        ReadSettings();
        EXPECT_EQ(passwordProtected, c.expected) << (c.ini ? c.ini : "(no file)");
    }
}

// 65535 is the telling case: formatted as a signed 16-bit number it would read "-1".
TEST_F(SettingsTest, WriteSettingWritesUnsignedDecimal) {
    LoadSettingStrings();
    static const struct {
        WORD value;
        const char* text;
    } cases[] = {{1, "1"}, {0, "0"}, {65535, "65535"}};
    for (const auto& c : cases) {
        WriteSetting(sectionName, protectedKey, c.value);
        char back[40] = {};
        // The "?" default matches no expected text, so a missing key fails; the literal names also
        // catch a write under a wrong section or key.
        GetPrivateProfileString("ScreenSaver.Vell", "PWProtected", "?", back, sizeof back,
                                "control.ini");
        EXPECT_STREQ(back, c.text);
        EXPECT_NE(ReadIni().find(std::string("PWProtected=") + c.text), std::string::npos)
            << ReadIni();
    }
    // The shared password section is not touched by the protection setting.
    EXPECT_EQ(ReadIni().find("[ScreenSaver]"), std::string::npos);
}

TEST_F(SettingsTest, ClearPasswordBufferZeroesEveryByte) {
    // The text fills 15 of the 21 bytes, so zeroing just the first would leave 14 for the loop to
    // find.
    char buffer[21] = "secret password";
    ClearPasswordBuffer(buffer, sizeof buffer);
    for (char c : buffer) {
        EXPECT_EQ(c, 0);
    }
}

}  // namespace
