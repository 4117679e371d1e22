// Profile files: reading by the 16-bit rules, writes that keep every other byte of a
// hand-written file, refused names and syntax, the number rules, and the atomic replacement.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <functional>
#include <vector>

#include "platform/kernel/durable_file.h"
#include "platform/platform.h"
#include "tests/support/long_paths.h"
#include "win16/user.h"

namespace {

namespace fs = std::filesystem;

// Fixture that gives a test its own directory tree, with a windows folder inside, and its own
// platform context pointed at that folder. Put and Get touch the file's raw bytes through the C++
// streams, while Read goes through the profile call, so a test can plant exact bytes, run the
// calls and compare what is on disk without trusting the code under test. SetUp makes the tree,
// then the context, then names the directory; TearDown undoes this in the opposite order. Names
// passed to Put and Get are relative to the windows folder and may climb out of it.
class Profile : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The suite name, test name and process id together keep tests that run at the same time
        // in separate processes out of each other's files.
        dir_ = fs::temp_directory_path() / (std::string("profile_test_") + info->test_suite_name() +
                                            "_" + info->name() + "_" + std::to_string(::getpid()));
        // Process ids are reused, so a run that died before its TearDown may have left a tree of
        // this very name.
        testpaths::RemoveTree(dir_);
        fs::create_directories(dir_ / "windows");
        // The context must exist before the directory is named: a fresh one has no Windows
        // directory, as the last test here shows.
        context_ = std::make_unique<platform::ScopedContext>();
        platform::SetWindowsDirectory((dir_ / "windows").string());
    }
    void TearDown() override {
        // Ends the context while the directory it was pointed at still exists.
        context_.reset();
        testpaths::RemoveTree(dir_);  // its paths may be long
    }
    // Replaces the whole file. Binary mode keeps CR and LF as given, and the temporary stream
    // closes at the end of the statement, so the next call sees the complete text.
    void Put(const std::string& text, const char* name = "test.ini") {
        std::ofstream(dir_ / "windows" / name, std::ios::binary) << text;
    }
    // Returns the bytes unchanged. A file that cannot be opened gives an empty string, the same as
    // an empty file, so tests that care about the difference ask fs::exists.
    std::string Get(const char* name = "test.ini") {
        std::ifstream in(dir_ / "windows" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Reads through the API and checks on every use that the returned count equals the text's
    // length. The buffer starts uninitialised, so the call has to end it with a zero even when it
    // refuses the file name. Values must stay under 128 characters or they come back cut.
    std::string Read(const char* section, const char* key, const char* def = "",
                     const char* file = "test.ini") {
        char buffer[128];
        int16_t n = GetPrivateProfileString(section, key, def, buffer, sizeof buffer, file);
        EXPECT_EQ(n, int16_t(std::strlen(buffer)));
        return buffer;
    }
    fs::path dir_;
    // Held by pointer so that SetUp can create it after the folders and TearDown can end it before
    // they are deleted.
    std::unique_ptr<platform::ScopedContext> context_;
};

// A file as a person would write it: comments, blanks, odd spacing, CRLF.
const char kHandWritten[] =
    "; control.ini, edited by hand\r\n"
    "[ScreenSaver]\r\n"
    "Password = ABC  \r\n"
    "\r\n"
    "[ScreenSaver.Vell]\r\n"
    "  PWProtected=0\r\n"
    "; keep this\r\n"
    "\r\n"
    "[Other]\r\n"
    "x=1\r\n";

// Compares the entire file after one write, so a change to any byte outside the intended line
// fails the case.
TEST_F(Profile, WritesChangeOnlyTheirLineAndKeepTheRestByteForByte) {
    // columns: what, file before, section, key, value, file after
    struct Case {
        const char* what;
        // nullptr means that no file exists before the write.
        const char* before;
        const char* section;
        // A null key deletes the section; a null value with a key deletes that key.
        const char* key;
        const char* value;
        const char* after;
    };
    // Some details are visible only in the expected bytes. A replaced line keeps the key's
    // spelling but loses its indentation: "  PWProtected=0" becomes "PWProtected=1". Blanks around
    // section and key names are trimmed, while a value loses its leading blanks and keeps its
    // trailing one: "  two words " is stored as "two words ". A new section is set off by a blank
    // line, and deleting a section takes its comments and blank lines up to the next header.
    const Case cases[] = {
        {"replace in place, keeping the key's spelling", kHandWritten, "screensaver.vell",
         "pwprotected", "1",
         "; control.ini, edited by hand\r\n[ScreenSaver]\r\nPassword = ABC  \r\n\r\n"
         "[ScreenSaver.Vell]\r\nPWProtected=1\r\n; keep this\r\n\r\n[Other]\r\nx=1\r\n"},
        {"new key after the section's last line, before its blank line", kHandWritten,
         " ScreenSaver ", " Extra ", "  two words ",
         "; control.ini, edited by hand\r\n[ScreenSaver]\r\nPassword = ABC  \r\nExtra=two words "
         "\r\n\r\n[ScreenSaver.Vell]\r\n  PWProtected=0\r\n; keep this\r\n\r\n[Other]\r\nx=1\r\n"},
        {"new section at the end", kHandWritten, "New", "k", "v",
         "; control.ini, edited by hand\r\n[ScreenSaver]\r\nPassword = ABC  \r\n\r\n"
         "[ScreenSaver.Vell]\r\n  PWProtected=0\r\n; keep this\r\n\r\n[Other]\r\nx=1\r\n"
         "\r\n[New]\r\nk=v\r\n"},
        {"delete a key", kHandWritten, "SCREENSAVER", "password", nullptr,
         "; control.ini, edited by hand\r\n[ScreenSaver]\r\n\r\n"
         "[ScreenSaver.Vell]\r\n  PWProtected=0\r\n; keep this\r\n\r\n[Other]\r\nx=1\r\n"},
        {"delete a section with its lines", kHandWritten, "ScreenSaver.Vell", nullptr, nullptr,
         "; control.ini, edited by hand\r\n[ScreenSaver]\r\nPassword = ABC  \r\n\r\n"
         "[Other]\r\nx=1\r\n"},
        {"a file with LF endings gets LF lines", "[a]\nx=1\n", "a", "y", "2", "[a]\nx=1\ny=2\n"},
        {"a last line without an ending gets one before the new key", "[a]\nx=1", "a", "y", "2",
         "[a]\nx=1\ny=2\n"},
        {"a missing file is made with CRLF", nullptr, "ScreenSaver", "Password", "Q",
         "[ScreenSaver]\r\nPassword=Q\r\n"},
        {"only the first of duplicate keys and sections changes", "[a]\nk=1\nk=2\n[A]\nk=3\n", "a",
         "K", "9", "[a]\nk=9\nk=2\n[A]\nk=3\n"},
        {"an empty value", "[a]\r\nk=1\r\n", "a", "k", "", "[a]\r\nk=\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's result, so that the case with no earlier file really starts
        // without one; removing a missing file is not an error.
        fs::remove(dir_ / "windows" / "test.ini");
        if (c.before) {
            Put(c.before);
        }
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, "test.ini"), TRUE);
        EXPECT_EQ(Get(), c.after);
    }
}

