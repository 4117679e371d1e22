// The help engine: the help file format, where WinHelp finds the file, missing files and
// topics, the help window's keys, HELP_QUIT, and a screenshot of the window.
#include "platform/help/help.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/dialog_test_support.h"

using namespace dialogtest;

namespace {

TEST(HelpFileFormat, TopicsParagraphsAndTitle) {
    auto file = platform::ParseHelpFile(
        "@title The Title\r\n"
        "ignored before the first topic\n"
        "@@ 9000 Password Help\n"
        "One line\n"
        "and its continuation.\n"
        "\n"
        "\n"
        "Second paragraph.\n"
        "@@ 12 Short\n"
        "Text.\n"
        "@@ 9000 A duplicate is ignored\n"
        "Not kept.\n"
        "@@ nonumber Unreachable\n"
        "Not kept either.\n");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->title, "The Title");
    ASSERT_EQ(file->topics.size(), 2u);
    const platform::HelpTopic& topic = file->topics.at(9000);
    EXPECT_EQ(topic.title, "Password Help");
    const std::vector<std::string> paragraphs = {"One line and its continuation.",
                                                 "Second paragraph."};
    EXPECT_EQ(topic.paragraphs, paragraphs);
    EXPECT_EQ(file->topics.at(12).paragraphs, std::vector<std::string>{"Text."});
    EXPECT_FALSE(platform::ParseHelpFile("@title Only a title\nno topics\n"));
    EXPECT_FALSE(platform::ParseHelpFile(""));
}

TEST(HelpFileFormat, TheProgramsHelpFileHasThePasswordTopic) {
    std::ifstream in(std::string(FENDASH_SOURCE_DIR) + "/resources/control.hlp");
    ASSERT_TRUE(in);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto file = platform::ParseHelpFile(text);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->topics.count(9000), 1u);
    EXPECT_FALSE(file->topics.at(9000).paragraphs.empty());
    EXPECT_FALSE(file->title.empty());
}

class HelpTest : public DialogFixture {
  protected:
    HelpTest() { caller = Ticker::Create(instance, 0, 0, 100, 100); }
    HWND caller = 0;
};

TEST_F(HelpTest, ShippedCopyOpensAtTheTopicAndHelpQuitCloses) {
    // No Windows directory set: the module's RCDATA copy is used, found without regard to case.
    EXPECT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 2));
    HWND help = platform::HelpWindow();
    ASSERT_NE(help, 0);
    EXPECT_EQ(platform::HelpWindowTopic(), 2u);
    EXPECT_TRUE(IsWindowVisible(help));
    EXPECT_EQ(GetActiveWindow(), help);
    char title[32];
    GetWindowText(help, title, sizeof(title));
    EXPECT_STREQ(title, "Test Help");
    // Asking again shows the other topic in the same window.
    EXPECT_TRUE(WinHelp(caller, "TEST.HLP", HELP_CONTEXT, 1));
    EXPECT_EQ(platform::HelpWindow(), help);
    EXPECT_EQ(platform::HelpWindowTopic(), 1u);
    EXPECT_TRUE(WinHelp(caller, "test.hlp", HELP_QUIT, 0));
    EXPECT_EQ(platform::HelpWindow(), 0);
    EXPECT_FALSE(IsWindow(help));
    EXPECT_TRUE(WinHelp(caller, "test.hlp", HELP_QUIT, 0)) << "nothing open: still fine";
}

TEST_F(HelpTest, MissingFileOrTopicGivesZeroAndOpensNothing) {
    struct Case {
        const char* file;
        DWORD topic;
    };
    // file, topic
    const Case cases[] = {
        {"test.hlp", 3},      // no such topic
        {"test.hlp", 9000},   // no such topic
        {"nothere.hlp", 1},   // no such file
        {"", 1},              // no name
        {"../test.hlp", 77},  // the directory part is dropped, and the topic is missing
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(WinHelp(caller, c.file, HELP_CONTEXT, c.topic)) << c.file << " " << c.topic;
        EXPECT_EQ(platform::HelpWindow(), 0) << c.file << " " << c.topic;
    }
    EXPECT_FALSE(WinHelp(0, "test.hlp", HELP_CONTEXT, 1)) << "no window: no module to look in";
}

