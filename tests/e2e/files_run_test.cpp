// End-to-end runs of the executable against damaged, hostile or shared files in its Windows
// directory, and against passwords the profile file could not hold: what a user would meet,
// seen through the exit code, stderr, the files and the screen. Runs that need a user without
// root's rights go through setpriv as nobody.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/durable_file.h"
#include "platform/os/os.h"
#include "platform/platform.h"
#include "win16/user.h"
#include "tests/support/e2e_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using e2e::Encoded;
using e2e::Image;
using e2e::ReadFile;
using e2e::ReadPng;

constexpr uid_t kNobody = 65534;

bool SameArea(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (a.At(x, y) != b.At(x, y))
                return false;
    return true;
}

struct Outcome {
    int exitCode = -1;
    std::string errors;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Writes the system refuses: what refuses it, and the reason it gives. The one in a folder
// nobody may write to runs as nobody, with the file nobody's own in root's folder.
enum class Refusal { ReadOnlyFile, ForeignFolder, FullDisk, Fifo };
struct RefusedWrite {
    const char* what;
    Refusal refusal;
    const char* why;
};
const RefusedWrite kRefusedWrites[] = {
    {"a read-only file", Refusal::ReadOnlyFile, "the file is read-only"},
    {"a folder nobody may write to", Refusal::ForeignFolder, "Permission denied"},
    {"a full disk", Refusal::FullDisk, "No space left on device"},
    {"a FIFO", Refusal::Fifo, "not a regular file"},
};

class FilesRunTest : public e2e::WindowsDirectoryTest {
  protected:
    FilesRunTest() : WindowsDirectoryTest("files") {}
    void SetUp() override {
        WindowsDirectoryTest::SetUp();
        fs::create_directories(dir_ / "out");
        // The runs as nobody write their stderr and screenshots here.
        fs::permissions(dir_, fs::perms(0755));
        fs::permissions(dir_ / "out", fs::perms(0777));
    }
    void TearDown() override {
        if (mounted_)
            umount2(Windows().c_str(), MNT_DETACH);
        if (!HasFailure()) {
            std::error_code ignored;
            fs::permissions(Windows(), fs::perms(0755), ignored);
            fs::remove_all(dir_, ignored);
        }
    }