// Covers both a missing file and a file without the section or key. A delete with nothing to do
// reports success, but must neither create the file nor alter it.
TEST_F(Profile, DeletingWhatIsNotThereSucceedsAndWritesNothing) {
    EXPECT_EQ(WritePrivateProfileString("a", "k", nullptr, "test.ini"), TRUE);
    EXPECT_EQ(WritePrivateProfileString("a", nullptr, nullptr, "test.ini"), TRUE);
    EXPECT_FALSE(fs::exists(dir_ / "windows" / "test.ini"));
    Put("[b]\nk=1\n");
    EXPECT_EQ(WritePrivateProfileString("a", "k", nullptr, "test.ini"), TRUE);
    EXPECT_EQ(WritePrivateProfileString("b", "j", nullptr, "test.ini"), TRUE);
    EXPECT_EQ(Get(), "[b]\nk=1\n");
}

// One file holds all the oddities, and each row reads one of them. Rows that expect "d" prove the
// key was not found, since that is the default passed in; rows that expect "" despite the default
// "d" prove that it was found with an empty value.
TEST_F(Profile, ReadsFollowTheWindowsRules) {
    Put("k0=before any section\r\n"
        "[Sec]\r\n"
        "  Key One  =  value one  \r\n"
        "quoted=\"in quotes\"\r\n"
        "single='x'\r\n"
        "half=\"open\r\n"
        "semi=a;b\r\n"
        ";commented=no\r\n"
        "noequals\r\n"
        "dup=first\r\n"
        "dup=second\r\n"
        "empty=\r\n"
        "[sec]\r\n"
        "late=in the second copy\r\n"
        "[Tail]  ; trailing text after the bracket\r\n"
        "t=\x1A\r\n");
    // columns: section, key, default, expected
    struct Case {
        const char* section;
        const char* key;
        // A null default acts as an empty one.
        const char* def;
        const char* expected;
    };
    // In the Tail row the section is found although text follows its bracket, and the value
    // holding just the byte 0x1A reads as empty, not as the default.
    const Case cases[] = {
        {"Sec", "Key One", "", "value one"},
        {" sEC ", "  KEY ONE ", "", "value one"},  // trimmed, without regard to case
        {"Sec", "quoted", "", "in quotes"},        // one pair of quotes dropped
        {"Sec", "single", "", "x"},
        {"Sec", "half", "", "\"open"},
        {"Sec", "semi", "", "a;b"},  // no comments inside a value
        {"Sec", ";commented", "d", "d"},
        {"Sec", "noequals", "d", "d"},  // a line without '=' is no key
        {"Sec", "dup", "", "first"},
        {"Sec", "empty", "d", ""},               // present but empty is not the default
        {"Sec", "late", "d", "d"},               // only the first of duplicate sections
        {"Sec", "k0", "d", "d"},                 // keys before the first section belong to none
        {"Sec", "", "d", "d"},                   // an empty key gives the default
        {"Sec", "missing", "dflt  \t", "dflt"},  // the default loses trailing blanks
        {"Sec", "missing", nullptr, ""},
        {"Missing", "Key One", "d", "d"},
        {"Tail", "t", "d", ""},
        {"Sec", "Key One", "d", "value one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(Read(c.section, c.key, c.def), c.expected);
    }
    // A missing file is no error for a reader: it gives the default, unlike the null section
    // below.
    EXPECT_EQ(Read("Sec", "Key One", "d", "absent.ini"), "d");
    // No section: nothing, not even the default, as in the 16-bit system.
    EXPECT_EQ(Read(nullptr, "Key One", "d"), "");
    // The number call differs from the text call here: with a null section or a null key it does
    // return its default. For text, a null key asks for the list of key names instead.
    EXPECT_EQ(GetPrivateProfileInt(nullptr, "Key One", 4, "test.ini"), 4u);
    EXPECT_EQ(GetPrivateProfileInt("Sec", nullptr, 4, "test.ini"), 4u);
}

// The size counts the closing zero, so a buffer of 4 takes "val" and returns 3, and a buffer of 1
// takes just the zero and returns 0. The same limit applies to a default that stands in for a
// missing key.
TEST_F(Profile, ReadsCutTheValueToTheBuffer) {
    Put("[s]\nk=val1\n");
    // columns: buffer size, expected result, expected text
    struct Case {
        int16_t size;
        int16_t result;
        const char* text;
    };
    const Case cases[] = {{21, 4, "val1"}, {5, 4, "val1"}, {4, 3, "val"}, {1, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetPrivateProfileString("s", "k", "", buffer, c.size, "test.ini"), c.result);
        EXPECT_STREQ(buffer, c.text);
        // The byte just past the stated size must keep its filler; the real buffer is 32 bytes, so
        // an overrun shows up here without damaging the stack.
        EXPECT_EQ(buffer[c.size], '#');
        std::memset(buffer, '#', sizeof buffer);
        // "default" has 7 letters, so the results for sizes 21, 5, 4 and 1 are 7, 4, 3 and 0.
        EXPECT_EQ(GetPrivateProfileString("s", "absent", "default", buffer, c.size, "test.ini"),
                  std::min<int16_t>(c.size - 1, 7));
        EXPECT_EQ(buffer[c.size], '#');
    }
    // With size 0 there is no room even for the zero, so the buffer must stay as it was.
    char untouched[4] = "xyz";
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", untouched, 0, "test.ini"), 0);
    EXPECT_STREQ(untouched, "xyz");
}

// A null key returns the section's key names, each ended by a zero, with one more zero after the
// last. Commented lines are left out and the list stops at the next section.
TEST_F(Profile, KeyNamesAreListedWithoutAKey) {
    Put("[s]\r\nalpha=1\r\n;c=2\r\nbe=2\r\n[t]\r\nz=1\r\n");
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // "alpha" and "be" with their zeros take 6 + 3 = 9; the final zero is written but not counted.
    EXPECT_EQ(GetPrivateProfileString("s", nullptr, "", buffer, sizeof buffer, "test.ini"), 9);
    // The explicit length matters: without it the string would stop at the first embedded zero and
    // the rest would go unchecked.
    EXPECT_EQ(std::string(buffer, 10), std::string("alpha\0be\0\0", 10));
    // Too small: as much as fits, two zeros, and size - 2.
    std::memset(buffer, '#', sizeof buffer);
    // Of 5 bytes, two go to the closing zeros, which leaves "alp" and a result of 3. The sixth
    // byte must still be filler.
    EXPECT_EQ(GetPrivateProfileString("s", nullptr, "", buffer, 5, "test.ini"), 3);
    EXPECT_EQ(std::string(buffer, 6), std::string("alp\0\0#", 6));
    std::memset(buffer, '#', sizeof buffer);
    // A missing section gives an empty list, still closed by two zeros so that a caller walking
    // the names stops at once.
    EXPECT_EQ(GetPrivateProfileString("none", nullptr, "", buffer, 8, "test.ini"), 0);
    EXPECT_EQ(std::string(buffer, 2), std::string("\0\0", 2));
}

// Results are unsigned and taken modulo 65536: 70000 - 65536 = 4464, and -1 becomes 65535. A key
// that is present but has no usable digits gives 0; the default is for a key, section or file that
// is missing.
TEST_F(Profile, NumbersAreDecimalIn16Bits) {
    Put("[n]\n"
        "a=42A\nb=B4\nc=-1\nd=+5\ne=\nf=  7\ng=70000\nh=\"12\"\ni=0x10\nj=-0\nk=65535\n");
    // columns: key, default, expected
    struct Case {
        const char* key;
        // Signed, so that a default of -1 can be passed; it comes back as 65535 by the same 16-bit
        // conversion.
        int16_t def;
        UINT expected;
    };
    const Case cases[] = {
        {"a", 9, 42},      // digits up to the first other character
        {"b", 9, 0},       // no leading digit: 0, not the default
        {"c", 9, 65535},   // 16-bit unsigned
        {"d", 9, 0},       // no plus sign
        {"e", 9, 0},       // an empty value
        {"f", 9, 7},       //
        {"g", 9, 4464},    // 70000 wraps in 16 bits
        {"h", 9, 12},      // quotes dropped first
        {"i", 9, 0},       // no hex
        {"j", 9, 0},       //
        {"k", 9, 65535},   //
        {"absent", 9, 9},  // the default when missing
        {"absent", -1, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GetPrivateProfileInt("n", c.key, c.def, "test.ini"), c.expected);
    }
    EXPECT_EQ(GetPrivateProfileInt("absent", "a", 3, "test.ini"), 3u);
    EXPECT_EQ(GetPrivateProfileInt("n", "a", 3, "absent.ini"), 3u);
}

// A profile name must be a plain file name. Path separators of both kinds, a drive colon, an empty
// name and ".." are refused, the last even inside a harmless name such as "a..b.ini".
TEST_F(Profile, NamesOutsideTheWindowsDirectoryAreRefused) {
    fs::create_directories(dir_ / "windows" / "sub");
    // Plants real files where the bad names point, so that a name wrongly accepted would read
    // "outside" or "inside" or change those files.
    Put("[s]\nk=outside\n", "../outside.ini");
    Put("[s]\nk=inside\n", "sub/in.ini");
    const char* names[] = {"",   "../outside.ini", "..\\outside.ini", "sub/in.ini", "sub\\in.ini",
                           "..", "c:test.ini",     "/tmp/x.ini",      "a..b.ini"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // A refused name is told apart from a missing file: the text is empty instead of the
        // default "d", and the number below is 0 instead of 5.
        EXPECT_EQ(Read("s", "k", "d", name), "");
        EXPECT_EQ(GetPrivateProfileInt("s", "k", 5, name), 0u);
        EXPECT_EQ(WritePrivateProfileString("s", "k", "v", name), FALSE);
    }
    EXPECT_EQ(WritePrivateProfileString("s", "k", "v", nullptr), FALSE);
    EXPECT_EQ(Get("../outside.ini"), "[s]\nk=outside\n");
    EXPECT_EQ(Get("sub/in.ini"), "[s]\nk=inside\n");
    // Nothing else appeared anywhere.
    size_t count = 0;
    // Walks the whole test tree. On POSIX a backslash is an ordinary character in a file name, so
    // a wrongly accepted "sub\in.ini" would appear as an extra entry in windows and raise the
    // count.
    for (auto it = fs::recursive_directory_iterator(dir_); it != fs::recursive_directory_iterator();
         ++it) {
        ++count;
    }
    EXPECT_EQ(count, 4u);  // windows/, windows/sub/, windows/sub/in.ini, outside.ini
}

// Each refused string would read back as something else. A "]" ends a section name early, "="
// splits a key, a leading "[" or ";" turns the line into a header or a comment, a line break
// starts a new line, and the byte 0x1A is lost on reading, as the Tail row above shows. The last
// row shows that a delete checks the section name too.
TEST_F(Profile, WritesThatWouldBreakTheSyntaxAreRefused) {
    Put(kHandWritten);
    // columns: section, key, value
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {nullptr, "k", "v"},
        {"", "k", "v"},
        {"  ", "k", "v"},
        {"a]b", "k", "v"},
        {"a\nb", "k", "v"},
        {"a\rb", "k", "v"},
        {"a", "", "v"},
        {"a", "k=x", "v"},
        {"a", "[k", "v"},
        {"a", ";k", "v"},
        {"a", "k\n", "v2"},
        {"a", "k", "line\nbreak"},
        {"a", "k", "line\rbreak"},
        {"a", "k", "end\x1A"},
        {"a]", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.section ? c.section : "(null)") << " / " << (c.key ? c.key : "(null)")
                     << " / " << (c.value ? c.value : "(null)"));
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, "test.ini"), FALSE);
    }
    EXPECT_EQ(Get(), kHandWritten);
}