TEST_F(HelpTest, WindowsDirectoryCopyComesFirst) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(FENDASH_TEST_OUTPUT) / "help_windows_dir";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "Test.Hlp") << "@title Local Copy\n@@ 5 Local topic\nOnly here.\n";
    platform::SetWindowsDirectory(dir.string());
    EXPECT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 5));
    char title[32];
    GetWindowText(platform::HelpWindow(), title, sizeof(title));
    EXPECT_STREQ(title, "Local Copy");
    EXPECT_FALSE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 1))
        << "the shipped copy is not consulted when the directory has the file";
    WinHelp(caller, "test.hlp", HELP_QUIT, 0);
    fs::remove_all(dir);
}

TEST_F(HelpTest, KeysScrollAndEscCloses) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(FENDASH_TEST_OUTPUT) / "help_long";
    fs::create_directories(dir);
    {
        std::ofstream out(dir / "long.hlp");
        out << "@title Long\n@@ 1 A long topic\n";
        for (int i = 0; i < 60; ++i)
            out << "Paragraph number " << i << " of the long topic.\n\n";
    }
    platform::SetWindowsDirectory(dir.string());
    ASSERT_TRUE(WinHelp(caller, "long.hlp", HELP_CONTEXT, 1));
    Key(VK_DOWN);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowScroll(), 1);
    Key(VK_NEXT);
    platform::PumpUntilIdle();
    int afterPage = platform::HelpWindowScroll();
    EXPECT_GT(afterPage, 5);
    Key(VK_UP);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowScroll(), afterPage - 1);
    Key(VK_END);
    platform::PumpUntilIdle();
    int atEnd = platform::HelpWindowScroll();
    Key(VK_NEXT);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowScroll(), atEnd) << "no scrolling past the end";
    Key(VK_HOME);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowScroll(), 0);
    Key(VK_PRIOR);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowScroll(), 0) << "no scrolling above the top";
    Key(VK_ESCAPE);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindow(), 0);
    EXPECT_EQ(GetActiveWindow(), caller) << "the activation goes back";
    fs::remove_all(dir);
}

TEST_F(HelpTest, AltF4AndTheCloseCommandClose) {
    ASSERT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 1));
    Key(VK_F4, false, true);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindow(), 0);
    ASSERT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 1));
    SendMessage(platform::HelpWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(platform::HelpWindow(), 0);
}

TEST_F(HelpTest, HelpFromADialogOpensAboveItAndTheDialogGoesOn) {
    Script script;
    HWND help = 0;
    bool aboveDialog = false;
    script.steps = {
        [&](HWND d) {
            EXPECT_TRUE(WinHelp(d, "test.hlp", HELP_CONTEXT, 1));
            help = platform::HelpWindow();
        },
        [&](HWND d) {
            // The help window's centre shows the help window, not the dialog.
            RECT r;
            GetWindowRect(help, &r);
            POINT centre{int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2)};
            aboveDialog = WindowFromPoint(centre) == help;
            EXPECT_TRUE(platform::WriteScreenPng(OutputPath("help_window.png")));
            Key(VK_ESCAPE);  // closes the help window, not the dialog
            (void)d;
        },
        [&](HWND d) {
            EXPECT_EQ(platform::HelpWindow(), 0);
            EXPECT_EQ(GetActiveWindow(), d);
            EndDialog(d, 4);
        }};
    EXPECT_EQ(Run(kEveryControl, script, caller), 4);
    EXPECT_TRUE(aboveDialog);
    EXPECT_TRUE(script.commands.empty() ||
                std::none_of(script.commands.begin(), script.commands.end(),
                             [](const auto& c) { return c.first == IDCANCEL; }));
}

}  // namespace