    fs::path Out(const std::string& name) const { return dir_ / "out" / name; }
    // Puts the Windows directory, with the files given, on a small file system of its own and
    // fills it: every write after that fails with a full disk. False when it cannot be mounted
    // (not root).
    bool FullDisk(const std::vector<std::pair<std::string, std::string>>& files) {
        if (!Root() || mount("tmpfs", Windows().c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
            return false;
        mounted_ = true;
        for (const auto& [name, bytes] : files)
            std::ofstream(Windows() / name, std::ios::binary) << bytes;
        std::ofstream filler(Windows() / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
        return true;
    }
    void Unmount() {
        if (mounted_) {
            EXPECT_EQ(umount2(Windows().c_str(), MNT_DETACH), 0);
        }
        mounted_ = false;
    }
    // The names of the Windows directory that are temporaries of a replacement.
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Windows()))
            if (platform::os::IsReplacementTemporary(entry.path().filename().string()))
                names.push_back(entry.path().filename().string());
        return names;
    }
    // Whether the case can run here (it says why not), with the Windows directory made afresh.
    bool Prepare(const RefusedWrite& c) {
        if ((c.refusal == Refusal::ForeignFolder && !(Root() && NobodyCanRun())) ||
            (c.refusal == Refusal::FullDisk && !Root())) {
            std::printf("not run: %s needs root, and nobody able to run %s\n", c.what, FENDASH_EXE);
            return false;
        }
        std::error_code ignored;
        fs::remove_all(Windows(), ignored);
        fs::create_directories(Windows());
        return true;
    }
    bool mounted_ = false;
    bool Root() const { return geteuid() == 0; }
    // Whether nobody may run the executable here (a build under /root may be closed to it).
    bool NobodyCanRun() const {
        pid_t pid = fork();
        if (pid == 0) {
            bool can = setgid(kNobody) == 0 && setuid(kNobody) == 0 &&
                       access(FENDASH_EXE, X_OK) == 0 &&
                       access((dir_ / "out").c_str(), W_OK | X_OK) == 0;
            _exit(can ? 0 : 1);
        }
        int status = -1;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    // Starts fendash headless; as nobody (through setpriv) when asked and the test runs as root.
    pid_t Start(const std::vector<std::string>& options, const std::string& script,
                const std::string& name, bool asNobody = false) {
        std::vector<std::string> args;
        if (asNobody && Root())
            args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        args.insert(args.end(), {FENDASH_EXE, "--headless", "--windir", Windows().string(),
                                 "--clock", "1700000000"});
        if (!script.empty()) {
            std::ofstream(Out(name + ".script")) << script;
            args.push_back("--input");
            args.push_back(Out(name + ".script").string());
        }
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string errPath = Out(name + ".err").string();
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0) << "cannot start " << argv[0];
        return rc == 0 ? pid : -1;
    }
    Outcome Wait(pid_t pid, const std::string& name) {
        Outcome run;
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
        run.errors = ReadFile(Out(name + ".err"));
        return run;
    }
    Outcome Fendash(const std::vector<std::string>& options, const std::string& script,
                    const std::string& name = "run", bool asNobody = false) {
        return Wait(Start(options, script, name, asNobody), name);
    }
};

// A saver that goes on with no more input ends with 3 after this much virtual time.
const char* const shortLife = "60";
// Configure: tick the box, go back to Set Password and open the change-password dialog.
const char* const openSetPassword = "key tab\nkey space\nkey shift+tab\nkey space\n";

TEST_F(FilesRunTest, APasswordWhoseEncodingStandsBetweenQuotesIsSetAndOpensTheSaver) {
    const std::string encoded = Encoded("zqpic978");
    ASSERT_EQ(encoded.front(), encoded.back());
    ASSERT_TRUE(encoded.front() == '"' || encoded.front() == '\'');
    Outcome set = Fendash({"/c"},
                          std::string(openSetPassword) +
                              "type zqpic978\nkey tab\ntype zqpic978\nkey enter\nkey enter\n",
                          "set");
    EXPECT_EQ(set.exitCode, 1) << set.errors;
    EXPECT_EQ(Profile("ScreenSaver", "Password"), encoded);
    // One more pair of the same quotes is what the file holds.
    const std::string line = "Password=" + std::string(1, encoded[0]) + encoded + encoded[0];
    EXPECT_NE(ReadFile(Windows() / "control.ini").find(line), std::string::npos);

    Outcome wake =
        Fendash({"--max-seconds", shortLife, "/s"},
                "ticks 5\nkey space\nticks 2\ntype zqpic978\nkey enter\nticks 2\n", "wake");
    EXPECT_EQ(wake.exitCode, 0) << "the saver did not take its password";
}

TEST_F(FilesRunTest, APasswordThatDiffersOnlyInTheCaseOfItsEncodingIsWrong) {
    // cr95 and crj5 encode to texts that differ only in letter case.
    const std::string locked = Encoded("crj5"), twin = Encoded("cr95");
    ASSERT_NE(locked, twin);
    ASSERT_EQ(lstrcmpi(locked.c_str(), twin.c_str()), 0);
    WriteIni("[ScreenSaver.Vell]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=" + locked + "\r\n");
    Outcome wrong = Fendash({"--max-seconds", shortLife, "/s"},
                            "ticks 5\nkey space\nticks 2\ntype cr95\nkey enter\nticks 2\n"
                            "key enter\nticks 2\n",
                            "wrong");
    EXPECT_EQ(wrong.exitCode, 3) << "the twin opened the saver";
    Outcome right =
        Fendash({"--max-seconds", shortLife, "/s"},
                "ticks 5\nkey space\nticks 2\ntype CRJ5\nkey enter\nticks 2\n", "right");
    EXPECT_EQ(right.exitCode, 0) << right.errors;

    // As the old password the twin is wrong too: the message, and nothing is written.
    Outcome change = Fendash({"/c"},
                             "key tab\nkey space\ntype cr95\nkey tab\ntype new\nkey tab\ntype new\n"
                             "key enter\nkey enter\nkey esc\nkey esc\n",
                             "change");
    EXPECT_EQ(change.exitCode, 1) << change.errors;
    EXPECT_EQ(Profile("ScreenSaver", "Password"), locked);
}

TEST_F(FilesRunTest, APasswordThatCannotBeWrittenIsReportedAndTheOldEntryStays) {
    // control.ini read-only by its mode; then (as nobody) in a directory nobody may write to.
    const std::string ini = "[ScreenSaver]\r\nPassword=" + Encoded("old") + "\r\n";
    for (bool asNobody : {false, true}) {
        SCOPED_TRACE(asNobody ? "directory not writable" : "read-only file");
        if (asNobody && (!Root() || !NobodyCanRun())) {
            std::printf("not run as nobody: %s\n",
                        Root() ? "nobody cannot run " FENDASH_EXE : "the test is not root");
            continue;  // not root: the first case ran without root's rights already
        }
        fs::permissions(Windows(), fs::perms(0755));
        std::error_code ignored;
        fs::permissions(Windows() / "control.ini", fs::perms(0644), ignored);
        WriteIni(ini);
        fs::permissions(Windows() / "control.ini", fs::perms(asNobody ? 0644 : 0444));
        const std::string tag = asNobody ? "nobody" : "readonly";
        // Old, New and Retype; a shot before OK, with the message up, and after the message.
        const std::string script = std::string(openSetPassword) +
                                   "type old\nkey tab\ntype new\nkey tab\n"
                                   "type new\nshot " +
                                   Out(tag + "-before.png").string() + "\nkey enter\nshot " +
                                   Out(tag + "-message.png").string() + "\nkey enter\nshot " +
                                   Out(tag + "-after.png").string() + "\nkey esc\nkey esc\n";
        Outcome run = Fendash({"/c"}, script, tag, asNobody);
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_EQ(ReadFile(Windows() / "control.ini"), ini);
        Image before = ReadPng(Out(tag + "-before.png"));
        Image message = ReadPng(Out(tag + "-message.png"));
        Image after = ReadPng(Out(tag + "-after.png"));
        ASSERT_EQ(before.width, 640);
        ASSERT_EQ(message.width, 640);
        ASSERT_EQ(after.width, 640);
        // The message stands below the change-password dialog, on the bare desktop.
        constexpr uint32_t kDesktop = 0xC0C0C0;
        EXPECT_LT(before.CountNot(kDesktop, 400, 220, 540, 300), 10);
        EXPECT_GT(message.CountNot(kDesktop, 400, 220, 540, 300), 2000) << "no message";
        // The message gone, the change-password dialog is still open and active: its caption
        // and its buttons look as before OK (the caret may stand in another edit).
        EXPECT_TRUE(SameArea(after, before, 72, 58, 380, 78));
        EXPECT_TRUE(SameArea(after, before, 72, 172, 380, 200));
    }
}

TEST_F(FilesRunTest, ARaceFileThatCannotBeReadIsNeitherUsedNorOverwritten) {
    struct Case {
        const char* what;
        bool asNobody;
        void (*plant)(const fs::path& file);
    };
    const Case cases[] = {
        {"a directory", false, [](const fs::path& f) { fs::create_directory(f); }},
        {"a FIFO", false, [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }},
        {"mode 000", true,
         [](const fs::path& f) {
             std::ofstream(f, std::ios::binary) << std::string(590, '\1');
             fs::permissions(f, fs::perms::none);
         }},
    };
    const bool nobody = Root() && NobodyCanRun();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asNobody && Root() && !nobody) {
            std::printf("not run as nobody: nobody cannot run %s\n", FENDASH_EXE);
            continue;  // root reads a file of mode 000
        }
        const fs::path file = Windows() / "vell.dat";
        std::error_code ignored;
        fs::permissions(file, fs::perms(0644), ignored);
        fs::remove_all(file);
        c.plant(file);
        if (c.asNobody && Root()) {
            ASSERT_EQ(chown(Windows().c_str(), kNobody, kNobody), 0);
        }
        struct stat planted;
        ASSERT_EQ(lstat(file.c_str(), &planted), 0);
        const std::string name = std::string("race-") + std::to_string(&c - cases);
        Outcome run = Fendash({"--max-seconds", shortLife, "/s"},
                              "ticks 30\nshot " + Out(name + ".png").string() + "\nkey space\n",
                              name, c.asNobody);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(Count(run.errors, "cannot read"), 1u) << run.errors;
        EXPECT_NE(run.errors.find("vell.dat"), std::string::npos) << run.errors;
        struct stat left;
        ASSERT_EQ(lstat(file.c_str(), &left), 0);
        EXPECT_EQ(left.st_ino, planted.st_ino) << "replaced";
        EXPECT_EQ(left.st_mode, planted.st_mode);
        EXPECT_FALSE(fs::exists(Windows() / "vell.dat.bad"));
        // A fresh race ran: the track is on the screen.
        Image shot = ReadPng(Out(name + ".png"));
        ASSERT_EQ(shot.width, 640);
        EXPECT_GT(shot.CountNot(0, 0, 0, 640, 480), 1000);
        if (c.asNobody && Root()) {
            ASSERT_EQ(chown(Windows().c_str(), 0, 0), 0);
        }
    }
}