// Makes the platform's file writes fail on purpose, then checks four things: the old bytes, a
// stated reason, no leftover temporary, and that the same write succeeds once writing works again.
TEST_F(Profile, AFailedWriteLeavesTheOldFileWhole) {
    Put(kHandWritten);
    platform::FailFileWrites(true);
    EXPECT_EQ(WritePrivateProfileString("ScreenSaver", "Password", "NEW", "test.ini"), FALSE);
    char why[64] = {};
    EXPECT_GT(GetLastFileError(why, sizeof why), 0) << "no reason given";
    // Has to be switched off before the second write below, which must succeed.
    platform::FailFileWrites(false);
    EXPECT_EQ(Get(), kHandWritten);
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_ / "windows"))
        left.push_back(entry.path().filename().string());
    // Comparing the full listing catches a temporary file under whatever name it was given.
    EXPECT_EQ(left, std::vector<std::string>{"test.ini"}) << "no temporary left";
    EXPECT_EQ(WritePrivateProfileString("ScreenSaver", "Password", "NEW", "test.ini"), TRUE);
    // The reason belongs to the latest operation, so a success clears the one left by the failure.
    EXPECT_EQ(GetLastFileError(why, sizeof why), 0) << "a success leaves no reason";
    EXPECT_EQ(Read("ScreenSaver", "Password"), "NEW");
}

