// What `cmake --install` and the Debian package put where, whether the XScreenSaver descriptor
// and the desktop entry hold what their hosts need, and whether every place that states the
// version or the licence agrees with the project's.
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

#include "platform/formats/png.h"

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
    {"share/icons/hicolor/16x16/apps/fendash.png", false},  // the desktop entry's icon
    {"share/icons/hicolor/32x32/apps/fendash.png", false},
    {"share/icons/hicolor/48x48/apps/fendash.png", false},
    {"share/icons/hicolor/256x256/apps/fendash.png", false},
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
    // The man page names the project's version.
    const std::string man = Gunzipped(prefix + "/share/man/man6/fendash.6.gz", scratch);
    EXPECT_EQ(man.substr(0, man.find('\n')),
              ".TH FENDASH 6 \"2026\" \"Fendash " FENDASH_VERSION "\" \"Screen savers\"");
    EXPECT_EQ(man, Read(std::string(FENDASH_BINARY_DIR) + "/packaging/fendash.6"));
    EXPECT_EQ(Gunzipped(prefix + "/share/doc/fendash/changelog.gz", scratch),
              Read(std::string(FENDASH_SOURCE_DIR) + "/packaging/changelog"));
    std::remove(scratch.c_str());
    // Each icon is a picture of its size with its transparent ground.
    for (int side : {16, 32, 48, 256}) {
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        const std::string png = Read(prefix + "/share/icons/hicolor/" + size + "/apps/fendash.png");
        std::string error;
        std::optional<platform::RgbImage> icon =
            platform::DecodePng(reinterpret_cast<const uint8_t*>(png.data()), png.size(), &error);
        ASSERT_TRUE(icon) << size << ": " << error;
        EXPECT_EQ(icon->width, side);
        EXPECT_EQ(icon->height, side);
        EXPECT_EQ(icon->pixels[0] >> 24, 0u) << size << ": the corner is transparent";
        EXPECT_EQ(icon->pixels[size_t(side) * size_t(side) / 2] >> 24, 0xFFu)
            << size << ": the middle is the alligator";
    }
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

    // Debian's own checks find no error or warning in it. (A packager's build, with the
    // hardening flags of packaging/build-deb, passes at the info level too: ./test checks it.)
    if (Shell("command -v lintian") != 0)
        GTEST_SKIP() << "lintian is missing";
    std::string report = out.path() + "/lintian";
    EXPECT_EQ(Shell("lintian --fail-on error,warning " + Quote(deb) + " > " + Quote(report)), 0)
        << Read(report);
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
    EXPECT_NE(desktop.find("\nIcon=fendash\n"), std::string::npos) << "the installed icon";
    EXPECT_EQ(Shell(Quote(FENDASH_EXE) + " " + exec.substr(8) + " --help"), 0);

    // The desktop's own check finds no error or warning. Its one hint is left on purpose: the
    // screen savers' entries carry no main category, since each of those places the entry in
    // an application menu (which leaves out "Screensaver"), where it would draw on the root
    // window unseen and never end.
    ASSERT_EQ(Shell("command -v desktop-file-validate"), 0) << "desktop-file-utils is missing";
    TempDir scratch;
    const std::string said = scratch.path() + "/validate";
    const std::string entry = std::string(FENDASH_SOURCE_DIR) + "/packaging/fendash.desktop";
    EXPECT_EQ(Shell("desktop-file-validate " + Quote(entry) + " > " + Quote(said) + " 2>&1"), 0);
    std::string report = Read(said);
    const std::string hint = entry +
                             ": hint: value \"Screensaver;\" for key \"Categories\" in group "
                             "\"Desktop Entry\" does not contain a registered main category";
    if (report.rfind(hint, 0) == 0)
        report.erase(0, report.find('\n') + 1);
    EXPECT_EQ(report, "") << "beyond the main category's hint";
}

// Every place that states the version or the licence agrees with the project's: the version in
// CMakeLists.txt (FENDASH_VERSION) and the copyright line of LICENSE.
TEST(PackagingTest, VersionAndLicenceAgreeEverywhere) {
    const std::string source = FENDASH_SOURCE_DIR;
    const std::string version = FENDASH_VERSION;
    // The Debian changelog's newest entry is this version.
    const std::string changelog = Read(source + "/packaging/changelog");
    EXPECT_EQ(changelog.rfind("fendash (" + version + ") ", 0), 0u)
        << changelog.substr(0, changelog.find('\n'));
    // The configure dialog names the major and minor version.
    const std::string shortVersion = version.substr(0, version.rfind('.'));
    EXPECT_NE(Read(source + "/resources/fendash.rc").find("\"Fendash " + shortVersion + "\\n"),
              std::string::npos)
        << "the configure dialog's \"Fendash " << shortVersion << "\"";

    // LICENSE is the MIT licence; the package's copyright file gives the same holder, year and
    // text (Debian calls it Expat), and the README names it.
    const std::string license = Read(source + "/LICENSE");
    ASSERT_EQ(license.rfind("MIT License\n", 0), 0u);
    const std::string holder = Between(license, "\nCopyright (c) ", "\n");
    ASSERT_EQ(holder, "2026 The Fendash developers");
    const std::string copyright = Read(source + "/packaging/copyright");
    EXPECT_NE(copyright.find("\nCopyright: " + holder + "\nLicense: Expat\n"), std::string::npos)
        << copyright;
    std::string text = license.substr(license.find("Permission is hereby granted"));
    std::string debian;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        debian += line.empty() ? " .\n" : " " + line + "\n";
        at = end + 1;
    }
    EXPECT_NE(copyright.find("\nLicense: Expat\n" + debian), std::string::npos)
        << "the licence text as LICENSE gives it";
    EXPECT_NE(Read(source + "/README.md").find("MIT licence"), std::string::npos);
}

}  // namespace