TEST_F(FilesRunTest, AProtectedProfileIsNeverPassedOverInSilence) {
    // A key wakes a saver protected by each of these files. One that can be read, however an
    // editor wrote it, asks for the password; one that is there but cannot be read says why
    // the password cannot be checked and goes on, and the configure dialog leaves it as it is.
    const std::string protectedIni =
        "[ScreenSaver.Vell]\r\nPWProtected=1\r\n[ScreenSaver]\r\n"
        "Password=" +
        Encoded("abc") + "\r\n";
    auto padded = [&](size_t size) {
        std::string text = protectedIni + "[Padding]\r\n";
        while (text.size() < size)
            text += "Key=" + std::string(60, 'x') + "\r\n";
        return text;
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
        bool readable;
        bool asNobody;
    };
    const Case cases[] = {
        {"a byte-order mark",
         [&](const fs::path& f) {
             std::ofstream(f, std::ios::binary) << "\xEF\xBB\xBF" + protectedIni;
         },
         true, false},
        {"beyond 64 KB",
         [&](const fs::path& f) { std::ofstream(f, std::ios::binary) << padded(100 * 1024); }, true,
         false},
        {"beyond 1 MB",
         [&](const fs::path& f) { std::ofstream(f, std::ios::binary) << padded(1100 * 1024); },
         false, false},
        {"mode 000",
         [&](const fs::path& f) {
             std::ofstream(f, std::ios::binary) << protectedIni;
             fs::permissions(f, fs::perms::none);
         },
         false, true},
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }, false, false},
        {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         false, false},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }, false, false},
    };
    const bool nobody = Root() && NobodyCanRun();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asNobody && Root() && !nobody) {
            std::printf("not run as nobody: nobody cannot run %s\n", FENDASH_EXE);
            continue;  // root reads a file of mode 000
        }
        const fs::path file = Windows() / "control.ini";
        std::error_code ignored;
        fs::permissions(file, fs::perms(0644), ignored);
        fs::remove_all(file);
        c.plant(file);
        struct stat planted;
        ASSERT_EQ(lstat(file.c_str(), &planted), 0);
        const std::string content = fs::is_regular_file(file) ? ReadFile(file) : "";
        const std::string name = std::string("ini-") + std::to_string(&c - cases);
        const std::string shot = Out(name + "-wake.png").string();
        Outcome saver =
            Fendash({"--max-seconds", shortLife, "/s"},
                    "ticks 5\nkey space\nticks 2\nshot " + shot +
                        (c.readable ? "\ntype abc\nkey enter\nticks 2\n"
                                    : "\nkey enter\nticks 5\nkey space\nticks 2\nkey enter\n"),
                    name + "-s", c.asNobody);
        Image wake = ReadPng(shot);
        ASSERT_EQ(wake.width, 640);
        // The password dialog stands in the middle of the race; the message, wider, reaches
        // the black left of the track.
        const int messageLeft = wake.CountNot(0, 85, 200, 130, 280);
        if (c.readable) {
            EXPECT_EQ(saver.exitCode, 0) << "the password did not close it: " << saver.errors;
            EXPECT_GT(wake.CountNot(0, 250, 200, 390, 260), 2000) << "no password dialog";
            EXPECT_LT(messageLeft, 50);
            EXPECT_EQ(saver.errors, "");
        } else {
            EXPECT_EQ(saver.exitCode, 3) << "the saver ended";
            EXPECT_GT(messageLeft, 2000) << "no message";
            EXPECT_EQ(Count(saver.errors, "cannot read the settings in control.ini ("), 1u)
                << saver.errors;
            Outcome configure =
                Fendash({"/c"}, "key enter\nkey tab\nkey space\nkey enter\nkey enter\nkey esc\n",
                        name + "-c", c.asNobody);
            EXPECT_EQ(configure.exitCode, 1) << configure.errors;
        }
        struct stat left;
        ASSERT_EQ(lstat(file.c_str(), &left), 0);
        EXPECT_EQ(left.st_ino, planted.st_ino) << "replaced";
        if (!content.empty()) {
            fs::permissions(file, fs::perms(0644), ignored);
            EXPECT_EQ(ReadFile(file), content);
        }
    }
}