// On a file system that tells case apart, a write under another spelling could create a second
// file beside the first; it must find and replace the existing one and keep its name.
TEST_F(Profile, FileNamesMatchWithoutRegardToCase) {
    Put("[s]\r\nk=1\r\n", "CONTROL.INI");
    EXPECT_EQ(GetPrivateProfileInt("s", "k", 0, "control.ini"), 1u);
    EXPECT_EQ(WritePrivateProfileString("s", "k", "2", "Control.Ini"), TRUE);
    EXPECT_EQ(Get("CONTROL.INI"), "[s]\r\nk=2\r\n");
    // The one file, under the name it had (also where file names ignore case).
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_ / "windows"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"CONTROL.INI"});
}

// Writes every value to the same key and reads it back under another spelling. Characters that are
// special at the start of a line, or in a key, are harmless within a value: for "a = b" the line
// is split at its first "=", the one after Password. Bytes above 127 pass through unchanged.
TEST_F(Profile, WrittenValuesReadBack) {
    // columns: value written, value read
    struct Case {
        const char* written;
        const char* read;
    };
    const Case cases[] = {
        {"plain", "plain"},           {"  lead", "lead"}, {"a = b", "a = b"},
        {"semi;colon", "semi;colon"}, {"[x]", "[x]"},     {"\xe9t\xe9", "\xe9t\xe9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        ASSERT_EQ(WritePrivateProfileString("ScreenSaver", "Password", c.written, "control.ini"),
                  TRUE);
        EXPECT_EQ(Read("ScreenSaver", "PASSWORD", "", "control.ini"), c.read);
    }
    // Six writes leave a single Password line with the last value, so each one replaced the line
    // instead of adding another.
    EXPECT_EQ(Get("control.ini"), "[ScreenSaver]\r\nPassword=\xe9t\xe9\r\n");
}

