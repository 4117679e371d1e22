// The operating-system seam on Windows: files are replaced (a plain rename refuses to), the lock
// is one holder's at a time, paths under a non-ASCII user name work, and the console's control
// events reach the termination handler.
#include <windows.h>
#undef ReplaceFile

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os.h"
#include "tests/support/long_paths.h"

namespace {

namespace fs = std::filesystem;

// A user folder as Windows names it for a user called Jürgen Ærø (UTF-8 in our strings).
const std::string kUserName = "J\xC3\xBCrgen \xC3\x86r\xC3\xB8";

// Going through std::u8string makes the path constructor read the bytes as UTF-8. A plain
// std::string would be read in the process's narrow code page on Windows, which would garble names
// such as kUserName.
fs::path Native(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}
// The way back from Native: the os functions take UTF-8 in std::string, so paths built with
// fs::path pass through here first.
std::string Utf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Gives each test an empty directory of its own and short ways to write through the os layer and
// to look at the result through the standard library, so the two sides check each other.
class Win32OsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at once apart, and the test name keeps the
        // tests of one program apart.
        dir_ = fs::temp_directory_path() /
               ("fendash-os-" + std::to_string(GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a run that ended before TearDown may have left a
        // directory of this very name.
        testpaths::RemoveTree(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { testpaths::RemoveTree(dir_); }

    // Binary mode keeps "\r\n" as it stands, which the log test relies on. A file that cannot be
    // opened reads as an empty string, so a missing file shows as a mismatch.
    std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // directory_iterator promises no order, so callers compare a list of one name or just the
    // size.
    std::vector<std::string> Names(const fs::path& dir) {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
            names.push_back(Utf8(entry.path().filename()));
        return names;
    }
    bool Replace(const std::string& path, const std::string& text,
                 const platform::os::WriteFaults& faults = {}) {
        return platform::os::ReplaceFile(path, reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size(), &error_, faults);
    }
    fs::path dir_;
    std::string error_;  // why the last Replace failed
};

TEST_F(Win32OsTest, EverySaveReplacesTheFileAndLeavesNoTemporary) {
    const std::string file = Utf8(dir_ / "vell.dat");
    // The first text makes the file, the next is longer and the last shorter: "3rd" written in
    // place over the 14 bytes of "second, longer" would leave a tail behind.
    for (const std::string text : {"first", "second, longer", "3rd"}) {
        ASSERT_TRUE(Replace(file, text)) << text;
        EXPECT_EQ(Read(Native(file)), text) << "each save after the first replaces the last";
    }
    // The whole listing is compared, so a temporary under whatever name fails the test.
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"vell.dat"});
}

TEST_F(Win32OsTest, AFailedReplaceLeavesTheOldFileAndNoTemporary) {
    const std::string file = Utf8(dir_ / "control.ini");
    ASSERT_TRUE(Replace(file, "old"));
    EXPECT_FALSE(Replace(file, "new", {.failWrites = true}));
    EXPECT_EQ(Read(Native(file)), "old");
    // The directory gets a file inside, so that a replace which emptied or moved it would be
    // noticed by the read below.
    fs::create_directory(dir_ / "taken");
    std::ofstream(dir_ / "taken" / "inside") << "x";
    EXPECT_FALSE(Replace(Utf8(dir_ / "taken"), "new")) << "a directory is not replaced";
    EXPECT_EQ(Read(dir_ / "taken" / "inside"), "x");
    // The two are control.ini and taken; a leftover from either failed replace would be a third.
    EXPECT_EQ(Names(dir_).size(), 2u) << "no temporary left";
    // The parent folder does not exist, and a replace does not make it: it fails.
    EXPECT_FALSE(Replace(Utf8(dir_ / "missing" / "vell.dat"), "new"));
}

TEST_F(Win32OsTest, AFileHeldOpenForAWhileIsReplacedOnceItIsLetGo) {
    // held for, whether the save waits it out: a scanner's moment, a backup's second and a half,
    // and longer than the save waits.
    static const struct {
        DWORD heldMs;
        // The error text checked below puts the wait at 5 seconds, so 150 and 1500 ms end within
        // it and 7000 ms well after it.
        bool replaced;
    } cases[] = {{150, true}, {1500, true}, {7000, false}};
    const std::string file = Utf8(dir_ / "vell.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heldMs);
        ASSERT_TRUE(Replace(file, "old"));
        // Open as a virus scanner opens it: no sharing of deletion, so it cannot be replaced.
        HANDLE held = CreateFileW(Native(file).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const DWORD heldMs = c.heldMs;
        // The handle is closed from a second thread because Replace blocks this one while it waits
        // for the file.
        std::thread release([held, heldMs] {
            Sleep(heldMs);
            CloseHandle(held);
        });
        // This must stay an EXPECT: an ASSERT would return with the thread still joinable, and its
        // destructor would end the whole program.
        EXPECT_EQ(Replace(file, "new"), c.replaced) << error_;
        // In the 7000 ms case Replace gives up while the handle is still open. Joining makes sure
        // it is closed before the file is read and TearDown removes the directory.
        release.join();
        EXPECT_EQ(Read(Native(file)), c.replaced ? "new" : "old");
        if (!c.replaced) {
            EXPECT_NE(error_.find("another program held the file for 5 seconds"), std::string::npos)
                << error_;
        }
        EXPECT_EQ(Names(dir_), std::vector<std::string>{"vell.dat"});
    }
}

TEST_F(Win32OsTest, AProblemGoesToTheLogBesideTheData) {
    const std::string folder = Utf8(dir_);
    platform::os::ReportProblem("fendash: cannot save the race", folder);
    platform::os::ReportProblem("fendash: again", folder);
    const std::string log = Read(dir_ / "fendash.log");
    // Each line: the date and time, then the text, with Windows' line ending.
    ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find(" fendash: cannot save the race\r\n"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with(" fendash: again\r\n")) << log;
    // A date that begins with a four-digit year has its first dash at index 4.
    EXPECT_EQ(log[4], '-');
    // A log grown beyond 64 KB starts afresh, the old part kept beside it.
    std::ofstream(dir_ / "fendash.log", std::ios::binary) << std::string(70000, 'x');
    platform::os::ReportProblem("fendash: fresh", folder);
    // All 70000 bytes and no more: the old log was set aside before the new line was written.
    EXPECT_EQ(fs::file_size(dir_ / "fendash.log.old"), 70000u);
    EXPECT_NE(Read(dir_ / "fendash.log").find("fendash: fresh"), std::string::npos);
    // The fresh log holds one short line, so a size under 100 shows that nothing of the old one
    // was copied over.
    EXPECT_LT(fs::file_size(dir_ / "fendash.log"), 100u);
}

TEST_F(Win32OsTest, FilesOfALongFolderAreReplacedAndListed) {
    // Beyond the 260 characters of Windows' old limit.
    std::string folder = Utf8(dir_);
    // Each round adds a separator and 60 characters, so the length ends between 400 and 460 while
    // each single name stays short enough for the file system.
    while (folder.size() < 400)
        folder += "\\" + std::string(60, 'd');
    std::string error;
    ASSERT_TRUE(platform::os::MakeDirectories(folder, &error)) << error;
    // A forward slash after backslashes: mixed separators have to work beyond the old limit too.
    const std::string file = folder + "/vell.dat";
    ASSERT_TRUE(Replace(file, "race")) << error_;
    ASSERT_TRUE(Replace(file, "race, again")) << error_;
    std::string bytes;
    // Read through the os layer instead of the fixture's Read, so that reading a long path is
    // tested as well.
    EXPECT_EQ(platform::os::ReadRegularFile(file, 100, &bytes, &error),
              platform::os::ReadResult::Read)
        << error;
    EXPECT_EQ(bytes, "race, again");
    std::vector<std::string> names;
    ASSERT_TRUE(platform::os::ListDirectory(folder, &names));
    EXPECT_EQ(names, std::vector<std::string>{"vell.dat"});
    ASSERT_TRUE(platform::os::RenameFile(file, folder + "/vell.dat.bad", &error)) << error;
    // The vector still holds "vell.dat" from the first listing; the single name expected next
    // shows that ListDirectory replaces the contents rather than adding to them.
    ASSERT_TRUE(platform::os::ListDirectory(folder, &names));
    EXPECT_EQ(names, std::vector<std::string>{"vell.dat.bad"});
}

TEST_F(Win32OsTest, TheFileLockIsHeldByOneHolderAtATime) {
    const std::string path = Utf8(dir_ / "fendash.lock");
    {
        platform::os::FileLock first(path);
        EXPECT_TRUE(first.held());
        // The second lock is refused although it is in the same process, so the exclusion is
        // between FileLock objects and not merely between processes.
        platform::os::FileLock second(path);
        EXPECT_FALSE(second.held());
        EXPECT_FALSE(second.failed()) << "held elsewhere is not a failure to open";
    }
    platform::os::FileLock again(path);
    EXPECT_TRUE(again.held()) << "the lock goes with its holder";
    // With its folder missing the lock file cannot be opened, which is told apart from a lock that
    // another holder has: failed() is true here and was false for second.
    platform::os::FileLock nowhere(Utf8(dir_ / "missing" / "fendash.lock"));
    EXPECT_TRUE(nowhere.failed());
    EXPECT_FALSE(nowhere.held());
}

TEST_F(Win32OsTest, ANonAsciiUserFolderWorksThroughout) {
    // %APPDATA% under the user's name, both separators mixed as Windows paths come.
    const std::string appData = Utf8(dir_) + "\\" + kUserName + "\\AppData\\Roaming";
    // Set through the wide function, since the narrow one would need the name's letters to exist
    // in the current code page.
    ASSERT_EQ(_wputenv_s(L"APPDATA", Native(appData).wstring().c_str()), 0);
    std::optional<std::string> config = platform::os::UserConfigDirectory("fendash");
    ASSERT_TRUE(config);
    // Compared as paths, element by element, so the mixed separators do not matter but the capital
    // F does: the folder is "Fendash" for the name "fendash".
    EXPECT_EQ(Native(*config), Native(appData) / "Fendash");
    std::string error;
    ASSERT_TRUE(platform::os::MakeDirectories(*config, &error)) << error;
    EXPECT_TRUE(fs::is_directory(Native(*config)));
    const std::string file = *config + "/vell.dat";
    ASSERT_TRUE(Replace(file, "race"));
    ASSERT_TRUE(Replace(file, "race, again"));
    EXPECT_EQ(Read(Native(file)), "race, again");
    platform::os::FileLock lock(*config + "/fendash.lock");
    EXPECT_TRUE(lock.held());
    EXPECT_TRUE(fs::exists(Native(*config) / "fendash.lock"));
    // An empty value takes the variable out of the environment.
    _wputenv_s(L"APPDATA", L"");
    EXPECT_FALSE(platform::os::UserConfigDirectory("fendash")) << "no APPDATA, no folder";
}

TEST_F(Win32OsTest, DirectoriesAreMadeWithTheirParentsAndAFileInTheWayIsNamed) {
    std::string error;
    // Three levels are missing at once and the separators are mixed, so each part has to be split
    // off and made in turn.
    const std::string deep = Utf8(dir_) + "/a\\b/c";
    EXPECT_TRUE(platform::os::MakeDirectories(deep, &error)) << error;
    EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
    EXPECT_TRUE(platform::os::MakeDirectories(Utf8(dir_ / "a"), &error)) << "exists";
    std::ofstream(dir_ / "file") << "x";
    // "file" is a regular file, so "d" cannot be made below it, and the error has to say what is
    // in the way.
    EXPECT_FALSE(platform::os::MakeDirectories(Utf8(dir_ / "file" / "d"), &error));
    EXPECT_NE(error.find("is not a directory"), std::string::npos) << error;
}

// Atomic because the handler adds to it on another thread while the test polls it.
std::atomic<int> eventsSeen{0};
void CountEvent() {
    ++eventsSeen;
}

TEST_F(Win32OsTest, ConsoleControlEventsReachTheHandlerWhileInstalled) {
    // A console of the test's own, so that the event reaches this process alone.
    FreeConsole();
    // A process can have one console at most, so this would fail without the FreeConsole before
    // it.
    ASSERT_TRUE(AllocConsole());
    eventsSeen = 0;
    {
        platform::os::TerminationSignals signals(CountEvent);
        // Group 0 means every process that shares the console, which is why the console must not
        // be the one the test was started from.
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        // The handler runs on a thread of its own.
        for (int i = 0; i < 200 && eventsSeen == 0; ++i)
            Sleep(10);
        EXPECT_EQ(eventsSeen, 1);
    }
    // Checked again once signals is gone: taking the handler out must not count as an event.
    EXPECT_EQ(eventsSeen, 1);
}

}  // namespace
