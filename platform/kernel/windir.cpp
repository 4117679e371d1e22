// The Windows directory: where it is (option, environment, the user's configuration folder),
// making it, finding a file in it, and GetWindowsDirectory.
#include "platform/kernel/windir.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/context.h"
#include "platform/kernel/ansi.h"
#include "platform/os/os.h"
#include "win16/user.h"

namespace platform {

// error is written through without a check on failure, so it must not be null.
std::optional<std::string> ResolveWindowsDirectory(const std::string& option, std::string* error) {
    std::string path = option;
    if (path.empty()) {
        std::optional<std::string> config = os::UserConfigDirectory("fendash");
        // A variable that is set but empty counts as unset, and the configuration folder is used
        // instead.
        if (const char* env = std::getenv("FENDASH_WINDIR"); env && *env)
            path = env;
        else if (config)
            path = *config;
        else {
            *error = "no Windows directory: give --windir DIR or set FENDASH_WINDIR or HOME";
            return std::nullopt;
        }
    }
    // "/home/a//" becomes "/home/a", while the root "/" keeps its only slash.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!os::MakeDirectories(path, error))
        return std::nullopt;
    return path;
}

std::string WindowsDirectoryFile(const std::string& name) {
    const std::string& directory = Current().options().windowsDirectory;
    if (directory.empty())
        return {};
    // The root already ends in a slash and must not get a second.
    const std::string folder = directory.back() == '/' ? directory : directory + "/";
    std::vector<std::string> names;
    // An unlistable directory and an exact match both give the name as passed.
    if (!os::ListDirectory(directory, &names) ||
        std::find(names.begin(), names.end(), name) != names.end())
        return folder + name;
    // The system's order differs from one file system to the next: the byte order decides.
    std::sort(names.begin(), names.end());
    // With the names sorted, "VELL.DAT" is met before "Vell.dat", as 'E' is a lower byte than 'e'.
    for (const std::string& entry : names)
        if (ansi::EqualNoCase(entry, name))
            return folder + entry;
    return folder + name;
}

void SetWindowsDirectory(const std::string& path) {
    Current().mutableOptions().windowsDirectory = path;
}

}  // namespace platform

// size counts the terminator, but the result does not: a path of 10 characters needs size 11 and
// returns 10. If it does not fit, buffer is left untouched and 0 comes back.
UINT GetWindowsDirectory(LPSTR buffer, UINT size) {
    const std::string& path = platform::Current().options().windowsDirectory;
    if (path.empty() || buffer == nullptr || path.size() + 1 > size)
        return 0;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return UINT(path.size());
}