TEST_F(FilesRunTest, AConfigureOkThatCannotBeSavedSaysSoAndLeavesTheFile) {
    const std::string ini = "[ScreenSaver.Vell]\r\nPWProtected=0\r\n";
    for (const RefusedWrite& c : kRefusedWrites) {
        SCOPED_TRACE(c.what);
        const fs::path file = Windows() / "control.ini";
        const bool full = c.refusal == Refusal::FullDisk;
        const bool fifo = c.refusal == Refusal::Fifo;
        if (!Prepare(c)) {
            continue;
        }
        if (full) {
            ASSERT_TRUE(FullDisk({{"control.ini", ini}}));
        } else if (fifo) {
            ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
        } else {
            WriteIni(ini);
        }
        if (c.refusal == Refusal::ReadOnlyFile)
            fs::permissions(file, fs::perms(0444));
        const bool asNobody = c.refusal == Refusal::ForeignFolder;
        if (asNobody) {
            ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);  // its own, in root's folder
        }
        struct stat planted;
        ASSERT_EQ(lstat(file.c_str(), &planted), 0);
        const std::string name = std::string("ok-") + std::to_string(&c - kRefusedWrites);
        // A FIFO is told of at the start too; then tick the box and press OK.
        const std::string script = std::string(fifo ? "key enter\n" : "") +
                                   "key tab\nkey space\nkey enter\nshot " +
                                   Out(name + "-message.png").string() + "\nkey enter\nshot " +
                                   Out(name + "-after.png").string() + "\nkey esc\n";
        Outcome run = Fendash({"/c"}, script, name, asNobody);
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        Image message = ReadPng(Out(name + "-message.png"));
        Image after = ReadPng(Out(name + "-after.png"));
        ASSERT_EQ(message.width, 640);
        ASSERT_EQ(after.width, 640);
        // The message below the dialog, on the bare desktop; gone, the dialog is still there.
        constexpr uint32_t kDesktop = 0xC0C0C0;
        EXPECT_GT(message.CountNot(kDesktop, 400, 220, 540, 300), 2000) << "no message";
        EXPECT_LT(after.CountNot(kDesktop, 400, 220, 540, 300), 10);
        EXPECT_GT(after.CountNot(kDesktop, 60, 32, 380, 50), 2000) << "the dialog closed";
        struct stat left;
        ASSERT_EQ(lstat(file.c_str(), &left), 0);
        EXPECT_EQ(left.st_ino, planted.st_ino) << "replaced";
        if (!fifo) {
            EXPECT_EQ(ReadFile(file), ini);
        }
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
        Unmount();
    }
}

