// WinMain in-process: the start-up shared by both modes, the second copy, the pen extension,
// and termination ending each mode as its own close or Cancel would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/platform.h"
#include "platform/formats/resource_module.h"
#include "shell/saver_window.h"
#include "shell/entry.h"
#include "shell/saver_input.h"
#include "win16/user.h"

const platform::ResourceModule& FendashResources();

namespace {

namespace fs = std::filesystem;

// Calls of the stand-in pen extension, and whether the help hook was in place at each.
struct PenCall {
    WORD flags;
    BOOL registering;
    bool hookInstalled;
};
std::vector<PenCall> penCalls;

bool HookInstalled();

void RecordPenCall(WORD flags, BOOL registering) {
    penCalls.push_back({flags, registering, HookInstalled()});
}

// Whether F1 in a dialog's loop would now be turned into the help message.
bool HookInstalled() {
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Probe";
    RegisterClass(&wc);
    MSG msg = {0, WM_KEYDOWN, VK_F1, 0, 0, {0, 0}};
    msg.hwnd = CreateWindow("Probe", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, 0);
    bool taken = platform::CallMessageFilter(msg, MSGF_DIALOGBOX);
    DestroyWindow(msg.hwnd);
    return taken;
}

class EntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("fendash-entry-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        platform::SetWindowsDirectory(dir_.string());
        ResetShellGlobals();
        ResetSaverInput();
        penCalls.clear();
        instance_ = platform::LoadModule(FendashResources());
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Terminate() {
        platform::InputEvent quit;
        quit.kind = platform::InputEvent::Kind::Quit;
        platform::InjectInput(quit);
    }
    platform::ScopedContext context_;
    fs::path dir_;
    HINSTANCE instance_ = 0;
};

TEST(EntryCommandLineTest, OnlyTheThreeSaverTextsRunTheSaver) {
    // command line; whether it runs the saver (the whole text, any letter case)
    static const struct {
        const char* commandLine;
        BOOL saver;
    } kCases[] = {
        {"/s", TRUE},  {"-S", TRUE}, {"s", TRUE},        {"/S", TRUE},  {"/s ", FALSE},
        {"/c", FALSE}, {"", FALSE},  {"/p 1234", FALSE}, {"ss", FALSE},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(IsSaverCommandLine(c.commandLine), c.saver) << '"' << c.commandLine << '"';
}

TEST_F(EntryTest, SecondCopyInSaverModeEndsAtOnceWithNothingRegistered) {
    platform::InstallPenModuleForTest(RecordPenCall);
    char commandLine[] = "/s";
    EXPECT_EQ(WinMain(instance_, 1, commandLine, SW_SHOWNORMAL), 0);
    EXPECT_EQ(saverWindow, 0);
    EXPECT_STREQ(sectionName, "ScreenSaver.Vell");
    EXPECT_NE(helpMessage, 0);
    EXPECT_EQ(helpMessage, RegisterWindowMessage("ScreenSaver.Vell"));
    // The class was never registered, so it can be registered now.
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = instance_;
    wc.lpszClassName = SAVER_CLASS_NAME;
    EXPECT_NE(RegisterClass(&wc), 0);
    EXPECT_FALSE(fs::exists(dir_ / "vell.dat"));
    // The pen extension registered before and unregistered after, with the hook still in.
    ASSERT_EQ(penCalls.size(), 2u);
    EXPECT_EQ(penCalls[0].flags, 1);
    EXPECT_EQ(penCalls[0].registering, TRUE);
    EXPECT_FALSE(penCalls[0].hookInstalled);  // registered before the hook goes in
    EXPECT_EQ(penCalls[1].flags, 1);
    EXPECT_EQ(penCalls[1].registering, FALSE);
    EXPECT_TRUE(penCalls[1].hookInstalled);  // unregistered before the hook comes out
    // The hook is gone once WinMain has returned.
    EXPECT_FALSE(HookInstalled());
}

TEST_F(EntryTest, TerminationClosesTheSaverAndStoresTheRace) {
    Terminate();
    char commandLine[] = "s";
    EXPECT_EQ(WinMain(instance_, 0, commandLine, SW_SHOWNORMAL), 0);
    EXPECT_NE(saverWindow, 0);
    EXPECT_FALSE(IsWindow(saverWindow));
    ASSERT_TRUE(fs::exists(dir_ / "vell.dat"));
    EXPECT_EQ(fs::file_size(dir_ / "vell.dat"), 590u);
}

TEST_F(EntryTest, TerminationCancelsTheConfigureDialog) {
    Terminate();
    char commandLine[] = "/C";
    EXPECT_EQ(WinMain(instance_, 0, commandLine, SW_SHOWNORMAL), 1);
    EXPECT_EQ(saverWindow, 0);
    EXPECT_FALSE(fs::exists(dir_ / "control.ini"));  // Cancel writes nothing
    EXPECT_FALSE(fs::exists(dir_ / "vell.dat"));
}

}  // namespace
