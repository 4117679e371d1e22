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
    std::string path;
    bool executable;
};
const Installed kInstalled[] = {
    {"bin/fendash", true},  // for direct use, and linked from XScreenSaver's hacks (below)
    {FENDASH_MODULE_DIR "/fendash-sdl.so", false},     // the display backend, loaded when used
    {"share/xscreensaver/config/fendash.xml", false},  // its settings descriptor
    {"share/applications/screensavers/fendash.desktop", false},  // MATE and Xfce
    {"share/man/man6/fendash.6.gz", false},
    {"share/fendash/control.hlp", false},
    {"share/doc/fendash/copyright", false},
    {"share/doc/fendash/changelog.gz", false},
};

// The text of a gzipped file.
std::string Gunzipped(const std::string& path, const std::string& scratch) {
    if (Shell("gzip -dc " + Quote(path) + " > " + Quote(scratch)) != 0)
        return "";
    return Read(scratch);
}

void ExpectTree(const std::string& prefix) {
    for (const Installed& file : kInstalled) {
        std::string path = prefix + "/" + file.path;
        SCOPED_TRACE(path);
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << "missing";
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_GT(st.st_size, 0);
        EXPECT_EQ((st.st_mode & S_IXUSR) != 0, file.executable);
    }
    // The program once: where XScreenSaver looks for hacks, a relative link to it.
    const std::string hack = prefix + "/libexec/xscreensaver/fendash";
    std::error_code error;
    EXPECT_TRUE(fs::is_symlink(hack, error)) << hack;
    EXPECT_EQ(fs::read_symlink(hack, error), "../../bin/fendash");
    EXPECT_TRUE(fs::equivalent(hack, prefix + "/bin/fendash", error)) << error.message();
    EXPECT_EQ(Read(prefix + "/share/fendash/control.hlp"),
              Read(std::string(FENDASH_SOURCE_DIR) + "/resources/control.hlp"));
    EXPECT_EQ(Read(prefix + "/share/xscreensaver/config/fendash.xml"),
              Read(std::string(FENDASH_SOURCE_DIR) + "/packaging/fendash.xml"));
    const std::string scratch = prefix + "/gunzipped.tmp";
    EXPECT_EQ(Gunzipped(prefix + "/share/man/man6/fendash.6.gz", scratch),
              Read(std::string(FENDASH_SOURCE_DIR) + "/packaging/fendash.6"));
    EXPECT_EQ(Gunzipped(prefix + "/share/doc/fendash/changelog.gz", scratch),
              Read(std::string(FENDASH_SOURCE_DIR) + "/packaging/changelog"));
    std::remove(scratch.c_str());
    // The installed program runs and knows its options, also through the link.
    EXPECT_EQ(Shell(Quote(hack) + " --root --help"), 0);
    // It finds its display module: a display that is not there is what stops it, not the module.
    // (Its messages go to the log: Shell drops the group's own stderr.)
    const std::string log = prefix + "/display.log.tmp";
    EXPECT_EQ(
        Shell("{ exec 2>&1; SDL_VIDEODRIVER=x11 DISPLAY=:4093 WAYLAND_DISPLAY= " + Quote(hack) +
              " --windir " + Quote(prefix + "/windir.tmp") + " /s; } > " + Quote(log)),
        2);
    const std::string said = Read(log);
    EXPECT_NE(said.find("cannot open the display"), std::string::npos) << said;
    EXPECT_EQ(said.find("module"), std::string::npos) << said;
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
    EXPECT_NE(fields.find("Section: x11\n"), std::string::npos) << fields;

    // Debian's own checks find no error in it.
    if (Shell("command -v lintian") != 0)
        GTEST_SKIP() << "lintian is missing";
    std::string report = out.path() + "/lintian";
    Shell("lintian " + Quote(deb) + " > " + Quote(report));
    std::string found = Read(report);
    EXPECT_EQ(found.find("E: "), std::string::npos) << found;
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