#ifndef _WIN32  // the writers are processes made with fork
// Each write reads the whole file, changes a line and puts the file back, so two writers that
// overlapped would erase each other's keys. Every writer adds its own keys to one shared section,
// and the parent then looks for all of them: 8 x 20 = 160 in the first case, 32 x 6 = 192 in the
// second.
TEST_F(Profile, WritersAtOnceOnSlowStorageAllTakeTheirTurnAndLoseNothing) {
    // writers, keys each, milliseconds each write waits half written: many quick writers, and
    // 32 on storage so slow that the last in line waits well over a second for each turn.
    static const struct { int writers, keys, delayMs; } cases[] = {{8, 20, 0}, {32, 6, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.writers << " writers");
        // Starts the case over without a Shared section, so that keys from the case before cannot
        // hide lost ones. Keep stands for content that no writer touches.
        Put("[Other]\r\nKeep=yes\r\n");
        std::vector<pid_t> children;
        for (int w = 0; w < c.writers; ++w) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // The child works in a fresh context, which has no Windows directory until the
                // next line names it again.
                platform::ScopedContext context;
                platform::SetWindowsDirectory((dir_ / "windows").string());
                // Set after the fork, so the delay applies in this child alone and the parent's
                // later reads stay quick.
                platform::SlowFileWrites(c.delayMs);
                bool all = true;
                for (int k = 0; k < c.keys; ++k) {
                    const std::string key = "W" + std::to_string(w) + "K" + std::to_string(k);
                    // The write stands to the left of && so that it still runs after an earlier
                    // one has failed.
                    all = WritePrivateProfileString("Shared", key.c_str(), "1", "test.ini") && all;
                }
                // Leaves at once, without destructors or exit handlers. A child that returned from
                // here would go on running the parent's test, and its TearDown would delete the
                // directory under the other writers.
                _exit(all ? 0 : 1);
            }
            children.push_back(pid);
        }
        int failed = 0;
        for (pid_t pid : children) {
            int status = -1;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // A child killed by a signal counts as failed too; the exit status has a meaning only
            // when WIFEXITED is true.
            failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(failed, 0) << "writers that gave up";
        int missing = 0;
        for (int w = 0; w < c.writers; ++w)
            for (int k = 0; k < c.keys; ++k)
                missing +=
                    Read("Shared", ("W" + std::to_string(w) + "K" + std::to_string(k)).c_str(),
                         "(none)") != "1";
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(Read("Other", "Keep"), "yes");
        // Only the file is left: no temporary, no lock file.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / "windows"))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"test.ini"});
    }
}
#endif