TEST_F(FilesRunTest, ASaveThatFailsIsToldAndTheRaceSavedBeforeStays) {
    for (const RefusedWrite& c : kRefusedWrites) {
        SCOPED_TRACE(c.what);
        const bool full = c.refusal == Refusal::FullDisk;
        // A FIFO in vell.dat's place is never read, so never saved over (tested above).
        if (c.refusal == Refusal::Fifo || !Prepare(c)) {
            continue;
        }
        const std::string name = std::string("save-") + std::to_string(&c - kRefusedWrites);
        Outcome first =
            Fendash({"--max-seconds", shortLife, "/s"}, "ticks 20\nkey space\n", name + "-first");
        ASSERT_EQ(first.exitCode, 0) << first.errors;
        const fs::path file = Windows() / "vell.dat";
        const std::string saved = ReadFile(file);
        ASSERT_EQ(saved.size(), 590u);
        if (full) {
            ASSERT_TRUE(FullDisk({{"vell.dat", saved}, {"fendash.lock", ""}}));
        }
        if (c.refusal == Refusal::ReadOnlyFile)
            fs::permissions(file, fs::perms(0444));
        const bool asNobody = c.refusal == Refusal::ForeignFolder;
        if (asNobody) {
            // Its own files, in root's folder.
            ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(chown((Windows() / "fendash.lock").c_str(), kNobody, kNobody), 0);
        }
        Outcome run =
            Fendash({"--max-seconds", shortLife, "/s"}, "ticks 40\nkey space\n", name, asNobody);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.errors, std::string("fendash: cannot save the race in vell.dat (") + c.why +
                                  "); the next start goes on from the race saved before\n");
        EXPECT_EQ(ReadFile(file), saved);
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
        Unmount();
    }
}

