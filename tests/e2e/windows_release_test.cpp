// The Windows executable as a user receives it: the release file is small (no symbols, no
// debugging information), and in both builds Windows reads what Explorer's Details and the
// screen-saver settings show: the version resource (product, description, the project's
// version, the copyright line of LICENSE, the original file name), the saver's name, and the
// icon group of the 16-colour original and the four sizes, each one an icon Windows can make.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// What the helper prints of an executable's resources, and its exit status.
std::string FileInfo(const std::string& exe, int* status) {
    const std::string command = Quote(FENDASH_WINE_RUN) + " " + Quote(FENDASH_WINEPREFIX) + " " +
                                Quote(FENDASH_WINDOWS_FILE_INFO) + " " + Quote("Z:" + exe) +
                                " 2>/dev/null";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::string lines;
    for (char c : out)
        if (c != '\r')
            lines += c;
    return lines;
}

std::string CopyrightLine() {
    std::ifstream license(FENDASH_SOURCE_DIR "/LICENSE");
    for (std::string line; std::getline(license, line);)
        if (line.rfind("Copyright ", 0) == 0)
            return line;
    return "";
}

TEST(WindowsRelease, TheReleaseFileIsSmall) {
    std::error_code error;
    const auto size = fs::file_size(FENDASH_WINDOWS_RELEASE_EXE, error);
    ASSERT_FALSE(error) << FENDASH_WINDOWS_RELEASE_EXE << ": " << error.message();
    EXPECT_LT(size, 3u * 1024 * 1024) << "the release keeps its symbols or debugging information";
    EXPECT_GT(size, 100u * 1024) << "not the whole program";
}

TEST(WindowsRelease, WindowsReadsTheVersionAndTheIcons) {
    const std::string copyright = CopyrightLine();
    ASSERT_FALSE(copyright.empty()) << "LICENSE has no copyright line";
    const std::string version = FENDASH_VERSION;
    const std::string lines[] = {
        "fixed " + version + ".0",
        "translation 0409 1200",  // US English, UTF-16
        "ProductName=Fendash",
        "FileDescription=Fendash screen saver",
        "FileVersion=" + version,
        "ProductVersion=" + version,
        "LegalCopyright=" + copyright,
        "OriginalFilename=fendash.scr",
        "InternalName=fendash",
        "string1 Fendash",  // the name in the screen-saver settings' list
        // The 16-colour original, then the four sizes in 32 bits.
        "icon 32x32 4 decoded",
        "icon 16x16 32 decoded",
        "icon 32x32 32 decoded",
        "icon 48x48 32 decoded",
        "icon 256x256 32 decoded",
    };
    std::string expected;
    for (const std::string& line : lines)
        expected += line + "\n";
    for (const char* exe : {FENDASH_WINDOWS_RELEASE_EXE, FENDASH_WINDOWS_EXE}) {
        SCOPED_TRACE(exe);
        int status = -1;
        EXPECT_EQ(FileInfo(exe, &status), expected);
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
