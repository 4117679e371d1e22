// The operating-system seam: replacing files, the file lock and the termination signals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os.h"

namespace {

namespace fs = std::filesystem;

// Tries the operating-system layer on real files, locks and signals. The fixture gives each of its
// tests an own directory, named after the process and the test so that parallel runs do not meet,
// and removes it afterwards. Its helpers read, write and list files there, and Replace hands a
// text to ReplaceFile as bytes and keeps the reason for a failure in error_. The signal test works
// on state of the whole process, so it puts the SIGTERM handling back when it ends.
class OsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("fendash-os-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run may have left a directory under the same process number; its files would
        // upset the checks on names.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Write(const fs::path& path, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the test goes on.
        std::ofstream(path, std::ios::binary) << text;
    }
    // Lists the top level only, folders included, in no fixed order. The tests therefore compare
    // the whole list only where one name is expected, and otherwise its size.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        return names;
    }
    bool Replace(const fs::path& path, const std::string& text,
                 const platform::os::WriteFaults& faults = {}) {
        return platform::os::ReplaceFile(path.string(),
                                         reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                         &error_, faults);
    }
    fs::path dir_;
    std::string error_;  // why the last Replace failed
};

TEST_F(OsTest, AReplacedFileHoldsTheNewBytesAndKeepsItsMode) {
    const fs::path file = dir_ / "data.ini";
    // The file does not exist yet: replacing also creates.
    ASSERT_TRUE(Replace(file, "first"));
    EXPECT_EQ(Read(file), "first");
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a new file is the user's alone";
    // A mode other than the 0600 of a new file, so that a kept mode can be told from a fresh one.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    // The length must be given: 6 letters, the zero and 11 more characters make 18. Without it the
    // string would end at the zero.
    ASSERT_TRUE(Replace(file, std::string("second\0with a zero", 18)));
    EXPECT_EQ(Read(file), std::string("second\0with a zero", 18));
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"data.ini"}) << "no temporary left";
}

TEST_F(OsTest, AFailedReplaceLeavesTheOldFileAndNoTemporary) {
    const fs::path file = dir_ / "vell.dat";
    Write(file, "old");
    EXPECT_FALSE(Replace(file, "new", {.failWrites = true}));
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"vell.dat"});
    // A directory where the file should be: the rename fails, the directory stays.
    fs::create_directory(dir_ / "taken");
    // With a file inside, the test can see that the directory also keeps its contents.
    Write(dir_ / "taken" / "inside", "x");
    EXPECT_FALSE(Replace(dir_ / "taken", "new"));
    EXPECT_EQ(Read(dir_ / "taken" / "inside"), "x");
    // The two are vell.dat and taken.
    EXPECT_EQ(Names().size(), 2u) << "no temporary left";
    // No directory to put a temporary in.
    EXPECT_FALSE(Replace(dir_ / "missing" / "vell.dat", "new"));
    // ReplaceFile does not make the parent folder; that is left to MakeDirectories.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(OsTest, AFailedReplaceSaysWhy) {
    // what is in the way, the reason
    const fs::path file = dir_ / "vell.dat";
    Write(file, "old");
    // A rename needs write permission on the directory and not on the file it replaces, so a bare
    // rename would succeed here; the refusal is ReplaceFile's own.
    fs::permissions(file, fs::perms(0444));
    EXPECT_FALSE(Replace(file, "new"));
    EXPECT_EQ(error_, "the file is read-only");
    // Writable again, or the next call would stop at the read-only check and not reach the failing
    // writes.
    fs::permissions(file, fs::perms(0644));
    EXPECT_FALSE(Replace(file, "new", {.failWrites = true}));
    EXPECT_EQ(error_, "the writes failed");
    EXPECT_FALSE(Replace(dir_ / "missing" / "vell.dat", "new"));
    // This reason is the system's own error text, unlike the two above.
    EXPECT_EQ(error_, "No such file or directory");
    EXPECT_EQ(Read(file), "old");
}