// Plants one kind of file at a time under the same name, then tries a text read, a number read
// and, if the file is unreadable, a write. An unreadable file gives the default, unlike a refused
// name, which gives nothing.
TEST_F(Profile, OnlyRegularFilesOfAtMostAMegabyteAreReadAndWritten) {
    // A FIFO would block a reader, /dev/zero never ends, a file beyond the bound is refused: each
    // is there but cannot be read, so it reads as missing, the reason is given, and a write fails
    // and leaves it as it is. A file of Windows 3.1's 64 KB and more is read as any other.
    const fs::path file = dir_ / "windows" / "test.ini";
    // Builds a valid 10-byte profile and fills the rest with ';', which makes one long comment
    // line, so the file has the exact size wanted and K still reads as "v".
    auto padded = [](size_t size) {
        std::string text = "[S]\r\nK=v\r\n";
        text.resize(size, ';');
        return text;
    };
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* why;  // nullptr: readable
    };
    const Case cases[] = {
#ifndef _WIN32  // FIFOs and devices in the file system are POSIX's
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); }, "not a regular file"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); },
         "not a regular file"},
#endif
        {"a folder", [&] { fs::create_directory(file); }, "not a regular file"},
        {"1 MB and a byte", [&] { Put(padded(1024 * 1024 + 1)); }, "the file is longer than 1 MB"},
        {"1 MB", [&] { Put(padded(1024 * 1024)); }, nullptr},
        {"64 KB and a byte", [&] { Put(padded(64 * 1024 + 1)); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes a folder as well as a file, and for a symbolic link removes the link, not what
        // it points at.
        fs::remove_all(file);
        c.plant();
        const bool readable = c.why == nullptr;
        // Starts with text that no outcome expects, so a call that left the buffer alone would be
        // noticed, also where the expected reason is empty.
        char why[64] = "(stale)";
        EXPECT_EQ(Read("S", "K", "(none)"), readable ? "v" : "(none)");
        GetLastFileError(why, sizeof why);
        EXPECT_STREQ(why, readable ? "" : c.why);
        // "v" has no digits, so 0 proves that the file was read and 7 that the default was used.
        EXPECT_EQ(GetPrivateProfileInt("S", "K", 7, "test.ini"), readable ? 0u : 7u);
        if (readable)
            continue;
        EXPECT_EQ(WritePrivateProfileString("S", "New", "1", "test.ini"), FALSE)
            << "a write over an unread file";
        GetLastFileError(why, sizeof why);
        EXPECT_STREQ(why, c.why);
        // The order matters: the size is asked for only when the file is none of the special
        // kinds, and so must be the regular file that is one byte too long.
        EXPECT_TRUE(fs::is_fifo(file) || fs::is_symlink(file) || fs::is_directory(file) ||
                    fs::file_size(file) == 1024 * 1024 + 1);
    }
    // A write that would take the file beyond the bound is refused: it could not be read back.
    fs::remove_all(file);
    // The file is 4 bytes under the bound. The new value has 14 characters in place of 1, so the
    // result would be 13 bytes longer and 9 over.
    Put(padded(1024 * 1024 - 4));
    EXPECT_EQ(WritePrivateProfileString("S", "K", "a longer value", "test.ini"), FALSE);
    EXPECT_EQ(fs::file_size(file), 1024u * 1024 - 4);
}