TEST_F(FilesRunTest, TemporariesThatKilledWritersLeftAreRemovedByTheNextStart) {
    // Writers killed in the middle of slow saves of both files, again and again.
    WriteIni("[ScreenSaver.Vell]\r\nPWProtected=0\r\n");
    for (int kill = 0; kill < 6; ++kill) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            platform::ScopedContext context;
            platform::SetWindowsDirectory(Windows().string());
            platform::SlowFileWrites(60000);
            const uint8_t bytes[590] = {};
            if (kill % 2 == 0)
                ReplaceFileWhole("vell.dat", bytes, sizeof bytes);
            else
                WritePrivateProfileString("ScreenSaver.Vell", "PWProtected", "1", "control.ini");
            _exit(0);
        }
        // Killed once its temporary is there, half written.
        for (int wait = 0; wait < 500 && Temporaries().size() < size_t(kill + 1); ++wait)
            usleep(10000);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    }
    ASSERT_EQ(Temporaries().size(), 6u);
    // Names that only look alike are another program's, or a user's.
    const char* const others[] = {"vell.dat.backup", "vell.dat.fendash-old", "notes.tmp",
                                  "vell.dat.fendash-a b.tmp", "control.ini.Xq3ab9"};
    for (const char* other : others)
        std::ofstream(Windows() / other) << "keep";
    Outcome run = Fendash({"--max-seconds", shortLife, "/s"}, "ticks 5\nkey space\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    for (const char* other : others)
        EXPECT_EQ(ReadFile(Windows() / other), "keep") << other;
    EXPECT_EQ(Profile("ScreenSaver.Vell", "PWProtected"), "0") << "a killed write took effect";
}

TEST_F(FilesRunTest, AWindowsDirectoryOf250CharactersKeepsTheRaceAcrossRuns) {
    // Two runs in a folder whose path is 250 characters long store the race as two runs in a
    // short one do; the second goes on from the first.
    fs::path deep = Windows();
    while (deep.string().size() < 250)
        deep /= std::string(std::min<size_t>(250 - deep.string().size() - 1, 100), 'd');
    ASSERT_EQ(deep.string().size(), 250u);
    fs::create_directories(deep);
    std::vector<std::string> stored;
    for (const fs::path& folder : {deep, Windows()}) {
        for (int run = 0; run < 2; ++run) {
            std::vector<std::string> args = {FENDASH_EXE,     "--headless", "--windir",
                                             folder.string(), "--clock",    "1700000000",
                                             "--ticks",       "40",         "/s"};
            std::string command;
            for (const std::string& a : args)
                command += "'" + a + "' ";
            ASSERT_EQ(std::system((command + "2>" + Out("long.err").string()).c_str()), 0)
                << ReadFile(Out("long.err"));
            stored.push_back(ReadFile(folder / "vell.dat"));
            ASSERT_EQ(stored.back().size(), 590u);
        }
    }
    EXPECT_NE(stored[1], stored[0]) << "the second run did not go on";
    EXPECT_EQ(stored[0], stored[2]);
    EXPECT_EQ(stored[1], stored[3]);
}