// A temporary needs a file name in front, the fendash- mark, a middle part and .tmp at the very
// end. The middle may contain hyphens but no space, and may be neither empty nor as long as the 34
// digits of the last row.
TEST(TemporaryNames, OnlyTheReplacementsOwnNamingIsATemporary) {
    // name, whether it is one of ReplaceFile's temporaries
    static const struct {
        const char* name;
        bool temporary;
    } cases[] = {
        {"vell.dat.fendash-Xq3ab9.tmp", true},
        {"control.ini.fendash-1234-0.tmp", true},
        {"vell.dat", false},
        {"vell.dat.Xq3ab9", false},  // mkstemp's naming of old, shared by other programs
        {"vell.dat.backup", false},
        {"vell.dat.fendash-.tmp", false},
        {"vell.dat.fendash-a b.tmp", false},
        {"vell.dat.fendash-Xq3ab9.tmp.keep", false},
        {".fendash-Xq3ab9.tmp", false},  // a temporary of no file
        {"vell.dat.fendash-0123456789012345678901234567890123.tmp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::os::IsReplacementTemporary(c.name), c.temporary) << c.name;
}

TEST_F(OsTest, AFolderLocksWaitersInTurnAndAWaiterGivenUpOnLetsGo) {
    using Clock = std::chrono::steady_clock;
    const std::string folder = dir_.string();
    // Held through a pointer so that the thread below can let go of it at a chosen moment.
    auto holder = std::make_unique<platform::os::FileLock>(folder, 0,
                                                           platform::os::FileLock::Kind::Directory);
    ASSERT_TRUE(holder->held());
    // Given up on after its wait: not held, and no failure to open.
    const auto start = Clock::now();
    // Waits 200 ms in vain. The object lives to the end of the test, so its place in the queue is
    // still there when the next waiter comes.
    platform::os::FileLock late(folder, 200, platform::os::FileLock::Kind::Directory);
    EXPECT_FALSE(late.held());
    EXPECT_FALSE(late.failed());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
    // A waiter gets the lock as soon as the holder lets go, not at its next look; the waiter
    // given up on above, first in the queue, gets it before and lets it go at once.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.reset();
    });
    const auto waited = Clock::now();
    platform::os::FileLock next(folder, 5000, platform::os::FileLock::Kind::Directory);
    // The thread uses holder by reference, so it has to finish before the test returns.
    release.join();
    EXPECT_TRUE(next.held());
    // The holder lets go after about 100 ms. The bound is well above that and far below the 5000
    // ms limit, so a waiter that slept out its time would fail.
    EXPECT_LT(Clock::now() - waited, std::chrono::milliseconds(1000));
}

TEST_F(OsTest, TheFileLockIsHeldByOneHolderAtATime) {
    const std::string path = (dir_ / "fendash.lock").string();
    {
        platform::os::FileLock first(path);
        EXPECT_TRUE(first.held());
        // Both locks belong to one process, so the lock has to work between two objects and not
        // just between processes.
        platform::os::FileLock second(path);
        EXPECT_FALSE(second.held());
        EXPECT_FALSE(second.failed()) << "held elsewhere is not a failure to open";
    }
    platform::os::FileLock again(path);
    EXPECT_TRUE(again.held()) << "the lock goes with its holder";
    // Here the lock file cannot be opened at all, as its folder is missing: failed() is true,
    // unlike for a lock held by another.
    platform::os::FileLock nowhere((dir_ / "missing" / "fendash.lock").string());
    EXPECT_TRUE(nowhere.failed());
    EXPECT_FALSE(nowhere.held());
}

// The handlers are plain functions and cannot capture, so the counters live here. They are atomic
// because EarlierHandler runs inside a signal handler, where changing a plain int is not allowed.
std::atomic<int> signalsSeen{0};
std::atomic<int> earlierSeen{0};
void CountSignal() {
    ++signalsSeen;
}
void EarlierHandler(int) {
    ++earlierSeen;
}

TEST_F(OsTest, TerminationSignalsReachTheHandlerWhileInstalled) {
    // Reset, since the counters keep their values when the tests are repeated in one process.
    signalsSeen = 0;
    earlierSeen = 0;
    // Installed first, so that there is an earlier handling to bring back; by default the later
    // SIGTERM would end the process.
    void (*before)(int) = std::signal(SIGTERM, EarlierHandler);
    {
        platform::os::TerminationSignals signals(CountSignal);
        // raise returns only after the handler has run, so the counts can be read right after the
        // loop.
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            std::raise(signal);
        EXPECT_EQ(signalsSeen, 3);
        EXPECT_EQ(earlierSeen, 0);
    }
    // Only SIGTERM is raised again: the other two have no handler of this test to return to and
    // might end the run.
    std::raise(SIGTERM);
    EXPECT_EQ(signalsSeen, 3);
    EXPECT_EQ(earlierSeen, 1) << "the earlier handling is back";
    std::signal(SIGTERM, before);
}

TEST_F(OsTest, DirectoriesAreMadeWithTheirParentsAndAFileInTheWayIsNamed) {
    std::string error;
    EXPECT_TRUE(platform::os::MakeDirectories((dir_ / "a" / "b" / "c").string(), &error)) << error;
    EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
    EXPECT_TRUE(platform::os::MakeDirectories((dir_ / "a" / "b").string(), &error)) << "exists";
    Write(dir_ / "file", "x");
    // The parent is a regular file, so no folder can be made below it.
    EXPECT_FALSE(platform::os::MakeDirectories((dir_ / "file" / "d").string(), &error));
    EXPECT_NE(error.find("is not a directory"), std::string::npos) << error;
}

}  // namespace