// With the mark taken as text, the first line would not begin with "[" and its section would not
// be found. Both a replaced key and an added section must leave the mark in front.
TEST_F(Profile, AByteOrderMarkIsPassedOverAndKept) {
    // As Notepad saves a file in UTF-8: the mark, then the first section.
    const std::string mark = "\xEF\xBB\xBF";
    Put(mark + "[ScreenSaver.Vell]\r\nPWProtected=1\r\n");
    EXPECT_EQ(GetPrivateProfileInt("ScreenSaver.Vell", "PWProtected", 0, "test.ini"), 1u);
    EXPECT_EQ(WritePrivateProfileString("ScreenSaver.Vell", "PWProtected", "0", "test.ini"), TRUE);
    EXPECT_EQ(WritePrivateProfileString("ScreenSaver", "Password", "ABA", "test.ini"), TRUE);
    EXPECT_EQ(Get(), mark +
                         "[ScreenSaver.Vell]\r\nPWProtected=0\r\n\r\n[ScreenSaver]\r\n"
                         "Password=ABA\r\n");
    // Only at the very start: elsewhere the bytes are a key's name as any others.
    Put("[S]\r\n" + mark + "K=1\r\n");
    EXPECT_EQ(Read("S", "K", "(none)"), "(none)");
}

// Put and Get work in the folder made by SetUp, so this test checks the deep one through the API
// and fs::exists.
TEST_F(Profile, AWindowsDirectoryOfAnyLengthHoldsItsFiles) {
    // Beyond the 260 characters of Windows' old limit and the 1024 of a path buffer, in parts
    // a file system takes.
    fs::path deep = dir_ / "windows";
    while (deep.string().size() < 1500)
        deep /= std::string(100, 'd');
    fs::create_directories(deep);
    platform::SetWindowsDirectory(deep.string());
    EXPECT_EQ(WritePrivateProfileString("S", "K", "far", "test.ini"), TRUE);
    EXPECT_EQ(Read("S", "K"), "far");
    EXPECT_TRUE(fs::exists(deep / "test.ini"));
}