TEST_F(FilesRunTest, ARaceFileWithAnOriginNoRunGivesIsSetAsideAndAFreshRaceEnds) {
    // A file a run wrote, its origin then moved where no screen puts it: such a race never
    // ended. The saver sets the file aside and races a fresh field, which ends.
    Outcome first = Fendash({"--max-seconds", shortLife, "/s"}, "ticks 20\nkey space\n", "first");
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    std::string bytes = ReadFile(Windows() / "vell.dat");
    ASSERT_EQ(bytes.size(), 590u);
    for (int x : {-32768, 32767}) {
        SCOPED_TRACE(x);
        bytes[4] = char(x & 0xFF);
        bytes[5] = char((x >> 8) & 0xFF);
        std::ofstream(Windows() / "vell.dat", std::ios::binary) << bytes;
        fs::remove(Windows() / "vell.dat.bad");
        // 700 ticks: more than the slowest race from the start line takes, with the board.
        Outcome run =
            Fendash({"--max-seconds", "400", "/s"},
                    "ticks 700\nshot " + Out("after.png").string() + "\nkey space\n", "run");
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(ReadFile(Windows() / "vell.dat.bad"), bytes);
        const std::string saved = ReadFile(Windows() / "vell.dat");
        ASSERT_EQ(saved.size(), 590u);
        // The fresh race ended and was counted (a second one may be under way by now).
        EXPECT_GE(saved[2], 1) << "races counted";
        EXPECT_EQ(saved[3], 0);
    }
}

TEST_F(FilesRunTest, WithoutTheLockFileTheSaverRunsButSavesNothing) {
    fs::create_directory(Windows() / "fendash.lock");  // cannot be opened as a file, even by root
    Outcome run = Fendash({"--max-seconds", shortLife, "/s"}, "ticks 20\nkey space\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("fendash.lock"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("without saving"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(Windows() / "vell.dat"));
    // With the lock back, the race is saved again.
    fs::remove(Windows() / "fendash.lock");
    Outcome again = Fendash({"--max-seconds", shortLife, "/s"}, "ticks 20\nkey space\n", "again");
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_EQ(again.errors, "");
    EXPECT_EQ(fs::file_size(Windows() / "vell.dat"), 590u);
}

TEST_F(FilesRunTest, LinksPlantedUnderTheOldTemporaryNamesAreNotWrittenThrough) {
    const fs::path victim = dir_ / "victim";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, Windows() / "control.ini.tmp");
    fs::create_symlink(victim, Windows() / "vell.dat.tmp");
    WriteIni("[ScreenSaver.Vell]\r\nPWProtected=0\r\n");
    Outcome configure = Fendash({"/c"}, "key tab\nkey space\nkey enter\n", "configure");
    EXPECT_EQ(configure.exitCode, 1) << configure.errors;
    Outcome saver = Fendash({"--max-seconds", shortLife, "/s"}, "ticks 10\n", "saver");
    EXPECT_EQ(saver.exitCode, 3) << saver.errors;
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_TRUE(fs::is_symlink(Windows() / "control.ini.tmp"));
    EXPECT_TRUE(fs::is_symlink(Windows() / "vell.dat.tmp"));
    EXPECT_EQ(Profile("ScreenSaver.Vell", "PWProtected"), "1");
    EXPECT_EQ(fs::file_size(Windows() / "vell.dat"), 590u);
}

TEST_F(FilesRunTest, TenConfigureDialogsConfirmedAtOnceLoseNoEntry) {
    // Each round: ten copies tick the box and confirm at once, over a file that holds the
    // password and an entry of another program. Every entry must be there afterwards. A copy
    // that starts after another has written finds the box ticked; its keys then open the
    // change-password dialog, which refuses the empty old password, and cancel both dialogs.
    const std::string password = Encoded("secret");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        WriteIni("[Other]\r\nKeep=yes\r\n[ScreenSaver]\r\nPassword=" + password + "\r\n");
        std::vector<pid_t> pids;
        for (int i = 0; i < 10; ++i)
            pids.push_back(Start({"/c"},
                                 "key tab\nkey space\nkey enter\nkey enter\nkey esc\nkey esc\n",
                                 "c" + std::to_string(i)));
        for (int i = 0; i < 10; ++i) {
            Outcome run = Wait(pids[size_t(i)], "c" + std::to_string(i));
            EXPECT_EQ(run.exitCode, 1) << run.errors;
        }
        EXPECT_EQ(Profile("ScreenSaver", "Password"), password);
        EXPECT_EQ(Profile("Other", "Keep"), "yes");
        EXPECT_EQ(Profile("ScreenSaver.Vell", "PWProtected"), "1");
        EXPECT_EQ(Count(ReadFile(Windows() / "control.ini"), "PWProtected"), 1u);
    }
}

}  // namespace
