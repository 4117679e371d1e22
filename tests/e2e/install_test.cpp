// What `cmake --install` and the Debian package put where, and whether the XScreenSaver
// descriptor and the desktop entry hold what their hosts need.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/fendash-package-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Runs a shell command line, its output dropped unless it sends it somewhere itself; its exit
// status (or -1).
int Shell(const std::string& command) {
    bool redirected = command.find('>') != std::string::npos;
    int status =
        std::system((command + (redirected ? " 2>/dev/null" : " >/dev/null 2>&1")).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text between the first `before` at or after `from` and the next `after`; empty when
// either is missing. *next is where the search may go on.
std::string Between(const std::string& text, const std::string& before, const std::string& after,
                    size_t from = 0, size_t* next = nullptr) {
    size_t start = text.find(before, from);
    if (start == std::string::npos)
        return "";
    start += before.size();
    size_t end = text.find(after, start);
    if (end == std::string::npos)
        return "";
    if (next)
        *next = end + after.size();
    return text.substr(start, end - start);
}

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// Every file the package must hold under the prefix, and whether it must be executable.
struct Installed {
    const char* path;
    bool executable;
};
const Installed kInstalled[] = {
    {"bin/fendash", true},                             // for direct use
    {"libexec/xscreensaver/fendash", true},            // where XScreenSaver looks for hacks
    {"share/xscreensaver/config/fendash.xml", false},  // its settings descriptor
    {"share/applications/screensavers/fendash.desktop", false},  // MATE and Xfce
    {"share/man/man6/fendash.6", false},
    {"share/fendash/control.hlp", false},
};

void ExpectTree(const std::string& prefix) {
    for (const Installed& file : kInstalled) {
        std::string path = prefix + "/" + file.path;
        SCOPED_TRACE(path);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0) << "missing";
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_GT(st.st_size, 0);
        EXPECT_EQ((st.st_mode & S_IXUSR) != 0, file.executable);
    }
    EXPECT_EQ(Read(prefix + "/share/fendash/control.hlp"),
              Read(std::string(FENDASH_SOURCE_DIR) + "/resources/control.hlp"));
    EXPECT_EQ(Read(prefix + "/share/xscreensaver/config/fendash.xml"),
              Read(std::string(FENDASH_SOURCE_DIR) + "/packaging/fendash.xml"));
    // The installed program runs and knows its options.
    EXPECT_EQ(Shell(Quote(prefix + "/libexec/xscreensaver/fendash") + " --root --help"), 0);
}

TEST(PackagingTest, InstallPutsEveryFileInItsPlace) {
    TempDir prefix;
    ASSERT_EQ(
        Shell("cmake --install " + Quote(FENDASH_BINARY_DIR) + " --prefix " + Quote(prefix.path())),
        0);
    ExpectTree(prefix.path());
}

TEST(PackagingTest, DebianPackageUnpacksIntoAFreshTree) {
    if (Shell("command -v cpack") != 0 || Shell("command -v dpkg-deb") != 0)
        GTEST_SKIP() << "cpack or dpkg-deb is missing";
    TempDir out, root;
    ASSERT_EQ(Shell("cpack -G DEB --config " +
                    Quote(std::string(FENDASH_BINARY_DIR) + "/CPackConfig.cmake") + " -B " +
                    Quote(out.path())),
              0);
    std::string deb;
    for (const fs::directory_entry& entry : fs::directory_iterator(out.path()))
        if (entry.path().extension() == ".deb")
            deb = entry.path();
    ASSERT_FALSE(deb.empty()) << "no .deb made";
    ASSERT_EQ(Shell("dpkg-deb -x " + Quote(deb) + " " + Quote(root.path())), 0);
    ExpectTree(root.path() + "/usr");
    std::string control = out.path() + "/control";
    ASSERT_EQ(Shell("dpkg-deb -f " + Quote(deb) + " > " + Quote(control)), 0);
    std::string fields = Read(control);
    EXPECT_NE(fields.find("Package: fendash\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("Suggests: xscreensaver"), std::string::npos) << fields;
    EXPECT_NE(fields.find("libx11-6"), std::string::npos) << "the Xlib dependency\n" << fields;
}

TEST(PackagingTest, DescriptorAndDesktopEntryRunTheSaverInTheHostsWindow) {
    std::string xml = std::string(FENDASH_SOURCE_DIR) + "/packaging/fendash.xml";
    ASSERT_EQ(Shell("command -v xmllint"), 0) << "xmllint (libxml2-utils) is missing";
    EXPECT_EQ(Shell("xmllint --noout " + Quote(xml)), 0) << "not well-formed";
    std::string text = Read(xml);

    // The label is the module description's text after "SCRNSAVE :", as the desktop lists it.
    std::string def = Read(std::string(FENDASH_SOURCE_DIR) + "/resources/fendash.def");
    std::string module = Between(def, "DESCRIPTION '", "'");
    ASSERT_EQ(module.rfind("SCRNSAVE :", 0), 0u) << module;
    EXPECT_NE(text.find("_label=\"" + module.substr(10) + "\""), std::string::npos);
    EXPECT_NE(text.find("<screensaver name=\"fendash\""), std::string::npos);
    EXPECT_NE(text.find("<_description>"), std::string::npos);

    // Every command the settings dialog can build is one the program accepts.
    std::string command = Between(text, "<command arg=\"", "\"/>");
    EXPECT_EQ(command, "--root");
    int settings = 0;
    size_t at = 0;
    for (std::string set; !(set = Between(text, "arg-set=\"", "\"", at, &at)).empty();) {
        std::string args = command + " " + set;
        SCOPED_TRACE(args);
        EXPECT_EQ(Shell(Quote(FENDASH_EXE) + " " + args + " --help"), 0);
        settings += set.rfind("--scale ", 0) == 0;
    }
    EXPECT_GE(settings, 2) << "the scale setting offers its choices";

    std::string desktop = Read(std::string(FENDASH_SOURCE_DIR) + "/packaging/fendash.desktop");
    EXPECT_EQ(desktop.rfind("[Desktop Entry]\n", 0), 0u);
    std::string exec = Between(desktop, "\nExec=", "\n");
    ASSERT_EQ(exec, "fendash --root");
    EXPECT_NE(desktop.find("\nCategories=Screensaver;"), std::string::npos);
    EXPECT_EQ(Shell(Quote(FENDASH_EXE) + " " + exec.substr(8) + " --help"), 0);
}

}  // namespace