// On POSIX, replacing a file by rename needs write permission on the folder, not on the file, so a
// read-only mode must be respected explicitly. Restoring the mode then shows that the mode alone
// caused the refusal.
TEST_F(Profile, AReadOnlyFileIsNotReplaced) {
    Put("[S]\r\nK=old\r\n");
    fs::permissions(dir_ / "windows" / "test.ini", fs::perms(0444));
    EXPECT_EQ(WritePrivateProfileString("S", "K", "new", "test.ini"), FALSE);
    char why[64] = {};
    GetLastFileError(why, sizeof why);
    EXPECT_STREQ(why, "the file is read-only");
    EXPECT_EQ(Get(), "[S]\r\nK=old\r\n");
    fs::permissions(dir_ / "windows" / "test.ini", fs::perms(0644));
    EXPECT_EQ(WritePrivateProfileString("S", "K", "new", "test.ini"), TRUE);
    EXPECT_EQ(Read("S", "K"), "new");
}

// A plain TEST, because the fixture would name a directory. With none set, a read behaves as for a
// missing file and returns its default, here "dd" with length 2, while a write has nowhere to go
// and fails.
TEST(ProfileWithoutWindowsDirectory, ReadsGiveTheDefaultAndWritesFail) {
    platform::ScopedContext context;
    EXPECT_EQ(GetPrivateProfileInt("s", "k", 7, "control.ini"), 7u);
    char buffer[8];
    EXPECT_EQ(GetPrivateProfileString("s", "k", "dd", buffer, sizeof buffer, "control.ini"), 2);
    EXPECT_STREQ(buffer, "dd");
    EXPECT_EQ(WritePrivateProfileString("s", "k", "v", "control.ini"), FALSE);
}

}  // namespace
